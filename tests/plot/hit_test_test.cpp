// The curve hit test: points, bars and lines of 2-D curves, points, lines and
// surfaces of 3-D views, areas and points of contour diagrams, and the display
// polynomial in each.
#include "plot/model/hit_test.h"

#include "core/arrays/arry.h"
#include "plot/model/curve.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "support/plot/plot_fixtures.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The page position of data values through the curve's axes.
struct Page {
    double x, y;
};
Page At(const Diagram& d, const Curve& c, double xv, double yv) {
    return {SettingsOf(d).originX +
                ScalingOf(d).ValueToFraction(kAxisX, &c, xv, -1) * SettingsOf(d).relWidth,
            SettingsOf(d).originY +
                ScalingOf(d).ValueToFraction(kAxisY, &c, yv, -1) * SettingsOf(d).relHeight};
}

class CurveHitTest : public ::testing::Test {
protected:
    CurveHitTest() : d(SampleDiagram(kDiagram2D)), c(CurvesOf(*d).CurveAt(0)) {
        c->patternDensity = 30; // lines shown
    }
    int32_t Hit(Page p, uint32_t flags = kHitTestData | kHitTestPolynomial) {
        points.clear();
        return HitTestCurve(*d, 0, flags, p.x, p.y, &points);
    }
    DiagramPtr d;
    Curve* c;
    std::vector<int32_t> points;
};

TEST_F(CurveHitTest, PointsComeBeforeLinesAndBars) {
    c->barsShown = 1;
    c->barWidth = 0.05;
    c->barBase = -1;
    EXPECT_EQ(Hit(At(*d, *c, 2, 3)), kHitPoint);
    EXPECT_EQ(points, std::vector<int32_t>{2});
}

TEST_F(CurveHitTest, LinesBetweenPoints) {
    EXPECT_EQ(Hit(At(*d, *c, 1.5, 2.5)), kHitLine);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(Hit(At(*d, *c, 1.5, 2.5), kHitTestData | kHitTestPointsOnly), kHitNothing);
    EXPECT_EQ(Hit(At(*d, *c, 1.5, 3.5)), kHitNothing);
    c->patternDensity = -30; // lines switched off
    EXPECT_EQ(Hit(At(*d, *c, 1.5, 2.5)), kHitNothing);
}

TEST_F(CurveHitTest, AVerticalSegmentIsHitInsideItsExtent) {
    c->SetArrays(Values({2, 2}), Values({0, 4}), nullptr, true, false);
    EXPECT_EQ(Hit(At(*d, *c, 2, 2)), kHitLine);
    EXPECT_EQ(Hit(At(*d, *c, 2.5, 2)), kHitNothing);
    EXPECT_EQ(Hit(At(*d, *c, 2, 4.8)), kHitNothing);
}

TEST_F(CurveHitTest, Bars) {
    c->patternDensity = -30;
    c->barsShown = 1;
    c->barWidth = 0.04;
    c->barBase = -1;
    EXPECT_EQ(Hit(At(*d, *c, 3, 1)), kHitBar);
    EXPECT_EQ(points, std::vector<int32_t>{3});
    EXPECT_EQ(Hit(At(*d, *c, 3, 4.5)), kHitNothing); // above the bar of value 4
    EXPECT_EQ(Hit(At(*d, *c, 3.5, 1)), kHitNothing); // between the bars
}

TEST_F(CurveHitTest, ThePolynomialAfterTheData) {
    c->polyKind = 1;
    PolynomialRecord r = Record(2, 1, 0, 10, 0, 10);
    r.coefficients[1] = 0.5; // y = x / 2
    ASSERT_TRUE(SetPolynomial(*c, r, 2));
    EXPECT_EQ(Hit(At(*d, *c, 8, 4)), kHitPolynomial);
    EXPECT_EQ(Hit(At(*d, *c, 8, 4), kHitTestData | kHitTestPolynomial | kHitTestPointsOnly),
              kHitNothing);
    EXPECT_EQ(Hit(At(*d, *c, 8, 4.5)), kHitNothing);
    // Outside range A there is no polynomial.
    r.rangeA[1] = 7;
    ASSERT_TRUE(SetPolynomial(*c, r, 2));
    EXPECT_EQ(Hit(At(*d, *c, 8, 4)), kHitNothing);
}

