// The light of the reflex and scatter-cone corrections: the flat disc with its
// soft rim and the power fall-off, the light spread over discs within an area
// (what falls outside is lost) and its addition into a dark.
#include "image/calib/correction/reflex_light.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileTableTest, FlatAndPowerTables) {
    ProfileTable t;
    t.InitFlat(1);
    EXPECT_EQ(t.n, 1);
    EXPECT_EQ(t.values[0], 65535);
    EXPECT_EQ(t.values[1], 65535);
    t.InitFlat(3); // J = 1
    EXPECT_EQ(t.values[7], 16383);
    EXPECT_EQ(t.values[6], 65535);
    EXPECT_EQ(t.values[8], 65535);
    t.InitFlat(5); // n = 25: the soft step at 21 … 23
    EXPECT_EQ(t.values[21], 49151);
    EXPECT_EQ(t.values[22], 32767);
    EXPECT_EQ(t.values[23], 16383);
    EXPECT_EQ(t.values[24], 65535);
    EXPECT_EQ(t.values[26], 0);
    EXPECT_EQ(t.halfWidth[3], 4);
    t.InitPower(4, 2);
    EXPECT_EQ(t.values[0], 0);
    EXPECT_EQ(t.values[4], uint16_t(0.25 * 65535));
    ProfileTable flat;
    flat.InitFlat(4);
    t.InitPower(4, 0);
    EXPECT_EQ(t.values, flat.values);
}

// A 5 × 5 dark of 100 with the area 3 × 3 at (1, 1): the flat disc of radius 1 is
// a cross; one centred in the area, one outside it that reaches in with one arm.
TEST(ReflexLightTest, DiscsWithinTheAreaGoIntoTheListedWords) {
    ProfileTable table;
    table.InitFlat(1);
    ReflexLight light(1, 1, 3, 3);
    const double a[3] = {1, 1, 1};
    const bool red[3] = {true, false, false};
    light.Spread(table, 1, 1, 1, a, 1, red);
    light.Spread(table, 1, -1, 1, a, 1, red);
    Arry dark;
    MakePixelArray(dark, 5, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            *PixelAt(dark, x, y) = MakeRGB16(100, 100, 100);
    const bool words[3] = {true, true, false};
    light.AddInto(dark, words, 65535.0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const bool cross = (x == 2 && y >= 1 && y <= 3) || (y == 2 && x >= 1 && x <= 3);
            const int32_t expected = 100 + (cross ? 1 : 0) + (x == 1 && y == 2 ? 1 : 0);
            EXPECT_EQ(PixelAt(dark, x, y)->r, expected) << x << "," << y;
            EXPECT_EQ(PixelAt(dark, x, y)->g, 100) << x << "," << y;
        }
}

// Spaced discs leave every second pixel out; a sum beyond 16 bits is clamped.
TEST(ReflexLightTest, SpacedDiscsAndClamping) {
    ProfileTable table;
    table.InitFlat(1);
    ReflexLight light(0, 0, 4, 4);
    light.SpreadSpaced(table, 1, 1, 1, 1, 2.0, 0.5, 2);
    light.SpreadSpaced(table, 1, 0, 0, 2, 1000.0, 1000.0, 1);
    Arry dark;
    MakePixelArray(dark, 4, 4);
    ClearImagePixels(dark);
    const bool all[3] = {true, true, true};
    light.AddInto(dark, all, 65535.0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const bool spaced = (x == 1 && (y == 1 || y == 3)) || (y == 1 && x == 3);
            EXPECT_EQ(PixelAt(dark, x, y)->g, spaced ? 1 : 0) << x << "," << y;
            const bool near = x + y <= 1;
            EXPECT_EQ(PixelAt(dark, x, y)->b, near ? 65535 : 0) << x << "," << y;
            EXPECT_EQ(PixelAt(dark, x, y)->r, 0) << x << "," << y;
        }
}

} // namespace
