// Tests of the optics vocabulary: data types, quantity selectors per series and
// the combination flags of two series.
#include "optics/optics_types.h"

#include "optics/optics_evaluation.h"
#include "optics/optic_layer.h"

#include <gtest/gtest.h>

namespace {

// Entries of the type table name a quantity by number: entry 15 maps to 23. A negative index does
// not fail; -3 yields 23 as well. Quantity names end at 28, and the numbers 0 and 29 on either
// side give an empty string rather than null, since EXPECT_STREQ tells the two apart.
TEST(OpticsDataTypes, CategoriesQuantitiesAndClamping) {
    EXPECT_STREQ(OpticsDataTypeAt(2).name, "R²");
    EXPECT_EQ(OpticsDataTypeAt(4).quantity, 15);
    EXPECT_EQ(OpticsDataTypeAt(5).category, 0);
    EXPECT_STREQ(OpticsDataTypeAt(15).name, "Psi, Delta");
    EXPECT_EQ(OpticsDataTypeAt(15).quantity, 23);
    EXPECT_EQ(OpticsDataTypeAt(-3).quantity, 23);
    EXPECT_STREQ(OpticsQuantityName(21), "ln ((1 - R) / T)");
    EXPECT_STREQ(OpticsQuantityName(28), "Delta");
    EXPECT_STREQ(OpticsQuantityName(0), "");
    EXPECT_STREQ(OpticsQuantityName(29), "");
}

// Selectors 0 and -1 follow the data type, -5 to -11 name a fixed pair with one quantity per
// series, and a positive number such as 17 stands for itself. For 1000 to 1002 the flag 128
// decides: 131 contains it and gives 3 and 1, while without it both series get the first quantity.
TEST(ResolveQuantity, SelectorsPerSeries) {
    struct Case {
        int32_t selector;
        int32_t dataType;
        int32_t flags;
        int32_t first;
        int32_t second;
    };
    const Case cases[] = {
        {0, 0, 0, 7, 7},     // transmission: Trn
        {0, 12, 0, 8, 8},    // k
        {-1, 11, 0, 9, 9},   // n of an n,k pair: its category gives Eps1
        {-1, 12, 0, 10, 10}, // k: Eps2
        {-1, 2, 0, 6, 6},    // R² belongs to the reflection category
        {-1, 4, 0, 5, 5},      {-5, 0, 0, 3, 1},     {-6, 0, 0, 26, 27},    {-7, 0, 0, 11, 8},
        {-8, 0, 0, 9, 10},     {-9, 0, 0, 25, 24},   {-10, 0, 0, 23, 22},   {-11, 0, 0, 28, 22},
        {1000, 0, 0, 3, 3},    {1000, 0, 131, 3, 1}, {1001, 0, 128, 11, 8}, {1001, 0, 3, 11, 11},
        {1002, 0, 128, 9, 10}, {1002, 0, 0, 9, 9},   {17, 0, 0, 17, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(ResolveQuantity(c.selector, 0, c.dataType, c.flags), c.first);
        EXPECT_EQ(ResolveQuantity(c.selector, 1, c.dataType, c.flags), c.second);
    }
}

// The first medium is fixed at 1.0 in the call, so the second row differs from the first only by
// 1.33, which turns 131 (128 + 3) into 3. The order of a pair counts too: 11, 12 gives 128, but
// 12, 11 gives 0.
TEST(SeriesCombinationFlags, PairsOfSeries) {
    struct Case {
        int32_t series;
        int32_t type1;
        int32_t type2;
        double ambient2;
        int32_t flags;
    };
    const Case cases[] = {
        {2, 0, 1, 1.0, 131}, // transmission and reflection of one sample
        {2, 0, 1, 1.33, 3},  // ... measured in different media
        {2, 0, 5, 1.0, 3},   // same category
        {2, 11, 12, 1.0, 128}, {2, 13, 14, 1.0, 128},
        {2, 12, 11, 1.0, 0}, // the pair in the wrong order
        {1, 0, 1, 1.0, 1},     {0, 0, 1, 1.0, 0},
        {2, 3, 6, 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type1 << "/" << c.type2);
        EXPECT_EQ(SeriesCombinationFlags(c.series, c.type1, c.type2, 1.0, c.ambient2), c.flags);
    }
}

// Current() is -1 because no layer is selected, which is the single-layer mode. Without data the
// series count is 0, and so are the flags.
TEST(OpticsEvaluation, StartsAsASingleGlassLayer) {
    OpticsEvaluation eval;
    EXPECT_EQ(eval.layers.Count(), 1);
    EXPECT_EQ(eval.layers.Current(), -1);
    EXPECT_STREQ(eval.layers.At(0)->p.name, "Glas");
    EXPECT_EQ(eval.substrateIndex, 1.52);
    EXPECT_EQ(eval.substrateThickness, 1.0);
    EXPECT_EQ(eval.ambient[0], 1.0);
    EXPECT_EQ(eval.ambient[1], 1.0);
    EXPECT_EQ(eval.angle, 0.0);
    EXPECT_EQ(eval.fixedWavenumber, 2.5);
    EXPECT_EQ(eval.SeriesCount(), 0);
    EXPECT_EQ(eval.CombinationFlags(), 0);
}

} // namespace
