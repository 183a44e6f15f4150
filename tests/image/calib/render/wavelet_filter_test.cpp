// Tests of the wavelet noise filter: flat images stay, isolated noise is
// removed by a large threshold and kept by a tiny one, small images stay inside
// their data, and oversized images are refused unchanged.
#include "image/calib/render/wavelet_filter.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The channels get v, v / 2 and v / 4, so a filter that mixed them up or treated them alike would
// be noticed.
Arry Flat(int w, int h, uint16_t v) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(v, uint16_t(v / 2), uint16_t(v / 4));
    return a;
}

// Returns the filter's own answer: null on success, otherwise the message. The second argument is
// false for pixel arrays and true for bitmap bytes.
const char* Filter(Arry& a, int32_t threshold) {
    Arr2DIter it;
    it.Init(&a);
    return WaveletFilter(it, false, threshold);
}

TEST(WaveletFilterTest, UniformImageStaysApartFromRounding) {
    for (int32_t threshold : {256, 255 * 256}) {
        Arry a = Flat(40, 23, 40000);
        ASSERT_EQ(Filter(a, threshold), nullptr);
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 40; ++x) {
                const dRGB16 p = *PixelAt(a, x, y);
                ASSERT_LE(std::abs(p.r - 40000), 1) << x << "," << y;
                ASSERT_LE(std::abs(p.g - 20000), 1);
                ASSERT_LE(std::abs(p.b - 10000), 1);
            }
        }
    }
}

TEST(WaveletFilterTest, LargeThresholdRemovesAnIsolatedSpike) {
    Arry a = Flat(64, 64, 10000);
    PixelAt(a, 30, 30)->r = 20000;
    // The threshold of 65280 lies far above the spike's height of 10000. Less than 200 of it, 2
    // percent, may remain, and the lower bound allows a rounding error of 1 below the background.
    ASSERT_EQ(Filter(a, 255 * 256), nullptr);
    EXPECT_LT(PixelAt(a, 30, 30)->r, 10200);
    EXPECT_GE(PixelAt(a, 30, 30)->r, 9999);

    Arry kept = Flat(64, 64, 10000);
    PixelAt(kept, 30, 30)->r = 20000;
    ASSERT_EQ(Filter(kept, 1), nullptr);
    EXPECT_GE(PixelAt(kept, 30, 30)->r, 19990);
    EXPECT_LE(std::abs(PixelAt(kept, 0, 0)->r - 10000), 1);
}

TEST(WaveletFilterTest, SmallImagesAndBitmapBytes) {
    // These sizes include a single pixel, a single row and a width of 2. The last pixel is checked
    // because it lies at both far edges.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{2, 17}, std::pair{17, 1}}) {
        Arry a = Flat(w, h, 30000);
        ASSERT_EQ(Filter(a, 100 * 256), nullptr);
        EXPECT_LE(std::abs(PixelAt(a, w - 1, h - 1)->r - 30000), 1) << w << "x" << h;
    }
    auto dib = Dib::Create(5, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 15; ++i)
            dib->Row(y)[i] = char(i % 3 == 0 ? 200 : 50);
    Arr2DIter it;
    it.AttachDib(dib->Bits(), 5, 4, 24);
    ASSERT_EQ(WaveletFilter(it, true, 10 * 256), nullptr);
    EXPECT_LE(std::abs(int(uint8_t(dib->Row(2)[3])) - 200), 1); // blue
    EXPECT_LE(std::abs(int(uint8_t(dib->Row(2)[5])) - 50), 1);  // red
}

TEST(WaveletFilterTest, OversizedImageIsRefusedUntouched) {
    char pixel[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Arr2DIter it;
    // The iterator claims 65536 × 5461 pixels but only 8 bytes stand behind it. The size must
    // therefore be refused before the first pixel is touched.
    it.InitRaw(pixel, 0x10000, 0x1555, 0, 0);
    EXPECT_STREQ(WaveletFilter(it, false, 256),
                 "Nicht genug Speicher für Wavelet-Filter verfügbar!");
    EXPECT_EQ(pixel[0], 1);
}

} // namespace
