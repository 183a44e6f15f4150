// Tests of the display rules and the derived data: unit conversions, which
// series are shown, measured quantities converted into related ones, the third
// of T, R and A, and the pseudo-functions of measured pairs.
#include "optics/derived_data.h"

#include "optics/display_quantities.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/single_layer.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

// Feeds small hand-made measurements into the display and conversion functions and checks the
// numbers, selectors and state they leave behind. Most tests store one or two series with a type
// code, let the code compute and then read the results from eval.derived, where Y takes the first
// result and Z the second. The return value names the quantity that was really produced, or is
// negative when there is nothing to draw or the inversion fails. A recording host plays the user:
// it gives a preset answer and collects questions, errors, notes and recompute requests for later
// checks.
TEST(DisplayQuantities, AbscissaUnitsConvertTheWavenumber) {
    struct Case {
        int32_t unit;
        double expected;
    } cases[] = {
        {kUnitWavenumber, 20000.0},
        {kUnitEv, 2.47962},
        {kUnitNm, 500.0},
        {kUnitMicrometre, 0.5},
        {kUnitEv2, 2.47962 * 2.47962},
        {kUnitAngstrom, 5000.0},
        {42, 20000.0},
    };
    // Worked by hand for 20000 per cm: 1e7 / 20000 = 500 nm, which is 0.5 µm or 5000 Å, and 20000
    // / 8065.752 = 2.47962 eV. The code 42 is no known unit: the value stays a wavenumber and the
    // display falls back to unit 0.
    for (const Case& c : cases) {
        OpticsSample s({20000.0}, 2.0, 100.0, true);
        OpticsDisplay d;
        ASSERT_TRUE(SetAbscissaUnit(s.eval, d, SilentOpticsHost(), c.unit));
        EXPECT_NEAR(s.eval.derived.X.Value1D(0), c.expected, 1e-9) << "unit " << c.unit;
        EXPECT_EQ(d.unit, c.unit == 42 ? 0 : c.unit);
    }
    // eV and wavenumber are each other's inverse.
    EXPECT_NEAR(ConvertWavenumber(8065.752010388688, kUnitEv), 1.0, 1e-5);
    // A kinetic measurement has no wavenumber on its abscissa, and its first point 0 would have no
    // wavelength. The requested nm is therefore overridden by the kinetic unit and the values pass
    // through unchanged.
    OpticsSample kinetic({0.0, 10.0}, 2.0, 100.0, true);
    kinetic.eval.kind = kMeasureKinetic;
    OpticsDisplay d;
    SetAbscissaUnit(kinetic.eval, d, SilentOpticsHost(), kUnitNm);
    EXPECT_EQ(d.unit, kUnitKinetic);
    EXPECT_EQ(kinetic.eval.derived.X.Value1D(1), 10.0);
    EXPECT_STREQ(AbscissaTitle(kUnitMicrometre, 1), " Wavelength (µm)");
    EXPECT_STREQ(AxisLabelText(99, 0), "\\gD (Grad)");
}

// ShownSeries returns a bit mask: 1 is the first series, 2 the second, 3 both. T and R of one
// sample determine a single alpha, so it appears on one series only, while the measured index
// takes the other bit and the two do not collide.
TEST(DisplayQuantities, TransmissionAndReflectionOfOneSampleShowLayerQuantitiesOnce) {
    OpticsSample s({15000.0}, 2.0, 100.0, true);
    s.SetSeries(0, 0, {0.8});
    s.SetSeries(1, 1, {0.1});
    EXPECT_EQ(ShownSeries(s.eval, kQtyAlpha, kSeriesBoth), 1);
    EXPECT_EQ(ShownSeries(s.eval, kQtyMeasuredIndex, kSeriesBoth), 2);
    EXPECT_EQ(ShownSeries(s.eval, 0, kSeriesBoth), 3);
    // Different ambients: no pair, each series shows its own alpha.
    s.eval.ambient[1] = 1.33;
    EXPECT_EQ(ShownSeries(s.eval, kQtyAlpha, kSeriesBoth), 3);
}

