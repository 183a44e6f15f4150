// Tests of the closed single-film models: the reflectance and the transmission
// of one film on a thick substrate against Fresnel's formulas with the
// incoherent sum inside the substrate and against the thin-film computation,
// the thickness average, and the direct inversions of simulated spectra.
#include "optics/single_film_reflectance.h"
#include "optics/single_layer_transmission.h"

#include "optics/inversion.h"
#include "optics/layer_model.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/substrate_model.h"
#include "optics/thickness_average.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using cd = std::complex<double>;

// Tests below fill their arrays with five values to match this list, so a change of its length has
// to be carried into them.
const std::vector<double> kWavenumbers = {9000.0, 11500.0, 14000.0, 16500.0, 19000.0};

// Intensity reflectance of a film (index n1, phase thickness delta) between
// media n0 and n2, and the amplitude transmission, by Airy's formula.
struct Airy {
    // Both members are intensities, relative to the incident one.
    double r;
    double t;
};

Airy FilmOnHalfSpace(cd n0, cd n1, cd n2, double d, double nu) {
    const cd r01 = (n0 - n1) / (n0 + n1), r12 = (n1 - n2) / (n1 + n2);
    const cd t01 = 2.0 * n0 / (n0 + n1), t12 = 2.0 * n1 / (n1 + n2);
    // Factor of one round trip through the film; 1e-7 converts nm to cm. With this sign an
    // absorbing index has to be written n - ik, so that the exponential decays by 4 pi nu d k.
    const cd e = std::exp(cd(0.0, -4.0 * M_PI * nu * d * 1e-7) * n1);
    const cd den = 1.0 + r01 * r12 * e;
    const cd r = (r01 + r12 * e) / den;
    // One pass is half a round trip, hence the root. Its sign may be the wrong one, which does not
    // matter because only the squared modulus is used.
    const cd t = t01 * t12 * std::sqrt(e) / den;
    // The ratio of the indices turns the squared amplitude into transmitted power, as the light
    // ends in another medium than it started in.
    return {std::norm(r), std::norm(t) * n2.real() / n0.real()};
}

// The film on a thick transparent substrate whose back face meets the ambient:
// the incoherent sum over the reflections inside the substrate.
Airy FilmOnThickSubstrate(double n0, cd n, double ns, double d, double nu) {
    const Airy front = FilmOnHalfSpace(n0, n, ns, d, nu);
    // The same film seen from inside the substrate. Only its reflectance is needed: the film
    // transmits equally in both directions between transparent media, so front.t serves for the
    // way out as well.
    const Airy back = FilmOnHalfSpace(ns, n, n0, d, nu);
    const double rb = std::pow((ns - n0) / (ns + n0), 2);
    // Sum of the geometric series of round trips in the substrate, added as intensities. For 1.52
    // against air rb is about 0.043, so the series converges quickly.
    const double denom = 1.0 - back.r * rb;
    return {front.r + front.t * front.t * rb / denom, front.t * (1.0 - rb) / denom};
}

// Offers each spectrum in two ways: without an argument through the model functions, with the
// layer's own absorption, and with a given alpha through the closed formulas directly.
struct Film : OpticsSample {
    explicit Film(double n = 2.0, double d = 450.0) : OpticsSample(kWavenumbers, n, d, true) {}
    std::vector<double> Reflection(int32_t series = 0) {
        Arry r;
        ModelReflection(eval, r, series);
        return TestValues(r);
    }
    std::vector<double> Transmission() {
        Arry t;
        ModelTransmission(eval, t, 0);
        return TestValues(t);
    }
    std::vector<double> Transmission(const std::vector<double>& alpha) {
        // The layer's index is brought up to date on each call, so a test may change the layer's
        // parameters between two calls.
        ComputeLayerNK(eval, 0, false);
        Arry t;
        SingleLayerTransmission(eval, TestArray(alpha), t, true, 0);
        return TestValues(t);
    }
    std::vector<double> Reflection(const std::vector<double>& alpha) {
        ComputeLayerNK(eval, 0, false);
        // AveragedFilmReflectance takes no series argument, so the series has to be selected
        // beforehand.
        SelectSeries(eval, 0);
        Arry r;
        AveragedFilmReflectance(eval, TestArray(alpha), r);
        return TestValues(r);
    }
};

