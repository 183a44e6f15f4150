// Walking value arrays of both forms, and building value blocks for an export.
#include "datafiles/excelio/sheet_array_reader.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "datafiles/excelio/cell_conversion.h"
#include "datafiles/excelio/variant_block.h"

#include "cell_rows.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Grid = CellGrid;

// The two-dimensional form with lower bounds 1, as Excel delivers it.
CellValue TwoDimensional(const Grid& rows) {
    auto a = std::make_shared<CellArray>();
    a->dims = 2;
    a->lower[0] = a->lower[1] = 1;
    a->count[0] = int32_t(rows.size());
    // The width comes from the first row, so the grid must not be empty and no later row may be
    // longer than this one.
    a->count[1] = int32_t(rows[0].size());
    // The storage has to have its full size before At hands out pointers into it.
    a->elements.resize(rows.size() * rows[0].size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // At expects indices that include the lower bounds, so the first cell of the grid goes to
        // (1, 1).
        for (size_t c = 0; c < rows[r].size(); ++c)
            *a->At(int32_t(r) + 1, int32_t(c) + 1) = rows[r][c];
    }
    return CellValue::Rows(a);
}

// Four rows of three cells. The last column holds text with a German decimal comma, so row 2 is
// 20, 21 and "2,5", and a reader has to convert the text to get 2.5.
Grid Block3x4() {
    Grid g;
    for (int r = 0; r < 4; ++r)
        g.push_back({N(r * 10 + 0), N(r * 10 + 1), CellValue::Text(std::to_string(r) + ",5")});
    return g;
}

class SheetArrayReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CellConversion();
        // The braces fill the fields in the order of their declaration, so a change to that order
        // in CellConversionState has to be followed here.
        CellConversion() = CellConversionState{1, 1, kNaN, 0, 1, nullptr};
    }
    void TearDown() override { CellConversion() = saved_; }

private:
    CellConversionState saved_;
};

// The two forms differ in their lower bounds (1 against 0) and in their nesting; the reader has to
// hide both. Dimension 0 of the result counts the columns, hence 3 before 4.
TEST_F(SheetArrayReaderTest, BothFormsReadTheSameBlock) {
    for (const CellValue& value : {TwoDimensional(Block3x4()), RowArrays(Block3x4())}) {
        SheetArrayReader reader(value);
        Arry z;
        ASSERT_EQ(reader.ReadBlock(z), nullptr);
        ASSERT_EQ(z.NumDims(), 2);
        EXPECT_EQ(z.DimSize(0), 3);
        EXPECT_EQ(z.DimSize(1), 4);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(z.Array2DElement(0, r), r * 10);
            EXPECT_EQ(z.Array2DElement(1, r), r * 10 + 1);
            EXPECT_EQ(z.Array2DElement(2, r), r + 0.5);
        }
    }
}

TEST_F(SheetArrayReaderTest, VectorsWithSkipAndDirection) {
    for (const CellValue& value : {TwoDimensional(Block3x4()), RowArrays(Block3x4())}) {
        SheetArrayReader reader(value);
        Arry v;
        // Direction 0 reads across the first row and direction 1 down the first column; the last
        // argument is the number of cells to skip. Skipping one cell of 0, 1, "0,5" leaves 1 and
        // 0.5.
        ASSERT_TRUE(reader.ReadVector(v, 0, 1));
        ASSERT_EQ(v.DimSize(0), 2);
        EXPECT_EQ(v.Value1D(0), 1);
        EXPECT_EQ(v.Value1D(1), 0.5);
        ASSERT_TRUE(reader.ReadVector(v, 1, 0));
        ASSERT_EQ(v.DimSize(0), 4);
        EXPECT_EQ(v.Value1D(3), 30);
        // Skipping all four cells is still valid and gives an empty vector, while skipping five
        // goes past the end and fails. In both cases v must lose the four values of the read
        // before.
        EXPECT_TRUE(reader.ReadVector(v, 1, 4));
        EXPECT_EQ(v.NumDims(), 0);
        EXPECT_FALSE(reader.ReadVector(v, 1, 5));
        EXPECT_EQ(v.NumDims(), 0);
    }
}

