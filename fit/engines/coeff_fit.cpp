// The base of the least-squares fit engines.
#include "fit/engines/coeff_fit.h"

#include "core/errors/any_error.h"
#include "fit/engines/fit_element_p.h"
#include "fit/engines/gauss_jordan.h"
#include "fit/engines/matrix1.h"
#include "fit/engines/qr_least_squares.h"

#include <cassert>

CoeffFit::CoeffFit(double* params, int32_t n, int16_t* freeFlags)
    : paramCount(n), freeFlags(freeFlags), params(params) {
    assert(n >= 0 && "negative parameter count");
    covariance = AllocMatrix1(n, n);
    // With flags {1, 0, 1} freeCount starts at -2. With every parameter fixed it is 0, so no
    // recount is pending.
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
    // HasWeights() is now false, so the walk neither tests nor advances this iterator.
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

// With 3 elements in X a grid walk visits (x0,y0), (x1,y0), (x2,y0), then wraps to (x0,y1); a list
// pairs x0 with y0 and x1 with y1. Y is not rewound here, so its end finishes the walk.
void CoeffFit::AdvanceXYForZ(bool list) {
    xCursor.Next();
    if (!xCursor.InRange()) {
        xCursor.Rewind();
        if (!list) yCursor.Next();
    }
    if (list) yCursor.Next();
}

void CoeffFit::LinearBegin() {
    // The sign must go before freeCount serves as a column count and vector size.
    if (freeCount < 0) freeCount = -freeCount;
    if (freeCount == 0) throw MathError("LinFit: Keine Parameter anzupassen!");
    freeIndex.clear();
    for (int32_t i = 0; i < paramCount; ++i) {
        if (IsFree(i)) freeIndex.push_back(i);
    }
    if (!Rewind()) throw MathError("LinFit: Keine Daten vorhanden!");
    if (linear && linear->Columns() == freeCount) {
        linear->Reset();
    } else {
        linear = std::make_unique<QrLeastSquares>(freeCount);
    }
    linearRow.assign(size_t(freeCount), 0.0);
}

// A fixed parameter's term is known, so it moves to the measured side: params {2, 5} with the
// second fixed, b {1, 3} and y 20 give the row {1} and y 5.
void CoeffFit::LinearAdd(const double* b, double y, double w) {
    const int32_t used = static_cast<int32_t>(freeIndex.size());
    if (used < paramCount) {
        for (int32_t i = 0; i < paramCount; ++i) {
            if (!IsFree(i)) y -= params[i] * b[i];
        }
    }
    for (int32_t l = 0; l < used; ++l)
        linearRow[size_t(l)] = b[freeIndex[size_t(l)]];
    linear->AddRow(linearRow.data(), y, w);
}

void CoeffFit::LinearSolve() {
    // The problem's storage stays for the engine's next fit.
    linearRow.assign(size_t(freeCount), 0.0);
    const bool solved = linear->Solve(linearRow.data());
    if (solved) linear->InverseNormalMatrix(covariance);
    // Raised before the copy loop, so params keep their old values. On success freeIndex spreads
    // the compact solution: with {0, 2}, linearRow[1] goes into params[2].
    if (!solved) throw MathError(kSingularMatrixText);
    for (int32_t l = 0; l < freeCount; ++l)
        params[freeIndex[size_t(l)]] = linearRow[size_t(l)];
}
