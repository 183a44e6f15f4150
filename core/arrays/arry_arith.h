// Element arithmetic of the in-place operation codes, one inline function per
// (code, representation), and the typed row loops built from them. The element-wise
// operation with an array operand and the in-place operation with a scalar share
// these codes: a scalar is a row operand of byte step 0.
#pragma once

#include "core/arrays/arry_dispatch.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// In-place operation codes (t = target element, o = operand element).
enum : int32_t {
    kArryAssign = 3,      // t = o
    kArryAdd = 4,         // t = t + o
    kArrySub = 5,         // t = t - o
    kArryMul = 6,         // t = t * o
    kArryDiv = 7,         // t = t / o
    kArryRevDiv = 20,     // t = o / t
    kArryLowerBound = 21, // t = o where o > t (NaN: t stays)
    kArryUpperBound = 22, // t = o where o < t (NaN: t stays)
    kArryRealPart = 24,   // t = re(o) of a complex operand
    kArryImagPart = 25,   // t = im(o) of a complex operand
    kArryRound = 29,      // 32-bit t = floor(o + 0.5) of a floating operand
    kArryRem = 30,        // t = t mod o (sign of t)
    kArryMagAtLeast = 33, // |t| raised to at least o, sign kept (NaN stays)
    kArryMagAtMost = 34,  // |t| lowered to at most o, sign kept (NaN stays)
};

// Complex division by Smith's method: a NaN divisor part gives NaN, a zero
// divisor divides both parts by 0 (IEEE infinities or NaN), a vanishing
// denominator gives NaN.
inline ArryComplex ArryComplexDiv(ArryComplex x, ArryComplex y) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double a = x.re, b = x.im, c = y.re, d = y.im;
    if (std::isnan(c) || std::isnan(d)) return {nan, nan};
    if (std::fabs(c) > std::fabs(d)) {
        const double r = d / c;
        const double den = r * d + c;
        if (std::isnan(den) || den == 0) return {nan, nan};
        return {(a + b * r) / den, (b - a * r) / den};
    }
    if (d == 0) return {a / c, b / c};
    const double r = c / d;
    const double den = r * c + d;
    if (std::isnan(den) || den == 0) return {nan, nan};
    return {(a * r + b) / den, (b * r - a) / den};
}

inline double ArryNorm2(ArryComplex v) {
    return v.re * v.re + v.im * v.im;
}