TEST(DisplayQuantities, MeasuredQuantitiesFollowTheCategory) {
    OpticsSample s({15000.0}, 2.0, 100.0, true);
    s.SetSeries(0, 2, {0.04}); // R squared, stored as reflection
    EXPECT_TRUE(IsMeasuredQuantity(s.eval, kQtyRfl, 0));
    EXPECT_TRUE(IsMeasuredQuantity(s.eval, kQtyR2, 0));
    EXPECT_FALSE(IsMeasuredQuantity(s.eval, kQtyTrn, 0));
    EXPECT_FALSE(IsMeasuredQuantity(s.eval, kQtyAlpha, 0));
    OpticsDisplay d;
    d.selector = kQtyR2;
    // With 0x0002 the model counts as current but alpha's data as stale; with 0x8000 the model is
    // stale. Each bit speaks for one side, so the two must be tested separately.
    d.stateBits = 0x0002;
    EXPECT_TRUE(DataCurrent(s.eval, d)); // a measured quantity depends on nothing
    d.selector = kQtyAlpha;
    EXPECT_FALSE(DataCurrent(s.eval, d));
    EXPECT_TRUE(ModelCurrent(s.eval, d));
    d.stateBits = 0x8000;
    EXPECT_FALSE(ModelCurrent(s.eval, d));
}

// A sample with its own display state and recording host, so that a test can compute and look at
// the results in one object. The default abscissa has two points; series set on it need two values
// each. Both series start as shown.
struct Derived : OpticsSample {
    OpticsDisplay display;
    RecordingHost host;
    explicit Derived(const std::vector<double>& x = {15000.0, 16000.0})
        : OpticsSample(x, 2.0, 100.0, true) {
        display.shownMask = 3;
    }
    // Gives back the quantity produced. The tests below meet two negative results: -2 when this
    // series has nothing to draw, -1 when the values cannot be inverted.
    int32_t Compute(int32_t selector, int32_t b, bool both = false) {
        return ComputeDerived(eval, display, host, selector, b, both);
    }
    std::vector<double> Y() const { return TestValues(eval.derived.Y); }
    std::vector<double> Z() const { return TestValues(eval.derived.Z); }
};

