// Element-wise operations of two arrays (conversion, broadcasting, checks) and the
// copy and share operations of arrays.
#include "core/arrays/arry_op.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

ArryComplex& C(Arry& a, int32_t i) {
    return a.At1D<ArryComplex>(i);
}

// --- Every operation over every element type, from one table ------------------------

struct OpCase {
    int32_t code;
    const char* name;
};
const OpCase kOps[] = {
    {kArryAssign, "assign"},     {kArryAdd, "add"},          {kArrySub, "sub"},
    {kArryMul, "mul"},           {kArryDiv, "div"},          {kArryRevDiv, "revdiv"},
    {kArryLowerBound, "lower"},  {kArryUpperBound, "upper"}, {kArryRem, "rem"},
    {kArryMagAtLeast, "magmin"}, {kArryMagAtMost, "magmax"}};

const std::vector<double> kTargets = {6, -7, 9, 12, -4, 5};
const std::vector<double> kOperands = {3, 2, -4, 5, 2, -3};

// The expected result of one element, computed in double on values small enough
// that no type wraps; integer quotients truncate; complex values have no
// imaginary part, so only the bounds (by magnitude) and the magnitude limits
// (no effect) differ.
double ExpectedArryOp(int32_t code, int32_t type, double t, double o) {
    const bool integer = type <= kArryLong;
    const bool complex = type == kArryComplex;
    switch (code) {
    case kArryAssign:
        return o;
    case kArryAdd:
        return t + o;
    case kArrySub:
        return t - o;
    case kArryMul:
        return t * o;
    case kArryDiv:
        return integer ? std::trunc(t / o) : t / o;
    case kArryRevDiv:
        return integer ? std::trunc(o / t) : o / t;
    case kArryLowerBound:
        return complex ? (o * o > t * t ? o : t) : std::max(t, o);
    case kArryUpperBound:
        return complex ? (t * t > o * o ? o : t) : std::min(t, o);
    case kArryRem:
        return std::fmod(t, o);
    case kArryMagAtLeast:
        if (complex) return t;
        return t >= 0 ? (t < o ? o : t) : (-t < o ? -o : t);
    case kArryMagAtMost:
        if (complex) return t;
        return t >= 0 ? (t > o ? o : t) : (-t > o ? -o : t);
    }
    return t;
}

std::vector<double> Rounded(int32_t type, std::vector<double> v) {
    if (type == kArryFloat) {
        for (double& x : v)
            x = double(float(x));
    }
    return v;
}

// Fills `a` with `step`-spaced copies of the values and a sentinel in between, and
// views the values.
void MakeStridedArryOp(Arry& a, int32_t type, const std::vector<double>& values, int32_t step) {
    a.Construct1D(type, int32_t(values.size()) * step);
    for (int32_t i = 0; i < int32_t(values.size()) * step; ++i) {
        ArryDispatch(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            a.At1D<T>(i) = ArryConvert<T>(i % step == 0 ? values[size_t(i / step)] : 99.0);
        });
    }
    a.SubRangeN(0, uint32_t(values.size()), uint32_t(step), 0);
}