// t op= o for operand and target of one representation. 8-bit elements compute in
// 32 bits on the sign-extended values and keep the low byte; 32-bit ones wrap;
// integer division goes through ArryIntDiv/ArryIntRem. Codes without an effect for
// the representation leave t as it is.
template <int32_t Code, class T> inline void ArryElemOp(T& t, T o) {
    if constexpr (Code == kArryAssign) {
        t = o;
    } else if constexpr (kArryIsComplex<T>) {
        if constexpr (Code == kArryAdd) {
            t.re += o.re;
            t.im += o.im;
        } else if constexpr (Code == kArrySub) {
            t.re -= o.re;
            t.im -= o.im;
        } else if constexpr (Code == kArryMul) {
            const double re = t.re * o.re - t.im * o.im;
            t.im = t.re * o.im + t.im * o.re;
            t.re = re;
        } else if constexpr (Code == kArryDiv) {
            t = ArryComplexDiv(t, o);
        } else if constexpr (Code == kArryRevDiv) {
            t = ArryComplexDiv(o, t);
        } else if constexpr (Code == kArryLowerBound) {
            if (ArryNorm2(o) > ArryNorm2(t)) t = o;
        } else if constexpr (Code == kArryUpperBound) {
            if (ArryNorm2(t) > ArryNorm2(o)) t = o;
        } else if constexpr (Code == kArryRem) {
            t.re = std::fmod(t.re, o.re);
            t.im = std::fmod(t.im, o.im);
        }
    } else if constexpr (kArryIsInteger<T>) {
        // Sign-extended into 32 (or 64) bits; results wrap to T without UB.
        const int32_t a = t, b = o;
        const uint32_t ua = uint32_t(a), ub = uint32_t(b);
        if constexpr (Code == kArryAdd) {
            t = T(int32_t(ua + ub));
        } else if constexpr (Code == kArrySub) {
            t = T(int32_t(ua - ub));
        } else if constexpr (Code == kArryMul) {
            t = T(int32_t(ua * ub));
        } else if constexpr (Code == kArryDiv) {
            t = T(ArryIntDiv(a, b));
        } else if constexpr (Code == kArryRevDiv) {
            t = T(ArryIntDiv(b, a));
        } else if constexpr (Code == kArryLowerBound) {
            if (b > a) t = o;
        } else if constexpr (Code == kArryUpperBound) {
            if (b < a) t = o;
        } else if constexpr (Code == kArryRem) {
            t = T(ArryIntRem(a, b));
        } else if constexpr (Code == kArryMagAtLeast) {
            if (a >= 0) {
                if (a < b) t = o;
            } else if (-int64_t(a) < b) {
                t = T(int32_t(0u - ub));
            }
        } else if constexpr (Code == kArryMagAtMost) {
            if (a >= 0) {
                if (a > b) t = o;
            } else if (-int64_t(a) > b) {
                t = T(int32_t(0u - ub));
            }
        }
    } else {
        if constexpr (Code == kArryAdd) {
            t = t + o;
        } else if constexpr (Code == kArrySub) {
            t = t - o;
        } else if constexpr (Code == kArryMul) {
            t = t * o;
        } else if constexpr (Code == kArryDiv) {
            t = t / o;
        } else if constexpr (Code == kArryRevDiv) {
            t = o / t;
        } else if constexpr (Code == kArryLowerBound) {
            if (o > t) t = o;
        } else if constexpr (Code == kArryUpperBound) {
            if (o < t) t = o;
        } else if constexpr (Code == kArryRem) {
            t = std::fmod(t, o); // float overload: single precision
        } else if constexpr (Code == kArryMagAtLeast) {
            if (t >= 0) {
                if (t < o) t = o;
            } else if (t < 0 && -t < o) {
                t = -o;
            }
        } else if constexpr (Code == kArryMagAtMost) {
            if (t >= 0) {
                if (t > o) t = o;
            } else if (t < 0 && -t > o) {
                t = -o;
            }
        }
    }
}

// A complex target with a real operand: sums and differences change the real part,
// products and quotients scale both parts, reverse division takes o + 0i; the
// bounds, the remainder and the magnitude limits leave t unchanged.
template <int32_t Code> inline void ArryElemOp(ArryComplex& t, double o) {
    if constexpr (Code == kArryAssign) {
        t = ArryComplex{o, 0.0};
    } else if constexpr (Code == kArryAdd) {
        t.re += o;
    } else if constexpr (Code == kArrySub) {
        t.re -= o;
    } else if constexpr (Code == kArryMul) {
        t.re *= o;
        t.im *= o;
    } else if constexpr (Code == kArryDiv) {
        t.re /= o;
        t.im /= o;
    } else if constexpr (Code == kArryRevDiv) {
        t = ArryComplexDiv(ArryComplex{o, 0.0}, t);
    }
}

// True when code `Code` changes a target of representation T with operand O.
template <int32_t Code, class T, class O> constexpr bool ArryOpHasEffect() {
    if constexpr (kArryIsComplex<T> && !kArryIsComplex<O>) {
        return Code == kArryAssign || Code == kArryAdd || Code == kArrySub || Code == kArryMul ||
               Code == kArryDiv || Code == kArryRevDiv;
    } else if constexpr (kArryIsComplex<T>) {
        return Code != kArryMagAtLeast && Code != kArryMagAtMost;
    } else {
        return true;
    }
}

// A row loop: count elements, byte steps of target and operand (operand step 0 for
// a scalar). The operand's elements are already of the representation O.
using ArryRowFn = void (*)(char* t, int64_t tStep, const char* o, int64_t oStep, int32_t count);

