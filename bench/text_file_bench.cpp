// Reading text data: a table of two columns and a single long row from a text in
// memory. Arrays grow by doubling, so the time per value stays flat as the size
// grows (compare the counters of the two sizes).
#include "core/arrays/arry.h"
#include "datafiles/ascii_file.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Table(int32_t rows) {
    std::string text;
    for (int32_t i = 0; i < rows; ++i)
        text += std::to_string(i) + "\t" + std::to_string(i * 0.25) + "\r\n";
    return text;
}

void BM_TextColumns(benchmark::State& state) {
    const std::string text = Table(static_cast<int32_t>(state.range(0)));
    const int32_t columns[2] = {0, 1};
    for (auto _ : state) {
        AsciiFile file;
        file.OpenText(text.data(), static_cast<uint32_t>(text.size()));
        Arry arrays[2];
        const char* error = nullptr;
        benchmark::DoNotOptimize(file.ReadColumns(0, 2, arrays, columns, &error));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextColumns)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_TextLongRow(benchmark::State& state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += std::to_string(i) + " ";
    for (auto _ : state) {
        AsciiFile file;
        file.OpenText(text.data(), static_cast<uint32_t>(text.size()));
        Arry row;
        const char* error = nullptr;
        benchmark::DoNotOptimize(file.ReadValueRow(row, 0, 0, &error));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLongRow)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
