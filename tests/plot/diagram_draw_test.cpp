// The drawing driver, the axis pass and the legend on a recording device.
#include "plot/draw/rich_text.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "core/errors/any_error.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/tick_list.h"
#include "scaled_device.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<int32_t> gPainted;
int32_t gFailAt = -1;

void CountingPainter(Diagram& d, Curve& c, int32_t) {
    const int32_t index = d.IndexOfCurve(&c);
    gPainted.push_back(index);
    if (index == gFailAt) throw AnyError("Kaputt");
}

// A 2-D diagram with X and Y axes, a title and `curves` curves.
struct DrawFixture {
    ScaledDevice dev;
    Diagram d{kDiagram2D};
    explicit DrawFixture(int32_t curves = 2, int32_t type = kDiagram2D) : d(type) {
        for (int32_t kind = 0; kind < d.KindsInUse(); ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            if (type == kDiagram2D) desc.SetDescPositions(0, 0);
            d.AddAxisFromDescEx(desc);
        }
        std::strcpy(d.title, "Titel");
        for (int32_t k = 0; k < curves; ++k) {
            Curve* c = d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, 1, true, false);
            c->colorIndex = int16_t(k + 2);
            std::strcpy(c->name, "Kurve");
        }
        gPainted.clear();
        gFailAt = -1;
        Diagram::SetCurvePainter(kDiagram2D, &CountingPainter);
    }
    ~DrawFixture() { Diagram::SetCurvePainter(kDiagram2D, nullptr); }
    bool Wrote(const std::string& text) const {
        for (const auto& c : dev.CallsStartingWith("Text \""))
            if (c.find("\"" + text + "\"") != std::string::npos) return true;
        return false;
    }
};

TEST(DiagramDraw, CurvesFromTheLastToTheFirst) {
    DrawFixture f(3);
    EXPECT_EQ(f.d.Draw(&f.dev, 0, 0).Severity(), 0);
    EXPECT_EQ(gPainted, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_TRUE(f.Wrote("Titel"));
    EXPECT_GT(f.d.plotRect.Width(), f.d.relWidth); // grown by labels and titles
}

TEST(DiagramDraw, NumberMinusOneDrawsAxesWithoutCurves) {
    DrawFixture f(2);
    f.d.Draw(&f.dev, -1, 0);
    EXPECT_TRUE(gPainted.empty());
    EXPECT_FALSE(f.dev.CallsStartingWith("LineTo").empty());
    EXPECT_TRUE(f.Wrote("Titel"));
}

TEST(DiagramDraw, AFailingCurveStopsTheDrawing) {
    DrawFixture f(3);
    f.d.legendShown = 1;
    std::strcpy(f.d.caption, "Unterschrift");
    gFailAt = 1;
    const DrawStatus& s = f.d.Draw(&f.dev, 0, 0);
    EXPECT_EQ(s.Severity(), 3);
    EXPECT_EQ(s.Code(), 610);
    EXPECT_STREQ(s.Text(), "Kaputt beim Zeichnen von Kurve 2");
    EXPECT_EQ(gPainted, (std::vector<int32_t>{2, 1}));
    // The pass in front (title and caption) and the legend are skipped.
    EXPECT_FALSE(f.Wrote("Unterschrift"));
    EXPECT_FALSE(f.Wrote("Kurve"));
}

TEST(DiagramDraw, MissingCurve) {
    DrawFixture f(1);
    f.d.PrepareOutput(&f.dev);
    const DrawStatus& s = f.d.DrawCurve(5, 0);
    EXPECT_EQ(s.Code(), 410);
    EXPECT_STREQ(s.Text(), "Kurve nicht vorhanden beim Zugriff auf Kurve 6");
}

TEST(DiagramDraw, PlaceholderWithItsNumber) {
    DrawFixture f(2);
    f.d.Draw(&f.dev, 3, 0);
    EXPECT_TRUE(gPainted.empty());
    EXPECT_TRUE(f.Wrote(" Diagramm 3"));
    EXPECT_FALSE(f.Wrote("Titel")); // measured with output off, not drawn
    // A second drawing reuses the plot rectangle and outlines it in palette colour 1.
    f.dev.calls.clear();
    f.d.Draw(&f.dev, 4, 0);
    EXPECT_TRUE(f.Wrote(" Diagramm 4"));
    EXPECT_EQ(f.dev.CallsStartingWith("LineTo").size(), 4u);
}

TEST(DiagramDraw, ArrowHead) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    f.dev.calls.clear();
    EXPECT_FALSE(f.d.DrawArrow(0.5, 0.5, 0, 0, 100, 1));
    EXPECT_TRUE(f.d.DrawArrow(0.2, 0.5, 0.3, 0, 100, 3));
    ASSERT_EQ(f.dev.calls.size(), 3u);
    EXPECT_EQ(f.dev.calls[0], "MoveTo 200 500");
    EXPECT_EQ(f.dev.calls[1], "LineTo 500 500");
    EXPECT_EQ(f.dev.calls[2].rfind("Polygon", 0), 0u);
    EXPECT_NE(f.dev.calls[2].find("500 500"), std::string::npos); // the tip
}

