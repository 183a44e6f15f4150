// Tests of taking measurements into an evaluation: units, measured quantities,
// pairs, the proposed substrate, the section's smoothing width, renormalising,
// swapping and resampling.
#include "optics/measurement_handling.h"

#include "optics/dat_ldr.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Stands in for the window: questions and warnings are collected as "title|text" strings and
// answered from a prepared list, so a test can check both the dialogue and the numbers that result
// from it.
struct NumberHost : RecordingHost {
    std::vector<std::string> prompts;
    std::vector<double> presets;
    std::vector<double> answers; // taken in order; none left: cancelled
    size_t next = 0;
    std::vector<std::string> warnings;
    void Warning(const char* title, const char* text) override {
        warnings.push_back(std::string(title) + "|" + text);
    }
    bool AskNumber(const char* title, const char* prompt, double& value, double, double) override {
        prompts.push_back(std::string(title) + "|" + prompt);
        // The proposal is recorded before it is overwritten, because value carries both the preset
        // and the answer. When the answers run out, value keeps the preset and false reports the
        // cancel. The two limits are ignored, so an answer outside them passes through unchecked.
        presets.push_back(value);
        if (next >= answers.size()) return false;
        value = answers[next++];
        return true;
    }
};

// A raw record over x in `unit` with one or two series.
void FillMeasurementHandling(DatLdr& r, int32_t unit, const std::vector<double>& x, int32_t type1,
                             const std::vector<double>& y, int32_t type2 = -1,
                             const std::vector<double>& z = {}) {
    r.X = TestArray(x);
    r.Y = TestArray(y);
    // An empty z leaves Z unconstructed, which goes with the type -1 for a record that has a
    // single series.
    if (!z.empty()) r.Z = TestArray(z);
    r.unitCode = unit;
    r.takeOverMode = 2;
    r.dataType[0] = type1;
    r.dataType[1] = type2;
}

// Lengths are inverted and energies multiplied: 1e7 / 500 nm and 1e8 / 5000 angstrom both give
// 20000, and 1e4 / 2 micrometres gives 5000. kUnitEv2 takes the root first, so 4.0 counts as 2 eV.
// Wavenumbers and kinetic abscissas pass through unchanged with kind 0.
TEST(MeasurementHandling, AbscissaUnitsBecomeWavenumbers) {
    struct Case {
        int32_t unit;
        double x;
        double expected;
        int32_t kind;
    } cases[] = {
        {kUnitNm, 500, 20000, 78},
        {kUnitMicrometre, 2, 5000, 78},
        {kUnitAngstrom, 5000, 20000, 78},
        {kUnitEv, 1.0, 8065.752010388688, 101},
        {kUnitEv2, 4.0, 2 * 8065.752010388688, 101},
        {kUnitWavenumber, 1234, 1234, 0},
        {kUnitKinetic, 17, 17, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ToWavenumber(c.x, c.unit), c.expected) << c.unit;
        EXPECT_EQ(AbscissaKindOfUnit(c.unit), c.kind) << c.unit;
    }
}

TEST(MeasurementHandling, MeasuredQuantitiesTakeTheirStoredForm) {
    NumberHost host;
    // Both logarithmic quantities are stored as powers of ten but differ in sign: an extinction of
    // 2 becomes 10^-2 = 0.01, while a logarithm of -1 becomes 10^-1 = 0.1.
    Arry ext = TestArray({1.0, 2.0});
    ConvertSeriesValues(ext, kTypeExtinction, host);
    EXPECT_EQ(TestValues(ext), (std::vector<double>{0.1, 0.01}));
    Arry logA = TestArray({-1.0});
    ConvertSeriesValues(logA, kTypeLogAbsorption, host);
    EXPECT_DOUBLE_EQ(logA.Value1D(0), 0.1);
    // R² with a minimum of 0 is taken as it is.
    Arry r2 = TestArray({0.0, 0.25});
    ConvertSeriesValues(r2, kTypeR2, host);
    EXPECT_EQ(TestValues(r2), (std::vector<double>{0.0, 0.5}));
    EXPECT_TRUE(host.warnings.empty());
    // A negative value replaces every value <= 0 before the root, with a warning.
    Arry neg = TestArray({-0.5, 0.0, 0.81});
    // Both -0.5 and 0.0 end at 1e-6, the root of 1e-12, while 0.81 becomes 0.9 as usual. The zero
    // is replaced only because a negative value is present; in the series above it stayed 0.
    ConvertSeriesValues(neg, kTypeR2, host);
    EXPECT_DOUBLE_EQ(neg.Value1D(0), 1e-6);
    EXPECT_DOUBLE_EQ(neg.Value1D(1), 1e-6);
    EXPECT_DOUBLE_EQ(neg.Value1D(2), 0.9);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], std::string(kR2LoadTitle) + "|" + kR2ReplacedText);
}

