// Reductions of the scalar operation on 10 million doubles and floats (sum, minimum,
// maximum, and the sum of a step-2 view), each against a plain loop over std::vector in the
// same benchmark; the counter "ratio" is array time / loop time.
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Times ArryScalarOp on double and float elements. ReduceBench fills an array and a plain vector
// so that both present the same kCount values, then hands bench::RunAgainstReference one callable
// for each side. The registered functions only choose element type, operation code and step.
constexpr int32_t kCount = 10'000'000;

// Whole numbers from -500000 to 500002, which a float also holds exactly, so the conversion to T
// loses nothing.
double Value(int32_t i) {
    return double((int64_t(i) * 7919) % 1000003) - 500000.0;
}

template <class T> void ReduceBench(benchmark::State& state, int32_t code, int32_t step) {
    Arry array;
    array.Construct1D(std::is_same_v<T, float> ? kArryFloat : kArryDouble, kCount * step);
    std::vector<T> values(static_cast<size_t>(kCount));
    // Each value is stored step times in a row: with step 2, elements 0 and 1 hold Value(0), 2 and
    // 3 hold Value(1), so a view of every second element matches the vector.
    for (int32_t i = 0; i < kCount * step; ++i)
        array.At1D<T>(i) = T(Value(i / step));
    for (int32_t i = 0; i < kCount; ++i)
        values[size_t(i)] = T(Value(i));
    if (step > 1) array.SubRangeN(0, uint32_t(kCount), uint32_t(step), 0);
    bench::RunAgainstReference(
        state, kCount,
        [&] {
            T s = 0;
            ArryScalarOp(array, code, &s, nullptr);
            // Marks the result as used, so that the compiler cannot drop the reduction.
            benchmark::DoNotOptimize(s);
        },
        [&] {
            const T* p = values.data();
            // Minimum and maximum start from the first element, because a start of 0 would be
            // wrong for data lying wholly above or below it. A code other than sum or minimum is
            // taken as maximum.
            T s = code == kArrySum ? T(0) : p[0];
            if (code == kArrySum) {
                for (int32_t i = 0; i < kCount; ++i)
                    s += p[i];
            } else if (code == kArryMin) {
                for (int32_t i = 0; i < kCount; ++i)
                    if (p[i] < s) s = p[i];
            } else {
                for (int32_t i = 0; i < kCount; ++i)
                    if (p[i] > s) s = p[i];
            }
            benchmark::DoNotOptimize(s);
        });
}

void BM_ArrySum(benchmark::State& state) {
    ReduceBench<double>(state, kArrySum, 1);
}
void BM_ArryMin(benchmark::State& state) {
    ReduceBench<double>(state, kArryMin, 1);
}
void BM_ArryMax(benchmark::State& state) {
    ReduceBench<double>(state, kArryMax, 1);
}
void BM_ArrySumStep2(benchmark::State& state) {
    ReduceBench<double>(state, kArrySum, 2);
}
void BM_ArrySumFloat(benchmark::State& state) {
    ReduceBench<float>(state, kArrySum, 1);
}
void BM_ArryMinFloat(benchmark::State& state) {
    ReduceBench<float>(state, kArryMin, 1);
}
void BM_ArryMaxFloat(benchmark::State& state) {
    ReduceBench<float>(state, kArryMax, 1);
}

BENCHMARK(BM_ArrySum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryMin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrySumStep2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrySumFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryMinFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryMaxFloat)->Unit(benchmark::kMillisecond);

} // namespace
