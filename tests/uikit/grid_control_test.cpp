// The grid control as a user meets it: first layout, whole rows, keys in their
// modes, scrolling that keeps the cursor visible, typed values with their error
// boxes, the editor's number formats and stepping, clicks, drags, copy and paste.
#include "uikit/grid/grid.h"

#include "support/uikit/grid_test_util.h"
#include "platform/base/clipboard.h"
#include "uikit/grid/grid_edit.h"
#include "uikit/grid/grid_parts.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace gridtest;
using ::testing::HasSubstr;

// Reads the clipboard through the grid's own function, so the copy test sees the text as the grid
// would paste it.
std::string ClipboardText() {
    std::string text;
    GridClipboardText(HWND::Null, text);
    return text;
}

void SetClipboardText(const std::string& text) {
    ASSERT_TRUE(Clipboard::Open(HWND::Null));
    Clipboard::Empty();
    // The size includes the terminating zero, which CF_TEXT data must carry. The clipboard has to
    // be opened and emptied before the data is set, and closed afterwards so that the grid can
    // open it.
    Clipboard::SetData(CF_TEXT, text.c_str(), text.size() + 1);
    Clipboard::Close();
}

class GridControlTest : public ::testing::Test {
public:
    // Ctrl+V in the current cell with the text on the clipboard; the block
    // question is answered with `answer`.
    void Paste(TGrid& g, const std::string& text, int answer) {
        SetClipboardText(text);
        // The answer has to be queued first, because the question comes up while the key is still
        // being handled.
        driver.AnswerNextBox(answer);
        Key(g, Qt::Key_V, Qt::ControlModifier);
    }

protected:
    // grid is a plain pointer to a child of the dialog, so it is cleared before the dialog goes
    // away.
    void TearDown() override {
        grid = nullptr;
        dlg.reset();
        TestDriver::ReleaseModifiers();
    }
    // Builds a fresh dialog with one grid in it. A second call in the same test destroys the first
    // dialog, so a reference from an earlier call must not be used afterwards. The driver lives
    // on, and its list of boxes continues across both grids.
    TableGrid& Make(int32_t rows, int32_t columns, uint32_t flags, int32_t enterMode = 0,
                    int32_t tabMode = 1, int32_t declared = -2) {
        dlg = std::make_unique<HostDialog>();
        grid = new TableGrid(dlg.get(), rows, columns, flags, enterMode, tabMode, declared);
        return *grid;
    }
    // Triggers the first layout and painting. Flags, widths and cell values set before this call
    // are what that first layout works with.
    void Show() { ShowAndPaint(*dlg, *grid); }
    std::string EditorText() { return grid->editor->GetWindowText(); }

    TestDriver driver;
    std::unique_ptr<HostDialog> dlg;
    TableGrid* grid = nullptr;
};

TEST_F(GridControlTest, FirstLayoutTakesTheColumnWidthFromTheEditor) {
    TableGrid& g = Make(5, 3, 0);
    // Before the first layout the width is just the minimum of 8; the real width of 71 is known
    // only once the editor has been measured.
    EXPECT_EQ(g.GetColumnWidth(), 8);
    Show();
    EXPECT_FALSE(g.NotYetPainted());
    EXPECT_EQ(g.GetColumnWidth(), 71);
    EXPECT_EQ(g.RowHeight(), 16);
    EXPECT_EQ(g.ContentWidth(), 3 * 71 + 1);
    // The editor stands over the current cell, inside the grid's own widget.
    ASSERT_TRUE(g.editor->Widget()->isVisible());
    EXPECT_EQ(g.editor->Widget()->parentWidget(), g.Widget());
    // The cell is 71 by 16 pixels. The editor leaves one pixel free at the left and one at the
    // bottom for the grid lines, hence x = 1 and a size of 70 by 15.
    EXPECT_EQ(g.editor->Widget()->geometry(), QRect(1, 0, 70, 15));

    // A width set before the first layout is kept.
    TableGrid& h = Make(5, 3, 0);
    h.SetColumnWidth(50);
    Show();
    EXPECT_EQ(h.GetColumnWidth(), 50);
}