TEST(MeasurementHandling, InfraredMeasurementsProposeSilicon) {
    // With a first argument of 0 the third one decides, and 8000 itself still counts as infrared.
    // With 1 or 2 the second one decides: 0.991848 eV times 8065.752 is about 8000 1/cm, so it is
    // the same border in energy. A second argument of 0 does not count as infrared.
    EXPECT_DOUBLE_EQ(ProposedSubstrateIndex(0, 0, 8000), 3.41);
    EXPECT_DOUBLE_EQ(ProposedSubstrateIndex(0, 0, 8000.5), 1.52);
    EXPECT_DOUBLE_EQ(ProposedSubstrateIndex(1, 0.5, 1), 3.41);
    EXPECT_DOUBLE_EQ(ProposedSubstrateIndex(2, 0.991848, 1), 3.41);
    EXPECT_DOUBLE_EQ(ProposedSubstrateIndex(1, 1.2, 1), 1.52);
    EXPECT_DOUBLE_EQ(ProposedSubstrateIndex(1, 0, 1), 1.52);
}

TEST(MeasurementHandling, FilterWidths) {
    EXPECT_EQ(InitialFilterWidth(1000, true), 7);
    EXPECT_EQ(InitialFilterWidth(1000, false), 62);
    EXPECT_EQ(InitialFilterWidth(200, true), 3);
    // Three is the smallest width, even when the measurement has only two points.
    EXPECT_EQ(InitialFilterWidth(2, false), 3);
    // The width shrinks with the share of points in the section: 50 * 200 / 1000 = 10. The other
    // cases pin the limits: 50 * 20 / 1000 = 1 is raised to 3, a result above the section's count
    // is cut to that count, and a total of 0 must not be divided by.
    EXPECT_EQ(ScaledFilterWidth(50, 200, 1000), 10);
    EXPECT_EQ(ScaledFilterWidth(50, 20, 1000), 3);
    EXPECT_EQ(ScaledFilterWidth(50, 40, 40), 40);
    EXPECT_EQ(ScaledFilterWidth(50, 10, 0), 10);
}

TEST(MeasurementHandling, ANanometreTransmissionFileIsTaken) {
    OpticsEvaluation eval;
    MeasurementState state;
    NumberHost host;
    DatLdr r("/daten/glas.dat");
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(400 + i * 0.5);
        y.push_back(0.9);
    }
    FillMeasurementHandling(r, kUnitNm, x, kTypeTransmission, y);
    // Taking converts the abscissa and sets up the state in one call: 400 nm becomes 1e7 / 400 =
    // 25000, the section covers all points, and the caption joins the quantity with the file name
    // without its folder.
    ASSERT_TRUE(TakeMeasurement(eval, state, r, host)) << r.message.Text();
    EXPECT_EQ(eval.SeriesCount(), 1);
    EXPECT_DOUBLE_EQ(eval.data.X.Value1D(0), 25000);
    EXPECT_EQ(state.section.count, 1000u);
    EXPECT_EQ(state.filterWidth, 7);
    EXPECT_EQ(state.abscissaKind, 78);
    EXPECT_EQ(eval.modelMask, 1);
    // The abscissa ends at 899.5 nm, about 11117 1/cm, which is above the infrared border of 8000,
    // so 1.52 is proposed and not 3.41.
    EXPECT_DOUBLE_EQ(eval.substrateIndex, 1.52);
    EXPECT_EQ(state.caption[0], "Transmission glas.dat");
    // A section of 200 points scales the width 50 to 10.
    state.filterWidth = 50;
    // The section starts at index 100, which is 400 + 100 * 0.5 = 450 nm. Its 200 points are set
    // against the 1000 points shown before, so the width must be scaled before the old section is
    // forgotten.
    ApplySection(eval, state, MeasurementSection{100, 200, 1});
    EXPECT_EQ(state.filterWidth, 10);
    EXPECT_EQ(eval.data.Y.Count(), 200);
    EXPECT_DOUBLE_EQ(eval.data.X.Value1D(0), 1e7 / 450);
}

