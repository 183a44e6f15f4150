// Number texts in the "C" locale against plain snprintf (grids and exports write
// millions of numbers), and appending to a NewStr by exact growth.
#include "core/strings/format_value.h"
#include "core/strings/new_str.h"
#include "core/strings/number_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Times number formatting, number parsing and string appending, each as its own benchmark. The
// formatting and append runs draw their input from a logistic map with a fixed start, so every
// call yields the same 65536 values and their timings can be compared. The map keeps x between 0
// and 1, so the values stay within ±5000: the first x becomes about 0.43275, giving about -672.47.
// Each run builds its input before the timed loop, so generating it costs nothing in the result.
std::vector<double> Values() {
    std::vector<double> values(1 << 16);
    double x = 0.123456789;
    for (double& v : values) {
        x = x * 3.999 * (1 - x);
        v = (x - 0.5) * 1e4;
    }
    return values;
}

void BM_SprintfX(benchmark::State& state) {
    const std::vector<double> values = Values();
    char text[64];
    for (auto _ : state) {
        for (const double v : values)
            benchmark::DoNotOptimize(SprintfX(text, sizeof text, "%.6g", v));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_SprintfX);

// Uses the same values, format and buffer size as BM_SprintfX, so the two rates differ only by the
// formatter; change both together.
void BM_SnprintfReference(benchmark::State& state) {
    const std::vector<double> values = Values();
    char text[64];
    for (auto _ : state) {
        for (const double v : values)
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.6g", v));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_SnprintfReference);

void BM_FormatFixed(benchmark::State& state) {
    const std::vector<double> values = Values();
    char text[64];
    for (auto _ : state) {
        for (const double v : values)
            benchmark::DoNotOptimize(FormatFixed(v, text, sizeof text, 3, false));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FormatFixed);

void BM_FormatValueSiPrefix(benchmark::State& state) {
    const std::vector<double> values = Values();
    char text[64];
    for (auto _ : state) {
        for (const double v : values) {
            benchmark::DoNotOptimize(FormatValue(text, sizeof text, "%.3_P", v, 0, false, 0.0));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FormatValueSiPrefix);

void BM_StrToDoubleX(benchmark::State& state) {
    // Covers a plain decimal, a signed exponent, a longer number, a signed infinity and a small
    // fraction.
    const char* texts[] = {"1.5", "-2.25e-3", "12345.678", "+INF", "0.000123"};
    for (auto _ : state) {
        for (const char* t : texts)
            benchmark::DoNotOptimize(AtofX(t));
    }
    // The 5 must match the number of entries in texts, or the reported rate is wrong.
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_StrToDoubleX);

// Appending a line of a text export with its exact-growth rule (every append that
// does not fit reallocates to just the size asked for).
void BM_NewStrAppendFmtD(benchmark::State& state) {
    const std::vector<double> values = Values();
    for (auto _ : state) {
        // A new string each iteration makes growth start from empty again; its construction and
        // destruction are timed too.
        NewStr line;
        for (size_t i = 0; i < 1000; ++i)
            line.AppendFmtD("%.6g\t", values[i]);
        benchmark::DoNotOptimize(line.Data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NewStrAppendFmtD);

} // namespace
