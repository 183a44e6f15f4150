// Tests of the thin-film computation against closed forms: bare substrates,
// quarter-wave coatings, energy conservation of lossless stacks, zero-thickness
// and graded layers, ellipsometry and kinetic growth.
#include "optics/thin_film.h"

#include "core/errors/any_error.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using cd = std::complex<double>;

// An evaluation over the given wavenumbers with a stack of layers (thickness,
// mixing) in multilayer mode; the index of each medium comes from `indexes`.
struct FilmThinFilm {
    OpticsEvaluation eval;
    // Keyed by the layer's position from the ambient side. A position without an entry makes at()
    // in the provider throw, so a forgotten index cannot pass as some default value.
    std::map<int32_t, cd> indexes;
    // The substrate's complex index; without it the evaluation's constant index.
    std::optional<cd> substrate;

    // The values are stored as the abscissa unchanged, so a kinetic test passes its growth points
    // here and sets the wavenumber through fixedWavenumber.
    explicit FilmThinFilm(const std::vector<double>& wavenumbers) {
        eval.data.X.Construct1D(kArryDouble, static_cast<int32_t>(wavenumbers.size()));
        for (size_t i = 0; i < wavenumbers.size(); ++i)
            eval.data.X.At1D<double>(int32_t(i)) = wavenumbers[i];
        eval.layers.Clear();
        eval.layers.SetCurrent(0);
    }
    OpticLayer* AddLayer(double thickness, cd index) {
        OpticLayer* layer = eval.layers.InsertNew(-1, 0);
        layer->p.thickness = thickness;
        // The new layer is taken to be the last one, so successive calls build the stack from the
        // ambient side down to the substrate.
        indexes[eval.layers.Count() - 1] = index;
        return layer;
    }
    IndexProvider Provider() {
        // The lambda holds this film's address, so it must not be used after the film is gone or
        // moved. Compute makes a new one for every call.
        return [this](int32_t j, ComplexArray& N) {
            const int32_t L = eval.layers.Count();
            cd value;
            // With two layers, -1 is the ambient in front, 0 and 1 are the layers, 2 is the
            // substrate and 3 the ambient behind it.
            if (j == -1 || j == L + 1) {
                value = eval.ambient[eval.lastSeries];
            } else if (j == L) {
                value = substrate ? *substrate : cd(eval.substrateIndex);
            } else {
                value = indexes.at(j);
            }
            for (cd& n : N)
                n = value;
        };
    }
    void Compute(int32_t mode, int32_t series = 0) { ComputeFilm(eval, series, mode, Provider()); }
    // For transmission and absorptance q is the polarisation: 0 is p, or the single result at
    // normal incidence, and 1 is s. For the ellipsometric modes q picks one of two quantities
    // instead. The reference returned by result1 is overwritten by the next Compute.
    double First(int32_t q, int32_t i = 0) const { return eval.result1[q].Value1D(i); }
    double Second(int32_t q, int32_t i = 0) const { return eval.result2[q].Value1D(i); }
};

TEST(ThinFilm, BareSubstrateAtNormalIncidence) {
    FilmThinFilm film({10000.0, 20000.0});
    film.Compute(kFilmBoth);
    // Must agree with the evaluation's default substrate index, which this film leaves alone. One
    // face reflects r = (0.52 / 2.52)^2 = 0.0426, and summing the passes between both faces gives
    // T = (1 - r) / (1 + r) = 2n / (n^2 + 1) = 0.918.
    const double n = 1.52;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(film.First(0, i), 2 * n / (n * n + 1), 1e-12);
        EXPECT_NEAR(film.Second(0, i), 1 - 2 * n / (n * n + 1), 1e-12);
    }
    // At normal incidence p and s coincide, so the s entries have to stay without dimensions
    // rather than repeat the p values.
    EXPECT_EQ(film.eval.result1[1].NumDims(), 0);
    EXPECT_EQ(film.eval.result2[1].NumDims(), 0);

    film.Compute(kFilmAbsorptance);
    EXPECT_NEAR(film.First(0), 0.0, 1e-12);
    film.Compute(kFilmReflection);
    EXPECT_NEAR(film.Second(0), 1 - 2 * n / (n * n + 1), 1e-12);
}

