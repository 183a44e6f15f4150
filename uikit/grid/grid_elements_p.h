// Reading and storing one array element of any type as a double, shared by the
// grids that edit the caller's arrays in place.
#pragma once

#include "core/arrays/arry_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The element at p as a double (a complex element by its real part).
inline double ReadElementAsDouble(int32_t type, const void* p) {
    return ArryDispatch(type, [&](auto tag) -> double {
        using T = typename decltype(tag)::type;
        if constexpr (kArryIsComplex<T>)
            return static_cast<const T*>(p)->re;
        else
            return static_cast<double>(*static_cast<const T*>(p));
    });
}

// Stores a double into an element of any type: integers are truncated and
// clamped to their range (a NaN becomes 0), a complex element gets imaginary part 0.
inline void StoreElementFromDouble(int32_t type, void* p, double v) {
    ArryDispatch(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (kArryIsComplex<T>) {
            *static_cast<T*>(p) = T{v, 0};
        } else if constexpr (kArryIsInteger<T>) {
            const double lo = double(std::numeric_limits<T>::min()),
                         hi = double(std::numeric_limits<T>::max());
            *static_cast<T*>(p) = std::isnan(v) ? T(0) : static_cast<T>(std::clamp(v, lo, hi));
        } else {
            *static_cast<T*>(p) = static_cast<T>(v);
        }
    });
}
