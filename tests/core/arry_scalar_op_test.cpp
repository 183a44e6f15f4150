// The element-changing codes of the in-place scalar operation (fills, ramps,
// arithmetic, clamps, logarithms, reciprocals, callbacks, reversing), Arry::Zero,
// Arry::Ramp and ArryConvertScalar.
#include "core/arrays/arry_scalar_op.h"

#include "arry_scalar_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// --- Every element-changing code over every element type, from one table -----------

struct ElemCase {
    int32_t code;
    const char* name;
};
// Each code listed here needs its own branch in Expected, which otherwise returns the target
// unchanged.
const ElemCase kElemCodes[] = {
    {kArryAssign, "fill"},      {kArryAdd, "add"},           {kArrySub, "sub"},
    {kArryMul, "mul"},          {kArryDiv, "div"},           {kArryRevDiv, "revdiv"},
    {kArryLowerBound, "lower"}, {kArryUpperBound, "upper"},  {kArryRem, "rem"},
    {kArryRevSub, "revsub"},    {kArryMagAtLeast, "magmin"}, {kArryMagAtMost, "magmax"},
    {kArryLog10Subst, "log10"}, {kArryLnSubst, "ln"},        {kArryRecipSubst, "recip"}};

// The targets cover both signs, multiples and non-multiples of the scalar, and zero, which reaches
// the branches for zero divisors and for logarithms without a real value. The largest product, 36,
// still fits into int8, so wrapping plays no part in this table.
const std::vector<double> kTargets = {6, -7, 9, 12, -4, 0};
constexpr double kScalar = 3;

// The expected element (complex: real part; the scalar has imaginary part 0).
double Expected(int32_t code, int32_t type, double t) {
    const double s = kScalar;
    const bool integer = IsIntegerType(type);
    const bool complex = type == kArryComplex;
    // A quotient by zero of the integer types: -2147483648, whose low byte is 0.
    const double intByZero = type == kArryInt8 ? 0 : -2147483648.0;
    switch (code) {
    case kArryAssign:
        return s;
    case kArryAdd:
        return t + s;
    case kArrySub:
        return t - s;
    case kArryMul:
        return t * s;
    case kArryDiv:
        // Integer quotients are cut toward zero: -7 / 3 gives -2, not -3.
        return integer ? std::trunc(t / s) : t / s;
    case kArryRevDiv:
        // The target is the divisor here, so the zero among the targets gives 3 / 0, which is
        // infinity outside the integer types.
        if (t == 0) return integer ? intByZero : kInf;
        return integer ? std::trunc(s / t) : s / t;
    case kArryLowerBound:
        // Complex numbers are compared by squared magnitude. The target -4 stays, as 16 is not
        // below 9, whereas a real type raises it to 3.
        return complex ? (s * s > t * t ? s : t) : std::max(t, s);
    case kArryUpperBound:
        // The mirror case: a complex -7 is replaced by 3 because 49 exceeds 9, while the real -7
        // is already below the bound and stays.
        return complex ? (t * t > s * s ? s : t) : std::min(t, s);
    case kArryRem:
        // The remainder takes the sign of the target, as with the built-in % operator: -7 gives
        // -1.
        return std::fmod(t, s);
    case kArryRevSub:
        return s - t;
    case kArryMagAtLeast:
        if (complex) return t;
        // The bound applies to the magnitude and the sign is kept. Zero counts as positive and
        // becomes 3, while -4 is already large enough.
        return t >= 0 ? (t < s ? s : t) : (-t < s ? -s : t);
    case kArryMagAtMost:
        if (complex) return t;
        // Here 6 becomes 3 and -7 becomes -3, while 0 stays.
        return t >= 0 ? (t > s ? s : t) : (-t > s ? -s : t);
    case kArryLog10Subst:
        // The real part of a complex logarithm is the logarithm of the magnitude, so -7 has a
        // regular result. The scalar is not substituted, and zero gives minus infinity.
        if (complex) return std::log10(std::fabs(t));
        // For real types the scalar replaces the result wherever the logarithm has no finite real
        // value.
        if (t <= 0) return s;
        // Integer types keep the whole part only: log10(12) is about 1.08 and is stored as 1.
        return integer ? std::trunc(std::log10(t)) : std::log10(t);
    case kArryLnSubst:
        if (complex) return std::log(std::fabs(t));
        if (t <= 0) return s;
        return integer ? std::trunc(std::log(t)) : std::log(t);
    case kArryRecipSubst:
        if (t == 0) return s;
        // For integer types only 1 and -1 have a reciprocal other than 0, so 6 becomes 0.
        return integer ? std::trunc(1 / t) : 1 / t;
    }
    return t;
}

