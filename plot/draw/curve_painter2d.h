// The painter of the curves of two-dimensional diagrams.
#pragma once

#include <cstdint>

class Curve;

// The symbol of a curve: the table row (or the character code, fill mode -1),
// whether it is filled, and its vertical half size in page units; row 0 when the
// curve draws no symbol.
struct SymbolSizing {
    int32_t row = 0;
    int32_t fillMode = 0;
    double size = 0;
};
SymbolSizing SizeSymbol(const Curve& curve, double emHeight);

// Makes the 2-D painter the curve painter of 2-D diagrams.
void InstallCurvePainter2D();
