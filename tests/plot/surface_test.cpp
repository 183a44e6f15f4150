// The surface painter on a recording device: messages for missing axes and
// shapes that do not fit, line directions, painter's order and lighting.
#include "plot/draw/surface.h"

#include "core/arrays/arry.h"
#include "scaled_device.h"
#include "support/plot/surface_fixture.h"
#include "support/core/test_arrays.h"

#include "plot/model/axis.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double FlatSurface(double, double) {
    return 0.5;
}

// A 3 x 3 surface in a 3-D diagram, drawn on a scaled recording device.
struct Drawn {
    SurfaceFixture f;
    ScaledDevice dev;
    explicit Drawn(double (*fn)(double, double) = FlatSurface) : f(kDiagram3D, 3, 3, fn, Range()) {
        PrepareOutput(f.d, &dev);
        dev.calls.clear();
    }
    static const double* Range() {
        static const double r[6] = {0, 1, 0, 1, 0, 1};
        return r;
    }
    void Draw() {
        dev.calls.clear();
        DrawCurve3D(f.d, *f.curve, 0);
    }
};

TEST(SurfacePainter, MissingAxesStopTheCurve) {
    const struct {
        int32_t kind;
        int32_t code;
    } cases[] = {{kAxisZ, 210}, {kAxisX, 230}, {kAxisY, 230}};
    for (const auto& c : cases) {
        Drawn t;
        DeleteAxisKeepLinks(t.f.d, c.kind);
        t.Draw();
        EXPECT_EQ(LayoutOf(t.f.d).drawStatus.Code(), c.code);
        EXPECT_EQ(LayoutOf(t.f.d).drawStatus.Severity(), 3);
        EXPECT_EQ(std::string(LayoutOf(t.f.d).drawStatus.Text()).rfind("Bezugsachse fehlt", 0), 0u);
        EXPECT_TRUE(t.dev.CallsStartingWith("Polygon").empty());
        EXPECT_TRUE(t.dev.CallsStartingWith("LineTo").empty());
    }
}

TEST(SurfacePainter, ShapesThatDoNotFitAreReported) {
    Drawn t;
    // A z matrix of 5 x 4 with x and y of 4 values each.
    t.f.curve->SetArrays(Ramp(4), Ramp(4), Grid(5, 4), true, false);
    t.Draw();
    EXPECT_EQ(LayoutOf(t.f.d).drawStatus.Code(), 120);
    EXPECT_EQ(LayoutOf(t.f.d).drawStatus.Severity(), 2);
    EXPECT_EQ(std::string(LayoutOf(t.f.d).drawStatus.Text())
                  .rfind("Die Kurvendaten besitzen keine 3D-Form", 0),
              0u);
    EXPECT_TRUE(t.dev.CallsStartingWith("Polygon").empty());

    Drawn e;
    SurfaceGrid empty;
    empty.y = {0, 1};
    DrawSurfaceFaces(e.f.d, empty, *e.f.curve, 1);
    EXPECT_EQ(LayoutOf(e.f.d).drawStatus.Code(), 110);
    EXPECT_EQ(
        std::string(LayoutOf(e.f.d).drawStatus.Text()).rfind("3D-Fläche: Mindestgröße = 1x1!", 0),
        0u);
}

TEST(SurfacePainter, DisplayChoosesTheLineDirections) {
    const struct {
        int16_t display;
        bool horizontal; // a flat surface's lines along x are level on the page
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        Drawn t;
        t.f.curve->surfaceLines = c.display;
        t.f.curve->opaque = 0;
        t.Draw();
        const auto segments = Segments(t.dev.calls);
        ASSERT_EQ(segments.size(), 6u) << c.display; // three lines of two pieces
        for (const auto& s : segments)
            EXPECT_EQ(s[1] == s[3], c.horizontal) << c.display;
        EXPECT_TRUE(t.dev.CallsStartingWith("Polygon").empty());
    }
}

