// The error function of a complex argument: erfc is evaluated in the first quadrant
// by a Maclaurin series, an exponentially weighted series, the asymptotic expansion
// or the asymptotic value at a point shifted along the real axis plus the integral
// back to the argument, and mapped to the other quadrants by symmetry.
#include "core/arrays/arry_math.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

using Cplx = std::complex<double>;

// Precision parameter in bits; the thresholds and term counts below derive from it.
constexpr int32_t kPrecision = 32;
const double kThreshold = std::sqrt(0.7 * (kPrecision + 1));
const double kEps = std::ldexp(1.0, -(kPrecision + 2));
constexpr double kTwoOverSqrtPi = 1.1283791670955125739;
constexpr double kInvSqrtPi = 0.56418958354775628695;
// A bound on every series, far above what any argument needs.
constexpr int32_t kMaxTerms = 5000;

// The number of series terms needed for w = a + ib: the fixed point mu of the
// term-size estimate, plus `extra`. L is the estimate's precision term.
int32_t SeriesTerms(double a, double b, double l, int32_t extra) {
    const double rho = a * a + b * b;
    double mu = double(kPrecision / 8) + 5.6 * rho; // floor(P / 8)
    for (int32_t it = 0; it < 200; ++it) {
        const double t = 2 * mu + 1;
        const double next = -((std::log(2.9524924 * rho / (t * mu)) + 2 * mu + l) * t * mu - mu) /
                            (std::log(rho / mu) * t * 2 * mu - 2 * mu - t);
        if (!std::isfinite(next) || next <= 0) break; // keep the last usable estimate
        const bool done = std::fabs(next - mu) < 0.001;
        mu = next;
        if (done) break;
    }
    if (!std::isfinite(mu) || mu < 0) mu = 60; // not reached for arguments below |w| = 7
    return std::clamp(int32_t(std::min(std::floor(mu), double(kMaxTerms))) + extra, 1, kMaxTerms);
}

// erfc(w) = 1 - (2/sqrt(pi)) sum t_n, t_0 = w, t_n = t_(n-1) w² (-(2n-1)) / (n (2n+1)).
Cplx Maclaurin(Cplx w) {
    const double a = w.real(), b = w.imag();
    const int32_t n = SeriesTerms(a, b, 1.3862944 * (kPrecision - 1.4 * (b * b - a * a)), 4);
    const Cplx w2 = w * w;
    Cplx t = w, sum = w;
    for (int32_t k = 1; k < n; ++k) {
        t *= w2 * (-(2.0 * k - 1) / (double(k) * (2.0 * k + 1)));
        sum += t;
    }
    return 1.0 - kTwoOverSqrtPi * sum;
}

// erfc(w) = 1 - (2/sqrt(pi)) e^(-w²) sum v_n, v_0 = w, v_n = v_(n-1) 2w² / (2n + 1).
Cplx WeightedSeries(Cplx w) {
    const int32_t n = SeriesTerms(w.real(), w.imag(), 1.3862944 * kPrecision, 14);
    const Cplx w2 = w * w;
    Cplx v = w, sum = w;
    for (int32_t k = 1; k < n; ++k) {
        v *= 2.0 * w2 / (2.0 * k + 1);
        sum += v;
    }
    return 1.0 - kTwoOverSqrtPi * std::exp(-w2) * sum;
}

// The asymptotic expansion of erfc at u; false when its terms do not fall below the
// precision before they start to grow again.
bool Asymptotic(Cplx u, Cplx* out) {
    const double r = std::abs(u);
    const double twoR2 = 2 * r * r;
    double q = 1.8 * r;
    int32_t count = 1;
    for (int32_t j = 1; q > kEps; j += 2) {
        if (j > twoR2) return false;
        ++count;
        q = q * j / twoR2;
    }
    const Cplx twoU2 = 2.0 * u * u;
    Cplx term = 1.0, sum = 1.0;
    for (int32_t k = 1; k < count; ++k) {
        term *= -(2.0 * k - 1) / twoU2;
        sum += term;
    }
    *out = std::exp(-u * u) * kInvSqrtPi / u * sum;
    return true;
}

// The number of terms of the bridge series: the fixed point of the term-size
// estimate for a half length h about a midpoint of real part re.
int32_t BridgeTerms(double h, double re) {
    const double ah = std::fabs(h);
    double theta = 2 * ah * ah + std::floor((kPrecision + std::floor(2.776 * ah * re) + 16) / 2);
    for (int32_t it = 0; it < 200; ++it) {
        const double next = (std::log(theta) - theta - (2 * re * ah + 0.7 * kPrecision + 0.1)) *
                            theta / (std::log(ah * ah / theta) * theta - 1);
        if (!std::isfinite(next) || next <= 0) break;
        const bool done = std::fabs(next - theta) < 0.01;
        theta = next;
        if (done) break;
    }
    return std::clamp(int32_t(std::min(std::floor(theta), 240.0)), 1, 240);
}

