// Conversion of program text at the Qt boundary: a 1 MB text with umlauts and
// Windows-1252 punctuation, against a plain Latin-1 conversion by Qt.
#include "platform/qt/qtext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measures both directions of the conversion between std::string and QString, with Qt's own
// Latin-1 decoder as the yardstick. The three benchmarks start from the same generated text, built
// before timing begins, and derive their throughput from its size.
std::string MakeText() {
    std::string text;
    const std::string piece = "Ungültiger Array-Index „€“ – ";
    // Only whole pieces are appended, so the text ends a little past 1048576 bytes and its size
    // has to be asked for.
    while (text.size() < (1u << 20))
        text += piece;
    return text;
}

void BM_ToQString(benchmark::State& state) {
    const std::string text = MakeText();
    for (auto _ : state)
        benchmark::DoNotOptimize(win::ToQString(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToQString);

void BM_QtFromLatin1Reference(benchmark::State& state) {
    const std::string text = MakeText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_QtFromLatin1Reference);

void BM_FromQString(benchmark::State& state) {
    // Converted once outside the loop, which leaves only the way back in the timing.
    const QString text = win::ToQString(MakeText());
    for (auto _ : state)
        benchmark::DoNotOptimize(win::FromQString(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FromQString);

} // namespace
