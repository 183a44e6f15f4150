// The stacking kernels that split their rows over the threads give the same
// result on one thread and on several: star detection (hot-pixel filter and peak
// search) and the accumulator's normalisation and export.
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/stack/image_accumulator.h"
#include "image/stack/image_list.h"
#include "image/stack/star_list.h"
#include "star_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ThreadsGuard {
    ~ThreadsGuard() { SetParallelThreads(0); }
};

Arry FieldImage(const std::vector<uint16_t>& pixels, int32_t w, int32_t h) {
    Arry image;
    MakePixelArray(image, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = pixels[size_t(y) * size_t(w) + size_t(x)];
            *PixelAt(image, x, y) = MakeRGB16(v, v, v);
        }
    return image;
}

TEST(ParallelStackKernelsTest, StarDetectionKeepsTheSameStarsOnManyThreads) {
    ThreadsGuard guard;
    StarField field(900, 700, 1500.0);
    field.AddRandom(400, 3, 800.0, 30000.0, 12.0);
    std::vector<uint16_t> pixels = field.Pixels(30.0);
    for (int32_t i = 0; i < 50; ++i) // hot pixels for the median filter
        pixels[size_t(i) * 12007 % pixels.size()] = 65000;
    const Arry image = FieldImage(pixels, 900, 700);
    for (int32_t maxStars : {50, 1000}) {
        StarList one, many;
        one.params.maxStars = many.params.maxStars = maxStars;
        one.params.hotPixelRadius = many.params.hotPixelRadius = 1;
        SetParallelThreads(1);
        const int32_t n = one.Detect(image, 1, nullptr, 0);
        SetParallelThreads(7);
        ASSERT_EQ(many.Detect(image, 1, nullptr, 0), n);
        ASSERT_GT(n, 10);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(one[i].x, many[i].x) << i;
            EXPECT_EQ(one[i].y, many[i].y) << i;
            EXPECT_EQ(one[i].amplitude, many[i].amplitude) << i;
            EXPECT_EQ(one[i].fwhm, many[i].fwhm) << i;
        }
    }
}

TEST(ParallelStackKernelsTest, NormalisedSumsAreTheSameOnManyThreads) {
    ThreadsGuard guard;
    auto stack = [](int32_t threads) {
        SetParallelThreads(threads);
        ImageAccumulator acc;
        EXPECT_TRUE(acc.SetSizeUnscaled(613, 411));
        const ImageListEntry neutral = GetNeutralImageListEntry();
        for (uint16_t k = 1; k <= 3; ++k) {
            Arry frame;
            MakePixelArray(frame, 613, 411);
            for (int32_t y = 0; y < 411; ++y)
                for (int32_t x = 0; x < 613; ++x)
                    *PixelAt(frame, x, y) = MakeRGB16(uint16_t(1000 * k + x), uint16_t(7 * x + y),
                                                      uint16_t((x * y * k) % 60000));
            ImageFileIter reader(frame);
            EXPECT_TRUE(acc.AddFrame(reader, neutral));
        }
        Arry result;
        acc.GetResult(0, 1, result);
        const auto* p = static_cast<const char*>(result.FirstPtr());
        return std::vector<char>(p, p + int64_t{result.Count()} * result.ElemSize());
    };
    EXPECT_TRUE(stack(1) == stack(5));
}

} // namespace
