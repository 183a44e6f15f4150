// The walks over 24-bit pictures: a window reaching beyond the picture samples
// zero outside and mixes inside only with neighbours that exist; the in-place
// demosaicing gives every pixel of a three-level mosaic its three colours.
#include "image/geometry/dib_bayer.h"
#include "image/geometry/dib_window_iter.h"

#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A picture of w x h whose blue byte is 10 x column + 100 x row (green and red 0).
std::vector<uint8_t> Ramp(int32_t w, int32_t h) {
    std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bgr[(size_t(y) * size_t(w) + size_t(x)) * 3] = uint8_t(10 * x + 100 * y);
    return bgr;
}

TEST(DibWindowIterTest, AWindowBeyondThePictureSamplesZeroOutsideAndMixesInside) {
    const std::vector<uint8_t> picture = Ramp(3, 2);
    DibWindowIter it;
    it.Attach(picture.data(), 3, 2, 9);
    // From column -1 + 1/2 and row 0 + 1/4: three columns by three rows.
    it.SetWindow(-256 + 128, 64, 3, 3);
    std::vector<int32_t> blue;
    std::vector<bool> valid;
    while (it.Next()) {
        blue.push_back(it.Sample()[0]);
        valid.push_back(it.Valid());
    }
    // Row 0 mixes a quarter of row 1 in, each valid column half of the next;
    // row 1 has no row below it; the first column and row 2 lie outside.
    EXPECT_EQ(valid,
              (std::vector<bool>{false, true, true, false, true, true, false, false, false}));
    EXPECT_EQ(blue, (std::vector<int32_t>{0, 29, 39, 0, 105, 115, 0, 0, 0}));

    // The last column has no right neighbour: no mix across it.
    it.SetWindow(256 + 128, 0, 2, 1);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.Sample()[0], 15);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.Sample()[0], 20);
    EXPECT_FALSE(it.Next());
}

TEST(Dib24DecodeBayerTest, AMosaicOfThreeLevelsBecomesOneColour) {
    const int32_t w = 6, h = 4, matrix = 1; // "BG/GR"
    const BayerPhase phase = BayerPhase::FromCode(matrix);
    const uint8_t level[3] = {200, 120, 40}; // red, green, blue sites
    std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = level[phase.ColourAt(x, y)];
    ImageSettings settings;
    InitImageSettings(settings);
    settings.procFlags &= uint16_t(~kProcDebayerBalance);
    // The same pixels seen from column 1: the section's start shifts the phase.
    Arr2DIter walker;
    walker.InitRaw(reinterpret_cast<char*>(bgr.data()) + 3, w - 1, h, 3, int64_t(w) * 3);
    const ArrRect section{1, uint32_t(w - 1), 1, 0, uint32_t(h), 1};
    ASSERT_TRUE(Dib24DecodeBayer(walker, settings, matrix, &section));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 1; x < w; ++x) {
            const uint8_t* p = &bgr[(size_t(y) * w + size_t(x)) * 3];
            EXPECT_EQ(p[2], level[0]) << x << " " << y;
            EXPECT_EQ(p[1], level[1]) << x << " " << y;
            EXPECT_EQ(p[0], level[2]) << x << " " << y;
        }
    // Pixels of four bytes are refused.
    Arr2DIter wide;
    wide.InitRaw(reinterpret_cast<char*>(bgr.data()), 2, 2, 4, 8);
    EXPECT_FALSE(Dib24DecodeBayer(wide, settings, matrix, nullptr));
}

} // namespace
