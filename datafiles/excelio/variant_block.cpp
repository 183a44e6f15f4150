// Value blocks built for an export.
#include "datafiles/excelio/variant_block.h"

#include "core/arrays/arry.h"

#include <algorithm>

bool VariantBlock::RowsFromArray(const Arry& source, bool vertical) {
    array.reset();
    const int32_t dims = source.NumDims();
    if (dims < 1 || dims > 2) return false;
    const int32_t size0 = source.DimSize(0);
    const int32_t size1 = dims == 2 ? source.DimSize(1) : 1;
    // Row r, column c of the result reads element (c, r) of the source, or (r, c)
    // when transposed; a vector is a one-row matrix of size0 columns.
    const int32_t rows = vertical ? size0 : size1;
    const int32_t columns = vertical ? size1 : size0;
    auto outer = CellArray::Make1D(rows);
    for (int32_t r = 0; r < rows; ++r) {
        auto line = CellArray::Make1D(columns);
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t i = vertical ? r : c;
            const int32_t j = vertical ? c : r;
            const double x = dims == 2 ? source.Array2DElement(i, j) : source.Value1D(i);
            CellFromDouble(line->At(c), x, elementType);
        }
        *outer->At(r) = CellValue::Rows(line);
    }
    array = outer;
    return true;
}
