// Removal of points from parallel arrays by an element test.
#include "core/datasets/dset_drop.h"

#include "core/arrays/arry_index.h"
#include "core/arrays/arry_lookup.h"

#include <vector>

namespace {

// Removes the points that pass a test from parallel arrays, one round for each tested array. A
// round finds the positions, lists the arrays that lose them with the dimension concerned, checks
// the sizes and only then removes. Later rounds test arrays already shortened by earlier ones,
// while an index array keeps track of the original positions.
struct Removal {
    Arry* array;
    int32_t dim;
};

} // namespace

int32_t DropPointsN(int32_t condition, Arry* const* arrays, int32_t n, uint32_t mask, int32_t extra,
                    Arry* const* indexArrays) {
    const int32_t total = n + (extra > 0 ? extra : 0);
    const bool grid = n == 3 && arrays[2] && arrays[2]->NumDims() > 1;
    int32_t lost = 0;
    // Bit 31 of the mask is kDropTotalLoss, so only the first 31 arrays can be selected.
    for (int32_t i = 0; i < n && i < 31; ++i) {
        if (!(mask & (1u << i))) continue;
        Arry* tested = arrays[i];
        if (!tested || tested->NumDims() == 0) continue;
        // A grid is tested through its axes only.
        if (grid && i == 2) continue;
        Arry found(kArryInt32);
        const int32_t k = ArryFindIndices(found, condition, *tested);
        if (k == 0) continue;
        const int32_t points = tested->Length();
        if (k == points && (mask & kDropTotalLoss)) {
            for (int32_t j = 0; j < total; ++j) {
                if (arrays[j]) arrays[j]->Reset();
            }
            return -1;
        }

        // Which arrays lose the points, along which dimension.
        std::vector<Removal> removals;
        for (int32_t j = 0; j < total; ++j) {
            Arry* a = arrays[j];
            if (!a || a->NumDims() == 0) continue;
            if (!grid) {
                removals.push_back({a, 0});
            } else if (j == i) {
                removals.push_back({a, 0});
            } else if (j == 2 || j >= n) {
                // With X of 4, Y of 3 and a 4 by 3 Z, dropping one Y value leaves Y at 2 and Z at
                // 4 by 2; X matches neither branch and keeps its 4.
                removals.push_back({a, i});
            }
        }
        Arry* index = indexArrays ? indexArrays[grid ? i : 0] : nullptr;
        // Every array must hold the positions before any loses them.
        const int32_t last = found.At1D<int32_t>(k - 1);
        // The positions are taken as ascending, so comparing each size with the last one covers
        // them all.
        for (const Removal& r : removals) {
            if (r.dim >= r.array->NumDims() || r.array->DimSize(r.dim) <= last) {
                const int32_t size = r.dim < r.array->NumDims() ? r.array->DimSize(r.dim) : 0;
                throw ArryError(ArryError::kUnequalSizes, r.array, size);
            }
        }
        if (index) {
            // Filled once, then reduced with the points: from 0 1 2 3 4, dropping positions 1 and
            // 3 leaves 0 2 4, and dropping position 1 in a later round leaves 0 4.
            if (index->NumDims() == 0) {
                index->Construct1D(index->Type(), points);
                index->Ramp(0, points - 1);
            }
            if (index->NumDims() != 1 || index->Length() <= last) {
                throw ArryError(ArryError::kUnequalSizes, index, index->Count());
            }
            removals.push_back({index, 0});
        }
        for (const Removal& r : removals)
            ArryRemoveAt(*r.array, found, r.dim, 1);
        lost |= 1 << i;
    }
    return lost;
}
