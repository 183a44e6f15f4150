// A curve of a million points drawn through the plot model's output device (the
// diagram window over a bitmap device context) against QPainter::drawPolyline of
// the same pixels; the counter "ratio" is device time / QPainter time (goal 1.3).
#include "platform/qt/dc.h"
#include "plotwin/diag_window.h"

#include "bench/reference_ratio.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kPoints = 1000000;
constexpr int kWidth = 1169;
constexpr int kHeight = 827;

void EnsureApplication() {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "velquo_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

void PolylineThroughDeviceBench(benchmark::State& state) {
    EnsureApplication();
    // A damped oscillation across the page: many short segments, as a measured
    // curve gives them.
    std::vector<DblPoint> curve(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        const double x = double(i) / (kPoints - 1);
        curve[size_t(i)] =
            DblPoint{0.05 + 0.9 * x, 0.5 + 0.4 * std::exp(-2 * x) * std::sin(400 * x)};
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QImage reference(kWidth, kHeight, QImage::Format_RGB32);
    // The reference gets the very pixels the device computes.
    DiagWindow::captureRange = 10;
    DiagWindow window(nullptr, "");
    window.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
    QPolygon pixels(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        const win::POINT p = window.Map(curve[size_t(i)].x, curve[size_t(i)].y);
        pixels.setPoint(i, p.x, p.y);
    }
    bench::RunAgainstReference(
        state, kPoints,
        [&] {
            image.fill(Qt::white);
            win::BitmapDC dc(image);
            window.AttachOutput(&dc);
            window.SetOutputRect(win::RECT{0, 0, kWidth, kHeight});
            window.Polyline(curve.data(), kPoints);
            window.DetachOutput();
        },
        [&] {
            reference.fill(Qt::white);
            QPainter painter(&reference);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawPolyline(pixels);
        });
}
BENCHMARK(PolylineThroughDeviceBench)->Unit(benchmark::kMillisecond);

} // namespace
