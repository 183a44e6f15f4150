// Contour tracing on the triangle mesh, contour levels, and the contour pass of
// the surface painter on a recording device.
#include "plot/draw/contour_mesh.h"

#include "plot/draw/contour.h"
#include "plot/draw/surface.h"
#include "plot/model/tick_list.h"
#include "scaled_device.h"
#include "support/plot/surface_fixture.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <limits>
#include <vector>

namespace {

// A grid with x = 0 .. nx - 1, y = 0 .. ny - 1 and z(i, k) = values[k][i].
ContourGrid SmallGrid(int32_t nx, int32_t ny, std::initializer_list<double> rowsOfZ) {
    ContourGrid g;
    for (int32_t i = 0; i < nx; ++i)
        g.x.push_back(i);
    for (int32_t k = 0; k < ny; ++k)
        g.y.push_back(k);
    const std::vector<double> v(rowsOfZ);
    g.z.resize(size_t(nx * ny));
    for (int32_t k = 0; k < ny; ++k)
        for (int32_t i = 0; i < nx; ++i)
            g.z[size_t(i * ny + k)] = v[size_t(k * nx + i)];
    return g;
}

std::vector<ContourPath> Trace(const ContourGrid& g, double level, bool close = false) {
    ContourMesh mesh;
    mesh.Build(g);
    mesh.SetLevel(level);
    while (mesh.NextPath(0, 0, close)) {
    }
    return mesh.paths;
}

bool Same(const DblPoint& a, double x, double y) {
    return std::fabs(a.x - x) < 1e-12 && std::fabs(a.y - y) < 1e-12;
}

TEST(ContourMesh, DiagonalCrossingAddsNoPoint) {
    // z(0,0) = 0, z(1,0) = 1, z(0,1) = 0, z(1,1) = 0.
    const auto paths = Trace(SmallGrid(2, 2, {0, 1, 0, 0}), 0.5);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].points.size(), 2u);
    EXPECT_FALSE(paths[0].closed);
    EXPECT_TRUE(Same(paths[0].points[0], 0.5, 0));
    EXPECT_TRUE(Same(paths[0].points[1], 1, 0.5));
}

TEST(ContourMesh, SaddleCellKeepsItsDiagonalNodesTogether) {
    for (const auto& g : {SmallGrid(2, 2, {0, 1, 1, 0}), SmallGrid(2, 2, {1, 0, 0, 1})}) {
        const auto paths = Trace(g, 0.5);
        ASSERT_EQ(paths.size(), 2u);
        // One path cuts off the corner (0,0), the other the corner (1,1).
        int nearOrigin = 0, nearFar = 0;
        for (const ContourPath& p : paths) {
            ASSERT_EQ(p.points.size(), 2u);
            const bool a = (Same(p.points[0], 0.5, 0) && Same(p.points[1], 0, 0.5)) ||
                           (Same(p.points[1], 0.5, 0) && Same(p.points[0], 0, 0.5));
            const bool b = (Same(p.points[0], 1, 0.5) && Same(p.points[1], 0.5, 1)) ||
                           (Same(p.points[1], 1, 0.5) && Same(p.points[0], 0.5, 1));
            nearOrigin += a;
            nearFar += b;
        }
        EXPECT_EQ(nearOrigin, 1);
        EXPECT_EQ(nearFar, 1);
    }
}

TEST(ContourMesh, MissingValueEndsTheLevel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ContourMesh mesh;
    mesh.Build(SmallGrid(2, 2, {0, 1, 0, nan}));
    mesh.SetLevel(0.5);
    // From the border edge through the diagonal into a triangle whose other
    // edges touch the missing value: dropped, and the level is done.
    EXPECT_FALSE(mesh.NextPath(0, 0, false));
    EXPECT_TRUE(mesh.paths.empty());
    EXPECT_FALSE(mesh.HasOpenCrossing());
    EXPECT_FALSE(mesh.NextPath(0, 0, false));
}

