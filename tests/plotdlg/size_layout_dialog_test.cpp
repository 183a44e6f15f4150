// The size and layout dialog on a real plot window: the menu command opens it,
// fields are typed and buttons clicked, and the diagram records, the undo list
// and the proposals of the fitting are checked.
#include "plotdlg/size_layout_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/input_dialogs.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using win::TestDriver;

constexpr uint32_t kSizeCommand = 6900;

// Builds a one-curve flat diagram whose plot rectangle is given as fractions of the page. Frame
// and shadow are switched off so that they add nothing to the rectangle the fitting starts from.
// The tests hand the result to Show.
Diagram* Flat(double x, double y, double w, double h) {
    Diagram* d = NewFlatDiagram();
    AddCurveFromArrays(*d, Values({0, 1, 2}), Values({0, 1, 4}), nullptr, 1, true, false);
    SettingsOf(*d).originX = x;
    SettingsOf(*d).originY = y;
    SettingsOf(*d).relWidth = w;
    SettingsOf(*d).relHeight = h;
    SettingsOf(*d).frameShown = 0;
    SettingsOf(*d).shadowWidth = 0;
    LayoutOf(*d).layoutDirty = 1;
    return d;
}

class SizeLayoutTest : public PlotDialogTest {
protected:
    void SetUp() override {
        PlotDialogTest::SetUp();
        // The paper size turns margins in millimetres into page fractions: 15 mm is 15/300 = 0.05
        // across and 15/200 = 0.075 upwards. Unequal sides make a swap of the two directions
        // visible.
        w->paperWidth = 300;
        w->paperHeight = 200;
        // The margin is shared state outside the diagram and outlives a test; the test of filling
        // the plot area leaves 15 in it. Resetting it here keeps the tests independent of their
        // order.
        CurrentArrangeValues().margin = 0;
    }
    // Hides the fixture's template of the same name and fixes the dialog type and command, so the
    // tests only supply what happens while the dialog is open.
    void Open(std::function<void(LageDialog&)> act) {
        PlotDialogTest::Open<LageDialog>(kSizeCommand, std::move(act));
    }
    // The next margin question is answered with `margin`.
    void AnswerMargin(const char* margin) {
        // This only queues the answer. It must be called before the click that starts the fitting,
        // because the question is asked inside that click.
        driver.OnNextModal([margin](win::Window& input) {
            auto* dlg = dynamic_cast<DblInputDialog*>(&input);
            ASSERT_NE(dlg, nullptr);
            TestDriver::TypeText(*dlg, dlg->Field()->GetId(), margin);
            TestDriver::Click(*dlg, win::IDOK);
        });
    }
};

