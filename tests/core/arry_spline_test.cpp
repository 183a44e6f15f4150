// Natural cubic splines: set-up limits, interpolation of the knots, natural ends,
// the segment walk and the array evaluations.
#include "core/arrays/arry_spline.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Checks a cubic spline whose second derivative is zero at both ends. Knots go into two arrays,
// SplineSetup prepares the spline from them, and evaluation works just after that has returned
// true. Eval finds the segment holding its argument and remembers it, while EvalSegment uses the
// one chosen by SetSegment. Refused calls return false and leave the result variable alone, which
// the tests detect by presetting it.
void MakeKnots(Arry& x, Arry& y, const std::vector<double>& xv, const std::vector<double>& yv) {
    x.Construct1D(kArryDouble, int32_t(xv.size()));
    y.Construct1D(kArryDouble, int32_t(yv.size()));
    for (size_t i = 0; i < xv.size(); ++i)
        x.At1D<double>(int32_t(i)) = xv[i];
    for (size_t i = 0; i < yv.size(); ++i)
        y.At1D<double>(int32_t(i)) = yv[i];
}

TEST(SplineSetup, PointCountsAndLimit) {
    Arry x, y;
    CubicSpline s;
    // Three knots are too few; the next test shows that four are enough. After the refusal the
    // spline has no segment to select or evaluate.
    MakeKnots(x, y, {0, 1, 2}, {0, 1, 0});
    EXPECT_FALSE(SplineSetup(s, x, y, 0));
    double v = 7;
    EXPECT_FALSE(s.Eval(0.5, &v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(s.SetSegment(0));

    MakeKnots(x, y, {0, 1, 2, 3, 4}, {0, 1, 0, 1, 0});
    // The last argument caps the number of knots: 4 refuses five knots, 5 accepts them, and 0 does
    // not refuse them.
    EXPECT_FALSE(SplineSetup(s, x, y, 4));
    EXPECT_TRUE(SplineSetup(s, x, y, 5));
    EXPECT_TRUE(SplineSetup(s, x, y, 0));
    EXPECT_EQ(s.KnotCount(), 5);
    EXPECT_EQ(s.Segment(), 0);

    Arry shortY;
    MakeArry(shortY, kArryDouble, {0, 1, 2, 3});
    // Unlike a bad knot count, which returns false, arrays of unequal length or a matrix raise an
    // error carrying the wrong length or number of dimensions.
    ExpectArryError([&] { SplineSetup(s, x, shortY, 0); }, ArryError::kUnequalSizes, 4);
    const int32_t sizes[2] = {2, 2};
    Arry matrix;
    matrix.ConstructN(kArryDouble, 2, sizes);
    ExpectArryError([&] { SplineSetup(s, matrix, y, 0); }, ArryError::kOnlyFor1D, 2);
}

TEST(CubicSpline, InterpolatesKnotsWithNaturalEnds) {
    Arry x, y;
    MakeKnots(x, y, {0, 1, 2, 3}, {0, 1, 0, 1});
    CubicSpline s;
    ASSERT_TRUE(SplineSetup(s, x, y, 50000));
    // M1 = -4, M2 = 4 from 2 M1 + M2 / 2 = -6 and M1 / 2 + 2 M2 = 6.
    EXPECT_EQ(s.SecondDerivative(0), 0);
    // The end values are set to zero rather than solved for, so they are compared exactly. With
    // spacing 1, the right sides -6 and 6 are three times the second differences of y, -2 and 2.
    EXPECT_EQ(s.SecondDerivative(3), 0);
    EXPECT_NEAR(s.SecondDerivative(1), -4, 1e-9);
    EXPECT_NEAR(s.SecondDerivative(2), 4, 1e-9);
    for (int32_t i = 0; i < 4; ++i) {
        double v;
        ASSERT_TRUE(s.Eval(double(i), &v));
        EXPECT_NEAR(v, y.At1D<double>(i), 1e-9) << "knot " << i;
    }
    double v;
    // The slope at 0 is 1 - M1/6 = 5/3 and the cubic factor is M1/6 = -2/3, giving 0.8333 - 0.0833
    // = 0.75.
    ASSERT_TRUE(s.Eval(0.5, &v));
    EXPECT_NEAR(v, 0.75, 1e-9); // 5/3 t - 2/3 t³ at t = 0.5
    ASSERT_TRUE(s.Eval(2.5, &v));
    EXPECT_NEAR(v, 0.25, 1e-9); // point symmetry about (1.5, 0.5)
    v = 42;
    // Arguments beyond either end are refused instead of extrapolated, and so is NaN.
    EXPECT_FALSE(s.Eval(3.5, &v));
    EXPECT_FALSE(s.Eval(-0.5, &v));
    EXPECT_FALSE(s.Eval(std::numeric_limits<double>::quiet_NaN(), &v));
    EXPECT_EQ(v, 42);
}

TEST(CubicSpline, SmoothFunctionAndContinuousSlope) {
    // Uneven knots of sin on [0, 3]: the spline stays close to it and its slope is
    // continuous at every inner knot.
    std::vector<double> xv, yv;
    for (int32_t i = 0; i < 40; ++i) {
        // Shifting every third knot by 0.02 makes the gaps about 0.097, 0.057 and 0.077. The shift
        // is smaller than the even spacing, so the knots still increase.
        const double t = 3.0 * i / 39 + (i % 3 == 1 ? 0.02 : 0.0);
        xv.push_back(t);
        yv.push_back(std::sin(t));
    }
    Arry x, y;
    MakeKnots(x, y, xv, yv);
    CubicSpline s;
    ASSERT_TRUE(SplineSetup(s, x, y, 0));
    // The ends are left out because the spline forces a zero second derivative there, while that
    // of sin at 3 is about -0.14.
    for (double t = 0.3; t < 2.7; t += 0.01) {
        double v;
        ASSERT_TRUE(s.Eval(t, &v));
        EXPECT_NEAR(v, std::sin(t), 2e-5);
    }
    for (int32_t i = 1; i < 39; ++i) {
        // Both points of a difference lie on the same side of the knot, so each slope comes from a
        // single segment.
        const double h = 1e-6;
        double l0, l1, r0, r1;
        ASSERT_TRUE(s.Eval(xv[size_t(i)] - 2 * h, &l0) && s.Eval(xv[size_t(i)] - h, &l1));
        ASSERT_TRUE(s.Eval(xv[size_t(i)] + h, &r0) && s.Eval(xv[size_t(i)] + 2 * h, &r1));
        EXPECT_NEAR((l1 - l0) / h, (r1 - r0) / h, 1e-3) << "knot " << i;
    }
}

TEST(CubicSpline, SegmentWalkAndArrays) {
    Arry x, y;
    MakeKnots(x, y, {0, 1, 2, 3, 4, 5, 6}, {1, 3, 5, 7, 9, 11, 13}); // a line: exact
    CubicSpline s;
    ASSERT_TRUE(SplineSetup(s, x, y, 0));
    double v;
    ASSERT_TRUE(s.Eval(5.5, &v));
    EXPECT_EQ(s.Segment(), 5);
    EXPECT_NEAR(v, 12, 1e-9);
    ASSERT_TRUE(s.Eval(0.25, &v)); // walks down segment by segment
    EXPECT_EQ(s.Segment(), 0);
    EXPECT_NEAR(v, 1.5, 1e-9);
    ASSERT_TRUE(s.SetSegment(3));
    // The argument counts from the start of segment 3, where the line has the value 7 and the
    // slope 2.
    EXPECT_NEAR(s.EvalSegment(0.5), 7 + 1, 1e-9);
    // Seven knots make six segments, numbered 0 to 5.
    EXPECT_FALSE(s.SetSegment(6));
    EXPECT_FALSE(s.SetSegment(-1));
}

} // namespace
