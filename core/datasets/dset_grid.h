// Resampling of parallel X, Y, Z arrays to equidistant values of one of them; the
// grid and list conversions of a data set are members of d2DSet (dset.h).
#pragma once

#include <cstdint>

class Arry;
class d2DSet;

// The cells of the grid d2DSet::ListToGrid makes of the set's point list: the
// points themselves when they form a regular grid, else the product of the
// numbers of distinct x and y values. 0 when the set is no point list.
int64_t ListGridCells(const d2DSet& set);
// Whether ListToGrid makes a grid of `cells` cells from `points` points: up to a
// million cells always, beyond that no more than 64 cells a point. A larger grid
// is refused with a message naming its size, and the points stay a list.
bool GridFitsItsPoints(int64_t cells, int64_t points);
// Whether a grid of `cells` cells would leave most of them empty (more than
// four cells a point): scattered points rather than a grid with gaps.
bool GridMuchLargerThanPoints(int64_t cells, int64_t points);

// Resamples the parallel one-dimensional arrays (any may be null) to `count`
// points, equidistant from the minimum to the maximum of the array `key` selects
// (0 x, 1 y, 2 z), which becomes a double array of these values; every other
// present array is replaced by its linear interpolation (clamped at the ends) at
// the new values' positions in the key. Unless `sorted`, the arrays are first
// sorted together by the key. Nothing happens for a key above 2, an absent key
// array or one without dimensions, or a count below 1. Array errors pass through.
void ResampleSet(Arry* x, Arry* y, Arry* z, int32_t key, int32_t count, bool sorted);
