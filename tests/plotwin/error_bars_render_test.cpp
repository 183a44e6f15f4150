// Error bars, vector arrows and a colour reference bar drawn by the drawing
// driver into a bitmap (through a small painter of this test that draws only
// those). The picture is kept beside the test binary for a look by eye.
#include "plotwin/diag_window.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"
#include "plot/draw/color_coding.h"
#include "plot/draw/error_bars.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "support/core/test_arrays.h"
#include "support/plot/test_diagrams.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// The colour reference bar, then the error bars or vectors of every point.
void BarsPainter(Diagram& d, Curve& c, int32_t) {
    LayoutOf(d).DrawColourBar(c);
    Arry x, y;
    x.CopyConstruct(*c.DataArray(0), kArryDouble, 0);
    y.CopyConstruct(*c.DataArray(1), kArryDouble, 0);
    ErrorBarData data;
    data.count = x.Count();
    data.values[0] = &x;
    data.values[1] = &y;
    ErrorBarSet set;
    if (!set.Init(c, d, ScalingOf(d).LogMask(&c), &data)) return;
    Arry nx, ny;
    nx.CopyConstruct(x, kArryDouble, 0);
    ny.CopyConstruct(y, kArryDouble, 0);
    ScalingOf(d).ArrayValueToFraction(kAxisX, &c, nx, -1);
    ScalingOf(d).ArrayValueToFraction(kAxisY, &c, ny, -1);
    const Arry* points[2] = {&nx, &ny};
    const int32_t colour = LayoutOf(d).PaletteColor(c.colorIndex);
    LayoutOf(d).SetPenColor(colour);
    LayoutOf(d).SetFillColor(colour);
    LayoutOf(d).SetPenWidth(100);
    for (int32_t i = 0; i < nx.Count(); ++i)
        set.DrawAt(d, points, i, SettingsOf(d).relWidth, SettingsOf(d).relHeight);
}

struct RenderedErrorBarsRender {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    QImage img{1169, 827, QImage::Format_RGB32};
    Curve* bars = nullptr;
    Curve* arrows = nullptr;
    int32_t status = 0;

    RenderedErrorBarsRender() {
        img.fill(Qt::white);
        AddXYAxes(d, 10, 100);
        SetDiagramOrigin(d, 0.1, 0.12);
        SetDiagramSize(d, 0.6, 0.7, 0);
        AxesOf(d).AxisAt(kAxisY, 0)->SetTitle("Wert");
        // Blue error bars: x +-0.5, y +-10 (the lower fields follow the upper).
        bars = AddCurve({2, 5, 8}, {20, 50, 80}, 4, 0, 0.5, 10);
        bars->symbolType = 4;
        // The symbols are colour-coded from red to blue: three framed fields.
        bars->SetColorCoding(kCodeSymbols, 0, 0x0000FF, 0xFF0000, 0, 0);
        bars->colorRefFields = -3;
        bars->colorRefWidth = 200;
        // Magenta vectors of (1, 15) from three points.
        arrows = AddCurve({1, 4, 7}, {70, 10, 30}, 6, 1, 1, 15);
        arrows->colorRefWidth = 0;
        SetDiagramCurvePainter(kDiagram2D, &BarsPainter);
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, 1169, 827});
        status = DrawDiagram(d, &w, 0, 0).Severity();
        w.DetachOutput();
        SetDiagramCurvePainter(kDiagram2D, nullptr);
    }
    // A curve whose upper X and Y fields hold constants; extraKind 0 bars, 1
    // vectors.
    Curve* AddCurve(std::initializer_list<double> x, std::initializer_list<double> y,
                    int16_t colour, int16_t extraKind, double cx, double cy) {
        Curve* c = AddCurveFromArrays(d, Values(x), Values(y), nullptr, 1, true, false);
        c->colorIndex = colour;
        c->extraKind = extraKind;
        c->symbolSize = 100;
        c->ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
        c->ExtraSlotAt(1).constant = cx;
        c->ExtraSlotAt(3).mode = int16_t(kExtraAbsolute);
        c->ExtraSlotAt(3).constant = cy;
        return c;
    }
    // The pixel of a data point.
    QPoint At(double x, double y) const {
        const win::POINT p = w.Map(SettingsOf(d).originX + x / 10 * SettingsOf(d).relWidth,
                                   SettingsOf(d).originY + y / 100 * SettingsOf(d).relHeight);
        return {p.x, p.y};
    }
    // Pixels of `colour` within `radius` of a point.
    int Count(QPoint p, QRgb colour, int radius = 2) const {
        int n = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint q(p.x() + dx, p.y() + dy);
                if (img.rect().contains(q) && img.pixel(q) == colour) ++n;
            }
        return n;
    }
};

