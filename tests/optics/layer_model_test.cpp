// Tests of the layer dielectric model against closed forms: the plain layer, the
// band edge with its power law, Urbach tail and defects, the single resonance,
// Gaussian peaks with their Kramers-Kronig index, oscillators, the own n,k
// table, the computation modes, and the medium indexes of the stack.
#include "optics/layer_model.h"

#include "core/errors/any_error.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using cd = std::complex<double>;

void FillLayerModel(Arry& a, const std::vector<double>& values) {
    a.Construct1D(kArryDouble, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
}

std::vector<double> Read(const Arry& a) {
    std::vector<double> v(static_cast<size_t>(a.Length()));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = a.Value1D(int32_t(i));
    return v;
}

// An evaluation over the given wavenumbers with one plain layer (no band edge,
// peaks or table) of n(E=0) = 2 in multilayer mode.
struct LayerModelFixture {
    OpticsEvaluation eval;
    OpticLayer* layer;
    std::vector<double> nu;

    explicit LayerModelFixture(const std::vector<double>& wavenumbers) : nu(wavenumbers) {
        FillLayerModel(eval.data.X, wavenumbers);
        eval.layers.Clear();
        layer = eval.layers.InsertNew(-1, 0);
        eval.layers.SetCurrent(0);
        layer->p.indexE0 = 2.0;
        layer->p.bandEdgeOn = 0;
        layer->p.peaksOn = 0;
        layer->p.ownBasisOn = 0;
    }
    void BandEdge(double gap, double exponent, double strength) {
        OpticLayerParams& p = layer->p;
        p.bandEdgeOn = 1;
        p.resonanceEnergy = 1e6; // far away: no dispersion in the tests of alpha
        p.resonanceDamping = 0.0;
        p.bandGap = gap;
        p.bandEdgeExponent = exponent;
        p.absorptionStrength = strength;
        p.urbachEnergy = 0.0;
        p.defectPrefactor = 0.0;
        p.defectExponent = 0.0;
        p.nAlphaEForm = 0;
    }
    GaussPeak& AddPeak(int16_t kind, double amplitude, double width, double position,
                       double share) {
        layer->p.peaksOn = 1;
        GaussPeak peak{amplitude, width, position, share, kind};
        const int32_t i = layer->peaks.Insert(-1, &peak);
        return layer->peaks.Peaks()[i];
    }
    std::vector<double> Alpha(int32_t mode = 1) {
        Arry out;
        ComputeLayerAlpha(eval, 0, out, mode);
        return Read(out);
    }
    std::vector<double> N() const { return Read(eval.index); }
    std::vector<double> K() const { return Read(eval.extinction); }
};

// The Dawson integral by Simpson's rule.
double Dawson(double x) {
    const int32_t steps = 2000;
    const double h = x / steps;
    double sum = 0.0;
    for (int32_t i = 0; i <= steps; ++i) {
        const double t = i * h;
        const double w = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * std::exp(t * t - x * x);
    }
    return sum * h / 3.0;
}

TEST(LayerModel, DawsonApproximationFollowsTheIntegral) {
    for (double x : {0.1, 0.5, 0.9, 0.99, 1.0, 1.5, 1.99, 2.0, 3.0, 6.0, 20.0}) {
        const double exact = Dawson(x);
        EXPECT_NEAR(DawsonApprox(x), exact, 5e-3 * std::max(exact, 0.05)) << x;
        EXPECT_EQ(DawsonApprox(-x), -DawsonApprox(x)) << x;
    }
    EXPECT_EQ(DawsonApprox(0.0), 0.0);
}

TEST(LayerModel, PlainLayerHasConstantIndexAndAlphaFloor) {
    LayerModelFixture m({5000.0, 10000.0, 20000.0});
    const std::vector<double> alpha = m.Alpha(1);
    for (size_t i = 0; i < m.nu.size(); ++i) {
        EXPECT_EQ(alpha[i], 1e-33);
        EXPECT_DOUBLE_EQ(m.N()[i], 2.0);
        EXPECT_EQ(m.K()[i], 0.0);
        EXPECT_DOUBLE_EQ(m.eval.indexWavenumber.Value1D(int32_t(i)), 2.0 * m.nu[i]);
    }
}

// alpha = alpha0 ((E - Eg) / 0.1 eV)^p (Eg + 0.1 eV) / E above the gap.
TEST(LayerModel, PowerLawBandEdge) {
    const double gap = 1.7;
    const double alpha0 = 1e4;
    std::vector<double> energies = {1.0, 1.7, 1.75, 1.8, 2.2, 3.0};
    std::vector<double> nu;
    for (double e : energies)
        nu.push_back(e * kEvToWavenumber);
    for (double p : {2.0, 0.5, 3.0}) {
        LayerModelFixture m(nu);
        m.BandEdge(gap, p, alpha0);
        const std::vector<double> alpha = m.Alpha(0);
        for (size_t i = 0; i < energies.size(); ++i) {
            const double e = energies[i];
            const double expected =
                e <= gap ? 0.0 : alpha0 * std::pow((e - gap) / 0.1, p) * (gap + 0.1) / e;
            EXPECT_NEAR(alpha[i], expected, 2e-5 * expected + 1e-12) << p << " " << e;
        }
        EXPECT_NEAR(alpha[3], alpha0, 1e-5 * alpha0) << p; // at Eg + 0.1 eV
    }
}

// 0^0 = 1: the power term is 1 also below the gap.
TEST(LayerModel, ZeroExponentGivesStrengthOverWavenumberEverywhere) {
    LayerModelFixture m({4000.0, 10000.0, 30000.0});
    m.BandEdge(2.0, 0.0, 500.0);
    const double c = std::pow(0.00123981, -1.0) * 10.0 * 2.1 * 500.0;
    const std::vector<double> alpha = m.Alpha(0);
    for (size_t i = 0; i < m.nu.size(); ++i)
        EXPECT_NEAR(alpha[i], c / m.nu[i], 1e-9 * c / m.nu[i]);
}

// In the n*alpha*E form the product n alpha E follows the power law.
TEST(LayerModel, NAlphaEForm) {
    LayerModelFixture m({12000.0, 16000.0, 20000.0});
    m.BandEdge(1.2, 2.0, 3000.0);
    m.layer->p.resonanceEnergy = 4.0; // n disperses
    m.layer->p.nAlphaEForm = 1;
    const std::vector<double> alpha = m.Alpha(0); // mode 0 computes n for this form
    const double c = std::pow(0.00123981, 1.0) * 10.0 * 1.3 * 3000.0;
    const std::vector<double> n = m.N();
    for (size_t i = 0; i < m.nu.size(); ++i) {
        const double x = m.nu[i] - 1.2 * kEvToWavenumber;
        EXPECT_NEAR(alpha[i] * n[i] * m.nu[i], x * x * c * 2.0, 1e-9 * x * x * c);
    }
    EXPECT_GT(n[2], n[0]);
}

// Far below the gap the Urbach tail is exponential with slope 1/EU; above the gap
// it tends to the power law.
TEST(LayerModel, UrbachTail) {
    const double gap = 1.7;
    const double eu = 50.0; // meV
    std::vector<double> nu;
    for (double e : {1.0, 1.1, 2.5})
        nu.push_back(e * kEvToWavenumber);
    LayerModelFixture m(nu);
    m.BandEdge(gap, 2.0, 3769.0);
    OpticLayerParams& p = m.layer->p;
    p.urbachEnergy = eu;
    p.smoothing = 0.5;
    p.height = 293000.0;
    p.position = 2.0;
    const std::vector<double> alpha = m.Alpha(0);
    // Exact formula below the gap (power term 0).
    for (size_t i = 0; i < 2; ++i) {
        const double y = (nu[i] - gap * kEvToWavenumber) / (-eu * 8.065752010388689);
        const double expected =
            (p.height * eu / 1000.0 * std::exp(0.5 * y)) / (1.0 + std::exp(1.5 * y + p.position));
        EXPECT_NEAR(alpha[i], expected, 1e-9 * expected);
    }
    EXPECT_NEAR(std::log(alpha[1] / alpha[0]), 100.0 / eu, 1e-6);
    // Above the gap: the power law (the tail has died out).
    LayerModelFixture plain(nu);
    plain.BandEdge(gap, 2.0, 3769.0);
    EXPECT_NEAR(alpha[2], plain.Alpha(0)[2], 1e-3 * alpha[2]);
}

TEST(LayerModel, UrbachClampKeepsAlphaFinite) {
    LayerModelFixture m({10.0, 100.0});
    m.BandEdge(5.0, 2.0, 1000.0);
    m.layer->p.urbachEnergy = 1.0;
    m.layer->p.smoothing = 0.0;
    m.layer->p.height = 1.0;
    m.layer->p.position = 0.0;
    for (double a : m.Alpha(0))
        EXPECT_TRUE(std::isfinite(a)) << a;
}

TEST(LayerModel, DefectAbsorption) {
    const double gap = 2.0;
    std::vector<double> energies = {1.0, 1.5, 2.5};
    std::vector<double> nu;
    for (double e : energies)
        nu.push_back(e * kEvToWavenumber);
    {
        LayerModelFixture m(nu);
        m.BandEdge(gap, 2.0, 0.0);
        m.layer->p.defectPrefactor = 7.0;
        for (double a : m.Alpha(0))
            EXPECT_DOUBLE_EQ(a, 7.0);
    }
    LayerModelFixture m(nu);
    m.BandEdge(gap, 2.0, 0.0);
    m.layer->p.defectPrefactor = 7.0;
    m.layer->p.defectExponent = 3.0;
    const std::vector<double> alpha = m.Alpha(0);
    for (size_t i = 0; i < energies.size(); ++i)
        EXPECT_NEAR(alpha[i], 7.0 * std::exp(3.0 * (energies[i] - gap)), 1e-9 * alpha[i]);
}

// eps_b = 1 + (n^2 - 1) R, R = nr^2 / (nr^2 - nu^2) undamped (through the pole
// unclamped), R = nr^2 sqrt(1 + g^2) / sqrt((nr^2 - nu^2)^2 + g^2 nr^4) damped.
TEST(LayerModel, SingleResonance) {
    const double er = 4.0;
    const double nr = er * kEvToWavenumber;
    const std::vector<double> nu = {0.0, 0.5 * nr, 0.9 * nr, 1.1 * nr};
    for (double g : {0.0, 0.3}) {
        LayerModelFixture m(nu);
        m.BandEdge(10.0, 2.0, 0.0);
        m.layer->p.resonanceEnergy = er;
        m.layer->p.resonanceDamping = g;
        ComputeLayerNK(m.eval, 0, false);
        const std::vector<double> n = m.N();
        for (size_t i = 0; i < nu.size(); ++i) {
            const double d = nr * nr - nu[i] * nu[i];
            const double r = g == 0.0 ? nr * nr / d
                                      : nr * nr * std::sqrt(1 + g * g) /
                                            std::sqrt(d * d + g * g * nr * nr * nr * nr);
            const double eps = 1.0 + 3.0 * r;
            if (eps < 0.0) {
                EXPECT_TRUE(std::isnan(n[i])) << g << " " << i;
            } else {
                EXPECT_NEAR(n[i] * n[i], eps, 1e-9 * eps) << g << " " << i;
            }
        }
        EXPECT_DOUBLE_EQ(n[0], 2.0);
    }
}

// A purely Gaussian peak: alpha = A exp(-(d c / w)^2) within 6 FWHM, nothing
// beyond; its index change is the Kramers-Kronig transform of its k, also far
// outside.
TEST(LayerModel, GaussianPeakAndItsKramersKronigIndex) {
    const double a = 2000.0, w = 300.0, nu0 = 10000.0;
    const std::vector<double> nu = {nu0 - 5.9 * w, nu0 - w,        nu0,           nu0 + 0.4 * w,
                                    nu0 + 6.1 * w, nu0 - 10.0 * w, nu0 + 15.0 * w};
    LayerModelFixture m(nu);
    m.AddPeak(1, a, w, nu0, 0.0);
    const std::vector<double> alpha = m.Alpha(1);
    const double c = 1.665109222315;
    for (size_t i = 0; i < nu.size(); ++i) {
        const double d = nu[i] - nu0;
        const double expected =
            std::fabs(d) < 6.0 * w ? a * std::exp(-(d * c / w) * (d * c / w)) : 0.0;
        EXPECT_NEAR(alpha[i], expected + 1e-33, 1e-9 * expected + 1e-30) << i;
    }
    // Kramers-Kronig: dn(nu) = 2/pi * integral nu' k(nu') / (nu'^2 - nu^2), evaluated
    // away from the peak where the integrand is smooth.
    const std::vector<double> n = m.N();
    for (size_t i = 5; i < nu.size(); ++i) {
        double sum = 0.0;
        const double h = w / 200.0;
        for (double x = nu0 - 8.0 * w; x <= nu0 + 8.0 * w; x += h) {
            const double u = (x - nu0) * c / w;
            const double k = a * std::exp(-u * u) / (4.0 * std::numbers::pi * x);
            sum += x * k / (x * x - nu[i] * nu[i]) * h;
        }
        const double dn = 2.0 / std::numbers::pi * sum;
        EXPECT_NEAR(n[i] - 2.0, dn, 3e-3 * std::fabs(dn)) << i;
        EXPECT_NE(n[i], 2.0);
    }
    EXPECT_GT(n[5], 2.0); // normal dispersion below the line
    EXPECT_LT(n[6], 2.0);
}

// A pure Lorentz oscillator: eps = n0^2 + S / (nu0^2 - nu^2 + i G nu) with
// S = A w n0 / (2 pi), so that alpha at the position is about A.
TEST(LayerModel, LorentzOscillators) {
    const double a = 5000.0, w = 200.0, nu0 = 8000.0;
    const std::vector<double> nu = {3000.0, 7800.0, 8000.0, 8300.0, 20000.0};
    struct Case {
        int16_t kind;
        double share;
        double falloff; // of the damping: exp(-falloff d^2 / w^2)
    };
    for (const Case& c :
         {Case{1, 1.0, 0.0}, Case{2, 1.0, 0.0}, Case{2, 0.5, 0.5}, Case{3, 0.2, 0.8}}) {
        LayerModelFixture m(nu);
        m.AddPeak(c.kind, a, w, nu0, c.share);
        const std::vector<double> alpha = m.Alpha(1);
        const std::vector<double> n = m.N();
        const std::vector<double> k = m.K();
        const double s = a * w * 2.0 / (2.0 * std::numbers::pi);
        for (size_t i = 0; i < nu.size(); ++i) {
            const double d = nu[i] - nu0;
            const double g = w * std::exp(-c.falloff * d * d / (w * w));
            const cd eps = 4.0 + s / cd(nu0 * nu0 - nu[i] * nu[i], g * nu[i]);
            const cd index = std::sqrt(eps);
            EXPECT_NEAR(n[i], index.real(), 1e-9) << c.kind << " " << i;
            EXPECT_NEAR(k[i], -index.imag(), 1e-9) << c.kind << " " << i;
            EXPECT_NEAR(alpha[i], 4.0 * std::numbers::pi * nu[i] * k[i], 1e-6 * alpha[i] + 1e-30);
        }
        EXPECT_NEAR(alpha[2], a, 0.02 * a) << c.kind;
    }
}

// A mixed peak: share v as oscillator of strength v, 1 - v as Gaussian line;
// inactive peaks and a switched-off peak list contribute nothing.
TEST(LayerModel, MixedPeakAndInactivePeaks) {
    const double a = 3000.0, w = 250.0, nu0 = 9000.0, v = 0.3;
    const std::vector<double> nu = {8000.0, 9000.0, 9100.0};
    LayerModelFixture m(nu);
    m.AddPeak(0, 1e6, 100.0, 8500.0, 1.0);
    m.AddPeak(1, a, w, nu0, v);
    ComputeLayerNK(m.eval, 0, false);
    const double c = 1.665109222315;
    for (size_t i = 0; i < nu.size(); ++i) {
        const double d = nu[i] - nu0;
        const double kg =
            a * (1 - v) * std::exp(-(d * c / w) * (d * c / w)) / (4 * std::numbers::pi * nu[i]);
        const double dn = -a * (1 - v) *
                          (DawsonApprox(d * c / w) + DawsonApprox((nu[i] + nu0) * c / w)) /
                          (11.136655993663823 * nu[i]);
        const double nc = 2.0 + dn;
        const cd osc =
            v * a * w * 2.0 / (2 * std::numbers::pi) / cd(nu0 * nu0 - nu[i] * nu[i], w * nu[i]);
        const cd eps = cd(nc * nc - kg * kg, -2 * nc * kg) + osc;
        const cd index = std::sqrt(eps);
        EXPECT_NEAR(m.N()[i], index.real(), 1e-9) << i;
        EXPECT_NEAR(m.K()[i], -index.imag(), 1e-9) << i;
    }
    m.layer->p.peaksOn = 0;
    ComputeLayerNK(m.eval, 0, false);
    for (size_t i = 0; i < nu.size(); ++i) {
        EXPECT_DOUBLE_EQ(m.N()[i], 2.0);
        EXPECT_EQ(m.K()[i], 0.0);
    }
}

// The own table: n and k linearly interpolated, its first n set to n(E=0).
TEST(LayerModel, NkTableInterpolatesAndTakesTheBackgroundIndex) {
    LayerModelFixture m({1500.0, 2500.0, 3000.0});
    m.layer->p.ownBasisOn = 1;
    Arry x, n, k;
    FillLayerModel(x, {1000.0, 2000.0, 3000.0});
    FillLayerModel(n, {9.0, 2.2, 2.6});
    FillLayerModel(k, {0.0, 0.1, 0.3});
    CopyDataSet(m.layer->reference, x, n, &k, true);
    const std::vector<double> alpha = m.Alpha(0);
    EXPECT_DOUBLE_EQ(m.layer->reference.Y.Value1D(0), 2.0);
    const std::vector<double> en = {2.1, 2.4, 2.6};
    const std::vector<double> ek = {0.05, 0.2, 0.3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.N()[i], en[i], 1e-12) << i;
        EXPECT_NEAR(m.K()[i], ek[i], 1e-12) << i;
        EXPECT_NEAR(alpha[i], 4 * std::numbers::pi * m.nu[i] * ek[i], 1e-9) << i;
    }
}

