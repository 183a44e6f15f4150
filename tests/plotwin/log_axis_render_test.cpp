// A sine over a logarithmic Y axis drawn into a bitmap: its values at or
// below 0 lie at minus infinity, so the line leaves the plot downwards where
// the sine falls to 0 and comes back from below where it rises again; nothing
// of it stands in the upper part of the plot there.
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

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

QRgb RgbLogAxisRender(int32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

struct LogScene {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    QImage img{1169, 827, QImage::Format_RGB32};
    std::vector<double> x, y;
    int32_t status = 0;

    // X linear from 0 to 10; Y logarithmic from 0.01 to 2 (stored as decimal
    // logarithms); the sine sampled every 0.1.
    explicit LogScene(bool reversed) {
        img.fill(Qt::white);
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            desc.SetDescPositions(0, 0);
            AddAxisFromDescEx(d, desc);
        }
        AxesOf(d).AxisAt(0, 0)->SetRange(0, 10, 0);
        Axis& logY = *AxesOf(d).AxisAt(1, 0);
        logY.SetScaleType(3, 1);
        logY.rangeMin = -2;
        logY.rangeMax = std::log10(2.0);
        logY.reversed = reversed ? 1 : 0;
        for (int i = 0; i <= 100; ++i) {
            x.push_back(i * 0.1);
            y.push_back(std::sin(i * 0.1));
        }
        Curve* c = AddCurveFromArrays(d, Values(x), Values(y), nullptr, 1, true, false);
        c->colorIndex = 2;
        c->patternCode = 0;
        c->patternDensity = 1;
        c->symbolType = 0;
        c->lineWidth = 100;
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

    // The page point of a data x and a fraction of the plot's height.
    win::POINT At(double dataX, double fractionY) const {
        return w.Map(SettingsOf(d).originX + dataX / 10 * SettingsOf(d).relWidth,
                     SettingsOf(d).originY + fractionY * SettingsOf(d).relHeight);
    }
    // Pixels of the curve's colour in the columns around data x, between the
    // plot-height fractions `from` and `to`.
    int Ink(double dataX, double from, double to) const {
        const QRgb want = RgbLogAxisRender(LayoutOf(d).PaletteColor(2));
        const win::POINT a = At(dataX, from), b = At(dataX, to);
        int n = 0;
        for (int px = a.x - 5; px <= a.x + 5; ++px)
            for (int py = std::min(a.y, b.y); py <= std::max(a.y, b.y); ++py)
                n += img.valid(px, py) && img.pixel(px, py) == want;
        return n;
    }
};

TEST(LogAxisRender, ALineComesBackFromBelowWhereItWentDown) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed axis" : "axis upwards");
        const LogScene s(reversed);
        EXPECT_EQ(s.status, 0) << LayoutOf(s.d).drawStatus.Text();
        // The side of the plot where values at or below 0 lie, and the other.
        const double low = reversed ? 0.9 : 0.1, high = reversed ? 0.1 : 0.9;
        // Where the sine is near its top, the line stands near the top.
        ASSERT_GT(s.Ink(1.6, reversed ? 0.0 : 0.5, reversed ? 0.5 : 1.0), 0);
        // Where it leaves (x = 3.1 to 3.2) and where it comes back (x = 6.2 to
        // 6.3) the line runs on the low side only: no stroke reaches the
        // other border.
        for (const double at : {3.15, 6.25}) {
            EXPECT_EQ(s.Ink(at, 0.5, high), 0) << at;
            EXPECT_GT(s.Ink(at, low, 0.5), 0) << at;
        }
        // In between there is nothing to draw.
        EXPECT_EQ(s.Ink(4.7, 0.0, 1.0), 0);
    }
}

} // namespace
