// Helpers of the fit engine tests: arrays from value lists and grids, and the
// check of a raised MathError's text.
#pragma once

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// A one-dimensional array of `type` holding the values (converted).
inline void MakeArry(Arry& array, const std::vector<double>& values, int32_t type = kArryDouble) {
    array.Construct1D(type, int32_t(values.size()));
    for (int32_t i = 0; i < int32_t(values.size()); ++i) {
        ArryDispatch(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            array.At1D<T>(i) = ArryConvert<T>(values[size_t(i)]);
        });
    }
}

// A grid of nx × ny doubles whose element (i, j) is f(i, j); dimension 0 (i)
// walks fastest in the fit engines' grid walk.
inline void MakeGrid(Arry& array, int32_t nx, int32_t ny,
                     const std::function<double(int32_t, int32_t)>& f) {
    const int32_t sizes[2] = {nx, ny};
    array.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < nx; ++i) {
        for (int32_t j = 0; j < ny; ++j) {
            const int32_t idx[2] = {i, j};
            *static_cast<double*>(array.ElementPtr(idx, 1)) = f(i, j);
        }
    }
}

template <class F> void ExpectMathError(F&& f, const char* text) {
    try {
        f();
        ADD_FAILURE() << "no MathError, expected " << text;
    } catch (const MathError& e) {
        EXPECT_STREQ(e.Message(), text);
    }
}
