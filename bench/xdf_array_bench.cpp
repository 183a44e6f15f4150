// Writing and reading back an array record of 100 MB in a container on disk, raw
// and deflated, against a plain write and read of the same bytes and against a
// plain zlib compress and uncompress of them; the counter "ratio" is record time
// / reference time.
#include "core/arrays/arry.h"
#include "datafiles/compression_settings.h"
#include "datafiles/xdf_container.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDoubles = 100 * 1024 * 1024 / 8;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::string TempName(const char* what) {
    return std::string(P_tmpdir) + "/velquo_bench_" + what + "_" + std::to_string(getpid());
}

// A smooth signal with some noise: compressible, but not trivially.
const Arry& Data() {
    static Arry* a = [] {
        auto* array = new Arry;
        array->Construct1D(kArryDouble, kDoubles);
        uint32_t noise = 12345;
        for (int32_t i = 0; i < kDoubles; ++i) {
            noise = noise * 1103515245u + 12345u;
            array->At1D<double>(i) =
                static_cast<double>(i % 4096) + static_cast<double>(noise >> 28);
        }
        return array;
    }();
    return *a;
}

void WriteRecord(const std::string& name, const Arry& a) {
    std::remove(name.c_str());
    XtdDataFile xdf;
    if (xdf.CreateFile(name.c_str(), 0, nullptr) || xdf.WriteArray(a, 0, 0) || xdf.Close(true))
        std::abort();
}

void ReadRecord(const std::string& name) {
    XtdDataFile xdf;
    Arry* read = nullptr;
    if (xdf.OpenFile(name.c_str(), false) || xdf.ReadArray(0, &read, 0, -1)) std::abort();
    std::unique_ptr<Arry> owned(read);
    benchmark::DoNotOptimize(owned->Data());
}

void PlainWrite(const std::string& name, const void* data, size_t size) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
}

// Into fresh memory, as a reader that allocates its block has to.
void PlainRead(const std::string& name, size_t size) {
    std::unique_ptr<char[]> out(new char[size]);
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, out.get(), size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
    benchmark::DoNotOptimize(out.get());
}

template <class RecordFn, class RefFn>
void Compare(benchmark::State& state, RecordFn record, RefFn reference) {
    double bestRecord = std::numeric_limits<double>::infinity();
    double bestRef = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        const auto r0 = std::chrono::steady_clock::now();
        reference();
        const auto r1 = std::chrono::steady_clock::now();
        bestRef = std::min(bestRef, Seconds(r0, r1));
        state.ResumeTiming();
        const auto a0 = std::chrono::steady_clock::now();
        record();
        const auto a1 = std::chrono::steady_clock::now();
        bestRecord = std::min(bestRecord, Seconds(a0, a1));
    }
    state.counters["ratio"] = bestRecord / bestRef;
    state.SetBytesProcessed(state.iterations() * int64_t{kDoubles} * 8);
}

// Raw: compression off; the reference is a plain write (then read) of the bytes.
void BM_XdfArrayRaw(benchmark::State& state) {
    const Arry& a = Data();
    const uint32_t limit = SetCompressionLimit(0xFFFFFFFFu);
    const std::string record = TempName("raw.xdf"), plain = TempName("raw.bin");
    std::vector<char> back(size_t{kDoubles} * 8);
    const bool reading = state.range(0) != 0;
    if (reading) {
        WriteRecord(record, a);
        PlainWrite(plain, a.Data(), back.size());
    }
    Compare(
        state, [&] { reading ? ReadRecord(record) : WriteRecord(record, a); },
        [&] {
            reading ? PlainRead(plain, back.size()) : PlainWrite(plain, a.Data(), back.size());
        });
    SetCompressionLimit(limit);
    std::remove(record.c_str());
    std::remove(plain.c_str());
}
BENCHMARK(BM_XdfArrayRaw)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"read"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Deflated at the default level; the reference is zlib's compress2 (then
// uncompress) of the same bytes in memory.
void BM_XdfArrayDeflated(benchmark::State& state) {
    const Arry& a = Data();
    const std::string record = TempName("deflated.xdf");
    const size_t size = size_t{kDoubles} * 8;
    std::vector<Bytef> packed(compressBound(size));
    uLongf packedSize = packed.size();
    if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(a.Data()), size,
                  kDefaultCompressionLevel) != Z_OK)
        std::abort();
    const bool reading = state.range(0) != 0;
    if (reading) WriteRecord(record, a);
    Compare(
        state, [&] { reading ? ReadRecord(record) : WriteRecord(record, a); },
        [&] {
            if (reading) {
                // Into fresh memory, as the record reader's block is.
                std::unique_ptr<Bytef[]> out(new Bytef[size]);
                uLongf n = size;
                uncompress(out.get(), &n, packed.data(), packedSize);
                benchmark::DoNotOptimize(out.get());
            } else {
                uLongf n = packed.size();
                compress2(packed.data(), &n, reinterpret_cast<const Bytef*>(a.Data()), size,
                          kDefaultCompressionLevel);
            }
        });
    std::remove(record.c_str());
}
BENCHMARK(BM_XdfArrayDeflated)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"read"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