TEST(ThinFilm, AbsorbingSubstrateFromData) {
    const double nu = 20000.0, k = 2e-6, ds = 2.0;
    FilmThinFilm film({nu});
    film.eval.substrateFromData = 1;
    film.eval.substrateThickness = ds;
    film.substrate = cd(1.52, -k);
    film.Compute(kFilmBoth);
    const double r2 = std::norm((1.0 - *film.substrate) / (1.0 + *film.substrate));
    // The factor is 4 pi / 10, the tenth turning the thickness from mm into cm. Here the exponent
    // is 0.1005, so a single pass keeps a = 0.904 of the light.
    const double a = std::exp(-1.2566370614359172 * ds * nu * k);
    // The squared modulus is the product of both faces' transmittances with k included. The
    // shorter (1 - r2)^2 leaves out a term in k^2 that shifts T by about 1.4e-12, more than the
    // tolerance.
    EXPECT_NEAR(film.First(0),
                std::norm(4.0 * *film.substrate / std::pow(1.0 + *film.substrate, 2)) * a /
                    (1 - r2 * r2 * a * a),
                1e-12);
    // Front reflection plus the light that enters, returns from the back face and leaves again,
    // with the further round trips summed as a geometric series. Here (1 - r2)^2 is accurate
    // enough, since its error is scaled down by r2 * a * a, about 0.035.
    EXPECT_NEAR(film.Second(0), r2 + (1 - r2) * (1 - r2) * r2 * a * a / (1 - r2 * r2 * a * a),
                1e-12);

    // Reflection alone takes the double pass in one factor.
    film.Compute(kFilmReflection);
    EXPECT_NEAR(film.Second(0), r2 + (1 - r2) * (1 - r2) * r2 * a * a / (1 - r2 * r2 * a * a),
                1e-12);
}

TEST(ThinFilm, ReflectionAloneMatchesReflectionWithTransmission) {
    for (int16_t substrateMode : {kSubstrateIncoherent, kSubstrateCoherent, kSubstrateNoBackSide}) {
        SCOPED_TRACE(substrateMode);
        FilmThinFilm film({8000.0, 23000.0});
        film.eval.angle = 45;
        film.eval.substrateMode = substrateMode;
        // In mm, so 500 nm: thin enough that the coherent case shows real interference instead of
        // a phase of many thousand turns.
        film.eval.substrateThickness = 0.0005;
        film.AddLayer(180.0, cd(2.3, -0.05));
        film.Compute(kFilmBoth);
        // Both values must be copied before the next Compute, which writes its reflection into the
        // same entries.
        const double rp = film.Second(0, 1), rs = film.Second(1, 1);
        film.Compute(kFilmReflection);
        EXPECT_NEAR(film.Second(0, 1), rp, 1e-12);
        EXPECT_NEAR(film.Second(1, 1), rs, 1e-12);
    }
}