TEST_F(SizeLayoutTest, OkStoresTheFieldsAsOneUndoStep) {
    Diagram* d = Show(Flat(0.1, 0.2, 0.5, 0.4));
    const RecordBytes before = Records(*d);
    // The mask limits the comparison to the bits 0x01, 0x02, 0x04 and 0x20. The start value is
    // remembered because the click on 1471 toggles a bit, so the later check with ^ 0x02 holds
    // whether the legend was enclosed before or not.
    const int enclosed = SettingsOf(*d).frameIncludes & 0x27;
    std::string caption;
    Open([&](LageDialog& dlg) {
        caption = dlg.GetWindowText();
        EXPECT_EQ(FieldNumber(dlg, 1454), 0.1);
        TestDriver::TypeText(dlg, 1454, "0.25");
        TestDriver::TypeText(dlg, 1453, "0.3");
        TestDriver::TypeText(dlg, 1452, "0");
        TestDriver::TypeText(dlg, 1451, "0.6");
        TestDriver::Click(dlg, 1458);
        TestDriver::TypeText(dlg, 1459, "15");
        TestDriver::Click(dlg, 1471); // the frame encloses the legend
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(caption, "Größe und Layout - Plot");
    EXPECT_EQ(SettingsOf(*d).originX, 0.25);
    EXPECT_EQ(SettingsOf(*d).originY, 0.3);
    EXPECT_EQ(SettingsOf(*d).relWidth, 1e-8); // a width of 0 is stored as the smallest one
    EXPECT_EQ(SettingsOf(*d).relHeight, 0.6);
    EXPECT_EQ(SettingsOf(*d).frameShown, 1);
    EXPECT_EQ(SettingsOf(*d).shadowWidth, 15);
    EXPECT_EQ(SettingsOf(*d).frameIncludes & 0x27, enclosed ^ 0x02);
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    // The diagram is fetched again through Current() after the undo, so the comparison does not
    // rely on d still being the object in the window.
    EXPECT_EQ(Records(*w->Current()), before);
}

TEST_F(SizeLayoutTest, CancelLeavesTheDiagramAndAddsNoUndoStep) {
    Diagram* d = Show(Flat(0.1, 0.2, 0.5, 0.4));
    const RecordBytes before = Records(*d);
    Open([&](LageDialog& dlg) {
        TestDriver::TypeText(dlg, 1454, "0.7");
        // The switch to the 3-D layout is included because Ok would convert the diagram; Cancel
        // has to drop that along with the typed number.
        TestDriver::Click(dlg, 1477);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(Records(*d), before);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(SizeLayoutTest, AnInvalidHeightKeepsTheDialogOpen) {
    Diagram* d = Show(Flat(0.1, 0.2, 0.5, 0.4));
    Open([&](LageDialog& dlg) {
        // The origin 0.7 is valid, only the height of 0 is not. That the origin is still 0.1 after
        // Ok shows that a refused input stores nothing, not even the good fields. A width of 0, in
        // contrast, is accepted and raised to 1e-8.
        TestDriver::TypeText(dlg, 1454, "0.7");
        TestDriver::TypeText(dlg, 1451, "0");
        TestDriver::Click(dlg, win::IDOK);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(SettingsOf(*d).originX, 0.1);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(SettingsOf(*d).relHeight, 0.4);
}

TEST_F(SizeLayoutTest, ThreeDLayoutConvertsTheDiagramAndShowsTheSpaceAxis) {
    Diagram* d = Show(Flat(0.1, 0.2, 0.5, 0.4));
    Open([&](LageDialog& dlg) {
        // The angle field has three states: hidden in the flat layout, visible and enabled in 3-D,
        // visible but disabled for a contour plot.
        EXPECT_FALSE(dlg.GetDlgItem(1455)->IsWindowVisible());
        TestDriver::Click(dlg, 1477);
        EXPECT_TRUE(dlg.GetDlgItem(1455)->IsWindowVisible());
        EXPECT_TRUE(dlg.GetDlgItem(1456)->IsWindowEnabled());
        TestDriver::TypeText(dlg, 1455, "40");
        TestDriver::TypeText(dlg, 1456, "0.3");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagram3D);
    EXPECT_NE(AxesOf(*d).AxisAt(2, 0), nullptr); // the conversion added the Z axis
    EXPECT_NEAR(SettingsOf(*d).viewAngle, 40, 1e-9);
    EXPECT_EQ(SettingsOf(*d).relDepth, 0.3);
}

TEST_F(SizeLayoutTest, ContourLayoutShowsTheAngleDisabled) {
    Show(Flat(0.1, 0.2, 0.5, 0.4));
    Open([&](LageDialog& dlg) {
        TestDriver::Click(dlg, 1478);
        EXPECT_TRUE(dlg.GetDlgItem(1455)->IsWindowVisible());
        EXPECT_FALSE(dlg.GetDlgItem(1455)->IsWindowEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(1456)->IsWindowEnabled());
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

TEST(FitIntoPage, ProposalsForTheLayouts) {
    FitInput flat;
    flat.type = kDiagram2D;
    flat.x = 0.2, flat.y = 0.3, flat.width = 0.4, flat.height = 0.3;
    flat.px0 = 0.15, flat.py0 = 0.25, flat.px1 = 0.65, flat.py1 = 0.7;
    // Margins 0.05: the plot grows to 0.05 .. 0.95 on both axes.
    FitProposal p = ComputeFit(flat, 0.05, 0.05);
    // The outer rectangle is 0.5 wide and 0.45 high, and 0.9 is free between the margins, so the
    // growth is 0.4 across and 0.45 upwards. The origin moves with the outer edge: 0.2 - (0.15 -
    // 0.05) = 0.1 and 0.3 - (0.25 - 0.05) = 0.1.
    EXPECT_NEAR(p.x, 0.1, 1e-12);
    EXPECT_NEAR(p.y, 0.1, 1e-12);
    EXPECT_NEAR(p.width, 0.4 + 0.4, 1e-12);
    EXPECT_NEAR(p.height, 0.3 + 0.45, 1e-12);
    // Touching the margins already: the present position and size.
    FitInput touching = flat;
    touching.px0 = 0.05, touching.py0 = 0.05, touching.px1 = 0.95, touching.py1 = 0.95;
    p = ComputeFit(touching, 0.05, 0.05);
    EXPECT_NEAR(p.x, 0.2, 1e-12);
    EXPECT_NEAR(p.width, 0.4, 1e-12);
    EXPECT_NEAR(p.height, 0.3, 1e-12);
    // A contour plot grows through its depth, half the vertical growth.
    FitInput contour = flat;
    contour.type = kDiagramContour;
    contour.depth = 0.2;
    p = ComputeFit(contour, 0.05, 0.05);
    EXPECT_NEAR(p.height, 0.3, 1e-12);
    EXPECT_NEAR(p.depth, 0.2 + 0.45 / 2, 1e-12);
    // 3-D with a depth axis to the upper right: width and depth share the growth.
    FitInput space = flat;
    space.type = kDiagram3D;
    space.depth = 0.2;
    space.ex = 0.1, space.ey = 0.1, space.projX = 0.5, space.projY = 0.5;
    p = ComputeFit(space, 0.05, 0.05);
    // With f = 0.8 the width takes 0.32 of the growth of 0.4 and becomes 0.72. The remaining 0.08
    // divided by projX = 0.5 gives add = 0.16, so the depth becomes 0.36. The deeper axis also
    // rises by 0.5 * 0.16 = 0.08, which the height gives up: 0.3 + 0.45 - 0.08 = 0.67.
    const double f = 0.4 / 0.5, add = (1 - f) * 0.4 / 0.5;
    EXPECT_NEAR(p.width, 0.4 + 0.4 * f, 1e-12);
    EXPECT_NEAR(p.depth, 0.2 + add, 1e-12);
    EXPECT_NEAR(p.height, 0.3 + 0.45 - 0.5 * add, 1e-12);
    // A vertical depth axis only takes its share of the height.
    space.ex = 0;
    space.ey = 0.3;
    p = ComputeFit(space, 0.05, 0.05);
    // The vertical growth of 0.45 is split in halves of 0.225, giving a depth of 0.425 and a
    // height of 0.525.
    EXPECT_NEAR(p.depth, 0.2 + 0.5 * 0.45, 1e-12);
    EXPECT_NEAR(p.height, 0.3 + 0.45 * 0.5, 1e-12);
}

TEST_F(SizeLayoutTest, FillingThePlotAreaProposesAndTheMarginIsShared) {
    Diagram* d = Show(Flat(0, 0, 1, 1));
    Open([&](LageDialog& dlg) {
        AnswerMargin("15");
        TestDriver::Click(dlg, 1465);
        // The frame of the dirty layout is the plot rectangle: 15 mm of 300 and
        // of 200 on each side.
        EXPECT_NEAR(FieldNumber(dlg, 1454), 0.05, 1e-6);
        EXPECT_NEAR(FieldNumber(dlg, 1453), 0.075, 1e-6);
        // The margin is taken off on both sides: 1 - 2 * 0.05 = 0.9 for the width and 1 - 2 *
        // 0.075 = 0.85 for the height.
        EXPECT_NEAR(FieldNumber(dlg, 1452), 0.9, 1e-6);
        EXPECT_NEAR(FieldNumber(dlg, 1451), 0.85, 1e-6);
        // Nothing is stored before Ok.
        EXPECT_EQ(SettingsOf(*d).originX, 0);
        // Cancel drops the proposed rectangle, but the margin stays, as it is kept in the arrange
        // values and not in the diagram.
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(SettingsOf(*d).relWidth, 1);
    // The arrangement input offers the same margin.
    EXPECT_EQ(CurrentArrangeValues().margin, 15);
}

TEST_F(SizeLayoutTest, AChangedAngleAsksAndNoFitsTheStoredLayout) {
    Diagram* d = Show(Flat(0, 0, 1, 1));
    SetDiagramType(*d, kDiagram3D, false);
    SetViewAngle(*d, 30);
    // The angle is read back instead of being taken as 30, so the later comparison does not depend
    // on how SetViewAngle stores it.
    const double angle = SettingsOf(*d).viewAngle;
    Open([&](LageDialog& dlg) {
        TestDriver::TypeText(dlg, 1455, "50");
        // Both answers are queued before the one click that uses them: first the box about the
        // changed layout, then the margin question.
        driver.AnswerNextBox(win::IDNO);
        AnswerMargin("0");
        TestDriver::Click(dlg, 1465);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Soll das geänderte Layout als Grundlage für die Anpassung übernommen werden?");
        EXPECT_EQ(driver.Boxes()[0].caption, "Diagramm in den Plotbereich einpassen");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(SettingsOf(*d).viewAngle, angle);
    // Cancel at the question stops before the margin is asked.
    Open([&](LageDialog& dlg) {
        TestDriver::TypeText(dlg, 1455, "50");
        // No margin answer is queued in this run, because the fitting has to end at the box.
        driver.AnswerNextBox(win::IDCANCEL);
        TestDriver::Click(dlg, 1465);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

TEST_F(SizeLayoutTest, RestoreAndTwoDiagramsGiveTwoUndoSteps) {
    // The origins 0.1 and 0.5 differ, so the number in field 1454 tells which diagram the dialog
    // is showing.
    Diagram* first = Flat(0.1, 0.2, 0.5, 0.4);
    Diagram* second = Flat(0.5, 0.5, 0.3, 0.3);
    Show(first);
    Show(second);
    ASSERT_TRUE(w->SelectDiagram(1, -1));
    Open([&](LageDialog& dlg) {
        EXPECT_TRUE(dlg.Box()->IsWindowEnabled());
        EXPECT_EQ(FieldNumber(dlg, 1454), 0.5); // the current diagram, the second
        TestDriver::TypeText(dlg, 1454, "0.9");
        // Restore brings back the stored values of the shown diagram, so the typed 0.9 becomes 0.5
        // again.
        TestDriver::Click(dlg, 1115);
        EXPECT_EQ(FieldNumber(dlg, 1454), 0.5);
        TestDriver::TypeText(dlg, 1454, "0.6");
        TestDriver::Focus(dlg, 1466);
        auto* combo = qobject_cast<QComboBox*>(dlg.Box()->Widget());
        ASSERT_NE(combo, nullptr);
        // Key up moves the list from the second diagram to the first. The 0.6 typed before is not
        // stored yet; the dialog has to keep it for the second diagram until Ok.
        QTest::keyClick(combo, Qt::Key_Up);
        EXPECT_EQ(FieldNumber(dlg, 1454), 0.1);
        TestDriver::TypeText(dlg, 1454, "0.15");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(SettingsOf(*second).originX, 0.6);
    EXPECT_EQ(SettingsOf(*first).originX, 0.15);
    // One Ok stores both diagrams, yet each changed diagram gets its own undo step.
    EXPECT_EQ(w->undoList.Count(), 2);
}

} // namespace