TEST(AxisDraw, PassSelectionByDiagramType) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    Axis* x = f.d.AxisAt(kAxisX, 0);
    EXPECT_TRUE(x->Draw(-1, 0));
    EXPECT_FALSE(x->Draw(1, 0));
    DrawFixture c(0, kDiagramContour);
    c.d.PrepareOutput(&c.dev);
    Axis* cx = c.d.AxisAt(kAxisX, 0);
    EXPECT_FALSE(cx->Draw(-1, 0));
    EXPECT_TRUE(cx->Draw(1, 0));
    // The Z axis of a contour diagram is never drawn.
    c.dev.calls.clear();
    Axis* cz = c.d.AxisAt(kAxisZ, 0);
    ASSERT_TRUE(cz);
    std::strcpy(cz->title, "Z-Titel");
    c.d.DrawAxes(1);
    EXPECT_TRUE(c.dev.CallsStartingWith("Text \"Z-Titel").empty());
}

TEST(AxisDraw, TinyAxisDrawsNothing) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    Axis* x = f.d.AxisAt(kAxisX, 0);
    x->Draw(-1, 0);
    EXPECT_GT(x->axisRect.Width(), 0);
    x->axisLength = 1e-9;
    f.dev.calls.clear();
    EXPECT_FALSE(x->Draw(-1, 0));
    EXPECT_EQ(x->axisRect.Width(), 0);
    EXPECT_EQ(x->labelRect.Width(), 0);
    EXPECT_TRUE(f.dev.CallsStartingWith("LineTo").empty());
}

TEST(AxisDraw, DottedGridEveryHundredth) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    Axis* x = f.d.AxisAt(kAxisX, 0);
    f.dev.calls.clear();
    f.d.output->MoveTo(0.5, 0.1, false);
    x->DrawGridLine(0.5, 1.5707963267948966, -0.01);
    // 100 dots of 0.002 up a line of 0.5 page units: short strokes only.
    const auto lines = f.dev.CallsStartingWith("LineTo");
    EXPECT_NEAR(double(lines.size()), 100, 1);
    f.dev.calls.clear();
    f.d.output->MoveTo(0.5, 0.1, false);
    x->DrawGridLine(0.5, 1.5707963267948966, 1);
    EXPECT_EQ(f.dev.CallsStartingWith("LineTo"), std::vector<std::string>{"LineTo 500 400"});
}

TEST(AxisDraw, MajorOnlyGridSkipsMinorTicks) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    Axis* x = f.d.AxisAt(kAxisX, 0);
    x->SetRange(0, 10, 0);
    TickList ticks;
    x->MakeTicks(ticks, false);
    int32_t labelled = 0;
    for (int32_t i = 0; i < ticks.Count(); ++i)
        labelled += ticks.IsLabelled(i) ? 1 : 0;
    ASSERT_LT(labelled, ticks.Count());
    x->gridSegment = 1;
    f.dev.calls.clear();
    x->DrawGrid(ticks, 0);
    EXPECT_EQ(int32_t(f.dev.CallsStartingWith("LineTo").size()), ticks.Count());
    x->tickFlags |= 0x04; // the grid at labelled ticks only
    f.dev.calls.clear();
    x->DrawGrid(ticks, 0);
    EXPECT_EQ(int32_t(f.dev.CallsStartingWith("LineTo").size()), labelled);
}

TEST(AxisDraw, HalfOutsideTicksAreCentred) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    Axis* x = f.d.AxisAt(kAxisX, 0);
    x->tickOutside = 0.5;
    TickList ticks;
    ticks.Reset(1);
    ticks.Push(0.5, true, false);
    f.dev.calls.clear();
    x->DrawTicks(ticks, 0);
    ASSERT_EQ(f.dev.calls.size(), 2u);
    int x0, y0, x1, y1;
    std::sscanf(f.dev.calls[0].c_str(), "MoveTo %d %d", &x0, &y0);
    std::sscanf(f.dev.calls[1].c_str(), "LineTo %d %d", &x1, &y1);
    const win::POINT axis = f.dev.Map(x->geometry.x, x->geometry.y);
    EXPECT_EQ(x0, x1);
    EXPECT_NEAR(y0 + y1, 2 * axis.y, 1);
    EXPECT_NE(y0, y1);
}

TEST(AxisDraw, EmptyTitleAndCaptionClearTheirRectangles) {
    DrawFixture f(0);
    std::strcpy(f.d.caption, "Unterschrift");
    f.d.Draw(&f.dev, 0, 0);
    EXPECT_GT(f.d.titleRect.Width(), 0);
    EXPECT_GT(f.d.captionRect.Width(), 0);
    f.d.title[0] = f.d.caption[0] = 0;
    f.d.Draw(&f.dev, 0, 0);
    EXPECT_EQ(f.d.titleRect.Width(), 0);
    EXPECT_EQ(f.d.captionRect.Width(), 0);
}

// The expression context of a curve: the curve's arrays as X, Y and Z.
double gEvaluated = -1;
bool gContextDuringPaint = false;

void EvaluatingPainter(Diagram& d, Curve&, int32_t) {
    gContextDuringPaint = d.exprContext != nullptr;
    double v = -1;
    const char* error = EvalScalarExpression("ARRSUM(X) * 100 + ARRSUM(Y) + 1",
                                             static_cast<DataSetAccess*>(d.exprContext), &v, 0);
    gEvaluated = error ? -2 : v;
    if (error) ADD_FAILURE() << error;
    if (v == 1011) throw AnyError("Kaputt");
}

