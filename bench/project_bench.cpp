// Saving and opening projects against plain file I/O of the same bytes; the
// counter "ratio" is project time / reference time.
// - ProjectSaveAndOpen: 1,000 data sets of 10,000 points each (X and Y, about
//   160 MB, records uncompressed) against writing and reading the same number of
//   bytes (goal: at most 1.5). Both sides keep what they read. The save replaces
//   its file through a temporary file that is flushed to the disk first; the
//   second run gives the reference the same flush.
// - ProjectOpen: opening that project (saved once) over the open one against
//   reading the file's bytes into 1,000 new blocks (goal: at most 1.5).
// - LargeProjectPlain: 200 data sets of 100,000 points (320 MB) uncompressed
//   against write + fsync + read of the same bytes (goal: at most 1.5).
// - LargeProjectDeflated: the same project with the program's default compression
//   (level 1, every array its own stream, deflated on all cores) against a single
//   thread that deflates the same bytes at level 1 (as "gzip -1"), writes, flushes
//   and reads them back and inflates them (goal: at most 1.0).
// - LargeProjectOpenDeflated: opening that project (saved once with the default
//   compression) over the open one against reading the same deflated streams from
//   a file and inflating them with zlib into new blocks that are kept, one after
//   the other (goal: at most 1.2).
#include "datafiles/compression_settings.h"
#include "platform/qt/app.h"
#include "shell/client/client_projects.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/shell_resources.h"

#include "bench/bench_application.h"
#include "bench/reference_ratio.h"

#include <QTemporaryDir>

#include <zlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kSets = 1000;
constexpr int32_t kPoints = 10000;

struct Workspace {
    explicit Workspace(int32_t sets = kSets, int32_t points = kPoints) {
        bench::Application();
        RegisterShellResources();
        static const char* const argv[] = {"velquo_bench"};
        frame = std::make_unique<DecMDIFrame>("Velquo", "VelquoApp", 1, argv);
        client = new Velquo(frame.get());
        frame->SetClient(client);
        frame->Create();
        client->EnsureDataSet(sets - 1);
        for (int32_t s = 0; s < sets; ++s) {
            VelquoData* set = client->At(s);
            set->X.Reset();
            set->X.Construct1D(kArryDouble, points);
            set->Y.Reset();
            set->Y.Construct1D(kArryDouble, points);
            for (int32_t i = 0; i < points; ++i) {
                set->X.At1D<double>(i) = i * 0.001;
                set->Y.At1D<double>(i) = (s + 1) * 1e-3 * i + (i % 7) * 0.37;
            }
        }
    }
    ~Workspace() { frame->Destroy(0); }

    std::unique_ptr<DecMDIFrame> frame;
    Velquo* client = nullptr;
};

// Writes and reads back the chunks (each the size of one data set's arrays); with
// `durable` the written file is flushed to the disk before it is closed, as a
// save that replaces a file through a temporary one does.
void PlainFileRoundTrip(const std::string& name, const std::vector<char>& chunk, int64_t chunks,
                        bool durable) {
    FILE* out = std::fopen(name.c_str(), "wb");
    for (int64_t i = 0; i < chunks; ++i)
        std::fwrite(chunk.data(), 1, chunk.size(), out);
    std::fflush(out);
    if (durable) ::fsync(fileno(out));
    std::fclose(out);
    // Read back into memory that keeps the data, one block a set, as opening a
    // project must: a single reused buffer would leave out the allocation and the
    // first touch of 160 MB that any reader of the data pays.
    std::vector<std::unique_ptr<char[]>> kept;
    kept.reserve(size_t(chunks));
    FILE* back = std::fopen(name.c_str(), "rb");
    for (int64_t i = 0; i < chunks; ++i) {
        kept.emplace_back(new char[chunk.size()]);
        benchmark::DoNotOptimize(std::fread(kept.back().get(), 1, chunk.size(), back));
    }
    std::fclose(back);
}

