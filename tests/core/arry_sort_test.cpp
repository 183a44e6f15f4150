// Element tests, index lists and sorting.
#include "core/arrays/arry_sort.h"

#include "core/arrays/arry_index.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

// Checks the operations that turn an array into a list of indices, by element test or by sort
// order, and those that move elements to follow such a list. Index lists are zero-based and are
// written in the element type the target already has, except where ArryNewIndex makes its own
// int32 result. The sorting tests build on this: a key array gives a permutation, and the parallel
// arrays or grid dimensions are then rearranged by it. Several tests also look through a second
// array on the same block, to see which writes reach shared data and which must not.
std::vector<double> Find(int32_t type, std::initializer_list<double> values, int32_t code) {
    Arry s, t(kArryInt32);
    MakeArry(s, type, values);
    const int32_t k = ArryFindIndices(t, code, s);
    // The length is read just when something was found, since a result without hits has no
    // dimensions but keeps its element type.
    EXPECT_EQ(k, k == 0 ? 0 : t.Length());
    if (k == 0) {
        EXPECT_EQ(t.NumDims(), 0);
        EXPECT_EQ(t.Type(), kArryInt32);
        return {};
    }
    return Values(t);
}

struct FindCase {
    int32_t code;
    int32_t type;
    // An initializer_list merely refers to its values. Aggregate initialisation of the local table
    // keeps them alive as long as the table; a FindCase filled by assignment from a braced list
    // would be left dangling.
    std::initializer_list<double> values;
    std::vector<double> expected;
};

TEST(ArryFindIndices, TestCodes) {
    // NaN is left out of both halves of the zero, sign and extreme tests: {0, 3, 0, NaN, 5} gives
    // {1, 4} for non-zero and {0, 2} for zero. It does count as "not infinite" under 1003, where
    // {inf, NaN, -inf, 1} gives {1, 3}.
    const FindCase cases[] = {
        {1007, kArryDouble, {0, 3, 0, kNaN, 5}, {1, 4}},
        {1006, kArryDouble, {0, 3, 0, kNaN, 5}, {0, 2}},
        {1000, kArryDouble, {0, kNaN, 1}, {1}},
        {1001, kArryDouble, {0, kNaN, 1}, {0, 2}},
        {1002, kArryFloat, {kInf, kNaN, -kInf, 1}, {0, 2}},
        {1003, kArryFloat, {kInf, kNaN, -kInf, 1}, {1, 3}},
        {1004, kArryDouble, {kInf, kNaN, 1}, {0, 1}},
        {1005, kArryDouble, {kInf, kNaN, 1}, {2}},
        {1000, kArryInt32, {1, 2}, {}},
        {1001, kArryInt32, {1, 2}, {0, 1}},
        {1005, kArryInt8, {1, 2}, {0, 1}},
        {1008, kArryDouble, {-1, 0, kNaN, 2}, {1, 3}},
        {1009, kArryDouble, {-1, 0, kNaN, 2}, {0}},
        {1009, kArryInt8, {-1, 0, 5}, {0}},
        {1010, kArryInt32, {3, 1, 2, 1}, {1, 3}},
        {1011, kArryInt32, {3, 1, 2, 1}, {0, 2}},
        {1012, kArryInt32, {3, 1, 2, 3}, {0, 3}},
        {1013, kArryInt32, {3, 1, 2, 3}, {1, 2}},
        {1010, kArryDouble, {kNaN, 3, 1, kNaN}, {2}},
        {1011, kArryDouble, {kNaN, 3, 1, kNaN}, {1}},
        {1013, kArryFloat, {kNaN, 3, 1, kNaN}, {2}},
        {1010, kArryDouble, {kNaN, kNaN}, {}},
        // Complex: magnitudes against the extreme magnitude; never negative.
        {1010, kArryComplex, {-2, 1, -1}, {1, 2}},
        {1011, kArryComplex, {-2, 1, -1}, {0}},
        {1009, kArryComplex, {-2, 1}, {}},
        {1006, kArryComplex, {0, 1}, {0}},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(Find(c.type, c.values, c.code), c.expected)
            << "code " << c.code << " type " << c.type;
    }
}

