// The 2-D curve painter on a recording device: symbol set-up, what is and is not
// drawn, bars, thinning, data labels and their status, and the status of a
// painter that fails.
#include "plot/draw/curve_painter2d.h"

#include "plot/draw/curve_lines.h"
#include "plot/draw/curve_prep.h"
#include "plot/draw/projection3d.h"

#include "core/arrays/arry.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "scaled_device.h"
#include "support/core/test_arrays.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<double> ContentsCurvePainter2d(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; i < a.Length(); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

// Axes of the kinds 0, 1 (and 2) at the diagram's edges, from 0 to the tops.
void AddAxes(Diagram& d, std::initializer_list<double> tops) {
    int32_t kind = 0;
    for (const double top : tops) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        desc.SetDescPositions(0, 0);
        d.AddAxisFromDescEx(desc);
        d.AxisAt(kind, 0)->SetRange(0, top, 0);
        ++kind;
    }
}

// A 2-D diagram with both axes from 0 to 1 on a 1000-pixel device.
struct Painted {
    ScaledDevice dev;
    Diagram d{kDiagram2D};
    Painted() {
        AddAxes(d, {1, 1});
        InstallCurvePainter2D();
    }
    ~Painted() { Diagram::SetCurvePainter(kDiagram2D, nullptr); }
    // A curve with a solid line and no symbol.
    Curve* Add(const std::vector<double>& x, const std::vector<double>& y) {
        Curve* c = d.AddCurveFromArrays(Values(x), Values(y), nullptr, 1, true, false);
        c->colorIndex = 2;
        c->patternCode = 0;
        c->patternDensity = 1;
        c->symbolType = 0;
        c->barsShown = 0;
        return c;
    }
    // Only the curve pass: the output prepared, the calls of the curve alone.
    std::vector<std::string> PaintCurve(Curve* c) {
        d.PrepareOutput(&dev);
        dev.calls.clear();
        d.DrawCurve2D(*c, false);
        return dev.calls;
    }
    size_t Count(const std::vector<std::string>& calls, const std::string& prefix) const {
        size_t n = 0;
        for (const auto& s : calls)
            if (s.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::vector<std::string> Texts() const { return dev.CallsStartingWith("Text \""); }
};

TEST(CurvePainter2D, SymbolCodes) {
    struct Case {
        int16_t code;
        int32_t index;
        int32_t fill;
        double sizeFactor; // half height / (size x em x 0.0045)
    };
    const Case cases[] = {
        {15, 5, 1, 1},   {21, 11, 0, 1},     {25, 1, 0, 1}, {1, 1, 0, 1.0 / 8},
        {2, 2, 0, 0.25}, {4, 4, 0, 1 / 1.3}, {7, 7, 0, 1},  {65, 65, -1, 1},
    };
    Painted p;
    Curve* c = p.Add({0.5}, {0.5});
    p.d.PrepareOutput(&p.dev);
    for (const Case& k : cases) {
        c->symbolType = k.code;
        c->symbolSize = 100;
        p.d.SetupCurvePen(*c, false, nullptr);
        EXPECT_EQ(p.d.symbolIndex[0], k.index) << k.code;
        EXPECT_EQ(p.d.symbolIndex[1], 0);
        EXPECT_EQ(p.d.symbolFillMode, k.fill) << k.code;
        EXPECT_NEAR(p.d.symbolHalfHeight, 100 * p.d.emHeight * 0.0045 * k.sizeFactor, 1e-12);
    }
    // The polynomial has no symbol; a size of 0 switches the symbol off.
    p.d.SetupCurvePen(*c, true, nullptr);
    EXPECT_EQ(p.d.symbolIndex[0], 0);
    c->symbolSize = 0;
    p.d.SetupCurvePen(*c, false, nullptr);
    EXPECT_EQ(p.d.symbolIndex[0], 0);
}

// A curve's label hangs at its first point inside the plot: points outside it,
// and on a logarithmic axis the values of zero and below, are passed over. A
// curve of that point alone puts its label at the same place.
TEST(CurvePainter2D, TheLabelHangsAtTheFirstPointInsideThePlot) {
    struct Case {
        bool logY;
        std::vector<double> x, y;
        double firstX, firstY;
    };
    const Case cases[] = {
        {false, {-0.5, 2, 0.3, 0.8}, {0.5, 0.5, 0.4, 0.9}, 0.3, 0.4},
        {false, {0.1, 0.3}, {1.5, 0.25}, 0.3, 0.25},
        {true, {0.2, 0.4, 0.6, 0.8}, {0, -1, 10, 1000}, 0.6, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.firstX);
        DblRect places[2];
        for (int32_t which = 0; which < 2; ++which) {
            Painted p;
            if (k.logY) p.d.AxisAt(1, 0)->SetScaleType(3, 1);
            Curve* c = which == 0 ? p.Add(k.x, k.y) : p.Add({k.firstX}, {k.firstY});
            if (k.logY) {
                // The decades of the whole curve for both drawings.
                Curve* whole = p.Add(k.x, k.y);
                ASSERT_EQ(p.d.AutoScaleAxis(1, true, true), nullptr);
                whole->colorIndex = 0;
            }
            c->SetText(0, "L");
            p.PaintCurve(c);
            ASSERT_EQ(p.Texts().size(), 1u);
            places[which] = c->textRects[0];
        }
        EXPECT_EQ(places[0].x0, places[1].x0);
        EXPECT_EQ(places[0].y0, places[1].y0);
        EXPECT_EQ(places[0].x1, places[1].x1);
        EXPECT_EQ(places[0].y1, places[1].y1);
    }
}

TEST(CurvePainter2D, CharacterSymbolIsText) {
    Painted p;
    Curve* c = p.Add({0.5}, {0.5});
    c->patternDensity = 0;
    c->symbolType = 65;
    c->symbolSize = 100;
    p.PaintCurve(c);
    const auto texts = p.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Text \"A\"", 0), 0u);
}

