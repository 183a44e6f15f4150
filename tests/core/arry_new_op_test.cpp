// The builders of new arrays by operation: every code over every element type, the
// shapes, the conversions and the edge cases of the operations.
#include "core/arrays/arry_new_op.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Relies on the order of the type codes: the integer types come first and kArryLong is the last of
// them. A new type code placed among them would change what the whole table expects.
bool IsInteger(int32_t type) {
    return type <= kArryLong;
}

// The value as the element type stores it, back as a double.
double ToType(int32_t type, double v) {
    // ArryDispatch calls the lambda with a tag that carries the C++ type for the code. The trip
    // through T applies the truncation and wrapping of the stored element: -3.5 comes back as -3
    // from an integer type, and 216 as -40 from 8 bits.
    return ArryDispatch(type, [v](auto tag) -> double {
        using T = typename decltype(tag)::type;
        return ArryConvert<double>(ArryConvert<T>(v));
    });
}

// An aligned scalar of `type` holding v.
struct Scalar {
    // Sixteen bytes hold the largest element, a complex of two doubles, and the alignment lets the
    // bytes be accessed as any element type.
    alignas(16) char bytes[16] = {};
    Scalar(int32_t type, double v) {
        // The operations take the scalar as an untyped pointer, so the type written here has to be
        // the one the operation reads. A mismatch would not be caught by the compiler; the bytes
        // would just be read wrongly.
        ArryDispatch(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            *reinterpret_cast<T*>(bytes) = ArryConvert<T>(v);
        });
    }
};

// Values in a block `step` elements apart (sentinels between), viewed with that step.
void MakeStrided(Arry& a, int32_t type, const std::vector<double>& values, int32_t step) {
    // For values {1, 2, 3} and step 2 the block is 1, 99, 2, 99, 3, 99. Code that ignores the step
    // picks up a 99, which shows in the results. With step 1 there are no sentinels and the view
    // is contiguous.
    const int32_t n = int32_t(values.size());
    a.Construct1D(type, n * step);
    for (int32_t i = 0; i < n * step; ++i) {
        ArryDispatch(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            a.At1D<T>(i) = ArryConvert<T>(i % step == 0 ? values[size_t(i / step)] : 99.0);
        });
    }
    // Narrows the view only after the whole block is filled, since At1D in the loop addresses
    // every element, sentinels included.
    a.SubRangeN(0, uint32_t(n), uint32_t(step), 0);
}

// Takes whole ArryComplex values so that tests can set imaginary parts, and signed zeros in them,
// directly.
void MakeComplexArryNewOp(Arry& a, std::initializer_list<ArryComplex> values) {
    a.Construct1D(kArryComplex, int32_t(values.size()));
    int32_t i = 0;
    for (ArryComplex v : values)
        a.At1D<ArryComplex>(i++) = v;
}

std::vector<int32_t> CountsArryNewOp(const Arry& a) {
    // GetCounts writes one count for each dimension of the current view, so the vector has to be
    // sized from NumDims first.
    std::vector<int32_t> c(size_t(a.NumDims()));
    a.GetCounts(c.data());
    return c;
}

void ExpectValuesNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Only NaN has its own branch. An infinite expectation would need one too, because
        // infinity minus infinity is NaN, but the values compared through this helper are finite
        // or NaN.
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i;
        } else {
            EXPECT_NEAR(actual[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i])))
                << "element " << i;
        }
    }
}

// --- Every code over every element type, from one table --------------------------------

