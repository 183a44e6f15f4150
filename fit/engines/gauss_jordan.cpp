// Gauss-Jordan elimination with full pivoting.
#include "fit/engines/gauss_jordan.h"

#include "core/errors/any_error.h"

#include <cmath>
#include <utility>
#include <vector>

const char* const kSingularMatrixText =
    "Singuläre Gauss-Jordan Matrix!\n(Zu wenige X-Werte / zu viele Parameter.)";

namespace {

[[noreturn]] void ThrowSingular() {
    throw MathError(kSingularMatrixText);
}

} // namespace

void GaussJordan(double** a, int32_t n, double* b) {
    if (n <= 0) return;
    // Per column: how often it served as pivot. Per elimination step: the row the
    // pivot was found in and its column (where the row ended up after the swap).
    std::vector<int32_t> pivotCount(size_t(n) + 1, 0);
    std::vector<int32_t> pivotRow(size_t(n) + 1, 0);
    std::vector<int32_t> pivotCol(size_t(n) + 1, 0);

    for (int32_t step = 1; step <= n; ++step) {
        double largest = 0.0;
        int32_t row = 0;
        int32_t col = 0;
        for (int32_t j = 1; j <= n; ++j) {
            if (pivotCount[size_t(j)] == 1) continue;
            const double* aj = a[j];
            for (int32_t k = 1; k <= n; ++k) {
                const int32_t used = pivotCount[size_t(k)];
                if (used == 0) {
                    // >= lets the last of equal magnitudes win; NaN fails it.
                    const double magnitude = std::fabs(aj[k]);
                    if (magnitude >= largest) {
                        largest = magnitude;
                        row = j;
                        col = k;
                    }
                } else if (used > 1) {
                    ThrowSingular();
                }
            }
        }
        if (row == 0) ThrowSingular(); // every candidate was NaN
        ++pivotCount[size_t(col)];

        // Bring the pivot onto the diagonal by a row exchange.
        if (row != col) {
            for (int32_t k = 1; k <= n; ++k)
                std::swap(a[row][k], a[col][k]);
            std::swap(b[row], b[col]);
        }
        pivotRow[size_t(step)] = row;
        pivotCol[size_t(step)] = col;

        double* pr = a[col];
        if (pr[col] == 0.0) ThrowSingular();
        const double inverse = 1.0 / pr[col];
        pr[col] = 1.0;
        for (int32_t k = 1; k <= n; ++k)
            pr[k] *= inverse;
        b[col] *= inverse;

        for (int32_t r = 1; r <= n; ++r) {
            if (r == col) continue;
            double* ar = a[r];
            const double factor = ar[col];
            ar[col] = 0.0;
            for (int32_t k = 1; k <= n; ++k)
                ar[k] -= factor * pr[k];
            b[r] -= factor * b[col];
        }
    }

    // Undo the row exchanges on the inverse as column exchanges, last step first.
    for (int32_t step = n; step >= 1; --step) {
        const int32_t r = pivotRow[size_t(step)];
        const int32_t c = pivotCol[size_t(step)];
        if (r == c) continue;
        for (int32_t k = 1; k <= n; ++k)
            std::swap(a[k][r], a[k][c]);
    }
}
