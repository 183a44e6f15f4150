// The Levenberg-Marquardt engines for curves and surfaces.
#include "fit/engines/levenmarq_fit.h"

#include "core/arrays/arry_parallel.h"
#include "core/progress/progress_info.h"
#include "fit/engines/fit_element_p.h"
#include "fit/engines/gauss_jordan.h"
#include "fit/engines/matrix1.h"

#include <cassert>
#include <algorithm>
#include <cmath>
#include <vector>

// --- LevenMarqFit ----------------------------------------------------------------------

LevenMarqFit::LevenMarqFit(double* params, int32_t n, int16_t* freeFlags, FitModelFunc model,
                           FitStepHook stepHook, void* userData)
    : CoeffFit(params, n, freeFlags), model(model), stepHook(stepHook), userData(userData) {
    AllocWork();
}

LevenMarqFit::~LevenMarqFit() {
    FreeWork();
}

void LevenMarqFit::AllocWork() {
    const int32_t n = paramCount;
    try {
        best = AllocVector1(n);
        beta = AllocVector1(n);
        delta = AllocVector1(n);
        rhs = AllocVector1(n);
        alpha = AllocMatrix1(n, n);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the blocks
        // allocated so far are released here.
        FreeWork();
        throw;
    }
    chiSquare = -1.0;
    pointCount = 0;
}

void LevenMarqFit::FreeWork() {
    FreeVector1(best);
    FreeVector1(beta);
    FreeVector1(delta);
    FreeVector1(rhs);
    FreeMatrix1(alpha);
    best = beta = delta = rhs = nullptr;
    alpha = nullptr;
}

// Delivers one point per call and moves X, Y and the weights on together, also past a skipped
// point, so that they stay paired. The shortest array ends the walk. After kSkippedPoint the
// caller must ignore residual and dyda: they are stale for a NaN y and belong to an excluded point
// for a zero weight.
int32_t LevenMarqFit::NextPoint(double* residual, double* dyda, double* params,
                                double* weightSquare) {
    if (!XYLeft() || !WeightLeft()) return kNoMorePoints;
    const double y = CurrentY();
    if (std::isnan(y)) {
        xCursor.Next();
        yCursor.Next();
        AdvanceWeight();
        return kSkippedPoint;
    }
    assert(model && "a curve fit needs a model function");
    *residual = y;
    model(CurrentX(), params, residual, dyda, paramCount, userData);
    xCursor.Next();
    yCursor.Next();
    if (!HasWeights()) return kPlainPoint;
    const double w = CurrentWeight();
    AdvanceWeight();
    if (w == 0.0) return kSkippedPoint;
    if (w == 1.0) return kPlainPoint;
    *weightSquare = w * w;
    return kWeightedPoint;
}

// Adds one pass over the data to the lower triangle of alphaOut, to betaOut, chiSquare and
// pointCount, which the caller has zeroed. SumPoints of the curve and of the surface engine pass
// *this, so NextPoint is looked up in the matching class.
template <class Engine>
void LevenMarqFit::SumPointsOf(Engine& engine, double* params,
                               const std::vector<int32_t>& freeIndex, double** alphaOut,
                               double* betaOut) {
    if (!engine.Rewind()) return;
    std::vector<double> dyda(size_t(paramCount) + 1, 0.0);
    const int32_t used = static_cast<int32_t>(freeIndex.size());
    double residual = 0.0;
    double weightSquare = 1.0;
    for (;;) {
        const int32_t kind = engine.NextPoint(&residual, dyda.data(), params, &weightSquare);
        if (kind == kSkippedPoint) continue;
        if (kind != kPlainPoint && kind != kWeightedPoint) break;
        const double g = kind == kWeightedPoint ? weightSquare : 1.0;
        // A weight of 2 arrives as weightSquare 4, so a residual of 0.5 adds 4 · 0.25 = 1.
        chiSquare += g * residual * residual;
        ++pointCount;
        for (int32_t l = 1; l <= used; ++l) {
            // alphaOut and betaOut are 1-based and hold free parameters only, while dyda is
            // 0-based and covers all: with freeIndex {0, 2}, row 2 takes dyda[2].
            const double t = g * dyda[size_t(freeIndex[size_t(l - 1)])];
            double* row = alphaOut[l];
            for (int32_t m = 1; m <= l; ++m)
                row[m] += t * dyda[size_t(freeIndex[size_t(m - 1)])];
            betaOut[l] += t * residual;
        }
    }
}