// One save of the workspace's project and one open of it, each timed as a counter.
void TimedSaveAndOpen(benchmark::State& state, Workspace& ws, const std::string& project) {
    ws.client->SetDataChanged(false);
    const auto t0 = std::chrono::steady_clock::now();
    if (!ws.client->Projects().SaveProject(project.c_str(), 0)) state.SkipWithError("save failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (!ws.client->Projects().OpenProject(project.c_str(), false))
        state.SkipWithError("open failed");
    const auto t2 = std::chrono::steady_clock::now();
    state.counters["ms_save"] = bench::Seconds(t0, t1) * 1e3;
    state.counters["ms_open"] = bench::Seconds(t1, t2) * 1e3;
}

void ProjectSaveAndOpen(benchmark::State& state) {
    const bool durable = state.range(0) != 0;
    const int32_t level = SetCompressionLevel(0);
    Workspace ws;
    QTemporaryDir dir;
    const std::string project = dir.path().toStdString() + "/gross.dpr";
    const std::string plain = dir.path().toStdString() + "/gross.bin";
    const std::vector<char> chunk(size_t(2) * kPoints * sizeof(double), 'x');
    bench::RunAgainstReference(
        state, int64_t(kSets) * kPoints, [&] { TimedSaveAndOpen(state, ws, project); },
        [&] { PlainFileRoundTrip(plain, chunk, kSets, durable); });
    SetCompressionLevel(level);
}

// Reads the file into `blocks` new blocks that are kept, as opening a project
// keeps its data sets.
void ReadIntoNewBlocks(const std::string& name, int64_t blocks) {
    FILE* in = std::fopen(name.c_str(), "rb");
    std::fseek(in, 0, SEEK_END);
    const int64_t size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::vector<std::unique_ptr<char[]>> kept;
    kept.reserve(size_t(blocks));
    for (int64_t i = 0; i < blocks; ++i) {
        const int64_t part = size / blocks + (i == blocks - 1 ? size % blocks : 0);
        kept.emplace_back(new char[size_t(part)]);
        benchmark::DoNotOptimize(std::fread(kept.back().get(), 1, size_t(part), in));
    }
    std::fclose(in);
}

void ProjectOpen(benchmark::State& state) {
    const int32_t level = SetCompressionLevel(0);
    Workspace ws;
    QTemporaryDir dir;
    const std::string project = dir.path().toStdString() + "/gross.dpr";
    ws.client->SetDataChanged(false);
    if (!ws.client->Projects().SaveProject(project.c_str(), 0)) state.SkipWithError("save failed");
    bench::RunAgainstReference(
        state, int64_t(kSets) * kPoints,
        [&] {
            if (!ws.client->Projects().OpenProject(project.c_str(), false))
                state.SkipWithError("open failed");
        },
        [&] { ReadIntoNewBlocks(project, kSets); });
    SetCompressionLevel(level);
}

constexpr int32_t kLargeSets = 200;
constexpr int32_t kLargePoints = 100000;

// The bytes of the sets' X and Y arrays, one piece per array, as the project
// holds them.
std::vector<std::vector<char>> SetBytes(Velquo& client) {
    std::vector<std::vector<char>> pieces;
    for (int32_t s = 0; s < kLargeSets; ++s) {
        const VelquoData* set = client.At(s);
        for (const Arry* a : {&set->X, &set->Y}) {
            const auto* p = static_cast<const char*>(a->Data());
            pieces.emplace_back(p, p + size_t(a->Count()) * size_t(a->ElemSize()));
        }
    }
    return pieces;
}

// Writes the pieces (deflated at level 1 in one thread first when asked), flushes
// them to the disk, reads them back into memory that keeps them and inflates them.
void PlainRoundTrip(const std::string& name, const std::vector<std::vector<char>>& pieces,
                    bool deflated) {
    std::vector<std::vector<unsigned char>> stored;
    stored.reserve(pieces.size());
    for (const std::vector<char>& piece : pieces) {
        if (!deflated) {
            stored.emplace_back(piece.begin(), piece.end());
            continue;
        }
        uLongf size = compressBound(uLong(piece.size()));
        std::vector<unsigned char> out(size);
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(piece.data()),
                  uLong(piece.size()), 1);
        out.resize(size);
        stored.push_back(std::move(out));
    }
    FILE* out = std::fopen(name.c_str(), "wb");
    for (const auto& piece : stored)
        std::fwrite(piece.data(), 1, piece.size(), out);
    std::fflush(out);
    ::fsync(fileno(out));
    std::fclose(out);
    FILE* back = std::fopen(name.c_str(), "rb");
    std::vector<std::unique_ptr<char[]>> kept;
    for (size_t i = 0; i < stored.size(); ++i) {
        std::unique_ptr<unsigned char[]> read(new unsigned char[stored[i].size()]);
        benchmark::DoNotOptimize(std::fread(read.get(), 1, stored[i].size(), back));
        kept.emplace_back(new char[pieces[i].size()]);
        if (deflated) {
            uLongf size = uLongf(pieces[i].size());
            uncompress(reinterpret_cast<Bytef*>(kept.back().get()), &size, read.get(),
                       uLong(stored[i].size()));
        } else {
            std::memcpy(kept.back().get(), read.get(), pieces[i].size());
        }
    }
    std::fclose(back);
}

