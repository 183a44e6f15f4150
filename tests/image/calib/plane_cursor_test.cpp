// Tests of colour planes: statistics of flat and small planes, the planes of a
// mosaic by channel and by green means, cropping with the phase.
#include "image/calib/plane_cursor.h"

#include "core/arrays/arry.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"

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
