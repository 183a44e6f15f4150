// The linear least-squares engines for curves and surfaces.
#include "fit/engines/lsq_linear_fit.h"

#include "fit/engines/fit_element_p.h"
#include "fit/engines/poly_basis.h"

#include <cmath>
#include <vector>

// --- LSqLinearFit ----------------------------------------------------------------------

LSqLinearFit::LSqLinearFit(double* params, int32_t n, int16_t* freeFlags, FitBasisFunc basis)
    : CoeffFit(params, n, freeFlags), basis(basis ? basis : PolyBasis) {}

// All three cursors move on before the point is judged, so a skipped point cannot put X, Y and the
// weights out of step. After a false return the outputs still hold the last point read, if there
// was one.
bool LSqLinearFit::NextUsedPoint(double& x, double& y, double& w) {
    // Weight first (w² = 0 skips), then a NaN y skips.
    while (XYLeft() && WeightLeft()) {
        x = CurrentX();
        y = CurrentY();
        w = HasWeights() ? std::fabs(CurrentWeight()) : 1.0;
        xCursor.Next();
        yCursor.Next();
        AdvanceWeight();
        // The square is tested because points count with w²: a weight of 1e-200 is not 0, but its
        // square underflows to 0 and the point is skipped.
        if (w * w != 0.0 && !std::isnan(y)) return true;
    }
    return false;
}

void LSqLinearFit::Fit() {
    LinearBegin();
    std::vector<double> b(size_t(paramCount), 0.0);
    double x = 0.0, y = 0.0, w = 1.0;
    while (NextUsedPoint(x, y, w)) {
        basis(x, b.data(), paramCount);
        LinearAdd(b.data(), y, w);
    }
    LinearSolve();
}

// Rewinds by itself because Fit leaves the cursors at the end of the data, and leaves them there
// again.
double LSqLinearFit::ChiSquare(int32_t mode) {
    if (!Rewind()) return -1.0;
    std::vector<double> b(size_t(paramCount), 0.0);
    double sum = 0.0;
    uint64_t used = 0;
    double x = 0.0, y = 0.0, w = 1.0;
    while (NextUsedPoint(x, y, w)) {
        basis(x, b.data(), paramCount);
        double r = y;
        // Fixed parameters take part too. With params {1, 2}, the default basis, x = 1.5 and y =
        // 5, r is 5 - 1 - 3 = 1; a weight of 2 adds 4 to the sum.
        for (int32_t i = 0; i < paramCount; ++i)
            r -= params[i] * b[size_t(i)];
        sum += w * w * r * r;
        ++used;
    }
    if (used == 0) return sum;
    if (mode == 1) return sum / double(used);
    if (mode == 2) return sum / double(used) / double(paramCount);
    return sum;
}

// --- LSqLinear2DFit --------------------------------------------------------------------

LSqLinear2DFit::LSqLinear2DFit(double* params, int32_t n, int16_t* freeFlags, FitBasis2DFunc basis)
    : CoeffFit(params, n, freeFlags), basis(basis ? basis : PolyBasis2D) {}

void LSqLinear2DFit::SetData(const Arry* x, const Arry* y, const Arry* z, const Arry* w) {
    CoeffFit::SetData(x, y, w);
    zIter.Init(z);
    // A negative type marks a Z that cannot be walked: Rewind then leaves the cleared iterator
    // alone and the loop in Fit ends before its first point.
    zType = FitCursorType(z, zIter);
    if (zType < 0) zIter.Clear();
}

bool LSqLinear2DFit::Rewind() {
    if (!CoeffFit::Rewind()) return false;
    if (zType >= 0) zIter.Rewind();
    return true;
}

void LSqLinear2DFit::Fit() {
    LinearBegin();
    std::vector<double> b(size_t(paramCount), 0.0);
    // A one-dimensional Z (no second axis) is a list: Y advances with X.
    const bool list = zIter.axis[1].step == 0;
    while (zType >= 0 && !zIter.end && XYLeft() && WeightLeft()) {
        const double x = CurrentX();
        const double y = CurrentY();
        const double z = FitElementValue(zIter.ptr, zType);
        const double w = HasWeights() ? std::fabs(CurrentWeight()) : 1.0;
        // Z, X, Y and the weight are already copied, so everything advances before the skip test
        // below; a continue ahead of these calls would repeat the same point forever.
        zIter.Next();
        AdvanceXYForZ(list);
        AdvanceWeight();
        if (w * w == 0.0 || std::isnan(z)) continue;
        basis(x, y, b.data(), paramCount);
        LinearAdd(b.data(), z, w);
    }
    LinearSolve();
}