TEST(SurfacePainter, OpaqueFacesAreDrawnFarFirst) {
    Drawn t;
    t.Draw();
    const auto polygons = t.dev.CallsStartingWith("Polygon");
    ASSERT_EQ(polygons.size(), 4u);
    // The mean pixel height of a polygon: the far row lies higher on the page.
    auto meanY = [](const std::string& call) {
        const char* p = call.c_str() + call.find(':') + 1;
        int x = 0, y = 0, n = 0, sum = 0, used = 0;
        while (std::sscanf(p, " %d %d%n", &x, &y, &n) == 2) {
            sum += y;
            ++used;
            p += n;
            if (*p == ',') ++p;
        }
        return used ? double(sum) / used : 0.0;
    };
    EXPECT_LT(meanY(polygons.front()), meanY(polygons.back()));
}

TEST(SurfacePainter, LightsShadeTheFaces) {
    const double sin40 = 0.64278760968653925;
    const struct {
        int16_t share;
        int32_t lampColor;
        uint32_t blue; // of the top colour 0xA00000
    } cases[] = {
        {0, 0xFFFFFF, 160},                     // no lighting: the flat colour
        {100, 0xFFFFFF, uint32_t(160 * sin40)}, // light from 40 degrees up
        {100, 0, 0},                            // a light of colour 0 is off
        {50, 0, 80},                            // only the ambient half
    };
    for (const auto& c : cases) {
        Drawn t;
        t.f.curve->directionalLight = c.share;
        t.f.curve->topColor = 0xA00000;
        for (Lamp& l : SettingsOf(t.f.d).lamps)
            l.color = 0;
        SettingsOf(t.f.d).lamps[0] = Lamp{-45, 40, c.lampColor};
        t.Draw();
        const auto brushes = t.dev.CallsStartingWith("Brush");
        ASSERT_FALSE(brushes.empty());
        EXPECT_EQ(brushes.back(), "Brush " + std::to_string(c.blue << 16)) << c.share;
    }
}

TEST(SurfacePainter, LightFromBelowNeedsTwoSidedLighting) {
    for (int16_t twoSided : {0, 1}) {
        Drawn t;
        t.f.curve->directionalLight = 100;
        t.f.curve->topColor = 0xA00000;
        for (Lamp& l : SettingsOf(t.f.d).lamps)
            l.color = 0;
        SettingsOf(t.f.d).lamps[0] = Lamp{0, -90, 0xFFFFFF};
        SettingsOf(t.f.d).ignoreFaceOrientation = twoSided;
        t.Draw();
        const auto brushes = t.dev.CallsStartingWith("Brush");
        ASSERT_FALSE(brushes.empty());
        EXPECT_EQ(brushes.back(), "Brush " + std::to_string(twoSided ? 160 << 16 : 0));
    }
}

} // namespace

namespace {

TEST(SurfacePainter, CurveTextsHangAtTheFirstGridPoint) {
    const struct {
        int32_t textColor;
        bool ownPosition;
        size_t texts;
    } cases[] = {{0x123456, false, 1}, {0x123456, true, 1}, {kNoColor, false, 0}};
    for (const auto& c : cases) {
        Drawn t;
        SettingsOf(t.f.d).textColorAuto = 0;
        SettingsOf(t.f.d).textColor = c.textColor;
        t.f.curve->SetTextAt(0, 0.1, 0.2, "T");
        t.f.curve->SetTextFree(0, c.ownPosition);
        t.Draw();
        const auto texts = t.dev.CallsStartingWith("Text \"T\"");
        ASSERT_EQ(texts.size(), c.texts);
        if (c.texts == 0) continue;
        EXPECT_NE(texts[0].find(std::to_string(c.textColor)), std::string::npos);
        const DblRect& box = t.f.curve->textRects[0];
        EXPECT_GT(box.Width(), 0);
        // The first grid point (0, 0, 0.5) lies half way up the box.
        Diagram& d = t.f.d;
        const double y0 =
            SettingsOf(d).originY + (c.ownPosition ? 0.2 : 0.7) * LayoutOf(d).refHeight;
        EXPECT_NEAR(box.y0, y0, LayoutOf(d).lineHeight * 1.5) << c.ownPosition;
    }
}

} // namespace

