// Points and rectangles mapped through an image-list entry's alignment.
#include "image/stack/list/image_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

ImageListEntry Entry(float dx, float dy, double angle, double scaling) {
    ImageListEntry e = GetNeutralImageListEntry();
    e.shiftX = dx;
    e.shiftY = dy;
    e.SetAngle(angle);
    e.SetScaling(scaling);
    return e;
}

TEST(EntryGeometryTest, AQuarterTurnMapsPointsExactly) {
    const ImageListEntry e = Entry(0, 0, std::numbers::pi / 2, 1);
    EXPECT_EQ(e.Cos(), 0.0);
    EXPECT_EQ(e.Sin(), 1.0);
    int32_t x = 256, y = 0;
    e.MapPoint(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 256);
}

TEST(EntryGeometryTest, ScalingDividesAndTheShiftIsAddedBeforeTruncation) {
    // x' = trunc(x / 2 + dx): 1001 / 2 - 0.75 = 499.75 -> 499; y' = trunc(-3 / 2) = -1.
    const ImageListEntry e = Entry(-0.75f, 0, 0, 2);
    int32_t x = 1001, y = -3;
    e.MapPoint(x, y);
    EXPECT_EQ(x, 499);
    EXPECT_EQ(y, -1);
}

TEST(EntryGeometryTest, ShiftRectRoundsTowardsMinusInfinityAndStopsAtZero) {
    struct Case {
        float dx;
        uint32_t start, moved;
    } cases[] = {{-1, 10, 9}, {-1, 0, 0}, {255, 10, 10}, {256, 10, 11}, {-2560, 5, 0}};
    for (const Case& c : cases) {
        const ImageListEntry e = Entry(c.dx, c.dx, 0, 1);
        ImageRect r{{c.start, 7, 1}, {c.start, 3, 1}};
        e.ShiftRect(r);
        EXPECT_EQ(r.x, (AxisRange{c.moved, 7, 1})) << c.dx << " " << c.start;
        EXPECT_EQ(r.y, (AxisRange{c.moved, 3, 1})) << c.dx << " " << c.start;
    }
}

TEST(EntryGeometryTest, MapRectTurnsTheRectanglesCentreAboutTheImageCentre) {
    // A 10 x 2 strip at the left edge of a 100 x 100 image, turned by half a
    // circle, lies at the right edge; its size stays.
    const ImageListEntry e = Entry(0, 0, std::numbers::pi, 1);
    ImageRect r{{0, 10, 1}, {49, 2, 1}};
    e.MapRect(r, 100, 100);
    EXPECT_EQ(r.x, (AxisRange{90, 10, 1}));
    EXPECT_EQ(r.y, (AxisRange{49, 2, 1}));
}

} // namespace