TEST(CurvePainter2D, ColourIndexZeroDrawsNothingButThePolynomial) {
    Painted p;
    Curve* c = p.Add({0, 1}, {0, 1});
    c->colorIndex = 0;
    c->texts[0].text[0] = 'T';
    c->texts[0].text[1] = 0;
    EXPECT_TRUE(p.PaintCurve(c).empty());
    c->polyKind = 1;
    c->polyDegree = 1;
    c->polyCoefficients[0] = 0.25;
    c->polyCoefficients[1] = 0.5;
    c->polyRanges[0] = 0;
    c->polyRanges[1] = 1;
    c->polyStyle[0] = 4;
    const auto calls = p.PaintCurve(c);
    EXPECT_GT(p.Count(calls, "LineTo"), 10u);
    const win::POINT end =
        p.dev.Map(p.d.originX + p.d.relWidth, p.d.originY + 0.75 * p.d.relHeight);
    EXPECT_EQ(p.dev.calls.back(), "LineTo " + std::to_string(end.x) + " " + std::to_string(end.y));
}

TEST(CurvePainter2D, PointsJustOutsideThePlot) {
    Painted p;
    Curve* c = p.Add({0.5, 1.0000000000005, 1.000000000002}, {0.5, 0.5, 0.5});
    c->patternDensity = 0;
    c->symbolType = 7;
    c->symbolSize = 100;
    EXPECT_EQ(p.Count(p.PaintCurve(c), "Poly"), 2u);
}

TEST(CurvePainter2D, ThinningDrawsEveryTenthPoint) {
    Painted p;
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[size_t(i)] = i / 999.0;
        y[size_t(i)] = 0.5;
    }
    Curve* c = p.Add(x, y);
    c->patternDensity = 0;
    c->symbolType = 7;
    c->symbolSize = 100;
    p.d.pointLimit = 100;
    EXPECT_EQ(p.Count(p.PaintCurve(c), "Poly"), 100u);
    p.d.pointLimit = 0;
    EXPECT_EQ(p.Count(p.PaintCurve(c), "Poly"), 1000u);
}

