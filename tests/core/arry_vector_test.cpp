// The vectorised reductions: the AVX2 and the generic kernels give identical
// results, sums follow the lane order at every stride (so a view and its compact
// copy sum alike), and minima and maxima equal the plain strict-comparison loop,
// also for NaN elements and for the sign of a zero result.
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_vector_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The sum as the lanes define it: element k into lane k mod 8, lanes added in
// the fixed order.
template <class T> T LaneOrderSum(const std::vector<T>& x, T start) {
    T lanes[8] = {start, T(-0.0), T(-0.0), T(-0.0), T(-0.0), T(-0.0), T(-0.0), T(-0.0)};
    for (size_t k = 0; k < x.size(); ++k)
        lanes[k % 8] += x[k];
    return ((lanes[0] + lanes[4]) + (lanes[2] + lanes[6])) +
           ((lanes[1] + lanes[5]) + (lanes[3] + lanes[7]));
}

template <class T> T PlainExtreme(const std::vector<T>& x, bool max) {
    size_t i = 0;
    while (i < x.size() && std::isnan(x[i]))
        ++i;
    T b = x[i];
    for (; i < x.size(); ++i) {
        if (max ? x[i] > b : x[i] < b) b = x[i];
    }
    return b;
}

template <class T> std::vector<T> Values(size_t n, uint32_t seed) {
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = T(std::sin(double(i * 7 + seed)) * 1e3 +
                 double((i * 2654435761u + seed) % 1000) * 1e-7);
    return v;
}

template <class T> Arry ArrayOf(const std::vector<T>& v, int32_t step) {
    const int32_t type = sizeof(T) == 8 ? kArryDouble : kArryFloat;
    Arry a;
    a.Construct1D(type, int32_t(v.size()) * step);
    a.Zero();
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<T>(int32_t(i) * step) = v[i];
    if (step > 1) a.SubRangeN(0, uint32_t(v.size()), uint32_t(step), 0);
    return a;
}

template <class T> T Reduce(const Arry& a, int32_t code, T start) {
    T s = start;
    ArryScalarOp(const_cast<Arry&>(a), code, &s, nullptr);
    return s;
}

template <class T> bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class VectorKernels : public ::testing::Test {
protected:
    void TearDown() override { ArrySetVectorKernelsForTesting(true); }

    // Runs the reduction with the vector kernels on and off: both must agree bit
    // for bit.
    template <class T> T Both(const Arry& a, int32_t code, T start) {
        ArrySetVectorKernelsForTesting(true);
        const T fast = Reduce(a, code, start);
        ArrySetVectorKernelsForTesting(false);
        const T plain = Reduce(a, code, start);
        ArrySetVectorKernelsForTesting(true);
        EXPECT_TRUE(SameBits(fast, plain)) << "code " << code << ": " << fast << " vs " << plain;
        return fast;
    }

    template <class T> void CheckSizesAndStrides() {
        for (const size_t n : {1u, 7u, 8u, 9u, 63u, 1000u, 4099u}) {
            const std::vector<T> v = Values<T>(n, uint32_t(n));
            for (const int32_t step : {1, 2, 3}) {
                const Arry a = ArrayOf(v, step);
                EXPECT_TRUE(SameBits(Both<T>(a, kArrySum, T(0.25)), LaneOrderSum(v, T(0.25))))
                    << n << "/" << step;
                EXPECT_TRUE(SameBits(Both<T>(a, kArryMin, T(0)), PlainExtreme(v, false)))
                    << n << "/" << step;
                EXPECT_TRUE(SameBits(Both<T>(a, kArryMax, T(0)), PlainExtreme(v, true)))
                    << n << "/" << step;
            }
        }
    }
};

TEST_F(VectorKernels, DoubleSumsAndExtremesAtEverySizeAndStride) {
    CheckSizesAndStrides<double>();
}

TEST_F(VectorKernels, FloatSumsAndExtremesAtEverySizeAndStride) {
    CheckSizesAndStrides<float>();
}

TEST_F(VectorKernels, NanElementsAndSignedZeros) {
    std::vector<double> v(37, 0.0);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i % 3 == 0) ? NAN : ((i % 2) ? 0.0 : -0.0);
    v[1] = NAN;
    const Arry a = ArrayOf(v, 1);
    // The first zero in order decides the sign, as in the plain loop.
    EXPECT_TRUE(SameBits(Both<double>(a, kArryMin, 5.0), PlainExtreme(v, false)));
    EXPECT_TRUE(SameBits(Both<double>(a, kArryMax, 5.0), PlainExtreme(v, true)));
    EXPECT_TRUE(std::isnan(Both<double>(a, kArrySum, 0.0)));
    // A sum of negative zeros stays a negative zero.
    const Arry zeros = ArrayOf(std::vector<double>(20, -0.0), 1);
    EXPECT_TRUE(std::signbit(Both<double>(zeros, kArrySum, -0.0)));
}

} // namespace
