// The Newton iteration and the 16-bit colour brightness scaling.
#include "cmdlang/builtins/numeric_routines.h"
#include "core/arrays/arry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

uint64_t Bits(double x) {
    uint64_t b = 0;
    std::memcpy(&b, &x, 8);
    return b;
}

double FromBits(uint64_t b) {
    double x = 0;
    std::memcpy(&x, &b, 8);
    return x;
}

TEST(NumericRoutinesTest, ScalesColourWordsAndKeepsAlpha) {
    Arry image(kArryDouble);
    image.Construct1D(kArryDouble, 2);
    image.At1D<double>(0) = FromBits(0x1234'0100'C000'0003ull); // alpha, blue, green, red
    image.At1D<double>(1) = FromBits(0xFFFF'0000'FFFF'0010ull);
    ScaleRgb16(image, 1.5);
    // 3 * 1.5 = 4.5 truncates to 4; 0xC000 * 1.5 is held to 65535.
    EXPECT_EQ(Bits(image.At1D<double>(0)), 0x1234'0180'FFFF'0004ull);
    EXPECT_EQ(Bits(image.At1D<double>(1)), 0xFFFF'0000'FFFF'0018ull);
    ScaleRgb16(image, -1);
    EXPECT_EQ(Bits(image.At1D<double>(0)), 0x1234'0000'0000'0000ull);
}

} // namespace
