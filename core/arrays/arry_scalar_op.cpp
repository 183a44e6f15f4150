// The entry of the in-place scalar operation: the code switch, and the codes that
// change each element by itself (fills, ramps, arithmetic, clamps, logarithms,
// reciprocals, callbacks); plus Arry::Zero, Arry::Ramp and ArryConvertScalar.
#include "core/arrays/arry_scalar_op.h"

#include "core/arrays/arry_scalar_p.h"
#include "core/arrays/arry_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Multiplying a natural logarithm by this factor gives the base-10 one, because log10(z) = ln(z) ·
// log10(e). PrincipalLog applies it to both parts of a complex result.
constexpr double kLog10E = 0.4342944819032518;

bool RaisesOnBadType(int32_t code) {
    switch (code) {
    case kArryRampDouble:
    case kArryMin:
    case kArryMax:
    case kArryMinAbove:
    case kArryMaxBelow:
    case kArryMinMag:
    case kArryMaxMag:
        return true;
    default:
        return false;
    }
}

// --- Element functions of the codes that arry_arith.h does not cover ----------------

ArryComplex PrincipalLog(const ArryComplex& x, double factor) {
    // The real part is ln|z|, the imaginary part the angle of z, so -1 gives 0 + πi when the
    // factor is 1. A zero element gives a real part of minus infinity.
    return {std::log(std::hypot(x.re, x.im)) * factor, std::atan2(x.im, x.re) * factor};
}

// Code is a template parameter, so the choice of operation costs nothing per element. A pair of
// code and type without a branch, such as kArryMulI on a real type, leaves x as it is.
template <int32_t Code, class T> inline void OwnElemOp(T& x, const T& s) {
    if constexpr (Code == kArryRevSub) {
        if constexpr (kArryIsComplex<T>) {
            x = ArryComplex{s.re - x.re, s.im - x.im};
        } else if constexpr (kArryIsInteger<T>) {
            // The subtraction runs on unsigned values because signed overflow is undefined in C++;
            // the outer cast then keeps the low bits. With 8-bit elements, s = -128 and x = 1 give
            // -129, stored as 127.
            x = T(int32_t(uint32_t(int32_t(s)) - uint32_t(int32_t(x))));
        } else {
            x = s - x;
        }
    } else if constexpr (Code == kArryLog10Subst || Code == kArryLnSubst) {
        constexpr bool decimal = Code == kArryLog10Subst;
        if constexpr (kArryIsComplex<T>) {
            // The substitute s plays no part for complex elements, not even for zero.
            x = PrincipalLog(x, decimal ? kLog10E : 1.0);
        } else if constexpr (kArryIsInteger<T>) {
            if (x > 0) {
                const double v = decimal ? std::log10(double(x)) : std::log(double(x));
                x = T(ArryDoubleToInt32(v));
            } else {
                x = s;
            }
        } else {
            // float overloads: single precision for type 3; NaN stays NaN.
            if (std::isnan(x)) return;
            // NaN has to be out of the way by now, since x > 0 is false for it and it would be
            // replaced by s. Both zeros and minus infinity do take s.
            x = x > 0 ? (decimal ? std::log10(x) : std::log(x)) : s;
        }
    } else if constexpr (Code == kArryRecipSubst) {
        if constexpr (kArryIsComplex<T>) {
            x = (x.re == 0 && x.im == 0) ? s : ArryComplexDiv(ArryComplex{1.0, 0.0}, x);
        } else if constexpr (kArryIsInteger<T>) {
            // Integer division leaves few non-zero results: 1 and -1 map to themselves, while 5
            // gives 0.
            x = x != 0 ? T(ArryIntDiv(1, int32_t(x))) : s;
        } else {
            // Negative zero also compares equal to 0, so it takes s instead of becoming minus
            // infinity.
            x = x == 0 ? s : T(1) / x; // NaN counts as non-zero
        }
    } else if constexpr (Code == kArryMulI) {
        if constexpr (kArryIsComplex<T>) {
            // (re + i·im) · i · r is -im·r + i·re·r, so 3 + 4i with r = 2 becomes -8 + 6i. The
            // imaginary part of s is ignored.
            const double r = s.re;
            const double re = x.re, im = x.im;
            if (r == 1) {
                x = ArryComplex{-im, re};
            } else if (r == -1) {
                x = ArryComplex{im, -re};
            } else {
                x = ArryComplex{-im * r, re * r};
            }
        }
    }
}

