// Lookup in monotonic tables, gathering by position and slice selection.
#include "core/arrays/arry_lookup.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The query is stored as a double whatever the table's type, so a fraction in q survives an
// integer table. The result array starts without a type and one query gives one position, which is
// why element 0 is the whole answer.
double LocateOne(std::initializer_list<double> table, double q, int32_t tableType = kArryDouble) {
    Arry t, query, r;
    MakeArry(t, tableType, table);
    MakeArry(query, kArryDouble, {q});
    ArryLocate(r, t, query);
    return Values(r)[0];
}

// The initializer_list does not own its numbers. They live as long as the array of cases
// initialized in the same declaration, so a case copied out of that array must not outlast it.
struct LocateCase {
    const char* name;
    std::initializer_list<double> table;
    double query;
    double expected;
};

TEST(ArryLocate, PositionsInAscendingDescendingAndGappedTables) {
    // Inside a segment the position is i + (q - t[i]) / (t[i+1] - t[i]): query 3 in {1, 2, 4}
    // gives 1 + (3 - 2) / (4 - 2) = 1.5. The end segments extend the same way, so 6 gives 1 + (6 -
    // 2) / 2 = 3. A NaN next to the end stops this, and the outermost valid index is returned.
    // Skipped NaNs still count as indices, hence 3.5 for 4.5.
    const LocateCase cases[] = {
        {"inside", {1, 2, 4}, 3, 1.5},
        {"below extrapolated", {1, 2, 4}, 0, -1},
        {"above extrapolated", {1, 2, 4}, 6, 3},
        {"last exactly", {1, 2, 4}, 4, 2},
        {"leading NaN: first valid index", {kNaN, 1, 2, 4}, 0, 1},
        {"trailing NaN: last valid index", {1, 2, 4, kNaN}, 6, 2},
        {"descending inside", {4, 2, 1}, 3, 0.5},
        {"descending inside 2", {4, 2, 1}, 1.5, 1.5},
        {"descending beyond the end", {4, 2, 1}, 0, 3},
        {"no valid element between", {1, kNaN, kNaN, 4}, 2, 0},
        {"NaN skipped by bisection", {1, 2, kNaN, 4, 5, 6}, 4.5, 3.5},
        {"one element", {5}, 9, 0},
        {"one valid element", {kNaN, 7, kNaN}, 1, 0},
    };
    for (const LocateCase& c : cases) {
        EXPECT_DOUBLE_EQ(LocateOne(c.table, c.query), c.expected) << c.name;
    }
}

TEST(ArryLocate, IntegerTableIsConvertedToTheQueryType) {
    // Converting the query to the table's type instead would cut 2.5 to 2 and give 0.2.
    EXPECT_DOUBLE_EQ(LocateOne({0, 10}, 2.5, kArryInt32), 0.25);
    EXPECT_DOUBLE_EQ(LocateOne({0, 10}, 2.5, kArryInt8), 0.25);
    // Integer differences do not overflow.
    EXPECT_DOUBLE_EQ(LocateOne({-2147483647.0, 2147483647.0}, 0, kArryInt32), 0.5);
}

TEST(ArryLocate, MissingQueryGivesTheResultTypesCode) {
    Arry t, q, r;
    MakeArry(t, kArryDouble, {1, 2, 4});
    MakeArry(q, kArryDouble, {kNaN, 3});
    ArryLocate(r, t, q);
    // The bits are compared because a NaN is unequal to itself, and isnan would accept other NaN
    // patterns than this one, which has the sign bit set.
    uint64_t bits;
    std::memcpy(&bits, r.Ptr1D(0), 8);
    EXPECT_EQ(bits, 0xFFF8000000000000ull);
    EXPECT_DOUBLE_EQ(r.Value1D(1), 1.5);

    // A type set before the call is kept, so the position is converted to it and a missing query
    // becomes the smallest integer, as an integer has no NaN.
    Arry ri(kArryInt32);
    ArryLocate(ri, t, q);
    EXPECT_EQ(ri.Type(), kArryInt32);
    EXPECT_EQ(ri.At1D<int32_t>(0), INT32_MIN);
    EXPECT_EQ(ri.At1D<int32_t>(1), 1); // 1.5 truncated

    Arry rf(kArryFloat);
    ArryLocate(rf, t, q);
    uint32_t fbits;
    std::memcpy(&fbits, rf.Ptr1D(0), 4);
    EXPECT_EQ(fbits, 0xFFC00000u);
}

