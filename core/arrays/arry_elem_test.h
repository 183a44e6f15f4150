// The element tests of the index lists and the 0-or-1 builders (codes 1000 to
// 1013): one compile-time test per (code, element representation). They differ
// from the conditions of the in-place replace and search family on purpose: here
// a NaN is neither zero nor non-zero, never negative or not negative, and never
// above or below the minimum or maximum.
#pragma once

#include "core/arrays/arry_arith.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

enum : int32_t {
    kArryElemIsNaN = 1000,
    kArryElemNotNaN = 1001,
    kArryElemIsInf = 1002,
    kArryElemNotInf = 1003,
    kArryElemNotFinite = 1004,
    kArryElemFinite = 1005,
    kArryElemZero = 1006,
    kArryElemNonZero = 1007,
    kArryElemNotNegative = 1008,
    kArryElemNegative = 1009,
    kArryElemIsMin = 1010,
    kArryElemAboveMin = 1011,
    kArryElemIsMax = 1012,
    kArryElemBelowMax = 1013,
    kArryElemTestFirst = kArryElemIsNaN,
    kArryElemTestLast = kArryElemBelowMax,
};

inline bool ArryIsElemTest(int32_t code) {
    return code >= kArryElemTestFirst && code <= kArryElemTestLast;
}

// The reference of codes 1010 to 1013: the extreme element, for complex elements
// its squared magnitude.
template <class T> using ArryElemRef = std::conditional_t<kArryIsComplex<T>, double, T>;

// True when x passes test Code (1000 .. 1013); m is the reference of 1010 to 1013.
// Integer comparisons are signed; complex 1010 to 1013 compare squared magnitudes.
template <int32_t Code, class T> inline bool ArryElemTest(const T& x, ArryElemRef<T> m) {
    if constexpr (kArryIsComplex<T>) {
        const bool nan = std::isnan(x.re) || std::isnan(x.im);
        const bool bothZero = x.re == 0 && x.im == 0;
        if constexpr (Code == kArryElemIsNaN) return nan;
        if constexpr (Code == kArryElemNotNaN) return !nan;
        if constexpr (Code == kArryElemIsInf) return std::isinf(x.re) || std::isinf(x.im);
        if constexpr (Code == kArryElemNotInf) return !std::isinf(x.re) && !std::isinf(x.im);
        if constexpr (Code == kArryElemNotFinite)
            return !std::isfinite(x.re) || !std::isfinite(x.im);
        if constexpr (Code == kArryElemFinite) return std::isfinite(x.re) && std::isfinite(x.im);
        if constexpr (Code == kArryElemZero || Code == kArryElemNotNegative)
            return !nan && bothZero;
        if constexpr (Code == kArryElemNonZero) return !nan && !bothZero;
        if constexpr (Code == kArryElemNegative) return false;
        if constexpr (Code == kArryElemIsMin || Code == kArryElemIsMax)
            return !nan && !std::isnan(m) && ArryNorm2(x) == m;
        if constexpr (Code == kArryElemAboveMin || Code == kArryElemBelowMax)
            return !(ArryNorm2(x) == m);
    } else if constexpr (kArryIsInteger<T>) {
        if constexpr (Code == kArryElemIsNaN || Code == kArryElemIsInf ||
                      Code == kArryElemNotFinite)
            return false;
        if constexpr (Code == kArryElemNotNaN || Code == kArryElemNotInf || Code == kArryElemFinite)
            return true;
        if constexpr (Code == kArryElemZero) return x == 0;
        if constexpr (Code == kArryElemNonZero) return x != 0;
        if constexpr (Code == kArryElemNotNegative) return x >= 0;
        if constexpr (Code == kArryElemNegative) return x < 0;
        if constexpr (Code == kArryElemIsMin || Code == kArryElemIsMax) return x == m;
        if constexpr (Code == kArryElemAboveMin) return x > m;
        if constexpr (Code == kArryElemBelowMax) return x < m;
    } else {
        // Ordered comparisons are false for a NaN on either side.
        if constexpr (Code == kArryElemIsNaN) return std::isnan(x);
        if constexpr (Code == kArryElemNotNaN) return !std::isnan(x);
        if constexpr (Code == kArryElemIsInf) return std::isinf(x);
        if constexpr (Code == kArryElemNotInf) return !std::isinf(x);
        if constexpr (Code == kArryElemNotFinite) return !std::isfinite(x);
        if constexpr (Code == kArryElemFinite) return std::isfinite(x);
        if constexpr (Code == kArryElemZero) return x == 0;
        if constexpr (Code == kArryElemNonZero) return x < 0 || x > 0;
        if constexpr (Code == kArryElemNotNegative) return x >= 0;
        if constexpr (Code == kArryElemNegative) return x < 0;
        if constexpr (Code == kArryElemIsMin || Code == kArryElemIsMax) return x == m;
        if constexpr (Code == kArryElemAboveMin) return x > m;
        if constexpr (Code == kArryElemBelowMax) return x < m;
    }
    return false;
}

// Calls f(std::integral_constant<int32_t, code>{}) for a test code 1000 .. 1013;
// false (f not called) for another code.
template <class F> bool ArryElemTestDispatch(int32_t code, F&& f) {
    switch (code) {
#define ARRY_ELEM_TEST_CASE(C)                                                                     \
    case C:                                                                                        \
        f(std::integral_constant<int32_t, C>{});                                                   \
        return true;
        ARRY_ELEM_TEST_CASE(1000)
        ARRY_ELEM_TEST_CASE(1001)
        ARRY_ELEM_TEST_CASE(1002)
        ARRY_ELEM_TEST_CASE(1003)
        ARRY_ELEM_TEST_CASE(1004)
        ARRY_ELEM_TEST_CASE(1005)
        ARRY_ELEM_TEST_CASE(1006)
        ARRY_ELEM_TEST_CASE(1007)
        ARRY_ELEM_TEST_CASE(1008)
        ARRY_ELEM_TEST_CASE(1009)
        ARRY_ELEM_TEST_CASE(1010)
        ARRY_ELEM_TEST_CASE(1011)
        ARRY_ELEM_TEST_CASE(1012)
        ARRY_ELEM_TEST_CASE(1013)
#undef ARRY_ELEM_TEST_CASE
    default:
        return false;
    }
}