// Extinction is -log10(T), so 0.5 gives 0.301 and 0.1 gives 1. For type 2 the stored value stays
// the plain reflection.
TEST(DerivedData, ExtinctionAndRSquaredFromStoredValues) {
    Derived d;
    d.SetSeries(0, 0, {0.5, 0.1});
    d.display.shownMask = 1;
    EXPECT_EQ(d.Compute(kQtyExt, 0), kQtyExt);
    EXPECT_NEAR(d.Y()[0], -std::log10(0.5), 1e-15);
    EXPECT_NEAR(d.Y()[1], 1.0, 1e-15);

    d.SetSeries(0, 2, {0.2, 0.3}); // R squared held as its reflection
    EXPECT_EQ(d.Compute(kQtyRfl, 0), kQtyRfl);
    EXPECT_EQ(d.Y(), (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(d.Compute(kQtyR2, 0), kQtyR2);
    // Squaring happens on display: the stored 0.3 becomes 0.09.
    EXPECT_NEAR(d.Y()[1], 0.09, 1e-15);
}

TEST(DerivedData, TransmissionWithExtinctionSeriesBothNatural) {
    Derived d;
    d.SetSeries(0, 0, {0.5, 0.25});
    d.SetSeries(1, 5, {0.1, 0.01}); // extinction held as transmission
    // Selector 0 lets each series appear in its own quantity. The transmission goes out unchanged,
    // the second series as -log10 of what is held (0.1 gives 1, 0.01 gives 2), and the return
    // value names the quantity of the first.
    EXPECT_EQ(d.Compute(0, 0, true), kQtyTrn);
    EXPECT_EQ(d.Y(), (std::vector<double>{0.5, 0.25}));
    EXPECT_NEAR(d.Z()[0], 1.0, 1e-15);
    EXPECT_NEAR(d.Z()[1], 2.0, 1e-15);
}

// The three add up to 1, so any two give the third: A = 1 - 0.6 - 0.3 = 0.1 at the first point and
// 1 - 0.5 - 0.2 = 0.3 at the second.
TEST(DerivedData, TheThirdOfTransmissionReflectionAndAbsorptance) {
    Derived d;
    d.SetSeries(0, 0, {0.6, 0.5});
    d.SetSeries(1, 1, {0.3, 0.2});
    EXPECT_EQ(d.Compute(kQtyAbs, 0), kQtyAbs);
    EXPECT_NEAR(d.Y()[0], 0.1, 1e-15);
    EXPECT_NEAR(d.Y()[1], 0.3, 1e-15);
    // Drawn once, on series 1.
    EXPECT_EQ(d.Compute(kQtyAbs, 1), -2);

    // Type 3 is an absorptance. It replaces the transmission in series 0, and T comes back as 1 -
    // 0.3 - 0.1 = 0.6.
    d.SetSeries(0, 3, {0.1, 0.3});
    EXPECT_EQ(d.Compute(kQtyTrn, 0), kQtyTrn);
    EXPECT_NEAR(d.Y()[0], 0.6, 1e-15);
    EXPECT_NEAR(d.Y()[1], 0.5, 1e-15);
    // ln((1 - R) / T) with T = 1 - R - A.
    EXPECT_EQ(d.Compute(kQtyLnRT, 0), kQtyLnRT);
    EXPECT_NEAR(d.Y()[0], std::log(0.7 / 0.6), 1e-12);

    // Only one series: nothing to combine.
    Derived one;
    one.SetSeries(0, 0, {0.5, 0.5});
    EXPECT_EQ(one.Compute(kQtyAbs, 0), -2);
}

TEST(DerivedData, DifferentAmbientIndexesAskBeforeConverting) {
    Derived d;
    d.SetSeries(0, 0, {0.6, 0.5});
    d.SetSeries(1, 1, {0.3, 0.2});
    d.eval.ambient[0] = 1.33;
    d.display.shownMask = 1;
    // Answering no keeps the values as measured, so the result equals the one for equal ambients.
    // The question names the first measurement because its ambient, 1.33, is the one that differs
    // from 1.00.
    d.host.answer = false;
    EXPECT_EQ(d.Compute(kQtyAbs, 0), kQtyAbs);
    ASSERT_EQ(d.host.questions.size(), 1u);
    EXPECT_NE(d.host.questions[0].find("Soll die 1. Messung näherungsweise auf den "
                                       "Brechungsindex 1.00 umgerechnet werden?"),
              std::string::npos);
    EXPECT_NEAR(d.Y()[0], 0.1, 1e-15);
    // Yes: a transmission cannot be converted; the unconverted values are used.
    d.SetSeries(0, 1, {0.3, 0.2});
    // The series are swapped so that the one measured in 1.33 is the transmission, which the
    // conversion refuses. The refusal reaches the host as one error, yet the call still succeeds
    // with 1 - 0.6 - 0.3 = 0.1.
    d.SetSeries(1, 0, {0.6, 0.5});
    d.eval.ambient[0] = 1.0;
    d.eval.ambient[1] = 1.33;
    d.host.answer = true;
    EXPECT_EQ(d.Compute(kQtyAbs, 0), kQtyAbs);
    ASSERT_EQ(d.host.errors.size(), 1u);
    EXPECT_EQ(d.host.errors[0], "Fehler bei der Umrechnung des Umgebungsbrechungsindex:|Die "
                                "Umrechnung der Transmission ist noch nicht implementiert!");
    EXPECT_NEAR(d.Y()[0], 0.1, 1e-15);
}

TEST(DerivedData, MeasuredNKPairAsPermittivityAndReflectances) {
    Derived d;
    d.SetSeries(0, 11, {2.0, 3.0});
    d.SetSeries(1, 12, {0.5, 0.1});
    // Negative selectors ask for a pair at once, and the return value names the member placed in
    // Y. Here n = 2 and k = 0.5 give eps1 = n² - k² = 3.75 and eps2 = 2nk = 2.
    EXPECT_EQ(d.Compute(-8, 0, true), kQtyEps1);
    EXPECT_NEAR(d.Y()[0], 4.0 - 0.25, 1e-12);
    EXPECT_NEAR(d.Z()[0], 2 * 2.0 * 0.5, 1e-12);

    EXPECT_EQ(d.Compute(-7, 0, true), kQtyMeasuredIndex);
    EXPECT_NEAR(d.Y()[1], 3.0, 1e-12);
    EXPECT_NEAR(d.Z()[1], 0.1, 1e-12);

    // Near normal incidence both reflectances of the pair are equal: |(N - 1) / (N + 1)|² = 1.25 /
    // 9.25 = 0.135 for N = 2 + 0.5i.
    EXPECT_EQ(d.Compute(-6, 0, true), kQtyRs);
    const double r =
        std::norm((std::complex<double>(2.0, 0.5) - 1.0) / (std::complex<double>(2.0, 0.5) + 1.0));
    EXPECT_NEAR(d.Y()[0], r, 1e-9);
    EXPECT_NEAR(d.Z()[0], r, 1e-9);
}

TEST(DerivedData, MeasuredEpsilonPairShownAsItIs) {
    Derived d;
    d.SetSeries(0, 9, {4.0, 5.0});
    d.SetSeries(1, 10, {1.0, 2.0});
    // Mode and mask are set together, since the mask of the second series is 2. Its values must
    // arrive in Z, not Y, and exactly as stored.
    d.display.seriesMode = kSeriesSecond;
    d.display.shownMask = 2;
    EXPECT_EQ(d.Compute(0, 1, false), kQtyEps2);
    EXPECT_EQ(d.Z(), (std::vector<double>{1.0, 2.0}));
}

TEST(DerivedData, PsiDeltaOfABareSubstrateAtNormalIncidence) {
    // At (almost) normal incidence Psi = 45 deg, Delta = 180 deg for any substrate.
    Derived d;
    // A permittivity of 2.25 without absorption, that is n = 1.5. Delta is expected in Y and Psi
    // in Z, the reverse of the order in which measured angles are stored below.
    d.SetSeries(0, 9, {2.25, 2.25});
    d.SetSeries(1, 10, {0.0, 0.0});
    EXPECT_EQ(d.Compute(-10, 0, true), kQtyDelta);
    EXPECT_NEAR(d.Y()[0], 180.0, 1e-4);
    EXPECT_NEAR(d.Z()[0], 45.0, 1e-4);
    // And measured Psi/Delta come back as the permittivity.
    Derived p;
    p.SetSeries(0, 13, {45.0, 45.0});
    // Psi 45 and Delta 180 mean rp/rs = -1, where the usual inversion divides by 1 + rp/rs = 0.
    // The offset of 1e-7 keeps off that point. Since all substrates look alike there, no definite
    // permittivity can be expected, just a finite one.
    p.SetSeries(1, 14, {180.0 - 1e-7, 180.0 - 1e-7});
    EXPECT_EQ(p.Compute(-8, 0, true), kQtyEps1);
    EXPECT_TRUE(std::isfinite(p.Y()[0]));
}

TEST(DerivedData, AlphaOfASingleLayerByInversion) {
    Derived d({12000.0, 16000.0, 21000.0});
    d.layer->p.thickness = 500.0;
    d.SetSeries(0, 3, {0.3, 0.4, 0.5});
    d.display.shownMask = 1;
    EXPECT_EQ(d.Compute(kQtyAlpha, 0), kQtyAlpha);
    // The film with the found alpha absorbs what was measured.
    Arry found = TestArray(d.Y());
    Arry a;
    // The check runs forward through the model instead of comparing with a fixed alpha: the layer
    // is prepared first, then its absorptance is computed from the alpha just found and must match
    // the measured values.
    PrepareSingleLayer(d.eval, 0, nullptr);
    SingleLayerAbsorptance(d.eval, found, a);
    const std::vector<double> measured = {0.3, 0.4, 0.5};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a.Value1D(int32_t(i)), measured[i], 1e-9);
    // A series that cannot be inverted gives -1 without a message.
    d.SetSeries(0, 7, {1.0, 1.0, 1.0});
    EXPECT_EQ(d.Compute(kQtyAlpha, 0), -1);
    EXPECT_TRUE(d.host.errors.empty());
}

TEST(DisplayQuantities, SelectDisplayKeepsTheOldSelectorWhenNothingIsComputed) {
    Derived d;
    d.SetSeries(0, 7, {1.0, 2.0}); // intensity
    d.display.selector = 0;
    d.display.shownMask = 1;
    EXPECT_FALSE(SelectDisplay(d.eval, d.display, d.host, kQtyAlpha));
    EXPECT_EQ(d.display.selector, 0);
    // Bits are preset so that the exact comparison below also shows that the old ones were
    // cleared.
    d.display.stateBits = 0x00f1;
    EXPECT_TRUE(SelectDisplay(d.eval, d.display, d.host, kQtyIntensity));
    EXPECT_EQ(d.display.selector, kQtyIntensity);
    EXPECT_EQ(d.display.stateBits, 0x8000); // data current, model stale
    EXPECT_EQ(d.host.recomputes, 1);
    EXPECT_FALSE(d.display.plotCurrent);
    EXPECT_EQ(d.Y(), (std::vector<double>{1.0, 2.0}));
    // Eps1 of an intensity cannot be inverted: the note is shown, the old
    // selector stays.
    EXPECT_FALSE(SelectDisplay(d.eval, d.display, d.host, kQtyEps1));
    // The note count is a total: the alpha request that failed earlier left none, this one leaves
    // one.
    EXPECT_EQ(d.display.selector, kQtyIntensity);
    ASSERT_EQ(d.host.notes.size(), 1u);
    EXPECT_EQ(d.host.notes[0].substr(0, 9), "Achtung:|");
}

TEST(DisplayQuantities, ChoosingTheActiveSeriesModeAgainShowsBoth) {
    Derived d;
    d.SetSeries(0, 0, {0.6, 0.5});
    d.SetSeries(1, 0, {0.7, 0.4});
    d.eval.ambient[1] = 1.33;
    d.display.selector = 0;
    d.display.seriesMode = kSeriesBoth;
    SetSeriesMode(d.eval, d.display, d.host, kSeriesFirst);
    EXPECT_EQ(d.display.seriesMode, kSeriesFirst);
    EXPECT_EQ(d.display.shownMask, 1);
    // The same mode a second time works as a toggle back to both. The values in Z are checked too,
    // because the second series must also be computed, not merely marked as shown.
    SetSeriesMode(d.eval, d.display, d.host, kSeriesFirst);
    EXPECT_EQ(d.display.seriesMode, kSeriesBoth);
    EXPECT_EQ(d.display.shownMask, 3);
    EXPECT_EQ(d.Z(), (std::vector<double>{0.7, 0.4}));
}

} // namespace

