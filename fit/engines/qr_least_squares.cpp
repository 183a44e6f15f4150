// Linear least squares by blocked Householder QR with column scaling.
#include "fit/engines/qr_least_squares.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Rows gathered before they are folded into the factor: enough to make the fold
// walk contiguous columns, small enough to stay in cache.
constexpr int32_t kBlockRows = 64;

} // namespace

QrLeastSquares::QrLeastSquares(int32_t columns)
    : n(columns), normMax(size_t(columns), 0.0), normSsq(size_t(columns), 0.0),
      exponent(size_t(columns), 0), r(size_t(columns) * size_t(columns + 1), 0.0),
      block(size_t(kBlockRows) * size_t(columns + 1), 0.0) {
    assert(columns >= 1 && "a least-squares problem needs an unknown");
}

void QrLeastSquares::AddToScales(const double* row, double weight) {
    for (int32_t j = 0; j < n; ++j) {
        const double a = std::fabs(row[j] * weight);
        if (a == 0.0) continue;
        if (!(a <= normMax[size_t(j)])) {
            // Also taken for NaN, which then stays in the sum.
            const double q = normMax[size_t(j)] / a;
            normSsq[size_t(j)] = 1.0 + normSsq[size_t(j)] * q * q;
            normMax[size_t(j)] = a;
        } else {
            const double q = a / normMax[size_t(j)];
            normSsq[size_t(j)] += q * q;
        }
    }
}

void QrLeastSquares::BeginRows() {
    scalesBad = false;
    for (int32_t j = 0; j < n; ++j) {
        const double norm = normMax[size_t(j)] * std::sqrt(normSsq[size_t(j)]);
        // A column without any entry, or with an infinite or NaN one, determines
        // nothing.
        if (!(norm > 0.0) || !std::isfinite(norm)) {
            scalesBad = true;
            exponent[size_t(j)] = 0;
            continue;
        }
        // Powers of two scale without rounding.
        exponent[size_t(j)] = std::ilogb(norm);
    }
    std::fill(r.begin(), r.end(), 0.0);
    blockRows = 0;
    rows = 0;
}

void QrLeastSquares::AddRow(const double* row, double value, double weight) {
    const size_t at = size_t(blockRows);
    for (int32_t j = 0; j < n; ++j)
        block[size_t(j) * kBlockRows + at] = std::ldexp(row[j] * weight, -exponent[size_t(j)]);
    block[size_t(n) * kBlockRows + at] = value * weight;
    ++rows;
    if (++blockRows == kBlockRows) FoldBlock();
}

void QrLeastSquares::FoldBlock() {
    const int32_t k = blockRows;
    if (k == 0) return;
    // Householder reflections on the stacked matrix [R; block], one per column:
    // each acts on row j of R and the block's rows, since R is already triangular.
    for (int32_t j = 0; j < n; ++j) {
        double* x = &block[size_t(j) * kBlockRows];
        double sigma = 0.0;
        for (int32_t i = 0; i < k; ++i)
            sigma += x[i] * x[i];
        if (sigma == 0.0) continue;
        const double alpha = R(j, j);
        const double norm = std::sqrt(alpha * alpha + sigma);
        const double beta = alpha >= 0.0 ? -norm : norm;
        const double tau = (beta - alpha) / beta;
        const double f = 1.0 / (alpha - beta);
        for (int32_t i = 0; i < k; ++i)
            x[i] *= f;
        // Apply H = I - tau·v·vᵀ with v = (1, x) to the later columns and the values.
        for (int32_t c = j + 1; c <= n; ++c) {
            double* y = &block[size_t(c) * kBlockRows];
            double w = R(j, c);
            for (int32_t i = 0; i < k; ++i)
                w += x[i] * y[i];
            w *= tau;
            R(j, c) -= w;
            for (int32_t i = 0; i < k; ++i)
                y[i] -= w * x[i];
        }
        R(j, j) = beta;
        for (int32_t i = 0; i < k; ++i)
            x[i] = 0.0;
    }
    blockRows = 0;
}

bool QrLeastSquares::Solve(double* solution) {
    FoldBlock();
    if (scalesBad || rows < n) return false;
    for (int32_t j = 0; j < n; ++j) {
        const double d = R(j, j);
        if (d == 0.0 || !std::isfinite(d)) return false;
    }
    std::vector<double> z(size_t(n), 0.0);
    for (int32_t j = n - 1; j >= 0; --j) {
        double s = R(j, n);
        for (int32_t c = j + 1; c < n; ++c)
            s -= R(j, c) * z[size_t(c)];
        z[size_t(j)] = s / R(j, j);
    }
    for (int32_t j = 0; j < n; ++j)
        solution[j] = std::ldexp(z[size_t(j)], -exponent[size_t(j)]);
    return true;
}

void QrLeastSquares::InverseNormalMatrix(double** out) const {
    // With the scaled, weighted design A·S⁻¹ = Q·R the normal matrix is S·RᵀR·S,
    // so its inverse is S⁻¹·R⁻¹·R⁻ᵀ·S⁻¹.
    std::vector<double> inv(size_t(n) * size_t(n), 0.0);
    auto I = [&](int32_t i, int32_t j) -> double& {
        return inv[size_t(i) * size_t(n) + size_t(j)];
    };
    for (int32_t j = n - 1; j >= 0; --j) {
        I(j, j) = 1.0 / R(j, j);
        for (int32_t i = j - 1; i >= 0; --i) {
            double s = 0.0;
            for (int32_t c = i + 1; c <= j; ++c)
                s += R(i, c) * I(c, j);
            I(i, j) = -s / R(i, i);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i; j < n; ++j) {
            double s = 0.0;
            for (int32_t c = j; c < n; ++c)
                s += I(i, c) * I(j, c);
            s = std::ldexp(s, -exponent[size_t(i)] - exponent[size_t(j)]);
            out[i + 1][j + 1] = s;
            out[j + 1][i + 1] = s;
        }
    }
}
