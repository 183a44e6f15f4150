// Tests of the inversions: the step limiter, the solvers on functions with known
// roots, and the recovery of known optical constants from spectra simulated
// with the thin-film computation.
#include "optics/inversion.h"

#include "core/errors/any_error.h"
#include "optics/layer_model.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/thin_film.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace {

TEST(Inversion, LimitStepCases) {
    // x holds the current values, step the proposed change of each point, and expected the change
    // after limiting. An index step is capped at a fifth of the value (2.0 gives 0.4), an alpha
    // step at 1e5 whatever the value. A point that would leave the bounds is moved onto the
    // current value of an accepted point, not onto that point's next value: 9.5 + 1.0 is refused,
    // so its step becomes 1.0 - 9.5 = -8.5.
    struct Case {
        const char* name;
        const IterParams* params;
        Values x;
        Values step;
        Values expected;
    } cases[] = {
        {"index step cut to 20 %", &kIterIndex, {2.0}, {1.0}, {0.4}},
        {"negative index step cut", &kIterIndex, {2.0}, {-1.0}, {-0.4}},
        {"small step raised to the minimum", &kIterIndex, {2.0}, {1e-6}, {1e-4}},
        {"zero step becomes minus the minimum", &kIterIndex, {2.0}, {0.0}, {-1e-4}},
        {"out of bounds takes the accepted neighbour",
         &kIterIndex,
         {1.0, 9.5},
         {0.1, 1.0},
         {0.1, -8.5}},
        {"pass restarts so earlier points take the first accepted",
         &kIterIndex,
         {9.5, 1.0},
         {1.0, 0.1},
         {-8.5, 0.1}},
        {"without any accepted point the step stays", &kIterIndex, {9.5}, {1.0}, {1.0}},
        {"alpha step limited absolutely", &kIterAlpha, {5e5}, {3e5}, {1e5}},
        {"alpha below its bound", &kIterAlpha, {100.0, 50.0}, {10.0, -60.0}, {10.0, 50.0}},
        {"NaN step takes the neighbour", &kIterAlpha, {100.0, 50.0}, {10.0, NAN}, {10.0, 50.0}},
    };
    // The reference is not const because LimitStep rewrites step in place; x serves only as input.
    for (Case& c : cases) {
        c.params->LimitStep(c.x, c.step);
        ASSERT_EQ(c.step.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.step.size(); ++i)
            EXPECT_NEAR(c.step[i], c.expected[i], 1e-12) << c.name << " point " << i;
    }
}

TEST(Inversion, SecantFindsEachPointsRoot) {
    // The minimum step would hold the iterate 1e-4 away from the root.
    IterParams p = kIterIndex;
    p.tolerance = 1e-12;
    p.minStep = 1e-14;
    // Three points with different roots (about 1.414, 1.732 and 2.236) show that each one
    // converges on its own slope although they are solved in one call.
    Values x = {1.0, 1.5, 2.0};
    const Values targets = {2.0, 3.0, 5.0};
    int32_t calls = 0;
    SecantSolve(
        p, x,
        [&](const Values& t, Values& r) {
            // One call evaluates the whole vector, so the limit of 40 below covers all three
            // points together and not each of them.
            ++calls;
            r.resize(t.size());
            for (size_t i = 0; i < t.size(); ++i)
                r[i] = t[i] * t[i] - targets[i];
        },
        SilentOpticsHost());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], std::sqrt(targets[i]), 1e-9);
    EXPECT_LT(calls, 40);
}

TEST(Inversion, ConvergedStartTakesNoStep) {
    // The residual is the same for every x, so two evaluations give a secant of slope zero and no
    // usable step. The start can only be kept because 0.001 already lies within the tolerance of
    // kIterAlpha.
    Values x = {3.0};
    int32_t calls = 0;
    SecantSolve(
        kIterAlpha, x,
        [&](const Values&, Values& r) {
            ++calls;
            r = {0.001};
        },
        SilentOpticsHost());
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(calls, 2); // the point below the start and the start itself
}

// The equations are a^2 + b/1000 = 10.5 and a*b = 4500, solved by a = 3 and b = 1500. From the
// start at 2 and 1000 the residuals are -5.5 and -2500, so neither unknown can be found without
// the other. Dividing b by 1000 brings its term to the size of the index term.
TEST(Inversion, NewtonSolvesTwoUnknowns) {
    IterParams p1 = kIterIndex, p2 = kIterAlpha;
    p1.tolerance = p2.tolerance = 1e-10;
    p1.minStep = p2.minStep = 1e-14;
    Values x1 = {2.0}, x2 = {1000.0};
    NewtonSolve2(
        p1, p2, x1, x2,
        [](const Values& a, const Values& b, Values& r1, Values& r2) {
            r1 = {a[0] * a[0] + b[0] / 1000.0 - 9.0 - 1.5};
            r2 = {a[0] * b[0] - 3.0 * 1500.0};
        },
        SilentOpticsHost());
    EXPECT_NEAR(x1[0], 3.0, 1e-8);
    EXPECT_NEAR(x2[0], 1500.0, 1e-5);
}

