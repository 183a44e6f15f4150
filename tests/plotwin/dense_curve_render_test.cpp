// Dense curves on the real painter: a line curve far denser than the pixels is
// drawn as runs of one polyline each, thinned to the points that change the
// picture in every pixel column, and inks exactly the pixels the segment by
// segment drawing inks. Dashed lines and curves with symbols keep the exact path.
#include "plotwin/diag_window.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"
#include "support/plot/recording_device.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_painters.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/diagram_settings.h"

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kPoints = 200000;
constexpr int kWidth = 1169;
constexpr int kHeight = 827;

// A noisy sine over 0 .. 1 that stays inside the plot, with one gap.
void NoisySine(std::vector<double>& x, std::vector<double>& y) {
    std::mt19937 random(54);
    std::normal_distribution<double> noise(0, 0.03);
    x.resize(size_t(kPoints));
    y.resize(size_t(kPoints));
    for (int32_t i = 0; i < kPoints; ++i) {
        const double t = double(i) / (kPoints - 1);
        x[size_t(i)] = t;
        y[size_t(i)] = 0.5 + 0.3 * std::sin(25 * t) + noise(random);
    }
    y[size_t(kPoints / 3)] = std::nan("");
}

Arry* Values(const std::vector<double>& v) {
    auto* a = new Arry;
    a->Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a->At1D<double>(int32_t(i)) = v[i];
    return a;
}

struct DenseScene {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    Curve* c = nullptr;

    DenseScene() : DenseScene(NoisySineValues()) {}
    explicit DenseScene(const std::pair<std::vector<double>, std::vector<double>>& xy) {
        InstallCurvePainter2D();
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            desc.SetDescPositions(0, 0);
            AddAxisFromDescEx(d, desc);
            AxesOf(d).AxisAt(kind, 0)->SetRange(0, 1, 0);
        }
        c = AddCurveFromArrays(d, Values(xy.first), Values(xy.second), nullptr, 1, true, false);
        c->colorIndex = 2;
        c->patternCode = 0;
        c->patternDensity = 1;
        c->symbolType = 0;
        c->lineWidth = 0;
    }
    ~DenseScene() { SetDiagramCurvePainter(kDiagram2D, nullptr); }

    static std::pair<std::vector<double>, std::vector<double>> NoisySineValues() {
        std::pair<std::vector<double>, std::vector<double>> xy;
        NoisySine(xy.first, xy.second);
        return xy;
    }

    template <class Window = DiagWindow> QImage Render(bool thin) {
        QImage img(kWidth, kHeight, QImage::Format_RGB32);
        img.fill(Qt::white);
        Window w(nullptr, "");
        w.thinDenseLines = thin;
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
        DrawDiagram(d, &w, 0, 0);
        w.DetachOutput();
        return img;
    }
};

