// The layout of diagrams: projection, frame and plot rectangles, axis geometry and
// the conversions between page, normalised and data coordinates.
#include "plot/model/diagram.h"

#include "core/arrays/arry.h"
#include "plot/model/axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Builds small diagrams without curves or an output device, runs the layout and compares the
// stored geometry with values worked out by hand. Most tests follow one order: set the device
// scale, add axes, call ComputeLayout, then read rectangles and axis geometry, because those
// results depend on everything set before. Axes come from AddDefaultAxes, and the tests look them
// up again by kind and group. The later tests cover dragging an axis along the one it crosses, and
// growing rectangles.
constexpr double kA4 = 297.0 / 210.0;

// A diagram with the default axes of groups 0 and 1 of every kind it shows.
void AddDefaultAxes(Diagram& d, bool withSecondGroup) {
    // Group 0 is added completely before group 1. Flat diagrams take the plain descriptor, while
    // other types need the extended one, whose axes also have a place along a second crossing
    // axis.
    for (int32_t group = 0; group < (withSecondGroup ? 2 : 1); ++group)
        for (int32_t kind = 0; kind < d.KindsInUse(); ++kind) {
            if (d.diagramType == kDiagram2D) {
                AxisDesc desc;
                desc.InitDefaultName(kind, group);
                d.AddAxisFromDesc(desc);
            } else {
                AxisDescEx desc;
                desc.Init(kind, group);
                d.AddAxisFromDescEx(desc);
            }
        }
}

TEST(DiagramLayout, EmptyTwoDimensionalDiagram) {
    Diagram d(kDiagram2D);
    d.deviceScale = kA4;
    AddDefaultAxes(d, true);
    EXPECT_EQ(d.ProjectionSetup(), 0);
    d.ComputeLayout();
    // ComputeLayout clears the dirty flag, so the rectangles and axis geometry read below belong
    // to the current settings.
    EXPECT_EQ(d.layoutDirty, 0);
    DblRect f;
    d.FrameRect(f);
    EXPECT_DOUBLE_EQ(f.x0, 0.15);
    EXPECT_DOUBLE_EQ(f.y0, 0.15);
    EXPECT_DOUBLE_EQ(f.x1, 0.9);
    EXPECT_DOUBLE_EQ(f.y1, 0.9);
    const Axis* x = d.AxisAt(kAxisX, 0);
    const Axis* y = d.AxisAt(kAxisY, 0);
    const Axis* top = d.AxisAt(kAxisX, 1);
    const Axis* right = d.AxisAt(kAxisY, 1);
    ASSERT_TRUE(x && y && top && right);
    EXPECT_DOUBLE_EQ(x->axisLength, 0.75);
    EXPECT_DOUBLE_EQ(x->geometry.screenAngle, 0);
    // The expected value is pi/2 cut after 12 decimals. EXPECT_DOUBLE_EQ allows only a few units
    // in the last place, so std::numbers::pi / 2, about 9e-13 larger, would fail here.
    EXPECT_DOUBLE_EQ(y->geometry.screenAngle, 1.570796326794);
    // The X axis crosses the Y axis of its group at its position 0: along the
    // bottom; the upper one at position 1.
    EXPECT_DOUBLE_EQ(x->geometry.crossLength[0], 0.75);
    EXPECT_NEAR(x->geometry.x, 0.15, 1e-12);
    EXPECT_NEAR(x->geometry.y, 0.15, 1e-12);
    // The sign tells the two sides of the frame apart: -1 for the X axis at the bottom, 1 for the
    // axes of group 1 at the top and right.
    EXPECT_EQ(x->sideSign, -1);
    EXPECT_NEAR(top->geometry.x, 0.15, 1e-12);
    EXPECT_NEAR(top->geometry.y, 0.9, 1e-12);
    EXPECT_EQ(top->sideSign, 1);
    EXPECT_NEAR(y->geometry.x, 0.15, 1e-12);
    EXPECT_NEAR(y->geometry.y, 0.15, 1e-12);
    EXPECT_NEAR(right->geometry.x, 0.9, 1e-12);
    EXPECT_NEAR(right->geometry.y, 0.15, 1e-12);
    EXPECT_EQ(right->sideSign, 1);
}

