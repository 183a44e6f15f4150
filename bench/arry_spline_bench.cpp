// A natural cubic spline through 1 million points evaluated at 10 million
// increasing values, against a plain loop of linear interpolation over the same
// knots with the same monotone segment walk. Counters: "ns_per_element" of the
// spline evaluation and "ratio" = spline time / reference time; the set-up time is
// reported separately as "setup_ms".
#include "core/arrays/arry.h"
#include "core/arrays/arry_spline.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kKnots = 1'000'000;
constexpr int32_t kPoints = 10'000'000;

void BM_SplineEval(benchmark::State& state) {
    Arry x, y, points;
    x.Construct1D(kArryDouble, kKnots);
    y.Construct1D(kArryDouble, kKnots);
    for (int32_t i = 0; i < kKnots; ++i) {
        x.At1D<double>(i) = i * 0.001;
        y.At1D<double>(i) = std::sin(i * 0.001);
    }
    points.Construct1D(kArryDouble, kPoints);
    const double last = (kKnots - 1) * 0.001;
    for (int32_t i = 0; i < kPoints; ++i)
        points.At1D<double>(i) = last * i / (kPoints - 1);
    const double* xs = reinterpret_cast<const double*>(x.Data());
    const double* ys = reinterpret_cast<const double*>(y.Data());
    double bestSpline = std::numeric_limits<double>::infinity();
    double bestRef = std::numeric_limits<double>::infinity();
    double bestSetup = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        const auto r0 = std::chrono::steady_clock::now();
        double sum = 0;
        int32_t seg = 0;
        for (int32_t i = 0; i < kPoints; ++i) {
            const double t = last * i / (kPoints - 1);
            while (seg < kKnots - 2 && t > xs[seg + 1])
                ++seg;
            sum += ys[seg] + (ys[seg + 1] - ys[seg]) * (t - xs[seg]) / (xs[seg + 1] - xs[seg]);
        }
        benchmark::DoNotOptimize(sum);
        const auto r1 = std::chrono::steady_clock::now();
        bestRef = std::min(bestRef, bench::Seconds(r0, r1));
        state.ResumeTiming();
        const auto s0 = std::chrono::steady_clock::now();
        CubicSpline spline;
        SplineSetup(spline, x, y, 0);
        const auto s1 = std::chrono::steady_clock::now();
        // One value at a time, as the curve painter and the gradation table sweep.
        double splineSum = 0;
        for (int32_t i = 0; i < kPoints; ++i) {
            double v;
            if (spline.Eval(points.At1D<double>(i), &v)) splineSum += v;
        }
        benchmark::DoNotOptimize(splineSum);
        const auto s2 = std::chrono::steady_clock::now();
        bestSetup = std::min(bestSetup, bench::Seconds(s0, s1));
        bestSpline = std::min(bestSpline, bench::Seconds(s1, s2));
    }
    state.counters["setup_ms"] = bestSetup * 1e3;
    state.counters["ns_per_element"] = bestSpline * 1e9 / kPoints;
    state.counters["ratio"] = bestSpline / bestRef;
    state.SetItemsProcessed(state.iterations() * int64_t(kPoints));
}

} // namespace

BENCHMARK(BM_SplineEval)->Unit(benchmark::kMillisecond)->Iterations(2);
