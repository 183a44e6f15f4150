/*
 * Checks how an image axis is cut into overlapping tiles and how an iterator walks the resulting
 * grid. PartitionFit adjusts tile, step and offset in place, TileCount predicts the number of
 * tiles, and TileIter visits them row by row. The walks are compared with TileCount or with
 * positions worked out by hand, so the fitting, the count and the iterator must agree on the same
 * rule for the last tile.
 */
#include "image/window/geometry/tile_partition.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TilePartition, RoundToSubpixel) {
    struct Case {
        // With 0 bits the result is a multiple of 256, with 2 bits a multiple of 64. Halves go to
        // the lower multiple, for negative values too: 384 gives 256 and -128 gives -256. Bits of
        // -3 and 12 act here like 0 and 8.
        int32_t value, bits, expected;
    };
    const Case cases[] = {
        {383, 8, 383}, {-5, 8, -5},     {383, 0, 256},   {384, 0, 256},  {385, 0, 512},
        {0, 0, 0},     {-129, 0, -256}, {-128, 0, -256}, {-127, 0, 0},   {63, 2, 64},
        {32, 2, 0},    {33, 2, 64},     {100, -3, 0},    {100, 12, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToSubpixel(c.value, c.bits), c.expected) << c.value << " bits " << c.bits;
}

TEST(TilePartition, PartitionFitCoversLengthWithEqualSteps) {
    // Unfitted, four tiles would end at 3 * 48 + 64 = 208. Tile and step both shrink by 2, which
    // keeps the overlap of 16.
    TileAxis axis{64, 48, 32};
    EXPECT_EQ(PartitionFit(axis, 200), 62);
    EXPECT_EQ(axis.tile, 62);
    EXPECT_EQ(axis.step, 46);
    EXPECT_EQ(axis.offset, 31);
    // Four tiles at 0, 46, 92, 138: the last ends exactly at 200.
    EXPECT_EQ(3 * axis.step + axis.tile, 200);
    TilePartition p{axis, axis};
    EXPECT_EQ(TileCount(p, 200, 200), 16u);
}

TEST(TilePartition, PartitionFitEdgeCases) {
    struct Case {
        TileAxis in;
        int32_t n;
        TileAxis out;
        int32_t result;
    };
    // A tile longer than the axis becomes one tile of the full length with offset 0. For 70, two
    // tiles remain: 27 + 43 = 70, again overlapping by 16.
    const Case cases[] = {
        {{1, 1, 5}, 100, {1, 1, 0}, 1},
        {{128, 64, 5}, 100, {100, 100, 0}, 100},
        {{64, 48, 32}, 70, {43, 27, 21}, 43},
        {{64, 0, 0}, 200, {50, 50, 0}, 50}, // no step: taken as tiles without overlap
    };
    for (const Case& c : cases) {
        TileAxis a = c.in;
        EXPECT_EQ(PartitionFit(a, c.n), c.result);
        EXPECT_EQ(a.tile, c.out.tile);
        EXPECT_EQ(a.step, c.out.step);
        EXPECT_EQ(a.offset, c.out.offset);
    }
}

TEST(TilePartition, TileCount) {
    const TilePartition p{{64, 48, 0}, {32, 32, 0}};
    EXPECT_EQ(TileCount(p, 200, 64), 4u * 2u);
    // An image narrower than its tile still gets one tile; no step divides by zero.
    EXPECT_EQ(TileCount(p, 10, 10), 1u);
    // A zero step counts as 1 here, giving (16 - 8) / 1 + 1 = 9 columns and one row, whereas
    // PartitionFit takes it as the tile length.
    const TilePartition zero{{8, 0, 0}, {8, 0, 0}};
    EXPECT_EQ(TileCount(zero, 16, 8), 9u);
}

} // namespace

namespace {

struct Visit {
    int32_t x, y, ml, mr;
    uint32_t state;
};

std::vector<Visit> Walk(const TilePartition& p, int32_t w, int32_t h) {
    TileIter it;
    it.Start(p, w, h);
    std::vector<Visit> v;
    // Start already stands on the first tile, so it is recorded before Next is called. The limit
    // of 1000 ends a walk whose Next never returns false.
    do {
        v.push_back(
            {it.X().position, it.Y().position, it.X().marginLeft, it.X().marginRight, it.State()});
    } while (it.Next() && v.size() < 1000);
    return v;
}

TEST(TileIter, WalksRowsAndPullsTheLastTileBack) {
    // Tiles of 64 every 48 over 210 x 100: x at 0, 48, 96, 144 and 146 (pulled
    // back to end at 210), y at 0 and 36 (pulled back to end at 100).
    const TilePartition p{{64, 48, 0}, {64, 48, 0}};
    const std::vector<Visit> v = Walk(p, 210, 100);
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v.size(), TileCount(p, 210, 100));
    const int32_t xs[] = {0, 48, 96, 144, 146};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].x, xs[i % 5]);
        EXPECT_EQ(v[i].y, i < 5 ? 0 : 36);
        // The first and last columns share one flag, while only the last row is flagged
        // vertically.
        const bool edge = i % 5 == 0 || i % 5 == 4;
        EXPECT_EQ((v[i].state & TileIter::kEdgeColumn) != 0, edge);
        EXPECT_EQ((v[i].state & TileIter::kLastRow) != 0, i >= 5);
        EXPECT_EQ(v[i].ml, 32);
        EXPECT_EQ(v[i].mr, 64 - 16 - 32);
    }
}

TEST(TileIter, FittedPartitionEndsExactly) {
    TilePartition p{{64, 48, 0}, {64, 48, 0}};
    PartitionFit(p.x, 200);
    PartitionFit(p.y, 64);
    const std::vector<Visit> v = Walk(p, 200, 64);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].x, 138);
    EXPECT_EQ(v[3].state, TileIter::kEdgeColumn | TileIter::kLastRow);
    // One row covers the height of 64, so even an inner tile carries the last-row flag.
    EXPECT_EQ(v[1].state, TileIter::kLastRow);
}

} // namespace
