// Demosaicing of a 24-megapixel Bayer frame (6000 × 4000 dRGB16 pixels) by the
// bilinear, VNG, PPG and AHD interpolations, on one thread and on all cores. Each
// run starts from a fresh copy of the mosaic (the copy is not timed). Counters:
// "ms_median" (the median of the runs), "ns_per_pixel"; "speedup" = one-thread
// median / all-core median of the same method; for bilinear "ratio_opencv" = our
// median / the median of OpenCV's bilinear Bayer conversion of the same mosaic
// on as many threads, writing into an output it was given beforehand (for the
// in-place row each of its calls follows an untimed 192 MB copy, as ours do)
// (python3-opencv, a measuring aid only; the counter is missing when it is not
// installed). OpenCV reads 2 and writes 6 bytes a pixel. Bilinear runs twice: in
// place on the 8-byte pixels (read and written once each, 16 bytes a pixel), and
// from the mosaic kept as 16-bit samples by rows into an existing pixel array
// (2 read, 8 written past the caches), the same work as OpenCV's.
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/render/demosaic.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;
constexpr int32_t kPhaseCode = 2;

// The sample of the scene at (x, y): a smooth gradient with fine detail.
uint16_t Sample(int32_t x, int32_t y) {
    return static_cast<uint16_t>(8000 + 20 * x + 7 * y + ((x * 7919 + y * 104729) % 997));
}

// The scene as a mosaic, written through the array's own addressing of (x, y)
// (the engine keeps y contiguous, so x steps by a whole column).
void FillMosaic(Arry& frame) {
    DimSpec spec;
    spec.Set2(kWidth, kHeight);
    frame.ConstructDims(kArryDouble, spec);
    const BayerPhase phase = BayerPhase::FromCode(kPhaseCode);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            dRGB16 p = MakeRGB16(0, 0, 0);
            p.Word(phase.ColourAt(x, y)) = Sample(x, y);
            std::memcpy(frame.Array2DElementPtr(x, y), &p, sizeof p);
        }
    }
}

