// Reading a 24-megapixel (6000 × 4000) 16-bit frame from FITS and TIFF and
// decoding a camera RAW (a DNG mosaic) of the same size, each against the
// independent tool on the same file: astropy's getdata, tifffile's imread and
// LibRaw's own dcraw_emu. "ratio" = our median time / the tool's median time.
// The files are made once per run with the Debian Python; the TIFF and RAW
// tools are timed once then, the FITS peer right after each FITS row, so that
// both sides see the same machine load.
// The plain cases read the frame the way the data-set import does (a grey
// frame kept as its 16-bit samples, like the tools' arrays); the "Pixels" cases
// also build the image window's pixel records (8 bytes per pixel), and their
// FITS peer converts astropy's array into the same records with numpy (rows
// turned over, each sample three times plus the tag word, in numpy's own row
// order); "ratio_getdata" compares them with astropy's getdata alone. The
// "Cold" cases drop the file's pages from the page cache before every read,
// ours and astropy's alike, and give freed large blocks back to the system
// first, so that both sides read from the disk into memory the kernel has to
// clear; the cold "Pixels" case runs on one thread like its peer (the file's
// next band is still read beside the conversion, as the window's reading does).
// The last case times that conversion alone against a plain loop on one thread.
#include "core/arrays/arry.h"
#include "core/arrays/arry_buf.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/io/raw_frame.h"
#include "image/io/tiff_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("velquo_image_bench_" + std::to_string(::getpid()));
        fs::create_directories(f);
        // The files take a few hundred megabytes: gone when the run ends.
        static const std::string* const made = new std::string(f.string());
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*made, ignored);
        });
        return f;
    }();
    return folder;
}

// astropy's side of the FITS rows: `n` reads of the file, cold or warm, as
// samples or further into 8-byte pixel records; prints the median in ms.
constexpr const char* kFitsPeer = R"(
import os, sys, time
import numpy as np
from astropy.io import fits
path, cold, pixels, n = sys.argv[1], sys.argv[2] == 'cold', sys.argv[3] == 'pixels', int(sys.argv[4])
idle = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
def drop():
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
t = []
for _ in range(n):
    if cold:
        drop()
    time.sleep(idle)
    t0 = time.perf_counter()
    a = fits.getdata(path)
    if pixels:
        out = np.empty(a.shape + (4,), dtype=np.uint16)
        out[:, :, :3] = a[::-1, :, None]
        out[:, :, 3] = 0xBF8D
    t.append(time.perf_counter() - t0)
    del a
print(sorted(t)[len(t) // 2] * 1e3)
)";

// Makes the three files and times the TIFF and RAW tools on them once; the
// tools' median times in milliseconds, negative when a tool is missing.
struct Reference {
    double tiff = -1, raw = -1;
    bool made = false;
};

const Reference& Files() {
    static Reference ref = [] {
        Reference r;
        const std::string script = (Folder() / "make.py").string();
        std::ofstream(Folder() / "fits_peer.py") << kFitsPeer;
        std::ofstream(script) << R"(
import os, sys, time, subprocess
import numpy as np
os.chdir(sys.argv[1])
rng = np.random.default_rng(1)
a = rng.integers(0, 65535, size=(4000, 6000), dtype=np.uint16)
from astropy.io import fits
import tifffile
fits.PrimaryHDU(a).writeto('frame.fits', overwrite=True)
tifffile.imwrite('frame.tif', a, photometric='minisblack')
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50708, 's', 0, 'Velquo Bench', True),
        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),
        (50717, 'I', 1, 65535, True), (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Bench', True)]
tifffile.imwrite('frame.dng', a, photometric=32803, extratags=tags, subfiletype=0)
def median(fn, n=5):
    t = []
    for _ in range(n):
        t0 = time.perf_counter(); fn(); t.append(time.perf_counter() - t0)
    return sorted(t)[len(t) // 2] * 1e3
print(median(lambda: tifffile.imread('frame.tif')))
print(median(lambda: subprocess.run(['dcraw_emu', '-4', '-T', 'frame.dng'], check=True), 3))
)";
        const std::string out = (Folder() / "times.txt").string();
        const std::string cmd =
            "/usr/bin/python3 " + script + " " + Folder().string() + " > " + out + " 2>/dev/null";
        if (std::system(cmd.c_str()) == 0) {
            std::ifstream in(out);
            in >> r.tiff >> r.raw;
            r.made = true;
        }
        return r;
    }();
    return ref;
}

