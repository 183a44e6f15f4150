// The linear least-squares engines: polynomials in one and two variables on
// exact and weighted data, grid and list surfaces, fixed parameters, the inverse
// normal matrix, the chi-square and the three errors.
#include "fit/engines/lsq_linear_fit.h"

#include "fit/engines/gauss_jordan.h"
#include "fit/engines/poly_basis.h"

#include "fit_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

double Cubic(double x) {
    return 1.5 - 2.0 * x + 0.25 * x * x + 0.125 * x * x * x;
}

struct CubicData {
    Arry x, y;
    std::vector<double> xs, ys;
    explicit CubicData(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            xs.push_back(-2.0 + 4.0 * i / (n - 1));
            ys.push_back(Cubic(xs.back()));
        }
        MakeArry(x, xs);
        MakeArry(y, ys);
    }
};

TEST(LSqLinearFit, FitsPolynomialAndLeavesInverseNormalMatrix) {
    CubicData data(30);
    double p[4] = {0, 0, 0, 0};
    LSqLinearFit fit(p, 4, nullptr);
    fit.SetData(&data.x, &data.y, nullptr);
    fit.Fit();
    const double truth[4] = {1.5, -2.0, 0.25, 0.125};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(p[i], truth[i], 1e-12) << i;
    EXPECT_EQ(fit.FreeCount(), 4);
    EXPECT_LT(fit.ChiSquare(0), 1e-24);

    // Normal matrix N[i][j] = sum x^(i+j); covariance × N = identity.
    double n[4][4] = {};
    for (double x : data.xs)
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 4; ++j)
                n[i][j] += std::pow(x, i + j);
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int32_t k = 0; k < 4; ++k)
                sum += fit.Covariance()[i + 1][k + 1] * n[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
        }
    }
}

TEST(LSqLinearFit, FixedParametersAreSubtractedAndKept) {
    CubicData data(20);
    // x and x³ held: the constant and x² are solved against y - p1·x - p3·x³.
    double p[4] = {0, -2.0, 0, 0.5};
    int16_t flags[4] = {1, 0, 1, 0};
    LSqLinearFit fit(p, 4, flags);
    fit.SetData(&data.x, &data.y, nullptr);
    fit.Fit();
    EXPECT_EQ(p[1], -2.0);
    EXPECT_EQ(p[3], 0.5);
    // The exact answer of the reduced problem, from the same normal equations.
    double a[3][3] = {}, b[3] = {};
    for (size_t i = 0; i < data.xs.size(); ++i) {
        const double x = data.xs[i];
        const double r = data.ys[i] + 2.0 * x - 0.5 * x * x * x;
        const double f[2] = {1.0, x * x};
        for (int32_t l = 0; l < 2; ++l) {
            for (int32_t m = 0; m < 2; ++m)
                a[l][m] += f[l] * f[m];
            b[l] += f[l] * r;
        }
    }
    const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    EXPECT_NEAR(p[0], (b[0] * a[1][1] - a[0][1] * b[1]) / det, 1e-10);
    EXPECT_NEAR(p[2], (a[0][0] * b[1] - a[1][0] * b[0]) / det, 1e-10);
}

TEST(LSqLinearFit, WeightsNaNAndZeroWeights) {
    // A straight line through (0,1) and (1,3), doubled by weight 2 at x = 2 with
    // y = 2: the weighted normal equations favour that point fourfold.
    Arry x, y, w;
    MakeArry(x, {0, 1, 2, 5, 6});
    MakeArry(y, {1, 3, 2, 100, kNaN});
    MakeArry(w, {1, 1, 2, 0, 1});
    double p[2] = {0, 0};
    LSqLinearFit fit(p, 2, nullptr);
    fit.SetData(&x, &y, &w);
    fit.Fit();
    // Minimise (1 - a)² + (3 - a - b)² + 4 (2 - a - 2b)².
    // Normal equations: 6a + 9b = 12, 9a + 17b = 19.
    const double det = 6.0 * 17.0 - 81.0;
    EXPECT_NEAR(p[0], (12.0 * 17.0 - 9.0 * 19.0) / det, 1e-12);
    EXPECT_NEAR(p[1], (6.0 * 19.0 - 9.0 * 12.0) / det, 1e-12);
    const double r0 = 1 - p[0], r1 = 3 - p[0] - p[1], r2 = 2 - p[0] - 2 * p[1];
    const double chi = r0 * r0 + r1 * r1 + 4 * r2 * r2;
    EXPECT_NEAR(fit.ChiSquare(0), chi, 1e-12);
    EXPECT_NEAR(fit.ChiSquare(1), chi / 3.0, 1e-12);
    EXPECT_NEAR(fit.ChiSquare(2), chi / 3.0 / 2.0, 1e-12);
}