// Without band edge and peaks the film is transparent, and the exact formula applies with the
// default substrate index 1.52. Agreement to 1e-12 means the model uses the same physics, not an
// approximation. Reflection is checked in a second medium too.
TEST(SingleFilm, TransparentFilmMatchesFresnelWithIncoherentSubstrate) {
    for (const double n0 : {1.0, 1.33}) {
        Film f(2.2, 450.0);
        f.eval.ambient[0] = n0;
        const std::vector<double> r = f.Reflection();
        ASSERT_EQ(r.size(), kWavenumbers.size());
        for (size_t i = 0; i < r.size(); ++i) {
            const Airy e = FilmOnThickSubstrate(n0, 2.2, 1.52, 450.0, kWavenumbers[i]);
            EXPECT_NEAR(r[i], e.r, 1e-12) << "n0 " << n0 << " point " << i;
        }
    }
    // The transmission model is for films in air.
    Film f(2.2, 450.0);
    const std::vector<double> t = f.Transmission();
    ASSERT_EQ(t.size(), kWavenumbers.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const Airy e = FilmOnThickSubstrate(1.0, 2.2, 1.52, 450.0, kWavenumbers[i]);
        EXPECT_NEAR(t[i], e.t, 1e-12) << i;
    }
}

// The absorbance alpha d runs from 500 * 600e-7 = 0.03 to 0.48, enough to show in both spectra.
// The general computation receives index and alpha through the override instead of the layer's
// parameters and leaves T in result1 and R in result2.
TEST(SingleFilm, WeaklyAbsorbingFilmMatchesTheThinFilmComputation) {
    Film f(2.0, 600.0);
    const std::vector<double> alpha = {500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    const std::vector<double> t = f.Transmission(alpha);
    const std::vector<double> r = f.Reflection(alpha);
    // The same film through the general computation with one layer.
    f.eval.fitOverride = {0, 3, TestArray(std::vector<double>(5, 2.0)), TestArray(alpha)};
    ComputeFilm(f.eval, 0, kFilmBoth, FitLayerIndexProvider(f.eval));
    const std::vector<double> tf = TestValues(f.eval.result1[0]);
    const std::vector<double> rf = TestValues(f.eval.result2[0]);
    ASSERT_EQ(tf.size(), t.size());
    // The closed forms neglect terms of the order k^2 (k up to 0.01 here).
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(t[i], tf[i], 1e-4) << i;
        EXPECT_NEAR(r[i], rf[i], 1e-4) << i;
    }
}

// During a fit the index is a trial value that is not stored in the layer. The terms for a trial
// index of 2.3 must therefore equal the spectra of a layer that really has 2.3, also with partial
// coherence, where the interference is only partly present.
TEST(SingleFilm, FitTermsGiveTheModelTransmissionAndReflectionOfTheTrialIndex) {
    const std::vector<double> alpha = {500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    for (const double coherence : {1.0, 0.5}) {
        SCOPED_TRACE(coherence);
        Film expected(2.3, 600.0);
        expected.layer->p.coherence = coherence;
        const std::vector<double> t = expected.Transmission(alpha);
        const std::vector<double> r = expected.Reflection(alpha);
        // The fit's trial index replaces the layer's own (2.0 here).
        Film f(2.0, 600.0);
        f.layer->p.coherence = coherence;
        // Run with the layer's own 2.0 on purpose: if the fit terms used this index instead of the
        // argument, the comparison would fail.
        ComputeLayerNK(f.eval, 0, false);
        Arry ft, fr;
        SingleLayerFitTerms(f.eval, TestArray(std::vector<double>(5, 2.3)), TestArray(alpha), 0, ft,
                            &fr);
        const std::vector<double> tv = TestValues(ft), rv = TestValues(fr);
        ASSERT_EQ(tv.size(), t.size());
        ASSERT_EQ(rv.size(), r.size());
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_NEAR(tv[i], t[i], 1e-12) << i;
            EXPECT_NEAR(rv[i], r[i], 1e-12) << i;
        }
    }
}