TEST(ArryOp, EveryCodeOverEveryTypeOnContiguousStridedAndRepeatedOperands) {
    for (int32_t type = 0; type < kArryTypeCount; ++type) {
        for (const OpCase& op : kOps) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << op.name);
            std::vector<double> expected;
            for (size_t i = 0; i < kTargets.size(); ++i) {
                expected.push_back(ExpectedArryOp(op.code, type, kTargets[i], kOperands[i]));
            }
            expected = Rounded(type, expected);

            Arry t, o;
            MakeStridedArryOp(t, type, kTargets, 1);
            MakeStridedArryOp(o, type, kOperands, 1);
            ArryOp(t, op.code, o);
            EXPECT_EQ(Values(t), expected);

            // The same data as step-2 views: the general path must agree and leave
            // the elements between untouched.
            Arry ts, os;
            MakeStridedArryOp(ts, type, kTargets, 2);
            MakeStridedArryOp(os, type, kOperands, 3);
            ArryOp(ts, op.code, os);
            EXPECT_EQ(Values(ts), expected);
            ts.FullView();
            for (int32_t i = 1; i < ts.Count(); i += 2)
                EXPECT_EQ(ts.Value1D(i), 99.0);

            // A matrix whose every row is the targets, with the operand repeated.
            Arry m;
            const int32_t sizes[2] = {3, int32_t(kTargets.size())};
            m.ConstructN(type, 2, sizes);
            Arry row;
            MakeStridedArryOp(row, type, kTargets, 1);
            for (int32_t r = 0; r < 3; ++r) {
                Arry slice;
                slice.CopyConstruct(m, type, kArryShare);
                slice.FixDim(r, 0);
                slice.CopyElements(row);
            }
            ArryOp(m, op.code, o);
            std::vector<double> repeated;
            for (int32_t r = 0; r < 3; ++r)
                repeated.insert(repeated.end(), expected.begin(), expected.end());
            EXPECT_EQ(Values(m), repeated);
        }
    }
}

// --- Conversion and arithmetic of the types ----------------------------------------

TEST(ArryOp, IntegerArithmeticWrapsAndTruncates) {
    Arry i32, d;
    MakeArry(i32, kArryInt32, {7, 2147483647, -7});
    MakeArry(d, kArryDouble, {2.9, 1, -2.9});
    ArryOp(i32, kArryAdd, d);
    EXPECT_EQ(Values(i32), (std::vector<double>{9, -2147483648.0, -9}));

    Arry b1, b2;
    MakeArry(b1, kArryInt8, {100, -128, 7});
    MakeArry(b2, kArryInt8, {100, -1, 2});
    ArryOp(b1, kArryAdd, b2);
    EXPECT_EQ(Values(b1), (std::vector<double>{-56, 127, 9}));
    MakeArry(b1, kArryInt8, {100, -128, -7});
    ArryOp(b1, kArryMul, b2);
    EXPECT_EQ(Values(b1), (std::vector<double>{16, -128, -14}));
}

TEST(ArryOp, FloatsConvertToIntegersByTruncationWithADefinedInvalidValue) {
    Arry i32, b, d;
    MakeArry(d, kArryDouble, {kNaN, 1e10, -1e10, 300.7, -2.5});
    i32.Construct1D(kArryLong, 5);
    i32.CopyElements(d);
    EXPECT_EQ(Values(i32),
              (std::vector<double>{-2147483648.0, -2147483648.0, -2147483648.0, 300, -2}));
    b.Construct1D(kArryInt8, 5);
    b.CopyElements(d);
    EXPECT_EQ(Values(b), (std::vector<double>{0, 0, 0, 44, -2}));

    Arry f, i;
    MakeArry(i, kArryInt32, {16777217, -3});
    f.Construct1D(kArryFloat, 2);
    f.CopyElements(i);
    EXPECT_EQ(f.At1D<float>(0), 16777216.0f); // rounded to float
    Arry c;
    c.Construct1D(kArryComplex, 2);
    c.CopyElements(i);
    EXPECT_EQ(C(c, 0).re, 16777217.0);
    EXPECT_EQ(C(c, 1).im, 0.0);
}

TEST(ArryOp, LongMixedRowsGoThroughTheConversionBuffer) {
    // More elements than one conversion chunk, with a strided operand.
    Arry t, o;
    t.Construct1D(kArryInt32, 1000);
    o.Construct1D(kArryDouble, 2000);
    for (int32_t i = 0; i < 1000; ++i)
        t.At1D<int32_t>(i) = i;
    for (int32_t i = 0; i < 2000; ++i)
        o.At1D<double>(i) = i * 0.75;
    o.SubRangeN(0, 1000, 2, 0);
    ArryOp(t, kArrySub, o);
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(t.At1D<int32_t>(i), i - int32_t(i * 1.5)) << i;
    }
}

