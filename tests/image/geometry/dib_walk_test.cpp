// The in-place demosaicing of 24-bit pictures gives every pixel of a
// three-level mosaic its three colours.
#include "image/geometry/dib_bayer.h"

#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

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
