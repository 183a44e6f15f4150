// Curve lines on a recording device of 1000 pixels over the unit square: clipping
// at the plot border, gaps at missing values, steep stubs, and spline lines.
#include "plot/draw/curve_lines.h"

#include "core/arrays/arry.h"
#include "plot/draw/projection3d.h"
#include "support/plot/diagram_builder.h"
#include "scaled_device.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_layout.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The diagram's layout keeps the address of dev, so dev is declared first and destroyed last.
struct Lines {
    ScaledDevice dev;
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    Projection3D pen;
    // The layout is computed with the device already set. Scale 1 and origin 0 make data values
    // fractions of the page, and clearing the calls last keeps anything recorded during setup out
    // of the comparisons.
    Lines() {
        LayoutOf(d).output = &dev;
        ComputeLayout(d);
        pen.Init(d, false);
        pen.SetScale(1, 1);
        pen.SetOrigin(0, 0);
        dev.calls.clear();
    }
    // The calls add up over the life of the device, so each comparison needs a fresh Lines. The
    // count comes from x, so y must be at least as long.
    std::vector<std::string> Polyline(std::vector<double> x, std::vector<double> y) {
        DrawClippedPolyline(d, x.data(), y.data(), int32_t(x.size()), pen);
        return dev.calls;
    }
};

Arry Array(const std::vector<double>& v) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(int32_t(i)) = v[i];
    return a;
}

// Builds the call text expected for a point: y counts from the top and an exact half rounds down.
// For (0.1, 0.2) this gives column 100 and row 1000 - 200 = 800.
std::string Pixel(const char* op, double x, double y) {
    return std::string(op) + " " + std::to_string(int(std::floor(1000 * x + 0.49999971))) + " " +
           std::to_string(1000 - int(std::floor(1000 * y + 0.49999971)));
}

TEST(CurveLines, ClippingCases) {
    struct Case {
        const char* name;
        std::vector<double> x, y;
        std::vector<std::string> expected;
    };
    // In the corner case the line has slope 1 and is already at y = 1.5 when x reaches 0, so
    // nothing is drawn although the segment's x and y ranges both overlap the square. A point
    // followed by a missing value leaves no MoveTo behind, as no line starts there.
    const Case cases[] = {
        {"leaves at the right", {0.5, 1.5}, {0.5, 0.5}, {"MoveTo 500 500", "LineTo 1000 500"}},
        {"passes through", {-1, 2}, {0.5, 0.5}, {"MoveTo 0 500", "LineTo 1000 500"}},
        {"enters from below", {0.5, 0.5}, {-1, 0.5}, {"MoveTo 500 1000", "LineTo 500 500"}},
        {"passes a corner outside", {-1, 0.5}, {0.5, 2}, {}},
        {"isolated point and a gap",
         {0.2, kNaN, 0.4, 0.6},
         {0.2, 0.3, 0.4, 0.6},
         {"MoveTo 400 600", "LineTo 600 400"}},
        {"gap in y",
         {0.1, 0.2, 0.3, 0.4, 0.5},
         {0.1, 0.2, kNaN, 0.4, 0.5},
         {"MoveTo 100 900", "LineTo 200 800", "MoveTo 400 600", "LineTo 500 500"}},
    };
    for (const Case& c : cases) {
        Lines l;
        EXPECT_EQ(l.Polyline(c.x, c.y), c.expected) << c.name;
    }
}

TEST(CurveLines, CrossingsComeInBorderOrder) {
    // The segment runs from x = 2 to x = -1, against the order of the crossings, so a caller
    // cannot take the first crossing as the one nearest the start.
    ClipState s;
    s.px = 2;
    s.py = 0.5;
    s.m = GuardedSlope(0, -3);
    ASSERT_EQ(BorderCrossings(s, -1, 0.5), 2);
    EXPECT_EQ(s.cross[0][0], 0); // x = 0 comes before x = 1
    EXPECT_EQ(s.cross[1][0], 1);
    EXPECT_EQ(GuardedSlope(0, 0), 1e-33);
    EXPECT_EQ(GuardedSlope(1, 0), 1e33);
}

TEST(CurveLines, SteepSegmentLeavingKeepsOnlyTheStartStub) {
    Lines l;
    l.pen.SetDash(100, 0); // solid, pattern length 0.01
    l.pen.SetSlopeLimit(4500);
    // The line rises from 0.2 to 5 within 0.0001 in x, beyond the slope limit. One pattern length
    // is drawn, from 0.2 to 0.21 (row 800 to 790), then the pen moves without drawing to the exit
    // at y = 1, row 0.
    const std::vector<std::string> expected = {"MoveTo 500 800", "LineTo 500 790", "MoveTo 500 0"};
    EXPECT_EQ(l.Polyline({0.5, 0.5001}, {0.2, 5}), expected);
}

