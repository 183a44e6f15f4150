// Natural cubic splines: the tridiagonal system of the second derivatives and the
// segment-cached evaluation.
#include "core/arrays/arry_spline.h"

#include "core/arrays/arry_element.h"

#include <cmath>
#include <vector>

namespace {

// Added to every interval width, so that coinciding knots never divide by zero.
constexpr double kWidthGuard = 3.44457e-11;
// Relative widening of a segment's range, so that a knot belongs to both segments.
constexpr double kRangeSlack = 1e-11;

void CheckSpline1D(const Arry& a) {
    if (a.NumDims() != 1 || !a.Data()) throw ArryError(ArryError::kOnlyFor1D, a.NumDims());
}

} // namespace

void CubicSpline::Clear() {
    widths.Destroy();
    secondDeriv.Destroy();
    xs = ys = nullptr;
    knotCount = 0;
    segment = -1;
}

bool SplineSetup(CubicSpline& spline, const Arry& x, const Arry& y, int32_t limit) {
    spline.Clear();
    CheckSpline1D(x);
    CheckSpline1D(y);
    const int32_t n = x.Length();
    if (y.Length() != n) throw ArryError(ArryError::kUnequalSizes, y.Length());
    if (n < 4 || (limit > 0 && n > limit)) return false;

    const std::vector<double> xv = ArryToDoubles(x), yv = ArryToDoubles(y);
    spline.widths.Construct1D(kArryDouble, n);
    spline.secondDeriv.Construct1D(kArryDouble, n);
    double* w = reinterpret_cast<double*>(spline.widths.Data());
    double* m = reinterpret_cast<double*>(spline.secondDeriv.Data());
    w[0] = 0;
    std::vector<double> slope(static_cast<size_t>(n), 0.0);
    for (int32_t i = 1; i < n; ++i) {
        w[i] = xv[size_t(i)] - xv[size_t(i - 1)] + kWidthGuard;
        slope[size_t(i)] = (yv[size_t(i)] - yv[size_t(i - 1)]) / w[i];
    }
    // sigma_i M_(i-1) + 2 M_i + (1 - sigma_i) M_(i+1) = r_i for i = 1 .. n-2 with
    // M_0 = M_(n-1) = 0: forward elimination, then back substitution.
    std::vector<double> upper(static_cast<size_t>(n), 0.0);
    m[0] = 0;
    m[n - 1] = 0;
    for (int32_t i = 1; i < n - 1; ++i) {
        const double sigma = w[i] / (w[i] + w[i + 1]);
        const double r = 6 * (slope[size_t(i + 1)] - slope[size_t(i)]) / (w[i] + w[i + 1]);
        const double pivot = 2 - sigma * upper[size_t(i - 1)];
        upper[size_t(i)] = (1 - sigma) / pivot;
        m[i] = (r - sigma * m[i - 1]) / pivot;
    }
    for (int32_t i = n - 3; i >= 1; --i)
        m[i] -= upper[size_t(i)] * m[i + 1];

    spline.xs = &x;
    spline.ys = &y;
    spline.knotCount = n;
    spline.segment = -1;
    spline.SetSegment(0);
    return true;
}

bool CubicSpline::SetSegment(int32_t i) {
    if (i < 0 || i > knotCount - 2) return false;
    if (i == segment) return true;
    const double x0 = xs->Value1D(i), x1 = xs->Value1D(i + 1);
    const double y0 = ys->Value1D(i), y1 = ys->Value1D(i + 1);
    const double w = widths.At1D<double>(i + 1);
    const double m0 = secondDeriv.At1D<double>(i), m1 = secondDeriv.At1D<double>(i + 1);
    a0 = y0;
    a1 = (y1 - y0) / w - (2 * m0 + m1) * w / 6;
    a2 = m0 / 2;
    a3 = (m1 - m0) / (6 * w);
    segX = x0;
    rangeLo = x0 - kRangeSlack * (x1 - x0);
    rangeHi = x1 + kRangeSlack * (x1 - x0);
    segment = i;
    return true;
}

bool CubicSpline::Eval(double x, double* out) {
    if (segment < 0) return false;
    if (x < rangeLo) {
        do {
            if (!SetSegment(segment - 1)) return false;
        } while (x < rangeLo);
        if (x > rangeHi) return false; // in a gap between ranges (x not increasing)
    } else if (x > rangeHi) {
        do {
            if (!SetSegment(segment + 1)) return false;
        } while (x > rangeHi);
        if (x < rangeLo) return false;
    } else if (!(x >= rangeLo)) {
        return false; // NaN
    }
    *out = EvalSegment(x - segX);
    return true;
}
