// Solution of a linear system with its inverse by Gauss-Jordan elimination with
// full pivoting, on the 1-based matrices of the fit engines.
#pragma once

#include <cstdint>

// The text of the MathError raised for a singular system.
extern const char* const kSingularMatrixText;

// Solves a · x = b in place for the n × n matrix a (rows and columns 1..n) and the
// right-hand side b[1..n]: afterwards b holds x and a holds the inverse of a.
// Pivots are the largest magnitudes among the rows and columns not yet used; among
// equal magnitudes the one found last in row-then-column order wins, NaN is never
// chosen. A zero pivot, a column chosen twice or no usable pivot at all (every
// candidate NaN) raises MathError with kSingularMatrixText; a and b are then left
// partly eliminated. n <= 0 does nothing.
void GaussJordan(double** a, int32_t n, double* b);
