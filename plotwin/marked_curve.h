// One curve from a workbook, its ranges marked by a person in the office's
// window: what the fit and optics windows take from a workbook file.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>

class d2DSet;
class SheetImport;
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

// Starts the office with its window (its start's progress shown over `owner`)
// and lets the person mark ranges into `read`, their texts into `record`, as
// ImportSheetRanges does in `mode`, whose result this is; -1 with `error` empty
// when the person cancelled, the start of the office too.
int32_t MarkRangesInOffice(win::Window* owner, const char* fileName, int32_t mode,
                           SheetImport& record, d2DSet& read, std::string* error);

// Ranges marked as MarkRangesInOffice lets the person mark them, made one
// curve: vectors become X, Y and Z in turn; a single vector is Y over its index.
// Of a block the first column is X (or, when the block came with an X row and a
// Y column, that Y column) and the next column Y, named by their headers.
// Returns null when read, an empty text when the person cancelled, else the
// failure (kept until the next call).
const char* ImportMarkedCurve(win::Window* owner, const char* fileName, int32_t mode,
                              MarkedCurve& curve);
