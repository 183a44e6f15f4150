// The symbol shape table of curve symbols: corner count (0 an ellipse, negative:
// lines through the centre), start angle and angle step in degrees.
#pragma once

#include "plot/device/output_device.h"

inline constexpr int32_t kSymbolShapeCount = 14;

// Row r (1 to 14) is kSymbolShapes[r - 1]. Rows 1 to 4 are ellipses of sizes
// 1/8, 1/4, 1/2 and 1/1.3 of the symbol size.
inline constexpr SymbolShape kSymbolShapes[kSymbolShapeCount] = {
    {0, 0, 0},   {0, 0, 0},    {0, 0, 0},   {0, 0, 0},   {3, 30, 120}, {3, 90, 120}, {4, 45, 90},
    {4, 90, 90}, {5, 90, 144}, {6, 30, 60}, {-2, 0, 90}, {-2, 45, 90}, {-3, 30, 60}, {-4, 0, 45},
};
