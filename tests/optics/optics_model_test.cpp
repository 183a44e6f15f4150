// Tests of the modelling driver against closed forms: the bare substrate's
// Fresnel transmission and reflection, the pseudo constants of a bare substrate,
// the combination of the polarisations and the per-point helpers.
#include "optics/optics_model.h"

#include "optics/optics_types.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kNs = 1.52;
// Transmission of a transparent plate in air with the reflections between its two faces summed as
// intensities. One face reflects R = (0.52 / 2.52)^2 = 0.0426, and (1 - R) / (1 + R) reduces to 2n
// / (n^2 + 1), about 0.9183. Nothing is absorbed, so the plate reflects 1 - kBareT, about 0.0817.
const double kBareT = 2 * kNs / (kNs * kNs + 1);

// A multilayer sample whose only layer has no thickness: the bare substrate.
OpticsSample BareSubstrate() {
    return OpticsSample({10000.0, 15000.0, 20000.0}, 2.0, 0.0, false);
}

TEST(OpticsModel, TransmissionAndExtinctionOfBareSubstrate) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 0, {0.9, 0.9, 0.9});
    // The difference is taken against the derived values, so they are set along with the series:
    // 0.9 - 0.9183 is about -0.0183.
    s.eval.derived.Y = TestArray({0.9, 0.9, 0.9});
    // Each bit of the mask switches on the model of one series: 1 is the first alone, 3 is both.
    s.eval.modelMask = 1;
    RecordingHost host;
    ASSERT_EQ(Model(s.eval, host, 0, true), 1);
    EXPECT_TRUE(AllNear(s.eval.model[0], kBareT, 1e-12));
    EXPECT_TRUE(AllNear(s.eval.difference[0], 0.9 - kBareT, 1e-12));

    ASSERT_EQ(Model(s.eval, host, kQtyExt, false), 1);
    // Extinction is the negative decadic logarithm of the transmission, here about 0.037.
    EXPECT_TRUE(AllNear(s.eval.model[0], -std::log10(kBareT), 1e-12));
    // Calling without the difference also empties the one left by the call before, so no stale
    // curve stays beside the new model.
    EXPECT_EQ(s.eval.difference[0].NumDims(), 0);
    EXPECT_TRUE(host.errors.empty());
}

TEST(OpticsModel, TransmissionAndReflectionOfOneSampleFromOneComputation) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 0, {0.9, 0.9, 0.9});
    s.SetSeries(1, 1, {0.1, 0.1, 0.1});
    s.eval.modelMask = 3;
    // Checked before modelling, so a wrong pairing of the two series shows up here and not as a
    // puzzling number later.
    ASSERT_EQ(s.eval.CombinationFlags(), 131);
    RecordingHost host;
    ASSERT_EQ(Model(s.eval, host, 0, false), 1);
    EXPECT_TRUE(AllNear(s.eval.model[0], kBareT, 1e-12));
    EXPECT_TRUE(AllNear(s.eval.model[1], 1 - kBareT, 1e-12));
    // R squared and ln((1 - R) / T) of the same sample.
    ASSERT_EQ(Model(s.eval, host, kQtyR2, false), 1);
    EXPECT_NEAR(TestValues(s.eval.model[0])[1], (1 - kBareT) * (1 - kBareT), 1e-12);
    ASSERT_EQ(Model(s.eval, host, kQtyLnRT, false), 1);
    // Without absorption 1 - R equals T, so the ratio is 1 and its logarithm 0.
    EXPECT_NEAR(TestValues(s.eval.model[0])[1], 0.0, 1e-12);
}

TEST(OpticsModel, MeasuredNKPairFillsBothModelsFromThePseudoConstants) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 11, {1.5, 1.5, 1.5});
    s.SetSeries(1, 12, {0.0, 0.0, 0.0});
    s.eval.modelMask = 3;
    ASSERT_EQ(s.eval.CombinationFlags(), 128);
    RecordingHost host;
    ASSERT_EQ(Model(s.eval, host, 0, false), 1);
    // The model comes from the sample, not from the measured 1.5: the pseudo constants of a bare
    // substrate are its own index 1.52 and k = 0.
    EXPECT_TRUE(AllNear(s.eval.model[0], kNs, 1e-9));
    EXPECT_TRUE(AllNear(s.eval.model[1], 0.0, 1e-9));
    // The same pair as epsilon: n^2 and 0.
    ASSERT_EQ(Model(s.eval, host, -8, false), 1);
    EXPECT_NEAR(TestValues(s.eval.model[0])[0], kNs * kNs, 1e-9);
    EXPECT_NEAR(TestValues(s.eval.model[1])[0], 0.0, 1e-9);
}