TEST_F(CurveHitTest, ALargeSymbolIsHitAnywhereOnIt) {
    c->patternDensity = -30;
    LayoutOf(*d).emHeight = 0.02; // as a drawing leaves it
    c->symbolType = 17;           // a filled square
    c->symbolSize = 300;
    double halfWidth = 0, halfHeight = 0;
    ASSERT_TRUE(LayoutOf(*d).CurveSymbolHalfSize(*c, halfWidth, halfHeight));
    EXPECT_DOUBLE_EQ(halfHeight, 300 * 0.02 * 0.0045);
    // Near the symbol's edge, well beyond the device's tolerance.
    Page p = At(*d, *c, 2, 3);
    p.y += halfHeight * 0.9;
    EXPECT_EQ(Hit(p), kHitPoint);
    EXPECT_EQ(points, std::vector<int32_t>{2});
    p.y += halfHeight * 0.2;
    EXPECT_EQ(Hit(p), kHitNothing);
    c->symbolType = 0; // without the symbol only the small tolerance is left
    p.y -= halfHeight * 0.2;
    EXPECT_EQ(Hit(p), kHitNothing);
    EXPECT_FALSE(LayoutOf(*d).CurveSymbolHalfSize(*c, halfWidth, halfHeight));
}

TEST_F(CurveHitTest, LockedCurvesHiddenCurvesAndBadIndexes) {
    const Page p = At(*d, *c, 2, 3);
    c->lockFlags = 1;
    EXPECT_EQ(Hit(p), kHitNothing);
    c->lockFlags = 0;
    c->colorIndex = 0;
    EXPECT_EQ(Hit(p), kHitNothing);
    EXPECT_EQ(HitTestCurve(*d, 7, kHitTestData, p.x, p.y, nullptr), kHitNothing);
    EXPECT_EQ(HitTestCurve(*d, -1, kHitTestData, p.x, p.y, nullptr), kHitNothing);
}

// A diagram of the type with axes X, Y and Z over 0..3, 0..4 and 0..40, laid out,
// and the grid z = 10 x + y of 4 by 5 points as its curve.
struct SpatialCase {
    explicit SpatialCase(int32_t type) : owned(MakeDiagram(type)), d(*owned) {
        AddAxisNamed(d, kAxisX, 0, "X", 0)->SetLimits(0, 3);
        AddAxisNamed(d, kAxisY, 0, "Y", 0)->SetLimits(0, 4);
        AddAxisNamed(d, kAxisZ, 0, "Z", 0)->SetLimits(0, 40);
        c = AddCurveFromArrays(d, Ramp(4), Ramp(5), Grid(4, 5), 1, true, false);
        c->SetColor(2);
        c->symbolType = -1;
        c->surfaceLines = 0;
        SettingsOf(d).deviceScale = 1; // as a drawing on a square device sets it
        ComputeLayout(d);
    }
    Page At(double x, double y, double z) const {
        const double n[3] = {ScalingOf(d).ValueToFraction(kAxisX, c, x, -1),
                             ScalingOf(d).ValueToFraction(kAxisY, c, y, -1),
                             ScalingOf(d).ValueToFraction(kAxisZ, c, z, -1)};
        double out[2];
        if (SettingsOf(d).diagramType == kDiagramContour) {
            out[0] = SettingsOf(d).originX + n[0] * SettingsOf(d).relWidth;
            out[1] = SettingsOf(d).originY + n[1] * LayoutOf(d).refHeight;
        } else {
            LayoutOf(d).NormToPage(n, out);
        }
        return {out[0], out[1]};
    }
    int32_t Hit(Page p, uint32_t flags = kHitTestData) {
        points.clear();
        return HitTestCurve(d, 0, flags, p.x, p.y, &points);
    }
    DiagramPtr owned;
    Diagram& d;
    Curve* c;
    std::vector<int32_t> points;
};