TEST(ContourMesh, ClosedContourComesBackToItsStart) {
    const auto paths = Trace(SmallGrid(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), 0.5);
    ASSERT_EQ(paths.size(), 1u);
    const ContourPath& p = paths[0];
    EXPECT_TRUE(p.closed);
    EXPECT_FALSE(p.fromBorder);
    ASSERT_GE(p.points.size(), 5u);
    EXPECT_EQ(p.points.front().x, p.points.back().x);
    EXPECT_EQ(p.points.front().y, p.points.back().y);
    // The four grid edges around the peak are crossed half way.
    for (const auto& q : {DblPoint{0.5, 1}, DblPoint{1.5, 1}, DblPoint{1, 0.5}, DblPoint{1, 1.5}})
        EXPECT_TRUE(std::any_of(p.points.begin(), p.points.end(),
                                [&](const DblPoint& a) { return Same(a, q.x, q.y); }))
            << q.x << " " << q.y;
}

TEST(ContourMesh, AreaPathClosesAlongTheBorder) {
    // Only the corner (1,0) lies above the level: the area is the triangle of
    // that corner and the two crossings.
    const auto paths = Trace(SmallGrid(2, 2, {0, 1, 0, 0}), 0.5, true);
    ASSERT_EQ(paths.size(), 1u);
    const auto& pts = paths[0].points;
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_TRUE(Same(pts[0], 1, 0));
    EXPECT_TRUE(Same(pts[1], 0.5, 0));
    EXPECT_TRUE(Same(pts[2], 1, 0.5));
}

TEST(ContourMesh, LabelPointsFollowThePositionTable) {
    ContourPath p;
    p.points = {{0, 1}, {1, 0}, {2, 2}, {-1, 0.5}};
    const struct {
        int32_t position;
        DblPoint expected;
    } cases[] = {
        {0, {2, 2}},
        {1, {2, 2}},
        {2, {2, 2}},
        {3, {-1, 0.5}},
        {4, {-1, 0.5}},
        // Ties: the first point wins (0,1) and (1,0) have x + y = 1.
        {5, {-1, 0.5}},
        {6, {1, 0}},
        {7, {1, 0}},
        {9, {2, 2}},
    };
    for (const auto& c : cases) {
        DblPoint at;
        ASSERT_TRUE(ContourLabelPoint({p}, c.position, at));
        EXPECT_TRUE(Same(at, c.expected.x, c.expected.y)) << c.position;
    }
    const ContourLabelPlacement& five = ContourLabelPlacementOf(5);
    EXPECT_EQ(five.alignment, 2);
    EXPECT_EQ(five.verticalOffset, -1);
    EXPECT_EQ(five.angle, -45);
}

// The saddle z = x^2 - y^2 on [-1, 1] x [-1, 1].
double Saddle(double x, double y) {
    return x * x - y * y;
}

TEST(Contours, SaddleCrossingsAgreeWithGridEdgeCrossings) {
    constexpr int32_t n = 21;
    ContourGrid g;
    for (int32_t i = 0; i < n; ++i) {
        g.x.push_back(-1 + 2.0 * i / (n - 1));
        g.y.push_back(-1 + 2.0 * i / (n - 1));
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < n; ++k)
            g.z.push_back(Saddle(g.x[size_t(i)], g.y[size_t(k)]));
    // The levels miss every grid value (multiples of 0.01), so no crossing lies
    // on a node, where two edges would give one point.
    for (double level : {-0.555, -0.205, 0.125, 0.333}) {
        // Crossings computed here along every grid edge (not the diagonals).
        std::vector<DblPoint> expected;
        auto edge = [&](double xa, double ya, double za, double xb, double yb, double zb) {
            if ((za >= level) == (zb >= level)) return;
            const double t = (level - za) / (zb - za);
            expected.push_back({xa + t * (xb - xa), ya + t * (yb - ya)});
        };
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < n; ++k) {
                const double x = g.x[size_t(i)], y = g.y[size_t(k)];
                if (i + 1 < n)
                    edge(x, y, Saddle(x, y), g.x[size_t(i) + 1], y, Saddle(g.x[size_t(i) + 1], y));
                if (k + 1 < n)
                    edge(x, y, Saddle(x, y), x, g.y[size_t(k) + 1], Saddle(x, g.y[size_t(k) + 1]));
            }
        }
        std::vector<DblPoint> traced;
        for (const ContourPath& p : Trace(g, level)) {
            // A closed path repeats its first point at its end.
            const size_t count = p.closed ? p.points.size() - 1 : p.points.size();
            traced.insert(traced.end(), p.points.begin(), p.points.begin() + long(count));
        }
        ASSERT_EQ(traced.size(), expected.size()) << "level " << level;
        for (const DblPoint& q : expected) {
            const auto hits = std::count_if(traced.begin(), traced.end(), [&](const DblPoint& a) {
                return std::fabs(a.x - q.x) < 1e-12 && std::fabs(a.y - q.y) < 1e-12;
            });
            EXPECT_EQ(hits, 1) << "level " << level << " at " << q.x << " " << q.y;
        }
    }
}

