// Reductions of the scalar operation: sums, products, minima and maxima of values
// and magnitudes, extremes beyond a threshold and row-wise indices of extremes.
#include "core/arrays/arry_scalar_op.h"

#include "arry_scalar_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// --- Every reduction over every element type, from one table -----------------------

struct ReduceCase {
    // Operation code handed to ArryScalarOp.
    int32_t code;
    const char* name;
    // Counts only for sum and product, which continue from it; the other value reductions replace
    // it. For indices, -1 stands for nothing found yet.
    double start;     // the scalar before the call
    double threshold; // data operand of codes 12 and 13
    double expected;
    // The product 1470 leaves 190 modulo 256, which is -66 as a signed 8-bit value.
    double expectedInt8;    // where 8-bit arithmetic wraps
    // By magnitude the least element is -1 at index 4, not -5 at index 1, and the element itself
    // is returned with its sign.
    double expectedComplex; // where complex compares magnitudes but returns elements
    // Such a result is an int32_t whatever the element type, so the scalar must not be boxed in
    // the array's type.
    bool index;             // the result is a 32-bit index
};
// A marker compared exactly; it must stay a number that no reduction in the table can yield.
constexpr double kSame = 1e300; // "as expected"

// The least value (-5) and the least magnitude (-1) are different elements, and 7 occurs twice, so
// the index of the maximum shows that the first one wins.
const std::vector<double> kValues = {3, -5, 2, 7, -1, 7};
const ReduceCase kReductions[] = {
    {kArrySum, "sum", 1, 0, 14, kSame, kSame, false},
    {kArryProduct, "product", 1, 0, 1470, -66, kSame, false},
    {kArryMin, "min", 0, 0, -5, kSame, -1, false},
    {kArryMax, "max", 0, 0, 7, kSame, kSame, false},
    {kArryMinMag, "minmag", 0, 0, 1, kSame, -1, false},
    {kArryMaxMag, "maxmag", 0, 0, 7, kSame, kSame, false},
    {kArryMinAbove, "minabove", 0, 2, 3, kSame, kSame, false},
    {kArryMaxBelow, "maxbelow", 0, 2, -1, kSame, kSame, false},
    {kArryMinIndex, "minindex", -1, 0, 1, kSame, 4, true},
    {kArryMaxIndex, "maxindex", -1, 0, 3, kSame, kSame, true},
};

TEST(ArryReduce, EveryReductionOverEveryTypeContiguousAndStrided) {
    for (const TypeCase& tc : kAllTypes) {
        for (const ReduceCase& rc : kReductions) {
            for (int32_t step : {1, 2}) {
                SCOPED_TRACE(std::string(tc.name) + " " + rc.name + " step " +
                             std::to_string(step));
                Arry a;
                // Step 2 spaces the elements apart, which makes the reduction take the strided
                // path over the same values.
                MakeStepped(a, tc.type, kValues, step);
                // The scalar is read and written in the array's element type, so the threshold is
                // converted to it first. It is passed for every code, though only two rows of the
                // table depend on it.
                ScalarBox threshold(rc.threshold, tc.type);
                double expected = rc.expected;
                // The special columns apply to one type each and only where they are filled in.
                if (tc.type == kArryInt8 && rc.expectedInt8 != kSame) expected = rc.expectedInt8;
                if (tc.type == kArryComplex && rc.expectedComplex != kSame)
                    expected = rc.expectedComplex;
                if (rc.index) {
                    int32_t result = int32_t(rc.start);
                    ArryScalarOp(a, rc.code, &result, threshold.Ptr());
                    EXPECT_EQ(result, int32_t(expected));
                } else {
                    ScalarBox s(rc.start, tc.type);
                    ArryScalarOp(a, rc.code, s.Ptr(), threshold.Ptr());
                    EXPECT_EQ(s.Value(tc.type), expected);
                }
                EXPECT_EQ(Values(a).size(), kValues.size()); // nothing changed shape
            }
        }
    }
}

TEST(ArryReduce, ReductionsWalkEveryRowOfAView) {
    // A 3 × 2 view of a 3 × 4 block.
    Arry a;
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(kArryDouble, 2, sizes);
    a.Ramp(1, 12);
    a.SubRangeN(1, 2, 2, 1); // columns 1 and 3: 2 4 / 6 8 / 10 12
    // The sum continues from this 0. The minimum and maximum below need no reset, since they do
    // not start from the scalar.
    double s = 0;
    ArryScalarOp(a, kArrySum, &s, nullptr);
    EXPECT_EQ(s, 42);
    ArryScalarOp(a, kArryMin, &s, nullptr);
    EXPECT_EQ(s, 2);
    ArryScalarOp(a, kArryMax, &s, nullptr);
    EXPECT_EQ(s, 12);
    // Index results are per row; the last row's stays.
    int32_t index = -1;
    // The index counts within the row: each row has its maximum in column 1, so the result is 1
    // and not 5.
    ArryScalarOp(a, kArryMaxIndex, &index, nullptr);
    EXPECT_EQ(index, 1);
}

