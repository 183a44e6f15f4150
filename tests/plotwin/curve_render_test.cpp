// A 2-D diagram with a line, symbols, bars, error bars in the three value modes,
// vectors, data labels and a polynomial, drawn by the 2-D painter into a bitmap;
// pixels at known data points carry the colours of their curves. The picture is
// kept beside the test binary for a look by eye.
#include "plotwin/diag_window.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "../plot/test_arrays.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

QRgb Rgb(int32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// The ends of the bars (or the vector) of point i, in data units, drawn as
// lines: enough of the bars' own drawing to see the painter hand over each point.
struct TestBars {
    Curve* curve;
    std::vector<double> lowY, highY, endX, endY;
};

void* BeginBars(Diagram&, Curve& c, const Arry& x, const Arry& y, const IndexMap&) {
    auto* s = new TestBars{&c, {}, {}, {}, {}};
    Arry v;
    auto values = [](const Arry& a) {
        std::vector<double> out;
        for (int32_t i = 0; i < a.Length(); ++i)
            out.push_back(a.Value1D(i));
        return out;
    };
    if (c.extraKind == 0) {
        v.CopyConstruct(y, kArryDouble, 0);
        c.ApplyExtra(1, 0, v, 2);
        s->lowY = values(v);
        v.CopyConstruct(y, kArryDouble, 0);
        c.ApplyExtra(1, 1, v, 2);
        s->highY = values(v);
        return s;
    }
    v.CopyConstruct(x, kArryDouble, 0);
    c.ApplyExtra(0, 1, v, 2);
    s->endX = values(v);
    v.CopyConstruct(y, kArryDouble, 0);
    c.ApplyExtra(1, 1, v, 2);
    s->endY = values(v);
    return s;
}

void DrawBarAt(void* state, Diagram& d, int32_t i, double x, double y) {
    auto* s = static_cast<TestBars*>(state);
    auto py = [&](double v) {
        return d.originY + d.ValueToFraction(1, s->curve, v, -1) * d.relHeight;
    };
    auto px = [&](double v) {
        return d.originX + d.ValueToFraction(0, s->curve, v, -1) * d.relWidth;
    };
    if (!s->lowY.empty()) {
        d.MoveTo(x, py(s->lowY[size_t(i)]));
        d.LineTo(x, py(s->highY[size_t(i)]));
        return;
    }
    d.MoveTo(x, y);
    d.LineTo(px(s->endX[size_t(i)]), py(s->endY[size_t(i)]));
}

void EndBars(void* state) {
    delete static_cast<TestBars*>(state);
}

struct Scene {
    DiagWindow w{nullptr, ""};
    Diagram d{kDiagram2D};
    QImage img{1169, 827, QImage::Format_RGB32};
    int32_t status = 0;
    std::vector<Curve*> curves;

    Curve* Add(const std::vector<double>& x, const std::vector<double>& y, int16_t colour) {
        Curve* c = d.AddCurveFromArrays(Values(x), Values(y), nullptr, 1, true, false);
        c->colorIndex = colour;
        c->patternCode = 0;
        c->patternDensity = 0;
        c->symbolType = 0;
        c->lineWidth = 100;
        curves.push_back(c);
        return c;
    }

    Scene() {
        img.fill(Qt::white);
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            desc.SetDescPositions(0, 0);
            d.AddAxisFromDescEx(desc);
            d.AxisAt(kind, 0)->SetRange(0, 10, 0);
        }
        Curve* line =
            Add({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6}, 2);
        line->patternDensity = 1;
        DataLabelParams labels = DefaultDataLabelParams;
        labels.interval = 5;
        std::strcpy(labels.format, "Punkt");
        line->SetDataLabels(labels);
        Curve* symbols = Add({2, 5, 8}, {8, 8, 8}, 3);
        symbols->symbolType = 17; // filled square
        symbols->symbolSize = 300;
        symbols->polyKind = 1; // its polynomial: the line y = 9.5
        symbols->polyDegree = 0;
        symbols->polyCoefficients[0] = 9.5;
        symbols->polyRanges[0] = 0;
        symbols->polyRanges[1] = 10;
        symbols->polyStyle[0] = 6;
        Curve* bars = Add({1, 3}, {3, 4}, 4);
        bars->barsShown = 1;
        bars->barWidth = 0.04;
        bars->barBase = 0;
        bars->borderColor = kNoColor;
        // Error bars by constant, by fraction and by array.
        const int16_t modes[3] = {kExtraAbsolute, kExtraRelative, kExtraArray};
        for (int32_t k = 0; k < 3; ++k) {
            Curve* e = Add({6.0 + k}, {2}, 5);
            e->extraKind = 0;
            if (modes[k] == kExtraArray) e->SetExtraArray(3, Values({1}), true);
            e->SetExtraMode(3, modes[k]);
            e->ExtraSlotAt(3).constant = modes[k] == kExtraRelative ? 0.5 : 1;
        }
        Curve* vectors = Add({9}, {1}, 7);
        vectors->extraKind = 1;
        vectors->SetExtraMode(1, kExtraAbsolute);
        vectors->ExtraSlotAt(1).constant = 0.5;
        vectors->SetExtraMode(3, kExtraAbsolute);
        vectors->ExtraSlotAt(3).constant = 1;

        InstallCurvePainter2D();
        ErrorBarHooks hooks;
        hooks.begin = &BeginBars;
        hooks.drawAt = &DrawBarAt;
        hooks.end = &EndBars;
        SetErrorBarHooks(hooks);
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, 1169, 827});
        status = d.Draw(&w, 0, 0).Severity();
        w.DetachOutput();
        SetErrorBarHooks(ErrorBarHooks());
        Diagram::SetCurvePainter(kDiagram2D, nullptr);
    }

    win::POINT At(double x, double y) const {
        return w.Map(d.originX + x / 10 * d.relWidth, d.originY + y / 10 * d.relHeight);
    }
    // Whether a pixel within one of the point has the palette colour.
    bool Near(double x, double y, int32_t palette) const {
        const win::POINT p = At(x, y);
        const QRgb want = Rgb(d.PaletteColor(palette));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.valid(p.x + dx, p.y + dy) && img.pixel(p.x + dx, p.y + dy) == want)
                    return true;
        return false;
    }
};

