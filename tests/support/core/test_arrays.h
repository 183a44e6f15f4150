// Small arrays for the plot model tests.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <vector>

// 0, 1, ... n - 1 plus start, on the heap.
inline Arry* Ramp(int32_t n, double start = 0) {
    auto* a = new Arry;
    a->Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        a->At1D<double>(i) = start + i;
    return a;
}

// An n by m grid holding 10 x i + j.
inline Arry* Grid(int32_t n, int32_t m) {
    auto* a = new Arry;
    const int32_t sizes[2] = {n, m};
    a->ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < m; ++j)
            *static_cast<double*>(a->Array2DElementPtr(i, j)) = 10.0 * i + j;
    }
    return a;
}

// A one-dimensional double array of the listed values, on the heap.
inline Arry* Values(const std::vector<double>& values) {
    auto* a = new Arry;
    a->Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a->At1D<double>(int32_t(i)) = values[i];
    return a;
}