namespace {

// Psi and Delta of an absorbing substrate (eps = 4 + i, N = n - ik) at 70 deg,
// from its Fresnel coefficients: Psi 10.8869 deg, Delta 23.0638 deg.
TEST(DerivedData, EllipsometricAnglesAndPermittivityAreEachOthersInverse) {
    const double phi = 70.0 * kDegToRad;
    // The square root of 4 + i is n + ik, about 2.015 + 0.248i. The formulas below use N = n - ik,
    // hence the conjugate; without it Delta would change its sign.
    const std::complex<double> N = std::conj(std::sqrt(std::complex<double>(4.0, 1.0)));
    const std::complex<double> ct = std::sqrt(1.0 - std::pow(std::sin(phi) / N, 2));
    const std::complex<double> rp = (N * std::cos(phi) - ct) / (N * std::cos(phi) + ct);
    // With these signs rp/rs is -1 at normal incidence, which agrees with the Delta of 180 deg
    // expected for the bare substrate above.
    const std::complex<double> rs = (std::cos(phi) - N * ct) / (std::cos(phi) + N * ct);
    const double psi = std::atan(std::abs(rp / rs)) / kDegToRad;
    const double delta = std::arg(rp / rs) / kDegToRad;

    Derived e;
    e.eval.angle = 70.0;
    e.SetSeries(0, 9, {4.0, 4.0});
    e.SetSeries(1, 10, {1.0, 1.0});
    // Delta lands in Y and Psi in Z, while the inverse below takes Psi as series 0 and Delta as
    // series 1.
    EXPECT_EQ(e.Compute(-10, 0, true), kQtyDelta);
    EXPECT_NEAR(e.Y()[0], delta, 1e-9);
    EXPECT_NEAR(e.Z()[0], psi, 1e-9);

    Derived p;
    p.eval.angle = 70.0;
    p.SetSeries(0, 13, {psi, psi});
    p.SetSeries(1, 14, {delta, delta});
    EXPECT_EQ(p.Compute(-8, 0, true), kQtyEps1);
    EXPECT_NEAR(p.Y()[1], 4.0, 1e-9);
    EXPECT_NEAR(p.Z()[1], 1.0, 1e-9);
    // Measured Psi/Delta shown as themselves: Delta in +-180 and cos Delta.
    EXPECT_EQ(p.Compute(-9, 0, true), kQtyCosDelta);
    // The cosine of 23.06 deg is about 0.920 and the tangent of 10.89 deg about 0.192.
    EXPECT_NEAR(p.Y()[0], std::cos(delta * kDegToRad), 1e-12);
    EXPECT_NEAR(p.Z()[0], std::tan(psi * kDegToRad), 1e-12);
}

} // namespace

