// The radix-2 transforms: a complex transform of 2^20 values and a real transform
// of 2^21 values, each against a plain iterative std::complex transform of the
// same length that computes its twiddle factors with std::polar; and the
// two-dimensional transform of a 1024 x 1024 block. Counter "ratio" = our time /
// reference time.
#include "core/arrays/arry_fft.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

double Value(int64_t i) {
    return double((i * 7919) % 1009) - 504.0;
}

// The reference: bit reversal, then butterflies with a twiddle per group.
void ReferenceFft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len);
        for (size_t k = 0; k < len / 2; ++k) {
            const std::complex<double> w = std::polar(1.0, angle * double(k));
            for (size_t i = k; i < n; i += len) {
                const std::complex<double> t = w * x[i + len / 2];
                x[i + len / 2] = x[i] - t;
                x[i] += t;
            }
        }
    }
}

void BM_ComplexFft(benchmark::State& state) {
    const uint32_t n = 1u << 20;
    std::vector<double> data(size_t(n) * 2);
    std::vector<std::complex<double>> reference(n);
    bench::RunAgainstReference(
        state, n,
        [&] {
            for (size_t i = 0; i < data.size(); ++i) data[i] = Value(int64_t(i));
            ComplexFftInPlace(data.data(), n, 1);
            benchmark::DoNotOptimize(data.data());
        },
        [&] {
            for (size_t i = 0; i < n; ++i) reference[i] = {Value(int64_t(2 * i)), Value(int64_t(2 * i + 1))};
            ReferenceFft(reference);
            benchmark::DoNotOptimize(reference.data());
        });
}
BENCHMARK(BM_ComplexFft)->Unit(benchmark::kMillisecond);

void BM_RealFft(benchmark::State& state) {
    const uint32_t n = 1u << 21;
    std::vector<double> data(n);
    std::vector<std::complex<double>> reference(n);
    bench::RunAgainstReference(
        state, n,
        [&] {
            for (size_t i = 0; i < data.size(); ++i) data[i] = Value(int64_t(i));
            RealFftInPlace(data.data(), n, 1);
            benchmark::DoNotOptimize(data.data());
        },
        [&] {
            for (size_t i = 0; i < n; ++i) reference[i] = {Value(int64_t(i)), 0.0};
            ReferenceFft(reference);
            benchmark::DoNotOptimize(reference.data());
        });
}
BENCHMARK(BM_RealFft)->Unit(benchmark::kMillisecond);

void BM_Fft2D(benchmark::State& state) {
    const uint32_t side = 1024;
    std::vector<double> re(size_t(side) * side);
    std::vector<double> im(size_t(side) * side);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < re.size(); ++i) {
            re[i] = Value(int64_t(i));
            im[i] = 0.0;
        }
        state.ResumeTiming();
        Fft2DInPlace(re.data(), im.data(), side, side, false);
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(re.size()));
}
BENCHMARK(BM_Fft2D)->Unit(benchmark::kMillisecond);

}  // namespace