// Averaging the coherent result over one period of the substrate's round-trip
// phase is what the incoherent substrate stands for, at any angle: the light
// crosses an absorbing substrate along its refracted direction.
TEST(ThinFilm, IncoherentSubstrateIsTheAverageOfCoherentOnes) {
    const double nu = 15000.0, ds = 0.5;
    const cd Ns(1.52, -1e-5);
    for (double angle : {0.0, 60.0, 70.0}) {
        SCOPED_TRACE(angle);
        // Builds a new film for every thickness, so no result of an earlier sample can leak into
        // the average. The film lives on the heap and is handed back by pointer, results included.
        auto sample = [&](int16_t substrateMode, double thickness) {
            auto film = std::make_unique<FilmThinFilm>(std::vector<double>{nu});
            film->eval.angle = angle;
            film->eval.substrateMode = substrateMode;
            film->eval.substrateThickness = thickness;
            film->eval.substrateFromData = 1;
            film->substrate = Ns;
            film->AddLayer(140.0, cd(2.05, -0.002));
            film->Compute(kFilmBoth);
            return film;
        };
        const auto incoherent = sample(kSubstrateIncoherent, ds);
        const int32_t polarisations = angle == 0.0 ? 1 : 2;
        // One period of the round trip 2 * 2 pi nu d Re(N cos theta_s), d in cm.
        const double K = std::sin(angle * 0.017453292519943295);
        // Re(N cos theta_s) from Snell's law with an ambient index of 1: 1.52 at 0 degrees, about
        // 1.249 at 60.
        const double reY = std::sqrt(Ns * Ns - K * K).real();
        // The round-trip phase grows by 2 pi when d grows by 1 / (2 nu reY) cm; the 10 converts to
        // mm. At normal incidence that is 2.19e-4 mm.
        const double period = 10.0 / (2.0 * nu * reY); // mm
        const int32_t samples = 64;
        double T[2] = {}, R[2] = {};
        // The offsets are midpoints running from -0.492 to +0.492 of a period around ds. Being
        // symmetric, they cancel the first-order change of the absorption with thickness.
        for (int32_t j = 0; j < samples; ++j) {
            const auto coherent =
                sample(kSubstrateCoherent, ds + (j + 0.5 - samples / 2.0) * period / samples);
            for (int32_t q = 0; q < polarisations; ++q) {
                T[q] += coherent->First(q) / samples;
                R[q] += coherent->Second(q) / samples;
            }
        }
        // Adding intensities inside an absorbing substrate neglects terms of the
        // order of k_s, about 1e-6 here; the direction of travel counts for 1 / cos
        // theta_s, 7 % and more at these angles.
        for (int32_t q = 0; q < polarisations; ++q) {
            EXPECT_NEAR(incoherent->First(q), T[q], 2e-5 * T[q]) << "T, q = " << q;
            EXPECT_NEAR(incoherent->Second(q), R[q], 2e-5 * R[q]) << "R, q = " << q;
        }
    }
}

// Kinetic and goniometric series have one wavenumber, so one-element substrate
// tables stand for every point: each point is attenuated alike.
TEST(ThinFilm, OneElementSubstrateTablesAttenuateEveryPoint) {
    for (int16_t kind : {kMeasureKinetic, kMeasureGoniometric}) {
        SCOPED_TRACE(kind);
        FilmThinFilm film({0.0, 0.5, 1.0});
        film.eval.layers.Clear();
        film.eval.kind = kind;
        // The abscissa no longer holds wavenumbers, so this one value enters the attenuation of
        // all three points.
        film.eval.fixedWavenumber = 15000.0;
        film.eval.substrateFromData = 1;
        film.eval.substrateThickness = 1.0;
        film.eval.substrateN.Construct1D(kArryDouble, 1);
        film.eval.substrateN.At1D<double>(0) = 1.52;
        film.eval.substrateK.Construct1D(kArryDouble, 1);
        film.eval.substrateK.At1D<double>(0) = 1e-5;
        // The empty provider matters: the film's own would answer from its substrate member or the
        // constant index and leave the one-element tables out of the test.
        ComputeFilm(film.eval, 0, kFilmTransmission, IndexProvider());
        const cd N(1.52, -1e-5);
        const double r2 = std::norm((1.0 - N) / (1.0 + N));
        const double a = std::exp(-1.2566370614359172 * 1.0 * 15000.0 * 1e-5);
        // The exponent is 0.188, so a = 0.828 and T is about 0.760. Dropping k^2 = 1e-10 here
        // stays well below the tolerance of 1e-9.
        const double expected = (1 - r2) * (1 - r2) * a / (1 - r2 * r2 * a * a);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(film.First(0, i), expected, 1e-9) << i;
    }
}

