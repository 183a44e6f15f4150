/*
 * Checks a plane transformation held as two rows of eight coefficients, one row for each output
 * coordinate. Entries 0 to 2 are the constant and linear part, 3 to 5 multiply x², xy and y², and
 * 6 and 7 multiply x and y times the squared radius. The order tells how many terms count, and
 * order 4 keeps distortion apart from the linear part. The tests compare Apply with formulas
 * written out by hand, then use it to verify inversion and moved origins.
 */
#include "image/geometry/trans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

// The coefficients are the same for every order, so terms above the order are set too and a test
// can see whether they are ignored or kept. Within a row no value repeats, which exposes mixed-up
// indices.
TRANS Sample(int32_t order) {
    TRANS t;
    t.order = order;
    const double cx[8] = {1, 2, 3, 0.5, -0.25, 0.125, 0.01, -0.02};
    const double cy[8] = {-1, 0.5, 1.5, -0.5, 0.75, 0.25, -0.03, 0.04};
    std::memcpy(t.cx, cx, sizeof cx);
    std::memcpy(t.cy, cy, sizeof cy);
    return t;
}

TEST(Trans, ApplyByType) {
    const TRANS t = Sample(3);
    const double x = 2, y = -1, r2 = 5;
    const double lx = 1 + 2 * x + 3 * y, ly = -1 + 0.5 * x + 1.5 * y;
    const double qx = 0.5 * x * x - 0.25 * x * y + 0.125 * y * y;
    const double qy = -0.5 * x * x + 0.75 * x * y + 0.25 * y * y;
    const double dx = qx + 0.01 * x * r2 - 0.02 * y * r2;
    const double dy = qy - 0.03 * x * r2 + 0.04 * y * r2;
    struct Case {
        int32_t type;
        double ex, ey;
    };
    // At this point the linear part gives (2, -1.5) and the distortion (2.825, -3.75). Type 3 adds
    // these two, type 4 adds the distortion to the point itself, and type 5 puts the distortion
    // through the linear part.
    const Case cases[] = {
        {1, lx, ly},
        {2, lx + qx, ly + qy},
        {3, lx + dx, ly + dy},
        {4, x + dx, y + dy},
        {5, 1 + 2 * dx + 3 * dy, -1 + 0.5 * dx + 1.5 * dy},
        {0, x, y}, // no transformation: the point stays
        {6, x, y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        double px = x, py = y;
        t.Apply(px, py, c.type);
        EXPECT_NEAR(px, c.ex, 1e-12);
        EXPECT_NEAR(py, c.ey, 1e-12);
    }
}

TEST(Trans, InvertLinearUndoesTheLinearPart) {
    TRANS t = Sample(3);
    TRANS inv = t;
    inv.InvertLinear();
    EXPECT_EQ(inv.order, 1);
    // The point goes to (3, -3.5). Taking off the constants leaves (2, -2.5), and the inverse with
    // determinant 2 * 1.5 - 3 * 0.5 = 1.5 leads back to (7, -4).
    double x = 7, y = -4;
    t.Apply(x, y, 1);
    inv.Apply(x, y, 1);
    EXPECT_NEAR(x, 7, 1e-12);
    EXPECT_NEAR(y, -4, 1e-12);

    // A singular linear part is taken with factor 1 and does not divide by zero.
    TRANS s;
    // The determinant is 1 * 4 - 2 * 2 = 0; with factor 1 the diagonal entries simply change
    // places.
    s.cx[1] = 1;
    s.cx[2] = 2;
    s.cy[1] = 2;
    s.cy[2] = 4;
    s.InvertLinear();
    EXPECT_EQ(s.cx[1], 4);
    EXPECT_EQ(s.cy[2], 1);
}

TEST(Trans, SetLinearAndDistortionKeepOrderFour) {
    TRANS t = Sample(3);
    // The scale divides: 2 gives coefficients of size 0.5. Below order 4 the distortion terms are
    // cleared as well.
    t.SetLinear(5, 6, 2, std::numbers::pi / 2);
    EXPECT_EQ(t.order, 1);
    EXPECT_EQ(t.N_match, 2);
    EXPECT_EQ(t.cx[0], 5);
    EXPECT_NEAR(t.cx[2], -0.5, 1e-15);
    EXPECT_NEAR(t.cy[1], 0.5, 1e-15);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(t.cx[i], 0.0);

    TRANS d = Sample(4);
    d.SetLinear(0, 0, 1, 0);
    EXPECT_EQ(d.order, 4);
    EXPECT_EQ(d.cx[3], 0.5);
    d.ClearDistortion();
    EXPECT_EQ(d.order, 1);
    EXPECT_EQ(d.cx[3], 0.0);
    EXPECT_EQ(d.cy[7], 0.0);

    // Only order 4 has a separate distortion to clear; at order 2 the quadratic terms belong to
    // the transformation and stay.
    TRANS q = Sample(2);
    q.ClearDistortion();
    EXPECT_EQ(q.order, 2);
    EXPECT_EQ(q.cx[3], 0.5);
}

// Moved origins give the same mapping of every point: T'(q) = T(q + a) - b for
// orders 1 to 3, the terms above the order left as they were; order 4 moves its
// constant through its linear part.
TEST(Trans, MoveCentresKeepsTheMappingOfEveryPoint) {
    const double a[2] = {-7.5, 12.25}, b[2] = {3.0, -4.5};
    for (const int32_t order : {1, 2, 3}) {
        SCOPED_TRACE(order);
        const TRANS t = Sample(order);
        TRANS moved = t;
        moved.MoveCentres(a[0], a[1], b[0], b[1]);
        EXPECT_EQ(moved.order, order);
        for (const auto& q : {std::pair{0.0, 0.0}, std::pair{10.0, -3.0}, std::pair{-40.0, 25.0}}) {
            double x = q.first + a[0], y = q.second + a[1];
            t.Apply(x, y, order);
            double mx = q.first, my = q.second;
            moved.Apply(mx, my, order);
            // The tolerance grows with the result, because the quadratic and cubic terms become
            // large at points such as (-40, 25).
            EXPECT_NEAR(mx, x - b[0], 1e-9 * (1 + std::abs(x)));
            EXPECT_NEAR(my, y - b[1], 1e-9 * (1 + std::abs(y)));
        }
        // Moving the origin spreads a term into those of lower degree, so everything up to the
        // order may change: 3, 6 or 8 coefficients.
        const int32_t terms = order == 1 ? 3 : order == 2 ? 6 : 8;
        for (int32_t i = terms; i < 8; ++i) {
            EXPECT_EQ(moved.cx[i], t.cx[i]) << i;
            EXPECT_EQ(moved.cy[i], t.cy[i]) << i;
        }
    }
    TRANS t = Sample(4);
    t.MoveCentres(a[0], a[1], b[0], b[1]);
    // With the numbers put in, 1 - 15 + 36.75 - 3 = 19.75.
    EXPECT_DOUBLE_EQ(t.cx[0], 1 + 2 * a[0] + 3 * a[1] - b[0]);
    EXPECT_DOUBLE_EQ(t.cy[0], -1 + 0.5 * a[0] + 1.5 * a[1] - b[1]);
    for (int32_t i = 1; i < 8; ++i) {
        EXPECT_EQ(t.cx[i], Sample(4).cx[i]) << i;
        EXPECT_EQ(t.cy[i], Sample(4).cy[i]) << i;
    }
}

TEST(Trans, SnapUnitValueMakesQuarterTurnsExact) {
    EXPECT_EQ(SnapUnitValue(std::cos(std::numbers::pi / 2)), 0.0);
    EXPECT_EQ(SnapUnitValue(std::sin(std::numbers::pi / 2)), 1.0);
    EXPECT_EQ(SnapUnitValue(std::cos(std::numbers::pi)), -1.0);
    EXPECT_EQ(SnapUnitValue(0.5), 0.5);
    // A distance of 2e-7 from 1 is already outside the snapping range.
    EXPECT_EQ(SnapUnitValue(1 - 2e-7), 1 - 2e-7);
    // Only values near 1 become 1, not every value above it.
    EXPECT_EQ(SnapUnitValue(2.0), 2.0);
    EXPECT_EQ(SnapUnitValue(-2.0), -2.0);
}

} // namespace

#include "core/arrays/arry.h"

namespace {

TEST(Trans, ToDistortionTemplateReplacesTheArray) {
    const TRANS t = Sample(4);
    Arry a;
    const int32_t n = 3;
    a.ConstructN(kArryDouble, 1, &n);
    t.ToDistortionTemplate(a);
    ASSERT_EQ(a.NumDims(), 2);
    EXPECT_EQ(a.DimSize(0), 2);
    EXPECT_EQ(a.DimSize(1), 6);
    EXPECT_EQ(a.Array2DElement(0, 0), -3777.44);
    EXPECT_EQ(a.Array2DElement(1, 0), 0.0);
    // Column 0 is taken by the leading pair, so coefficient 3 + j sits in column j + 1. The
    // constant and linear part is not written.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(a.Array2DElement(0, j + 1), t.cx[3 + j]);
        EXPECT_EQ(a.Array2DElement(1, j + 1), t.cy[3 + j]);
    }
}

} // namespace
