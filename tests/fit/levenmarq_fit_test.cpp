// The Levenberg-Marquardt engines: fits of a Gauss curve and a Gauss surface, the
// return conventions, the damping limit, fixed parameters, skipped points, weights,
// the chi-square modes and the progress reports.
#include "fit/engines/levenmarq_fit.h"

#include "core/arrays/arry_parallel.h"

#include "core/progress/progress_info.h"
#include "fit/engines/gauss_jordan.h"

#include "fit_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Gauss curve a · exp(-((x - b) / c)²) with params {a, b, c}.
double GaussValue(double x, const double* p) {
    const double u = (x - p[1]) / p[2];
    return p[0] * std::exp(-u * u);
}

// Calls of the model and of the step hook, counted through the user data.
struct Calls {
    int32_t model = 0;
    int32_t hook = 0;
};

void GaussModel(double x, double* p, double* residual, double* dyda, int32_t, void* calls) {
    const double u = (x - p[1]) / p[2];
    const double e = std::exp(-u * u);
    *residual -= p[0] * e;
    dyda[0] = e;
    dyda[1] = p[0] * e * 2.0 * u / p[2];
    dyda[2] = p[0] * e * 2.0 * u * u / p[2];
    if (calls) ++static_cast<Calls*>(calls)->model;
}

// Keeps the width positive.
void PositiveWidth(double* p, int16_t*, int32_t, void* calls) {
    p[2] = std::fabs(p[2]);
    if (calls) ++static_cast<Calls*>(calls)->hook;
}

// Surface a · exp(-((x - x0)² + (y - y0)²) / s²) + d with params {a, x0, y0, s, d}.
double SurfaceValue(double x, double y, const double* p) {
    const double dx = x - p[1];
    const double dy = y - p[2];
    return p[0] * std::exp(-(dx * dx + dy * dy) / (p[3] * p[3])) + p[4];
}

void SurfaceModel(double x, double y, double* p, double* residual, double* dyda, int32_t, void*) {
    const double dx = x - p[1];
    const double dy = y - p[2];
    const double s2 = p[3] * p[3];
    const double e = std::exp(-(dx * dx + dy * dy) / s2);
    *residual -= p[0] * e + p[4];
    dyda[0] = e;
    dyda[1] = p[0] * e * 2.0 * dx / s2;
    dyda[2] = p[0] * e * 2.0 * dy / s2;
    dyda[3] = p[0] * e * 2.0 * (dx * dx + dy * dy) / (s2 * p[3]);
    dyda[4] = 1.0;
}

// A constant model f = params[0].
void ConstantModel(double, double* p, double* residual, double* dyda, int32_t, void*) {
    *residual -= p[0];
    dyda[0] = 1.0;
}

// f = params[0] with a derivative of the wrong sign: every step makes it worse.
void WrongWayModel(double, double* p, double* residual, double* dyda, int32_t, void*) {
    *residual -= p[0];
    dyda[0] = -1.0;
}

// Small deterministic noise in [-0.5, 0.5).
double Noise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24) - 0.5;
}

struct GaussData {
    Arry x, y;
    std::vector<double> xs, ys;
    GaussData(int32_t n, double noise, const double* truth) {
        uint32_t state = 12345;
        for (int32_t i = 0; i < n; ++i) {
            const double xv = -5.0 + 10.0 * i / (n - 1);
            xs.push_back(xv);
            ys.push_back(GaussValue(xv, truth) + noise * Noise(state));
        }
        MakeArry(x, xs);
        MakeArry(y, ys);
    }
};

class FakeProgress : public ProgressInfo {
public:
    int32_t alive = 0;
    int32_t advanced = 0;
    int32_t cancelAfter = -1;
    int32_t rangeMin = -1;
    int32_t rangeMax = -1;

