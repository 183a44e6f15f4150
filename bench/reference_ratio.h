// Times an operation against a plain reference loop in the same benchmark, so that
// the counter "ratio" (median operation time / median reference time) can be
// read off one run whatever the machine's speed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace bench {

inline double Seconds(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The median of a few timings (the middle one, or the mean of the middle two):
// unlike the best run it does not favour the side that got lucky with the load.
inline double Median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `operation` timed by the framework and `reference` untimed in every
// iteration, one after the other; reports the ratio of the medians of each and
// `items` elements processed per iteration.
template <class OperationFn, class ReferenceFn>
void RunAgainstReference(benchmark::State& state, int64_t items, OperationFn operation,
                         ReferenceFn reference) {
    std::vector<double> operations;
    std::vector<double> references;
    for (auto _ : state) {
        state.PauseTiming();
        const auto r0 = std::chrono::steady_clock::now();
        reference();
        const auto r1 = std::chrono::steady_clock::now();
        references.push_back(Seconds(r0, r1));
        state.ResumeTiming();
        const auto a0 = std::chrono::steady_clock::now();
        operation();
        const auto a1 = std::chrono::steady_clock::now();
        operations.push_back(Seconds(a0, a1));
    }
    const double operationMedian = Median(operations);
    const double referenceMedian = Median(references);
    state.counters["ratio"] = operationMedian / referenceMedian;
    state.counters["ms_median"] = operationMedian * 1e3;
    state.counters["ms_reference"] = referenceMedian * 1e3;
    state.SetItemsProcessed(state.iterations() * items);
}

} // namespace bench