TEST(CurveLines, CubicSplineFallsBackToThePolyline) {
    // Three points are too few and 50001 too many for the spline; both must give exactly the calls
    // of the straight line.
    for (int32_t n : {3, 50001}) {
        std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            x[size_t(i)] = double(i) / (n - 1);
            y[size_t(i)] = 0.5 + 0.3 * std::sin(i);
        }
        Lines spline, straight;
        DrawCubicSplineLine(spline.d, Array(x), Array(y), spline.pen);
        EXPECT_EQ(spline.dev.calls, straight.Polyline(x, y)) << n;
    }
}

TEST(CurveLines, CubicSplinePassesThroughThePoints) {
    const std::vector<double> x = {0.1, 0.3, 0.5, 0.7, 0.9};
    const std::vector<double> y = {0.2, 0.8, 0.3, 0.7, 0.4};
    Lines l;
    DrawCubicSplineLine(l.d, Array(x), Array(y), l.pen);
    EXPECT_GT(l.dev.calls.size(), 50u); // sampled, not straight
    EXPECT_EQ(l.dev.calls.front(), Pixel("MoveTo", 0.1, 0.2));
    for (size_t i = 1; i < x.size(); ++i) {
        // The spline must have a sample on the point itself, to the pixel. The first point is left
        // out because it was checked as the MoveTo.
        const std::string at = Pixel("LineTo", x[i], y[i]);
        EXPECT_NE(std::find(l.dev.calls.begin(), l.dev.calls.end(), at), l.dev.calls.end()) << at;
    }
}

TEST(CurveLines, BSplineOfTooHighDegreeEndsAtTheEndPoints) {
    const std::vector<double> x = {0.1, 0.3, 0.6, 0.9};
    const std::vector<double> y = {0.1, 0.9, 0.9, 0.2};
    Lines l;
    // Four points cannot carry degree 5, yet a curve must still be drawn. Only the ends are
    // compared, as a B-spline need not pass through its inner points.
    DrawBSplineLine(l.d, Array(x), Array(y), l.pen, 5);
    ASSERT_GT(l.dev.calls.size(), 10u);
    EXPECT_EQ(l.dev.calls.front(), Pixel("MoveTo", 0.1, 0.1));
    EXPECT_EQ(l.dev.calls.back(), Pixel("LineTo", 0.9, 0.2));
    // Degree 2 or 3 gives the same ends; too few points draw straight.
    Lines two, straight;
    DrawBSplineLine(two.d, Array({0.1, 0.5}), Array({0.1, 0.5}), two.pen, 3);
    EXPECT_EQ(two.dev.calls, straight.Polyline({0.1, 0.5}, {0.1, 0.5}));
}

} // namespace

namespace {

TEST(CurveLines3D, ClippedAgainstTheCube) {
    // Without depth offset the pen draws x against z.
    Lines l;
    // Here y is the depth and stays at 0.5. The line enters from z = -0.5 at z = 0, row 1000,
    // turns at the second point and leaves at x = 1. The missing value ends it, so 0.2 begins with
    // a new MoveTo.
    DrawClippedPolyline3D(l.d, Array({0.5, 0.5, 1.5, kNaN, 0.2, 0.3}),
                          Array({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}),
                          Array({-0.5, 0.5, 0.5, 0.5, 0.2, 0.2}), l.pen);
    const std::vector<std::string> expected = {
        "MoveTo 500 1000", "LineTo 500 500", "LineTo 1000 500", "MoveTo 200 800", "LineTo 300 800"};
    EXPECT_EQ(l.dev.calls, expected);
    ClipState3D s;
    s.p[0] = -1;
    s.p[1] = 0.5;
    s.p[2] = 0.5;
    const double q[3] = {2, 0.5, 0.5};
    ASSERT_EQ(BorderCrossings3D(s, q), 2);
    EXPECT_EQ(s.cross[0][0], 0);
    EXPECT_EQ(s.cross[1][0], 1);
}

} // namespace

namespace {

TEST(CurveLines, SplinesThroughFarPointsEnd) {
    // A point far outside the plot must not ask for endless samples.
    const std::vector<double> x = {0.1, 0.3, 1e250, 2e250};
    const std::vector<double> y = {0.2, 0.8, 0.3, 0.7};
    Lines cubic, b;
    // The main check is that both calls return. Squares of 1e250 overflow a double, so a sample
    // count cannot rest on the plain segment length.
    DrawCubicSplineLine(cubic.d, Array(x), Array(y), cubic.pen);
    DrawBSplineLine(b.d, Array(x), Array(y), b.pen, 3);
    EXPECT_EQ(cubic.dev.calls.front(), Pixel("MoveTo", 0.1, 0.2));
    EXPECT_EQ(b.dev.calls.front(), Pixel("MoveTo", 0.1, 0.2));
}

} // namespace

