// The level-by-level walk over an array's descriptors: each level is the address
// reached after descending through one descriptor, collapsed descriptors adding
// their fixed offsets, and a second walk can follow it over its trailing levels.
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
    // Walk state of PairAdvance: real levels entered, number of real levels, the
    // index entered on each real level, and whether the first run was produced.
    int32_t depth = 0;
    int32_t realLevels = 0;
    int32_t index[Arry::kMaxDims] = {};
    bool started = false;

    // Level 0 at the data pointer, then past every leading collapsed descriptor.
    void Init(const Arry& array);
    // Enters index i of the current level's descriptor, then every collapsed
    // descriptor that directly follows; returns the new level.
    int32_t Descend(uint32_t i);
    // Back over the collapsed descriptors to the previous real level (never above
    // the first real level).
    void Ascend();
    // Adds the offsets of the collapsed descriptors after the current level.
    char* TrailingPtr(char* address) const;
    // Adds the offsets of the collapsed descriptors directly after the current
    // level; *stride gets the stride of the last descriptor passed (the current
    // one's when none follows).
    char* InnerStride(char* address, int64_t* stride) const;
    // Skips as many real levels as the operand lacks and compares the remaining
    // counts; 0 when all match, else 1 + the storage position of the first
    // mismatching descriptor of this walk (-1 when the operand has more levels).
    int32_t TrailingMatch(const ArryNdIter& operand) const;
    // Moves to the next innermost run (an odometer over all real levels but the
    // innermost), the operand descending with the same indices on the levels it
    // has; false when the walk is complete.
    bool PairAdvance(ArryNdIter& operand);
    // The innermost run at the current level: first element, byte step, count.
    char* RowStart(int64_t* byteStep, int32_t* count) const;
};
