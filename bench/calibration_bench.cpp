// Calibration of a series of light frames by the image window's batch conversion
// (the same frame queue "Bilder konvertieren" runs): each FITS frame is read, its
// bad pixels interpolated, its master dark subtracted, divided by the master flat
// and written as FITS, on one thread and on all cores; against siril-cli's
// preprocessing of the same files with the same number of threads (Debian's
// siril, a measuring aid that the program never uses; installed by hand, not by
// the CI). The siril run is
//   siril-cli -d <folder> -s cal.ssf
// with cal.ssf:
//   requires 1.0.0
//   setcpu <threads>
//   link light -out=seq
//   cd seq
//   set16bits
//   preprocess light -dark=../masters/master_dark.fit -flat=../masters/master_flat.fit -cc=dark
// (siril 1.0 calls the command preprocess, later versions calibrate). Frames,
// width and height default to 50 × 6000 × 4000 and can be reduced with the
// environment variables VELQUO_CAL_FRAMES, VELQUO_CAL_WIDTH, VELQUO_CAL_HEIGHT;
// VELQUO_CAL_FOLDER names a folder of frames made elsewhere (light_*.fit and
// masters/master_dark.fit, masters/master_flat.fit, as bench/siril_compare.py
// makes them) to be used instead. VELQUO_CAL_MASTERS=records reads the masters
// through their pixel records (as the program did before it read grey masters
// straight into their planes), for a comparison in the same build.
// Counters: "ms_median" for the series with the reading of its masters (the
// median of the runs), "peak_MB" the median of the process's peak resident size
// over a run (everything the work holds: the masters, the workers' buffers, and
// the program's own libraries, like siril's whole process); with siril-cli
// "ms_siril" and "peak_siril_MB" (the medians of its runs, its whole process),
// "ratio_siril" = our time / siril's and "ratio_mem_siril" = our peak / siril's
// peak; "output_bits" the depth of the frames both write.
#include "core/arrays/arry.h"
#include "core/arrays/arry_buf.h"
#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/stack/combine/frame_conversion.h"

#include "bench/reference_ratio.h"
#include "bench/resident_memory.h"
#include "bench/siril_run.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

int32_t EnvInt(const char* name, int32_t fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct Series {
    fs::path folder;
    int32_t frames = 0, width = 0, height = 0;
    std::vector<std::string> lights;
    std::string dark, flat;
    Arry badPixels;
    bool made = false;
};

Arry GreyFrame(int32_t w, int32_t h, uint32_t seed, int32_t base, int32_t spread) {
    Arry a;
    MakePixelArray(a, w, h);
    std::mt19937 rng(seed);
    Arr2DIter it;
    it.Init(&a);
    do {
        const auto v = uint16_t(base + int32_t(rng() % uint32_t(spread)));
        const dRGB16 p = MakeRGB16(v, v, v);
        std::memcpy(it.ptr, &p, sizeof p);
    } while (it.Next());
    return a;
}

// A thousand hot pixels spread over the frame.
void HotPixels(Series& r) {
    std::vector<BadPixelEntry> list;
    std::mt19937 rng(4);
    for (int32_t i = 0; i < 1000; ++i)
        list.push_back(BadPixelEntry{
            int16_t(rng() % uint32_t(r.width)), int16_t(rng() % uint32_t(r.height)), 7, {0, 0, 0}});
    BadPixelData::Build(list.data(), int32_t(list.size()), nullptr, r.height, r.badPixels);
}

// The frames of a folder made elsewhere.
bool SeriesFromFolder(const char* folder, Series& r) {
    r.folder = folder;
    r.dark = (r.folder / "masters" / "master_dark.fit").string();
    r.flat = (r.folder / "masters" / "master_flat.fit").string();
    for (const auto& e : fs::directory_iterator(r.folder))
        if (e.path().filename().string().rfind("light_", 0) == 0 && e.path().extension() == ".fit")
            r.lights.push_back(e.path().string());
    std::sort(r.lights.begin(), r.lights.end());
    ImageFileIter probe(nullptr, nullptr);
    if (r.lights.empty() || !probe.Load(r.lights.front().c_str(), 0, true, 1)) return false;
    r.frames = int32_t(r.lights.size());
    r.width = probe.GetArray()->DimSize(0);
    r.height = probe.GetArray()->DimSize(1);
    HotPixels(r);
    return true;
}

// The files, written once (not timed).
Series& TheSeries() {
    static Series s = [] {
        Series r;
        if (const char* folder = std::getenv("VELQUO_CAL_FOLDER")) {
            r.made = SeriesFromFolder(folder, r);
            return r;
        }
        r.frames = EnvInt("VELQUO_CAL_FRAMES", 50);
        r.width = EnvInt("VELQUO_CAL_WIDTH", 6000);
        r.height = EnvInt("VELQUO_CAL_HEIGHT", 4000);
        r.folder = fs::temp_directory_path() / ("velquo_cal_bench_" + std::to_string(::getpid()));
        fs::create_directories(r.folder / "masters");
        // The frames are removed when the benchmark program ends.
        static const fs::path made = r.folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        const FitsWriteOptions options;
        r.dark = (r.folder / "masters" / "master_dark.fit").string();
        r.flat = (r.folder / "masters" / "master_flat.fit").string();
        if (WriteFitsImage(r.dark, GreyFrame(r.width, r.height, 1, 300, 40), false, 1, nullptr,
                           options) ||
            WriteFitsImage(r.flat, GreyFrame(r.width, r.height, 2, 20000, 3000), false, 1, nullptr,
                           options))
            return r;
        const Arry light = GreyFrame(r.width, r.height, 3, 1000, 20000);
        for (int32_t k = 1; k <= r.frames; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "light_%05d.fit", k);
            r.lights.push_back((r.folder / name).string());
            if (WriteFitsImage(r.lights.back(), light, false, 1, nullptr, options)) return r;
        }
        HotPixels(r);
        r.made = true;
        return r;
    }();
    return s;
}

