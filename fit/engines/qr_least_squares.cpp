// Linear least squares by blocked Householder QR with column scaling.
#include "fit/engines/qr_least_squares.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

namespace {

// Rows gathered before they are folded into the factor: the block's column
// stride. A full block is folded with loops of this fixed length, which the
// compiler unrolls and vectorises; the last, partial block only over its rows
// rounded up to four. Rows not filled are zero, and adding exact zeros changes
// no sum, so both give the same factor.
constexpr int32_t kBlockRows = 64;

using FullBlock = std::integral_constant<int32_t, kBlockRows>;

// The dot product of two block columns over `length` rows (a multiple of four),
// in four partial sums so that the additions do not wait for one another.
template <class Length> double Dot(const double* x, const double* y, Length length) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int32_t i = 0; i < length; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

} // namespace

QrLeastSquares::QrLeastSquares(int32_t columns)
    : n(columns),
      storage(size_t(columns) * size_t(columns + 2) + size_t(kBlockRows) * size_t(columns + 1),
              0.0) {
    assert(columns >= 1 && "a least-squares problem needs an unknown");
    factor = storage.data();
    r = factor + n;
    block = r + size_t(n) * size_t(n + 1);
    std::fill(factor, factor + n, 1.0);
}

void QrLeastSquares::Reset() {
    std::fill(storage.begin(), storage.end(), 0.0);
    std::fill(factor, factor + n, 1.0);
    scaled = false;
    blockRows = 0;
    rows = 0;
}

void QrLeastSquares::AddRow(const double* row, double value, double weight) {
    double* at = &block[size_t(blockRows)];
    for (int32_t j = 0; j < n; ++j)
        at[size_t(j) * kBlockRows] = row[j] * weight * factor[size_t(j)];
    at[size_t(n) * kBlockRows] = value * weight;
    ++rows;
    if (++blockRows == kBlockRows) FoldBlock();
}

void QrLeastSquares::Merge(QrLeastSquares& other) {
    assert(other.n == n && "merged problems need the same unknowns");
    if (other.rows == 0) return;
    other.FoldBlock();
    // The other factor's rows in unscaled columns (its scales are powers of two,
    // so undoing them is exact); its last column is already Qᵀ·values.
    std::vector<double>& row = scratch;
    row.assign(size_t(n), 0.0);
    const int64_t before = rows;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t c = 0; c < n; ++c)
            row[size_t(c)] = c < j ? 0.0 : other.R(j, c) / other.factor[size_t(c)];
        AddRow(row.data(), other.R(j, n), 1.0);
    }
    rows = before + other.rows;
}

void QrLeastSquares::ChooseScales() {
    scaled = true;
    for (int32_t j = 0; j < n; ++j) {
        double* x = &block[size_t(j) * kBlockRows];
        double largest = 0.0;
        for (int32_t i = 0; i < blockRows; ++i)
            largest = std::max(largest, std::fabs(x[i]));
        if (!(largest > 0.0)) continue;
        double sum = 0.0;
        for (int32_t i = 0; i < blockRows; ++i)
            sum += (x[i] / largest) * (x[i] / largest);
        // A column without entries here, or with non-finite ones, stays unscaled.
        const double norm = largest * std::sqrt(sum);
        if (!std::isfinite(norm)) continue;
        factor[size_t(j)] = std::ldexp(1.0, -std::ilogb(norm));
        for (int32_t i = 0; i < blockRows; ++i)
            x[i] *= factor[size_t(j)];
    }
}

void QrLeastSquares::FoldBlock() {
    if (blockRows == 0) return;
    if (!scaled) ChooseScales();
    if (blockRows == kBlockRows) {
        Fold(FullBlock());
    } else {
        Fold((blockRows + 3) & ~3);
    }
    blockRows = 0;
}

template <class Length> void QrLeastSquares::Fold(Length length) {
    // Householder reflections on the stacked matrix [R; block], one per column:
    // each acts on row j of R and the block's rows, since R is already triangular.
    for (int32_t j = 0; j < n; ++j) {
        double* x = &block[size_t(j) * kBlockRows];
        const double sigma = Dot(x, x, length);
        if (sigma == 0.0) continue;
        const double alpha = R(j, j);
        const double norm = std::sqrt(alpha * alpha + sigma);
        const double beta = alpha >= 0.0 ? -norm : norm;
        const double tau = (beta - alpha) / beta;
        const double f = 1.0 / (alpha - beta);
        for (int32_t i = 0; i < length; ++i)
            x[i] *= f;
        // Apply H = I - tau·v·vᵀ with v = (1, x) to the later columns and the values.
        for (int32_t c = j + 1; c <= n; ++c) {
            double* y = &block[size_t(c) * kBlockRows];
            const double w = tau * (R(j, c) + Dot(x, y, length));
            R(j, c) -= w;
            for (int32_t i = 0; i < length; ++i)
                y[i] -= w * x[i];
        }
        R(j, j) = beta;
        std::fill(x, x + int32_t(length), 0.0);
    }
    // What is left of the values is the residual of these rows; it is not needed.
    double* values = &block[size_t(n) * kBlockRows];
    std::fill(values, values + int32_t(length), 0.0);
}

bool QrLeastSquares::Solve(double* solution) {
    FoldBlock();
    if (rows < n) return false;
    for (int32_t j = 0; j < n; ++j) {
        const double d = R(j, j);
        if (d == 0.0 || !std::isfinite(d)) return false;
    }
    std::vector<double>& z = scratch;
    z.assign(size_t(n), 0.0);
    for (int32_t j = n - 1; j >= 0; --j) {
        double s = R(j, n);
        for (int32_t c = j + 1; c < n; ++c)
            s -= R(j, c) * z[size_t(c)];
        z[size_t(j)] = s / R(j, j);
    }
    for (int32_t j = 0; j < n; ++j)
        solution[j] = z[size_t(j)] * factor[size_t(j)];
    return true;
}

void QrLeastSquares::InverseNormalMatrix(double** out) const {
    // With the scaled, weighted design A·S⁻¹ = Q·R the normal matrix is S·RᵀR·S,
    // so its inverse is S⁻¹·R⁻¹·R⁻ᵀ·S⁻¹.
    std::vector<double>& inv = scratch;
    inv.assign(size_t(n) * size_t(n), 0.0);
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
            s = std::ldexp(s, std::ilogb(factor[size_t(i)]) + std::ilogb(factor[size_t(j)]));
            out[i + 1][j + 1] = s;
            out[j + 1][i + 1] = s;
        }
    }
}