TEST(DiagramDraw, CurveExpressionsSeeTheCurveArrays) {
    DrawFixture f(0);
    f.d.AddCurveFromArrays(Ramp(4), Ramp(4), nullptr, 1, true, false);
    Diagram::SetCurvePainter(kDiagram2D, &EvaluatingPainter);
    f.d.PrepareOutput(&f.dev);
    EXPECT_EQ(f.d.DrawCurve(0, 0).Severity(), 0);
    EXPECT_TRUE(gContextDuringPaint);
    EXPECT_EQ(gEvaluated, 607);
    EXPECT_EQ(f.d.exprContext, nullptr);
    // A painter that fails leaves no context behind either.
    f.d.AddCurveFromArrays(Ramp(5), Ramp(5), nullptr, 1, true, false);
    EXPECT_EQ(f.d.DrawCurve(1, 0).Code(), 610);
    EXPECT_EQ(gEvaluated, 1011);
    EXPECT_EQ(f.d.exprContext, nullptr);
}

TEST(DiagramDraw, OldCurveRecordsGetTheOutputsColours) {
    DrawFixture f(1);
    Curve* c = f.d.firstCurve;
    c->recordVersion = 5;
    c->oldBottomColorIndex = 2;
    c->oldTopColorIndex = 3;
    c->oldBorderColorIndex = 4;
    c->oldUnderSideColorIndex = 0;
    c->symbolSize = 100;
    f.d.oldSymbolScale = 1.5;
    f.d.Draw(&f.dev, 0, 0);
    EXPECT_EQ(c->recordVersion, kCurveRecordVersion);
    EXPECT_EQ(c->bottomColor, f.dev.PaletteColor(2));
    EXPECT_EQ(c->topColor, f.dev.PaletteColor(3));
    EXPECT_EQ(c->lowerLimitColor, f.dev.PaletteColor(2));
    EXPECT_EQ(c->upperLimitColor, f.dev.PaletteColor(3));
    EXPECT_EQ(c->borderColor, f.dev.PaletteColor(4));
    EXPECT_EQ(c->underSideLineColor, f.dev.PaletteColor(0));
    EXPECT_EQ(c->symbolSize, 150);
    // Once upgraded, a second drawing changes nothing.
    f.d.Draw(&f.dev, 0, 0);
    EXPECT_EQ(c->symbolSize, 150);
}

// The right edge in pixels of the filled frame (background 0x123456) and of the
// colour reference bar of a drawing with `includes` as frameIncludes.
std::pair<int, int> FrameAndBar(uint16_t includes) {
    DrawFixture f(1);
    Curve* c = f.d.firstCurve;
    c->symbolType = 4;
    c->symbolSize = 100;
    c->SetColorCoding(kCodeSymbols, 0, 0x0000FF, 0xFF0000, 0, 0);
    c->colorRefX = 1.1;
    EXPECT_TRUE(c->IsColorCoded());
    f.d.backgroundColor = 0x123456; // a frame of its own, filled
    f.d.frameIncludes = includes;
    f.d.Draw(&f.dev, 0, 0);
    DblRect bar;
    f.d.ColourBarRect(*c, bar);
    int frame = -1;
    bool background = false;
    for (const auto& call : f.dev.calls) {
        if (call.rfind("Brush ", 0) == 0) background = call == "Brush 1193046";
        int l, t, r, b;
        if (frame < 0 && background &&
            std::sscanf(call.c_str(), "FillRect %d %d %d %d", &l, &t, &r, &b) == 4)
            frame = r;
    }
    return {frame, f.dev.Map(bar.x1, bar.y0).x};
}

TEST(DiagramDraw, ColourReferencesMeasuredWhenTheFrameHoldsThem) {
    const auto [outside, bar] = FrameAndBar(0);
    ASSERT_GT(outside, 0);
    EXPECT_LT(outside, bar);
    // With the colour references in the frame, the bar and its labels are inside.
    const auto [inside, bar2] = FrameAndBar(0x04);
    EXPECT_GT(inside, bar2 + 10);
}

TEST(DiagramDraw, CurveNumberBesideTheFirstPointInside) {
    DrawFixture f(0);
    f.d.PrepareOutput(&f.dev);
    Arry x, y;
    x.Construct1D(kArryDouble, 3);
    y.Construct1D(kArryDouble, 3);
    const double xs[3] = {0, 0.5, 0.7}, ys[3] = {0.5, 0.25, 0.5}; // the first on the edge
    for (int32_t i = 0; i < 3; ++i) {
        x.At1D<double>(i) = xs[i];
        y.At1D<double>(i) = ys[i];
    }
    f.dev.calls.clear();
    f.d.LabelCurveNumber(x, y, 3);
    EXPECT_TRUE(f.Wrote("3"));
    f.dev.calls.clear();
    f.d.LabelCurveNumber(x, y, -2);
    EXPECT_TRUE(f.Wrote("P2"));
    // The text starts half a digit right of the point, its baseline half a line
    // above it.
    ASSERT_EQ(f.dev.calls.size(), 2u);
    const win::POINT p = f.dev.Map(f.d.originX + 0.5 * f.d.relWidth + f.d.digitWidth / 2,
                                   f.d.originY + 0.25 * f.d.refHeight + f.d.lineHeight / 2);
    EXPECT_EQ(f.dev.calls[0], "MoveTo " + std::to_string(p.x) + " " + std::to_string(p.y));
    // No point inside: nothing.
    x.At1D<double>(1) = 1;
    x.At1D<double>(2) = -0.1;
    f.dev.calls.clear();
    f.d.LabelCurveNumber(x, y, 3);
    EXPECT_TRUE(f.dev.CallsStartingWith("Text").empty());
}

// 3-D diagrams: which pass draws which axis and grid ---------------------------

// The number of lines drawn with the grid pen (grid colour 0x123456).
int32_t GridLines(const RecordingDevice& dev) {
    int32_t n = 0;
    bool grid = false;
    for (const auto& c : dev.calls) {
        if (c.rfind("Pen ", 0) == 0) grid = c.rfind("Pen 1193046 ", 0) == 0;
        if (grid && c.rfind("LineTo", 0) == 0) ++n;
    }
    return n;
}