// Modes that fill one pair at normal incidence leave no s entry of an earlier
// oblique run in the other pair.
TEST(ThinFilm, NormalIncidenceEmptiesTheSEntriesOfBothPairs) {
    for (int32_t mode : {kFilmTransmission, kFilmReflection}) {
        SCOPED_TRACE(mode);
        FilmThinFilm film({15000.0});
        film.AddLayer(100.0, 1.9);
        film.eval.angle = 60.0;
        film.Compute(kFilmBoth);
        // Makes sure that there are s entries to be emptied; otherwise the checks at normal
        // incidence would pass without proving anything.
        ASSERT_EQ(film.eval.result1[1].Length(), 1);
        ASSERT_EQ(film.eval.result2[1].Length(), 1);
        film.eval.angle = 0.0;
        film.Compute(mode);
        EXPECT_EQ(film.eval.result1[1].NumDims(), 0);
        EXPECT_EQ(film.eval.result2[1].NumDims(), 0);
    }
}

TEST(ThinFilm, TinyAngleCountsAsNormalIncidence) {
    FilmThinFilm film({15000.0});
    film.eval.angle = 1e-9;
    // Plants a stale s entry, which the run has to remove although the angle is not exactly zero.
    film.eval.result1[1].Construct1D(kArryDouble, 1);
    film.Compute(kFilmTransmission);
    EXPECT_EQ(film.eval.result1[0].Length(), 1);
    EXPECT_EQ(film.eval.result1[1].NumDims(), 0);
}

TEST(ThinFilm, QuarterWaveCoatingWithoutBackSide) {
    const double nu = 18000.0;
    // With nf^2 equal to the substrate index, the waves from the two faces of the coating have
    // equal strength, and a quarter wave makes them cancel.
    const double nf = std::sqrt(1.52);
    FilmThinFilm film({nu});
    film.eval.substrateMode = kSubstrateNoBackSide;
    // 1e7 / nu is the wavelength in nm, 555.6 here; divided by 4 * 1.233 it gives a layer of 112.7
    // nm.
    film.AddLayer(1e7 / nu / (4 * nf), nf);
    film.Compute(kFilmBoth);
    EXPECT_NEAR(film.Second(0), 0.0, 1e-12);
    EXPECT_NEAR(film.First(0), 1.0, 1e-12);
}

TEST(ThinFilm, LosslessStacksConserveEnergy) {
    struct Case {
        double angle;
        int16_t substrateMode;
    };
    // Without a back side, T must count the power flowing into the substrate, index factor
    // included, for the sum to be 1. With one, the sum also checks the light exchanged between
    // stack and back face.
    for (const Case c : {Case{0, kSubstrateNoBackSide}, Case{35, kSubstrateNoBackSide},
                         Case{60, kSubstrateNoBackSide}, Case{0, kSubstrateIncoherent},
                         Case{50, kSubstrateIncoherent}, Case{0, kSubstrateCoherent},
                         Case{40, kSubstrateCoherent}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " / " << c.substrateMode);
        FilmThinFilm film({9000.0, 14000.0, 21000.0});
        film.eval.angle = c.angle;
        film.eval.substrateMode = c.substrateMode;
        film.eval.substrateThickness = 0.001;
        film.AddLayer(230.0, 2.1);
        film.AddLayer(410.0, 1.46);
        film.Compute(kFilmBoth);
        // The s entries are empty at normal incidence, so reading q = 1 there would access a
        // missing value.
        for (int32_t q = 0; q < (c.angle == 0 ? 1 : 2); ++q)
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_NEAR(film.First(q, i) + film.Second(q, i), 1.0, 1e-10) << q << "," << i;
    }
}

TEST(ThinFilm, AbsorbingLayerReducesTransmission) {
    FilmThinFilm lossless({16000.0});
    lossless.AddLayer(300.0, 2.0);
    lossless.Compute(kFilmAbsorptance);
    EXPECT_NEAR(lossless.First(0), 0.0, 1e-12);

    FilmThinFilm absorbing({16000.0});
    absorbing.AddLayer(300.0, cd(2.0, -0.1));
    absorbing.Compute(kFilmAbsorptance);
    // A single pass has the exponent 4 pi * 0.1 * 300e-7 cm * 16000 = 0.60 and loses about 45 %,
    // so the bound of 0.1 leaves ample room for interference.
    EXPECT_GT(absorbing.First(0), 0.1);
    EXPECT_LT(absorbing.First(0), 1.0);
}

