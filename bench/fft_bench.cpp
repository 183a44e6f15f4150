// The radix-2 transforms: complex transforms of 2^20 and 2^22 values and a real
// transform of 2^21 values, each against a plain iterative std::complex transform
// of the same length that computes its twiddle factors with std::polar; the same
// complex transforms against FFTW planned with FFTW_MEASURE when the benchmark was
// built with FFTW (counter "ratio_fftw"; the program itself never uses FFTW); and
// the two-dimensional transform of a 1024 x 1024 block. Counter "ratio" = our time
// / reference time.
#include "core/arrays/arry_fft.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#ifdef VELQUO_BENCH_FFTW
#include <fftw3.h>
#endif

#include <algorithm>
#include <chrono>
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
        for (; j & bit; bit >>= 1)
            j ^= bit;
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

#ifdef VELQUO_BENCH_FFTW
// The best time of an FFTW transform of n complex values planned with
// FFTW_MEASURE (the planning itself untimed), over `repeats` runs.
double FftwSeconds(uint32_t n, int32_t repeats) {
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    fftw_plan plan = fftw_plan_dft_1d(int(n), in, in, FFTW_BACKWARD, FFTW_MEASURE);
    double best = 1e300;
    for (int32_t r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < n; ++i) {
            in[i][0] = Value(int64_t(2 * i));
            in[i][1] = Value(int64_t(2 * i + 1));
        }
        const auto t0 = std::chrono::steady_clock::now();
        fftw_execute(plan);
        best = std::min(best, bench::Seconds(t0, std::chrono::steady_clock::now()));
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    return best;
}
#endif

// The filling of the input is part of both timed operations (a transform works
// in place); it costs the same on both sides. The counter "ms_transform" is the
// best time of the transform alone.
void ComplexFftBench(benchmark::State& state, uint32_t n) {
    std::vector<double> data(size_t(n) * 2);
    std::vector<std::complex<double>> reference(n);
    double bestTransform = 1e300;
    bench::RunAgainstReference(
        state, n,
        [&] {
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = Value(int64_t(i));
            const auto t0 = std::chrono::steady_clock::now();
            ComplexFftInPlace(data.data(), n, 1);
            bestTransform =
                std::min(bestTransform, bench::Seconds(t0, std::chrono::steady_clock::now()));
            benchmark::DoNotOptimize(data.data());
        },
        [&] {
            for (size_t i = 0; i < n; ++i)
                reference[i] = {Value(int64_t(2 * i)), Value(int64_t(2 * i + 1))};
            ReferenceFft(reference);
            benchmark::DoNotOptimize(reference.data());
        });
    state.counters["ms_transform"] = bestTransform * 1e3;
#ifdef VELQUO_BENCH_FFTW
    const double fftw = FftwSeconds(n, 5);
    state.counters["ms_fftw"] = fftw * 1e3;
    state.counters["ratio_fftw"] = bestTransform / fftw;
#endif
}

void BM_ComplexFft(benchmark::State& state) {
    ComplexFftBench(state, 1u << 20);
}
BENCHMARK(BM_ComplexFft)->Unit(benchmark::kMillisecond);

void BM_ComplexFft4M(benchmark::State& state) {
    ComplexFftBench(state, 1u << 22);
}
BENCHMARK(BM_ComplexFft4M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RealFft(benchmark::State& state) {
    const uint32_t n = 1u << 21;
    std::vector<double> data(n);
    std::vector<std::complex<double>> reference(n);
    bench::RunAgainstReference(
        state, n,
        [&] {
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = Value(int64_t(i));
            RealFftInPlace(data.data(), n, 1);
            benchmark::DoNotOptimize(data.data());
        },
        [&] {
            for (size_t i = 0; i < n; ++i)
                reference[i] = {Value(int64_t(i)), 0.0};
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

} // namespace