    int32_t CheckAlive() override { return ++alive; }
    bool IsCancelled() override { return cancelAfter >= 0 && advanced >= cancelAfter; }
    void SetRangeText(const char*, int32_t, int32_t) override {}
    void SetRange(int32_t min, int32_t max) override {
        rangeMin = min;
        rangeMax = max;
    }
    void SetPos(int32_t) override {}
    bool Advance(int32_t delta) override {
        advanced += delta;
        return !IsCancelled();
    }
};

const double kGaussTruth[3] = {2.0, 0.5, 1.2};

TEST(LevenMarqFit, FitsGaussCurveToItsParameters) {
    GaussData data(200, 0.0, kGaussTruth);
    double p[3] = {1.5, 0.0, 1.0};
    Calls calls;
    LevenMarqFit fit(p, 3, nullptr, GaussModel, PositiveWidth, &calls);
    EXPECT_EQ(fit.ChiSquare(0), -1.0); // nothing evaluated yet
    fit.SetData(&data.x, &data.y, nullptr);
    const int32_t steps = fit.Iterate(100, 1e-8, nullptr);
    EXPECT_GT(steps, 0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], kGaussTruth[i], 1e-7) << i;
    EXPECT_EQ(fit.PointCount(), 200u);
    EXPECT_LT(fit.BestChiSquare(), 1e-12);
    // The model saw every point of the start and of every trial, and the hook saw
    // every trial. Exact data may reach a chi-square of 0, which reports the
    // maximum.
    EXPECT_EQ(calls.model, 200 * (1 + calls.hook));
    if (steps == 100) {
        EXPECT_EQ(fit.ChiSquare(0), 0.0);
    } else {
        EXPECT_EQ(steps, calls.hook);
    }
}

TEST(LevenMarqFit, NoisyFitStopsByToleranceOnBestParameters) {
    GaussData data(300, 0.05, kGaussTruth);
    double p[3] = {1.0, -0.5, 2.0};
    LevenMarqFit fit(p, 3, nullptr, GaussModel, nullptr, nullptr);
    fit.SetData(&data.x, &data.y, nullptr);
    const int32_t steps = fit.Iterate(100, 1e-8, nullptr);
    ASSERT_GT(steps, 1); // never stops after the first step
    ASSERT_LT(steps, 100);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], kGaussTruth[i], 0.02) << i;
    // The stopping trial is not adopted: the returned parameters are the best
    // accepted ones, whose chi-square is the best one.
    const double best = fit.BestChiSquare();
    fit.ComputeAlphaBeta(p, fit.Alpha(), const_cast<double*>(fit.Beta()));
    EXPECT_EQ(fit.ChiSquare(0), best);
}

TEST(LevenMarqFit, ExactFitReturnsMaxIterations) {
    Arry x, y;
    MakeArry(x, {1, 2, 3, 4});
    MakeArry(y, {5, 5, 5, 5});
    double p[1] = {0.0};
    LevenMarqFit fit(p, 1, nullptr, ConstantModel, nullptr, nullptr);
    fit.SetData(&x, &y, nullptr);
    EXPECT_EQ(fit.Iterate(50, 1e-8, nullptr), 50);
    EXPECT_EQ(p[0], 5.0);
    EXPECT_EQ(fit.ChiSquare(0), 0.0);
}

TEST(LevenMarqFit, DampingLimitReturnsNegatedSteps) {
    Arry x, y;
    MakeArry(x, {1, 2, 3});
    MakeArry(y, {5, 5, 5});
    double p[1] = {0.0};
    LevenMarqFit fit(p, 1, nullptr, WrongWayModel, nullptr, nullptr);
    fit.SetData(&x, &y, nullptr);
    // Every step is rejected and multiplies lambda by 10 until a step fails with
    // lambda already at the limit.
    int32_t expected = 0;
    for (double lambda = LevenMarqFit::kStartLambda;; lambda *= 10.0) {
        ++expected;
        if (!(lambda < LevenMarqFit::kMaxLambda)) break;
    }
    EXPECT_EQ(fit.Iterate(1000, 0.0, nullptr), -expected);
    EXPECT_GE(fit.Lambda(), 1e100);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(fit.ChiSquare(0), 75.0); // a rejected step leaves the best value
}