TEST(CurvePainter2D, BarsAgainstABaseBelowThePlot) {
    Painted p;
    Curve* c = p.Add({0.2, 0.5, 0.8}, {2, 0.5, -1});
    c->patternDensity = 0;
    c->barsShown = 1;
    c->barWidth = 0.1;
    c->barBase = -5;
    c->borderColor = kNoColor;
    const auto rects = [&] {
        std::vector<std::string> out;
        for (const auto& s : p.PaintCurve(c))
            if (s.rfind("FillRect", 0) == 0) out.push_back(s);
        return out;
    }();
    ASSERT_EQ(rects.size(), 2u); // the one below 0 is skipped
    const win::POINT top = p.dev.Map(0, p.d.originY + p.d.relHeight);
    EXPECT_NE(rects[0].find(" " + std::to_string(top.y) + " "), std::string::npos) << rects[0];
    // Width 0: vertical lines from the base.
    c->barWidth = 0;
    const auto calls = p.PaintCurve(c);
    EXPECT_EQ(p.Count(calls, "FillRect"), 0u);
    EXPECT_EQ(p.Count(calls, "LineTo"), 2u);
}

TEST(CurvePainter2D, MissingYBreaksTheLineAndSymbolsSkipIt) {
    Painted p;
    Curve* c = p.Add({0.1, 0.2, 0.3, 0.4, 0.5}, {0.1, 0.2, kNaN, 0.4, 0.5});
    c->symbolType = 7;
    c->symbolSize = 100;
    const auto calls = p.PaintCurve(c);
    EXPECT_EQ(p.Count(calls, "Poly"), 4u);
    // Two runs of one segment each (the symbols draw polygons, not lines).
    EXPECT_EQ(p.Count(calls, "LineTo"), 2u);
}

// A curve whose values are all missing (a model not computed yet) draws
// nothing; the drawing goes on with the next curve.
TEST(CurvePainter2D, ACurveOfMissingValuesOnlyDrawsNothing) {
    Painted p;
    Curve* c = p.Add({0.1, 0.2, 0.3}, {kNaN, kNaN, kNaN});
    c->symbolType = 7;
    c->symbolSize = 100;
    std::vector<std::string> calls;
    ASSERT_NO_THROW(calls = p.PaintCurve(c));
    EXPECT_EQ(p.Count(calls, "LineTo"), 0u);
    EXPECT_EQ(p.Count(calls, "Poly"), 0u);
}