struct SpatialFixture : DrawFixture {
    SpatialFixture() : DrawFixture(0, kDiagram3D) {
        d.gridColor = 0x123456;
        d.PrepareOutput(&dev);
    }
};

TEST(AxisDraw3D, GridsOfBackFacesBeforeTheCurvesTheOthersAfter) {
    SpatialFixture f;
    ASSERT_GT(f.d.depthDx, 0);
    ASSERT_GT(f.d.depthDy, 0); // seen from the right and above
    // The X axis of group 0 runs along the front edge of the floor.
    Axis* x = f.d.AxisAt(kAxisX, 0);
    ASSERT_EQ(x->position, 0);
    ASSERT_EQ(x->position2, 0);
    x->gridSegment = 1;  // across the depth: on the floor, behind
    x->gridSegment2 = 1; // up the front face: in front
    EXPECT_TRUE(x->GridBehind(0));
    EXPECT_FALSE(x->GridBehind(1));
    TickList ticks;
    x->MakeTicks(ticks, false);
    f.dev.calls.clear();
    x->Draw(-1, 0);
    const int32_t behind = GridLines(f.dev);
    EXPECT_EQ(behind, ticks.Count());
    f.dev.calls.clear();
    x->Draw(1, 0);
    EXPECT_EQ(GridLines(f.dev), ticks.Count());
    // The front edge is not behind: its line, ticks and labels come in pass 1 only.
    EXPECT_FALSE(x->IsBehind());
    f.dev.calls.clear();
    EXPECT_FALSE(x->Draw(-1, 0));
    EXPECT_TRUE(f.dev.CallsStartingWith("Text").empty());
    f.dev.calls.clear();
    EXPECT_TRUE(x->Draw(1, 0));
    EXPECT_FALSE(f.dev.CallsStartingWith("Text").empty());
}

TEST(AxisDraw3D, GridBehindByFaceAndView) {
    SpatialFixture f;
    struct Case {
        int32_t kind, index;
        double position, position2, dx, dy;
        bool behind;
    };
    // Direction 0 of X spans the depth (face: floor or top by position2),
    // direction 1 spans the height (face: front or back by position); Z's
    // directions span X (face by position2) and the depth (side wall by position).
    const Case cases[] = {
        {kAxisX, 0, 0, 0, 0.2, 0.2, true},    // floor seen from above
        {kAxisX, 0, 0, 0, 0.2, -0.2, false},  // floor seen from below
        {kAxisX, 0, 0, 1, 0.2, -0.2, true},   // top seen from below
        {kAxisX, 1, 1, 0, 0.2, 0.2, true},    // back face
        {kAxisX, 1, 0, 0, -0.2, -0.2, false}, // front face, any view
        {kAxisZ, 0, 0, 1, 0.2, 0.2, true},    // back face
        {kAxisZ, 1, 0, 0, 0.2, 0.2, true},    // left wall, depth to the right
        {kAxisZ, 1, 0, 0, -0.2, 0.2, false},  // left wall, depth to the left
        {kAxisZ, 1, 1, 0, -0.2, 0.2, true},   // right wall, depth to the left
    };
    for (const Case& c : cases) {
        Axis* a = f.d.AxisAt(c.kind, 0);
        a->position = c.position;
        a->position2 = c.position2;
        f.d.depthDx = c.dx;
        f.d.depthDy = c.dy;
        EXPECT_EQ(a->GridBehind(c.index), c.behind)
            << "kind " << c.kind << " index " << c.index << " at " << c.position << "/"
            << c.position2 << " depth " << c.dx << "/" << c.dy;
    }
}

TEST(AxisDraw3D, BehindTestsInside3D) {
    SpatialFixture f;
    Axis* z = f.d.AxisAt(kAxisZ, 0);
    z->position = 0;
    z->position2 = 1; // back left edge, depth to the right: behind
    EXPECT_TRUE(z->IsBehind());
    z->position2 = 0;
    EXPECT_FALSE(z->IsBehind());
}

TEST(AxisSides, FieldsAndDefaultsOfThePlacement) {
    Axis a;
    a.tickFlags = 0;
    a.SetSideBits(2, 0x01 | 0x04 | 0x40);
    EXPECT_EQ(a.tickFlags, 0x2022); // ticks, labels and the last field (bits 12-13)
    a.SetSideBits(1, 0x04);
    EXPECT_EQ(a.tickFlags, 0x2012);
    a.diagramType = kDiagram3D;
    struct Case {
        uint32_t id;
        double outside;
        int32_t sides;
    };
    const Case cases[] = {{0, 0, 1}, {0, 0.5, 2}, {2, 0.5, 1}, {2, 0, 2}, {1, 0, 2}, {1, 1, 2}};
    for (const Case& c : cases) {
        a.axisId = c.id;
        a.tickOutside = c.outside;
        EXPECT_EQ(a.DefaultSidesAll(), c.sides) << c.id << " " << c.outside;
    }
    a.axisId = 0;
    a.tickOutside = 0;
    a.tickFlags = 0x8033;
    a.ResetSides(0x05);
    EXPECT_EQ(a.tickFlags, 0x11);
    EXPECT_EQ(a.KindAfter(1), kAxisY);
    EXPECT_EQ(a.KindAfter(2), kAxisZ);
    a.axisId = 5; // Z of group 1
    EXPECT_EQ(a.KindAfter(1), kAxisX);
    EXPECT_EQ(a.KindAfter(-1), kAxisY);
}

