// Tests of colour planes: the views of a mosaic's colour sites and of full pixels.
#include "image/calib/fits/plane_cursor.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Arry Numbered(int w, int h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *PixelAt(a, x, y) =
                MakeRGB16(uint16_t(100 * y + x), uint16_t(1000 + x), uint16_t(2000 + y));
    return a;
}

} // namespace

namespace {

// The colour of mosaic pixel (x, y) of phase code `phase`: 0 red, 1 the green
// of the red rows, 2 blue, 3 the green of the blue rows.
int SiteColour(int phase, int x, int y) {
    const int r = ((phase >> 1) + y) & 1;
    if ((((phase & 1) + x) & 1) == r) return r ? 1 : 3;
    return r ? 0 : 2;
}

// Every sample of a plane view, read through its cursor, as (x, y) of
// Numbered's red word (100 y + x).
std::vector<std::pair<int, int>> ViewSites(const PlaneCursor& p) {
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) {
            const int v = PlaneSample(p.cursor.ptr + c * p.cursor.axis[0].step +
                                      int64_t{r} * p.cursor.axis[1].step);
            out.emplace_back(v % 100, v / 100);
        }
    return out;
}

} // namespace

// A view of one Bayer channel inside a rectangle covers exactly the sites of
// that colour there, for every matrix and every corner parity.
TEST(PlaneCursorTest, BayerViewsCoverTheirColourSites) {
    const Arry image = Numbered(12, 11);
    for (int matrix = 0; matrix < 4; ++matrix)
        for (int channel = 0; channel < 4; ++channel)
            for (const auto& [x0, y0] :
                 {std::pair{2, 2}, std::pair{3, 2}, std::pair{2, 5}, std::pair{5, 3}}) {
                SCOPED_TRACE(testing::Message()
                             << matrix << ' ' << channel << ' ' << x0 << ',' << y0);
                const ArrRect rect{uint32_t(x0), 7, 1, uint32_t(y0), 5, 1};
                PlaneCursor p;
                ASSERT_TRUE(InitPlane(p, image, channel, matrix, &rect));
                std::vector<std::pair<int, int>> want;
                for (int y = y0; y < y0 + 5; ++y)
                    for (int x = x0; x < x0 + 7; ++x)
                        if (SiteColour(matrix, x, y) == channel) want.emplace_back(x, y);
                EXPECT_EQ(ViewSites(p), want);
                EXPECT_EQ(p.xOrigin, want[0].first);
                EXPECT_EQ(p.yOrigin, want[0].second);
                EXPECT_EQ(p.xStep, 2);
                EXPECT_TRUE(p.samples.empty());
                EXPECT_EQ(p.xCentre, 6.0f);
                EXPECT_EQ(p.yCentre, 5.0f);
            }
}

TEST(PlaneCursorTest, ViewCountsAndFullPixelViews) {
    const Arry image = Numbered(12, 11);
    const ArrRect rect{2, 7, 1, 2, 5, 1};
    PlaneCursor p;
    // Channel 3 of matrix 0 starts at the corner: 4 × 3 sites, or 3 × 2 when
    // the counts are rounded down.
    ASSERT_TRUE(InitPlane(p, image, 3, 0, &rect));
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 3);
    ASSERT_TRUE(InitPlane(p, image, 3, kPlaneFloorCounts, &rect));
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    // A rectangle of 3 × 2 pixels leaves a Bayer plane of one row: refused.
    const ArrRect thin{2, 3, 1, 2, 2, 1};
    EXPECT_FALSE(InitPlane(p, image, 0, 0, &thin));
    // Full pixels: word 2 (blue, 2000 + y) of every pixel of the rectangle.
    ASSERT_TRUE(InitPlane(p, image, 2, kPlaneFullPixels, &rect));
    EXPECT_EQ(p.width, 7);
    EXPECT_EQ(p.height, 5);
    EXPECT_EQ(PlaneSample(p.cursor.ptr + 3 * p.cursor.axis[1].step), 2005);
    EXPECT_FALSE(InitPlane(p, image, 4, kPlaneFullPixels, &rect));
    const ArrRect outside{20, 3, 1, 0, 3, 1};
    EXPECT_FALSE(InitPlane(p, image, 0, kPlaneFullPixels, &outside));
}
