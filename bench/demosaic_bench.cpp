// Demosaicing of a 12-megapixel Bayer frame (4000 × 3000 dRGB16 pixels) by the
// bilinear, VNG, PPG and AHD interpolations, on one thread and on all cores. Each
// run starts from a fresh copy of the mosaic (the copy is not timed). Counters:
// "ns_per_pixel"; "speedup" = one-thread time / all-core time of the same method;
// for bilinear "ratio_opencv" = our time / OpenCV's one-thread bilinear Bayer
// conversion of the same mosaic (python3-opencv, a measuring aid only; the
// counter is missing when it is not installed).
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/demosaic.h"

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

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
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

// OpenCV's best one-thread time in milliseconds for its bilinear conversion of
// the same mosaic (rows of y, Bayer code by the phase of the top-left pixel), or
// a negative value without python3-opencv.
double OpenCvBilinearMs() {
    static const double ms = [] {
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
                                 "cv2.setNumThreads(1)\n"
                              << "w, h = " << kWidth << ", " << kHeight << "\n"
                              << "y, x = np.mgrid[0:h, 0:w].astype(np.int64)\n"
                                 "m = (8000 + 20 * x + 7 * y + (x * 7919 + y * 104729) % 997)"
                                 ".astype(np.uint16)\n"
                                 "best = 1e9\n"
                                 "for _ in range(7):\n"
                                 "    t0 = time.perf_counter()\n"
                              << "    cv2.cvtColor(m, cv2." << code << ")\n"
                              << "    best = min(best, time.perf_counter() - t0)\n"
                                 "print(best * 1e3)\n";
        const fs::path out = folder / "ms.txt";
        const std::string cmd =
            "/usr/bin/python3 " + script.string() + " > " + out.string() + " 2>/dev/null";
        double result = -1.0;
        if (std::system(cmd.c_str()) == 0) std::ifstream(out) >> result;
        fs::remove_all(folder);
        return result;
    }();
    return ms;
}

// Best time per method and thread count (0 = all cores), for the speed-up.
std::map<std::string, double>& Bests() {
    static std::map<std::string, double> bests;
    return bests;
}

void Run(benchmark::State& state, const char* name, void (*run)(BayerPhase, Arry&)) {
    const int32_t threads = int32_t(state.range(0));
    SetParallelThreads(threads);
    Arry mosaic;
    FillMosaic(mosaic);
    Arry image;
    image.Copy(mosaic, 0);
    const BayerPhase phase = BayerPhase::FromCode(kPhaseCode);
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.FirstPtr(), mosaic.FirstPtr(), size_t(kPixels) * sizeof(dRGB16));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        run(phase, image);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(image.FirstPtr());
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    SetParallelThreads(0);
    state.counters["threads"] = threads == 0 ? ParallelThreads() : threads;
    state.counters["ms_best"] = best * 1e3;
    state.counters["ns_per_pixel"] = best * 1e9 / double(kPixels);
    state.SetItemsProcessed(state.iterations() * kPixels);
    const std::string key = std::string(name) + (threads == 1 ? "/1" : "/all");
    Bests()[key] = best;
    if (threads != 1 && Bests().count(std::string(name) + "/1"))
        state.counters["speedup"] = Bests()[std::string(name) + "/1"] / best;
    if (run == DemosaicBilinear) {
        const double cv = OpenCvBilinearMs();
        if (cv > 0) {
            state.counters["ms_opencv_1thread"] = cv;
            state.counters["ratio_opencv"] = best * 1e3 / cv;
        }
    }
}

void DemosaicBilinear12MP(benchmark::State& s) {
    Run(s, "bilinear", DemosaicBilinear);
}
void DemosaicVNG12MP(benchmark::State& s) {
    Run(s, "VNG", DemosaicVNG);
}
void DemosaicPPG12MP(benchmark::State& s) {
    Run(s, "PPG", DemosaicPPG);
}
void DemosaicAHD12MP(benchmark::State& s) {
    Run(s, "AHD", DemosaicAHD);
}

} // namespace

// Argument: the number of threads, 1 or 0 for all cores.
BENCHMARK(DemosaicBilinear12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicVNG12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicPPG12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicAHD12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
