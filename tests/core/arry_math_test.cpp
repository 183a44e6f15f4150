// ArryMathFunc over every element type, and ComplexErf against independent values.
#include "core/arrays/arry_math.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Construct1D sizes the array before the loop fills it. Each element is written as a whole
// ArryComplex, because the shared MakeArry helper is given plain doubles in these tests and so has
// no place for an imaginary part.
void MakeComplexArryMath(Arry& a, const std::vector<ArryComplex>& values) {
    a.Construct1D(kArryComplex, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<ArryComplex>(int32_t(i)) = values[i];
}

// Runs a single complex value through the array entry point. ArryMathFunc works in place, so the
// result is read back from the same element 0 that held the input.
ArryComplex Apply1(int32_t code, ArryComplex z) {
    Arry a;
    MakeComplexArryMath(a, {z});
    ArryMathFunc(a, code);
    return a.At1D<ArryComplex>(0);
}

// NaN-aware equality of double vectors.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& want, double tol,
                  const char* what) {
    // A fatal assertion, because the loop below indexes want with the positions of got and would
    // run past its end if the sizes differed.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // NaN is unequal to everything, itself included, so an expected NaN has to be tested with
        // isnan before any comparison.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
        } else if (std::isinf(want[i])) {
            // Infinity needs exact equality: the difference of two equal infinities is NaN, which
            // a tolerance check rejects. Equality also tells +infinity from -infinity, as in
            // ln(0).
            EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
        } else {
            // The tolerance is absolute up to magnitude 1 and relative above it. With tol = 1e-6,
            // an expected 0.25 may be off by 1e-6 and an expected 100 by 1e-4. With tol = 0 the
            // values have to be equal.
            EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i])))
                << what << " [" << i << "]";
        }
    }
}

// --- Real element types, one table ---------------------------------------------------

struct RealCase {
    int32_t code;
    // Exactly three values for each row: the type loop reads input[0] to input[2] by index.
    std::vector<double> input;
    std::vector<double> dbl;     // float and double result
    std::vector<double> integer; // 32-bit result (input truncated first)
};

const std::vector<RealCase>& RealCases() {
    // Integer columns truncate twice, input and result: floor of -2.5 is -3 for reals, but the
    // integer input is already -2 and stays -2. ln(100) = 4.6 is stored as 4. Round is floor(x +
    // 0.5), so -2.5 gives -2. The codes with a meaning only for complex numbers, from Conj to
    // MulI, leave real elements as they are, so Norm of -2 is -2 and not 4.
    static const std::vector<RealCase> cases = {
        {kMathAbs, {-3, 2, 0}, {3, 2, 0}, {3, 2, 0}},
        {kMathNegate, {-3, 2, 0}, {3, -2, 0}, {3, -2, 0}},
        {kMathRound, {2.5, -2.5, 1.4}, {3, -2, 1}, {2, -2, 1}},
        {kMathFloor, {2.5, -2.5, 3}, {2, -3, 3}, {2, -2, 3}},
        {kMathCeil, {2.5, -2.5, 3}, {3, -2, 3}, {2, -2, 3}},
        {kMathRecip, {4, -2, 1}, {0.25, -0.5, 1}, {0, 0, 1}},
        {kMathSquare, {3, -2, 0.5}, {9, 4, 0.25}, {9, 4, 0}},
        {kMathSqrt, {4, -1, 10}, {2, kNaN, std::sqrt(10.0)}, {2, -2147483648.0, 3}},
        {kMathLn, {1, 0, 100}, {0, -kInf, std::log(100.0)}, {0, -2147483648.0, 4}},
        {kMathLog10, {100, 1, 50}, {2, 0, std::log10(50.0)}, {2, 0, 1}},
        {kMathExp, {0, 1, 2}, {1, std::exp(1.0), std::exp(2.0)}, {1, 2, 7}},
        {kMathSin, {0, 1, -2}, {0, std::sin(1.0), std::sin(-2.0)}, {0, 0, 0}},
        {kMathCos, {0, 1, 3}, {1, std::cos(1.0), std::cos(3.0)}, {1, 0, 0}},
        {kMathTan, {0, 1, -1}, {0, std::tan(1.0), std::tan(-1.0)}, {0, 1, -1}},
        {kMathAsin, {0, 1, 2}, {0, std::numbers::pi / 2, kNaN}, {0, 1, -2147483648.0}},
        {kMathAcos, {1, -1, 0.5}, {0, std::numbers::pi, std::acos(0.5)}, {0, 3, 1}},
        {kMathAtan, {0, 1, 100}, {0, std::numbers::pi / 4, std::atan(100.0)}, {0, 0, 1}},
        {kMathConj, {1, -2, 3.5}, {1, -2, 3.5}, {1, -2, 3}},
        {kMathToPolar, {1, -2, 3.5}, {1, -2, 3.5}, {1, -2, 3}},
        {kMathFromPolar, {1, -2, 3.5}, {1, -2, 3.5}, {1, -2, 3}},
        {kMathNorm, {1, -2, 3.5}, {1, -2, 3.5}, {1, -2, 3}},
        {kMathMulI, {1, -2, 3.5}, {1, -2, 3.5}, {1, -2, 3}},
        {kMathErf, {0, 1, -3}, {0, std::erf(1.0), std::erf(-3.0)}, {0, 0, 0}},
        {kMathErfc, {0, 1, -3}, {1, std::erfc(1.0), std::erfc(-3.0)}, {1, 0, 1}},
    };
    return cases;
}

