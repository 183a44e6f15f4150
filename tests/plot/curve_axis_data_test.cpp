// The data of one axis of a curve as a diagram draws it: sections through a Z
// matrix in both arrangements, the all-sections walk, the arrays of a drawing with
// missing values and the display polynomial, extra arrays and the data range.
#include "plot/model/curve.h"

#include "core/arrays/arry.h"
#include "plot/model/curve_data.h"
#include "support/core/test_arrays.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using CurvePtr = std::unique_ptr<Curve>;

std::vector<double> Contents(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; i < a.Length(); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

// Z = 10 x i + j over X = 0, 1, ... (nx) and Y = 5, 6, ... (ny).
CurvePtr Surface(int32_t nx, int32_t ny) {
    return CurvePtr(Curve::ConstructFromArrays(Ramp(nx), Ramp(ny, 5), Grid(nx, ny), true, 2));
}

CurvePtr XY(std::vector<double> x, std::vector<double> y) {
    return CurvePtr(Curve::ConstructFromArrays(Values(x), Values(y), nullptr, true, 2));
}

TEST(CurveSections, RelativeSectionInterpolatesBetweenTheMiddleRows) {
    CurvePtr c = Surface(3, 4);
    c->SetSection(-2, 0.5); // Y 5 .. 8: 6.5 lies halfway between rows 1 and 2
    EXPECT_DOUBLE_EQ(c->SectionValue(), 6.5);
    Arry x, z;
    ASSERT_TRUE(c->AxisData2D(x, 0));
    ASSERT_TRUE(c->AxisData2D(z, 1));
    EXPECT_EQ(Contents(x), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Contents(z), (std::vector<double>{1.5, 11.5, 21.5}));
}

TEST(CurveSections, PositionsByMode) {
    struct Case {
        int32_t mode;
        double pos;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {-1, 5, {0, 10, 20}}, // absolute at the first row
        {-1, 7.25, {2.25, 12.25, 22.25}},
        {-1, 100, {3, 13, 23}},  // beyond the last row: the last
        {-1, -100, {0, 10, 20}}, // before the first: the first
        {1, 0, {1, 11, 21}},     // index
        {9, 0, {3, 13, 23}},     // index limited to the last row
        {-2, 0, {0, 10, 20}},
        {-2, 1, {3, 13, 23}},
    };
    CurvePtr c = Surface(3, 4);
    for (const Case& k : cases) {
        c->SetSection(k.mode, k.pos);
        Arry z;
        ASSERT_TRUE(c->AxisData2D(z, 1));
        EXPECT_EQ(Contents(z), k.expected) << k.mode << " " << k.pos;
    }
}

TEST(CurveSections, AllSectionsWalkEveryRow) {
    CurvePtr c = Surface(3, 4);
    c->SetSection(-3, 0);
    c->InitSectionCounter(2);
    std::vector<std::vector<double>> drawn;
    do {
        Arry z;
        ASSERT_TRUE(c->AxisData2D(z, 1));
        drawn.push_back(Contents(z));
    } while (c->NextSection());
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn.front(), (std::vector<double>{3, 13, 23}));
    EXPECT_EQ(drawn.back(), (std::vector<double>{0, 10, 20}));
    // A 3-D diagram draws the surface once.
    c->InitSectionCounter(3);
    EXPECT_FALSE(c->NextSection());
}

TEST(CurveSections, FiveByFourInBothArrangements) {
    CurvePtr c = Surface(5, 4);
    c->SetSection(-3, 0);
    auto passes = [&] {
        c->InitSectionCounter(2);
        int32_t n = 0;
        while (c->NextSection())
            ++n;
        return n;
    };
    EXPECT_EQ(passes(), 3); // four rows along Y
    c->SwapXY(1);
    EXPECT_EQ(passes(), 4); // five columns along X
}

