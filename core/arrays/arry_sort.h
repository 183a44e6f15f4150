// Sorting: the permutation that sorts a one-dimensional array, in-place sorts of
// one array, of parallel arrays by a key, and of a matrix's rows or columns along
// with an axis array.
//
// Every sort is unstable (equal keys end in no defined order) but always well
// defined: NaN keys (complex: a NaN in either part) go after all other keys in
// both directions, and complex keys order by real part, then imaginary part.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// `target` becomes a one-dimensional array of the source's length, keeping its
// element type (8-bit: positions truncated to the low byte), holding the positions
// of the elements of the one-dimensional `source` in ascending (`ascending` != 0)
// or descending order. Built in a new block, so `target` may be or share the
// source. ArryError 7 (value: its dimension count) for a source that is not
// one-dimensional.
void ArrySortIndex(Arry& target, const Arry& source, int32_t ascending);

// Replaces `result` by a new int32 array: code 0 the ascending sort permutation of
// the one-dimensional `source`, code 1 the descending one, a code of 2 or more
// the positions passing that test (ArryFindIndices: test codes 1000 .. 1013, or
// the non-zero results of the conversions 2 to 6; none gives an empty array).
// ArryError 7 for a source that is not one-dimensional, 0 (value: code) for a
// negative code or one ArryNewUnaryOp does not know. Returns `result`.
Arry& ArryNewIndex(Arry& result, const Arry& source, int32_t code);

// Sorts the view of the one-dimensional `array` in place (arrays sharing its block
// see the change). ArryError 7 for an array that is not one-dimensional.
void ArrySortInPlace(Arry& array, int32_t ascending);

// Sorts the parallel one-dimensional arrays x, y and z (each may be null) by the
// one `key` selects (0 x, 1 y, 2 z); each present array with dimensions is
// replaced by its elements in the key's sorted order. Nothing happens for a key
// above 2 or a selected array that is absent or has no dimensions. ArryError 7 for
// a key that is not one-dimensional, 5 (value: its element count) for a present
// array of another shape than the key; nothing is changed then.
void SortSetBy(Arry* x, Arry* y, Arry* z, int32_t key, int32_t ascending);

// Applies `permutation` (one-dimensional, read as integers, rounded and clamped to
// the valid indices) to the two-dimensional `matrix` along dimension `dim`: line
// j of the result is the old line permutation[j], for every index of the other
// dimension. Changes the matrix's block in place, as seen by every array sharing
// it. ArryError 2 (value: its dimension count) for a matrix that is not
// two-dimensional, 2 (value: dim) for a dim other than 0 or 1, 5 (value: its
// length) for a permutation of another length than the dimension.
void ArryReorderRows(Arry& matrix, const Arry& permutation, int32_t dim);

// Sorts the one-dimensional `array` in place and reorders `matrix` along `dim` by
// the same permutation. All checks (those of ArryReorderRows and ArrySortInPlace)
// come before anything changes.
void SortArraysBy(Arry& array, Arry& matrix, int32_t dim, int32_t ascending);

// Sorts the axes of a grid whose z holds len(x) by len(y) values, keeping z
// indexed by (x, y): SortArraysBy (x, z, 0), then SortArraysBy (y, z, 1), with
// every check made before the first change.
void SortGridAxes(Arry& x, Arry& y, Arry& z, int32_t ascending);