// (2/sqrt(pi)) times the integral of e^(-t²) from w to z0 along the segment parallel
// to the real axis, as a series about the midpoint m: with t = m + tau and tau =
// h s, the integrand is e^(-m²) e^(-2m tau) e^(-tau²); e^(-tau²) is expanded in
// powers of tau², and the moments K_n = integral over [-1, 1] of s^n e^(-g s),
// g = 2 m h, follow from e^g and e^-g by the recurrence
//   K_n = ((-1)^n e^g - e^-g) / g + (n / g) K_(n-1),
// run upward while n <= |g| and downward from a top moment summed as a power series
// above it, the direction in which each is stable.
Cplx Bridge(Cplx w, Cplx z0) {
    const double h = (z0.real() - w.real()) / 2;
    if (h == 0) return 0;
    const Cplx m = (w + z0) / 2.0;
    const Cplx g = 2.0 * m * h;
    // The estimate ignores the imaginary part, whose oscillation cancels much of
    // the sum: for |Im w| near 7 its count leaves errors near 1e-7. The sum runs on
    // past it until the terms no longer count.
    const int32_t minTerms = BridgeTerms(h, m.real());
    const int32_t terms = std::min(minTerms + 60, 300);
    const int32_t top = 2 * (terms - 1);
    const Cplx ePlus = std::exp(g), eMinus = std::exp(-g);
    std::vector<Cplx> k(size_t(top) + 1);
    const double ag = std::abs(g);
    const int32_t up = ag >= 1 ? std::min(top, int32_t(std::min(std::floor(ag), double(top)))) : -1;
    if (up >= 0) {
        k[0] = (ePlus - eMinus) / g;
        for (int32_t n = 1; n <= up; ++n)
            k[size_t(n)] =
                ((n % 2 ? -ePlus : ePlus) - eMinus) / g + (double(n) / g) * k[size_t(n - 1)];
    }
    if (top > up) {
        // K_top = sum over even j of 2 g^j / (j! (top + j + 1)) (top is even).
        Cplx sum = 0, power = 1;
        for (int32_t j = 0; j < 4 * kMaxTerms; ++j) {
            if (j > 0) power *= g / double(j);
            if (j % 2 == 0) {
                const Cplx term = 2.0 * power / double(top + j + 1);
                sum += term;
                if (j > ag && std::abs(term) <= 1e-17 * std::abs(sum)) break;
            }
        }
        k[size_t(top)] = sum;
        for (int32_t n = top; n > up + 1; --n)
            k[size_t(n - 1)] = (g * k[size_t(n)] + eMinus - (n % 2 ? -ePlus : ePlus)) / double(n);
    }
    // sum over k of (-1)^k / k! h^(2k+1) K_(2k)
    Cplx sum = 0;
    double c = h;
    for (int32_t j = 0; j < terms; ++j) {
        const Cplx term = c * k[size_t(2 * j)];
        sum += term;
        if (j >= minTerms && std::abs(term) <= 1e-17 * std::abs(sum)) break;
        c *= -h * h / (j + 1);
    }
    return kTwoOverSqrtPi * std::exp(-m * m) * sum;
}

// erfc(w) for w in the closed first quadrant.
Cplx ErfcFirstQuadrant(Cplx w) {
    const double a = w.real(), b = w.imag();
    const double c = std::hypot(a, b);
    if (c < 1e-13) return 1.0;
    if (std::isinf(a) && std::isfinite(b)) return 0.0; // the limit; the series would give NaN
    if (c < 3) return Maclaurin(w);
    Cplx value;
    if (c - 0.5 * std::log(25 * c) >= kThreshold && Asymptotic(w, &value)) return value;
    const double x0 =
        std::sqrt(0.5 * std::log(8 * c) + 0.5 * (a * a - b * b) + kThreshold * kThreshold);
    const double h = (x0 - a) / 2;
    if (kPrecision + c * c > 1.25 * (((h + a) * 2 + h) * h + kPrecision)) {
        const Cplx z0(x0, b);
        Cplx tail = 0;
        Asymptotic(z0, &tail); // stays 0 when not usable there
        return tail + Bridge(w, z0);
    }
    return a <= b ? Maclaurin(w) : WeightedSeries(w);
}

} // namespace

void ComplexErf(ArryComplex* result, const ArryComplex* z, int32_t mode) {
    const double re = z->re, im = z->im;
    const Cplx c = ErfcFirstQuadrant(Cplx(std::fabs(re), std::fabs(im)));
    if (mode == 0) {
        // erf = 1 - erfc, with erfc(conj z) = conj erfc(z) and erfc(-z) = 2 - erfc(z).
        result->re = re >= 0 ? 1 - c.real() : c.real() - 1;
        result->im = im >= 0 ? -c.imag() : c.imag();
        return;
    }
    double outRe = c.real(), outIm = c.imag();
    if (im < 0) outIm = -outIm;
    if (re < 0) outRe = 2 - outRe;
    result->re = outRe;
    result->im = outIm;
}
