// Sigma-clipped stacking of aligned frames: 50 frames of 24 megapixels (6000 ×
// 4000, one channel) with three clipping passes, the frames made on the fly by a
// source that holds none of them, so the counters show what the combination
// itself keeps: "band_MB" the running state of one band, "peak_MB" the process's
// peak resident size. Arguments: frames, megapixels, threads (0 = all cores).
#include "image/stack/combine/stack_combine.h"

#include "core/arrays/arry_parallel.h"
#include "image/io/fits_file.h"
#include "image/io/fits_open.h"
#include "image/io/image_file_iter.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/frames/fits_band_reader.h"
#include "image/stack/list/image_list.h"

#include "bench/reference_ratio.h"
#include "bench/siril_run.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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

// The process's peak resident size since it started or since the last
// ResetPeak (the kernel's high-water mark, VmHWM).
double PeakMegabytes() {
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long long kb = -1;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
        std::fclose(status);
        if (kb >= 0) return double(kb) / 1024.0;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Starts the high-water mark again at the resident size now, so that a row
// that first made its frames reports the stack's peak, not the making's.
void ResetPeak() {
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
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

// The combination of real files through the image list, as the image window's
// stack command runs it: every *.fit of the folder (the first the master),
// clipped with kappa 3 on both sides pass by pass (the window's question between
// the passes answered by going on) until a pass rejects nothing new (at most 10
// passes), on the given number of threads (0 = all cores): the files and the
// rejection siril stacks with "stack light rej s 3 3 -nonorm" (files named
// light_*.fit). siril-cli runs on as many threads right after each of our runs,
// round by round. Counters: "ms_median" of three runs, "peak_MB" the process's
// peak resident size (run one row a process to read it for that row); with
// siril-cli "ms_siril", "peak_siril_MB" (medians of its runs), "ratio_siril" =
// ours / siril's and "ratio_mem_siril" = our peak / siril's.
void StackFolderAgainstSiril(benchmark::State& state, const std::string& folder,
                             int32_t threadsAsked) {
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
    // The grid is the first frame's size, read from its header.
    FitsBandReader probe;
    if (!probe.Open(paths.front(), 0)) {
        state.SkipWithError("the first frame is no grey FITS frame");
        return;
    }
    const int32_t w = probe.Width(), h = probe.Height();
    probe.Close();
    SetParallelThreadsForTesting(threadsAsked);
    const int32_t threads = ParallelThreads();
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 3.0;
    o.kappaLow = 3.0;
    o.passes = 10;
    int64_t rejected = 0;
    int32_t passesRun = 0, kept = 0;
    // The window's question after each pass: on until the last.
    o.betweenPasses = [](StackPassState& pass) {
        return pass.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
    };
    std::vector<double> times, sirilTimes, sirilPeaks;
    ResetPeak();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ImageListFrameSource source(list, nullptr, w, h, false);
        StackCombiner combiner(source, o);
        while (!combiner.Step()) {
        }
        kept = std::max(kept, source.FramesKept());
        const StackCombineResult r = combiner.Take();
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
    // Frames whose samples the source kept between the passes (read once).
    state.counters["frames_kept"] = double(kept);
}

// The files of the folder named by VELQUO_STACK_FILES (as bench/siril_compare.py
// makes them). Argument: threads.
void BM_SigmaClippedStackOfFiles(benchmark::State& state) {
    const char* folder = std::getenv("VELQUO_STACK_FILES");
    if (!folder) {
        state.SkipWithError("VELQUO_STACK_FILES names no folder");
        return;
    }
    StackFolderAgainstSiril(state, folder, int32_t(state.range(0)));
}
BENCHMARK(BM_SigmaClippedStackOfFiles)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 6000 × 4000 16-bit grey FITS frames named light_NNNNN.fit, Gaussian noise of
// sigma 20 drawn anew for every frame on a sky of 1000, of one of two kinds:
//   star fields, as a night's aligned frames show them: 2000 Gaussian stars on
//     the sky and cosmic-ray hits on 1/4096 of the pixels of every frame;
//   frames whose places never settle: the sky alone, the last ten of 40 frames
//     raised by 200 × 1.5^k (k = 0 … 9), so that every place rejects one more
//     value in each of about nine passes.
// Made once into the folder (kept for later runs) and reused while it holds them.
class SeriesFrames {
public:
    static constexpr int32_t kW = 6000, kH = 4000;
    enum class Kind { StarFields, NeverSettling };

    // The folder of the first `frames` frames (links to the files made), or
    // empty when they cannot be made. VELQUO_STAR_FRAMES and VELQUO_NOISE_FRAMES
    // name the folders of all of them (default: in the system's temporary one).
    static std::string Folder(Kind kind, int32_t frames) {
        namespace fs = std::filesystem;
        const bool stars = kind == Kind::StarFields;
        const char* base = std::getenv(stars ? "VELQUO_STAR_FRAMES" : "VELQUO_NOISE_FRAMES");
        const fs::path all =
            base ? fs::path(base)
                 : fs::temp_directory_path() /
                       (stars ? "velquo_star_frames" : "velquo_never_settling_frames");
        std::error_code ec;
        fs::create_directories(all / "all", ec);
        if (!Make(kind, all / "all", frames)) return {};
        // A folder of this process's own: siril-cli writes its sequence there.
        const fs::path some =
            all / ("first_" + std::to_string(frames) + "_" + std::to_string(::getpid()));
        fs::remove_all(some, ec);
        fs::create_directories(some, ec);
        for (int32_t k = 1; k <= frames; ++k) {
            fs::create_symlink(all / "all" / Name(k), some / Name(k), ec);
            if (ec) return {};
        }
        return some.string();
    }

private:
    static std::string Name(int32_t k) {
        char name[32];
        std::snprintf(name, sizeof name, "light_%05d.fit", int(k));
        return name;
    }

    // A cheap generator of its own per frame and row, so that every run makes
    // the same frames.
    struct Random {
        uint64_t s;
        uint64_t Next() {
            s += 0x9E3779B97F4A7C15ull;
            uint64_t z = s;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }
        double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
        // A normal deviate (Box-Muller).
        double Normal() {
            const double u = 1.0 - Uniform(), v = Uniform();
            return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
        }
    };

    static bool Make(Kind kind, const std::filesystem::path& folder, int32_t frames) {
        namespace fs = std::filesystem;
        int32_t have = 0;
        while (have < frames && fs::exists(folder / Name(have + 1)))
            ++have;
        if (have == frames) return true;
        // The sky (with its stars), the same in every frame.
        const bool stars = kind == Kind::StarFields;
        std::vector<float> sky(size_t(kW) * kH, 1000.0f);
        Random r{20261217};
        for (int32_t star = 0; star < (stars ? 2000 : 0); ++star) {
            const double x = r.Uniform() * kW, y = r.Uniform() * kH;
            const double peak = 200.0 * std::pow(200.0, r.Uniform()); // 200 … 40000
            const double sigma = 1.0 + 1.5 * r.Uniform();
            const int32_t reach = int32_t(std::ceil(5 * sigma));
            for (int32_t yy = std::max(0, int32_t(y) - reach);
                 yy <= std::min(kH - 1, int32_t(y) + reach); ++yy)
                for (int32_t xx = std::max(0, int32_t(x) - reach);
                     xx <= std::min(kW - 1, int32_t(x) + reach); ++xx) {
                    const double d2 = (xx - x) * (xx - x) + (yy - y) * (yy - y);
                    sky[size_t(yy) * kW + size_t(xx)] +=
                        float(peak * std::exp(-d2 / (2 * sigma * sigma)));
                }
        }
        std::atomic<bool> ok{true};
        ParallelLines(frames - have, 1, [&](int64_t b, int64_t e) {
            std::vector<uint16_t> samples(size_t(kW) * kH);
            for (int64_t f = b; f < e; ++f) {
                const int32_t k = have + int32_t(f) + 1;
                Random noise{uint64_t(k) * 0x1000003ull + (stars ? 0 : 0x5555)};
                const double raised = !stars && k > 30 ? 200.0 * std::pow(1.5, k - 31) : 0.0;
                for (size_t i = 0; i < samples.size(); ++i) {
                    const double v = std::round(sky[i] + raised + 20.0 * noise.Normal());
                    samples[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
                }
                // The hits: 1/4096 of the pixels, bright.
                for (size_t hit = 0; stars && hit < samples.size() / 4096; ++hit)
                    samples[size_t(noise.Next() % samples.size())] =
                        uint16_t(20000 + noise.Next() % 45000);
                FitsGreyWriter writer;
                if (writer.Create((folder / Name(k)).string(), kW, kH, kFitsGreyPlane, nullptr) ||
                    writer.WriteRows(samples.data(), kH) || writer.Finish())
                    ok = false;
            }
        });
        return ok;
    }
};

// The sigma-clipped stack of the first N frames of a series (N the first
// argument) on T threads (the second), against siril-cli on the same files and
// threads, as BM_SigmaClippedStackOfFiles.
void StackSeriesAgainstSiril(benchmark::State& state, SeriesFrames::Kind kind) {
    const std::string folder = SeriesFrames::Folder(kind, int32_t(state.range(0)));
    if (folder.empty()) {
        state.SkipWithError("the frames cannot be made");
        return;
    }
    StackFolderAgainstSiril(state, folder, int32_t(state.range(1)));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Star fields need more passes than uniform frames before a pass rejects
// nothing new.
void BM_SigmaClippedStackOfStarFields(benchmark::State& state) {
    StackSeriesAgainstSiril(state, SeriesFrames::Kind::StarFields);
}
BENCHMARK(BM_SigmaClippedStackOfStarFields)
    ->ArgsProduct({{5, 10, 20, 40}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same against the 40 frames whose places never settle (noise frames, the
// last ten raised ever higher) on T threads: every place is still changing after
// the first pass, so what the passes after it need is every frame's values of
// every place. The memory policy keeps what fits half of the frames' samples and
// reads the rest again in every pass.
void BM_SigmaClippedStackOfNeverSettlingFrames(benchmark::State& state) {
    StackSeriesAgainstSiril(state, SeriesFrames::Kind::NeverSettling);
}
BENCHMARK(BM_SigmaClippedStackOfNeverSettlingFrames)
    ->ArgsProduct({{40}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Compresses every light_*.fit of a folder with RICE into another, as astropy
// writes them (its default tiles: one row each), the samples as they are.
constexpr const char* kAstropyRice = R"(import glob, os, sys
from astropy.io import fits
src, dst = sys.argv[1], sys.argv[2]
for name in sorted(glob.glob(os.path.join(src, 'light_*.fit'))):
    out = os.path.join(dst, os.path.basename(name))
    if os.path.exists(out):
        continue
    data = fits.getdata(name)
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(data, compression_type='RICE_1')]).writeto(
        out + '.part', overwrite=True)
    os.replace(out + '.part', out)
)";

// The 20 star-field frames of BM_SigmaClippedStackOfStarFields compressed with
// RICE by astropy (Debian's python3-astropy; made once beside the star frames
// and kept) into light_NNNNN.fit, stacked as BM_SigmaClippedStackOfFiles stacks
// them (first argument 1), beside the same frames uncompressed (0), on T
// threads (the second), siril-cli on the same files and threads. Counter
// "tile_decodes_per_tile": how often the program decoded each tile of the
// frames in one stack (its damage checks and its reads; the library decodes
// none of them).
void BM_SigmaClippedStackOfRiceFrames(benchmark::State& state) {
    namespace fs = std::filesystem;
    constexpr int32_t kFrames = 20;
    const std::string plain = SeriesFrames::Folder(SeriesFrames::Kind::StarFields, kFrames);
    if (plain.empty()) {
        state.SkipWithError("the frames cannot be made");
        return;
    }
    const bool rice = state.range(0) != 0;
    std::string folder = plain;
    std::error_code ec;
    if (rice) {
        // The frames the links point to, compressed once into a folder beside them.
        const fs::path all = fs::canonical(fs::path(plain) / "light_00001.fit", ec).parent_path();
        const fs::path packed = all.parent_path() / "all_rice";
        fs::create_directories(packed, ec);
        const fs::path script = packed / "make_rice.py";
        std::ofstream(script) << kAstropyRice;
        const std::string command =
            "/usr/bin/python3 " + script.string() + " " + all.string() + " " + packed.string();
        folder = plain + "_rice";
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        bool ok = !ec && std::system(command.c_str()) == 0;
        for (const auto& e : fs::directory_iterator(plain))
            if (ok && e.path().extension() == ".fit") {
                fs::create_symlink(packed / e.path().filename(),
                                   fs::path(folder) / e.path().filename(), ec);
                ok = !ec && fs::exists(packed / e.path().filename());
            }
        if (!ok) {
            state.SkipWithError("the frames cannot be compressed (python3-astropy)");
            return;
        }
    }
    const int64_t before = CompressedTilesCheckedForTesting();
    StackFolderAgainstSiril(state, folder, int32_t(state.range(1)));
    const double tiles = double(kFrames) * SeriesFrames::kH * double(state.iterations());
    state.counters["tile_decodes_per_tile"] =
        double(CompressedTilesCheckedForTesting() - before) / tiles;
    state.counters["rice"] = rice ? 1 : 0;
    if (rice) fs::remove_all(folder, ec);
    fs::remove_all(plain, ec);
}
BENCHMARK(BM_SigmaClippedStackOfRiceFrames)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
