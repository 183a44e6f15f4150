// Columns, symbols and labels of the points of 3-D curves on a recording device.
#include "plot/draw/points3d.h"

#include "plot/draw/surface.h"
#include "scaled_device.h"
#include "support/plot/surface_fixture.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Flat(double, double) {
    return 0.5;
}

// A 3-D diagram whose curve draws only what a test switches on.
struct Points {
    SurfaceFixture f{kDiagram3D, 2, 2, Flat, Range()};
    ScaledDevice dev;
    static const double* Range() {
        static const double r[6] = {0, 1, 0, 1, 0, 1};
        return r;
    }
    Points() {
        f.curve->surfaceLines = 0;
        f.curve->colorIndex = 2; // red
        PrepareOutput(f.d, &dev);
    }
    // One point at the middle of the box with height fraction z.
    void DrawOne(double z) {
        SurfaceGrid g;
        g.x = {0.5};
        g.y = {0.5};
        g.z = {z};
        g.zRows = g.zCols = 1;
        dev.calls.clear();
        DrawSurfaceFaces(f.d, g, *f.curve, 2);
    }
};

TEST(SurfacePoints, ClippingToleranceAtTheTopOfTheBox) {
    const struct {
        double above; // page units above the top
        bool drawn;
    } cases[] = {{0, true}, {5e-10, true}, {2e-9, false}, {-2e-9, true}};
    for (const auto& c : cases) {
        Points p;
        p.f.curve->symbolType = 4; // an ellipse
        const double v = LayoutOf(p.f.d).verticalLength;
        p.DrawOne(1 + c.above / v);
        EXPECT_EQ(p.dev.CallsStartingWith("Arc").size(), c.drawn ? 1u : 0u) << c.above;
    }
}

TEST(SurfacePoints, ColumnsAboveThePlotAreCutAtTheTop) {
    const struct {
        double z;
        double base;
        bool drawn;
        bool capInShade; // the cut top in 70 % of the curve colour
    } cases[] = {
        {0.5, 0, true, false},    // inside: one column
        {1.5, 0, true, true},     // above: up to the top, the top face darker
        {1.5, 2, false, false},   // base and value above the plot: nothing
        {-0.5, -1, false, false}, // base and value below the plot: nothing
    };
    for (const auto& c : cases) {
        Points p;
        p.f.curve->barsShown = 1;
        p.f.curve->barWidth = 0.1;
        p.f.curve->barBase = c.base;
        p.f.curve->opaque = 1;
        p.DrawOne(c.z);
        const auto polygons = p.dev.CallsStartingWith("Polygon");
        const auto brushes = p.dev.CallsStartingWith("Brush");
        EXPECT_EQ(polygons.empty(), !c.drawn) << c.z << " " << c.base;
        const bool shaded = std::find(brushes.begin(), brushes.end(),
                                      "Brush " + std::to_string(0xB2)) != brushes.end();
        EXPECT_EQ(shaded, c.capInShade) << c.z << " " << c.base;
    }
}

TEST(SurfacePoints, LabelsEveryOtherRowAndColumn) {
    const double range[6] = {0, 5, 0, 5, 0, 1};
    SurfaceFixture f(kDiagram3D, 6, 6, Flat, range);
    f.curve->surfaceLines = 0;
    DataLabelParams labels = DefaultDataLabelParams;
    labels.interval = 2;
    labels.angle = 0;
    std::strcpy(labels.format, "A");
    f.curve->SetDataLabels(labels);
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    dev.calls.clear();
    DrawCurve3D(f.d, *f.curve, 0);
    EXPECT_EQ(dev.CallsStartingWith("Text \"A\"").size(), 9u);
    EXPECT_EQ(LayoutOf(f.d).drawStatus.Severity(), 0) << LayoutOf(f.d).drawStatus.Text();
}

