// Tests of the substrate model (the bare substrate's transmission and
// reflection against Fresnel's formulas with multiple reflections, its optical
// constants), the corrections of the measured series and their flags, and the
// warnings after the substrate was changed.
#include "optics/substrate_model.h"

#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Ascending abscissa in 1/cm of the samples below, about 0.99 to 1.98 eV. Loops over the results
// use its indices 0 to 2.
const std::vector<double> kWavenumbersSubstrateModel = {8000.0, 12000.0, 16000.0};

struct Substrate : OpticsSample {
    Substrate() : OpticsSample(kWavenumbersSubstrateModel, 2.0, 100.0, true) {}
    // A reference over 5000..20000 1/cm: n falling linearly, k constant.
    void UseReference(double k, double from = 5000.0, double to = 20000.0) {
        // UpdateSubstrateData comes last because it derives substrateN and substrateTransmittance
        // at the sample's wavenumbers from these arrays. A test that needs another substrate
        // thickness for the transmittance sets it before this call.
        eval.substrateFromData = 1;
        eval.reference.X = TestArray({from, to});
        eval.reference.Y = TestArray({1.6, 1.45});
        eval.reference.Z = TestArray({k, k});
        UpdateSubstrateData(eval);
    }
    // Matches UseReference with its default range only: 1.57 at 8000, 1.53 at 12000 and 1.49 at
    // 16000 1/cm.
    double ReferenceN(double nu) const { return 1.6 - 0.15 * (nu - 5000.0) / 15000.0; }
};

// The slab's face reflectance and internal transmittance give, with every
// reflection inside summed incoherently, T = (1-R)^2 x / (1 - R^2 x^2) and
// R_total = R (1 + T x).
double SlabT(double r, double x) {
    // For a clear slab x is 1 and this shrinks to (1 - r) / (1 + r). Index 1.52 in air gives r =
    // 0.0426 and T = 0.9183.
    return (1 - r) * (1 - r) * x / (1 - r * r * x * x);
}

// The bare substrate's transmission, reflection and absorptance as the model
// shows them for series 0.
struct Bare {
    Arry t, r, a;
};
// Asks for the three quantities one after the other and checks that the host received no error.
// The checks are EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
Bare BareSubstrate(Substrate& s) {
    RecordingHost host;
    Bare b;
    EXPECT_TRUE(SubstrateModelValues(s.eval, host, kQtyTrn, 0, b.t));
    EXPECT_TRUE(SubstrateModelValues(s.eval, host, kQtyRfl, 0, b.r));
    EXPECT_TRUE(SubstrateModelValues(s.eval, host, kQtyAbs, 0, b.a));
    EXPECT_TRUE(host.errors.empty());
    return b;
}

TEST(Substrate, ConstantIndexFromFresnelWithMultipleReflections) {
    for (const double na : {1.0, 1.33}) {
        Substrate s;
        s.eval.substrateIndex = 1.52;
        s.eval.ambient[0] = na;
        // Both faces border on the same ambient, so one r serves for both. In 1.33 it falls to
        // (0.19 / 2.85)^2 = 0.0044.
        const double r = std::pow((1.52 - na) / (1.52 + na), 2);
        const Bare b = BareSubstrate(s);
        EXPECT_TRUE(AllNear(b.t, SlabT(r, 1.0), 1e-14)) << na;
        EXPECT_TRUE(AllNear(b.r, r * (1 + SlabT(r, 1.0)), 1e-14)) << na;
        // The zero tolerance demands an absorptance of exactly 0, not the rounding remainder of 1
        // - R - T.
        EXPECT_TRUE(AllNear(b.a, 0.0, 0.0)) << na;
    }
}

