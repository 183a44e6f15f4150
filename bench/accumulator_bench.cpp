// Adding ten 12-megapixel frames (4000 × 3000) into the sum image, with a
// sub-pixel shift through the frame sampler and with a whole-pixel shift, each
// against a plain loop that adds the same frames with the same arithmetic and
// none of the bookkeeping ("ratio" = operation / reference). Argument: threads of
// the accumulator (1, or 0 for all cores); the reference runs on one.
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kFrames = 10;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

void FillFrame(Arry& frame) {
    MakePixelArray(frame, kWidth, kHeight);
    auto* px = reinterpret_cast<dRGB16*>(frame.FirstPtr());
    for (int64_t i = 0; i < kPixels; ++i) {
        const auto v = static_cast<uint16_t>(1000 + (i * 7919) % 60000);
        px[i] = MakeRGB16(v, uint16_t(v / 2), uint16_t(v / 3));
    }
}

// Reference: the bilinear sample at fractions (fx, fy) of every pixel added into
// sums of the same layout.
void PlainBilinearAdd(const Arry& frame, std::vector<HiRes>& sums, int32_t fx, int32_t fy) {
    const auto* in = reinterpret_cast<const dRGB16*>(frame.FirstPtr());
    for (int32_t y = 0; y + 1 < kHeight; ++y) {
        const dRGB16* row = in + int64_t{y} * kWidth;
        const dRGB16* next = row + kWidth;
        HiRes* out = sums.data() + int64_t{y} * kWidth;
        for (int32_t x = 0; x + 1 < kWidth; ++x) {
            const auto mix = [&](uint16_t dRGB16::*c) {
                const int64_t p00 = row[x].*c, p10 = row[x + 1].*c;
                const int64_t p01 = next[x].*c, p11 = next[x + 1].*c;
                return uint32_t((p00 * 65536 + (p10 - p00) * fx * 256 +
                                 fy * ((p01 - p00) * 256 + fx * (p11 + p00 - p10 - p01))) >>
                                16);
            };
            out[x].r += mix(&dRGB16::r);
            out[x].g += mix(&dRGB16::g);
            out[x].b += mix(&dRGB16::b);
            ++out[x].count;
        }
    }
    benchmark::DoNotOptimize(sums.data());
}

void PlainAdd(const Arry& frame, std::vector<HiRes>& sums) {
    const auto* in = reinterpret_cast<const dRGB16*>(frame.FirstPtr());
    for (int64_t i = 0; i < kPixels; ++i) {
        sums[i].r += in[i].r;
        sums[i].g += in[i].g;
        sums[i].b += in[i].b;
        ++sums[i].count;
    }
    benchmark::DoNotOptimize(sums.data());
}

void AddFrames(benchmark::State& state, float shiftX, float shiftY) {
    Arry frame;
    FillFrame(frame);
    ImageAccumulator acc;
    acc.SetSizeUnscaled(kWidth, kHeight);
    std::vector<HiRes> reference(static_cast<size_t>(kPixels));
    ImageListEntry entry = GetNeutralImageListEntry();
    entry.shiftX = shiftX;
    entry.shiftY = shiftY;
    const bool whole = entry.IsWholePixelShift();
    SetParallelThreadsForTesting(int32_t(state.range(0)));
    bench::RunAgainstReference(
        state, kPixels * kFrames,
        [&] {
            acc.Clear(false);
            for (int32_t k = 0; k < kFrames; ++k) {
                ImageFileIter reader(frame);
                acc.AddFrame(reader, entry);
            }
            benchmark::DoNotOptimize(acc.Sums());
        },
        [&] {
            for (int32_t k = 0; k < kFrames; ++k) {
                if (whole)
                    PlainAdd(frame, reference);
                else
                    PlainBilinearAdd(frame, reference, 77, 179);
            }
        });
    SetParallelThreadsForTesting(0);
}

void AccumulateTenFramesSubPixel(benchmark::State& state) {
    AddFrames(state, 77.0f, 179.0f);
}
BENCHMARK(AccumulateTenFramesSubPixel)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void AccumulateTenFramesWholePixel(benchmark::State& state) {
    AddFrames(state, 512.0f, -256.0f);
}
BENCHMARK(AccumulateTenFramesWholePixel)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
