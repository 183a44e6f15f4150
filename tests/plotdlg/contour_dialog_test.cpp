// The contour dialog on a real plot window: the curve dialog's button opens it,
// the user clicks, types into fields and the level grid, and the contour
// parameters, the undo list and the drawn page are checked afterwards.
#include "plotdlg/contour_dialog.h"

#include "plotdlg/curve_dialog.h"

#include "platform/qt/dc.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/contour.h"
#include "plot/draw/surface.h"
#include "core/arrays/arry.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "support/plot/diagram_builder.h"
#include "uikit/grid/dbl_grid.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"
#include "support/uikit/grid_test_util.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using gridtest::Key;
using gridtest::ShowAndPaint;
using gridtest::Type;
using win::TestDriver;

// InContour sends the first number to the window as a menu command and then clicks the control
// with the second number in the curve dialog that opens.
constexpr uint32_t kCurveCommand = 6711;
constexpr int kContourButton = 2762;

// A contour diagram of z = x over the unit square (11 x 11 points) with the
// given discrete levels.
Diagram* ContourDiagram(const double* levels, int16_t count) {
    auto* d = NewDiagram(kDiagramContour);
    // The three axis kinds 0 to 2 get the range 0 to 1, the span of the data built below. A level
    // between 0 and 1 therefore crosses the plot, while levels such as 10 and 25 lie outside it
    // and suit tests that look just at the dialog's numbers.
    for (int32_t kind = 0; kind < 3; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        desc.SetDescPositions(0, 0);
        AddAxisFromDescEx(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 1, 0);
    }
    constexpr int32_t n = 11;
    auto* x = new Arry;
    x->Construct1D(kArryDouble, n);
    auto* y = new Arry;
    y->Construct1D(kArryDouble, n);
    // Dividing by n - 1 puts the last point exactly on 1: i = 0 gives 0, i = 2 gives 0.2 and i =
    // 10 gives 1.
    for (int32_t i = 0; i < n; ++i)
        x->At1D<double>(i) = y->At1D<double>(i) = double(i) / (n - 1);
    auto* z = new Arry;
    const int32_t sizes[2] = {n, n};
    z->ConstructN(kArryDouble, 2, sizes);
    // The value depends on the first index alone, so the contour of a level L is the straight line
    // x = L. The drawing test at the end relies on this when it compares columns of pixels.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < n; ++k)
            *static_cast<double*>(z->Array2DElementPtr(i, k)) = x->At1D<double>(i);
    Curve* c = AddCurveFromArrays(*d, x, y, z, 1, true, false);
    // Starting from the defaults keeps the fields not set below at known values. The undo check in
    // OkStoresTheFieldsAsOneUndoStep compares the angle with these same defaults.
    ContourParams p = DefaultContourParams;
    p.SetOptionWord(kContourShown);
    // Mode 2 means that each slot holds a level of its own. Mode 3, which other tests choose,
    // means a start value in slot 0 and a step in slot 1.
    SetContourInt16(p, kContourLevelModeOffset, 2);
    SetContourInt16(p, kContourLevelCountOffset, count);
    // The levels lie 8 bytes apart, one double each, so `levels` must hold at least `count`
    // values. Slots from `count` on keep their defaults.
    for (int16_t i = 0; i < count; ++i)
        SetContourDouble(p, kContourValuesOffset + 8 * i, levels[i]);
    c->SetContourParams(p);
    return d;
}

int16_t Int16(const ContourParams& p, int32_t offset) {
    return p.Int16At(offset);
}

// Reads slot i of the value table, so slot 1 lies 8 bytes after the first. What it means depends
// on the stored mode: for the levels 10 and 25, slot 1 reads 25 in mode 2 and 15 in mode 3.
double Level(const ContourParams& p, int32_t i) {
    return p.DoubleAt(kContourValuesOffset + 8 * i);
}

