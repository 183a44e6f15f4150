// Registering a series of star fields: each FITS frame is read, its stars are
// detected, and every frame after the first is matched against the first one's
// stars by the automatic alignment's settings, on one thread and on all cores;
// against siril-cli's star registration of the same files with the same number
// of threads (Debian's siril, a measuring aid that the program never uses;
// installed by hand, not by the CI). The siril run is
//   siril-cli -d <folder> -s reg.ssf
// with reg.ssf:
//   requires 1.0.0
//   setcpu <threads>
//   link light -out=seq
//   cd seq
//   register light -norot -transf=similarity
// (-norot: the transformations are found and stored, no turned frames are
// written, which is what the alignment here does too). Frames, width and height
// default to 50 × 6000 × 4000 and can be reduced with the environment variables
// VELQUO_REG_FRAMES, VELQUO_REG_WIDTH, VELQUO_REG_HEIGHT; VELQUO_REG_STARS sets
// the stars per frame (default 2000). Counters: "ms_median" for the series (the
// median of the runs), "matched" frames, "ms_siril" (median of its runs),
// "peak_siril_MB" and "ratio_siril" = ours / siril (missing without siril-cli).
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/align/star_list.h"
#include "image/stack/align/star_match.h"

#include "bench/siril_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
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
    bool made = false;
};

struct Star {
    double x, y, amplitude;
};

// A frame of Gaussian stars (FWHM about 3 px) on a background of 1000 with
// uniform noise of about 23, the sky shifted by (dx, dy) and turned by `angle`
// about the centre.
Arry StarField(int32_t w, int32_t h, const std::vector<Star>& sky, double dx, double dy,
               double angle, uint32_t seed) {
    Arry a;
    MakePixelArray(a, w, h);
    std::vector<float> v(size_t(w) * size_t(h), 1000.0f);
    const double c = std::cos(angle), s = std::sin(angle), cx = w / 2.0, cy = h / 2.0;
    constexpr double kSigma = 1.3;
    for (const Star& star : sky) {
        const double x = c * (star.x - cx) - s * (star.y - cy) + cx + dx;
        const double y = s * (star.x - cx) + c * (star.y - cy) + cy + dy;
        const int32_t x0 = std::max(0, int32_t(x) - 6), x1 = std::min(w - 1, int32_t(x) + 6);
        const int32_t y0 = std::max(0, int32_t(y) - 6), y1 = std::min(h - 1, int32_t(y) + 6);
        for (int32_t j = y0; j <= y1; ++j)
            for (int32_t i = x0; i <= x1; ++i) {
                const double ex = i - x, ey = j - y;
                v[size_t(j) * size_t(w) + size_t(i)] +=
                    float(star.amplitude * std::exp(-(ex * ex + ey * ey) / (2 * kSigma * kSigma)));
            }
    }
    std::minstd_rand rng(seed);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            const float f = v[size_t(j) * size_t(w) + size_t(i)] + float(rng() % 80u) - 40.0f;
            const auto g = uint16_t(std::clamp(f, 0.0f, 65535.0f));
            *PixelAt(a, i, j) = MakeRGB16(g, g, g);
        }
    return a;
}

// The files, written once (not timed).
Series& TheSeries() {
    static Series s = [] {
        Series r;
        r.frames = EnvInt("VELQUO_REG_FRAMES", 50);
        r.width = EnvInt("VELQUO_REG_WIDTH", 6000);
        r.height = EnvInt("VELQUO_REG_HEIGHT", 4000);
        const int32_t stars = EnvInt("VELQUO_REG_STARS", 2000);
        r.folder = fs::temp_directory_path() / ("velquo_reg_bench_" + std::to_string(::getpid()));
        fs::create_directories(r.folder);
        // The frames are removed when the benchmark program ends.
        static const fs::path made = r.folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        std::mt19937 rng(51);
        std::uniform_real_distribution<double> ux(0, r.width), uy(0, r.height), u(0, 1);
        std::vector<Star> sky(static_cast<size_t>(stars));
        for (Star& star : sky)
            // Few bright stars, many faint ones.
            star = {ux(rng), uy(rng), 300.0 + 30000.0 * std::pow(u(rng), 4.0)};
        std::uniform_real_distribution<double> shift(-40, 40), turn(-0.01, 0.01);
        for (int32_t k = 1; k <= r.frames; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "light_%05d.fit", k);
            r.lights.push_back((r.folder / name).string());
            const bool first = k == 1;
            const Arry frame =
                StarField(r.width, r.height, sky, first ? 0 : shift(rng), first ? 0 : shift(rng),
                          first ? 0 : turn(rng), uint32_t(k));
            if (WriteFitsImage(r.lights.back(), frame, false, 1, nullptr, FitsWriteOptions{}))
                return r;
        }
        r.made = true;
        return r;
    }();
    return s;
}

// siril-cli's registration of the series with the threads.
bench::SirilRun Siril(const Series& s, int32_t threads) {
    return bench::RunSiril(s.folder, "reg.ssf", "register light -norot -transf=similarity",
                           threads);
}

void RegisterSeries(benchmark::State& state) {
    Series& s = TheSeries();
    if (!s.made) {
        state.SkipWithError("the frames could not be written");
        return;
    }
    const int32_t threads = state.range(0) == 0 ? ParallelThreads() : int32_t(state.range(0));
    SetParallelThreadsForTesting(threads);
    constexpr uint32_t kGreyWord = 1;
    std::vector<double> times;
    int32_t matched = 0, stars = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        AlignSettings settings = DefaultAlignSettings();
        StarList master(settings.stars);
        matched = 0;
        // As the alignment run reads its frames: grey ones stay samples, and
        // the next frame is read on another thread while this one is searched.
        const auto readAhead = [&](size_t k) {
            auto reader = std::make_unique<ImageFileIter>(nullptr, nullptr);
            reader->keepSamples = k > 0;
            ImageFileIter* r = reader.get();
            auto loaded = std::async(std::launch::async, [r, path = s.lights[k]] {
                return r->Load(path.c_str(), 0, true, 1);
            });
            return std::make_pair(std::move(reader), std::move(loaded));
        };
        auto next = readAhead(0);
        for (size_t k = 0; k < s.lights.size(); ++k) {
            const bool first = k == 0;
            const bool read = next.second.get();
            const std::unique_ptr<ImageFileIter> held = std::move(next.first);
            ImageFileIter& reader = *held;
            if (k + 1 < s.lights.size()) next = readAhead(k + 1);
            if (!read) {
                if (k + 1 < s.lights.size()) next.second.wait();
                state.SkipWithError(reader.ErrorText());
                return;
            }
            if (first) {
                stars = master.Detect(*reader.GetArray(), kGreyWord, nullptr, 0);
                continue;
            }
            settings.match = MatchResult{};
            StarList found(settings.stars);
            if (!FindAndMatchStars(found, reader, kGreyWord, settings, master)) ++matched;
        }
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3);
    }
    const double ms = bench::Median(times);
    SetParallelThreadsForTesting(0);
    state.counters["threads"] = threads;
    state.counters["frames"] = s.frames;
    state.counters["stars"] = stars;
    state.counters["matched"] = matched;
    state.counters["ms_median"] = ms;
    const bench::SirilRun siril = Siril(s, threads);
    if (siril.ms > 0) {
        state.counters["ms_siril"] = siril.ms;
        state.counters["ratio_siril"] = ms / siril.ms;
        state.counters["peak_siril_MB"] = siril.peakMB;
    }
}

} // namespace

BENCHMARK(RegisterSeries)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
