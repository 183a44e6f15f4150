// Tests of the single-layer model: the closed-form absorptance of a film on a
// substrate, its Simpson average over a thickness range, and the direct
// inversion of a measured absorptance back into the absorption coefficient.
#include "optics/single_layer.h"

#include "optics/optics_model.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Film index, substrate index and film thickness in nm. Both the sample and the expected values
// are built from them, so changing one moves the two sides of each comparison together.
constexpr double kN = 2.0;
constexpr double kNs = 1.52;
constexpr double kD = 500.0;

double Sq(double x) {
    return x * x;
}
// Reflectances of the two film faces at normal incidence: against air (1/3)^2 = 0.1111, against
// the substrate (0.48/3.52)^2 = 0.0186.
const double kR1 = Sq((kN - 1) / (kN + 1));
const double kR2 = Sq((kN - kNs) / (kN + kNs));

// The absorptance of a film of index kN, thickness d (nm) and absorption alpha on
// the substrate at wavenumber nu, written out from the textbook forms.
double Absorptance(double alpha, double d, double nu, double coherence) {
    // The factor 1e-7 turns nm into cm, since alpha is in 1/cm: alpha 50000 and d 500 give an
    // exponent of 2.5 and x = 0.082.
    const double x = std::exp(-alpha * d * 1e-7);
    const double f = 2 * std::sqrt(kR1 * kR2);
    const double numerator = (1 - x) * (1 + kR2 * x);
    // The film index exceeds both neighbours, so the interference term enters with a minus sign.
    // Averaging 1 / coherent over the phase gives 1 / incoherent, which is why the two can be
    // mixed linearly by the coherence.
    const double coherent = 1 - f * x * std::cos(4 * M_PI * 1e-7 * kN * nu * d) + kR1 * kR2 * x * x;
    const double incoherent = 1 - kR1 * kR2 * x * x;
    return (1 - kR1) * numerator * (coherence / coherent + (1 - coherence) / incoherent);
}

struct FilmSingleLayer : OpticsSample {
    FilmSingleLayer() : OpticsSample({12000.0, 16000.0, 21000.0}, kN, kD, true) {
        eval.index = TestArray({kN});
    }
    // Sets the index per wavenumber, prepares the interface terms and then evaluates alpha. The
    // terms are prepared anew on each call, so a test changes layer->p before calling this.
    std::vector<double> Absorb(const std::vector<double>& alpha) {
        const Arry a = TestArray(alpha);
        SetIndexArray(eval, TestArray({kN, kN, kN}));
        PrepareSingleLayer(eval, 0, nullptr);
        Arry out;
        SingleLayerAbsorptance(eval, a, out);
        return TestValues(out);
    }
};

TEST(SingleLayer, InterfaceTermsOfANonAbsorbingFilm) {
    FilmSingleLayer f;
    SetIndexArray(f.eval, TestArray({kN, kN, kN}));
    PrepareSingleLayer(f.eval, 0, nullptr);
    EXPECT_NEAR(f.eval.singleR1.Value1D(0), kR1, 1e-15);
    EXPECT_NEAR(f.eval.singleR2.Value1D(2), kR2, 1e-15);
    EXPECT_NEAR(f.eval.singleF.Value1D(1), 2 * std::sqrt(kR1 * kR2), 1e-15);
    // A scattering film weakens the interference by 1 - s E.
    f.layer->p.scattering = 0.1;
    // The terms have to be prepared again for the new scattering to show. At 16000 1/cm E is 1.984
    // eV, so the factor is 1 - 0.1984 = 0.8016.
    PrepareSingleLayer(f.eval, 0, nullptr);
    EXPECT_NEAR(f.eval.singleF.Value1D(1),
                2 * std::sqrt(kR1 * kR2) * (1 - 0.1 * 16000 * 1.23981e-4), 1e-15);
}

TEST(SingleLayer, ConstantIndexSpreadsTermsOverTheDerivedAbscissa) {
    FilmSingleLayer f;
    // A single index value stands for the whole spectrum. Preparing expands it to the three
    // wavenumbers, and indexWavenumber holds n * nu, here 2 * 21000 = 42000 at the last point.
    f.eval.index = TestArray({kN});
    PrepareSingleLayer(f.eval, 0, nullptr);
    EXPECT_EQ(f.eval.singleR1.Length(), 3);
    EXPECT_EQ(f.eval.index.Length(), 3);
    EXPECT_NEAR(f.eval.indexWavenumber.Value1D(2), kN * 21000.0, 1e-9);
}

TEST(SingleLayer, AbsorptanceFollowsTheClosedFormForEveryCoherence) {
    const std::vector<double> alpha = {0.0, 2000.0, 50000.0};
    const double nu[] = {12000.0, 16000.0, 21000.0};
    for (double c : {1.0, 0.0, 0.5}) {
        FilmSingleLayer f;
        f.layer->p.coherence = c;
        const std::vector<double> a = f.Absorb(alpha);
        ASSERT_EQ(a.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], Absorptance(alpha[i], kD, nu[i], c), 1e-12) << "c " << c;
        // With alpha 0 x is 1, and the factor 1 - x removes the whole expression whatever the
        // coherence.
        EXPECT_NEAR(a[0], 0.0, 1e-15);
    }
}

