// Tests of region lists and the cursor that skips excluded pixels.
#include "image/calib/fits/region_list.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RegionListTest, RowsAreAppendedAndFound) {
    Arry list;
    AddRegion(list, {10, 5, 20, 2});
    AddRegion(list, {0, 1, 0, 1});
    ASSERT_EQ(list.DimSize(0), 4);
    ASSERT_EQ(list.DimSize(1), 2);
    EXPECT_EQ(list.Array2DElement(2, 0), 20.0);
    EXPECT_TRUE(RegionListContains(list, 14, 21));
    EXPECT_FALSE(RegionListContains(list, 15, 21)); // right edge excluded
    EXPECT_FALSE(RegionListContains(list, 14, 22));
    EXPECT_TRUE(RegionListContains(list, 0, 0));
}

// The (x, y) of every pixel the cursor stops on.
std::vector<std::pair<int, int>> Walk(RegionCursor& c) {
    std::vector<std::pair<int, int>> seen;
    while (c.SkipExcluded()) {
        seen.emplace_back(c.pixels.axis[0].index, c.pixels.axis[1].index);
        c.pixels.Next();
    }
    return seen;
}

TEST(RegionListTest, CursorSkipsRectangleOrRegions) {
    Arry image;
    MakePixelArray(image, 3, 2);
    RegionCursor c;
    c.x0 = 1;
    c.x1 = 3;
    c.y0 = 0;
    c.y1 = 1;
    c.pixels.Init(&image);
    EXPECT_EQ(Walk(c), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 1}, {2, 1}}));

    Arry list;
    AddRegion(list, {11, 1, 20, 2}); // with the origin (10, 20): column 1
    RegionCursor r;
    r.x0 = 10;
    r.y0 = 20;
    r.regions = &list;
    r.pixels.Init(&image);
    EXPECT_EQ(Walk(r), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {0, 1}, {2, 1}}));
}

} // namespace
