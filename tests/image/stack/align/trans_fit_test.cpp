#include "image/stack/align/trans_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "image/stack/align/match_message.h"

namespace {

// Star pairs for the fit: list A holds the first positions, list B the second.
struct Pairs {
    std::vector<MatchStar> a, b;
    std::vector<int32_t> ia, ib;

    void Add(double x, double y, double X, double Y) {
        MatchStar s;
        s.x = x;
        s.y = y;
        a.push_back(s);
        s.x = X;
        s.y = Y;
        b.push_back(s);
        // The index arrays list the pairs last first, so that they matter.
        ia.resize(a.size());
        std::iota(ia.rbegin(), ia.rend(), 0);
        ib = ia;
    }
    int32_t n() const { return static_cast<int32_t>(a.size()); }
    int Fit(TRANS& t, int32_t flags) {
        return calc_trans(n(), a.data(), b.data(), ia.data(), ib.data(), &t, flags);
    }
};

// Points in general position (no three on a line, no symmetric pattern).
const double kPoints[][2] = {{-40, -31}, {35, -22}, {-12, 44}, {27, 39}, {3, -7},
                             {-33, 12},  {48, 5},   {-5, -45}, {18, 17}, {-24, -9}};

TRANS Truth(int32_t order) {
    TRANS t;
    t.order = order;
    const double cx[8] = {12.5, 0.98, -0.17, 2e-4, -1e-4, 3e-4, 2e-6, -1e-6};
    const double cy[8] = {-7.25, 0.16, 1.01, -2e-4, 1.5e-4, 1e-4, -3e-6, 2e-6};
    std::memcpy(t.cx, cx, sizeof cx);
    std::memcpy(t.cy, cy, sizeof cy);
    return t;
}

Pairs PairsThrough(const TRANS& truth, int count) {
    Pairs p;
    for (int i = 0; i < count; ++i) {
        double X = kPoints[i][0], Y = kPoints[i][1];
        truth.Apply(X, Y, truth.order);
        p.Add(kPoints[i][0], kPoints[i][1], X, Y);
    }
    return p;
}

TEST(TransFit, RotationBy90DegreesWithSimilarity) {
    Pairs p;
    p.Add(0, 0, 5, 5);
    p.Add(10, 0, 5, 15);
    TRANS t;
    t.order = 1;
    ASSERT_EQ(p.Fit(t, kTransSimilarity), 0);
    EXPECT_NEAR(t.cx[1], 0.0, 1e-12);
    EXPECT_NEAR(t.cx[2], -1.0, 1e-12);
    EXPECT_NEAR(t.cy[1], 1.0, 1e-12);
    EXPECT_NEAR(t.cy[2], 0.0, 1e-12);
    EXPECT_NEAR(t.cx[0], 5.0, 1e-12);
    EXPECT_NEAR(t.cy[0], 5.0, 1e-12);
}

// A half turn gives pair angles on both sides of +-pi; their average must still
// be a half turn, not the zero angle between them.
TEST(TransFit, HalfTurnAveragesAnglesAcrossPi) {
    Pairs p;
    p.Add(0, 0, 0, 0.05);
    p.Add(10, 0, -10, 0);
    p.Add(0, 10, 0, -10);
    TRANS t;
    t.order = 1;
    ASSERT_EQ(p.Fit(t, kTransSimilarity), 0);
    EXPECT_NEAR(t.cx[1], -1.0, 0.01);
    EXPECT_NEAR(t.cy[2], -1.0, 0.01);
    EXPECT_NEAR(t.cx[2], 0.0, 0.01);
    EXPECT_NEAR(t.cy[1], 0.0, 0.01);

    // The same for the angles of a fitted linear part that straddle +-pi.
    double cx[3] = {0, -1.0, -0.01}, cy[3] = {0, -0.01, -1.0};
    MakeSimilarity(cx, cy, false);
    EXPECT_NEAR(cx[1], -1.0, 1e-3);
    EXPECT_NEAR(cy[2], -1.0, 1e-3);
}

// The image scale snaps to an integer only within half a percent.
TEST(TransFit, ScaleRoundingWithinHalfPercent) {
    struct Case {
        double scale;
        int32_t flags;
        double expected;
    };
    const Case cases[] = {
        {2.003, kTransSimilarity | kTransRoundScale, 2.0},
        {2.02, kTransSimilarity | kTransRoundScale, 2.02},
        {2.003, kTransSimilarity, 2.003},
        // The general fit made a similarity also rounds by bit 0.
        {2.003, kTransRoundScale, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Pairs p;
        // Second positions are the first ones shrunk by the scale and rotated 0.3 rad.
        const double u = 0.3;
        for (int i = 0; i < 5; ++i) {
            const double x = kPoints[i][0], y = kPoints[i][1];
            p.Add(x, y, (std::cos(u) * x - std::sin(u) * y) / c.scale + 3.0,
                  (std::sin(u) * x + std::cos(u) * y) / c.scale - 2.0);
        }
        TRANS t;
        t.order = 1;
        ASSERT_EQ(p.Fit(t, c.flags), 0);
        const double scale = 1.0 / std::hypot(t.cx[1], t.cx[2]);
        EXPECT_NEAR(scale, c.expected, 1e-9);
        EXPECT_NEAR(std::atan2(t.cy[1], t.cy[2]), u, 1e-9);
    }
}

TEST(TransFit, GeneralLinearFitIsExactForAffinePairs) {
    const TRANS truth = Truth(1);
    Pairs p = PairsThrough(truth, 6);
    TRANS t;
    t.order = 1;
    ASSERT_EQ(p.Fit(t, 0), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t.cx[i], truth.cx[i], 1e-10);
        EXPECT_NEAR(t.cy[i], truth.cy[i], 1e-10);
    }
}

TEST(TransFit, CollinearPointsFailWithLinearMessage) {
    Pairs p;
    for (int i = 0; i < 4; ++i)
        p.Add(i, 2.0 * i, i + 1.0, i - 1.0);
    TRANS t;
    t.order = 1;
    EXPECT_EQ(calc_trans_linear(p.n(), p.a.data(), p.b.data(), p.ia.data(), p.ib.data(), &t, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans_linear: can't solve for coeffs A,B,C ");
    EXPECT_EQ(p.Fit(t, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans: calc_trans_linear returns with error");
}

TEST(TransFit, OnePairWithSimilarityFallsBackAndFails) {
    Pairs p;
    p.Add(3, 4, 5, 6);
    TRANS t;
    t.order = 1;
    EXPECT_EQ(calc_trans_linear(1, p.a.data(), p.b.data(), p.ia.data(), p.ib.data(), &t,
                                kTransSimilarity),
              1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans_linear: can't solve for coeffs A,B,C ");
}

// Noisy star positions: the similarity must be the least-squares one over all
// pairs. Averaging scale and angle over pair vectors lets short vectors weigh as
// much as long ones and was several times less accurate at the field's corners.
TEST(TransFit, SimilarityOfNoisyPairsIsLeastSquares) {
    std::mt19937 random(51);
    std::uniform_real_distribution<double> position(-500.0, 500.0);
    std::uniform_real_distribution<double> angle(-5.0, 5.0);
    std::uniform_real_distribution<double> shift(-30.0, 30.0);
    std::normal_distribution<double> noise(0.0, 0.1);
    const double corners[4][2] = {{-500, -500}, {500, -500}, {-500, 500}, {500, 500}};
    double sumSimilarity = 0.0, sumAffine = 0.0, worst = 0.0;
    const int trials = 300;
    for (int trial = 0; trial < trials; ++trial) {
        const double u = angle(random) * M_PI / 180.0, s = 1.01;
        TRANS truth;
        truth.order = 1;
        truth.SetLinear(shift(random), shift(random), 1.0, 0.0);
        truth.cx[1] = truth.cy[2] = std::cos(u) / s;
        truth.cx[2] = -std::sin(u) / s;
        truth.cy[1] = std::sin(u) / s;
        Pairs p;
        for (int i = 0; i < 40; ++i) {
            const double x = position(random), y = position(random);
            double X = x, Y = y;
            truth.Apply(X, Y, 1);
            p.Add(x + noise(random), y + noise(random), X + noise(random), Y + noise(random));
        }
        TRANS similarity, affine;
        similarity.order = affine.order = 1;
        ASSERT_EQ(p.Fit(similarity, kTransSimilarity), 0);
        ASSERT_EQ(p.Fit(affine, 0), 0);
        for (const auto& corner : corners) {
            double tx = corner[0], ty = corner[1];
            truth.Apply(tx, ty, 1);
            const auto error = [&](const TRANS& t) {
                double x = corner[0], y = corner[1];
                t.Apply(x, y, 1);
                return std::hypot(x - tx, y - ty);
            };
            const double e = error(similarity);
            sumSimilarity += e * e;
            sumAffine += error(affine) * error(affine);
            worst = std::max(worst, e);
        }
    }
    const double rmsSimilarity = std::sqrt(sumSimilarity / (4 * trials));
    const double rmsAffine = std::sqrt(sumAffine / (4 * trials));
    // Four unknowns against six: the similarity is the better estimate.
    EXPECT_LT(rmsSimilarity, rmsAffine);
    // Noise of 0.1 px on both positions of 40 pairs gives about 0.065 px at
    // the corners; the pair-vector average gave 0.22 px, single trials over 3 px.
    EXPECT_LT(rmsSimilarity, 0.08);
    EXPECT_LT(worst, 0.3);
    RecordProperty("rms_similarity", std::to_string(rmsSimilarity));
    RecordProperty("rms_affine", std::to_string(rmsAffine));
}

TEST(TransFit, QuadraticAndCubicReproduceExactPairs) {
    for (int32_t order : {2, 3}) {
        SCOPED_TRACE(order);
        const TRANS truth = Truth(order);
        // The cubic with exactly as many pairs as coefficients.
        Pairs p = PairsThrough(truth, order == 3 ? 8 : 10);
        TRANS t;
        t.order = order;
        ASSERT_EQ(p.Fit(t, 0), 0);
        EXPECT_EQ(t.order, order);
        for (int i = 0; i < p.n(); ++i) {
            double X = p.a[i].x, Y = p.a[i].y;
            t.Apply(X, Y, order);
            EXPECT_NEAR(X, p.b[i].x, 1e-8);
            EXPECT_NEAR(Y, p.b[i].y, 1e-8);
        }
        const int k = order == 2 ? 6 : 8;
        for (int i = 0; i < k; ++i) {
            EXPECT_NEAR(t.cx[i], truth.cx[i], 1e-8 + 1e-4 * std::fabs(truth.cx[i]));
            EXPECT_NEAR(t.cy[i], truth.cy[i], 1e-8 + 1e-4 * std::fabs(truth.cy[i]));
        }
    }
}

// With bit 1 the linear part is a similarity and only the higher terms are fitted:
// pairs made by a pure similarity give that similarity and no higher terms.
TEST(TransFit, CubicWithSimilarityFitsOnlyHigherTerms) {
    TRANS truth;
    truth.SetLinear(4.0, -3.0, 1.5, 0.2);
    Pairs p = PairsThrough(truth, 10);
    TRANS t;
    t.order = 3;
    ASSERT_EQ(p.Fit(t, kTransSimilarity), 0);
    EXPECT_EQ(t.order, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t.cx[i], truth.cx[i], 1e-10);
        EXPECT_NEAR(t.cy[i], truth.cy[i], 1e-10);
    }
    for (int i = 3; i < 8; ++i) {
        EXPECT_NEAR(t.cx[i], 0.0, 1e-12);
        EXPECT_NEAR(t.cy[i], 0.0, 1e-12);
    }
}

// Star positions spread over a 2000 × 1500 frame, as an alignment meets them.
Pairs FramePairs(const TRANS& truth, int count) {
    Pairs p;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 100000) / 100000.0;
    };
    for (int i = 0; i < count; ++i) {
        const double x = 2000.0 * next(), y = 1500.0 * next();
        double X = x, Y = y;
        truth.Apply(X, Y, truth.order);
        p.Add(x, y, X, Y);
    }
    return p;
}

// Root mean square distance between the fitted and the given second positions.
double RmsResidual(const Pairs& p, const TRANS& t) {
    double sum = 0.0;
    for (int i = 0; i < p.n(); ++i) {
        double X = p.a[i].x, Y = p.a[i].y;
        t.Apply(X, Y, t.order);
        sum += std::pow(X - p.b[i].x, 2) + std::pow(Y - p.b[i].y, 2);
    }
    return std::sqrt(sum / p.n());
}

// A similarity with distortion terms: the similarity-constrained fit of order 2
// and 3 finds both together, so exact pairs come back exact.
TEST(TransFit, SimilarityWithDistortionFitsExactPairsExactly) {
    for (int32_t order : {2, 3}) {
        SCOPED_TRACE(order);
        TRANS truth;
        truth.SetLinear(-35.5, 20.25, 1.25, 0.4);
        truth.order = order;
        truth.cx[3] = 2e-5;
        truth.cx[4] = -1e-5;
        truth.cx[5] = 3e-5;
        truth.cy[3] = -2e-5;
        truth.cy[4] = 1.5e-5;
        truth.cy[5] = 1e-5;
        if (order == 3) {
            truth.cx[6] = 2e-9;
            truth.cx[7] = -1e-9;
            truth.cy[6] = -3e-9;
            truth.cy[7] = 2e-9;
        }
        Pairs p = FramePairs(truth, 30);
        TRANS t;
        t.order = order;
        ASSERT_EQ(p.Fit(t, kTransSimilarity), 0);
        EXPECT_EQ(t.order, order);
        EXPECT_LT(RmsResidual(p, t), 1e-6);
        EXPECT_DOUBLE_EQ(t.cx[1], t.cy[2]);
        EXPECT_DOUBLE_EQ(t.cx[2], -t.cy[1]);
        for (int i = 0; i < (order == 2 ? 6 : 8); ++i) {
            EXPECT_NEAR(t.cx[i], truth.cx[i], 1e-9 + 1e-6 * std::fabs(truth.cx[i])) << i;
            EXPECT_NEAR(t.cy[i], truth.cy[i], 1e-9 + 1e-6 * std::fabs(truth.cy[i])) << i;
        }
    }
}

// With the scale rounded the shift is fitted to the rounded scale: the residuals
// then balance out over the pairs.
TEST(TransFit, RoundedSimilarityScaleGetsItsOwnShift) {
    for (int32_t order : {1, 2, 3}) {
        SCOPED_TRACE(order);
        TRANS truth;
        truth.SetLinear(12.0, -8.0, 2.003, -0.2);
        truth.order = order;
        if (order > 1) {
            truth.cx[5] = 1e-5;
            truth.cy[3] = -1e-5;
        }
        Pairs p = FramePairs(truth, 25);
        TRANS t;
        t.order = order;
        ASSERT_EQ(p.Fit(t, kTransSimilarity | kTransRoundScale), 0);
        EXPECT_NEAR(1.0 / std::hypot(t.cx[1], t.cy[1]), 2.0, 1e-12);
        EXPECT_NEAR(std::atan2(t.cy[1], t.cy[2]), -0.2, 1e-3);
        double meanX = 0.0, meanY = 0.0;
        for (int i = 0; i < p.n(); ++i) {
            double X = p.a[i].x, Y = p.a[i].y;
            t.Apply(X, Y, order);
            meanX += (X - p.b[i].x) / p.n();
            meanY += (Y - p.b[i].y) / p.n();
        }
        EXPECT_NEAR(meanX, 0.0, 1e-9);
        EXPECT_NEAR(meanY, 0.0, 1e-9);
    }
}

// Fixed coefficients move to the right-hand side: with the true linear part held,
// the reduced system finds the true higher terms.
TEST(TransFit, ReducedSolveKeepsFixedCoefficients) {
    const TRANS truth = Truth(3);
    CubicTransSums sums;
    for (int i = 0; i < 10; ++i) {
        double X = kPoints[i][0], Y = kPoints[i][1];
        truth.Apply(X, Y, 3);
        sums.AddPair(kPoints[i][0], kPoints[i][1], X, Y);
    }
    TRANS t;
    for (int i = 0; i < 3; ++i) {
        t.cx[i] = truth.cx[i];
        t.cy[i] = truth.cy[i];
    }
    ASSERT_TRUE(sums.SolveReduced(t, 0x7));
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(t.cx[i], truth.cx[i], 1e-8 + 1e-4 * std::fabs(truth.cx[i]));
        EXPECT_NEAR(t.cy[i], truth.cy[i], 1e-8 + 1e-4 * std::fabs(truth.cy[i]));
    }
}

TEST(TransFit, QuadraticWithRoundingKeepsSimilarLinearPart) {
    TRANS truth;
    truth.SetLinear(1.0, 2.0, 2.003, 0.1);
    truth.order = 2;
    truth.cx[3] = 1e-4;
    truth.cy[5] = -2e-4;
    Pairs p = PairsThrough(truth, 10);
    TRANS t;
    t.order = 2;
    ASSERT_EQ(p.Fit(t, kTransRoundScale), 0);
    EXPECT_NEAR(1.0 / std::hypot(t.cx[1], t.cx[2]), 2.0, 1e-12);
    EXPECT_NEAR(t.cx[1], t.cy[2], 1e-12);
    EXPECT_NEAR(t.cx[2], -t.cy[1], 1e-12);
}

TEST(TransFit, FailingPolynomialFitsAddTheirMessages) {
    Pairs p;
    for (int i = 0; i < 4; ++i)
        p.Add(kPoints[i][0], kPoints[i][1], kPoints[i][0], kPoints[i][1]);
    TRANS t;
    t.order = 2;
    EXPECT_EQ(calc_trans_quadratic(p.n(), p.a.data(), p.b.data(), p.ia.data(), p.ib.data(), &t, 0),
              1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans_quadratic: can't solve for coeffs A..P ");
    EXPECT_EQ(p.Fit(t, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans: calc_trans_quadratic returns with error");
    t.order = 3;
    EXPECT_EQ(calc_trans_cubic(p.n(), p.a.data(), p.b.data(), p.ia.data(), p.ib.data(), &t, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans_cubic: can't solve for coeffs A..P ");
    EXPECT_EQ(p.Fit(t, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans: calc_trans_cubic returns with error");
}

TEST(TransFit, InvalidOrderIsAFailure) {
    Pairs p = PairsThrough(Truth(1), 5);
    TRANS t;
    t.order = 4;
    EXPECT_EQ(p.Fit(t, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_trans: called with invalid trans->order 4 \n");
}

TEST(TransFit, SumsSolveMatchesPairFit) {
    const TRANS truth = Truth(3);
    CubicTransSums sums;
    sums.AddPair(1e6, 1e6, 0, 0); // cleared below
    sums.Clear();
    for (int i = 0; i < 10; ++i) {
        double X = kPoints[i][0], Y = kPoints[i][1];
        truth.Apply(X, Y, 3);
        sums.AddPair(kPoints[i][0], kPoints[i][1], X, Y);
    }
    TRANS t;
    ASSERT_TRUE(sums.Solve(t));
    EXPECT_EQ(t.order, 3);
    EXPECT_NEAR(t.cx[0], truth.cx[0], 1e-8);
    EXPECT_NEAR(t.cy[7], truth.cy[7], 1e-12);

    QuadTransSums empty;
    TRANS q;
    EXPECT_FALSE(empty.Solve(q));
    EXPECT_EQ(q.order, 0);
}

TEST(GaussMatrix, SolvesWithPivotingAndReportsFailures) {
    {
        // A zero first pivot needs the row swap.
        double m[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
        double* rows[3] = {m[0], m[1], m[2]};
        double b[3] = {7, 6, 13};
        double x[3];
        ASSERT_EQ(gauss_matrix(x, 3, rows, b), 0);
        EXPECT_NEAR(x[0], 1, 1e-12);
        EXPECT_NEAR(x[1], 2, 1e-12);
        EXPECT_NEAR(x[2], 3, 1e-12);
    }
    {
        double m[2][2] = {{1, 2}, {0, 0}};
        double* rows[2] = {m[0], m[1]};
        double b[2] = {1, 1};
        double x[2];
        EXPECT_EQ(gauss_matrix(x, 2, rows, b), 1);
        EXPECT_STREQ(LastMatchMessage(), "gauss_matrix: biggest val in row 1 is zero");
    }
    {
        double m[2][2] = {{1, 2}, {2, 4}};
        double* rows[2] = {m[0], m[1]};
        double b[2] = {1, 1};
        double x[2];
        EXPECT_EQ(gauss_matrix(x, 2, rows, b), 1);
        EXPECT_EQ(std::string(LastMatchMessage()).rfind("gauss_matrix: Z: row 2 has tiny value", 0),
                  0u);
    }
    {
        double m[3][3] = {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}};
        double* rows[3] = {m[0], m[1], m[2]};
        double b[3] = {1, 2, 3};
        double x[3];
        EXPECT_EQ(gauss_matrix(x, 3, rows, b), 1);
        EXPECT_EQ(std::string(LastMatchMessage()).rfind("gauss_matrix: Y: row 1 has tiny value", 0),
                  0u);
    }
}

TEST(TransFit, MakeSimilarityAveragesAnglesAndScales) {
    // An affine map with slightly different axis scales and angles.
    double cx[3] = {0, 0.5 * std::cos(0.1), -0.5 * std::sin(0.1)};
    double cy[3] = {0, 0.5 * std::sin(0.12), 0.5 * std::cos(0.12)};
    MakeSimilarity(cx, cy, false);
    EXPECT_NEAR(std::atan2(cy[1], cy[2]), 0.11, 1e-12);
    EXPECT_NEAR(cx[1], cy[2], 1e-15);
    EXPECT_NEAR(1.0 / std::hypot(cx[1], cx[2]), 2.0, 1e-12);
}

} // namespace
