// Private helpers of the filter, polynomial and spline sources: an array view read
// into compact doubles and written back from them, both in element order (the last
// dimension fastest).
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_walk.h"

#include <cstddef>
#include <vector>

// The view's elements as doubles (complex: the real part).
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
