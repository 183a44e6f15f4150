// The stacking kernels that split their rows over the threads give the same
// result on one thread and on several: star detection (hot-pixel filter and peak
// search), the accumulator's frame additions through the sampler and its
// normalisation and export.
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"
#include "image/stack/align/star_list.h"
#include "support/image/stack/star_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Puts the thread setting back to 0 when a test ends, also when a failed ASSERT leaves it early.
// Otherwise the last count set could carry over into later tests of the same process.
struct ThreadsGuard {
    ~ThreadsGuard() { SetParallelThreadsForTesting(0); }
};

// Builds a grey image from values stored row by row, with the same value in all three colours. The
// vector must hold at least w * h values, since the index is not checked.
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
    // 49 * 12007 = 588343 is still below the 630000 pixels, so the remainder never wraps and the
    // 50 places are distinct. Each lies 13 rows and 307 columns on from the one before, wrapping
    // at the row end.
    for (int32_t i = 0; i < 50; ++i) // hot pixels for the median filter
        pixels[size_t(i) * 12007 % pixels.size()] = 65000;
    const Arry image = FieldImage(pixels, 900, 700);
    // One limit is below the 400 given to AddRandom and one above it, so the cut to the permitted
    // number is compared too.
    for (int32_t maxStars : {50, 1000}) {
        StarList one, many;
        one.params.maxStars = many.params.maxStars = maxStars;
        one.params.hotPixelRadius = many.params.hotPixelRadius = 1;
        SetParallelThreadsForTesting(1);
        const int32_t n = one.Detect(image, 1, nullptr, 0);
        SetParallelThreadsForTesting(7);
        // Must hold before the loop, which indexes both lists up to n.
        ASSERT_EQ(many.Detect(image, 1, nullptr, 0), n);
        // Two lists that are equal because next to nothing was found would prove nothing.
        ASSERT_GT(n, 10);
        for (int32_t i = 0; i < n; ++i) {
            // Compared without a tolerance, because the way rows are split must not change even
            // the last bit.
            EXPECT_EQ(one[i].x, many[i].x) << i;
            EXPECT_EQ(one[i].y, many[i].y) << i;
            EXPECT_EQ(one[i].amplitude, many[i].amplitude) << i;
            EXPECT_EQ(one[i].fwhm, many[i].fwhm) << i;
        }
        // The stars measured again at their places, profile fits and quick walks.
        ChannelView view;
        ChannelOfValues(view, 900, 700, pixels.data());
        // ~4 is -5; the two values choose between the two ways of measuring named above.
        for (int32_t radius : {4, ~4}) {
            // Both copies start from the single-thread list, so the number of threads is the only
            // difference between the two measurements.
            StarList refitOne = one, refitMany = one;
            refitOne.params.peakFitRadius = refitMany.params.peakFitRadius = radius;
            SetParallelThreadsForTesting(1);
            const int32_t measured = refitOne.RefitProfiles(view, false);
            SetParallelThreadsForTesting(7);
            ASSERT_EQ(refitMany.RefitProfiles(view, false), measured);
            ASSERT_GT(measured, 10);
            // Runs over n and not over measured, so that a star left unmeasured would have to
            // agree as well.
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_EQ(refitOne[i].x, refitMany[i].x) << i;
                EXPECT_EQ(refitOne[i].y, refitMany[i].y) << i;
                EXPECT_EQ(refitOne[i].amplitude, refitMany[i].amplitude) << i;
                EXPECT_EQ(refitOne[i].fwhm, refitMany[i].fwhm) << i;
                EXPECT_EQ(refitOne[i].eccentricity, refitMany[i].eccentricity) << i;
            }
        }
    }
}

TEST(ParallelStackKernelsTest, NormalisedSumsAreTheSameOnManyThreads) {
    ThreadsGuard guard;
    // Runs a complete stack of three frames with the given number of threads and returns the
    // result as raw bytes. The 411 rows do not divide evenly by 5 (82 each, one left over), so
    // equal shares are impossible.
    auto stack = [](int32_t threads) {
        SetParallelThreadsForTesting(threads);
        ImageAccumulator acc;
        // ASSERT macros return without a value and so cannot stand in a lambda that returns one;
        // after a failure here the run goes on.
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
        // The bytes are copied out because result ends with the lambda. The product is formed in
        // 64 bits.
        return std::vector<char>(p, p + int64_t{result.Count()} * result.ElemSize());
    };
    EXPECT_TRUE(stack(1) == stack(5));
}