TEST(Substrate, AbsorbingReferenceFromFresnelWithMultipleReflections) {
    Substrate s;
    const double k = 2e-6;
    // Has to be set before UseReference, which computes the transmittance from it.
    s.eval.substrateThickness = 2.0; // mm
    s.UseReference(k);
    const Bare b = BareSubstrate(s);
    for (size_t i = 0; i < kWavenumbersSubstrateModel.size(); ++i) {
        const double n = s.ReferenceN(kWavenumbersSubstrateModel[i]);
        // 2 mm are 0.2 cm, which makes the exponent dimensionless with nu in 1/cm. At 16000 1/cm
        // it is 0.0804 and x is 0.923.
        const double x = std::exp(-kFourPi * k * kWavenumbersSubstrateModel[i] * 0.2);
        EXPECT_NEAR(s.eval.substrateN.Value1D(int32_t(i)), n, 1e-12);
        EXPECT_NEAR(s.eval.substrateTransmittance.Value1D(int32_t(i)), x, 1e-14);
        // k is left out of the face reflectance: its square, 4e-12, lies far below the tolerance
        // of 1e-9.
        const double r = std::pow((n - 1) / (n + 1), 2);
        const double t = SlabT(r, x);
        EXPECT_NEAR(b.t.Value1D(int32_t(i)), t, 1e-9) << i;
        EXPECT_NEAR(b.r.Value1D(int32_t(i)), r * (1 + t * x), 1e-9) << i;
        EXPECT_NEAR(b.a.Value1D(int32_t(i)), 1 - t - r * (1 + t * x), 1e-9) << i;
    }
}

TEST(Substrate, ReferenceOutsideItsRangeIsExtrapolated) {
    Substrate s;
    s.UseReference(0.0, 10000.0, 13000.0);
    // The two end points set the slope for the extrapolation, -5e-5 per 1/cm. This gives 1.7 at
    // 8000 and 1.3 at 16000, on either side of the reference range.
    const double slope = -0.15 / 3000.0;
    EXPECT_NEAR(s.eval.substrateN.Value1D(0), 1.6 + slope * (8000.0 - 10000.0), 1e-12);
    EXPECT_NEAR(s.eval.substrateN.Value1D(2), 1.6 + slope * (16000.0 - 10000.0), 1e-12);
}

TEST(Substrate, OpticalConstantsInTheDisplayQuantities) {
    Substrate s;
    const double k = 1e-3;
    s.UseReference(k);
    // Pairs each display quantity with its formula in n, k and nu. The lambdas capture nothing and
    // so convert to plain function pointers. The product nu * 1.23981e-4 is the photon energy in
    // eV.
    struct Case {
        int32_t quantity;
        double (*expected)(double n, double k, double nu);
    } cases[] = {
        {kQtyK, [](double, double k, double) { return k; }},
        {kQtyAlpha, [](double, double k, double nu) { return kFourPi * k * nu; }},
        {kQtyEps1, [](double n, double k, double) { return n * n - k * k; }},
        {kQtyEps2, [](double n, double k, double) { return 2 * n * k; }},
        {kQtyAlphaE2, [](double, double k,
                         double nu) { return std::pow(kFourPi * k * nu * nu * 1.23981e-4, 2); }},
        {kQtyInvAlphaNE, [](double n, double k,
                            double nu) { return 1 / (kFourPi * k * nu * nu * 1.23981e-4 * n); }},
    };
    for (const Case& c : cases) {
        Arry out;
        SubstrateConstants(s.eval, out, c.quantity);
        for (size_t i = 0; i < kWavenumbersSubstrateModel.size(); ++i) {
            const double nu = kWavenumbersSubstrateModel[i];
            const double e = c.expected(s.ReferenceN(nu), k, nu);
            // The tolerance is relative because the quantities differ by orders of magnitude, k
            // being 1e-3 and alpha about 151 at 12000 1/cm.
            EXPECT_NEAR(out.Value1D(int32_t(i)), e, 1e-9 * std::fabs(e)) << c.quantity;
        }
    }
}