TEST(OpticsModel, LayerQuantityWithTwoUnpairedSeriesFillsOnlyTheFirst) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 0, {0.9, 0.9, 0.9});
    s.SetSeries(1, 0, {0.9, 0.9, 0.9});
    s.eval.ambient[1] = 1.33;
    s.eval.modelMask = 3;
    RecordingHost host;
    ASSERT_EQ(Model(s.eval, host, kQtyMeasuredIndex, false), 1);
    // The layer's index of 2.0, not the substrate's 1.52. It is passed through without any
    // calculation, hence the tolerance of zero.
    EXPECT_TRUE(AllNear(s.eval.model[0], 2.0, 0.0));
    // The second series has its mask bit set, but a layer quantity is filled into the first model
    // alone.
    EXPECT_EQ(s.eval.model[1].NumDims(), 0);
}

TEST(OpticsModel, DeltaIsWrappedOnlyForTheMeasuredRange) {
    OpticsSample s({10000.0, 14000.0, 18000.0, 22000.0}, 2.0, 150.0, false);
    s.eval.angle = 70.0;
    s.SetSeries(0, 13, {10, 10, 10, 10});
    s.SetSeries(1, 14, {10, 10, 10, 10});
    s.eval.modelMask = 3;
    RecordingHost host;
    ASSERT_EQ(Model(s.eval, host, -11, false), 1); // Delta in +-180, Psi
    // Copied out at once, because the next Model call overwrites the same model arrays.
    const std::vector<double> delta28 = TestValues(s.eval.model[0]);
    const std::vector<double> psi = TestValues(s.eval.model[1]);
    ASSERT_EQ(Model(s.eval, host, -10, false), 1); // Delta in 0..360, Psi
    const std::vector<double> delta23 = TestValues(s.eval.model[0]);
    ASSERT_EQ(delta28.size(), 4u);
    bool negative = false;
    for (size_t i = 0; i < delta28.size(); ++i) {
        EXPECT_GE(delta28[i], -180.0);
        EXPECT_LE(delta28[i], 180.0);
        EXPECT_GE(delta23[i], 0.0);
        // The two ranges describe the same angle: -30 corresponds to 330, while 30 stays 30.
        EXPECT_NEAR(delta23[i], delta28[i] < 0 ? delta28[i] + 360 : delta28[i], 1e-9);
        negative = negative || delta28[i] < 0;
        EXPECT_GT(psi[i], 0.0);
        EXPECT_LT(psi[i], 90.0);
    }
    // Guards the test itself: if no Delta were negative, the two ranges would agree everywhere and
    // the wrapping would go untested.
    EXPECT_TRUE(negative) << "the sample should give a negative Delta somewhere";
}

TEST(OpticsModel, ReflectancesAtNormalIncidenceAreEqual) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 13, {10, 10, 10});
    s.SetSeries(1, 14, {10, 10, 10});
    s.eval.modelMask = 3;
    RecordingHost host;
    // At normal incidence the two polarisations cannot be told apart, so both reflectances must
    // equal the plain 1 - kBareT.
    ASSERT_EQ(Model(s.eval, host, -6, false), 1);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(AllNear(s.eval.model[i], 1 - kBareT, 1e-12));
}

TEST(OpticsModel, UnsupportedQuantityIsReportedOnce) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 6, {1, 2, 3});
    s.eval.modelMask = 1;
    RecordingHost host;
    // An unsupported data form makes Model return 0, and the host must receive exactly one
    // message, not one per point or per series.
    EXPECT_EQ(Model(s.eval, host, 0, false), 0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Fehler bei der Modellierung!|Die Modellierung dieser Datenform ist "
                              "noch nicht implementiert!");
}

TEST(OpticsModel, SingleValueModelCoversTheDerivedAbscissa) {
    OpticsSample s({15000.0}, 2.0, 0.0, false);
    // The sample has one abscissa value but the derived data have three. The single model value is
    // repeated to that length so that a difference can be formed at each point; the last is 0.7 -
    // 0.9183, about -0.218.
    s.eval.derived.X = TestArray({1.0, 2.0, 3.0});
    s.eval.derived.Y = TestArray({0.9, 0.8, 0.7});
    s.SetSeries(0, 0, {0.9});
    s.eval.modelMask = 1;
    ASSERT_EQ(Model(s.eval, SilentOpticsHost(), 0, true), 1);
    EXPECT_EQ(s.eval.model[0].Length(), 3);
    EXPECT_TRUE(AllNear(s.eval.model[0], kBareT, 1e-12));
    EXPECT_NEAR(s.eval.difference[0].Value1D(2), 0.7 - kBareT, 1e-12);
}

TEST(OpticsModel, SeriesWithoutModelIsEmptied) {
    OpticsSample s = BareSubstrate();
    s.SetSeries(0, 0, {0.9, 0.9, 0.9});
    // A leftover model from an earlier run. With its mask bit off it must be emptied, and the call
    // still counts as a success.
    s.eval.model[0] = TestArray({1, 2, 3});
    s.eval.modelMask = 0;
    EXPECT_EQ(Model(s.eval, SilentOpticsHost(), 0, true), 1);
    EXPECT_EQ(s.eval.model[0].NumDims(), 0);
}

