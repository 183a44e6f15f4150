// The display polynomial of a curve: record sizes, ranges, fits and their
// messages, evaluation, and grid interpolation.
#include "plot/model/curve_polynomial.h"

#include "core/arrays/arry.h"
#include "plot/model/curve.h"
#include "support/plot/plot_fixtures.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A flat polynomial of order n has n + 1 coefficients, so order 10 gives 11. With two variables
// the terms are those whose powers of x and y sum to at most the order: 1 + 2 + 3 + 4 = 10 for
// order 3.
TEST(PolynomialRecord, CoefficientCountsAndMaximumOrders) {
    PolynomialRecord r{};
    r.dimension = 3;
    r.order = 3;
    EXPECT_EQ(r.CoefficientCount(), 10);
    EXPECT_EQ(r.MaxOrder(), 3);
    r.dimension = 2;
    r.order = 10;
    EXPECT_EQ(r.CoefficientCount(), 11);
    EXPECT_EQ(r.MaxOrder(), 10);
    r.coefficients[4] = 2;
    r.ClearCoefficients();
    // The cast hands EXPECT_EQ a temporary, because the macro binds its arguments by reference.
    EXPECT_EQ(double(r.coefficients[4]), 0);
}

TEST(Polynomial, FitsAQuadraticAndEvaluatesIt) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(kDiagram2D));
    Arry* x = Ramp(10);
    Arry* y = Ramp(10);
    // The ramp only gives y its size and type; its values are replaced by 1 + 2x + 3x².
    for (int32_t i = 0; i < 10; ++i)
        y->At1D<double>(i) = 1 + 2 * i + 3 * i * i;
    c->SetArrays(x, y, nullptr, true, false);
    PolynomialRecord r = Record(2, 2, 0, 0, 0, 0);
    // The record starts with empty ranges, so they must be filled before the fit. Range B, which
    // selects the points to fit, ends at 9.009 and so still includes x = 9. Range A, over which
    // the polynomial is sampled, reaches 1/3 beyond the data on both sides.
    PolynomialRange(*c, r, 3);
    EXPECT_DOUBLE_EQ(r.rangeB[0], 0);
    EXPECT_DOUBLE_EQ(r.rangeB[1], 9 * 1.001);
    EXPECT_DOUBLE_EQ(r.rangeA[0], -9.0 / 27);
    EXPECT_DOUBLE_EQ(r.rangeA[1], 9 + 9.0 / 27);
    ASSERT_EQ(FitPolynomial(*c, r, 2), nullptr);
    EXPECT_NEAR(r.coefficients[0], 1, 1e-9);
    EXPECT_NEAR(r.coefficients[1], 2, 1e-9);
    EXPECT_NEAR(r.coefficients[2], 3, 1e-9);
    ASSERT_TRUE(SetPolynomial(*c, r, 2));
    EXPECT_NEAR(PolyValue(*c, 2.5), 1 + 5 + 18.75, 1e-9);
    PolynomialRecord back{};
    GetPolynomial(*c, back, 2);
    // The comparison covers every byte, unused coefficients included, so the curve has to hand
    // back the whole record unchanged.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    // This curve has x and y but no z, and a record of dimension 3 is refused.
    EXPECT_FALSE(SetPolynomial(*c, Record(3, 1, 0, 1, 0, 1), 3));
}