TEST(ArryOp, IntegerDivisionByZeroAndOverflowAreDefined) {
    Arry t, o;
    MakeArry(t, kArryInt32, {7, -2147483648.0, -2147483648.0, 0});
    MakeArry(o, kArryInt32, {0, -1, -1, 0});
    Arry r(kArryInt32);
    r.Copy(t, 0);
    ArryOp(r, kArryDiv, o);
    EXPECT_EQ(Values(r),
              (std::vector<double>{-2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0}));
    r.Copy(t, 0);
    ArryOp(r, kArryRem, o);
    EXPECT_EQ(Values(r), (std::vector<double>{-2147483648.0, 0, 0, -2147483648.0}));
    r.Copy(t, 0);
    ArryOp(r, kArryRevDiv, o); // 0/7, -1/INT_MIN, -1/INT_MIN, 0/0
    EXPECT_EQ(Values(r), (std::vector<double>{0, 0, 0, -2147483648.0}));

    Arry b, bz;
    MakeArry(b, kArryInt8, {-128, 5});
    MakeArry(bz, kArryInt8, {-1, 0});
    ArryOp(b, kArryDiv, bz);
    EXPECT_EQ(Values(b), (std::vector<double>{-128, 0})); // low bytes of 128 and INT_MIN
}

TEST(ArryOp, ComplexArithmetic) {
    Arry c, d;
    c.Construct1D(kArryComplex, 1);
    MakeArry(d, kArryDouble, {3});
    struct Case {
        int32_t code;
        double re, im;
    };
    const Case cases[] = {{kArryAdd, 4, 2},         {kArrySub, -2, 2},
                          {kArryMul, 3, 6},         {kArryDiv, 1.0 / 3, 2.0 / 3},
                          {kArryRevDiv, 0.6, -1.2}, {kArryAssign, 3, 0},
                          {kArryLowerBound, 1, 2},  {kArryRem, 1, 2}};
    for (const Case& k : cases) {
        C(c, 0) = {1, 2};
        ArryOp(c, k.code, d);
        EXPECT_NEAR(C(c, 0).re, k.re, 1e-15) << k.code;
        EXPECT_NEAR(C(c, 0).im, k.im, 1e-15) << k.code;
    }

    Arry z;
    z.Construct1D(kArryComplex, 1);
    C(z, 0) = {3, 4};
    C(c, 0) = {1, 2};
    ArryOp(c, kArryMul, z); // (1+2i)(3+4i) = -5+10i
    EXPECT_EQ(C(c, 0).re, -5);
    EXPECT_EQ(C(c, 0).im, 10);
    ArryOp(c, kArryDiv, z);
    EXPECT_NEAR(C(c, 0).re, 1, 1e-15);
    EXPECT_NEAR(C(c, 0).im, 2, 1e-15);

    C(z, 0) = {0, 0};
    C(c, 0) = {1, 0};
    ArryOp(c, kArryDiv, z);
    EXPECT_TRUE(std::isinf(C(c, 0).re));
    EXPECT_TRUE(std::isnan(C(c, 0).im)); // 0 / 0
    C(z, 0) = {kNaN, 1};
    C(c, 0) = {1, 2};
    ArryOp(c, kArryDiv, z);
    EXPECT_TRUE(std::isnan(C(c, 0).re));
    EXPECT_TRUE(std::isnan(C(c, 0).im));
}