TEST(SpatialHitTest, SurfaceOfAThreeDimensionalGrid) {
    SpatialCase s(kDiagram3D);
    ASSERT_GT(LayoutOf(s.d).refHeight, 0);
    ASSERT_NE(LayoutOf(s.d).depthDx, 0);
    const Page inCell = s.At(1.5, 2.5, 17.5);
    EXPECT_EQ(s.Hit(inCell), kHitNothing); // no surface shown
    s.c->surfaceLines = 3;
    EXPECT_EQ(s.Hit(inCell), kHitLine);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 35)), kHitNothing); // high above the surface
    EXPECT_EQ(s.Hit(inCell, kHitTestData | kHitTestPointsOnly), kHitNothing);
    // Symbols: a grid point is hit and reported.
    s.c->symbolType = 1;
    EXPECT_EQ(s.Hit(s.At(2, 3, 23), kHitTestData | kHitTestPointsOnly), kHitLine);
    EXPECT_EQ(s.points, std::vector<int32_t>{2 * 5 + 3});
    // Cross lines only: an edge along x is hit, a point above the surface is not.
    s.c->symbolType = -1;
    s.c->surfaceLines = 1;
    EXPECT_EQ(s.Hit(s.At(1.5, 2, 17)), kHitLine);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 35)), kHitNothing);
}

TEST(SpatialHitTest, ScatteredPointsInThreeDimensions) {
    SpatialCase s(kDiagram3D);
    s.c->SetArrays(Values({0.5, 1, 2}), Values({1, 2, 3}), Values({5, 20, 30}), true, false);
    EXPECT_EQ(s.Hit(s.At(1, 2, 20)), kHitPoint);
    EXPECT_EQ(s.points, std::vector<int32_t>{1});
    s.c->patternDensity = 30;
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 25)), kHitLine);
    s.c->patternDensity = -30;
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 25)), kHitNothing);
}

TEST(SpatialHitTest, ContourDiagramAreaAndPoints) {
    SpatialCase s(kDiagramContour);
    ASSERT_GT(LayoutOf(s.d).refHeight, 0);
    const Page middle = s.At(1.5, 2.5, 0);
    EXPECT_EQ(s.Hit(middle), kHitNothing);
    s.c->surfaceLines = 3;
    EXPECT_EQ(s.Hit(middle), kHitLine);
    // Values above the Z axis's range are not on the colour scale.
    AxesOf(s.d).AxisById(2)->SetLimits(0, 10);
    EXPECT_EQ(s.Hit(middle), kHitNothing);
    EXPECT_EQ(s.Hit(s.At(0.5, 0.5, 0)), kHitLine);
    // Outside the data's X range.
    AxesOf(s.d).AxisById(0)->SetLimits(0, 6);
    EXPECT_EQ(s.Hit(s.At(5, 1, 0)), kHitNothing);
    s.c->surfaceLines = 0;
    s.c->symbolType = 1;
    EXPECT_EQ(s.Hit(s.At(2, 1, 0)), kHitPoint);
    EXPECT_EQ(s.points, std::vector<int32_t>{2 * 5 + 1});
}

// The plane z = 10 x + y as the curve's display polynomial.
void ShowPlane(Curve& c, double width) {
    c.polyKind = 1;
    c.polyStyle[2] = int16_t(width);
    PolynomialRecord r = Record(3, 1, 0, 4, 0, 3);
    r.coefficients[1] = 10;
    r.coefficients[2] = 1;
    ASSERT_TRUE(SetPolynomial(c, r, 3));
}

TEST(SpatialHitTest, SurfacePolynomialInThreeDimensions) {
    SpatialCase s(kDiagram3D);
    ShowPlane(*s.c, 1);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 17.5), kHitTestData | kHitTestPolynomial), kHitPolynomial);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 17.5), kHitTestData), kHitNothing);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 60), kHitTestData | kHitTestPolynomial), kHitNothing);
    // A thin polynomial is drawn along the data's own grid lines.
    ShowPlane(*s.c, 0);
    EXPECT_EQ(s.Hit(s.At(1, 2.5, 12.5), kHitTestPolynomial), kHitPolynomial);
}