// p is the scalar (scalar form) or a (binary form), q the element x or b. nullopt: the
// code defines nothing for the type, and the result is zeros.
std::optional<double> Expected(int32_t code, int32_t type, bool binary, double p, double q) {
    // A second, simpler statement of each operation, in plain double arithmetic, against which the
    // typed kernels are compared. It returns the mathematical value; ExpectedRow applies the
    // storage of the element type afterwards.
    const bool integer = IsInteger(type);
    const bool complex = type == kArryComplex;
    // The comparisons read "x op s" in the scalar form and "a op b" in the binary form.
    const double l = binary ? p : q, r = binary ? q : p;
    switch (code) {
    case kArryNewAdd:
        // Arithmetic keeps p first in both forms, unlike the comparisons. With scalar 3 and
        // element 6, Sub gives -3 and RevSub gives 3, while Greater asks whether 6 > 3.
        return p + q;
    case kArryNewSub:
        return p - q;
    case kArryNewRevSub:
        return q - p;
    case kArryNewMul:
        return p * q;
    case kArryNewDiv:
        return p / q;
    case kArryNewRevDiv:
        return q / p;
    case kArryNewRem:
        // fmod takes the sign of the dividend, as the integer % of C++ does: -7 rem 2 is -1. Real
        // and complex types define no remainder.
        return integer ? std::optional(std::fmod(p, q)) : std::nullopt;
    case kArryNewRevRem:
        return integer ? std::optional(std::fmod(q, p)) : std::nullopt;
    case kArryNewPow:
        // The table uses whole exponents, so a negative base still has a real power and the same
        // expectation serves complex elements.
        return std::pow(p, q);
    case kArryNewRevPow:
        return std::pow(q, p);
    case kArryNewMax:
        // Complex values are ranked by squared magnitude, and only in the scalar form. Against the
        // scalar 3 the element -7 wins the maximum, as 49 > 9, where the real types would choose
        // 3. On a tie the element is kept.
        if (complex) return binary ? std::nullopt : std::optional(p * p > q * q ? p : q);
        return p > q ? p : q;
    case kArryNewMin:
        if (complex) return binary ? std::nullopt : std::optional(q * q > p * p ? p : q);
        return p < q ? p : q;
    case kArryNewEqual:
        // Equality is defined for complex values too, but the four ordering comparisons below are
        // not, as complex numbers have no order.
        return double(l == r);
    case kArryNewNotEqual:
        return double(l != r);
    case kArryNewGreater:
        return complex ? std::nullopt : std::optional(double(l > r));
    case kArryNewLess:
        return complex ? std::nullopt : std::optional(double(l < r));
    case kArryNewGreaterEq:
        return complex ? std::nullopt : std::optional(double(l >= r));
    case kArryNewLessEq:
        return complex ? std::nullopt : std::optional(double(l <= r));
    case kArryNewClampIndex: {
        if (binary || complex) return std::nullopt;
        // An integer element needs no rounding, just the limits 0 and p: with a bound of 3, -7
        // gives 0 and 6 gives 3.
        if (integer) return std::min(p, std::max(0.0, q));
        // Rounds to the nearest index, halves upward, before the limits are applied. The order
        // matters: -0.6 rounds to -1 and only then becomes 0.
        const double v = std::floor(q + 0.5);
        return v < 0 ? 0.0 : v > p ? p : v;
    }
    case kArryNewAtan2:
        return complex ? std::nullopt : std::optional(std::atan2(p, q));
    case kArryNewRevAtan2:
        return complex ? std::nullopt : std::optional(std::atan2(q, p));
    }
    return std::nullopt;
}

bool IntResult(int32_t code) {
    // A range test, so the comparison codes and the index clamp have to stay next to one another
    // in the numbering, with Equal first and ClampIndex last.
    return code >= kArryNewEqual && code <= kArryNewClampIndex;
}

std::vector<double> ExpectedRow(int32_t code, int32_t type, bool binary,
                                const std::vector<double>& p, const std::vector<double>& q) {
    std::vector<double> out;
    for (size_t i = 0; i < q.size(); ++i) {
        // A p of one value is the scalar and is reused for each element of q. Otherwise p and q
        // run side by side and must have the same length.
        const std::optional<double> v =
            Expected(code, type, binary, p[p.size() == 1 ? 0 : i], q[i]);
        // Comparison and clamp results are stored as 32-bit integers, so they skip the conversion
        // to the element type. An undefined operation leaves 0.
        out.push_back(!v ? 0.0 : IntResult(code) ? *v : ToType(type, *v));
    }
    return out;
}

// Holds an element equal to the scalar 3 and to the b beside it, so that equality
// is tried; no value wraps except the 8-bit powers (compared as stored).
const std::vector<double> kX = {6, -7, 9, 3, -4, 5};
// No value here is zero, so quotients and remainders stay defined for each type; zero divisors
// have their own test below. The values are small whole numbers, which all element types hold
// exactly.
const std::vector<double> kB = {3, 2, -4, 3, 2, -3};
constexpr double kS = 3;

TEST(ArryNewScalarOp, EveryCodeOverEveryTypeOnContiguousAndStridedSources) {
    for (int32_t type = 0; type < kArryTypeCount; ++type) {
        for (int32_t code = 0; code < kArryNewCodeCount; ++code) {
            if (code == kArryNewRotate) continue; // its own table below
            SCOPED_TRACE(testing::Message() << "type " << type << ", code " << code);
            const int32_t resultType = IntResult(code) ? int32_t(kArryInt32) : type;
            // The clamp bound is an index and is read as a 32-bit integer whatever the element
            // type is. For the other codes in this loop the scalar has the type of the elements.
            const Scalar s = code == kArryNewClampIndex ? Scalar(kArryInt32, kS) : Scalar(type, kS);
            const std::vector<double> expected = ExpectedRow(code, type, false, {kS}, kX);
            // Step 1 gives a contiguous source and step 3 one with two sentinels between elements.
            // Both must give the same result.
            for (int32_t step : {1, 3}) {
                Arry x, result;
                MakeStrided(x, type, kX, step);
                ArryNewScalarOp(result, resultType, s.bytes, x, code);
                EXPECT_EQ(result.Type(), resultType);
                EXPECT_EQ(CountsArryNewOp(result), std::vector<int32_t>{6});
                // The result has to own a new block; sharing the source's storage would let a
                // later write to one change the other.
                EXPECT_NE(result.Data(), x.Data());
                ExpectValuesNear(Values(result), expected);
            }
        }
    }
}