int64_t Differences(const QImage& a, const QImage& b) {
    int64_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int64_t Ink(const QImage& img) {
    int64_t n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

// Every style of line the curve painter draws inks the same pixels with and
// without thinning the columns: plain thin and wide lines, a dashed line, symbols.
TEST(DenseCurveRender, ThinningKeepsEveryPixel) {
    struct Case {
        const char* name;
        int16_t pattern;
        int16_t lineWidth;
        int16_t symbol;
    };
    const Case cases[] = {
        {"solid", 0, 0, 0},
        {"wide", 0, 300, 0},
        {"dashed", 2121, 0, 0},
        {"symbols", 0, 0, 1},
    };
    DenseScene s;
    for (const Case& k : cases) {
        s.c->patternCode = k.pattern;
        s.c->lineWidth = k.lineWidth;
        s.c->symbolType = k.symbol;
        s.c->symbolSize = k.symbol ? 100 : 0;
        const QImage thinned = s.Render(true);
        const QImage full = s.Render(false);
        EXPECT_GT(Ink(full), 20000) << k.name;
        EXPECT_EQ(Differences(thinned, full), 0) << k.name;
    }
}

// Dense shapes of a solid one-pixel line, many of whose columns turn on their
// highest or lowest pixel more than once or start or end there, ink the same
// pixels with and without thinning the columns.
TEST(DenseCurveRender, DenseShapesKeepEveryPixelOfTheirColumns) {
    struct Shape {
        const char* name;
        std::function<double(int32_t, double)> y;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    double walk = 0.5;
    const Shape shapes[] = {
        {"random walk",
         [&](int32_t, double) {
             walk = std::clamp(walk + 0.0015 * (unit(random) - 0.5), 0.05, 0.95);
             return walk;
         }},
        {"steps of one height",
         [&](int32_t, double) {
             walk = std::clamp(walk + 0.0013 * (int32_t(unit(random) * 3) - 1), 0.1, 0.9);
             return walk;
         }},
        {"small fast sine", [](int32_t, double t) { return 0.5 + 0.01 * std::sin(20000 * t); }},
        {"narrow band", [&](int32_t, double) { return 0.5 + 0.004 * (2 * unit(random) - 1); }},
        {"four levels", [&](int32_t, double) { return 0.2 + 0.15 * std::floor(4 * unit(random)); }},
        {"spikes",
         [](int32_t i, double t) { return i % 997 == 0 ? 0.95 : 0.3 + 0.01 * std::sin(50 * t); }},
        {"chirp", [](int32_t, double t) { return 0.5 + 0.4 * std::sin(2000 * t * t); }},
    };
    for (const Shape& shape : shapes) {
        std::pair<std::vector<double>, std::vector<double>> xy;
        walk = 0.5;
        for (int32_t i = 0; i < kPoints; ++i) {
            const double t = double(i) / (kPoints - 1);
            xy.first.push_back(t);
            xy.second.push_back(shape.y(i, t));
        }
        DenseScene s(xy);
        const QImage thinned = s.Render(true);
        const QImage full = s.Render(false);
        EXPECT_GT(Ink(full), 900) << shape.name;
        EXPECT_EQ(Differences(thinned, full), 0) << shape.name;
    }
}

// A line on a logarithmic y axis that leaves the plot at the bottom, comes back,
// and has values at or below 0 (no place on the axis) inks the same pixels with
// and without thinning the columns.
TEST(DenseCurveRender, LogLineLeavingThePlotKeepsEveryPixel) {
    auto xy = DenseScene::NoisySineValues();
    for (size_t i = 0; i < xy.second.size(); ++i) {
        xy.second[i] -= 0.15;
        if (i % 5003 == 17) xy.second[i] = 0;
    }
    DenseScene s(xy);
    Axis* y = AxesOf(s.d).AxisAt(1, 0);
    y->SetScaleType(3, 1);
    y->SetRange(-1, 0, 0);
    ASSERT_TRUE(y->IsLogMapped());
    const QImage thinned = s.Render(true);
    const QImage full = s.Render(false);
    EXPECT_GT(Ink(full), 20000);
    EXPECT_EQ(Differences(thinned, full), 0);
}

// The run, thinned, inks what a bare QPainter polyline through every point (as
// QPointF pixels, with the device's one-pixel pen) inks.
TEST(DenseCurveRender, ThinnedRunMatchesTheBarePolyline) {
    std::vector<double> x, y;
    NoisySine(x, y);
    std::vector<DblPoint> page;
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isnan(y[i])) page.push_back(DblPoint{0.1 + 0.8 * x[i], 0.1 + 0.8 * y[i]});
    QImage run(kWidth, kHeight, QImage::Format_RGB32);
    run.fill(Qt::white);
    std::vector<QPointF> pixels;
    {
        DiagWindow w(nullptr, "");
        win::BitmapDC dc(run);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
        w.SetPenColor(0x0000FF);
        w.CurveRunStart(page[0].x, page[0].y);
        for (size_t i = 1; i < page.size(); ++i)
            w.CurveRunTo(page[i].x, page[i].y);
        w.CurveRunEnd();
        for (const DblPoint& p : page) {
            const win::POINT q = w.Map(p.x, p.y);
            pixels.emplace_back(q.x, q.y);
        }
        w.DetachOutput();
    }
    QImage bare(kWidth, kHeight, QImage::Format_RGB32);
    bare.fill(Qt::white);
    {
        QPainter painter(&bare);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen{QColor(255, 0, 0)};
        pen.setWidth(1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawPolyline(pixels.data(), int(pixels.size()));
    }
    EXPECT_GT(Ink(bare), 20000);
    EXPECT_EQ(Differences(run, bare), 0);
}

// The window counting the calls of its segment runs and single lines.
class CountingWindow : public DiagWindow {
public:
    using DiagWindow::DiagWindow;
    static inline int32_t runs = 0;
    static inline int32_t lines = 0;

protected:
    void DevSegmentRun(const win::POINT* points, int32_t n) override {
        ++runs;
        DiagWindow::DevSegmentRun(points, n);
    }
    void DevLineTo(win::POINT p) override {
        ++lines;
        DiagWindow::DevLineTo(p);
    }
};

// The window drawing every segment run a line at a time, as spline lines were
// drawn before they became runs.
class SegmentWindow : public DiagWindow {
public:
    using DiagWindow::DiagWindow;

protected:
    void DevSegmentRun(const win::POINT* points, int32_t n) override {
        DevMoveTo(points[0]);
        for (int32_t i = 1; i < n; ++i)
            DevLineTo(points[i]);
    }
};

// Spline lines (cubic and B-splines of degree 2 and 3) reach the device as runs
// drawn at once, and ink exactly the pixels of their segments drawn one by one,
// thin and wide, also when the curve leaves the plot and comes back.
TEST(DenseCurveRender, SplineLinesDrawAsRunsWithTheSegmentsPixels) {
    std::pair<std::vector<double>, std::vector<double>> xy;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-0.2, 1.2);
    for (int32_t i = 0; i < 60; ++i) {
        xy.first.push_back(-0.05 + 1.1 * i / 59.0);
        xy.second.push_back(value(random));
    }
    DenseScene s(xy);
    for (const int16_t interpolation : {1, 2, 3}) {
        s.c->interpolation = interpolation;
        for (const int16_t width : {0, 300}) {
            s.c->lineWidth = width;
            for (const bool thin : {true, false}) {
                CountingWindow::runs = CountingWindow::lines = 0;
                const QImage runs = s.Render<CountingWindow>(thin);
                EXPECT_GE(CountingWindow::runs, 2) << interpolation << " " << width;
                // The few lines of the axes only.
                EXPECT_LT(CountingWindow::lines, 100) << interpolation << " " << width;
                const QImage segments = s.Render<SegmentWindow>(thin);
                EXPECT_GT(Ink(segments), 5000) << interpolation << " " << width;
                EXPECT_EQ(Differences(runs, segments), 0) << interpolation << " " << width;
            }
        }
    }
    s.c->lineWidth = 0;
}

// A plain line reaches the device as thinned polylines; a dashed line and a wide
// pen are not thinned.
TEST(DenseCurveRender, OnlyPlainThinLinesAreThinned) {
    DenseScene s;
    RecordingDevice dev(1000, 1000);
    dev.SetOutputRect(win::RECT{0, 0, 1000, 1000});
    auto paint = [&] {
        PrepareOutput(s.d, &dev);
        dev.calls.clear();
        DrawCurve2D(s.d, *s.c, false);
        size_t points = 0, polylines = 0, lines = 0;
        for (const std::string& call : dev.calls) {
            if (call.rfind("Polyline", 0) == 0) {
                ++polylines;
                points += size_t(std::stoul(call.substr(9)));
            }
            lines += call.rfind("LineTo", 0) == 0;
        }
        return std::vector<size_t>{polylines, points, lines};
    };
    const auto plain = paint();
    // Two runs (the gap), at most seven points in each of the plot's columns.
    EXPECT_EQ(plain[0], 2u);
    EXPECT_LE(plain[1], 7u * 1000u);
    EXPECT_EQ(plain[2], 0u);
    s.c->patternCode = 2121;
    const auto dashed = paint();
    EXPECT_EQ(dashed[0], 0u);
    EXPECT_GT(dashed[2], 1000u);
    s.c->patternCode = 0;
    s.c->lineWidth = 300;
    const auto wide = paint();
    EXPECT_EQ(wide[0], 2u);
    EXPECT_EQ(wide[1], size_t(kPoints - 1));
}

} // namespace
