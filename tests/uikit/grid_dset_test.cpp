// The data-set grid: its grid and list layouts, titles and empty cells, value
// colours, inserting and deleting rows and columns with their messages, the
// arrays named DX, DY and DZ in typed expressions, the view state record, and the
// grid of doubles beside it.
#include "uikit/grid/dset_grid.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/non_finite.h"
#include "support/uikit/grid_test_util.h"
#include "uikit/controls/hedit.h"
#include "uikit/grid/dbl_grid.h"
#include "uikit/grid/grid_parts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace win;
using namespace gridtest;
using ::testing::HasSubstr;

// Each element carries its indexes, so a misplaced one shows up at once: Z[2, 1] is 100 + 20 + 1 =
// 121. This stays unambiguous while ny is at most 10.
void Fill2D(Arry& a, int32_t nx, int32_t ny) {
    const int32_t sizes[2] = {nx, ny};
    a.ConstructN(kArryDouble, 2, sizes);
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t y = 0; y < ny; ++y)
            *static_cast<double*>(a.Array2DElementPtr(x, y)) = 100 + 10 * x + y;
}

// Takes rows from 0 and columns from 1, as GetCell does. The pointer is read unchecked, so ask
// only for cells that hold a value.
double Cell(DSetGrid& g, int32_t row, int32_t column) {
    return *static_cast<const double*>(g.GetCell(row, column));
}

// Makes the X, Y and Z of one data set available to the expression as DX, DY and DZ. The access
// object is static and outlives the arrays, so they are set anew on each call before anything is
// evaluated.
const char* CommandLanguageCell(const char* text, d2DSet* arrays, double* result) {
    static DataSetAccess access;
    static const char* const names[] = {"DX", "DY", "DZ"};
    access.SetDataSets(nullptr);
    access.SetArrays(1, &arrays, 3, names);
    return EvalScalarExpression(text, &access, result, 0);
}

class DSetGridTest : public ::testing::Test {
protected:
    // The grid is destroyed with its dialog while the fixture's arrays still exist, which matters
    // when it borrows them. The cell evaluator is a global setting and would otherwise stay in
    // force for later tests.
    void TearDown() override {
        dlg.reset();
        SetDataSetCellEvaluator(nullptr);
        TestDriver::ReleaseModifiers();
    }
    // With copy false the grid works on the caller's arrays themselves. Each call replaces the
    // dialog and with it the previous grid, so older references become invalid.
    DSetGrid& Make(Arry* x, Arry* y, Arry* z, bool copy = true) {
        dlg = std::make_unique<HostDialog>();
        grid = new DSetGrid(dlg.get(), -kGridId, x, y, z, copy);
        grid->Attr() = WindowAttr{10, 10, 400, 250, grid->GetStyle(), {}};
        return *grid;
    }
    void Show() { ShowAndPaint(*dlg, *grid); }

    TestDriver driver;
    std::unique_ptr<HostDialog> dlg;
    // Belongs to dlg and is not deleted here.
    DSetGrid* grid = nullptr;
    Arry x, y, z;
};

TEST_F(DSetGridTest, GridLayoutOfXYAndAZGrid) {
    Fill1D(x, {1, 2, 3});
    Fill1D(y, {7, 8});
    Fill2D(z, 3, 2);
    DSetGrid& g = Make(&x, &y, &z);
    Show();
    EXPECT_TRUE(g.IsGridLayout());
    // Three Z columns plus the leading Y column make four, and two Z rows plus the X row on top
    // make three.
    EXPECT_EQ(g.ColumnCount(), 4);
    EXPECT_EQ(g.RowCount(), 3);
    // The corner where the X row meets the Y column holds no value.
    EXPECT_EQ(g.CellState(0, 1), kCellNone);
    // The leading row and column shift the indexes: row 2 is y = 1 and column 4 is x = 2.
    EXPECT_EQ(Cell(g, 2, 4), 121); // Z[2, 1]
    EXPECT_EQ(Cell(g, 0, 3), 2);   // X[1]
    EXPECT_EQ(Cell(g, 2, 1), 8);   // Y[1]
    EXPECT_EQ(g.ColumnTitle(1), "Y-Werte");
    EXPECT_EQ(g.ColumnTitle(2), "Z[0,y]");
    EXPECT_STREQ(g.RowTitle(0), "X: ");
    EXPECT_STREQ(g.RowTitle(2), "Z[x,1]");
    // The first cell of the grid layout is Z[0, 0].
    EXPECT_EQ(g.CurrentRow(), 1);
    EXPECT_EQ(g.CurrentColumn(), 2);
}

