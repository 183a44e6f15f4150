// The stripe profiles of the flattening: row and column means of the measured
// planes (pixels of too little weight or above the limit left out), a plane
// without a measurement taking the mean of the others, normalisation into
// factors and the application to the covered pixels only.
#include "image/calib/fits/stripe_profiles.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

namespace {

// 4 × 2 pixels: red 100 in row 0 and 200 in row 1, green 50 more; one pixel of
// row 0 too bright and one of row 1 without weight.
Arry Striped() {
    Arry a;
    MakePixelArray(a, 4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const auto v = uint16_t(100 * (y + 1));
            dRGB16 px = MakeRGB16(v, uint16_t(v + 50), 0);
            px.tag = 10;
            *PixelAt(a, x, y) = px;
        }
    PixelAt(a, 3, 0)->r = 60000;
    PixelAt(a, 2, 1)->tag = 0;
    return a;
}

TEST(StripeProfilesTest, RowOffsetsAreMeasuredAndApplied) {
    const Arry image = Striped();
    Arry frame;
    MakePixelArray(frame, 4, 2);
    ClearImagePixels(frame);
    StripeProfiles stripes;
    stripes.mask = 3;
    stripes.Init(4, 2);
    const uint8_t red[3] = {1, 0, 0};
    const StripeArea all{0, 0, 4, 2};
    stripes.Measure(image, frame, all, red, 1000, 5, nullptr,
                    [](uint16_t v, uint16_t d) { return double(int32_t(v) - d); });
    EXPECT_EQ(stripes.table[0][0].count[0], 3);
    EXPECT_EQ(stripes.table[0][1].count[0], 3);
    EXPECT_EQ(stripes.table[1][3].count[0], 1);
    stripes.Average(0, true);
    EXPECT_DOUBLE_EQ(stripes.table[0][0].sum[0], 100);
    EXPECT_DOUBLE_EQ(stripes.table[0][1].sum[0], 200);
    EXPECT_DOUBLE_EQ(stripes.MinOffset(0, red), 0);
    double e = 0;
    ASSERT_TRUE(stripes.Value(0, 1, 1, e)); // green not measured: the others' mean
    EXPECT_DOUBLE_EQ(e, 200);

    // Applied to the covered columns 1 … 2 only, in red and green.
    const uint8_t redGreen[3] = {1, 1, 0};
    stripes.Apply(0, frame, StripeArea{1, 0, 2, 2}, all, redGreen,
                  [](uint16_t v, double offset) { return uint16_t(v + offset); });
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const int32_t expected = x == 1 || x == 2 ? 100 * (y + 1) : 0;
            EXPECT_EQ(PixelAt(frame, x, y)->r, expected) << x << "," << y;
            EXPECT_EQ(PixelAt(frame, x, y)->g, expected) << x << "," << y;
            EXPECT_EQ(PixelAt(frame, x, y)->b, 0) << x << "," << y;
        }

    // As factors: each row over the mean of the rows.
    stripes.Normalize(0, red, false);
    EXPECT_DOUBLE_EQ(stripes.table[0][0].sum[0], 100.0 / 150);
    EXPECT_DOUBLE_EQ(stripes.table[0][1].sum[0], 200.0 / 150);
}

} // namespace
