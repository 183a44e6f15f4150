// The complex transform against the plain radix-2 loop it reorders: the same
// butterflies with the same factors, so the results must agree bit for bit at
// every size, for both signs, also where the cache blocking and the tiled bit
// reversal take over.
#include "core/arrays/arry_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The plain transform: swaps for the bit reversal, then per stage the twiddle
// loop outside and the butterflies of all groups inside.
void PlainComplexFft(double* data, uint32_t n, int32_t sign) {
    // j is i with its bits reversed; the test j > i swaps each pair once, since a second swap
    // would undo the first.
    uint32_t j = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (j > i) {
            std::swap(data[2 * j], data[2 * i]);
            std::swap(data[2 * j + 1], data[2 * i + 1]);
        }
        uint32_t m = n >> 1;
        // Adds one to j from the top bit down: leading ones are cleared, then the first zero is
        // set. For n = 8, j runs 0, 4, 2, 6, 1, 5, 3, 7. The test m >= 1 ends the loop when all
        // bits were set.
        while (m >= 1 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    const uint64_t total = uint64_t(n) * 2;
    for (uint64_t mmax = 2; mmax < total; mmax <<= 1) {
        const uint64_t istep = mmax << 1;
        // d is half the angle between neighbouring factors, so wpr equals cos(2d) - 1 without the
        // cancellation of a direct subtraction. Other digits of the constant or another form of
        // the recurrence would change the last bits and fail the comparison.
        const double d = sign * 3.14159265358979 / double(mmax);
        const double s = std::sin(d);
        const double wpr = -2.0 * s * s;
        const double wpi = std::sin(2.0 * d);
        double wr = 1.0;
        double wi = 0.0;
        for (uint64_t m = 0; m < mmax; m += 2) {
            for (uint64_t i = m; i < total; i += istep) {
                const uint64_t k = i + mmax;
                const double tr = wr * data[k] - wi * data[k + 1];
                const double ti = wr * data[k + 1] + wi * data[k];
                data[k] = data[i] - tr;
                data[k + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            // wi must be updated with the old wr, which the next line overwrites.
            const double w = wr;
            wr = w * wpr - wi * wpi + w;
            wi = wi * wpr + w * wpi + wi;
        }
    }
}

// A reproducible signal of n complex values, stored as real and imaginary parts in turn.
std::vector<double> Signal(uint32_t n) {
    std::vector<double> v(size_t(n) * 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = double(int64_t(i * 7919 % 1009) - 504) / 7.0 + std::sin(double(i));
    return v;
}

TEST(ComplexFft, EqualsThePlainLoopBitForBitAtEverySize) {
    for (uint32_t bits = 0; bits <= 18; ++bits) {
        const uint32_t n = 1u << bits;
        for (const int32_t sign : {1, -1}) {
            std::vector<double> fast = Signal(n);
            std::vector<double> plain = fast;
            ComplexFftInPlace(fast.data(), n, sign);
            PlainComplexFft(plain.data(), n, sign);
            // memcmp also tells -0.0 from 0.0, which == would not.
            ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(double)), 0)
                << "n = " << n << ", sign " << sign;
        }
    }
}

TEST(ComplexFft, NonFiniteValuesTravelAsInThePlainLoop) {
    const uint32_t n = 1u << 15;
    std::vector<double> fast = Signal(n);
    // Index 6 is the real part of value 3, index 1001 the imaginary part of value 500.
    fast[6] = INFINITY;
    fast[1001] = NAN;
    std::vector<double> plain = fast;
    ComplexFftInPlace(fast.data(), n, 1);
    PlainComplexFft(plain.data(), n, 1);
    for (size_t i = 0; i < fast.size(); ++i) {
        // NaNs are compared by kind only, since their bits may differ and == fails on them.
        if (std::isnan(plain[i])) {
            ASSERT_TRUE(std::isnan(fast[i])) << i;
        } else {
            ASSERT_EQ(fast[i], plain[i]) << i;
        }
    }
}

TEST(ComplexFft, TransformOfAnImpulseIsFlatAndTheInverseRestoresTheSignal) {
    const uint32_t n = 1u << 16;
    std::vector<double> x(size_t(n) * 2, 0.0);
    x[0] = 1.0;
    ComplexFftInPlace(x.data(), n, 1);
    for (uint32_t k = 0; k < n; k += 997) {
        // An impulse at 0 meets only the factor 1, so the results are exact.
        EXPECT_EQ(x[2 * k], 1.0);
        EXPECT_EQ(x[2 * k + 1], 0.0);
    }
    std::vector<double> s = Signal(n);
    std::vector<double> y = s;
    // Neither direction scales, so the round trip returns n times the signal.
    ComplexFftInPlace(y.data(), n, 1);
    ComplexFftInPlace(y.data(), n, -1);
    for (size_t i = 0; i < y.size(); i += 131)
        EXPECT_NEAR(y[i] / n, s[i], 1e-9) << i;
}

} // namespace