TEST(ArryLocate, InPlaceAndShapeOfTheQuery) {
    Arry t, q, r;
    MakeArry(t, kArryDouble, {1, 2, 4});
    const int32_t sizes[2] = {2, 2};
    q.ConstructN(kArryDouble, 2, sizes);
    const double v[4] = {1, 3, 4, 0};
    std::memcpy(q.Data(), v, sizeof v);
    ArryLocate(r, t, q);
    ASSERT_EQ(r.NumDims(), 2);
    EXPECT_EQ(Values(r), (std::vector<double>{0, 1.5, 2, -1}));
    // The same array is query and result here, so each query value must be read before its
    // position replaces it.
    ArryLocate(q, t, q);
    EXPECT_EQ(Values(q), (std::vector<double>{0, 1.5, 2, -1}));

    // An integer query located in place keeps its type.
    Arry qi;
    MakeArry(qi, kArryInt32, {3, 1});
    // The position of 3 is 1.5, and storing it in the integer query array cuts it to 1.
    ArryLocate(qi, t, qi);
    EXPECT_EQ(qi.Type(), kArryInt32);
    EXPECT_EQ(Values(qi), (std::vector<double>{1, 0}));

    // The table located against itself in place is read before it is overwritten.
    Arry self;
    MakeArry(self, kArryDouble, {1, 2, 4});
    ArryLocate(self, self, self);
    EXPECT_EQ(Values(self), (std::vector<double>{0, 1, 2}));
}

TEST(ArryLocate, RefusesTablesThatAreNotOneDimensionalAndComplexData) {
    Arry t, q, r;
    const int32_t sizes[2] = {2, 2};
    t.ConstructN(kArryDouble, 2, sizes);
    MakeArry(q, kArryDouble, {1});
    // The 7 shows whether a refused call has already touched the result.
    MakeArry(r, kArryDouble, {7});
    ExpectArryError([&] { ArryLocate(r, t, q); }, ArryError::kOnlyFor1D, 2);
    EXPECT_EQ(Values(r), std::vector<double>{7});
    Arry c;
    MakeArry(c, kArryComplex, {1, 2});
    // The complex array is passed first as table and then as query, since either one must be
    // refused.
    ExpectArryError([&] { ArryLocate(r, c, q); }, ArryError::kBadType, 6);
    ExpectArryError([&] { ArryLocate(r, q, c); }, ArryError::kBadType, 6);
}

// --- Gathering ----------------------------------------------------------------------

std::vector<double> Gather(int32_t type, std::initializer_list<double> source,
                           std::initializer_list<double> positions, int32_t mode,
                           int32_t posType = kArryDouble) {
    Arry s, p, t;
    MakeArry(s, type, source);
    MakeArry(p, posType, positions);
    // The target has no type of its own, so it must come out with the source's type, not that of
    // the positions.
    ArryGatherTo(t, s, p, mode);
    EXPECT_EQ(t.Type(), type);
    return Values(t);
}

TEST(ArryGather, ModesOnIntegerAndFloatingData) {
    for (int32_t type : {kArryInt8, kArryInt32, kArryFloat, kArryDouble, kArryComplex}) {
        SCOPED_TRACE(type);
        // Taking clamps to the ends and rounds to the nearest index: -3 becomes 0, 1.6 becomes 2
        // and 99 becomes 4.
        EXPECT_EQ(Gather(type, {0, 1, 2, 3, 4}, {-3, 1.6, 99}, kArryGatherTake),
                  (std::vector<double>{0, 2, 4}));
        EXPECT_EQ(Gather(type, {0, 1, 2, 3, 4}, {-3, 1, 99}, kArryGatherTake, kArryInt32),
                  (std::vector<double>{0, 1, 4}));
        EXPECT_EQ(Gather(type, {10, 11, 12, 13, 14}, {1, 3}, kArryGatherDrop),
                  (std::vector<double>{10, 12, 14}));
        // A repeated position still removes one element per entry: {1, 1} takes out 11 and then
        // 12, so the result is shorter by the number of positions.
        EXPECT_EQ(Gather(type, {10, 11, 12, 13, 14}, {1, 1}, kArryGatherDrop),
                  (std::vector<double>{10, 13, 14}));
        // Interpolation clamps outside positions to the end values, so 3.5 gives 20. Extrapolation
        // continues the last segment instead: 20 + 1.5 * 10 = 35.
        EXPECT_EQ(Gather(type, {0, 10, 20}, {3.5, -1, 0.5}, kArryGatherInterp),
                  (std::vector<double>{20, 0, 5}));
        EXPECT_EQ(Gather(type, {0, 10, 20}, {3.5, -1, 2}, kArryGatherExtrap),
                  (std::vector<double>{35, -10, 20}));
        // A one-element row never extrapolates.
        EXPECT_EQ(Gather(type, {7}, {3}, kArryGatherExtrap), (std::vector<double>{7}));
    }
    // Integer interpolation truncates each product before the sum.
    EXPECT_EQ(Gather(kArryInt32, {1, 2}, {0.5}, kArryGatherInterp), (std::vector<double>{1}));
    // The products are 0.5 and 1. Integers keep 0 + 1 = 1, doubles keep the full 1.5.
    EXPECT_EQ(Gather(kArryDouble, {1, 2}, {0.5}, kArryGatherInterp), (std::vector<double>{1.5}));
}