// Writes the file's pages out and drops them from the page cache: the next
// read comes from the disk (no root needed, unlike drop_caches).
void DropFromPageCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// astropy's median time of the FITS read in the same state (after `idle`
// seconds without work in its process); negative when it cannot be run.
double FitsPeerMs(const std::string& path, bool cold, bool pixels, int32_t n, int32_t idle = 0) {
    const std::string out = (Folder() / "peer.txt").string();
    const std::string cmd = "/usr/bin/python3 " + (Folder() / "fits_peer.py").string() + " " +
                            path + (cold ? " cold" : " warm") +
                            (pixels ? " pixels " : " samples ") + std::to_string(n) + " " +
                            std::to_string(idle) + " > " + out + " 2>/dev/null";
    double ms = -1;
    if (std::system(cmd.c_str()) == 0) std::ifstream(out) >> ms;
    return ms;
}

double Median(std::vector<double> t) {
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The medians and spread (fastest, slowest round) of our rounds and the peer's,
// and the ratio of the medians.
void ReportAlternating(benchmark::State& state, const std::vector<double>& ours,
                       const std::vector<double>& peer) {
    const auto spread = [&state](const char* name, const std::vector<double>& t) {
        state.counters[std::string(name) + "_median"] = Median(t);
        state.counters[std::string(name) + "_min"] = *std::min_element(t.begin(), t.end());
        state.counters[std::string(name) + "_max"] = *std::max_element(t.begin(), t.end());
    };
    spread("ms", ours);
    spread("peer_ms", peer);
    const double reference = Median(peer);
    state.counters["ratio"] = reference > 0 ? Median(ours) / reference : 0.0;
}

// Our reads of the file; the reference is the tool's median, or with a negative
// `referenceMs` astropy run right after in the same state.
void ReadFile(benchmark::State& state, const char* name, double referenceMs, bool pixels,
              const ImageSettings* settings = nullptr, bool cold = false) {
    if (!Files().made) {
        state.SkipWithError("python3-astropy, python3-tifffile or dcraw_emu missing");
        return;
    }
    const std::string path = (Folder() / name).string();
    std::vector<double> times;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromPageCache(path);
            ArryBuf::TrimCache();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        ImageFileIter reader(settings, nullptr);
        reader.keepSamples = !pixels;
        if (!reader.Load(path.c_str(), 0, true, 1)) {
            state.SkipWithError(reader.ErrorText());
            return;
        }
        if (pixels)
            benchmark::DoNotOptimize(reader.GetArray());
        else
            benchmark::DoNotOptimize(reader.SampleRow(0));
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const double ms = Median(times);
    const bool fitsPeer = referenceMs < 0;
    if (fitsPeer) referenceMs = FitsPeerMs(path, cold, pixels, int32_t(times.size()));
    state.counters["ms_median"] = ms;
    state.counters["ms_reference"] = referenceMs;
    state.counters["ratio"] = referenceMs > 0 ? ms / referenceMs : 0.0;
    // Our pixels against astropy's plain array as well: the comparison a user
    // makes who opens the file in either program.
    if (fitsPeer && pixels) {
        const double samplesMs = FitsPeerMs(path, cold, false, int32_t(times.size()));
        state.counters["ratio_getdata"] = samplesMs > 0 ? ms / samplesMs : 0.0;
    }
}

void BM_ReadFits24MP(benchmark::State& state) {
    ReadFile(state, "frame.fits", -1, false);
}
void BM_ReadFits24MPCold(benchmark::State& state) {
    ReadFile(state, "frame.fits", -1, false, nullptr, true);
}
void BM_ReadTiff24MP(benchmark::State& state) {
    ReadFile(state, "frame.tif", Files().tiff, false);
}
void BM_DecodeRaw24MP(benchmark::State& state) {
    ReadFile(state, "frame.dng", Files().raw, false);
}
// With LibRaw's AHD interpolation, as dcraw_emu decodes by default.
void BM_InterpolateRaw24MP(benchmark::State& state) {
    ImageSettings settings;
    InitImageSettings(settings);
    settings.decoding = 5;
    ReadFile(state, "frame.dng", Files().raw, true, &settings);
}
void BM_ReadFits24MPPixels(benchmark::State& state) {
    ReadFile(state, "frame.fits", -1, true);
}
// On one thread, as astropy and numpy run, with the settings a new image
// window reads with: what opening the file in the window runs.
void BM_ReadFits24MPPixelsCold(benchmark::State& state) {
    ImageSettings settings;
    InitImageSettings(settings);
    SetParallelThreadsForTesting(1);
    ReadFile(state, "frame.fits", -1, true, &settings, true);
    SetParallelThreadsForTesting(0);
}
void BM_ReadTiff24MPPixels(benchmark::State& state) {
    ReadFile(state, "frame.tif", Files().tiff, true);
}

// The window's first read of a cold grey frame against astropy's getdata, a
// round of ours and a round of astropy's in turn (each cold, astropy in a fresh
// Python process every round, both on the cores the run is pinned to), on the
// threads of the row's argument. Road 0 reads the frame as the image window
// does today, into its 8-byte pixel records; road 1 into the plane of 16-bit
// samples a grey master is held as (the records it stands for are the same,
// made only when asked for), the form a grey frame of the window would take.
// Medians and the spread (fastest, slowest round) of both sides are printed;
// "ratio" compares the medians. With `idle`, each side's process first waits
// that many seconds without work before each read (not timed), as a person
// opens a file some time after the program started.
void AlternatingColdFitsReadAfter(benchmark::State& state, int32_t idle) {
    if (!Files().made) {
        state.SkipWithError("python3-astropy, python3-tifffile or dcraw_emu missing");
        return;
    }
    const bool plane = state.range(0) == 1;
    SetParallelThreadsForTesting(int32_t(state.range(1)));
    const std::string path = (Folder() / "frame.fits").string();
    ImageSettings settings;
    InitImageSettings(settings);
    std::vector<double> ours, peer;
    for (auto _ : state) {
        state.PauseTiming();
        DropFromPageCache(path);
        ArryBuf::TrimCache();
        std::this_thread::sleep_for(std::chrono::seconds(idle));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        ImageFileIter reader(&settings, nullptr);
        bool ok = false;
        if (plane) {
            MasterImage image;
            bool fromSamples = false;
            ok = ReadMasterImage(reader, path.c_str(), true, image, &fromSamples) && fromSamples;
            benchmark::DoNotOptimize(image.HeldForm().FirstPtr());
        } else {
            ok = reader.Load(path.c_str(), 0, true, 1) && reader.GetArray();
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            SetParallelThreadsForTesting(0);
            state.SkipWithError("the frame was not read on the measured road");
            return;
        }
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        peer.push_back(FitsPeerMs(path, true, false, 1, idle));
        state.ResumeTiming();
    }
    SetParallelThreadsForTesting(0);
    ReportAlternating(state, ours, peer);
}

void AlternatingColdFitsRead(benchmark::State& state) {
    AlternatingColdFitsReadAfter(state, 0);
}

void AlternatingColdFitsReadAfterIdle(benchmark::State& state) {
    AlternatingColdFitsReadAfter(state, 5);
}

// The window's read of a cold grey frame in a fresh process against astropy's
// getdata in a fresh Python process, in turn: the first read after a start, with
// none of either side's memory or library state made yet. Our side is
// velquo_read_once, built beside this program; each side times its read alone.
// The argument: threads.
void BM_ReadFits24MPWindowColdFresh(benchmark::State& state) {
    if (!Files().made) {
        state.SkipWithError("python3-astropy, python3-tifffile or dcraw_emu missing");
        return;
    }
    const fs::path probe = fs::read_symlink("/proc/self/exe").parent_path() / "velquo_read_once";
    const std::string path = (Folder() / "frame.fits").string();
    const std::string out = (Folder() / "fresh.txt").string();
    const std::string cmd =
        probe.string() + " " + path + " " + std::to_string(state.range(0)) + " > " + out;
    std::vector<double> ours, peer;
    for (auto _ : state) {
        DropFromPageCache(path);
        double ms = -1;
        if (std::system(cmd.c_str()) == 0) std::ifstream(out) >> ms;
        if (ms < 0) {
            state.SkipWithError("velquo_read_once did not read the frame");
            return;
        }
        ours.push_back(ms);
        peer.push_back(FitsPeerMs(path, true, false, 1));
    }
    ReportAlternating(state, ours, peer);
}

// The pixel records a 24-megapixel plane stands for, made from it as a reader
// of the records asks for them, against the reader's own conversion of the same
// samples into records; both into fresh memory every round.
void BM_PlaneToRecords24MP(benchmark::State& state) {
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i * 2654435761u >> 16);
    Arry plane;
    GreySamplesToPlane(samples.data(), kWidth, kWidth, kHeight, plane);
    SetParallelThreadsForTesting(int32_t(state.range(0)));
    std::vector<double> times, reference;
    for (auto _ : state) {
        for (int32_t road = 0; road < 2; ++road) {
            state.PauseTiming();
            ArryBuf::TrimCache();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            Arry records;
            if (road == 0) {
                PlaneToGreyRecords(plane, records);
            } else {
                MakePixelArray(records, kWidth, kHeight);
                SamplesToPixels(records, samples.data(), kWidth, kHeight, false);
            }
            benchmark::DoNotOptimize(records.Data());
            const auto t1 = std::chrono::steady_clock::now();
            (road == 0 ? times : reference)
                .push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    SetParallelThreadsForTesting(0);
    state.counters["ms_median"] = Median(times);
    state.counters["ms_min"] = *std::min_element(times.begin(), times.end());
    state.counters["ms_max"] = *std::max_element(times.begin(), times.end());
    state.counters["ms_reference"] = Median(reference);
    state.counters["ratio"] = Median(times) / Median(reference);
}

// The conversion alone: a 24-megapixel grey frame (its first row the top) into
// the pixel records of an array already in memory, on all cores and on one,
// against the plain copy on one thread, column by column in tiles.
void SamplesToPixelsCase(benchmark::State& state, int32_t threads) {
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i * 2654435761u >> 16);
    Arry image;
    MakePixelArray(image, kWidth, kHeight);
    const auto plain = [&] {
        constexpr int32_t kTile = 64;
        for (int32_t y0 = 0; y0 < kHeight; y0 += kTile)
            for (int32_t x = 0; x < kWidth; ++x) {
                dRGB16* out = PixelAt(image, x, y0);
                const int32_t y1 = std::min(kHeight, y0 + kTile);
                for (int32_t y = y0; y < y1; ++y, ++out) {
                    const uint16_t v = samples[size_t(kHeight - 1 - y) * kWidth + size_t(x)];
                    *out = MakeRGB16(v, v, v);
                }
            }
    };
    plain(); // every page of the array in memory
    std::vector<double> plainTimes;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        plain();
        benchmark::DoNotOptimize(image.Data());
        const auto t1 = std::chrono::steady_clock::now();
        plainTimes.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::vector<double> times;
    SetParallelThreadsForTesting(threads);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        SamplesToPixels(image, samples.data(), kWidth, kHeight, true);
        benchmark::DoNotOptimize(image.Data());
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const double ms = Median(times), reference = Median(plainTimes);
    state.counters["ms_median"] = ms;
    state.counters["ms_reference"] = reference;
    state.counters["ratio"] = ms / reference;
    SetParallelThreadsForTesting(0);
}
void BM_SamplesToPixels24MP(benchmark::State& state) {
    SamplesToPixelsCase(state, 0);
}
void BM_SamplesToPixels24MPOneThread(benchmark::State& state) {
    SamplesToPixelsCase(state, 1);
}

BENCHMARK(BM_ReadFits24MP)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReadFits24MPCold)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReadTiff24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeRaw24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InterpolateRaw24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFits24MPPixels)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReadFits24MPPixelsCold)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReadTiff24MPPixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SamplesToPixels24MP)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SamplesToPixels24MPOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);
// Arguments: road (0 the pixel records, 1 the plane), threads.
BENCHMARK(AlternatingColdFitsRead)
    ->Name("BM_ReadFits24MPWindowCold")
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
// The window's road after 5 s without work in each process; arguments as above.
BENCHMARK(AlternatingColdFitsReadAfterIdle)
    ->Name("BM_ReadFits24MPWindowColdAfterIdle")
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// The first read in a fresh process; argument: threads.
BENCHMARK(BM_ReadFits24MPWindowColdFresh)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_PlaneToRecords24MP)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
