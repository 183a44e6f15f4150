// A 2-D diagram with one line curve of a million points drawn by the curve
// painter into a bitmap, against the output device's bare polyline of the same
// page points; the counter "ratio" is diagram time / polyline time (goal 2).
#include "core/arrays/arry.h"
#include "platform/qt/dc.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_window.h"

#include "bench/bench_application.h"
#include "bench/reference_ratio.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kPoints = 1000000;
constexpr int kWidth = 1169;
constexpr int kHeight = 827;

void CurvePainterBench(benchmark::State& state) {
    // Another benchmark of this program may have made the application already.
    if (!QCoreApplication::instance()) bench::Application();
    InstallCurvePainter2D();
    Diagram d(kDiagram2D);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        desc.SetDescPositions(0, 0);
        d.AddAxisFromDescEx(desc);
        d.AxisAt(kind, 0)->SetRange(0, 1, 0);
    }
    auto* x = new Arry;
    auto* y = new Arry;
    x->Construct1D(kArryDouble, kPoints);
    y->Construct1D(kArryDouble, kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        const double t = double(i) / (kPoints - 1);
        x->At1D<double>(i) = t;
        y->At1D<double>(i) = 0.5 + 0.4 * std::exp(-2 * t) * std::sin(400 * t);
    }
    Curve* c = d.AddCurveFromArrays(x, y, nullptr, 1, true, false);
    c->colorIndex = 2;
    c->patternCode = 0;
    c->patternDensity = 1;
    c->symbolType = 0;
    c->lineWidth = 0;

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QImage reference(kWidth, kHeight, QImage::Format_RGB32);
    DiagWindow::captureRange = 10;
    DiagWindow window(nullptr, "");
    // One drawing to lay the diagram out; the reference takes its page points.
    {
        win::BitmapDC dc(image);
        window.AttachOutput(&dc);
        window.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
        d.Draw(&window, 0, 0);
        window.DetachOutput();
    }
    std::vector<DblPoint> page(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        page[size_t(i)] = DblPoint{d.originX + x->At1D<double>(i) * d.relWidth,
                                   d.originY + y->At1D<double>(i) * d.relHeight};
    }
    bench::RunAgainstReference(
        state, kPoints,
        [&] {
            image.fill(Qt::white);
            win::BitmapDC dc(image);
            window.AttachOutput(&dc);
            window.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
            d.Draw(&window, 0, 0);
            window.DetachOutput();
        },
        [&] {
            reference.fill(Qt::white);
            win::BitmapDC dc(reference);
            window.AttachOutput(&dc);
            window.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
            window.Polyline(page.data(), kPoints);
            window.DetachOutput();
        });
    Diagram::SetCurvePainter(kDiagram2D, nullptr);
}
BENCHMARK(CurvePainterBench)->Unit(benchmark::kMillisecond);

} // namespace