TEST(ArryScalarOp, EveryElementCodeOverEveryTypeContiguousAndStrided) {
    for (const TypeCase& tc : kAllTypes) {
        for (const ElemCase& op : kElemCodes) {
            for (int32_t step : {1, 3}) {
                SCOPED_TRACE(std::string(tc.name) + " " + op.name + " step " +
                             std::to_string(step));
                Arry a;
                // With step 3 the six targets lie at positions 0, 3, 6 and so on of an 18-element
                // array, with fillers of 99 between them.
                MakeStepped(a, tc.type, kTargets, step);
                ScalarBox s(kScalar, tc.type);
                ArryScalarOp(a, op.code, s.Ptr(), nullptr);
                std::vector<double> expected;
                for (double t : kTargets)
                    expected.push_back(Expected(op.code, tc.type, t));
                const std::vector<double> actual = Values(a);
                const bool complexLog = tc.type == kArryComplex &&
                                        (op.code == kArryLog10Subst || op.code == kArryLnSubst);
                // Complex logarithms are compared with a small tolerance instead of exactly. The
                // infinite result of the zero target is left out, since the difference of two
                // infinities is NaN and no tolerance would accept it.
                for (size_t i = 0; complexLog && i < actual.size(); ++i) {
                    if (std::isfinite(expected[i])) {
                        EXPECT_NEAR(actual[i], expected[i], 1e-15);
                    }
                }
                if (!complexLog) ExpectValues(tc.type, expected, actual, op.name);
                if (step > 1) {
                    // Elements between the view's own stay untouched.
                    a.FullView();
                    ExpectValue(tc.type, 99, Values(a)[1], "gap element");
                }
            }
        }
    }
}

// Integer division and remainder by zero and INT_MIN / -1 give defined values in
// every code that divides.
TEST(ArryScalarOp, IntegerDivisionNeverTraps) {
    struct Case {
        int32_t type;
        int32_t code;
        double target;
        double scalar;
        double expected;
    };
    // Division by zero gives INT_MIN for quotient and remainder alike; int8 keeps its low byte, 0.
    // INT_MIN / -1 wraps to INT_MIN with remainder 0. For kArryRevDiv the target is the divisor,
    // so the target 0 is the division by zero. For kArryRecipSubst the scalar 9 goes unused,
    // because -1 has a reciprocal.
    const Case cases[] = {
        {kArryInt32, kArryDiv, 7, 0, -2147483648.0},
        {kArryInt32, kArryRem, 7, 0, -2147483648.0},
        {kArryInt32, kArryDiv, -2147483648.0, -1, -2147483648.0},
        {kArryInt32, kArryRem, -2147483648.0, -1, 0},
        {kArryInt32, kArryRevDiv, 0, 5, -2147483648.0},
        {kArryInt32, kArryRevDiv, -1, -2147483648.0, -2147483648.0},
        {kArryInt32, kArryRecipSubst, -1, 9, -1},
        {kArryInt8, kArryDiv, 7, 0, 0},
        {kArryInt8, kArryDiv, -128, -1, -128},
        {kArryInt8, kArryRem, -128, 0, 0},
        {kArryLong, kArryRevDiv, 0, 1, -2147483648.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code));
        Arry a;
        MakeArry(a, c.type, {c.target});
        ScalarBox s(c.scalar, c.type);
        ArryScalarOp(a, c.code, s.Ptr(), nullptr);
        EXPECT_EQ(Values(a)[0], c.expected);
    }
}

TEST(ArryScalarOp, IntegerArithmeticWraps) {
    Arry a;
    MakeArry(a, kArryInt8, {100, -100});
    // 100 + 100 is 200, which int8 stores as 200 - 256 = -56.
    ScalarBox s(100, kArryInt8);
    ArryScalarOp(a, kArryAdd, s.Ptr(), nullptr);
    EXPECT_EQ(Values(a), (std::vector<double>{-56, 0}));
    MakeArry(a, kArryInt32, {2147483647.0});
    ScalarBox one(1, kArryInt32);
    ArryScalarOp(a, kArryAdd, one.Ptr(), nullptr);
    EXPECT_EQ(Values(a)[0], -2147483648.0);
}