// Crosses each table row with six real element types. The trace names the code and type, since a
// failure inside ExpectValues would otherwise show only an index.
TEST(ArryMathFunc, EveryCodeOnEveryRealType) {
    for (const RealCase& c : RealCases()) {
        for (int32_t type :
             {kArryInt8, kArryInt32, kArryLong, kArryFloat, kArryDouble, kArryLongDouble}) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << " type " << type);
            Arry a;
            MakeArry(a, type, {c.input[0], c.input[1], c.input[2]});
            ArryMathFunc(a, c.code);
            if (type == kArryInt8 || type == kArryInt32 || type == kArryLong) {
                // A copy, because the row is shared by the other integer types, which still need
                // the -2147483648 that the 8-bit case replaces.
                std::vector<double> want = c.integer;
                if (type == kArryInt8) // out-of-range results keep their low byte, 0
                    for (double& v : want)
                        if (v == -2147483648.0) v = 0;
                // Integers must match exactly. The reals below get about the precision of their
                // type: 1e-6 for float, 1e-15 for double and long double.
                ExpectValues(Values(a), want, 0, "integer");
            } else {
                ExpectValues(Values(a), c.dbl, type == kArryFloat ? 1e-6 : 1e-15, "real");
            }
        }
    }
}

// The calls are chained: each ArryMathFunc overwrites the array, so the next one starts from the
// previous result.
TEST(ArryMathFunc, IntegerWidthEdges) {
    Arry a;
    // +128 does not fit in a signed byte, so the absolute value of -128 wraps back to -128. That
    // wrapped value is then the input of the square.
    MakeArry(a, kArryInt8, {-128, -3, 100});
    ArryMathFunc(a, kMathAbs);
    EXPECT_EQ(Values(a), (std::vector<double>{-128, 3, 100}));
    ArryMathFunc(a, kMathSquare); // in 8 bits: 128·128 = 0x4000 -> 0, 9, 10000 -> 0x10
    EXPECT_EQ(Values(a), (std::vector<double>{0, 9, 16}));

    // -2147483648 has no positive counterpart in 32 bits and negates to itself. The reciprocals
    // that follow are taken of {-2147483648, -5, 0}: the first two truncate to 0 and only the last
    // has no defined value.
    MakeArry(a, kArryInt32, {-2147483648.0, 5, 0});
    ArryMathFunc(a, kMathNegate);
    EXPECT_EQ(Values(a), (std::vector<double>{-2147483648.0, -5, 0}));
    // 1 / 0 does not trap: it gives the value of every undefined integer result.
    ArryMathFunc(a, kMathRecip);
    EXPECT_EQ(Values(a), (std::vector<double>{0, 0, -2147483648.0}));

    // e^30 is about 1.07e13, far above 2147483647, so it becomes the invalid integer, while e^1 =
    // 2.718 truncates to 2.
    MakeArry(a, kArryInt32, {30, 1});
    ArryMathFunc(a, kMathExp); // e^30 is beyond 32 bits
    EXPECT_EQ(Values(a), (std::vector<double>{-2147483648.0, 2}));
}

