// Text import of a table of three columns from a file on disk, against a plain
// strtod loop over the same bytes (goal: "ratio" at most 1.5; arg: megabytes),
// and the command's reading of a CSV file of 10^6 lines against pandas.read_csv
// in a process of its own on the same cores (goal: at most 1.0 in time and in
// what the reading adds to the resident peak).
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/ascii_file.h"
#include "datafiles/text_format.h"
#include "reference_ratio.h"
#include "resident_memory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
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

// A CSV file as a spreadsheet or a logger writes it: a row number and two
// measured values with decimals, comma-parted, LF line ends; `grouped` writes
// the first value with comma groups in quotes ("1,234.5") as the office does.
std::string WriteCsv(int64_t lines, bool grouped) {
    char name[] = "/tmp/velquo_text_csv_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    std::string chunk;
    char line[96];
    for (int64_t i = 0; i < lines; ++i) {
        const double a = 1000.0 + static_cast<double>(i % 100000) * 0.37;
        const double b = 1.0 / static_cast<double>(i + 1);
        int n;
        if (grouped) {
            const auto whole = static_cast<long long>(a);
            n = std::snprintf(line, sizeof line, "%lld,\"%lld,%03lld.%02d\",%.9g\n",
                              static_cast<long long>(i), whole / 1000, whole % 1000,
                              static_cast<int>((a - static_cast<double>(whole)) * 100), b);
        } else {
            n = std::snprintf(line, sizeof line, "%lld,%.2f,%.9g\n", static_cast<long long>(i), a,
                              b);
        }
        chunk.append(line, static_cast<size_t>(n));
        if (chunk.size() > (1 << 20)) {
            if (write(fd, chunk.data(), chunk.size()) < 0) break;
            chunk.clear();
        }
    }
    if (write(fd, chunk.data(), chunk.size()) < 0) chunk.clear();
    close(fd);
    return name;
}

// What one reading took in a process of its own: wall-clock and processor
// seconds and the bytes it added to the process's resident peak.
struct Reading {
    double seconds = -1;
    double cpuSeconds = -1;
    double peakBytes = -1;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reads the answer line of a process: seconds, processor seconds, bytes.
Reading Answer(const std::string& command) {
    Reading r;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf %lf %lf", &r.seconds, &r.cpuSeconds, &r.peakBytes) != 3)
            r = Reading{};
        pclose(pipe);
    }
    return r;
}

// pandas.read_csv of the file in a fresh Python process (Debian's python3,
// pinned to the cores this process may run on, as a child inherits them),
// with comma groups read as such when the file holds them (`grouped`),
// measured inside that process; negative when Python or pandas is missing.
Reading PandasReadCsv(const std::string& name, bool grouped) {
    return Answer(
        "/usr/bin/python3 -c '\n"
        "import sys, time\n"
        "import pandas\n"
        "def kb(key):\n"
        "    for line in open(\"/proc/self/status\"):\n"
        "        if line.startswith(key): return int(line.split()[1])\n"
        "open(\"/proc/self/clear_refs\", \"w\").write(\"5\")\n"
        "before = kb(\"VmRSS:\")\n"
        "t0, c0 = time.perf_counter(), time.process_time()\n"
        "frame = pandas.read_csv(sys.argv[1], header=None, thousands=sys.argv[2] or None)\n"
        "t1, c1 = time.perf_counter(), time.process_time()\n"
        "print(t1 - t0, c1 - c0, (kb(\"VmHWM:\") - before) * 1024)\n"
        "' " +
        name + (grouped ? " ," : " \"\""));
}

// The command's reading of a CSV file (what DS(1).OPENTXT does without storing
// the sets): the format detected from the file's head, then X and two
// ordinates read by it. The number of rows read, -1 when the file cannot be
// opened.
int64_t ReadCsvColumns(const char* name) {
    TextFormat format;
    format.DetectFromMemory(ReadTextHead(name).c_str());
    AsciiFile file;
    if (file.OpenFile(name, false)) return -1;
    file.SetDecimalChar(static_cast<unsigned char>(format.decimalChar[0]));
    file.SkipHeaderLines(format.commentLines & 0x7FFFFFFF);
    Arry arrays[3];
    benchmark::DoNotOptimize(TextFormat::ReadColumnTable(file, 1, 2, 2, arrays, nullptr));
    return arrays[2].NumDims() ? arrays[2].Length() : 0;
}

// Started again with VELQUO_TEXT_READ_ONCE naming a file, this program reads
// it once before anything else and answers as the Python side does, so that
// both readings start from a fresh process and their peaks compare.
const struct ReadOnceInFreshProcess {
    ReadOnceInFreshProcess() {
        const char* name = std::getenv("VELQUO_TEXT_READ_ONCE");
        if (!name) return;
        bench::ResetPeak();
        const int64_t before = bench::ResidentBytes(false);
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const int64_t rows = ReadCsvColumns(name);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = CpuSeconds();
        const int64_t peak = bench::ResidentBytes(true) - before;
        if (rows > 0)
            std::printf("%.6f %.6f %lld\n", bench::Seconds(t0, t1), c1 - c0,
                        static_cast<long long>(peak));
        std::fflush(stdout);
        std::_Exit(rows > 0 ? 0 : 1);
    }
} readOnce;

// Round by round, the reading in a fresh process of this program and
// pandas.read_csv in a fresh Python process, on the same cores; medians of
// both and their ratios. Args: lines, grouped numbers (0/1).
void BM_OpenTxtCsvAgainstPandas(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const bool grouped = state.range(1) != 0;
    const std::string name = WriteCsv(lines, grouped);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("the program's own path is unknown");
        return;
    }
    std::vector<double> ours, oursCpu, oursPeak, peer, peerCpu, peerPeak;
    for (auto _ : state) {
        const Reading peerReading = PandasReadCsv(name, grouped);
        const Reading reading = Answer("VELQUO_TEXT_READ_ONCE=" + name + " " + std::string(self));
        if (reading.seconds < 0) {
            state.SkipWithError("the reading failed");
            break;
        }
        state.SetIterationTime(reading.seconds);
        ours.push_back(reading.seconds);
        oursCpu.push_back(reading.cpuSeconds);
        oursPeak.push_back(reading.peakBytes);
        peer.push_back(peerReading.seconds);
        peerCpu.push_back(peerReading.cpuSeconds);
        peerPeak.push_back(peerReading.peakBytes);
    }
    unlink(name.c_str());
    if (ours.empty()) return;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : -1; };
    const double mb = 1048576.0;
    state.counters["ours_s"] = bench::Median(ours);
    state.counters["pandas_s"] = bench::Median(peer);
    state.counters["ratio"] = ratio(bench::Median(ours), bench::Median(peer));
    state.counters["ours_cpu_s"] = bench::Median(oursCpu);
    state.counters["pandas_cpu_s"] = bench::Median(peerCpu);
    state.counters["cpu_ratio"] = ratio(bench::Median(oursCpu), bench::Median(peerCpu));
    state.counters["ours_peak_mb"] = bench::Median(oursPeak) / mb;
    state.counters["pandas_peak_mb"] = bench::Median(peerPeak) / mb;
    state.counters["peak_ratio"] = ratio(bench::Median(oursPeak), bench::Median(peerPeak));
}
BENCHMARK(BM_OpenTxtCsvAgainstPandas)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

} // namespace
