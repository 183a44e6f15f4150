// New arrays from the rows of a source along its last real dimension: row minima
// and maxima, running sums, products, minima and maxima, and the element-wise
// square, absolute value, negation and signum (ArryNewRunning).
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// Operation codes of ArryNewRunning.
inline constexpr int32_t kArryRowMin = 0;     // one value per row: its minimum
inline constexpr int32_t kArryRowMax = 1;     // one value per row: its maximum
inline constexpr int32_t kArryCumSum = 2;     // y_k = y_(k-1) + x_k
inline constexpr int32_t kArryCumProduct = 3; // y_k = y_(k-1) · x_k
inline constexpr int32_t kArryCumMin = 4;     // y_k = x_k when x_k < y_(k-1)
inline constexpr int32_t kArryCumMax = 5;     // y_k = x_k when x_k > y_(k-1)
inline constexpr int32_t kArrySquare = 6;     // y_k = x_k · x_k
inline constexpr int32_t kArryAbs = 7;        // y_k = |x_k|
inline constexpr int32_t kArryNegate = 8;     // y_k = -x_k
inline constexpr int32_t kArrySignum = 9;     // y_k = 1, -1 or 0 (complex: z / |z|)

// Builds into `result` a new compact array of the source's element type from the
// rows along the source's last real dimension, visited in element order (row r of
// the source gives element r, or row r, of the result); the source is only read.
// Codes 0 and 1 drop the last dimension, the others keep the source's counts.
// - Integer types compute in their own width (sums, products and squares wrap;
//   the magnitude and negation of the most negative value are that value);
// - float types use plain ordered comparisons, so a NaN first element stays the
//   row's minimum or maximum and is carried through the running ones; the
//   absolute value and the negation flip the sign bit (0 becomes -0);
// - complex elements compare by squared magnitude; magnitudes by hypot.
// Every row starts again from its own first element. Codes outside 0 to 9 give a
// zero-filled array of the source's shape.
// Errors (the result is then left as it was): ArryError 6 (value = code) for codes
// 0 and 1 on a one-dimensional source; 3 or 2 when the source has no dimensions
// or no block; 8 for an element type outside 0 to 6; those of the construction.
Arry& ArryNewRunning(Arry& result, const Arry& source, int32_t code);