TEST(AxisSides, TheLayoutSetsSidesStillUnset) {
    DrawFixture contour(0, kDiagramContour);
    contour.d.AxisAt(kAxisY, 0)->tickFlags = 0x8033;
    contour.d.AxisAt(kAxisX, 0)->tickFlags = 0x8033;
    contour.d.ComputeLayout();
    EXPECT_EQ(contour.d.AxisAt(kAxisX, 0)->tickFlags, 0x11);
    EXPECT_EQ(contour.d.AxisAt(kAxisY, 0)->tickFlags, 0x22);
    // Sides set by the user stay.
    contour.d.AxisAt(kAxisY, 0)->tickFlags = 0x33;
    contour.d.ComputeLayout();
    EXPECT_EQ(contour.d.AxisAt(kAxisY, 0)->tickFlags, 0x33);
}

// The x position in page units of the text last written before "Text \"<t>\"".
double TextX(const RecordingDevice& dev, const std::string& t) {
    int x = -1, y = 0;
    for (const auto& c : dev.calls) {
        if (c.rfind("MoveTo", 0) == 0) std::sscanf(c.c_str(), "MoveTo %d %d", &x, &y);
        if (c.rfind("Text \"" + t + "\"", 0) == 0) return x / 1000.0;
    }
    return -1;
}

TEST(AxisDraw, CentredTitleUnderTheLabelledPart) {
    DrawFixture f(0);
    f.d.axisTitlesCentered = 1;
    Axis* x = f.d.AxisAt(kAxisX, 0);
    x->SetRange(0, 10, 0);
    x->SetTitle("Zeit");
    f.d.PrepareOutput(&f.dev);
    x->Draw(-1, 0);
    const double width = f.dev.TextExtent("Zeit");
    const double middle = f.d.originX + f.d.relWidth / 2;
    EXPECT_NEAR(TextX(f.dev, "Zeit") + width / 2, middle, 0.003);
    // Labels only from the middle on: the title moves under them.
    TickList ticks;
    x->MakeTicks(ticks, false);
    int32_t half = 0;
    while (half < ticks.Count() && ticks.ValueAt(half) < 5)
        ++half;
    x->unlabelledTicks = int16_t(half);
    x->tickFlags |= 0x30;
    x->MakeTicks(ticks, false);
    double lo = 0, hi = 0;
    ASSERT_TRUE(x->LabelledSpan(ticks, lo, hi));
    ASSERT_GT(lo, f.d.relWidth / 4);
    f.dev.calls.clear();
    x->Draw(-1, 0);
    EXPECT_NEAR(TextX(f.dev, "Zeit") + width / 2, x->geometry.x + (lo + hi) / 2, 0.003);
}

TEST(AxisDraw, PowersOfTenMoveEveryLabelOfTheAxis) {
    DrawFixture f(0);
    Axis* x = f.d.AxisAt(kAxisX, 0);
    x->SetRange(0, 1e9, 0);
    f.d.PrepareOutput(&f.dev);
    x->Draw(-1, 0);
    // The first label "0" stands on the line of the powers of ten after it.
    std::vector<int> rows;
    int px = 0, py = 0;
    bool zero = false;
    for (const auto& c : f.dev.calls) {
        if (c.rfind("MoveTo", 0) == 0) std::sscanf(c.c_str(), "MoveTo %d %d", &px, &py);
        if (c.rfind("Text \"0\"", 0) == 0) zero = true;
        if (c.rfind("Text \"", 0) == 0 &&
            (c.rfind("Text \"0\"", 0) == 0 || c.find("10") != std::string::npos))
            rows.push_back(py);
    }
    ASSERT_TRUE(zero);
    ASSERT_GE(rows.size(), 2u);
    for (int r : rows)
        EXPECT_EQ(r, rows[0]);
}

// The legend ---------------------------------------------------------------------

struct LegendFixture : DrawFixture {
    explicit LegendFixture(int32_t curves = 2) : DrawFixture(curves) {
        d.legendShown = 1;
        for (Curve* c = d.firstCurve; c; c = c->next) {
            c->patternCode = 1;
            c->patternDensity = 1;
        }
        d.PrepareOutput(&dev);
    }
};

TEST(Legend, CurvesShowingNothingGiveNoLegend) {
    LegendFixture f;
    for (Curve* c = f.d.firstCurve; c; c = c->next)
        c->patternDensity = -1;
    std::strcpy(f.d.legendTitle, "Legende");
    f.d.MeasureLegend();
    EXPECT_EQ(f.d.legendHeight, 0);
    DblRect r;
    EXPECT_EQ(f.d.LegendRect(r), 0);
}

TEST(Legend, PositionFlagsAndLines) {
    LegendFixture f;
    std::strcpy(f.d.firstCurve->name, "eins\\nzwei\\ndrei");
    f.d.MeasureLegend();
    EXPECT_DOUBLE_EQ(f.d.legendHeight, 3 + 1); // two line steps and one, then one
    f.d.SetLegendPosition(0.5, 0.5, kLegendFree);
    DblRect r;
    ASSERT_EQ(f.d.LegendRect(r), 1);
    EXPECT_DOUBLE_EQ(r.x0, 0.5);
    EXPECT_DOUBLE_EQ(r.y1, 0.5);
    f.d.legendFlags |= kLegendLeft | kLegendUp;
    f.d.LegendRect(r);
    EXPECT_DOUBLE_EQ(r.x1, 0.5);
    EXPECT_DOUBLE_EQ(r.y0, 0.5);
    // Line positions count from 1; below that lies the title.
    EXPECT_EQ(f.d.LegendEntryAt(0.5), 0);
    EXPECT_EQ(f.d.LegendEntryAt(3.5), 1);
    EXPECT_EQ(f.d.LegendEntryAt(4.5), 2);
    EXPECT_EQ(f.d.LegendEntryAt(40), 2);
}