TEST(ArryFindIndices, TargetTypeAndErrors) {
    Arry s, t(kArryInt8);
    s.Construct1D(kArryDouble, 300);
    s.Zero();
    // All 300 zeros match, so the indices run past the int8 range. The target keeps its type and
    // the last index wraps: 299 - 256 = 43.
    EXPECT_EQ(ArryFindIndices(t, 1006, s), 300);
    EXPECT_EQ(t.Type(), kArryInt8);
    EXPECT_EQ(t.At1D<int8_t>(299), int8_t(299 - 256));
    const int32_t sizes[2] = {2, 2};
    Arry m;
    m.ConstructN(kArryDouble, 2, sizes);
    // The error carries the number of dimensions found, here 2. Index lists are defined for one
    // dimension, and ArryNewIndex below refuses the matrix in the same way.
    ExpectArryError([&] { ArryFindIndices(t, 1006, m); }, ArryError::kOnlyFor1D, 2);
    Arry r;
    ExpectArryError([&] { ArryNewIndex(r, m, 0); }, ArryError::kOnlyFor1D, 2);
}

TEST(ArryNewUnaryOp, ConversionCodes) {
    Arry c, r;
    c.Construct1D(kArryComplex, 2);
    // 3 + 4i has magnitude 5 and squared magnitude 25; -i has magnitude 1 and angle -π/2.
    c.At1D<ArryComplex>(0) = {3, 4};
    c.At1D<ArryComplex>(1) = {0, -1};
    ArryNewUnaryOp(r, kArryDouble, c, kArryUnaryAbs);
    EXPECT_EQ(Values(r), (std::vector<double>{5, 1}));
    ArryNewUnaryOp(r, kArryDouble, c, kArryUnaryArg);
    EXPECT_DOUBLE_EQ(r.Value1D(1), -std::numbers::pi / 2);
    ArryNewUnaryOp(r, kArryDouble, c, kArryUnaryNorm2);
    EXPECT_EQ(Values(r), (std::vector<double>{25, 1}));
    ArryNewUnaryOp(r, kArryDouble, c, kArryUnaryImag);
    EXPECT_EQ(Values(r), (std::vector<double>{4, -1}));
    Arry d;
    MakeArry(d, kArryDouble, {2.5, -2.5, kNaN});
    ArryNewUnaryOp(r, kArryInt32, d, kArryUnaryRound);
    EXPECT_EQ(r.Type(), kArryInt32);
    // Halves round upward, so 2.5 becomes 3 but -2.5 becomes -2, and NaN turns into the smallest
    // int32.
    EXPECT_EQ(Values(r), (std::vector<double>{3, -2, double(INT32_MIN)}));
    // Test results converted into the asked type, in the source's shape.
    const int32_t sizes[2] = {1, 3};
    Arry m;
    m.ConstructN(kArryDouble, 2, sizes);
    m.Ramp(0, 2);
    ArryNewUnaryOp(r, kArryDouble, m, kArryElemNonZero);
    EXPECT_EQ(r.NumDims(), 2);
    EXPECT_EQ(Values(r), (std::vector<double>{0, 1, 1}));
    // An unknown code must be rejected before the target is touched: its type and its 9 both have
    // to survive the error.
    Arry keep;
    MakeArry(keep, kArryDouble, {9});
    ExpectArryError([&] { ArryNewUnaryOp(keep, kArryInt32, d, 999); }, ArryError::kUnknown, 999);
    EXPECT_EQ(Values(keep), std::vector<double>{9});
}

// --- Sorting ------------------------------------------------------------------------

TEST(ArrySortIndex, AscendingDescendingAndTargetTypes) {
    for (int32_t type : {kArryInt8, kArryInt32, kArryFloat, kArryDouble, kArryComplex}) {
        SCOPED_TRACE(type);
        Arry s, t(kArryDouble);
        MakeArry(s, type, {30, 10, 20});
        ArrySortIndex(t, s, 1);
        EXPECT_EQ(t.Type(), kArryDouble);
        // Entry j names the source element that belongs at place j: the smallest key, 10, is at 1,
        // then 20 at 2 and 30 at 0.
        EXPECT_EQ(Values(t), (std::vector<double>{1, 2, 0}));
        ArrySortIndex(t, s, 0);
        EXPECT_EQ(Values(t), (std::vector<double>{0, 2, 1}));
    }
    Arry s, t(kArryInt8);
    s.Construct1D(kArryDouble, 300);
    s.Ramp(0, 299);
    ArrySortIndex(t, s, 1);
    // The last index, 299, is stored as an int8 and wraps to 43.
    EXPECT_EQ(t.At1D<int8_t>(299), int8_t(43));
}

