// Value blocks built for an export.
#include "datafiles/excelio/variant_block.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"

#include <algorithm>

namespace {

int32_t Length1D(const Arry& a) {
    return a.NumDims() == 1 ? a.DimSize(0) : 0;
}

} // namespace

bool VariantBlock::FromDataSet(const d2DSet& set) {
    const int32_t a = Length1D(set.X);
    const int32_t b = Length1D(set.Y);
    const bool hasZ = set.HasZ();
    array.reset();
    if (hasZ && set.Z.NumDims() == 2) {
        const int32_t g = set.Z.DimSize(0);
        const int32_t e = set.Z.DimSize(1);
        auto block = CellArray::Make2D(std::max(b, e) + 1, std::max(a, g) + 1);
        for (int32_t i = 0; i < a; ++i)
            CellFromDouble(block->At(0, i + 1), set.X.Value1D(i), elementType);
        for (int32_t j = 0; j < b; ++j)
            CellFromDouble(block->At(j + 1, 0), set.Y.Value1D(j), elementType);
        for (int32_t j = 0; j < e; ++j) {
            for (int32_t i = 0; i < g; ++i) {
                CellFromDouble(block->At(j + 1, i + 1), set.Z.Array2DElement(i, j), elementType);
            }
        }
        array = block;
        return true;
    }
    const int32_t c = hasZ ? Length1D(set.Z) : 0;
    const bool threeColumns = hasZ && set.Z.NumDims() == 1;
    const int32_t rows = std::max({a, b, c});
    if (rows == 0) return false;
    array = CellArray::Make2D(rows, threeColumns ? 3 : 2);
    PutVector(set.X, a, 0, 0, 1);
    PutVector(set.Y, b, 1, 0, 1);
    if (threeColumns) PutVector(set.Z, c, 2, 0, 1);
    return true;
}

bool VariantBlock::PutVector(const Arry& source, int32_t count, int32_t column, int32_t row,
                             int32_t direction) {
    for (int32_t i = 0; i < count; ++i) {
        const double x = source.Value1D(i);
        CellValue* cell = array ? array->At(row, column) : nullptr;
        if (!cell) return false;
        CellFromDouble(cell, x, elementType);
        if (direction == 1) {
            ++row;
        } else {
            ++column;
        }
    }
    return true;
}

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
