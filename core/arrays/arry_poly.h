// Polynomials on arrays: one-dimensional smoothing by moving medians, means and
// local polynomials around optional polynomial baselines (ArryPolySmooth), least-
// squares fits of 1-D and 2-D polynomials through the linear fit engines, their
// evaluation at points, on lists and on grids, and derivative and integral of
// coefficient lists.
//
// Coefficient layouts: a 1-D polynomial of order n is c0 .. cn, p(x) = sum ck x^k.
// A 2-D polynomial of order n has (n + 1)(n + 2) / 2 coefficients in blocks by the
// power of y: block j holds the coefficients of x^0 y^j .. x^(n-j) y^j, so x^i y^j
// lies at sum_(q<j) (n + 1 - q) + i. From a count m the order is
// (floor(sqrt(8m + 1)) - 3) / 2; trailing coefficients of a non-triangular count
// are ignored.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// Types of ArryPolySmooth.
enum : int32_t {
    kSmoothMedian = 0,
    kSmoothMean = 1,
    kSmoothTrailingMean = 2,
    kSmoothPolynomial = 3,
};

// Smooths the one-dimensional `data` into `output` (made a one-dimensional double
// array of the same length; it may be `data` itself). `window` is the full window
// width (half width d = max(window / 2, 1), windows shrink symmetrically at the
// ends); `order` > 0 subtracts a polynomial baseline of that order, fitted locally
// over the window plus `extra` points on each side, or once over all points when
// the data are shorter than one fit window; `x` gives the abscissae (null: evenly
// spaced). Type 2, the trailing mean, ignores order, extra and x; a window below 1
// counts as 1. Fit errors (MathError) and array errors pass through; `output` is
// then unchanged. ArryError 7 unless data (and x) are one-dimensional, 5 when x has
// another length.
void ArryPolySmooth(const Arry& data, Arry& output, int32_t type, int32_t window, int32_t order,
                    int32_t extra, const Arry* x);

// Least-squares polynomial of `order` through (x, y), written to coeffs[0..order]
// (all coefficients free, no weights; points with NaN y are skipped). MathError
// "LinFit: Keine Parameter anzupassen!" for a negative order and the engine's
// errors ("LinFit: Keine Daten vorhanden!", the singular-matrix text).
void PolyFitCoeffs(const Arry& x, const Arry& y, int32_t order, double* coeffs);
// The same into `array`, made a one-dimensional double array of order + 1 elements.
void PolyFitCoeffsTo(const Arry& x, const Arry& y, int32_t order, Arry& array);
// Least-squares 2-D polynomial of `order` to z(x, y) (z a len(x) × len(y) grid or
// a list parallel to x and y), into `array` (one-dimensional double, (order + 1) ×
// (order + 2) / 2 elements) or into a caller's buffer of that many doubles.
void PolyFit2DCoeffs(const Arry& x, const Arry& y, const Arry& z, int32_t order, Arry& array);
void PolyFit2DCoeffsInto(const Arry& x, const Arry& y, const Arry& z, int32_t order,
                         double* buffer);

// p(x) of order n (n + 1 coefficients) by Horner's rule; 0 for n < 0.
double PolyEval1(double x, const double* c, int32_t n);
// target = p at every element of x, in x's shape: a double array unless the
// target already has x's shape (it keeps its type then). target may be x.
void PolyEvalArray(const Arry& x, const double* c, int32_t n, Arry& target);
// As PolyEvalArray with the order taken from the coefficient array's length - 1.
void PolyEvalCoeffArray(const Arry& x, const Arry& coeffs, Arry& target);

// The 2-D polynomial of order n at (x, y): sum_j y^j q_j(x), each q_j by Horner's
// rule over block j; 0 for n < 0.
double PolyEval2(double x, double y, const double* c, int32_t n);
// target[i][j] = P(x[i], y[j]) (target made a len(x) × len(y) double array unless
// it already has that shape).
void PolyEvalGrid(const Arry& x, const Arry& y, Arry& target, const double* c, int32_t n);
// PolyEvalGrid with the order derived from the coefficient count.
void PolyEval(const Arry& x, const Arry& y, Arry& target, const Arry& coeffs);
// target[i] = P(x[i], y[i]) for parallel one-dimensional x and y (ArryError 5 when
// their lengths differ); target made one-dimensional of their length.
void PolyEvalList(const Arry& x, const Arry& y, Arry& target, const double* c, int32_t n);
// The 2-D order of m coefficients: (floor(sqrt(8m + 1)) - 3) / 2 (-1 for m = 0).
int32_t Poly2DOrder(int32_t count);

// d = the derivative's coefficients k · ck, k = 1..n (a constant gives the single
// coefficient 0). d may be c.
void PolyDerivative(const Arry& c, Arry& d);
// d = the integral's n + 2 coefficients 0, c0 / 1, c1 / 2, .., cn / (n + 1). d may be c.
void PolyIntegral(const Arry& c, Arry& d);
