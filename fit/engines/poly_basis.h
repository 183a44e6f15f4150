// Polynomial basis functions of the linear fit engines, in one and two variables.
#pragma once

#include <cstdint>

// basis[i] = x^i for i = 0..n-1 (1, x, x², ...); nothing for n <= 0.
void PolyBasis(double x, double* basis, int32_t n);

// The terms of a polynomial of order k in x and y, n = (k + 1)(k + 2) / 2, in the
// order: for j = 0..k, for i = 0..k - j: x^i · y^j (k = 2: 1, x, x², y, xy, y²).
// k is taken from n as (floor(sqrt(8n + 1)) - 3) / 2, so n below 3 gives the
// constant 1 alone. When n is not such a count the entries beyond the terms of
// order k are set to 0; nothing is written for n <= 0.
void PolyBasis2D(double x, double y, double* basis, int32_t n);

// The polynomial order k that PolyBasis2D uses for n terms (0 for n < 3).
int32_t PolyBasis2DOrder(int32_t n);
