// The layer list of an optics evaluation.
#include "optics/layer_list.h"

#include "optics/optic_layer.h"

#include <cstdio>
#include <memory>

// Keeps the layers as nodes of a linked list, with a count and a current index beside it that must
// be brought up to date after each change of the chain. The inserting methods end in Insert, which
// links the node and lets AfterInsert recount and shift the current index. Remove, Clear and
// TakeOver recount themselves and then call LimitCurrent. The list owns its nodes, so whatever is
// still linked is deleted with it.
LayerList::~LayerList() {
    Clear();
}

OpticLayer* LayerList::Layer(int32_t index) const {
    return static_cast<OpticLayer*>(layers.At(index));
}

OpticLayer* LayerList::At(int32_t index) {
    if (count == 0) InsertNew(0, 0);
    if (index < 0 || index >= count) index = 0;
    return Layer(index);
}

// position is the index where the layer went in, or -1 for an append, which never shifts the
// current index. Inserting at 1 with current 2 gives 3, so the same layer stays current; a current
// index of -1 stays as it is.
void LayerList::AfterInsert(int64_t position) {
    count = static_cast<int32_t>(layers.Count());
    if (position >= 0 && position < current) ++current;
}

OpticLayer* LayerList::Insert(int32_t position, OpticLayer* layer) {
    if (!layer) return nullptr;
    layer->next = nullptr;
    // An appended layer keeps the current index as it is.
    const int64_t at = (position < 0 || position > count) ? count : position;
    layers.InsertAt(layer, at);
    AfterInsert(position < 0 ? -1 : at);
    return layer;
}

OpticLayer* LayerList::InsertNew(int32_t position, int32_t templateNumber) {
    return Insert(position, new OpticLayer(templateNumber));
}

// The unique_ptr frees the new layer if Assign throws; only a finished copy is released to the
// list.
OpticLayer* LayerList::InsertCopy(int32_t position, const OpticLayer& layer) {
    auto copy = std::make_unique<OpticLayer>(0);
    copy->Assign(layer);
    return Insert(position, copy.release());
}

OpticLayer* LayerList::InsertFromRecord(int32_t position, const OpticLayerRecord& record) {
    auto layer = std::make_unique<OpticLayer>(0);
    layer->FromRecord(record);
    return Insert(position, layer.release());
}

// A negative current index passes through unchanged, so single-layer mode survives even an emptied
// list.
void LayerList::LimitCurrent() {
    if (current >= count) current = static_cast<int16_t>(count > 0 ? count - 1 : 0);
}

bool LayerList::Remove(int32_t index) {
    if (index < 0 || index >= count) return false;
    delete static_cast<OpticLayer*>(layers.RemoveAt(index));
    count = static_cast<int32_t>(layers.Count());
    if (index > 0) Layer(index - 1)->p.mixingModel = kMixNone;
    if (index < current && index > 0) --current;
    LimitCurrent();
    return true;
}

void LayerList::Clear() {
    while (layers.Count() > 0)
        delete static_cast<OpticLayer*>(layers.RemoveAt(0));
    count = 0;
    LimitCurrent();
}

void LayerList::TakeOver(LayerList& other) {
    // Without this test Clear would destroy the very layers that are to be moved.
    if (&other == this) return;
    Clear();
    while (other.layers.Count() > 0) {
        LinkNode* node = other.layers.RemoveAt(0);
        node->next = nullptr;
        layers.InsertAt(node, -1);
    }
    count = static_cast<int32_t>(layers.Count());
    current = other.current;
    // The other list's count has to be zeroed by hand before LimitCurrent, which works from count
    // and not from the chain. Its current index then becomes 0, or stays negative.
    other.count = 0;
    other.LimitCurrent();
}

int32_t LayerList::DisplayNumber(int32_t index) const {
    if (index < 0 || index >= count) return 0;
    // With 4 layers counted from the substrate, index 0 shows as 4 and index 3 as 1.
    // IndexFromNumber is the exact inverse.
    return fromSubstrate ? count - index : index + 1;
}

int32_t LayerList::IndexFromNumber(int32_t number) const {
    if (number < 1 || number > count) return -1;
    return fromSubstrate ? count - number : number - 1;
}

bool LayerList::Label(int32_t index, char* text, int32_t size) const {
    if (index < 0 || index >= count || !text || size <= 0) return false;
    const OpticLayer* layer = Layer(index);
    const int32_t number = DisplayNumber(index);
    if (layer->p.name[0]) {
        // The precision bounds how much of the name is read, so a name field without a terminator
        // does no harm.
        std::snprintf(text, static_cast<size_t>(size), "%d: %.*s", number, kLayerNameSize - 1,
                      layer->p.name);
    } else {
        std::snprintf(text, static_cast<size_t>(size), "Schicht %d", number);
    }
    return true;
}

bool LayerList::SetNumberingFromSubstrate(bool flag) {
    const uint8_t value = flag ? 1 : 0;
    if (value == fromSubstrate) return false;
    fromSubstrate = value;
    return true;
}