TEST(LevenMarqFit, NothingFreeReturnsZero) {
    GaussData data(50, 0.0, kGaussTruth);
    double p[3] = {1.0, 0.0, 1.0};
    int16_t flags[3] = {0, 0, 0};
    LevenMarqFit fit(p, 3, flags, GaussModel, nullptr, nullptr);
    fit.SetData(&data.x, &data.y, nullptr);
    EXPECT_EQ(fit.FreeCount(), 0);
    EXPECT_EQ(fit.Iterate(100, 1e-8, nullptr), 0);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 1.0);
}

TEST(LevenMarqFit, FixedParametersStayFixed) {
    GaussData data(200, 0.0, kGaussTruth);
    // The centre held at its true value, the amplitude held at a wrong one.
    double p[3] = {1.8, kGaussTruth[1], 1.0};
    int16_t flags[3] = {0, 0, 1};
    LevenMarqFit fit(p, 3, flags, GaussModel, nullptr, nullptr);
    EXPECT_EQ(fit.FreeCount(), -1);
    fit.SetData(&data.x, &data.y, nullptr);
    EXPECT_GT(fit.Iterate(100, 1e-10, nullptr), 0);
    EXPECT_EQ(p[0], 1.8);
    EXPECT_EQ(p[1], kGaussTruth[1]);
    EXPECT_GT(p[2], 1.0); // a lower amplitude is met with a wider curve
    EXPECT_EQ(fit.FreeCount(), 1);

    // Freeing the amplitude restarts the iteration from the current values.
    int16_t more[3] = {1, 0, 1};
    EXPECT_EQ(fit.SetFreeMask(more), 2);
    EXPECT_EQ(fit.FreeCount(), -2);
    fit.Iterate(100, 1e-10, nullptr);
    EXPECT_NEAR(p[0], kGaussTruth[0], 1e-7);
    EXPECT_NEAR(p[2], kGaussTruth[2], 1e-7);
    EXPECT_EQ(p[1], kGaussTruth[1]);
}

// Runs a Gauss fit with 20 steps (no tolerance stop) and returns the parameters.
std::vector<double> FitGauss(const Arry& x, const Arry& y, const Arry* w, uint64_t* points) {
    double p[3] = {1.5, 0.2, 1.0};
    LevenMarqFit fit(p, 3, nullptr, GaussModel, nullptr, nullptr);
    fit.SetData(&x, &y, w);
    fit.Iterate(20, 0.0, nullptr);
    *points = fit.PointCount();
    return {p[0], p[1], p[2], fit.ChiSquare(0)};
}

TEST(LevenMarqFit, ZeroWeightsAndNaNValuesSkipTheirPoints) {
    GaussData clean(60, 0.02, kGaussTruth);
    uint64_t cleanPoints = 0;
    const std::vector<double> reference = FitGauss(clean.x, clean.y, nullptr, &cleanPoints);
    EXPECT_EQ(cleanPoints, 60u);

    // The same points with three outliers switched off by weight 0 and two by NaN.
    std::vector<double> xs = clean.xs, ys = clean.ys, ws(60, 1.0);
    for (int32_t i : {3, 17, 40}) {
        xs.insert(xs.begin() + i, 0.3);
        ys.insert(ys.begin() + i, 100.0);
        ws.insert(ws.begin() + i, 0.0);
    }
    for (int32_t i : {10, 50}) {
        xs.insert(xs.begin() + i, 0.1);
        ys.insert(ys.begin() + i, kNaN);
        ws.insert(ws.begin() + i, 1.0);
    }
    Arry x, y, w;
    MakeArry(x, xs);
    MakeArry(y, ys);
    MakeArry(w, ws);
    uint64_t points = 0;
    EXPECT_EQ(FitGauss(x, y, &w, &points), reference);
    EXPECT_EQ(points, 60u);

    // A weight of exactly 1 everywhere equals no weights.
    Arry ones;
    MakeArry(ones, std::vector<double>(60, 1.0));
    EXPECT_EQ(FitGauss(clean.x, clean.y, &ones, &points), reference);
}

