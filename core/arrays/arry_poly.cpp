// Polynomial smoothing, fits, evaluation, derivative and integral. The fits run
// through the linear least-squares engines of the fit code.
#include "core/arrays/arry_poly.h"

#include "core/arrays/arry_element.h"
#include "fit/engines/lsq_linear_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Message for a negative order, which would leave order + 1 <= 0 coefficients; order 0 still fits
// a constant.
constexpr const char* kNoParams = "LinFit: Keine Parameter anzupassen!";

void Require1D(const Arry& a) {
    if (a.NumDims() != 1 || !a.Data()) throw ArryError(ArryError::kOnlyFor1D, a.NumDims());
}

// Makes `target` hold `counts` (a double array unless it has exactly these counts
// already) and stores the values into it.
void StoreShaped(Arry& target, int32_t n, const int32_t* counts,
                 const std::vector<double>& values) {
    // An existing target of the right shape keeps its element type, so the results are converted
    // to that type, for example to int32. The product of `counts` must equal the size of `values`,
    // because the store has no bounds check of its own.
    bool same = target.Descriptors() && target.Data() && target.NumDims() == n;
    for (int32_t k = 0; same && k < n; ++k)
        same = target.DimSize(k) == counts[k];
    if (!same) target.ConstructN(kArryDouble, n, counts);
    ArryFromDoubles(target, values);
}

// The position (0 .. count - 1) of the value of rank `rank` among values[0..count).
int32_t RankPosition(const double* values, int32_t count, int32_t rank, std::vector<int32_t>& idx) {
    // Only the indices are reordered; `values` stays as it is, so the caller can use the position
    // in arrays that run parallel to it. `rank` must be below `count`, and `idx` is scratch whose
    // old content doesn't matter.
    idx.resize(size_t(count));
    std::iota(idx.begin(), idx.end(), 0);
    std::nth_element(idx.begin(), idx.begin() + rank, idx.end(),
                     [values](int32_t a, int32_t b) { return ArryRankLess(values[a], values[b]); });
    return idx[size_t(rank)];
}

// Work arrays of the local fits, reused from point to point.
struct FitWork {
    Arry x;
    Arry y;
    std::vector<double> coeffs;

    // Fits a polynomial of `order` to count points; the coefficients land in coeffs.
    void Fit(const double* xs, const double* ys, int32_t count, int32_t order) {
        x.SetLength(count);
        y.SetLength(count);
        std::memcpy(x.Data(), xs, size_t(count) * sizeof(double));
        std::memcpy(y.Data(), ys, size_t(count) * sizeof(double));
        // The size set here also carries the degree: Eval takes it as size - 1. Before the first
        // Fit the vector is empty and Eval gives 0.
        coeffs.assign(size_t(order) + 1, 0.0);
        PolyFitCoeffs(x, y, order, coeffs.data());
    }
    double Eval(double t) const { return PolyEval1(t, coeffs.data(), int32_t(coeffs.size()) - 1); }
};

// The trailing mean of window a: running sums, differenced from the back.
void TrailingMean(const std::vector<double>& v, int32_t a, std::vector<double>& out) {
    const int32_t n = int32_t(v.size());
    if (a < 1) a = 1;
    double s = 0;
    for (int32_t i = 0; i < n; ++i)
        out[size_t(i)] = s += v[size_t(i)];
    // Runs backwards because out[i - a] must still hold its running sum when it is subtracted;
    // going forwards it would already have been turned into a mean.
    for (int32_t i = n - 1; i >= a; --i)
        out[size_t(i)] = (out[size_t(i)] - out[size_t(i - a)]) / a;
    for (int32_t k = std::min(a, n) - 1; k >= 1; --k)
        out[size_t(k)] /= (k + 1);
    if (n > 0) out[0] = v[0];
}

} // namespace

// --- Smoothing ------------------------------------------------------------------------

