// Element types of the typed array, their C++ representations, the conversions
// between them, and the helpers that pick a typed loop once per call: a switch on
// the type code (or on two codes) calls a generic lambda with a tag of the type.
#pragma once

#include "core/errors/any_error.h"

#include <cstdint>
#include <type_traits>

// Element type codes. 1 and 2 compute identically, and so do 4 and 5; they differ
// only in how the array prints (see kArryPrintFormat).
enum : int32_t {
    kArryInt8 = 0,
    kArryInt32 = 1,
    kArryLong = 2,
    kArryFloat = 3,
    kArryDouble = 4,
    kArryLongDouble = 5,
    kArryComplex = 6,
    kArryTypeCount = 7,
};

// A complex element: real part first.
struct ArryComplex {
    double re;
    double im;
};
static_assert(sizeof(ArryComplex) == 16, "complex element is two doubles");

// Bytes per element, indexed by type code: every size computation uses this table.
extern const int32_t kArryElemSize[kArryTypeCount];
// printf format of one element, indexed by type code (used by the print operation).
extern const char* const kArryPrintFormat[kArryTypeCount];

inline bool ArryValidType(int32_t type) {
    return type >= 0 && type < kArryTypeCount;
}

// Throws ArryError 8 (value = type) unless `type` is an element type code.
inline void ArryCheckType(int32_t type) {
    if (!ArryValidType(type)) throw ArryError(ArryError::kBadType, type);
}

template <class T> struct ArryTag { using type = T; };

// The representation of each type code: codes 1, 2 are int32_t, 4, 5 double.
template <class T> constexpr bool kArryIsInteger = false;
template <> inline constexpr bool kArryIsInteger<int8_t> = true;
template <> inline constexpr bool kArryIsInteger<int32_t> = true;
template <class T> constexpr bool kArryIsComplex = false;
template <> inline constexpr bool kArryIsComplex<ArryComplex> = true;

// Calls f(ArryTag<T>{}) with the representation T of `type`: int8_t, int32_t,
// float, double or ArryComplex. ArryError 8 (value = type) for another code. Use it
// once per call to select a typed loop, never per element.
template <class F> decltype(auto) ArryDispatch(int32_t type, F&& f) {
    switch (type) {
    case kArryInt8:
        return f(ArryTag<int8_t>{});
    case kArryInt32:
    case kArryLong:
        return f(ArryTag<int32_t>{});
    case kArryFloat:
        return f(ArryTag<float>{});
    case kArryDouble:
    case kArryLongDouble:
        return f(ArryTag<double>{});
    case kArryComplex:
        return f(ArryTag<ArryComplex>{});
    default:
        throw ArryError(ArryError::kBadType, type);
    }
}

// Two-type dispatch: f(ArryTag<T1>{}, ArryTag<T2>{}).
template <class F> decltype(auto) ArryDispatch2(int32_t type1, int32_t type2, F&& f) {
    return ArryDispatch(type1, [&](auto tag1) -> decltype(auto) {
        return ArryDispatch(type2, [&](auto tag2) -> decltype(auto) { return f(tag1, tag2); });
    });
}

// Truncation toward zero of a double to 32 bits; NaN and values outside the 32-bit
// range give -2147483648 (C++ leaves that conversion undefined, so it is spelled out).
inline int32_t ArryDoubleToInt32(double value) {
    return (value >= -2147483648.0 && value < 2147483648.0) ? static_cast<int32_t>(value)
                                                            : INT32_MIN;
}

// Element conversion between representations, used by every converting row loop
// (ArryConvertRow, the mixed-type arithmetic of ArryOp) and by the cursors:
//   target int8    <- int32: low byte; float/double: truncated to 32 bits, low byte
//   target int32   <- int8: sign-extended; float/double: truncated toward zero
//   target float   <- integers exact or rounded; double rounded
//   target double  <- every real type exactly
//   target complex <- value as real part, imaginary part 0
//   any real target <- complex: the real part, converted as above
// NaN and values outside the 32-bit range truncate to -2147483648 (8-bit: 0).
template <class To, class From> inline To ArryConvert(From value) {
    if constexpr (std::is_same_v<To, From>) {
        return value;
    } else if constexpr (kArryIsComplex<From>) {
        return ArryConvert<To>(value.re);
    } else if constexpr (kArryIsComplex<To>) {
        return ArryComplex{static_cast<double>(value), 0.0};
    } else if constexpr (std::is_same_v<To, int8_t>) {
        if constexpr (kArryIsInteger<From>) {
            return static_cast<int8_t>(value); // low byte (modular since C++20)
        } else {
            return static_cast<int8_t>(ArryDoubleToInt32(value));
        }
    } else if constexpr (std::is_same_v<To, int32_t>) {
        if constexpr (kArryIsInteger<From>) {
            return static_cast<int32_t>(value);
        } else {
            return ArryDoubleToInt32(value);
        }
    } else {
        return static_cast<To>(value); // float rounds, double exact
    }
}

// Integer division and remainder as the array engine defines them for data it
// cannot trust: truncation toward zero, and instead of a trap a divisor of 0 gives
// -2147483648 (the value every NaN or out-of-range quotient of the floating types
// converts to), INT_MIN / -1 wraps to -2147483648 like every other 32-bit overflow,
// and INT_MIN % -1 is 0.
inline int32_t ArryIntDiv(int32_t a, int32_t b) {
    if (b == 0) return INT32_MIN;
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}
inline int32_t ArryIntRem(int32_t a, int32_t b) {
    if (b == 0) return INT32_MIN;
    if (b == -1) return 0;
    return a % b;
}
