// Sigma-clipped stacking of aligned frames: 50 frames of 24 megapixels (6000 ×
// 4000, one channel) with three clipping passes, the frames made on the fly by a
// source that holds none of them, so the counters show what the combination
// itself keeps: "band_MB" the running state of one band, "peak_MB" the process's
// peak resident size. Arguments: frames, megapixels, threads (0 = all cores).
#include "image/stack/combine/stack_combine.h"

#include "core/arrays/arry_parallel.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/io/image_file_iter.h"

#include "bench/reference_ratio.h"
#include "bench/siril_run.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Noise around a level, a hot value now and then: a cheap hash of frame and place.
class SyntheticFrames : public StackFrameSource {
public:
    SyntheticFrames(int32_t frames, int32_t w, int32_t h) : n_(frames), w_(w), h_(h) {}
    int32_t Frames() const override { return n_; }
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    int32_t Channels() const override { return 1; }
    bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
        const size_t count = size_t(rows) * size_t(w_);
        uint64_t seed = (uint64_t(f) << 40) ^ (uint64_t(y0) * size_t(w_));
        for (size_t i = 0; i < count; ++i) {
            uint64_t z = seed + i * 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z ^= z >> 31;
            const float noise = float(z & 0xFF) - 127.5f;
            out[i] = 1000.0f + noise + ((z >> 20) % 4096 == 0 ? 20000.0f : 0.0f);
        }
        return true;
    }

private:
    int32_t n_, w_, h_;
};

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_SigmaClippedStack(benchmark::State& state) {
    const int32_t frames = int32_t(state.range(0));
    const int32_t megapixels = int32_t(state.range(1));
    SetParallelThreadsForTesting(int32_t(state.range(2)));
    const int32_t w = megapixels == 24 ? 6000 : 2000;
    const int32_t h = megapixels * 1000000 / w;
    SyntheticFrames source(frames, w, h);
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 3.0;
    o.passes = 3;
    int64_t rejected = 0;
    for (auto _ : state) {
        const StackCombineResult r = CombineStack(source, o);
        rejected = r.rejected;
        benchmark::DoNotOptimize(r.values.data());
    }
    SetParallelThreadsForTesting(0);
    // Moments (28 bytes), limits (8) and the frame's band (4) per value.
    const double bandValues = double(std::min<int64_t>(h, (int64_t(4) << 20) / w)) * w;
    state.counters["band_MB"] = bandValues * 40.0 / 1048576.0;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["rejected"] = double(rejected);
    state.SetItemsProcessed(state.iterations() * int64_t(frames) * w * h);
}
BENCHMARK(BM_SigmaClippedStack)
    ->Args({50, 2, 0})
    ->Args({50, 24, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same combination of real files through the image list, as the image
// window's stack command runs it: every *.fit of the folder named by
// VELQUO_STACK_FILES (the first the master), clipped with kappa 3 on both sides
// pass by pass (each pass reading every frame again, with the window's question
// between the passes answered by going on) until a pass rejects nothing new (at
// most 10 passes), on the given number of threads (0 = all cores): the files and
// the rejection siril stacks with "stack light rej s 3 3 -nonorm" (files named
// light_*.fit, as bench/siril_compare.py makes them). siril-cli runs on as many
// threads right after each of our runs, round by round. Counters: "ms_median"
// of three runs; with siril-cli "ms_siril", "peak_siril_MB" (medians of its
// runs), "ratio_siril" = ours / siril's and "ratio_mem_siril" = our peak /
// siril's.
void BM_SigmaClippedStackOfFiles(benchmark::State& state) {
    const char* folder = std::getenv("VELQUO_STACK_FILES");
    if (!folder) {
        state.SkipWithError("VELQUO_STACK_FILES names no folder");
        return;
    }
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".fit") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        state.SkipWithError("no *.fit files");
        return;
    }
    std::string names;
    for (const std::string& p : paths)
        names += p + '\0';
    names += '\0';
    ImageList list;
    list.AddFromBuffer(names.data(), uint32_t(paths.size()));
    for (uint32_t s = 0; s < list.Count(); ++s)
        list.Entry(s)->SetMarked(true);
    list.master = 0;
    list.stackOptions = 0;
    SetParallelThreadsForTesting(int32_t(state.range(0)));
    const int32_t threads = ParallelThreads();
    // The grid is the first frame's size, read from its file: the list source
    // reads grey FITS frames by bands and keeps no whole frame to ask.
    ImageFileIter probe(nullptr, nullptr);
    if (!probe.Load(paths.front().c_str(), 0, true, 1) || probe.GetArray()->NumDims() != 2) {
        SetParallelThreadsForTesting(0);
        state.SkipWithError("the first frame cannot be read");
        return;
    }
    const int32_t w = probe.GetArray()->DimSize(0);
    const int32_t h = probe.GetArray()->DimSize(1);
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 3.0;
    o.kappaLow = 3.0;
    o.passes = 10;
    int64_t rejected = 0;
    int32_t passesRun = 0;
    // The window's question after each pass: on until the last.
    o.betweenPasses = [](StackPassState& pass) {
        return pass.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
    };
    std::vector<double> times, sirilTimes, sirilPeaks;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ImageListFrameSource source(list, nullptr, w, h, false);
        const StackCombineResult r = CombineStack(source, o);
        rejected = r.rejected;
        passesRun = r.passesRun;
        benchmark::DoNotOptimize(r.values.data());
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3);
        state.PauseTiming();
        const bench::SirilRun siril =
            bench::RunSiril(folder, "stack.ssf", "stack light rej s 3 3 -nonorm", threads, 1);
        state.ResumeTiming();
        if (siril.ms > 0) {
            sirilTimes.push_back(siril.ms);
            sirilPeaks.push_back(siril.peakMB);
        }
    }
    SetParallelThreadsForTesting(0);
    const double ms = bench::Median(times);
    const double peak = PeakMegabytes();
    state.counters["threads"] = threads;
    state.counters["ms_median"] = ms;
    state.counters["frames"] = double(paths.size());
    state.counters["MP"] = double(w) * h / 1e6;
    state.counters["peak_MB"] = peak;
    if (!sirilTimes.empty()) {
        const double sirilMs = bench::Median(sirilTimes), sirilMB = bench::Median(sirilPeaks);
        state.counters["ms_siril"] = sirilMs;
        state.counters["peak_siril_MB"] = sirilMB;
        state.counters["ratio_siril"] = ms / sirilMs;
        state.counters["ratio_mem_siril"] = peak / sirilMB;
    }
    state.counters["rejected"] = double(rejected);
    state.counters["passes"] = double(passesRun);
}
BENCHMARK(BM_SigmaClippedStackOfFiles)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
