// The in-place operation of an array with one scalar operand (ArryScalarOp): fills,
// ramps, arithmetic, clamps, logarithms, reductions and searches whose results go
// back through the scalar's address, raw element transfer through a file
// descriptor, per-element callbacks, printing, reversing and the conditional
// replace, search and gap-filling families; plus ArryConvertScalar.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_arith.h"
#include "core/arrays/arry_print.h"

#include <cstdint>

// Codes of ArryScalarOp that have no array-operand counterpart. The shared
// arithmetic codes (kArryAssign = 3 fill, kArryAdd ... kArryDiv, kArryRevDiv,
// kArryLowerBound, kArryUpperBound, kArryRem, kArryMagAtLeast, kArryMagAtMost) are
// those of arry_arith.h.
inline constexpr int32_t kArryRampElem =
    0; // x_i = s + i·q in the element type (q at the data address)
inline constexpr int32_t kArryPrint = 1;      // scalar = format text; see ArrySetPrintFunc
inline constexpr int32_t kArryRampDouble = 2; // x_i = i·q + s, s and q doubles
inline constexpr int32_t kArrySum = 8;        // s += x over the view (NaN carried)
inline constexpr int32_t kArryProduct = 9;    // s *= x over the view
inline constexpr int32_t kArryMin = 10;       // s = minimum (floating types skip NaN)
inline constexpr int32_t kArryMax = 11;       // s = maximum
inline constexpr int32_t kArryMinAbove = 12;  // s = least element > q (q when none)
inline constexpr int32_t kArryMaxBelow = 13;  // s = greatest element < q (q when none)
inline constexpr int32_t kArryMinIndex =
    14; // int32 s = index in its row of the row's first minimum
inline constexpr int32_t kArryMaxIndex = 15;    // int32 s = index of the row's first maximum
inline constexpr int32_t kArryRawRead = 16;     // int32 s = file descriptor, int32 q = byte count
inline constexpr int32_t kArryRawWrite = 17;    // as kArryRawRead, writing
inline constexpr int32_t kArryCallElem = 18;    // scalar = ArryElemFunc, called per element
inline constexpr int32_t kArryCallElemCtx = 19; // scalar = ArryElemCtxFunc, data = its context
inline constexpr int32_t kArryReverse = 23;     // scalar pointer value = real dimension to reverse
inline constexpr int32_t kArryLog10Subst = 26;  // x = log10(x) for x > 0, else s
inline constexpr int32_t kArryLnSubst = 27;     // x = ln(x) for x > 0, else s
inline constexpr int32_t kArryRecipSubst = 28;  // x = 1 / x for x != 0, else s
inline constexpr int32_t kArryRevSub = 31;      // x = s - x
inline constexpr int32_t kArryMulI = 32;        // complex only: x = x · i · re(s)
inline constexpr int32_t kArryMinMag = 35;      // s = least magnitude
inline constexpr int32_t kArryMaxMag = 36;      // s = greatest magnitude
inline constexpr int32_t kArryReplaceIf = 1000; // + k: x = s where condition k holds
inline constexpr int32_t kArryFindIf =
    1020; // + k: int32 s = index in its row of the first hit; stops
inline constexpr int32_t kArryFillGaps =
    1040; // + k: runs meeting condition k filled from neighbours
inline constexpr int32_t kArryConditionalEnd =
    1054; // first code behind the three conditional families

// A function called for every element (code 18), and one that also receives the
// data address as context (code 19). They may change the element.
using ArryElemFunc = void (*)(void* element);
using ArryElemCtxFunc = void (*)(void* element, void* context);

// Applies operation `code` to the view of `array` in place, with the scalar and
// data addresses whose meaning the code decides (see the codes above); the scalar
// is of the array's element type unless the code says otherwise, and reductions
// and searches write their result through it. The block is written even when
// shared (call MakeUnique first). Rules shared by all codes:
// - integer arithmetic wraps, integer division truncates; division or remainder
//   by 0 gives -2147483648 (8-bit: 0) and INT_MIN / -1 wraps, never a trap;
// - sums and products carry NaN; minima and maxima of float types skip NaN and
//   give a fixed start value (largest finite value, its negative, or the smallest
//   normal for code 36) for a view of NaN only;
// - an array without dimensions or block, and codes outside the table, change
//   nothing; an element type outside 0 to 6 raises ArryError 8 (value = type) for
//   codes 2, 10 to 13, 35 and 36 and changes nothing for the others.
void ArryScalarOp(Arry& array, int32_t code, void* scalar, void* data);

// Converts one element value of `sourceType` at `source` into `targetType` at
// `target` and returns `target`: integers take the low byte or are sign-extended,
// floating values truncate toward zero into integers (NaN and out of range give
// -2147483648), a complex source gives its real part, a complex target gets
// imaginary part 0. A source type outside 0 to 6 is read as a float; a target type
// outside 0 to 6 leaves the target untouched.
void* ArryConvertScalar(const void* source, int32_t sourceType, void* target, int32_t targetType);
