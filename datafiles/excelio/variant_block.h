// Value blocks built for an export: a data set as one block of cells, arrays as
// the array of row arrays that Calc's data-array calls take.
#pragma once

#include "datafiles/excelio/cell_conversion.h"
#include "datafiles/excelio/cell_value.h"

#include <cstdint>
#include <memory>

class Arry;
class d2DSet;

class VariantBlock {
public:
    // A block of the data set, lower bounds 0:
    // - Z a grid (g x e): max(len Y, e) + 1 rows, max(len X, g) + 1 columns, the
    //   top-left cell empty, X across row 0 and Y down column 0 from index 1, Z(i, j)
    //   at row j + 1, column i + 1;
    // - Z one-dimensional: X, Y and Z down columns 0 to 2;
    // - otherwise X and Y down columns 0 and 1.
    // Cells without a value stay empty. False (and no block) for a set without
    // any value to write.
    bool FromDataSet(const d2DSet& set);

    // An array of row arrays of a one- or two-dimensional array (dimension 0
    // across columns): `vertical` transposes a matrix and turns a vector into a
    // column. False for arrays of no or more than two dimensions.
    bool RowsFromArray(const Arry& array, bool vertical);

    // Stores `count` elements of a one-dimensional array (ArryError code 7 for
    // another shape) from (row, column) on, moving down (direction 1) or across
    // (direction 0); false at the first cell outside the block.
    bool PutVector(const Arry& array, int32_t count, int32_t column, int32_t row,
                   int32_t direction);

    // The block as a cell value, to hand to a spreadsheet program.
    CellValue Value() const { return CellValue::Rows(array); }

    std::shared_ptr<CellArray> array;
    CellElementType elementType = CellElementType::Variant;
};