TEST(Substrate, ModelValuesAndTheirErrors) {
    Substrate s;
    RecordingHost host;
    Arry out;
    // A constant index means alpha 0, which has no logarithm. The phase is refused for a different
    // reason, and the host records each message as title, bar and text in order of the calls.
    EXPECT_FALSE(SubstrateModelValues(s.eval, host, kQtyLogAlpha, 0, out));
    EXPECT_FALSE(SubstrateModelValues(s.eval, host, kQtyPhase, 0, out));
    EXPECT_EQ(host.errors,
              (std::vector<std::string>{
                  "Fehler bei der Substrat-Modellierung!|log (0)!",
                  "Fehler bei der Substrat-Modellierung!|Die Modellierung dieser Datenform ist "
                  "für Substrate noch nicht implementiert!"}));
    ASSERT_TRUE(SubstrateModelValues(s.eval, host, kQtyAlpha, 0, out));
    EXPECT_TRUE(AllNear(out, 0.0, 0.0));
    ASSERT_TRUE(SubstrateModelValues(s.eval, host, kQtyExt, 0, out));
    // The clear slab in air written with n alone: T = 2n / (n^2 + 1) = 0.9183 and R = (n - 1)^2 /
    // (n^2 + 1) = 0.0817.
    const double t = 2 * 1.52 / (1.52 * 1.52 + 1);
    EXPECT_TRUE(AllNear(out, -std::log10(t), 1e-14));
    ASSERT_TRUE(SubstrateModelValues(s.eval, host, kQtyLnRT, 0, out));
    // Without absorption 1 - R equals T, so the logarithm is 0 apart from rounding.
    EXPECT_TRUE(AllNear(out, std::log((1 - std::pow(0.52, 2) / (1.52 * 1.52 + 1)) / t), 1e-14));
    ASSERT_TRUE(SubstrateModelValues(s.eval, host, kQtyAbs, 0, out));
    EXPECT_TRUE(AllNear(out, 0.0, 0.0));
    // Selector 0: the quantity the series is measured in (here reflection).
    s.SetSeries(0, 1, {0.1, 0.1, 0.1});
    ASSERT_TRUE(SubstrateModelValues(s.eval, host, 0, 0, out));
    EXPECT_TRUE(AllNear(out, std::pow(0.52, 2) / (1.52 * 1.52 + 1), 1e-14));
}

TEST(Substrate, ReflectionCorrectionIsUndoneAndUsesAirWithAConstantIndex) {
    Substrate s;
    // An ambient other than air is set on purpose: the factor expected below is still that of the
    // slab in air, 0.9183, so 0.5 becomes 0.459.
    s.eval.ambient[0] = 1.33;
    const std::vector<double> data = {0.5, 0.6, 0.7};
    s.SetSeries(0, 0, data);
    RecordingHost host;
    ASSERT_TRUE(CorrectSubstrateReflection(s.eval, host, 0, true));
    const double f = 2 * 1.52 / (1.52 * 1.52 + 1);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(s.eval.data.Y.Value1D(int32_t(i)), data[i] * f, 1e-15);
    EXPECT_EQ(s.eval.referenceState[0], kReflectionCorrectionApplied);
    // Undoing divides by the same factor and clears the flag, leaving the series as it was up to
    // rounding.
    ASSERT_TRUE(CorrectSubstrateReflection(s.eval, host, 0, false));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(s.eval.data.Y.Value1D(int32_t(i)), data[i], 1e-15);
    EXPECT_EQ(s.eval.referenceState[0], 0);
}

TEST(Substrate, AbsorptionRemoval) {
    Substrate s;
    const std::vector<double> data = {0.5, 0.6, 0.7};
    s.SetSeries(0, 0, data);
    RecordingHost host;
    // A constant index changes nothing but the flag.
    ASSERT_TRUE(RemoveSubstrateAbsorption(s.eval, host, 0, true));
    EXPECT_EQ(TestValues(s.eval.data.Y), data);
    EXPECT_EQ(s.eval.referenceState[0], kAbsorptionRemovalApplied);
    // Clears the flag before the substrate changes, so that the next removal starts from an
    // uncorrected series.
    ASSERT_TRUE(RemoveSubstrateAbsorption(s.eval, host, 0, false));
    // With an absorbing reference the series becomes that of a clear substrate.
    const double k = 5e-6;
    s.UseReference(k);
    ASSERT_TRUE(RemoveSubstrateAbsorption(s.eval, host, 0, true));
    for (size_t i = 0; i < 3; ++i) {
        const double n = s.ReferenceN(kWavenumbersSubstrateModel[i]);
        const double r = std::pow((n - 1) / (n + 1), 2);
        const double x = s.eval.substrateTransmittance.Value1D(int32_t(i));
        // Makes sure the reference does absorb; with x = 1 the expected factor would be 1 and the
        // check below would pass without any correction.
        EXPECT_LT(x, 1.0);
        // Dividing by the transmission of the absorbing slab and multiplying by that of the clear
        // one raises the series, since x is below 1.
        EXPECT_NEAR(s.eval.data.Y.Value1D(int32_t(i)), data[i] / SlabT(r, x) * SlabT(r, 1.0), 1e-9);
    }
    ASSERT_TRUE(RemoveSubstrateAbsorption(s.eval, host, 0, false));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(s.eval.data.Y.Value1D(int32_t(i)), data[i], 1e-15);
    EXPECT_TRUE(host.errors.empty());
}