TEST(CurveRender, PointsCarryTheirCurveColours) {
    Scene s;
    ASSERT_TRUE(s.img.save(QDir::current().filePath(QStringLiteral("curves_2d.png"))));
    EXPECT_EQ(s.status, 0) << s.d.drawStatus.Text();
    // The line through its points, also between them.
    for (double x : {1.0, 3.0, 7.0, 8.5})
        EXPECT_TRUE(s.Near(x, 1 + x / 2, 2)) << x;
    // Filled symbols and the bars, at their centres.
    for (double x : {2.0, 5.0, 8.0})
        EXPECT_TRUE(s.Near(x, 8, 3)) << x;
    EXPECT_TRUE(s.Near(1, 1.5, 4));
    EXPECT_TRUE(s.Near(3, 2, 4));
    EXPECT_FALSE(s.Near(2, 1, 4)); // between the bars
    // Error bars: +-1, +-50 % of 2, +-1 from the array.
    EXPECT_TRUE(s.Near(6, 2.9, 5));
    EXPECT_TRUE(s.Near(6, 1.1, 5));
    EXPECT_FALSE(s.Near(6, 3.3, 5));
    EXPECT_TRUE(s.Near(7, 2.9, 5));
    EXPECT_TRUE(s.Near(8, 1.1, 5));
    // The vector from (9, 1) to (9.5, 2).
    EXPECT_TRUE(s.Near(9.25, 1.5, 7));
    // The polynomial across the plot.
    for (double x : {0.5, 4.0, 9.5})
        EXPECT_TRUE(s.Near(x, 9.5, 6)) << x;
    // Labels at points 0, 5 and 10 of the line: ink above and right of point 5.
    const win::POINT p = s.At(5, 3.5);
    int ink = 0;
    for (int y = p.y - 30; y < p.y + 30; ++y)
        for (int x = p.x + 3; x < p.x + 80; ++x)
            if (s.img.valid(x, y) && s.img.pixel(x, y) != qRgb(255, 255, 255) &&
                s.img.pixel(x, y) != Rgb(s.d.PaletteColor(2)))
                ++ink;
    EXPECT_GT(ink, 20);
}

} // namespace