TEST(Contours, LevelsOfDiscreteValuesAndOfTheAxisScaling) {
    const double range[6] = {-1, 1, -1, 1, -1, 1};
    SurfaceFixture f(kDiagramContour, 5, 5, Saddle, range);
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    // Discrete values: out of range and repeated ones are skipped, all labelled.
    const double values[5] = {0.5, 1.5, -0.25, 0.5, 1};
    f.SetContours(1, 2, values, 5);
    TickList levels;
    ASSERT_TRUE(ContourLevels(f.d, levels, *f.curve));
    ASSERT_EQ(levels.Count(), 3);
    EXPECT_EQ(levels.ValueAt(0), -0.25);
    EXPECT_EQ(levels.ValueAt(1), 0.5);
    EXPECT_EQ(levels.ValueAt(2), 1);
    EXPECT_TRUE(levels.IsLabelled(1));
    // Mode 3: start 1, increment 1, three values: only 1 is on the axis.
    const double incremental[2] = {1, 1};
    f.SetContours(1, 3, incremental, 2);
    SurfaceFixture::Put16(*f.curve->Contour(), 76, 3);
    ASSERT_TRUE(ContourLevels(f.d, levels, *f.curve));
    ASSERT_EQ(levels.Count(), 1);
    EXPECT_EQ(levels.ValueAt(0), 1);
    // Mode 1: every tick of the z axis.
    f.SetContours(1, 1, nullptr, 0);
    ASSERT_TRUE(ContourLevels(f.d, levels, *f.curve));
    TickList ticks;
    AxesOf(f.d).AxisAt(kAxisZ, 0)->MakeTicks(ticks, false);
    ticks.Sort(false);
    ASSERT_EQ(levels.Count(), ticks.Count());
    for (int32_t i = 0; i < ticks.Count(); ++i)
        EXPECT_EQ(levels.ValueAt(i), ticks.ValueAt(i));
}

// Five separate bumps of height 1 on [-1, 1] x [-1, 1].
double FiveBumps(double x, double y) {
    const double centres[5][2] = {{-0.6, -0.6}, {0.6, -0.6}, {0, 0}, {-0.6, 0.6}, {0.6, 0.6}};
    double z = 0;
    for (const auto& c : centres)
        z += std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1])) / 0.02);
    return z;
}