// Many points are folded into the factor block by block; uniform weights of any
// size (their squares beyond the double range) give the unweighted answer, a NaN
// weight leaves the parameters undetermined.
TEST(LSqLinearFit, ManyPointsAndExtremeWeights) {
    CubicData data(1001);
    const double truth[4] = {1.5, -2.0, 0.25, 0.125};
    struct Case {
        double weight;
        bool solvable;
    };
    for (const Case c :
         {Case{1.0, true}, Case{1e200, true}, Case{1e-150, true}, Case{kNaN, false}}) {
        SCOPED_TRACE(c.weight);
        Arry w;
        MakeArry(w, std::vector<double>(data.xs.size(), c.weight));
        double p[4] = {9, 9, 9, 9};
        LSqLinearFit fit(p, 4, nullptr);
        fit.SetData(&data.x, &data.y, &w);
        if (!c.solvable) {
            ExpectMathError([&] { fit.Fit(); }, kSingularMatrixText);
            EXPECT_EQ(p[0], 9.0);
            continue;
        }
        fit.Fit();
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(p[i], truth[i], 1e-12) << i;
    }
}

TEST(LSqLinearFit, UserBasisAndElementTypes) {
    // y = 2 sin x + 3 cos x read from int and float arrays.
    std::vector<double> xs, ys;
    for (int32_t i = 0; i < 12; ++i) {
        xs.push_back(i);
        ys.push_back(double(float(2.0 * std::sin(i) + 3.0 * std::cos(i))));
    }
    Arry x, y;
    MakeArry(x, xs, kArryInt32);
    MakeArry(y, ys, kArryFloat);
    double p[2] = {0, 0};
    LSqLinearFit fit(p, 2, nullptr, [](double v, double* b, int32_t) {
        b[0] = std::sin(v);
        b[1] = std::cos(v);
    });
    fit.SetData(&x, &y, nullptr);
    fit.Fit();
    EXPECT_NEAR(p[0], 2.0, 1e-6);
    EXPECT_NEAR(p[1], 3.0, 1e-6);
}

TEST(LSqLinearFit, Errors) {
    CubicData data(3);
    double p[4] = {0, 0, 0, 0};
    int16_t none[4] = {0, 0, 0, 0};
    {
        LSqLinearFit fit(p, 4, none);
        fit.SetData(&data.x, &data.y, nullptr);
        ExpectMathError([&] { fit.Fit(); }, "LinFit: Keine Parameter anzupassen!");
    }
    {
        LSqLinearFit fit(p, 4, nullptr);
        EXPECT_EQ(fit.ChiSquare(0), -1.0);
        ExpectMathError([&] { fit.Fit(); }, "LinFit: Keine Daten vorhanden!");
        fit.SetData(nullptr, &data.y, nullptr);
        ExpectMathError([&] { fit.Fit(); }, "LinFit: Keine Daten vorhanden!");
        // Three points do not determine four coefficients.
        fit.SetData(&data.x, &data.y, nullptr);
        ExpectMathError([&] { fit.Fit(); }, kSingularMatrixText);
    }
}

// --- LSqLinear2DFit -----------------------------------------------------------------

// z = 1 + 2x - y + 0.5x² + 0.25xy - 0.75y² in PolyBasis2D order.
const double kQuadratic2D[6] = {1.0, 2.0, 0.5, -1.0, 0.25, -0.75};