TEST(ErrorBarsRender, BarsVectorsAndColourBar) {
    RenderedErrorBarsRender r;
    ASSERT_TRUE(r.img.save(QDir::current().filePath("diagram_2d_error_bars.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.d).drawStatus.Text();
    const QRgb blue = qRgb(0, 0, 255), magenta = qRgb(255, 0, 255);
    // The y bars run 10 above and below each point, the x bars 0.5 to the sides.
    for (double px : {2.0, 5.0, 8.0}) {
        const double py = px * 10;
        EXPECT_GT(r.Count(r.At(px, py + 5), blue), 0) << px;
        EXPECT_GT(r.Count(r.At(px, py - 5), blue), 0) << px;
        EXPECT_GT(r.Count(r.At(px + 0.25, py), blue), 0) << px;
        EXPECT_GT(r.Count(r.At(px - 0.25, py), blue), 0) << px;
        // Nothing beyond the end of the bar, above its cap.
        EXPECT_EQ(r.Count(r.At(px, py + 14), blue), 0) << px;
    }
    // The vectors from (1, 70), (4, 10) and (7, 30) to one right and 15 up, with
    // a filled head at the tip.
    for (auto [px, py] : {std::pair{1.0, 70.0}, {4.0, 10.0}, {7.0, 30.0}}) {
        EXPECT_GT(r.Count(r.At(px + 0.5, py + 7.5), magenta), 0) << px;
        EXPECT_GT(r.Count(r.At(px + 0.97, py + 14.5), magenta, 3), 4) << px;
        EXPECT_EQ(r.Count(r.At(px - 0.5, py - 7.5), magenta), 0) << px;
    }
    // The colour reference bar beside the plot: red at the bottom, green in the
    // middle, blue at the top.
    DblRect bar;
    LayoutOf(r.d).ColourBarRect(*r.bars, bar);
    const double cx = (bar.x0 + bar.x1) / 2;
    const double h = bar.y1 - bar.y0;
    auto pixel = [&](double f) {
        const win::POINT p = r.w.Map(cx, bar.y0 + f * h);
        return r.img.pixel(p.x, p.y);
    };
    ColourSource path;
    path.SetPath(0x0000FF, 0xFF0000, 0, 0);
    const int32_t low = path.ColourAt(1.0 / 6);
    EXPECT_EQ(pixel(1.0 / 6), qRgb(low & 0xFF, (low >> 8) & 0xFF, (low >> 16) & 0xFF));
    EXPECT_EQ(pixel(0.5), qRgb(0, 255, 0));
    const int32_t high = path.ColourAt(5.0 / 6);
    EXPECT_EQ(pixel(5.0 / 6), qRgb(high & 0xFF, (high >> 8) & 0xFF, (high >> 16) & 0xFF));
    // The bar lies right of the plot and carries the labels of the y axis on
    // its right side.
    const win::POINT right = r.w.Map(bar.x1, bar.y0 + h / 2);
    const win::POINT plotRight =
        r.w.Map(SettingsOf(r.d).originX + SettingsOf(r.d).relWidth, bar.y0);
    EXPECT_GT(right.x, plotRight.x);
    int ink = 0;
    for (int y = r.w.Map(cx, bar.y1).y; y <= r.w.Map(cx, bar.y0).y; ++y)
        for (int x = right.x + 2; x < right.x + 60 && x < r.img.width(); ++x)
            if (r.img.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    EXPECT_GT(ink, 50);
}

} // namespace