void ArryPolySmooth(const Arry& data, Arry& output, int32_t type, int32_t window, int32_t order,
                    int32_t extra, const Arry* x) {
    Require1D(data);
    const std::vector<double> v = ArryToDoubles(data);
    const int32_t n = int32_t(v.size());
    std::vector<double> xs;
    if (x) {
        Require1D(*x);
        if (x->Length() != n) throw ArryError(ArryError::kUnequalSizes, x->Length());
        xs = ArryToDoubles(*x);
    }
    std::vector<double> out(static_cast<size_t>(n));

    if (type == kSmoothTrailingMean) {
        TrailingMean(v, window, out);
    } else {
        // An unknown type falls back to the polynomial. With order <= 0 there is no fit, and that
        // type then copies the data through unchanged.
        if (type < kSmoothMedian || type > kSmoothPolynomial) type = kSmoothPolynomial;
        if (extra < 0) extra = 0;
        const int32_t d = std::max(window / 2, 1);
        const bool poly = order > 0;
        // Least-squares residuals of a fit with a constant term sum to zero over the fitted
        // points. When a local fit covers just the points of the mean, averaging its residuals
        // would therefore add nothing to the fitted centre.
        if (poly && type == kSmoothMean && extra == 0) type = kSmoothPolynomial;
        const int32_t g = 2 * extra + 2 * d + 1; // points of a full fit window
        // With at most g points, one fit over the whole data replaces the local ones. Window 5 and
        // extra 1 give d = 2 and g = 7, so up to 7 points share a single fit.
        const bool global = poly && n - 1 < g;
        FitWork work;
        std::vector<double> baseline, resid, ab;
        std::vector<int32_t> idx;
        if (global) {
            ab.resize(size_t(n));
            // Without x the points are spread evenly over 0 to 1; the test on n avoids dividing by
            // zero for a single point.
            for (int32_t k = 0; k < n; ++k)
                ab[size_t(k)] = x ? xs[size_t(k)] : (n > 1 ? double(k) / (n - 1) : 0.0);
            work.Fit(ab.data(), v.data(), n, order);
            baseline.resize(size_t(n));
            for (int32_t k = 0; k < n; ++k)
                baseline[size_t(k)] = work.Eval(ab[size_t(k)]);
        }
        for (int32_t j = 0; j < n; ++j) {
            // The half width shrinks towards both ends, so the window stays centred on j and
            // inside the data. At the first and last point h is 0 and the window is that point
            // alone. Since m = 2h + 1 is odd, rank h is the exact median.
            const int32_t h = std::min({d, j, n - 1 - j});
            const int32_t m = 2 * h + 1;
            const int32_t s = j - h;
            const double* w = v.data() + s;
            resid.resize(size_t(m));
            double r;
            if (global) {
                const double* b = baseline.data() + s;
                for (int32_t k = 0; k < m; ++k)
                    resid[size_t(k)] = w[k] - b[k];
                if (type == kSmoothMedian) {
                    // The median is taken of the deviations from the fit, and the chosen deviation
                    // is added to the fit's value at j. A trend across the window thus doesn't
                    // decide which point is the median.
                    const int32_t k = RankPosition(resid.data(), m, h, idx);
                    r = w[k] - b[k] + baseline[size_t(j)];
                } else if (type == kSmoothMean) {
                    r = std::accumulate(resid.begin(), resid.end(), 0.0) / m + baseline[size_t(j)];
                } else {
                    r = baseline[size_t(j)];
                }
            } else if (!poly || h == 0) {
                if (type == kSmoothMedian) {
                    r = w[RankPosition(w, m, h, idx)];
                } else if (type == kSmoothMean) {
                    r = std::accumulate(w, w + m, 0.0) / m;
                } else {
                    r = v[size_t(j)];
                }
            } else {
                // Widens the fit window equally on both sides, as far as the data reach. With n =
                // 20, d = 2, extra = 2 and j = 3, h is 2 and e is 1, so the fit takes the 7 points
                // from 0 to 6.
                const int32_t e = extra > 0 ? std::min({extra, j - h, n - 1 - h - j}) : 0;
                const int32_t len = m + 2 * e;
                const int32_t start = j - h - e;
                ab.resize(size_t(len));
                // Given abscissas are shifted so that point j lies at 0. Otherwise the step is 1 /
                // (g - 1) in each window, and a full window spans 0 to 1.
                for (int32_t k = 0; k < len; ++k)
                    ab[size_t(k)] = x ? xs[size_t(start + k)] - xs[size_t(j)] : double(k) / (g - 1);
                // Capping the order at h + e keeps its coefficients, at most h + e + 1, below the
                // 2(h + e) + 1 points of the window.
                work.Fit(ab.data(), v.data() + start, len, std::min(order, h + e));
                // Index e + h is point j itself, as the window starts at j - h - e.
                const double centre = work.Eval(ab[size_t(e + h)]);
                if (type == kSmoothPolynomial) {
                    r = centre;
                } else {
                    // Residuals are taken over the inner m points only; the e extra points on each
                    // side influence the fit but not the median or mean.
                    for (int32_t k = 0; k < m; ++k)
                        resid[size_t(k)] = w[k] - work.Eval(ab[size_t(e + k)]);
                    if (type == kSmoothMedian) {
                        const int32_t k = RankPosition(resid.data(), m, h, idx);
                        r = resid[size_t(k)] + centre;
                    } else {
                        r = std::accumulate(resid.begin(), resid.end(), 0.0) / m + centre;
                    }
                }
            }
            out[size_t(j)] = r;
        }
    }
    // `output` is touched only after all input has been read into vectors, so it may be the same
    // array as `data` or `x`.
    output.Construct1D(kArryDouble, n);
    std::memcpy(output.Data(), out.data(), out.size() * sizeof(double));
}

