// The reference-counted X, Y and Z arrays of one or more curves.
#pragma once

#include "core/datasets/dptr_set.h"

#include <cstdint>

class Curve;

// Shared by the curves that reference it; deleted by Release when the last
// reference goes.
class CurveData : public d3DPtrSet {
public:
    CurveData() = default;
    ~CurveData() override = default;

    void AddRef() { ++refcount; }
    // Drops one reference; deletes the data when none is left.
    static void Release(CurveData* data);

    // More than one curve refers to it, or one of its arrays is not owned.
    bool IsShared() const;
    // The first present, not owned array index from i on (only i itself when i is
    // not negative; from 0 when negative); -1 when none.
    int32_t FirstBorrowed(int32_t i) const;

    int32_t refcount = 0;
    int32_t dataSetNumber = -1;
};