TEST(ArryGather, NonFiniteNeighboursAreNotInterpolated) {
    // Halfway between a NaN and a number, the finite neighbour is returned unchanged.
    EXPECT_EQ(Gather(kArryDouble, {kNaN, 8}, {0.5}, kArryGatherInterp), std::vector<double>{8});
    EXPECT_EQ(Gather(kArryDouble, {3, kNaN}, {0.5}, kArryGatherInterp), std::vector<double>{3});
    // A NaN position gives a missing value, never an index.
    EXPECT_TRUE(std::isnan(Gather(kArryDouble, {1, 2}, {kNaN}, kArryGatherExtrap)[0]));
    EXPECT_EQ(Gather(kArryInt32, {1, 2}, {kNaN}, kArryGatherInterp)[0], double(INT32_MIN));
    // Taking treats a NaN position differently from interpolating: it yields the first element.
    EXPECT_EQ(Gather(kArryDouble, {1, 2}, {kNaN}, kArryGatherTake)[0], 1);
}

TEST(ArryGather, RowsOfAMatrixAndInPlace) {
    Arry s, p;
    const int32_t ss[2] = {2, 3};
    s.ConstructN(kArryDouble, 2, ss);
    const double v[6] = {0, 1, 2, 10, 11, 12};
    std::memcpy(s.Data(), v, sizeof v);
    const int32_t ps[2] = {2, 2};
    p.ConstructN(kArryDouble, 2, ps);
    const double w[4] = {2, 0, 0.5, 1.5};
    std::memcpy(p.Data(), w, sizeof w);
    Arry t;
    // Each row of positions reads the source row of the same index, so 0.5 in the second row lies
    // between 10 and 11.
    ArryGatherTo(t, s, p, kArryGatherInterp);
    EXPECT_EQ(Values(t), (std::vector<double>{2, 0, 10.5, 11.5}));
    // This second array refers to the block of s, so gathering in place must give s a new block.
    // Taking rounds halves up here: 0.5 selects 11 and 1.5 selects 12.
    Arry shared;
    shared.AssignFrom(s, kArryShare);
    ArryGather(s, p, kArryGatherTake);
    EXPECT_EQ(Values(s), (std::vector<double>{2, 0, 11, 12}));
    EXPECT_EQ(Values(shared), (std::vector<double>(v, v + 6))); // the old block is kept
}

TEST(ArryGather, ErrorsLeaveTheTargetUnchanged) {
    Arry s, p, t, p2;
    MakeArry(s, kArryDouble, {1, 2, 3});
    MakeArry(t, kArryInt32, {9});
    const int32_t ps[2] = {1, 1};
    p.ConstructN(kArryDouble, 2, ps);
    ExpectArryError([&] { ArryGatherTo(t, s, p, kArryGatherTake); }, ArryError::kUnequalSizes, 2);
    const int32_t ms[2] = {2, 2};
    Arry m;
    m.ConstructN(kArryDouble, 2, ms);
    const int32_t tall[2] = {3, 1};
    p2.ConstructN(kArryDouble, 2, tall);
    // Zero is a valid column, which leaves the third row of positions, without a partner in the
    // two-row source, as the reason for the refusal.
    p2.Zero();
    ExpectArryError([&] { ArryGatherTo(t, m, p2, kArryGatherTake); }, ArryError::kBadIndex, 2);
    MakeArry(p, kArryDouble, {0});
    ExpectArryError([&] { ArryGatherTo(t, s, p, 7); }, ArryError::kUnknown, 7);
    EXPECT_EQ(t.Type(), kArryInt32);
    EXPECT_EQ(Values(t), std::vector<double>{9});
    // Dropping everything leaves an empty array of the source's type.
    MakeArry(p, kArryDouble, {0, 1, 2});
    ArryGatherTo(t, s, p, kArryGatherDrop);
    EXPECT_EQ(t.NumDims(), 0);
    EXPECT_EQ(t.Type(), kArryDouble);
}