TEST(ArryOp, ComplexOperandOnlyForItsParts) {
    Arry c;
    c.Construct1D(kArryComplex, 2);
    C(c, 0) = {1.5, -2.5};
    C(c, 1) = {3.5, 4.5};
    Arry d;
    MakeArry(d, kArryDouble, {9, 9});
    for (int32_t code : {3, 4, 5, 6, 7}) {
        ExpectArryError([&] { ArryOp(d, code, c); }, ArryError::kBadType, 6);
    }
    EXPECT_EQ(Values(d), (std::vector<double>{9, 9}));
    ArryOp(d, kArryRealPart, c);
    EXPECT_EQ(Values(d), (std::vector<double>{1.5, 3.5}));
    ArryOp(d, kArryImagPart, c);
    EXPECT_EQ(Values(d), (std::vector<double>{-2.5, 4.5}));
    Arry i;
    i.Construct1D(kArryInt8, 2);
    ArryOp(i, kArryImagPart, c);
    EXPECT_EQ(Values(i), (std::vector<double>{-2, 4}));
    // Another operand type leaves the target unchanged.
    Arry other;
    MakeArry(other, kArryDouble, {1, 1});
    ArryOp(d, kArryRealPart, other);
    EXPECT_EQ(Values(d), (std::vector<double>{-2.5, 4.5}));
}

TEST(ArryOp, BoundsMagnitudesRemaindersAndRounding) {
    Arry t, o;
    MakeArry(t, kArryDouble, {1, kNaN, 5});
    MakeArry(o, kArryDouble, {3, 3, kNaN});
    ArryOp(t, kArryLowerBound, o);
    EXPECT_EQ(t.At1D<double>(0), 3);
    EXPECT_TRUE(std::isnan(t.At1D<double>(1)));
    EXPECT_EQ(t.At1D<double>(2), 5);

    MakeArry(t, kArryDouble, {-1, 2});
    MakeArry(o, kArryDouble, {3, 3});
    ArryOp(t, kArryMagAtLeast, o);
    EXPECT_EQ(Values(t), (std::vector<double>{-3, 3}));
    MakeArry(t, kArryDouble, {-5, 5});
    ArryOp(t, kArryMagAtMost, o);
    EXPECT_EQ(Values(t), (std::vector<double>{-3, 3}));

    for (int32_t type : {kArryDouble, kArryInt32}) {
        MakeArry(t, type, {-7, 7});
        MakeArry(o, type, {3, -3});
        ArryOp(t, kArryRem, o);
        EXPECT_EQ(Values(t), (std::vector<double>{-1, 1})) << type;
    }

    Arry r;
    MakeArry(r, kArryLong, {0, 0, 0, 0});
    MakeArry(o, kArryFloat, {2.5, -2.5, 1e12, 0.49});
    ArryOp(r, kArryRound, o);
    EXPECT_EQ(Values(r), (std::vector<double>{3, -2, -2147483648.0, 0}));
    Arry keep;
    MakeArry(keep, kArryDouble, {7, 7, 7, 7});
    ArryOp(keep, kArryRound, o); // only 32-bit targets round
    EXPECT_EQ(Values(keep), (std::vector<double>{7, 7, 7, 7}));
    ArryOp(keep, 99, o); // unknown codes change nothing
    EXPECT_EQ(Values(keep), (std::vector<double>{7, 7, 7, 7}));
}

// --- Shapes, views and walks ----------------------------------------------------------

TEST(ArryOp, OperandRepeatsOverLeadingDimensions) {
    Arry t, o;
    const int32_t sizes[2] = {3, 4};
    t.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 12; ++i)
        reinterpret_cast<double*>(t.Data())[i] = i;
    MakeArry(o, kArryDouble, {100, 200, 300, 400});
    ArryOp(t, kArryAdd, o);
    EXPECT_EQ(Values(t),
              (std::vector<double>{100, 201, 302, 403, 104, 205, 306, 407, 108, 209, 310, 411}));

    Arry t3, o2;
    const int32_t s3[3] = {2, 3, 4};
    t3.ConstructN(kArryInt32, 3, s3);
    for (int32_t i = 0; i < 24; ++i)
        reinterpret_cast<int32_t*>(t3.Data())[i] = 1;
    o2.ConstructN(kArryInt32, 2, sizes);
    for (int32_t i = 0; i < 12; ++i)
        reinterpret_cast<int32_t*>(o2.Data())[i] = i;
    ArryOp(t3, kArryMul, o2);
    const std::vector<double> v = Values(t3);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(v[size_t(i)], i % 12);
}