// An error thrown inside the residual function reaches the caller as a MathError, whose message is
// the general text, a line break and then the original message.
TEST(Inversion, ErrorsComeBackAsNoConvergence) {
    Values x = {1.0};
    try {
        SecantSolve(
            kIterIndex, x, [](const Values&, Values&) { throw AnyError("Division durch 0"); },
            SilentOpticsHost());
        FAIL() << "no error";
    } catch (const MathError& e) {
        EXPECT_EQ(std::string(e.Message()),
                  "Die Newton-Iteration konvergiert nicht!\nDivision durch 0");
    }
}

// Records each status text and asks for a stop at the first question. A null text is stored as
// "-", so that the clearing of the status can be checked as well.
struct StoppingHost : OpticsHost {
    std::vector<std::string> status;
    void StatusText(const char* text) override { status.push_back(text ? text : "-"); }
    bool ContinueIteration() override { return false; }
};

TEST(Inversion, HostStopsTheIterationBeforeTheFirstStep) {
    StoppingHost host;
    Values x = {1.0};
    // The residual at the start is 1 - 5 = -4, far from converged, so x keeps its value only
    // because the host stops the run. The final "-" shows that the status is cleared on this early
    // exit too.
    SecantSolve(
        kIterIndex, x, [](const Values& t, Values& r) { r = {t[0] - 5.0}; }, host);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(host.status, (std::vector<std::string>{"Iterative Berechnung", "-"}));
}

// A film of index 2 and 400 nm on glass whose true constants are set through the
// fit override, simulated into the measurement; the layer's own model starts the
// inversion elsewhere (n = 1.8, no absorption).
struct Simulated : OpticsSample {
    Simulated() : OpticsSample({11000.0, 13000.0, 17000.0, 19000.0}, 1.8, 400.0, false) {}
    // Returns the spectrum of a film with constant n and the given alpha, which needs one value
    // for each of the four wavenumbers. The mode must compute the quantity that is read out, so a
    // reflection is taken after kFilmBoth.
    std::vector<double> Simulate(int32_t mode, double n, const Values& alpha, bool reflection) {
        eval.fitOverride.layer = 0;
        // 3 overrides both n and alpha; 1 would replace n alone and 2 alpha alone.
        eval.fitOverride.given = 3;
        eval.fitOverride.n = TestArray(Values(alpha.size(), n));
        eval.fitOverride.alpha = TestArray(alpha);
        ComputeFilm(eval, 0, mode, FitLayerIndexProvider(eval));
        // The override is reset so that the true constants do not stay in the evaluation when the
        // inversion runs.
        eval.fitOverride = LayerFitOverride{};
        Arry out;
        CombineResult(eval, out, reflection ? kQtyRfl : kQtyTrn);
        return TestValues(out);
    }
};

TEST(Inversion, AlphaFromASimulatedTransmission) {
    Simulated s;
    s.layer->p.indexE0 = 2.0; // n known, alpha wanted
    const Values alpha = {3000.0, 8000.0, 15000.0, 30000.0};
    s.SetSeries(0, 0, s.Simulate(kFilmTransmission, 2.0, alpha, false));
    Arry result;
    // Success is reported by returning the requested quantity; a series that cannot be inverted
    // gives -1.
    ASSERT_EQ(InvertSeries(s.eval, SilentOpticsHost(), kQtyAlpha, result, 0), kQtyAlpha);
    const Values found = TestValues(result);
    ASSERT_EQ(found.size(), 4u);
    // The tolerance is relative because alpha spans a factor of ten: 150 at the first point, 1500
    // at the last.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(found[i], alpha[i], 0.05 * alpha[i]) << i;
    // The inversion must leave its target array empty again.
    EXPECT_EQ(s.eval.target[0].NumDims(), 0);
}

TEST(Inversion, IndexAndAlphaFromSimulatedTransmissionAndReflection) {
    Simulated s;
    const Values alpha = {2000.0, 5000.0, 9000.0, 20000.0};
    const std::vector<double> t = s.Simulate(kFilmBoth, 2.1, alpha, false);
    const std::vector<double> r = s.Simulate(kFilmBoth, 2.1, alpha, true);
    s.SetSeries(0, 0, t);
    s.SetSeries(1, 1, r);
    // The start lies close to the true 2.1. Transmission and reflection of an interfering film can
    // fit more than one pair of n and k, so a distant start might end on another solution.
    s.layer->p.indexE0 = 2.05;
    Arry n, a;
    ASSERT_EQ(InvertTR(s.eval, SilentOpticsHost(), kQtyMeasuredIndex, n, &a), kQtyMeasuredIndex);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(n.Value1D(int32_t(i)), 2.1, 0.01) << i;
        EXPECT_NEAR(a.Value1D(int32_t(i)), alpha[i], 0.1 * alpha[i]) << i;
    }
}