// Has the ArryRowFn signature so that RunRows can pass it on; the operand step goes unused because
// one scalar serves the whole row.
template <int32_t Code, class T>
void OwnRow(char* p, int64_t step, const char* o, int64_t /*oStep*/, int32_t count) {
    const T s = *reinterpret_cast<const T*>(o);
    // Adjacent elements get a plain indexed loop, which compilers can vectorize; other steps,
    // negative ones included, advance by bytes below.
    if (step == int64_t(sizeof(T))) {
        T* tp = reinterpret_cast<T*>(p);
        for (int32_t i = 0; i < count; ++i)
            OwnElemOp<Code>(tp[i], s);
        return;
    }
    for (int32_t i = 0; i < count; ++i, p += step)
        OwnElemOp<Code>(*reinterpret_cast<T*>(p), s);
}

template <class T>
void FillRow(char* p, int64_t step, const char* o, int64_t /*oStep*/, int32_t count) {
    const T s = *reinterpret_cast<const T*>(o);
    if (step == int64_t(sizeof(T))) {
        std::fill_n(reinterpret_cast<T*>(p), count, s);
        return;
    }
    for (int32_t i = 0; i < count; ++i, p += step)
        *reinterpret_cast<T*>(p) = s;
}

// Element number i of the ramp in the element type (code 0).
template <class T> inline T RampElem(uint64_t i, const T& s, const T& q) {
    if constexpr (kArryIsComplex<T>) {
        const double k = double(i);
        return ArryComplex{k * q.re + s.re, k * q.im + s.im};
    } else if constexpr (std::is_same_v<T, int8_t>) {
        // Wraps modulo 256: start 120 and step 10 give 130 for i = 1, stored as -126. Cutting i to
        // 32 bits cannot change the low byte.
        return T(int32_t(uint32_t(int32_t(s)) + uint32_t(i) * uint32_t(int32_t(q))));
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return ArryDoubleToInt32(double(i) * double(q) + double(s));
    } else if constexpr (std::is_same_v<T, float>) {
        return float(double(i) * double(q) + double(s));
    } else {
        // Computing each value from its index, not from the previous element, keeps rounding
        // errors from adding up along the ramp.
        return double(i) * q + s;
    }
}

// The counter i lives outside the walk's callback, so the ramp runs on across rows instead of
// restarting. Start and step are copied before the first write, so they may lie inside the array.
// s must point to a value; a null q means step 0, which fills with the start value.
template <class T>
void Ramp(const ArryStrided& view, bool fromDoubles, const void* s, const void* q) {
    uint64_t i = 0;
    if (fromDoubles) {
        const double start = *static_cast<const double*>(s);
        const double step = q ? *static_cast<const double*>(q) : 0.0;
        ArryWalk(view, [&](char* p, int64_t st, int32_t n) {
            // The sum is formed in double and converted only at the end, so a fractional step
            // works on integer arrays: start 0 and step 0.5 give 0, 0, 1, 1.
            for (int32_t k = 0; k < n; ++k, p += st, ++i)
                *reinterpret_cast<T*>(p) = ArryConvert<T>(double(i) * step + start);
        });
        return;
    }
    const T start = *static_cast<const T*>(s);
    T step{};
    if (q) step = *static_cast<const T*>(q);
    ArryWalk(view, [&](char* p, int64_t st, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += st, ++i)
            *reinterpret_cast<T*>(p) = RampElem(i, start, step);
    });
}

// The operand step of 0 makes a row function written for array operands read the same scalar for
// every element.
void RunRows(const ArryStrided& view, ArryRowFn rowFn, const void* operand) {
    const char* o = static_cast<const char*>(operand);
    ArryWalk(view, [&](char* p, int64_t st, int32_t n) { rowFn(p, st, o, 0, n); });
}