TEST(Polynomial, FitMessages) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(kDiagram2D));
    c->SetArrays(Values({1, 2, 3}), Values({2, 4, 7}), nullptr, true, false);
    PolynomialRecord r = Record(2, 3, 0, 10, 0, 10);
    // Three points cannot determine the four coefficients of a cubic. A null result means success,
    // otherwise the message is returned.
    EXPECT_STREQ(FitPolynomial(*c, r, 2),
                 "Zu wenige Datenpunkte für die gewünschte Polynom-Ordnung!");
    // Points outside range B do not count.
    r = Record(2, 1, 0, 10, 1.5, 10);
    // Starting range B at 1.5 drops x = 1. The two points left are just enough for a line, but one
    // short for the parabola tried next.
    EXPECT_EQ(FitPolynomial(*c, r, 2), nullptr);
    r = Record(2, 2, 0, 10, 1.5, 10);
    EXPECT_STREQ(FitPolynomial(*c, r, 2),
                 "Zu wenige Datenpunkte für die gewünschte Polynom-Ordnung!");

    std::unique_ptr<Curve> empty(Curve::ConstructEmpty(kDiagram2D));
    empty->SetArrays(Values({1, 2}), Values({NAN, NAN}), nullptr, true, false);
    r = Record(2, 1, 0, 10, 0, 10);
    // Points with a missing y are not counted, and having none left gives its own message rather
    // than the one for too few.
    EXPECT_STREQ(FitPolynomial(*empty, r, 2), "Keine gültigen Datenpunkte!");

    std::unique_ptr<Curve> surface(Curve::ConstructEmpty(kDiagram3D));
    surface->SetArrays(Ramp(3), Ramp(4), Grid(3, 4), true, false);
    r = Record(2, 1, 0, 10, 0, 10);
    EXPECT_STREQ(FitPolynomial(*surface, r, 3),
                 "Die Polynom-Dimensionalität passt nicht zur dargestellten Kurve!");
    // Shown as a cross-section in a 2-D diagram, the same record fits the section
    // (relative position 0.5 of Y 0..3: y = 1.5, z = 10 x + 1.5).
    ASSERT_EQ(FitPolynomial(*surface, r, 2), nullptr);
    EXPECT_NEAR(r.coefficients[0], 1.5, 1e-9);
    EXPECT_NEAR(r.coefficients[1], 10, 1e-9);
}

TEST(Polynomial, FitsAPlaneToAGrid) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(kDiagram3D));
    c->SetArrays(Ramp(4), Ramp(5), Grid(4, 5), true, false); // z = 10 x + y
    PolynomialRecord r = Record(3, 1, -1, 10, -1, 10);
    ASSERT_EQ(FitPolynomial(*c, r, 3), nullptr);
    EXPECT_NEAR(r.coefficients[0], 0, 1e-9);
    EXPECT_NEAR(r.coefficients[1], 10, 1e-9);
    // The coefficients are stored as constant, x, y, the order in which the evaluation test also
    // fills them.
    EXPECT_NEAR(r.coefficients[2], 1, 1e-9);
    // Only rows 0 and 1 lie in range A: too few for a cubic in y.
    r = Record(3, 3, -1, 1, -1, 10);
    // Range A limits y and range B limits x. All four x values stay in range, enough for a cubic,
    // so the message names the Y direction alone.
    EXPECT_STREQ(FitPolynomial(*c, r, 3),
                 "Zu wenige Datenpunkte in Y-Richtung für die gewünschte Polynom-Ordnung!");
}

TEST(Polynomial, RangeEnds) {
    std::unique_ptr<Curve> flat(Curve::ConstructFromArrays(Ramp(3), Ramp(3), nullptr, true, 2));
    std::unique_ptr<Curve> spatial(
        Curve::ConstructFromArrays(Ramp(3), Ramp(4, 5), Grid(3, 4), true, 2));
    for (Curve* c : {flat.get(), spatial.get()}) {
        const double ranges[4] = {1, 2, 3, 4}; // range A, then range B
        std::memcpy(c->polyRanges, ranges, sizeof ranges);
    }
    // The section lies at y = 6.5, within the grid's y values 5 to 8.
    spatial->SetSection(-1, 6.5);
    struct Case {
        const Curve* curve;
        int32_t which, dimension;
        double expected; // NaN: none
    };
    // For dimension 3 the ends run x first, so 0 and 1 read range B and 2 and 3 read range A. For
    // dimension 2, ends 0 and 1 read range A, while end 3 of the spatial curve gives its section
    // position. An end that does not exist gives NaN.
    const Case cases[] = {
        {flat.get(), 0, 2, 1},      {flat.get(), 1, 2, 2},    {flat.get(), 2, 2, NAN},
        {spatial.get(), 0, 3, 3},   {spatial.get(), 1, 3, 4}, {spatial.get(), 2, 3, 1},
        {spatial.get(), 3, 3, 2},   {spatial.get(), 0, 2, 1}, {spatial.get(), 3, 2, 6.5},
        {spatial.get(), 4, 3, NAN},
    };
    for (const Case& k : cases) {
        const double v = PolyRangeEnd(*k.curve, k.which, k.dimension);
        // NaN never equals itself, so the cases without an end need their own check.
        if (std::isnan(k.expected))
            EXPECT_TRUE(std::isnan(v)) << k.which << " " << k.dimension;
        else
            EXPECT_EQ(v, k.expected) << k.which << " " << k.dimension;
    }
}