TEST(CurvePainter2D, DataLabelsEveryThirdPointAlternating) {
    Painted p;
    Curve* c = p.Add({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    c->patternDensity = 0;
    DataLabelParams labels = DefaultDataLabelParams;
    labels.interval = 3;
    std::strcpy(labels.format, "A%|B");
    c->SetDataLabels(labels);
    p.PaintCurve(c);
    std::vector<std::string> texts;
    for (const auto& t : p.Texts())
        texts.push_back(t.substr(0, t.find('"', 6) + 1));
    EXPECT_EQ(texts, (std::vector<std::string>{"Text \"A\"", "Text \"B\"", "Text \"A\""}));
    EXPECT_EQ(p.d.drawStatus.Severity(), 0);
}

TEST(CurvePainter2D, BadLabelFormatIsAWarningAndTheCurveIsDrawn) {
    Painted p;
    Curve* c = p.Add({0.1, 0.9}, {0.1, 0.9});
    DataLabelParams labels = DefaultDataLabelParams;
    labels.interval = 1;
    std::strcpy(labels.format, "%q");
    c->SetDataLabels(labels);
    const auto calls = p.PaintCurve(c);
    EXPECT_EQ(p.d.drawStatus.Code(), 200);
    EXPECT_EQ(p.d.drawStatus.Severity(), 2);
    EXPECT_STREQ(p.d.drawStatus.Text(), "Inkorrektes Datenlabel-Format!");
    EXPECT_EQ(p.Count(calls, "LineTo"), 1u);
    EXPECT_TRUE(p.Texts().empty());
}

TEST(CurvePoints, PolynomialOfACurveStandingInTheDepth) {
    Diagram d(kDiagram3D);
    AddAxes(d, {1, 1, 1});
    Curve* c = d.AddCurveFromArrays(Values({0, 1}), Values({0, 1}), nullptr, 1, true, false);
    ASSERT_NE(c, nullptr);
    c->sectionMode = -1;
    c->sectionPos = 0.25; // its depth
    c->polyDegree = 1;
    c->polyCoefficients[0] = 0.5;
    c->polyCoefficients[1] = -1; // z = 0.5 - x
    c->polyRanges[0] = -0.5;
    c->polyRanges[1] = 0.5;
    Arry a[3];
    // Eleven samples over -0.5 .. 0.5, cut at the start of the x axis.
    ASSERT_EQ(d.PolynomialPoints(*c, a, 11), 6);
    EXPECT_NEAR(a[0].Value1D(0), 0, 1e-12);
    EXPECT_NEAR(a[0].Value1D(5), 0.5, 1e-12);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(a[1].Value1D(i), 0.25) << i;
        EXPECT_NEAR(a[2].Value1D(i), 0.5 - a[0].Value1D(i), 1e-12) << i;
    }
}

TEST(CurvePoints, SurfacePolynomialOnTheCurvesGridCutToItsRanges) {
    Diagram d(kDiagram3D);
    AddAxes(d, {10, 10, 100});
    // The grid X = 0 .. 2, Y = 5 .. 8 with z = 10 x + y valid for x in 0 .. 1.5
    // (range B) and y in 5 .. 7 (range A).
    Curve* c = d.AddCurveFromArrays(Ramp(3), Ramp(4, 5), Grid(3, 4), 1, true, false);
    ASSERT_NE(c, nullptr);
    c->polyDegree = 1;
    const double coefficients[3] = {0, 10, 1};
    std::memcpy(c->polyCoefficients, coefficients, sizeof coefficients);
    const double ranges[4] = {5, 7, 0, 1.5};
    std::memcpy(c->polyRanges, ranges, sizeof ranges);
    const std::vector<double> xs = {0, 0.1, 0.15}, ys = {0.5, 0.6, 0.7};
    for (const int16_t swap : {0, 1}) {
        c->swapXY = swap;
        Arry a[3];
        ASSERT_EQ(d.PolynomialPoints(*c, a, 0), 3) << swap;
        // While swapped the first array holds y.
        EXPECT_EQ(ContentsCurvePainter2d(a[0]), swap ? ys : xs) << swap;
        EXPECT_EQ(ContentsCurvePainter2d(a[1]), swap ? xs : ys) << swap;
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 3; ++j) {
                const double z = swap ? a[2].Array2DElement(j, i) : a[2].Array2DElement(i, j);
                EXPECT_NEAR(z, (10 * xs[size_t(i)] * 10 + ys[size_t(j)] * 10) / 100, 1e-12)
                    << swap << " " << i << " " << j;
            }
        }
    }
}

// The 2-D painter, except for the curve marked as failing, which throws.
const Curve* gFailing = nullptr;
void FailingPainter(Diagram& d, Curve& c, int32_t option) {
    if (&c == gFailing) throw std::runtime_error("kaputt");
    d.DrawCurve2D(c, option != 0);
}

TEST(CurvePainter2D, AFailingPainterGivesTheExceptionStatus) {
    Painted p;
    Curve* first = p.Add({0.1, 0.9}, {0.1, 0.9});
    Curve* failing = p.Add({0.1, 0.9}, {0.9, 0.1});
    Curve* last = p.Add({0.1, 0.9}, {0.5, 0.5});
    (void)first;
    (void)last;
    gFailing = failing;
    Diagram::SetCurvePainter(kDiagram2D, &FailingPainter);
    const DrawStatus& s = p.d.Draw(&p.dev, 0, 0);
    gFailing = nullptr;
    EXPECT_EQ(s.Code(), 610);
    EXPECT_EQ(s.Severity(), 3);
    EXPECT_STREQ(s.Text(), "Ausnahmefehler beim Zeichnen von Kurve 2");
    // The curve after it in the list was drawn before it: its line is there.
    auto at = [&](double x, double y) {
        const win::POINT a =
            p.dev.Map(p.d.originX + x * p.d.relWidth, p.d.originY + y * p.d.relHeight);
        return std::to_string(a.x) + " " + std::to_string(a.y);
    };
    EXPECT_FALSE(p.dev.CallsStartingWith("MoveTo " + at(0.1, 0.5)).empty());
    // The first curve comes after the failing one and is not drawn.
    EXPECT_TRUE(p.dev.CallsStartingWith("MoveTo " + at(0.1, 0.1)).empty());
    // The axes of a flat diagram lie behind the curves: drawn before the failure,
    // both with their labels.
    size_t ends = 0;
    for (const auto& t : p.Texts())
        if (t.rfind("Text \"1.0\"", 0) == 0) ++ends;
    EXPECT_EQ(ends, 2u);
}