TEST(ArryNewBinaryOp, EveryCodeOverEveryTypeWithStridedAndRepeatedOperands) {
    for (int32_t type = 0; type < kArryTypeCount; ++type) {
        // Rotate and ClampIndex are not skipped here: they have no binary form, so Expected
        // returns nothing for them and the result must be all zeros.
        for (int32_t code = 0; code < kArryNewCodeCount; ++code) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", code " << code);
            // The range ends at LessEq, not at ClampIndex as in IntResult, because the clamp is
            // undefined for two arrays and its zeros are requested in the element type.
            const int32_t resultType =
                code >= kArryNewEqual && code <= kArryNewLessEq ? int32_t(kArryInt32) : type;
            const std::vector<double> expected = ExpectedRow(code, type, true, kX, kB);

            Arry a, b, result;
            MakeStrided(a, type, kX, 1);
            MakeStrided(b, type, kB, 2);
            ArryNewBinaryOp(result, resultType, a, b, code);
            EXPECT_EQ(result.Type(), resultType);
            ExpectValuesNear(Values(result), expected);

            // A as a 3 x 6 matrix of the same row, B repeated over its rows; then
            // the other way round, the 1-D operand first.
            Arry m;
            const int32_t sizes[2] = {3, 6};
            m.ConstructN(type, 2, sizes);
            for (int32_t r = 0; r < 3; ++r) {
                Arry slice;
                // The slice shares the block of m, and FixDim then pins the leading dimension to
                // row r, which leaves a row of 6 elements. CopyElements therefore writes into m
                // itself; on an unshared copy the values would be lost with the slice.
                slice.CopyConstruct(m, type, kArryShare);
                slice.FixDim(r, 0);
                slice.CopyElements(a);
            }
            std::vector<double> repeated;
            for (int32_t r = 0; r < 3; ++r)
                repeated.insert(repeated.end(), expected.begin(), expected.end());
            Arry wide;
            ArryNewBinaryOp(wide, resultType, m, b, code);
            EXPECT_EQ(CountsArryNewOp(wide), (std::vector<int32_t>{3, 6}));
            ExpectValuesNear(Values(wide), repeated);

            // The mirrored case: b now fills the rows and the one-dimensional a is repeated. The
            // operands keep their order, so the same expected rows apply even to subtraction and
            // division.
            Arry mb;
            mb.ConstructN(type, 2, sizes);
            for (int32_t r = 0; r < 3; ++r) {
                Arry slice;
                slice.CopyConstruct(mb, type, kArryShare);
                slice.FixDim(r, 0);
                slice.CopyElements(b);
            }
            Arry tall;
            ArryNewBinaryOp(tall, resultType, a, mb, code);
            EXPECT_EQ(CountsArryNewOp(tall), (std::vector<int32_t>{3, 6}));
            ExpectValuesNear(Values(tall), repeated);
        }
    }
}

TEST(ArryNewScalarOp, RotationOverEveryTypeAndCount) {
    struct Case {
        int32_t count;
        std::vector<double> expected;
    };
    // A positive count moves elements towards the end, and those pushed out return at the front:
    // element i goes to (i + count) mod 5. So 7 acts as 2, and -7 as 3. INT32_MIN is included
    // because it cannot be negated within 32 bits.
    const Case cases[] = {
        {1, {5, 1, 2, 3, 4}},         {-1, {2, 3, 4, 5, 1}},        {5, {1, 2, 3, 4, 5}},
        {-5, {1, 2, 3, 4, 5}},        {0, {1, 2, 3, 4, 5}},         {7, {4, 5, 1, 2, 3}},
        {-7, {3, 4, 5, 1, 2}},        {INT32_MIN, {4, 5, 1, 2, 3}}, // -2147483648 = 2 mod 5
        {INT32_MAX, {4, 5, 1, 2, 3}},                               //  2147483647 = 2 mod 5
    };
    for (int32_t type = 0; type < kArryTypeCount; ++type) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", count " << c.count);
            for (int32_t step : {1, 2}) {
                Arry x, result;
                MakeStrided(x, type, {1, 2, 3, 4, 5}, step);
                // The count is passed as a 32-bit integer for each element type, like the clamp
                // bound and unlike an arithmetic scalar.
                ArryNewScalarOp(result, type, &c.count, x, kArryNewRotate);
                EXPECT_EQ(result.Type(), type);
                EXPECT_EQ(Values(result), c.expected);
            }
        }
    }
}