TEST(LevenMarqFit, WeightsCountSquared) {
    // Two groups of constant data; weight 2 on the first counts it four times.
    Arry x, y, w;
    MakeArry(x, {1, 2, 3, 4});
    MakeArry(y, {1, 1, 6, 6});
    MakeArry(w, {2, 2, 1, 1});
    double p[1] = {0.0};
    LevenMarqFit fit(p, 1, nullptr, ConstantModel, nullptr, nullptr);
    fit.SetData(&x, &y, &w);
    fit.Iterate(200, 1e-14, nullptr);
    EXPECT_NEAR(p[0], 2.0, 1e-9); // (4·1 + 6) / 5
    EXPECT_NEAR(fit.ChiSquare(0), 4 * 2 * 1.0 + 2 * 16.0, 1e-6);
}

TEST(LevenMarqFit, NoUsablePointRaisesSingularMatrix) {
    Arry x, y, nanY, zeroW;
    MakeArry(x, {1, 2, 3});
    MakeArry(y, {1, 2, 3});
    MakeArry(nanY, {kNaN, kNaN, kNaN});
    MakeArry(zeroW, {0, 0, 0});
    struct Case {
        const Arry* y;
        const Arry* w;
    };
    for (const Case& c : {Case{&nanY, nullptr}, Case{&y, &zeroW}}) {
        double p[3] = {1.0, 0.5, 2.0};
        LevenMarqFit fit(p, 3, nullptr, GaussModel, nullptr, nullptr);
        fit.SetData(&x, c.y, c.w);
        ExpectMathError([&] { fit.Iterate(10, 1e-8, nullptr); }, kSingularMatrixText);
        EXPECT_EQ(p[0], 1.0); // start values
        EXPECT_EQ(p[2], 2.0);
        EXPECT_EQ(fit.PointCount(), 0u);
    }
}

TEST(LevenMarqFit, ShortYOrWeightsEndTheWalk) {
    Arry x, y, w;
    MakeArry(x, {1, 2, 3, 4, 5, 6});
    MakeArry(y, {2, 2, 2, 2});
    MakeArry(w, {1, 1, 1});
    double p[1] = {0.0};
    LevenMarqFit fit(p, 1, nullptr, ConstantModel, nullptr, nullptr);
    fit.SetData(&x, &y, nullptr);
    fit.Iterate(1, 0.0, nullptr);
    EXPECT_EQ(fit.PointCount(), 4u);
    fit.SetData(&x, &y, &w);
    fit.Restart();
    fit.Iterate(1, 0.0, nullptr);
    EXPECT_EQ(fit.PointCount(), 3u);
    // Without X there is no point at all.
    fit.SetData(nullptr, &y, nullptr);
    fit.Restart();
    ExpectMathError([&] { fit.Iterate(1, 0.0, nullptr); }, kSingularMatrixText);
}

TEST(LevenMarqFit, ReadsElementsOfEveryType) {
    GaussData data(100, 0.0, kGaussTruth);
    std::vector<double> xi;
    for (int32_t i = 0; i < 100; ++i)
        xi.push_back(i - 50);
    Arry xInt, yFloat, yDouble, xDouble;
    MakeArry(xInt, xi, kArryInt32);
    MakeArry(xDouble, xi);
    MakeArry(yFloat, data.ys, kArryFloat);
    std::vector<double> rounded;
    for (double v : data.ys)
        rounded.push_back(double(float(v)));
    MakeArry(yDouble, rounded);
    uint64_t points = 0;
    EXPECT_EQ(FitGauss(xInt, yFloat, nullptr, &points),
              FitGauss(xDouble, yDouble, nullptr, &points));
}