TEST(CurvePoints, PreparedPointsOfAThinnedCurve) {
    Painted p;
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[size_t(i)] = i / 999.0;
        y[size_t(i)] = 0.25;
    }
    x[1] = kNaN; // dropped: the data indices come from an index array
    Curve* c = p.Add(x, y);
    p.d.pointLimit = 100;
    Arry a[3];
    IndexMap map;
    ASSERT_EQ(p.d.PrepareCurvePoints(*c, a, &map), 100);
    EXPECT_EQ(map.flags & kIndexArrayX, kIndexArrayX);
    EXPECT_EQ(map.DataIndex(0, 0), 0);
    EXPECT_EQ(map.DataIndex(0, 1), 11); // the 11th point kept is data point 11
    EXPECT_NEAR(a[0].Value1D(1), 11 / 999.0, 1e-12);
    EXPECT_EQ(a[1].Value1D(5), 0.25);
}

TEST(CurvePoints, PreparedGridIsCutAtTheAxisRange) {
    Diagram d(kDiagram3D);
    AddAxes(d, {1, 1, 1});
    auto* z = new Arry;
    const int32_t sizes[2] = {4, 2};
    z->ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 2; ++j)
            *static_cast<double*>(z->Array2DElementPtr(i, j)) = 0.1 * i;
    Curve* c =
        d.AddCurveFromArrays(Values({-0.5, 0.25, 0.75, 1.5}), Values({0, 1}), z, 1, true, false);
    ASSERT_NE(c, nullptr);
    Arry a[3];
    IndexMap map;
    ASSERT_EQ(d.PrepareCurvePoints(*c, a, &map), 4);
    EXPECT_EQ(a[0].Value1D(0), 0);
    EXPECT_EQ(a[0].Value1D(3), 1);
    EXPECT_NEAR(map.ranges[0].startFraction, 1 / 3.0, 1e-12);
    // z at the new edge interpolated: a third of the way from 0.1 down to 0.
    EXPECT_NEAR(a[2].Array2DElement(0, 0), 0.1 * 2 / 3.0, 1e-12);
}

TEST(CurvePoints, PolynomialSamplesAndRange) {
    Painted p;
    Curve* c = p.Add({0, 1}, {0, 1});
    c->polyDegree = 1;
    c->polyCoefficients[0] = 0.5;
    c->polyCoefficients[1] = 0;
    c->polyRanges[0] = 0.25;
    c->polyRanges[1] = 2;
    Arry a[2];
    ASSERT_EQ(p.d.PolynomialPoints(*c, a, 8), 8);
    EXPECT_EQ(a[0].Value1D(0), 0.25);
    EXPECT_EQ(a[0].Value1D(7), 2);
    EXPECT_EQ(a[1].Value1D(3), 0.5);
    // With x and y exchanged the samples run up the plot.
    c->swapXY = 1;
    ASSERT_EQ(p.d.PolynomialPoints(*c, a, 8), 8);
    EXPECT_EQ(a[1].Value1D(0), 0.25);
    EXPECT_EQ(a[1].Value1D(7), 2);
    EXPECT_EQ(a[0].Value1D(3), 0.5);
    c->swapXY = 0;
    Arry x;
    x.Construct1D(kArryDouble, 6);
    for (int32_t i = 0; i < 6; ++i)
        x.At1D<double>(i) = i * 0.25;
    x.At1D<double>(5) = kNaN;
    IndexRange r;
    EXPECT_EQ(p.d.RestrictToPolynomialRange(x, 0, *c, r, -1), 4);
    EXPECT_EQ(x.Value1D(0), 0.25);
    EXPECT_EQ(x.Value1D(3), 1);
}