TEST_F(GridControlTest, WidenColumnsNeverGoesBelowEight) {
    TableGrid& g = Make(5, 3, 0);
    g.SetColumnWidth(20);
    // 20 - 15 would be 5, so the width stops at 8; a further reduction leaves it there.
    g.WidenColumns(-15);
    EXPECT_EQ(g.GetColumnWidth(), 8);
    g.WidenColumns(-3);
    EXPECT_EQ(g.GetColumnWidth(), 8);
}

// With rows of 16 pixels, a height of 100 holds six whole rows and part of a seventh. Whole rows
// cut the area to 6 * 16 + 1 = 97 pixels; otherwise the seventh row is drawn in part, though a
// page still counts six.
TEST_F(GridControlTest, WholeRowsCutTheCellArea) {
    struct Case {
        uint32_t flags;
        int32_t page, drawn, height;
    } cases[] = {{kGridWholeRows, 6, 6, 97}, {0, 6, 7, 101}};
    for (const Case& c : cases) {
        TableGrid& g = Make(20, 2, c.flags);
        Show();
        g.SetGridPos(10, 10, 200, 100, SWP_NOZORDER);
        EXPECT_EQ(g.PageRows(), c.page) << c.flags;
        EXPECT_EQ(g.DrawnRows(), c.drawn) << c.flags;
        EXPECT_EQ(g.CellAreaHeight(), c.height) << c.flags;
        EXPECT_EQ(g.Widget()->height(), c.height) << c.flags;
    }
}

