// The Levenberg-Marquardt engines: least-squares fits of models that are non-linear
// in their parameters, to curves y(x) (LevenMarqFit) and surfaces z(x, y) on a grid
// (LevenMarq2DFit).
#pragma once

#include "fit/engines/coeff_fit.h"

#include <cstdint>
#include <vector>

class ProgressInfo;

class LevenMarqFit : public CoeffFit {
public:
    // Results of NextPoint.
    enum : int32_t {
        kNoMorePoints = 0,
        kPlainPoint = 1,   // weight 1 or unweighted
        kSkippedPoint = 2, // NaN value or weight 0
        kWeightedPoint = 3 // w² stored in *weightSquare
    };

    // An engine for n parameters; userData is passed unchanged to model and
    // stepHook (which may be null). The damping factor is set by the first Iterate.
    LevenMarqFit(double* params, int32_t n, int16_t* freeFlags, FitModelFunc model,
                 FitStepHook stepHook, void* userData);
    ~LevenMarqFit() override;

    // Takes the next data point: evaluates the model into *residual (y - f) and
    // dyda at params. Returns kNoMorePoints at the end, kSkippedPoint for a NaN y
    // (the model is not called) or a weight of 0, kPlainPoint for weight 1 or
    // without weights, kWeightedPoint (w² in *weightSquare) for any other weight,
    // NaN included.
    int32_t NextPoint(double* residual, double* dyda, double* params, double* weightSquare);

    // Asks the next Iterate to start afresh (damping, curvature, best chi-square),
    // after the parameters were changed from outside.
    void Restart() { freeCount = freeCount < 0 ? freeCount : -freeCount; }

    // At most maxIterations Levenberg-Marquardt steps on the parameters. Returns the
    // number of steps; maxIterations when chi-square became 0 or NaN; the negated
    // step count when the damping limit was hit or the progress object reported a
    // cancellation; 0 when no parameter is free. The parameters end as the best
    // accepted ones. A converging fit stops when two consecutive trial steps changed
    // chi-square relatively by less than the tolerance. Raises MathError (singular
    // system, or what the model raises) and leaves the parameters as they were at
    // that moment. With a progress object, waiting messages are let through once per
    // step.
    int32_t Iterate(int32_t maxIterations, double tolerance, ProgressInfo* progress);

    // Mode 0 the chi-square of the last evaluation, 1 divided by the number of
    // points, 2 also divided by the parameter count (fixed ones included); the plain
    // value in every mode when no point was used.
    double ChiSquare(int32_t mode) const;

    // Evaluates chi-square, the curvature matrix (rows and columns 1..f of
    // alphaOut) and the gradient (betaOut[1..f]) at params over all data points.
    void ComputeAlphaBeta(double* params, double** alphaOut, double* betaOut);

    double Lambda() const { return lambda; }
    uint64_t PointCount() const { return pointCount; }
    double BestChiSquare() const { return bestChiSquare; }
    // The curvature matrix and gradient of the last accepted point.
    double** Alpha() const { return alpha; }
    const double* Beta() const { return beta; }

    // The damping limit: a step rejected at this damping or above ends the fit.
    static constexpr double kMaxLambda = 1e100;
    static constexpr double kStartLambda = 0.001;

protected:
    void AllocWork();
    void FreeWork();
    // Takes the sums of ComputeAlphaBeta (alpha and beta zeroed, the free
    // parameters' indexes given) another way and returns true, or returns false
    // for the walk over NextPoint.
    virtual bool SumOnThreads(double*, const std::vector<int32_t>&, double**, double*) {
        return false;
    }
    // The sums of ComputeAlphaBeta point after point (alpha and beta zeroed).
    // NextPoint is not virtual: each engine with its own NextPoint overrides this
    // with the walk SumPointsOf(*this, …) over its own points, so that the walk
    // makes one virtual call per evaluation instead of one per point.
    virtual void SumPoints(double* params, const std::vector<int32_t>& freeIndex, double** alphaOut,
                           double* betaOut);
    template <class Engine>
    void SumPointsOf(Engine& engine, double* params, const std::vector<int32_t>& freeIndex,
                     double** alphaOut, double* betaOut);

    FitModelFunc model = nullptr;
    FitStepHook stepHook = nullptr;
    void* userData = nullptr;
    double* best = nullptr;
    double* beta = nullptr;
    double* delta = nullptr;
    double* rhs = nullptr;
    double** alpha = nullptr;
    double lambda = kStartLambda;
    double chiSquare = -1.0;
    uint64_t pointCount = 0;
    double bestChiSquare = 0.0;
};

// The Levenberg-Marquardt fit of a surface z(x, y) given on a grid: Z holds
// len(X) × len(Y) values, X varying fastest.
class LevenMarq2DFit : public LevenMarqFit {
public:
    LevenMarq2DFit(double* params, int32_t n, int16_t* freeFlags, FitModel2DFunc model,
                   FitStepHook stepHook, void* userData);

    // X and Y cursors, the Z walk and the weights (W null = unweighted; a W walks in
    // step with Z).
    void SetData2D(const Arry* x, const Arry* y, const Arry* z, const Arry* w);

    // The base rewind (false without X), then Z back to its first element.
    bool Rewind() override;
    // As LevenMarqFit::NextPoint with z in place of y; the end comes with the last
    // Z element (or earlier when X or Y run out).
    int32_t NextPoint(double* residual, double* dyda, double* params, double* weightSquare);

    // Declares the model free of shared state, so that the sums of an unweighted
    // grid may be taken on all cores: in parts of a fixed number of columns, added
    // in their order, so that every number of threads gives the same fit.
    void SetThreadSafeModel(bool on) { threadSafeModel = on; }

protected:
    bool SumOnThreads(double* params, const std::vector<int32_t>& freeIndex, double** alphaOut,
                      double* betaOut) override;
    void SumPoints(double* params, const std::vector<int32_t>& freeIndex, double** alphaOut,
                   double* betaOut) override;

    FitModel2DFunc model2D = nullptr;
    bool threadSafeModel = false;
    Arr2DIter zIter;
    int32_t zType = -1;
};
