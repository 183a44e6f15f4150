// The pointer data set and its ownership modes.
#include "core/datasets/dptr_set.h"

#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"

#include <memory>

// Holds three array pointers and a bit mask, `owned`, that says which of them must be deleted
// here. SetArray turns each transfer mode into a pointer plus an ownership bit, and SetArrays and
// SetFromSet route through it. A held array is deleted only in ReleaseArray, which replacing,
// clearing and destruction all use, so a borrowed array is dropped but left alive.
d3DPtrSet::~d3DPtrSet() {
    Clear();
}

void d3DPtrSet::SetArray(int32_t i, Arry* array, int32_t mode) {
    if (i < 0 || i > 2 || mode < kPtrSetCopy || mode > kPtrSetMove) return;
    const uint32_t bit = 1u << i;
    Arry* set = nullptr;
    bool own = false;
    const bool usable = array && (array->NumDims() > 0 || mode == kPtrSetBorrow);
    if (usable) {
        switch (mode) {
        case kPtrSetAdopt:
            set = array;
            own = true;
            break;
        case kPtrSetBorrow:
            set = array;
            break;
        case kPtrSetShare: {
            // If CopyConstruct throws, the unique_ptr frees the new array, and the slot and its
            // ownership bit are still untouched.
            auto shared = std::make_unique<Arry>();
            shared->CopyConstruct(*array, array->Type(), kArryShare);
            set = shared.release();
            own = true;
            break;
        }
        case kPtrSetMove:
            // Swapping takes the data away from the source, so it is done only for an unshared
            // block; a shared one falls through to the copy.
            if (!array->IsShared()) {
                auto moved = std::make_unique<Arry>(kArryDouble);
                moved->Swap(*array);
                set = moved.release();
                own = true;
                break;
            }
            [[fallthrough]];
        default: {
            auto copy = std::make_unique<Arry>();
            copy->CopyConstruct(*array, kArryDouble, 0);
            set = copy.release();
            own = true;
            break;
        }
        }
    }
    // The new array is in hand before the old one goes, so setting an array the
    // set already holds never destroys it.
    Arry*& slot = SlotRef(i);
    if (slot != set) ReleaseArray(i);
    slot = set;
    // Also needed when the slot is unchanged: adopting an array already borrowed as Z turns owned
    // 3 into 3 | 4 = 7, and borrowing it again gives 3.
    owned = own ? owned | bit : owned & ~bit;
    if (i == 2) noZ = set && set->NumDims() > 0 ? 0 : 1;
}

void d3DPtrSet::SetArrays(Arry* x, Arry* y, Arry* z, int32_t mode) {
    SetArray(0, x, mode);
    SetArray(1, y, mode);
    SetArray(2, z, mode);
}

void d3DPtrSet::SetFromSet(d2DSet& set, int32_t mode) {
    const bool takeZ = set.noZ == 0 && set.Z.NumDims() > 0;
    if (!takeZ) ReleaseArray(2);
    // Copied even when Z is not taken, so noZ can be 0 beside a null Z; HasZ therefore needs its
    // array check too.
    noZ = set.noZ;
    const int32_t m = mode == kPtrSetAdopt ? kPtrSetMove : mode;
    if (takeZ) SetArray(2, &set.Z, m);
    SetArray(1, &set.Y, m);
    SetArray(0, &set.X, m);
}

void d3DPtrSet::ReleaseArray(int32_t i) {
    if (i < 0 || i > 2) return;
    const uint32_t bit = 1u << i;
    Arry*& slot = SlotRef(i);
    if (owned & bit) delete slot;
    owned &= ~bit;
    slot = nullptr;
}

bool d3DPtrSet::IsOwned(int32_t i) const {
    return i >= 0 && i <= 2 && Slot(i) != nullptr && (owned & (1u << i)) != 0;
}

void d3DPtrSet::Clear() {
    ReleaseArray(2);
    ReleaseArray(1);
    ReleaseArray(0);
    noZ = 0;
    owned = 0;
}

bool d3DPtrSet::HasArray(int32_t i) const {
    const Arry* a = Slot(i);
    return a && a->NumDims() > 0;
}

int32_t d3DPtrSet::Classify() const {
    return ClassifyXYZ(X, Y, Z);
}