TEST(ArryOp, ShapeMismatchesAreRefusedWithTargetUnchanged) {
    struct Case {
        std::vector<int32_t> target, operand;
        int32_t value;
    };
    const Case cases[] = {
        {{3, 4}, {3}, 2}, // last counts differ
        {{4}, {2, 4}, 2}, // operand has more dimensions
        {{5}, {1}, 1},    // size 1 is never stretched
        {{2, 3, 4}, {2, 4}, 2},
    };
    for (const Case& c : cases) {
        Arry t, o;
        t.ConstructN(kArryDouble, int32_t(c.target.size()), c.target.data());
        o.ConstructN(kArryDouble, int32_t(c.operand.size()), c.operand.data());
        for (int32_t i = 0; i < t.Count(); ++i)
            reinterpret_cast<double*>(t.Data())[i] = 1;
        for (int32_t i = 0; i < o.Count(); ++i)
            reinterpret_cast<double*>(o.Data())[i] = 5;
        try {
            ArryOp(t, kArryAdd, o);
            ADD_FAILURE() << "no error";
        } catch (const ArryError& e) {
            EXPECT_EQ(e.Code(), ArryError::kIncompatibleShapes);
            EXPECT_EQ(e.Value(), c.value);
            EXPECT_EQ(e.Array(), &t);
            EXPECT_STREQ(e.Message(), "Arrayformen sind nicht kompatibel");
        }
        for (double v : Values(t))
            EXPECT_EQ(v, 1);
    }
    // The mismatch position counts collapsed descriptors.
    Arry t, o;
    const int32_t s3[3] = {2, 3, 4};
    t.ConstructN(kArryDouble, 3, s3);
    t.FixDim(0, 0);
    o.Construct1D(kArryDouble, 5);
    ExpectArryError([&] { ArryOp(t, kArryAdd, o); }, ArryError::kIncompatibleShapes, 3);
    Arry empty;
    ExpectArryError([&] { ArryOp(empty, kArryAdd, o); }, ArryError::kOutOfMemory, 0);
    Arry noBlock; // descriptors without a block
    noBlock.SetDims1(5);
    ExpectArryError([&] { ArryOp(noBlock, kArryAdd, o); }, ArryError::kOutOfMemory, 0);
    ExpectArryError([&] { ArryOp(o, kArryAdd, noBlock); }, ArryError::kOutOfMemory, 0);
}

TEST(ArryOp, CollapsedSlicesAreWalkedOverTheirOwnElements) {
    Arry cube;
    const int32_t s3[3] = {3, 2, 4};
    cube.ConstructN(kArryDouble, 3, s3);
    for (int32_t i = 0; i < 24; ++i)
        reinterpret_cast<double*>(cube.Data())[i] = i;
    Arry layer; // cube[1, :, :]
    layer.CopyConstruct(cube, kArryDouble, kArryShare);
    layer.FixDim(1, 0);
    Arry column; // cube[:, 1, 2] as operand
    column.CopyConstruct(cube, kArryDouble, kArryShare);
    column.FixDim(1, 1);
    column.FixDim(2, 1);
    ASSERT_EQ(column.NumDims(), 1);
    EXPECT_EQ(Values(column), (std::vector<double>{6, 14, 22}));

    Arry target;
    const int32_t s2[2] = {4, 3};
    target.ConstructN(kArryDouble, 2, s2);
    for (int32_t i = 0; i < 12; ++i)
        reinterpret_cast<double*>(target.Data())[i] = 0;
    ArryOp(target, kArryAdd, column);
    EXPECT_EQ(Values(target), (std::vector<double>{6, 14, 22, 6, 14, 22, 6, 14, 22, 6, 14, 22}));

    Arry twos;
    twos.Construct1D(kArryDouble, 4);
    for (int32_t i = 0; i < 4; ++i)
        twos.At1D<double>(i) = 1000;
    ArryOp(layer, kArryAdd, twos);
    const std::vector<double> all = Values(cube);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(all[size_t(i)], i + (i >= 8 && i < 16 ? 1000 : 0)) << i;
}

