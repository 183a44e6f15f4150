/*
 * Checks the profile fit on small synthetic fields whose true star position, width and amplitude
 * are known. Each test draws its source into a field, takes a channel view of it and calls Fit
 * with a start pixel, the value found there, the 500 the field was built with and a box size. The
 * fitted position comes back as an offset from the start pixel, so the expected positions have
 * that pixel subtracted. Round stars, a box running off the field, a lone bright pixel and stars
 * stretched in four directions are covered.
 */
#include "image/stack/align/star_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "image/stack/frames/channel_view.h"
#include "image/stack/align/star_list.h"
#include "support/image/stack/star_field.h"

namespace {

TEST(StarProfileFit, RecoversCentreWidthAndAmplitude) {
    struct Case {
        double x, y, amp, w;
    };
    for (const Case c : {Case{30.3, 29.8, 20000, 1.5}, Case{30.0, 30.0, 5000, 2.5},
                         Case{29.6, 30.45, 40000, 2.0}}) {
        StarField field(60, 60, 500.0);
        field.Add({c.x, c.y, c.amp, c.w});
        const ChannelView view = ChannelOf(field, 10.0);
        StarProfileFit fit;
        StarRecord star;
        ASSERT_TRUE(fit.Fit(star, view, 30, 30, view.At(30, 30), 500.0, 6, 65535.0));
        EXPECT_NEAR(star.x, c.x - 30, 0.03);
        EXPECT_NEAR(star.y, c.y - 30, 0.03);
        // The width w is where the Gaussian exp(-(r/w)^2) falls to 1/e, so its full width at half
        // maximum is 2 sqrt(ln 2) w = 1.66511 w; w = 1.5 gives 2.498.
        EXPECT_NEAR(star.fwhm, 1.66511 * c.w, 0.03);
        EXPECT_NEAR(star.amplitude, c.amp, 0.01 * c.amp);
        // A star centred on a pixel is sampled symmetrically: its top is round.
        if (c.x == 30.0 && c.y == 30.0) {
            EXPECT_LT(star.eccentricity, 0.1);
        }
        EXPECT_GT(star.deformation, 0.0);
    }
}

TEST(StarProfileFit, BoxBeyondTheEdgeUsesTheRest) {
    StarField field(40, 40, 500.0);
    field.Add({1.2, 20.0, 20000.0, 1.8});
    const ChannelView view = ChannelOf(field, 5.0);
    StarProfileFit fit;
    StarRecord star;
    ASSERT_TRUE(fit.Fit(star, view, 1, 20, view.At(1, 20), 500.0, 4, 65535.0));
    // The offset is counted from start column 1, so a centre at 1.2 gives 0.2 although part of the
    // box lies left of column 0.
    EXPECT_NEAR(star.x, 0.2, 0.05);
    EXPECT_NEAR(star.fwhm, 1.66511 * 1.8, 0.05);
}

TEST(StarProfileFit, RejectsHotPixelsAndTinyBoxes) {
    StarField field(30, 30, 500.0);
    std::vector<uint16_t> pixels = field.Pixels(3.0);
    // Rows follow one another in the buffer, so this is column 15 of row 15: one bright pixel with
    // no flank for a profile.
    pixels[15 * 30 + 15] = 30000;
    ChannelView view;
    ChannelOfValues(view, 30, 30, pixels.data());
    StarProfileFit fit;
    StarRecord star;
    EXPECT_FALSE(fit.Fit(star, view, 15, 15, 30000, 500.0, 4, 65535.0));
    EXPECT_FALSE(fit.Fit(star, view, 15, 15, 30000, 500.0, 0, 65535.0));
}

TEST(StarProfileFit, ElongatedStarGivesEccentricityAndDirection) {
    struct Case {
        double wx, wy, direction; // direction of the long axis modulo pi
    };
    // Along x, along y, and along the diagonals (the cross term of either sign).
    for (const Case c : {Case{3.0, 2.0, 0.0}, Case{2.0, 3.0, std::numbers::pi / 2},
                         Case{0, 0, std::numbers::pi / 4}, Case{0, 0, 3 * std::numbers::pi / 4}}) {
        StarField field(60, 60, 500.0);
        if (c.wx > 0) {
            field.Add({30.0, 30.0, 30000.0, c.wx, c.wy});
        } else {
            // Long axis 3, short axis 2, turned by the direction.
            const double co = std::cos(c.direction), si = std::sin(c.direction);
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 0; x < 60; ++x) {
                    // u runs along the long axis and v across it; dividing their squares by 9 and
                    // 4 below gives the widths 3 and 2.
                    const double u = (x - 30) * co + (y - 30) * si;
                    const double v = -(x - 30) * si + (y - 30) * co;
                    field.values[size_t(y) * 60 + size_t(x)] +=
                        30000.0 * std::exp(-(u * u / 9.0 + v * v / 4.0));
                }
        }
        const ChannelView view = ChannelOf(field, 2.0);
        StarProfileFit fit;
        StarRecord star;
        ASSERT_TRUE(fit.Fit(star, view, 30, 30, view.At(30, 30), 500.0, 6, 65535.0));
        // The quadratic top of a Gaussian is rounder than its ellipse.
        EXPECT_GT(star.eccentricity, 0.4);
        EXPECT_GE(star.direction, 0.0);
        EXPECT_LE(star.direction, std::numbers::pi);
        // An axis has no sign, so directions are compared modulo pi; adding 4 pi keeps the fmod
        // argument positive. A result of 3.10 for a true 0 gives d = 3.10, and pi - d = 0.04 is
        // the real error.
        const double d =
            std::fmod(star.direction - c.direction + 4 * std::numbers::pi, std::numbers::pi);
        EXPECT_LT(std::min(d, std::numbers::pi - d), 0.1) << star.direction;
    }
}

} // namespace