TEST(Substrate, SeriesOfOtherCategoriesAreNeverCorrected) {
    Substrate s;
    // A type the corrections do not apply to counts as success, not as an error: the calls return
    // true, but neither the values nor the flags change.
    s.SetSeries(0, 7, {0.5, 0.6, 0.7}); // Intensität
    RecordingHost host;
    EXPECT_TRUE(CorrectSubstrateReflection(s.eval, host, 0, true));
    EXPECT_TRUE(RemoveSubstrateAbsorption(s.eval, host, 0, true));
    EXPECT_EQ(TestValues(s.eval.data.Y), (std::vector<double>{0.5, 0.6, 0.7}));
    EXPECT_EQ(s.eval.referenceState[0], 0);
}

TEST(Substrate, FailedCorrectionLeavesSeriesAndFlags) {
    Substrate s;
    s.SetSeries(0, 0, {0.5, 0.6}); // one point short of the abscissa
    RecordingHost host;
    // Data and flag have to stay in step. A flag set after a failure would make a later undo
    // divide out a factor that was never applied.
    EXPECT_FALSE(CorrectSubstrateReflection(s.eval, host, 0, true));
    ASSERT_EQ(host.errors.size(), 1u);
    // rfind with start position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(host.errors[0].rfind("Fehler bei Berechnung der Substratkorrektur|", 0), 0u);
    EXPECT_EQ(TestValues(s.eval.data.Y), (std::vector<double>{0.5, 0.6}));
    EXPECT_EQ(s.eval.referenceState[0], 0);
}

TEST(Substrate, CorrectionStateAndSource) {
    Substrate s;
    // Chosen and applied are separate bits. CorrectionState reports 1 while the removal is chosen
    // but still to be done, and 0 once it is applied.
    EXPECT_EQ(SetCorrectionFlag(s.eval, 1, kAbsorptionRemovalChosen, true), 0);
    EXPECT_EQ(CorrectionState(s.eval, 1), 1);
    SetCorrectionFlag(s.eval, 1, kAbsorptionRemovalApplied, true);
    EXPECT_EQ(CorrectionState(s.eval, 1), 0);
    // Without this the state would be 0 because of the applied bit, and the next check would not
    // show that changing the source drops the choice.
    SetCorrectionFlag(s.eval, 1, kAbsorptionRemovalApplied, false);
    SetSubstrateSource(s.eval, 0);
    EXPECT_EQ(CorrectionState(s.eval, 1), 0);
    EXPECT_EQ(s.eval.referenceState[1], 0);
}

TEST(Substrate, CheckAsksAboutAbsorptionAndWarnsAboutTheRange) {
    Substrate s;
    s.SetSeries(0, 0, {0.5, 0.6, 0.7});
    // Covering reference, thickness 1 mm, no absorption: nothing to say.
    s.UseReference(0.0);
    RecordingHost quiet;
    CheckSubstrateData(s.eval, quiet);
    EXPECT_TRUE(quiet.questions.empty());
    EXPECT_TRUE(quiet.notes.empty());

    // The reference now starts at 10000 1/cm while the data start at 8000, and k above 0 brings up
    // the question about absorption.
    s.UseReference(1e-6, 10000.0, 20000.0);
    s.eval.substrateThickness = 0.0;
    RecordingHost host;
    // The recorded reply to the question. Agreeing marks the removal as chosen, so the state
    // becomes 1; it is not yet applied.
    host.answer = true;
    CheckSubstrateData(s.eval, host);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].rfind("Substratkorrektur|Die Substratabsorption wird", 0), 0u);
    EXPECT_EQ(CorrectionState(s.eval, 0), 1);
    // Range and zero thickness are reported together in one note. The limits are in eV with two
    // significant digits: 10000 to 20000 1/cm gives 1.2 to 2.5, and the data's upper end of 1.98
    // appears as 2.
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0],
              "Substratdaten - Achtung:|Der Bereich, für den Substratreferenzdaten vorliegen "
              "(1.2 .. 2.5 eV),\ndeckt den Datenbereich (0.99 .. 2 eV) nicht vollständig ab!\n"
              "Für den nicht abgedeckten Spektralbereich werden die vorliegenden Daten "
              "extrapoliert.\n\nWarnung:\nDie Substratdicke wurde mit 0 angegeben - dies kann zu "
              "unerwünschten Effekten führen!");
}

} // namespace