TEST(ThinFilm, ZeroThicknessLayerChangesNothing) {
    FilmThinFilm with({12000.0, 19000.0});
    with.eval.angle = 30;
    with.AddLayer(150.0, 1.9);
    // The index is far from its neighbours', so even a small thickness used by mistake would show
    // at the tolerance of 1e-14.
    with.AddLayer(0.0, 3.5);
    with.Compute(kFilmBoth);
    FilmThinFilm without({12000.0, 19000.0});
    without.eval.angle = 30;
    without.AddLayer(150.0, 1.9);
    without.Compute(kFilmBoth);
    for (int32_t q = 0; q < 2; ++q)
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(with.First(q, i), without.First(q, i), 1e-14);
            EXPECT_NEAR(with.Second(q, i), without.Second(q, i), 1e-14);
        }
}

TEST(ThinFilm, GradedLayerMixesWithTheMediumBelow) {
    // One sub-layer mixing at fraction f(0.5) = 0.25 equals a plain layer of the
    // mixed index.
    const cd host = 1.52, own = 2.4;
    struct Case {
        int16_t model;
        cd mixed;
    };
    // The fraction the formula vf = z/2 gives at z = 0.5, the centre of the single sub-layer; the
    // two must be changed together.
    const double b = 0.25;
    const cd eh = host * host, eo = own * own;
    // The Bruggeman condition is a quadratic in the mixed permittivity, solved by c + sqrt(c^2 +
    // eh * eo / 2). With eh = 2.3104 and eo = 5.76, c is 0.362 and the result 2.967.
    const cd c = ((2 - 3 * b) * eh + (3 * b - 1) * eo) / 4.0;
    // At b = 0.25 these are e = 2 and g = 3, for inclusions of the layer's own material in the
    // host below.
    const double e = (1 + 2 * b) / (1 - b), g = (2 + b) / (1 - b);
    // The expected indexes are close but distinct, about 1.740, 1.781, 1.722 and 1.714 in this
    // order, so a mix-up of two models fails the comparison.
    const Case cases[] = {
        {kMixNProportional, (1 - b) * host + b * own},
        {kMixEpsProportional, std::sqrt((1 - b) * eh + b * eo)},
        {kMixBruggeman, std::sqrt(c + BruggemanRoot(c * c + eh * eo / 2.0))},
        {kMixMaxwellGarnett, std::sqrt(eh * (e * eo + 2.0 * eh) / (eo + g * eh))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        FilmThinFilm graded({11000.0, 17000.0});
        OpticLayer* layer = graded.AddLayer(500.0, own);
        layer->p.mixingModel = k.model;
        layer->p.subLayers = 1;
        ASSERT_TRUE(layer->SetVolumeFraction("vf = z/2;"));
        graded.Compute(kFilmBoth);
        FilmThinFilm plain({11000.0, 17000.0});
        plain.AddLayer(500.0, k.mixed);
        plain.Compute(kFilmBoth);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(graded.First(0, i), plain.First(0, i), 1e-12);
            EXPECT_NEAR(graded.Second(0, i), plain.Second(0, i), 1e-12);
        }
    }
}

TEST(ThinFilm, ZeroThicknessLayerBelowIsTheHostOfAMixture) {
    // Mixing fully into the host gives the host's index: the zero-thickness
    // layer's, not the substrate's.
    FilmThinFilm graded({13000.0});
    OpticLayer* layer = graded.AddLayer(400.0, 2.4);
    layer->p.mixingModel = kMixNProportional;
    layer->p.subLayers = 3;
    ASSERT_TRUE(layer->SetVolumeFraction("vf = 0*z;"));
    // Added second, it lies between the mixed layer and the substrate. Taking the substrate as
    // host would give 1.52 instead of 1.8.
    graded.AddLayer(0.0, 1.8);
    graded.Compute(kFilmBoth);
    FilmThinFilm plain({13000.0});
    plain.AddLayer(400.0, 1.8);
    plain.Compute(kFilmBoth);
    EXPECT_NEAR(graded.Second(0), plain.Second(0), 1e-12);
    EXPECT_NEAR(graded.First(0), plain.First(0), 1e-12);
}