TEST(ArrySortIndex, NaNKeysGoLastAndSourcesAreNeverOverwritten) {
    Arry s;
    // The numbers 1, 2 and 3 are at 3, 1 and 4. Both directions put them before the NaN keys, and
    // just those three entries are compared, so the order among the NaN keys stays open.
    MakeArry(s, kArryDouble, {kNaN, 2, kNaN, 1, 3});
    Arry t(kArryDouble);
    ArrySortIndex(t, s, 1);
    std::vector<double> v = Values(t);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 3), (std::vector<double>{3, 1, 4}));
    ArrySortIndex(t, s, 0);
    v = Values(t);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 3), (std::vector<double>{4, 1, 3}));

    // An index target that is the source itself, or shares its block.
    Arry shared;
    MakeArry(s, kArryDouble, {5, 4, 6});
    // Both arrays now use one block. Writing indices straight into it would destroy the keys being
    // sorted, so the target has to end up with data of its own while s still reads 5, 4, 6.
    shared.AssignFrom(s, kArryShare);
    ArrySortIndex(shared, s, 1);
    EXPECT_EQ(Values(s), (std::vector<double>{5, 4, 6}));
    EXPECT_EQ(Values(shared), (std::vector<double>{1, 0, 2}));
    // With source and target the same array, the keys are given up and the finished index list
    // takes their place.
    ArrySortIndex(s, s, 1);
    EXPECT_EQ(Values(s), (std::vector<double>{1, 0, 2}));
}

TEST(ArrySortInPlace, ManyNaNsAndStridedViews) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-1, 1);
    Arry a;
    a.Construct1D(kArryDouble, 5000);
    // Every third element is NaN, from 0 to 4998, which makes 1667 of them and leaves 3333
    // numbers.
    for (int32_t i = 0; i < 5000; ++i)
        a.At1D<double>(i) = i % 3 == 0 ? kNaN : dist(gen);
    // The descending pass starts from the ascending result, so it also covers input that is
    // already ordered.
    for (int32_t asc : {1, 0}) {
        ArrySortInPlace(a, asc);
        const std::vector<double> v = Values(a);
        size_t firstNaN = 0;
        while (firstNaN < v.size() && !std::isnan(v[firstNaN]))
            ++firstNaN;
        EXPECT_EQ(firstNaN, v.size() - 1667);
        for (size_t i = firstNaN; i < v.size(); ++i)
            EXPECT_TRUE(std::isnan(v[i]));
        for (size_t i = 1; i < firstNaN; ++i)
            EXPECT_TRUE(asc ? v[i - 1] <= v[i] : v[i - 1] >= v[i]);
    }
    Arry b;
    MakeArry(b, kArryInt32, {5, 0, 3, 0, 1, 0});
    // The view takes elements 0, 2 and 4, that is 5, 3 and 1. Sorting may exchange just these, and
    // the full view afterwards shows that the zeros between them stayed put.
    b.SubRangeN(0, 3, 2, 0);
    ArrySortInPlace(b, 1);
    b.FullView();
    EXPECT_EQ(Values(b), (std::vector<double>{1, 0, 3, 0, 5, 0}));
}

