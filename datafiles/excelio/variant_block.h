// Value blocks built for an export: arrays as
// the array of row arrays that Calc's data-array calls take.
#pragma once

#include "datafiles/excelio/cell_conversion.h"
#include "datafiles/excelio/cell_value.h"

#include <cstdint>
#include <memory>

class Arry;

class VariantBlock {
public:
    // An array of row arrays of a one- or two-dimensional array (dimension 0
    // across columns): `vertical` transposes a matrix and turns a vector into a
    // column. False for arrays of no or more than two dimensions.
    bool RowsFromArray(const Arry& array, bool vertical);

    // The block as a cell value, to hand to a spreadsheet program.
    CellValue Value() const { return CellValue::Rows(array); }

    std::shared_ptr<CellArray> array;
    CellElementType elementType = CellElementType::Variant;
};