TEST(Legend, MovingARelativeLegendByAPageOffset) {
    LegendFixture f;
    f.d.SetLegendPosition(0.1, 0.9, 0);
    f.d.MoveLegend(0.075, 0.075, true);
    EXPECT_DOUBLE_EQ(f.d.legendX, 0.1 + 0.075 / f.d.relWidth);
    EXPECT_DOUBLE_EQ(f.d.legendY, 0.9 + 0.075 / f.d.relHeight);
}

TEST(Legend, EntriesDrawnWithSamples) {
    LegendFixture f;
    f.d.legendTextColorAsCurve = 1;
    f.d.Draw(&f.dev, 0, 0);
    const auto texts = f.dev.CallsStartingWith("Text \"Kurve\"");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Text \"Kurve\" " + std::to_string(f.dev.PaletteColor(2)));
    EXPECT_EQ(texts[1], "Text \"Kurve\" " + std::to_string(f.dev.PaletteColor(3)));
    // The frame grew by the legend.
    DblRect r;
    ASSERT_EQ(f.d.LegendRect(r), 1);
    EXPECT_LE(f.d.plotRect.x0, r.x0);
    EXPECT_GE(f.d.plotRect.y1, r.y1);
}

} // namespace

namespace {

// A legend of one curve that shows nothing but what a test switches on; its
// sample row and column centre in device pixels.
struct SampleFixture {
    ScaledDevice dev;
    Diagram d;
    Curve* c;
    explicit SampleFixture(int32_t type = kDiagram2D) : d(type) {
        for (int32_t kind = 0; kind < d.KindsInUse(); ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            d.AddAxisFromDescEx(desc);
        }
        c = d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, 1, true, false);
        c->colorIndex = 3;
        c->patternDensity = -30;
        c->symbolType = -1;
        std::strcpy(c->name, "Kurve");
        d.legendShown = 1;
        d.legendSymbolWidth = 4;
        d.legendFramed = 0;
        d.SetLegendPosition(0.1, 0.9, kLegendFree);
        d.PrepareOutput(&dev);
    }
    // Draws the legend alone and returns the calls after its background.
    std::vector<std::string> Draw() {
        d.MeasureLegend();
        dev.calls.clear();
        d.DrawLegend();
        return dev.calls;
    }
    double SampleX() const {
        const double p = d.legendFontSize / 100.0;
        return 0.1 + d.digitWidth * (d.legendSymbolWidth + 1.25) * p / 2;
    }
    double SampleY() const {
        const double f = d.lineHeight * d.lineSpacing * d.legendFontSize / 100.0;
        return 0.9 - f * 1.1 + 0.3 * f;
    }
    bool Has(const std::vector<std::string>& calls, const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    std::string At(const char* op, double x, double y) const {
        const win::POINT p = dev.Map(x, y);
        return std::string(op) + " " + std::to_string(p.x) + " " + std::to_string(p.y);
    }
};

TEST(LegendSamples, SurfacesByTheirDisplayAndContours) {
    SampleFixture f(kDiagram3D);
    Curve* s = f.d.AddCurveFromArrays(Ramp(3), Ramp(4), Grid(3, 4), 1, true, false);
    ASSERT_TRUE(s && s->HasZMatrix());
    s->colorIndex = 2;
    s->symbolType = -1;
    s->patternDensity = 30; // a surface's line is its display, not its density
    s->SetDrawMode(0, false);
    EXPECT_FALSE(f.d.CurveInLegend(s));
    s->SetDrawMode(3, true);
    EXPECT_TRUE(f.d.CurveInLegend(s));
    s->SetDrawMode(0, false);
    ContourParams p = DefaultContourParams;
    p.SetOptionWord(0x0400); // contour lines
    s->SetContourParams(p);
    EXPECT_TRUE(f.d.CurveInLegend(s));
    p.SetOptionWord(0x2000);
    s->SetContourParams(p);
    EXPECT_FALSE(f.d.CurveInLegend(s));
    // A symbol counts only with a size.
    s->symbolType = 3;
    s->symbolSize = 0;
    EXPECT_FALSE(f.d.CurveInLegend(s));
    s->symbolSize = 100;
    EXPECT_TRUE(f.d.CurveInLegend(s));
}

TEST(LegendSamples, ErrorBarsThroughTheSampleCentre) {
    SampleFixture f;
    EXPECT_FALSE(f.d.CurveInLegend(f.c));
    f.c->extraKind = 0;
    f.c->ExtraSlotAt(2).mode = int16_t(kExtraAbsolute); // Y lower
    f.c->ExtraSlotAt(3).mode = int16_t(kExtraAbsolute); // Y upper
    ASSERT_TRUE(f.d.CurveInLegend(f.c));
    const auto calls = f.Draw();
    const double x = f.SampleX(), y = f.SampleY();
    const double l = 0.6 * f.d.lineHeight * f.d.lineSpacing * f.d.legendFontSize / 100.0;
    // Up and down from the centre, each bar with a horizontal cap at its end.
    EXPECT_TRUE(f.Has(calls, f.At("LineTo", x, y + l)));
    EXPECT_TRUE(f.Has(calls, f.At("LineTo", x, y - l)));
    const double cap = 0.5 * f.d.symbolScale * f.d.digitWidth * f.c->symbolSize * 1e-4;
    EXPECT_TRUE(f.Has(calls, f.At("MoveTo", x + cap, y + l)));
    EXPECT_TRUE(f.Has(calls, f.At("LineTo", x - cap, y + l)));
    EXPECT_TRUE(f.Has(calls, f.At("LineTo", x - cap, y - l)));
    // No X errors: nothing sideways from the centre.
    EXPECT_FALSE(f.Has(calls, f.At("LineTo", x + l, y)));
    // Without caps only the two bars.
    f.d.symbolScale = 0;
    const auto bare = f.Draw();
    EXPECT_EQ(std::count_if(bare.begin(), bare.end(),
                            [](const std::string& s) { return s.rfind("LineTo", 0) == 0; }),
              2);
}

TEST(LegendSamples, VectorsAreArrowsWithHeads) {
    SampleFixture f;
    f.c->extraKind = 1;
    f.c->ExtraSlotAt(0).mode = int16_t(kExtraAbsolute); // a lower field: vectors ignore it
    EXPECT_FALSE(f.d.CurveInLegend(f.c));
    f.c->ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
    f.c->ExtraSlotAt(3).mode = int16_t(kExtraAbsolute);
    ASSERT_TRUE(f.d.CurveInLegend(f.c));
    const auto calls = f.Draw();
    const auto heads = std::count_if(calls.begin(), calls.end(), [](const std::string& s) {
        return s.rfind("Polygon 1 4:", 0) == 0 || s.rfind("Polygon 2 4:", 0) == 0;
    });
    EXPECT_EQ(heads, 1);
    // The shaft rises across the sample column, centred in it.
    const double p = f.d.legendFontSize / 100.0, up = f.d.digitWidth * p;
    const double sample = f.d.digitWidth * (f.d.legendSymbolWidth + 1.25) * p;
    const double lx = std::max((sample - 2 * up) * 0.8, up);
    const double ly = 0.6 * f.d.lineHeight * f.d.lineSpacing * p;
    EXPECT_TRUE(f.Has(calls, f.At("MoveTo", f.SampleX() - lx / 2, f.SampleY() - ly / 2)));
    EXPECT_TRUE(f.Has(calls, f.At("LineTo", f.SampleX() + lx / 2, f.SampleY() + ly / 2)));
}

TEST(LegendSamples, ColumnsOfSpatialDiagramsAsBoxes) {
    SampleFixture f(kDiagram3D);
    f.c->barsShown = 1;
    f.c->barWidth = 0.5; // wider than the sample column: shrunk to half of it
    f.c->borderColor = kNoColor;
    const auto calls = f.Draw();
    // A box draws its visible faces as filled polygons in the curve colour.
    int32_t faces = 0;
    int32_t left = 1 << 30, right = -1;
    for (const auto& s : calls) {
        if (s.rfind("Polygon", 0) != 0) continue;
        ++faces;
        const std::string pts = s.substr(s.find(':') + 1);
        int x, y, n;
        for (const char* q = pts.c_str(); std::sscanf(q, " %d %d%n", &x, &y, &n) == 2;) {
            left = std::min(left, x);
            right = std::max(right, x);
            q += n;
            if (*q == ',') ++q;
        }
    }
    EXPECT_GE(faces, 1);
    const double p = f.d.legendFontSize / 100.0;
    const double sample = f.d.digitWidth * (f.d.legendSymbolWidth + 1.25) * p;
    EXPECT_LE(right - left, int(sample / 2 * 1000) + 2);
    EXPECT_GT(right - left, 2);
}

TEST(LegendSamples, PolynomialEntriesFollowTheirCurve) {
    SampleFixture f;
    f.c->patternDensity = 30;
    f.c->patternCode = -1111;
    Curve* second = f.d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, 1, true, false);
    second->colorIndex = 2;
    second->patternDensity = 30;
    std::strcpy(second->name, "Zweite");
    f.c->polyKind = 1;
    f.c->polyStyle[0] = 4;
    std::strcpy(f.c->name2, "Polynom\\nzweizeilig");
    std::strcpy(f.d.legendTitle, "Legende");
    f.d.legendTextColorAsCurve = 1;
    const auto calls = f.Draw();
    // Title (its line steps + 1.2), then the line steps of each entry + 1.
    EXPECT_DOUBLE_EQ(f.d.legendHeight, 1.2 + 1 + 2 + 1);
    auto text = [&](const char* t, int32_t colour) {
        return "Text \"" + std::string(t) + "\" " + std::to_string(colour);
    };
    EXPECT_TRUE(f.Has(calls, text("Kurve", f.dev.PaletteColor(3))));
    EXPECT_TRUE(f.Has(calls, text("Polynom", f.dev.PaletteColor(4))));
    EXPECT_TRUE(f.Has(calls, text("Zweite", f.dev.PaletteColor(2))));
    // Line positions: the title lies below 2, then the curve up to 3, its
    // polynomial up to 5 and the second curve.
    EXPECT_EQ(f.d.LegendEntryAt(1.5), 0);
    EXPECT_EQ(f.d.LegendEntryAt(2.5), 1);
    EXPECT_EQ(f.d.LegendEntryAt(4.5), -1);
    EXPECT_EQ(f.d.LegendEntryAt(5.5), 2);
    std::string out;
    f.d.LegendText(-1, out);
    EXPECT_EQ(out, "Legende\r\nKurve\r\nPolynom\\nzweizeilig\r\nZweite");
    f.d.LegendText(4, out);
    EXPECT_EQ(out, "Polynom\\nzweizeilig");
    f.d.LegendText(0, out);
    EXPECT_EQ(out, "Legende");
    // Reversed order: the second curve first, still numbered 2.
    f.d.legendFlags |= kLegendReversed;
    EXPECT_EQ(f.d.LegendEntryAt(2.5), 2);
    EXPECT_EQ(f.d.LegendEntryAt(3.5), 1);
    EXPECT_EQ(f.d.LegendEntryAt(4.5), -1);
    // A polynomial that is not shown has no entry; empty texts are skipped.
    f.c->polyKind = 0;
    f.d.legendTitle[0] = 0;
    f.d.LegendText(-1, out);
    EXPECT_EQ(out, "Zweite\r\nKurve");
}

