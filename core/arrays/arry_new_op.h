// Builders of new arrays by operation: an array combined with a scalar, two arrays
// combined element by element, and a double function mapped over an array.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// Operation codes of ArryNewScalarOp and ArryNewBinaryOp, their own numbering (not
// that of ArryOp). s = the scalar, x = a source element; a, b = the elements of the
// two operands. The reversed binary forms (b first) are marked "rev".
enum : int32_t {
    kArryNewAdd = 0,         // s + x        | a + b
    kArryNewSub = 1,         // s - x        | a - b
    kArryNewRevSub = 2,      // x - s        | rev: b - a
    kArryNewMul = 3,         // s * x        | a * b
    kArryNewDiv = 4,         // s / x        | a / b
    kArryNewRevDiv = 5,      // x / s        | rev: b / a
    kArryNewRem = 6,         // s mod x      | a mod b   (integer types only)
    kArryNewRevRem = 7,      // x mod s      | rev: b mod a
    kArryNewPow = 8,         // s ^ x        | a ^ b
    kArryNewRevPow = 9,      // x ^ s        | rev: b ^ a
    kArryNewMax = 10,        // s > x ? s : x | a > b ? a : b
    kArryNewMin = 11,        // s < x ? s : x | a < b ? a : b
    kArryNewEqual = 12,      // x == s       | a == b    (32-bit 0 or 1)
    kArryNewNotEqual = 13,   // x != s       | a != b
    kArryNewGreater = 14,    // x > s        | a > b
    kArryNewLess = 15,       // x < s        | a < b
    kArryNewGreaterEq = 16,  // x >= s       | a >= b
    kArryNewLessEq = 17,     // x <= s       | a <= b
    kArryNewClampIndex = 18, // x held to the indices 0 .. s (32-bit); scalar form only
    kArryNewRotate = 19,     // each row rotated by s places; scalar form only
    kArryNewAtan2 = 20,      // atan2(s, x)  | atan2(a, b)
    kArryNewRevAtan2 = 21,   // atan2(x, s)  | rev: atan2(b, a)
    kArryNewCodeCount = 22,
};

// Every builder makes a new compact array (one dimension per real dimension of the
// array whose shape it takes, a block of its own) holding its elements in walk order
// (row-major over the view, the last dimension fastest). It is built aside and
// replaces what `result` held only on success: a refused call leaves `result` as it
// was, and `result` may be one of the sources. The sources are only read.
//
// Arithmetic follows the element-wise operations: integer results wrap (8-bit ones
// are the low byte of the 32-bit result), integer division and remainder truncate
// toward zero and never trap (a divisor of 0 gives -2147483648, the quotient
// -2147483648 / -1 wraps to itself and its remainder is 0), floats convert to
// integers by truncation (NaN and out-of-range values giving -2147483648).
// Powers, atan2 and the index clamp compute in double; complex powers take the
// principal value exp(y ln z), a real negative base with a real exponent giving the
// complex root ((-8)^(1/3) = 1 + 1.732i).
//
// A combination the operation does not define for the element types (remainder or
// atan2 of non-integer / complex types, ordering comparisons and, in the binary
// form, maximum and minimum of complex values, a complex A with a real B for the
// codes other than + - * / ^, a B of higher type than A, codes outside 0 .. 21)
// raises nothing and gives a result of zeros.
//
// The result type `type` is normally what the code calls for (the source's or A's
// type for arithmetic and rotation, 1 for comparisons and the index clamp); another
// type code receives the same values converted by the engine's conversion rules.

// A new array of the source's counts combining every element with the scalar.
// `scalar` points to a value of type `type` (complex: two doubles) for codes 0 to 11,
// 20 and 21 (the source is read converted to `type`), to a value of the source's
// type for the comparisons 12 to 17, and to an int32 for codes 18 and 19.
// Code 18: integer sources give min(s, max(0, x)) (8-bit sources compare with the
// low byte of s); floating sources r = floor(x + 0.5), 0 when r < 0, s when r > s.
// Code 19: every row along the last dimension rotated by s places toward higher
// indices (negative s: toward lower ones), wrapping round.
// Maximum and minimum take the second value on equality and when a NaN makes the
// comparison fail; complex ones compare squared magnitudes.
// ArryError 8 for a bad `type`; 4 (value 0) for a source without dimensions; 3 for
// descriptors without a block.
void ArryNewScalarOp(Arry& result, int32_t type, const void* scalar, const Arry& source,
                     int32_t code);

// A new array from A and B element by element. The operand with more real
// dimensions gives the shape (B when both have as many); the other must match its
// trailing counts and repeats over its leading dimensions. With different element
// types B must have the lower type code and is converted to A's type (for a complex
// A: the real part of a complex value, so sums and differences change the real part
// and products and quotients scale both parts); types 1 and 2, and 4 and 5, are one
// type here. The reversed codes 2, 5, 7, 9 and 21 compute b op a.
// ArryError 10 (value: the smaller operand's differing count, array: &result) for
// unfitting shapes; 4 (value 0) when neither operand has dimensions; 3 when only one
// has; 8 for a bad `type`.
void ArryNewBinaryOp(Arry& result, int32_t type, const Arry& a, const Arry& b, int32_t code);

// A new array of the source's counts and element type `type` (normally 4): every
// element is f of the source element read as a double (complex: its real part),
// stored converted to `type`. NaN and infinities pass through unchanged.
// ArryError 8 for a bad `type`, 4 (value 0) for a source without dimensions.
using ArryMapFunc = double (*)(double);
void ArryNewMap(Arry& result, int32_t type, const Arry& source, ArryMapFunc f);
