// The printable diagram window: flags, the log toggle, axis-fitting errors, the
// reset of the diagram and its copy into a plot window with proportional fonts.
#include "plotwin/diag_prn_win.h"

#include "notice_frame.h"

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "platform/testing/test_driver.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/plot_window.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A window whose 2-D diagram holds one curve from x 0.3 .. 9.7, y 1.3 .. 8.7.
struct Fixture {
    // Declared ahead of w, so the frame exists before its address goes to the window as parent.
    NoticeFrame frame;
    DiagPrnWin* w = nullptr;
    // Any type other than kDiagram2D also gets a z array of three values; a 2-D curve passes a
    // null z.
    Fixture(int32_t type = kDiagram2D) {
        frame.Create();
        w = new DiagPrnWin(&frame, "Daten");
        w->Create();
        // The reset comes before the curve is added, because it leaves a diagram without curves
        // and would drop it.
        w->ResetDiagram(type);
        Arry* x = Values({0.3, 5, 9.7});
        Arry* y = Values({1.3, 4, 8.7});
        Arry* z = type == kDiagram2D ? nullptr : Values({2.2, 3, 7.1});
        AddCurveFromArrays(w->Dgm(), x, y, z, 1, true, false);
    }
    // Ids 0 and 1 are the X and Y axes of the 2-D diagram. An id without an axis gives null, as id
    // 2 does there, so check before dereferencing.
    Axis* AxisOf(int32_t id) const { return AxesOf(w->Dgm()).AxisById(id); }
};

TEST(DiagPrnWin, ConstructionOwnsATwoDimensionalDiagram) {
    Fixture f;
    EXPECT_EQ(SettingsOf(f.w->Dgm()).diagramType, kDiagram2D);
    EXPECT_EQ(f.w->currentDiagram, &f.w->Dgm());
    EXPECT_EQ(f.w->Flags(), uint32_t(kPrnAutoLegend));
    EXPECT_TRUE(f.w->DrawingStopped()); // set-up stops drawing until content arrives
    EXPECT_EQ(f.w->sizeMode, 1);
    // Clearing answers the flags before, setting after the change.
    EXPECT_EQ(f.w->SetFlag(kPrnAxesFixed, true), uint32_t(kPrnAutoLegend | kPrnAxesFixed));
    EXPECT_EQ(f.w->SetFlag(kPrnAxesFixed, false), uint32_t(kPrnAutoLegend | kPrnAxesFixed));
    EXPECT_EQ(f.w->Flags(), uint32_t(kPrnAutoLegend));
    // A change record with bit 0x200 tells that the user set axis ranges.
    f.w->OnDiagramChanged(DiagramChangeRecord(0x109));
    // 0x109 is 0x100 + 0x8 + 0x1 and lacks bit 0x200, so the flag stays clear; 0x209 has the bit
    // and sets it.
    EXPECT_FALSE(f.w->Flags() & kPrnAxesFixed);
    f.w->OnDiagramChanged(DiagramChangeRecord(0x209));
    EXPECT_TRUE(f.w->Flags() & kPrnAxesFixed);
    // Both records are passed on to the parent, whether or not they change a flag.
    EXPECT_EQ(f.frame.notices, 2);
}

TEST(DiagPrnWin, LogToggleAndEnabler) {
    Fixture f;
    // A new window starts with drawing stopped, which would leave the command below disabled.
    f.w->SetDrawingStopped(false);
    EXPECT_EQ(f.w->AxisKind(kAxisY, -1), f.AxisOf(1)->ScaleTypeIndex());
    // The answer is 1 in both directions, so it does not tell which scale is now in use. The axis
    // does: scaleType goes above 2 and then back to exactly 2.
    EXPECT_EQ(f.w->ToggleLogAxis(3), 1);
    EXPECT_GT(f.AxisOf(1)->scaleType, 2);
    win::CommandEnabler ce;
    f.w->UpdateLogAxisCmd(ce, 3);
    EXPECT_TRUE(ce.enabled);
    EXPECT_EQ(ce.checked, 1);
    EXPECT_EQ(f.w->ToggleLogAxis(3), 1);
    EXPECT_EQ(f.AxisOf(1)->scaleType, 2);
    // No axis of that kind: disabled; a stopped drawing disables too.
    win::CommandEnabler none;
    f.w->UpdateLogAxisCmd(none, kAxisZ);
    EXPECT_FALSE(none.enabled);
    f.w->SetDrawingStopped(true);
    win::CommandEnabler stopped;
    f.w->UpdateLogAxisCmd(stopped, 3);
    EXPECT_FALSE(stopped.enabled);
    // With no Z axis in a 2-D diagram the answer is -2 and not a scale type index.
    EXPECT_EQ(f.w->AxisKind(kAxisZ, 0), -2);
}

