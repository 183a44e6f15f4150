// LayerList, the layers of an optics evaluation from the ambient side (layer 0)
// to the substrate, with the current layer (-1: a single-layer evaluation) and
// the numbering shown to the user.
#pragma once

#include "core/containers/link_list.h"

#include <cstdint>

class OpticLayer;
struct OpticLayerRecord;

class LayerList {
public:
    LayerList() = default;
    ~LayerList();
    LayerList(const LayerList&) = delete;
    LayerList& operator=(const LayerList&) = delete;

    // The layer at index; an index out of range (negative counts as 0) gives layer
    // 0. An empty list first gets a new layer of template 0. Never null.
    OpticLayer* At(int32_t index);
    // Inserting: position negative or beyond the count appends; a position below
    // the current index (and not negative) moves the current index up by one.
    // A new layer of the template.
    OpticLayer* InsertNew(int32_t position, int32_t templateNumber);
    // A full copy of a layer.
    OpticLayer* InsertCopy(int32_t position, const OpticLayer& layer);
    // A layer built from its stored form.
    OpticLayer* InsertFromRecord(int32_t position, const OpticLayerRecord& record);
    // Links an existing layer; the list owns it from now on.
    OpticLayer* Insert(int32_t position, OpticLayer* layer);
    // Unlinks and destroys layer index; the layer above it loses its mixing model.
    // False for an index out of range.
    bool Remove(int32_t index);
    // Destroys all layers.
    void Clear();
    // Clears this list and takes the other's layers, count and current index; the
    // other list is left empty.
    void TakeOver(LayerList& other);

    // 1-based number shown for a layer (counted from the substrate when that
    // numbering is on); 0 for an index not below the count.
    int32_t DisplayNumber(int32_t index) const;
    // The index of a shown number; -1 when there is none.
    int32_t IndexFromNumber(int32_t number) const;
    // "Schicht %d", or "%d: %s" with the layer's name, into text (size bytes,
    // always terminated); false for an index out of range.
    static constexpr int32_t kLabelSize = 96;
    bool Label(int32_t index, char* text, int32_t size = kLabelSize) const;
    // True when the setting changed.
    bool SetNumberingFromSubstrate(bool flag);
    bool NumberingFromSubstrate() const { return fromSubstrate != 0; }

    int32_t Count() const { return count; }
    int32_t Current() const { return current; }
    void SetCurrent(int32_t index) { current = static_cast<int16_t>(index); }
    bool IsSingleLayer() const { return current < 0; }

private:
    OpticLayer* Layer(int32_t index) const;
    void AfterInsert(int64_t position);
    // The current index after the count shrank.
    void LimitCurrent();

    LinkList layers;
    int32_t count = 0;
    int16_t current = -1;
    uint8_t fromSubstrate = 0;
};