template <class T>
void ElementWise(const ArryStrided& view, int32_t code, void* scalar, void* data) {
    // These codes come before the copy of the scalar because it is not necessarily an element
    // here: the double ramp reads doubles, and for callbacks the pointer itself is the function's
    // address.
    switch (code) {
    case kArryRampElem:
        Ramp<T>(view, false, scalar, data);
        return;
    case kArryRampDouble:
        Ramp<T>(view, true, scalar, data);
        return;
    case kArryCallElem: {
        const auto f = reinterpret_cast<ArryElemFunc>(scalar);
        if (!f) return;
        ArryWalk(view, [f](char* p, int64_t st, int32_t n) {
            for (int32_t k = 0; k < n; ++k, p += st)
                f(p);
        });
        return;
    }
    case kArryCallElemCtx: {
        const auto f = reinterpret_cast<ArryElemCtxFunc>(scalar);
        if (!f) return;
        ArryWalk(view, [f, data](char* p, int64_t st, int32_t n) {
            for (int32_t k = 0; k < n; ++k, p += st)
                f(p, data);
        });
        return;
    }
    default:
        break;
    }
    if (!scalar) return;
    // A private copy: the scalar may live inside the array being changed.
    T s;
    std::memcpy(&s, scalar, sizeof(T));
    switch (code) {
    case kArryAssign:
        RunRows(view, &FillRow<T>, &s);
        return;
    case kArryRevSub:
        RunRows(view, &OwnRow<kArryRevSub, T>, &s);
        return;
    case kArryLog10Subst:
        RunRows(view, &OwnRow<kArryLog10Subst, T>, &s);
        return;
    case kArryLnSubst:
        RunRows(view, &OwnRow<kArryLnSubst, T>, &s);
        return;
    case kArryRecipSubst:
        RunRows(view, &OwnRow<kArryRecipSubst, T>, &s);
        return;
    case kArryMulI:
        if constexpr (kArryIsComplex<T>) RunRows(view, &OwnRow<kArryMulI, T>, &s);
        return;
    default:
        break;
    }
    if constexpr (kArryIsComplex<T>) {
        // A real scalar (imaginary part exactly 0) adds to the real parts and scales
        // both parts without cross terms.
        const bool realScalar =
            code == kArryAdd || code == kArrySub || code == kArryMul || code == kArryDiv;
        // Cross terms would spoil infinities: for an infinite real part, inf · 0 would put NaN
        // into the imaginary part of a product.
        if (realScalar && s.im == 0) {
            if (ArryRowFn rowFn = ArrySelectOpRow<ArryComplex, double>(code))
                RunRows(view, rowFn, &s.re);
            return;
        }
    }
    // A code without a row function yields null here and leaves the array unchanged.
    if (ArryRowFn rowFn = ArrySelectOpRow<T, T>(code)) RunRows(view, rowFn, &s);
}

} // namespace

// The type is checked before emptiness, so a listed code raises on a bad type even for an array
// without elements. Codes with their own reading of the scalar branch off first; the rest reach
// ElementWise.
void ArryScalarOp(Arry& array, int32_t code, void* scalar, void* data) {
    const int32_t type = array.Type();
    if (!ArryValidType(type)) {
        if (RaisesOnBadType(code)) throw ArryError(ArryError::kBadType, &array, type);
        return;
    }
    if (!ArryHasElements(array)) return;
    switch (code) {
    case kArryPrint:
        ArryScalarPrint(array, static_cast<const char*>(scalar));
        return;
    case kArrySum:
    case kArryProduct:
    case kArryMin:
    case kArryMax:
    case kArryMinAbove:
    case kArryMaxBelow:
    case kArryMinIndex:
    case kArryMaxIndex:
    case kArryMinMag:
    case kArryMaxMag:
        if (scalar) ArryScalarReduce(array, code, scalar, data);
        return;
    case kArryRawRead:
    case kArryRawWrite:
        if (scalar) ArryScalarRawTransfer(array, code == kArryRawWrite, scalar, data);
        return;
    case kArryReverse:
        // The pointer carries the dimension number itself, so null is a valid argument meaning
        // dimension 0.
        ArryScalarReverse(array, int32_t(reinterpret_cast<intptr_t>(scalar)));
        return;
    default:
        break;
    }
    // The range includes the unused codes between the families; 1015, for example, gets through
    // and ArryScalarConditional drops it because its condition number 15 is not below 14.
    if (code >= kArryReplaceIf && code < kArryConditionalEnd) {
        if (scalar) ArryScalarConditional(array, code, scalar);
        return;
    }
    const ArryStrided view(array);
    ArryDispatch(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        ElementWise<T>(view, code, scalar, data);
    });
}

void Arry::Zero() {
    // ElementWise copies sizeof(T) bytes from here, so the buffer must hold even a complex
    // element.
    alignas(16) char zero[sizeof(ArryComplex)] = {};
    ArryScalarOp(*this, kArryAssign, zero, nullptr);
}

void Arry::Ramp(double start, double end) {
    const int32_t n = Count();
    // n elements span n - 1 steps: five from 0 to 1 use 0.25, and the last lands on 4 · 0.25 = 1.
    // Fewer than two would divide by zero or less.
    double step = n < 2 ? 0.0 : (end - start) / double(n - 1);
    ArryScalarOp(*this, kArryRampDouble, &start, &step);
}

void* ArryConvertScalar(const void* source, int32_t sourceType, void* target, int32_t targetType) {
    if (!ArryValidType(targetType)) return target;
    auto convert = [&](auto sourceTag) {
        using S = typename decltype(sourceTag)::type;
        S value;
        std::memcpy(&value, source, sizeof(S));
        ArryDispatch(targetType, [&](auto targetTag) {
            using D = typename decltype(targetTag)::type;
            // The result is complete before the target is written, so source and target may
            // overlap; memcpy also frees both from alignment demands.
            const D out = ArryConvert<D>(value);
            std::memcpy(target, &out, sizeof(D));
        });
    };
    if (ArryValidType(sourceType)) {
        ArryDispatch(sourceType, convert);
    } else {
        convert(ArryTag<float>{});
    }
    return target;
}