// --- Slices -------------------------------------------------------------------------

class ArrySlices : public ::testing::Test {
protected:
    void SetUp() override {
        // Each element equals 4 * row + column, so an expected value shows which row and column it
        // came from.
        const int32_t sizes[2] = {3, 4};
        m.ConstructN(kArryInt32, 2, sizes);
        for (int32_t i = 0; i < 12; ++i)
            reinterpret_cast<int32_t*>(m.Data())[i] = i;
    }
    // The slices of m that the indices select, through a copy of m.
    Arry Select(const Arry& indices, int32_t dim, int32_t drop) {
        // ArryRemoveAt changes its array in place, so working on a copy keeps m intact for further
        // selections in the same test.
        Arry t;
        t.CopyConstruct(m, kArryInt32, 0);
        ArryRemoveAt(t, indices, dim, drop);
        return t;
    }
    Arry m;
};

TEST_F(ArrySlices, TakeAndDropAlongEitherDimension) {
    Arry idx;
    // Slice indices are truncated, unlike gather positions: 0.9 selects slice 0. Taken slices come
    // in the order of the indices, so 2 precedes 0.
    MakeArry(idx, kArryDouble, {2, 0.9});
    EXPECT_EQ(Values(Select(idx, 0, 0)), (std::vector<double>{8, 9, 10, 11, 0, 1, 2, 3}));
    EXPECT_EQ(Values(Select(idx, 1, 0)), (std::vector<double>{2, 0, 6, 4, 10, 8}));
    MakeArry(idx, kArryInt8, {1});
    EXPECT_EQ(Values(Select(idx, 0, 1)), (std::vector<double>{0, 1, 2, 3, 8, 9, 10, 11}));
    MakeArry(idx, kArryInt32, {0, 3});
    const Arry t = Select(idx, 1, 1);
    EXPECT_EQ(t.DimSize(1), 2);
    EXPECT_EQ(Values(t), (std::vector<double>{1, 2, 5, 6, 9, 10}));
    // Out-of-order indices never overrun the target.
    MakeArry(idx, kArryInt32, {3, 0});
    // Dropping expects ascending indices. Two of four columns remain, and columns 0 and 1 fill
    // them before index 3 is reached, so the later 0 removes nothing.
    EXPECT_EQ(Values(Select(idx, 1, 1)), (std::vector<double>{0, 1, 4, 5, 8, 9}));
}

TEST_F(ArrySlices, Errors) {
    Arry idx;
    MakeArry(idx, kArryInt32, {0});
    ExpectArryError([&] { Select(idx, 2, 1); }, ArryError::kUnequalSizes, 2);
    ExpectArryError([&] { Select(m, 0, 1); }, ArryError::kUnequalSizes, 1);
    MakeArry(idx, kArryInt32, {1, 4});
    ExpectArryError([&] { Select(idx, 1, 0); }, ArryError::kBadIndex, 4);
    MakeArry(idx, kArryInt32, {-1});
    // Slice indices are refused outside the range, not clamped as in gathering. This call works on
    // m itself, so the count afterwards proves that the refusal changed nothing.
    ExpectArryError([&] { ArryRemoveAt(m, idx, 0, 1); }, ArryError::kBadIndex, -1);
    EXPECT_EQ(m.Count(), 12);
}

TEST(ArryRemoveAt, OneDimensionalArraysLosePoints) {
    Arry a, idx;
    MakeArry(a, kArryDouble, {1, 2, 3});
    MakeArry(idx, kArryInt32, {1});
    ArryRemoveAt(a, idx, 0, 1);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 3}));
}

TEST(ArryNewLookup, LocateAndGatherModes) {
    Arry t, p, r(kArryInt8);
    MakeArry(t, kArryInt32, {1, 2, 4});
    MakeArry(p, kArryDouble, {3});
    EXPECT_EQ(&ArryNewLookup(r, kArryLookupLocate, t, p), &r);
    // Unlike ArryLocate, this call replaces a preset type: Int8 becomes the query's double when
    // locating, then the table's Int32 when gathering.
    EXPECT_EQ(r.Type(), kArryDouble);
    EXPECT_EQ(Values(r), std::vector<double>{1.5});
    ArryNewLookup(r, kArryGatherTake, t, p);
    EXPECT_EQ(r.Type(), kArryInt32);
    EXPECT_EQ(Values(r), std::vector<double>{4});
}

} // namespace
