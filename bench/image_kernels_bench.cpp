// The image kernels that split their lines over the cores, on one thread and on
// all: the wavelet noise filter of a 12-megapixel dRGB16 frame (4000 × 3000) and
// the radial surface over the same grid, the tiled polynomial surface fit of the
// frame (tiles of 64), the whole-image polynomial fit of each plane (order 3) and
// the radial fit of the green plane (order 3).
// Argument: threads (1, or 0 for all cores); counter "ms_best".
#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "core/datasets/dset.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/surface_fit.h"
#include "image/calib/render/wavelet_filter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

// Times five image kernels on one synthetic frame. Each benchmark builds its input first, then
// hands the kernel call as a lambda to TimeBest, which sets the thread count, times every pass and
// reports the fastest one. Only what stands inside the lambda is measured, so work moved across
// that boundary changes the results. The thread count is a process-wide setting shared by all
// benchmarks, which is why TimeBest puts it back to 0 afterwards.
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

void FillFrame(Arry& frame) {
    DimSpec spec;
    spec.Set2(kWidth, kHeight);
    frame.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // The ramp plus a remainder of at most 996 peaks below 8000 + 11997 + 5998 + 996 =
            // 26991, so it fits 16 bits, and the products stay within int32_t. Pixel (1, 0) gives
            // 8000 + 3 + 940 = 8943, hence green 4471 and blue 2981.
            const auto v = uint16_t(8000 + 3 * x + 2 * y + ((x * 7919 + y * 104729) % 997));
            const dRGB16 p = MakeRGB16(v, uint16_t(v / 2), uint16_t(v / 3));
            // The array is declared as double, but its cells carry the bytes of packed pixels, so
            // they must not be read as numbers.
            std::memcpy(frame.Array2DElementPtr(x, y), &p, sizeof p);
        }
}

template <typename Fn> void TimeBest(benchmark::State& state, Fn&& fn) {
    SetParallelThreadsForTesting(int32_t(state.range(0)));
    // Starts at infinity so that the first pass always replaces it.
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    SetParallelThreadsForTesting(0);
    state.counters["ms_best"] = best * 1e3;
}

void WaveletFilter12MP(benchmark::State& state) {
    Arry frame;
    FillFrame(frame);
    TimeBest(state, [&] {
        Arr2DIter it;
        it.Init(&frame);
        benchmark::DoNotOptimize(WaveletFilter(it, false, 20 * 256));
    });
}

void RadialSurface12MP(benchmark::State& state) {
    Arry x, y, out;
    x.Construct1D(kArryDouble, kWidth);
    y.Construct1D(kArryDouble, kHeight);
    for (int32_t i = 0; i < kWidth; ++i)
        x.At1D<double>(i) = -1.0 + 2.0 * i / (kWidth - 1);
    // The shorter axis spans 1.5 instead of 2, which keeps the step nearly equal in both
    // directions: 1.5 / 2999 against 2 / 3999, about 0.0005.
    for (int32_t i = 0; i < kHeight; ++i)
        y.At1D<double>(i) = -0.75 + 1.5 * i / (kHeight - 1);
    const double params[7] = {0.02, -0.01, 30000.0, 5.0, -900.0, 40.0, -3.0};
    TimeBest(state, [&] {
        EvalRadialPolynomial(x, y, out, params, 7);
        benchmark::DoNotOptimize(out.FirstPtr());
    });
}

void FrameSet(d2DSet& set) {
    FillFrame(set.Z);
    set.X.Construct1D(kArryDouble, kWidth);
    set.Y.Construct1D(kArryDouble, kHeight);
    for (int32_t i = 0; i < kWidth; ++i)
        set.X.At1D<double>(i) = i;
    for (int32_t i = 0; i < kHeight; ++i)
        set.Y.At1D<double>(i) = i;
}

void PlaneSurface12MP(benchmark::State& state) {
    d2DSet set;
    FrameSet(set);
    FlattenPlanes planes;
    TimeBest(state, [&] {
        // Created anew in each pass, so no fit starts with earlier coefficients; their setup and
        // release are timed too.
        Arry coeffs[3];
        benchmark::DoNotOptimize(FitPlanePolynomials(set, 3, coeffs, planes, 65535, 0, nullptr));
    });
}

void RadialFit12MP(benchmark::State& state) {
    d2DSet set;
    FrameSet(set);
    Arry values;
    // The preparation works on a copy, leaving the pixels in set.Z as they were, and runs once,
    // outside the measured time.
    values.Copy(set.Z, 0);
    FlattenPlanes planes;
    PrepareFitValues(values, 1, planes, 65535, 0, nullptr);
    TimeBest(state, [&] {
        Arry coeffs;
        benchmark::DoNotOptimize(FitRadialPolynomial(set, values, coeffs, 3, 65535, nullptr));
    });
}

void TiledSurface12MP(benchmark::State& state) {
    d2DSet set;
    FrameSet(set);
    FlattenPlanes planes;
    planes.combine = 1;
    TimeBest(state, [&] {
        TileSpec spec;
        spec.order = 2;
        Arry out;
        benchmark::DoNotOptimize(
            FitTiledPolynomials(set, spec, out, planes, 65535, 0, nullptr, nullptr));
    });
}

} // namespace

// Wall-clock time is needed here, since the default CPU time covers only the main thread and would
// miss the work of the others.
BENCHMARK(TiledSurface12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlaneSurface12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RadialFit12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WaveletFilter12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RadialSurface12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
