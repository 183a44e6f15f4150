// Polynomial smoothing, fits, evaluation, derivative and integral.
#include "core/arrays/arry_poly.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Checks smoothing, least-squares fits, evaluation and coefficient calculus against values worked
// by hand or taken from a known polynomial. Inputs are mostly one-dimensional double arrays filled
// from vectors; results are read back through Values. Fitted results are compared within a
// tolerance, while evaluation uses small whole numbers so that exact equality holds. Coefficients
// run from the constant term upwards, and in two dimensions the powers of x come first within each
// power of y. The tests share no state, but several reuse one output array to show that it is
// reshaped for each call.
void MakeVec(Arry& a, const std::vector<double>& v) {
    a.Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(int32_t(i)) = v[i];
}

// The fatal size check keeps the loop from indexing past the shorter vector. It leaves this helper
// only, so the calling test goes on after a mismatch.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "[" << i << "]";
}

// A call that returns normally is recorded as a failure here. Exceptions other than MathError are
// not caught and reach the test framework.
template <class F> void ExpectMathError(F&& f, const char* text) {
    try {
        f();
        ADD_FAILURE() << "no MathError: " << text;
    } catch (const MathError& e) {
        EXPECT_STREQ(e.Message(), text);
    }
}

// --- Smoothing ------------------------------------------------------------------------

TEST(ArryPolySmooth, MediansAndMeansWithoutPolynomial) {
    // The window shrinks evenly near the ends, except for the trailing mean, which looks back
    // only. Mean of window 5 over {1, 5, 2, 8, 4}: index 1 has one neighbour on the left, so it
    // averages 1, 5, 2 to 8/3; index 2 averages all five to 4.
    struct Case {
        int32_t type, window;
        std::vector<double> in, want;
    };
    const Case cases[] = {
        {kSmoothTrailingMean, 3, {3, 6, 9, 12}, {3, 4.5, 6, 9}},
        {kSmoothTrailingMean, 10, {3, 6, 9}, {3, 4.5, 6}}, // window beyond the data
        {kSmoothMean, 5, {1, 5, 2, 8, 4}, {1, 8.0 / 3, 4, 14.0 / 3, 4}},
        {kSmoothMedian, 3, {1, 9, 2, 8, 3}, {1, 2, 8, 3, 3}},
        {kSmoothMedian, 1, {1, 9, 2, 8, 3}, {1, 2, 8, 3, 3}}, // half width at least 1
        {kSmoothPolynomial, 5, {1, 9, 2, 8, 3}, {1, 9, 2, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " window " << c.window);
        Arry data, out;
        MakeVec(data, c.in);
        // Order 0 and extra 0 switch the fit off, so the polynomial type has nothing to evaluate
        // and hands the data back.
        ArryPolySmooth(data, out, c.type, c.window, 0, 0, nullptr);
        EXPECT_EQ(out.Type(), kArryDouble);
        ExpectNear(Values(out), c.want, 1e-12);
    }
}

// A fit of order 2 meets a parabola exactly, so all residuals are zero and their median or mean
// adds nothing. That is why one expectation serves all three types, whatever the extra fit width.
TEST(ArryPolySmooth, LocalPolynomialReproducesAParabola) {
    std::vector<double> v;
    for (int32_t i = 0; i < 12; ++i)
        v.push_back(0.5 * i * i - 3 * i + 2);
    Arry data;
    MakeVec(data, v);
    for (int32_t type : {kSmoothMedian, kSmoothMean, kSmoothPolynomial}) {
        for (int32_t extra : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " extra " << extra);
            Arry out;
            ArryPolySmooth(data, out, type, 5, 2, extra, nullptr);
            const auto got = Values(out);
            // Indices 2 to 9 have the full half width of 2 on both sides.
            for (int32_t j = 2; j < 10; ++j)
                EXPECT_NEAR(got[size_t(j)], v[size_t(j)], 1e-9) << "j " << j;
            EXPECT_EQ(got[0], v[0]); // h = 0 at the ends: the data
            EXPECT_EQ(got[11], v[11]);
        }
    }
    // In place, with uneven abscissae: the parabola in x is reproduced.
    std::vector<double> xv, yv;
    // The step from one t to the next varies but stays positive, since 0.3 · sin changes by less
    // than 1 between neighbours. A fit over the index instead of x would not give the parabola
    // back.
    for (int32_t i = 0; i < 15; ++i) {
        const double t = i + 0.3 * std::sin(i);
        xv.push_back(t);
        yv.push_back(2 * t * t - t + 1);
    }
    Arry x, y;
    MakeVec(x, xv);
    MakeVec(y, yv);
    // Input and output are the same array, so the expected values have to come from yv.
    ArryPolySmooth(y, y, kSmoothPolynomial, 5, 2, 1, &x);
    const auto got = Values(y);
    for (int32_t j = 2; j < 13; ++j)
        EXPECT_NEAR(got[size_t(j)], yv[size_t(j)], 1e-8) << "j " << j;
}