TEST(Inversion, IndexAndKFromAMeasuredPair) {
    // Opaque film: its pseudo constants are its own n and k.
    Simulated s;
    // At 3000 nm even the smallest alpha of 8e4 1/cm gives alpha*d = 24, so about 4e-11 of the
    // light survives one pass and the substrate has no visible effect.
    s.layer->p.thickness = 3000.0;
    const double nTrue = 2.5;
    const Values alpha = {8e4, 1e5, 1.2e5, 1.5e5};
    s.eval.fitOverride = {0, 3, TestArray(Values(4, nTrue)), TestArray(alpha)};
    ComputeFilm(s.eval, 0, kFilmPseudoIndex, FitLayerIndexProvider(s.eval));
    // The pseudo n and k of the film are stored as a pair of measured series, types 11 and 12,
    // which InvertPair then works from.
    s.SetSeries(0, 11, TestValues(s.eval.result1[0]));
    s.SetSeries(1, 12, TestValues(s.eval.result1[1]));
    s.eval.fitOverride = LayerFitOverride{};
    s.layer->p.indexE0 = 2.3;
    Arry n, a;
    ASSERT_EQ(InvertPair(s.eval, SilentOpticsHost(), kQtyMeasuredIndex, n, &a), kQtyMeasuredIndex);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(n.Value1D(int32_t(i)), nTrue, 0.01) << i;
        EXPECT_NEAR(a.Value1D(int32_t(i)), alpha[i], 0.02 * alpha[i]) << i;
    }
}

TEST(Inversion, SeriesOfAnotherCategoryIsNotInverted) {
    OpticsSample s({15000.0}, 2.0, 100.0, false);
    // A series of type 7 is refused through the return value -1, without an exception.
    s.SetSeries(0, 7, {1.0});
    Arry result;
    EXPECT_EQ(InvertSeries(s.eval, SilentOpticsHost(), kQtyAlpha, result, 0), -1);
}

TEST(Inversion, PostConvertEps1WithOnlyTheFirstModelLeavesK) {
    OpticsSample s({1000.0}, 2.0, 100.0, false);
    s.eval.modelMask = 1;
    Arry n = TestArray({2.0});
    Arry a = TestArray({kFourPi * 1000.0 * 0.5}); // k = 0.5
    // PostConvert overwrites its arrays. With n = 2 and k = 0.5, n becomes eps1 = 4 - 0.25 = 3.75,
    // while alpha becomes k under mask 1 and eps2 = 2nk = 2 under mask 3.
    ASSERT_EQ(PostConvert(s.eval, kQtyEps1, n, &a), kQtyEps1);
    EXPECT_NEAR(n.Value1D(0), 4.0 - 0.25, 1e-12);
    EXPECT_NEAR(a.Value1D(0), 0.5, 1e-12);
    s.eval.modelMask = 3;
    // Both arrays are filled again because the first conversion has replaced their contents.
    n = TestArray({2.0});
    a = TestArray({kFourPi * 1000.0 * 0.5});
    PostConvert(s.eval, kQtyEps1, n, &a);
    EXPECT_NEAR(a.Value1D(0), 2.0, 1e-12);
    Arry ae = TestArray({100.0});
    ASSERT_EQ(PostConvert(s.eval, kQtyAlphaE2, ae, nullptr), kQtyAlphaE2);
    // 1000 1/cm is 0.123981 eV, so the result is (100 * 0.123981)^2, about 153.71.
    EXPECT_NEAR(ae.Value1D(0), std::pow(100.0 * 1000.0 * 1.23981e-4, 2), 1e-9);
    EXPECT_EQ(PostConvert(s.eval, kQtyPhase, ae, nullptr), -1);
}

TEST(Inversion, PsiDeltaOfABareSubstrateGiveItsPermittivity) {
    const double n = 1.5, phi = 70.0 * kDegToRad;
    // The cosine of the refracted angle by Snell's law, which both Fresnel coefficients need. At
    // 70 degrees rp is about -0.206 and rs about -0.547, so rho is real and positive, near 0.377:
    // psi is about 20.6 degrees and delta is 0.
    const double ct = std::sqrt(1 - std::pow(std::sin(phi) / n, 2));
    const double rp = (n * std::cos(phi) - ct) / (n * std::cos(phi) + ct);
    const double rs = (std::cos(phi) - n * ct) / (std::cos(phi) + n * ct);
    const std::complex<double> rho = rp / rs;
    OpticsSample s({15000.0}, 2.0, 100.0, false);
    s.eval.angle = 70.0;
    s.SetSeries(0, 13, {std::atan(std::abs(rho)) / kDegToRad});
    s.SetSeries(1, 14, {std::arg(rho) / kDegToRad});
    Arry e1, e2;
    // Conversion 1 gives the permittivity, here 2.25 with no imaginary part; conversion 3 gives n
    // itself. The layer of index 2 in the sample does not enter the result.
    EXPECT_EQ(ConvertPairData(s.eval, 1, e1, e2), 1);
    EXPECT_NEAR(e1.Value1D(0), n * n, 1e-9);
    EXPECT_NEAR(e2.Value1D(0), 0.0, 1e-9);
    ConvertPairData(s.eval, 3, e1, e2);
    EXPECT_NEAR(e1.Value1D(0), n, 1e-9);
}

} // namespace