TEST(ArryNewScalarOp, RotationTurnsEveryRowOfAMatrixOnItsOwn) {
    Arry m, result;
    const int32_t sizes[2] = {2, 3};
    m.ConstructN(kArryInt32, 2, sizes);
    for (int32_t i = 0; i < 6; ++i)
        reinterpret_cast<int32_t*>(m.Data())[i] = i + 1;
    const int32_t one = 1;
    // The rows {1, 2, 3} and {4, 5, 6} turn separately. Rotating the block as a whole would give
    // 6, 1, 2, 3, 4, 5 instead.
    ArryNewScalarOp(result, kArryInt32, &one, m, kArryNewRotate);
    EXPECT_EQ(Values(result), (std::vector<double>{3, 1, 2, 6, 4, 5}));
    // Into another type: converted, then rotated.
    ArryNewScalarOp(result, kArryDouble, &one, m, kArryNewRotate);
    EXPECT_EQ(result.Type(), kArryDouble);
    EXPECT_EQ(Values(result), (std::vector<double>{3, 1, 2, 6, 4, 5}));
}

// --- Edge cases: comparisons, index clamping, NaN and complex operands ----------------

TEST(ArryNewScalarOp, ComparisonsGiveIntegersAndNaNNeverCompares) {
    Arry x, result;
    MakeArry(x, kArryDouble, {1, 2, 3, kNaN});
    const double two = 2;
    // The scalar is a double like the source, although the result is an integer: the comparison
    // takes place in the source type. It reads x > 2, so only the 3 gives 1.
    ArryNewScalarOp(result, kArryInt32, &two, x, kArryNewGreater);
    EXPECT_EQ(result.Type(), kArryInt32);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 0, 1, 0}));
    ArryNewScalarOp(result, kArryInt32, &two, x, kArryNewNotEqual);
    EXPECT_EQ(Values(result), (std::vector<double>{1, 0, 1, 1}));
    // The NaN gives 0 here and gave 0 for Greater as well, so LessEq cannot be computed as the
    // negation of Greater.
    ArryNewScalarOp(result, kArryInt32, &two, x, kArryNewLessEq);
    EXPECT_EQ(Values(result), (std::vector<double>{1, 1, 0, 0}));
    // Another result type receives the same 0 and 1.
    ArryNewScalarOp(result, kArryDouble, &two, x, kArryNewGreaterEq);
    EXPECT_EQ(result.Type(), kArryDouble);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 1, 1, 0}));
}

TEST(ArryNewScalarOp, IndexClamp) {
    Arry x, result;
    const int32_t four = 4;
    // Traced through floor(x + 0.5) and the limits 0 and 4: -0.6 gives -1 and then 0, 0.49 gives
    // 0, 2.5 gives 3, and 9 is cut to 4.
    MakeArry(x, kArryDouble, {-0.6, 0.49, 2.5, 9});
    ArryNewScalarOp(result, kArryInt32, &four, x, kArryNewClampIndex);
    EXPECT_EQ(result.Type(), kArryInt32);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 0, 3, 4}));

    // A NaN element rounds to no index: the invalid integer.
    MakeArry(x, kArryFloat, {kNaN, 3.7f});
    ArryNewScalarOp(result, kArryInt32, &four, x, kArryNewClampIndex);
    EXPECT_EQ(Values(result), (std::vector<double>{double(INT32_MIN), 4}));

    // An 8-bit source compares with the low byte of the bound (260 -> 4).
    const int32_t big = 260;
    // The 100 shows the effect: it is below 260, so with the full bound it would pass unchanged,
    // but against 4 it is cut to 4. The -3 is raised to 0 as usual.
    MakeArry(x, kArryInt8, {-3, 2, 100});
    ArryNewScalarOp(result, kArryInt32, &big, x, kArryNewClampIndex);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 2, 4}));
}

TEST(ArryNewScalarOp, MaximumAndMinimumLetNaNElementsThroughButNotANaNScalar) {
    Arry x, result;
    MakeArry(x, kArryDouble, {-1, kNaN, 2});
    const double zero = 0;
    // The choice is "s > x ? s : x". A comparison with NaN is false, so the element is taken: a
    // NaN element stays in the result, and a NaN scalar changes nothing. Swapping the operands of
    // that test would reverse both outcomes.
    ArryNewScalarOp(result, kArryDouble, &zero, x, kArryNewMax);
    ExpectValuesNear(Values(result), {0, kNaN, 2});
    ArryNewScalarOp(result, kArryDouble, &zero, x, kArryNewMin);
    ExpectValuesNear(Values(result), {-1, kNaN, 0});
    ArryNewScalarOp(result, kArryDouble, &kNaN, x, kArryNewMax);
    ExpectValuesNear(Values(result), {-1, kNaN, 2});
}

TEST(ArryNewScalarOp, ComplexMaximumAndMinimumCompareMagnitudes) {
    Arry x, result;
    // The squared magnitudes are 25, 1 and 2, against 4 for the scalar. The maximum therefore
    // keeps the first element and takes the scalar twice, and the minimum does the opposite.
    MakeComplexArryNewOp(x, {{3, 4}, {0, 1}, {-1, 1}});
    const ArryComplex s{0, -2}; // squared magnitude 4
    ArryNewScalarOp(result, kArryComplex, &s, x, kArryNewMax);
    EXPECT_EQ(result.At1D<ArryComplex>(0).re, 3);
    EXPECT_EQ(result.At1D<ArryComplex>(1).im, -2);
    EXPECT_EQ(result.At1D<ArryComplex>(2).im, -2);
    ArryNewScalarOp(result, kArryComplex, &s, x, kArryNewMin);
    EXPECT_EQ(result.At1D<ArryComplex>(0).im, -2);
    EXPECT_EQ(result.At1D<ArryComplex>(1).im, 1);
    EXPECT_EQ(result.At1D<ArryComplex>(2).re, -1);
}