TEST(ArryOp, SameBlockOperandAndRefusedOperands) {
    Arry a;
    MakeArry(a, kArryDouble, {1, 2, 3});
    ArryOp(a, kArryAdd, a);
    EXPECT_EQ(Values(a), (std::vector<double>{2, 4, 6}));

    Arry bad;
    MakeArry(bad, kArryDouble, {1, 2});
    ExpectArryError([&] { ArryOp(a, kArryAssign, bad); }, ArryError::kIncompatibleShapes, 1);
    Arry c;
    c.Construct1D(kArryComplex, 3);
    ExpectArryError([&] { ArryOp(a, kArryAssign, c); }, ArryError::kBadType, 6);
    EXPECT_EQ(Values(a), (std::vector<double>{2, 4, 6}));
}

// --- Copies and sharing ----------------------------------------------------------------

TEST(ArryCopy, SharingAndPrivateCopies) {
    Arry a;
    MakeArry(a, kArryDouble, {1, 2, 3, 4});
    Arry b;
    b.Copy(a, kArryShare);
    EXPECT_TRUE(b.SameData(a));
    EXPECT_TRUE(a.IsShared());

    // Views of one block see each other's changes.
    b.At1D<double>(1) = 20;
    EXPECT_EQ(a.At1D<double>(1), 20);

    // A private copy before the change leaves the other array alone.
    b.MakeUnique();
    EXPECT_FALSE(b.SameData(a));
    EXPECT_FALSE(a.IsShared());
    b.At1D<double>(0) = 100;
    ArryOp(b, kArryMul, b);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 20, 3, 4}));
    EXPECT_EQ(Values(b), (std::vector<double>{10000, 400, 9, 16}));

    // MakeUnique of a shared sub-range gives a compact copy of the view.
    Arry view;
    view.Copy(a, kArryShare);
    view.SubRangeN(1, 2, 2, 0);
    view.MakeUnique();
    EXPECT_EQ(view.DimAt(0).extent, 2u);
    EXPECT_EQ(Values(view), (std::vector<double>{20, 4}));
}

TEST(ArryCopy, CopyConvertsIntoTheTargetsType) {
    Arry d, i;
    MakeArry(d, kArryDouble, {1.9, -2.9});
    i.SetElementType(kArryInt32);
    i.Copy(d, 0);
    EXPECT_EQ(i.Type(), kArryInt32);
    EXPECT_EQ(Values(i), (std::vector<double>{1, -2}));
    i.Copy(d, kArryShare);
    EXPECT_EQ(i.Type(), kArryDouble);
    EXPECT_TRUE(i.SameData(d));

    Arry empty, target;
    MakeArry(target, kArryInt8, {1});
    target.Copy(empty, 0);
    EXPECT_EQ(target.Descriptors(), nullptr);
    EXPECT_EQ(target.Type(), kArryInt8);
    Arry c;
    ExpectArryError([&] { c.CopyConstruct(empty, kArryDouble, 0); }, ArryError::kBadSize, 0);
    c.CopyConstruct(empty, kArryDouble, kArryShare);
    EXPECT_EQ(c.Descriptors(), nullptr);

    // A refused copy leaves the target as it was.
    Arry complex;
    complex.Construct1D(kArryComplex, 2);
    MakeArry(target, kArryDouble, {5, 6});
    ExpectArryError([&] { target.Copy(complex, 0); }, ArryError::kBadType, 6);
    EXPECT_EQ(Values(target), (std::vector<double>{5, 6}));
}

