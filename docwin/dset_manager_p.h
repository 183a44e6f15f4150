// What the two sources of the data-set manager share: the classification of a
// set and the ids of the controls both of them use.
#pragma once

#include "core/datasets/dset_classify.h"
#include "shell/client/velquo_data.h"

#include <cstdint>

namespace manager {

// The classification bits of a set's arrays (0 for no set); Z counts only while
// the set says it has one.
inline int32_t ClassifySet(const VelquoData* set) {
    if (!set) return 0;
    return ClassifyXYZ(&set->X, &set->Y, set->noZ ? nullptr : &set->Z);
}

inline constexpr int kFixDiagram = 11579;
inline constexpr int kSectionButton = 11540;
inline constexpr int kInputGridButton = 11539;
inline constexpr int kReduceGrid = 11580;
inline constexpr int kSortButton = 11565;

} // namespace manager
