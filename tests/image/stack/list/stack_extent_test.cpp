// The extent that the aligned frames of a stack cover together: shifted frames
// widen it on the side they move away from, a frame turned by 90 degrees
// counts with its width and height swapped, and a master that is only the
// template covers nothing of its own.
#include "image/stack/list/stack_extent.h"

#include "image/stack/list/image_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

ImageListEntry Placed(float x, float y, double angle = 0, double scaling = 1) {
    ImageListEntry e{};
    e.Reset();
    e.shiftX = x;
    e.shiftY = y;
    e.SetAngle(angle);
    e.SetScaling(scaling);
    return e;
}

struct Case {
    const char* name;
    float x, y;
    double angle, scaling;
    int32_t fw, fh;
    int32_t width, height, offsetX, offsetY;
};

TEST(StackExtentTest, OneFrameBesideTheMaster) {
    constexpr double q = std::numbers::pi / 2;
    const Case cases[] = {
        {"unmoved", 0, 0, 0, 1, 100, 60, 100, 60, 0, 0},
        {"right and down", 5 * 256, 3 * 256, 0, 1, 100, 60, 105, 63, 5, 3},
        {"left", -2 * 256, 0, 0, 1, 100, 60, 102, 60, 0, 0},
        // A fraction of a pixel counts as the whole pixel below it.
        {"fraction", -128, 0, 0, 1, 100, 60, 101, 60, 0, 0},
        {"larger frame", 0, 0, 0, 1, 120, 80, 120, 80, 10, 10},
        // 100 x 60 turned by 90 degrees stands 60 wide and 100 high.
        {"quarter turn", 0, 0, q, 1, 100, 60, 100, 100, 0, 20},
        {"scaled twice", 0, 0, 0, 2, 100, 60, 200, 120, 50, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackExtent e = StackExtent::Start(100, 60, false);
        e.Grow(Placed(c.x, c.y, c.angle, c.scaling), c.fw, c.fh);
        EXPECT_EQ(e.Width(), c.width);
        EXPECT_EQ(e.Height(), c.height);
        EXPECT_EQ(e.offsetX, c.offsetX);
        EXPECT_EQ(e.offsetY, c.offsetY);
    }
}

TEST(StackExtentTest, ATemplateMasterCoversOnlyTheFrames) {
    StackExtent e = StackExtent::Start(100, 60, true);
    EXPECT_EQ(e.Width(), 0);
    EXPECT_EQ(e.Height(), 0);
    e.Grow(Placed(10 * 256, -4 * 256), 100, 60);
    EXPECT_EQ(e.Width(), 100);
    EXPECT_EQ(e.Height(), 60);
    EXPECT_EQ(e.offsetX, 10);
    EXPECT_EQ(e.offsetY, -4);
    e.Grow(Placed(0, 0), 100, 60);
    EXPECT_EQ(e.Width(), 110);
    EXPECT_EQ(e.Height(), 64);
}

} // namespace