// With a constant term in the fit, the residuals over the fit window sum to zero, so their mean
// leaves the polynomial value as it is. The comparison is exact: the two types may not differ even
// by rounding.
TEST(ArryPolySmooth, MeanWithoutExtraIsThePolynomialValue) {
    Arry data, a, b;
    MakeVec(data, {1, 4, 2, 8, 5, 7, 3, 9, 6, 2, 5});
    ArryPolySmooth(data, a, kSmoothMean, 5, 1, 0, nullptr);
    ArryPolySmooth(data, b, kSmoothPolynomial, 5, 1, 0, nullptr);
    EXPECT_EQ(Values(a), Values(b));
    // The median around a local line removes a spike that a plain median keeps
    // half of: the spike's residual is never the median one.
    Arry spike, out;
    // The data follow y = x except at index 5, where 100 stands in place of 5. The other residuals
    // in the window outvote the spike, so the result has to come back to within 3 of the line.
    MakeVec(spike, {0, 1, 2, 3, 4, 100, 6, 7, 8, 9, 10, 11, 12});
    ArryPolySmooth(spike, out, kSmoothMedian, 5, 1, 2, nullptr);
    EXPECT_LT(std::fabs(Values(out)[5] - 5), 3.0);
}

TEST(ArryPolySmooth, GlobalBaselineForShortData) {
    // 5 points are fewer than one fit window (2 · 0 + 2 · 2 + 1 + 1): one line
    // through all of them.
    Arry x, y, out;
    // These abscissae equal the indices, so the later call with a null x works on the same line.
    MakeVec(x, {0, 1, 2, 3, 4});
    MakeVec(y, {1, 3, 2, 5, 4});
    ArryPolySmooth(y, out, kSmoothPolynomial, 5, 1, 0, &x);
    // Least-squares line: slope 0.8, intercept 1.4.
    ExpectNear(Values(out), {1.4, 2.2, 3.0, 3.8, 4.6}, 1e-12);
    // The mean of the residuals around it: at the ends the data themselves.
    ArryPolySmooth(y, out, kSmoothMean, 5, 1, 1, nullptr);
    const auto got = Values(out);
    // The window holds only the point itself here: 1.4 + (1 - 1.4) = 1.
    EXPECT_NEAR(got[0], 1, 1e-12);
    EXPECT_NEAR(got[2], 3.0, 1e-12); // residuals sum to 0 over all five points
    EXPECT_NEAR(got[4], 4, 1e-12);
}

TEST(ArryPolySmooth, Errors) {
    Arry data, out, x;
    const int32_t sizes[2] = {2, 3};
    // The elements are never set, because the shape alone must be refused.
    data.ConstructN(kArryDouble, 2, sizes);
    ExpectArryError([&] { ArryPolySmooth(data, out, 0, 3, 0, 0, nullptr); }, ArryError::kOnlyFor1D,
                    2);
    // The data are valid now, so only the shorter x (2 against 3) can raise the error.
    MakeVec(data, {1, 2, 3});
    MakeVec(x, {1, 2});
    ExpectArryError([&] { ArryPolySmooth(data, out, 0, 3, 0, 0, &x); }, ArryError::kUnequalSizes,
                    2);
}

