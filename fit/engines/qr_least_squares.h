// Linear least squares by Householder QR with column scaling, fed one row at a
// time, so that the design matrix never has to be held: the rows are folded in
// blocks into an upper triangular factor. Orthogonal factorisation keeps the
// accuracy that forming the normal equations (which square the condition number)
// would lose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QrLeastSquares {
public:
    // A problem with `columns` unknowns (at least 1).
    explicit QrLeastSquares(int32_t columns);

    // The data are walked twice. First pass: every row (`columns` values) with its
    // weight factor (each residual counts multiplied by it) contributes to the
    // column norms, from which each column's power-of-two scale is taken.
    void AddToScales(const double* row, double weight);
    // Ends the first pass and starts the second with an empty factor.
    void BeginRows();
    // Second pass: the same rows, in any order, with their values.
    void AddRow(const double* row, double value, double weight);

    // The unknowns minimising sum (weight · (value - row · x))² over the second
    // pass's rows, into solution[0..columns-1]. False, with the solution untouched,
    // when the rows cannot determine the unknowns: fewer rows than unknowns, a
    // column that is zero throughout, or a pivot that is zero or not finite
    // (non-finite rows or weights). A rank deficiency that rounding hides leaves
    // huge values in the ill-determined directions, as any solver without a rank
    // tolerance does; the fitted values stay those of a nearby problem.
    bool Solve(double* solution);

    // After a successful Solve: the inverse of the weighted normal matrix
    // (AᵀW²A)⁻¹ into out[1..columns][1..columns] (a 1-based matrix of the fit
    // engines), formed from the triangular factor.
    void InverseNormalMatrix(double** out) const;

    int64_t RowCount() const { return rows; }

private:
    void FoldBlock();
    double& R(int32_t i, int32_t j) {
        return r[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)];
    }
    double R(int32_t i, int32_t j) const {
        return r[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)];
    }

    int32_t n;
    // Column norms accumulated without overflow: norm = normMax · sqrt(normSsq).
    std::vector<double> normMax, normSsq;
    // Per column the exponent e of its scale 2^e and whether it held anything.
    std::vector<int> exponent;
    bool scalesBad = false;
    // The triangular factor: n rows of n + 1 doubles, the last column Qᵀ·values.
    std::vector<double> r;
    // Rows waiting to be folded, column-major: column c at c · kBlockRows.
    std::vector<double> block;
    int32_t blockRows = 0;
    int64_t rows = 0;
};
