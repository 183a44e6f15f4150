// Sorting 10 million doubles in place and their index sort, each against std::sort
// of a std::vector<double> of the same values in the same benchmark; the counter
// "ratio" is array time / std::sort time.
#include "core/arrays/arry.h"
#include "core/arrays/arry_sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int32_t kSortCount = 10'000'000;

std::vector<double> RandomValues() {
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> v(static_cast<size_t>(kSortCount));
    for (double& x : v)
        x = dist(gen);
    return v;
}

double SecondsBetween(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Each iteration restores the unsorted data (untimed), sorts a vector with
// std::sort and then runs `sortArry`; the ratio compares the fastest runs.
template <class Fn> void SortAgainstStdSort(benchmark::State& state, Fn sortArry) {
    const std::vector<double> values = RandomValues();
    Arry array;
    array.Construct1D(kArryDouble, kSortCount);
    double best = std::numeric_limits<double>::infinity();
    double bestRef = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> reference = values;
        const auto r0 = std::chrono::steady_clock::now();
        std::sort(reference.begin(), reference.end());
        const auto r1 = std::chrono::steady_clock::now();
        bestRef = std::min(bestRef, SecondsBetween(r0, r1));
        std::memcpy(array.Data(), values.data(), values.size() * sizeof(double));
        state.ResumeTiming();
        const auto a0 = std::chrono::steady_clock::now();
        sortArry(array);
        const auto a1 = std::chrono::steady_clock::now();
        best = std::min(best, SecondsBetween(a0, a1));
    }
    state.counters["ratio"] = best / bestRef;
    state.SetItemsProcessed(state.iterations() * int64_t(kSortCount));
}

void BM_ArrySortInPlace(benchmark::State& state) {
    SortAgainstStdSort(state, [](Arry& a) { ArrySortInPlace(a, 1); });
}
BENCHMARK(BM_ArrySortInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ArrySortIndex(benchmark::State& state) {
    Arry index(kArryInt32);
    SortAgainstStdSort(state, [&](Arry& a) { ArrySortIndex(index, a, 1); });
}
BENCHMARK(BM_ArrySortIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