namespace {

double Linear(double x, double y) {
    return x + 10 * y;
}

TEST(SurfaceGridPreparation, EdgesAreInterpolatedOntoTheAxisLimits) {
    const double range[6] = {0, 3, 0, 3, 0, 40};
    const struct {
        uint16_t options;
        int16_t display;
        bool contours;
        std::vector<double> x; // in data units
        std::vector<int32_t> index;
        bool ends;
    } cases[] = {
        {0, 3, false, {0.5, 1, 2, 2.5}, {0, 1, 2, 3}, true},
        // Edge interpolation off: only the points in range.
        {2, 3, false, {1, 2}, {1, 2}, false},
        // No surface display: only the points in range.
        {0, 0, false, {1, 2}, {1, 2}, false},
        // Contours shown: interpolated whatever the bit says.
        {2, 0, true, {0.5, 1, 2, 2.5}, {0, 1, 2, 3}, true},
    };
    for (const auto& c : cases) {
        SurfaceFixture f(kDiagram3D, 4, 4, Linear, range);
        AxesOf(f.d).AxisAt(kAxisX, 0)->SetRange(0.5, 2.5, 0);
        SettingsOf(f.d).curveOptionsAll = c.options;
        f.curve->surfaceLines = c.display;
        if (c.contours) f.SetContours(1, 1, nullptr, 0);
        SurfaceGrid g;
        ASSERT_TRUE(PrepareSurfaceGrid(f.d, *f.curve, g));
        ASSERT_EQ(g.Nx(), int32_t(c.x.size()));
        EXPECT_EQ(g.Ny(), 4);
        for (size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_NEAR(g.x[i], (c.x[i] - 0.5) / 2, 1e-12) << i;
            // z = x + 10 y follows x along the interpolated edges.
            EXPECT_NEAR(g.Z(int32_t(i), 1), (c.x[i] + 10) / 40, 1e-12) << i;
        }
        EXPECT_EQ(g.xIndex, c.index);
        EXPECT_EQ(g.xEnds[0], c.ends);
        EXPECT_EQ(g.xEnds[1], c.ends);
        EXPECT_FALSE(g.yEnds[0]);
    }
}

TEST(SurfaceGridPreparation, NothingInRangeDrawsNothing) {
    const double range[6] = {0, 3, 0, 3, 0, 40};
    SurfaceFixture f(kDiagram3D, 4, 4, Linear, range);
    AxesOf(f.d).AxisAt(kAxisX, 0)->SetRange(5, 6, 0);
    SurfaceGrid g;
    EXPECT_FALSE(PrepareSurfaceGrid(f.d, *f.curve, g));
}

TEST(SurfaceGridPreparation, PointLimitThinsTheGrid) {
    const double range[6] = {0, 9, 0, 9, 0, 100};
    SurfaceFixture f(kDiagram3D, 10, 10, Linear, range);
    SettingsOf(f.d).pointLimit = 50;
    SurfaceGrid g;
    ASSERT_TRUE(PrepareSurfaceGrid(f.d, *f.curve, g));
    // e = 99 / 50 + 1 = 2, g = 1: both steps grow to 2.
    EXPECT_EQ(g.Nx(), 5);
    EXPECT_EQ(g.Ny(), 5);
    EXPECT_EQ(g.xIndex, (std::vector<int32_t>{0, 2, 4, 6, 8}));
    EXPECT_NEAR(g.Z(1, 1), Linear(2, 2) / 100, 1e-12);
}

} // namespace

