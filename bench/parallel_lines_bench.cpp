// The cost of splitting work over the cores when the work itself is small: 10 000
// calls of ParallelLines with 8 bands of a few additions each, as the per-band and
// per-frame kernels make them. Argument: threads (0 = all cores). Counter
// "us_per_call" (the median of the runs / calls).
#include "core/arrays/arry_parallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

constexpr int32_t kCalls = 10'000;
constexpr int64_t kBands = 8;

void ManySmallCalls(benchmark::State& state) {
    SetParallelThreadsForTesting(int32_t(state.range(0)));
    std::array<int64_t, kBands> sums{};
    std::vector<double> runs;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t call = 0; call < kCalls; ++call)
            ParallelLines(kBands, 1, [&](int64_t begin, int64_t end) {
                for (int64_t band = begin; band < end; ++band)
                    sums[size_t(band)] += band + call;
            });
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(sums);
    }
    SetParallelThreadsForTesting(0);
    std::nth_element(runs.begin(), runs.begin() + std::ptrdiff_t(runs.size() / 2), runs.end());
    state.counters["us_per_call"] = runs[runs.size() / 2] / kCalls * 1e6;
}

} // namespace

BENCHMARK(ManySmallCalls)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
