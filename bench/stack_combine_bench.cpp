// Sigma-clipped stacking of aligned frames: 50 frames of 24 megapixels (6000 ×
// 4000, one channel) with three clipping passes, the frames made on the fly by a
// source that holds none of them, so the counters show what the combination
// itself keeps: "band_MB" the running state of one band, "peak_MB" the process's
// peak resident size. Arguments: frames, megapixels, threads (0 = all cores).
#include "image/stack/stack_combine.h"

#include "core/arrays/arry_parallel.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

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
    SetParallelThreads(int32_t(state.range(2)));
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
    SetParallelThreads(0);
    // Moments (32 bytes), limits (16) and the frame's band (4) per value.
    const double bandValues = double(std::min<int64_t>(h, (int64_t(4) << 20) / w)) * w;
    state.counters["band_MB"] = bandValues * 52.0 / 1048576.0;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["rejected"] = double(rejected);
    state.SetItemsProcessed(state.iterations() * int64_t(frames) * w * h);
}
BENCHMARK(BM_SigmaClippedStack)
    ->Args({50, 2, 0})
    ->Args({50, 24, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