TEST_F(SheetArrayReaderTest, RaggedRowsLeaveTheBlockIncomplete) {
    Grid g = Block3x4();
    // Row 2 now has two cells where the others have three, so the block cannot be filled and the
    // reader reports it instead of leaving a gap unnoticed.
    g[2].pop_back();
    SheetArrayReader reader(RowArrays(g));
    Arry z;
    EXPECT_STREQ(reader.ReadBlock(z), "Datenfeld unvollständig gelesen!");
}

TEST_F(SheetArrayReaderTest, CancelledReplacementLeavesTheBlockIncomplete) {
    struct Cancel : CellQuestions {
        int32_t AskDateMode(int16_t*) override { return 0; }
        bool AskReplacement(double*) override { return false; }
    } cancel;
    // The settings keep a pointer to this local object, so it has to live until the block has been
    // read; TearDown then puts the old settings back.
    CellConversion().questions = &cancel;
    CellConversion().invalidValueMode = 0;
    Grid g = Block3x4();
    g[1][1] = CellValue::Text("");
    SheetArrayReader reader(TwoDimensional(g));
    Arry z;
    EXPECT_STREQ(reader.ReadBlock(z), kBlockIncomplete);
}

TEST_F(SheetArrayReaderTest, NoValueArrayRaises) {
    EXPECT_THROW(SheetArrayReader(N(1)), SheetError);
    // The outer array is valid, but its element is a number and not a row. The constructor has to
    // look at the element too and raise.
    auto outer = CellArray::Make1D(1);
    *outer->At(0) = N(1);
    EXPECT_THROW(SheetArrayReader(CellValue::Rows(outer)), SheetError);
}

// At1D<double> writes elements of the type the array was built with, so kArryDouble and the
// template argument must stay in step.
Arry Vector(std::initializer_list<double> values) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(values.size()));
    int32_t i = 0;
    for (double x : values)
        a.At1D<double>(i++) = x;
    return a;
}

TEST(VariantBlockTest, RowsFromArrays) {
    struct Case {
        const char* name;
        bool matrix;
        bool vertical;
        int32_t rows, columns;
        // This value tells a transposed block from a plain one. The matrix elements are 10 * j +
        // i, so its first row 0, 1, 2 ends in 2, while the transposed first row 0, 10 ends in 10.
        double lastOfFirstRow;
    };
    const int32_t sizes[2] = {3, 2}; // 3 across, 2 down
    Arry m;
    m.ConstructN(kArryDouble, 2, sizes);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i)
            *static_cast<double*>(m.Array2DElementPtr(i, j)) = 10 * j + i;
    }
    Arry v = Vector({7, 8, 9});
    const Case cases[] = {
        {"matrix", true, false, 2, 3, 2},
        {"matrix transposed", true, true, 3, 2, 10},
        {"row vector", false, false, 1, 3, 9},
        {"column vector", false, true, 3, 1, 7},
    };
    for (const Case& c : cases) {
        VariantBlock block;
        ASSERT_TRUE(block.RowsFromArray(c.matrix ? m : v, c.vertical)) << c.name;
        SheetArrayReader reader(block.Value());
        EXPECT_EQ(reader.rowEnd - reader.row, c.rows) << c.name;
        EXPECT_EQ(reader.columnEnd - reader.column, c.columns) << c.name;
        EXPECT_EQ(reader.CellAt(0, c.columns - 1)->number, c.lastOfFirstRow) << c.name;
    }
    VariantBlock none;
    // An array without dimensions has no rows to offer and is refused.
    EXPECT_FALSE(none.RowsFromArray(Arry(), false));
}

} // namespace