TEST(ThinFilm, BruggemanRootBranch) {
    EXPECT_EQ(BruggemanRoot(cd(4.0, 0.0)), cd(2.0, 0.0));
    // The principal root of 2i is 1 + i; the expected one is its negative. The root with a
    // non-positive imaginary part is wanted because absorbing media are written N = n - ik.
    const cd up = BruggemanRoot(cd(0.0, 2.0));
    EXPECT_NEAR(up.real(), -1.0, 1e-15);
    EXPECT_NEAR(up.imag(), -1.0, 1e-15);
    const cd down = BruggemanRoot(cd(0.0, -2.0));
    EXPECT_NEAR(down.real(), 1.0, 1e-15);
    EXPECT_NEAR(down.imag(), -1.0, 1e-15);
}

TEST(ThinFilm, EllipsometryOfABareSubstrate) {
    FilmThinFilm normal({15000.0});
    normal.Compute(kFilmEllipsometry);
    EXPECT_DOUBLE_EQ(normal.First(0), 1.0);
    EXPECT_DOUBLE_EQ(normal.First(1), 0.0);

    // The pseudo optical constants of a bare substrate are its own, and the back
    // side is ignored whatever the substrate mode.
    for (double angle : {0.0, 55.0, 70.0}) {
        SCOPED_TRACE(angle);
        FilmThinFilm film({15000.0});
        film.eval.angle = angle;
        film.eval.substrateIndex = 1.52;
        // The two values are n and k, so First(1) is filled at 0 degrees too, unlike the s entry
        // of a transmission.
        film.Compute(kFilmPseudoIndex);
        EXPECT_NEAR(film.First(0), 1.52, 1e-9);
        EXPECT_NEAR(film.First(1), 0.0, 1e-9);
    }
}

TEST(ThinFilm, KineticGrowthStartsWithoutTheTopLayer) {
    // These are points of the growth, not wavenumbers. With kineticScale 1 the top layer has
    // thickness 0 at the first point and its full 250 nm at the second.
    FilmThinFilm film({0.0, 1.0});
    film.eval.kind = kMeasureKinetic;
    film.eval.fixedWavenumber = 16000.0;
    film.eval.kineticScale = 1.0;
    film.AddLayer(250.0, 2.2);
    film.AddLayer(120.0, 1.7);
    film.Compute(kFilmBoth);
    FilmThinFilm bottom({16000.0});
    bottom.AddLayer(120.0, 1.7);
    bottom.Compute(kFilmBoth);
    FilmThinFilm full({16000.0});
    full.AddLayer(250.0, 2.2);
    full.AddLayer(120.0, 1.7);
    full.Compute(kFilmBoth);
    EXPECT_NEAR(film.Second(0, 0), bottom.Second(0), 1e-12);
    EXPECT_NEAR(film.Second(0, 1), full.Second(0), 1e-12);
    EXPECT_NEAR(film.First(0, 1), full.First(0), 1e-12);
}

// Without a provider the layers' own model supplies the indexes: a lossless
// layer of n(E=0) = 1.7 gives what a constant index of 1.7 gives.
TEST(ThinFilm, MissingProviderUsesTheLayerModel) {
    FilmThinFilm film({12000.0, 15000.0, 21000.0});
    OpticLayer* layer = film.AddLayer(130.0, 1.7);
    layer->p.indexE0 = 1.7;
    layer->p.bandEdgeOn = 0;
    layer->p.peaksOn = 0;
    film.Compute(kFilmBoth);
    // The second run writes into the same result entries, so the provider's values are copied out
    // first.
    std::vector<double> expected;
    for (int32_t i = 0; i < 3; ++i)
        expected.push_back(film.Second(0, i));
    ComputeFilm(film.eval, 0, kFilmBoth, IndexProvider());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(film.Second(0, i), expected[i], 1e-9) << i;
    // Guards against two runs agreeing on zeros: even the bare substrate reflects about 0.08.
    EXPECT_GT(expected[0], 0.05);
}

} // namespace