// Mode 0 leaves n alone for a plain band edge; mode -1 computes k only, from the
// index array as it stands, and leaves the index arrays unchanged.
TEST(LayerModel, ComputationModes) {
    LayerModelFixture m({9000.0, 10000.0});
    m.BandEdge(1.0, 2.0, 100.0);
    FillLayerModel(m.eval.index, {7.0, 7.0});
    FillLayerModel(m.eval.indexWavenumber, {1.0, 1.0});
    m.Alpha(0);
    EXPECT_EQ(m.N()[0], 7.0);
    m.Alpha(-1); // no peaks or table: nothing computed
    EXPECT_EQ(m.N()[0], 7.0);

    m.Alpha(1);
    EXPECT_NEAR(m.N()[0], 2.0, 1e-6);
    FillLayerModel(m.eval.index, {7.0, 7.0});
    m.AddPeak(1, 1000.0, 300.0, 9500.0, 0.5);
    m.Alpha(0); // peaks: computed in full
    EXPECT_NE(m.N()[0], 7.0);
}

TEST(LayerModel, KOnlyUsesTheCurrentIndex) {
    const std::vector<double> nu = {9000.0, 9600.0};
    LayerModelFixture m(nu);
    m.AddPeak(2, 1000.0, 300.0, 9500.0, 1.0);
    FillLayerModel(m.eval.index, {3.0, 3.0});
    FillLayerModel(m.eval.indexWavenumber, {-1.0, -1.0});
    LayerModelFixture ref(nu);
    ref.layer->p.indexE0 = 3.0;
    ref.AddPeak(2, 1000.0, 300.0, 9500.0, 1.0);
    // The same oscillator on a background of 3, but its strength from n(E=0) = 2.
    ref.layer->peaks.Peaks()[0].amplitude = 1000.0 * 2.0 / 3.0;
    ComputeLayerNK(ref.eval, 0, false);
    const std::vector<double> alpha = m.Alpha(-1);
    EXPECT_EQ(m.N(), std::vector<double>({3.0, 3.0}));
    EXPECT_EQ(Read(m.eval.indexWavenumber), std::vector<double>({-1.0, -1.0}));
    for (size_t i = 0; i < nu.size(); ++i) {
        EXPECT_NEAR(m.K()[i], ref.K()[i], 1e-12) << i;
        EXPECT_NEAR(alpha[i], 4 * std::numbers::pi * nu[i] * ref.K()[i] + 1e-33, 1e-9) << i;
    }
}