TEST(CurveSections, SwappingExchangesTheRoles) {
    CurvePtr c = Surface(3, 4);
    c->SwapXY(1);
    c->SetSection(-2, 0.5); // X 0 .. 2: the middle column
    EXPECT_DOUBLE_EQ(c->SectionValue(), 1);
    Arry along, z;
    ASSERT_TRUE(c->AxisData2D(along, 0));
    ASSERT_TRUE(c->AxisData2D(z, 1));
    EXPECT_EQ(Contents(along), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(Contents(z), (std::vector<double>{10, 11, 12, 13}));
    Arry m;
    ASSERT_TRUE(c->AxisData3D(m, 2));
    ASSERT_EQ(m.NumDims(), 2);
    EXPECT_EQ(m.DimSize(0), 4);
    EXPECT_EQ(m.Array2DElement(1, 2), 21);
}

TEST(CurveAxisData, AllSectionsViewIsTheWholeMatrix) {
    CurvePtr c = Surface(3, 4);
    c->SetSection(-3, 0);
    Arry v;
    ASSERT_TRUE(c->AxisDataView(v, 1, 2, true));
    EXPECT_EQ(v.NumDims(), 2);
    EXPECT_TRUE(v.SameData(*c->DataArrays().Z));
    ASSERT_TRUE(c->AxisDataView(v, 1, 2, false));
    EXPECT_EQ(v.NumDims(), 1);
}

TEST(CurveAxisData, FlatCurveInASpatialDiagram) {
    CurvePtr c = XY({1, 2, 3}, {4, 5, 6});
    c->SetSection(-1, 2.5);
    Arry depth, z;
    ASSERT_TRUE(c->AxisData3D(depth, 1));
    EXPECT_EQ(Contents(depth), (std::vector<double>{2.5}));
    ASSERT_TRUE(c->AxisData3D(z, 2));
    ASSERT_EQ(z.NumDims(), 2);
    EXPECT_EQ(z.DimSize(0), 3);
    EXPECT_EQ(z.DimSize(1), 1);
    EXPECT_FALSE(c->AxisData3D(z, 3));
    EXPECT_FALSE(c->AxisData2D(z, 2));
}

TEST(CurveAxisData, GetArraysDropsMissingXAndKeepsMissingY) {
    CurvePtr c = XY({0, kNaN, 2, 3}, {1, 2, kNaN, 4});
    Arry a[2], index;
    ASSERT_TRUE(c->GetArrays(a, 2, &index));
    EXPECT_EQ(Contents(a[0]), (std::vector<double>{0, 2, 3}));
    ASSERT_EQ(a[1].Length(), 3);
    EXPECT_TRUE(std::isnan(a[1].Value1D(1)));
    EXPECT_EQ(Contents(index), (std::vector<double>{0, 2, 3}));
    // Nothing dropped: no index array.
    CurvePtr full = XY({0, 1}, {1, 2});
    ASSERT_TRUE(full->GetArrays(a, 2, &index));
    EXPECT_EQ(index.NumDims(), 0);
}

TEST(CurveAxisData, PolynomialCombinations) {
    struct Case {
        int16_t kind;
        std::vector<double> expected; // NaN written as -99
    };
    // y = 1 + x over x = 0 .. 3 against the data 0, 5, 2, 10.
    const Case cases[] = {
        {2, {1, 5, 3, 10}},    {3, {0, 2, 2, 4}},   {4, {-99, 5, -99, 10}},
        {5, {0, -99, 2, -99}}, {6, {-1, 3, -1, 6}}, {7, {1, 2, 3, 4}},
    };
    CurvePtr c = XY({0, 1, 2, 3}, {0, 5, 2, 10});
    c->polyDegree = 1;
    c->polyCoefficients[0] = 1;
    c->polyCoefficients[1] = 1;
    for (const Case& k : cases) {
        c->polyKind = k.kind;
        Arry a[2];
        ASSERT_TRUE(c->GetArrays(a, 2, nullptr));
        std::vector<double> got = Contents(a[1]);
        for (double& v : got)
            if (std::isnan(v)) v = -99;
        EXPECT_EQ(got, k.expected) << k.kind;
    }
    c->polyKind = 0;
    Arry a[2];
    ASSERT_TRUE(c->GetArrays(a, -2, nullptr)); // asked for the polynomial itself
    EXPECT_EQ(Contents(a[1]), (std::vector<double>{1, 2, 3, 4}));
    // Shown with the axes exchanged the polynomial still gives the stored y from
    // the stored x, which now come first and second; the range follows.
    c->swapXY = 1;
    c->polyKind = 6;
    ASSERT_TRUE(c->GetArrays(a, 2, nullptr));
    EXPECT_EQ(Contents(a[0]), (std::vector<double>{-1, 3, -1, 6}));
    EXPECT_EQ(Contents(a[1]), (std::vector<double>{0, 1, 2, 3}));
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->DataRange(0, 2, lo, hi, false, 0));
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 6);
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, false, 0));
    EXPECT_EQ(hi, 3);
}

