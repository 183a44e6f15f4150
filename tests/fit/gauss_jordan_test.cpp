// Gauss-Jordan elimination: solution and inverse, pivot choice, singular systems;
// and the layout of the 1-based matrices it works on.
#include "fit/engines/gauss_jordan.h"

#include "fit/engines/matrix1.h"

#include "fit_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A 1-based n × n matrix filled from row-major values, freed with the holder.
struct Matrix {
    int32_t n;
    double** m;
    Matrix(int32_t n, const std::vector<double>& values) : n(n), m(AllocMatrix1(n, n)) {
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j)
                m[i][j] = values[size_t((i - 1) * n + j - 1)];
    }
    ~Matrix() { FreeMatrix1(m); }
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
};

TEST(Matrix1, RowsLieInOneBlockFromIndexOne) {
    double** m = AllocMatrix1(3, 4);
    double* block = m[0];
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 4; ++j)
            EXPECT_EQ(&m[i][j], &block[(i - 1) * 4 + j]) << i << "," << j;
    EXPECT_EQ(m[2][1], 0.0); // zeroed
    FreeMatrix1(m);
    FreeMatrix1(nullptr);

    double* v = AllocVector1(5);
    v[0] = 1.0; // element 0 is addressable
    v[5] = 2.0;
    EXPECT_EQ(v[3], 0.0);
    FreeVector1(v);
}

TEST(GaussJordan, SolvesAndInverts) {
    const std::vector<double> values = {4, -2, 1, -2, 4, -2, 1, -2, 4};
    Matrix a(3, values);
    double b[4] = {0, 11, -16, 17};
    GaussJordan(a.m, 3, b);
    EXPECT_NEAR(b[1], 1.0, 1e-12);
    EXPECT_NEAR(b[2], -2.0, 1e-12);
    EXPECT_NEAR(b[3], 3.0, 1e-12);
    // a now holds the inverse: original × inverse = identity.
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int32_t k = 0; k < 3; ++k)
                sum += values[size_t(i * 3 + k)] * a.m[k + 1][j + 1];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    }
}

TEST(GaussJordan, RowExchangesAreUndoneOnTheInverse) {
    // Zero diagonal: every pivot needs an exchange.
    Matrix a(3, {0, 2, 0, 0, 0, 4, 5, 0, 0});
    double b[4] = {0, 2, 8, 10};
    GaussJordan(a.m, 3, b);
    EXPECT_DOUBLE_EQ(b[1], 2.0);
    EXPECT_DOUBLE_EQ(b[2], 1.0);
    EXPECT_DOUBLE_EQ(b[3], 2.0);
    const double inverse[3][3] = {{0, 0, 0.2}, {0.5, 0, 0}, {0, 0.25, 0}};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(a.m[i + 1][j + 1], inverse[i][j]) << i << "," << j;
}

TEST(GaussJordan, EqualLargestElementsPivotOnTheLastFound) {
    // 7 at (1,2) and -7 at (3,1): pivoting on (3,1) first gives these exact
    // roundings; pivoting on (1,2) first would give -0.4, 0.6, -0.4666666666666667.
    Matrix a(3, {1, 7, 6, 6, 5, -3, -7, 5, 6});
    double b[4] = {0, 1, 2, 3};
    GaussJordan(a.m, 3, b);
    EXPECT_EQ(b[1], -0.4000000000000001);
    EXPECT_EQ(b[2], 0.6000000000000001);
    EXPECT_EQ(b[3], -0.4666666666666668);
}

TEST(GaussJordan, SingularSystemsRaise) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> cases = {
        {1, 2, 2, 4},         // dependent rows
        {0, 0, 0, 0},         // zero matrix (a fit without usable points)
        {nan, nan, nan, nan}, // no pivot can be chosen
        // NaN is never a pivot, and elimination spreads it over a whole row, so
        // a matrix holding NaN ends without a pivot instead of dividing by NaN.
        {1, nan, 2, 3},
    };
    for (const auto& values : cases) {
        Matrix a(2, values);
        double b[3] = {0, 1, 1};
        ExpectMathError(
            [&] { GaussJordan(a.m, 2, b); },
            "Singuläre Gauss-Jordan Matrix!\n(Zu wenige X-Werte / zu viele Parameter.)");
    }
    EXPECT_STREQ(kSingularMatrixText,
                 "Singuläre Gauss-Jordan Matrix!\n(Zu wenige X-Werte / zu viele Parameter.)");
}

TEST(GaussJordan, EmptySystemDoesNothing) {
    double b[1] = {5};
    GaussJordan(nullptr, 0, b);
    EXPECT_EQ(b[0], 5.0);
}

} // namespace