TEST(SurfacePoints, BadLabelFormatIsReported) {
    Points p;
    DataLabelParams labels = DefaultDataLabelParams;
    labels.interval = 1;
    std::strcpy(labels.format, "%q");
    p.f.curve->SetDataLabels(labels);
    p.DrawOne(0.5);
    EXPECT_EQ(LayoutOf(p.f.d).drawStatus.Code(), 130);
    EXPECT_EQ(LayoutOf(p.f.d).drawStatus.Severity(), 2);
    EXPECT_STREQ(LayoutOf(p.f.d).drawStatus.Text(), "Inkorrektes Datenlabel-Format!");
    EXPECT_TRUE(p.dev.CallsStartingWith("Text").empty());
}

TEST(SurfacePoints, ColumnGeometryFollowsWidthAndDepth) {
    Points p;
    p.f.curve->barWidth = 0.2;
    p.f.curve->barDepth = 100;
    Box3D box;
    ColumnGeometry(p.f.d, *p.f.curve, box);
    Diagram& d = p.f.d;
    EXPECT_DOUBLE_EQ(box.w, 0.1 * SettingsOf(d).relWidth);
    const double q = 100 * SettingsOf(d).deviceScale * 0.005 * box.w;
    EXPECT_DOUBLE_EQ(box.dy, q * LayoutOf(d).projSin);
    EXPECT_DOUBLE_EQ(box.dx, q * LayoutOf(d).projCos);
}

} // namespace

namespace {

TEST(SurfacePoints, CodedColumnsTakeTheColourOfTheirHeightOrIndex) {
    const struct {
        int16_t source;
        int32_t expected[2]; // fill of the two columns of the front row
    } cases[] = {
        {0, {0x00007F, 0x00007F}}, // height 0.5 of both: half way to red
        {3, {0x00007F, 0x00007F}}, // the face sources code columns by height too
        // The index codes no grid: the columns keep the curve's colour.
        {6, {0x0000FF, 0x0000FF}},
    };
    for (const auto& c : cases) {
        Points p;
        p.f.curve->barsShown = 1;
        p.f.curve->barWidth = 0.1;
        p.f.curve->opaque = 1;
        p.f.curve->lowerLimitColor = 0x000000;
        p.f.curve->upperLimitColor = 0x0000FF;
        p.f.curve->colorPathExtension = 0;
        p.f.curve->colorEmphasis = 0;
        p.f.curve->SetColorCoding(kCodeBars, c.source, -2, -2, INT_MAX, 101);
        SurfaceGrid g;
        g.x = {0, 1};
        g.y = {0};
        g.z = {0.5, 0.5};
        g.zRows = 2;
        g.zCols = 1;
        p.dev.calls.clear();
        DrawSurfaceFaces(p.f.d, g, *p.f.curve, 2);
        const auto brushes = p.dev.CallsStartingWith("Brush");
        for (int32_t colour : c.expected)
            EXPECT_NE(std::find(brushes.begin(), brushes.end(), "Brush " + std::to_string(colour)),
                      brushes.end())
                << c.source << " " << colour;
    }
}

} // namespace

namespace {

TEST(SurfacePoints, SymbolCodesChooseShapeAndFilling) {
    const struct {
        int16_t code;
        const char* call;
    } cases[] = {{4, "Arc"}, {14, "Ellipse"}, {7, "Polyline"}, {17, "Polygon"}, {32, nullptr}};
    for (const auto& c : cases) {
        Points p;
        p.f.curve->symbolType = c.code;
        p.DrawOne(0.5);
        for (const char* kind : {"Arc", "Ellipse", "Polyline", "Polygon"})
            EXPECT_EQ(p.dev.CallsStartingWith(kind).size(),
                      c.call && std::string(kind) == c.call ? 1u : 0u)
                << c.code << " " << kind;
    }
}

} // namespace