TEST(Contours, LineLimitAllowsOneMoreThanTheMaximum) {
    const struct {
        int32_t limit;
        size_t drawn;
        bool reported;
    } cases[] = {{2, 3, true}, {0, 5, false}, {4, 5, false}, {3, 4, true}};
    for (const auto& c : cases) {
        const double range[6] = {-1, 1, -1, 1, 0, 1.5};
        SurfaceFixture f(kDiagramContour, 41, 41, FiveBumps, range);
        const double level = 0.5;
        f.SetContours(1, 2, &level, 1);
        f.curve->surfaceLines = 0;
        SettingsOf(f.d).maxContoursPerLevel = uint16_t(c.limit);
        ScaledDevice dev;
        PrepareOutput(f.d, &dev);
        dev.calls.clear();
        DrawCurve3D(f.d, *f.curve, 0);
        EXPECT_EQ(dev.CallsStartingWith("Polyline").size(), c.drawn) << "limit " << c.limit;
        if (c.reported) {
            EXPECT_EQ(LayoutOf(f.d).drawStatus.Code(), 10);
            EXPECT_EQ(LayoutOf(f.d).drawStatus.Severity(), 1);
            EXPECT_EQ(LayoutOf(f.d).drawStatus.Value(), 4600);
            EXPECT_STREQ(LayoutOf(f.d).drawStatus.Text(),
                         "Die maximale Anzahl von Konturlinien wurde überschritten: nicht alle "
                         "Konturlinien wurden angezeigt!");
        } else {
            EXPECT_EQ(LayoutOf(f.d).drawStatus.Severity(), 0) << LayoutOf(f.d).drawStatus.Text();
        }
    }
}

TEST(Contours, ConstantSurfaceHasNoLevels) {
    const double range[6] = {0, 1, 0, 1, 0, 1};
    SurfaceFixture f(
        kDiagramContour, 4, 4, [](double, double) { return 0.3; }, range);
    f.SetContours(1, 1, nullptr, 0);
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    dev.calls.clear();
    DrawCurve3D(f.d, *f.curve, 0);
    EXPECT_EQ(LayoutOf(f.d).drawStatus.Code(), 240);
    EXPECT_EQ(LayoutOf(f.d).drawStatus.Severity(), 2);
    EXPECT_STREQ(LayoutOf(f.d).drawStatus.Text(), "Berechnung der Konturniveaus nicht möglich!");
    TickList levels;
    EXPECT_FALSE(ContourLevels(f.d, levels, *f.curve));
}

TEST(Contours, AreasAreFilledInTheCodedColourOfTheirLevel) {
    // Levels take the colour path also where the curve's points would take
    // their colours from an external array (source 7).
    for (int16_t source : {int16_t(0), int16_t(7)}) {
        const double range[6] = {-1, 1, -1, 1, 0, 1.5};
        SurfaceFixture f(kDiagramContour, 41, 41, FiveBumps, range);
        const double level = 0.5;
        f.SetContours(kContourShown | kContourAreas, 2, &level, 1);
        f.curve->Contour()->SetColorAt(kContourColor2Offset, kNoColor);
        f.curve->surfaceLines = 0;
        f.curve->lowerLimitColor = 0x0000FF; // red
        f.curve->upperLimitColor = 0xFF0000; // blue
        f.curve->colorPathExtension = 0;
        f.curve->colorEmphasis = 0;
        f.curve->colorSource = source;
        f.curve->colorRefWidth = 0; // no colour reference bar
        ScaledDevice dev;
        PrepareOutput(f.d, &dev);
        dev.calls.clear();
        DrawCurve3D(f.d, *f.curve, 0);
        EXPECT_EQ(dev.CallsStartingWith("Polygon").size(), 5u);
        // Level 0.5 is a third of the z axis: a third of the way along the hues
        // from red (0) to blue (512), hue 170, between yellow and green - not a
        // blend of the two limit colours.
        EXPECT_EQ(dev.CallsStartingWith("Brush").back(), "Brush " + std::to_string(0x00FFAB))
            << source;
    }
}

} // namespace

