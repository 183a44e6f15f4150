// Least-squares fit of frame transformations to matched star pairs.
#include "image/stack/align/trans_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fit/engines/qr_least_squares.h"
#include "image/stack/align/match_message.h"

namespace {

// The basis functions of the polynomial fit at (x, y).
template <int K> void Basis(double x, double y, double* f) {
    f[0] = 1.0;
    f[1] = x;
    f[2] = y;
    f[3] = x * x;
    f[4] = x * y;
    f[5] = y * y;
    if constexpr (K == 8) {
        const double r2 = x * x + y * y;
        f[6] = x * r2;
        f[7] = y * r2;
    }
}

// The scale s snapped to an integer when that lies within 0.5 percent of it.
double RoundScale(double s) {
    const double i = std::floor(s + 0.5);
    if (std::fabs(1.0 - i / s) < 0.005) return i;
    return s;
}

} // namespace

template <int K> void PolyTransSums<K>::Clear() {
    *this = PolyTransSums<K>();
}

template <int K> void PolyTransSums<K>::AddPair(double x, double y, double X, double Y) {
    double f[K];
    Basis<K>(x, y, f);
    for (int i = 0; i < K; ++i) {
        for (int j = 0; j < K; ++j)
            m_[i][j] += f[i] * f[j];
        rx_[i] += f[i] * X;
        ry_[i] += f[i] * Y;
    }
}

template <int K> bool PolyTransSums<K>::SolveReduced(TRANS& trans, uint32_t fixedMask) const {
    int free[K];
    int n = 0;
    for (int i = 0; i < K; ++i)
        if (!(fixedMask & (1u << i))) free[n++] = i;
    if (n == 0) return true;
    double* coeffs[2] = {trans.cx, trans.cy};
    const double* rhs[2] = {rx_, ry_};
    for (int axis = 0; axis < 2; ++axis) {
        double store[K][K];
        double* rows[K];
        double b[K];
        double sol[K];
        for (int r = 0; r < n; ++r) {
            rows[r] = store[r];
            const int i = free[r];
            b[r] = rhs[axis][i];
            for (int j = 0; j < K; ++j)
                if (fixedMask & (1u << j)) b[r] -= m_[i][j] * coeffs[axis][j];
            for (int c = 0; c < n; ++c)
                store[r][c] = m_[i][free[c]];
        }
        if (gauss_matrix(sol, n, rows, b) != 0) return false;
        for (int r = 0; r < n; ++r)
            coeffs[axis][free[r]] = sol[r];
    }
    return true;
}

template <int K> bool PolyTransSums<K>::Solve(TRANS& trans) const {
    if (!SolveReduced(trans, 0)) return false;
    trans.order = K == 6 ? 2 : 3;
    return true;
}

template class PolyTransSums<6>;
template class PolyTransSums<8>;

int gauss_matrix(double* x, int32_t n, double** a, double* b) {
    if (n < 1) return 1;
    std::vector<double> scales(static_cast<size_t>(n));
    auto fail = [] { return 1; };
    for (int32_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (int32_t j = 0; j < n; ++j)
            big = std::fmax(big, std::fabs(a[i][j]));
        if (!(big > 0.0)) {
            SetMatchMessage("gauss_matrix: biggest val in row %d is zero", i);
            return fail();
        }
        scales[i] = big;
    }
    for (int32_t k = 0; k < n - 1; ++k) {
        int32_t pivot = k;
        double best = std::fabs(a[k][k]) / scales[k];
        for (int32_t r = k + 1; r < n; ++r) {
            const double q = std::fabs(a[r][k]) / scales[r];
            if (q > best) {
                best = q;
                pivot = r;
            }
        }
        if (pivot != k) {
            std::swap(a[pivot], a[k]);
            std::swap(b[pivot], b[k]);
            std::swap(scales[pivot], scales[k]);
        }
        // The negated comparison also rejects a NaN pivot.
        if (!(std::fabs(a[k][k]) / scales[k] >= 1e-12)) {
            SetMatchMessage("gauss_matrix: Y: row %d has tiny value %f / %f", k, a[k][k],
                            scales[k]);
            return fail();
        }
        for (int32_t r = k + 1; r < n; ++r) {
            const double f = a[r][k] / a[k][k];
            for (int32_t c = k; c < n; ++c)
                a[r][c] -= f * a[k][c];
            b[r] -= f * b[k];
        }
    }
    if (!(std::fabs(a[n - 1][n - 1]) / scales[n - 1] >= 1e-12)) {
        SetMatchMessage("gauss_matrix: Z: row %d has tiny value %f / %f", n, a[n - 1][n - 1],
                        scales[n - 1]);
        return fail();
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int32_t j = i + 1; j < n; ++j)
            s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return 0;
}