class ContourDialogTest : public PlotDialogTest {
protected:
    // The base SetUp is called explicitly because this override replaces it. The surface painter
    // is added once that setup is done.
    void SetUp() override {
        PlotDialogTest::SetUp();
        InstallSurfacePainter();
    }
    // Opens the curve dialog, clicks its contour button, acts in the contour
    // dialog and closes the curve dialog with `curveButton`.
    void InContour(std::function<void(ContourDialog&)> act, int curveButton = win::IDOK) {
        // Each callback is registered before the action that opens its dialog, because the modal
        // run happens inside Send or Click and these return after the dialog has closed. `act`
        // must therefore close the contour dialog itself, or the click on `curveButton` is not
        // reached.
        driver.OnNextModal([this, act, curveButton](win::Window& curveDialog) {
            driver.OnNextModal([act](win::Window& dialog) {
                auto* dlg = dynamic_cast<ContourDialog*>(&dialog);
                // A failed ASSERT leaves just this lambda, so `act` is then skipped while the code
                // around it goes on.
                ASSERT_NE(dlg, nullptr);
                act(*dlg);
            });
            TestDriver::Click(curveDialog, kContourButton);
            // The curve dialog's own button decides last. With IDOK the curve dialog keeps what
            // the contour dialog stored; tests that expect untouched parameters after a refusal
            // pass IDCANCEL.
            TestDriver::Click(curveDialog, curveButton);
        });
        w->Send(win::WM_COMMAND, kCurveCommand, 0);
    }
    // Enters a value as a user would: the grid is shown and painted, the cursor goes to the row,
    // and column 1, the one Cell reads, is activated. Return closes the entry before the caller
    // goes on to click OK.
    static void TypeCell(ContourDialog& dlg, int32_t row, const std::string& text) {
        DblGrid& g = *dlg.Grid();
        ShowAndPaint(dlg, g);
        g.MoveCursor(row, true);
        g.ActivateColumn(1);
        Type(g, text);
        Key(g, Qt::Key_Return);
    }
    // GetCell gives an untyped pointer that is read here as a double without a check, so the row
    // must exist in the grid.
    static double Cell(ContourDialog& dlg, int32_t row) {
        return *static_cast<const double*>(dlg.Grid()->GetCell(row, 1));
    }
};

// The arguments are the first slot, the second slot, the mode left and the mode entered. From 2 to
// 3 the level becomes a step, 25 - 10 = 15; from 3 to 2 or 0 the step becomes a level, 10 + 15 =
// 25. Between 0 and 2, or with the same mode twice, the value stays as it is.
TEST(ContourLevels, SecondSlotTurnsBetweenLevelAndStep) {
    EXPECT_EQ(ConvertSecondLevel(10, 25, 2, 3), 15);
    EXPECT_EQ(ConvertSecondLevel(10, 15, 3, 2), 25);
    EXPECT_EQ(ConvertSecondLevel(10, 15, 3, 0), 25);
    EXPECT_EQ(ConvertSecondLevel(10, 25, 0, 2), 25);
    EXPECT_EQ(ConvertSecondLevel(10, 15, 3, 3), 15);
}