TEST(LayerModel, KOnlyWithoutIndexArrayIsAnArrayError) {
    LayerModelFixture m({9000.0, 10000.0});
    m.AddPeak(1, 1000.0, 300.0, 9500.0, 0.5);
    EXPECT_THROW(ComputeLayerNK(m.eval, 0, true), ArryError);
}

// Single-energy mode: every point is the fixed wavenumber.
TEST(LayerModel, SingleEnergyModeUsesTheFixedWavenumber) {
    LayerModelFixture m({0.0, 5.0, 10.0}); // seconds
    m.eval.kind = kMeasureKinetic;
    m.eval.fixedWavenumber = 2.0 * kEvToWavenumber;
    m.BandEdge(1.5, 2.0, 1000.0);
    const double expected = 1000.0 * std::pow(0.5 / 0.1, 2.0) * 1.6 / 2.0;
    for (double a : m.Alpha(1))
        EXPECT_NEAR(a, expected, 1e-4 * expected);
}

// Layers, then the substrate, then the ambient of the series computed.
TEST(LayerModel, MediumIndexes) {
    const std::vector<double> nu = {15000.0, 20000.0};
    LayerModelFixture m(nu);
    m.BandEdge(2.0, 2.0, 1e4);
    m.eval.layers.InsertNew(-1, 0)->p.indexE0 = 1.3;
    m.eval.layers.At(1)->p.bandEdgeOn = 0;
    m.eval.layers.At(1)->p.peaksOn = 0;
    m.eval.ambient[1] = 1.33;
    ComplexArray out;

    MediumIndexCallback(m.eval, 0, out);
    const std::vector<double> alpha = m.Alpha(1);
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < nu.size(); ++i) {
        EXPECT_NEAR(out[i].real(), 2.0, 1e-9);
        EXPECT_DOUBLE_EQ(out[i].imag(),
                         -alpha[i] / (4 * std::numbers::pi * nu[i])); // band edge counts
    }
    EXPECT_LT(out[1].imag(), -1e-3);
    MediumIndexCallback(m.eval, 1, out); // the floor of alpha gives a vanishing k
    EXPECT_EQ(out[0].real(), 1.3);
    EXPECT_DOUBLE_EQ(out[0].imag(), -1e-33 / (4 * std::numbers::pi * nu[0]));
    MediumIndexCallback(m.eval, 2, out);
    EXPECT_EQ(out[1], cd(1.52, 0.0));
    m.eval.lastSeries = 1;
    MediumIndexCallback(m.eval, 3, out);
    EXPECT_EQ(out[0], cd(1.33, 0.0));
    MediumIndexCallback(m.eval, -1, out);
    EXPECT_EQ(out[1], cd(1.33, 0.0));

    // Single-layer mode: medium 1 is the substrate, 2 the ambient.
    m.eval.layers.SetCurrent(-1);
    m.eval.substrateFromData = 1;
    FillLayerModel(m.eval.substrateN, {1.5, 1.6});
    FillLayerModel(m.eval.substrateK, {0.01, 0.02});
    MediumIndexCallback(m.eval, 1, out);
    EXPECT_EQ(out[0], cd(1.5, -0.01));
    EXPECT_EQ(out[1], cd(1.6, -0.02));
    MediumIndexCallback(m.eval, 2, out);
    EXPECT_EQ(out[0], cd(1.33, 0.0));
    // One wavenumber: the tables' first values at every point.
    m.eval.kind = kMeasureGoniometric;
    MediumIndexCallback(m.eval, 1, out);
    EXPECT_EQ(out[1], cd(1.5, -0.01));
}

