// The least-squares factor fed in parts: parts factored apart and merged give the
// solution of the whole problem (to rounding), the same bits for the same parts in
// the same order, and an empty part changes nothing; a reset engine solves a new
// problem as a fresh one does.
#include "fit/engines/qr_least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Rows of a quadratic surface in x and y with a small wobble, values scaled far
// apart so that the column scales of the parts differ.
struct Rows {
    std::vector<std::vector<double>> rows;
    std::vector<double> values;
    Rows(int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            const double x = 0.01 * i - 3.0;
            const double y = std::sin(0.37 * i) * (i < 150 ? 1e-3 : 1e4);
            rows.push_back({1.0, x, x * x, y, x * y, y * y});
            values.push_back(2.0 - 0.5 * x + 0.25 * x * x + 3.0 * y - x * y + 0.125 * y * y +
                             1e-6 * std::cos(1.3 * i));
        }
    }
    void Into(QrLeastSquares& problem) const {
        for (size_t r = 0; r < rows.size(); ++r)
            problem.AddRow(rows[r].data(), values[r], 1.0);
    }
};

std::vector<double> MergedSolution(const std::vector<std::pair<int32_t, int32_t>>& parts) {
    QrLeastSquares whole(6);
    std::vector<std::unique_ptr<QrLeastSquares>> pieces;
    for (const auto& [from, to] : parts) {
        pieces.push_back(std::make_unique<QrLeastSquares>(6));
        Rows(from, to).Into(*pieces.back());
    }
    for (auto& piece : pieces)
        whole.Merge(*piece);
    std::vector<double> solution(6, 0.0);
    EXPECT_TRUE(whole.Solve(solution.data()));
    return solution;
}

TEST(QrLeastSquaresTest, PartsMergedGiveTheWholeProblemsSolution) {
    QrLeastSquares whole(6);
    Rows(0, 400).Into(whole);
    std::vector<double> expected(6, 0.0);
    ASSERT_TRUE(whole.Solve(expected.data()));

    const std::vector<double> merged = MergedSolution({{0, 130}, {130, 131}, {131, 400}});
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(merged[size_t(i)], expected[size_t(i)], 1e-7 * (1 + std::fabs(expected[i])))
            << i;
    // The same parts in the same order: the same bits.
    const std::vector<double> again = MergedSolution({{0, 130}, {130, 131}, {131, 400}});
    EXPECT_EQ(std::memcmp(merged.data(), again.data(), 6 * sizeof(double)), 0);
    // An empty part adds nothing.
    const std::vector<double> withEmpty =
        MergedSolution({{0, 130}, {130, 130}, {130, 131}, {131, 400}});
    EXPECT_EQ(std::memcmp(merged.data(), withEmpty.data(), 6 * sizeof(double)), 0);
}

TEST(QrLeastSquaresTest, MergedPartsTooSmallAloneStillSolve) {
    // Two rows per part: no part determines six unknowns, all of them together do.
    std::vector<std::pair<int32_t, int32_t>> parts;
    for (int32_t i = 0; i < 40; i += 2)
        parts.push_back({i, i + 2});
    const std::vector<double> merged = MergedSolution(parts);
    QrLeastSquares whole(6);
    Rows(0, 40).Into(whole);
    std::vector<double> expected(6, 0.0);
    ASSERT_TRUE(whole.Solve(expected.data()));
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(merged[size_t(i)], expected[size_t(i)], 1e-7 * (1 + std::fabs(expected[i])))
            << i;
}

TEST(QrLeastSquaresTest, AResetProblemSolvesLikeANewOne) {
    QrLeastSquares used(6);
    Rows(0, 300).Into(used);
    std::vector<double> first(6, 0.0);
    ASSERT_TRUE(used.Solve(first.data()));
    used.Reset();
    Rows(100, 250).Into(used);
    std::vector<double> reused(6, 0.0);
    ASSERT_TRUE(used.Solve(reused.data()));
    QrLeastSquares fresh(6);
    Rows(100, 250).Into(fresh);
    std::vector<double> expected(6, 0.0);
    ASSERT_TRUE(fresh.Solve(expected.data()));
    EXPECT_EQ(std::memcmp(reused.data(), expected.data(), 6 * sizeof(double)), 0);
    // Without rows the reset problem cannot be solved.
    used.Reset();
    EXPECT_FALSE(used.Solve(reused.data()));
}

} // namespace
