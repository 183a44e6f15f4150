// A data set that points at three arrays it may or may not own.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

class d2DSet;

// How d3DPtrSet::SetArray takes an array.
enum : int32_t {
    kPtrSetCopy = 0,   // a compact double copy, owned
    kPtrSetAdopt = 1,  // the heap array itself, owned
    kPtrSetShare = 2,  // a new array sharing the block and view, owned
    kPtrSetBorrow = 3, // the array itself, not owned (even an empty one)
    kPtrSetMove = 4,   // its data moved into a new owned array (a shared block: copied)
};

class d3DPtrSet {
public:
    d3DPtrSet() = default;
    virtual ~d3DPtrSet();
    d3DPtrSet(const d3DPtrSet&) = delete;
    d3DPtrSet& operator=(const d3DPtrSet&) = delete;

    // Sets array i (0 X, 1 Y, 2 Z) by `mode`, releasing the former one (setting
    // an array it already holds only changes its ownership). A null array or one
    // without dimensions leaves the pointer null, except in mode 3. For Z the no-Z
    // flag becomes 0 when an array with dimensions was set, else 1. A mode outside
    // 0 .. 4 or an i outside 0 .. 2 changes nothing.
    void SetArray(int32_t i, Arry* array, int32_t mode);
    void SetArrays(Arry* x, Arry* y, Arry* z, int32_t mode);
    // Points at the arrays of an embedded set (mode 1 acts as mode 4: members
    // cannot be adopted); Z only when the set uses it; copies its no-Z flag.
    void SetFromSet(d2DSet& set, int32_t mode);
    // Destroys array i when owned, clears its bit and the pointer.
    void ReleaseArray(int32_t i);
    bool IsOwned(int32_t i) const;
    // Releases Z, Y and X, then clears the flag and the bits.
    void Clear();
    bool HasZ() const { return (noZ & 0xFF) == 0 && HasArray(2); }
    bool HasArray(int32_t i) const;
    int32_t Classify() const;

    Arry* Slot(int32_t i) const { return i == 0 ? X : i == 1 ? Y : i == 2 ? Z : nullptr; }

    Arry* X = nullptr;
    Arry* Y = nullptr;
    Arry* Z = nullptr;
    int32_t noZ = 0;
    uint32_t owned = 0;

private:
    Arry*& SlotRef(int32_t i) { return i == 0 ? X : i == 1 ? Y : Z; }
};
