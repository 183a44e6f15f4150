// The walk state over array descriptors and the trailing-shape test.
#include "core/arrays/arry_nditer.h"

void ArryNdIter::Init(const Arry& array) {
    *this = ArryNdIter{};
    dims = array.Descriptors();
    numDesc = array.DescCount();
    realLevels = array.NumDims();
    level[0] = array.Data();
    int32_t k = 0;
    // Leading collapsed descriptors add only a fixed offset, so their levels are settled here;
    // those beyond the first real one stay null. When every descriptor is collapsed, k ends at
    // numDesc.
    while (k < numDesc && dims[k].IsFixed()) {
        level[k + 1] = level[k] + dims[k].FixedOffset();
        ++k;
    }
    firstReal = k;
    current = k;
}

int32_t ArryNdIter::TrailingMatch(const ArryNdIter& operand) const {
    if (operand.realLevels > realLevels) return -1;
    int32_t skip = realLevels - operand.realLevels;
    int32_t j = 0;
    for (int32_t k = 0; k < numDesc; ++k) {
        if (dims[k].IsFixed()) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        // Needs no bound check: after the skip both walks have equally many real levels left, so a
        // real descriptor always follows.
        while (operand.dims[j].IsFixed())
            ++j;
        // With nothing collapsed, counts 4,3,5 against 3,6 skip the 4, match 3 and return 3 at the
        // 5.
        if (dims[k].count != operand.dims[j].count) return k + 1;
        ++j;
    }
    return 0;
}