TEST(ArryScalarOp, FloatSpecialValues) {
    Arry a;
    // NaN is not less than or equal to zero, so it passes through the logarithm and stays NaN,
    // while -2 and 0 are replaced by the scalar.
    MakeArry(a, kArryDouble, {kNaN, -2, 0, kNaN});
    double s = -9;
    ArryScalarOp(a, kArryLog10Subst, &s, nullptr);
    const std::vector<double> v = Values(a);
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_EQ(v[1], -9);
    EXPECT_EQ(v[2], -9);
    MakeArry(a, kArryDouble, {kNaN, 0, 4});
    ArryScalarOp(a, kArryRecipSubst, &s, nullptr);
    EXPECT_TRUE(std::isnan(Values(a)[0]));
    EXPECT_EQ(Values(a)[1], -9);
    EXPECT_EQ(Values(a)[2], 0.25);
    MakeArry(a, kArryFloat, {kNaN, 1, 5});
    // The scalar is read in the array's element type, so a float array needs a pointer to a float;
    // the double above would be misread.
    float f = 2;
    // The lower bound replaces an element only if it compares below the bound, which NaN does not.
    ArryScalarOp(a, kArryLowerBound, &f, nullptr);
    EXPECT_TRUE(std::isnan(Values(a)[0]));
    EXPECT_EQ(Values(a)[1], 2);
    EXPECT_EQ(Values(a)[2], 5);
}

// --- Complex specifics ---------------------------------------------------------------

TEST(ArryScalarOp, ComplexRealScalarScalesWithoutCrossTerms) {
    Arry a;
    a.Construct1D(kArryComplex, 1);
    // In the full product the imaginary part would include infinity times the scalar's zero
    // imaginary part, which is NaN. A real scalar has to multiply the two parts separately:
    // infinity * 2 and 1 * 2.
    a.At1D<ArryComplex>(0) = {kInf, 1};
    ArryComplex s{2, 0};
    ArryScalarOp(a, kArryMul, &s, nullptr);
    EXPECT_EQ(a.At1D<ArryComplex>(0).re, kInf);
    EXPECT_EQ(a.At1D<ArryComplex>(0).im, 2); // the full product would give NaN
    a.At1D<ArryComplex>(0) = {1, 2};
    s = {0, 1};
    ArryScalarOp(a, kArryMul, &s, nullptr); // (1 + 2i) i = -2 + i
    EXPECT_EQ(a.At1D<ArryComplex>(0).re, -2);
    EXPECT_EQ(a.At1D<ArryComplex>(0).im, 1);
    s = {1, 5};
    // This continues from the product before it: -2 + i plus 1 + 5i is -1 + 6i.
    ArryScalarOp(a, kArryAdd, &s, nullptr);
    EXPECT_EQ(a.At1D<ArryComplex>(0).re, -1);
    EXPECT_EQ(a.At1D<ArryComplex>(0).im, 6);
    a.At1D<ArryComplex>(0) = {4, -2};
    s = {2, 0};
    ArryScalarOp(a, kArryDiv, &s, nullptr);
    EXPECT_EQ(a.At1D<ArryComplex>(0).re, 2);
    EXPECT_EQ(a.At1D<ArryComplex>(0).im, -1);
}

TEST(ArryScalarOp, MultiplyByITimesRealFactor) {
    struct Case {
        double r;
        ArryComplex expected;
    };
    // The factor is i times r: (2 + 3i) i = -3 + 2i, then scaled by r.
    const Case cases[] = {{1, {-3, 2}}, {-1, {3, -2}}, {2, {-6, 4}}};
    for (const Case& c : cases) {
        Arry a;
        a.Construct1D(kArryComplex, 1);
        a.At1D<ArryComplex>(0) = {2, 3};
        ArryComplex s{c.r, 0};
        ArryScalarOp(a, kArryMulI, &s, nullptr);
        EXPECT_EQ(a.At1D<ArryComplex>(0).re, c.expected.re);
        EXPECT_EQ(a.At1D<ArryComplex>(0).im, c.expected.im);
    }
    // A real array has no imaginary part to rotate into, so the code leaves its elements as they
    // are.
    Arry d;
    MakeArry(d, kArryDouble, {2, 3});
    double r = 1;
    ArryScalarOp(d, kArryMulI, &r, nullptr);
    EXPECT_EQ(Values(d), (std::vector<double>{2, 3}));
}