TEST(SingleLayer, ThicknessRangeIsASimpsonAverage) {
    FilmSingleLayer f;
    f.layer->p.thicknessRange = 30.0; // h = 10 nm, seven points
    const std::vector<double> a = f.Absorb({3000.0, 3000.0, 3000.0});
    // Simpson weights for thicknesses 470 to 530 nm. They add up to 18, so dividing by 18 gives a
    // mean.
    const double weights[] = {1, 4, 2, 4, 2, 4, 1};
    for (size_t i = 0; i < 3; ++i) {
        const double nu = f.eval.data.X.Value1D(int32_t(i));
        double sum = 0;
        for (int k = 0; k < 7; ++k)
            sum += weights[k] / 18.0 * Absorptance(3000.0, kD - 30 + 10 * k, nu, 1.0);
        EXPECT_NEAR(a[i], sum, 1e-12);
    }
}

TEST(SingleLayer, RadialWeightingDropsTheLastPoint) {
    FilmSingleLayer f;
    f.layer->p.thicknessRange = 30.0;
    f.layer->p.radialInhomogeneity = 1;
    const std::vector<double> a = f.Absorb({3000.0, 3000.0, 3000.0});
    // Each Simpson weight is multiplied by (6 - k) / 6, which makes the seventh zero. The
    // remaining ones add up to 9, hence the factor 2 / 18 below.
    const double weights[] = {1, 4 * 5 / 6.0, 2 * 4 / 6.0, 4 * 3 / 6.0, 2 * 2 / 6.0, 4 * 1 / 6.0};
    const double nu = f.eval.data.X.Value1D(0);
    double sum = 0;
    for (int k = 0; k < 6; ++k)
        sum += weights[k] * 2 / 18.0 * Absorptance(3000.0, kD - 30 + 10 * k, nu, 1.0);
    EXPECT_NEAR(a[0], sum, 1e-12);
}

// A half range of 500 nm around 20 nm would reach negative thicknesses. It is cut to 20, and the
// exact comparison demands the same result as for a range given as 20.
TEST(SingleLayer, RangeBeyondTheThicknessIsLimitedToIt) {
    FilmSingleLayer wide;
    wide.layer->p.thickness = 20.0;
    wide.layer->p.thicknessRange = 500.0;
    FilmSingleLayer limited;
    limited.layer->p.thickness = 20.0;
    limited.layer->p.thicknessRange = 20.0;
    EXPECT_EQ(wide.Absorb({1e5, 1e5, 1e5}), limited.Absorb({1e5, 1e5, 1e5}));
}

TEST(SingleLayer, DirectInversionRecoversAlpha) {
    FilmSingleLayer f;
    const std::vector<double> alpha = {150.0, 8000.0, 60000.0};
    // The computed absorptance is fed back as the measured series, so the inversion has to return
    // the alpha it came from. The tolerance is relative because alpha spans 150 to 60000.
    f.SetSeries(0, 3, f.Absorb(alpha));
    Arry found;
    EXPECT_TRUE(TryDirectAbsorptanceInversion(f.eval, found, 0));
    const std::vector<double> v = TestValues(found);
    ASSERT_EQ(v.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(v[i], alpha[i], alpha[i] * 1e-9);

    f.layer->p.thicknessRange = 30.0;
    EXPECT_FALSE(TryDirectAbsorptanceInversion(f.eval, found, 0));
    // The range goes back to 0 first, so that the second refusal can come from the partial
    // coherence alone.
    f.layer->p.thicknessRange = 0.0;
    f.layer->p.coherence = 0.5;
    EXPECT_FALSE(TryDirectAbsorptanceInversion(f.eval, found, 0));
}

TEST(SingleLayer, TotalAbsorptionIsClampedAndNonsenseBecomesTheFloor) {
    FilmSingleLayer f;
    // Everything that enters the film is absorbed: x = 0, clamped to 5e-5.
    f.SetSeries(0, 3, {1 - kR1, 1 - kR1, std::nan("")});
    Arry found;
    TryDirectAbsorptanceInversion(f.eval, found, 0);
    // -ln(5e-5) is 9.90, and 500 nm are 5e-5 cm, so the largest alpha found is about 198000 1/cm.
    // The NaN point yields 0.001 instead of spreading.
    EXPECT_NEAR(found.Value1D(0), -std::log(5e-5) / (kD * 1e-7), 1e-6);
    EXPECT_EQ(found.Value1D(2), 0.001);
}

TEST(SingleLayer, ModelAbsorptanceOfAMultilayerMatchesOneMinusRMinusT) {
    // At thickness 0 there is nothing to absorb, so R and T have to add up to 1.
    OpticsSample s({15000.0}, 2.0, 0.0, false);
    Arry a;
    ModelAbsorptance(s.eval, a, 0);
    EXPECT_NEAR(a.Value1D(0), 0.0, 1e-12);
}

} // namespace
