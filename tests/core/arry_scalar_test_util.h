// Helpers of the scalar-operation tests: a scalar of any element type from a
// double, the element types as a table, and value comparison that tolerates the
// single precision of floats.
#pragma once

#include "core/arrays/arry_scalar_op.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// One element of any type, 16 bytes, aligned for every representation.
struct ScalarBox {
    alignas(16) unsigned char bytes[16] = {};

    ScalarBox() = default;
    ScalarBox(double v, int32_t type) { ArryConvertScalar(&v, kArryDouble, bytes, type); }
    void* Ptr() { return bytes; }
    // The value as a double (complex: the real part).
    double Value(int32_t type) const {
        double out = 0;
        ArryConvertScalar(bytes, type, &out, kArryDouble);
        return out;
    }
    int32_t Int() const {
        int32_t v;
        std::memcpy(&v, bytes, sizeof(v));
        return v;
    }
};

struct TypeCase {
    int32_t type;
    const char* name;
};
inline constexpr TypeCase kAllTypes[] = {{kArryInt8, "int8"},      {kArryInt32, "int32"},
                                         {kArryLong, "long"},      {kArryFloat, "float"},
                                         {kArryDouble, "double"},  {kArryLongDouble, "double5"},
                                         {kArryComplex, "complex"}};

inline bool IsIntegerType(int32_t type) {
    return type <= kArryLong;
}

// Equal as the type stores them: floats within single precision, NaN equal NaN.
inline void ExpectValue(int32_t type, double expected, double actual, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": expected NaN, got " << actual;
        return;
    }
    if (type == kArryFloat && std::isfinite(expected)) {
        EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
        return;
    }
    EXPECT_EQ(actual, expected) << what;
}

inline void ExpectValues(int32_t type, const std::vector<double>& expected,
                         const std::vector<double>& actual, const char* what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectValue(type, expected[i], actual[i], what);
}

// A 1-D array of `type` whose view holds `values` with a step of `step` (the
// elements in between hold 99).
inline void MakeStepped(Arry& array, int32_t type, const std::vector<double>& values,
                        int32_t step) {
    array.Construct1D(type, int32_t(values.size()) * step);
    ScalarBox filler(99, type);
    ArryScalarOp(array, kArryAssign, filler.Ptr(), nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        ScalarBox v(values[i], type);
        std::memcpy(array.Ptr1D(int32_t(i) * step), v.bytes, size_t(kArryElemSize[type]));
    }
    if (step > 1) array.SubRangeN(0, uint32_t(values.size()), uint32_t(step), 0);
}
