// Tests of colour planes: statistics of flat and small planes, the planes of a
// mosaic by channel and by green means, cropping with the phase.
#include "image/calib/fits/plane_cursor.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

PlaneCursor PlaneOf(std::vector<uint16_t> values, int w) {
    PlaneCursor p;
    p.samples = std::move(values);
    p.cursor.InitRaw(reinterpret_cast<char*>(p.samples.data()), w, int(p.samples.size()) / w, 2,
                     2 * w);
    GatherPlaneStatistics(p, nullptr);
    return p;
}

TEST(PlaneCursorTest, FlatPlaneStatistics) {
    const PlaneCursor p = PlaneOf(std::vector<uint16_t>(12, 1000), 4);
    EXPECT_EQ(p.sum, 1000u); // mean
    EXPECT_EQ(p.sumSquares, uint64_t(std::sqrt(1000.0)));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(p.deciles[k], 1000 + k) << k;
    EXPECT_EQ(p.maximum, 1008);
    EXPECT_EQ(p.countAtMaximum, 0);

    const PlaneCursor small = PlaneOf({5, 9, 7}, 3);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(small.deciles[k], k);
    EXPECT_EQ(small.maximum, 9);
    EXPECT_EQ(small.countAtMaximum, 1);
}

TEST(PlaneCursorTest, SpreadPlaneDecilesAndDeviation) {
    std::vector<uint16_t> v;
    for (int i = 1; i <= 20; ++i)
        v.push_back(uint16_t(i * 10));
    const PlaneCursor p = PlaneOf(v, 5);
    EXPECT_EQ(p.deciles[0], 20); // two samples reach t = 2
    EXPECT_EQ(p.deciles[7], 160);
    EXPECT_EQ(p.maximum, 200);
    EXPECT_EQ(p.sum, 105u);
    EXPECT_EQ(p.sumSquares, 57u); // √(14350 − 11025)

    // Weighted: half weight on every sample.
    std::vector<uint16_t> weights(20, 32768);
    Arr2DIter w;
    w.InitRaw(reinterpret_cast<char*>(weights.data()), 5, 4, 2, 10);
    PlaneCursor half = PlaneOf(v, 5);
    GatherPlaneStatistics(half, &w);
    EXPECT_EQ(half.maximum, 100);
}

Arry Numbered(int w, int h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *PixelAt(a, x, y) =
                MakeRGB16(uint16_t(100 * y + x), uint16_t(1000 + x), uint16_t(2000 + y));
    return a;
}

std::vector<int> Samples(const PlaneCursor& p) {
    return std::vector<int>(p.samples.begin(), p.samples.end());
}

TEST(PlaneCursorTest, MosaicPlanes) {
    const Arry image = Numbered(5, 4);
    const uint32_t word = kFormatBayer; // matrix 0
    PlaneCursor p;
    // Channel 0 sits at (0, 1) of each cell: columns 0, 2, 4, rows 1, 3.
    ASSERT_TRUE(ExtractPlane(p, image, word, 0, nullptr));
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(Samples(p), (std::vector<int>{100, 102, 104, 300, 302, 304}));
    EXPECT_EQ(p.xOrigin, 0);
    EXPECT_EQ(p.yOrigin, 1);
    EXPECT_EQ(p.xStep, 2);
    // Channel 1 at (1, 1): columns 1, 3.
    ASSERT_TRUE(ExtractPlane(p, image, word, 1, nullptr));
    EXPECT_EQ(Samples(p), (std::vector<int>{101, 103, 301, 303}));
    // Green mean: (1,1) and (0,0) of each cell.
    ASSERT_TRUE(ExtractPlane(p, image, word, -1, nullptr));
    EXPECT_EQ(Samples(p), (std::vector<int>{(101 + 0) >> 1, (103 + 2) >> 1, (301 + 200) >> 1,
                                            (303 + 202) >> 1}));
    // Both green lattices row by row: row 0 greens at 0, 2; row 1 at 1, 3.
    ASSERT_TRUE(ExtractPlane(p, image, word, -2, nullptr));
    EXPECT_EQ(p.height, 4);
    EXPECT_EQ(Samples(p), (std::vector<int>{0, 2, 101, 103, 200, 202, 301, 303}));
    // Cell means.
    ASSERT_TRUE(ExtractPlane(p, image, word, -3, nullptr));
    EXPECT_EQ(p.samples[0], (0 + 1 + 100 + 101) >> 2);

    // A crop at an odd x flips the phase: channel 0 then starts at column 1 of the crop.
    const ArrRect crop{1, 4, 1, 0, 4, 1};
    ASSERT_TRUE(ExtractPlane(p, image, word, 0, &crop));
    EXPECT_EQ(p.xOrigin, 2);
    EXPECT_EQ(p.samples[0], 102);

    // Full resolution: a word or the mean.
    ASSERT_TRUE(ExtractPlane(p, image, 0, 1, nullptr));
    EXPECT_EQ(p.samples[6], 1001);
    ASSERT_TRUE(ExtractPlane(p, image, 0, -1, nullptr));
    EXPECT_EQ(p.samples[0], (0 + 1000 + 2000) / 3);

    // A copy owns its samples.
    PlaneCursor copy;
    CopyPlane(copy, p);
    p.samples[0] = 7;
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(copy.cursor.ptr), (0 + 1000 + 2000) / 3);
    EXPECT_EQ(copy.sum, p.sum);

    // A plane without columns.
    const Arry thin = Numbered(1, 4);
    EXPECT_FALSE(ExtractPlane(p, thin, word, 1, nullptr));
    EXPECT_EQ(p.width, 5); // unchanged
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
