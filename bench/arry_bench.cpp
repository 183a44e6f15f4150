// Element-wise array operations on 10 million doubles (add, multiply, conversion to
// float, a new sum array), contiguous and as a step-2 view, each against a plain loop over
// std::vector in the same benchmark; the counter "ratio" is array time / loop time.
#include "core/arrays/arry.h"
#include "core/arrays/arry_new_op.h"
#include "core/arrays/arry_op.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kCount = 10'000'000;

// Operand values that keep repeated products and sums finite and normal.
double OperandValue(int32_t i) {
    return (i & 1) ? -1.0 : 1.0;
}

void Fill(Arry& array, int32_t step, bool operand) {
    array.Construct1D(kArryDouble, kCount * step);
    for (int32_t i = 0; i < kCount * step; ++i) {
        array.At1D<double>(i) = operand ? OperandValue(i / step) : 0.5 + i % 7;
    }
    if (step > 1) array.SubRangeN(0, uint32_t(kCount), uint32_t(step), 0);
}

void ArithmeticBench(benchmark::State& state, int32_t code, int32_t step) {
    Arry target;
    Arry operand;
    Fill(target, step, false);
    Fill(operand, step, true);
    std::vector<double> t(kCount), o(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        t[i] = 0.5 + i % 7;
        o[i] = OperandValue(i);
    }
    bench::RunAgainstReference(
        state, kCount, [&] { ArryOp(target, code, operand); },
        [&] {
            double* tp = t.data();
            const double* op = o.data();
            if (code == kArryAdd) {
                for (int32_t i = 0; i < kCount; ++i)
                    tp[i] += op[i];
            } else {
                for (int32_t i = 0; i < kCount; ++i)
                    tp[i] *= op[i];
            }
            benchmark::DoNotOptimize(tp);
        });
}

void BM_ArryAddContiguous(benchmark::State& state) {
    ArithmeticBench(state, kArryAdd, 1);
}
void BM_ArryMulContiguous(benchmark::State& state) {
    ArithmeticBench(state, kArryMul, 1);
}
void BM_ArryAddStep2(benchmark::State& state) {
    ArithmeticBench(state, kArryAdd, 2);
}
void BM_ArryMulStep2(benchmark::State& state) {
    ArithmeticBench(state, kArryMul, 2);
}

void ConvertBench(benchmark::State& state, int32_t step) {
    Arry source;
    Fill(source, step, false);
    Arry target;
    target.Construct1D(kArryFloat, kCount * step);
    // Touched before timing: a first write into fresh pages would time the
    // system's page faults, not the conversion.
    target.Zero();
    if (step > 1) target.SubRangeN(0, uint32_t(kCount), uint32_t(step), 0);
    std::vector<double> d(kCount);
    std::vector<float> f(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        d[i] = 0.5 + i % 7;
    bench::RunAgainstReference(
        state, kCount, [&] { target.CopyElements(source); },
        [&] {
            float* fp = f.data();
            const double* dp = d.data();
            for (int32_t i = 0; i < kCount; ++i)
                fp[i] = float(dp[i]);
            benchmark::DoNotOptimize(fp);
        });
}

void BM_ArryToFloatContiguous(benchmark::State& state) {
    ConvertBench(state, 1);
}
void BM_ArryToFloatStep2(benchmark::State& state) {
    ConvertBench(state, 2);
}

// C = A + B as a new array each time (the old result released), as every
// interpreter array operation makes its result: the cost of fresh memory shows
// here. Reference: the plain loop into memory that is already there.
void BM_ArryNewAdd(benchmark::State& state) {
    Arry a;
    Arry b;
    Fill(a, 1, false);
    Fill(b, 1, true);
    std::vector<double> av(kCount), bv(kCount), cv(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        av[i] = a.At1D<double>(i);
        bv[i] = b.At1D<double>(i);
    }
    bench::RunAgainstReference(
        state, kCount,
        [&] {
            Arry c;
            ArryNewBinaryOp(c, kArryDouble, a, b, kArryNewAdd);
            benchmark::DoNotOptimize(c.Data());
        },
        [&] {
            double* cp = cv.data();
            for (int32_t i = 0; i < kCount; ++i)
                cp[i] = av[i] + bv[i];
            benchmark::DoNotOptimize(cp);
        });
}

BENCHMARK(BM_ArryNewAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryAddContiguous)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryMulContiguous)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryToFloatContiguous)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryAddStep2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryMulStep2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArryToFloatStep2)->Unit(benchmark::kMillisecond);

} // namespace
