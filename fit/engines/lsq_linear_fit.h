// The linear least-squares engines: models that are linear in their parameters
// (polynomials by default), solved in one walk over the data by orthogonal
// factorisation of the weighted least-squares problem, for curves y(x) (LSqLinearFit) and surfaces
// z(x, y) on a grid or as a point list (LSqLinear2DFit).
#pragma once

#include "fit/engines/coeff_fit.h"

#include <cstdint>

class LSqLinearFit : public CoeffFit {
public:
    // basis null selects PolyBasis (params[i] is the coefficient of x^i).
    LSqLinearFit(double* params, int32_t n, int16_t* freeFlags, FitBasisFunc basis = nullptr);

    // Solves for the free parameters; the fixed ones keep their values and their
    // share is subtracted from y. Points with a weight of 0 or a NaN y are skipped;
    // weighted points count with w². Afterwards the covariance matrix holds the
    // inverse of the weighted normal matrix of the free parameters. Raises MathError
    // "LinFit: Keine Parameter anzupassen!" when nothing is free, "LinFit: Keine
    // Daten vorhanden!" without X, and the singular-matrix text when the points do
    // not determine the free parameters.
    void Fit();

    // The weighted sum of squared residuals at the current parameters over the same
    // points as Fit; -1 without X. Mode 1 divides by the number of points used, mode
    // 2 also by the parameter count, both only when a point was used.
    double ChiSquare(int32_t mode);

protected:
    FitBasisFunc basis;

private:
    // Steps to the next point that counts (weight not 0, y not NaN) and gives its
    // x, y and weight factor w (|weight|, 1 without weights); false when the points
    // are used up.
    bool NextUsedPoint(double& x, double& y, double& w);
};

class LSqLinear2DFit : public CoeffFit {
public:
    // basis null selects PolyBasis2D (n a triangular count (k + 1)(k + 2) / 2).
    LSqLinear2DFit(double* params, int32_t n, int16_t* freeFlags, FitBasis2DFunc basis = nullptr);

    // X and Y cursors, the Z walk and the weights (in step with Z; null =
    // unweighted). A two-dimensional Z is a grid of len(X) × len(Y) values, X
    // varying fastest; a one-dimensional Z is a list parallel to X and Y.
    void SetData(const Arry* x, const Arry* y, const Arry* z, const Arry* w);

    // The base rewind (false without X), then Z back to its first element.
    bool Rewind() override;

    // As LSqLinearFit::Fit with z(x, y) over the Z walk.
    void Fit();

protected:
    FitBasis2DFunc basis;
    Arr2DIter zIter;
    int32_t zType = -1;
};