void MakeSimilarity(double* cx, double* cy, bool round) {
    const double t1 = std::atan2(-cx[2], cx[1]);
    const double t2 = std::atan2(cy[1], cy[2]);
    double s = std::sqrt(
        0.5 * (1.0 / (cy[1] * cy[1] + cy[2] * cy[2]) + 1.0 / (cx[1] * cx[1] + cx[2] * cx[2])));
    if (round) s = RoundScale(s);
    // The mean direction of the two angles (a plain mean of angles near +pi and
    // -pi would point the opposite way).
    const double t = std::atan2(std::sin(t1) + std::sin(t2), std::cos(t1) + std::cos(t2));
    cx[1] = std::cos(t) / s;
    cx[2] = -std::sin(t) / s;
    cy[1] = std::sin(t) / s;
    cy[2] = std::cos(t) / s;
}

namespace {

// The similarity X = tx + a·x - b·y, Y = ty + b·x + a·y that fits all pairs by
// least squares. About the centroids the normal equations separate: a and b are
// the projections of B's centred points on A's and on A's turned by a right
// angle, so every pair counts by its lever arm and none by its neighbour. False
// when the first points do not spread (the scale is undetermined).
bool SimilarityFromPairs(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                         const int32_t* ib, TRANS* trans, int32_t flags) {
    if (n < 2) return false;
    double mx = 0.0, my = 0.0, mX = 0.0, mY = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        mx += a[ia[i]].x;
        my += a[ia[i]].y;
        mX += b[ib[i]].x;
        mY += b[ib[i]].y;
    }
    mx /= n;
    my /= n;
    mX /= n;
    mY /= n;
    double spread = 0.0, along = 0.0, across = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = a[ia[i]].x - mx, y = a[ia[i]].y - my;
        const double X = b[ib[i]].x - mX, Y = b[ib[i]].y - mY;
        spread += x * x + y * y;
        along += x * X + y * Y;
        across += x * Y - y * X;
    }
    if (!(spread > 0.0) || !std::isfinite(spread)) return false;
    double ca = along / spread, cb = across / spread;
    const double magnitude = std::hypot(ca, cb);
    if (!(magnitude > 0.0) || !std::isfinite(magnitude)) return false;
    if (flags & kTransRoundScale) {
        // The scale is that of A against B (the inverse of the magnitude).
        const double s = RoundScale(1.0 / magnitude);
        ca = ca / magnitude / s;
        cb = cb / magnitude / s;
    }
    trans->cx[1] = trans->cy[2] = ca;
    trans->cx[2] = -cb;
    trans->cy[1] = cb;
    // With the centroids the shift is least squares for the fixed linear part,
    // rounded or not.
    trans->cx[0] = mX - ca * mx + cb * my;
    trans->cy[0] = mY - cb * mx - ca * my;
    return true;
}

} // namespace

int calc_trans_linear(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                      const int32_t* ib, TRANS* trans, int32_t flags) {
    if ((flags & kTransSimilarity) && SimilarityFromPairs(n, a, b, ia, ib, trans, flags)) return 0;

    double sn = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    double sX = 0, sxX = 0, syX = 0, sY = 0, sxY = 0, syY = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = a[ia[i]].x, y = a[ia[i]].y;
        const double X = b[ib[i]].x, Y = b[ib[i]].y;
        sn += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        sX += X;
        sxX += x * X;
        syX += y * X;
        sY += Y;
        sxY += x * Y;
        syY += y * Y;
    }
    auto solve = [&](double* out, double r0, double r1, double r2) {
        double m[3][3] = {{sn, sx, sy}, {sx, sxx, sxy}, {sy, sxy, syy}};
        double* rows[3] = {m[0], m[1], m[2]};
        double rhs[3] = {r0, r1, r2};
        return gauss_matrix(out, 3, rows, rhs);
    };
    if (solve(trans->cx, sX, sxX, syX) != 0) {
        SetMatchMessage("calc_trans_linear: can't solve for coeffs A,B,C ");
        return 1;
    }
    if (solve(trans->cy, sY, sxY, syY) != 0) {
        SetMatchMessage("calc_trans_linear: can't solve for coeffs D,E,F ");
        return 1;
    }
    if (flags & (kTransRoundScale | kTransSimilarity)) {
        MakeSimilarity(trans->cx, trans->cy, (flags & kTransRoundScale) != 0);
        trans->cx[0] = (sX - trans->cx[1] * sx - trans->cx[2] * sy) / sn;
        trans->cy[0] = (sY - trans->cy[1] * sx - trans->cy[2] * sy) / sn;
    }
    return 0;
}

