// CoeffFit, the base of the least-squares fit engines: the parameter vector with
// its free-parameter flags, the cursors over the data arrays, the normal-equation
// matrix, and the callback types through which the engines reach a model.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>
#include <memory>
#include <vector>

class Arry;
class QrLeastSquares;

// A model y = f(x; params) for the non-linear fit. On entry *residual holds the
// measured y; the function leaves y - f(x; params) there and stores the derivative
// of f by params[i] in dyda[i] for every i < n, fixed parameters included.
using FitModelFunc = void (*)(double x, double* params, double* residual, double* dyda, int32_t n,
                              void* userData);
// The same for a surface z = f(x, y; params); *residual holds the measured z.
using FitModel2DFunc = void (*)(double x, double y, double* params, double* residual, double* dyda,
                                int32_t n, void* userData);
// Called on every trial parameter vector before it is evaluated; may correct it in
// place (keep a width positive, say).
using FitStepHook = void (*)(double* params, int16_t* freeFlags, int32_t n, void* userData);
// Basis functions of a linear model: basis[0..n-1] at x; the model is
// sum params[i] · basis[i].
using FitBasisFunc = void (*)(double x, double* basis, int32_t n);
using FitBasis2DFunc = void (*)(double x, double y, double* basis, int32_t n);

class CoeffFit {
public:
    // Keeps params (n values, start values in, results out) and freeFlags (n
    // entries, nonzero = fitted; null = all free); neither is owned and both must
    // outlive the engine. Allocates the n × n matrix; no data are set.
    CoeffFit(double* params, int32_t n, int16_t* freeFlags);
    virtual ~CoeffFit();
    CoeffFit(const CoeffFit&) = delete;
    CoeffFit& operator=(const CoeffFit&) = delete;

    // Moves the X and Y cursors and the weights back to their first element; false
    // (nothing moved) when no X array is set.
    virtual bool Rewind();

    // Points the cursors at X and Y and the weight iterator at W. Any of them may be
    // null: a null or empty W means unweighted. The arrays are not owned and must
    // stay unchanged while the engine uses them. Elements of every type are read as
    // doubles (complex: the real part).
    void SetData(const Arry* x, const Arry* y, const Arry* w);

    // Stores new flags (null = all free) and asks the next fit to recount; returns
    // the number of free parameters.
    int32_t SetFreeMask(int16_t* freeFlags);

    int32_t ParamCount() const { return paramCount; }
    // Negative while a recount is pending (the absolute value is the count).
    int32_t FreeCount() const { return freeCount; }
    double* Params() const { return params; }
    // The 1-based n × n working matrix; see the engines for what it holds after a fit.
    double** Covariance() const { return covariance; }

protected:
    bool IsFree(int32_t i) const { return !freeFlags || freeFlags[i] != 0; }
    int32_t CountFree() const;

    // --- The data walk. A cursor whose array is absent or empty has no element, and
    // the walk ends when X, Y or the weights have no element left, so a shorter Y or
    // W never makes the walk read beyond its array.
    bool HasX() const { return xType >= 0; }
    bool HasWeights() const { return wType >= 0; }
    bool XYLeft() const { return xCursor.InRange() && yCursor.InRange(); }
    bool WeightLeft() const { return !HasWeights() || !weightIter.end; }
    double CurrentX() const;
    double CurrentY() const;
    double CurrentWeight() const;
    void AdvanceWeight() {
        if (HasWeights()) weightIter.Next();
    }
    // One step of the walk over a Z array: X advances; on a grid Y advances each
    // time X wraps to its start, in a point list Y advances with X.
    void AdvanceXYForZ(bool list);

    // --- The weighted least-squares problem of a linear model, shared by the 1-D
    // and 2-D linear fits and solved by orthogonal factorisation (QrLeastSquares).
    // LinearBegin makes freeCount positive, raises "LinFit: Keine Parameter
    // anzupassen!" when nothing is free, and rewinds and raises "LinFit: Keine
    // Daten vorhanden!" without X. LinearAdd takes one point with basis b, value y
    // and weight factor w (the residual counts times w; fixed parameters' share
    // subtracted from y first). LinearSolve stores the free parameters and leaves
    // the inverse of the weighted normal matrix in the covariance matrix, or raises
    // the singular-matrix text and changes no parameter.
    void LinearBegin();
    void LinearAdd(const double* b, double y, double w);
    void LinearSolve();

    double** covariance = nullptr;
    int32_t freeCount = 0;
    int32_t paramCount = 0;
    int16_t* freeFlags = nullptr;
    double* params = nullptr;
    Arr1DCursor xCursor;
    Arr1DCursor yCursor;
    Arr2DIter weightIter;
    // Element type of each data array, -1 when it is absent or empty.
    int32_t xType = -1;
    int32_t yType = -1;
    int32_t wType = -1;
    // The indexes of the free parameters, in order (filled by LinearBegin).
    std::vector<int32_t> freeIndex;
    // The linear fits' problem and its row of free basis values.
    std::unique_ptr<QrLeastSquares> linear;
    std::vector<double> linearRow;
};