void LevenMarqFit::SumPoints(double* params, const std::vector<int32_t>& freeIndex,
                             double** alphaOut, double* betaOut) {
    SumPointsOf(*this, params, freeIndex, alphaOut, betaOut);
}

// Overwrites chiSquare and pointCount besides its two outputs, which is why Iterate keeps the
// accepted value apart in bestChiSquare. freeCount must already be positive, as it bounds the
// loops.
void LevenMarqFit::ComputeAlphaBeta(double* params, double** alphaOut, double* betaOut) {
    const int32_t n = paramCount;
    const int32_t f = freeCount;
    // The free parameters' indexes, so that the inner loops skip no fixed ones.
    std::vector<int32_t> freeIndex;
    freeIndex.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (IsFree(i)) freeIndex.push_back(i);
    }

    for (int32_t j = 1; j <= f; ++j) {
        for (int32_t k = 1; k <= j; ++k)
            alphaOut[j][k] = 0.0;
        betaOut[j] = 0.0;
    }
    chiSquare = 0.0;
    pointCount = 0;

    if (!SumOnThreads(params, freeIndex, alphaOut, betaOut))
        SumPoints(params, freeIndex, alphaOut, betaOut);

    // Only the lower triangle was summed, but GaussJordan searches the whole matrix for pivots and
    // needs both halves.
    for (int32_t l = 2; l <= f; ++l) {
        for (int32_t m = 1; m < l; ++m)
            alphaOut[m][l] = alphaOut[l][m];
    }
}

// Each round solves the damped equations of the last accepted point, evaluates the resulting trial
// vector and accepts it only if chi-square falls. A negative result is the negated step count of a
// run stopped by cancelling or by a rejected step with lambda at its limit; 0 means that no step
// was made.
int32_t LevenMarqFit::Iterate(int32_t maxIterations, double tolerance, ProgressInfo* progress) {
    const int32_t n = paramCount;
    for (int32_t i = 0; i < n; ++i)
        best[i] = params[i];
    int32_t steps = 0;

    // Only a pending recount starts afresh. With freeCount already positive the run goes on from
    // the stored lambda, alpha, beta and bestChiSquare, which belong to the vector accepted last;
    // SetFreeMask forces a new start.
    if (freeCount < 0) {
        freeCount = -freeCount;
        lambda = kStartLambda;
        ComputeAlphaBeta(params, alpha, beta);
        bestChiSquare = chiSquare;
    }
    const int32_t f = freeCount;

    bool run = f != 0;
    if (run && progress) {
        progress->SetTotalFormat("%%d von maximal %d Iterationen durchgeführt", maxIterations);
        progress->SetRange(0, maxIterations);
        progress->CheckAlive();
    }
    if (maxIterations <= 0) run = false;

    // The stop test needs two small changes in a row, and 1.0 keeps the first step from passing it
    // for tolerances up to 1. With tolerance 0.001, going from 100 to 99.95 gives about 0.0005,
    // which ends the run only if the previous change was below 0.001 too.
    double previousChange = 1.0;
    while (run) {
        // The damped normal equations of the last accepted point.
        for (int32_t j = 1; j <= f; ++j) {
            for (int32_t k = 1; k <= f; ++k)
                covariance[j][k] = alpha[j][k];
            // Only the diagonal is damped: a large lambda shortens the step and turns it towards
            // steepest descent, a small one approaches the Gauss-Newton step.
            covariance[j][j] = alpha[j][j] * (1.0 + lambda);
            rhs[j] = beta[j];
        }
        GaussJordan(covariance, f, rhs);
        int32_t l = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (!IsFree(i)) continue;
            ++l;
            delta[l] = rhs[l];
            params[i] = best[i] + delta[l];
        }
        // The hook may alter params, so it must run before the evaluation; an accepted vector is
        // then stored as corrected.
        if (stepHook) stepHook(params, freeFlags, n, userData);

        // GaussJordan has used up covariance and rhs, so covariance and delta can take the trial's
        // sums. alpha and beta stay intact, and after a rejected step they are solved again with a
        // larger lambda.
        ComputeAlphaBeta(params, covariance, delta);
        ++steps;

        if (chiSquare > 0.0) {
            const double change = std::fabs(chiSquare - bestChiSquare) / chiSquare;
            if (change < tolerance && previousChange < tolerance) break;
            previousChange = change;
        } else {
            // An exact fit (or a chi-square that is not a number) ends the run.
            steps = maxIterations;
        }

        if (chiSquare < bestChiSquare) {
            lambda *= 0.1;
            bestChiSquare = chiSquare;
            for (int32_t j = 1; j <= f; ++j) {
                for (int32_t k = 1; k <= f; ++k)
                    alpha[j][k] = covariance[j][k];
                beta[j] = delta[j];
            }
            for (int32_t i = 0; i < n; ++i)
                best[i] = params[i];
        } else {
            // The evaluation replaced chiSquare by the rejected trial's value, so the accepted one
            // is put back.
            chiSquare = bestChiSquare;
            if (lambda < kMaxLambda) {
                lambda *= 10.0;
            } else {
                steps = -steps;
                break;
            }
        }

        if (progress) {
            progress->Advance(1);
            if (progress->IsCancelled()) {
                steps = -steps;
                break;
            }
        }
        run = steps < maxIterations;
    }

    for (int32_t i = 0; i < n; ++i)
        params[i] = best[i];
    return steps;
}