TEST(DiagPrnWin, AxisFittingErrorIsShownAndStopsDrawing) {
    // The driver records the message boxes, and being declared first it outlives the window that
    // opens them.
    win::TestDriver driver;
    Fixture f;
    f.w->SetDrawingStopped(false);
    EXPECT_TRUE(f.w->FitAxes(true));
    EXPECT_TRUE(driver.Boxes().empty());
    // Complex Y values are what the fitting cannot handle; the real-valued curve of the fixture
    // has just passed without a box.
    auto* complexY = new Arry;
    complexY->Construct1D(kArryComplex, 2);
    AddCurveFromArrays(f.w->Dgm(), Values({1, 2}), complexY, nullptr, 1, true, false);
    EXPECT_FALSE(f.w->FitAxes(true));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, kAxisFitErrorCaption);
    EXPECT_TRUE(f.w->DrawingStopped());
    // Fitting a single axis meets the same curve, answers 0 and opens a second box, even though
    // drawing is already stopped.
    EXPECT_EQ(f.w->FitAxis(kAxisY, 0, 2), 0);
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

TEST(DiagPrnWin, ResetDiagramKeepsTheLegend) {
    Fixture f;
    SetLegendPosition(f.w->Dgm(), 0.33, 0.44, 0);
    f.w->ResetDiagram(kDiagramContour);
    EXPECT_EQ(SettingsOf(f.w->Dgm()).diagramType, kDiagramContour);
    EXPECT_EQ(CurvesOf(f.w->Dgm()).curveCount, 0);
    EXPECT_EQ(SettingsOf(f.w->Dgm()).legendX, 0.33);
    EXPECT_EQ(SettingsOf(f.w->Dgm()).legendY, 0.44);
    // The contour diagram has an axis with id 2; after the change back to 2-D the same lookup
    // gives null.
    ASSERT_TRUE(f.AxisOf(2));
    EXPECT_EQ(f.AxisOf(1)->position2, 0);
    EXPECT_EQ(f.AxisOf(2)->labelTitleGap, 0.3);
    f.w->ResetDiagram(kDiagram2D);
    EXPECT_EQ(f.AxisOf(1)->labelTitleGap, 0.3);
    EXPECT_EQ(SettingsOf(f.w->Dgm()).titleGap, 0.1);
    EXPECT_EQ(f.AxisOf(2), nullptr);
}

TEST(DiagPrnWin, ToggledFlagsAndTheirChecks) {
    Fixture f;
    win::CommandEnabler a, b, c;
    f.w->CheckAutoLayout(a);
    // The check is the inverse of the fixed layout: it is on in a new window, and toggling the
    // fixed layout clears it.
    EXPECT_EQ(a.checked, 1);
    f.w->ToggleFixedLayout();
    f.w->ToggleAxesFixed();
    f.w->ToggleExactLimits();
    f.w->CheckAutoLayout(a);
    f.w->CheckAxesFixed(b);
    f.w->CheckExactLimits(c);
    EXPECT_EQ(a.checked, 0);
    EXPECT_EQ(b.checked, 1);
    EXPECT_EQ(c.checked, 1);
    // Exact limits refit the axes to the data without rounding.
    EXPECT_NEAR(f.AxisOf(0)->rangeMin, 0.3, 1e-9);
}

TEST(DiagPrnWin, CopyIntoAPlotKeepsFontsProportional) {
    Fixture f;
    PlotWindow plot(nullptr, "Plot");
    // The base fonts differ by 240 to 120, yet the relative font size of the copy stays 1.
    f.w->baseFont.lfHeight = 240;
    plot.baseFont.lfHeight = 120;
    SettingsOf(f.w->Dgm()).relFontSize = 1;
    SetDiagramOrigin(f.w->Dgm(), 0.2, 0.3);
    Diagram* copy = f.w->CopyToPlotDiagram(&plot, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(plot.page.Count(), 1);
    EXPECT_EQ(plot.Current(), copy);
    // The origin is not taken over as it is: 0.3 becomes 0.5 x 0.3 + 0.025 = 0.175.
    EXPECT_NEAR(SettingsOf(*copy).originY, 0.5 * 0.3 + 0.025, 1e-12);
    EXPECT_EQ(SettingsOf(*copy).relFontSize, 1);
    EXPECT_EQ(CurvesOf(*copy).curveCount, 1);
    EXPECT_EQ(f.w->CopyToPlotDiagram(nullptr, true), nullptr);
}

TEST(WindowPositions, PackedAndKeptOnTheScreen) {
    int32_t packed = 0;
    EXPECT_FALSE(GetWindowPosition(packed, nullptr, nullptr));
    // A failed query still writes its result: the 0 from above is replaced by the mark for a
    // closed window.
    EXPECT_EQ(packed, kClosedPosition);
    struct Case {
        win::POINT in;
        win::POINT out;
    };
    // A window 400 wide on a 1000 x 800 screen: at least 50 pixels stay visible.
    for (const Case& c :
         {Case{{-390, 10}, {-350, 10}}, Case{{980, 10}, {950, 10}}, Case{{100, -5}, {100, 0}},
          Case{{100, 900}, {100, 776}}, Case{{-300, 300}, {-300, 300}}}) {
        // At x = -390 the right edge is at 10, so the window moves to -350, where 50 pixels show.
        // On the right the limit is 1000 - 50 = 950, at the bottom 800 - 24 = 776. At -300 there
        // are 100 pixels visible and nothing moves.
        const win::POINT p = KeepOnScreen(c.in, 400, 1000, 800, 24);
        EXPECT_EQ(p.x, c.out.x) << c.in.x;
        EXPECT_EQ(p.y, c.out.y) << c.in.y;
    }
}

} // namespace
