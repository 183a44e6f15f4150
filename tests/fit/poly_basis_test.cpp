// The polynomial basis functions in one and two variables.
#include "fit/engines/poly_basis.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PolyBasis, PowersOfX) {
    double b[5] = {-1, -1, -1, -1, -1};
    PolyBasis(2.0, b, 4);
    EXPECT_EQ(std::vector<double>(b, b + 5), (std::vector<double>{1, 2, 4, 8, -1}));
    PolyBasis(2.0, b, 0);
    EXPECT_EQ(b[0], 1.0);
}

TEST(PolyBasis2D, TermOrderByCount) {
    const double x = 2.0;
    const double y = 3.0;
    struct Case {
        int32_t n;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {1, {1}},
        {2, {1, 0}}, // below 3 only the constant; the rest is not a term
        {3, {1, x, y}},
        {5, {1, x, y, 0, 0}}, // not triangular: order 1, the rest 0
        {6, {1, x, x * x, y, x * y, y * y}},
        {10, {1, x, x * x, x * x * x, y, x * y, x * x * y, y * y, x * y * y, y * y * y}},
    };
    for (const Case& c : cases) {
        std::vector<double> b(size_t(c.n) + 1, -7.0);
        PolyBasis2D(x, y, b.data(), c.n);
        EXPECT_EQ(std::vector<double>(b.begin(), b.begin() + c.n), c.expected) << c.n;
        EXPECT_EQ(b[size_t(c.n)], -7.0) << "wrote beyond n = " << c.n;
    }
    EXPECT_EQ(PolyBasis2DOrder(21), 5);
    EXPECT_EQ(PolyBasis2DOrder(20), 4);
}

} // namespace
