// The conditional families of the scalar operation: replace where a condition
// holds, find the first element meeting it, fill gaps from the neighbours.
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_scalar_test.h"

#include "arry_scalar_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Checks the scalar operation on arrays when its code is a family base plus a condition: find
// writes the index of a hit through the pointer, replace reads the new value through that same
// pointer, and gap filling uses neither. The tests build an array, run one code on it and compare
// either the index or the whole contents with a list worked out by hand. Searches run before
// replacements on the same array, since a replacement changes what a later search would see.
// Indices count within a row, and extremes are taken row by row.
constexpr int32_t kNone = -1;

// --- Every condition over every element type, from one table ------------------------

// Values every type can hold; the complex ones have imaginary part 0.
const std::vector<double> kValues = {2, -3, 0, 5, -3, 5};

// One row of the table, tried on every element type. Complex arrays have their own columns because
// their order goes by magnitude: for kValues the real minimum is -3 at index 1, but the smallest
// magnitude is 0 at index 2.
struct CondCase {
    int32_t k;
    int32_t first;                        // index of the first hit (kNone: none)
    int32_t firstComplex;                 // for complex arrays
    std::vector<int32_t> replaced;        // indices replaced by the replace family
    std::vector<int32_t> replacedComplex; // for complex arrays
};
const CondCase kConditions[] = {
    {kArryScalarCondNaN, kNone, kNone, {}, {}},
    {kArryScalarCondNotNaN, 0, 0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    {kArryScalarCondInfinite, kNone, kNone, {}, {}},
    {kArryScalarCondNotInfinite, 0, 0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    {kArryScalarCondNotFinite, kNone, kNone, {}, {}},
    {kArryScalarCondFinite, 0, 0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    {kArryScalarCondZero, 2, 2, {2}, {2}},
    {kArryScalarCondNonZero, 0, 0, {0, 1, 3, 4, 5}, {0, 1, 3, 4, 5}},
    // Complex "not negative" means both parts 0; "negative" finds a non-zero
    // element and replaces nothing.
    {kArryScalarCondNotNegative, 0, 2, {0, 2, 3, 5}, {2}},
    {kArryScalarCondNegative, 1, 0, {1, 4}, {}},
    // Conditions 10 to 13: the search codes are the index of the first minimum or
    // maximum and of the first element not equal to them; complex by magnitude.
    {kArryScalarCondIsMin, 1, 2, {1, 4}, {2}},
    {kArryScalarCondNotMin, 0, 0, {0, 2, 3, 5}, {0, 1, 3, 4, 5}},
    {kArryScalarCondIsMax, 3, 3, {3, 5}, {3, 5}},
    {kArryScalarCondNotMax, 0, 0, {0, 1, 2, 4}, {0, 1, 2, 4}},
};

// The search must come first, as it needs the original values. The replacement then works on the
// same array, and its expected contents are rebuilt from kValues plus the listed indices.
TEST(ArrySearch, ReplaceAndFindOverEveryConditionAndType) {
    for (const TypeCase& tc : kAllTypes) {
        for (const CondCase& cc : kConditions) {
            SCOPED_TRACE(std::string(tc.name) + " k=" + std::to_string(cc.k));
            const bool complex = tc.type == kArryComplex;
            Arry a;
            MakeStepped(a, tc.type, kValues, 2);
            // Preset to kNone so that a search that writes nothing passes just where the table
            // expects no hit.
            int32_t index = kNone;
            ArryScalarOp(a, kArryFindIf + cc.k, &index, nullptr);
            EXPECT_EQ(index, complex ? cc.firstComplex : cc.first);
            EXPECT_EQ(Values(a), kValues); // searches change nothing

            // 9 does not occur in kValues, so each replaced element shows up in the comparison,
            // and it fits the smallest type, int8.
            ScalarBox s(9, tc.type);
            ArryScalarOp(a, kArryReplaceIf + cc.k, s.Ptr(), nullptr);
            std::vector<double> expected = kValues;
            // An empty list means the array must come back unchanged, as for the NaN condition on
            // these values.
            for (int32_t i : complex ? cc.replacedComplex : cc.replaced)
                expected[size_t(i)] = 9;
            EXPECT_EQ(Values(a), expected);
        }
    }
}

TEST(ArrySearch, FloatConditionsOnNonFiniteValues) {
    // NaN stands first on purpose, so a condition that wrongly accepts it reports index 0 at once.
    // The two infinities are the extremes, with -inf at index 5 as the minimum.
    const std::vector<double> values = {kNaN, kInf, -2, 0, 3, -kInf};
    struct Case {
        int32_t k;
        int32_t first;
        std::vector<int32_t> replaced;
    };
    // NaN counts as non-zero here, but it is neither negative nor not negative, so index 0 is
    // absent from both of those lists. For "not the minimum" the families differ: the search skips
    // the NaN and reports 1, while the replacement overwrites the NaN as well.
    const Case cases[] = {
        {kArryScalarCondNaN, 0, {0}},
        {kArryScalarCondNotNaN, 1, {1, 2, 3, 4, 5}},
        {kArryScalarCondInfinite, 1, {1, 5}},
        {kArryScalarCondNotInfinite, 0, {0, 2, 3, 4}},
        {kArryScalarCondNotFinite, 0, {0, 1, 5}},
        {kArryScalarCondFinite, 2, {2, 3, 4}},
        {kArryScalarCondZero, 3, {3}},
        {kArryScalarCondNonZero, 0, {0, 1, 2, 4, 5}},
        {kArryScalarCondNotNegative, 1, {1, 3, 4}},
        {kArryScalarCondNegative, 2, {2, 5}},
        {kArryScalarCondIsMin, 5, {5}}, // the minimum skips NaN
        {kArryScalarCondNotMin, 1, {0, 1, 2, 3, 4}},
    };
    // Integer types cannot hold NaN or infinity, so just the floating types run through this
    // table.
    for (int32_t type : {kArryFloat, kArryDouble, kArryLongDouble}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " k=" + std::to_string(c.k));
            Arry a;
            MakeStepped(a, type, values, 1);
            int32_t index = kNone;
            ArryScalarOp(a, kArryFindIf + c.k, &index, nullptr);
            EXPECT_EQ(index, c.first);
            ScalarBox s(7, type);
            ArryScalarOp(a, kArryReplaceIf + c.k, s.Ptr(), nullptr);
            std::vector<double> expected = values;
            for (int32_t i : c.replaced)
                expected[size_t(i)] = 7;
            // Expected contents can still hold the NaN, and a plain vector comparison would fail
            // on it because NaN is unequal to itself.
            ExpectValues(type, expected, Values(a), "replace");
        }
    }
}

TEST(ArrySearch, ComplexConditionsLookAtBothParts) {
    Arry a;
    // Each element isolates one case: an infinite real part, a NaN that sits in the imaginary part
    // alone, and two different numbers that share the magnitude 1.
    a.Construct1D(kArryComplex, 4);
    a.At1D<ArryComplex>(0) = {kInf, 0};
    a.At1D<ArryComplex>(1) = {1, kNaN};
    a.At1D<ArryComplex>(2) = {0, 1};
    a.At1D<ArryComplex>(3) = {-1, 0};
    int32_t index = kNone;
    ArryScalarOp(a, kArryFindIf + kArryScalarCondNaN, &index, nullptr);
    EXPECT_EQ(index, 1);
    ArryScalarOp(a, kArryFindIf + kArryScalarCondFinite, &index, nullptr);
    // Element 0 fails through its real part and element 1 through its imaginary part, which leaves
    // 2 as the first element with both parts finite.
    EXPECT_EQ(index, 2);
    // Replace where equal to the least magnitude: every such element, not the first.
    ArryComplex s{7, 7};
    ArryScalarOp(a, kArryReplaceIf + kArryScalarCondIsMin, &s, nullptr);
    EXPECT_EQ(a.At1D<ArryComplex>(2).re, 7);
    EXPECT_EQ(a.At1D<ArryComplex>(3).re, 7);
    // The imaginary part was 0 before, so this shows that both parts of the scalar are written.
    EXPECT_EQ(a.At1D<ArryComplex>(3).im, 7);
    EXPECT_EQ(a.At1D<ArryComplex>(0).re, kInf);
}

// --- Searches end at the first hit --------------------------------------------------

TEST(ArrySearch, FirstHitEndsTheWholeSearch) {
    Arry a;
    const int32_t sizes[2] = {3, 3};
    a.ConstructN(kArryDouble, 2, sizes);
    double* e = reinterpret_cast<double*>(a.Data());
    // Zeros lie at row 1, column 1 and at row 2, column 0. The answer is the column 1, not the
    // flat position 4, and going on into the last row would replace it with 0.
    const double values[9] = {1, 2, 3, 4, 0, 6, 0, 8, 9};
    std::copy(values, values + 9, e);
    int32_t index = kNone;
    ArryScalarOp(a, kArryFindIf + kArryScalarCondZero, &index, nullptr);
    EXPECT_EQ(index, 1); // within the second row; the third row's zero is not reached
    index = kNone;
    ArryScalarOp(a, kArryFindIf + kArryScalarCondNegative, &index, nullptr);
    EXPECT_EQ(index, kNone);
    Arry ints;
    MakeArry(ints, kArryInt32, {4, 5});
    ArryScalarOp(ints, kArryFindIf + kArryScalarCondNaN, &index, nullptr);
    EXPECT_EQ(index, kNone);
    // An integer is not NaN by nature, so the first element already meets this condition, just as
    // the NaN search before it found nothing.
    ArryScalarOp(ints, kArryFindIf + kArryScalarCondNotNaN, &index, nullptr);
    EXPECT_EQ(index, 0);
}

TEST(ArrySearch, FirstNotEqualToTheRowsExtreme) {
    struct Case {
        std::vector<double> values;
        int32_t notMin;
        int32_t notMax;
    };
    // NaN neither sets the extreme nor counts as different from it. In {NaN, NaN, 3, 3, 1} the
    // minimum is 1, so the first other number is at 2; the maximum is 3, so the first other number
    // is at 4. A row whose numbers are all equal gives no hit.
    const Case cases[] = {
        {{2, 2, 5}, 2, 0},
        {{2, 1, 5}, 0, 0},
        {{2, 2, 2}, kNone, kNone},
        {{7}, kNone, kNone},
        {{kNaN, kNaN, 3, 3, 1}, 2, 4},
        {{kNaN, kNaN}, kNone, kNone},
        {{kNaN, 4, kNaN, 4}, kNone, kNone},
        {{5, 5, 3}, 0, 2},
    };
    for (const Case& c : cases) {
        Arry a;
        MakeStepped(a, kArryDouble, c.values, 1);
        int32_t index = kNone;
        ArryScalarOp(a, kArryFindIf + kArryScalarCondNotMin, &index, nullptr);
        EXPECT_EQ(index, c.notMin) << c.values.size();
        // Without this reset, a second search that finds nothing would show the result of the
        // first.
        index = kNone;
        ArryScalarOp(a, kArryFindIf + kArryScalarCondNotMax, &index, nullptr);
        EXPECT_EQ(index, c.notMax) << c.values.size();
    }
    // Every row may write its result.
    Arry rows;
    const int32_t sizes[2] = {2, 3};
    rows.ConstructN(kArryInt32, 2, sizes);
    int32_t* e = reinterpret_cast<int32_t*>(rows.Data());
    // The minimum belongs to each row. Row one has minimum 1 and gives index 1; row two holds
    // nothing but 3 and gives no hit. Measured against the overall minimum 1, row two would write
    // 0.
    const int32_t values[6] = {1, 2, 2, 3, 3, 3};
    std::copy(values, values + 6, e);
    int32_t index = kNone;
    ArryScalarOp(rows, kArryFindIf + kArryScalarCondNotMin, &index, nullptr);
    EXPECT_EQ(index, 1); // the second row leaves the first row's result
}

// --- Gap filling ---------------------------------------------------------------------

struct GapCase {
    const char* name;
    int32_t type;
    int32_t code;
    std::vector<double> values;
    std::vector<double> expected;
};

TEST(ArrySearch, GapFilling) {
    // A run of elements meeting the condition takes the mean of the good neighbours on its two
    // sides, or the single neighbour at an end of the row. Integer means lose their fraction: 5
    // and 8 give 6.5, stored as 6. The large mean, 2147483646, comes from a sum that does not fit
    // in 32 bits.
    const GapCase cases[] = {
        {"nan runs",
         kArryDouble,
         kArryFillGaps + kArryScalarCondNaN,
         {1, kNaN, kNaN, 3, kNaN},
         {1, 2, 2, 3, 3}},
        {"leading run", kArryDouble, kArryFillGaps + kArryScalarCondNaN, {kNaN, 4}, {4, 4}},
        {"no good element",
         kArryDouble,
         kArryFillGaps + kArryScalarCondNaN,
         {kNaN, kNaN},
         {kNaN, kNaN}},
        {"float mean",
         kArryFloat,
         kArryFillGaps + kArryScalarCondNotFinite,
         {1, kInf, 2},
         {1, 1.5, 2}},
        {"int zeros",
         kArryInt32,
         kArryFillGaps + kArryScalarCondZero,
         {0, 5, 0, 0, 8},
         {5, 5, 6, 6, 8}},
        {"int8 negative",
         kArryInt8,
         kArryFillGaps + kArryScalarCondNegative,
         {-1, 3, -4, -4, -2, 10},
         {3, 3, 6, 6, 6, 10}},
        {"int minimum",
         kArryInt32,
         kArryFillGaps + kArryScalarCondIsMin,
         {1, 4, 1, 8},
         {4, 4, 6, 8}},
        {"int large mean",
         kArryInt32,
         kArryFillGaps + kArryScalarCondZero,
         {2147483647.0, 0, 2147483645.0},
         {2147483647.0, 2147483646.0, 2147483645.0}},
        {"int nan codes do nothing",
         kArryInt32,
         kArryFillGaps + kArryScalarCondNotNaN,
         {1, 2},
         {1, 2}},
        // The minimum skips NaN; a NaN is a good neighbour and makes the mean NaN.
        {"double minimum",
         kArryDouble,
         kArryFillGaps + kArryScalarCondIsMin,
         {kNaN, 0, 6, 0},
         {kNaN, kNaN, 6, 6}},
    };
    for (const GapCase& c : cases) {
        Arry a;
        MakeStepped(a, c.type, c.values, 1);
        int32_t unused = 0;
        ArryScalarOp(a, c.code, &unused, nullptr);
        // Compared through the helper because several expected rows contain NaN.
        ExpectValues(c.type, c.expected, Values(a), c.name);
    }
    // Complex arrays are never filled.
    Arry z;
    z.Construct1D(kArryComplex, 2);
    // If complex arrays were filled, this leading zero would take the value 4 from its neighbour.
    z.At1D<ArryComplex>(0) = {0, 0};
    z.At1D<ArryComplex>(1) = {4, 0};
    int32_t unused = 0;
    ArryScalarOp(z, kArryFillGaps + kArryScalarCondZero, &unused, nullptr);
    EXPECT_EQ(z.At1D<ArryComplex>(0).re, 0);
}

TEST(ArrySearch, GapFillingWorksRowByRowOverEveryRealType) {
    for (const TypeCase& tc : kAllTypes) {
        if (tc.type == kArryComplex) continue;
        SCOPED_TRACE(tc.name);
        // 2 × 3 view: rows [0, 4, 0] and [2, 0, 0]; fill zeros.
        Arry a;
        const int32_t sizes[2] = {2, 3};
        a.ConstructN(tc.type, 2, sizes);
        a.Zero();
        ScalarBox four(4, tc.type), two(2, tc.type);
        const int32_t i01[2] = {0, 1}, i10[2] = {1, 0};
        // Copying ElemSize bytes from the typed box sets one element without a switch over the
        // element types.
        std::memcpy(a.ElementPtr(i01, 1), four.bytes, size_t(a.ElemSize()));
        std::memcpy(a.ElementPtr(i10, 1), two.bytes, size_t(a.ElemSize()));
        int32_t unused = 0;
        ArryScalarOp(a, kArryFillGaps + kArryScalarCondZero, &unused, nullptr);
        // Each row is filled from its own numbers. Were the rows joined, the zero after the 4
        // would lie between 4 and 2 and become 3.
        EXPECT_EQ(Values(a), (std::vector<double>{4, 4, 4, 2, 2, 2}));
    }
}

} // namespace
