// Row reductions and running operations (ArryNewRunning) over every element type.
#include "core/arrays/arry_running.h"

#include "arry_scalar_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A 2 × 3 array of the type holding the values.
void Make2x3(Arry& a, int32_t type, const std::vector<double>& values) {
    const int32_t sizes[2] = {2, 3};
    a.ConstructN(type, 2, sizes);
    char* p = a.Data();
    for (double v : values) {
        // ScalarBox converts the double into the element type, and only ElemSize bytes are copied,
        // so one table of doubles serves types of any width. The six elements bound the list: a
        // seventh value would be written past the block.
        ScalarBox b(v, type);
        std::memcpy(p, b.bytes, size_t(a.ElemSize()));
        p += a.ElemSize();
    }
}

// GetCounts fills a buffer sized for the largest number of dimensions and returns how many it
// used. Comparing the resulting vector therefore checks the number of dimensions and the extents
// together.
std::vector<int32_t> Counts(const Arry& a) {
    int32_t counts[Arry::kMaxDims];
    const int32_t n = a.GetCounts(counts);
    return std::vector<int32_t>(counts, counts + n);
}

// --- Every operation over every element type, from one table ------------------------

struct RunCase {
    int32_t code;
    const char* name;
    std::vector<double> expected;
    std::vector<double> expectedComplex; // empty: as expected
};
// Two rows, 3 -2 5 and -4 6 1. The mixed signs separate ordering by value from ordering by
// magnitude: the second row's minimum is -4 for real types but 1 for complex.
const std::vector<double> kSource = {3, -2, 5, -4, 6, 1};
// Running results start afresh in each row: cumsum gives 3 1 6, then -4 2 3. All values, up to the
// square 36, fit into int8, so one expectation serves every width. The maxima need no complex
// column, because here the largest value so far is also the largest in magnitude.
const RunCase kRunning[] = {
    {kArryRowMin, "rowmin", {-2, -4}, {-2, 1}},
    {kArryRowMax, "rowmax", {5, 6}, {}},
    {kArryCumSum, "cumsum", {3, 1, 6, -4, 2, 3}, {}},
    {kArryCumProduct, "cumprod", {3, -6, -30, -4, -24, -24}, {}},
    {kArryCumMin, "cummin", {3, -2, -2, -4, -4, -4}, {3, -2, -2, -4, -4, 1}},
    {kArryCumMax, "cummax", {3, 3, 5, -4, 6, 6}, {}},
    {kArrySquare, "square", {9, 4, 25, 16, 36, 1}, {}},
    {kArryAbs, "abs", {3, 2, 5, 4, 6, 1}, {}},
    {kArryNegate, "negate", {-3, 2, -5, 4, -6, -1}, {}},
    {kArrySignum, "signum", {1, -1, 1, -1, 1, 1}, {}},
};

TEST(ArryRunning, EveryOperationOverEveryType) {
    for (const TypeCase& tc : kAllTypes) {
        for (const RunCase& rc : kRunning) {
            SCOPED_TRACE(std::string(tc.name) + " " + rc.name);
            Arry source;
            Make2x3(source, tc.type, kSource);
            Arry result;
            EXPECT_EQ(&ArryNewRunning(result, source, rc.code), &result);
            EXPECT_EQ(result.Type(), tc.type);
            EXPECT_FALSE(result.IsShared());
            // This relies on the row reductions having the lowest codes. A running code numbered
            // below kArryRowMax would wrongly be expected to give one element per row, with shape
            // {2} instead of {2, 3}.
            const bool perRow = rc.code <= kArryRowMax;
            const std::vector<int32_t> counts =
                perRow ? std::vector<int32_t>{2} : std::vector<int32_t>{2, 3};
            EXPECT_EQ(Counts(result), counts);
            const bool complex = tc.type == kArryComplex && !rc.expectedComplex.empty();
            EXPECT_EQ(Values(result), complex ? rc.expectedComplex : rc.expected);
            EXPECT_EQ(Values(source), kSource); // the source is only read
        }
    }
}