TEST(LevenMarqFit, ChiSquareModes) {
    Arry x, y;
    MakeArry(x, {1, 2, 3, 4});
    MakeArry(y, {1, 3, 1, 3});
    double p[2] = {0.0, 0.0};
    int16_t flags[2] = {1, 0};
    LevenMarqFit fit(
        p, 2, flags,
        [](double, double* q, double* r, double* d, int32_t, void*) {
            *r -= q[0] + q[1];
            d[0] = 1.0;
            d[1] = 1.0;
        },
        nullptr, nullptr);
    fit.SetData(&x, &y, nullptr);
    fit.Iterate(100, 1e-12, nullptr);
    EXPECT_NEAR(p[0], 2.0, 1e-9);
    const double chi = fit.ChiSquare(0);
    EXPECT_NEAR(chi, 4.0, 1e-9);
    EXPECT_EQ(fit.ChiSquare(1), chi / 4.0);
    EXPECT_EQ(fit.ChiSquare(2), chi / 4.0 / 2.0); // all parameters, the fixed one too
}

TEST(LevenMarqFit, SecondCallContinuesUnlessRestarted) {
    GaussData data(100, 0.05, kGaussTruth);
    double p[3] = {1.0, -0.5, 2.0};
    LevenMarqFit fit(p, 3, nullptr, GaussModel, nullptr, nullptr);
    fit.SetData(&data.x, &data.y, nullptr);
    fit.Iterate(3, 0.0, nullptr);
    const double lambda = fit.Lambda();
    EXPECT_LT(lambda, LevenMarqFit::kStartLambda);
    fit.Iterate(1, 0.0, nullptr);
    EXPECT_NE(fit.Lambda(), LevenMarqFit::kStartLambda * 0.1);
    fit.Restart();
    EXPECT_LT(fit.FreeCount(), 0);
    fit.Iterate(1, 0.0, nullptr);
    // A fresh start begins at the start damping; one accepted step divides it by 10.
    EXPECT_EQ(fit.Lambda(), LevenMarqFit::kStartLambda * 0.1);
}

TEST(LevenMarqFit, ProgressReportsAndCancels) {
    GaussData data(100, 0.05, kGaussTruth);
    double p[3] = {1.0, -0.5, 2.0};
    LevenMarqFit fit(p, 3, nullptr, GaussModel, nullptr, nullptr);
    fit.SetData(&data.x, &data.y, nullptr);
    FakeProgress progress;
    progress.cancelAfter = 3;
    EXPECT_EQ(fit.Iterate(100, 1e-8, &progress), -3);
    EXPECT_EQ(std::string(progress.PositionFormat().Text()),
              "%d von maximal 100 Iterationen durchgeführt");
    EXPECT_EQ(progress.rangeMin, 0);
    EXPECT_EQ(progress.rangeMax, 100);
    EXPECT_EQ(progress.alive, 1);
    EXPECT_EQ(progress.advanced, 3);

    // maxIterations 0 reports the range and does no step.
    FakeProgress idle;
    EXPECT_EQ(fit.Iterate(0, 1e-8, &idle), 0);
    EXPECT_EQ(idle.rangeMax, 0);
    EXPECT_EQ(idle.advanced, 0);
}

// --- LevenMarq2DFit --------------------------------------------------------------

const double kSurfaceTruth[5] = {3.0, 0.4, -0.3, 1.1, 0.5};

struct SurfaceData {
    Arry x, y, z;
    SurfaceData(int32_t nx, int32_t ny) {
        std::vector<double> xs, ys;
        for (int32_t i = 0; i < nx; ++i)
            xs.push_back(-3.0 + 6.0 * i / (nx - 1));
        for (int32_t j = 0; j < ny; ++j)
            ys.push_back(-2.0 + 4.0 * j / (ny - 1));
        MakeArry(x, xs);
        MakeArry(y, ys);
        MakeGrid(z, nx, ny, [&](int32_t i, int32_t j) {
            return SurfaceValue(xs[size_t(i)], ys[size_t(j)], kSurfaceTruth);
        });
    }
};