// The nodes are those of Simpson's rule, which needs an even number of intervals. A range of 30
// spans 60 nm; steps of at most 12 need five intervals, raised to six of 10 nm, with the weights
// 1, 4, 2, 4, 2, 4, 1 over 18. Cut to 20, the span of 40 needs four. The radial case multiplies
// each weight by 2 (m - offset) / (2m), which is 2 at -m and 0 at +m, so that the last node drops
// out.
TEST(SingleFilm, ThicknessAverageNodes) {
    struct Case {
        const char* name;
        double thickness, range;
        int16_t radial;
        std::vector<ThicknessNode> expected;
    } cases[] = {
        {"no range", 100.0, 0.0, 0, {{0.0, 1.0}}},
        {"range below 0.001 nm", 100.0, 0.0009, 0, {{0.0, 1.0}}},
        {"no thickness", 0.0, 30.0, 0, {{0.0, 1.0}}},
        {"30 nm in 12 nm steps: six intervals",
         100.0,
         30.0,
         0,
         {{-30, 1 / 18.0},
          {-20, 4 / 18.0},
          {-10, 2 / 18.0},
          {0, 4 / 18.0},
          {10, 2 / 18.0},
          {20, 4 / 18.0},
          {30, 1 / 18.0}}},
        {"range cut to the thickness",
         20.0,
         50.0,
         0,
         {{-20, 1 / 12.0}, {-10, 4 / 12.0}, {0, 2 / 12.0}, {10, 4 / 12.0}, {20, 1 / 12.0}}},
        {"radial: falling weights, none at +m",
         100.0,
         30.0,
         1,
         {{-30, 2 / 18.0},
          {-20, 8 / 18.0 * 5 / 6},
          {-10, 4 / 18.0 * 4 / 6},
          {0, 8 / 18.0 * 3 / 6},
          {10, 4 / 18.0 * 2 / 6},
          {20, 8 / 18.0 * 1 / 6}}},
    };
    for (const Case& c : cases) {
        OpticLayerParams p = LayerTemplates[0];
        p.thickness = c.thickness;
        p.thicknessRange = c.range;
        p.radialInhomogeneity = c.radial;
        const std::vector<ThicknessNode> nodes = ThicknessAverageNodes(p, 12.0);
        ASSERT_EQ(nodes.size(), c.expected.size()) << c.name;
        double sum = 0.0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_NEAR(nodes[i].offset, c.expected[i].offset, 1e-12) << c.name << " " << i;
            EXPECT_NEAR(nodes[i].weight, c.expected[i].weight, 1e-12) << c.name << " " << i;
            sum += nodes[i].weight;
        }
        // Weights that sum to 1 leave a spectrum unchanged where it does not depend on the
        // thickness.
        EXPECT_NEAR(sum, 1.0, 1e-12) << c.name;
    }
}

