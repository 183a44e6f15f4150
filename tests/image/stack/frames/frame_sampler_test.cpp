// Tests of the frame sampler: the choice of mapping and sampling mode, the border
// rule, area averaging and the Bayer weights.
#include "image/stack/frames/frame_sampler.h"

#include "image/calib/pixels/image_array_ops.h"
#include "image/geometry/trans.h"

#include <gtest/gtest.h>

namespace {

// Red holds 100 times the column and green 100 times the row, so a sampled value divided by 100
// gives the source position it came from.
Arry Ramp(int32_t w, int32_t h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(100 * x), uint16_t(100 * y), 1);
    return a;
}

FrameSampler Over(const Arry& image, double sx, double sy, double scale, double cx, double cy,
                  bool tolerant = false) {
    FrameSampler s;
    s.SetRotation(0.0, 1.0, scale, tolerant);
    Arr2DIter it;
    it.Init(&image);
    s.SetSource(&it, sx, sy);
    s.SetTarget(cx, cy, true);
    return s;
}

TEST(FrameSampler, FractionalShiftUsesTheShiftModeAndBilinearSampling) {
    Arry image = Ramp(10, 10);
    FrameSampler s = Over(image, 2.5, -1.25, 1.0, 5, 5);
    EXPECT_EQ(s.mapMode, 3);
    // The shift splits into a whole part rounded down and a rest in 256ths: 2.5 gives 2 and 128,
    // while -1.25 gives -2 and 192, since -2 + 0.75 = -1.25. Rounding toward zero would leave a
    // negative rest.
    EXPECT_EQ(s.shiftX, 2);
    EXPECT_EQ(s.shiftY, -2);
    EXPECT_EQ(s.sampling, 0);
    EXPECT_EQ(s.MapPixel(3, 4), kSampleInside);
    EXPECT_EQ(s.axisX.fraction, 128);
    EXPECT_EQ(s.axisY.fraction, 192);
    int32_t rgb[3];
    s.SampleRgb(rgb);
    EXPECT_EQ(rgb[0], 550); // source x 5.5
    EXPECT_EQ(rgb[1], 275); // source y 2.75
}

TEST(FrameSampler, ScaleClassesWithAndWithoutTolerance) {
    EXPECT_EQ(ScaleClass(0.96, true), 0);
    EXPECT_EQ(ScaleClass(1.02, true), 0);
    EXPECT_EQ(ScaleClass(0.96, false), 1);
    EXPECT_EQ(ScaleClass(1.02, false), -1);
    EXPECT_EQ(ScaleClass(1.0, false), 0);
}

TEST(FrameSampler, HalfScaleAveragesTwoByTwo) {
    Arry image = Ramp(8, 8);
    FrameSampler s = Over(image, 0, 0, 0.5, 2, 2);
    EXPECT_EQ(s.mapMode, 7);
    EXPECT_EQ(s.sampling, 2);
    // Four source pixels at a full weight of 256 make 1024.
    EXPECT_EQ(s.areaNorm, 1024);
    EXPECT_EQ(s.MapPixel(1, 2), kSampleInside);
    int32_t rgb[3];
    s.SampleRgb(rgb);
    EXPECT_EQ(rgb[0], 250); // mean of columns 2 and 3
    EXPECT_EQ(rgb[1], 450); // mean of rows 4 and 5
}

TEST(FrameSampler, BorderRuleTakesTheEdgeWithinHalfAPixel) {
    Arry image = Ramp(6, 6);
    struct Case {
        double shift;
        int32_t column;
        int32_t code;
    };
    // Sum column x samples source column x + shift.
    const Case cases[] = {
        {-0.25, 0, kSampleFirstEdge}, // 0.25 before the first column: taken
        {-0.75, 0, kSampleOutside},   // 0.75 before: not
        {0.25, 5, kSampleLastEdge},   // 0.25 beyond the last column: taken
        {0.75, 5, kSampleOutside},    {0.5, 2, kSampleInside},
    };
    // The frame is 6 wide, so column 5 is the last: a shift of 0.25 puts the sample at 5.25, which
    // is taken, and 0.75 puts it at 5.75, which is not.
    for (const Case& c : cases) {
        FrameSampler s = Over(image, c.shift, 0, 1.0, 3, 3);
        EXPECT_EQ(s.MapColumn(c.column), c.code) << c.shift;
    }
}

TEST(FrameSampler, BayerSampleOnAPixelGoesToItsGreen) {
    Arry image;
    MakePixelArray(image, 6, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            *PixelAt(image, x, y) = MakeRGB16(11, 22, 33);
    FrameSampler s = Over(image, 0, 0, 1.0, 3, 3);
    ASSERT_EQ(s.MapPixel(2, 2), kSampleInside);
    // The first three words take the colour samples, the last three their weights. Without a
    // fractional shift the full weight of 256 falls on one site, here a green one.
    int32_t out[6];
    s.SampleBayer(out, 0, 0);
    EXPECT_EQ(out[1], 22);
    EXPECT_EQ(out[4], 256);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[5], 0);
}

TEST(FrameSampler, PolynomialRescalesForTheStackScale) {
    TRANS t;
    t.order = 2;
    t.cx[1] = 1.0;
    t.cy[2] = 1.0;
    t.cx[3] = 0.01;
    FrameSampler s;
    EXPECT_EQ(s.TakeTransformation(t), 2);
    // A linear term is divided by the scale, a quadratic one by its square: 1.0 / 2 = 0.5 and 0.01
    // / 4 = 0.0025.
    EXPECT_DOUBLE_EQ(s.PolynomialScale(2.0), 2.0);
    EXPECT_DOUBLE_EQ(s.polynomial.lin[0][0], 0.5);
    EXPECT_DOUBLE_EQ(s.polynomial.high[0][0], 0.0025);
    TRANS identity;
    identity.order = 1;
    identity.cx[1] = identity.cy[2] = 1.0;
    // A linear record that changes nothing is reported as 0.
    EXPECT_EQ(s.TakeTransformation(identity), 0);
}

} // namespace
