// A 2-D diagram with a line, symbols, bars, error bars in the three value modes,
// vectors, data labels, a polynomial and colour-coded symbols with their colour
// reference bar, drawn by the 2-D painter into a bitmap; pixels at known data
// points carry the colours of their curves. The picture is kept beside the test
// binary for a look by eye.
#include "plotwin/diag_window.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "support/core/test_arrays.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

QRgb Rgb(int32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

struct Scene {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    QImage img{1169, 827, QImage::Format_RGB32};
    int32_t status = 0;
    std::vector<Curve*> curves;
    Curve* coded = nullptr;

    Curve* Add(const std::vector<double>& x, const std::vector<double>& y, int16_t colour) {
        Curve* c = AddCurveFromArrays(d, Values(x), Values(y), nullptr, 1, true, false);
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
            AddAxisFromDescEx(d, desc);
            AxesOf(d).AxisAt(kind, 0)->SetRange(0, 10, 0);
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
        // Error bars by constant (+-1), by fraction (+-25 % of 2) and by array
        // (+-1.5); the lower sides follow the upper ones.
        const int16_t modes[3] = {kExtraAbsolute, kExtraRelative, kExtraArray};
        const double constants[3] = {1, 0.25, 1};
        for (int32_t k = 0; k < 3; ++k) {
            Curve* e = Add({6.0 + k}, {2}, 5);
            e->extraKind = 0;
            if (modes[k] == kExtraArray) e->SetExtraArray(3, Values({1.5}), true);
            e->ExtraSlotAt(3).mode = int16_t(modes[k]);
            e->ExtraSlotAt(3).constant = constants[k];
        }
        Curve* vectors = Add({9}, {1}, 7);
        vectors->extraKind = 1;
        vectors->ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
        vectors->ExtraSlotAt(1).constant = 0.5;
        vectors->ExtraSlotAt(3).mode = int16_t(kExtraAbsolute);
        vectors->ExtraSlotAt(3).constant = 1;
        // Filled squares coded by their position from red to blue, with a framed
        // reference bar of three fields beside the plot.
        coded = Add({2, 5, 8}, {6.5, 6.5, 6.5}, 8);
        coded->symbolType = 17;
        coded->symbolSize = 300;
        coded->borderColor = kNoColor;
        coded->SetColorCoding(kCodeSymbols, 6, 0x0000FF, 0xFF0000, 0, 0);
        coded->colorRefX = 1.05;
        coded->colorRefZ = 0;
        coded->colorRefWidth = 150;
        coded->colorRefHeight = 90;
        coded->colorRefFields = -3;
        coded->colorRefLabelled = 0;

        SetDiagramOrigin(d, 0.1, 0.12);
        SetDiagramSize(d, 0.6, 0.7, 0);
        InstallCurvePainter2D();
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, 1169, 827});
        status = DrawDiagram(d, &w, 0, 0).Severity();
        w.DetachOutput();
        SetDiagramCurvePainter(kDiagram2D, nullptr);
    }

    win::POINT At(double x, double y) const {
        return w.Map(SettingsOf(d).originX + x / 10 * SettingsOf(d).relWidth,
                     SettingsOf(d).originY + y / 10 * SettingsOf(d).relHeight);
    }
    // Whether a pixel within one of the point has the palette colour.
    bool Near(double x, double y, int32_t palette) const {
        return NearRgb(x, y, Rgb(LayoutOf(d).PaletteColor(palette)));
    }
    bool NearRgb(double x, double y, QRgb want) const {
        const win::POINT p = At(x, y);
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
    EXPECT_EQ(s.status, 0) << LayoutOf(s.d).drawStatus.Text();
    // The line through its points, also between them.
    for (double x : {1.0, 3.0, 7.0, 8.5})
        EXPECT_TRUE(s.Near(x, 1 + x / 2, 2)) << x;
    // Filled symbols and the bars, at their centres.
    for (double x : {2.0, 5.0, 8.0})
        EXPECT_TRUE(s.Near(x, 8, 3)) << x;
    EXPECT_TRUE(s.Near(1, 1.5, 4));
    EXPECT_TRUE(s.Near(3, 2, 4));
    EXPECT_FALSE(s.Near(2, 1, 4)); // between the bars
    // Error bars: each reaches its end in both directions and stops there.
    const double halfLengths[3] = {1, 0.5, 1.5};
    for (int32_t k = 0; k < 3; ++k) {
        const double x = 6 + k, h = halfLengths[k];
        EXPECT_TRUE(s.Near(x, 2 + 0.9 * h, 5)) << k;
        EXPECT_TRUE(s.Near(x, 2 - 0.9 * h, 5)) << k;
        EXPECT_FALSE(s.Near(x, 2 + h + 0.25, 5)) << k;
        EXPECT_FALSE(s.Near(x, 2 - h - 0.25, 5)) << k;
    }
    // Caps across the ends: ink beside the bar at its end, none beside its middle.
    EXPECT_TRUE(s.Near(6.04, 3, 5));
    EXPECT_FALSE(s.Near(6.04, 2.5, 5));
    // The vector from (9, 1) to (9.5, 2), its filled head ending at the tip.
    EXPECT_TRUE(s.Near(9.25, 1.5, 7));
    EXPECT_TRUE(s.Near(9.47, 1.9, 7));
    EXPECT_FALSE(s.Near(9.55, 2.1, 7));
    // Head: ink on both sides of the shaft just behind the tip.
    const win::POINT tip = s.At(9.5, 2);
    const QRgb vector = Rgb(LayoutOf(s.d).PaletteColor(7));
    int wide = 0;
    for (int dx = -8; dx <= 8; ++dx)
        if (s.img.valid(tip.x + dx, tip.y + 6) && s.img.pixel(tip.x + dx, tip.y + 6) == vector)
            ++wide;
    EXPECT_GE(wide, 3);
    // Coded symbols: red, green, blue by their position.
    EXPECT_TRUE(s.NearRgb(2, 6.5, qRgb(255, 0, 0)));
    EXPECT_TRUE(s.NearRgb(5, 6.5, qRgb(0, 255, 0)));
    EXPECT_TRUE(s.NearRgb(8, 6.5, qRgb(0, 0, 255)));
    // The reference bar right of the plot: red at the bottom, green in the middle
    // field, blue at the top.
    DblRect bar;
    LayoutOf(s.d).ColourBarRect(*s.coded, bar);
    EXPECT_GT(bar.x0, SettingsOf(s.d).originX + SettingsOf(s.d).relWidth);
    auto barPixel = [&](double fy) {
        const win::POINT p = s.w.Map((bar.x0 + bar.x1) / 2, bar.y0 + fy * (bar.y1 - bar.y0));
        return s.img.valid(p.x, p.y) ? s.img.pixel(p.x, p.y) : qRgb(255, 255, 255);
    };
    EXPECT_EQ(barPixel(0.5), qRgb(0, 255, 0));
    EXPECT_EQ(qRed(barPixel(0.1)), 255);
    EXPECT_EQ(qBlue(barPixel(0.1)), 0);
    EXPECT_EQ(qBlue(barPixel(0.9)), 255);
    EXPECT_EQ(qRed(barPixel(0.9)), 0);
    // The polynomial across the plot.
    for (double x : {0.5, 4.0, 9.5})
        EXPECT_TRUE(s.Near(x, 9.5, 6)) << x;
    // Labels at points 0, 5 and 10 of the line: ink above and right of point 5.
    const win::POINT p = s.At(5, 3.5);
    int ink = 0;
    for (int y = p.y - 30; y < p.y + 30; ++y)
        for (int x = p.x + 3; x < p.x + 80; ++x)
            if (s.img.valid(x, y) && s.img.pixel(x, y) != qRgb(255, 255, 255) &&
                s.img.pixel(x, y) != Rgb(LayoutOf(s.d).PaletteColor(2)))
                ++ink;
    EXPECT_GT(ink, 20);
}

} // namespace