// --- Fits ------------------------------------------------------------------------------

TEST(PolyFit, OneDimensionalRecoversTheCoefficients) {
    Arry x, y, c;
    std::vector<double> xv, yv;
    // The abscissae run from -2 to 2.75 in steps of 0.25. The cubic has no square term, so the fit
    // must also find a coefficient near 0.
    for (int32_t i = 0; i < 20; ++i) {
        xv.push_back(i * 0.25 - 2);
        yv.push_back(1 - 2 * xv.back() + 0.5 * xv.back() * xv.back() * xv.back());
    }
    MakeVec(x, xv);
    MakeVec(y, yv);
    PolyFitCoeffsTo(x, y, 3, c);
    ExpectNear(Values(c), {1, -2, 0, 0.5}, 1e-10);
    // The raw form writes order + 1 coefficients into the caller's buffer: 3 for order 2.
    double raw[3];
    PolyFitCoeffs(x, y, 2, raw); // a lower order: a least-squares compromise
    EXPECT_TRUE(std::isfinite(raw[0]) && std::isfinite(raw[2]));

    // Order -1 means zero coefficients to fit.
    ExpectMathError([&] { PolyFitCoeffsTo(x, y, -1, c); }, "LinFit: Keine Parameter anzupassen!");
    // Only x is empty here; y still holds its 20 values.
    Arry none;
    ExpectMathError([&] { PolyFitCoeffsTo(none, y, 2, c); }, "LinFit: Keine Daten vorhanden!");
}

TEST(PolyFit, TwoDimensionalOnGridAndList) {
    // z = 1 + 2x - y + 0.5 x y + y² in the layout (1, x, x², y, xy, y²).
    auto f = [](double x, double y) { return 1 + 2 * x - y + 0.5 * x * y + y * y; };
    // The zero for x² checks that an absent term is not mixed up with its neighbours.
    const std::vector<double> want = {1, 2, 0, -1, 0.5, 1};
    Arry x, y, z, c;
    MakeVec(x, {0, 1, 2, 3});
    MakeVec(y, {-1, 0, 1.5});
    const int32_t sizes[2] = {4, 3};
    z.ConstructN(kArryDouble, 2, sizes);
    // x runs along the first dimension and y along the second, with y varying fastest: element 1 ·
    // 3 + 2 = 5 holds f(1, 1.5) = 4.5.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 3; ++j)
            reinterpret_cast<double*>(z.Data())[i * 3 + j] =
                f(x.At1D<double>(i), y.At1D<double>(j));
    PolyFit2DCoeffs(x, y, z, 2, c);
    ExpectNear(Values(c), want, 1e-9);

    Arry lx, ly, lz;
    std::vector<double> xs, ys, zs;
    // In list form z is one-dimensional and point k is (xs[k], ys[k]). The division k / 4 is an
    // integer one: k = 5 gives x = 1 + 0.5 and y = 1 - 0.25. The small shifts move the points off
    // a regular grid.
    for (int32_t k = 0; k < 12; ++k) {
        xs.push_back(k % 4 + 0.1 * k);
        ys.push_back(k / 4 - 0.05 * k);
        zs.push_back(f(xs.back(), ys.back()));
    }
    MakeVec(lx, xs);
    MakeVec(ly, ys);
    MakeVec(lz, zs);
    // Order 2 in two variables has 3 · 4 / 2 = 6 coefficients, and the buffer must hold them all.
    double buf[6];
    PolyFit2DCoeffsInto(lx, ly, lz, 2, buf);
    ExpectNear(std::vector<double>(buf, buf + 6), want, 1e-9);
}

// --- Evaluation ------------------------------------------------------------------------