TEST(MeasurementHandling, PairsAreCompletedOrRefused) {
    NumberHost host;
    {
        OpticsEvaluation eval;
        MeasurementState state;
        DatLdr r;
        FillMeasurementHandling(r, kUnitEv, {1, 2, 3}, kTypeN, {2.0, 2.1, 2.2});
        ASSERT_TRUE(TakeMeasurement(eval, state, r, host));
        // n alone is a valid measurement: k is added as a second series of zeros with the length
        // of n.
        EXPECT_EQ(eval.SeriesCount(), 2);
        EXPECT_EQ(eval.data.dataType2, kTypeK);
        EXPECT_EQ(TestValues(eval.data.Z), (std::vector<double>{0, 0, 0}));
    }
    {
        OpticsEvaluation eval;
        MeasurementState state;
        DatLdr r;
        FillMeasurementHandling(r, kUnitEv, {1, 2, 3}, kTypeK, {0.1, 0.1, 0.1});
        // k alone has no such completion. The reason goes into the loader's message, not to the
        // host, and the evaluation stays without a series.
        EXPECT_FALSE(TakeMeasurement(eval, state, r, host));
        EXPECT_STREQ(r.message.Text(), kPairsOnlyText);
        EXPECT_EQ(eval.SeriesCount(), 0);
    }
    {
        // k first and n second: n becomes series 1.
        OpticsEvaluation eval;
        MeasurementState state;
        DatLdr r;
        FillMeasurementHandling(r, kUnitEv, {1, 2}, kTypeK, {0.1, 0.2}, kTypeN, {2.0, 2.5});
        ASSERT_TRUE(TakeMeasurement(eval, state, r, host));
        EXPECT_EQ(eval.dataType, kTypeN);
        EXPECT_EQ(TestValues(eval.data.Y), (std::vector<double>{2.0, 2.5}));
    }
}

TEST(MeasurementHandling, NonPositiveTransmissionIsReplacedWhenAsked) {
    OpticsEvaluation eval;
    MeasurementState state;
    NumberHost host;
    host.answers = {0.001};
    DatLdr r;
    FillMeasurementHandling(r, kUnitWavenumber, {1000, 2000, 3000}, kTypeTransmission,
                            {0.5, -0.2, 0.0});
    // One answer serves the whole series: -0.2 and 0.0 are both replaced by 0.001 after a single
    // question. The preset of 0.5 comes from the series itself, where it is the only positive
    // value.
    ASSERT_TRUE(TakeMeasurement(eval, state, r, host));
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0],
              "Transmissionwerte kleiner/gleich 0 gefunden!|Werte ersetzen durch:");
    EXPECT_DOUBLE_EQ(host.presets[0], 0.5);
    EXPECT_EQ(TestValues(eval.data.Y), (std::vector<double>{0.5, 0.001, 0.001}));
}

TEST(MeasurementHandling, ASecondSeriesIsInterpolatedOntoTheAbscissa) {
    OpticsEvaluation eval;
    MeasurementState state;
    NumberHost host;
    DatLdr first;
    FillMeasurementHandling(first, kUnitWavenumber, {1000, 2000, 3000}, kTypeTransmission,
                            {0.5, 0.6, 0.7});
    ASSERT_TRUE(TakeMeasurement(eval, state, first, host));
    DatLdr second;
    FillMeasurementHandling(second, kUnitWavenumber, {3000, 1000}, kTypeReflection, {0.3, 0.1});
    // Load mode 2 adds the record as the second series instead of replacing the measurement.
    second.loadMode = 2;
    // The second file runs downwards and has only two points, so its order must be handled before
    // interpolating. At 2000, halfway between 0.1 and 0.3, the result is 0.2.
    ASSERT_TRUE(TakeMeasurement(eval, state, second, host));
    EXPECT_EQ(eval.data.dataType2, kTypeReflection);
    EXPECT_EQ(TestValues(eval.data.Z), (std::vector<double>{0.1, 0.2, 0.3}));
    // A kinetic second series does not mix with a spectral measurement.
    DatLdr kinetic;
    FillMeasurementHandling(kinetic, kUnitKinetic, {1, 2}, kTypeReflection, {0.3, 0.1});
    kinetic.loadMode = 2;
    EXPECT_FALSE(TakeMeasurement(eval, state, kinetic, host));
    EXPECT_STREQ(kinetic.message.Text(), kMixedKindsText);
}

