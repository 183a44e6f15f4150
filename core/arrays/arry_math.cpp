// ArryMathFunc: one typed loop per function code and element type, chosen once per
// call; every element is replaced by the function of its own value.
#include "core/arrays/arry_math.h"

#include "core/arrays/arry_walk.h"

#include <cmath>
#include <complex>

namespace {

using Cplx = std::complex<double>;

inline Cplx ToStd(const ArryComplex& z) {
    return Cplx(z.re, z.im);
}
inline ArryComplex FromStd(const Cplx& z) {
    return ArryComplex{z.real(), z.imag()};
}

// Replaces every element x of the view (of representation T) by f(x).
// Contiguous rows run as an indexed loop, which the compiler vectorises where the
// function allows (square roots, sign changes, roundings).
template <class T, class F> void ForEach(const ArryStrided& view, F&& f) {
    ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
        if (step == int64_t(sizeof(T))) {
            T* x = reinterpret_cast<T*>(p);
            for (int32_t i = 0; i < n; ++i)
                x[i] = f(x[i]);
            return;
        }
        for (int32_t i = 0; i < n; ++i, p += step) {
            T* e = reinterpret_cast<T*>(p);
            *e = f(*e);
        }
    });
}

// A real function: float and double elements call f with their own type (so float
// arrays use the single-precision functions); integers go through double and are
// truncated back (NaN and out of range: -2147483648, 8-bit: its low byte 0).
template <class T, class F> void ApplyReal(const ArryStrided& view, F&& f) {
    if constexpr (kArryIsInteger<T>) {
        ForEach<T>(view, [&](T x) { return ArryConvert<T>(double(f(double(x)))); });
    } else {
        ForEach<T>(view, [&](T x) { return T(f(x)); });
    }
}

// The functions whose integer, float and double forms all follow the real function.
template <class T> bool ApplyCommonReal(const ArryStrided& v, int32_t code) {
    switch (code) {
    case kMathSqrt:
        ApplyReal<T>(v, [](auto x) { return std::sqrt(x); });
        return true;
    case kMathLn:
        ApplyReal<T>(v, [](auto x) { return std::log(x); });
        return true;
    case kMathLog10:
        ApplyReal<T>(v, [](auto x) { return std::log10(x); });
        return true;
    case kMathExp:
        ApplyReal<T>(v, [](auto x) { return std::exp(x); });
        return true;
    case kMathSin:
        ApplyReal<T>(v, [](auto x) { return std::sin(x); });
        return true;
    case kMathCos:
        ApplyReal<T>(v, [](auto x) { return std::cos(x); });
        return true;
    case kMathTan:
        ApplyReal<T>(v, [](auto x) { return std::tan(x); });
        return true;
    case kMathAsin:
        ApplyReal<T>(v, [](auto x) { return std::asin(x); });
        return true;
    case kMathAcos:
        ApplyReal<T>(v, [](auto x) { return std::acos(x); });
        return true;
    case kMathAtan:
        ApplyReal<T>(v, [](auto x) { return std::atan(x); });
        return true;
    case kMathErf:
        ApplyReal<T>(v, [](auto x) { return std::erf(x); });
        return true;
    case kMathErfc:
        ApplyReal<T>(v, [](auto x) { return std::erfc(x); });
        return true;
    default:
        return false;
    }
}

template <class T> void IntegerFunc(const ArryStrided& v, int32_t code) {
    // Absolute value, negation and square in the element's width: computed on
    // unsigned 32 bits (wrapping is defined there) and stored as the low bits.
    switch (code) {
    case kMathAbs:
        ForEach<T>(v, [](T x) { return x < 0 ? T(int32_t(0u - uint32_t(int32_t(x)))) : x; });
        return;
    case kMathNegate:
        ForEach<T>(v, [](T x) { return T(int32_t(0u - uint32_t(int32_t(x)))); });
        return;
    case kMathRecip:
        // 1 / 0 would trap on Linux; it gives the engine's value of an undefined
        // integer result instead.
        ForEach<T>(v, [](T x) { return T(ArryIntDiv(1, int32_t(x))); });
        return;
    case kMathSquare:
        ForEach<T>(v, [](T x) {
            const uint32_t u = uint32_t(int32_t(x));
            return T(int32_t(u * u));
        });
        return;
    default:
        ApplyCommonReal<T>(v, code); // rounding and the complex-only codes: unchanged
    }
}

