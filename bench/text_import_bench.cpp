// Text import of a table of three columns from a file on disk, against a plain
// strtod loop over the same bytes (goal: "ratio" at most 1.5). Arg: megabytes.
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/ascii_file.h"
#include "datafiles/text_format.h"
#include "reference_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes the table into a temporary file; returns its name and the number of rows.
std::string WriteTable(int64_t megabytes, int64_t* rows) {
    char name[] = "/tmp/velquo_text_import_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    std::string chunk;
    int64_t written = 0;
    int64_t count = 0;
    char line[96];
    while (written < megabytes * 1024 * 1024) {
        const int n =
            std::snprintf(line, sizeof line, "%lld\t%.6g\t%.6e\r\n", static_cast<long long>(count),
                          count * 0.25, 1.0 / (count + 1.0));
        chunk.append(line, static_cast<size_t>(n));
        ++count;
        if (chunk.size() > (1 << 20)) {
            written += static_cast<int64_t>(write(fd, chunk.data(), chunk.size()));
            chunk.clear();
        }
    }
    written += static_cast<int64_t>(write(fd, chunk.data(), chunk.size()));
    close(fd);
    *rows = count;
    return name;
}

// Reads the whole file and parses every number with strtod into three vectors.
void StrtodReference(const std::string& name, int64_t rows) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::string text(static_cast<size_t>(size), '\0');
    if (std::fread(text.data(), 1, text.size(), f) != text.size()) text.clear();
    std::fclose(f);
    std::vector<double> columns[3];
    for (auto& column : columns)
        column.reserve(static_cast<size_t>(rows));
    const char* p = text.c_str();
    char* end = nullptr;
    for (int32_t i = 0;; i = (i + 1) % 3) {
        const double value = std::strtod(p, &end);
        if (end == p) break;
        columns[i].push_back(value);
        p = end;
    }
    benchmark::DoNotOptimize(columns[2].data());
}

void BM_TextImportColumns(benchmark::State& state) {
    int64_t rows = 0;
    const std::string name = WriteTable(state.range(0), &rows);
    bench::RunAgainstReference(
        state, rows * 3,
        [&] {
            AsciiFile file;
            if (file.OpenFile(name.c_str(), false)) return;
            Arry arrays[3];
            benchmark::DoNotOptimize(TextFormat::ReadColumnTable(file, 1, 2, 2, arrays, nullptr));
        },
        [&] { StrtodReference(name, rows); });
    unlink(name.c_str());
}
BENCHMARK(BM_TextImportColumns)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
