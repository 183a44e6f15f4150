// Tests of a layer's peak set: inserting, deleting and sorting peaks.
#include "optics/gauss_set.h"

#include "core/errors/any_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

GaussPeak At(double position, int16_t kind) {
    GaussPeak peak = GaussSet::DefaultPeak();
    peak.position = position;
    peak.kind = kind;
    return peak;
}

TEST(GaussSet, InsertDeleteAndKinds) {
    GaussSet set;
    const GaussPeak a = At(500, 1), b = At(700, 2);
    // b goes in at 0 and pushes a to index 1. Index 9 lies past the end, so that peak is appended
    // and the real index 2 comes back; the null pointer yields the default peak at position 1000,
    // which is inactive.
    EXPECT_EQ(set.Insert(-1, &a), 0);
    EXPECT_EQ(set.Insert(0, &b), 0);
    EXPECT_EQ(set.Insert(9, nullptr), 2);
    ASSERT_EQ(set.Count(), 3);
    EXPECT_EQ(set.Peaks()[0].position, 700);
    EXPECT_EQ(set.Peaks()[1].position, 500);
    EXPECT_EQ(set.Peaks()[2].position, 1000);
    EXPECT_TRUE(set.IsActive(0));
    EXPECT_FALSE(set.IsActive(2));
    // An index past the end counts as inactive instead of failing.
    EXPECT_FALSE(set.IsActive(3));
    EXPECT_TRUE(set.SetKind(2, 4));
    EXPECT_FALSE(set.SetKind(-1, 4));
    EXPECT_TRUE(set.IsActive(2));

    // Removing a moves the former index 2, now of kind 4, down to 1. Index 2 is then out of range
    // and the second call returns false.
    EXPECT_TRUE(set.Delete(1));
    EXPECT_FALSE(set.Delete(2));
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.Peaks()[1].kind, 4);

    // The copy has its own peaks: emptying it leaves the two in the source.
    GaussSet copy(set);
    EXPECT_TRUE(copy.Delete(0));
    EXPECT_TRUE(copy.Delete(0));
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(set.Count(), 2);
}

TEST(GaussSet, SortPutsNaNPositionsLast) {
    GaussSet set;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double p : {3000.0, nan, 1000.0, 2000.0, nan}) {
        const GaussPeak peak = At(p, 1);
        set.Insert(-1, &peak);
    }
    // Kind 2 marks the first of the two NaN peaks, which are otherwise indistinguishable after
    // sorting.
    set.Peaks()[1].kind = 2;
    set.Sort(false, 1);
    EXPECT_EQ(set.Peaks()[0].position, 1000.0);
    EXPECT_EQ(set.Peaks()[1].position, 2000.0);
    EXPECT_EQ(set.Peaks()[2].position, 3000.0);
    EXPECT_TRUE(std::isnan(set.Peaks()[3].position));
    EXPECT_EQ(set.Peaks()[3].kind, 2); // the NaN peaks keep their order
    EXPECT_TRUE(std::isnan(set.Peaks()[4].position));
}

TEST(GaussSet, FullSetRefusesToGrow) {
    GaussSet set;
    // A count of 65535 is still accepted; one more peak throws, and the set keeps its count.
    ASSERT_TRUE(set.Resize(65535));
    try {
        set.Insert(0, nullptr);
        FAIL() << "no error";
    } catch (const AnyError& e) {
        EXPECT_STREQ(e.Message(), "Kann Gauss-Daten nicht erzeugen!");
    }
    EXPECT_EQ(set.Count(), 65535);
}

} // namespace