TEST(SpatialHitTest, PolynomialOfACurveStandingInTheDepth) {
    SpatialCase s(kDiagram3D);
    s.c->SetArrays(Ramp(4), Ramp(4, 5), nullptr, true, false);
    s.c->SetSection(-2, 0.5); // half way into the depth: y = 2
    s.c->polyKind = 1;
    PolynomialRecord r = Record(2, 1, 0, 3, 0, 3);
    r.coefficients[0] = 10;
    r.coefficients[1] = 5;
    ASSERT_TRUE(SetPolynomial(*s.c, r, 2));
    EXPECT_EQ(s.Hit(s.At(2, 2, 20), kHitTestPolynomial), kHitPolynomial);
    EXPECT_EQ(s.Hit(s.At(2, 2, 30), kHitTestPolynomial), kHitNothing);
    EXPECT_EQ(s.Hit(s.At(2, 0, 20), kHitTestPolynomial), kHitNothing); // another depth
}

TEST(SpatialHitTest, SurfacePolynomialOfASwappedCurve) {
    // Drawn swapped, the diagram's x shows the stored y: z = 10 x + y of the
    // stored values, x valid up to 2 (range B).
    for (const int32_t type : {kDiagram3D, kDiagramContour}) {
        SpatialCase s(type);
        ShowPlane(*s.c, 1);
        PolynomialRecord r;
        GetPolynomial(*s.c, r, 3);
        r.rangeB[1] = 2;
        ASSERT_TRUE(SetPolynomial(*s.c, r, 3));
        s.c->swapXY = 1;
        const double z = type == kDiagram3D ? 11.5 : 0; // at stored x 1, y 1.5
        EXPECT_EQ(s.Hit(s.At(1.5, 1, z), kHitTestPolynomial), kHitPolynomial) << type;
        // Stored x 2.5 lies outside range B.
        EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 26.5), kHitTestPolynomial), kHitNothing) << type;
    }
}

TEST(SpatialHitTest, PolynomialInAContourDiagram) {
    SpatialCase s(kDiagramContour);
    ShowPlane(*s.c, 1);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 0), kHitTestPolynomial), kHitPolynomial);
    PolynomialRecord r;
    GetPolynomial(*s.c, r, 3);
    r.rangeB[1] = 2; // x only up to 2
    ASSERT_TRUE(SetPolynomial(*s.c, r, 3));
    EXPECT_EQ(s.Hit(s.At(2.5, 2.5, 0), kHitTestPolynomial), kHitNothing);
    // Thin: only on the data's grid lines.
    ShowPlane(*s.c, 0);
    EXPECT_EQ(s.Hit(s.At(1.5, 2.5, 0), kHitTestPolynomial), kHitNothing);
    EXPECT_EQ(s.Hit(s.At(1, 2.5, 0), kHitTestPolynomial), kHitPolynomial);
}

TEST(SpatialHitTest, ContourLevelsProjectedBelowTheBox) {
    SpatialCase s(kDiagram3D);
    ContourParams params{};
    params.SetOptionWord(0x20); // the first projection sheet shown
    const double sheet = -0.3;
    std::memcpy(params.bytes + 150, &sheet, sizeof sheet);
    s.c->SetContourParams(params);
    // The point of the sheet below (1.5, 2.5), whose surface value 17.5 lies 0.74
    // above the sheet.
    const double n[3] = {0.5, 2.5 / 4, sheet};
    double page[2];
    LayoutOf(s.d).NormToPage(n, page);
    EXPECT_EQ(s.Hit({page[0], page[1]}), kHitProjectedLevel);
    EXPECT_EQ(s.Hit({page[0], page[1]}, kHitTestData | kHitTestLevelsOnly), kHitProjectedLevel);
    // The sheet is an area below the box; beside the box there is nothing.
    EXPECT_EQ(s.Hit({page[0], page[1] - 0.05}), kHitProjectedLevel);
    EXPECT_EQ(s.Hit({page[0] + 0.6, page[1]}), kHitNothing);
    // A sheet inside the box is no projection for the levels-only test.
    const double inside = 0.2;
    std::memcpy(params.bytes + 150, &inside, sizeof inside);
    s.c->SetContourParams(params);
    EXPECT_EQ(s.Hit({page[0], page[1]}, kHitTestData | kHitTestLevelsOnly), kHitNothing);
    s.c->DropContourParams();
    EXPECT_EQ(s.Hit({page[0], page[1]}), kHitNothing);
}

} // namespace