TEST(ArryCopy, ComplexPartsAsDoubleViews) {
    Arry c;
    c.Construct1D(kArryComplex, 5);
    for (int32_t k = 0; k < 5; ++k)
        C(c, k) = {double(k), -double(k)};
    Arry re;
    re.CopyConstruct(c, kArryDouble, kArryShare | kArryComplexPart);
    EXPECT_EQ(re.Type(), kArryDouble);
    EXPECT_EQ(re.DimAt(0).count, 5u);
    EXPECT_EQ(re.DimAt(0).step, 2u);
    EXPECT_EQ(re.DimAt(0).extent, 10u);
    EXPECT_EQ(re.DimAt(0).start, 0u);
    EXPECT_EQ(Values(re), (std::vector<double>{0, 1, 2, 3, 4}));
    Arry im;
    im.CopyConstruct(c, kArryDouble, kArryShare | kArryComplexPart | kArryImaginary);
    EXPECT_EQ(im.DimAt(0).start, 1u);
    EXPECT_EQ(Values(im), (std::vector<double>{0, -1, -2, -3, -4}));

    Arry copied;
    copied.CopyConstruct(c, kArryFloat, kArryComplexPart | kArryImaginary);
    EXPECT_EQ(Values(copied), (std::vector<double>{0, -1, -2, -3, -4}));
    // Only a complex source has parts; an 8-byte target is needed for the view.
    Arry d;
    MakeArry(d, kArryDouble, {1});
    ExpectArryError([&] { re.CopyConstruct(d, kArryDouble, kArryShare | kArryComplexPart); },
                    ArryError::kBadType, kArryDouble);
    ExpectArryError([&] { re.CopyConstruct(c, kArryFloat, kArryShare | kArryComplexPart); },
                    ArryError::kBadType, kArryFloat);
}

TEST(ArryCopy, WholeBlockCopiesKeepTheView) {
    Arry a;
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 12; ++i)
        reinterpret_cast<double*>(a.Data())[i] = i;
    a.SubRangeN(1, 2, 1, 1);
    a.FixDim(2, 0);
    ASSERT_EQ(Values(a), (std::vector<double>{9, 10}));

    Arry whole;
    whole.CopyConstruct(a, kArryInt32, kArryWholeBlock);
    EXPECT_FALSE(whole.SameData(a));
    EXPECT_EQ(whole.BufferCount(), 12);
    EXPECT_EQ(whole.NumDims(), 1);
    EXPECT_EQ(Values(whole), (std::vector<double>{9, 10}));
    EXPECT_EQ(whole.DescAt(0, true).fixed, 1u + 2 * 16); // offset rescaled to 4-byte elements
    whole.UnfixAll();
    whole.FullView();
    EXPECT_EQ(Values(whole)[5], 5);

    Arry full;
    full.CopyConstruct(a, kArryDouble, kArryWholeBlock | kArryShapeOnly | kArryFullView);
    EXPECT_EQ(full.NumDims(), 2);
    EXPECT_EQ(full.Count(), 12);
    Arry shape;
    shape.CopyConstruct(a, kArryFloat, kArryShapeOnly);
    EXPECT_EQ(shape.Count(), 2);
    EXPECT_EQ(shape.CollapsedCount(), 0);

    Arry fullShare;
    fullShare.CopyConstruct(a, kArryDouble, kArryShare | kArryFullView);
    EXPECT_EQ(fullShare.NumDims(), 2);
    EXPECT_EQ(fullShare.Count(), 12);
    Arry viewShare;
    viewShare.CopyConstruct(a, kArryDouble, kArryShare);
    EXPECT_EQ(viewShare.NumDims(), 1);
    EXPECT_EQ(Values(viewShare), (std::vector<double>{9, 10}));
}

} // namespace
