// SheetRangeOptions, what a spreadsheet import reads and where it puts it: filled
// by the command language and passed through the client to the file import.
#pragma once

#include <cstdint>

class Arry;
class NewStr;
class d2DSet;

// Flag bits of SheetRangeOptions::flags.
enum : uint32_t {
    kSheetReadX = 0x1,
    kSheetReadY = 0x2,
    kSheetReadZ = 0x4,
    kSheetVectorsInTurn = 0x8,
    kSheetAcrossRows = 0x10,
    kSheetWholeSheet = 0x20,
    kSheetAskInvalid = 0x40,
    kSheetAskDates = 0x80,
    kSheetNoSheetName = 0x100,
    kSheetLabelColumnOnly = 0x200,
    kSheetLabelRowOnly = 0x400,
    kSheetCellsAsText = 0x800,
    kSheetEmptyLabels = 0x1000,
    kSheetKeepHeaders = 0x2000,
};

struct SheetRangeOptions {
    d2DSet* dataSet = nullptr;       // null when the target is an array
    Arry* array = nullptr;           // the target array
    NewStr* textOut = nullptr;       // receives the collected labels, or null
    const char* sheetName = nullptr; // may be null or empty
    int64_t reserved = 0;
    int32_t sheetNumber = 1; // one-based; 0 the active sheet
    uint32_t flags = kSheetReadZ;
    int32_t rowCount = -1;    // 0 or negative: up to the end
    int32_t columnCount = -1; // 0 or negative: up to the end
    int32_t firstRow = 0;     // zero-based offsets
    int32_t firstColumn = 0;
};
