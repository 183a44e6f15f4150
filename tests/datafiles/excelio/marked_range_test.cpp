// The ranges a person marks one after the other, each taken by its shape: rows
// and columns as the next of X, Y and Z, a pair as X and Y, a block as Z with
// its axes or labels; and the prompt of each mode.
#include "datafiles/excelio/sheet_exchange.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/datasets/dset.h"
#include "datafiles/excelio/cell_conversion.h"
#include "datafiles/excelio/cell_value.h"
#include "datafiles/excelio/sheet_import.h"

#include "cell_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Grid = CellGrid;

CellValue T(const char* text) {
    return CellValue::Text(text);
}

// Flattens an array so that a test can compare a whole result in one expectation. A 2D array comes
// out in the reading order of the sheet: the rows {1, 10} and {2, 20} give 1, 10, 2, 20. An array
// with no dimensions gives an empty vector, so an unset axis shows up as a mismatch and not as a
// crash.
std::vector<double> Values(const Arry& a) {
    std::vector<double> out;
    if (a.NumDims() == 1) {
        for (int32_t i = 0; i < a.Length(); ++i)
            out.push_back(a.Value1D(i));
    } else if (a.NumDims() == 2) {
        // Row by row: dimension 0 runs across the columns.
        for (int32_t r = 0; r < a.DimSize(1); ++r) {
            for (int32_t c = 0; c < a.DimSize(0); ++c)
                out.push_back(a.Array2DElement(c, r));
        }
    }
    return out;
}

// The record, set and state are members so that several Take calls in one test continue the same
// series of ranges. The test framework builds a new fixture object for each test, so no step or
// vector carries over to the next one.
class MarkedRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The conversion settings are shared by the whole process. They must be copied before the
        // fields below are changed, or TearDown would put back the test's own values.
        saved_ = CellConversion();
        // As during the import: an invalid cell asks for its replacement, and
        // without anyone to answer the question counts as cancelled.
        CellConversion().invalidValueMode = 0;
        CellConversion().questions = nullptr;
        record.dataSet = &set;
        record.textState = 0;
    }
    void TearDown() override { CellConversion() = saved_; }

    // Wraps the rows in the row-array form and hands on the state, which remembers between calls
    // how many vectors were taken. The result alone does not tell a refusal from progress: a
    // single vector that is accepted also returns false, and then an empty error marks the
    // success.
    bool Take(const Grid& rows, int32_t mode = 0) {
        return TakeMarkedRange(RowArrays(rows), record, set, mode, state, &error);
    }

    SheetImport record;
    d2DSet set;
    MarkedRangeState state;
    // Filled in advance so that a test can see whether a call clears the text, replaces it or
    // leaves it alone.
    std::string error = "Keine Daten gefunden!";

private:
    CellConversionState saved_;
};

// A 1x3 range and a 3x1 range both count as one vector, so a row and columns can be mixed in one
// series. Every call returns false, even the third one that completes X, Y and Z; the step tells
// how far the series has come. noZ stays 1 until the third vector fills Z.
TEST_F(MarkedRangeTest, RowsAndColumnsBecomeXYAndZInTurn) {
    EXPECT_FALSE(Take({{N(1), N(2), N(3)}}));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(state.step, 1);
    EXPECT_EQ(set.noZ, 1);
    EXPECT_FALSE(Take({{N(10)}, {N(20)}, {N(30)}}));
    EXPECT_EQ(state.step, 2);
    EXPECT_EQ(set.noZ, 1);
    EXPECT_FALSE(Take({{N(7)}, {N(8)}, {N(9)}}));
    EXPECT_EQ(state.step, 3);
    EXPECT_EQ(set.noZ, 0);
    EXPECT_EQ(state.mask, 0);
    EXPECT_EQ(Values(set.X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Values(set.Z), (std::vector<double>{7, 8, 9}));
}

// The text has no numeric value, and with mode 0 and nobody to ask its replacement counts as
// cancelled. The step must stay at 0, so that the next range marked is again taken as X.
TEST_F(MarkedRangeTest, AVectorWithATextIsRefusedAndTheStepStays) {
    EXPECT_FALSE(Take({{N(1)}, {T("Wert")}, {N(3)}}));
    EXPECT_EQ(error, "Eindimensionale Datenstruktur erwartet!");
    EXPECT_EQ(state.step, 0);
}

// A pair delivers X and Y in a single call and returns true, unlike two single vectors marked in
// turn.
TEST_F(MarkedRangeTest, TwoColumnsAtFirstAreXAndY) {
    EXPECT_TRUE(Take({{N(1), N(10)}, {N(2), N(20)}, {N(3), N(30)}}));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(set.noZ, 1);
    EXPECT_EQ(state.mask, 0);
    EXPECT_EQ(Values(set.X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{10, 20, 30}));
}

// Here the range is two rows high and three cells wide, so X and Y run along the rows: the same
// result as for two columns, with the orientation taken from the shape.
TEST_F(MarkedRangeTest, TwoRowsAtFirstAreXAndY) {
    EXPECT_TRUE(Take({{N(1), N(2), N(3)}, {N(10), N(20), N(30)}}));
    EXPECT_EQ(Values(set.X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{10, 20, 30}));
}

// The expected text is the one the fixture starts with, so this holds when the failed pair leaves
// the error untouched. A refused single vector does set a text of its own.
TEST_F(MarkedRangeTest, APairWithATextKeepsTheError) {
    EXPECT_FALSE(Take({{N(1), N(10)}, {N(2), T("x")}}));
    EXPECT_EQ(error, "Keine Daten gefunden!");
}

// The same two-column shape that gives X and Y in mode 0 goes into Z here, two cells across and
// two down. The mask is still 0 although no axes came with the block.
TEST_F(MarkedRangeTest, InModeOneTwoColumnsAreOneBlock) {
    EXPECT_TRUE(Take({{N(1), N(10)}, {N(2), N(20)}}, 1));
    EXPECT_EQ(set.noZ, 0);
    EXPECT_EQ(state.mask, 0);
    ASSERT_EQ(set.Z.NumDims(), 2);
    EXPECT_EQ(set.Z.DimSize(0), 2);
    EXPECT_EQ(Values(set.Z), (std::vector<double>{1, 10, 2, 20}));
}

// The empty top left cell is what marks the first row as X and the first column as Y. Both are cut
// off the 3x4 range, which leaves a Z of three across and two down. textState moves from the
// fixture's 0 to -1, as no labels were found.
TEST_F(MarkedRangeTest, ABlockWithAnEmptyCornerHasAnXRowAndAYColumn) {
    EXPECT_TRUE(Take({{CellValue{}, N(100), N(200), N(300)},
                      {N(1), N(11), N(12), N(13)},
                      {N(2), N(21), N(22), N(23)}}));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(state.mask, 0);
    EXPECT_EQ(record.textState, -1);
    EXPECT_EQ(Values(set.X), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{1, 2}));
    ASSERT_EQ(set.Z.NumDims(), 2);
    EXPECT_EQ(set.Z.DimSize(0), 3);
    EXPECT_EQ(Values(set.Z), (std::vector<double>{11, 12, 13, 21, 22, 23}));
}