// The median in milliseconds of OpenCV's bilinear conversion of the same mosaic
// (rows of y, Bayer code by the phase of the top-left pixel) on `threads`
// threads into an existing output, or a negative value without python3-opencv.
// Measured anew right after each of our rows, so that both see the same load.
// With `copyFirst` each call follows an untimed copy of 192 MB, as each of our
// in-place runs follows the copy of the mosaic it works on: both then start
// with caches full of other data and a pool that has slept.
double OpenCvBilinearMs(int32_t threads, bool copyFirst) {
    return [threads, copyFirst] {
        namespace fs = std::filesystem;
        const fs::path folder =
            fs::temp_directory_path() / ("velquo_demosaic_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const BayerPhase phase = BayerPhase::FromCode(kPhaseCode);
        const char* code = "";
        // OpenCV names the pattern by the second row's second and third pixels.
        const int32_t c11 = phase.ColourAt(1, 1);
        const int32_t c21 = phase.ColourAt(2, 1);
        if (c11 == kBayerBlue) code = "COLOR_BayerBG2BGR";
        if (c11 == kBayerRed) code = "COLOR_BayerRG2BGR";
        if (c11 == kBayerGreen)
            code = c21 == kBayerBlue ? "COLOR_BayerGB2BGR" : "COLOR_BayerGR2BGR";
        const fs::path script = folder / "opencv.py";
        std::ofstream(script) << "import time\nimport numpy as np\nimport cv2\n"
                              << "cv2.setNumThreads(" << threads << ")\n"
                              << "w, h = " << kWidth << ", " << kHeight << "\n"
                              << "y, x = np.mgrid[0:h, 0:w].astype(np.int64)\n"
                                 "m = (8000 + 20 * x + 7 * y + (x * 7919 + y * 104729) % 997)"
                                 ".astype(np.uint16)\n"
                                 "out = np.empty((h, w, 3), np.uint16)\n"
                              << (copyFirst ? "copy_from = np.ones(h * w * 4, np.uint16)\n"
                                              "copy_to = np.empty_like(copy_from)\n"
                                            : "")
                              << "times = []\n"
                                 "for _ in range(9):\n"
                              << (copyFirst ? "    np.copyto(copy_to, copy_from)\n" : "")
                              << "    t0 = time.perf_counter()\n"
                              << "    cv2.cvtColor(m, cv2." << code << ", dst=out)\n"
                              << "    times.append(time.perf_counter() - t0)\n"
                                 "print(sorted(times)[len(times) // 2] * 1e3)\n";
        const fs::path out = folder / "ms.txt";
        const std::string cmd =
            "/usr/bin/python3 " + script.string() + " > " + out.string() + " 2>/dev/null";
        double result = -1.0;
        if (std::system(cmd.c_str()) == 0) std::ifstream(out) >> result;
        fs::remove_all(folder);
        return result;
    }();
}

// Median time per method and thread count (0 = all cores), for the speed-up.
std::map<std::string, double>& Medians() {
    static std::map<std::string, double> medians;
    return medians;
}

// How a row is compared with OpenCV's bilinear conversion on as many threads.
enum class Peer { kNone, kBackToBack, kAfterCopy };

// Times `step` (which works on `image`) after `reset` each time, and sets the
// counters; the peer's calls follow each other or each follow a copy as ours do.
template <typename Reset, typename Step>
void Time(benchmark::State& state, const std::string& name, Peer peer, Arry& image,
          const Reset& reset, const Step& step) {
    const int32_t threads = int32_t(state.range(0));
    SetParallelThreadsForTesting(threads);
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(image.FirstPtr());
        times.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    const int32_t used = threads == 0 ? ParallelThreads() : threads;
    SetParallelThreadsForTesting(0);
    const double median = bench::Median(times);
    state.counters["threads"] = used;
    state.counters["ms_median"] = median * 1e3;
    state.counters["ns_per_pixel"] = median * 1e9 / double(kPixels);
    state.SetItemsProcessed(state.iterations() * kPixels);
    const std::string key = name + (threads == 1 ? "/1" : "/all");
    Medians()[key] = median;
    if (threads != 1 && Medians().count(name + "/1"))
        state.counters["speedup"] = Medians()[name + "/1"] / median;
    if (peer != Peer::kNone) {
        const double cv = OpenCvBilinearMs(used, peer == Peer::kAfterCopy);
        if (cv > 0) {
            state.counters["ms_opencv"] = cv;
            state.counters["ratio_opencv"] = median * 1e3 / cv;
        }
    }
}

void Run(benchmark::State& state, const char* name, void (*run)(BayerPhase, Arry&)) {
    Arry mosaic;
    FillMosaic(mosaic);
    Arry image;
    image.Copy(mosaic, 0);
    const BayerPhase phase = BayerPhase::FromCode(kPhaseCode);
    Time(
        state, name, run == DemosaicBilinear ? Peer::kAfterCopy : Peer::kNone, image,
        [&] { std::memcpy(image.FirstPtr(), mosaic.FirstPtr(), size_t(kPixels) * sizeof(dRGB16)); },
        [&] { run(phase, image); });
}

// The mosaic kept as 16-bit samples by rows (as a reader keeps a frame) into a
// pixel array that exists already: the work OpenCV's row is given.
void FromSamples(benchmark::State& state, const char* name,
                 bool (*run)(const uint16_t*, int64_t, BayerPhase, Arry&)) {
    std::vector<uint16_t> rows(static_cast<size_t>(kPixels));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            rows[size_t(y) * kWidth + size_t(x)] = Sample(x, y);
    Arry image;
    FillMosaic(image);
    const BayerPhase phase = BayerPhase::FromCode(kPhaseCode);
    Time(
        state, name, Peer::kBackToBack, image, [] {},
        [&] { run(rows.data(), kWidth, phase, image); });
}

void DemosaicBilinearFromSamples24MP(benchmark::State& state) {
    FromSamples(state, "bilinear from samples", DemosaicBilinearSamples);
}
// The stack's decoding of a frame kept as samples (the row decoder's means).
void DemosaicPairMeansFromSamples24MP(benchmark::State& state) {
    FromSamples(state, "pair means from samples", DemosaicPairMeansSamples);
}

void DemosaicBilinear24MP(benchmark::State& s) {
    Run(s, "bilinear", DemosaicBilinear);
}
void DemosaicVNG24MP(benchmark::State& s) {
    Run(s, "VNG", DemosaicVNG);
}
void DemosaicPPG24MP(benchmark::State& s) {
    Run(s, "PPG", DemosaicPPG);
}
void DemosaicAHD24MP(benchmark::State& s) {
    Run(s, "AHD", DemosaicAHD);
}

} // namespace

// Argument: the number of threads, 1 or 0 for all cores.
BENCHMARK(DemosaicBilinear24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicBilinearFromSamples24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DemosaicPairMeansFromSamples24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DemosaicVNG24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicPPG24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicAHD24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
