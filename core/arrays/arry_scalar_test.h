// The fourteen element conditions of the conditional in-place operations (replace
// where, find first, fill gaps): one compile-time test per (condition, element
// representation), and the switch that picks it once per call.
#pragma once

#include "core/arrays/arry_arith.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

// Condition numbers k of the codes 1000 + k, 1020 + k and 1040 + k.
inline constexpr int32_t kArryScalarCondNaN = 0;
inline constexpr int32_t kArryScalarCondNotNaN = 1;
inline constexpr int32_t kArryScalarCondInfinite = 2;
inline constexpr int32_t kArryScalarCondNotInfinite = 3;
inline constexpr int32_t kArryScalarCondNotFinite = 4;
inline constexpr int32_t kArryScalarCondFinite = 5;
inline constexpr int32_t kArryScalarCondZero = 6;
inline constexpr int32_t kArryScalarCondNonZero = 7;
inline constexpr int32_t kArryScalarCondNotNegative = 8;
inline constexpr int32_t kArryScalarCondNegative = 9;
inline constexpr int32_t kArryScalarCondIsMin = 10;
inline constexpr int32_t kArryScalarCondNotMin = 11;
inline constexpr int32_t kArryScalarCondIsMax = 12;
inline constexpr int32_t kArryScalarCondNotMax = 13;
inline constexpr int32_t kArryScalarCondCount = 14;

// The reference value of conditions 10 to 13 (the minimum or maximum of the whole
// view): the element itself, or for complex elements its squared magnitude.
template <class T> using ArryScalarRef = std::conditional_t<kArryIsComplex<T>, double, T>;

// True when element x meets condition K. Integers are never NaN or infinite;
// floating types count NaN as non-zero and as different from the reference, and
// never as negative or not negative. Complex elements: NaN, infinite and not
// finite when either part is; zero and "not negative" when both parts are 0;
// "negative" means "not both parts 0" (the replace family skips it for complex
// arrays); conditions 10 to 13 compare squared magnitudes with `ref`.
template <int32_t K, class T> inline bool ArryScalarTest(const T& x, ArryScalarRef<T> ref) {
    if constexpr (kArryIsComplex<T>) {
        const bool bothZero = x.re == 0 && x.im == 0;
        if constexpr (K == kArryScalarCondNaN) return std::isnan(x.re) || std::isnan(x.im);
        if constexpr (K == kArryScalarCondNotNaN) return !std::isnan(x.re) && !std::isnan(x.im);
        if constexpr (K == kArryScalarCondInfinite) return std::isinf(x.re) || std::isinf(x.im);
        if constexpr (K == kArryScalarCondNotInfinite)
            return !std::isinf(x.re) && !std::isinf(x.im);
        if constexpr (K == kArryScalarCondNotFinite)
            return !std::isfinite(x.re) || !std::isfinite(x.im);
        if constexpr (K == kArryScalarCondFinite) return std::isfinite(x.re) && std::isfinite(x.im);
        if constexpr (K == kArryScalarCondZero || K == kArryScalarCondNotNegative) return bothZero;
        if constexpr (K == kArryScalarCondNonZero || K == kArryScalarCondNegative) return !bothZero;
        if constexpr (K == kArryScalarCondIsMin || K == kArryScalarCondIsMax)
            return ArryNorm2(x) == ref;
        if constexpr (K == kArryScalarCondNotMin || K == kArryScalarCondNotMax)
            return !(ArryNorm2(x) == ref);
    } else if constexpr (kArryIsInteger<T>) {
        if constexpr (K == kArryScalarCondNaN || K == kArryScalarCondInfinite ||
                      K == kArryScalarCondNotFinite)
            return false;
        if constexpr (K == kArryScalarCondNotNaN || K == kArryScalarCondNotInfinite ||
                      K == kArryScalarCondFinite)
            return true;
        if constexpr (K == kArryScalarCondZero) return x == 0;
        if constexpr (K == kArryScalarCondNonZero) return x != 0;
        if constexpr (K == kArryScalarCondNotNegative) return x >= 0;
        if constexpr (K == kArryScalarCondNegative) return x < 0;
        if constexpr (K == kArryScalarCondIsMin || K == kArryScalarCondIsMax) return x == ref;
        if constexpr (K == kArryScalarCondNotMin || K == kArryScalarCondNotMax) return x != ref;
    } else {
        if constexpr (K == kArryScalarCondNaN) return std::isnan(x);
        if constexpr (K == kArryScalarCondNotNaN) return !std::isnan(x);
        if constexpr (K == kArryScalarCondInfinite) return std::isinf(x);
        if constexpr (K == kArryScalarCondNotInfinite) return !std::isinf(x);
        if constexpr (K == kArryScalarCondNotFinite) return !std::isfinite(x);
        if constexpr (K == kArryScalarCondFinite) return std::isfinite(x);
        if constexpr (K == kArryScalarCondZero) return x == 0;
        if constexpr (K == kArryScalarCondNonZero) return !(x == 0);
        if constexpr (K == kArryScalarCondNotNegative) return x >= 0;
        if constexpr (K == kArryScalarCondNegative) return x < 0;
        if constexpr (K == kArryScalarCondIsMin || K == kArryScalarCondIsMax) return x == ref;
        if constexpr (K == kArryScalarCondNotMin || K == kArryScalarCondNotMax) return !(x == ref);
    }
    return false;
}

// Calls f(std::integral_constant<int32_t, k>{}) for a condition 0 to 13; returns
// false (f not called) for another k.
template <class F> bool ArryScalarTestDispatch(int32_t k, F&& f) {
    switch (k) {
#define ARRY_SCALAR_COND_CASE(K)                                                                   \
    case K:                                                                                        \
        f(std::integral_constant<int32_t, K>{});                                                   \
        return true;
        ARRY_SCALAR_COND_CASE(0)
        ARRY_SCALAR_COND_CASE(1)
        ARRY_SCALAR_COND_CASE(2)
        ARRY_SCALAR_COND_CASE(3)
        ARRY_SCALAR_COND_CASE(4)
        ARRY_SCALAR_COND_CASE(5)
        ARRY_SCALAR_COND_CASE(6)
        ARRY_SCALAR_COND_CASE(7)
        ARRY_SCALAR_COND_CASE(8)
        ARRY_SCALAR_COND_CASE(9)
        ARRY_SCALAR_COND_CASE(10)
        ARRY_SCALAR_COND_CASE(11)
        ARRY_SCALAR_COND_CASE(12)
        ARRY_SCALAR_COND_CASE(13)
#undef ARRY_SCALAR_COND_CASE
    default:
        return false;
    }
}
