// Natural cubic splines through a set of points: SplineSetup computes the second
// derivatives at the knots, CubicSpline evaluates the spline at single values or
// over whole arrays, caching the segment of the last evaluation.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

class CubicSpline {
public:
    CubicSpline() = default;
    CubicSpline(const CubicSpline&) = delete;
    CubicSpline& operator=(const CubicSpline&) = delete;

    // s(x) into `out` and true; false with `out` untouched when x lies outside the
    // knots' range (or is NaN, or the spline is empty). From the current segment the
    // search walks to neighbouring segments one by one, so a monotone sweep costs no
    // search.
    bool Eval(double x, double* out);
    // Makes segment i (between knots i and i + 1) current; false for i outside
    // 0 .. N - 2.
    bool SetSegment(int32_t i);
    // The current segment's cubic at t = x - X[i].
    double EvalSegment(double t) const { return ((a3 * t + a2) * t + a1) * t + a0; }

    int32_t KnotCount() const { return knotCount; }
    int32_t Segment() const { return segment; }
    // Second derivative at knot i (0 at both ends).
    double SecondDerivative(int32_t i) const { return secondDeriv.At1D<double>(i); }

private:
    friend bool SplineSetup(CubicSpline& spline, const Arry& x, const Arry& y, int32_t limit);
    void Clear();

    Arry widths;              // item i >= 1: X[i] - X[i-1] + 3.44457e-11
    Arry secondDeriv;         // M, 0 at both ends
    const Arry* xs = nullptr; // the caller's knots, referenced, not copied
    const Arry* ys = nullptr;
    int32_t knotCount = 0;
    int32_t segment = -1;
    double segX = 0;    // X[i] of the current segment
    double rangeLo = 0; // X[i] and X[i+1], each widened outward by 1e-11 of the width
    double rangeHi = 0;
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
};

// Prepares the natural cubic spline through (x[i], y[i]), x increasing; the spline
// keeps references to x and y, which must stay alive and unchanged while it is
// used. False (the spline emptied) for fewer than 4 points or, when limit > 0, more
// than `limit` points. ArryError 7 unless x and y are one-dimensional, 5 when their
// lengths differ. Segment 0 is current afterwards.
bool SplineSetup(CubicSpline& spline, const Arry& x, const Arry& y, int32_t limit);
