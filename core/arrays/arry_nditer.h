// The walk state over an array's descriptors that the engine's shape check runs
// on: the levels past the leading collapsed descriptors, and the test whether a
// second array fits the trailing levels. The rows themselves are walked by the
// flattened views of arry_walk.h.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

struct ArryNdIter {
    const ArryDim* dims = nullptr;
    // level[0] is the data pointer, level[k + 1] the address after descriptor k.
    char* level[Arry::kMaxDims + 1] = {};
    int32_t firstReal = 0; // number of leading collapsed descriptors
    int32_t current = 0;   // descriptor index of the current level
    int32_t numDesc = 0;
    int32_t realLevels = 0;

    // Level 0 at the data pointer, then past every leading collapsed descriptor.
    void Init(const Arry& array);
    // Skips as many real levels as the operand lacks and compares the remaining
    // counts; 0 when all match, else 1 + the storage position of the first
    // mismatching descriptor of this walk (-1 when the operand has more levels).
    int32_t TrailingMatch(const ArryNdIter& operand) const;
};