namespace {

TEST(SurfaceGridPreparation, CurveOfXYDataStandsAtItsSection) {
    const double range[6] = {0, 3, 0, 10, 0, 40};
    SurfaceFixture f(kDiagram3D, 4, 4, Linear, range);
    f.curve->SetArrays(Ramp(4), Ramp(4, 1), nullptr, true, false);
    f.curve->SetSection(-2, 0.25); // a quarter of the depth axis
    ScaledDevice dev;
    PrepareOutput(f.d, &dev);
    dev.calls.clear();
    DrawCurve3D(f.d, *f.curve, 0);
    EXPECT_DOUBLE_EQ(f.curve->sectionAbs, 2.5);
    SurfaceGrid g;
    ASSERT_TRUE(PrepareSurfaceGrid(f.d, *f.curve, g));
    ASSERT_EQ(g.Nx(), 4);
    ASSERT_EQ(g.Ny(), 1);
    EXPECT_DOUBLE_EQ(g.y[0], 0.25);
    EXPECT_DOUBLE_EQ(g.Z(3, 0), 4.0 / 40);
    // Drawn as one line of three pieces.
    EXPECT_EQ(dev.CallsStartingWith("LineTo").size(), 3u);
}

TEST(SurfaceGridPreparation, ExchangedAxesTransposeTheMatrix) {
    const double range[6] = {0, 3, 0, 3, 0, 40};
    SurfaceFixture f(kDiagram3D, 4, 3, Linear, range);
    f.curve->SwapXY(1);
    SurfaceGrid g;
    ASSERT_TRUE(PrepareSurfaceGrid(f.d, *f.curve, g));
    ASSERT_EQ(g.Nx(), 3);
    ASSERT_EQ(g.Ny(), 4);
    // The point (1, 2) of the exchanged grid is z(2, 1) of the data: x = 2 and
    // y = 1.5, so z = 17.
    EXPECT_NEAR(g.Z(1, 2), 17.0 / 40, 1e-12);
    EXPECT_NEAR(g.x[1], 1.5 / 3, 1e-12);
}

} // namespace

namespace {

TEST(SurfacePainter, MeshLinesTakeTheCurvePattern) {
    size_t pieces[2] = {0, 0};
    for (int32_t dashed = 0; dashed < 2; ++dashed) {
        Drawn t;
        t.f.curve->surfaceLines = 1;
        t.f.curve->opaque = 0;
        t.f.curve->patternCode = int16_t(dashed ? 2121 : -1111);
        t.f.curve->patternDensity = 10;
        t.Draw();
        pieces[dashed] = t.dev.CallsStartingWith("LineTo").size();
    }
    EXPECT_EQ(pieces[0], 6u);
    EXPECT_GT(pieces[1], 12u);
}

} // namespace

namespace {

TEST(SurfacePainter, InterpolatedMeshLinesAreSmoothed) {
    size_t pieces[2] = {0, 0};
    for (int16_t interpolation : {0, 3}) {
        Drawn t([](double x, double) { return x * x; });
        t.f.curve->surfaceLines = 1;
        t.f.curve->opaque = 0;
        t.f.curve->interpolation = interpolation;
        t.Draw();
        const auto segments = Segments(t.dev.calls);
        pieces[interpolation ? 1 : 0] = segments.size();
    }
    EXPECT_EQ(pieces[0], 6u);
    EXPECT_GT(pieces[1], 12u);
}

} // namespace

namespace {

TEST(SurfacePainter, ViewFromBelowShowsTheBottomSide) {
    for (double angle : {30.0, -30.0}) {
        Drawn t;
        SettingsOf(t.f.d).viewAngle = angle;
        LayoutOf(t.f.d).layoutDirty = 1;
        PrepareOutput(t.f.d, &t.dev);
        ASSERT_EQ(LayoutOf(t.f.d).depthDy > 0, angle > 0);
        t.f.curve->directionalLight = 0;
        t.f.curve->topColor = 0xA00000;
        t.f.curve->bottomColor = 0x00FF00;
        t.Draw();
        const auto brushes = t.dev.CallsStartingWith("Brush");
        ASSERT_FALSE(brushes.empty());
        EXPECT_EQ(brushes.back(), "Brush " + std::to_string(angle > 0 ? 0xA00000 : 0x00FF00));
    }
}

} // namespace