TEST(ArryRunning, ViewsOfSourcesAreWalkedRowByRow) {
    // Column 1 and 2 of rows 0 and 2 of a 3 × 3 block, then a slice of a 3-D array.
    Arry block;
    const int32_t sizes[2] = {3, 3};
    block.ConstructN(kArryDouble, 2, sizes);
    block.Ramp(1, 9);
    // The arguments are first index, count, step and dimension. The two calls leave the view 2 3 /
    // 8 9, so the sums are 2 5 and 8 17, without the elements that lie between them in memory.
    block.SubRangeN(0, 2, 2, 0);
    block.SubRangeN(1, 2, 1, 1);
    Arry result;
    ArryNewRunning(result, block, kArryCumSum);
    EXPECT_EQ(Values(result), (std::vector<double>{2, 5, 8, 17}));
    ArryNewRunning(result, block, kArryRowMax);
    EXPECT_EQ(Values(result), (std::vector<double>{3, 9}));

    Arry cube;
    const int32_t sizes3[3] = {2, 2, 2};
    cube.ConstructN(kArryInt32, 3, sizes3);
    cube.Ramp(1, 8);
    cube.FixDim(1, 1); // elements (i, 1, k): 3 4 / 7 8
    ArryNewRunning(result, cube, kArryCumProduct);
    // The fixed dimension does not appear in the result: a 2 × 2 × 2 source with one index fixed
    // gives a 2 × 2 array.
    EXPECT_EQ(Counts(result), (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(Values(result), (std::vector<double>{3, 12, 7, 56}));
}

TEST(ArryRunning, ResultMayReplaceTheSourceItself) {
    Arry a;
    Make2x3(a, kArryDouble, {1, 2, 3, 4, 5, 6});
    // Source and result are the same object, so the elements must be read before the result takes
    // their place. Clearing or rebuilding the result first would lose the input.
    ArryNewRunning(a, a, kArryCumSum);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 3, 6, 4, 9, 15}));
}

// --- Special values and element widths -----------------------------------------------

TEST(ArryRunning, FloatNaNAndSignBits) {
    struct Case {
        int32_t code;
        std::vector<double> values;
        std::vector<double> expected;
    };
    // A comparison with NaN is false, so a NaN that comes later is passed over (3 NaN 1 2 gives 3
    // 3 1 1), while a leading NaN is never replaced. For the same reason its signum is 0, being
    // neither above nor below zero. A sum stays NaN from the first NaN on.
    const Case cases[] = {
        {kArryCumMin, {3, kNaN, 1, 2}, {3, 3, 1, 1}},
        {kArryCumMin, {kNaN, 1}, {kNaN, kNaN}},
        {kArryCumMax, {kNaN, 1}, {kNaN, kNaN}},
        {kArrySignum, {-2.5, 0, kNaN, 7}, {-1, 0, 0, 1}},
        {kArryCumSum, {1, kNaN, 2}, {1, kNaN, kNaN}},
    };
    for (int32_t type : {kArryFloat, kArryDouble, kArryLongDouble}) {
        for (const Case& c : cases) {
            Arry a;
            MakeStepped(a, type, c.values, 1);
            Arry r;
            ArryNewRunning(r, a, c.code);
            // ExpectValues treats two NaNs as equal; comparing the vectors directly would fail,
            // since NaN is unequal to itself.
            ExpectValues(type, c.expected, Values(r), "running");
        }
    }
    // Absolute value and negation flip the sign bit: 0 becomes -0, NaN its sign.
    Arry a;
    MakeArry(a, kArryDouble, {0, -kNaN, -3});
    Arry r;
    ArryNewRunning(r, a, kArryAbs);
    // The sign bit is tested because 0 and -0 compare equal, so EXPECT_EQ could not tell them
    // apart.
    EXPECT_TRUE(std::signbit(r.At1D<double>(0)));
    EXPECT_FALSE(std::signbit(r.At1D<double>(1)));
    EXPECT_EQ(r.At1D<double>(2), 3);
    ArryNewRunning(r, a, kArryNegate);
    EXPECT_TRUE(std::signbit(r.At1D<double>(0)));
    // A NaN first element stays the row's minimum.
    Make2x3(a, kArryDouble, {kNaN, 1, 2, 5, 4, 6});
    ArryNewRunning(r, a, kArryRowMin);
    EXPECT_TRUE(std::isnan(r.At1D<double>(0)));
    // The NaN of the first row has no effect on the second, where 5 4 6 gives 4.
    EXPECT_EQ(r.At1D<double>(1), 4);
}

TEST(ArryRunning, IntegersComputeInTheirOwnWidth) {
    Arry a;
    // 16 * 16 is 256, whose low byte is 0.
    MakeArry(a, kArryInt8, {16, 16});
    Arry r;
    ArryNewRunning(r, a, kArryCumProduct);
    EXPECT_EQ(Values(r), (std::vector<double>{16, 0}));
    // Negating -128 would need 128, which int8 cannot hold, so it wraps back to -128. The squares
    // keep their low byte: 16384 becomes 0 and 10000 becomes 16.
    MakeArry(a, kArryInt8, {-128, 100, 100});
    ArryNewRunning(r, a, kArryAbs);
    EXPECT_EQ(Values(r), (std::vector<double>{-128, 100, 100}));
    ArryNewRunning(r, a, kArryNegate);
    EXPECT_EQ(Values(r), (std::vector<double>{-128, -100, -100}));
    ArryNewRunning(r, a, kArryCumSum);
    EXPECT_EQ(Values(r), (std::vector<double>{-128, -28, 72}));
    ArryNewRunning(r, a, kArrySquare);
    EXPECT_EQ(Values(r), (std::vector<double>{0, 16, 16}));
    MakeArry(a, kArryInt32, {-5, 0, 9});
    ArryNewRunning(r, a, kArrySignum);
    EXPECT_EQ(Values(r), (std::vector<double>{-1, 0, 1}));
    // The same limits at 32 bits: the smallest value has no positive counterpart, and 65536
    // squared is 2 to the power 32, which leaves 0.
    MakeArry(a, kArryInt32, {-2147483648.0, 65536});
    ArryNewRunning(r, a, kArryAbs);
    EXPECT_EQ(Values(r)[0], -2147483648.0);
    ArryNewRunning(r, a, kArrySquare);
    EXPECT_EQ(Values(r)[1], 0);
}