// --- Fits ------------------------------------------------------------------------------

void PolyFitCoeffs(const Arry& x, const Arry& y, int32_t order, double* coeffs) {
    if (order < 0) throw MathError(kNoParams);
    LSqLinearFit fit(coeffs, order + 1, nullptr);
    fit.SetData(&x, &y, nullptr);
    fit.Fit();
}

void PolyFitCoeffsTo(const Arry& x, const Arry& y, int32_t order, Arry& array) {
    if (order < 0) throw MathError(kNoParams);
    // Fitting into a local vector leaves `array` unchanged if the fit throws, and lets it be one
    // of the inputs. The order is tested first because a negative one would wrap in the size_t
    // conversion.
    std::vector<double> c(size_t(order) + 1, 0.0);
    PolyFitCoeffs(x, y, order, c.data());
    array.Construct1D(kArryDouble, order + 1);
    std::memcpy(array.Data(), c.data(), c.size() * sizeof(double));
}

void PolyFit2DCoeffsInto(const Arry& x, const Arry& y, const Arry& z, int32_t order,
                         double* buffer) {
    if (order < 0) throw MathError(kNoParams);
    // A polynomial of total degree `order` in x and y has (order + 1)(order + 2) / 2 terms, 6 for
    // order 2; `buffer` must hold that many.
    LSqLinear2DFit fit(buffer, (order + 1) * (order + 2) / 2, nullptr);
    fit.SetData(&x, &y, &z, nullptr);
    fit.Fit();
}

void PolyFit2DCoeffs(const Arry& x, const Arry& y, const Arry& z, int32_t order, Arry& array) {
    if (order < 0) throw MathError(kNoParams);
    const int32_t count = (order + 1) * (order + 2) / 2;
    std::vector<double> c(size_t(count), 0.0);
    PolyFit2DCoeffsInto(x, y, z, order, c.data());
    array.Construct1D(kArryDouble, count);
    std::memcpy(array.Data(), c.data(), c.size() * sizeof(double));
}

// --- Evaluation ------------------------------------------------------------------------

double PolyEval1(double x, const double* c, int32_t n) {
    if (n < 0) return 0;
    double p = c[n];
    for (int32_t k = n - 1; k >= 0; --k)
        p = p * x + c[k];
    return p;
}

void PolyEvalArray(const Arry& x, const double* c, int32_t n, Arry& target) {
    std::vector<double> v = ArryToDoubles(x);
    for (double& e : v)
        e = PolyEval1(e, c, n);
    int32_t counts[Arry::kMaxDims];
    const int32_t nd = x.GetCounts(counts);
    StoreShaped(target, nd, counts, v);
}

void PolyEvalCoeffArray(const Arry& x, const Arry& coeffs, Arry& target) {
    const std::vector<double> c = ArryToDoubles(coeffs);
    // An empty coefficient array passes degree -1, which evaluates to 0 everywhere.
    PolyEvalArray(x, c.data(), int32_t(c.size()) - 1, target);
}