TEST_F(DSetGridTest, AZGridLargerThanXShowsOnlyTheXColumns) {
    Fill1D(x, {1, 2, 3});
    Fill1D(y, {7, 8});
    Fill2D(z, 5, 2);
    z.SubRangeN(0, 3, 1, 0); // a grid needs Z of len(X) by len(Y): a view on a larger Z
    DSetGrid& g = Make(&x, &y, &z);
    // Counted through the view, Z has three columns rather than five, and with the Y column that
    // makes four. One array that is a view is enough to make the grid a section.
    EXPECT_EQ(g.ColumnCount(), 4);
    EXPECT_TRUE(g.IsSection());
}

TEST_F(DSetGridTest, ListLayoutWithArraysOfUnequalLength) {
    Fill1D(x, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Fill1D(y, {10, 11, 12, 13, 14});
    DSetGrid& g = Make(&x, &y, nullptr);
    Show();
    EXPECT_FALSE(g.IsGridLayout());
    // The longest array sets the number of rows; the shorter one has no cells beyond its end.
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.ColumnCount(), 2);
    for (int32_t row = 5; row < 10; ++row)
        EXPECT_EQ(g.CellState(row, 2), kCellNone) << row;
    EXPECT_EQ(g.ColumnTitle(2), "Y");
    EXPECT_STREQ(g.RowTitle(7), "[7]");
    g.MoveCursor(7, true);
    // Row 7 exists only in X, so X loses its 7 while Y, which ends at row 4, keeps all five
    // elements.
    ASSERT_TRUE(g.DeleteRows(7, 1));
    EXPECT_EQ(Values(*g.X), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(g.Y->DimSize(0), 5);
    EXPECT_EQ(g.RowCount(), 9);
}

TEST_F(DSetGridTest, InsertingWithoutFillRepeatsTheElement) {
    // A positive count inserts before the position and a negative one deletes from it. The new
    // element repeats the one at the position, so position 0 gives 1, 1, 2, 3. Position 3 lies
    // behind the end: inserting there repeats the last element and deleting there removes it.
    struct Case {
        int32_t position, count;
        std::vector<double> expected;
    } cases[] = {{2, 1, {1, 2, 3, 3}},
                 {3, 1, {1, 2, 3, 3}},
                 {0, 1, {1, 1, 2, 3}},
                 {3, -1, {1, 2}},
                 {1, -1, {1, 3}}};
    for (const Case& c : cases) {
        // Array and grid are made anew for each case, so no result carries over into the next.
        Fill1D(x, {1, 2, 3});
        DSetGrid& g = Make(&x, nullptr, nullptr);
        if (c.count > 0)
            EXPECT_TRUE(g.InsertRows(c.position, c.count, false, 0)) << c.position;
        else
            EXPECT_TRUE(g.DeleteRows(c.position, -c.count)) << c.position;
        EXPECT_EQ(Values(*g.X), c.expected) << c.position << " " << c.count;
        EXPECT_TRUE(g.IsModified());
    }
}

TEST_F(DSetGridTest, CtrlInsertAndCtrlDeleteResizeTheArrays) {
    Fill1D(x, {1, 2, 3});
    DSetGrid& g = Make(&x, nullptr, nullptr);
    Show();
    g.MoveCursor(2, true);
    // Inserts at the cursor without a fill value, so the 3 is repeated; the two deletions that
    // follow remove both.
    Key(g, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Values(*g.X), (std::vector<double>{1, 2, 3, 3}));
    Key(g, Qt::Key_Delete, Qt::ControlModifier);
    Key(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Values(*g.X), (std::vector<double>{1, 2}));
    // The caller's array is untouched: the grid edits a copy.
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2, 3}));
}

TEST_F(DSetGridTest, TheLastElementStays) {
    Fill1D(x, {5});
    DSetGrid& g = Make(&x, nullptr, nullptr);
    // An array cannot be emptied by deleting: the request is refused with a message and the value
    // stays.
    EXPECT_FALSE(g.DeleteRows(0, 1));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("Mindestens ein Element muss erhalten bleiben!"));
    EXPECT_EQ(driver.Boxes()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Values(*g.X), std::vector<double>{5});
}

