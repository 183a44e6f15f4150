// Curve preparation: thinning lists and grids, range restriction with the edges
// interpolated onto the limits, index maps, and the clamps of bars and vectors.
#include "plot/draw/curve_prep.h"

#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<double> Values(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; i < a.Length(); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

// The array builders hand over a heap object, so owned deletes the emptied shell once its content
// has moved to out, which loses what it held before.
void Take(Arry& out, Arry* heap) {
    std::unique_ptr<Arry> owned(heap);
    out = std::move(*owned);
}

TEST(CurvePrep, ThinningKeepsEveryStepFromTheFirst) {
    Arry a[2];
    Take(a[0], Ramp(1000));
    Take(a[1], Ramp(1000, 5));
    IndexRange r;
    r.SetWhole(1000);
    // 1000 points under a limit of 100 give step 10, so new index 99 holds old index 990. The
    // second ramp starts at 5 and holds 995 there.
    EXPECT_EQ(ThinToLimit(a, 2, &r, 100), 10);
    ASSERT_EQ(a[0].Length(), 100);
    EXPECT_EQ(a[0].Value1D(1), 10);
    EXPECT_EQ(a[0].Value1D(99), 990);
    EXPECT_EQ(a[1].Value1D(99), 995);
    EXPECT_EQ(r.step, 10);
    EXPECT_EQ(r.count, 100);
    // Below the limit and without a limit nothing happens.
    EXPECT_EQ(ThinToLimit(a, 2, nullptr, 100), 1);
    EXPECT_EQ(ThinToLimit(a, 2, nullptr, 0), 1);
    EXPECT_EQ(a[0].Length(), 100);
}

TEST(CurvePrep, GridThinningGrowsBothSteps) {
    Arry a[3];
    Take(a[0], Ramp(300));
    Take(a[1], Ramp(300));
    Take(a[2], Grid(300, 300));
    // For a grid the limit counts cells, not points per axis: 300 x 300 is 90000, and step 4
    // leaves 75 x 75 = 5625.
    EXPECT_EQ(ThinToLimit(a, 3, nullptr, 10000), 4);
    EXPECT_EQ(a[0].Length(), 75);
    EXPECT_EQ(a[1].Length(), 75);
    EXPECT_EQ(a[2].DimSize(0), 75);
    EXPECT_EQ(a[2].DimSize(1), 75);
    // Grid cells hold 10 * row + column, so thinned cell (1, 2) is old cell (4, 8), which is 48.
    EXPECT_EQ(a[2].Array2DElement(1, 2), 10 * 4 + 8);
}

TEST(CurvePrep, RestrictionInterpolatesTheEdges) {
    Arry x, z;
    Take(x, Ramp(4));
    Take(z, Grid(4, 2));
    IndexRange r;
    ASSERT_EQ(RestrictToRange(x, 0.5, 2.5, r, false), 4);
    EXPECT_EQ(Values(x), (std::vector<double>{0.5, 1, 2, 2.5}));
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.startFraction, 0.5);
    EXPECT_EQ(r.endFraction, 0.5);
    // The range found on x is applied to the rows of z, so both stay the same length and the edge
    // rows use the same fractions of 0.5.
    IndexRange::ApplyToMatrixDim(0, z, r, true);
    EXPECT_EQ(z.Array2DElement(0, 1), 6);  // between 1 and 11
    EXPECT_EQ(z.Array2DElement(3, 0), 25); // between 20 and 30
    EXPECT_EQ(z.Array2DElement(1, 0), 10);

    Take(x, Ramp(4));
    // With the last argument true no edge points are made: only 1 and 2 lie inside, and start
    // moves to 1.
    ASSERT_EQ(RestrictToRange(x, 0.5, 2.5, r, true), 2);
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2}));
    EXPECT_EQ(r.start, 1);

    Take(x, Ramp(4));
    EXPECT_EQ(RestrictToRange(x, 7, 9, r, false), 0);
}

TEST(CurvePrep, FallingArrayIsMirrored) {
    Arry x;
    Take(x, Ramp(4));
    for (int32_t i = 0; i < 4; ++i)
        x.At1D<double>(i) = 3 - i;
    IndexRange r;
    // The limits are still passed in rising order; the result keeps the falling order of the data.
    ASSERT_EQ(RestrictToRange(x, 0.5, 2.5, r, false), 4);
    EXPECT_EQ(Values(x), (std::vector<double>{2.5, 2, 1, 0.5}));
}

TEST(CurvePrep, IndexMapOfAThinnedList) {
    IndexMap map;
    Arry a[3];
    Take(a[0], Ramp(50));
    Take(a[1], Ramp(50));
    Take(a[2], Ramp(50));
    IndexMap::Setup(map, a, 10);
    EXPECT_EQ(map.flags, kIndexRangeX | kIndexRangeY);
    EXPECT_EQ(map.DataIndex(0, 3), 15);
    EXPECT_EQ(map.DataIndex(1, 3), 15);
    Arry errors;
    // The error array is still at its full length of 50. The map's step of 5 takes new index 2 to
    // old index 10, hence 100 + 10.
    Take(errors, Ramp(50, 100));
    map.ApplyToErrorArray(0, errors);
    EXPECT_EQ(errors.Length(), 10);
    EXPECT_EQ(errors.Value1D(2), 110);
}

TEST(CurvePrep, Clamps) {
    double off = 0.8;
    EXPECT_EQ(ClampOffset(0.5, off), 1);
    EXPECT_EQ(off, 0.5);
    struct Case {
        double vx, vy, ex, ey;
        int32_t n;
    };
    // The whole vector is scaled so that its direction stays: (1, 0.2) needs the factor 0.5 for x,
    // which also turns y into 0.1.
    const Case cases[] = {{1, 0.2, 0.5, 0.1, 1},
                          {0, 0.7, 0, 0.5, 1},
                          {0.1, 0.1, 0.1, 0.1, 0},
                          {-1, -1, -0.5, -0.5, 1}};
    for (const Case& c : cases) {
        double v[2] = {c.vx, c.vy};
        EXPECT_EQ(ClampVector2(0.5, 0.5, v), c.n);
        EXPECT_DOUBLE_EQ(v[0], c.ex);
        EXPECT_DOUBLE_EQ(v[1], c.ey);
    }
    double v3[3] = {0, 0, 2};
    EXPECT_EQ(ClampVector3(0.5, 0.5, 0.5, v3), 1);
    EXPECT_DOUBLE_EQ(v3[2], 0.5);
}

} // namespace