// The contour dialog as the curve dialog's button opens it: its texts and the
// entries of its format box fit, no control lies on a group's frame, no mnemonic
// is used twice and Tab reaches every control.
TEST_F(ContourDialogTest, ItsTextsAndFormatEntriesFitAndTabReachesEveryControl) {
    const double levels[] = {0.2, 0.5};
    Show(ContourDiagram(levels, 2));
    // Set inside the callback and checked at the end, so the test cannot pass without the contour
    // dialog having opened.
    bool looked = false;
    InContour([&](ContourDialog& dlg) {
        looked = true;
        // Qt gives keyboard focus to widgets of the active window, so the check that walks the
        // controls with Tab needs this window active first.
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        std::vector<std::string> problems = win::LayoutProblems(*dlg.Widget());
        for (std::string& p : win::DialogProblems(dlg))
            problems.push_back(std::move(p));
        // One failure per problem lets a single run report the whole list instead of stopping at
        // the first.
        for (const std::string& p : problems)
            ADD_FAILURE() << p;
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_TRUE(looked);
}

TEST_F(ContourDialogTest, DiscreteLevelsBecomeStartAndStepAndBack) {
    const double levels[2] = {10, 25};
    Show(ContourDiagram(levels, 2));
    InContour([&](ContourDialog& dlg) {
        EXPECT_EQ(dlg.ShownLevelsMode(), 2);
        EXPECT_EQ(dlg.Grid()->TableRows(), 2);
        EXPECT_STREQ(dlg.Grid()->RowTitle(1), "2");
        // Button 2339 chooses start and step. The row titles change with it, and the second cell
        // turns from the level 25 into the step 25 - 10 = 15.
        TestDriver::Click(dlg, 2339);
        EXPECT_EQ(dlg.ShownLevelsMode(), 3);
        EXPECT_STREQ(dlg.Grid()->RowTitle(0), "Start");
        EXPECT_STREQ(dlg.Grid()->RowTitle(1), "Abst.");
        EXPECT_EQ(Cell(dlg, 0), 10);
        EXPECT_EQ(Cell(dlg, 1), 15);
        // Back to discrete levels: the step is added to the start again, 10 + 15 = 25, so the
        // round trip loses nothing.
        TestDriver::Click(dlg, 2338);
        EXPECT_EQ(Cell(dlg, 0), 10);
        EXPECT_EQ(Cell(dlg, 1), 25);
        // The levels that follow the axis scaling need neither grid nor count.
        TestDriver::Click(dlg, 2336);
        EXPECT_EQ(dlg.Grid()->TableRows(), 0);
        EXPECT_FALSE(dlg.GetDlgItem(2320)->IsWindowEnabled());
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

TEST_F(ContourDialogTest, IncrementalModeStoresStartAndStep) {
    const double levels[2] = {10, 25};
    Diagram* d = Show(ContourDiagram(levels, 2));
    InContour([&](ContourDialog& dlg) {
        TestDriver::Click(dlg, 2339);
        // The count may be larger than the two rows here, because start, step and count describe
        // the series together: 10, 25, 40 and so on up to 10 + 6 * 15 = 100.
        TestDriver::TypeText(dlg, 2320, "7");
        TestDriver::Click(dlg, win::IDOK);
    });
    const ContourParams& p = *CurvesOf(*d).CurveAt(0)->Contour();
    EXPECT_EQ(Int16(p, kContourLevelModeOffset), 3);
    EXPECT_EQ(Int16(p, kContourLevelCountOffset), 7);
    EXPECT_EQ(Level(p, 0), 10);
    EXPECT_EQ(Level(p, 1), 15);
}

TEST_F(ContourDialogTest, CountIsCutToTwentyAndLargerCountsAreRefused) {
    const double levels[1] = {0.5};
    Diagram* d = Show(ContourDiagram(levels, 1));
    CurvesOf(*d).CurveAt(0)->Contour()->bytes[kContourLevelModeOffset] = 3;
    // A reference to the curve's own block, not a copy. The comparison after the dialogs reads
    // through it, while `before` holds the bytes as they were on opening.
    ContourParams& p = *CurvesOf(*d).CurveAt(0)->Contour();
    SetContourInt16(p, kContourLevelCountOffset, 30);
    const ContourParams before = p;
    InContour(
        [&](ContourDialog& dlg) {
            EXPECT_EQ(dlg.GetDlgItem(2320)->GetWindowText(), "30");
            // In start-and-step mode the count 30 is shown as stored. Changing to discrete levels
            // cuts it to 20, since each level then needs a row in the grid.
            TestDriver::Click(dlg, 2338);
            EXPECT_EQ(dlg.GetDlgItem(2320)->GetWindowText(), "20");
            EXPECT_EQ(dlg.Grid()->TableRows(), 20);
            TestDriver::TypeText(dlg, 2320, "25");
            TestDriver::Click(dlg, win::IDOK);
            // Refused: the dialog is still open with the field's message.
            ASSERT_EQ(driver.Boxes().size(), 1u);
            // The message has to name the limit, so the test looks for "20" and leaves the rest of
            // the wording open.
            EXPECT_NE(driver.Boxes()[0].text.find("20"), std::string::npos)
                << driver.Boxes()[0].text;
            TestDriver::Click(dlg, win::IDCANCEL);
        },
        win::IDCANCEL);
    // The mode switch and the cut count existed just in the dialog's fields, so cancelling leaves
    // the block equal byte for byte.
    EXPECT_EQ(std::memcmp(p.bytes, before.bytes, sizeof p.bytes), 0);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(ContourDialogTest, OkStoresTheFieldsAsOneUndoStep) {
    const double levels[2] = {0.3, 0.6};
    Diagram* d = Show(ContourDiagram(levels, 2));
    InContour([&](ContourDialog& dlg) {
        TestDriver::Click(dlg, 2346); // in space as areas
        TestDriver::Click(dlg, 2350); // first projection shown
        TestDriver::TypeText(dlg, 2311, "-0.5");
        TestDriver::Click(dlg, 2343); // B-splines
        TestDriver::TypeText(dlg, 2313, "5");
        TestDriver::TypeText(dlg, 2323, "7");
        TestDriver::TypeText(dlg, 2324, "40");
        TestDriver::TypeText(dlg, 2372, "-30");
        TestDriver::Click(dlg, 2373); // relative to the contour
        TestDriver::Click(dlg, 2367); // label position 5
        TestDriver::TypeText(dlg, 2374, "150");
        TestDriver::Click(dlg, 2333); // own colour
        TestDriver::TypeText(dlg, 2314, "%.2f");
        TestDriver::Click(dlg, win::IDOK);
    });
    const ContourParams& p = *CurvesOf(*d).CurveAt(0)->Contour();
    // The top bit is masked out of the comparison. What remains is the contour flag set by
    // ContourDiagram plus one bit each for the areas and the first projection.
    EXPECT_EQ(p.OptionWord() & 0x7FFF, kContourShown | kContourAreas | 0x20);
    EXPECT_EQ(p.DoubleAt(kContourLevelOffsetA), -0.5);
    EXPECT_EQ(Int16(p, kContourInterpolationOffset), 5);
    // These two numbers are stored in the diagram's settings, not in the curve's contour
    // parameters, although the same dialog edits them.
    EXPECT_EQ(SettingsOf(*d).areaColorDensity, 7);
    EXPECT_EQ(SettingsOf(*d).maxContoursPerLevel, 40);
    // -30 is 330 degrees, relative to the contour: 330 - 360.
    EXPECT_EQ(p.Angle(), -30);
    // Positions are stored counting from zero, so label position 5 becomes 4.
    EXPECT_EQ(Int16(p, kContourLabelPositionOffset), 4);
    EXPECT_EQ(Int16(p, kContourLabelSizeOffset), 150);
    EXPECT_EQ(Int16(p, kContourColorModeOffset), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.bytes + kContourFormatOffset), "%.2f");
    EXPECT_EQ(Level(p, 0), 0.3);
    EXPECT_EQ(Level(p, 1), 0.6);
    // The changes reach the curve and the diagram settings through two nested dialogs, yet they
    // must form a single undo entry.
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    // Looked up again through the window, because `d` and `p` were fetched before the undo.
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->Contour()->Angle(), DefaultContourParams.Angle());
}

TEST_F(ContourDialogTest, ARelativeAngleLoadsAsItsPositiveForm) {
    const double levels[1] = {0.5};
    Diagram* d = Show(ContourDiagram(levels, 1));
    // The sign carries the "relative" box: -300 loads as -300 + 360 = 60 with the box checked.
    // Cancelling must leave the stored -300 alone.
    CurvesOf(*d).CurveAt(0)->Contour()->SetAngle(-300);
    InContour(
        [&](ContourDialog& dlg) {
            EXPECT_EQ(dlg.GetDlgItem(2372)->GetWindowText(), "60");
            EXPECT_TRUE(dynamic_cast<win::CheckBox*>(dlg.GetDlgItem(2373))->GetCheck() ==
                        win::BST_CHECKED);
            TestDriver::Click(dlg, win::IDCANCEL);
        },
        win::IDCANCEL);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->Contour()->Angle(), -300);
}

TEST_F(ContourDialogTest, AnInvalidLabelFormatShowsTheParsersMessage) {
    const double levels[1] = {0.5};
    Diagram* d = Show(ContourDiagram(levels, 1));
    const ContourParams before = *CurvesOf(*d).CurveAt(0)->Contour();
    InContour(
        [&](ContourDialog& dlg) {
            TestDriver::TypeText(dlg, 2314, "%yq");
            TestDriver::Click(dlg, win::IDOK);
            ASSERT_EQ(driver.Boxes().size(), 1u);
            // The text comes from the format parser, so the test asks just for a message that is
            // not empty.
            EXPECT_FALSE(driver.Boxes()[0].text.empty());
            TestDriver::Click(dlg, win::IDCANCEL);
        },
        win::IDCANCEL);
    EXPECT_EQ(
        std::memcmp(CurvesOf(*d).CurveAt(0)->Contour()->bytes, before.bytes, sizeof before.bytes),
        0);
}

// The levels typed into the grid move the drawn contour line.
TEST_F(ContourDialogTest, ALevelChangeMovesTheDrawnContour) {
    const double levels[1] = {0.2};
    Diagram* d = Show(ContourDiagram(levels, 1));
    Curve& c = *CurvesOf(*d).CurveAt(0);
    // Surface lines and the colour reference are set to zero so that the two drawings differ by
    // the contour line as far as possible.
    c.surfaceLines = 0;
    c.colorRefWidth = 0;
    w->showPrintable = 0;
    const auto draw = [&] {
        QImage img(600, 600, QImage::Format_RGB32);
        img.fill(Qt::white);
        win::BitmapDC dc(img);
        const win::RECT r{0, 0, 600, 600};
        w->DrawPage(dc, true, r, r);
        return img;
    };
    const QImage before = draw();
    InContour([&](ContourDialog& dlg) {
        TypeCell(dlg, 0, "0.8");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(Level(*c.Contour(), 0), 0.8);
    const QImage after = draw();
    // The pixels that only one of the drawings has dark are its contour line.
    double sumBefore = 0, sumAfter = 0;
    int nBefore = 0, nAfter = 0;
    for (int py = 0; py < 600; ++py)
        for (int px = 0; px < 600; ++px) {
            // Grey values run from 0 to 255, so white paper and light grey stay above this limit
            // and do not count as part of a line.
            const bool darkBefore = qGray(before.pixel(px, py)) < 160;
            const bool darkAfter = qGray(after.pixel(px, py)) < 160;
            // Pixels dark in both drawings, such as unchanged axes and labels, drop out. For the
            // rest, the column is summed and counted, which gives the mean x of each contour line.
            if (darkBefore && !darkAfter) sumBefore += px, ++nBefore;
            if (darkAfter && !darkBefore) sumAfter += px, ++nAfter;
        }
    // More than 20 pixels shows that a line was drawn at all, and also keeps the divisions below
    // from dividing by zero.
    ASSERT_GT(nBefore, 20);
    ASSERT_GT(nAfter, 20);
    // z = x: the level 0.8 lies far to the right of the level 0.2.
    EXPECT_GT(sumAfter / nAfter - sumBefore / nBefore, 150);
}

TEST_F(ContourDialogTest, ACountChangeResizesTheGridAndApplyKeepsItsChange) {
    const double levels[2] = {0.3, 0.6};
    Diagram* d = Show(ContourDiagram(levels, 2));
    InContour(
        [&](ContourDialog& dlg) {
            // An active window, so that leaving the count field is a focus change.
            QApplication::setActiveWindow(dlg.Widget());
            QApplication::processEvents();
            TestDriver::TypeText(dlg, 2320, "5");
            // Typing a count does not finish the entry; the grid is resized when the focus leaves
            // the field, so another field is focused here.
            TestDriver::Focus(dlg, 2374);
            EXPECT_EQ(dlg.Grid()->TableRows(), 5);
            EXPECT_STREQ(dlg.Grid()->RowTitle(4), "5");
            // Apply writes the new count into the curve at once and leaves the dialog open, so the
            // curve is checked while the dialog is still running.
            TestDriver::Click(dlg, 1111);
            EXPECT_EQ(Int16(*CurvesOf(*d).CurveAt(0)->Contour(), kContourLevelCountOffset), 5);
            EXPECT_TRUE(dlg.IsWindowVisible());
            TestDriver::Click(dlg, win::IDOK);
        },
        win::IDOK);
    EXPECT_EQ(Int16(*CurvesOf(*d).CurveAt(0)->Contour(), kContourLevelCountOffset), 5);
    // Apply and the OK buttons of both dialogs add up to one entry, and undoing it returns to the
    // count 2 from before the Apply.
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    EXPECT_EQ(Int16(*CurvesOf(*w->Current()).CurveAt(0)->Contour(), kContourLevelCountOffset), 2);
}

TEST_F(ContourDialogTest, EscapeAfterAnApplyGivesBackTheLevelsTheDialogFound) {
    const double levels[2] = {0.3, 0.6};
    Diagram* d = Show(ContourDiagram(levels, 2));
    const ContourParams before = *CurvesOf(*d).CurveAt(0)->Contour();
    // The curve dialog is closed with OK here. The old levels must therefore come back through
    // Escape in the contour dialog, not through a cancel of the outer one.
    InContour([&](ContourDialog& dlg) {
        QApplication::setActiveWindow(dlg.Widget());
        QApplication::processEvents();
        TestDriver::TypeText(dlg, 2320, "5");
        TestDriver::Focus(dlg, 2374);
        TestDriver::Click(dlg, 1111);
        EXPECT_EQ(Int16(*CurvesOf(*d).CurveAt(0)->Contour(), kContourLevelCountOffset), 5);
        // The key goes to the widget that has the focus, as a real key press would. That needs the
        // active window set above, since otherwise there may be no focus widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    EXPECT_EQ(std::memcmp(&before, CurvesOf(*d).CurveAt(0)->Contour(), sizeof before), 0);
}

} // namespace
