// Elements of any array type as doubles and back: one element through a pointer,
// or a whole view in element order (the last dimension fastest). Every reader of
// elements in the program goes through these rather than a conversion of its own.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/arrays/arry_walk.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// NaN-aware ascending order for ranking values: NaN after every number.
inline bool ArryRankLess(double a, double b) {
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// The element at p as a double (a complex element by its real part).
inline double ArryElementAsDouble(int32_t type, const void* p) {
    return ArryDispatch(type, [p](auto tag) -> double {
        using T = typename decltype(tag)::type;
        return ArryConvert<double>(*static_cast<const T*>(p));
    });
}

// Stores a double as the array engine converts it (ArryConvert: integers truncate
// toward zero, NaN and values outside 32 bits give -2147483648, 8-bit keeps the low
// byte; complex gets imaginary part 0).
inline void ArryElementFromDouble(int32_t type, void* p, double v) {
    ArryDispatch(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        *static_cast<T*>(p) = ArryConvert<T>(v);
    });
}

// Stores a value a person typed: integers are truncated and held to their type's
// range (a NaN becomes 0) instead of wrapping, so 300 in an 8-bit cell is 127.
inline void ArryElementFromTypedDouble(int32_t type, void* p, double v) {
    ArryDispatch(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (kArryIsInteger<T>) {
            const double lo = double(std::numeric_limits<T>::min()),
                         hi = double(std::numeric_limits<T>::max());
            *static_cast<T*>(p) = std::isnan(v) ? T(0) : static_cast<T>(std::clamp(v, lo, hi));
        } else {
            *static_cast<T*>(p) = ArryConvert<T>(v);
        }
    });
}

// The view's elements as doubles (complex: the real part); empty for an array
// without dimensions or data.
inline std::vector<double> ArryToDoubles(const Arry& a) {
    std::vector<double> out;
    if (!a.Descriptors() || !a.Data() || a.NumDims() == 0) return out;
    out.reserve(static_cast<std::size_t>(a.Count()));
    ArryDispatch(a.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        ArryWalk(ArryStrided(a), [&](char* p, int64_t step, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += step)
                out.push_back(ArryConvert<double>(*reinterpret_cast<const T*>(p)));
        });
    });
    return out;
}

// Stores the values into the view, converted to its type; `values` holds at least
// the view's element count.
inline void ArryFromDoubles(Arry& a, const std::vector<double>& values) {
    std::size_t k = 0;
    ArryDispatch(a.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        ArryWalk(ArryStrided(a), [&](char* p, int64_t step, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += step)
                *reinterpret_cast<T*>(p) = ArryConvert<T>(values[k++]);
        });
    });
}