// Frames added through the sampler (sub-pixel shift, enlarging and reducing
// scale, rotation, a polynomial, drizzle, weights from the fourth word) leave the
// same sums, bit for bit, on one thread and on several.
TEST(ParallelStackKernelsTest, MappedFrameAdditionsAreTheSameOnManyThreads) {
    ThreadsGuard guard;
    struct Case {
        const char* name;
        double scale;
        float angle;
        bool polynomial;
        bool drizzle;
        int32_t weightShift;
    };
    const Case cases[] = {
        {"shift", 1, 0, false, false, 0},       {"enlarged", 1.7, 0, false, false, 0},
        {"reduced", 0.6, 0, false, false, 0},   {"rotated", 1, 0.3f, false, false, 0},
        {"polynomial", 1, 0, true, false, 0},   {"drizzle", 1, 0.1f, false, true, 0},
        {"weighted", 1, 0.2f, false, false, 8}, {"weighted shift", 1, 0, false, false, 8},
    };
    Arry frame;
    MakePixelArray(frame, 613, 411);
    // The fourth word, used as weight, runs from 1 to 5 and is never zero, so no pixel loses its
    // whole weight through it.
    for (int32_t y = 0; y < 411; ++y)
        for (int32_t x = 0; x < 613; ++x)
            *PixelAt(frame, x, y) = dRGB16{uint16_t(1000 + 37 * x), uint16_t(7 * x + 13 * y),
                                           uint16_t((x * y) % 60000), uint16_t(1 + (x + y) % 5)};
    for (const Case& k : cases) {
        auto stack = [&](int32_t threads) {
            SetParallelThreadsForTesting(threads);
            ImageAccumulator acc;
            // The scale may change the accumulator's size, which is why the sums are later
            // measured with Width() and Height() and not with 613 and 411.
            EXPECT_TRUE(acc.SetSize(613, 411, k.scale));
            // Both settings have to be in place before the first AddFrame, so that all three
            // frames are added in the same way.
            acc.drizzle = k.drizzle;
            acc.weightShift = k.weightShift;
            for (int32_t f = 0; f < 3; ++f) {
                ImageListEntry entry = GetNeutralImageListEntry();
                // In 1/256 pixel: x takes 77, 378 and 679, y takes -179, -82 and 15. None is a
                // multiple of 256, so each frame falls between pixels.
                entry.shiftX = float(77 + 301 * f);
                entry.shiftY = float(-179 + 97 * f);
                entry.angle = k.angle * float(f + 1);
                if (k.polynomial) {
                    // Laid over the neutral entry: coefficients not named here keep its values.
                    entry.trans.order = 2;
                    entry.trans.cx[1] = 1.0001;
                    entry.trans.cx[3] = 1e-6;
                    entry.trans.cy[2] = 0.9998;
                    entry.trans.cy[4] = -2e-6;
                }
                Arry copy;
                // Each addition gets its own copy, so nothing done to the pixels while reading can
                // reach later frames or the second run.
                copy.Copy(frame, 4);
                ImageFileIter reader(copy);
                EXPECT_TRUE(acc.AddFrame(reader, entry)) << k.name;
            }
            std::vector<char> out;
            const auto keep = [&out](const void* p, size_t bytes) {
                const auto* c = static_cast<const char*>(p);
                out.insert(out.end(), c, c + bytes);
            };
            // Sums() points into acc, which ends with the lambda, so the bytes must be taken
            // before returning.
            keep(acc.Sums(), sizeof(HiRes) * size_t(acc.Width()) * size_t(acc.Height()));
            // The buffer can be null; where it exists, its contents are compared along with the
            // sums.
            if (acc.DrizzleBuffer())
                keep(acc.DrizzleBuffer(),
                     sizeof(HiResWeighted) * size_t(acc.Width()) * size_t(acc.Height()));
            return out;
        };
        const std::vector<char> one = stack(1);
        EXPECT_TRUE(one == stack(5)) << k.name;
        // Two runs that added nothing would also be equal, so at least one byte must differ from
        // zero.
        EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](char c) { return c != 0; })) << k.name;
    }
}

} // namespace