TEST(ArryNewBinaryOp, OperandsRepeatOverLeadingDimensionsEitherWay) {
    Arry a, b, result;
    const int32_t sizes[2] = {2, 3};
    a.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 6; ++i)
        reinterpret_cast<double*>(a.Data())[i] = 10 * (i + 1);
    MakeArry(b, kArryDouble, {1, 2, 3});
    ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewAdd);
    EXPECT_EQ(CountsArryNewOp(result), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Values(result), (std::vector<double>{11, 22, 33, 41, 52, 63}));
    // The result takes its shape from the operand with more dimensions, even when that is the
    // second one. The order of subtraction is kept: 1 - 10 = -9, not 9.
    ArryNewBinaryOp(result, kArryDouble, b, a, kArryNewSub);
    EXPECT_EQ(CountsArryNewOp(result), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Values(result), (std::vector<double>{-9, -18, -27, -39, -48, -57}));
}

TEST(ArryNewBinaryOp, UnfittingShapesAreRefusedWithTheResultUnchanged) {
    Arry a, b, result;
    const int32_t sizes[2] = {2, 3};
    a.ConstructN(kArryDouble, 2, sizes);
    MakeArry(b, kArryDouble, {1, 2});
    MakeArry(result, kArryInt8, {7});
    // Remembering the block pointer lets the test tell an untouched result from one that was
    // rebuilt with the same contents.
    char* const block = result.Data();
    try {
        ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewAdd);
        // Reached only if no exception was thrown; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ArryError& e) {
        EXPECT_EQ(e.Code(), ArryError::kIncompatibleShapes);
        EXPECT_EQ(e.Value(), 2);
        EXPECT_EQ(e.Array(), &result);
    }
    EXPECT_EQ(result.Data(), block);
    EXPECT_EQ(Values(result), std::vector<double>{7});

    // Equal numbers of dimensions need equal counts; the value is A's count.
    const int32_t other[2] = {2, 4};
    b.ConstructN(kArryDouble, 2, other);
    ExpectArryError([&] { ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewAdd); },
                    ArryError::kIncompatibleShapes, 3);
    // A 2-element array beside a 3 x 2: the leading count does not matter.
    const int32_t tall[2] = {3, 2};
    b.ConstructN(kArryDouble, 2, tall);
    Arry c;
    MakeArry(c, kArryDouble, {1, 2});
    ArryNewBinaryOp(result, kArryDouble, c, b, kArryNewAdd);
    EXPECT_EQ(CountsArryNewOp(result), (std::vector<int32_t>{3, 2}));
}

TEST(ArryNewBinaryOp, ArraysWithoutDimensions) {
    Arry a, empty, result;
    MakeArry(a, kArryDouble, {1});
    MakeArry(result, kArryDouble, {5});
    // Two operands without dimensions are reported as a bad size, but a missing second operand
    // alone, in the next check, as out of memory. Callers that sort errors by code will see both.
    ExpectArryError([&] { ArryNewBinaryOp(result, kArryDouble, empty, empty, kArryNewAdd); },
                    ArryError::kBadSize, 0);
    ExpectArryError([&] { ArryNewBinaryOp(result, kArryDouble, a, empty, kArryNewAdd); },
                    ArryError::kOutOfMemory, 0);
    ExpectArryError([&] { ArryNewScalarOp(result, kArryDouble, &kNaN, empty, kArryNewAdd); },
                    ArryError::kBadSize, 0);
    ExpectArryError([&] { ArryNewMap(result, kArryDouble, empty, [](double v) { return v; }); },
                    ArryError::kBadSize, 0);
    ExpectArryError([&] { ArryNewScalarOp(result, 7, &kNaN, a, kArryNewAdd); }, ArryError::kBadType,
                    7);
    // Five refused calls in a row have left the old contents in place, so the arguments have to be
    // checked before the result is released.
    EXPECT_EQ(Values(result), std::vector<double>{5});
}

TEST(ArryNewBinaryOp, IntegerQuotientsAndRemaindersTruncate) {
    Arry a, b, result;
    MakeArry(a, kArryInt32, {7});
    MakeArry(b, kArryInt32, {-2});
    // 7 / -2 is -3.5 and truncates toward zero to -3. The remainder matches that quotient: 7 -
    // (-3)(-2) = 1, with the sign of the dividend. Rounding down would give -4 and -1.
    ArryNewBinaryOp(result, kArryInt32, a, b, kArryNewDiv);
    EXPECT_EQ(Values(result), std::vector<double>{-3});
    ArryNewBinaryOp(result, kArryInt32, a, b, kArryNewRem);
    EXPECT_EQ(Values(result), std::vector<double>{1});
}

