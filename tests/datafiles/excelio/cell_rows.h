// Value blocks as the spreadsheet programs deliver them, for the tests of the
// sheet readers.
#pragma once

#include "datafiles/excelio/cell_value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using CellGrid = std::vector<std::vector<CellValue>>;

// The row-array form with lower bounds 0, as Calc delivers it (also a marked
// range); rows may differ in length.
inline CellValue RowArrays(const CellGrid& rows) {
    auto outer = CellArray::Make1D(int32_t(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        auto line = CellArray::Make1D(int32_t(rows[r].size()));
        for (size_t c = 0; c < rows[r].size(); ++c)
            *line->At(int32_t(c)) = rows[r][c];
        *outer->At(int32_t(r)) = CellValue::Rows(line);
    }
    return CellValue::Rows(outer);
}

inline CellValue N(double x) {
    return CellValue::Number(x);
}
