// Joined and complex arrays: joining end to end and stacking with their size
// checks, complex arrays from parts or polar values, splitting complex arrays, and
// the double views between real and imaginary parts.
#include "core/arrays/arry_join.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<int32_t> Counts(const Arry& a) {
    int32_t counts[Arry::kMaxDims];
    const int32_t n = a.GetCounts(counts);
    return {counts, counts + n};
}

// A compact array of `type` with the given counts, numbered from `first` in
// element order.
void MakeNumbered(Arry& a, int32_t type, std::vector<int32_t> counts, double first) {
    a.ConstructN(type, int32_t(counts.size()), counts.data());
    a.Ramp(first, first + a.Count() - 1);
}

// Expects ArryError `code` with `value` naming `named`, and `result` untouched.
template <class F> void ExpectRefused(F&& f, int32_t code, int32_t value, const Arry* named) {
    try {
        f();
        ADD_FAILURE() << "no ArryError, expected code " << code;
    } catch (const ArryError& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(e.Value(), value);
        EXPECT_EQ(e.Array(), named);
    }
}

// --- Joining end to end ----------------------------------------------------------------

TEST(ArryNewJoin, EndToEndAlongTheLastDimension) {
    Arry a, b, r;
    MakeArry(a, kArryDouble, {1, 2});
    MakeArry(b, kArryDouble, {3, 4, 5});
    ArryNewJoin(r, a, 0, b);
    EXPECT_EQ(Counts(r), (std::vector<int32_t>{5}));
    EXPECT_EQ(Values(r), (std::vector<double>{1, 2, 3, 4, 5}));

    // 2 × 3 and 2 × 4: each row of A continues with the row of B.
    Arry m, n, j;
    MakeNumbered(m, kArryInt32, {2, 3}, 0);
    MakeNumbered(n, kArryInt32, {2, 4}, 10);
    ArryNewJoin(j, m, 0, n);
    EXPECT_EQ(Counts(j), (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(j.Type(), kArryInt32);
    EXPECT_EQ(Values(j), (std::vector<double>{0, 1, 2, 10, 11, 12, 13, 3, 4, 5, 14, 15, 16, 17}));
}

TEST(ArryNewJoin, ResultTakesTheLargerTypeCodeAndReadsViews) {
    Arry a, b, r;
    MakeArry(a, kArryInt8, {-1, 2});
    // B is every second element of a double array.
    MakeArry(b, kArryDouble, {0.5, 9, 1.5, 9});
    b.SubRangeN(0, 2, 2, 0);
    ArryNewJoin(r, a, 0, b);
    EXPECT_EQ(r.Type(), kArryDouble);
    EXPECT_EQ(Values(r), (std::vector<double>{-1, 2, 0.5, 1.5}));
    // The other way round the larger code still wins.
    Arry r2;
    ArryNewJoin(r2, b, 0, a);
    EXPECT_EQ(r2.Type(), kArryDouble);
    EXPECT_EQ(Values(r2), (std::vector<double>{0.5, 1.5, -1, 2}));
}

TEST(ArryNewJoin, EndToEndSizeChecks) {
    Arry a, b, result;
    MakeArry(result, kArryDouble, {42});
    MakeNumbered(a, kArryDouble, {2, 3}, 0);
    MakeNumbered(b, kArryDouble, {3, 3}, 0);
    ExpectRefused([&] { ArryNewJoin(result, a, 0, b); }, ArryError::kUnequalSizes, 1, &b);
    // Different numbers of dimensions: A's number.
    Arry c;
    MakeArry(c, kArryDouble, {1, 2, 3});
    ExpectRefused([&] { ArryNewJoin(result, a, 0, c); }, ArryError::kUnequalSizes, 2, &c);
    // The second dimension of three differs: its position from 1.
    Arry d, e;
    MakeNumbered(d, kArryDouble, {2, 3, 4}, 0);
    MakeNumbered(e, kArryDouble, {2, 5, 4}, 0);
    ExpectRefused([&] { ArryNewJoin(result, d, 0, e); }, ArryError::kUnequalSizes, 2, &e);
    // A refused join leaves the result as it was.
    EXPECT_EQ(Values(result), (std::vector<double>{42}));
}

// --- Stacking --------------------------------------------------------------------------

TEST(ArryNewJoin, StackingEqualShapesMakesANewFirstDimension) {
    Arry a, b, r;
    MakeArry(a, kArryDouble, {1, 2, 3});
    MakeArry(b, kArryDouble, {4, 5, 6});
    ArryNewJoin(r, a, 1, b);
    EXPECT_EQ(Counts(r), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Values(r), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    Arry m, n, s;
    MakeNumbered(m, kArryFloat, {2, 2}, 0);
    MakeNumbered(n, kArryInt32, {2, 2}, 10);
    ArryNewJoin(s, m, 1, n);
    EXPECT_EQ(s.Type(), kArryFloat);
    EXPECT_EQ(Counts(s), (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(Values(s), (std::vector<double>{0, 1, 2, 3, 10, 11, 12, 13}));
}

TEST(ArryNewJoin, StackingOneDimensionLessAddsASlice) {
    // B has one dimension less: it becomes the last slice.
    Arry a, b, r;
    MakeNumbered(a, kArryDouble, {2, 3}, 0);
    MakeArry(b, kArryDouble, {7, 8, 9});
    ArryNewJoin(r, a, 1, b);
    EXPECT_EQ(Counts(r), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(Values(r), (std::vector<double>{0, 1, 2, 3, 4, 5, 7, 8, 9}));
    // A has one dimension less: it becomes the first slice.
    Arry r2;
    ArryNewJoin(r2, b, 1, a);
    EXPECT_EQ(Counts(r2), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(Values(r2), (std::vector<double>{7, 8, 9, 0, 1, 2, 3, 4, 5}));
}

TEST(ArryNewJoin, StackingSizeChecks) {
    Arry result;
    // Numbers of dimensions two apart: A's number.
    Arry a1, b3;
    MakeArry(a1, kArryDouble, {1, 2});
    MakeNumbered(b3, kArryDouble, {2, 2, 2}, 0);
    ExpectRefused([&] { ArryNewJoin(result, a1, 1, b3); }, ArryError::kUnequalSizes, 1, &b3);
    // Equal numbers, a differing count: A's count there.
    Arry a2, b2;
    MakeNumbered(a2, kArryDouble, {2, 3}, 0);
    MakeNumbered(b2, kArryDouble, {2, 4}, 0);
    ExpectRefused([&] { ArryNewJoin(result, a2, 1, b2); }, ArryError::kUnequalSizes, 3, &b2);
    // One dimension apart: the trailing counts of the larger one must agree.
    Arry b1;
    MakeArry(b1, kArryDouble, {1, 2});
    ExpectRefused([&] { ArryNewJoin(result, b1, 1, a2); }, ArryError::kUnequalSizes, 2, &a2);
    ExpectRefused([&] { ArryNewJoin(result, a2, 1, b1); }, ArryError::kUnequalSizes, 3, &b1);
    // Two arrays of ten dimensions cannot get an eleventh.
    Arry t1, t2;
    const std::vector<int32_t> ones(10, 1);
    MakeNumbered(t1, kArryDouble, ones, 0);
    MakeNumbered(t2, kArryDouble, ones, 0);
    ExpectRefused([&] { ArryNewJoin(result, t1, 1, t2); }, ArryError::kUnequalSizes, 10, &t2);
    EXPECT_EQ(result.Descriptors(), nullptr);
}

// --- Complex arrays from parts ---------------------------------------------------------

std::vector<ArryComplex> Complexes(const Arry& z) {
    const auto* p = reinterpret_cast<const ArryComplex*>(z.Data());
    return {p, p + z.Count()};
}

TEST(ArryNewComplex, EveryKindOfInput) {
    Arry re, im;
    MakeArry(re, kArryInt32, {1, 2, 3});
    MakeArry(im, kArryFloat, {-1, 0.5, 4});
    const double seven = 7, minusTwo = -2;

    Arry z;
    ArryNewComplex(z, &re, &im, 0, kArryComplexArrays);
    ASSERT_EQ(z.Type(), kArryComplex);
    std::vector<ArryComplex> v = Complexes(z);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].re, 2);
    EXPECT_EQ(v[1].im, 0.5);

    Arry z1;
    ArryNewComplex(z1, &seven, &im, 0, kArryComplexNumberArray);
    v = Complexes(z1);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].re, 7);
    EXPECT_EQ(v[2].im, 4);

    Arry z2;
    ArryNewComplex(z2, &re, &minusTwo, 0, kArryComplexArrayNumber);
    v = Complexes(z2);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].re, 1);
    EXPECT_EQ(v[0].im, -2);

    Arry z3;
    ArryNewComplex(z3, &seven, &minusTwo, 0, kArryComplexNumbers);
    EXPECT_EQ(Counts(z3), (std::vector<int32_t>{1}));
    EXPECT_EQ(Complexes(z3)[0].re, 7);
    EXPECT_EQ(Complexes(z3)[0].im, -2);
}

TEST(ArryNewComplex, PolarPartsAndViewsOfTheInputs) {
    const double two = 2, halfPi = std::numbers::pi / 2;
    Arry z;
    ArryNewComplex(z, &two, &halfPi, 1, kArryComplexNumbers);
    EXPECT_NEAR(Complexes(z)[0].re, 0, 1e-15);
    EXPECT_DOUBLE_EQ(Complexes(z)[0].im, 2);

    // A 2 × 2 view (every second column) of magnitudes with one phase for all.
    Arry r;
    MakeNumbered(r, kArryDouble, {2, 4}, 1);
    r.SubRangeN(0, 2, 2, 1);
    const double pi = std::numbers::pi;
    Arry zp;
    ArryNewComplex(zp, &r, &pi, 1, kArryComplexArrayNumber);
    EXPECT_EQ(Counts(zp), (std::vector<int32_t>{2, 2}));
    const std::vector<ArryComplex> v = Complexes(zp);
    const double expected[4] = {-1, -3, -5, -7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(v[size_t(i)].re, expected[i]);
        EXPECT_NEAR(v[size_t(i)].im, 0, 1e-14);
    }
}

TEST(ArryNewComplex, TwoArraysMustAgree) {
    Arry result;
    Arry a, b;
    MakeNumbered(a, kArryDouble, {2, 3}, 0);
    MakeArry(b, kArryDouble, {1, 2, 3});
    ExpectRefused([&] { ArryNewComplex(result, &a, &b, 0, kArryComplexArrays); },
                  ArryError::kIncompatibleShapes, 1, &b);
    Arry c;
    MakeNumbered(c, kArryDouble, {2, 4}, 0);
    ExpectRefused([&] { ArryNewComplex(result, &a, &c, 1, kArryComplexArrays); },
                  ArryError::kUnequalSizes, 4, &c);
    EXPECT_EQ(result.Descriptors(), nullptr);
}

// --- Splitting complex arrays ----------------------------------------------------------

void MakeComplex(Arry& z, std::vector<ArryComplex> values) {
    z.Construct1D(kArryComplex, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        z.At1D<ArryComplex>(int32_t(i)) = values[i];
}

TEST(ArrySplitComplex, CopyModeMakesCompactArraysOfTheTargetsType) {
    Arry z;
    MakeComplex(z, {{1, -1}, {2.5, -2}, {3, -3}, {4, -4.5}});
    Arry re, im(kArryInt32);
    ArrySplitComplex(z, &re, &im, kArrySplitCopy);
    EXPECT_EQ(re.Type(), kArryDouble);
    EXPECT_EQ(Values(re), (std::vector<double>{1, 2.5, 3, 4}));
    EXPECT_EQ(im.Type(), kArryInt32);
    EXPECT_EQ(Values(im), (std::vector<double>{-1, -2, -3, -4}));
    EXPECT_FALSE(re.SameData(z));
    // Only one target.
    Arry onlyIm;
    ArrySplitComplex(z, nullptr, &onlyIm, kArrySplitCopy);
    EXPECT_EQ(Values(onlyIm), (std::vector<double>{-1, -2, -3, -4.5}));
}

TEST(ArrySplitComplex, AssignModesWriteIntoTheExistingViews) {
    Arry z;
    MakeComplex(z, {{1, -1}, {2, -2}});
    // Mode 0: element by element into a strided view; the elements between stay.
    Arry re;
    MakeArry(re, kArryFloat, {9, 9, 9, 9});
    re.SubRangeN(0, 2, 2, 0);
    ArrySplitComplex(z, &re, nullptr, kArrySplitAssign);
    re.FullView();
    EXPECT_EQ(Values(re), (std::vector<double>{1, 9, 2, 9}));
    // Mode 1: a target of the source's shape is written in place...
    Arry same;
    MakeArry(same, kArryInt8, {0, 0});
    const char* before = same.Data();
    ArrySplitComplex(z, nullptr, &same, kArrySplitFitShape);
    EXPECT_EQ(same.Data(), before);
    EXPECT_EQ(Values(same), (std::vector<double>{-1, -2}));
    // ...one of another shape is replaced by a compact copy of its type.
    Arry other;
    MakeArry(other, kArryInt8, {0, 0, 0});
    ArrySplitComplex(z, nullptr, &other, kArrySplitFitShape);
    EXPECT_EQ(other.Type(), kArryInt8);
    EXPECT_EQ(Values(other), (std::vector<double>{-1, -2}));
    // Mode 0 into a target the parts do not fit: the assignment's error, and
    // neither target changes.
    Arry small, real2;
    MakeArry(small, kArryDouble, {5, 5, 5});
    MakeArry(real2, kArryDouble, {7, 7});
    EXPECT_THROW(ArrySplitComplex(z, &real2, &small, kArrySplitAssign), ArryError);
    EXPECT_EQ(Values(real2), (std::vector<double>{7, 7}));
    EXPECT_EQ(Values(small), (std::vector<double>{5, 5, 5}));
}

TEST(ArrySplitComplex, TargetSharingTheSourceBlock) {
    Arry z;
    MakeComplex(z, {{1, 10}, {2, 20}});
    // The imaginary parts written over the real parts of the source's own block
    // (a double view of it); the imaginary parts are still read as they were.
    Arry view(kArryDouble);
    view.AssignFrom(z, kArryShare | kArryComplexPart);
    Arry im;
    ArrySplitComplex(z, &im, &view, kArrySplitFitShape);
    EXPECT_EQ(Values(im), (std::vector<double>{1, 2}));
    EXPECT_EQ(z.At1D<ArryComplex>(0).re, 10);
    EXPECT_EQ(z.At1D<ArryComplex>(1).re, 20);
    EXPECT_EQ(z.At1D<ArryComplex>(1).im, 20);
    // Mode 0 needs a target with dimensions.
    Arry empty;
    EXPECT_THROW(ArrySplitComplex(z, &empty, nullptr, kArrySplitAssign), ArryError);
}

TEST(ArrySplitComplex, SourceMustBeComplex) {
    Arry d, re;
    MakeArry(d, kArryDouble, {1});
    ExpectRefused([&] { ArrySplitComplex(d, &re, nullptr, kArrySplitCopy); }, ArryError::kBadType,
                  kArryDouble, &d);
}

// --- Double views of complex data ------------------------------------------------------

TEST(ArryComplexViews, MoveFromRealToImaginaryParts) {
    Arry z;
    MakeComplex(z, {{1, -1}, {2, -2}, {3, -3}});
    Arry v(kArryDouble);
    v.AssignFrom(z, kArryShare | kArryComplexPart);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3}));
    v.ToImagView();
    EXPECT_EQ(Values(v), (std::vector<double>{-1, -2, -3}));
    v.ToImagView(); // an odd start already
    EXPECT_EQ(Values(v), (std::vector<double>{-1, -2, -3}));
}

TEST(ArryComplexViews, CollapsedLastDescriptorMovesItsOffset) {
    // A 2 × 2 complex array seen as doubles, the last dimension fixed at column 1.
    Arry z;
    const int32_t sizes[2] = {2, 2};
    z.ConstructN(kArryComplex, 2, sizes);
    auto* p = reinterpret_cast<ArryComplex*>(z.Data());
    p[0] = {1, -1};
    p[1] = {2, -2};
    p[2] = {3, -3};
    p[3] = {4, -4};
    Arry v(kArryDouble);
    v.AssignFrom(z, kArryShare | kArryComplexPart);
    v.FixDim(1, 1);
    EXPECT_EQ(Values(v), (std::vector<double>{2, 4}));
    v.ToImagView();
    EXPECT_EQ(Values(v), (std::vector<double>{-2, -4}));
}

} // namespace
