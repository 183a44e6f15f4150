// The reader that walks the value array of a spreadsheet range during an import,
// in either of the two forms programs deliver: one two-dimensional array (rows
// first, columns second) or a one-dimensional array of row arrays.
#pragma once

#include "datafiles/excelio/cell_value.h"

#include <cstdint>
#include <memory>

class Arry;

// The message of a block that could not be read completely.
extern const char* const kBlockIncomplete;

class SheetArrayReader {
public:
    // Raises SheetError code 1 when `value` holds no value array (or, in the
    // row-array form, its first row is no array).
    explicit SheetArrayReader(const CellValue& value);

    // Makes `row` the cached row of the row-array form; raises SheetError code 1
    // when that row cannot be fetched. Nothing happens in the two-dimensional form.
    void FetchRow(int32_t row);

    // The cell at the absolute (row, column), or null when it cannot be fetched.
    const CellValue* CellAt(int32_t row, int32_t column);

    // Reads the area from the position to the ends into a two-dimensional double
    // array (dimension 0 across columns, dimension 1 down rows). Returns null, or
    // kBlockIncomplete when a cell could not be fetched or converted.
    const char* ReadBlock(Arry& target);

    // Reads one vector of doubles: direction 0 across the current row, 1 down the
    // current column, starting `skip` cells after the position. True when every
    // cell was read; a vector of no cells is empty and true, a negative length
    // gives an empty target and false.
    bool ReadVector(Arry& target, int32_t direction, int32_t skip);

    int32_t column = 0; // the position: absolute indices
    int32_t row = 0;
    int32_t columnEnd = 0; // exclusive absolute ends
    int32_t rowEnd = 0;
    bool twoDimensional = false;

private:
    std::shared_ptr<CellArray> array_;
    std::shared_ptr<CellArray> currentRow_;
    int32_t cachedRow_ = 0;
};
