// Least-squares fit of frame transformations of order 1 to 3 to matched star
// pairs, and their evaluation. Fits never throw: they return 1 on failure after
// putting their diagnostic into the matcher's last-message buffer.
#pragma once

#include <cstdint>

#include "image/stack/align/match_star.h"
#include "image/geometry/trans.h"

// Fit flags.
constexpr int32_t kTransRoundScale = 1; // round the scale to an integer within 0.5 %
constexpr int32_t kTransSimilarity = 2; // rotation and one isotropic scale only

// Sums of the normal equations of a polynomial fit with K basis functions
// (1, x, y, x², xy, y² and for K = 8 also x·r², y·r²), accumulated pair by pair.
template <int K> class PolyTransSums {
public:
    static_assert(K == 6 || K == 8);
    void Clear();
    // Adds the pair that maps (x, y) to (X, Y).
    void AddPair(double x, double y, double X, double Y);
    // Solves both systems into cx[0..K-1], cy[0..K-1] and sets the order (2 or 3);
    // false when a system is singular (the coefficients may be partly written).
    bool Solve(TRANS& trans) const;
    // Solves only for the coefficients whose bit in fixedMask is clear; the others
    // keep their values in trans and move to the right-hand side.
    bool SolveReduced(TRANS& trans, uint32_t fixedMask) const;
    double Count() const { return m_[0][0]; }

private:
    double m_[K][K] = {}; // Σ f_i·f_j
    double rx_[K] = {};   // Σ f_i·X
    double ry_[K] = {};   // Σ f_i·Y
};

using QuadTransSums = PolyTransSums<6>;
using CubicTransSums = PolyTransSums<8>;

// Gaussian elimination with scaled partial pivoting of the n × n system a·x = b;
// destroys a and b. Returns 0 on success, 1 on failure (with its message).
int gauss_matrix(double* x, int32_t n, double** a, double* b);

// Replaces the linear part cx[1], cx[2], cy[1], cy[2] by the nearest rotation with
// one isotropic scale; with round the scale snaps to an integer within 0.5 %.
void MakeSimilarity(double* cx, double* cy, bool round);

// Fits trans (by its order 1, 2 or 3) to the n pairs (a[ia[i]] -> b[ib[i]]).
// Returns 0 on success, 1 on failure.
int calc_trans(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
               const int32_t* ib, TRANS* trans, int32_t flags);
int calc_trans_linear(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                      const int32_t* ib, TRANS* trans, int32_t flags);
int calc_trans_quadratic(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                         const int32_t* ib, TRANS* trans, int32_t flags);
int calc_trans_cubic(int32_t n, const MatchStar* a, const MatchStar* b, const int32_t* ia,
                     const int32_t* ib, TRANS* trans, int32_t flags);