// For a chi-square of 12 over 4 points with 3 parameters, mode 1 gives 3 and mode 2 gives 1; mode
// 2 counts fixed parameters too. Testing pointCount first avoids a division by zero.
double LevenMarqFit::ChiSquare(int32_t mode) const {
    if (pointCount == 0) return chiSquare;
    if (mode == 1) return chiSquare / double(pointCount);
    if (mode == 2) return chiSquare / double(pointCount) / double(paramCount);
    return chiSquare;
}

// --- LevenMarq2DFit --------------------------------------------------------------------

LevenMarq2DFit::LevenMarq2DFit(double* params, int32_t n, int16_t* freeFlags, FitModel2DFunc model,
                               FitStepHook stepHook, void* userData)
    : LevenMarqFit(params, n, freeFlags, nullptr, stepHook, userData), model2D(model) {}

void LevenMarq2DFit::SetData2D(const Arry* x, const Arry* y, const Arry* z, const Arry* w) {
    SetData(x, y, w);
    zIter.Init(z);
    zType = FitCursorType(z, zIter);
    if (zType < 0) zIter.Clear();
}

bool LevenMarq2DFit::Rewind() {
    if (!LevenMarqFit::Rewind()) return false;
    if (zType >= 0) zIter.Rewind();
    return true;
}

// Takes one element of Z and its weight per call, X running fastest. x and y are read before the
// cursors move, because that step may wrap X and advance Y.
int32_t LevenMarq2DFit::NextPoint(double* residual, double* dyda, double* params,
                                  double* weightSquare) {
    if (zType < 0 || zIter.end || !XYLeft() || !WeightLeft()) return kNoMorePoints;
    const double z = FitElementValue(zIter.ptr, zType);
    const double x = CurrentX();
    const double y = CurrentY();
    zIter.Next();
    AdvanceXYForZ(false);
    if (std::isnan(z)) {
        AdvanceWeight();
        return kSkippedPoint;
    }
    *residual = z;
    model2D(x, y, params, residual, dyda, paramCount, userData);
    if (!HasWeights()) return kPlainPoint;
    const double w = CurrentWeight();
    AdvanceWeight();
    if (w == 0.0) return kSkippedPoint;
    if (w == 1.0) return kPlainPoint;
    *weightSquare = w * w;
    return kWeightedPoint;
}

void LevenMarq2DFit::SumPoints(double* params, const std::vector<int32_t>& freeIndex,
                               double** alphaOut, double* betaOut) {
    SumPointsOf(*this, params, freeIndex, alphaOut, betaOut);
}