// Division and remainder by zero and -2147483648 / -1 in every integer path: the
// scalar divides, is divided, and both binary orders, 8 and 32 bits.
TEST(ArryNewOps, IntegerDivisionTrapsAreDefined) {
    struct Case {
        int32_t type;
        double dividend, divisor, quotient, remainder;
    };
    // In C++ both a zero divisor and -2147483648 / -1 are undefined, and on x86 the divide
    // instruction faults, so the kernels need to catch them first. For 8 bits -128 / -1 is 128,
    // which wraps to -128.
    const Case cases[] = {
        {kArryInt32, 5, 0, INT32_MIN, INT32_MIN},
        {kArryInt32, INT32_MIN, -1, INT32_MIN, 0},
        {kArryLong, INT32_MIN, 0, INT32_MIN, INT32_MIN},
        {kArryInt8, 5, 0, 0, 0}, // the low byte of -2147483648
        {kArryInt8, -128, -1, -128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << ", " << c.dividend << " / " << c.divisor);
        Arry dividend, divisor, result;
        MakeArry(dividend, c.type, {c.dividend});
        MakeArry(divisor, c.type, {c.divisor});
        const Scalar sDividend(c.type, c.dividend), sDivisor(c.type, c.divisor);
        // The eight calls all compute the same dividend / divisor. In the scalar form Div is s / x
        // and RevDiv is x / s; in the binary form Div is a / b and RevDiv is b / a, hence the
        // swapped arguments.
        ArryNewScalarOp(result, c.type, sDividend.bytes, divisor, kArryNewDiv);
        EXPECT_EQ(Values(result), std::vector<double>{c.quotient});
        ArryNewScalarOp(result, c.type, sDivisor.bytes, dividend, kArryNewRevDiv);
        EXPECT_EQ(Values(result), std::vector<double>{c.quotient});
        ArryNewScalarOp(result, c.type, sDividend.bytes, divisor, kArryNewRem);
        EXPECT_EQ(Values(result), std::vector<double>{c.remainder});
        ArryNewScalarOp(result, c.type, sDivisor.bytes, dividend, kArryNewRevRem);
        EXPECT_EQ(Values(result), std::vector<double>{c.remainder});
        ArryNewBinaryOp(result, c.type, dividend, divisor, kArryNewDiv);
        EXPECT_EQ(Values(result), std::vector<double>{c.quotient});
        ArryNewBinaryOp(result, c.type, divisor, dividend, kArryNewRevDiv);
        EXPECT_EQ(Values(result), std::vector<double>{c.quotient});
        ArryNewBinaryOp(result, c.type, dividend, divisor, kArryNewRem);
        EXPECT_EQ(Values(result), std::vector<double>{c.remainder});
        ArryNewBinaryOp(result, c.type, divisor, dividend, kArryNewRevRem);
        EXPECT_EQ(Values(result), std::vector<double>{c.remainder});
    }
    // A zero divisor that arrives by conversion of a lower-typed B.
    Arry a, b, result;
    MakeArry(a, kArryInt32, {1000});
    MakeArry(b, kArryInt8, {0});
    // The 8-bit zero is converted to 32 bits before the division, so the check for zero has to
    // cover the converted values too.
    ArryNewBinaryOp(result, kArryInt32, a, b, kArryNewDiv);
    EXPECT_EQ(Values(result), std::vector<double>{INT32_MIN});
}

