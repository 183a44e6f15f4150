// Reading arrays of any element type as double values, for the curve geometry
// code of this folder.
#pragma once

#include "core/arrays/arry.h"

#include <cstring>
#include <vector>

// The elements of the array as doubles in storage order; empty without an array
// or elements.
inline std::vector<double> Values(const Arry* array) {
    std::vector<double> out;
    if (!array || array->NumDims() == 0 || array->Count() == 0) return out;
    Arry values;
    values.CopyConstruct(*array, kArryDouble, 0);
    out.resize(size_t(values.Count()));
    std::memcpy(out.data(), values.FirstPtr(), out.size() * sizeof(double));
    return out;
}