// --- NaN and the start values -------------------------------------------------------

TEST(ArryReduce, SumsAndProductsCarryNaNFromTheCallersStart) {
    Arry a;
    MakeArry(a, kArryDouble, {1, 2, 3});
    // The start takes part in the sum: 1 + 1 + 2 + 3 = 7.
    double s = 1;
    ArryScalarOp(a, kArrySum, &s, nullptr);
    EXPECT_EQ(s, 7);
    MakeArry(a, kArryFloat, {1, kNaN, 3});
    float f = 0;
    ArryScalarOp(a, kArrySum, &f, nullptr);
    EXPECT_TRUE(std::isnan(f));
    // The sum left NaN in f, which would make the product NaN whatever the elements are.
    f = 1;
    ArryScalarOp(a, kArryProduct, &f, nullptr);
    EXPECT_TRUE(std::isnan(f));
    a.Construct1D(kArryComplex, 2);
    a.At1D<ArryComplex>(0) = {1, 2};
    a.At1D<ArryComplex>(1) = {3, -1};
    // A complex product has to start from 1 + 0i; the sum below starts from zero.
    ArryComplex z{1, 0};
    ArryScalarOp(a, kArryProduct, &z, nullptr); // (1 + 2i)(3 - i) = 5 + 5i
    EXPECT_EQ(z.re, 5);
    EXPECT_EQ(z.im, 5);
    z = {0, 0};
    ArryScalarOp(a, kArrySum, &z, nullptr);
    EXPECT_EQ(z.re, 4);
    EXPECT_EQ(z.im, 1);
}

// NaN elements are passed over. If nothing else is there, the result is the start value of the
// type and operation: a very large number for minima, a very low one for maxima, and the smallest
// normal positive number for the greatest magnitude.
TEST(ArryReduce, MinimaAndMaximaSkipNaNWithTheirStartValues) {
    struct Case {
        int32_t type;
        int32_t code;
        std::vector<double> values;
        double expected;
    };
    // For double, the start values of minimum and maximum are the rounded ±1.797693e308, a little
    // short of DBL_MAX. So {NaN, DBL_MAX} tells the two apart: the first real element must replace
    // the start, although it is larger.
    const Case cases[] = {
        {kArryFloat, kArryMin, {kNaN, 3, 1}, 1},
        {kArryFloat, kArryMin, {kNaN, kNaN}, double(FLT_MAX)},
        {kArryDouble, kArryMax, {kNaN, -5, -3}, -3},
        {kArryDouble, kArryMax, {kNaN, kNaN}, -1.797693e308},
        {kArryLongDouble, kArryMax, {kNaN}, -DBL_MAX},
        {kArryDouble, kArryMin, {kNaN}, 1.797693e308},
        {kArryLongDouble, kArryMinMag, {kNaN, kNaN}, DBL_MAX},
        {kArryFloat, kArryMaxMag, {kNaN}, double(FLT_MIN)},
        {kArryDouble, kArryMaxMag, {kNaN}, 2.2250738585072014e-308},
        {kArryDouble, kArryMaxMag, {kNaN, -4, 2}, 4},
        // A leading NaN does not let the start value beat the elements.
        {kArryDouble, kArryMaxMag, {kNaN, 0, 0}, 0},
        {kArryDouble, kArryMin, {kNaN, DBL_MAX}, DBL_MAX},
        {kArryDouble, kArryMin, {2, kNaN, 1, kNaN}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code) + " " +
                     std::to_string(c.values.size()));
        Arry a;
        a.Construct1D(c.type, int32_t(c.values.size()));
        // Each value is converted to the element type and copied in as bytes, so one loop fills
        // arrays of all the types.
        for (size_t i = 0; i < c.values.size(); ++i) {
            ScalarBox v(c.values[i], c.type);
            std::memcpy(a.Ptr1D(int32_t(i)), v.bytes, size_t(a.ElemSize()));
        }
        // 123 must not survive: were it taken as a start, the maximum of -5 and -3 would come out
        // as 123.
        ScalarBox s(123, c.type);
        ArryScalarOp(a, c.code, s.Ptr(), nullptr);
        EXPECT_EQ(s.Value(c.type), c.expected);
    }
}