namespace {

// A dense line given to the clipper in chunks of uneven sizes (as the curve
// painter hands a long curve over a piece at a time) reaches the device exactly
// as point by point: the stretches inside the plot that go to the device in one
// loop keep every pixel of the per-point road, also where the line leaves the
// plot and comes back, breaks at missing values, runs to minus infinity (a log
// axis's values at or below 0), lies on the border, and with dashed and
// slope-limited pens. The pen is sheared and shifted, so the whole page mapping
// is compared.
TEST(CurveLines, PointsInOneLoopDrawAsPointByPoint) {
    constexpr int32_t kPoints = 40000;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Shape {
        const char* name;
        double (*x)(double t);
        double (*y)(double t);
    };
    const Shape shapes[] = {
        {"inside", [](double t) { return t; },
         [](double t) { return 0.5 + 0.4 * std::sin(90 * t); }},
        {"leaves and comes back", [](double t) { return t; },
         [](double t) { return 0.5 + 0.8 * std::sin(40 * t); }},
        {"beyond both sides", [](double t) { return 1.4 * t - 0.2; },
         [](double t) { return 0.5 + 0.3 * std::cos(70 * t); }},
        {"on the border", [](double t) { return t; },
         [](double t) { return std::clamp(0.5 + 0.9 * std::sin(30 * t), 0.0, 1.0); }},
        {"gaps and infinities", [](double t) { return t; },
         [](double t) {
             // Recovers the index from t; adding 0.5 rounds, since the product may fall just below
             // the whole number. Indices 5, 1002 and so on are missing, and runs of three are
             // minus infinity, the first at 0 to 2, where the line begins.
             const int32_t i = int32_t(t * (kPoints - 1) + 0.5);
             if (i % 997 == 5) return kNaN;
             if (i % 1499 < 3) return -kInf;
             return 0.5 + 0.45 * std::sin(60 * t);
         }},
        {"x missing and reversed",
         [](double t) {
             const int32_t i = int32_t(t * (kPoints - 1) + 0.5);
             return i % 2003 == 7 ? kNaN : 1 - t;
         },
         [](double t) { return 0.5 + 0.3 * std::sin(50 * t); }},
    };
    struct PenStyle {
        const char* name;
        int32_t pattern;
        int32_t slopeLimit;
    };
    const PenStyle pens[] = {{"solid", 0, 9000}, {"dashed", 2121, 9000}, {"slope limit", 0, 8900}};
    for (const Shape& shape : shapes) {
        std::vector<double> x(static_cast<size_t>(kPoints)), y(static_cast<size_t>(kPoints));
        for (int32_t i = 0; i < kPoints; ++i) {
            const double t = double(i) / (kPoints - 1);
            x[size_t(i)] = shape.x(t);
            y[size_t(i)] = shape.y(t);
        }
        for (const PenStyle& style : pens) {
            auto draw = [&](bool together) {
                Lines l;
                l.pen.SetScale(0.8, 0.7, 0.1);
                l.pen.SetOrigin(0.1, 0.05);
                l.pen.SetDash(50, style.pattern);
                l.pen.SetSlopeLimit(style.slopeLimit);
                PolylineClipper line(l.pen);
                int32_t chunk = 1;
                // start advances by the old chunk before the next size is computed. The sizes run
                // 1, 7, 49, 343, 2401, 6834 and cannot become 0, as 9973 is prime, so the loop
                // always moves on.
                for (int32_t start = 0; start < kPoints; start += chunk, chunk = chunk * 7 % 9973) {
                    const int32_t count = std::min(chunk, kPoints - start);
                    if (together) {
                        line.AddPoints(&x[size_t(start)], &y[size_t(start)], count);
                        continue;
                    }
                    for (int32_t i = start; i < start + count; ++i)
                        line.Add(x[size_t(i)], y[size_t(i)]);
                }
                line.Finish();
                return l.dev.calls;
            };
            const std::vector<std::string> pointByPoint = draw(false);
            // Keeps two empty or nearly empty recordings from passing as equal.
            EXPECT_GT(pointByPoint.size(), 500u) << shape.name << ", " << style.name;
            EXPECT_EQ(draw(true), pointByPoint) << shape.name << ", " << style.name;
        }
    }
}

} // namespace
