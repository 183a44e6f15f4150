// The base of the least-squares fit engines.
#include "fit/engines/coeff_fit.h"

#include "core/errors/any_error.h"
#include "fit/engines/fit_element_p.h"
#include "fit/engines/gauss_jordan.h"
#include "fit/engines/matrix1.h"

#include <cassert>

CoeffFit::CoeffFit(double* params, int32_t n, int16_t* freeFlags)
    : paramCount(n), freeFlags(freeFlags), params(params) {
    assert(n >= 0 && "negative parameter count");
    covariance = AllocMatrix1(n, n);
    freeCount = -CountFree();
}

CoeffFit::~CoeffFit() {
    FreeMatrix1(covariance);
}

int32_t CoeffFit::CountFree() const {
    int32_t count = 0;
    for (int32_t i = 0; i < paramCount; ++i)
        count += IsFree(i) ? 1 : 0;
    return count;
}

int32_t CoeffFit::SetFreeMask(int16_t* flags) {
    freeFlags = flags;
    const int32_t count = CountFree();
    freeCount = -count;
    return count;
}

void CoeffFit::SetData(const Arry* x, const Arry* y, const Arry* w) {
    xCursor.Init(x);
    yCursor.Init(y);
    weightIter.Init(w);
    xType = FitCursorType(x, xCursor);
    yType = FitCursorType(y, yCursor);
    wType = FitCursorType(w, weightIter);
    if (wType < 0) weightIter.Clear();
}

bool CoeffFit::Rewind() {
    if (!HasX()) return false;
    xCursor.Rewind();
    yCursor.Rewind();
    if (HasWeights()) weightIter.Rewind();
    return true;
}

double CoeffFit::CurrentX() const {
    return FitElementValue(xCursor.ptr, xType);
}

double CoeffFit::CurrentY() const {
    return FitElementValue(yCursor.ptr, yType);
}

double CoeffFit::CurrentWeight() const {
    return FitElementValue(weightIter.ptr, wType);
}

void CoeffFit::AdvanceXYForZ(bool list) {
    xCursor.Next();
    if (!xCursor.InRange()) {
        xCursor.Rewind();
        if (!list) yCursor.Next();
    }
    if (list) yCursor.Next();
}

int32_t CoeffFit::LinearBegin(double* rhs) {
    if (freeCount < 0) freeCount = -freeCount;
    if (freeCount == 0) throw MathError("LinFit: Keine Parameter anzupassen!");
    const int32_t f = freeCount;
    for (int32_t j = 1; j <= f; ++j) {
        for (int32_t k = 1; k <= j; ++k)
            covariance[j][k] = 0.0;
        rhs[j] = 0.0;
    }
    freeIndex.clear();
    for (int32_t i = 0; i < paramCount; ++i) {
        if (IsFree(i)) freeIndex.push_back(i);
    }
    if (!Rewind()) throw MathError("LinFit: Keine Daten vorhanden!");
    return f;
}

void CoeffFit::LinearAdd(const double* b, double y, double g, double* rhs) {
    const int32_t n = paramCount;
    const int32_t used = static_cast<int32_t>(freeIndex.size());
    if (used < n) {
        for (int32_t i = 0; i < n; ++i) {
            if (!IsFree(i)) y -= params[i] * b[i];
        }
    }
    const int32_t* index = freeIndex.data();
    for (int32_t l = 1; l <= used; ++l) {
        const double t = g * b[index[l - 1]];
        double* row = covariance[l];
        for (int32_t m = 1; m <= l; ++m)
            row[m] += t * b[index[m - 1]];
        rhs[l] += t * y;
    }
}

void CoeffFit::LinearSolve(double* rhs) {
    const int32_t f = freeCount;
    for (int32_t j = 2; j <= f; ++j) {
        for (int32_t k = 1; k < j; ++k)
            covariance[k][j] = covariance[j][k];
    }
    GaussJordan(covariance, f, rhs);
    int32_t l = 0;
    for (int32_t i = 0; i < paramCount; ++i) {
        if (IsFree(i)) params[i] = rhs[++l];
    }
}