TEST(ArryScalarOp, ComplexLogarithmAndReciprocal) {
    Arry a;
    a.Construct1D(kArryComplex, 2);
    a.At1D<ArryComplex>(0) = {0, 10};
    a.At1D<ArryComplex>(1) = {0, 0};
    ArryComplex s{7, 7};
    ArryScalarOp(a, kArryLog10Subst, &s, nullptr);
    EXPECT_NEAR(a.At1D<ArryComplex>(0).re, 1, 1e-15);
    // The logarithm of 10i is ln 10 + iπ/2; dividing by ln 10, here as a factor of about 0.434,
    // gives 1 for the real part.
    EXPECT_NEAR(a.At1D<ArryComplex>(0).im, M_PI / 2 * 0.4342944819032518, 1e-15);
    a.At1D<ArryComplex>(0) = {0, 2};
    a.At1D<ArryComplex>(1) = {0, 0};
    // 1 / 2i is -0.5i. Zero has no reciprocal and takes the whole scalar, including its imaginary
    // part.
    ArryScalarOp(a, kArryRecipSubst, &s, nullptr);
    EXPECT_EQ(a.At1D<ArryComplex>(0).re, 0);
    EXPECT_EQ(a.At1D<ArryComplex>(0).im, -0.5);
    EXPECT_EQ(a.At1D<ArryComplex>(1).re, 7);
    EXPECT_EQ(a.At1D<ArryComplex>(1).im, 7);
}

// --- Ramps -----------------------------------------------------------------------------

TEST(ArryScalarOp, RampsNumberTheWholeViewInWalkOrder) {
    for (const TypeCase& tc : kAllTypes) {
        SCOPED_TRACE(tc.name);
        // A 2 × 3 view of a 2 × 6 block with step 2 in the last dimension.
        Arry a;
        const int32_t sizes[2] = {2, 6};
        a.ConstructN(tc.type, 2, sizes);
        // Zeroing the full block first gives the skipped elements a known value for the check at
        // the end.
        a.Zero();
        a.SubRangeN(0, 3, 2, 1);
        ScalarBox s(1, tc.type);
        ScalarBox q(2, tc.type);
        // Start and step are given in the element type. The count runs on across the rows, so the
        // second row continues with 7 after 1 3 5.
        ArryScalarOp(a, kArryRampElem, s.Ptr(), q.Ptr());
        EXPECT_EQ(Values(a), (std::vector<double>{1, 3, 5, 7, 9, 11}));
        // This code takes its start and step as doubles whatever the element type is, so no
        // ScalarBox is needed.
        double start = 10, step = -1;
        ArryScalarOp(a, kArryRampDouble, &start, &step);
        EXPECT_EQ(Values(a), (std::vector<double>{10, 9, 8, 7, 6, 5}));
        a.FullView();
        EXPECT_EQ(Values(a)[1], 0); // between the view's elements
    }
}

TEST(ArryScalarOp, RampFromDoublesTruncatesAndRampInElementTypeWraps) {
    Arry a;
    a.Construct1D(kArryInt32, 4);
    double start = 0.5, step = 1;
    // The ramp runs through 0.5, 1.5, 2.5 and 3.5, and each is cut toward zero when stored.
    ArryScalarOp(a, kArryRampDouble, &start, &step);
    EXPECT_EQ(Values(a), (std::vector<double>{0, 1, 2, 3}));
    a.Construct1D(kArryInt8, 3);
    int8_t s = 100, q = 100;
    // The sums 200 and 300 do not fit into int8 and are stored as -56 and 44.
    ArryScalarOp(a, kArryRampElem, &s, &q);
    EXPECT_EQ(Values(a), (std::vector<double>{100, -56, 44}));
    a.Construct1D(kArryComplex, 2);
    ArryComplex cs{1, 2}, cq{10, 20};
    // In the element type both parts advance, from 1 + 2i to 11 + 22i; the ramp from doubles
    // further down sets the real part and leaves 0 as the imaginary part.
    ArryScalarOp(a, kArryRampElem, &cs, &cq);
    EXPECT_EQ(a.At1D<ArryComplex>(1).re, 11);
    EXPECT_EQ(a.At1D<ArryComplex>(1).im, 22);
    ArryScalarOp(a, kArryRampDouble, &start, &step);
    EXPECT_EQ(a.At1D<ArryComplex>(1).re, 1.5);
    EXPECT_EQ(a.At1D<ArryComplex>(1).im, 0);
}