// Both models average the plain formula over the nodes: with a range, the
// model equals the weighted sum of the plain model at the node thicknesses (the
// transmission model keeps the absorbance of the nominal thickness and spreads
// only the phase, so its film is transparent here).
TEST(SingleFilm, ThicknessAverageIsTheWeightedPlainModel) {
    for (const int16_t radial : {0, 1}) {
        Film f(2.1, 300.0);
        const std::vector<double> alpha(5, 3000.0), clear(5, 0.0);
        std::vector<double> rSum(5, 0.0), tSum(5, 0.0);
        f.layer->p.thicknessRange = 30.0;
        f.layer->p.radialInhomogeneity = radial;
        // The nodes have to be taken while the range is still set; after it is reset below there
        // would be a single node. The step of 12 must agree with the one inside the models, or the
        // sums would miss the bound of 1e-12.
        const std::vector<ThicknessNode> nodes = ThicknessAverageNodes(f.layer->p, 12.0);
        const std::vector<double> r = f.Reflection(alpha);
        const std::vector<double> t = f.Transmission(clear);
        f.layer->p.thicknessRange = 0.0;
        for (const ThicknessNode& node : nodes) {
            // The offset shifts the nominal thickness, here from 270 to 330 nm, and each pass
            // evaluates the model without its own averaging.
            f.layer->p.thickness = 300.0 + node.offset;
            const std::vector<double> ri = f.Reflection(alpha);
            const std::vector<double> ti = f.Transmission(clear);
            for (size_t i = 0; i < 5; ++i) {
                rSum[i] += node.weight * ri[i];
                tSum[i] += node.weight * ti[i];
            }
        }
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(r[i], rSum[i], 1e-12) << "radial " << radial << " point " << i;
            EXPECT_NEAR(t[i], tSum[i], 1e-12) << "radial " << radial << " point " << i;
        }
    }
}

// Averaging a / (p + c cos(phase)) over a full period gives a / sqrt(p^2 - c^2), which is the
// expression below with the root split into (p + c)(p - c). For a clear film x is 1, b + d is
// about 116.07, c about -10.14 and a = 97.28, so T is about 0.841.
TEST(SingleFilm, IncoherentTransmissionIsThePhaseFreeFormula) {
    Film f(2.0, 500.0);
    f.layer->p.coherence = 0.0;
    f.layer->p.thicknessRange = 40.0; // no effect without coherence
    const std::vector<double> alpha = {100.0, 1000.0, 5000.0, 10000.0, 20000.0};
    const std::vector<double> t = f.Transmission(alpha);
    const double s2 = 1.52 * 1.52;
    for (size_t i = 0; i < 5; ++i) {
        const double n = 2.0, x = std::exp(-alpha[i] * 500e-7);
        const double b = std::pow(n + 1, 3) * (n + s2), d = std::pow(n - 1, 3) * (n - s2);
        const double c = -2.0 * (n * n - 1) * (n * n - s2), a = 16 * n * n * 1.52;
        const double p = b / x + d * x;
        EXPECT_NEAR(t[i], a / std::sqrt((p + c) * (p - c)), 1e-12) << i;
    }
}

// The substrate is 1 mm or 0.1 cm thick; at 9000 an extinction of 1e-6 leaves exp(-0.0113), about
// 0.989, of the light. Removal that is chosen but not yet applied means the data still contain
// this loss, so the model has to include it.
TEST(SingleFilm, SubstrateAbsorptionChosenButNotAppliedDampsTheTransmission) {
    Film f;
    f.eval.substrateFromData = 1;
    f.eval.reference.X = TestArray({5000.0, 25000.0});
    f.eval.reference.Y = TestArray({1.52, 1.52});
    f.eval.reference.Z = TestArray({1e-6, 1e-6});
    // Has to follow the filling of the reference, whose range from 5000 to 25000 encloses all
    // wavenumbers of the film.
    UpdateSubstrateData(f.eval);
    const std::vector<double> alpha(5, 2000.0);
    const std::vector<double> plain = f.Transmission(alpha);
    f.eval.referenceState[0] = kAbsorptionRemovalChosen;
    const std::vector<double> damped = f.Transmission(alpha);
    for (size_t i = 0; i < 5; ++i) {
        const double xs = std::exp(-kFourPi * 1e-6 * kWavenumbers[i] * 0.1);
        EXPECT_NEAR(damped[i], plain[i] * xs, 1e-12) << i;
    }
    f.eval.referenceState[0] = kAbsorptionRemovalChosen | kAbsorptionRemovalApplied;
    // Exact equality is intended: once the removal is applied the factor must be left out, not
    // merely come close to 1.
    EXPECT_EQ(f.Transmission(alpha), plain);
}

