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
    QrLeastSquares(const QrLeastSquares&) = delete;
    QrLeastSquares& operator=(const QrLeastSquares&) = delete;

    // Starts an empty problem of the same size in the same storage, so that an
    // engine fitting many small problems (tiles) allocates once.
    void Reset();
    int32_t Columns() const { return n; }

    // Adds the row (`columns` values) with its value; the residual counts
    // multiplied by `weight`. Rows may come in any order.
    void AddRow(const double* row, double value, double weight);

    // Adds every row of `other` (a problem with the same unknowns) by folding in
    // its triangular factor, which holds all that the solution needs of them:
    // parts of a large problem factored apart (on several threads) and merged in
    // a fixed order give the same solution whatever ran them. `other` is left
    // with its rows folded.
    void Merge(QrLeastSquares& other);

    // The unknowns minimising sum (weight · (value - row · x))² over the rows, into
    // solution[0..columns-1]. False, with the solution untouched, when the rows
    // cannot determine the unknowns: fewer rows than unknowns, a column that is
    // zero throughout, or non-finite values in the rows or weights. A rank
    // deficiency that rounding hides leaves huge values in the ill-determined
    // directions, as any solver without a rank tolerance does; the fitted values
    // are still those of a nearby problem.
    bool Solve(double* solution);

    // After a successful Solve: the inverse of the weighted normal matrix
    // (AᵀW²A)⁻¹ into out[1..columns][1..columns] (a 1-based matrix of the fit
    // engines), formed from the triangular factor.
    void InverseNormalMatrix(double** out) const;

private:
    void FoldBlock();
    template <class Length> void Fold(Length length);
    void ChooseScales();
    double& R(int32_t i, int32_t j) {
        return r[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)];
    }
    double R(int32_t i, int32_t j) const {
        return r[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)];
    }

    int32_t n;
    // One allocation for the three arrays below and the solver's scratch row.
    std::vector<double> storage;
    mutable std::vector<double> scratch;
    // Per column its scale 2^-e, taken from the first block of rows. Householder
    // reflections give the same factor, bit for bit, for any power-of-two column
    // scales; the scales keep the sums of squares in range.
    double* factor;
    bool scaled = false;
    // The triangular factor: n rows of n + 1 doubles, the last column Qᵀ·values.
    double* r;
    // Rows waiting to be folded, column-major: column c at c · kBlockRows; the rows
    // not filled are zero.
    double* block;
    int32_t blockRows = 0;
    int64_t rows = 0;
};