// The coefficients lie in blocks by power of y, each ascending in x and one shorter than the block
// before. For n = 2 the order is 1, x, x², y, xy, y². Each block is summed by Horner's scheme and
// weighted with its power of y.
double PolyEval2(double x, double y, const double* c, int32_t n) {
    double sum = 0, yPower = 1;
    const double* block = c;
    for (int32_t j = 0; j <= n; ++j) {
        const int32_t degree = n - j;
        double q = block[degree];
        for (int32_t i = degree - 1; i >= 0; --i)
            q = q * x + block[i];
        sum += yPower * q;
        yPower *= y;
        block += degree + 1;
    }
    return sum;
}

// Inverts count = (n + 1)(n + 2) / 2, rounding down to the largest order whose terms are all
// present. Count 6 gives sqrt(49) = 7 and order 2; count 5 gives 6 and order 1, so the last two
// coefficients go unused.
int32_t Poly2DOrder(int32_t count) {
    if (count <= 0) return -1;
    return (int32_t(std::floor(std::sqrt(8.0 * count + 1))) - 3) / 2;
}

void PolyEvalGrid(const Arry& x, const Arry& y, Arry& target, const double* c, int32_t n) {
    const std::vector<double> xv = ArryToDoubles(x), yv = ArryToDoubles(y);
    std::vector<double> v;
    v.reserve(xv.size() * yv.size());
    // y runs in the inner loop because the store goes through the last dimension fastest; element
    // (i, j) of the target belongs to x[i] and y[j].
    for (double xi : xv)
        for (double yj : yv)
            v.push_back(PolyEval2(xi, yj, c, n));
    const int32_t counts[2] = {int32_t(xv.size()), int32_t(yv.size())};
    StoreShaped(target, 2, counts, v);
}

void PolyEval(const Arry& x, const Arry& y, Arry& target, const Arry& coeffs) {
    const std::vector<double> c = ArryToDoubles(coeffs);
    PolyEvalGrid(x, y, target, c.data(), Poly2DOrder(int32_t(c.size())));
}

// Unlike the grid, this pairs x[i] with y[i]. Only the element counts must agree, and the result
// is one-dimensional whatever the shape of the inputs.
void PolyEvalList(const Arry& x, const Arry& y, Arry& target, const double* c, int32_t n) {
    const std::vector<double> xv = ArryToDoubles(x), yv = ArryToDoubles(y);
    if (xv.size() != yv.size()) throw ArryError(ArryError::kUnequalSizes, int32_t(yv.size()));
    std::vector<double> v(xv.size());
    for (size_t i = 0; i < xv.size(); ++i)
        v[i] = PolyEval2(xv[i], yv[i], c, n);
    const int32_t count = int32_t(v.size());
    StoreShaped(target, 1, &count, v);
}

// --- Derivative and integral ----------------------------------------------------------

void PolyDerivative(const Arry& c, Arry& d) {
    const std::vector<double> cv = ArryToDoubles(c);
    const int32_t n = int32_t(cv.size()) - 1;
    // At least one element is kept, so a constant or an empty polynomial has the derivative {0}.
    // For c = {5, 3, 2} the result is {3, 4}.
    std::vector<double> dv(size_t(std::max(n, 1)), 0.0);
    for (int32_t k = 1; k <= n; ++k)
        dv[size_t(k - 1)] = k * cv[size_t(k)];
    d.Construct1D(kArryDouble, int32_t(dv.size()));
    std::memcpy(d.Data(), dv.data(), dv.size() * sizeof(double));
}

void PolyIntegral(const Arry& c, Arry& d) {
    const std::vector<double> cv = ArryToDoubles(c);
    // Element 0, the constant of integration, stays 0: {3, 4} becomes {0, 3, 2}, and an empty
    // polynomial becomes {0}.
    std::vector<double> dv(cv.size() + 1, 0.0);
    for (size_t k = 0; k < cv.size(); ++k)
        dv[k + 1] = cv[k] / double(k + 1);
    d.Construct1D(kArryDouble, int32_t(dv.size()));
    std::memcpy(d.Data(), dv.data(), dv.size() * sizeof(double));
}