template <int32_t Code, class T, class O>
void ArryOpRow(char* t, int64_t tStep, const char* o, int64_t oStep, int32_t count) {
    if (tStep == int64_t(sizeof(T)) && oStep == int64_t(sizeof(O))) {
        T* tp = reinterpret_cast<T*>(t);
        const O* op = reinterpret_cast<const O*>(o);
        for (int32_t i = 0; i < count; ++i)
            ArryElemOp<Code>(tp[i], op[i]);
    } else if (tStep == int64_t(sizeof(T)) && oStep == 0) {
        T* tp = reinterpret_cast<T*>(t);
        const O v = *reinterpret_cast<const O*>(o);
        for (int32_t i = 0; i < count; ++i)
            ArryElemOp<Code>(tp[i], v);
    } else {
        for (int32_t i = 0; i < count; ++i, t += tStep, o += oStep) {
            ArryElemOp<Code>(*reinterpret_cast<T*>(t), *reinterpret_cast<const O*>(o));
        }
    }
}

// Elements converted at a time into a buffer on the stack where the operands of an
// operation differ in representation.
constexpr int32_t kArryConvertChunk = 256;

// Converting copy t = convert(o); a block move when both rows are contiguous and
// of one representation.
template <class T, class O>
void ArryConvertRow(char* t, int64_t tStep, const char* o, int64_t oStep, int32_t count) {
    if (tStep == int64_t(sizeof(T)) && oStep == int64_t(sizeof(O))) {
        if constexpr (std::is_same_v<T, O>) {
            std::memmove(t, o, size_t(count) * sizeof(T));
        } else {
            T* tp = reinterpret_cast<T*>(t);
            const O* op = reinterpret_cast<const O*>(o);
            for (int32_t i = 0; i < count; ++i)
                tp[i] = ArryConvert<T>(op[i]);
        }
    } else {
        for (int32_t i = 0; i < count; ++i, t += tStep, o += oStep) {
            *reinterpret_cast<T*>(t) = ArryConvert<T>(*reinterpret_cast<const O*>(o));
        }
    }
}

// The row loop of `code` for target T and operand O (O is T, or double for a
// complex target with a real operand); null for codes without an effect. The
// assignment is ArryConvertRow. Choose it once per call.
template <class T, class O> ArryRowFn ArrySelectOpRow(int32_t code) {
    auto pick = [](auto codeTag) -> ArryRowFn {
        constexpr int32_t c = decltype(codeTag)::value;
        if constexpr (ArryOpHasEffect<c, T, O>()) {
            return &ArryOpRow<c, T, O>;
        } else {
            return nullptr;
        }
    };
    switch (code) {
    case kArryAssign:
        if constexpr (std::is_same_v<T, O>) {
            return &ArryConvertRow<T, O>;
        } else {
            return pick(std::integral_constant<int32_t, kArryAssign>{});
        }
    case kArryAdd:
        return pick(std::integral_constant<int32_t, kArryAdd>{});
    case kArrySub:
        return pick(std::integral_constant<int32_t, kArrySub>{});
    case kArryMul:
        return pick(std::integral_constant<int32_t, kArryMul>{});
    case kArryDiv:
        return pick(std::integral_constant<int32_t, kArryDiv>{});
    case kArryRevDiv:
        return pick(std::integral_constant<int32_t, kArryRevDiv>{});
    case kArryLowerBound:
        return pick(std::integral_constant<int32_t, kArryLowerBound>{});
    case kArryUpperBound:
        return pick(std::integral_constant<int32_t, kArryUpperBound>{});
    case kArryRem:
        return pick(std::integral_constant<int32_t, kArryRem>{});
    case kArryMagAtLeast:
        return pick(std::integral_constant<int32_t, kArryMagAtLeast>{});
    case kArryMagAtMost:
        return pick(std::integral_constant<int32_t, kArryMagAtMost>{});
    default:
        return nullptr;
    }
}