namespace {

double RampInX(double x, double) {
    return x;
}

// Pixel height of the first point of a recorded polyline.
int FirstY(const std::string& call) {
    int x = 0, y = 0;
    std::sscanf(call.c_str() + call.find(':') + 1, " %d %d", &x, &y);
    return y;
}

TEST(Contours, FartherProjectionSheetIsDrawnFirst) {
    const double range[6] = {0, 1, 0, 1, 0, 1};
    SurfaceFixture f(kDiagram3D, 5, 5, RampInX, range);
    const double level = 0.5;
    const uint16_t sheet = kContourShown;
    f.SetContours(uint16_t(sheet << 5 | sheet << 10), 2, &level, 1);
    ContourParams& p = *f.curve->Contour();
    const double heights[2] = {0.8, 0.2};
    std::memcpy(p.bytes + kContourLevelOffsetA, &heights[0], sizeof(double));
    std::memcpy(p.bytes + kContourLevelOffsetB, &heights[1], sizeof(double));
    f.curve->surfaceLines = 0;
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    ASSERT_GT(LayoutOf(f.d).depthDy, 0); // seen from above
    dev.calls.clear();
    DrawCurve3D(f.d, *f.curve, 0);
    const auto lines = dev.CallsStartingWith("Polyline");
    ASSERT_EQ(lines.size(), 2u);
    // The sheet at 0.2 lies lower on the page (larger pixel y) and comes first.
    EXPECT_GT(FirstY(lines[0]), FirstY(lines[1]));
}

TEST(Contours, LabelsTakeTheirItemOfTheFormatList) {
    const double range[6] = {0, 1, 0, 1, 0, 1};
    SurfaceFixture f(kDiagramContour, 5, 5, RampInX, range);
    const double levels[3] = {0.25, 0.5, 0.75};
    f.SetContours(kContourShown | kContourLabelled, 2, levels, 3);
    ContourParams& p = *f.curve->Contour();
    std::memset(p.bytes + kContourFormatOffset, 0, kContourFormatSize);
    std::memcpy(p.bytes + kContourFormatOffset, "L%|M", 4);
    f.curve->surfaceLines = 0;
    f.curve->colorRefWidth = 0; // no colour reference bar with its labels
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    dev.calls.clear();
    DrawCurve3D(f.d, *f.curve, 0);
    const auto texts = dev.CallsStartingWith("Text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rfind("Text \"L\"", 0), 0u);
    EXPECT_EQ(texts[1].rfind("Text \"M\"", 0), 0u);
    EXPECT_EQ(texts[2].rfind("Text \"L\"", 0), 0u);
    EXPECT_EQ(LayoutOf(f.d).drawStatus.Severity(), 0) << LayoutOf(f.d).drawStatus.Text();
}

} // namespace

