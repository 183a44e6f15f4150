// Polynomial basis functions in one and two variables.
#include "fit/engines/poly_basis.h"

#include <cmath>

void PolyBasis(double x, double* basis, int32_t n) {
    if (n <= 0) return;
    double power = 1.0;
    basis[0] = power;
    for (int32_t i = 1; i < n; ++i) {
        power *= x;
        basis[i] = power;
    }
}

int32_t PolyBasis2DOrder(int32_t n) {
    if (n < 3) return 0;
    const int64_t d = 8 * int64_t(n) + 1;
    // Integer square root: the floating estimate corrected to the exact floor.
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(d)));
    while (r * r > d)
        --r;
    while ((r + 1) * (r + 1) <= d)
        ++r;
    return static_cast<int32_t>((r - 3) / 2);
}

void PolyBasis2D(double x, double y, double* basis, int32_t n) {
    if (n <= 0) return;
    const int32_t k = PolyBasis2DOrder(n);
    int32_t t = 0;
    double yPower = 1.0;
    for (int32_t j = 0; j <= k; ++j) {
        double term = yPower;
        for (int32_t i = 0; i <= k - j; ++i) {
            basis[t++] = term;
            term *= x;
        }
        yPower *= y;
    }
    // A count that is not triangular leaves terms without a function: they stay 0,
    // so that no undefined values enter the normal equations.
    while (t < n)
        basis[t++] = 0.0;
}
