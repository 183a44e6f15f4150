// Alignments given as arrays: the four-value form (x, y, scaling, angle) and its
// inverse, the 23-value form, and a one-dimensional array required.
#include "image/stack/align/trans_array.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/stack/list/image_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

Arry Vector(const std::vector<double>& v) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(int32_t(i)) = v[i];
    return a;
}

TEST(TransArrayTest, FourValuesGiveTheEntrysGeometryAndItsInverse) {
    ImageListEntry e = GetNeutralImageListEntry();
    TransFromArray(e, Vector({10, 0, 1, 0}), true);
    EXPECT_FLOAT_EQ(e.shiftX, -2560.0f);
    EXPECT_FLOAT_EQ(e.shiftY, 0.0f);
    EXPECT_EQ(e.scaling, 1.0f);
    EXPECT_EQ(e.angle, 0.0f);
    EXPECT_DOUBLE_EQ(e.trans.cx[0], -10.0);

    // Scaling 2 in the array is 1/2 in the entry; a quarter turn inverted maps
    // the shift back: (-s (x cos - y sin), -s (y cos + x sin)) with s = 2, a = -90°.
    TransFromArray(e, Vector({3, 1, 2, M_PI / 2}), false);
    EXPECT_FLOAT_EQ(e.scaling, 0.5f);
    EXPECT_FLOAT_EQ(e.shiftX, 3 * 256.0f);
    TransFromArray(e, Vector({3, 1, 2, M_PI / 2}), true);
    EXPECT_FLOAT_EQ(e.scaling, 2.0f);
    EXPECT_NEAR(e.angle, -M_PI / 2, 1e-6);
    EXPECT_NEAR(e.shiftX, -2 * (3 * 0 - 1 * -1) * 256.0, 1e-3);
    EXPECT_NEAR(e.shiftY, -2 * (1 * 0 + 3 * -1) * 256.0, 1e-3);
}

TEST(TransArrayTest, TwentyThreeValuesAreTheTransformation) {
    ImageListEntry e = GetNeutralImageListEntry();
    std::vector<double> v(23, 0.0);
    v[0] = 1;
    v[1] = 4;   // cx[0]
    v[2] = 1;   // cx[1]
    v[9] = -2;  // cy[0]
    v[11] = 1;  // cy[2]
    v[17] = 12; // N_match
    v[21] = 40; // N_Master
    TransFromArray(e, Vector(v), false);
    EXPECT_EQ(e.trans.order, 1);
    EXPECT_EQ(e.trans.N_match, 12);
    EXPECT_EQ(e.trans.N_Master, 40);
    EXPECT_FLOAT_EQ(e.shiftX, 4 * 256.0f);
    EXPECT_FLOAT_EQ(e.shiftY, -2 * 256.0f);
    TransFromArray(e, Vector(v), true);
    EXPECT_FLOAT_EQ(e.shiftX, -4 * 256.0f);
    EXPECT_FLOAT_EQ(e.shiftY, 2 * 256.0f);

    Arry table;
    const int32_t sizes[2] = {4, 2};
    table.ConstructN(kArryDouble, 2, sizes);
    EXPECT_THROW(TransFromArray(e, table, false), ArryError);
    // Only four or 23 values, all finite, an order the accumulator knows.
    std::vector<double> bad = v;
    bad[0] = 9;
    EXPECT_THROW(TransFromArray(e, Vector(bad), false), ArryError);
    bad = v;
    bad[5] = std::nan("");
    EXPECT_THROW(TransFromArray(e, Vector(bad), false), ArryError);
    EXPECT_THROW(TransFromArray(e, Vector({1, 2, 3}), false), ArryError);
    EXPECT_THROW(
        TransFromArray(e, Vector({1, 2, std::numeric_limits<double>::infinity(), 0}), false),
        ArryError);
}

} // namespace