// Each refusal comes before the totals are touched, so ComputeAlphaBeta can fall back on SumPoints
// without counting a point twice.
bool LevenMarq2DFit::SumOnThreads(double* params, const std::vector<int32_t>& freeIndex,
                                  double** alphaOut, double* betaOut) {
    // An unweighted grid whose axes match Z, with a model that may run on threads.
    if (!threadSafeModel || HasWeights() || zType < 0 || !Rewind() || zIter.end) return false;
    std::vector<double> xs, ys;
    for (Arr1DCursor c = xCursor; c.InRange(); c.Next())
        xs.push_back(FitElementValue(c.ptr, xType));
    for (Arr1DCursor c = yCursor; c.InRange(); c.Next())
        ys.push_back(FitElementValue(c.ptr, yType));
    const int32_t w = zIter.axis[0].count;
    const int32_t h = zIter.axis[1].count;
    // The workers address X by column and Y by row. With an X of another length the serial walk
    // would wrap X elsewhere than at the end of a Z row, so such data are left to it.
    if (w <= 0 || h <= 0 || int32_t(xs.size()) != w || int32_t(ys.size()) != h) return false;
    const char* const first = zIter.ptr;
    const int64_t step0 = zIter.axis[0].step;
    const int64_t step1 = zIter.axis[1].step;

    // Per part of kColumns columns: the lower triangle of alpha, beta, the chi
    // square and the point count, added into the totals in the parts' order.
    constexpr int32_t kColumns = 16;
    const int32_t used = static_cast<int32_t>(freeIndex.size());
    // With 3 free parameters a part takes 9 + 3 + 2 = 14 doubles.
    const size_t stride = size_t(used) * size_t(used) + size_t(used) + 2;
    // 40 columns make (40 + 15) / 16 = 3 parts: columns 0 to 15, 16 to 31 and 32 to 39.
    const int32_t parts = (w + kColumns - 1) / kColumns;
    std::vector<double> sums(size_t(parts) * stride, 0.0);
    const int32_t n = paramCount;
    // Each part writes only its own slice of sums and each call has its own dyda, so no lock is
    // needed. params and userData are shared by all calls, so a model declared thread-safe must
    // not write to them unguarded.
    ParallelLines(parts, 1, [&](int64_t p0, int64_t p1) {
        std::vector<double> dyda(size_t(n) + 1, 0.0);
        for (int64_t part = p0; part < p1; ++part) {
            double* a = &sums[size_t(part) * stride];
            double* b = a + size_t(used) * size_t(used);
            double chi = 0.0;
            double count = 0.0;
            const int32_t x0 = int32_t(part) * kColumns;
            const int32_t x1 = std::min(w, x0 + kColumns);
            for (int32_t x = x0; x < x1; ++x) {
                for (int32_t y = 0; y < h; ++y) {
                    double residual = FitElementValue(first + x * step0 + y * step1, zType);
                    if (std::isnan(residual)) continue;
                    model2D(xs[size_t(x)], ys[size_t(y)], params, &residual, dyda.data(), n,
                            userData);
                    chi += residual * residual;
                    count += 1.0;
                    for (int32_t l = 0; l < used; ++l) {
                        const double t = dyda[size_t(freeIndex[size_t(l)])];
                        double* row = a + size_t(l) * size_t(used);
                        for (int32_t m = 0; m <= l; ++m)
                            row[m] += t * dyda[size_t(freeIndex[size_t(m)])];
                        b[l] += t * residual;
                    }
                }
            }
            b[used] = chi;
            b[used + 1] = count;
        }
    });
    // Floating-point sums depend on their order. As the parts follow from the width alone and are
    // added one after the other here, the rounding does not depend on how threads shared the work.
    for (int32_t part = 0; part < parts; ++part) {
        const double* a = &sums[size_t(part) * stride];
        const double* b = a + size_t(used) * size_t(used);
        for (int32_t l = 0; l < used; ++l) {
            for (int32_t m = 0; m <= l; ++m)
                alphaOut[l + 1][m + 1] += a[size_t(l) * size_t(used) + size_t(m)];
            betaOut[l + 1] += b[l];
        }
        chiSquare += b[used];
        pointCount += uint64_t(b[used + 1]);
    }
    return true;
}