// A round trip: the transmission of a known alpha becomes the measured series, and the inversion
// has to find alpha again. Its return value tells whether the result can stand as a solution or
// only as a start. The tolerances are relative; 0.3 for partial coherence reflects the approximate
// formula.
TEST(SingleFilm, AlphaFromASimulatedTransmission) {
    const std::vector<double> alpha = {800.0, 2000.0, 5000.0, 12000.0, 30000.0};
    struct Case {
        const char* name;
        double coherence, range;
        bool exact;
        double tolerance;
    } cases[] = {
        {"incoherent", 0.0, 0.0, true, 1e-9},
        {"incoherent with a range", 0.0, 30.0, true, 1e-9},
        {"coherent: fixed-point iteration", 1.0, 0.0, true, 0.02},
        {"partly coherent: approximate", 0.5, 0.0, false, 0.3},
    };
    for (const Case& c : cases) {
        Film f(2.0, 700.0);
        f.layer->p.coherence = c.coherence;
        // The range has no effect without coherence, which is why the second case is as exact as
        // the first.
        f.layer->p.thicknessRange = c.range;
        f.SetSeries(0, 0, f.Transmission(alpha));
        Arry found;
        EXPECT_EQ(AlphaFromTransmission(f.eval, found, 0), c.exact) << c.name;
        const std::vector<double> v = TestValues(found);
        ASSERT_EQ(v.size(), alpha.size()) << c.name;
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], alpha[i], c.tolerance * alpha[i]) << c.name << " point " << i;
    }
}

// With an extinction of 0.01 the exponent over the 0.1 cm of substrate is about 113 at 9000, so no
// light returns from the back face.
TEST(SingleFilm, AlphaFromASimulatedReflection) {
    // A film on an opaque substrate (no back face) whose reflectance is that of
    // the inversion's own model: the coefficients of a transparent film with the
    // absorbance of alpha.
    Film f(2.0, 800.0);
    f.eval.substrateFromData = 1;
    f.eval.reference.X = TestArray({5000.0, 25000.0});
    f.eval.reference.Y = TestArray({1.52, 1.52});
    f.eval.reference.Z = TestArray({0.01, 0.01});
    UpdateSubstrateData(f.eval);
    const std::vector<double> alpha = {3000.0, 4000.0, 5000.0, 6000.0, 8000.0};
    ComputeLayerNK(f.eval, 0, false);
    SelectSeries(f.eval, 0);
    // The coefficients are computed for zero alpha, and alpha enters only through the absorbance
    // in the next call. Passing alpha here as well would simulate another model than the one
    // inverted, and 1e-9 could not be reached. Index and series have to be set before.
    FilmCoefficients(f.eval, TestArray(std::vector<double>(5, 0.0)));
    Arry r;
    FilmReflectance(f.eval, 0.0, TestArray(alpha), r);
    f.SetSeries(0, 1, TestValues(r));
    Arry found;
    AlphaFromMeasurement(f.eval, found, 0);
    const std::vector<double> v = TestValues(found);
    ASSERT_EQ(v.size(), alpha.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], alpha[i], 1e-9 * alpha[i]) << i;
}

TEST(SingleFilm, ReflectionInversionNeverGoesBelowItsFloor) {
    Film f(2.0, 500.0);
    // More than the bare film reflects, and a value that makes P1 R = P2.
    f.SetSeries(0, 1, {0.9, 0.9, 0.9, 0.9, 0.9});
    Arry found;
    AlphaFromMeasurement(f.eval, found, 0);
    // The floor corresponds to an absorbance of ln(1.001) across the film: 0.0009995 / 500e-7,
    // about 20 per cm. AllNear also rejects an empty result and NaN, so a point without a solution
    // cannot slip through.
    EXPECT_TRUE(AllNear(found, std::log(1.001) / 500e-7, 1e-9));
}

