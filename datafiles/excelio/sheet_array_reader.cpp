// The reader of a range's value array.
#include "datafiles/excelio/sheet_array_reader.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "datafiles/excelio/cell_conversion.h"

const char* const kBlockIncomplete = "Datenfeld unvollständig gelesen!";

namespace {

const char* const kNoValueArray = "Der Tabellenbereich lieferte kein Datenfeld!";
const char* const kNoRow = "Eine Zeile des Tabellenbereichs konnte nicht gelesen werden!";

} // namespace

// Takes a two-dimensional array or an array of row arrays; the end bounds it sets are exclusive.
SheetArrayReader::SheetArrayReader(const CellValue& value) {
    if (value.kind != CellKind::Array || !value.array) throw SheetError(1, kNoValueArray);
    array_ = value.array;
    if (array_->dims == 2) {
        twoDimensional = true;
        row = array_->lower[0];
        column = array_->lower[1];
        rowEnd = row + array_->count[0];
        columnEnd = column + array_->count[1];
        return;
    }
    row = array_->lower[0];
    rowEnd = row + array_->count[0];
    // Without rows there is no first row to take the column bounds from.
    if (array_->count[0] == 0) return;
    const CellValue* first = array_->At(row);
    if (!first || first->kind != CellKind::Array || !first->array) throw SheetError(1, kNoRow);
    currentRow_ = first->array;
    cachedRow_ = row;
    // The first row sets the column range for all rows; a later, shorter row gives null cells,
    // which the read methods report as failure.
    column = currentRow_->lower[0];
    columnEnd = column + currentRow_->count[0];
}

void SheetArrayReader::FetchRow(int32_t r) {
    if (twoDimensional || (currentRow_ && r == cachedRow_)) return;
    const CellValue* element = array_->At(r);
    if (!element) throw SheetError(1, kNoRow);
    // An element that is not an array leaves no current row, so CellAt gives null for its cells.
    currentRow_ = element->kind == CellKind::Array ? element->array : nullptr;
    cachedRow_ = r;
}

const CellValue* SheetArrayReader::CellAt(int32_t r, int32_t c) {
    if (twoDimensional) return array_->At(r, c);
    try {
        FetchRow(r);
    } catch (const SheetError&) {
        // A missing row becomes a null cell, so the read methods fail by their return value, not
        // by an exception.
        return nullptr;
    }
    return currentRow_ ? currentRow_->At(c) : nullptr;
}

const char* SheetArrayReader::ReadBlock(Arry& target) {
    // Columns come first in the target: a range of 2 rows and 3 columns gives sizes {3, 2}.
    const int32_t sizes[2] = {columnEnd - column, rowEnd - row};
    if (sizes[0] <= 0 || sizes[1] <= 0) {
        target.Reset();
        return nullptr;
    }
    target.ConstructN(kArryDouble, 2, sizes);
    for (int32_t j = 0; j < sizes[1]; ++j) {
        for (int32_t i = 0; i < sizes[0]; ++i) {
            const CellValue* cell = CellAt(row + j, column + i);
            double x = 0.0;
            // A cancelled replacement question also ends here, with the target already constructed
            // and only partly filled.
            if (!cell || !CellToNumber(*cell, &x)) return kBlockIncomplete;
            *static_cast<double*>(target.Array2DElementPtr(i, j)) = x;
        }
    }
    return nullptr;
}

bool SheetArrayReader::ReadVector(Arry& target, int32_t direction, int32_t skip) {
    const bool down = direction == 1;
    // Direction 1 reads down the first column, any other value along the first row. With row = 1,
    // rowEnd = 5 and skip = 1, n is 3 and rows 2 to 4 are read.
    const int32_t n = down ? rowEnd - row - skip : columnEnd - column - skip;
    if (n <= 0) {
        target.Reset();
        // Skipping exactly the whole length succeeds with a reset target; skipping more fails.
        return n == 0;
    }
    target.Construct1D(kArryDouble, n);
    for (int32_t k = 0; k < n; ++k) {
        const CellValue* cell =
            down ? CellAt(row + skip + k, column) : CellAt(row, column + skip + k);
        double x = 0.0;
        if (!cell || !CellToNumber(*cell, &x)) return false;
        target.At1D<double>(k) = x;
    }
    return true;
}
