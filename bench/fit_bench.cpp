// A Levenberg-Marquardt fit of a Gauss curve with background to 10,000 noisy points
// from a fixed start; the counter "s_per_point" is the time of one fit divided by
// the number of points, and "steps" the iterations the fit took. The same for a
// Gauss surface on a weighted grid of 128 × 128 (the one-thread walk the peak
// analysis takes). The linear engine:
// a polynomial of order 5 through a million points, and the many small fits of a
// polynomial smoothing (window 9, order 2) over 100,000 points.
#include "core/arrays/arry.h"
#include "core/arrays/arry_poly.h"
#include "fit/engines/levenmarq_fit.h"
#include "fit/engines/lsq_linear_fit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kPoints = 10'000;

// a · exp(-((x - b) / c)²) + d with params {a, b, c, d}.
void GaussModel(double x, double* p, double* residual, double* dyda, int32_t, void*) {
    const double u = (x - p[1]) / p[2];
    const double e = std::exp(-u * u);
    *residual -= p[0] * e + p[3];
    dyda[0] = e;
    dyda[1] = p[0] * e * 2.0 * u / p[2];
    dyda[2] = p[0] * e * 2.0 * u * u / p[2];
    dyda[3] = 1.0;
}

void BM_LevenMarqGauss(benchmark::State& state) {
    const double truth[4] = {2.0, 0.3, 1.5, 0.2};
    Arry x;
    Arry y;
    x.Construct1D(kArryDouble, kPoints);
    y.Construct1D(kArryDouble, kPoints);
    uint32_t noise = 1;
    for (int32_t i = 0; i < kPoints; ++i) {
        const double xv = -8.0 + 16.0 * i / (kPoints - 1);
        noise = noise * 1664525u + 1013904223u;
        const double u = (xv - truth[1]) / truth[2];
        x.At1D<double>(i) = xv;
        y.At1D<double>(i) =
            truth[0] * std::exp(-u * u) + truth[3] + 0.02 * (double(noise >> 8) / 16777216.0 - 0.5);
    }
    int32_t steps = 0;
    for (auto _ : state) {
        double p[4] = {1.0, -0.5, 2.5, 0.0};
        LevenMarqFit fit(p, 4, nullptr, GaussModel, nullptr, nullptr);
        fit.SetData(&x, &y, nullptr);
        steps = fit.Iterate(100, 1e-8, nullptr);
        benchmark::DoNotOptimize(p);
    }
    state.counters["steps"] = steps;
    state.counters["s_per_point"] =
        benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_LevenMarqGauss)->Unit(benchmark::kMillisecond);

// a · exp(-((x - b)² + (y - c)²) / d²) + e with params {a, b, c, d, e}.
void GaussSurface(double x, double y, double* p, double* residual, double* dyda, int32_t, void*) {
    const double u = (x - p[1]) / p[3];
    const double v = (y - p[2]) / p[3];
    const double e = std::exp(-(u * u + v * v));
    *residual -= p[0] * e + p[4];
    dyda[0] = e;
    dyda[1] = p[0] * e * 2.0 * u / p[3];
    dyda[2] = p[0] * e * 2.0 * v / p[3];
    dyda[3] = p[0] * e * 2.0 * (u * u + v * v) / p[3];
    dyda[4] = 1.0;
}

void BM_LevenMarq2DGauss(benchmark::State& state) {
    constexpr int32_t kSide = 128;
    const double truth[5] = {1000.0, 60.3, 70.8, 12.5, 100.0};
    Arry x, y, z, w;
    x.Construct1D(kArryDouble, kSide);
    y.Construct1D(kArryDouble, kSide);
    const int32_t sizes[2] = {kSide, kSide};
    z.ConstructN(kArryDouble, 2, sizes);
    w.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < kSide; ++i) {
        x.At1D<double>(i) = i;
        y.At1D<double>(i) = i;
    }
    uint32_t noise = 3;
    for (int32_t r = 0; r < kSide; ++r)
        for (int32_t c = 0; c < kSide; ++c) {
            noise = noise * 1664525u + 1013904223u;
            double dyda[5];
            double value = 0.0;
            GaussSurface(c, r, const_cast<double*>(truth), &value, dyda, 5, nullptr);
            *static_cast<double*>(z.Array2DElementPtr(c, r)) =
                -value + 5.0 * (double(noise >> 8) / 16777216.0 - 0.5);
            *static_cast<double*>(w.Array2DElementPtr(c, r)) = 0.5 + (c % 3) * 0.25;
        }
    int32_t steps = 0;
    for (auto _ : state) {
        double p[5] = {800.0, 64.0, 64.0, 10.0, 90.0};
        LevenMarq2DFit fit(p, 5, nullptr, GaussSurface, nullptr, nullptr);
        fit.SetData2D(&x, &y, &z, &w);
        steps = fit.Iterate(100, 1e-8, nullptr);
        benchmark::DoNotOptimize(p);
    }
    state.counters["steps"] = steps;
    state.counters["s_per_point"] =
        benchmark::Counter(double(kSide * kSide), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_LevenMarq2DGauss)->Unit(benchmark::kMillisecond);

// y = a noisy quintic over [0, 10].
void FillQuintic(Arry& x, Arry& y, int32_t n) {
    x.Construct1D(kArryDouble, n);
    y.Construct1D(kArryDouble, n);
    uint32_t noise = 7;
    for (int32_t i = 0; i < n; ++i) {
        const double v = 10.0 * i / (n - 1);
        noise = noise * 1664525u + 1013904223u;
        x.At1D<double>(i) = v;
        y.At1D<double>(i) = 1.0 - 0.5 * v + 0.1 * v * v * v - 1e-3 * std::pow(v, 5) +
                            0.01 * (double(noise >> 8) / 16777216.0 - 0.5);
    }
}

void BM_LinearPolyFit(benchmark::State& state) {
    constexpr int32_t kLong = 1'000'000;
    Arry x, y;
    FillQuintic(x, y, kLong);
    for (auto _ : state) {
        double p[6] = {};
        LSqLinearFit fit(p, 6, nullptr);
        fit.SetData(&x, &y, nullptr);
        fit.Fit();
        benchmark::DoNotOptimize(p);
    }
    state.counters["s_per_point"] = benchmark::Counter(
        double(kLong), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LinearPolyFit)->Unit(benchmark::kMillisecond);

void BM_PolySmoothSmallFits(benchmark::State& state) {
    constexpr int32_t kShort = 100'000;
    Arry x, y, out;
    FillQuintic(x, y, kShort);
    for (auto _ : state) {
        ArryPolySmooth(y, out, kSmoothPolynomial, 9, 2, 0, &x);
        benchmark::DoNotOptimize(out.Data());
    }
    state.counters["s_per_point"] =
        benchmark::Counter(double(kShort), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_PolySmoothSmallFits)->Unit(benchmark::kMillisecond);

} // namespace