TEST(CurveAxisData, PolynomialOfSpatialDataOverItsOwnPoints) {
    // z = 10 x + y over the grid X = 0 .. 2, Y = 5 .. 8, whose data are 10 i + j.
    CurvePtr c = Surface(3, 4);
    c->polyDegree = 1;
    c->polyCoefficients[0] = 0;
    c->polyCoefficients[1] = 10;
    c->polyCoefficients[2] = 1;
    c->polyKind = 7; // the polynomial itself
    for (const int16_t swap : {0, 1}) {
        c->swapXY = swap;
        Arry a[3];
        ASSERT_TRUE(c->GetArrays(a, 3, nullptr)) << swap;
        ASSERT_EQ(a[2].NumDims(), 2);
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 4; ++j) {
                // While swapped the first index runs along Y.
                const double v = swap ? a[2].Array2DElement(j, i) : a[2].Array2DElement(i, j);
                EXPECT_EQ(v, 10 * i + 5 + j) << swap << " " << i << " " << j;
            }
        }
        c->polyKind = 6; // residuals: the data lie 5 below the polynomial
        ASSERT_TRUE(c->GetArrays(a, 3, nullptr));
        EXPECT_EQ(a[2].Array2DElement(2, 1), -5);
        c->polyKind = 7;
    }
    // Scattered points: the polynomial at each point's own x and y.
    CurvePtr p(Curve::ConstructFromArrays(Values({0, 1, 2}), Values({5, 6, 7}), Values({0, 0, 0}),
                                          true, 2));
    std::memcpy(p->polyCoefficients, c->polyCoefficients, sizeof p->polyCoefficients);
    p->polyDegree = 1;
    p->polyKind = 2; // raised to the polynomial
    Arry a[3];
    ASSERT_TRUE(p->GetArrays(a, 3, nullptr));
    EXPECT_EQ(Contents(a[2]), (std::vector<double>{5, 16, 27}));
}

TEST(CurveExtras, ExtraMatrixIsCutLikeTheData) {
    CurvePtr c = Surface(3, 4);
    c->extraKind = 0;
    c->SetExtraArray(5, Grid(3, 4), true); // Z upper errors
    c->SetSection(2, 0);
    Arry e;
    ASSERT_TRUE(c->GetExtraArray(e, 3, 2)); // the Y slot of a flat diagram
    EXPECT_EQ(Contents(e), (std::vector<double>{2, 12, 22}));
    EXPECT_FALSE(c->GetExtraArray(e, 0, 2));
}

TEST(CurveRange, ErrorBarsWidenTheRange) {
    CurvePtr c = XY({0, 1, 2}, {1, 5, 3});
    c->extraKind = 0;
    c->SetExtraArray(3, Values({0.5, 2, 1}), true);
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, false, 0));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, 0.5); // the lower slot follows the upper one
    EXPECT_EQ(hi, 7);
    // The range of combined data is the one drawn.
    c->polyDegree = 0;
    c->polyCoefficients[0] = 10;
    c->polyKind = 2;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, false, 0));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 10);
}

TEST(CurveRange, SectionOfSpatialDataInAFlatDiagram) {
    CurvePtr c = Surface(3, 4);
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, false, 0));
    EXPECT_EQ(lo, 1.5);
    EXPECT_EQ(hi, 21.5);
}

} // namespace

namespace {

TEST(CurveRange, AllSectionsTakeTheWholeErrorMatrix) {
    CurvePtr c = Surface(3, 4);
    c->SetSection(-3, 0);
    c->extraKind = 0;
    Arry* errors = Grid(3, 4); // 10 i + j: the largest error 23 at the largest value
    c->SetExtraArray(5, errors, true);
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 46);
}

} // namespace