void LargeProject(benchmark::State& state, bool deflated) {
    const int32_t level = SetCompressionLevel(deflated ? kDefaultCompressionLevel : 0);
    const uint32_t limit = SetCompressionLimit(kDefaultCompressionLimit);
    Workspace ws(kLargeSets, kLargePoints);
    QTemporaryDir dir;
    const std::string project = dir.path().toStdString() + "/gross.dpr";
    const std::string plain = dir.path().toStdString() + "/gross.bin";
    const std::vector<std::vector<char>> pieces = SetBytes(*ws.client);
    bench::RunAgainstReference(
        state, int64_t(kLargeSets) * kLargePoints, [&] { TimedSaveAndOpen(state, ws, project); },
        [&] { PlainRoundTrip(plain, pieces, deflated); });
    SetCompressionLevel(level);
    SetCompressionLimit(limit);
}

// The pieces deflated at level 1, each its own zlib stream, as the project's
// default compression stores them.
std::vector<std::vector<unsigned char>> Deflated(const std::vector<std::vector<char>>& pieces) {
    std::vector<std::vector<unsigned char>> streams;
    for (const std::vector<char>& piece : pieces) {
        uLongf size = compressBound(uLong(piece.size()));
        std::vector<unsigned char> out(size);
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(piece.data()),
                  uLong(piece.size()), kDefaultCompressionLevel);
        out.resize(size);
        streams.push_back(std::move(out));
    }
    return streams;
}

// Reads the streams back from the file into memory and inflates each into a new
// block that is kept.
void ReadAndInflate(const std::string& name, const std::vector<size_t>& streamSizes,
                    const std::vector<size_t>& blockSizes) {
    FILE* back = std::fopen(name.c_str(), "rb");
    std::vector<std::unique_ptr<char[]>> kept;
    kept.reserve(streamSizes.size());
    std::vector<unsigned char> read;
    for (size_t i = 0; i < streamSizes.size(); ++i) {
        read.resize(streamSizes[i]);
        benchmark::DoNotOptimize(std::fread(read.data(), 1, read.size(), back));
        kept.emplace_back(new char[blockSizes[i]]);
        uLongf size = uLongf(blockSizes[i]);
        uncompress(reinterpret_cast<Bytef*>(kept.back().get()), &size, read.data(),
                   uLong(read.size()));
        benchmark::DoNotOptimize(kept.back().get());
    }
    std::fclose(back);
}

void LargeProjectOpenDeflated(benchmark::State& state) {
    const int32_t level = SetCompressionLevel(kDefaultCompressionLevel);
    const uint32_t limit = SetCompressionLimit(kDefaultCompressionLimit);
    Workspace ws(kLargeSets, kLargePoints);
    QTemporaryDir dir;
    const std::string project = dir.path().toStdString() + "/gross.dpr";
    const std::string plain = dir.path().toStdString() + "/gross.bin";
    ws.client->SetDataChanged(false);
    if (!ws.client->Projects().SaveProject(project.c_str(), 0)) state.SkipWithError("save failed");
    const std::vector<std::vector<char>> pieces = SetBytes(*ws.client);
    std::vector<size_t> streamSizes;
    std::vector<size_t> blockSizes;
    {
        const std::vector<std::vector<unsigned char>> streams = Deflated(pieces);
        FILE* out = std::fopen(plain.c_str(), "wb");
        for (size_t i = 0; i < streams.size(); ++i) {
            std::fwrite(streams[i].data(), 1, streams[i].size(), out);
            streamSizes.push_back(streams[i].size());
            blockSizes.push_back(pieces[i].size());
        }
        std::fclose(out);
    }
    bench::RunAgainstReference(
        state, int64_t(kLargeSets) * kLargePoints,
        [&] {
            if (!ws.client->Projects().OpenProject(project.c_str(), false))
                state.SkipWithError("open failed");
        },
        [&] { ReadAndInflate(plain, streamSizes, blockSizes); });
    SetCompressionLevel(level);
    SetCompressionLimit(limit);
}

void LargeProjectPlain(benchmark::State& state) {
    LargeProject(state, false);
}
void LargeProjectDeflated(benchmark::State& state) {
    LargeProject(state, true);
}

} // namespace

// Argument 1: the reference flushes its file to the disk like the project's save.
BENCHMARK(ProjectSaveAndOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjectOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LargeProjectPlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LargeProjectDeflated)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LargeProjectOpenDeflated)->Unit(benchmark::kMillisecond)->Iterations(5);