TEST_F(DSetGridTest, WrongDirectionInTheListLayoutDoesNothingSilently) {
    Fill1D(x, {1, 2, 3});
    DSetGrid& g = Make(&x, nullptr, nullptr);
    // In this layout the array runs down the grid, so only rows can be added. Turned row-wise it
    // runs across and only columns can. The wrong direction returns false without a box.
    EXPECT_FALSE(g.InsertColumns(1, 1, false, 0));
    g.ToggleRowWise();
    EXPECT_FALSE(g.InsertRows(0, 1, false, 0));
    EXPECT_TRUE(driver.Boxes().empty());
    // Columns count from 1, so column 2 is index 1 and the 9 lands between 1 and 2.
    EXPECT_TRUE(g.InsertColumns(2, 1, true, 9));
    EXPECT_EQ(Values(*g.X), (std::vector<double>{1, 9, 2, 3}));
}

TEST_F(DSetGridTest, GridLayoutInsertsAColumnIntoXAndZ) {
    Fill1D(x, {1, 2, 3});
    Fill1D(y, {7, 8});
    Fill2D(z, 3, 2);
    DSetGrid& g = Make(&x, &y, &z);
    // Column 1 is Y and column 2 is x = 0, so column 3 is index 1. X and every row of Z get 0.5
    // there, and the old Z[1, 1] = 111 moves on to Z[2, 1].
    ASSERT_TRUE(g.InsertColumns(3, 1, true, 0.5));
    EXPECT_EQ(Values(*g.X), (std::vector<double>{1, 0.5, 2, 3}));
    EXPECT_EQ(g.Z->DimSize(0), 4);
    EXPECT_EQ(g.Z->Array2DElement(1, 1), 0.5);
    EXPECT_EQ(g.Z->Array2DElement(2, 1), 111);
    EXPECT_EQ(g.ColumnCount(), 5);
    // Row 0 holds X, so row 1 is y = 0. The 7 leaves Y, and the old Z[0, 1] = 101 becomes Z[0, 0].
    ASSERT_TRUE(g.DeleteRows(1, 1));
    EXPECT_EQ(Values(*g.Y), std::vector<double>{8});
    EXPECT_EQ(g.Z->DimSize(1), 1);
    EXPECT_EQ(g.Z->Array2DElement(0, 0), 101);
}

TEST_F(DSetGridTest, EditingASectionAsksOnceAndNoChangesNothing) {
    Fill1D(x, {0, 1, 2, 3, 4, 5});
    // Leaves a view of three elements starting at index 1, that is 1, 2, 3.
    x.SubRangeN(1, 3, 1, 0);
    // Borrowed rather than copied, so the edits below show up in x itself.
    DSetGrid& g = Make(&x, nullptr, nullptr, false);
    ASSERT_TRUE(g.IsSection());
    driver.AnswerNextBox(IDNO);
    EXPECT_FALSE(g.InsertRows(0, 1, true, 9));
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2, 3}));
    driver.AnswerNextBox(IDYES);
    EXPECT_TRUE(g.InsertRows(0, 1, true, 9));
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_THAT(driver.Boxes()[1].text, HasSubstr("nur einen Ausschnitt eines Datensatzes"));
    // The borrowed array itself became the compact result.
    EXPECT_EQ(Values(x), (std::vector<double>{9, 1, 2, 3}));
    EXPECT_EQ(x.SubRangeCount(), 0);
    // The array is no longer a view, so this edit goes through without another question and the
    // number of boxes stays at two.
    EXPECT_TRUE(g.InsertRows(0, 1, true, 8));
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

TEST_F(DSetGridTest, ValueRangeColours) {
    Fill1D(x, {-1, 5, 0, 0});
    x.At1D<double>(2) = NaNValue;
    x.At1D<double>(3) = HUGE_VAL;
    DSetGrid& g = Make(&x, nullptr, nullptr);
    // The text colour starts as 0, so a result of 0 means that the grid left the cell alone. Each
    // call hands in fresh values, so no colour carries over from the row before.
    auto colour = [&](int32_t row) {
        uint32_t bg = 0xFFFFFF, text = 0;
        g.HighlightCell(row, 1, bg, text);
        return text;
    };
    EXPECT_EQ(colour(0), 0x0000FFu);
    EXPECT_EQ(colour(1), 0u);
    EXPECT_EQ(colour(2), 0xFF00FFu);
    EXPECT_EQ(colour(3), 0x00C000u);
    // Equal limits turn the colouring off altogether, for NaN as well; otherwise the -1 would
    // count as below 3.
    g.SetLimits(3, 3);
    EXPECT_EQ(colour(0), 0u);
    EXPECT_EQ(colour(2), 0u);

    Fill1D(x, {1, 2});
    Fill1D(y, {3});
    Fill2D(z, 2, 1);
    DSetGrid& h = Make(&x, &y, &z);
    uint32_t bg = 0, text = 0;
    // In the grid layout row 0 holds the X values, and column 2 is X[0]. These cells have a colour
    // of their own that does not depend on the value.
    h.HighlightCell(0, 2, bg, text);
    EXPECT_EQ(text, 0xFF0000u);
}

