// The stored styles of curves, as curves, data sets and files keep them, with
// the names through which the drawing and the curve dialogs read them.
//
// Symbol codes: the sign is the on/off state; 1 to 10 are the shapes of the symbol table's rows 1
// to 10 (1 to 3 dots, 4 the circle), 11 to 20 the same shapes filled, 21 to 24
// the shapes of rows 11 to 14 drawn as lines, and 32 and above a character of
// the curve's font.
#pragma once

#include <cstdint>

// The circle: the first symbol, and the one a curve gets when symbols are
// switched on without a code.
inline constexpr int32_t kSymbolCircle = 4;
inline constexpr int32_t kSymbolFilledCircle = 14;
// The first of the shapes drawn as lines, and the last shape of all.
inline constexpr int32_t kSymbolFirstLines = 21;
inline constexpr int32_t kSymbolLastShape = 24;
// Codes from here on are characters; the first one a succession of symbols
// takes after the shapes is '!'.
inline constexpr int32_t kSymbolFirstCharacter = 32;
inline constexpr int32_t kSymbolSuccessionCharacter = 33;
// A filled shape's code is its open shape's plus this.
inline constexpr int32_t kSymbolFillOffset = 10;

constexpr bool IsFilledSymbol(int32_t code) {
    return code > kSymbolFillOffset && code <= 2 * kSymbolFillOffset;
}
constexpr bool IsCharacterSymbol(int32_t code) {
    return code >= kSymbolFirstCharacter;
}
// The row of the symbol table for a shape's code (below 32): filled shapes and
// lines are ten rows below their codes.
constexpr int32_t SymbolShapeRow(int32_t code) {
    return code > kSymbolFillOffset ? code - kSymbolFillOffset : code;
}

// The curve dialog's shape buttons in their order; the first seven have a
// filled form.
inline constexpr int16_t kSymbolButtonCodes[] = {4, 5, 6, 7, 8, 9, 10, 21, 22, 23, 24};
inline constexpr int32_t kFillableSymbolButtons = 7;

// Interpolation codes of a curve's line (and of contour lines): 0 straight, 1 a
// cubic spline, 2 and above a B-spline of that order.
inline constexpr int32_t kInterpolationStraight = 0;
inline constexpr int32_t kInterpolationCubic = 1;
inline constexpr int32_t kInterpolationBSpline = 2; // the lowest order

// The dialogs' interpolation button of a code: straight, cubic, B-spline.
constexpr int32_t InterpolationButton(int32_t code) {
    return code >= kInterpolationBSpline ? kInterpolationBSpline
                                         : (code > 0 ? code : kInterpolationStraight);
}
