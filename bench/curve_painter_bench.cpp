// A 2-D diagram with one line curve of 10^6 or 10^7 points drawn by the curve
// painter into a bitmap, against a bare QPainter polyline of the same points as
// QPointF pixels on an image of the same size; the counter "ratio" is diagram time
// / polyline time (goal 1.2), "pixels_differ" the pixels where the curve's colour
// is inked in one image and not in the other, outside the frame of the plot. The
// second argument 1 gives the curve a label placed by the program (at the first
// point inside the plot), as a curve of a data set gets its name.
// CurveMemoryBench: what a curve of 10^7 points adds to the resident size, over
// the bytes of its data, when it is added as the program adds it (the axes scaled
// to its data, a label placed at its first point) and drawn, and at the tenth of
// ten redraws.
// SplineCurveBench: a cubic spline line through 50,000 points drawn as runs
// against the same spline drawn segment by segment, a line call with its own pen
// each, as before ("ratio" = runs / segments; the pixels are the same).
#include "core/arrays/arry.h"
#include "core/arrays/arry_buf.h"
#include "platform/qt/dc.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_window.h"

#include "bench/bench_application.h"
#include "bench/reference_ratio.h"
#include "bench/resident_memory.h"

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 1169;
constexpr int kHeight = 827;

// An x and a y axis from 0 to 1.
void AddAxes(Diagram& d) {
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        desc.SetDescPositions(0, 0);
        d.AddAxisFromDescEx(desc);
        d.AxisAt(kind, 0)->SetRange(0, 1, 0);
    }
}

// A damped wave of n points: x from 0 to `span`, y around `level` by `height`.
void MakeWave(int32_t n, double span, double level, double height, Arry*& x, Arry*& y) {
    x = new Arry;
    y = new Arry;
    x->Construct1D(kArryDouble, n);
    y->Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        x->At1D<double>(i) = span * t;
        y->At1D<double>(i) = level + height * std::exp(-2 * t) * std::sin(400 * t);
    }
}

// A 2-D diagram with both axes from 0 to 1 and one solid line curve of n points,
// a damped wave across the plot.
Curve* AddWaveCurve(Diagram& d, int32_t n) {
    AddAxes(d);
    Arry *x = nullptr, *y = nullptr;
    MakeWave(n, 1, 0.5, 0.4, x, y);
    Curve* c = d.AddCurveFromArrays(x, y, nullptr, 1, true, false);
    c->colorIndex = 2;
    c->patternCode = 0;
    c->patternDensity = 1;
    c->symbolType = 0;
    c->lineWidth = 0;
    return c;
}

// Draws the diagram into the image through the window.
void DrawInto(Diagram& d, DiagWindow& window, QImage& image) {
    image.fill(Qt::white);
    win::BitmapDC dc(image);
    window.AttachOutput(&dc);
    window.SetOutputRect(win::RECT{0, 0, image.width(), image.height()});
    d.Draw(&window, 0, 0);
    window.DetachOutput();
}

void CurvePainterBench(benchmark::State& state) {
    const auto kPoints = int32_t(state.range(0));
    const bool labelled = state.range(1) != 0;
    // Another benchmark of this program may have made the application already.
    if (!QCoreApplication::instance()) bench::Application();
    InstallCurvePainter2D();
    Diagram d(kDiagram2D);
    Curve* c = AddWaveCurve(d, kPoints);
    if (labelled) c->SetText(0, "Welle");
    const Arry& x = *c->DataArray(0);
    const Arry& y = *c->DataArray(1);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QImage reference(kWidth, kHeight, QImage::Format_RGB32);
    DiagWindow::captureRange = 10;
    DiagWindow window(nullptr, "");
    // One drawing to lay the diagram out; the reference takes its page points.
    DrawInto(d, window, image);
    // The reference draws the pixels the device maps the page points to, with the
    // pen the curve gets (solid, one pixel, the curve's colour).
    std::vector<QPointF> pixels(static_cast<size_t>(kPoints));
    for (int32_t i = 0; i < kPoints; ++i) {
        const win::POINT p = window.Map(d.originX + x.At1D<double>(i) * d.relWidth,
                                        d.originY + y.At1D<double>(i) * d.relHeight);
        pixels[size_t(i)] = QPointF(p.x, p.y);
    }
    // The palette holds Windows colour values: red in the low byte.
    const auto cref = uint32_t(window.PaletteColor(c->colorIndex));
    const QRgb ink = qRgb(int(cref & 0xFF), int((cref >> 8) & 0xFF), int((cref >> 16) & 0xFF));
    bench::RunAgainstReference(
        state, kPoints, [&] { DrawInto(d, window, image); },
        [&] {
            reference.fill(Qt::white);
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing, false);
            QPen pen{QColor(ink)};
            pen.setWidth(1);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.drawPolyline(pixels.data(), kPoints);
        });
    // The plot's frame and axes lie over the curve's first and last columns.
    const win::POINT lo = window.Map(d.originX, d.originY);
    const win::POINT hi = window.Map(d.originX + d.relWidth, d.originY + d.relHeight);
    int64_t differ = 0;
    for (int py = hi.y + 1; py < lo.y; ++py) {
        for (int px = lo.x + 1; px < hi.x; ++px) {
            const bool a = (image.pixel(px, py) & 0xFFFFFF) == (ink & 0xFFFFFF);
            const bool b = (reference.pixel(px, py) & 0xFFFFFF) == (ink & 0xFFFFFF);
            differ += a != b;
        }
    }
    // The label's letters are inked in the curve's colour too.
    if (!labelled) state.counters["pixels_differ"] = double(differ);
    Diagram::SetCurvePainter(kDiagram2D, nullptr);
}
BENCHMARK(CurvePainterBench)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({10000000, 0})
    ->Args({10000000, 1})
    ->Unit(benchmark::kMillisecond);

