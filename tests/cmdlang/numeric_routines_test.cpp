// The Newton iteration.
#include "cmdlang/builtins/numeric_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

double Square(double x, void* context) {
    return x * x - *static_cast<double*>(context);
}
double SquareSlope(double x, void*) {
    return 2 * x;
}
double Throwing(double, void*) {
    throw std::runtime_error("no");
}

TEST(NumericRoutinesTest, NewtonFindsRootsStopsAndFails) {
    double two = 2;
    EXPECT_NEAR(NewtonSolve(1, &two, Square, SquareSlope, 1e-12, 50), std::sqrt(2.0), 1e-9);
    // One step only: the first Newton step from 1 is 1.5.
    EXPECT_DOUBLE_EQ(NewtonSolve(1, &two, Square, SquareSlope, 1e-12, 1), 1.5);
    // Already within the tolerance: no step.
    EXPECT_DOUBLE_EQ(NewtonSolve(1.4, &two, Square, SquareSlope, 0.1, 50), 1.4);
    EXPECT_EQ(NewtonSolve(1, &two, Throwing, SquareSlope, 1e-12, 50), 0);
    EXPECT_EQ(NewtonSolve(1, &two, Square, Throwing, 1e-12, 50), 0);
}

} // namespace
