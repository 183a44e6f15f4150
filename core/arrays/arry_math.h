// Elementary functions applied in place to every element of an array view
// (ArryMathFunc) and the error function of a complex argument (ComplexErf).
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// Function codes of ArryMathFunc. Integer arrays receive the truncated value of the
// real function, real arrays stay real (NaN where the result would be complex) and
// complex arrays receive the complex function (principal branches).
enum : int32_t {
    kMathAbs = 0,
    kMathNegate = 1,
    kMathRound = 2, // floor(x + 0.5)
    kMathFloor = 3,
    kMathCeil = 4,
    kMathRecip = 5,
    kMathSquare = 6,
    kMathSqrt = 7,
    kMathLn = 8,
    kMathLog10 = 9,
    kMathExp = 10,
    kMathSin = 11,
    kMathCos = 12,
    kMathTan = 13,
    kMathAsin = 14,
    kMathAcos = 15,
    kMathAtan = 16,
    kMathConj = 17,      // complex only
    kMathToPolar = 18,   // complex only: (|z|, arg z)
    kMathFromPolar = 19, // complex only: (r, phi) -> (r cos phi, r sin phi)
    kMathNorm = 20,      // complex only: (|z|², 0)
    kMathMulI = 21,      // complex only: z · i
    kMathErf = 22,
    kMathErfc = 23,
    kMathFuncCount = 24,
};

// Replaces every element of the view by the function `code` of its value, in the
// element's own type:
// - integer types (0 to 2): the value as double, the double function, the result
//   truncated toward zero; NaN, infinite or out-of-range results become
//   -2147483648 (8-bit: 0, its low byte). Absolute value, negation and square work
//   in the element's width (they wrap; the most negative value keeps its sign under
//   absolute value); rounding, floor, ceiling and the complex-only codes leave the
//   elements unchanged; the reciprocal is the integer division 1 / x, with 1 / 0
//   giving -2147483648 (8-bit: 0) instead of a trap;
// - float: the single-precision functions (rounding computed in double);
// - complex: the complex functions; rounding, floor and ceiling leave it unchanged.
// A code outside 0 to 23, an array without dimensions or block change nothing;
// nothing raises. The block is written even when shared (MakeUnique first).
void ArryMathFunc(Arry& array, int32_t code);

// erf(z) (mode 0) or erfc(z) (mode 1) of the complex argument z, to an absolute
// accuracy of about 2^-34 relative to the size of the result's terms, over the
// whole plane. Any other mode is read as erfc.
void ComplexErf(ArryComplex* result, const ArryComplex* z, int32_t mode);