const char* CurveEvaluator(const char* text, int32_t length, void* context, double* out) {
    return EvalScalarExpression(text, static_cast<DataSetAccess*>(context), out, -length);
}

TEST(LegendSamples, EntryTextsComputeWithTheirCurvesArrays) {
    SampleFixture f;
    f.c->patternDensity = 30;
    // The colour escape takes its palette index from the sum of the curve's Y.
    std::strcpy(f.c->name, "\\c(ARRSUM(Y))Summe");
    Curve* second = f.d.AddCurveFromArrays(Ramp(2), Ramp(2, 2), nullptr, 1, true, false);
    second->colorIndex = 2;
    second->patternDensity = 30;
    std::strcpy(second->name, "\\c(ARRSUM(Y))Zweite");
    SetRichTextEvaluator(&CurveEvaluator);
    const auto calls = f.Draw();
    SetRichTextEvaluator(nullptr); // the test programs install none
    // Sums 0 + 1 + 2 and 2 + 3: palette colours 3 and 5.
    EXPECT_TRUE(f.Has(calls, "Text \"Summe\" " + std::to_string(f.dev.PaletteColor(3))));
    EXPECT_TRUE(f.Has(calls, "Text \"Zweite\" " + std::to_string(f.dev.PaletteColor(5))));
    EXPECT_EQ(f.d.exprContext, nullptr);
}

