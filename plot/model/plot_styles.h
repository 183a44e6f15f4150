// The stored styles of curves, as curves, data sets and files keep them, with
// the names through which the drawing and the curve dialogs read them: symbols,
// line patterns and their densities, interpolations.
//
// Symbol codes: the sign is the on/off state; 1 to 10 are the shapes of the symbol table's rows 1
// to 10 (1 to 3 dots, 4 the circle), 11 to 20 the same shapes filled, 21 to 24
// the shapes of rows 11 to 14 drawn as lines, and 32 and above a character of
// the curve's font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Rows 1 to 3 are dots of three sizes.
inline constexpr int32_t kSymbolLastDot = 3;
// The circle: the first symbol, and the one a curve gets when symbols are
// switched on without a code.
inline constexpr int32_t kSymbolCircle = 4;
// The last open shape; the filled shapes follow.
inline constexpr int32_t kSymbolLastOpenShape = 10;
inline constexpr int32_t kSymbolFilledCircle = 14;
// The first of the shapes drawn as lines, and the last shape of all.
inline constexpr int32_t kSymbolFirstLines = 21;
inline constexpr int32_t kSymbolLastShape = 24;
// Codes from here on are characters; the first one a succession of symbols
// takes after the shapes is '!'.
inline constexpr int32_t kSymbolFirstCharacter = 32;
inline constexpr int32_t kSymbolSuccessionCharacter = 33;
inline constexpr int32_t kSymbolLastCharacter = 255;
// A filled shape's code is its open shape's plus this.
inline constexpr int32_t kSymbolFillOffset = kSymbolLastOpenShape;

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

// The symbols successive data sets take, in their order (stored negated: symbol
// off): the open shapes of the buttons, their filled forms, then the shapes drawn
// as lines.
inline constexpr std::array<int16_t, 18> kDataSetSymbols = [] {
    std::array<int16_t, 18> codes{};
    size_t k = 0;
    for (int32_t i = 0; i < kFillableSymbolButtons; ++i)
        codes[k++] = kSymbolButtonCodes[i];
    for (int32_t i = 0; i < kFillableSymbolButtons; ++i)
        codes[k++] = int16_t(kSymbolButtonCodes[i] + kSymbolFillOffset);
    for (size_t i = kFillableSymbolButtons; i < std::size(kSymbolButtonCodes); ++i)
        codes[k++] = kSymbolButtonCodes[i];
    return codes;
}();

// A program's symbol request counts the shapes from the circle on: its numbers
// 1 to 17 are the codes 4 to 20 (open and filled shapes); any other number is
// taken as the code itself.
inline constexpr int32_t kRequestSymbolLast = 2 * kSymbolFillOffset - (kSymbolCircle - 1);
constexpr int32_t SymbolOfRequest(int32_t number) {
    return number >= 1 && number <= kRequestSymbolLast ? number + (kSymbolCircle - 1) : number;
}

// Line pattern codes: the four decimal digits of a code, thousands first, are
// the lengths of a dash, a gap, a dash and a gap; the sign is the on/off state of
// the pattern, and a code below 1 draws a solid line.
constexpr int16_t PatternCode(int32_t dash, int32_t gap, int32_t dash2, int32_t gap2) {
    return int16_t(((dash * 10 + gap) * 10 + dash2) * 10 + gap2);
}
inline constexpr int16_t kPatternEvenDashes = PatternCode(1, 1, 1, 1);
// The code of a new curve and of its polynomial: even dashes, switched off.
inline constexpr int16_t kPatternDefault = -kPatternEvenDashes;

constexpr bool IsPatterned(int32_t code) {
    return code >= 1;
}
// The lengths of dash, gap, dash and gap of a code.
constexpr std::array<int32_t, 4> PatternLengths(int32_t code) {
    return {code / 1000 % 10, code / 100 % 10, code / 10 % 10, code % 10};
}

// Successive curves of a template step their pattern through a cycle of
// dash-and-gap pairs, the last two digits first, then the first two; a pair
// starts again at this one, and the cycle ends with both pairs at it.
inline constexpr int32_t kPatternPairFirst = 29;
inline constexpr int16_t kPatternCycleLast = int16_t(100 * kPatternPairFirst + kPatternPairFirst);

// Pattern densities: patterns per unit length of the line. The sign of a curve's
// density is the on/off state of its line (0 or less: no line).
inline constexpr int16_t kPatternDensityDefault = 30;
constexpr bool IsLineShown(int32_t density) {
    return density > 0;
}
// A polynomial's stored density (its line width); negative: the polynomial is
// drawn in the style of its curve.
inline constexpr int16_t kPolynomialDensityDefault = -20;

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
