// Dark subtraction and flat division of a 24-megapixel frame (6000 × 4000 dRGB16
// pixels) through the correcting pixel iterator's row correction, against a plain loop over the
// same contiguous pixels with the same formula. Counters: "ns_per_element" of the
// iterator and "ratio" = iterator time / reference time. Argument: threads (1, or
// 0 for all cores).
#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/correction/corr_iter.h"

#include "bench/reference_ratio.h"

#include "core/arrays/arry_parallel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

void FillFrame(Arry& frame, uint16_t base, uint16_t spread) {
    DimSpec spec;
    spec.Set2(kWidth, kHeight);
    frame.ConstructDims(kArryDouble, spec);
    auto* px = reinterpret_cast<dRGB16*>(frame.FirstPtr());
    const int64_t n = int64_t{kWidth} * kHeight;
    for (int64_t i = 0; i < n; ++i) {
        const auto v = static_cast<uint16_t>(base + (i * 7919) % spread);
        px[i] = MakeRGB16(v, v, v);
    }
}

void CorrIterDarkAndFlat(benchmark::State& state) {
    SetParallelThreadsForTesting(int32_t(state.range(0))); // 1, or 0 for all cores
    Arry image;
    Arry dark;
    Arry flat;
    FillFrame(image, 20000, 30000);
    FillFrame(dark, 100, 400);
    FillFrame(flat, 30000, 20000);
    std::vector<float> table(kFlatTableSize);
    BuildFlatTable(flat, 0, table.data());
    CorrIter it;
    it.SetDark(&dark, nullptr);
    it.SetFlat(&flat, nullptr);
    it.SetFlatTable(table.data());

    const int64_t n = int64_t{kWidth} * kHeight;
    std::vector<dRGB16> plain(static_cast<size_t>(n));
    std::memcpy(plain.data(), image.FirstPtr(), static_cast<size_t>(n) * sizeof(dRGB16));
    const auto* darkPx = reinterpret_cast<const dRGB16*>(dark.FirstPtr());
    const auto* flatPx = reinterpret_cast<const dRGB16*>(flat.FirstPtr());

    bench::RunAgainstReference(
        state, n,
        [&] {
            it.SetMode(3);
            it.dark.Rewind();
            it.flat.Rewind();
            it.CorrectImage(image, nullptr);
            benchmark::DoNotOptimize(image.FirstPtr());
        },
        [&] {
            for (int64_t i = 0; i < n; ++i) {
                dRGB16& p = plain[static_cast<size_t>(i)];
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v =
                        static_cast<int32_t>(static_cast<float>(p.Word(c) - darkPx[i].Word(c)) *
                                             table[flatPx[i].Word(c)]);
                    p.Word(c) = static_cast<uint16_t>(v < 0 ? 0 : v);
                }
            }
            benchmark::DoNotOptimize(plain.data());
        });
    SetParallelThreadsForTesting(0);
}
BENCHMARK(CorrIterDarkAndFlat)
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