// The zero needs signbit, because -0.0 == 0.0 holds and a plain comparison could not see the sign.
// Abs has to keep the sign of -0.0, so an implementation that just clears the sign bit fails here.
// Negate then turns that same element into +0.0.
TEST(ArryMathFunc, FloatSignBitsAndNaN) {
    Arry a;
    MakeArry(a, kArryDouble, {kNaN, -0.0, -1.5});
    ArryMathFunc(a, kMathAbs);
    EXPECT_TRUE(std::isnan(a.At1D<double>(0)));
    EXPECT_TRUE(std::signbit(a.At1D<double>(1))); // -0.0 stays
    EXPECT_EQ(a.At1D<double>(2), 1.5);
    ArryMathFunc(a, kMathNegate);
    EXPECT_FALSE(std::signbit(a.At1D<double>(1)));
    EXPECT_EQ(a.At1D<double>(2), -1.5);

    // -0.5 + 0.5 is 0, so this half rounds up to 0 and not away from zero to -1.
    MakeArry(a, kArryFloat, {16777217.0f, -0.5f});
    ArryMathFunc(a, kMathRound); // floor(x + 0.5) in double
    EXPECT_EQ(a.At1D<float>(1), 0.0f);
}

TEST(ArryMathFunc, ComplexFunctions) {
    struct Case {
        int32_t code;
        ArryComplex in;
        ArryComplex out;
    };
    // Abs and Norm put a real result in re and 0 in im: 3 + 4i gives 5 and 25. Round, Floor and
    // Ceil leave complex values unchanged. Polar form keeps the radius in re and the angle in im,
    // so -2i becomes (2, -pi/2). For log10 the angle is scaled by the same factor as the logarithm
    // of the radius. The asin and ln rows also fix which side of the branch cut is taken.
    const Case cases[] = {
        {kMathAbs, {3, 4}, {5, 0}},
        {kMathNegate, {3, -4}, {-3, 4}},
        {kMathRound, {2.5, 1.2}, {2.5, 1.2}},
        {kMathFloor, {2.5, 1.2}, {2.5, 1.2}},
        {kMathCeil, {2.5, 1.2}, {2.5, 1.2}},
        {kMathRecip, {3, 4}, {0.12, -0.16}},
        {kMathSquare, {1, 2}, {-3, 4}},
        {kMathSqrt, {-1, 0}, {0, 1}},
        {kMathSqrt, {3, 4}, {2, 1}},
        {kMathLn, {0, 0}, {-kInf, 0}},
        {kMathLn, {-1, 0}, {0, std::numbers::pi}},
        {kMathLog10, {0, 10}, {1, std::numbers::pi / 2 * 0.4342944819032518}},
        {kMathExp, {0, std::numbers::pi}, {-1, 0}},
        {kMathSin, {0, 1}, {0, std::sinh(1.0)}},
        {kMathCos, {0, 1}, {std::cosh(1.0), 0}},
        {kMathTan, {0, 1}, {0, std::tanh(1.0)}},
        {kMathAsin, {2, 0}, {std::numbers::pi / 2, std::log(2 + std::sqrt(3.0))}},
        {kMathAcos, {0, 0}, {std::numbers::pi / 2, 0}},
        {kMathAtan, {0, 0.5}, {0, std::atanh(0.5)}},
        {kMathConj, {1, 2}, {1, -2}},
        {kMathToPolar, {0, 0}, {0, 0}},
        {kMathToPolar, {0, -2}, {2, -std::numbers::pi / 2}},
        {kMathFromPolar, {2, std::numbers::pi / 2}, {0, 2}},
        {kMathNorm, {3, 4}, {25, 0}},
        {kMathMulI, {1, 2}, {-2, 1}},
        {kMathErf, {1, 0}, {0.84270079294971487, 0}},
        {kMathErfc, {1, 0}, {0.15729920705028513, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // Each row gets a fresh one-element array, so no case depends on another. The tolerance is
        // needed even for zero parts: 2·cos(pi/2) comes out near 1e-16, not 0. The -infinity of
        // ln(0) is still compared exactly.
        const ArryComplex r = Apply1(c.code, c.in);
        ExpectValues({r.re, r.im}, {c.out.re, c.out.im}, 1e-12, "complex");
    }
}

TEST(ArryMathFunc, UnknownCodesAndStridedViews) {
    Arry a;
    MakeArry(a, kArryDouble, {4, 9, 16, 25});
    // A code outside the known range, negative or too large, must leave the elements untouched and
    // raise no error.
    for (int32_t code : {-1, 24, 1000}) {
        ArryMathFunc(a, code);
        EXPECT_EQ(Values(a), (std::vector<double>{4, 9, 16, 25}));
    }
    Arry empty;
    ArryMathFunc(empty, kMathSqrt); // no dimensions: nothing happens

    // Only the view changes: every second element.
    a.SubRangeN(1, 2, 2, 0);
    // The view starts at element 1 and takes 2 elements with step 2, so 9 and 25 become 3 and 5.
    ArryMathFunc(a, kMathSqrt);
    // Widens the view to the whole block again. Without this, Values would show just the two
    // changed elements and could not prove that 4 and 16 were left alone.
    a.FullView();
    EXPECT_EQ(Values(a), (std::vector<double>{4, 3, 16, 5}));
}

// --- ComplexErf ----------------------------------------------------------------------

// Reference values of erf and erfc, computed outside the program with mpmath 1.3.0
// (mp.dps = 30, functions mpmath.erf and mpmath.erfc), rounded to 17 digits. They
// cover every evaluation path: the Maclaurin series, the weighted series, the
// shifted asymptotic value with the bridge, the asymptotic expansion, and all four
// quadrants.
struct ErfRef {
    double re, im;
    // erfc has its own columns because 1 - erf loses it for large arguments: at z = 10 erf rounds
    // to 1.0, while erfc is 2.09e-45.
    double erfRe, erfIm, erfcRe, erfcIm;
};
const ErfRef kErfRefs[] = {
    {0.3, 0.2, 0.34123748147213859, 0.20852883788276888, 0.65876251852786141, -0.20852883788276888},
    {1, 0, 0.84270079294971487, 0.0, 0.15729920705028513, 0.0},
    {2, 1, 1.0036063427256518, -0.011259006028815025, -0.0036063427256517509, 0.011259006028815025},
    {-1, 0.5, -0.95070972831895717, 0.18797346722338331, 1.9507097283189572, -0.18797346722338331},
    {2.5, -1.5, 1.0004844145745747, -0.0034035003087279405, -0.00048441457457472489,
     0.0034035003087279405},
    {0, 2.9, 0.0, 940.46981789896249, 1.0, -940.46981789896249},
    {2.9, 0.1, 0.99996602048586133, 2.3811811058063843e-5, 3.3979514138666334e-5,
     -2.3811811058063843e-5},
    {3.06, -3.02, 0.90483334906505891, -0.038551926369407621, 0.095166650934941087,
     0.038551926369407621},
    {4, 1.5, 0.9999998652741228, -3.0686734688227334e-8, 1.3472587720004747e-7,
     3.0686734688227334e-8},
    {-4.2, 0.7, -0.9999999955324715, -1.1216905140998175e-9, 1.9999999955324715,
     1.1216905140998175e-9},
    {5, 5, 0.93037960374309512, 0.038936190895121379, 0.069620396256904884, -0.038936190895121379},
    {0.5, 6.5, 20975014571272013.0, 1.508841004557784e+17, -20975014571272012.0,
     -1.508841004557784e+17},
    {7, 0.5, 1.0, 3.7946712159121859e-23, 3.7844497498199867e-23, -3.7946712159112757e-23},
    {-6, -2, -0.99999999999999924, 8.1644486994338535e-16, 1.9999999999999992,
     -8.1644486994338536e-16},
    {1.5, -2.5, 7.2546886934779263, -8.7859672933704555, -6.2546886934779263, 8.7859672933704555},
    {10, 0, 1.0, 0.0, 2.0884875837625448e-45, 0.0},
    {0, 12, 0.0, 1.6299357995243494e+61, 1.0, -1.6299357995243494e+61},
    {-8, 8, -1.0498517541570318, 0.0011870025535653593, 2.0498517541570318, -0.0011870025535653593},
    {3.5, 0, 0.99999925690162766, 0.0, 7.4309837234141275e-7, 0.0},
    {1, 7, 5.4304562684005876e+19, 1.5733673570983754e+19, -5.4304562684005876e+19,
     -1.5733673570983754e+19},
    {3.5, -6.5, 697609285498.15624, -432414413409.57725, -697609285497.15624, 432414413409.57725},
    {4, 2.5, 1.0000008194892871, 6.8508657919472358e-6, -8.1948928706173882e-7,
     -6.8508657919472358e-6},
};

// The precision parameter of 32 bits: the error stays a small multiple of 2^-32 of
// the result's size (at least 1).
constexpr double kErfTol = 5e-9;

TEST(ComplexErf, MatchesIndependentValuesOverThePlane) {
    for (const ErfRef& r : kErfRefs) {
        SCOPED_TRACE(testing::Message() << "z = " << r.re << " + " << r.im << "i");
        const ArryComplex z{r.re, r.im};
        ArryComplex e, c;
        // The last argument selects the function: 0 gives erf, 1 gives erfc.
        ComplexErf(&e, &z, 0);
        ComplexErf(&c, &z, 1);
        // Both parts are judged against the magnitude of the whole result, but against no less
        // than 1. At 12i erf is about 1.6e61 and may be off by about 8e52. A tiny erfc such as
        // 2e-45 is held only to 5e-9 absolute here, so the next test checks it by ratio.
        const double se = std::max(1.0, std::hypot(r.erfRe, r.erfIm));
        const double sc = std::max(1.0, std::hypot(r.erfcRe, r.erfcIm));
        EXPECT_NEAR(e.re, r.erfRe, kErfTol * se);
        EXPECT_NEAR(e.im, r.erfIm, kErfTol * se);
        EXPECT_NEAR(c.re, r.erfcRe, kErfTol * sc);
        EXPECT_NEAR(c.im, r.erfcIm, kErfTol * sc);
    }
}

TEST(ComplexErf, SmallArgumentsAndTheAsymptoticTail) {
    // erf is about 1.13·z near 0, yet the expected result is exactly 0, and exactly 1 for erfc.
    // This pins the cutoff under which the argument counts as zero.
    const ArryComplex tiny{1e-14, -2e-14};
    ArryComplex r;
    ComplexErf(&r, &tiny, 0);
    EXPECT_EQ(r.re, 0);
    EXPECT_EQ(r.im, 0);
    ComplexErf(&r, &tiny, 1);
    EXPECT_EQ(r.re, 1);
    EXPECT_EQ(r.im, 0);

    // erfc(10) through the asymptotic series, to about 12 digits.
    const ArryComplex ten{10, 0};
    ComplexErf(&r, &ten, 1);
    // Dividing by the reference turns this into a relative check. With an absolute tolerance of
    // 1e-11 a result of 0 would pass as well.
    EXPECT_NEAR(r.re / 2.0884875837625448e-45, 1.0, 1e-11);
    EXPECT_EQ(r.im, 0);
    ComplexErf(&r, &ten, 0);
    // erfc(10) is far below the spacing of doubles next to 1, so erf must be exactly 1.0.
    EXPECT_EQ(r.re, 1.0);
    EXPECT_EQ(r.im, 0);

    const ArryComplex one{1, 0};
    ComplexErf(&r, &one, 0);
    EXPECT_NEAR(r.re, 0.8427007929497149, 1e-11);

    // The limits at infinity along the real axis.
    const ArryComplex inf{std::numeric_limits<double>::infinity(), 2};
    ComplexErf(&r, &inf, 1);
    EXPECT_EQ(r.re, 0);
    ComplexErf(&r, &inf, 0);
    EXPECT_EQ(r.re, 1);
    const ArryComplex negInf{-std::numeric_limits<double>::infinity(), 0};
    ComplexErf(&r, &negInf, 1);
    EXPECT_EQ(r.re, 2);
}

TEST(ComplexErf, Symmetries) {
    // The points lie at distances of about 1.5, 3.9, 5 and 8 from the origin, so the symmetry is
    // tried for small and large arguments.
    for (const ArryComplex z :
         {ArryComplex{0.7, 1.3}, ArryComplex{3.3, 2.1}, ArryComplex{5, 0.2}, ArryComplex{0.4, 8}}) {
        SCOPED_TRACE(testing::Message() << z.re << " + " << z.im << "i");
        const ArryComplex neg{-z.re, -z.im}, conj{z.re, -z.im};
        ArryComplex e, eNeg, eConj;
        ComplexErf(&e, &z, 0);
        ComplexErf(&eNeg, &neg, 0);
        ComplexErf(&eConj, &conj, 0);
        // erf(-z) = -erf(z), and conjugating z conjugates the result. Exact equality is asked for,
        // not closeness, so the mirrored points must go through the same arithmetic and differ
        // only in sign flips.
        EXPECT_EQ(eNeg.re, -e.re);
        EXPECT_EQ(eNeg.im, -e.im);
        EXPECT_EQ(eConj.re, e.re);
        EXPECT_EQ(eConj.im, -e.im);
    }
}

TEST(ArryMathFunc, ComplexErrorFunctionsOverAnArray) {
    Arry a;
    // Two elements with different signs of the real part, to show that each is computed on its
    // own: erfc(1) is below 1 and erfc(-1 + 0.5i) is near 1.95.
    MakeComplexArryMath(a, {{1, 0}, {-1, 0.5}});
    ArryMathFunc(a, kMathErfc);
    EXPECT_NEAR(a.At1D<ArryComplex>(0).re, 0.15729920705028513, 1e-12);
    EXPECT_NEAR(a.At1D<ArryComplex>(1).re, 1.9507097283189572, 1e-9);
    EXPECT_NEAR(a.At1D<ArryComplex>(1).im, -0.18797346722338331, 1e-9);
}

} // namespace
