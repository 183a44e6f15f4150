// Lookup and gathering: fractional positions of values in a monotonic table, and
// the elements of an array at given positions (taken, dropped or interpolated along
// the last dimension), or whole slices taken or dropped along any dimension.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// Gather modes of ArryGatherTo, ArryGather and ArryNewLookup.
enum : int32_t {
    kArryGatherTake = 0,   // the elements at the positions (rounded, clamped)
    kArryGatherDrop = 1,   // every element except those at the positions
    kArryGatherInterp = 2, // linear interpolation, clamped outside the table
    kArryGatherExtrap = 3, // linear interpolation, extrapolated outside
    kArryLookupLocate = 4, // ArryNewLookup only: ArryLocate
};

// For every element of `query` (in element order) the fractional index at which
// its value lies in the one-dimensional monotonic (ascending or descending)
// `table`; NaN table elements at the ends shorten the valid range, inside they are
// skipped by the bisection. Outside the table the position is extrapolated from
// the two end elements when the table has no missing elements beyond that end,
// else it is the end element's index. A table with fewer than two valid elements
// gives positions 0. A NaN query of a floating type gives the result type's
// missing code (-128, INT32_MIN, or NaN with the sign bit set). `result` keeps its
// element type and takes the query's counts; it may be `query` itself (positions
// overwrite the query in its own type) or the table (built aside).
// ArryError 7 (value: its dimension count) for a table that is not
// one-dimensional, 8 (value 6) for a complex table or query.
void ArryLocate(Arry& result, const Arry& table, const Arry& query);

// The gather of `source` at `positions` by mode 0 to 3 along the last dimension;
// `positions` has as many dimensions as `source`, and each of its rows gathers
// from the source row with the same leading indices. Mode 0 takes the elements at
// the positions rounded half up and clamped to 0 .. n-1; mode 1 keeps every
// element except those at the (ascending, distinct) positions, a repeated or
// out-of-order one dropping the element at the current place instead, and an
// empty target when nothing remains; modes 2 and 3 interpolate linearly at
// fractional positions (read as doubles), mode 2 holding the end elements outside
// the row and mode 3 extrapolating; a non-finite neighbour is not interpolated
// (the finite one is taken), a NaN position gives the type's missing value.
// `target` gets the source's type and may be the source itself.
// ArryError 5 (value: the positions' dimension count) for unequal dimension
// counts, 1 (value: the first index outside) when the positions' leading counts
// exceed the source's, 4 (value 0) for a source without dimensions, 0 (value:
// mode) for an unknown mode. Nothing is changed before the checks.
void ArryGatherTo(Arry& target, const Arry& source, const Arry& positions, int32_t mode);
// Replaces `array` by its own gather.
void ArryGather(Arry& array, const Arry& positions, int32_t mode);

// Replaces `array` by its slices along dimension `dim` whose indices the
// one-dimensional `indices` lists (drop = 0, in list order) or does not list
// (drop != 0; ascending distinct indices expected, a repeated or out-of-order one
// dropping the slice at the current place). Indices are read as integers
// (truncated toward zero). A one-dimensional array's slices are its elements:
// (1, 2, 3) without index 1 becomes (1, 3). ArryError 5 (value 2) for a `dim`
// outside the dimensions, 5 (value 1) for `indices` that is not one-dimensional,
// 1 (value: the index) for an index outside the dimension. Dropping every slice
// gives an empty array.
void ArryRemoveAt(Arry& array, const Arry& indices, int32_t dim, int32_t drop);

// Replaces `result` by a new lookup: mode 4 the double positions of ArryLocate
// (table, positions), modes 0 to 3 ArryGatherTo (table, positions, mode). Returns
// `result`; on a failure `result` is left as it was.
Arry& ArryNewLookup(Arry& result, int32_t mode, const Arry& table, const Arry& positions);
