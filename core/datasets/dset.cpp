// The embedded data set, the list node and its cursor.
#include "core/datasets/dset.h"

#include <initializer_list>

// Sizes, copies, swaps and empties the three arrays a data set embeds, and marks list nodes as
// modified. DSetChain finds nodes by number from a remembered position, and its flagging methods
// compare data pointers or array addresses to find the affected nodes. It follows raw next
// pointers and owns no node, so cursorNode and cursorIndex must keep matching the list.
d2DSet::~d2DSet() {
    DestroyCopy();
}

void d2DSet::DestroyCopy() {
    Z.Destroy();
    Y.Destroy();
    X.Destroy();
}

void d2DSet::SetSize(int32_t n, int32_t m) {
    if (n <= 0 || m < 0) throw AnyError("Ungültige Dimensionsgröße!");
    X.SetLength(n);
    if (m > 0) {
        Y.SetLength(m);
        const int32_t sizes[2] = {n, m};
        Z.RedimN(2, sizes);
        noZ = 0;
    } else {
        Y.SetLength(n);
        Z.Reset();
    }
}

void d2DSet::SetArrays(const Arry* x, const Arry* y, const Arry* z, int32_t flags) {
    const Arry* given[3] = {x, y, z};
    Arry* members[3] = {&X, &Y, &Z};
    for (int32_t i = 0; i < 3; ++i) {
        if (given[i]) {
            members[i]->Copy(*given[i], flags);
        } else {
            members[i]->Reset();
        }
    }
    // Only the pointer counts: an empty but non-null z gives noZ 0, and HasZ still reports false
    // through its dimension test.
    noZ = z == nullptr ? 1 : 0;
}

void d2DSet::CopyXY(const d2DSet& other, int32_t flags) {
    X.Copy(other.X, flags);
    Y.Copy(other.Y, flags);
}

void d2DSet::CopyFrom(const d2DSet& other, int32_t flags) {
    CopyXY(other, flags);
    Z.Copy(other.Z, flags);
    noZ = other.noZ;
}

void d2DSet::Clear() {
    X.Reset();
    Y.Reset();
    Z.Reset();
}

void d2DSet::SwapXY() {
    X.Swap(Y);
    if (noZ != 0 || Z.NumDims() != 2) return;
    uint32_t range0[3], range1[3];
    Z.GetDimRange(0, &range0[0], &range0[1], &range0[2]);
    Z.GetDimRange(1, &range1[0], &range1[1], &range1[2]);
    // Both ranges are saved before FullView widens the view. After the transpose the old dimension
    // 1 is dimension 0, so range1 goes back on 0 and range0 on 1.
    Z.FullView();
    Z.Transpose();
    Z.SubRangeN(range1[0], range1[1], range1[2], 0);
    Z.SubRangeN(range0[0], range0[1], range0[2], 1);
}

void d2DSet::TakeArrays(Arry*& x, Arry*& y, Arry*& z) {
    Arry** given[3] = {&x, &y, &z};
    Arry* members[3] = {&X, &Y, &Z};
    for (int32_t i = 0; i < 3; ++i) {
        Arry*& p = *given[i];
        if (!p) {
            members[i]->Reset();
            continue;
        }
        members[i]->Swap(*p);
        DeleteOwnedArray(p);
    }
}

// --- DSetChain -----------------------------------------------------------------------

DSetList* DSetChain::At(int32_t i) {
    if (i < 0) return nullptr;
    int32_t index = cursorIndex;
    DSetList* node = cursorNode;
    // With the cursor on 5, At(7) takes two steps, while At(3) restarts at the first node and
    // takes three. A miss returns before the cursor is stored, leaving it where it was.
    if (!node || i < index) {
        index = 0;
        node = firstNode;
    }
    while (node && index < i) {
        node = node->next;
        ++index;
    }
    if (!node) return nullptr;
    cursorIndex = index;
    cursorNode = node;
    return node;
}

namespace {

bool SharesBlock(const Arry& a, const Arry& b) {
    // Without the null test, two arrays with no data would count as sharing.
    return a.Data() != nullptr && a.Data() == b.Data();
}

bool NodeShares(const DSetList& node, const Arry& array) {
    return SharesBlock(node.X, array) || SharesBlock(node.Y, array) || SharesBlock(node.Z, array);
}

} // namespace

bool DSetChain::FlagShared(int32_t i, bool sharers) {
    DSetList* node = At(i);
    if (!node) return false;
    node->SetFlag(true, DSetList::kModified);
    if (!sharers) return true;
    for (const Arry* array : {&node->X, &node->Y, &node->Z}) {
        if (!array->Data() || !array->IsShared()) continue;
        for (DSetList* other = firstNode; other; other = other->next) {
            // Node i matches itself, so its change counter rises again here; the counter shows
            // that something changed, not how many edits were made.
            if (NodeShares(*other, *array)) other->SetFlag(true, DSetList::kModified);
        }
    }
    return true;
}

bool DSetChain::FlagArray(const Arry* array, bool byData) {
    if (!array) return false;
    bool flagged = false;
    if (byData && array->Data() && array->IsShared()) {
        for (DSetList* node = firstNode; node; node = node->next) {
            if (!NodeShares(*node, *array)) continue;
            node->SetFlag(true, DSetList::kModified);
            flagged = true;
        }
        return flagged;
    }
    // Also reached with byData when the array has no data or an unshared block. An array object is
    // embedded in one node at most, so the first match ends the search.
    for (DSetList* node = firstNode; node; node = node->next) {
        if (&node->X == array || &node->Y == array || &node->Z == array) {
            node->SetFlag(true, DSetList::kModified);
            return true;
        }
    }
    return false;
}
