// Flattening of array views for the engine's row walk, and the trailing-shape test.
#include "core/arrays/arry_walk.h"

#include "core/arrays/arry_nditer.h"

// Turns an array view into a base address with a count and byte step per real dimension, and tests
// whether an operand's counts fit the last ones of a target.
ArryStrided::ArryStrided(const Arry& array) {
    base = array.Data();
    const ArryDim* dims = array.Descriptors();
    for (int32_t k = 0; k < array.DescCount(); ++k) {
        const ArryDim& d = dims[k];
        if (d.IsFixed()) {
            base += d.FixedOffset();
            continue;
        }
        // The start index is applied once, in units of stride: start 3 with stride 8 moves the
        // base 24 bytes, so walks begin at index 0.
        base += int64_t(d.start) * d.stride;
        count[n] = int32_t(d.count);
        step[n] = d.ByteStep();
        ++n;
    }
}

int32_t ArryTrailingMismatch(const Arry& target, const Arry& operand) {
    ArryNdIter walk, operandWalk;
    walk.Init(target);
    operandWalk.Init(operand);
    const int32_t mismatch = walk.TrailingMatch(operandWalk);
    return mismatch < 0 ? operand.NumDims() : mismatch;
}

void ArryCheckTrailing(const Arry& target, const Arry& operand) {
    const int32_t value = ArryTrailingMismatch(target, operand);
    if (value != 0) throw ArryError(ArryError::kIncompatibleShapes, &target, value);
}