namespace {

// Pixel extents of the drawn segments.
std::vector<std::array<int, 2>> Strokes(const std::vector<std::string>& calls) {
    std::vector<std::array<int, 2>> out;
    for (const auto& s : Segments(calls))
        out.push_back({s[2] - s[0], s[3] - s[1]});
    return out;
}

TEST(SurfacePoints, ErrorBarsAlongZAreCutAtTheTopWithoutCap) {
    const struct {
        double z;
        double length; // of the bar, in box heights
        bool cap;
    } cases[] = {{0.5, 0.25, true}, {0.9, 0.1, false}};
    for (const auto& c : cases) {
        Points p;
        Curve& curve = *p.f.curve;
        curve.extraKind = 0;
        curve.ExtraSlotAt(5).mode = int16_t(kExtraAbsolute); // Z upper
        curve.ExtraSlotAt(5).constant = 0.25;
        curve.ExtraSlotAt(4).mode = int16_t(kExtraNone); // no lower bar
        p.DrawOne(c.z);
        const auto strokes = Strokes(p.dev.calls);
        ASSERT_EQ(strokes.size(), c.cap ? 2u : 1u) << c.z;
        const double pixels = c.length * LayoutOf(p.f.d).verticalLength * 1000;
        EXPECT_EQ(strokes[0][0], 0);
        EXPECT_NEAR(std::abs(strokes[0][1]), pixels, 1.5) << c.z;
        if (c.cap) {
            EXPECT_EQ(strokes[1][1], 0); // the cap of a z bar lies across it
        }
    }
}

TEST(SurfacePoints, VectorsLeavingTheBoxAreShortenedWithoutHead) {
    const struct {
        double vz;
        bool head;
    } cases[] = {{0.3, true}, {0.8, false}};
    for (const auto& c : cases) {
        Points p;
        Curve& curve = *p.f.curve;
        curve.extraKind = 1;
        curve.ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
        curve.ExtraSlotAt(1).constant = 0.2;
        curve.ExtraSlotAt(5).mode = int16_t(kExtraAbsolute);
        curve.ExtraSlotAt(5).constant = c.vz;
        p.DrawOne(0.5);
        const auto strokes = Strokes(p.dev.calls);
        ASSERT_EQ(strokes.size(), 1u) << c.vz;
        // The direction is kept: a shortened vector ends at the top, its x
        // component scaled alike.
        const double scale = c.head ? 1 : 0.5 / c.vz;
        Diagram& d = p.f.d;
        EXPECT_NEAR(std::abs(strokes[0][0]), 0.2 * scale * SettingsOf(d).relWidth * 1000, 1.5)
            << c.vz;
        EXPECT_NEAR(std::abs(strokes[0][1]), c.vz * scale * LayoutOf(d).verticalLength * 1000, 1.5)
            << c.vz;
        EXPECT_EQ(p.dev.CallsStartingWith("Polygon").size(), c.head ? 1u : 0u) << c.vz;
    }
}

} // namespace

namespace {

TEST(SurfacePoints, RelativeVectorsPointAwayFromZero) {
    // z from -1 to 1: the point at fraction 0.8 lies above zero, at 0.2 below;
    // a relative z component of half the distance points away from zero.
    int32_t direction[2] = {0, 0};
    const double heights[2] = {0.8, 0.2};
    for (int32_t j = 0; j < 2; ++j) {
        Points p;
        AxesOf(p.f.d).AxisAt(kAxisZ, 0)->SetRange(-1, 1, 0);
        Curve& curve = *p.f.curve;
        curve.extraKind = 1;
        curve.ExtraSlotAt(5).mode = int16_t(kExtraRelative);
        curve.ExtraSlotAt(5).constant = 0.5;
        p.DrawOne(heights[j]);
        const auto strokes = Strokes(p.dev.calls);
        ASSERT_EQ(strokes.size(), 1u) << heights[j];
        EXPECT_NEAR(std::abs(strokes[0][1]), 0.15 * LayoutOf(p.f.d).verticalLength * 1000, 1.5);
        direction[j] = strokes[0][1] > 0 ? 1 : -1;
    }
    EXPECT_EQ(direction[0], -direction[1]);
}

} // namespace