TEST(PolyEval, OneAndTwoDimensions) {
    const double c[3] = {1, -2, 3};
    EXPECT_EQ(PolyEval1(2, c, 2), 9);
    // The last argument is the order; -1 leaves no terms, so the sum is 0. Evaluating at x = -1
    // would give 6.
    EXPECT_EQ(PolyEval1(2, c, -1), 0);

    Arry x, t;
    MakeArry(x, kArryInt32, {0, 1, 2});
    // A separate target becomes double even though x holds integers.
    PolyEvalArray(x, c, 2, t);
    EXPECT_EQ(t.Type(), kArryDouble);
    EXPECT_EQ(Values(t), (std::vector<double>{1, 2, 9}));
    Arry coeffs;
    MakeVec(coeffs, {1, -2, 3});
    PolyEvalCoeffArray(x, coeffs, x); // in place keeps the int type
    EXPECT_EQ(x.Type(), kArryInt32);
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2, 9}));

    // P(x, y) = 1 + 2x + 3x² + 4y + 5xy + 6y².
    const double c2[6] = {1, 2, 3, 4, 5, 6};
    auto p = [](double x, double y) {
        return 1 + 2 * x + 3 * x * x + 4 * y + 5 * x * y + 6 * y * y;
    };
    EXPECT_EQ(PolyEval2(2, -1, c2, 2), p(2, -1));
    Arry gx, gy, grid;
    MakeVec(gx, {0, 1, 2});
    MakeVec(gy, {-1, 3});
    // The grid takes its shape from the two axes, 3 × 2, and element (i, j) belongs to (gx[i],
    // gy[j]). For example, (2, 1) is p(2, 3) = 113.
    PolyEvalGrid(gx, gy, grid, c2, 2);
    ASSERT_EQ(grid.NumDims(), 2);
    EXPECT_EQ(grid.DimSize(0), 3);
    EXPECT_EQ(grid.DimSize(1), 2);
    EXPECT_EQ(grid.Array2DElement(2, 1), p(2, 3));
    EXPECT_EQ(grid.Array2DElement(1, 0), p(1, -1));

    // This form derives the order from the number of coefficients: the largest n for which (n +
    // 1)(n + 2) / 2 of them are present. Six give order 2; four give order 1, which uses three.
    Arry six, four;
    MakeVec(six, {1, 2, 3, 4, 5, 6});
    PolyEval(gx, gy, grid, six); // order 2
    EXPECT_EQ(grid.Array2DElement(2, 1), p(2, 3));
    MakeVec(four, {1, 2, 3, 4}); // order 1: 1 + 2x + 3y, the fourth ignored
    PolyEval(gx, gy, grid, four);
    EXPECT_EQ(grid.Array2DElement(2, 1), 1 + 2 * 2 + 3 * 3);
    EXPECT_EQ(Poly2DOrder(6), 2);
    EXPECT_EQ(Poly2DOrder(4), 1);
    EXPECT_EQ(Poly2DOrder(1), 0);

    Arry lx, ly, list;
    MakeVec(lx, {0, 1, 2});
    MakeVec(ly, {5, -1, 3});
    // The list form pairs the points one to one, so both axes need the same length, and the result
    // has one value per pair.
    PolyEvalList(lx, ly, list, c2, 2);
    EXPECT_EQ(Values(list), (std::vector<double>{p(0, 5), p(1, -1), p(2, 3)}));
    MakeVec(ly, {5, -1});
    ExpectArryError([&] { PolyEvalList(lx, ly, list, c2, 2); }, ArryError::kUnequalSizes, 2);
}

TEST(PolyCoefficients, DerivativeAndIntegral) {
    Arry c, d;
    MakeVec(c, {1, 2, 3});
    // The integral has constant term 0 and one entry more: {0, 1/1, 2/2, 3/3}.
    PolyIntegral(c, d);
    EXPECT_EQ(Values(d), (std::vector<double>{0, 1, 1, 1}));
    PolyDerivative(c, d);
    EXPECT_EQ(Values(d), (std::vector<double>{2, 6}));
    // The array grows to four entries and shrinks back to three. The order matters:
    // differentiating first would lose the constant 1.
    PolyIntegral(c, c); // in place
    PolyDerivative(c, c);
    EXPECT_EQ(Values(c), (std::vector<double>{1, 2, 3}));
    MakeVec(c, {5});
    // The derivative of a constant is a single 0, not an empty array.
    PolyDerivative(c, d);
    EXPECT_EQ(Values(d), (std::vector<double>{0}));
}

} // namespace