TEST(LegendSamples, LargeSymbolsAtTwoHundredPercent) {
    auto symbolCalls = [](int32_t size) {
        SampleFixture f;
        f.c->symbolType = 7;
        f.c->symbolSize = int16_t(size);
        std::vector<std::string> shapes;
        for (const auto& call : f.Draw())
            if (call.rfind("Polygon", 0) == 0 || call.rfind("Polyline", 0) == 0)
                shapes.push_back(call);
        return shapes;
    };
    const auto normal = symbolCalls(100), twice = symbolCalls(200), huge = symbolCalls(600);
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_NE(normal, twice);
    EXPECT_EQ(twice, huge);
}

TEST(LegendSamples, LineSamplesKeepTheCurvesDashPattern) {
    SampleFixture f;
    f.c->patternDensity = 30;
    f.c->patternCode = -1111;
    const auto solid = f.Draw();
    const auto lines = [](const std::vector<std::string>& calls) {
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& s) { return s.rfind("LineTo", 0) == 0; });
    };
    EXPECT_EQ(lines(solid), 1);
    f.c->patternCode = 2121;
    f.c->patternDensity = 300; // short dashes: several along the sample
    EXPECT_GT(lines(f.Draw()), 2);
}

// The boxes of the texts a drawing writes, measured as the device measures them.
struct TextBoxDevice : ScaledDevice {
    struct Box {
        std::string text;
        win::RECT r;
    };
    std::vector<Box> boxes;

protected:
    void DevText(std::string_view text, win::COLORREF colour, const int32_t* advance) override {
        win::SIZE size;
        DevTextExtent(text, size);
        boxes.push_back({std::string(text), win::RECT{position.x, position.y, position.x + size.cx,
                                                      position.y + std::abs(font.lfHeight)}});
        RecordingDevice::DevText(text, colour, advance);
    }
};

// The pairs of texts whose boxes overlap.
std::vector<std::string> Overlaps(const TextBoxDevice& dev) {
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < dev.boxes.size(); ++i)
        for (std::size_t j = i + 1; j < dev.boxes.size(); ++j) {
            const win::RECT& a = dev.boxes[i].r;
            const win::RECT& b = dev.boxes[j].r;
            if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                pairs.push_back(dev.boxes[i].text + " on " + dev.boxes[j].text);
        }
    return pairs;
}

// Swapping X and Y of a spatial diagram keeps the arrangement: X along the
// front edge, Y along its side of the floor; no label comes to lie on another
// one (the Y axis taken to the foot of the Z axis put their labels together).
TEST(AxisDraw3D, SwappedAxesKeepTheirPlacesAndTheirLabelsApart) {
    DrawFixture f(1, kDiagram3D);
    TextBoxDevice before;
    f.d.Draw(&before, -1, 0);
    f.d.SwapXYAxes();
    TextBoxDevice after;
    f.d.Draw(&after, -1, 0);
    ASSERT_EQ(after.boxes.size(), before.boxes.size());
    for (std::size_t i = 0; i < after.boxes.size(); ++i) {
        EXPECT_EQ(after.boxes[i].r.left, before.boxes[i].r.left) << after.boxes[i].text;
        EXPECT_EQ(after.boxes[i].r.top, before.boxes[i].r.top) << after.boxes[i].text;
    }
    EXPECT_EQ(Overlaps(after), Overlaps(before));
}

} // namespace