namespace {

double Steep(double x, double) {
    return 2 * x;
}

TEST(SurfaceMeshLines, LinesAreClippedToTheBox) {
    // Lines along x over z = 2x leave the box at x = 0.5: only their first
    // piece is drawn (three lines of one piece instead of two).
    const struct {
        double (*fn)(double, double);
        size_t segments;
    } cases[] = {{FlatSurface, 6u}, {Steep, 3u}};
    for (const auto& c : cases) {
        Drawn t(c.fn);
        t.f.curve->surfaceLines = 1;
        t.f.curve->opaque = 0;
        t.Draw();
        EXPECT_EQ(Segments(t.dev.calls).size(), c.segments);
    }
}

// The colour path from red to blue through the hues, without extensions and
// emphasis.
void RedToBlue(Curve& curve) {
    curve.lowerLimitColor = 0x0000FF;
    curve.upperLimitColor = 0xFF0000;
    curve.colorPathExtension = 0;
    curve.colorEmphasis = 0;
}

TEST(SurfaceColourCoding, FacesAndLinesFollowTheColourPath) {
    // Red to blue through the hues: half way is pure green, where a blend of
    // the limit colours would give purple. A flat face has no tilt: colour 0.
    const struct {
        int16_t source;
        int32_t colour;
    } cases[] = {{0, 0x00FF00}, {3, 0x00FF00}, {4, 0x00FF00}, {2, 0x0000FF}};
    for (const auto& c : cases) {
        Drawn t;
        Curve& curve = *t.f.curve;
        RedToBlue(curve);
        // Coding needs a colour reference; its bar here has no fields.
        curve.colorRefFields = 0;
        curve.colorRefLabelled = 0;
        curve.SetColorCoding(kCodeAreas | kCodeLines, c.source, -2, -2, INT_MAX, 101);
        t.Draw();
        EXPECT_EQ(t.dev.CallsStartingWith("Polygon").size(), 4u);
        EXPECT_FALSE(t.dev.CallsStartingWith("Brush " + std::to_string(c.colour)).empty())
            << c.source;
        EXPECT_FALSE(t.dev.CallsStartingWith("Pen " + std::to_string(c.colour) + " ").empty())
            << c.source;
        EXPECT_TRUE(t.dev.CallsStartingWith("Brush " + std::to_string(0x7F007F)).empty());
    }
}

TEST(SurfaceColourCoding, ReferenceBarBehindOrBesideTheSurface) {
    // The bar stands behind the surface when it lies deeper than the middle of
    // the box, else it is drawn last; its fields take the path's colours.
    for (double depth : {0.0, 0.8}) {
        Drawn t;
        Curve& curve = *t.f.curve;
        RedToBlue(curve);
        curve.SetColorCoding(kCodeAreas, 0, -2, -2, INT_MAX, 101);
        curve.colorRefWidth = 20;
        curve.colorRefFields = 4;
        curve.colorRefLabelled = 0;
        curve.colorRefY = depth;
        t.Draw();
        std::vector<size_t> fields, faces;
        for (size_t j = 0; j < t.dev.calls.size(); ++j) {
            if (t.dev.calls[j].rfind("FillRect", 0) == 0) fields.push_back(j);
            if (t.dev.calls[j].rfind("Polygon", 0) == 0) faces.push_back(j);
        }
        ASSERT_EQ(fields.size(), 4u) << depth;
        ASSERT_EQ(faces.size(), 4u) << depth;
        EXPECT_EQ(fields.front() < faces.front(), depth > 0.5) << depth;
        // Field values 0.125 .. 0.875: the first a red turned towards yellow,
        // the middle ones yellow-green and cyan-green.
        EXPECT_FALSE(t.dev.CallsStartingWith("Brush " + std::to_string(0x00FF00)).empty());
        EXPECT_FALSE(t.dev.CallsStartingWith("Brush " + std::to_string(0x007FFF)).empty());
    }
}

// z = 0.2 + 0.5 x on the unit square.
void SetPlane(Curve& c) {
    c.polyKind = 1;
    c.polyDegree = 1;
    c.polyCoefficients[0] = 0.2;
    c.polyCoefficients[1] = 0.5;
    c.polyCoefficients[2] = 0;
    c.polyRanges[0] = 0; // y
    c.polyRanges[1] = 1;
    c.polyRanges[2] = 0; // x
    c.polyRanges[3] = 1;
    c.polyStyle[0] = 3; // palette colour 3
    c.polyStyle[1] = 0;
    c.polyStyle[2] = 1; // filled faces
}

TEST(PolynomialSurface, GridFollowsThePolynomial) {
    Drawn t;
    SetPlane(*t.f.curve);
    SurfaceGrid g;
    ASSERT_TRUE(PolynomialSurfaceGrid(t.f.d, *t.f.curve, g));
    ASSERT_EQ(g.Nx(), 3);
    ASSERT_EQ(g.Ny(), 3);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(g.Z(i, k), 0.2 + 0.5 * g.x[size_t(i)], 1e-12);
    // Outside the axis range the polynomial's grid is cut at the axis.
    t.f.curve->polyRanges[2] = -1;
    t.f.curve->polyRanges[3] = 3;
    ASSERT_TRUE(PolynomialSurfaceGrid(t.f.d, *t.f.curve, g));
    EXPECT_NEAR(g.x.front(), 0, 1e-12);
    EXPECT_NEAR(g.x.back(), 1, 1e-12);
    // Without a surface polynomial there is nothing.
    t.f.curve->polyKind = 0;
    EXPECT_FALSE(PolynomialSurfaceGrid(t.f.d, *t.f.curve, g));
}

TEST(PolynomialSurface, DrawnInItsColourBeforeOrAfterTheCurve) {
    for (int16_t pattern : {int16_t(-1), int16_t(0)}) {
        Drawn t;
        Curve& curve = *t.f.curve;
        SetPlane(curve);
        curve.polyStyle[1] = pattern;
        curve.topColor = 0x123456;
        curve.colorIndex = 2; // the curve's own lines are not black
        t.Draw();
        const std::string poly = "Brush " + std::to_string(LayoutOf(t.f.d).PaletteColor(3));
        const std::string own = "Brush " + std::to_string(0x123456);
        size_t firstPoly = t.dev.calls.size(), firstOwn = t.dev.calls.size();
        for (size_t j = t.dev.calls.size(); j-- > 0;) {
            if (t.dev.calls[j] == poly) firstPoly = j;
            if (t.dev.calls[j] == own) firstOwn = j;
        }
        ASSERT_LT(firstPoly, t.dev.calls.size()) << pattern;
        ASSERT_LT(firstOwn, t.dev.calls.size()) << pattern;
        EXPECT_EQ(firstPoly < firstOwn, pattern < 0) << pattern;
        // Filled polynomial faces are outlined in black (drawn after the
        // curve, the black pen follows the curve's own).
        bool blackAfterPoly = false;
        for (size_t j = firstOwn; j < t.dev.calls.size(); ++j)
            blackAfterPoly = blackAfterPoly || t.dev.calls[j].rfind("Pen 0 ", 0) == 0;
        if (pattern >= 0) {
            EXPECT_TRUE(blackAfterPoly);
        }
        // 4 faces of the curve and 4 of the polynomial.
        EXPECT_EQ(t.dev.CallsStartingWith("Polygon").size(), 8u);
    }
}

TEST(PolynomialSurface, DrawnWithoutTheCurveWhenOnlyThePolynomialIsShown) {
    Drawn t;
    SetPlane(*t.f.curve);
    t.f.curve->colorIndex = 0;
    t.Draw();
    EXPECT_EQ(t.dev.CallsStartingWith("Polygon").size(), 4u);
}

} // namespace
