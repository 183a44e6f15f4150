// Small helpers of the array tests: arrays from value lists, values as doubles,
// and the check of a raised ArryError's code and value.
#pragma once

#include "core/arrays/arry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

// A one-dimensional array of `type` holding the values (converted).
inline void MakeArry(Arry& array, int32_t type, std::initializer_list<double> values) {
    array.Construct1D(type, int32_t(values.size()));
    int32_t i = 0;
    for (double v : values) {
        ArryDispatch(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            array.At1D<T>(i) = ArryConvert<T>(v);
        });
        ++i;
    }
}

// The elements of the view in element order, as doubles (complex: real parts).
inline std::vector<double> Values(const Arry& array) {
    std::vector<double> out;
    const int32_t n = array.NumDims();
    const int32_t total = array.Count();
    std::vector<int32_t> idx(size_t(n), 0);
    int32_t counts[Arry::kMaxDims];
    array.GetCounts(counts);
    for (int32_t e = 0; e < total; ++e) {
        const void* p = array.ElementPtr(idx.data(), n - 1);
        ArryDispatch(array.Type(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            out.push_back(ArryConvert<double>(*static_cast<const T*>(p)));
        });
        for (int32_t k = n - 1; k >= 0; --k) {
            if (++idx[size_t(k)] < counts[k]) break;
            idx[size_t(k)] = 0;
        }
    }
    return out;
}

template <class F> void ExpectArryError(F&& f, int32_t code, int32_t value) {
    try {
        f();
        ADD_FAILURE() << "no ArryError, expected code " << code;
    } catch (const ArryError& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(e.Value(), value);
    }
}
