// The radial profiles of the reflex and scatter-cone corrections: the flat disc
// with its soft rim and the power fall-off.
#include "image/calib/profile_table.h"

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

} // namespace
