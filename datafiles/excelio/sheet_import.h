// The record that carries one imported range or one exported data set: the data
// set, the sheet's name and a list of text items (the labels met in an import,
// the sheet name and the texts written above the data in an export).
#pragma once

#include "datafiles/excelio/cell_value.h"

#include <cstdint>
#include <string>
#include <vector>

class d2DSet;
class NewStr;

class SheetImport {
public:
    // Adds an item.
    void AppendText(const char* text);
    // A text cell becomes an item (one of blanks only is not added unless
    // `keepEmpty`, but still counts as a label); an empty cell adds an empty item
    // with `keepEmpty`. True for texts and empty cells, false for every other cell.
    bool AppendCellText(const CellValue& cell, bool keepEmpty);
    // Any cell as text: integers "%d", numbers "%g", dates as day.month.year (with
    // the time when not whole), booleans "TRUE"/"FALSE", texts as AppendCellText;
    // anything else adds an empty item with `keepEmpty`. True except for cells of
    // other kinds that are not empty.
    bool AppendCellAsText(const CellValue& cell, bool keepEmpty);
    // A cell of a header: -1 collects nothing (result -1 for texts and empty
    // cells, 0 else); numbers are counted (state 0 or more, result 0) or added as
    // text (state -2, result 1); a text or empty cell first adds one empty item per
    // number counted, then itself (result 1).
    int32_t AppendHeaderCell(const CellValue& cell);

    int32_t Count() const { return int32_t(lengths.size()); }
    // Item i (empty when there is none).
    std::string Text(int32_t i) const;
    // The non-empty items joined by the separator (reversed when asked); out is
    // unchanged without items. Returns the item count.
    int32_t JoinTexts(NewStr& out, const char* separator, bool reverse) const;
    // The sheet name (when asked) and then every item; returns the item count + 1.
    int32_t CollectTexts(std::vector<std::string>& out, bool withName) const;

    std::vector<uint32_t> lengths;
    // -1 collect no labels; 0 or more collect them (counting numbers met since the
    // last label); -2 numbers are collected as texts too.
    int32_t textState = -1;
    int32_t labelOrientation = 0; // 0 across the first row, 1 down the first column
    std::string texts;
    std::string sheetName;
    d2DSet* dataSet = nullptr;
};