namespace {

bool Contains(const std::vector<DblPoint>& points, const DblPoint& q) {
    return std::any_of(points.begin(), points.end(), [&](const DblPoint& a) {
        return std::fabs(a.x - q.x) < 1e-12 && std::fabs(a.y - q.y) < 1e-12;
    });
}

TEST(ContourSmoothing, CubicSplinePassesThroughThePoints) {
    const std::vector<DblPoint> open = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    const std::vector<DblPoint> ring = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (const auto& [points, closed] : {std::pair{open, false}, std::pair{ring, true}}) {
        const auto out = SmoothContourPath(points, closed, 1, 20);
        EXPECT_GT(out.size(), points.size() * 5);
        for (const DblPoint& q : points)
            EXPECT_TRUE(Contains(out, q)) << q.x << " " << q.y;
        EXPECT_EQ(out.front().x, points.front().x);
        EXPECT_EQ(out.back().y, points.back().y);
    }
    // The closed spline through four points of the unit circle stays near it.
    for (const DblPoint& q : SmoothContourPath(ring, true, 1, 20))
        EXPECT_NEAR(std::hypot(q.x, q.y), 1, 0.1);
}

TEST(ContourSmoothing, BSplineKeepsTheEndsAndStaysInsideItsPoints) {
    // Degree 5 with four points is degree 3; an open path keeps its ends.
    const std::vector<DblPoint> open = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    const auto out = SmoothContourPath(open, false, 5, 20);
    ASSERT_GT(out.size(), 10u);
    EXPECT_TRUE(Same(out.front(), 0, 0));
    EXPECT_TRUE(Same(out.back(), 3, 1));
    for (const DblPoint& q : out) {
        EXPECT_GE(q.y, -1e-12);
        EXPECT_LE(q.y, 1 + 1e-12);
    }
    // A closed square becomes a closed rounded curve inside it.
    const std::vector<DblPoint> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const auto ring = SmoothContourPath(square, true, 3, 50);
    ASSERT_GT(ring.size(), 20u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    for (const DblPoint& q : ring) {
        EXPECT_GT(q.x, 0);
        EXPECT_LT(q.x, 1);
        EXPECT_GT(q.y, 0);
        EXPECT_LT(q.y, 1);
    }
    // Two points stay a straight line; interpolation 0 changes nothing.
    const std::vector<DblPoint> two = {{0, 0}, {1, 1}};
    EXPECT_EQ(SmoothContourPath(two, false, 3, 50).size(), 2u);
    EXPECT_EQ(SmoothContourPath(open, false, 0, 50).size(), 4u);
}

} // namespace

namespace {

TEST(Contours, ColourMapWithStepsFillsEachBandWithItsMiddle) {
    const double range[6] = {0, 1, 0, 1, 0, 1};
    SurfaceFixture f(kDiagramContour, 3, 3, RampInX, range);
    const double level = 0.5;
    const uint16_t sheet = kContourShown | kContourAreas | kContourSteps;
    f.SetContours(uint16_t(sheet << 5), 2, &level, 1);
    f.curve->surfaceLines = 0;
    f.curve->lowerLimitColor = 0x000000;
    f.curve->upperLimitColor = 0x0000FF;
    f.curve->colorPathExtension = 0;
    f.curve->colorEmphasis = 0;
    f.curve->colorRefWidth = 0;
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    dev.calls.clear();
    DrawCurve3D(f.d, *f.curve, 0);
    // Four cells of one quadrilateral each (the default density).
    EXPECT_EQ(dev.CallsStartingWith("Polygon").size(), 4u);
    const auto brushes = dev.CallsStartingWith("Brush");
    // Cells left of x = 0.5 take the middle of 0 .. 0.5, those right of it the
    // middle of 0.5 .. 1: the path's largest channel grows in whole steps.
    for (int32_t red : {63, 191})
        EXPECT_NE(std::find(brushes.begin(), brushes.end(), "Brush " + std::to_string(red)),
                  brushes.end())
            << red;
    // The level's line on the sheet in the boundary colour.
    EXPECT_EQ(dev.CallsStartingWith("Polyline").size(), 1u);
}

} // namespace

namespace {

TEST(Contours, NewCurveOfAContourDiagramShowsItsMap) {
    // A new curve is an opaque grid; in a contour diagram that grid collapses
    // onto the floor and would cover everything drawn under it. The curve
    // there takes its contour defaults instead: no surface, a colour map over
    // the curve.
    const double range[6] = {0, 1, 0, 1, 0, 1};
    SurfaceFixture f(kDiagramContour, 5, 5, RampInX, range);
    Curve& c = *f.curve;
    EXPECT_EQ(c.surfaceLines, 3);
    EXPECT_EQ(c.opaque, 1);
    ASSERT_TRUE(c.InitContourParams(0));
    EXPECT_EQ(c.surfaceLines, 0);
    EXPECT_EQ(c.opaque, 0);
    c.topColor = 0x123456;
    c.colorPathExtension = 0;
    c.colorEmphasis = 0;
    c.colorRefWidth = 0;
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    dev.calls.clear();
    DrawCurve3D(f.d, c, 0);
    EXPECT_EQ(LayoutOf(f.d).drawStatus.Severity(), 0) << LayoutOf(f.d).drawStatus.Text();
    // 16 cells of the map, each filled in the colour of its value: the ramp
    // z = x gives four columns of colours; no face in the top colour.
    EXPECT_EQ(dev.CallsStartingWith("Polygon").size(), 16u);
    EXPECT_TRUE(dev.CallsStartingWith("Brush " + std::to_string(0x123456)).empty());
    std::set<std::string> brushes;
    for (const std::string& b : dev.CallsStartingWith("Brush"))
        brushes.insert(b);
    EXPECT_EQ(brushes.size(), 4u);
}

} // namespace