TEST(CurvePainter2D, ErrorBarArraysFollowTheDroppedAndThinnedPoints) {
    Painted p;
    // Point 1 has no x and is dropped; the limit of 2 then keeps every third
    // remaining point: data points 0 and 4.
    Curve* c = p.Add({0.1, kNaN, 0.3, 0.5, 0.7, 0.9}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    c->patternDensity = 0;
    c->extraKind = 0;
    c->SetExtraArray(3, Values({0.01, 0.02, 0.03, 0.04, 0.05, 0.06}), true);
    p.d.pointLimit = 2;
    p.d.symbolScale = 0; // bars without caps: one line per side
    const auto calls = p.PaintCurve(c);
    auto line = [&](double x, double y) {
        const win::POINT a =
            p.dev.Map(p.d.originX + x * p.d.relWidth, p.d.originY + y * p.d.relHeight);
        return "LineTo " + std::to_string(a.x) + " " + std::to_string(a.y);
    };
    struct Case {
        double x, half;
    };
    for (const Case& k : {Case{0.1, 0.01}, Case{0.7, 0.05}}) {
        EXPECT_EQ(p.Count(calls, line(k.x, 0.5 + k.half)), 1u) << k.x;
        EXPECT_EQ(p.Count(calls, line(k.x, 0.5 - k.half)), 1u) << k.x;
    }
    EXPECT_EQ(p.Count(calls, "LineTo"), 4u);
}

// The fill colour of each bar: the brush last chosen before its rectangle.
std::vector<int32_t> BarColours(const std::vector<std::string>& calls) {
    std::vector<int32_t> out;
    int32_t brush = -1;
    for (const std::string& s : calls) {
        if (s.rfind("Brush ", 0) == 0) brush = std::stoi(s.substr(6));
        if (s.rfind("FillRect ", 0) == 0) out.push_back(brush);
    }
    return out;
}

TEST(CurvePainter2D, BarColoursByPositionOrValue) {
    constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
    Painted p;
    Curve* c = p.Add({0.2, kNaN, 0.5, 0.8}, {0.0, 0.5, 0.5, 1.0});
    c->patternDensity = 0;
    c->barsShown = 1;
    c->barWidth = 0.05;
    c->barBase = 0;
    c->borderColor = kNoColor;
    c->SetColorCoding(kCodeBars, 0, kRed, kBlue, 0, 0);
    c->colorRefFields = 0; // a reference bar without fields: no rectangles of its own
    c->colorRefLabelled = 0;
    p.PaintCurve(c);
    const int32_t own = p.d.PaletteColor(c->colorIndex);
    struct Case {
        int16_t source;
        std::vector<int32_t> expected;
    };
    // By position among the drawn points; by the normalised value; external
    // colour data code nothing here, so those bars keep the curve's colour.
    const Case cases[] = {
        {6, {kRed, kGreen, kBlue}}, {0, {kRed, kGreen, kBlue}}, {7, {own, own, own}}};
    for (const Case& k : cases) {
        c->colorSource = k.source;
        p.d.SetFillColor(0x123456); // each case starts from another brush
        EXPECT_EQ(BarColours(p.PaintCurve(c)), k.expected) << k.source;
    }
}

TEST(CurvePainter2D, CodedFilledSymbolsAndVectorHeadsInTheCurveColour) {
    constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000;
    Painted p;
    Curve* c = p.Add({0.2, 0.6}, {0.0, 1.0});
    c->patternDensity = 0;
    c->symbolType = 15; // a filled triangle: three corners
    c->symbolSize = 100;
    c->borderColor = kNoColor;
    c->SetColorCoding(kCodeSymbols, 6, kRed, kBlue, 0, 0);
    c->colorRefFields = 0;
    c->colorRefLabelled = 0;
    c->extraKind = 1;
    c->ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
    c->ExtraSlotAt(1).constant = 0.1;
    const auto calls = p.PaintCurve(c);
    const int32_t own = p.d.PaletteColor(c->colorIndex);
    // Per point: the vector's head in the curve's colour, then the coded symbol.
    std::vector<int32_t> heads, symbols;
    int32_t brush = -1;
    for (const std::string& s : calls) {
        if (s.rfind("Brush ", 0) == 0) brush = std::stoi(s.substr(6));
        if (s.rfind("Polygon ", 0) == 0) {
            const bool head = s.find(" 4: ") != std::string::npos;
            (head ? heads : symbols).push_back(brush);
        }
    }
    EXPECT_EQ(heads, (std::vector<int32_t>{own, own}));
    EXPECT_EQ(symbols, (std::vector<int32_t>{kRed, kBlue}));

    // With an edge colour the coded colour fills the symbols and the edge keeps
    // its own colour, also after the vector's pen.
    constexpr int32_t kEdge = 0x00AA00;
    c->borderColor = kEdge;
    std::vector<int32_t> fills, edges;
    int32_t pen = -1;
    for (const std::string& s : p.PaintCurve(c)) {
        if (s.rfind("Brush ", 0) == 0) brush = std::stoi(s.substr(6));
        if (s.rfind("Pen ", 0) == 0 && s != "Pen null") pen = std::stoi(s.substr(4));
        if (s.rfind("Polygon ", 0) == 0 && s.find(" 3: ") != std::string::npos) {
            fills.push_back(brush);
            edges.push_back(pen);
        }
    }
    EXPECT_EQ(fills, (std::vector<int32_t>{kRed, kBlue}));
    EXPECT_EQ(edges, (std::vector<int32_t>{kEdge, kEdge}));
}

} // namespace