template <class T> void FloatFunc(const ArryStrided& v, int32_t code) {
    switch (code) {
    case kMathAbs:
        ForEach<T>(v, [](T x) { return x < 0 ? T(-x) : x; }); // NaN and -0.0 stay
        return;
    case kMathNegate:
        ForEach<T>(v, [](T x) { return T(-x); }); // flips the sign bit, of 0 and NaN too
        return;
    case kMathRound:
        ForEach<T>(v, [](T x) { return T(std::floor(double(x) + 0.5)); });
        return;
    case kMathFloor:
        ForEach<T>(v, [](T x) { return std::floor(x); });
        return;
    case kMathCeil:
        ForEach<T>(v, [](T x) { return std::ceil(x); });
        return;
    case kMathRecip:
        ForEach<T>(v, [](T x) { return T(1) / x; });
        return;
    case kMathSquare:
        ForEach<T>(v, [](T x) { return x * x; });
        return;
    default:
        ApplyCommonReal<T>(v, code);
    }
}

void ComplexFunc(const ArryStrided& v, int32_t code) {
    using C = ArryComplex;
    auto viaStd = [&](auto f) { ForEach<C>(v, [&](C z) { return FromStd(f(ToStd(z))); }); };
    switch (code) {
    case kMathAbs:
        ForEach<C>(v, [](C z) { return C{std::sqrt(z.re * z.re + z.im * z.im), 0.0}; });
        return;
    case kMathNegate:
        ForEach<C>(v, [](C z) { return C{-z.re, -z.im}; });
        return;
    case kMathRecip:
        ForEach<C>(v, [](C z) {
            const double d = z.re * z.re + z.im * z.im;
            return C{z.re / d, -z.im / d};
        });
        return;
    case kMathSquare:
        ForEach<C>(v, [](C z) { return C{z.re * z.re - z.im * z.im, 2 * z.re * z.im}; });
        return;
    case kMathSqrt:
        viaStd([](Cplx z) { return std::sqrt(z); });
        return;
    case kMathLn:
        ForEach<C>(v, [](C z) {
            return C{std::log(std::hypot(z.re, z.im)), std::atan2(z.im, z.re)};
        });
        return;
    case kMathLog10:
        ForEach<C>(v, [](C z) {
            constexpr double kLog10E = 0.4342944819032518;
            return C{std::log(std::hypot(z.re, z.im)) * kLog10E, std::atan2(z.im, z.re) * kLog10E};
        });
        return;
    case kMathExp:
        viaStd([](Cplx z) { return std::exp(z); });
        return;
    case kMathSin:
        viaStd([](Cplx z) { return std::sin(z); });
        return;
    case kMathCos:
        viaStd([](Cplx z) { return std::cos(z); });
        return;
    case kMathTan:
        viaStd([](Cplx z) { return std::tan(z); });
        return;
    case kMathAsin:
        viaStd([](Cplx z) { return std::asin(z); });
        return;
    case kMathAcos:
        viaStd([](Cplx z) { return std::acos(z); });
        return;
    case kMathAtan:
        viaStd([](Cplx z) { return std::atan(z); });
        return;
    case kMathConj:
        ForEach<C>(v, [](C z) { return C{z.re, -z.im}; });
        return;
    case kMathToPolar:
        ForEach<C>(v, [](C z) {
            const double n = z.re * z.re + z.im * z.im;
            return C{std::sqrt(n), n == 0 ? 0.0 : std::atan2(z.im, z.re)};
        });
        return;
    case kMathFromPolar:
        ForEach<C>(v, [](C z) { return C{z.re * std::cos(z.im), z.re * std::sin(z.im)}; });
        return;
    case kMathNorm:
        ForEach<C>(v, [](C z) { return C{z.re * z.re + z.im * z.im, 0.0}; });
        return;
    case kMathMulI:
        ForEach<C>(v, [](C z) { return C{-z.im, z.re}; });
        return;
    case kMathErf:
    case kMathErfc: {
        const int32_t mode = code == kMathErf ? 0 : 1;
        ForEach<C>(v, [mode](C z) {
            C r;
            ComplexErf(&r, &z, mode);
            return r;
        });
        return;
    }
    default:
        return; // rounding, floor, ceiling: unchanged
    }
}

} // namespace

void ArryMathFunc(Arry& array, int32_t code) {
    if (code < 0 || code >= kMathFuncCount) return;
    if (!ArryValidType(array.Type()) || !array.Descriptors() || !array.Data()) return;
    if (array.NumDims() < 1) return;
    const ArryStrided view(array);
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (kArryIsComplex<T>) {
            ComplexFunc(view, code);
        } else if constexpr (kArryIsInteger<T>) {
            IntegerFunc<T>(view, code);
        } else {
            FloatFunc<T>(view, code);
        }
    });
}