TEST_F(DSetGridTest, TypedExpressionsSeeTheArraysAsDxDyDz) {
    // Has to be set before the typing, since the names DX and DY are resolved by this function.
    SetDataSetCellEvaluator(&CommandLanguageCell);
    Fill1D(x, {1, 2, 3});
    Fill1D(y, {4, 5, 6});
    DSetGrid& g = Make(&x, &y, nullptr);
    Show();
    // The sums are 6 and 15, so 21 replaces the first X value.
    Type(g, "ARRSUM(DX) + ARRSUM(DY)");
    Key(g, Qt::Key_Return);
    // The message is streamed only when the check fails, and then there is a box to read.
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(g.X->Value1D(0), 21);
    EXPECT_TRUE(g.IsModified());
    // Return has moved the cursor to the next row. The unfinished expression is refused with a
    // box, and X[1] keeps its 2.
    Type(g, "3+");
    Key(g, Qt::Key_Return);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler!");
    EXPECT_EQ(g.X->Value1D(1), 2);
}

TEST_F(DSetGridTest, EditsNotifyTheParentOfTheModifiedState) {
    Fill1D(x, {1, 2, 3});
    DSetGrid& g = Make(&x, nullptr, nullptr);
    Show();
    Type(g, "4");
    Key(g, Qt::Key_Return);
    Type(g, "5");
    Key(g, Qt::Key_Return);
    std::vector<std::pair<WPARAM, LPARAM>> notes;
    for (const auto& m : dlg->messages)
        if (m.msg == WM_DSETGRIDMODIFIED) notes.emplace_back(m.wParam, m.lParam);
    // wParam is 1 only for the edit that turns the grid from unmodified to modified, and 0 for the
    // next one. lParam is 1 both times, since the grid is modified after each.
    EXPECT_EQ(notes, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 1}, {0, 1}}));
    EXPECT_EQ(Values(*g.X), (std::vector<double>{4, 5, 3}));
}

TEST_F(DSetGridTest, RightClickAsksTheParentAndTheMenuInsertsAValue) {
    Fill1D(x, {1, 2, 3});
    DSetGrid& g = Make(&x, nullptr, nullptr);
    Show();
    Mouse(g.Widget(), QEvent::MouseButtonPress, QPoint(20, 5), Qt::RightButton, Qt::RightButton);
    bool asked = false;
    for (const auto& m : dlg->messages)
        asked = asked || m.msg == WM_DSETGRIDMENU;
    EXPECT_TRUE(asked);
    // The choice is queued first because it is taken while ShowContextMenu runs. The right click
    // before it only asked the parent, so exactly one menu is counted below.
    driver.ChooseNextMenuItem(CM_GRIDINSERTROW);
    g.ShowContextMenu(POINT{50, 50}, nullptr);
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(driver.Menus()[0].items[0].text, "&Wert einfügen\tStrg+Ins");
    // The cursor is still on the first row, so inserting without a fill value repeats the 1.
    EXPECT_EQ(Values(*g.X), (std::vector<double>{1, 1, 2, 3}));
}