TEST(LevenMarq2DFit, FitsSurfaceOnGridToItsParameters) {
    // A non-square grid: swapped axes would not fit.
    SurfaceData data(25, 17);
    double p[5] = {2.0, 0.0, 0.0, 1.5, 0.0};
    LevenMarq2DFit fit(p, 5, nullptr, SurfaceModel, nullptr, nullptr);
    fit.SetData2D(&data.x, &data.y, &data.z, nullptr);
    EXPECT_GT(fit.Iterate(200, 1e-10, nullptr), 0);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(p[i], kSurfaceTruth[i], 1e-7) << i;
    EXPECT_EQ(fit.PointCount(), 25u * 17u);
}

TEST(LevenMarq2DFit, NaNAndZeroWeightSkipGridPoints) {
    SurfaceData data(12, 10);
    int32_t idx[2] = {3, 4};
    *static_cast<double*>(data.z.ElementPtr(idx, 1)) = kNaN;
    Arry w;
    MakeGrid(w, 12, 10, [](int32_t i, int32_t j) { return i == 7 && j == 2 ? 0.0 : 1.0; });
    idx[0] = 7;
    idx[1] = 2;
    *static_cast<double*>(data.z.ElementPtr(idx, 1)) = 1e6;
    double p[5] = {2.5, 0.2, 0.0, 1.0, 0.3};
    LevenMarq2DFit fit(p, 5, nullptr, SurfaceModel, nullptr, nullptr);
    fit.SetData2D(&data.x, &data.y, &data.z, &w);
    fit.Iterate(200, 1e-10, nullptr);
    EXPECT_EQ(fit.PointCount(), 12u * 10u - 2u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(p[i], kSurfaceTruth[i], 1e-7) << i;
}

// A model declared free of shared state has its sums taken on all cores in fixed
// parts of columns: the same fit and point count as the walk (a NaN left out), and
// the same bits for every number of threads.
TEST(LevenMarq2DFit, ThreadSafeModelSumsOnThreadsLikeTheWalk) {
    SurfaceData data(53, 19);
    int32_t idx[2] = {30, 4};
    *static_cast<double*>(data.z.ElementPtr(idx, 1)) = kNaN;
    auto fit = [&](bool threads, int32_t count, double* p) {
        SetParallelThreadsForTesting(count);
        const double start[5] = {2.5, 0.2, 0.0, 1.0, 0.3};
        std::copy(start, start + 5, p);
        LevenMarq2DFit engine(p, 5, nullptr, SurfaceModel, nullptr, nullptr);
        engine.SetThreadSafeModel(threads);
        engine.SetData2D(&data.x, &data.y, &data.z, nullptr);
        EXPECT_GT(engine.Iterate(200, 1e-10, nullptr), 0);
        SetParallelThreadsForTesting(0);
        return engine.PointCount();
    };
    double walk[5], one[5], many[5];
    EXPECT_EQ(fit(false, 1, walk), 53u * 19u - 1u);
    EXPECT_EQ(fit(true, 1, one), 53u * 19u - 1u);
    EXPECT_EQ(fit(true, 5, many), 53u * 19u - 1u);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(one[i], walk[i], 1e-9) << i;
        EXPECT_NEAR(one[i], kSurfaceTruth[i], 1e-7) << i;
    }
    EXPECT_EQ(std::memcmp(one, many, sizeof one), 0);
}

TEST(LevenMarq2DFit, WithoutZThereIsNoPoint) {
    SurfaceData data(5, 5);
    double p[5] = {2.5, 0.2, 0.0, 1.0, 0.3};
    LevenMarq2DFit fit(p, 5, nullptr, SurfaceModel, nullptr, nullptr);
    fit.SetData2D(&data.x, &data.y, nullptr, nullptr);
    ExpectMathError([&] { fit.Iterate(5, 1e-8, nullptr); }, kSingularMatrixText);
    EXPECT_EQ(fit.PointCount(), 0u);
}

} // namespace
