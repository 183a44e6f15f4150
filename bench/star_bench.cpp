// Star detection on a 12-megapixel frame (4000 × 3000) holding about 2000 stars,
// and the triangle matching of 500 stars against 500 (a turned, shifted copy with
// stars missing and added). Counters: "stars" found or paired. The detection's
// argument: threads (1, or 0 for all cores).
#include "image/stack/align/align_settings.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/align/star_list.h"
#include "image/stack/align/star_match.h"

#include "core/arrays/arry_parallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Times the finding of stars in one frame and the pairing of two star lists, on inputs drawn from
// fixed seeds so that runs can be compared. Detection works on a rendered 16-bit frame handed over
// row by row through a view; matching skips the pixels and starts from coordinates put directly
// into two lists. Both build their input before the timed loop and read their counter after it.
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// Gaussian stars of width 2 on a background of 1000 with noise of 20, fixed seed.
std::vector<uint16_t> StarFrame(int32_t stars) {
    std::vector<double> v(size_t(kWidth) * kHeight, 1000.0);
    std::mt19937 rng(42);
    // The margin of 10 keeps the 21 × 21 patch drawn below inside the frame: cx stays under 3990,
    // so the last column is at most 3989 + 10 = 3999.
    std::uniform_real_distribution<double> ux(10, kWidth - 10), uy(10, kHeight - 10),
        ua(3000, 40000);
    for (int32_t i = 0; i < stars; ++i) {
        const double cx = ux(rng), cy = uy(rng), a = ua(rng);
        for (int32_t y = int32_t(cy) - 10; y <= int32_t(cy) + 10; ++y)
            for (int32_t x = int32_t(cx) - 10; x <= int32_t(cx) + 10; ++x) {
                const double dx = (x - cx) / 2.0, dy = (y - cy) / 2.0;
                v[size_t(y) * kWidth + size_t(x)] += a * std::exp(-(dx * dx + dy * dy));
            }
    }
    std::normal_distribution<double> noise(0.0, 20.0);
    std::vector<uint16_t> out(v.size());
    // Rounds to the nearest integer, and clamps before the cast because overlapping stars can pass
    // 65535 (40000 + 40000 + 1000), which uint16_t cannot hold.
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = uint16_t(std::clamp(std::floor(v[i] + noise(rng) + 0.5), 0.0, 65535.0));
    return out;
}

void StarDetect4000x3000(benchmark::State& state) {
    SetParallelThreadsForTesting(int32_t(state.range(0))); // 1, or 0 for all cores
    const std::vector<uint16_t> frame = StarFrame(2000);
    ChannelView view;
    view.AssignRows(kWidth, kHeight,
                    [&](int32_t y) { return frame.data() + size_t(y) * size_t(kWidth); });
    StarList list;
    list.params.maxStars = 3000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.DetectInChannel(view, 0));
    }
    state.counters["stars"] = list.Count();
    // The thread setting outlives this function, so it goes back to all cores for the benchmarks
    // that run next.
    SetParallelThreadsForTesting(0);
}
BENCHMARK(StarDetect4000x3000)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

StarList PointList(const std::vector<double>& xy, const std::vector<double>& amp) {
    StarList list;
    list.Adopt(std::vector<StarRecord>(amp.size()), int32_t(amp.size()));
    StarRecord* s = list.stars.data();
    for (size_t i = 0; i < amp.size(); ++i) {
        s[i].x = xy[2 * i];
        s[i].y = xy[2 * i + 1];
        s[i].amplitude = amp[i];
        // Negated, so that ascending keys run from bright to faint: 0.9 gives -0.9, which comes
        // before the -0.1 of 0.1.
        s[i].key = -amp[i];
    }
    SortStars(list.stars.data(), list.Count());
    list.RecomputeBoundingBox();
    return list;
}

void StarMatch500x500(benchmark::State& state) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> ux(-2000, 2000), uy(-1500, 1500), ua(0.01, 1.0);
    std::vector<double> a, b, ampA, ampB;
    const double c = std::cos(0.3), s = std::sin(0.3);
    for (int32_t i = 0; i < 500; ++i) {
        const double x = ux(rng), y = uy(rng), m = ua(rng);
        a.insert(a.end(), {x, y});
        ampA.push_back(m);
        // Drops 50 of the 500, so 450 true partners remain and the loop below adds 50 strangers.
        if (i % 10 == 0) continue; // missing in the image
        b.insert(b.end(), {c * x - s * y + 40.0, s * x + c * y - 25.0});
        ampB.push_back(m);
    }
    while (ampB.size() < 500) { // stars the master does not show
        b.insert(b.end(), {ux(rng), uy(rng)});
        ampB.push_back(ua(rng));
    }
    const StarList master = PointList(a, ampA);
    StarList image = PointList(b, ampB);
    int32_t paired = 0;
    for (auto _ : state) {
        // New settings in each round, since the match leaves its result in them.
        AlignSettings settings;
        settings.scaleMode = kScaleIsotropic;
        benchmark::DoNotOptimize(image.MatchTo(master, settings));
        paired = settings.match.trans.N_ok;
    }
    state.counters["stars"] = paired;
}
BENCHMARK(StarMatch500x500)->Unit(benchmark::kMillisecond);

} // namespace
