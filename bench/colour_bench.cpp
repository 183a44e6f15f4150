// The channel operations on a 2048 x 2048 image of packed 8-bit colours (what a
// channel loop does once per channel), each against a plain C++ loop; the counter
// "ratio" is operation time / loop time.
#include "cmdlang/builtins/colour_functions.h"
#include "core/arrays/arry.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kSide = 2048;
constexpr int32_t kPixels = kSide * kSide;

void FillColours(Arry& image) {
    const int32_t sizes[2] = {kSide, kSide};
    image.ConstructN(kArryDouble, 2, sizes);
    double* p = reinterpret_cast<double*>(image.FirstPtr());
    for (int32_t i = 0; i < kPixels; ++i)
        p[i] = double(i & 0x00FFFFFF);
}

// The green channel read out of a copy of the image (as a channel loop loads it).
void GetChannelBench(benchmark::State& state) {
    Arry image(kArryDouble);
    FillColours(image);
    Arry channel(kArryDouble);
    const double* source = reinterpret_cast<const double*>(image.FirstPtr());
    bench::RunAgainstReference(
        state, kPixels,
        [&] {
            channel.CopyConstruct(image, kArryDouble, 0);
            ColorGetChannel8(channel, 1);
        },
        [&] {
            // Fresh memory as the copy gets: its page faults cost more than the loop.
            std::vector<double> out(kPixels);
            for (int32_t i = 0; i < kPixels; ++i)
                out[size_t(i)] = double((int32_t(source[i]) >> 8) & 0xFF);
            benchmark::DoNotOptimize(out.data());
        });
}
BENCHMARK(GetChannelBench)->Unit(benchmark::kMillisecond)->Iterations(5);

// The green channel written back into the image.
void SetChannelBench(benchmark::State& state) {
    Arry image(kArryDouble);
    FillColours(image);
    Arry channel(kArryDouble);
    channel.CopyConstruct(image, kArryDouble, 0);
    ColorGetChannel8(channel, 1);
    std::vector<double> reference(kPixels);
    const double* values = reinterpret_cast<const double*>(channel.FirstPtr());
    bench::RunAgainstReference(
        state, kPixels, [&] { ColorSetChannel8(image, channel, 1); },
        [&] {
            for (int32_t i = 0; i < kPixels; ++i) {
                const double v = values[i];
                const uint32_t byte = v < 0 ? 0 : (v > 255 ? 255 : uint32_t(v));
                const uint32_t c = uint32_t(int32_t(reference[size_t(i)])) & ~0xFF00u;
                reference[size_t(i)] = double(int32_t(c | (byte << 8)));
            }
            benchmark::DoNotOptimize(reference.data());
        });
}
BENCHMARK(SetChannelBench)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