TEST(GridValue, InterpolatesBilinearlyAndClamps) {
    std::unique_ptr<Arry> grid(Grid(3, 4));
    std::unique_ptr<Arry> x(Ramp(3));
    std::unique_ptr<Arry> y(Ramp(4));
    EXPECT_DOUBLE_EQ(GridValueAt(*grid, *x, *y, 1, 2), 12);
    // Halfway between the corners 12, 13, 22 and 23 the result is their mean, 17.5.
    EXPECT_DOUBLE_EQ(GridValueAt(*grid, *x, *y, 1.5, 2.5), 17.5);
    // Both coordinates are moved to the nearest edge, x = 0 and y = 3, giving z = 3.
    EXPECT_DOUBLE_EQ(GridValueAt(*grid, *x, *y, -4, 9), 3);
    std::unique_ptr<Arry> shortY(Ramp(2));
    // Two y coordinates do not match the grid's four, which gives NaN instead of a value.
    EXPECT_TRUE(std::isnan(GridValueAt(*grid, *x, *shortY, 0, 0)));
}

TEST(Polynomial, EvaluatesOnArrays) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(kDiagram3D));
    PolynomialRecord r = Record(2, 1, 1, 3, 0, 0);
    r.coefficients[0] = 1;
    r.coefficients[1] = 2;
    ASSERT_TRUE(SetPolynomial(*c, r, 2));
    Arry x;
    // The length of x sets the number of samples; PolySample fills in the values and sizes y to
    // match.
    x.Construct1D(kArryDouble, 3);
    Arry y;
    PolySample(*c, x, y, true); // x = 1, 2, 3 over range A
    ASSERT_EQ(y.Count(), 3);
    EXPECT_DOUBLE_EQ(x.At1D<double>(1), 2);
    EXPECT_DOUBLE_EQ(y.At1D<double>(2), 7);

    // The curve gets its grid before the record of dimension 3 is set.
    c->SetArrays(Ramp(2), Ramp(3), Grid(2, 3), true, false);
    r = Record(3, 1, 0, 0, 0, 0);
    r.coefficients[1] = 10;
    r.coefficients[2] = 1; // 10 x + y
    ASSERT_TRUE(SetPolynomial(*c, r, 3));
    std::unique_ptr<Arry> xs(Ramp(2));
    std::unique_ptr<Arry> ys(Ramp(3));
    Arry grid;
    // PolySurface combines each x with each y into a 2 by 3 grid; element (1, 2) is 10 * 1 + 2 =
    // 12.
    PolySurface(*c, *xs, *ys, grid);
    ASSERT_EQ(grid.NumDims(), 2);
    EXPECT_DOUBLE_EQ(*static_cast<double*>(grid.Array2DElementPtr(1, 2)), 12);
    std::unique_ptr<Arry> pairsY(Values({5, 7}));
    Arry pairs;
    // PolyOnGrid instead pairs the arrays element by element: two results, the second at x = 1, y
    // = 7, so 17.
    PolyOnGrid(*c, *xs, *pairsY, pairs);
    ASSERT_EQ(pairs.Count(), 2);
    EXPECT_DOUBLE_EQ(pairs.At1D<double>(1), 17);
}

} // namespace