TEST(LayerModel, FitOverrideReplacesNAndAlpha) {
    const std::vector<double> nu = {10000.0, 20000.0};
    LayerModelFixture m(nu);
    m.AddPeak(2, 1000.0, 300.0, 15000.0, 1.0);
    ComplexArray normal, out;
    MediumIndexCallback(m.eval, 0, normal);
    LayerFitOverride& fit = m.eval.fitOverride;
    fit.layer = 0;
    FillLayerModel(fit.n, {1.1, 1.2});
    FillLayerModel(fit.alpha,
                   {4 * std::numbers::pi * 10000.0 * 0.5, 4 * std::numbers::pi * 20000.0 * 0.25});
    struct Case {
        int32_t given;
        bool nGiven, alphaGiven;
    };
    for (const Case& c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        fit.given = c.given;
        FitMediumIndexCallback(m.eval, 0, out);
        for (size_t i = 0; i < nu.size(); ++i) {
            EXPECT_DOUBLE_EQ(out[i].real(), c.nGiven ? 1.1 + 0.1 * double(i) : normal[i].real())
                << c.given;
            EXPECT_NEAR(out[i].imag(), c.alphaGiven ? -0.5 / double(i + 1) : normal[i].imag(),
                        1e-12)
                << c.given;
        }
    }
    fit.given = 3;
    FitMediumIndexCallback(m.eval, 1, out); // another medium: untouched
    EXPECT_EQ(out[0], cd(1.52, 0.0));
}

} // namespace