TEST(SingleFilm, SingleLayerInversionOfATransmissionSeries) {
    Film f(2.0, 700.0);
    const std::vector<double> alpha = {800.0, 2000.0, 5000.0, 12000.0, 30000.0};
    f.SetSeries(0, 0, f.Transmission(alpha));
    Arry result;
    // The returned quantity confirms that alpha was delivered as requested. The silent host
    // neither asks nor stops, so the inversion runs to its own end.
    ASSERT_EQ(InvertSeries(f.eval, SilentOpticsHost(), kQtyAlpha, result, 0), kQtyAlpha);
    const std::vector<double> v = TestValues(result);
    ASSERT_EQ(v.size(), alpha.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], alpha[i], 0.02 * alpha[i]) << i;
}

// Judged by the reflectance and not by alpha: the found values are put back into the model and
// must reproduce the series within 0.01, so alpha itself may deviate from the input.
TEST(SingleFilm, SingleLayerInversionOfAReflectionSeriesIterates) {
    Film f(2.0, 800.0);
    const std::vector<double> alpha = {3000.0, 4000.0, 5000.0, 6000.0, 8000.0};
    f.SetSeries(0, 1, f.Reflection(alpha));
    Arry result;
    ASSERT_EQ(InvertSeries(f.eval, SilentOpticsHost(), kQtyAlpha, result, 0), kQtyAlpha);
    // The reflectance with the found alpha reproduces the series.
    const std::vector<double> r = f.Reflection(TestValues(result));
    const std::vector<double> measured = TestValues(f.eval.data.Y);
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_NEAR(r[i], measured[i], 0.01) << i;
}

// Runs the driver instead of the single functions and expects the same closed-form values. The
// difference is data minus model, 0.2 - R, so its sign is checked as well.
TEST(SingleFilm, ModelDriverUsesTheClosedForms) {
    Film f(2.2, 450.0);
    f.SetSeries(0, 1, std::vector<double>(5, 0.2));
    f.eval.derived.Y = TestArray(std::vector<double>(5, 0.2));
    f.eval.modelMask = 1;
    ASSERT_EQ(Model(f.eval, SilentOpticsHost(), 0, true), 1);
    const std::vector<double> m = TestValues(f.eval.model[0]);
    ASSERT_EQ(m.size(), 5u);
    for (size_t i = 0; i < m.size(); ++i) {
        const Airy e = FilmOnThickSubstrate(1.0, 2.2, 1.52, 450.0, kWavenumbers[i]);
        EXPECT_NEAR(m[i], e.r, 1e-12) << i;
        EXPECT_NEAR(f.eval.difference[0].Value1D(int32_t(i)), 0.2 - e.r, 1e-12) << i;
    }
}

TEST(SingleFilm, TransmissionWithoutADirectSolutionStillIterates) {
    // Partial coherence: the direct formula is a start only. A zero (where the
    // film is opaque) gives an infinite direct value; that point starts from
    // the model and stays defined.
    Film f(2.0, 700.0);
    f.layer->p.coherence = 0.5;
    const std::vector<double> alpha(5, 3000.0);
    std::vector<double> t = f.Transmission(alpha);
    t[2] = 0.0;
    f.SetSeries(0, 0, t);
    Arry direct;
    ASSERT_FALSE(AlphaFromTransmission(f.eval, direct, 0));
    // Makes sure the zero really produces the infinite start value; otherwise the finite results
    // below would prove nothing.
    ASSERT_FALSE(std::isfinite(direct.Value1D(2)));
    Arry result;
    ASSERT_EQ(InvertSeries(f.eval, SilentOpticsHost(), kQtyAlpha, result, 0), kQtyAlpha);
    const std::vector<double> v = TestValues(result);
    ASSERT_EQ(v.size(), 5u);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_TRUE(std::isfinite(v[i])) << i;
    // Within what the solver tolerance of 0.01 in T allows.
    EXPECT_NEAR(v[0], 3000.0, 200.0);
}

} // namespace
