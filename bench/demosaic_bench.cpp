// Demosaicing of a 12-megapixel Bayer frame (4000 × 3000 dRGB16 pixels) by AHD and,
// for comparison, by the bilinear interpolation on the same mosaic. Each run starts
// from a fresh copy of the mosaic (the copy is not timed). Counter
// "ns_per_pixel" per method; "ratio" of AHD = AHD time / bilinear time.
#include "core/arrays/arry.h"
#include "image/calib/demosaic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

// A smooth scene with fine detail as a mosaic of phase code 2.
void FillMosaic(Arry& frame) {
    DimSpec spec;
    spec.Set2(kWidth, kHeight);
    frame.ConstructDims(kArryDouble, spec);
    const BayerPhase phase = BayerPhase::FromCode(2);
    auto* px = reinterpret_cast<dRGB16*>(frame.FirstPtr());
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            dRGB16& p = px[int64_t{y} * kWidth + x];
            p = MakeRGB16(0, 0, 0);
            p.Word(phase.ColourAt(x, y)) =
                static_cast<uint16_t>(8000 + 20 * x + 7 * y + ((x * 7919 + y * 104729) % 997));
        }
    }
}

double TimeOnFreshCopies(benchmark::State& state, void (*run)(BayerPhase, Arry&)) {
    Arry mosaic;
    FillMosaic(mosaic);
    Arry image;
    image.Copy(mosaic, 0);
    const BayerPhase phase = BayerPhase::FromCode(2);
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.FirstPtr(), mosaic.FirstPtr(), size_t(kPixels) * sizeof(dRGB16));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        run(phase, image);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(image.FirstPtr());
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ns_per_pixel"] = best * 1e9 / double(kPixels);
    state.SetItemsProcessed(state.iterations() * kPixels);
    return best;
}

double bilinearBest = 0.0;

void DemosaicBilinear12MP(benchmark::State& state) {
    bilinearBest = TimeOnFreshCopies(state, DemosaicBilinear);
}

void DemosaicAHD12MP(benchmark::State& state) {
    const double best = TimeOnFreshCopies(state, DemosaicAHD);
    if (bilinearBest > 0.0) state.counters["ratio"] = best / bilinearBest;
}

} // namespace

BENCHMARK(DemosaicBilinear12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(DemosaicAHD12MP)->Unit(benchmark::kMillisecond);