// A master file into the form an image window keeps it in, by the window's
// own reading of master files (the reader gone once the master is taken).
bool ReadMaster(const std::string& path, MasterImage& master) {
    ImageFileIter reader(nullptr, nullptr);
    return ReadMasterImage(reader, path.c_str(), true, master);
}

// One run of siril-cli's calibration of the series with the threads.
bench::SirilRun Siril(const Series& s, int32_t threads) {
    // siril keeps its output depth among its own settings (32-bit floats unless
    // told otherwise); the script names it, as 16-bit integers like ours.
    return bench::RunSiril(s.folder, "cal.ssf",
                           "set16bits\n"
                           "preprocess light -dark=../masters/master_dark.fit "
                           "-flat=../masters/master_flat.fit -cc=dark",
                           threads, 1);
}

void CalibrateSeries(benchmark::State& state) {
    Series& s = TheSeries();
    if (!s.made) {
        state.SkipWithError("the frames could not be written");
        return;
    }
    const int32_t threads = state.range(0) == 0 ? ParallelThreads() : int32_t(state.range(0));
    SetParallelThreadsForTesting(threads);
    const char* masters = std::getenv("VELQUO_CAL_MASTERS");
    const bool throughRecords = masters && std::string(masters) == "records";
    SetMasterReadingForTesting(throughRecords ? MasterReading::kThroughRecords
                                              : MasterReading::kPlanesWhereExact);
    std::vector<StackFrame> frames;
    for (const std::string& path : s.lights) {
        StackFrame f;
        f.path = path;
        frames.push_back(f);
    }
    const fs::path out = s.folder / "converted";
    std::vector<double> times, peaks, sirilTimes, sirilPeaks;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        // Memory the allocators kept from before (the arrays' cache of large
        // blocks, the heap) is given back, so that the series pays for what it
        // needs, the masters included.
        ArryBuf::TrimCache();
        malloc_trim(0);
        const bool peakKnown = bench::ResetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        // The masters as an image window holds them and hands them to its
        // conversion: the dark and the flat read once (each file's reader gone
        // once its array is taken, as when the window loads a master file),
        // held as planes of samples and shared with the correction, the flat's
        // table and the bad-pixel data.
        MasterImage dark, flat;
        if (!ReadMaster(s.dark, dark) || !ReadMaster(s.flat, flat)) {
            state.SkipWithError("masters unreadable");
            return;
        }
        CorrIterCopy correction;
        correction.ShareWholeFrames();
        std::vector<float> table(kFlatTableSize);
        BuildFlatTable(flat.CorrectionForm(), 0, table.data());
        if (!correction.SetDark(&dark.CorrectionForm(), nullptr) ||
            !correction.SetFlat(&flat.CorrectionForm(), nullptr)) {
            state.SkipWithError("masters unusable");
            return;
        }
        correction.SetFlatTable(table.data());
        correction.SetMode(3);
        correction.SetBadPixels(&s.badPixels, -1);
        // The conversion of a monochrome window into FITS files.
        FrameConversionSetup setup;
        setup.type = kExportFits;
        setup.greyOrColourWord = 1;
        setup.correction = &correction;
        ConversionQueue queue(setup, frames, (out / "x.fit").string(), threads);
        for (size_t k = 0; k < queue.Count(); ++k) {
            const FrameOutcome* outcome = nullptr;
            while (!outcome)
                outcome = queue.Wait(k, 1000);
            const char* error = outcome->kind == FrameOutcome::kWritten
                                    ? PlaceConvertedFrame(*outcome)
                                    : outcome->text.c_str();
            if (error) {
                state.SkipWithError(error);
                return;
            }
            queue.Release(k);
        }
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3);
        if (peakKnown) peaks.push_back(double(bench::ResidentBytes(true)));
        // siril's run of the same series right after ours, round by round, so
        // that both meet the same load.
        state.PauseTiming();
        const bench::SirilRun run = Siril(s, threads);
        state.ResumeTiming();
        if (run.ms > 0) {
            sirilTimes.push_back(run.ms);
            sirilPeaks.push_back(run.peakMB);
        }
    }
    fs::remove_all(out);
    SetParallelThreadsForTesting(0);
    SetMasterReadingForTesting(MasterReading::kPlanesWhereExact);
    state.counters["threads"] = threads;
    state.counters["masters_through_records"] = throughRecords ? 1 : 0;
    state.counters["frames"] = s.frames;
    // Both sides write 16-bit integer frames.
    state.counters["output_bits"] = 16;
    const double ms = bench::Median(times);
    state.counters["ms_median"] = ms;
    const double peakMB = peaks.empty() ? -1.0 : bench::Median(peaks) / 1048576.0;
    if (peakMB >= 0) state.counters["peak_MB"] = peakMB;
    if (!sirilTimes.empty()) {
        const double sirilMs = bench::Median(sirilTimes), sirilMB = bench::Median(sirilPeaks);
        state.counters["ms_siril"] = sirilMs;
        state.counters["ratio_siril"] = ms / sirilMs;
        state.counters["peak_siril_MB"] = sirilMB;
        if (peakMB >= 0) state.counters["ratio_mem_siril"] = peakMB / sirilMB;
    }
}

} // namespace

BENCHMARK(CalibrateSeries)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