// Long arrays take the radix path, short ones the comparison sort: both must give
// a permutation that orders the keys, NaN keys last.
TEST(ArrySortIndex, LongAndShortArraysOfEveryKeyType) {
    std::mt19937 gen(11);
    // Divided by 8 the keys lie between -125 and 125, which fits int8 and is exact in float. There
    // are 2001 possible values, so the long arrays must contain equal keys, and the checks below
    // accept ties in either order.
    std::uniform_int_distribution<int32_t> dist(-1000, 1000);
    for (int32_t n : {10, 5000}) {
        for (int32_t type : {kArryInt8, kArryInt32, kArryFloat, kArryDouble, kArryComplex}) {
            for (int32_t asc : {1, 0}) {
                SCOPED_TRACE(testing::Message() << n << " " << type << " " << asc);
                Arry s, t(kArryInt32);
                s.Construct1D(type, n);
                const bool floating = type == kArryFloat || type == kArryDouble;
                for (int32_t i = 0; i < n; ++i) {
                    const double v = floating && i % 7 == 3 ? kNaN : dist(gen) / 8.0;
                    // The element type is known at run time, so the dispatcher calls the lambda
                    // with a tag from which the C++ type is taken.
                    ArryDispatch(type, [&](auto tag) {
                        using T = typename decltype(tag)::type;
                        s.At1D<T>(i) = ArryConvert<T>(v);
                    });
                }
                ArrySortIndex(t, s, asc);
                const std::vector<double> v = Values(s);
                // Being in range and not seen before, n times over, proves that the result is a
                // permutation of all n indices.
                std::vector<bool> seen(size_t(n), false);
                bool nanSeen = false;
                for (int32_t j = 0; j < n; ++j) {
                    const int32_t k = t.At1D<int32_t>(j);
                    ASSERT_TRUE(k >= 0 && k < n);
                    ASSERT_FALSE(seen[size_t(k)]);
                    seen[size_t(k)] = true;
                    if (std::isnan(v[size_t(k)])) {
                        nanSeen = true;
                        continue;
                    }
                    // Once a NaN key has appeared, no number may follow, in either direction. This
                    // also guarantees that the previous key read below is a number.
                    ASSERT_FALSE(nanSeen) << "a number after a NaN key";
                    if (j == 0) continue;
                    const double prev = v[size_t(t.At1D<int32_t>(j - 1))];
                    ASSERT_TRUE(asc ? prev <= v[size_t(k)] : prev >= v[size_t(k)]);
                }
            }
        }
    }
}

TEST(SortSetBy, ParallelArraysFollowTheKey) {
    Arry x, y, z;
    MakeArry(x, kArryDouble, {10, 20, 30});
    MakeArry(y, kArryInt32, {3, 1, 2});
    MakeArry(z, kArryFloat, {0.5, 1.5, 2.5});
    // Key 1 selects y, whose ascending order is {1, 2, 0}; all three arrays are rearranged by it,
    // so x becomes 20, 30, 10.
    SortSetBy(&x, &y, &z, 1, 1);
    EXPECT_EQ(Values(x), (std::vector<double>{20, 30, 10}));
    EXPECT_EQ(Values(y), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(z), (std::vector<double>{1.5, 2.5, 0.5}));
    SortSetBy(&x, &y, nullptr, 2, 1); // no key array: nothing
    // Key numbers 0 to 2 select one of the three arrays; 3 selects none and changes nothing.
    SortSetBy(&x, &y, &z, 3, 1);
    EXPECT_EQ(Values(x), (std::vector<double>{20, 30, 10}));
    Arry shortOne;
    MakeArry(shortOne, kArryDouble, {1, 2});
    // Lengths are compared before anything moves. x is the key here and is unsorted, so a sort
    // begun too early would show in the next check. The error carries the offending length, 2.
    ExpectArryError([&] { SortSetBy(&x, &shortOne, nullptr, 0, 1); }, ArryError::kUnequalSizes, 2);
    EXPECT_EQ(Values(x), (std::vector<double>{20, 30, 10}));
}