TEST(DiagramLayout, EmptyThreeDimensionalDiagram) {
    Diagram d(kDiagram3D);
    d.deviceScale = kA4;
    AddDefaultAxes(d, false);
    const double theta = 40 * std::numbers::pi / 180;
    // The return value is the viewing angle itself; the angle corrected for the page aspect is
    // kept in projAngle. The device scale must therefore be set before this call.
    EXPECT_DOUBLE_EQ(d.ProjectionSetup(), theta);
    d.ComputeLayout();
    // 40 degrees seen on a page of A4 aspect: atan(tan 40 x 297/210).
    const double phi = std::atan(std::tan(theta) * kA4);
    EXPECT_NEAR(d.projAngle, phi, 1e-12);
    EXPECT_NEAR(phi * 180 / std::numbers::pi, 49.88, 0.01);
    // 0.3 is the length of the depth axis. Its page offset is added to the right and top edges of
    // the front face, which ends at 0.13 + 0.6 = 0.73 and 0.11 + 0.6 = 0.71.
    const double dx = std::cos(phi) * 0.3, dy = std::sin(phi) * 0.3;
    EXPECT_NEAR(d.depthDx, dx, 1e-12);
    EXPECT_NEAR(d.depthDy, dy, 1e-12);
    DblRect f;
    d.FrameRect(f);
    EXPECT_DOUBLE_EQ(f.x0, 0.13);
    EXPECT_DOUBLE_EQ(f.y0, 0.11);
    EXPECT_NEAR(f.x1, 0.73 + dx, 1e-12);
    EXPECT_NEAR(f.y1, 0.71 + dy, 1e-12);
    const Axis* x = d.AxisAt(kAxisX, 0);
    const Axis* y = d.AxisAt(kAxisY, 0);
    const Axis* z = d.AxisAt(kAxisZ, 0);
    ASSERT_TRUE(x && y && z);
    EXPECT_DOUBLE_EQ(x->axisLength, 0.6);
    EXPECT_DOUBLE_EQ(y->axisLength, 0.3);
    EXPECT_DOUBLE_EQ(z->axisLength, 0.6);
    EXPECT_NEAR(y->geometry.screenAngle, phi, 1e-12);
    EXPECT_NEAR(y->geometry.viewAngle, theta, 1e-12);
    // Each axis starts where its positions along the other two put it.
    for (const Axis* a : {x, y, z}) {
        // The sum starts at the front lower left corner and moves along each crossing axis by its
        // length times the position on it, so it holds for whatever default positions the axes
        // have.
        double px = 0.13, py = 0.11;
        for (int n = 0; n < 2; ++n) {
            const double along = n == 0 ? a->position : a->position2;
            px += a->geometry.crossLength[n] * along * std::cos(a->geometry.crossAngle[n]);
            py += a->geometry.crossLength[n] * along * std::sin(a->geometry.crossAngle[n]);
        }
        EXPECT_NEAR(a->geometry.x, px, 1e-12) << a->axisName;
        EXPECT_NEAR(a->geometry.y, py, 1e-12) << a->axisName;
    }
    // X crosses Y first, then Z.
    EXPECT_DOUBLE_EQ(x->geometry.crossLength[0], 0.3);
    EXPECT_DOUBLE_EQ(x->geometry.crossLength[1], 0.6);
}

TEST(DiagramLayout, ContourDiagramStandsItsDepthUp) {
    Diagram d(kDiagramContour);
    d.deviceScale = kA4;
    EXPECT_DOUBLE_EQ(d.ProjectionSetup(), 1.570796326794);
    EXPECT_DOUBLE_EQ(d.verticalLength, 1e-8);
    EXPECT_DOUBLE_EQ(d.refHeight, 2 * d.relDepth);
    // The angle is the shortened pi/2, so its cosine is tiny but not exactly zero; hence a
    // tolerance instead of equality.
    EXPECT_NEAR(d.depthDx, 0, 1e-12);
    EXPECT_NEAR(d.depthDy, 2 * d.relDepth, 1e-12);
}

TEST(DiagramLayout, NegativeDepthOffsetExtendsTheFrameLeftAndDown) {
    Diagram d(kDiagram3D);
    d.deviceScale = 1;
    d.SetViewAngle(-135);
    d.ComputeLayout();
    // The frame expectations below hold only when both offsets are negative: the offset then moves
    // the left and lower edges, and the right edge stays at 0.13 + 0.6.
    ASSERT_LT(d.depthDx, 0);
    ASSERT_LT(d.depthDy, 0);
    DblRect f;
    d.FrameRect(f);
    EXPECT_NEAR(f.x0, 0.13 + d.depthDx, 1e-12);
    EXPECT_NEAR(f.y0, 0.11 + d.depthDy, 1e-12);
    EXPECT_NEAR(f.x1, 0.73, 1e-12);
}

TEST(DiagramLayout, AxisWithoutCrossingAxisCrossesAtTheMiddle) {
    Diagram d(kDiagram2D);
    d.deviceScale = 1;
    AxisDesc desc;
    desc.InitDefaultName(kAxisX, 0);
    d.AddAxisFromDesc(desc);
    d.ComputeLayout();
    const Axis* x = d.AxisAt(kAxisX, 0);
    ASSERT_TRUE(x);
    // With no Y axis in the group, the crossing length is 0.5 instead of the 0.75 found when one
    // exists; the direction stays upright.
    EXPECT_DOUBLE_EQ(x->geometry.crossLength[0], 0.5);
    EXPECT_DOUBLE_EQ(x->geometry.crossAngle[0], 1.570796326794);
}