TEST_F(MarkedRangeTest, ABlockUnderLabelsGetsGeneratedAxes) {
    EXPECT_TRUE(
        Take({{T("Zeit"), T("Wert"), T("Druck")}, {N(1), N(10), N(100)}, {N(2), N(20), N(200)}}));
    // The mask tells which axes were generated: 1 for X and 2 for Y, so 3 for both. After the
    // header row is taken off, three columns and two rows remain, which gives X the indices 0 to 2
    // and Y the indices 0 and 1.
    EXPECT_EQ(state.mask, 3);
    EXPECT_EQ(record.labelOrientation, 0);
    EXPECT_EQ(record.Count(), 3);
    EXPECT_EQ(record.Text(1), "Wert");
    EXPECT_EQ(Values(set.Z), (std::vector<double>{1, 10, 100, 2, 20, 200}));
    EXPECT_EQ(Values(set.X), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{0, 1}));
}

// Orientation 1 stands for labels down the side, 0 for labels across the top. The label column is
// cut off, so the 3x3 range leaves a Z two cells wide and X gets just the indices 0 and 1.
TEST_F(MarkedRangeTest, ABlockWithLabelsDownItsFirstColumn) {
    EXPECT_TRUE(Take({{T("a"), N(1), N(2)}, {T("b"), N(3), N(4)}, {T("c"), N(5), N(6)}}));
    EXPECT_EQ(record.labelOrientation, 1);
    EXPECT_EQ(record.Count(), 3);
    EXPECT_EQ(record.Text(2), "c");
    EXPECT_EQ(Values(set.Z), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(set.X), (std::vector<double>{0, 1}));
}

// The false of the first call is the normal answer to a single vector. The block that follows
// keeps the marked X, whose three values match its width, so Y alone is generated and the mask is
// 2.
TEST_F(MarkedRangeTest, ABlockAfterTheXVectorGeneratesOnlyY) {
    EXPECT_FALSE(Take({{N(5), N(6), N(7)}}));
    EXPECT_TRUE(Take({{N(1), N(2), N(3)}, {N(4), N(5), N(6)}, {N(7), N(8), N(9)}}));
    EXPECT_EQ(state.mask, 2);
    EXPECT_EQ(Values(set.X), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(set.noZ, 0);
}

TEST_F(MarkedRangeTest, AValueThatIsNoArrayIsRefused) {
    // Called directly, since Take would wrap its rows in an array. A value that is no array raises
    // an error instead of returning false with a text.
    EXPECT_THROW(TakeMarkedRange(CellValue{}, record, set, 0, state, &error), SheetError);
}

TEST(MarkedRangePromptTest, ModesChangeTheAllowedShapes) {
    EXPECT_EQ(MarkedRangePrompt(1),
              "Bitte den gewünschten Datenbereich in einem Arbeitsblatt markieren, dann "
              "bestätigen.");
    const std::string first = "Bitte den ersten/nächsten gewünschten Datenbereich in einem "
                              "Arbeitsblatt markieren, dann bestätigen.\n\n";
    EXPECT_EQ(MarkedRangePrompt(256),
              first +
                  "Erlaubte Bereichsformen sind einzelne Zeilen oder Spalten oder Paare davon.");
    EXPECT_EQ(MarkedRangePrompt(512),
              first + "Erlaubte Bereichsformen sind 2 einzelne Zeilen oder Spalten und ein "
                      "2D-Bereich\noder ein 2D-Bereich unter einer X-Zeile und rechts einer "
                      "Y-Spalte.");
    const std::string full =
        first + "Erlaubte Bereichsformen sind einzelne Zeilen oder Spalten oder Paare davon und "
                "2D-Bereiche\nmit oder ohne X-Zeile und Y-Spalte sowie sinnvolle Kombinationen "
                "(X vor Y und 1D- vor 2D-Bereichen).";
    // 256 and 512 each narrow the allowed shapes, but both together (768) give the same full
    // prompt as neither, so the two bits cannot be tested independently of each other.
    EXPECT_EQ(MarkedRangePrompt(0), full);
    EXPECT_EQ(MarkedRangePrompt(768), full);
}

} // namespace