TEST(ArryNewOps, PowersOfNegativeBases) {
    Arry a, b, result;
    MakeArry(a, kArryDouble, {-8});
    MakeArry(b, kArryDouble, {1.0 / 3});
    ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewPow);
    // In real arithmetic a negative base with a fractional exponent has no value, although -2 is a
    // real cube root of -8. The complex cases below do give a root.
    EXPECT_TRUE(std::isnan(Values(result)[0]));

    // Complex -8 + 0i to the power 1/3: the principal cube root, whether the exponent
    // is complex, a real B, or the scalar.
    MakeComplexArryNewOp(a, {{-8, 0}});
    Arry bc;
    MakeComplexArryNewOp(bc, {{1.0 / 3, 0}});
    // The principal root has radius 8^(1/3) = 2 and angle pi/3, a third of the base's angle pi, so
    // it is 1 + 1.732i and not -2.
    for (const Arry* exponent : {&bc, &b}) {
        ArryNewBinaryOp(result, kArryComplex, a, *exponent, kArryNewPow);
        EXPECT_NEAR(result.At1D<ArryComplex>(0).re, 1, 1e-12);
        EXPECT_NEAR(result.At1D<ArryComplex>(0).im, std::sqrt(3.0), 1e-12);
    }
    const ArryComplex third{1.0 / 3, 0};
    ArryNewScalarOp(result, kArryComplex, &third, a, kArryNewRevPow);
    EXPECT_NEAR(result.At1D<ArryComplex>(0).re, 1, 1e-12);
    EXPECT_NEAR(result.At1D<ArryComplex>(0).im, 1.7320508, 1e-7);

    // A base with imaginary part -0 lies below the cut: the conjugate root.
    MakeComplexArryNewOp(a, {{-8, -0.0}});
    ArryNewBinaryOp(result, kArryComplex, a, bc, kArryNewPow);
    EXPECT_NEAR(result.At1D<ArryComplex>(0).im, -std::sqrt(3.0), 1e-12);

    // A non-negative real base keeps a zero imaginary part with the exponent's sign;
    // a truly complex exponent: i^i = exp(-pi/2).
    MakeComplexArryNewOp(a, {{4, 0}, {0, 1}});
    MakeComplexArryNewOp(bc, {{-0.5, 0}, {0, 1}});
    ArryNewBinaryOp(result, kArryComplex, a, bc, kArryNewPow);
    EXPECT_EQ(result.At1D<ArryComplex>(0).re, 0.5);
    EXPECT_TRUE(std::signbit(result.At1D<ArryComplex>(0).im));
    EXPECT_NEAR(result.At1D<ArryComplex>(1).re, std::exp(-M_PI / 2), 1e-15);
    EXPECT_NEAR(result.At1D<ArryComplex>(1).im, 0, 1e-15);

    // Integer powers truncate; an 8-bit one keeps the low byte.
    MakeArry(a, kArryInt8, {2, 3, -2});
    MakeArry(b, kArryInt8, {7, 5, -1});
    ArryNewBinaryOp(result, kArryInt8, a, b, kArryNewPow);
    EXPECT_EQ(Values(result), (std::vector<double>{-128, -13, 0}));
}

TEST(ArryNewBinaryOp, LowerTypedSecondOperandIsConverted) {
    Arry a, b, result;
    MakeArry(a, kArryDouble, {1.5, 2.5});
    MakeArry(b, kArryInt32, {2, 3});
    ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewMul);
    EXPECT_EQ(Values(result), (std::vector<double>{3, 7.5}));
    ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewRevSub);
    EXPECT_EQ(Values(result), (std::vector<double>{0.5, 0.5}));
    // B is converted up to A's type before comparing: 1.5 < 2 and 2.5 < 3 both hold. The integer
    // result type plays no part in the comparison.
    ArryNewBinaryOp(result, kArryInt32, a, b, kArryNewLess);
    EXPECT_EQ(Values(result), (std::vector<double>{1, 1}));

    // B of a higher type than A defines nothing: zeros.
    ArryNewBinaryOp(result, kArryInt32, b, a, kArryNewAdd);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 0}));

    // 1 and 2, 4 and 5 are one type.
    Arry l;
    MakeArry(l, kArryLongDouble, {1, 1});
    ArryNewBinaryOp(result, kArryDouble, a, l, kArryNewAdd);
    EXPECT_EQ(Values(result), (std::vector<double>{2.5, 3.5}));
    ArryNewBinaryOp(result, kArryLongDouble, l, a, kArryNewAdd);
    EXPECT_EQ(result.Type(), kArryLongDouble);
    EXPECT_EQ(Values(result), (std::vector<double>{2.5, 3.5}));

    // A result type other than A's receives the values converted.
    ArryNewBinaryOp(result, kArryInt32, a, b, kArryNewMul);
    EXPECT_EQ(Values(result), (std::vector<double>{3, 7}));
}

TEST(ArryNewBinaryOp, ComplexFirstOperandWithRealSecond) {
    Arry a, b, result;
    MakeComplexArryNewOp(a, {{1, 2}, {3, -4}});
    MakeArry(b, kArryDouble, {10, 2});
    // Captures result by reference, so each call reads the outcome of the latest operation and not
    // a copy from an earlier one.
    auto z = [&](int32_t i) { return result.At1D<ArryComplex>(i); };
    ArryNewBinaryOp(result, kArryComplex, a, b, kArryNewAdd);
    EXPECT_EQ(z(0).re, 11);
    EXPECT_EQ(z(0).im, 2);
    ArryNewBinaryOp(result, kArryComplex, a, b, kArryNewMul);
    EXPECT_EQ(z(1).re, 6);
    EXPECT_EQ(z(1).im, -8);
    ArryNewBinaryOp(result, kArryComplex, a, b, kArryNewDiv);
    EXPECT_EQ(z(1).re, 1.5);
    EXPECT_EQ(z(1).im, -2);
    // b - a and b / a: the real b as b + 0i.
    ArryNewBinaryOp(result, kArryComplex, a, b, kArryNewRevSub);
    EXPECT_EQ(z(0).re, 9);
    EXPECT_EQ(z(0).im, -2);
    ArryNewBinaryOp(result, kArryComplex, a, b, kArryNewRevDiv);
    EXPECT_NEAR(z(0).re, 2, 1e-15); // 10 / (1 + 2i) = 2 - 4i
    EXPECT_NEAR(z(0).im, -4, 1e-15);
    // Equality of a complex A with a real B is not defined: zeros.
    ArryNewBinaryOp(result, kArryInt32, a, b, kArryNewNotEqual);
    EXPECT_EQ(Values(result), (std::vector<double>{0, 0}));
}

