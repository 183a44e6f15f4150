// One curve from a workbook, its ranges marked by a person in the office's
// window: what the fit and optics windows take from a workbook file.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>

namespace win {
class Window;
}

// The mode of the marking whose prompt names single rows or columns and pairs
// of them: the shapes of one curve.
inline constexpr int32_t kMarkedPairsMode = 256;

struct MarkedCurve {
    Arry x, y;
    // A third vector marked after X and Y (an optics window's second series).
    Arry z;
    // The header texts of the ranges taken, the last first, joined by " vs. ";
    // empty when the ranges had none.
    std::string name;
    // The sheet the ranges were marked in.
    std::string sheet;
};

// Starts the office with its window (its start's progress shown over `owner`),
// opens the workbook there and lets the person mark ranges, one after the other,
// as ImportSheetRanges does in `mode`. Vectors become X, Y and Z in turn; a
// single vector is Y over its index. Of a block the first column is X (or, when
// the block came with an X row and a Y column, that Y column) and the next
// column Y, named by their headers. Returns null when read, an empty text when
// the person cancelled, else the failure (kept until the next call).
const char* ImportMarkedCurve(win::Window* owner, const char* fileName, int32_t mode,
                              MarkedCurve& curve);