namespace {

TEST(DisplayQuantities, SeriesThatCannotBeComputedIsDroppedWhenTheOtherWorks) {
    Derived d;
    d.SetSeries(0, 0, {0.6, 0.5});
    d.SetSeries(1, 1, {0.3, 0.2});
    // Old values are planted here so that the test can tell a cleared Z from one that was left
    // alone. The pair's absorptance is drawn once, on the first series, so the second has to be
    // dropped: the mask goes from 3 to 1.
    d.eval.derived.Z = TestArray({9.0, 9.0});
    d.display.selector = kQtyAbs;
    d.display.shownMask = 3;
    EXPECT_EQ(ComputeShownSeries(d.eval, d.display, d.host), 0);
    EXPECT_EQ(d.display.shownMask, 1);
    EXPECT_EQ(d.eval.derived.Z.NumDims(), 0);
    EXPECT_NEAR(d.Y()[1], 0.3, 1e-15);
}

TEST(DisplayQuantities, LayerModelModeSwitchesTheCurrentLayer) {
    Derived d;
    d.SetSeries(0, 0, {0.6, 0.5});
    d.display.computable = false;
    d.display.selector = kQtyEps2;
    // Switching the layer model on makes layer 0 current, marks the display computable again and
    // leaves one note. Switching it off returns to the single layer and adds no further note.
    SetLayerModelMode(d.eval, d.display, d.host, true, false);
    EXPECT_EQ(d.eval.layers.Current(), 0);
    EXPECT_TRUE(d.display.computable);
    ASSERT_EQ(d.host.notes.size(), 1u);
    EXPECT_NE(d.host.notes[0].find("Schichtbrechungsindex"), std::string::npos);
    SetLayerModelMode(d.eval, d.display, d.host, false, false);
    EXPECT_TRUE(d.eval.layers.IsSingleLayer());
    EXPECT_EQ(d.host.notes.size(), 1u);
}

} // namespace