TEST(SortGridAxes, GridStaysIndexedByItsAxes) {
    Arry x, y, z;
    MakeArry(x, kArryDouble, {2, 1});
    MakeArry(y, kArryDouble, {5, 4});
    const int32_t sizes[2] = {2, 2};
    z.ConstructN(kArryDouble, 2, sizes);
    // Element [i][j] belongs to x[i] and y[j]. Sorting x exchanges the rows, giving 3, 4, 1, 2,
    // and sorting y exchanges the columns, giving 4, 3, 2, 1.
    const double abcd[4] = {1, 2, 3, 4}; // a, b, c, d
    std::memcpy(z.Data(), abcd, sizeof abcd);
    Arry shared;
    shared.AssignFrom(z, kArryShare);
    SortGridAxes(x, y, z, 1);
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(y), (std::vector<double>{4, 5}));
    EXPECT_EQ(Values(z), (std::vector<double>{4, 3, 2, 1}));
    EXPECT_EQ(Values(shared), (std::vector<double>{4, 3, 2, 1})); // in place

    Arry bad;
    MakeArry(bad, kArryDouble, {3, 2, 1});
    // Three axis values cannot index two rows, and the refusal must come before the axis itself is
    // sorted.
    ExpectArryError([&] { SortGridAxes(bad, y, z, 1); }, ArryError::kUnequalSizes, 3);
    EXPECT_EQ(Values(bad), (std::vector<double>{3, 2, 1}));
    ExpectArryError([&] { SortArraysBy(x, bad, 0, 1); }, ArryError::kBadDimension, 1);
}

TEST(ArryReorderRows, ColumnsOfAMatrix) {
    Arry m, p;
    const int32_t sizes[2] = {2, 3};
    m.ConstructN(kArryInt32, 2, sizes);
    for (int32_t i = 0; i < 6; ++i)
        reinterpret_cast<int32_t*>(m.Data())[i] = i;
    MakeArry(p, kArryInt32, {2, 0, 1});
    // New column j is old column p[j], so row 0, 1, 2 becomes 2, 0, 1. Along dimension 0 the same
    // three entries do not match the two rows, hence the error below.
    ArryReorderRows(m, p, 1);
    EXPECT_EQ(Values(m), (std::vector<double>{2, 0, 1, 5, 3, 4}));
    ExpectArryError([&] { ArryReorderRows(m, p, 0); }, ArryError::kUnequalSizes, 3);
}

// A view of part of a matrix has only its own elements reordered: the rest of the
// block, which other arrays sharing it see, stays where it was.
TEST(ArryReorderRows, OnlyTheViewsElementsMove) {
    struct Case {
        int32_t dim;     // reordered dimension
        int32_t viewDim; // the view takes part of this dimension
        uint32_t start, count;
        std::vector<double> expected;
    };
    // The 3 × 4 matrix 0..11, dimension 1 contiguous.
    const Case cases[] = {
        {1, 0, 1, 1, {0, 1, 2, 3, 7, 6, 5, 4, 8, 9, 10, 11}},
        {0, 1, 1, 2, {0, 9, 10, 3, 4, 5, 6, 7, 8, 1, 2, 11}},
        {1, 1, 0, 2, {1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dim << " " << c.viewDim);
        Arry whole;
        const int32_t sizes[2] = {3, 4};
        whole.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 12; ++i)
            reinterpret_cast<double*>(whole.Data())[i] = i;
        Arry view;
        ArryShape shape;
        shape.Init(2);
        shape.Sizes()[0] = 3;
        shape.Sizes()[1] = 4;
        view.SetElementType(kArryDouble);
        view.ReshapeShared(whole, shape);
        view.SubRangeN(c.start, c.count, 1, c.viewDim);
        // The reversing permutation.
        const int32_t n = view.DimSize(c.dim);
        Arry p;
        p.Construct1D(kArryDouble, n);
        for (int32_t j = 0; j < n; ++j)
            p.At1D<double>(j) = n - 1 - j;
        ArryReorderRows(view, p, c.dim);
        // Read through the whole matrix, since the view could not show an element moved outside
        // it.
        EXPECT_EQ(Values(whole), c.expected);
    }
}

TEST(ArryNewIndex, Codes) {
    Arry s, r;
    MakeArry(s, kArryDouble, {30, 0, 20});
    // Code 0 sorts ascending and 1 descending, the reverse of the direction argument of
    // ArrySortIndex. Element test codes give the list of matching indices instead.
    ArryNewIndex(r, s, 0);
    EXPECT_EQ(r.Type(), kArryInt32);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 2, 0}));
    ArryNewIndex(r, s, 1);
    EXPECT_EQ(Values(r), (std::vector<double>{0, 2, 1}));
    ArryNewIndex(r, s, kArryElemZero);
    EXPECT_EQ(Values(r), std::vector<double>{1});
    ArryNewIndex(r, s, kArryElemIsNaN);
    EXPECT_EQ(r.NumDims(), 0);
}

} // namespace