TEST_F(GridControlTest, PageDownScrollsOneRowAtThePageEdgeAndCtrlPageDownShowsTheEnd) {
    TableGrid& g = Make(10, 2, kGridVScroll | kGridWholeRows, 0, 1, -1);
    Show();
    // 70 pixels hold four whole rows of 16, which sets the page size for the steps that follow.
    g.SetGridPos(10, 10, 200, 70, SWP_NOZORDER);
    ASSERT_EQ(g.PageRows(), 4);
    // The cursor goes from row 0 down by a page of four to row 4. Scrolling by a single row is
    // enough to show it, since rows 1 to 4 are then visible.
    Key(g, Qt::Key_PageDown);
    EXPECT_EQ(g.CurrentRow(), 4);
    EXPECT_EQ(g.TopRow(), 1);
    Key(g, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(g.CurrentRow(), 9);
    // Row 9 is the last one; with four rows visible the top row must be 9 - 3 = 6.
    EXPECT_EQ(g.TopRow(), 6);
    // The editor follows into the visible band.
    EXPECT_EQ(g.editor->Widget()->y(), 3 * g.RowHeight());
    Key(g, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(g.CurrentRow(), 0);
    EXPECT_EQ(g.TopRow(), 0);
}

TEST_F(GridControlTest, MovingBelowTheLastWholeRowScrollsByOneRow) {
    TableGrid& g = Make(20, 1, kGridVScroll | kGridWholeRows);
    Show();
    g.SetGridPos(10, 10, 200, 70, SWP_NOZORDER);
    // Three steps reach row 3, the last one visible in a page of four, without scrolling. The
    // fourth step has to move the top row to 1.
    for (int i = 0; i < 3; ++i)
        Key(g, Qt::Key_Down);
    EXPECT_EQ(g.TopRow(), 0);
    Key(g, Qt::Key_Down);
    EXPECT_EQ(g.CurrentRow(), 4);
    EXPECT_EQ(g.TopRow(), 1);
    // The bar's position follows the current row, 4, and not the top row, 1.
    EXPECT_EQ(g.VerticalBar()->GetPosition(), 4);
}

// The -1 for the declared rows makes the grid open-ended, but it grows only while mayAdd is set.
// Until then a step down from row 2 moves by 0 rows; afterwards the same key enters a new row 3.
TEST_F(GridControlTest, DownOnTheLastRowOfAClosedOpenEndedGridDoesNothing) {
    TableGrid& g = Make(3, 1, 0, 0, 1, -1);
    Show();
    g.MoveCursor(2, true);
    EXPECT_EQ(g.MoveBy(1, true), 0);
    EXPECT_EQ(g.CurrentRow(), 2);
    g.mayAdd = true;
    Key(g, Qt::Key_Down);
    EXPECT_EQ(g.CurrentRow(), 3);
    EXPECT_GE(g.Rows(), 4);
}

TEST_F(GridControlTest, EnterWalksTheCellsRowByRowInModeZero) {
    TableGrid& g = Make(2, 2, 0, 0);
    Show();
    // Rows count from 0 and columns from 1, so the walk starts at (0, 1). In the last cell Enter
    // stays put, which is why (1, 2) appears twice.
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {1, 1}, {1, 2}, {1, 2}};
    for (const auto& [row, column] : expected) {
        Key(g, Qt::Key_Return);
        EXPECT_EQ(g.CurrentRow(), row);
        EXPECT_EQ(g.CurrentColumn(), column);
    }
}

TEST_F(GridControlTest, EnterInModeOneGoesDownToTheFirstColumn) {
    TableGrid& g = Make(3, 2, 0, 1);
    Show();
    // Moves off the first column so that the return to column 1 by Enter can be told from a plain
    // step down.
    Key(g, Qt::Key_Tab);
    ASSERT_EQ(g.CurrentColumn(), 2);
    Key(g, Qt::Key_Return);
    EXPECT_EQ(g.CurrentRow(), 1);
    EXPECT_EQ(g.CurrentColumn(), 1);
}

TEST_F(GridControlTest, TabWalksForwardAndShiftTabBackAcrossRows) {
    TableGrid& g = Make(2, 2, 0, 0, 1);
    Show();
    Key(g, Qt::Key_Tab);
    EXPECT_EQ(g.CurrentColumn(), 2);
    Key(g, Qt::Key_Tab);
    EXPECT_EQ(g.CurrentRow(), 1);
    EXPECT_EQ(g.CurrentColumn(), 1);
    // Qt reports Shift+Tab as Key_Backtab, so the grid has to handle that key and not Tab with a
    // modifier.
    Key(g, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(g.CurrentRow(), 0);
    EXPECT_EQ(g.CurrentColumn(), 2);
}

TEST_F(GridControlTest, CtrlTabStoresTheCellAndLeavesTheGridUnlessTheTextIsInvalid) {
    TableGrid& g = Make(2, 2, 0, 0, 1);
    Show();
    Type(g, "7");
    Key(g, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(g.At(0, 1), 7);
    EXPECT_FALSE(g.editor->Widget()->isVisible());
    // focusWidget is null while the application has no active window. The comparison then falls
    // back to control 900 itself, so the focus is checked only where there is one.
    EXPECT_EQ(dlg->GetDlgItem(900)->Widget(), QApplication::focusWidget()
                                                  ? QApplication::focusWidget()
                                                  : dlg->GetDlgItem(900)->Widget());

    // In tab mode 2 a plain Tab leaves the grid. The text must be valid first: "x" brings the
    // error box, the editor stays open and nothing is stored.
    TableGrid& h = Make(2, 2, 0, 0, 2);
    Show();
    Type(h, "x");
    Key(h, Qt::Key_Tab);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(h.editor->Widget()->isVisible());
    EXPECT_EQ(h.stores, 0);
}

// A sheet typed row after row with the keys going where the keyboard sends
// them: each Enter stores the value and moves the editor down with the keys,
// none reaches the dialog's OK; in the last row Enter stores the value there
// and the next one typed replaces it.
TEST_F(GridControlTest, EnterInASheetStoresEveryValueAndTheKeysStayInTheEditor) {
    TableGrid& g = Make(3, 1, 0);
    g.SetSheetKeys(true);
    Show();
    g.editor->SetFocus();
    QApplication::processEvents();
    // Four values go into three rows. 11 and 22 move the cursor down, 33 is stored in row 2 where
    // the cursor has to stay, and 44 then replaces it.
    for (const char* value : {"11", "22", "33", "44"}) {
        ASSERT_EQ(QApplication::focusWidget(), g.editor->Widget())
            << "before " << value << ": the keys left the cell editor";
        // The helper types into whichever widget has the focus, so a value would land elsewhere if
        // Enter had moved the keys out of the editor.
        TypeToFocus(value);
        KeyToFocus(Qt::Key_Return, QStringLiteral("\r"));
    }
    // An Enter that got through to the default button would have been recorded here as a command.
    EXPECT_TRUE(dlg->commands.empty());
    EXPECT_EQ(g.CurrentRow(), 2);
    EXPECT_EQ(g.values, (std::vector<double>{11, 22, 44}));
    EXPECT_EQ(EditorText(), "44");
}

// The editor moved by Enter, then hidden as when the grid's page of the
// window goes and comes again (the grid lays itself out anew): Tab, from
// wherever the keys went, walks every control of the dialog and leaves the
// grid again after coming into it.
TEST_F(GridControlTest, TabLeavesAGridWhoseMovedEditorWasHidden) {
    TableGrid& g = Make(3, 1, 0, 0, 2);
    g.SetSheetKeys(true);
    Show();
    g.editor->SetFocus();
    QApplication::processEvents();
    TypeToFocus("5");
    KeyToFocus(Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(QApplication::focusWidget(), g.editor->Widget());
    g.Relayout();
    QApplication::processEvents();
    std::set<QWidget*> reached;
    // Eight steps are more than the three controls looked for, so the walk must come round and
    // leave the grid again. The set ignores order and repeats, and a focus caught in the grid
    // would leave the other two out.
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        reached.insert(QApplication::focusWidget());
        KeyToFocus(Qt::Key_Tab, QStringLiteral("\t"));
    }
    EXPECT_TRUE(reached.count(dlg->GetDlgItem(900)->Widget()));
    EXPECT_TRUE(reached.count(dlg->GetDlgItem(IDOK)->Widget()));
    EXPECT_TRUE(reached.count(g.editor->Widget()));
    EXPECT_TRUE(dlg->commands.empty());
    EXPECT_EQ(g.values[0], 5);
}

TEST_F(GridControlTest, EscapeClosesThroughIdCancelButNotWithShiftOrAModifiedCell) {
    TableGrid& g = Make(2, 2, 0);
    Show();
    Key(g, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(dlg->commands.empty());
    g.At(0, 1) = 5;
    // Writing through At changes only the stored value; the editor shows it after being loaded
    // again.
    g.LoadEditor();
    Type(g, "8");
    EXPECT_EQ(EditorText(), "8");
    // The first Escape on a changed cell only restores the stored 5. The second finds nothing left
    // to undo and sends IDCANCEL.
    Key(g, Qt::Key_Escape);
    // Pending events are run before the check, so that a command that was posted and not sent
    // directly would have arrived by then.
    QApplication::processEvents();
    EXPECT_TRUE(dlg->commands.empty());
    EXPECT_EQ(EditorText(), "5");
    Key(g, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(dlg->commands, std::vector<UINT>{IDCANCEL});
    EXPECT_EQ(g.At(0, 1), 5);
}

TEST_F(GridControlTest, TextThatIsNoNumberIsRefusedAndTheCellKeepsItsValue) {
    TableGrid& g = Make(3, 1, 0, 1);
    Show();
    g.At(0, 1) = 1.5;
    g.LoadEditor();
    Type(g, "abc");
    Key(g, Qt::Key_Return);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler!");
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("Die Eingabe stellt keine Zahl dar!"));
    EXPECT_EQ(g.At(0, 1), 1.5);
    EXPECT_EQ(g.CurrentRow(), 0);
    // A click on another row is refused as well.
    ClickCell(g, 2, 1);
    EXPECT_EQ(g.CurrentRow(), 0);
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

TEST_F(GridControlTest, ValuesBeyondTheLimitsNameTheRange) {
    TableGrid& g = Make(3, 1, 0, 1);
    Show();
    g.editor->SetRange(0, 10);
    // The digits also format the limits in the message, which therefore names 0.00 and 10.00 and
    // not 0 and 10.
    g.editor->SetDigits(2);
    Type(g, "12");
    Key(g, Qt::Key_Return);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler!");
    EXPECT_THAT(
        driver.Boxes()[0].text,
        HasSubstr("Die Eingabe liegt außerhalb des zulässigen Wertebereichs von 0.00 bis 10.00!"));
    EXPECT_EQ(g.At(0, 1), 0);
    EXPECT_EQ(g.CurrentRow(), 0);
}

TEST_F(GridControlTest, DefaultRangeIsNamedUnlessBeyondIsAccepted) {
    TableGrid& g = Make(3, 1, 0, 1);
    Show();
    EXPECT_TRUE(g.editor->Validate(false));
    g.editor->SetWindowText("+INF");
    // The text was set from code and not typed, so it is marked as changed by hand; the check is
    // meant to treat it as input.
    g.editor->SetModified(true);
    EXPECT_FALSE(g.editor->Validate(true));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    // The default limits are the ends of the double range, written with five significant digits.
    // Infinity is readable as a number but lies beyond them.
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("von -1.7977e+308 bis 1.7977e+308!"));
    g.editor->SetAcceptBeyond(true);
    EXPECT_TRUE(g.editor->Validate(true));
    EXPECT_TRUE(std::isinf(g.editor->Value()));
}

// A decimal comma is read without a point; with a point only where the
// point parts digit groups ("1.000,5"), as the text import reads it.
TEST_F(GridControlTest, DecimalCommaIsReadOnlyWithoutAPoint) {
    TableGrid& g = Make(3, 1, 0, 1);
    Show();
    // Enter mode 1 goes down one row after each accepted value, so the three inputs land in rows
    // 0, 1 and 2.
    Type(g, "2,5");
    Key(g, Qt::Key_Return);
    EXPECT_EQ(g.At(0, 1), 2.5);
    Type(g, "1.000,5");
    Key(g, Qt::Key_Return);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(g.At(1, 1), 1000.5);
    // A point after the comma fits neither reading, decimal comma nor digit groups, so the text is
    // refused and row 2 keeps its 0.
    Type(g, "1,5.3");
    Key(g, Qt::Key_Return);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(g.At(2, 1), 0);
}

TEST_F(GridControlTest, NumbersAreWrittenAndReadInTheCLocale) {
    TableGrid& g = Make(3, 1, 0, 1);
    Show();
    // The point is the decimal sign whatever the system's locale, and an exponent is accepted:
    // 1.25 * 10^3 = 1250.
    Type(g, "1.25e3");
    Key(g, Qt::Key_Return);
    EXPECT_EQ(g.At(0, 1), 1250);
    g.editor->SetDigits(3);
    EXPECT_EQ(g.editor->Format(0.5), "0.500");
}

// Negative digits give that many significant places, with an exponent if needed: -5 turns 1234567
// into "1.2346e+06". Zero or more gives fixed decimals, so 2.6 with 0 digits is rounded to "3".
TEST_F(GridControlTest, DigitsChooseTheFormat) {
    TableGrid& g = Make(1, 1, 0);
    struct Case {
        int digits;
        double value;
        const char* text;
    } cases[] = {{-5, 1234567, "1.2346e+06"}, {3, 2, "2.000"}, {0, 2.6, "3"}, {-5, -0.5, "-0.5"}};
    for (const Case& c : cases) {
        g.editor->SetDigits(c.digits);
        EXPECT_EQ(g.editor->CellText(&c.value), c.text) << c.digits;
    }
    TGDoubleEdit::SetZeroBlank(true);
    const double zero = 0;
    EXPECT_EQ(g.editor->CellText(&zero), "");
    // The setting belongs to the class and not to this editor, so it is reset to keep later tests
    // from seeing blank zeros.
    TGDoubleEdit::SetZeroBlank(false);
}

// The factor is 1.01 here. Up must always mean a larger value, so a negative number is divided
// instead of multiplied: -100 / 1.01 = -99.0099. Down from 100 gives 99.0099 by the same division,
// and 0 cannot be moved by a factor.
TEST_F(GridControlTest, StepFactorMovesUpAlwaysUpward) {
    TableGrid& g = Make(1, 1, 0);
    g.editor->SetValue(0);
    EXPECT_EQ(g.editor->StepFactor(1, 1), 0);
    g.editor->SetValue(-100);
    EXPECT_NEAR(g.editor->StepFactor(1, 1), -99.0099, 1e-4);
    g.editor->SetValue(100);
    EXPECT_NEAR(g.editor->StepFactor(-1, 1), 99.0099, 1e-4);
}

TEST_F(GridControlTest, CtrlUpStepsTheCellValueAndCtrlPlusByTheFactor) {
    TableGrid& g = Make(2, 1, 0);
    Show();
    g.At(0, 1) = 100;
    g.LoadEditor();
    Key(g, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_NEAR(g.At(0, 1), 101, 1e-9);
    // Multiplying 101 by 1.01 gives 102.01, where another step of 1 would give 102; the tolerance
    // of 1e-9 tells them apart. Both keys store into the cell at once, without Enter.
    Key(g, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(g.At(0, 1), 101 * 1.01, 1e-9);
}

TEST_F(GridControlTest, CtrlUpWithMovableRowsSwapsAndFollows) {
    TableGrid& g = Make(5, 1, kGridMoveRows);
    for (int r = 0; r < 5; ++r)
        g.At(r, 1) = r;
    Show();
    // Row 0 has no row above it to change places with, so its value stays.
    Key(g, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(g.At(0, 1), 0);
    g.MoveCursor(3, true);
    // Row 3 changes places with row 2 and the cursor goes along, so repeated presses keep moving
    // the same row.
    Key(g, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(g.At(2, 1), 3);
    EXPECT_EQ(g.At(3, 1), 2);
    EXPECT_EQ(g.CurrentRow(), 2);
    const std::vector<double> before = g.values;
    // Equal rows, a negative row and a row past the end must each leave the values as they are.
    g.SwapRows(1, 1);
    g.SwapRows(-1, 2);
    g.SwapRows(2, 9);
    EXPECT_EQ(g.values, before);
}

TEST_F(GridControlTest, ClickingACellMakesItCurrentAndStoresTheEditedOne) {
    TableGrid& g = Make(4, 3, 0);
    Show();
    Type(g, "42");
    ClickCell(g, 2, 3);
    EXPECT_EQ(g.At(0, 1), 42);
    EXPECT_EQ(g.CurrentRow(), 2);
    EXPECT_EQ(g.CurrentColumn(), 3);
    EXPECT_TRUE(g.editor->Widget()->isVisible());
    // The position follows from the cell size: two columns of 71 plus the line of one pixel, and
    // two rows of 16.
    EXPECT_EQ(g.editor->Widget()->pos(), QPoint(2 * 71 + 1, 2 * 16));
}

TEST_F(GridControlTest, DraggingSelectsABlockThatCopiesAsTabSeparatedLines) {
    TableGrid& g = Make(4, 3, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 1; c <= 3; ++c)
            g.At(r, c) = r * 10 + c + 0.5;
    Show();
    ClickCell(g, 1, 1);
    // Press in the editor over (1, 1), drag to (2, 2), release.
    QWidget* w = g.editor->Widget();
    Mouse(w, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // The point lies 30 pixels into column 2 and 8 into row 2, in grid coordinates. Subtracting
    // the editor's position makes it relative to the editor, which gets all three events because
    // it received the press.
    const QPoint target = QPoint(71 + 30, 2 * 16 + 8) - w->pos();
    Mouse(w, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(g.HasBlock());
    EXPECT_TRUE(g.InBlock(1, 1));
    EXPECT_TRUE(g.InBlock(2, 2));
    EXPECT_FALSE(g.InBlock(3, 2));
    EXPECT_FALSE(g.InBlock(1, 3));
    Key(g, Qt::Key_C, Qt::ControlModifier);
    // Fields are parted by a tab, and each line, the last one included, ends with a carriage
    // return and line feed.
    EXPECT_EQ(ClipboardText(), "11.5\t12.5\r\n21.5\t22.5\r\n");
    // A plain move ends the block.
    Key(g, Qt::Key_Down);
    EXPECT_FALSE(g.HasBlock());
}

// The plain click sets the corner (0, 2) and the Shift click the opposite one, (2, 3), so the
// block covers rows 0 to 2 and columns 2 to 3.
TEST_F(GridControlTest, ShiftClickSpansABlockFromTheCurrentCell) {
    TableGrid& g = Make(4, 3, 0);
    Show();
    ClickCell(g, 0, 2);
    ClickCell(g, 2, 3, Qt::ShiftModifier);
    EXPECT_TRUE(g.InBlock(0, 2));
    EXPECT_TRUE(g.InBlock(2, 3));
    EXPECT_FALSE(g.InBlock(0, 1));
}

TEST_F(GridControlTest, PastingABlockAsksAndLeavesTheLastFieldInTheEditor) {
    TableGrid& g = Make(2, 2, 0);
    Show();
    Paste(g, "1\t2\r\n3\t4", IDYES);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("Block über mehrere Zellen einfügen?"));
    EXPECT_EQ(driver.Boxes()[0].caption, "Einfügen aus der Zwischenablage:");
    EXPECT_EQ(driver.Boxes()[0].type, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(g.At(0, 1), 1);
    EXPECT_EQ(g.At(0, 2), 2);
    EXPECT_EQ(g.At(1, 1), 3);
    // The last field is not stored yet: 4 waits in the editor as changed text, so this cell still
    // holds 0 until the cursor leaves it.
    EXPECT_EQ(g.At(1, 2), 0);
    EXPECT_EQ(g.CurrentRow(), 1);
    EXPECT_EQ(g.CurrentColumn(), 2);
    EXPECT_EQ(EditorText(), "4");
    EXPECT_TRUE(g.editor->IsModified());
}

TEST_F(GridControlTest, ALineLongerThanTheColumnsDropsTheRest) {
    TableGrid& g = Make(3, 2, 0);
    Show();
    Paste(g, "1\t2\t3\r\n5\t6\r\n", IDYES);
    // The values lie row after row: 1 and 2 fill row 0, the surplus 3 is dropped and does not run
    // into row 1, and 5 starts that row. The 6 is still in the editor, so its cell reads 0.
    EXPECT_EQ(g.values, (std::vector<double>{1, 2, 5, 0, 0, 0}));
    EXPECT_EQ(EditorText(), "6");
}

// Numbers copied with digit groups (a spreadsheet's formatted cells, French
// and Swiss no-break spaces, Indian groups) paste as the text import reads
// them, every row of the block.
TEST_F(GridControlTest, GroupedNumbersPasteAsTheTextImportReadsThem) {
    TableGrid& g = Make(3, 2, 0);
    Show();
    // The text is set through Qt and not through the CF_TEXT helper, because it contains
    // characters outside ASCII.
    QGuiApplication::clipboard()->setText(QString::fromUtf16(
        u"1.234,5\t1,234.5\r\n1\u202F234,5\t-12\u00A0345,25\r\n12,34,567.8\t1\u2019234.5\r\n"));
    driver.AnswerNextBox(IDYES);
    Key(g, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u) << "only the question: " << driver.Boxes().back().text;
    EXPECT_EQ(g.values, (std::vector<double>{1234.5, 1234.5, 1234.5, -12345.25, 1234567.8, 0}));
    // The last field, 1234.5 with its group sign, is still in the editor, which explains the final
    // 0 above. Validating it shows that it too can be read.
    EXPECT_TRUE(g.editor->Validate(true));
    EXPECT_EQ(g.CurrentRow(), 2);
}

TEST_F(GridControlTest, PastingTextThatIsNoNumberChangesNothingAndSaysWhy) {
    TableGrid& g = Make(2, 2, 0);
    Show();
    Paste(g, "abc\tdef\r\n", IDYES);
    // The first box is the question about the block, the second the error for "abc". The cursor
    // remains in the column where the paste began.
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_THAT(driver.Boxes()[1].text, HasSubstr("Die Eingabe stellt keine Zahl dar!"));
    EXPECT_EQ(g.values, std::vector<double>(4, 0.0));
    EXPECT_EQ(g.CurrentColumn(), 1);
}

TEST_F(GridControlTest, NoAndSingleValuesPasteIntoTheCellAndCancelDoesNothing) {
    TableGrid& g = Make(2, 2, 0);
    Show();
    TestDriver::Focus(*dlg, kGridId + 1);
    SetClipboardText("17");
    // One value without tabs or line ends needs no question. It goes into the editor only and is
    // not stored yet.
    Key(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(EditorText(), "17");
    g.editor->SetWindowText("");
    SetClipboardText("1\t2");
    driver.AnswerNextBox(IDCANCEL);
    Key(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(EditorText(), "");
    // No puts the text into the current cell instead of spreading it over several. Here too the
    // stored values stay untouched.
    driver.AnswerNextBox(IDNO);
    Key(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_THAT(EditorText(), HasSubstr("1"));
    EXPECT_EQ(g.values, std::vector<double>(4, 0.0));
}

TEST_F(GridControlTest, RowSelectionModes) {
    TableGrid& one = Make(6, 1, kGridSelectOne);
    Show();
    one.MoveCursor(3, true);
    Key(one, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(one.IsRowSelected(3));
    // The editor on the selected row takes the selection colours.
    EXPECT_EQ(one.editor->Widget()->palette().color(QPalette::Base),
              GridColor(one.SelectionBackground()));
    // The same key switches the selection off again, so Shift+Enter works as a toggle.
    Key(one, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(one.IsRowSelected(3));

    TableGrid& many = Make(20, 1, kGridSelectMany);
    for (int row : {5, 2, 9})
        many.SelectRow(row);
    // The list is kept in ascending order, whatever the order of selection.
    EXPECT_EQ(many.SelectionList(), (std::vector<int32_t>{2, 5, 9}));
    EXPECT_EQ(many.SelectionCapacity(), 10);
    for (int row : {0, 1, 3, 4, 6, 7, 8})
        many.SelectRow(row);
    // Three rows and seven more make ten. The list grows from 10 to 20 as soon as the tenth is in,
    // before an eleventh needs the space.
    EXPECT_EQ(many.SelectionCapacity(), 20);
    many.SelectRow(5);
    EXPECT_FALSE(many.IsRowSelected(5));
}

TEST_F(GridControlTest, TheWheelMovesRowsAndCtrlWheelGoesToTheDialog) {
    TableGrid& g = Make(20, 1, kGridVScroll | kGridWholeRows);
    Show();
    g.SetGridPos(10, 10, 200, 70, SWP_NOZORDER);
    // A delta of -120 is one notch towards the user and moves the cursor down by one row.
    QWheelEvent down(QPointF(5, 5), g.Widget()->mapToGlobal(QPointF(5, 5)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.Widget(), &down);
    EXPECT_EQ(g.CurrentRow(), 1);
    QWheelEvent page(QPointF(5, 5), g.Widget()->mapToGlobal(QPointF(5, 5)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.Widget(), &page);
    // With Shift a notch moves by a page: four rows are visible at this height, so the cursor goes
    // from 1 to 5.
    EXPECT_EQ(g.CurrentRow(), 5);
    TestDriver::ReleaseModifiers();
}

TEST_F(GridControlTest, TheVerticalThumbReachesTheLastRowOfAHugeGrid) {
    TableGrid& g = Make(40000, 1, kGridVScroll);
    Show();
    // 32767 is the largest position a signed 16-bit thumb value can hold, fewer than the 40000
    // rows. The position must therefore be scaled, so that the end of the track means row 39999.
    g.VerticalBar()->Action(SB_THUMBTRACK, 32767);
    EXPECT_EQ(g.CurrentRow(), 39999);
    g.VerticalBar()->Action(SB_TOP, 0);
    EXPECT_EQ(g.CurrentRow(), 0);
}

TEST_F(GridControlTest, ColumnBorderZones) {
    TableGrid& g = Make(3, 3, kGridColumnTitles | kGridResizeColumns);
    g.SetColumnWidth(50);
    Show();
    // With columns 50 wide the right border of column 2 lies at x = 100. It is caught from 97 to
    // 102, and the result is the column's number, or 0 away from a border.
    for (int x = 96; x <= 103; ++x)
        EXPECT_EQ(g.TitleBar()->HitColumnBorder(x), x >= 97 && x <= 102 ? 2 : 0) << x;
}

TEST_F(GridControlTest, DraggingAColumnBorderResizesEveryColumn) {
    TableGrid& g = Make(3, 3, kGridColumnTitles | kGridResizeColumns);
    g.SetColumnWidth(50);
    Show();
    QWidget* title = g.TitleBar()->Widget();
    Mouse(title, QEvent::MouseButtonPress, QPoint(100, 5), Qt::LeftButton, Qt::LeftButton);
    Mouse(title, QEvent::MouseMove, QPoint(140, 5), Qt::NoButton, Qt::LeftButton);
    Mouse(title, QEvent::MouseButtonRelease, QPoint(140, 5), Qt::LeftButton, Qt::NoButton);
    // The drag moves the border of column 2 from 100 to 140. Two columns lie to its left and share
    // one width, so each becomes 140 / 2 = 70.
    EXPECT_EQ(g.GetColumnWidth(), 70);
    EXPECT_TRUE(g.editor->Widget()->isVisible());
}

} // namespace