TEST(ArryScalarOp, RampAndZeroMembers) {
    for (const TypeCase& tc : kAllTypes) {
        SCOPED_TRACE(tc.name);
        Arry a;
        MakeArry(a, tc.type, {5, 5, 5, 5, 5});
        // Ramp takes the first and last value, not a step: five elements from 2 to 10 are (10 - 2)
        // / 4 = 2 apart.
        a.Ramp(2, 10);
        EXPECT_EQ(Values(a), (std::vector<double>{2, 4, 6, 8, 10}));
        a.Zero();
        EXPECT_EQ(Values(a), (std::vector<double>(5, 0.0)));
        a.SetLength(1);
        a.Ramp(7, 100); // one element: step 0
        EXPECT_EQ(Values(a)[0], 7);
    }
}

// --- Callbacks, reversing, codes outside the table ----------------------------------

void Twice(void* e) {
    *static_cast<double*>(e) *= 2;
}
// The second argument is the pointer handed to ArryScalarOp as its last parameter.
void AddContext(void* e, void* context) {
    *static_cast<double*>(e) += *static_cast<double*>(context);
}

TEST(ArryScalarOp, PerElementCallbacksInWalkOrder) {
    Arry a;
    MakeArry(a, kArryDouble, {1, 2, 3, 4});
    // The view covers indexes 1 and 2 only, so 2 and 3 are doubled and then raised by 0.5, while
    // the outer 1 and 4 never reach the callbacks.
    a.SubRangeN(1, 2, 1, 0);
    // The function pointer travels in the place of the scalar. The cast to void* drops its type,
    // so its signature must match the code: one parameter here, two for kArryCallElemCtx.
    ArryScalarOp(a, kArryCallElem, reinterpret_cast<void*>(&Twice), nullptr);
    double add = 0.5;
    ArryScalarOp(a, kArryCallElemCtx, reinterpret_cast<void*>(&AddContext), &add);
    a.FullView();
    EXPECT_EQ(Values(a), (std::vector<double>{1, 4.5, 6.5, 4}));
}

void Reverse(Arry& a, int32_t d) {
    // The dimension number is itself the pointer value, not the address of a number, so dimension
    // 0 is passed as a null pointer.
    ArryScalarOp(a, kArryReverse, reinterpret_cast<void*>(intptr_t(d)), nullptr);
}

TEST(ArryScalarOp, ReverseAlongADimensionOverEveryType) {
    for (const TypeCase& tc : kAllTypes) {
        SCOPED_TRACE(tc.name);
        Arry a;
        const int32_t sizes[2] = {3, 2};
        a.ConstructN(tc.type, 2, sizes);
        a.Ramp(0, 5);
        Reverse(a, 0); // first and last rows exchanged, middle row stays
        EXPECT_EQ(Values(a), (std::vector<double>{4, 5, 2, 3, 0, 1}));
        Reverse(a, 1);
        EXPECT_EQ(Values(a), (std::vector<double>{5, 4, 3, 2, 1, 0}));
        Reverse(a, 2); // no such dimension
        Reverse(a, -1);
        EXPECT_EQ(Values(a), (std::vector<double>{5, 4, 3, 2, 1, 0}));
    }
}

TEST(ArryScalarOp, ReverseMovesOnlyTheViewsElements) {
    // 3 × 4 block, view = columns 1 and 2 of rows 0 and 2; reversing dimension 0
    // exchanges those four elements only.
    Arry a;
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(kArryDouble, 2, sizes);
    a.Ramp(0, 11);
    a.SubRangeN(0, 2, 2, 0);
    a.SubRangeN(1, 2, 1, 1);
    // The view is 1 2 / 9 10, and its two rows trade places inside the block. Columns 0 and 3 and
    // the whole middle row keep their values.
    Reverse(a, 0);
    a.FullView();
    EXPECT_EQ(Values(a), (std::vector<double>{0, 9, 10, 3, 4, 5, 6, 7, 8, 1, 2, 11}));
    // A slice of a 3-D array reversed along its last real dimension leaves the
    // other slices alone.
    Arry b;
    const int32_t sizes3[3] = {2, 2, 3};
    b.ConstructN(kArryInt32, 3, sizes3);
    b.Ramp(0, 11);
    // FixDim takes the index first and then the dimension, so this selects the second 2 × 3 slice,
    // 6 to 11. The remaining dimensions are numbered anew: dimension 1 in the next call is the
    // last one of the block.
    b.FixDim(1, 0);
    Reverse(b, 1);
    b.UnfixAll();
    EXPECT_EQ(Values(b), (std::vector<double>{0, 1, 2, 3, 4, 5, 8, 7, 6, 11, 10, 9}));
}