double Quadratic2D(double x, double y) {
    double b[6];
    PolyBasis2D(x, y, b, 6);
    double z = 0.0;
    for (int32_t i = 0; i < 6; ++i)
        z += kQuadratic2D[i] * b[i];
    return z;
}

TEST(LSqLinear2DFit, FitsPolynomialOnGrid) {
    std::vector<double> xs = {-1, 0, 1, 2, 3}, ys = {-2, -1, 0.5, 1};
    Arry x, y, z;
    MakeArry(x, xs);
    MakeArry(y, ys);
    MakeGrid(z, 5, 4,
             [&](int32_t i, int32_t j) { return Quadratic2D(xs[size_t(i)], ys[size_t(j)]); });
    double p[6] = {};
    LSqLinear2DFit fit(p, 6, nullptr);
    fit.SetData(&x, &y, &z, nullptr);
    fit.Fit();
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(p[i], kQuadratic2D[i], 1e-12) << i;
}

TEST(LSqLinear2DFit, FitsPolynomialOnPointList) {
    std::vector<double> xs, ys, zs, ws;
    uint32_t s = 7;
    for (int32_t i = 0; i < 40; ++i) {
        s = s * 1103515245u + 12345u;
        xs.push_back(double(s % 1000) / 250.0 - 2.0);
        s = s * 1103515245u + 12345u;
        ys.push_back(double(s % 1000) / 300.0 - 1.5);
        zs.push_back(Quadratic2D(xs.back(), ys.back()));
        ws.push_back(1.0 + i % 3);
    }
    // Points switched off by NaN and by weight 0 carry wrong values.
    zs[5] = kNaN;
    zs[9] = 1e9;
    ws[9] = 0.0;
    Arry x, y, z, w;
    MakeArry(x, xs);
    MakeArry(y, ys);
    MakeArry(z, zs);
    MakeArry(w, ws);
    double p[6] = {};
    LSqLinear2DFit fit(p, 6, nullptr);
    fit.SetData(&x, &y, &z, &w);
    fit.Fit();
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(p[i], kQuadratic2D[i], 1e-10) << i;
}

TEST(LSqLinear2DFit, FixedTermsAndErrors) {
    std::vector<double> xs = {0, 1, 2, 3}, ys = {0, 1, 2};
    Arry x, y, z;
    MakeArry(x, xs);
    MakeArry(y, ys);
    MakeGrid(z, 4, 3,
             [&](int32_t i, int32_t j) { return Quadratic2D(xs[size_t(i)], ys[size_t(j)]); });
    double p[6] = {0, 0, 0.5, 0, 0, -0.75};
    int16_t flags[6] = {1, 1, 0, 1, 1, 0};
    {
        LSqLinear2DFit fit(p, 6, flags);
        fit.SetData(&x, &y, &z, nullptr);
        fit.Fit();
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_NEAR(p[i], kQuadratic2D[i], 1e-12) << i;
        EXPECT_EQ(p[2], 0.5);
        EXPECT_EQ(p[5], -0.75);
    }
    int16_t none[6] = {};
    LSqLinear2DFit idle(p, 6, none);
    idle.SetData(&x, &y, &z, nullptr);
    ExpectMathError([&] { idle.Fit(); }, "LinFit: Keine Parameter anzupassen!");

    LSqLinear2DFit fit(p, 6, nullptr);
    ExpectMathError([&] { fit.Fit(); }, "LinFit: Keine Daten vorhanden!");
    // Without Z no point enters the normal equations.
    fit.SetData(&x, &y, nullptr, nullptr);
    ExpectMathError([&] { fit.Fit(); }, kSingularMatrixText);
    // A grid larger than X × Y stops where Y runs out instead of reading beyond it.
    Arry big;
    MakeGrid(big, 4, 8, [](int32_t, int32_t) { return 1.0; });
    Arry y1;
    MakeArry(y1, {0.0});
    fit.SetData(&x, &y1, &big, nullptr);
    ExpectMathError([&] { fit.Fit(); }, kSingularMatrixText); // one row: no y terms
}

} // namespace
