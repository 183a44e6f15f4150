// Filling a test's array with listed values.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <vector>

// Makes `a` a one-dimensional double array of the values.
inline void Store(Arry& a, const std::vector<double>& v) {
    a.Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(int32_t(i)) = v[i];
}