TEST(ArryRunning, ComplexByMagnitude) {
    Arry a;
    const int32_t sizes[2] = {2, 3};
    a.ConstructN(kArryComplex, 2, sizes);
    // z points into the source, which the operations only read, so it can still be used further
    // down to change elements between calls.
    ArryComplex* z = reinterpret_cast<ArryComplex*>(a.Data());
    z[0] = {3, 4};
    z[1] = {0, -5};
    z[2] = {1, 1};
    z[3] = {0, 2};
    z[4] = {-2, 0};
    z[5] = {2, 0};
    Arry r;
    // Magnitudes decide: 5, 5 and about 1.41 in the first row select 1 + i, and the second row
    // holds 2 three times.
    ArryNewRunning(r, a, kArryRowMin);
    const ArryComplex* m = reinterpret_cast<const ArryComplex*>(r.Data());
    EXPECT_EQ(m[0].re, 1);
    EXPECT_EQ(m[0].im, 1);
    EXPECT_EQ(m[1].re, 0); // a tie: the first of equal magnitudes
    EXPECT_EQ(m[1].im, 2);
    ArryNewRunning(r, a, kArryCumProduct);
    // The data pointer is fetched anew after each operation, since the result is rebuilt: the row
    // minimum left two elements, the product needs six.
    const ArryComplex* p = reinterpret_cast<const ArryComplex*>(r.Data());
    EXPECT_EQ(p[1].re, 20); // (3 + 4i)(-5i) = 20 - 15i
    EXPECT_EQ(p[1].im, -15);
    z[0] = {3, 4};
    z[1] = {0, 0};
    // Signum divides by the magnitude, so 3 + 4i becomes 0.6 + 0.8i. Zero has no direction and
    // stays zero instead of becoming 0 / 0.
    ArryNewRunning(r, a, kArrySignum);
    const ArryComplex* s = reinterpret_cast<const ArryComplex*>(r.Data());
    EXPECT_DOUBLE_EQ(s[0].re, 0.6);
    EXPECT_DOUBLE_EQ(s[0].im, 0.8);
    EXPECT_EQ(s[1].re, 0);
    EXPECT_EQ(s[1].im, 0);
    ArryNewRunning(r, a, kArrySquare);
    const ArryComplex* q = reinterpret_cast<const ArryComplex*>(r.Data());
    EXPECT_EQ(q[0].re, -7);
    EXPECT_EQ(q[0].im, 24);
    ArryNewRunning(r, a, kArryAbs);
    const ArryComplex* b = reinterpret_cast<const ArryComplex*>(r.Data());
    EXPECT_EQ(b[0].re, 5);
    EXPECT_EQ(b[0].im, 0);
}

// --- Errors leave the result as it was ------------------------------------------------

TEST(ArryRunning, BadInputRaisesAndLeavesTheResult) {
    Arry result;
    // The 42 is a marker: the same result array goes through all the failing calls and is compared
    // once after them.
    MakeArry(result, kArryDouble, {42});
    Arry oneD;
    MakeArry(oneD, kArryDouble, {1, 2, 3});
    for (int32_t code : {kArryRowMin, kArryRowMax}) {
        ExpectArryError([&] { ArryNewRunning(result, oneD, code); }, ArryError::kNotFor1D, code);
    }
    try {
        ArryNewRunning(result, oneD, kArryRowMin);
    } catch (const ArryError& e) {
        // The exception names the source as the array at fault, not the result.
        EXPECT_EQ(e.Array(), &oneD);
        EXPECT_STREQ(e.Message(), "Operation nicht zulässig für 1D-Arrays");
    }
    Arry empty;
    ExpectArryError([&] { ArryNewRunning(result, empty, kArryCumSum); }, ArryError::kOutOfMemory,
                    0);
    EXPECT_EQ(Values(result), (std::vector<double>{42}));
    // A code outside the table: a zero-filled array of the source's shape.
    ArryNewRunning(result, oneD, 10);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 0, 0}));
}

} // namespace