namespace {

// The similarity-constrained polynomial X = tx + a·x - b·y + Σ cx[k]·f_k,
// Y = ty + b·x + a·y + Σ cy[k]·f_k (k from 3), fitted as one least-squares problem
// over both coordinates of every pair, so that the distortion terms and the
// similarity are found together. With fixedLinear, a = cx[1] and b = cy[1] keep
// their values and only the shifts and the higher terms are fitted. False when
// the pairs do not determine the unknowns; trans is then unchanged.
template <int K>
bool FitSimilarityPolynomial(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                             const int32_t* ib, TRANS& trans, bool fixedLinear) {
    constexpr int32_t kHigher = K - 3;
    const int32_t linear = fixedLinear ? 0 : 2;
    const int32_t unknowns = linear + 2 + 2 * kHigher;
    const double fixedA = trans.cx[1], fixedB = trans.cy[1];
    QrLeastSquares problem(unknowns);
    std::vector<double> row(static_cast<size_t>(unknowns));
    for (int32_t i = 0; i < n; ++i) {
        const double x = a[ia[i]].x, y = a[ia[i]].y;
        const double X = b[ib[i]].x, Y = b[ib[i]].y;
        double f[K];
        Basis<K>(x, y, f);
        for (int32_t axis = 0; axis < 2; ++axis) {
            std::fill(row.begin(), row.end(), 0.0);
            double value;
            if (axis == 0) {
                if (linear) {
                    row[0] = x;
                    row[1] = -y;
                }
                value = fixedLinear ? X - (fixedA * x - fixedB * y) : X;
            } else {
                if (linear) {
                    row[0] = y;
                    row[1] = x;
                }
                value = fixedLinear ? Y - (fixedB * x + fixedA * y) : Y;
            }
            row[size_t(linear + axis)] = 1.0;
            for (int32_t k = 0; k < kHigher; ++k)
                row[size_t(linear + 2 + axis * kHigher + k)] = f[3 + k];
            problem.AddRow(row.data(), value, 1.0);
        }
    }
    std::vector<double> u(static_cast<size_t>(unknowns));
    if (!problem.Solve(u.data())) return false;
    if (linear) {
        trans.cx[1] = trans.cy[2] = u[0];
        trans.cx[2] = -u[1];
        trans.cy[1] = u[1];
    }
    trans.cx[0] = u[size_t(linear)];
    trans.cy[0] = u[size_t(linear + 1)];
    for (int32_t k = 0; k < kHigher; ++k) {
        trans.cx[3 + k] = u[size_t(linear + 2 + k)];
        trans.cy[3 + k] = u[size_t(linear + 2 + kHigher + k)];
    }
    return true;
}

template <int K>
int FitPolynomial(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                  const int32_t* ib, TRANS* trans, int32_t flags, const char* failure) {
    if (!(flags & kTransSimilarity)) {
        PolyTransSums<K> sums;
        for (int32_t i = 0; i < n; ++i)
            sums.AddPair(a[ia[i]].x, a[ia[i]].y, b[ib[i]].x, b[ib[i]].y);
        if (!sums.Solve(*trans)) {
            SetMatchMessage("%s", failure);
            return 1;
        }
        if (flags & kTransRoundScale) {
            MakeSimilarity(trans->cx, trans->cy, true);
            // cx[1], cx[2] fixed; the constant and the higher terms re-fitted.
            if (!sums.SolveReduced(*trans, 0x6)) {
                SetMatchMessage("%s", failure);
                return 1;
            }
        }
        return 0;
    }
    if (!FitSimilarityPolynomial<K>(n, a, b, ia, ib, *trans, false)) {
        SetMatchMessage("%s", failure);
        return 1;
    }
    if (flags & kTransRoundScale) {
        const double s = 1.0 / std::hypot(trans->cx[1], trans->cy[1]);
        const double rounded = RoundScale(s);
        if (rounded != s) {
            // The rounded scale with the fitted angle; the shifts and the higher
            // terms are fitted again to it.
            const double u = std::atan2(trans->cy[1], trans->cx[1]);
            trans->cx[1] = trans->cy[2] = std::cos(u) / rounded;
            trans->cx[2] = -std::sin(u) / rounded;
            trans->cy[1] = std::sin(u) / rounded;
            if (!FitSimilarityPolynomial<K>(n, a, b, ia, ib, *trans, true)) {
                SetMatchMessage("%s", failure);
                return 1;
            }
        }
    }
    trans->order = K == 6 ? 2 : 3;
    return 0;
}

} // namespace

int calc_trans_quadratic(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                         const int32_t* ib, TRANS* trans, int32_t flags) {
    return FitPolynomial<6>(n, a, b, ia, ib, trans, flags,
                            "calc_trans_quadratic: can't solve for coeffs A..P ");
}

int calc_trans_cubic(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                     const int32_t* ib, TRANS* trans, int32_t flags) {
    return FitPolynomial<8>(n, a, b, ia, ib, trans, flags,
                            "calc_trans_cubic: can't solve for coeffs A..P ");
}

int calc_trans(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
               const int32_t* ib, TRANS* trans, int32_t flags) {
    switch (trans->order) {
    case 1:
        if (calc_trans_linear(n, a, b, ia, ib, trans, flags) == 0) return 0;
        SetMatchMessage("calc_trans: calc_trans_linear returns with error");
        return 1;
    case 2:
        if (calc_trans_quadratic(n, a, b, ia, ib, trans, flags) == 0) return 0;
        SetMatchMessage("calc_trans: calc_trans_quadratic returns with error");
        return 1;
    case 3:
        if (calc_trans_cubic(n, a, b, ia, ib, trans, flags) == 0) return 0;
        SetMatchMessage("calc_trans: calc_trans_cubic returns with error");
        return 1;
    default:
        // No fit was made, so the caller must not take the record as fitted.
        SetMatchMessage("calc_trans: called with invalid trans->order %d \n", trans->order);
        return 1;
    }
}