TEST(OpticsModel, CombineResultMeansPolarisations) {
    OpticsSample s = BareSubstrate();
    // For intensities result1 holds transmission and result2 reflection, with p at index 0 and the
    // other polarisation at index 1. The means are 0.5 and 0.25, and absorption is 1 - 0.5 - 0.25
    // = 0.25. For the optical constants the two slots of result1 are read as n and k instead, so
    // epsilon is 0.36 - 0.16 = 0.2 and 2 * 0.6 * 0.4 = 0.48. For kQtyLnRT the ratios are averaged,
    // (1.333 + 1.75) / 2, without a logarithm at this stage.
    s.eval.result1[0] = TestArray({0.6});
    s.eval.result1[1] = TestArray({0.4});
    s.eval.result2[0] = TestArray({0.2});
    s.eval.result2[1] = TestArray({0.3});
    struct Case {
        int32_t quantity;
        double expected;
    } cases[] = {
        {kQtyTrn, 0.5},
        {kQtyRfl, 0.25},
        {kQtyAbs, 0.25},
        {kQtyEps1, 0.36 - 0.16},
        {kQtyEps2, 2 * 0.6 * 0.4},
        {kQtyMeasuredIndex, 0.6},
        {kQtyK, 0.4},
        {kQtyLnRT, ((1 - 0.2) / 0.6 + (1 - 0.3) / 0.4) / 2},
    };
    for (const Case& c : cases) {
        Arry out;
        CombineResult(s.eval, out, c.quantity);
        EXPECT_NEAR(out.Value1D(0), c.expected, 1e-12) << "quantity " << c.quantity;
    }
    // At normal incidence the p value alone.
    s.eval.result1[1].Reset();
    // An empty second slot means there is no second polarisation. Averaging must then be left out,
    // which gives 1 - 0.6 - 0.2 = 0.2.
    s.eval.result2[1].Reset();
    Arry out;
    CombineResult(s.eval, out, kQtyAbs);
    EXPECT_NEAR(out.Value1D(0), 1 - 0.6 - 0.2, 1e-12);

    s.eval.result1[1] = TestArray({0.5});
    Arry a, b;
    // The first value of a Delta pair passes through unchanged, while the second is turned into
    // its cosine: 0.5 becomes about 0.8776.
    CombineResultPair(s.eval, a, b, kQtyDelta);
    EXPECT_DOUBLE_EQ(a.Value1D(0), 0.6);
    EXPECT_DOUBLE_EQ(b.Value1D(0), std::cos(0.5));
}

TEST(OpticsModel, HelpersUseWavenumberThicknessAndSubstrate) {
    OpticsSample s({1000.0, 2000.0}, 2.0, 100.0, true);
    // k is alpha divided by 4 pi times the wavenumber, so these inputs must give exactly 1 at both
    // points.
    Arry a = TestArray({kFourPi * 1000.0, kFourPi * 2000.0});
    AlphaToK(s.eval, a);
    EXPECT_EQ(TestValues(a), (std::vector<double>{1.0, 1.0}));

    EXPECT_EQ(ThicknessValues(s.eval, 2), (std::vector<double>{100.0, 100.0}));
    // The optional last argument is added to the layer's thickness.
    EXPECT_EQ(ThicknessValues(s.eval, 2, 5.0), (std::vector<double>{105.0, 105.0}));

    // A kinetic measurement grows the layer with the abscissa.
    s.eval.kind = kMeasureKinetic;
    // The thickness is scaled by abscissa times kineticScale: 100 * 1000 / 2000 = 50 at the first
    // point and 100 at the second.
    s.eval.kineticScale = 1.0 / 2000.0;
    EXPECT_EQ(ThicknessValues(s.eval, 2), (std::vector<double>{50.0, 100.0}));
    s.eval.kind = kMeasureSpectral;

    s.eval.substrateFromData = 1;
    s.eval.substrateN = TestArray({1.5, 1.6});
    s.eval.substrateK = TestArray({0.0, 0.1});
    EXPECT_EQ(SubstrateIndexValues(s.eval, 2), (std::vector<double>{1.5, 1.6}));
    EXPECT_EQ(SubstrateKValues(s.eval, 2), (std::vector<double>{0.0, 0.1}));

    Arry angles = TestArray({-10.0, 190.0, 90.0});
    // Subtracts 360 from values above 180, so 190 becomes -170 and -10 stays. The next call adds
    // 360 to negative values, which turns -170 back into 190 and -10 into 350.
    WrapAngleAbove180(angles);
    EXPECT_EQ(TestValues(angles), (std::vector<double>{-10.0, -170.0, 90.0}));
    WrapNegativeAngle(angles);
    EXPECT_EQ(TestValues(angles), (std::vector<double>{350.0, 190.0, 90.0}));

    Arry one = TestArray({7.0});
    // The value is repeated to the number of abscissa points of the sample, here two.
    SpreadSingleValue(s.eval, one);
    EXPECT_EQ(TestValues(one), (std::vector<double>{7.0, 7.0}));
}

} // namespace