TEST(MeasurementHandling, RenormalisingAsksPerSeriesWithAMaximum) {
    NumberHost host;
    OpticsSample s({1000, 2000, 3000}, 2.0, 100, true);
    MeasurementState state;
    s.SetSeries(0, kTypeTransmission, {0, 0, 0});
    // With nothing to scale the result is -1, and the user gets an error without a title instead
    // of a question. A factor of answer / 0 is thereby avoided.
    EXPECT_EQ(Renormalise(s.eval, state, host), -1);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], std::string("|") + kZeroMaximumText);
    EXPECT_TRUE(host.prompts.empty());

    host.errors.clear();
    s.SetSeries(1, kTypeExtinction, {0.2, 0.5, 0.4});
    state.section = FullSection(s.eval);
    host.answers = {1.0};
    // Series 1 is still all zero and is passed over silently, since series 2 can be scaled. Its
    // factor is 1.0 / 0.5 = 2, which turns 0.2 into 0.4 and 0.4 into 0.8.
    EXPECT_EQ(Renormalise(s.eval, state, host), 1);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0], "Messung renormieren|Transmission skalieren auf den Maximalwert:");
    EXPECT_DOUBLE_EQ(host.presets[0], 0.5);
    EXPECT_EQ(TestValues(s.eval.data.Z), (std::vector<double>{0.4, 1.0, 0.8}));
    EXPECT_TRUE(host.errors.empty());
}

TEST(MeasurementHandling, RenormalisingScalesOutsideTheSectionToo) {
    NumberHost host;
    OpticsSample s({1000, 2000, 3000, 4000}, 2.0, 100, true);
    MeasurementState state;
    s.SetSeries(0, kTypeTransmission, {0.8, 0.4, 0.2, 0.1});
    ApplySection(s.eval, state, MeasurementSection{1, 2, 1});
    host.answers = {0.8};
    // The preset is the maximum inside the section, 0.4, not the 0.8 in front of it. The factor
    // 0.8 / 0.4 = 2 must also reach the hidden points, or widening the section later would show
    // two different scales side by side.
    EXPECT_EQ(Renormalise(s.eval, state, host), 1);
    EXPECT_DOUBLE_EQ(host.presets[0], 0.4);
    EXPECT_EQ(TestValues(s.eval.data.Y), (std::vector<double>{0.8, 0.4}));
    ApplySection(s.eval, state, FullSection(s.eval));
    EXPECT_EQ(TestValues(s.eval.data.Y), (std::vector<double>{1.6, 0.8, 0.4, 0.2}));
}

TEST(MeasurementHandling, SwappingExchangesEverythingOfTheSeries) {
    OpticsSample s({1000, 2000}, 2.0, 100, true);
    MeasurementState state;
    s.SetSeries(0, kTypeTransmission, {0.5, 0.6});
    // With only one series there is nothing to exchange, and the call reports that with false.
    EXPECT_FALSE(SwapSeries(s.eval, state));
    s.SetSeries(1, kTypeReflection, {0.1, 0.2});
    s.eval.ambient[1] = 1.33;
    state.caption[0] = "T";
    state.caption[1] = "R";
    // The values, type, ambient index and caption belong together. If one of them stayed behind, a
    // series would be evaluated or labelled with the data of the other.
    ASSERT_TRUE(SwapSeries(s.eval, state));
    EXPECT_EQ(s.eval.dataType, kTypeReflection);
    EXPECT_EQ(s.eval.data.dataType2, kTypeTransmission);
    EXPECT_EQ(TestValues(s.eval.data.Y), (std::vector<double>{0.1, 0.2}));
    EXPECT_DOUBLE_EQ(s.eval.ambient[0], 1.33);
    EXPECT_EQ(state.caption[0], "R");
}

TEST(MeasurementHandling, ResamplingMakesTheAbscissaEquidistant) {
    OpticsSample s({1000, 1500, 3000}, 2.0, 100, true);
    MeasurementState state;
    s.SetSeries(0, kTypeTransmission, {0.1, 0.2, 0.5});
    state.section = FullSection(s.eval);
    state.resampling = -1;
    // The ends and the number of points stay, and the inner points move to equal steps. At 2000
    // the value lies a third of the way from 1500 to 3000: 0.2 + 0.3 / 3 = 0.3. The pending mark
    // of -1 in resampling is reset to 0.
    ResampleEquidistant(s.eval, state, false);
    EXPECT_EQ(TestValues(s.eval.data.X), (std::vector<double>{1000, 2000, 3000}));
    EXPECT_NEAR(s.eval.data.Y.Value1D(1), 0.3, 1e-12);
    EXPECT_EQ(state.resampling, 0);
    EXPECT_EQ(state.section.count, 3u);
}

} // namespace
