// Removal of the points that meet an element test from parallel arrays.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

inline constexpr uint32_t kDropTotalLoss = 0x80000000u;

// `arrays` holds n primary arrays and then `extra` further ones (entries may be
// null). For each primary array selected by the low 31 bits of `mask` that has
// dimensions, in order, the positions of its elements passing test `condition`
// (1000 .. 1013) are removed from every array along dimension 0; when n is 3 and
// the third array is a grid (more than one dimension), from the tested array and
// from the grid and the extra arrays along the tested array's dimension (X 0, Y 1).
// When every element passes: with bit 31 of `mask` all arrays are emptied and the
// result is -1; otherwise the points are removed like any others. `indexArrays`
// (null, or up to two integer arrays that may be null) record the former positions
// of the remaining points: the current one is filled with 0, 1, 2, ... when still
// empty and loses the same points; with a grid the second serves Y. Returns the
// mask of the tested arrays that lost points. An array too short for a position
// raises ArryError 5 (value: its size) before that round changes anything.
int32_t DropPointsN(int32_t condition, Arry* const* arrays, int32_t n, uint32_t mask, int32_t extra,
                    Arry* const* indexArrays);
