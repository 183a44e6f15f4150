// Arrays derived element by element (0-or-1 test results, rounding, parts of
// complex numbers) and the lists of positions whose elements pass a test.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_elem_test.h"

#include <cstdint>

// Conversion codes of ArryNewUnaryOp besides the test codes of arry_elem_test.h.
enum : int32_t {
    kArryUnaryRound = 0,    // int32 floor(x + 0.5)
    kArryUnaryRoundAlt = 1, // the same
    kArryUnaryReal = 2,     // double re
    kArryUnaryImag = 3,     // double im
    kArryUnaryNorm2 = 4,    // double re² + im²
    kArryUnaryArg = 5,      // double atan2(im, re)
    kArryUnaryAbs = 6,      // double hypot(re, im)
};

// Replaces `result` by a new compact array of element type `type` with the counts
// of `source`, element k derived from the source's element k (element order):
// test codes 1000 .. 1013 give 0 or 1, codes 0 and 1 the value rounded half up
// (integers unchanged, complex: the real part), codes 2 to 6 a part of a complex
// element (a real element counts as x + 0i). The values are int32 (tests,
// rounding) or double (2 to 6), converted into `type`. For 1010 to 1013 the
// reference is the minimum or maximum of the whole source (NaN skipped; complex:
// the least or greatest squared magnitude). ArryError 8 for a bad `type`, 4 (value
// 0) for a source without dimensions, 0 (value: code) for an unknown code. On a
// failure `result` is unchanged. Returns `result`.
Arry& ArryNewUnaryOp(Arry& result, int32_t type, const Arry& source, int32_t code);

// The positions (ascending) of the elements of the one-dimensional `source` that
// pass test `code`, stored in `target`'s element type (8-bit: the low byte);
// returns their number. None: `target` is emptied, keeping its type. ArryError 7
// (value: its dimension count) for a source that is not one-dimensional.
int32_t ArryFindIndices(Arry& target, int32_t code, const Arry& source);