TEST(DiagramLayout, PlotRectAfterAChangeIsTheNewFrame) {
    Diagram d(kDiagram2D);
    d.deviceScale = 1;
    d.ComputeLayout();
    // Set by hand to differ from the frame, whose right edge is 0.9, so the result shows which
    // rectangle was returned.
    d.plotRect = DblRect{0.1, 0.1, 0.95, 0.95};
    DblRect r;
    EXPECT_TRUE(d.PlotRect(r));
    EXPECT_DOUBLE_EQ(r.x1, 0.95);
    d.SetSize(0.5, 0.4, 0);
    // Changing the size makes the stored plot rectangle stale. False reports this, and r receives
    // the new frame: 0.15 + 0.5 = 0.65 and 0.15 + 0.4 = 0.55.
    EXPECT_FALSE(d.PlotRect(r));
    EXPECT_DOUBLE_EQ(r.x1, 0.65);
    EXPECT_DOUBLE_EQ(r.y1, 0.55);
}

TEST(DiagramLayout, Conversions) {
    Diagram d(kDiagram2D);
    d.deviceScale = 1;
    AddDefaultAxes(d, false);
    d.ComputeLayout();
    double x = 0.525, y = 0.9;
    // Converts in place, relative to the frame: (0.525 - 0.15) / 0.75 = 0.5 and (0.9 - 0.15) /
    // 0.75 = 1. NormToPage below must lead back to the same point.
    d.PageToNorm(x, y);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 1);
    const double n[3] = {0.5, 1, 0};
    double page[2];
    d.NormToPage(n, page);
    EXPECT_DOUBLE_EQ(page[0], 0.525);
    EXPECT_DOUBLE_EQ(page[1], 0.9);
    // Page to data values through the axes of curve 0 (none: values unchanged).
    double v[3] = {0.525, 0.9, 0};
    d.PageToValues(0, v, false, nullptr);
    EXPECT_DOUBLE_EQ(v[0], 0.525);
}

TEST(AxisDrag, SnapsToTicksOfTheCrossingAxisOrToTwentiethsAndSixteenths) {
    Diagram d(kDiagram2D);
    d.deviceScale = 1;
    AddDefaultAxes(d, false);
    Axis* x = d.AxisAt(kAxisX, 0);
    Axis* y = d.AxisAt(kAxisY, 0);
    ASSERT_TRUE(x && y);
    y->SetRange(0, 1, 5); // ticks every 0.2
    // Tick fractions carry the tick list's own rounding (about 1e-9).
    x->DragCross(1, 0.23, 0.05);
    EXPECT_NEAR(x->position, 0.2, 1e-8);
    const double snapped = x->position;
    x->DragCross(1, 1e-7, 0.05); // too small to move
    EXPECT_EQ(x->position, snapped);
    x->DragCross(1, 0.01, 0); // no snapping
    EXPECT_DOUBLE_EQ(x->position, snapped + 0.01);
    // Without a scaled crossing axis: the nearer of 1/20 and 1/16 within half the
    // move (0.3 is 0.013 away, 0.3125 only 0.0005).
    y->SetScaleType(1, -1);
    x->position = 0.3;
    // The target is 0.313; 0.3125 is 5/16, while 0.3 is 6/20 and also the starting point.
    x->DragCross(1, 0.013, 0.1);
    EXPECT_NEAR(x->position, 0.3125, 1e-12);
}

TEST(DblRect, GrowsAndContains) {
    DblRect r;
    // A single point is a rectangle of zero size that still contains its own corner, so edges
    // count as inside.
    r.SetPoint(0.5, 0.5);
    EXPECT_TRUE(r.Contains(0.5, 0.5));
    r.IncludePoint(0.2, 0.7);
    r.Include(DblRect{0.4, 0.1, 0.6, 0.3});
    EXPECT_DOUBLE_EQ(r.x0, 0.2);
    EXPECT_DOUBLE_EQ(r.y0, 0.1);
    EXPECT_DOUBLE_EQ(r.Width(), 0.4);
    EXPECT_DOUBLE_EQ(r.Height(), 0.6);
    EXPECT_FALSE(r.Contains(0.61, 0.5));
}

TEST(DiagramLayout, BoundsWithTextsLabelsAndContourProjections) {
    Diagram d(kDiagram2D);
    d.deviceScale = 1;
    d.ComputeLayout();
    d.rectA = DblRect{0.1, 0.15, 0.9, 0.95};
    d.rectB = DblRect{0.15, 0.05, 0.92, 0.9};
    DblRect r = d.frameRect;
    // Bit 0x20 takes in rectA only: the lower edge stays at 0.15 although rectB reaches down to
    // 0.05.
    d.ExtendBounds(r, 0x20);
    EXPECT_DOUBLE_EQ(r.x0, 0.1);
    EXPECT_DOUBLE_EQ(r.y1, 0.95);
    EXPECT_DOUBLE_EQ(r.y0, 0.15);
    // Bit 0x08 adds rectB to the already grown r, so the bounds accumulate over the calls.
    d.ExtendBounds(r, 0x08);
    EXPECT_DOUBLE_EQ(r.y0, 0.05);
    EXPECT_DOUBLE_EQ(r.x1, 0.92);
}

} // namespace
