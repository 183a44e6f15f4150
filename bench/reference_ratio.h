// Times an operation against a plain reference loop in the same benchmark, so that
// the counter "ratio" (operation time / reference time) can be read off one run
// whatever the machine's speed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace bench {

inline double Seconds(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs `operation` timed by the framework and `reference` untimed in every
// iteration; reports the ratio of the fastest runs of each and `items` elements
// processed per iteration.
template <class OperationFn, class ReferenceFn>
void RunAgainstReference(benchmark::State& state, int64_t items, OperationFn operation,
                         ReferenceFn reference) {
    double bestOperation = std::numeric_limits<double>::infinity();
    double bestReference = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        const auto r0 = std::chrono::steady_clock::now();
        reference();
        const auto r1 = std::chrono::steady_clock::now();
        bestReference = std::min(bestReference, Seconds(r0, r1));
        state.ResumeTiming();
        const auto a0 = std::chrono::steady_clock::now();
        operation();
        const auto a1 = std::chrono::steady_clock::now();
        bestOperation = std::min(bestOperation, Seconds(a0, a1));
    }
    state.counters["ratio"] = bestOperation / bestReference;
    state.counters["ms_best"] = bestOperation * 1e3;
    state.counters["ms_reference"] = bestReference * 1e3;
    state.SetItemsProcessed(state.iterations() * items);
}

} // namespace bench
