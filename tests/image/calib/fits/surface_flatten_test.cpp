// The flattening's correction frames computed on arrays: a flat scales the
// fitted surface so that its brightest place is full scale, a dark is the
// surface itself; planes, tilted planes and quadratic surfaces, fitted whole or
// tile by tile, over the image or a part of it, with bright stars kept out by
// the limit; the stripe profiles even out rows.
#include "image/calib/fits/surface_flatten.h"

#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr int32_t kW = 40, kH = 31;

using SurfaceSurfaceFlatten = std::function<double(int32_t x, int32_t y)>;

Arry GreyImage(const SurfaceSurfaceFlatten& s) {
    Arry a;
    MakePixelArray(a, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const auto v = uint16_t(std::lround(s(x, y)));
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

// The frame of a flattening over `area` (0 width: the whole image); the fit
// must succeed.
Arry Flatten(const Arry& image, const FlattenValues& values, bool flat, FlattenFit& fit,
             const int32_t (&area)[4], bool extend = false) {
    FlattenJob job;
    job.values = values;
    job.flat = flat;
    const int32_t whole[4] = {0, 0, image.DimSize(0), image.DimSize(1)};
    const int32_t* from = area[2] > 0 ? area : whole;
    std::copy(from, from + 4, job.area);
    job.extend = extend;
    Arry frame;
    const char* message = FitFlattenSurface(image, job, fit, nullptr);
    EXPECT_EQ(message, nullptr);
    if (!message) BuildFlattenFrame(image, job, fit, frame);
    return frame;
}

struct FlattenCase {
    const char* name;
    SurfaceSurfaceFlatten image;
    // The surface the frame should follow (the image without its stars).
    SurfaceSurfaceFlatten surface;
    FlattenValues values;
    bool flat;
    int32_t area[4]; // 0 width: the whole image
    bool extend;
};

const SurfaceSurfaceFlatten kPlane = [](int32_t, int32_t) { return 1000.0; };
const SurfaceSurfaceFlatten kTilted = [](int32_t x, int32_t y) {
    return 1000.0 + 20.0 * x + 10.0 * y;
};
const SurfaceSurfaceFlatten kQuadraticSurfaceFlatten = [](int32_t x, int32_t y) {
    return 2000.0 + 3.0 * (x - 20) * (x - 20) + 2.0 * (y - 15) * (y - 15) + 0.5 * x * y;
};
const SurfaceSurfaceFlatten kTiltedWithStars = [](int32_t x, int32_t y) {
    if ((x == 10 && y == 10) || (x == 30 && y == 20)) return 60000.0;
    return kTilted(x, y);
};

std::string CaseName(const testing::TestParamInfo<FlattenCase>& info) {
    return info.param.name;
}

class FlattenFrameTest : public testing::TestWithParam<FlattenCase> {};

TEST_P(FlattenFrameTest, TheFrameFollowsTheFittedSurface) {
    const FlattenCase& t = GetParam();
    const Arry image = GreyImage(t.image);
    FlattenFit fit;
    const Arry frame = Flatten(image, t.values, t.flat, fit, t.area, t.extend);
    ASSERT_EQ(frame.DimSize(0), kW);
    ASSERT_EQ(frame.DimSize(1), kH);

    const bool whole = t.extend || t.area[2] == 0;
    const int32_t x0 = whole ? 0 : t.area[0], y0 = whole ? 0 : t.area[1];
    const int32_t x1 = whole ? kW : t.area[0] + t.area[2];
    const int32_t y1 = whole ? kH : t.area[1] + t.area[3];
    double top = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            top = std::max(top, t.surface(x, y));
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool covered = x >= x0 && x < x1 && y >= y0 && y < y1;
            for (int32_t c = 0; c < 3; ++c) {
                const double got = PixelAt(frame, x, y)->Word(c);
                if (!covered) {
                    // A dark is black outside the fitted part; a flat holds the
                    // bottom of the surface there, never above its top.
                    if (t.flat)
                        ASSERT_LE(got, 65535.0) << x << "," << y;
                    else
                        ASSERT_EQ(got, 0.0) << x << "," << y;
                    continue;
                }
                const double want =
                    t.flat ? std::min(65535.0, 65535.0 * t.surface(x, y) / top) : t.surface(x, y);
                ASSERT_NEAR(got, want, t.flat ? 2.0 : 1.5) << x << "," << y << " plane " << c;
            }
        }
    // The coefficients of a whole fit are kept for the master's name.
    if (!t.values.Tiled()) {
        ASSERT_EQ(fit.slots.size(), fit.planes.combine != 0 ? 1u : 3u);
        EXPECT_EQ(fit.coeffs[0].Length(), (t.values.order + 1) * (t.values.order + 2) / 2);
    }
}

constexpr uint32_t kSeparate = 0;
constexpr uint32_t kWhite = kFlCombined | kFlWhite;

INSTANTIATE_TEST_SUITE_P(
    Surfaces, FlattenFrameTest,
    testing::Values(
        FlattenCase{"PlaneFlat", kPlane, kPlane, {1, 0, 256, 0, kSeparate}, true, {}, false},
        FlattenCase{"PlaneDark", kPlane, kPlane, {1, 0, 256, 0, kSeparate}, false, {}, false},
        FlattenCase{"TiltedFlat", kTilted, kTilted, {1, 0, 256, 0, kSeparate}, true, {}, false},
        FlattenCase{"TiltedDark", kTilted, kTilted, {1, 0, 256, 0, kSeparate}, false, {}, false},
        FlattenCase{
            "TiltedDarkWhitePortion", kTilted, kTilted, {1, 0, 256, 0, kWhite}, false, {}, false},
        FlattenCase{"QuadraticFlat",
                    kQuadraticSurfaceFlatten,
                    kQuadraticSurfaceFlatten,
                    {2, 0, 256, 0, kSeparate},
                    true,
                    {},
                    false},
        FlattenCase{"QuadraticDark",
                    kQuadraticSurfaceFlatten,
                    kQuadraticSurfaceFlatten,
                    {2, 0, 256, 0, kSeparate},
                    false,
                    {},
                    false},
        FlattenCase{"StarsAboveTheLimitLeftOut",
                    kTiltedWithStars,
                    kTilted,
                    {1, 0, 100, 0, kSeparate},
                    false,
                    {},
                    false},
        FlattenCase{"TiledDark", kTilted, kTilted, {1, 16, 256, 0, kSeparate}, false, {}, false},
        FlattenCase{
            "PartOnly", kTilted, kTilted, {1, 0, 256, 0, kSeparate}, false, {8, 6, 20, 15}, false},
        FlattenCase{"PartExtendedToTheWhole",
                    kTilted,
                    kTilted,
                    {1, 0, 256, 0, kSeparate},
                    false,
                    {8, 6, 20, 15},
                    true}),
    CaseName);

// Rows alternately 5 % brighter: the constant surface (a sixteenth of full
// scale with stripes) times each row's brightness over the mean.
TEST(FlattenStripes, RowStripesOfAFlatFollowTheRows) {
    const Arry image = GreyImage([](int32_t, int32_t y) { return (y & 1) ? 21000.0 : 20000.0; });
    FlattenFit fit;
    const Arry frame = Flatten(image, FlattenValues{0, 0, 256, 0, kFlRows}, true, fit, {});
    ASSERT_EQ(frame.DimSize(1), kH);
    const double mean = (16 * 20000.0 + 15 * 21000.0) / 31;
    EXPECT_EQ(PixelAt(frame, 5, 0)->r, int32_t(4095 * (20000 / mean)));
    EXPECT_EQ(PixelAt(frame, 5, 1)->r, int32_t(4095 * (21000 / mean)));
    EXPECT_EQ(fit.offset, 0.0);
}

// Row stripes around a constant dark: the rows below the surface give the
// deepest (negative) offset, by which the whole frame is raised; the image less
// the frame is the same in every row.
TEST(FlattenStripes, RowStripesOfADarkLeaveEvenRows) {
    const Arry image = GreyImage([](int32_t, int32_t y) { return 5000.0 + 100.0 * (y % 3); });
    FlattenFit fit;
    const Arry frame = Flatten(image, FlattenValues{0, 0, 256, 0, kFlRows}, false, fit, {});
    ASSERT_EQ(frame.DimSize(1), kH);
    EXPECT_LT(fit.offset, 0.0);
    int32_t low = 65535, high = -65535;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const int32_t rest = int32_t(PixelAt(image, x, y)->g) - PixelAt(frame, x, y)->g;
            low = std::min(low, rest);
            high = std::max(high, rest);
        }
    EXPECT_LE(high - low, 1) << low << " " << high;
}

} // namespace