// The window drawing a spline's runs a line at a time, as spline lines were drawn.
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

void SplineCurveBench(benchmark::State& state) {
    constexpr int32_t kPoints = 50000;
    if (!QCoreApplication::instance()) bench::Application();
    InstallCurvePainter2D();
    Diagram d(kDiagram2D);
    Curve* c = AddWaveCurve(d, kPoints);
    c->interpolation = 1;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QImage reference(kWidth, kHeight, QImage::Format_RGB32);
    DiagWindow window(nullptr, "");
    SegmentWindow segments(nullptr, "");
    bench::RunAgainstReference(
        state, kPoints, [&] { DrawInto(d, window, image); },
        [&] { DrawInto(d, segments, reference); });
    state.counters["images_differ"] = image == reference ? 0 : 1;
    Diagram::SetCurvePainter(kDiagram2D, nullptr);
}
BENCHMARK(SplineCurveBench)->Unit(benchmark::kMillisecond);

// A data set of 10^7 points (x and y, 160 MB) added to a diagram as the program
// adds a data set's curve (the axes scaled to the data, a label the program
// places) and drawn into a bitmap, then redrawn ten times. "first_over_data" is
// (data + the most adding and the first drawing add to the resident size) / data,
// "redraw_over_data" the same for the ten redraws, medians of the iterations
// (goal 1.2 for both); "first_added_MB" and "redraw_added_MB" what they add.
// Memory the allocators kept from before (the arrays' cache of large blocks, the
// heap) is given back first, so that each step pays for what it needs.
void CurveMemoryBench(benchmark::State& state) {
    const auto points = int32_t(state.range(0));
    if (!QCoreApplication::instance()) bench::Application();
    InstallCurvePainter2D();
    const double dataBytes = 2.0 * sizeof(double) * points;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    DiagWindow window(nullptr, "");
    std::vector<double> first, redraw;
    auto startPeak = [] {
        ArryBuf::TrimCache();
        malloc_trim(0);
        return bench::ResetPeak();
    };
    for (auto _ : state) {
        Diagram d(kDiagram2D);
        AddAxes(d);
        Arry *x = nullptr, *y = nullptr;
        MakeWave(points, 100, 3, 1, x, y);
        if (!startPeak()) {
            state.SkipWithError("the peak resident size cannot be reset");
            break;
        }
        int64_t before = bench::ResidentBytes(false);
        Curve* c = d.AddCurveFromArrays(x, y, nullptr, 1, true, false);
        c->colorIndex = 2;
        c->SetText(0, "Welle");
        d.AutoScaleAll(true);
        DrawInto(d, window, image);
        first.push_back(double(std::max<int64_t>(0, bench::ResidentBytes(true) - before)));
        startPeak();
        before = bench::ResidentBytes(false);
        for (int k = 0; k < 10; ++k)
            DrawInto(d, window, image);
        redraw.push_back(double(std::max<int64_t>(0, bench::ResidentBytes(true) - before)));
    }
    const double firstAdded = bench::Median(first), redrawAdded = bench::Median(redraw);
    state.counters["first_over_data"] = (dataBytes + firstAdded) / dataBytes;
    state.counters["redraw_over_data"] = (dataBytes + redrawAdded) / dataBytes;
    state.counters["first_added_MB"] = firstAdded / 1048576.0;
    state.counters["redraw_added_MB"] = redrawAdded / 1048576.0;
    state.counters["data_MB"] = dataBytes / 1048576.0;
    state.SetItemsProcessed(state.iterations() * points);
    Diagram::SetCurvePainter(kDiagram2D, nullptr);
}
BENCHMARK(CurveMemoryBench)->Arg(10000000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