TEST(ArryNewScalarOp, SourceReadInTheResultType) {
    Arry x, result;
    MakeArry(x, kArryInt32, {1, 2});
    const double half = 0.5;
    // The integer source is converted to the result type and the scalar is read in that type as
    // well: 1 / 0.5 = 2 and 2 / 0.5 = 4. In the source type 0.5 would truncate to 0.
    ArryNewScalarOp(result, kArryDouble, &half, x, kArryNewRevDiv);
    EXPECT_EQ(result.Type(), kArryDouble);
    EXPECT_EQ(Values(result), (std::vector<double>{2, 4}));
    const ArryComplex i{0, 1};
    ArryNewScalarOp(result, kArryComplex, &i, x, kArryNewMul);
    EXPECT_EQ(result.At1D<ArryComplex>(1).re, 0);
    EXPECT_EQ(result.At1D<ArryComplex>(1).im, 2);
}

TEST(ArryNewOps, ViewsGiveCompactResultsAndSourcesStayUnchanged) {
    // A 2 x 2 x 3 block viewed as 2 x 2 with the third dimension fixed at 1.
    Arry block, result;
    const int32_t sizes[3] = {2, 2, 3};
    block.ConstructN(kArryDouble, 3, sizes);
    // Each element holds the square of its position in the block, so the square roots below give
    // back the positions that the view reached: 1, 4, 7 and 10.
    for (int32_t i = 0; i < 12; ++i)
        reinterpret_cast<double*>(block.Data())[i] = i * i;
    Arry view;
    view.AssignFrom(block, kArryShare);
    view.FixDim(1, 2);
    ArryNewMap(result, kArryDouble, view, [](double v) { return std::sqrt(v); });
    EXPECT_EQ(CountsArryNewOp(result), (std::vector<int32_t>{2, 2}));
    // The fixed third dimension must not survive as a hidden descriptor; the result describes just
    // the two dimensions it has.
    EXPECT_EQ(result.DescCount(), 2);
    EXPECT_EQ(Values(result), (std::vector<double>{1, 4, 7, 10}));

    const double one = 1;
    ArryNewScalarOp(result, kArryDouble, &one, view, kArryNewAdd);
    EXPECT_EQ(Values(result), (std::vector<double>{2, 17, 50, 101}));
    EXPECT_EQ(reinterpret_cast<double*>(block.Data())[1], 1);

    // The result may be the source itself.
    ArryNewScalarOp(view, kArryDouble, &one, view, kArryNewRevSub);
    EXPECT_EQ(view.DescCount(), 2);
    EXPECT_EQ(Values(view), (std::vector<double>{0, 15, 48, 99}));
    EXPECT_EQ(reinterpret_cast<double*>(block.Data())[4], 16);
}

TEST(ArryNewMap, FunctionValuesIncludingNaN) {
    Arry x, result;
    MakeArry(x, kArryDouble, {4, -1});
    ArryNewMap(result, kArryDouble, x, [](double v) { return std::sqrt(v); });
    ExpectValuesNear(Values(result), {2, kNaN});
    // Other source types are read as doubles.
    for (int32_t type = 0; type < kArryTypeCount; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        MakeArry(x, type, {9, 16});
        // The roots of 9 and 16 are exact in each element type, so plain equality works here
        // without a tolerance.
        ArryNewMap(result, kArryDouble, x, [](double v) { return std::sqrt(v); });
        EXPECT_EQ(Values(result), (std::vector<double>{3, 4}));
    }
}

// Long rows go through the conversion buffer in several chunks.
TEST(ArryNewOps, LongMixedRowsAgreeWithTheElementResults) {
    const int32_t n = 1000;
    Arry a, b, result;
    a.Construct1D(kArryDouble, n);
    b.Construct1D(kArryInt8, n);
    for (int32_t i = 0; i < n; ++i) {
        a.At1D<double>(i) = i;
        // The values run from -3 to 3 and repeat every 7 elements, while a counts up without
        // repeating. An element read from the wrong offset after a chunk boundary therefore gives
        // a wrong difference.
        b.At1D<int8_t>(i) = int8_t(i % 7 - 3);
    }
    ArryNewBinaryOp(result, kArryDouble, a, b, kArryNewSub);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(result.At1D<double>(i), i - (i % 7 - 3)) << i;
    const float s = 2;
    // Here the source is converted to float in chunks, whereas above it was the second operand.
    // The scalar is a float to match the result type.
    ArryNewScalarOp(result, kArryFloat, &s, b, kArryNewMul);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(result.At1D<float>(i), 2 * (i % 7 - 3)) << i;
}

} // namespace
