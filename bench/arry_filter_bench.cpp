// The running median and mean filters over 10 million doubles: a width-5 median
// along one long row and 5 × 5 windows over a 2500 × 4000 image, each against a
// plain loop that gathers every window afresh (std::nth_element for the median, a
// sum for the mean). Counters: "ns_per_element" of the filter and "ratio" = filter
// time / reference time.
#include "core/arrays/arry.h"
#include "core/arrays/arry_filter.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Times RunningMedianFilter and RunningMeanFilter against a reference that works out each window
// from scratch. FilterBench builds one vector from Value; in each iteration it feeds
// ReferenceFilter and is copied into the array, so both sides start from equal data. The reference
// runs while the benchmark's timer is paused and is measured with a clock of its own. The counters
// come from the fastest run of each side.
constexpr int32_t kCount = 10'000'000;

// Repeatable whole numbers from -500000 to 500002: i = 1 gives 7919 - 500000 = -492081. The
// product needs the 64-bit index, as it reaches about 7.9e10 at ten million.
double Value(int64_t i) {
    return double((i * 7919) % 1000003) - 500000.0;
}

// The reference: every w × h window (edges replicated) gathered into a buffer.
void ReferenceFilter(const std::vector<double>& in, std::vector<double>& out, int32_t cols,
                     int32_t rows, int32_t w, int32_t h, bool median) {
    std::vector<double> win(size_t(w) * size_t(h));
    for (int32_t x = 0; x < cols; ++x) {
        for (int32_t y = 0; y < rows; ++y) {
            size_t n = 0;
            // An even width has its extra column on the low side: w = 5 covers x - 2 to x + 2, w =
            // 4 covers x - 2 to x + 1. Clamping repeats edge elements, so n ends at w * h and win
            // is full even in a corner.
            for (int32_t c = x - w / 2; c <= x + (w - 1) / 2; ++c) {
                const size_t cc = size_t(std::clamp(c, 0, cols - 1)) * size_t(rows);
                for (int32_t r = y - h / 2; r <= y + (h - 1) / 2; ++r)
                    win[n++] = in[cc + size_t(std::clamp(r, 0, rows - 1))];
            }
            double v;
            if (median) {
                // Only the element at n / 2 must reach its sorted place, the 13th smallest of 25
                // for 5 × 5. The reordering does no harm, since win is refilled for the next
                // window.
                std::nth_element(win.begin(), win.begin() + std::ptrdiff_t(n / 2), win.end());
                v = win[n / 2];
            } else {
                v = 0;
                for (double d : win)
                    v += d;
                v /= double(n);
            }
            out[size_t(x) * size_t(rows) + size_t(y)] = v;
        }
    }
}

void FilterBench(benchmark::State& state, int32_t cols, int32_t rows, int32_t w, int32_t h,
                 bool median) {
    std::vector<double> values(size_t(cols) * size_t(rows));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = Value(int64_t(i));
    std::vector<double> refOut(values.size());
    Arry array;
    const int32_t sizes[2] = {cols, rows};
    array.ConstructN(kArryDouble, 2, sizes);
    double bestFilter = std::numeric_limits<double>::infinity();
    double bestRef = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        // Copied anew so that each run meets the same values, whatever the last one left in the
        // array.
        std::memcpy(array.Data(), values.data(), values.size() * sizeof(double));
        const auto r0 = std::chrono::steady_clock::now();
        ReferenceFilter(values, refOut, cols, rows, w, h, median);
        const auto r1 = std::chrono::steady_clock::now();
        bestRef = std::min(bestRef, bench::Seconds(r0, r1));
        state.ResumeTiming();
        const auto a0 = std::chrono::steady_clock::now();
        if (median) {
            // Setting up the filter object counts towards its time.
            RunningMedianFilter f(w, h, array, 0);
            benchmark::DoNotOptimize(f.Run(0, 0));
        } else {
            RunningMeanFilter f(w, h, array, 0);
            benchmark::DoNotOptimize(f.Run(0));
        }
        const auto a1 = std::chrono::steady_clock::now();
        bestFilter = std::min(bestFilter, bench::Seconds(a0, a1));
    }
    state.counters["ns_per_element"] = bestFilter * 1e9 / double(values.size());
    state.counters["ratio"] = bestFilter / bestRef;
    state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}

void BM_RunningMedianWidth5(benchmark::State& state) {
    FilterBench(state, kCount, 1, 5, 1, true);
}
void BM_RunningMedian5x5(benchmark::State& state) {
    FilterBench(state, 2500, 4000, 5, 5, true);
}
void BM_RunningMean5x5(benchmark::State& state) {
    FilterBench(state, 2500, 4000, 5, 5, false);
}

} // namespace

BENCHMARK(BM_RunningMedianWidth5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RunningMedian5x5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RunningMean5x5)->Unit(benchmark::kMillisecond)->Iterations(2);
