// Data-set nodes of the client and the structural operations of their chain.
#include "shell/client/velquo_data.h"

#include "plot/model/plot_styles.h"

#include <algorithm>
#include <cstring>
#include <vector>

void VelquoData::SetName(const char* text) {
    if (!text) text = "";
    // strncpy writes no terminator when the text fills all 80 places, so the last byte is set
    // separately.
    std::strncpy(name, text, kNameSize - 1);
    name[kNameSize - 1] = '\0';
}

void VelquoData::SetSource(const char* text) {
    source = text ? text : "";
}

void VelquoData::Clear() {
    d2DSet::Clear();
    name[0] = '\0';
    source.clear();
    delete layout.dataLabels;
    // Nulling the pointer keeps a second Clear from deleting the same labels again; the rest of
    // the layout stays as it was.
    layout.dataLabels = nullptr;
    SetFlag(false, kSetUnsaved);
}

void VelquoData::SetDefaultStyle(int32_t n, const ColorTable& palette) {
    const int32_t k = n < 0 ? 0 : n;
    // Colours repeat every 15 sets: position 0 gives index 2, 14 gives 16, and 15 gives 2 again. A
    // negative position counts as 0.
    layout.record.colors.colorIndex = int16_t(k % 15 + 2);
    // The symbol is stored negated (switched off).
    layout.record.symbolType = int16_t(-kDataSetSymbols[size_t(k) % kDataSetSymbols.size()]);
    // The palette entry is one below the stored colour index: position 0 stores 2 but reads entry
    // 1.
    const uint32_t entry = palette.Get(k % 15 + 1);
    layout.record.colors.underSideLineColor = int32_t(ScaleColor(entry, 0.625));
    layout.record.colors.topColor = int32_t(ScaleColor(entry, 0.4) + 0x404040);
    layout.record.colors.bottomColor = int32_t(ScaleColor(entry, 0.25) + 0x808080);
}

DataChain::~DataChain() {
    RemoveFrom(0, int32_t(count_));
}

VelquoData* DataChain::At(int32_t n) const {
    if (n < 0 || uint32_t(n) >= count_) return nullptr;
    VelquoData* node = first_;
    int32_t i = 0;
    // Links only lead forward, so the cursor helps only at or before n: from 7, set 9 is two steps
    // away, while set 3 is reached from the start.
    if (cursor_ && cursorIndex_ <= n) {
        node = cursor_;
        i = cursorIndex_;
    }
    for (; i < n; ++i)
        node = node->Next();
    cursor_ = node;
    cursorIndex_ = n;
    return node;
}

VelquoData* DataChain::InsertNew(int32_t pos, int32_t count) {
    if (pos < 0 || uint32_t(pos) > count_ || count <= 0) return nullptr;
    VelquoData* head = nullptr;
    VelquoData* tail = nullptr;
    // The new nodes are linked into a run of their own first; the chain changes only once the run
    // is complete.
    for (int32_t i = 0; i < count; ++i) {
        auto* node = new VelquoData;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    if (pos == 0) {
        tail->next = first_;
        first_ = head;
        // Every old set's number grows by count here, so a kept cursor index would be wrong.
        ForgetCursor();
    } else {
        // At leaves the cursor on the set in front of the new ones, whose number
        // stays: appending set after set does not walk the chain again.
        VelquoData* before = At(pos - 1);
        tail->next = before->next;
        before->next = head;
    }
    count_ += uint32_t(count);
    return head;
}

bool DataChain::Move(int32_t pos, int32_t target, int32_t count) {
    if (pos < 0 || count <= 0 || int64_t(pos) + count > int64_t(count_)) return false;
    // With five sets and a block of two, three remain, so targets 0 to 3 are valid.
    if (target < 0 || int64_t(target) > int64_t(count_) - count) return false;
    std::vector<VelquoData*> nodes;
    nodes.reserve(count_);
    for (VelquoData* n = first_; n; n = n->Next())
        nodes.push_back(n);
    // Moving two sets from 1 to target 2 in A B C D E takes out B C, leaves A D E and gives A D B
    // C E.
    std::vector<VelquoData*> block(nodes.begin() + pos, nodes.begin() + pos + count);
    nodes.erase(nodes.begin() + pos, nodes.begin() + pos + count);
    nodes.insert(nodes.begin() + target, block.begin(), block.end());
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i]->next = nodes[i + 1];
    // The new last node may have had a successor before the move; its old link would close a loop.
    nodes.back()->next = nullptr;
    first_ = nodes.front();
    ForgetCursor();
    return true;
}

int32_t DataChain::RemoveFrom(int32_t pos, int32_t count) {
    if (pos < 0 || uint32_t(pos) >= count_ || count <= 0) return 0;
    count = int32_t(std::min<int64_t>(count, int64_t(count_) - pos));
    VelquoData* before = pos > 0 ? At(pos - 1) : nullptr;
    VelquoData* node = before ? before->Next() : first_;
    for (int32_t i = 0; i < count; ++i) {
        // The successor is read before the delete, which ends the node holding the link.
        VelquoData* next = node->Next();
        delete node;
        node = next;
    }
    if (before)
        before->next = node;
    else
        first_ = node;
    count_ -= uint32_t(count);
    // The cursor stays only on the set in front of the removed ones.
    ForgetCursor();
    if (before) {
        cursor_ = before;
        cursorIndex_ = pos - 1;
    }
    return count;
}

void DataChain::SetAllFlags(uint32_t bits, bool on) {
    for (VelquoData* n = first_; n; n = n->Next())
        n->SetFlag(on, bits);
}