TEST(ArryScalarOp, CodesOutsideTheTableChangeNothing) {
    for (int32_t code : {-1, 24, 25, 29, 37, 999, 1014, 1019, 1034, 1039, 1054, 5000}) {
        for (const TypeCase& tc : kAllTypes) {
            Arry a;
            MakeArry(a, tc.type, {1, -2, 3});
            ScalarBox s(7, tc.type);
            ArryScalarOp(a, code, s.Ptr(), nullptr);
            EXPECT_EQ(Values(a), (std::vector<double>{1, -2, 3})) << code << " " << tc.name;
            // The scalar is compared too, because the operation receives a writable pointer to it.
            EXPECT_EQ(s.Value(tc.type), 7) << code << " " << tc.name;
        }
    }
    Arry empty;
    double s = 1;
    ArryScalarOp(empty, kArryAssign, &s, nullptr); // no dimensions: nothing happens
    ArryScalarOp(empty, kArrySum, &s, nullptr);
    EXPECT_EQ(s, 1);
}

TEST(ArryScalarOp, ScalarInsideTheArrayIsReadOnce) {
    Arry a;
    MakeArry(a, kArryDouble, {2, 5, 7});
    // The scalar is element 0, which the operation itself turns into 0. Reading it again for the
    // later elements would leave 5 and 7 unchanged instead of giving 3 and 5.
    ArryScalarOp(a, kArrySub, a.Ptr1D(0), nullptr);
    EXPECT_EQ(Values(a), (std::vector<double>{0, 3, 5}));
}

// --- ArryConvertScalar -------------------------------------------------------------

TEST(ArryConvertScalar, ConvertsBetweenEveryPairOfTypes) {
    struct Case {
        double value;
        // Expected per target type 0 .. 6 (complex: real part).
        double expected[kArryTypeCount];
    };
    // Conversion to the integer types cuts toward zero, so -3.7 gives -3. For int8, 300 keeps its
    // low byte, 300 - 256 = 44. The float column is rounded to single precision first, since the
    // comparison is exact.
    const Case cases[] = {
        {-3.7, {-3, -3, -3, float(-3.7), -3.7, -3.7, -3.7}},
        {300, {44, 300, 300, 300, 300, 300, 300}},
    };
    for (const Case& c : cases) {
        for (int32_t target = 0; target < kArryTypeCount; ++target) {
            ScalarBox out;
            ArryConvertScalar(&c.value, kArryDouble, out.bytes, target);
            EXPECT_EQ(out.Value(target), c.expected[target]) << c.value << " -> " << target;
        }
    }
    const int8_t byte = -5;
    int32_t wide = 0;
    ArryConvertScalar(&byte, kArryInt8, &wide, kArryInt32);
    EXPECT_EQ(wide, -5);
    const double nan = kNaN;
    // NaN has no integer counterpart and is stored as the smallest 32-bit value.
    ArryConvertScalar(&nan, kArryDouble, &wide, kArryLong);
    EXPECT_EQ(wide, INT32_MIN);
    const ArryComplex z{2.5, 9};
    ArryComplex zc{};
    ArryConvertScalar(&z, kArryComplex, &zc, kArryComplex);
    EXPECT_EQ(zc.im, 9);
    float f = 0;
    // Converting complex to a real type keeps the real part and drops the 9; complex to complex,
    // as above, keeps both.
    ArryConvertScalar(&z, kArryComplex, &f, kArryFloat);
    EXPECT_EQ(f, 2.5f);
    // A source type outside the table is read as a float; a bad target is untouched.
    const float src = 1.5f;
    double d = 0;
    ArryConvertScalar(&src, 42, &d, kArryDouble);
    EXPECT_EQ(d, 1.5);
    d = 8;
    ArryConvertScalar(&src, kArryFloat, &d, 9);
    EXPECT_EQ(d, 8);
}

} // namespace