TEST_F(DSetGridTest, ViewStateIsByteExactAndRestores) {
    Fill1D(x, {1, 2, 3});
    Fill1D(y, {4, 5, 6});
    DSetGrid& g = Make(&x, &y, nullptr);
    Show();
    g.MoveCursor(2, true);
    g.ActivateColumn(2);
    g.SetLimits(-2.5, 7.5);
    g.NumberEditor()->SetDigits(3);
    g.SetColumnWidth(90);
    g.SetFontParams(nullptr, -13, 700, 0);
    g.SetModified(true);
    GridViewState state{};
    // The caller owns this field, and GetViewState must leave it as it is.
    state.owner = 0x11223344;
    g.GetViewState(state);
    // Four 32-bit fields, two doubles and two more 32-bit fields make 40 bytes. The doubles start
    // at offset 16, so no padding arises.
    unsigned char bytes[40];
    std::memcpy(bytes, &state, sizeof bytes);
    // Bit 0, for the row-wise layout, is clear here and bit 1 is set for the modified grid. The
    // row height follows from bit 2, the low byte of the font height from bit 12 (-13 is 0xF3) and
    // a sixteenth of the weight from bit 20, where 700 / 16 gives 43.
    const uint32_t flags =
        2u | (uint32_t(g.RowHeight()) << 2) | (0xF3u << 12) | ((700u / 16) << 20);
    unsigned char expected[40] = {};
    // Writes byte by byte, lowest first, so the expected record does not depend on how the
    // structure is declared.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto putDouble = [&](int at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            expected[at + i] = static_cast<unsigned char>(bits >> (8 * i));
    };
    put32(0, 0x11223344);
    put32(4, flags);
    // The cursor at row 2, column 2 is stored as 2 and 1, since columns count from 1 in the grid
    // but from 0 in the record.
    put32(8, 2);
    put32(12, 1);
    // The upper limit comes before the lower one, the reverse of their order in SetLimits.
    putDouble(16, 7.5);
    putDouble(24, -2.5);
    // The three digits are stored with a negative sign and come back as 3 when the record is
    // restored.
    put32(32, static_cast<uint32_t>(-3));
    put32(36, 90);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 40),
              std::vector<unsigned char>(expected, expected + 40));

    Arry x2, y2;
    Fill1D(x2, {1, 2, 3});
    Fill1D(y2, {4, 5, 6});
    DSetGrid& h = Make(&x2, &y2, nullptr);
    GridViewState rowWise = state;
    // Set only in the copy, to show that the layout is taken from the record and not from the grid
    // it came from.
    rowWise.flags |= 1;
    // Applied before the first painting, so the cursor, font and widths must survive the grid
    // being shown.
    h.SetViewState(rowWise);
    Show();
    EXPECT_TRUE(h.IsRowWise());
    EXPECT_TRUE(h.IsModified());
    EXPECT_EQ(h.UpperLimit(), 7.5);
    EXPECT_EQ(h.LowerLimit(), -2.5);
    EXPECT_EQ(h.NumberEditor()->Digits(), 3);
    EXPECT_EQ(h.LogFont().lfHeight, -13);
    EXPECT_EQ(h.LogFont().lfWeight, 688); // the weight is kept in steps of 16
    EXPECT_EQ(h.GetColumnWidth(), 90);
    EXPECT_EQ(h.CurrentRow(), 2);
    EXPECT_EQ(h.CurrentColumn(), 2);
}

TEST_F(DSetGridTest, CanEditNeedsOneDimensionalArraysOrAZGrid) {
    EXPECT_TRUE(DSetGrid::CanEdit(kXyzGrid));
    EXPECT_TRUE(DSetGrid::CanEdit(kXyzPointList));
    EXPECT_TRUE(DSetGrid::CanEdit(kXyzX1D));
    // A two-dimensional Z alone is not enough; it needs X and Y beside it to form a grid.
    EXPECT_FALSE(DSetGrid::CanEdit(kXyzHasZ | kXyzZ2D));
    EXPECT_FALSE(DSetGrid::CanEdit(0));
}

// ---------------------------------------------------------------------------
// The grid of doubles.

const char* CommandLanguageGridDset(const char* text, double* result) {
    // No data access is passed, so expressions in this grid can use no arrays.
    return EvalScalarExpression(text, nullptr, result, 0);
}

class DblGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The evaluator is shared by the whole program, so the previous one is kept and put back
        // in TearDown.
        saved = GetScalarEvaluatorForTesting();
        SetScalarEvaluator(&CommandLanguageGridDset);
    }
    void TearDown() override {
        SetScalarEvaluator(saved);
        dlg.reset();
        TestDriver::ReleaseModifiers();
    }
    // The formats cf and rf produce the column and row titles; a null rf leaves out the row bar.
    // With copy true the table is written only when CanCloseTable succeeds.
    DblGrid& Make(double* table, int32_t columns, int32_t rows, bool copy, const char* cf,
                  const char* rf) {
        dlg = std::make_unique<HostDialog>();
        auto* e = new TGDoubleEdit(dlg.get(), kGridId + 1, 200, -5);
        e->Attr() = WindowAttr{0, 0, 70, 15, WS_CHILD | WS_VISIBLE | WS_TABSTOP, {}};
        grid = new DblGrid(dlg.get(), kGridId, table, columns, rows, copy, cf, rf);
        // The grid made its own editor object for the id; the test's one goes.
        grid->Attr() = WindowAttr{10, 10, 300, 150, grid->GetStyle(), {}};
        // The grid's editor takes over the position and size of e, so this must happen before e is
        // deleted.
        grid->NumberEditor()->Attr() = e->Attr();
        delete e;
        return *grid;
    }
    ScalarEvaluator saved = nullptr;
    TestDriver driver;
    std::unique_ptr<HostDialog> dlg;
    DblGrid* grid = nullptr;
};

TEST_F(DblGridTest, TheWorkingCopyIsWrittenBackOnlyThroughCanCloseTable) {
    double table[6] = {1, 2, 3, 4, 5, 6};
    DblGrid& g = Make(table, 2, 3, true, "%1d", " %1d ");
    ShowAndPaint(*dlg, g);
    g.MoveCursor(1, true);
    g.ActivateColumn(2);
    Type(g, "3+4");
    Key(g, Qt::Key_Return);
    // The table runs row by row with two columns, so row 1, column 2 is index 1 * 2 + 1 = 3. The 7
    // is in the working copy only, and the caller still sees 4.
    EXPECT_EQ(table[3], 4);
    EXPECT_EQ(*static_cast<const double*>(g.GetCell(1, 2)), 7);
    std::vector<std::pair<WPARAM, LPARAM>> notes;
    for (const auto& m : dlg->messages)
        if (m.msg == WM_DBLGRIDCHANGED) notes.emplace_back(m.wParam, m.lParam);
    EXPECT_EQ(notes, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 1}}));
    Type(g, "9");
    Key(g, Qt::Key_Return);
    ASSERT_EQ(dlg->messages.back().msg, WM_DBLGRIDCHANGED);
    // As in the data-set grid, only the first change after an unmodified state is reported with 1.
    EXPECT_EQ(dlg->messages.back().wParam, 0u);
    ASSERT_TRUE(g.CanCloseTable());
    EXPECT_EQ(table[3], 7);
}

TEST_F(DblGridTest, TitlesFromFormatsAndTheRowBarWidth) {
    std::vector<double> table(12, 0.0);
    DblGrid& g = Make(table.data(), 1, 12, false, "a%0d", " %1d ");
    // The number in the format is added to the index counted from 0: column 1 with %0d gives a0,
    // and row 11 with %1d gives 12.
    EXPECT_EQ(g.ColumnTitle(1), "a0");
    EXPECT_STREQ(g.RowTitle(11), " 12 ");
    // A row beyond the last one has an empty title.
    EXPECT_STREQ(g.RowTitle(12), "");
    // The widest title, 12 with a blank on each side, sets the width of four characters.
    EXPECT_EQ(g.RowBar()->WidthChars(), 4);
    EXPECT_EQ(g.Flags() & kGridFillWidth, kGridFillWidth);
    EXPECT_EQ(g.Flags() & kGridResizeColumns, 0u);

    TitleFormat t;
    // The added number may be negative: 0 - 1 gives -1.
    t.SetFormat("%-1d");
    EXPECT_STREQ(t.Text(0), "-1");
    // A format must hold exactly one placeholder. With two, or with none as in the last case, the
    // text is empty.
    t.SetFormat("x%d%d");
    EXPECT_STREQ(t.Text(0), "");
    // A backslash makes the percent sign a plain character, so %1d is the only placeholder and
    // index 1 gives 2.
    t.SetFormat("100\\%: %1d");
    EXPECT_STREQ(t.Text(1), "100%: 2");
    t.SetFormat("none");
    EXPECT_STREQ(t.Text(0), "");
}

TEST_F(DblGridTest, WithoutARowFormatThereIsNoRowBar) {
    double table[2] = {1, 2};
    DblGrid& g = Make(table, 2, 1, false, "%1d", nullptr);
    // Only the row format is missing, so the column titles remain.
    EXPECT_EQ(g.RowBar(), nullptr);
    EXPECT_NE(g.TitleBar(), nullptr);
}

} // namespace