// A line far longer than the pieces it is normalised in: the same calls as the
// whole line drawn at once, one polyline per run however the pieces cut it, and
// the curve number at the first point inside the plot, drawn over the line.
TEST(CurvePainter2D, LongLineDrawnInPiecesIsTheWholeLine) {
    constexpr int32_t kPoints = 150000;
    struct Case {
        const char* name;
        std::vector<int32_t> gaps; // points whose y is missing
        size_t runs;
    };
    const Case cases[] = {
        {"connected", {}, 2},
        {"gaps at the edges of pieces", {65545, 131071, 131072}, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Painted p;
        p.dev.curveRunsAsSegments = false;
        std::vector<double> x(kPoints), y(kPoints);
        for (int32_t i = 0; i < kPoints; ++i) {
            x[size_t(i)] = double(i) / (kPoints - 1);
            // Above the plot for the whole first piece, back in it early in the
            // second, out and in again once; inside where the third begins.
            const bool above = i < 65540 || (i >= 120000 && i < 120100);
            y[size_t(i)] = above ? 1.5 : 0.5 + 0.4 * std::sin(i * 0.003);
        }
        for (const int32_t g : k.gaps)
            y[size_t(g)] = kNaN;
        Curve* c = p.Add(x, y);
        p.d.PrepareOutput(&p.dev);
        p.dev.calls.clear();
        p.d.DrawCurve2D(*c, true);
        const auto drawn = p.dev.calls;

        p.d.PrepareOutput(&p.dev);
        Projection3D pen;
        pen.Init(p.d, false);
        p.d.SetupCurvePen(*c, false, &pen);
        p.dev.calls.clear();
        DrawClippedPolyline(p.d, x.data(), y.data(), kPoints, pen);
        std::vector<double> keptX, keptY;
        for (size_t i = 0; i < x.size(); ++i) {
            if (std::isnan(y[i])) continue;
            keptX.push_back(x[i]);
            keptY.push_back(y[i]);
        }
        const std::unique_ptr<Arry> fx(Values(keptX)), fy(Values(keptY));
        p.d.LabelCurveNumber(*fx, *fy, 1);
        const auto whole = p.dev.calls;

        const auto shapes = [](const std::vector<std::string>& calls) {
            std::vector<std::string> out;
            for (const auto& s : calls)
                if (s.rfind("Polyline", 0) == 0 || s.rfind("Text", 0) == 0 ||
                    s.rfind("LineTo", 0) == 0)
                    out.push_back(s);
            return out;
        };
        const auto a = shapes(drawn), b = shapes(whole);
        EXPECT_TRUE(a == b) << a.size() << " calls drawn, " << b.size() << " whole";
        EXPECT_EQ(p.Count(drawn, "Polyline"), k.runs);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.back().rfind("Text", 0), 0u) << a.back();
    }
}