TEST(ArryReduce, IntegerMagnitudeOfTheMostNegativeValueStaysNegative) {
    Arry a;
    MakeArry(a, kArryInt8, {5, -128, 3});
    int8_t s = 0;
    ArryScalarOp(a, kArryMinMag, &s, nullptr);
    EXPECT_EQ(s, -128); // |-128| in 8 bits is -128, the least value
    // The magnitudes compared are 5, -128 and 3, so the largest is 5.
    ArryScalarOp(a, kArryMaxMag, &s, nullptr);
    EXPECT_EQ(s, 5);
}

TEST(ArryReduce, ComplexExtremesAreElementsByMagnitude) {
    Arry a;
    a.Construct1D(kArryComplex, 3);
    a.At1D<ArryComplex>(0) = {3, 4};
    a.At1D<ArryComplex>(1) = {0, -1};
    a.At1D<ArryComplex>(2) = {-5, 0};
    // The magnitudes are 5, 1 and 5.
    ArryComplex z{};
    ArryScalarOp(a, kArryMin, &z, nullptr);
    EXPECT_EQ(z.re, 0);
    EXPECT_EQ(z.im, -1);
    ArryScalarOp(a, kArryMax, &z, nullptr); // 3 + 4i and -5 tie: the first wins
    EXPECT_EQ(z.re, 3);
    EXPECT_EQ(z.im, 4);
    // The threshold is compared by magnitude too. Above 2 lie both elements of magnitude 5, and
    // the first is returned; below 2 lies only -i.
    ArryComplex q{2, 0};
    ArryScalarOp(a, kArryMinAbove, &z, &q);
    EXPECT_EQ(z.re, 3);
    ArryScalarOp(a, kArryMaxBelow, &z, &q);
    EXPECT_EQ(z.im, -1);
}

TEST(ArryReduce, ThresholdExtremes) {
    Arry a;
    MakeArry(a, kArryDouble, {5, 1, 3});
    double s = 0, q = 2;
    ArryScalarOp(a, kArryMinAbove, &s, &q);
    EXPECT_EQ(s, 3);
    // An element equal to the threshold does not count as above it.
    MakeArry(a, kArryDouble, {1, 2});
    ArryScalarOp(a, kArryMinAbove, &s, &q);
    EXPECT_EQ(s, 2); // nothing above: the threshold
    // The NaN is skipped, and 1.5 is the greatest element under 2.
    MakeArry(a, kArryDouble, {kNaN, 0.5, 1.5});
    ArryScalarOp(a, kArryMaxBelow, &s, &q);
    EXPECT_EQ(s, 1.5);
}

TEST(ArryReduce, IndexOfExtremes) {
    Arry a;
    // Of equal elements, the first gives the index.
    MakeArry(a, kArryInt32, {3, 1, 1});
    int32_t index = -1;
    ArryScalarOp(a, kArryMinIndex, &index, nullptr);
    EXPECT_EQ(index, 1);
    MakeArry(a, kArryFloat, {kNaN, kNaN});
    // With nothing but NaN the index is not written, so the caller's -1 stays and can be told from
    // a real position.
    index = -1;
    ArryScalarOp(a, kArryMinIndex, &index, nullptr);
    EXPECT_EQ(index, -1);
    // Skipped NaNs still count as positions: 2 is at index 3 and 9 at index 4.
    MakeArry(a, kArryDouble, {kNaN, 4, kNaN, 2, 9});
    ArryScalarOp(a, kArryMinIndex, &index, nullptr);
    EXPECT_EQ(index, 3);
    ArryScalarOp(a, kArryMaxIndex, &index, nullptr);
    EXPECT_EQ(index, 4);
    // A later all-NaN row leaves the earlier row's result.
    const int32_t sizes[2] = {2, 2};
    a.ConstructN(kArryDouble, 2, sizes);
    // The rows lie one after the other, so e[0] and e[1] form the first row and e[2] and e[3] the
    // second.
    double* e = reinterpret_cast<double*>(a.Data());
    e[0] = 5;
    e[1] = 2;
    e[2] = kNaN;
    e[3] = kNaN;
    // Reset so that the 1 below can only come from the first row.
    index = -1;
    ArryScalarOp(a, kArryMinIndex, &index, nullptr);
    EXPECT_EQ(index, 1);
}

} // namespace
