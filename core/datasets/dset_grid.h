// Resampling of parallel X, Y, Z arrays to equidistant values of one of them; the
// grid and list conversions of a data set are members of d2DSet (dset.h).
#pragma once

#include <cstdint>

class Arry;

// Resamples the parallel one-dimensional arrays (any may be null) to `count`
// points, equidistant from the minimum to the maximum of the array `key` selects
// (0 x, 1 y, 2 z), which becomes a double array of these values; every other
// present array is replaced by its linear interpolation (clamped at the ends) at
// the new values' positions in the key. Unless `sorted`, the arrays are first
// sorted together by the key. Nothing happens for a key above 2, an absent key
// array or one without dimensions, or a count below 1. Array errors pass through.
void ResampleSet(Arry* x, Arry* y, Arry* z, int32_t key, int32_t count, bool sorted);
