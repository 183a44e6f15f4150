// Tests of the reference data computed from the evaluation and of the list of
// reference records in a container.
#include "optics/reference_data.h"

#include "datafiles/xdf_mem_file.h"
#include "optics/layer_model.h"
#include "optics/optics_model.h"
#include "optics/optics_records.h"
#include "optics/optics_types.h"
#include "optics_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Solving T = 2n / (n^2 + 1) for n gives 1/T + sqrt(1/T^2 - 1): T = 0.8 leads to 1.25 + 0.75 = 2.
// A single face has R = ((n - 1) / (n + 1))^2, so R = 0.04 has the root 0.2 and n = 1.2 / 0.8 =
// 1.5.
TEST(ReferenceData, IndexOfTransparentSpectra) {
    EXPECT_DOUBLE_EQ(IndexFromTransmission(1.0), 1.0);
    EXPECT_DOUBLE_EQ(IndexFromTransmission(0.8), 2.0);
    EXPECT_DOUBLE_EQ(IndexFromSingleFaceReflection(0.04), 1.5);
    // A slab's transmission of index n is 2n / (n^2 + 1).
    const double n = 1.7, t = 2 * n / (n * n + 1);
    Values index, k;
    // The first flag marks the values as reflection, the second as coming from one face only. With
    // the first alone, R is read as 1 - T of the slab. The output arrays are reused between the
    // calls and must shrink to the new input, which the final comparison of k with one zero
    // checks.
    ReferenceFromTransparentSpectrum({t, 1.0 - t}, false, false, index, k);
    EXPECT_NEAR(index[0], n, 1e-12);
    ReferenceFromTransparentSpectrum({1.0 - t, 0.04}, true, false, index, k);
    EXPECT_NEAR(index[0], n, 1e-12);
    ReferenceFromTransparentSpectrum({0.04}, true, true, index, k);
    EXPECT_NEAR(index[0], 1.5, 1e-12);
    EXPECT_EQ(k, (Values{0.0}));
}

// Each row holds the forward formula of one quantity. Values computed from a known n and k go
// through the conversion, which must return the same k. At 8000 with k = 0.01 alpha is about 1005,
// and Eps1 is 4 - 0.0001. The factor 1.23981e-4 turns a wavenumber into eV.
TEST(ReferenceData, ExtinctionFromEveryDisplayedQuantity) {
    OpticsSample s({8000.0, 16000.0}, 2.0, 100.0, true);
    const Values n = {2.0, 2.5};
    const Values kTrue = {0.01, 0.2};
    // These must equal the wavenumbers given to the sample, because the conversion gets no others
    // than those in the evaluation.
    const Values nu = {8000.0, 16000.0};
    struct Case {
        int32_t quantity;
        double (*display)(double n, double k, double nu);
    } cases[] = {
        {kQtyAlpha, [](double, double k, double nu) { return kFourPi * k * nu; }},
        {kQtyLogAlpha, [](double, double k, double nu) { return kFourPi * k * nu; }},
        {kQtyK, [](double, double k, double) { return k; }},
        {kQtyEps1, [](double n, double k, double) { return n * n - k * k; }},
        {kQtyEps2, [](double n, double k, double) { return 2 * n * k; }},
        {kQtyAlphaE,
         [](double, double k, double nu) { return kFourPi * k * nu * nu * 1.23981e-4; }},
        {kQtySqrtAlphaE,
         [](double, double k, double nu) { return std::sqrt(kFourPi * k * nu * nu * 1.23981e-4); }},
        {kQtyAlphaE2, [](double, double k,
                         double nu) { return std::pow(kFourPi * k * nu * nu * 1.23981e-4, 2); }},
        {kQtyInvAlphaNE, [](double n, double k,
                            double nu) { return 1 / (kFourPi * k * nu * nu * 1.23981e-4 * n); }},
    };
    for (const Case& c : cases) {
        Values d(2), k;
        for (size_t i = 0; i < 2; ++i)
            d[i] = c.display(n[i], kTrue[i], nu[i]);
        ASSERT_TRUE(ExtinctionFromDisplayed(s.eval, c.quantity, d, n, k)) << c.quantity;
        for (size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(k[i], kTrue[i], 1e-12) << c.quantity << " point " << i;
    }
    Values k;
    // A transmission cannot be turned into k point by point, so it is refused, as is a single
    // value where two wavenumbers are present. FromDataFallsBackToAlphaOfTheMeasurement relies on
    // the first refusal.
    EXPECT_FALSE(ExtinctionFromDisplayed(s.eval, kQtyTrn, {0.5, 0.5}, n, k));
    EXPECT_FALSE(ExtinctionFromDisplayed(s.eval, kQtyK, {0.5}, n, k));
}

// With a constant index n is copied exactly, and k follows from the layer's alpha as alpha / (4 pi
// nu). The bound of 1e-30 is absolute because k may be very small here.
TEST(ReferenceData, FromTheLayerModel) {
    OpticsSample s({8000.0, 16000.0}, 2.3, 100.0, true);
    Values n, k;
    ReferenceFromModel(s.eval, 0, n, k);
    EXPECT_EQ(n, (Values{2.3, 2.3}));
    Arry alpha;
    ComputeLayerAlphaFull(s.eval, 0, alpha);
    EXPECT_NEAR(k[1], alpha.Value1D(1) / (kFourPi * 16000.0), 1e-30);
}

// Types 9 and 10 carry the real and imaginary part of epsilon, here 3.91 and 1.2. Their modulus is
// 4.09, so n = sqrt((4.09 + 3.91) / 2) = 2 and k = sqrt((4.09 - 3.91) / 2) = 0.3.
TEST(ReferenceData, FromAMeasuredPairOfEpsilons) {
    OpticsSample s({8000.0}, 2.0, 100.0, true);
    s.SetSeries(0, 9, {2.0 * 2.0 - 0.3 * 0.3});
    s.SetSeries(1, 10, {2.0 * 2.0 * 0.3});
    Values n, k;
    ReferenceFromMeasurements(s.eval, n, k);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_NEAR(n[0], 2.0, 1e-12);
    EXPECT_NEAR(k[0], 0.3, 1e-12);
}

TEST(ReferenceData, ListsTheDescriptionsOfTheReferenceRecords) {
    const Arry e = TestArray({1000.0, 2000.0});
    const Arry n = TestArray({1.5, 1.6});
    const Arry k = TestArray({0.0, 0.0});
    const Arry* xyz[3] = {&e, &n, &k};
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(WriteOpticsReference(mem, xyz, "Glas"), nullptr);
    ASSERT_EQ(WriteOpticsReference(mem, xyz, "Quarz"), nullptr);
    // Closing comes before the bytes are taken, so that the reader opens a finished image.
    ASSERT_EQ(mem.Close(true), nullptr);
    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    EXPECT_EQ(ListReferences(reader), (std::vector<std::string>{"Glas", "Quarz"}));

    XtdMemFile none;
    none.CreateInMemory(0, "");
    ASSERT_EQ(none.Close(true), nullptr);
    XtdMemFile emptyReader;
    ASSERT_EQ(emptyReader.OpenImage(none.Bytes(), none.Size()), nullptr);
    EXPECT_TRUE(ListReferences(emptyReader).empty());

    // The list starts with an old entry to show that a file that cannot be opened still empties
    // it, besides returning an error.
    std::vector<std::string> list = {"alt"};
    EXPECT_NE(ListReferences("/nonexistent/velquo.ord", list), nullptr);
    EXPECT_TRUE(list.empty());
}

// Shown as k, the derived values are taken over unchanged, and the index comes from the layer. The
// transmission in the data plays no part, and a single layer raises no question.
TEST(ReferenceData, FromTheDisplayedData) {
    OpticsSample s({8000.0, 16000.0}, 2.2, 100.0, true);
    s.SetSeries(0, 0, {0.5, 0.6});
    s.eval.derived.Y = TestArray({0.01, 0.02}); // shown as k
    RecordingHost host;
    Values n, k;
    ASSERT_TRUE(ReferenceFromData(s.eval, host, kQtyK, n, k));
    EXPECT_EQ(n, (Values{2.2, 2.2}));
    EXPECT_EQ(k, (Values{0.01, 0.02}));
    EXPECT_TRUE(host.questions.empty());
}

TEST(ReferenceData, FromDataFallsBackToAlphaOfTheMeasurement) {
    // A transparent film's transmission: alpha comes out at its floor, k near 0.
    OpticsSample s({8000.0, 16000.0}, 2.0, 100.0, true);
    // Without coherence the film has no interference, so the inversion can undo the simulated
    // transmission directly.
    s.layer->p.coherence = 0.0;
    Arry t;
    ModelTransmission(s.eval, t, 0);
    s.SetSeries(0, 0, TestValues(t));
    RecordingHost host;
    Values n, k;
    ASSERT_TRUE(ReferenceFromData(s.eval, host, kQtyTrn, n, k));
    EXPECT_EQ(n, (Values{2.0, 2.0}));
    ASSERT_EQ(k.size(), 2u);
    EXPECT_NEAR(k[0], 0.0, 1e-6);

    // Intensities alone give no alpha.
    s.SetSeries(0, 7, {0.5, 0.6});
    ASSERT_FALSE(ReferenceFromData(s.eval, host, kQtyTrn, n, k));
    EXPECT_EQ(host.errors, (std::vector<std::string>{
                               "Fehler beim Berechnen des Absorptionskoeffizienten:|Aus den "
                               "vorliegenden Daten kann Alpha nicht berechnet werden!"}));
}

// With a second layer the assignment to one layer needs the user's consent: a No ends the call
// with false, a Yes lets the same call succeed. The rfind at position 0 is a prefix test, so the
// rest of the message may change freely.
TEST(ReferenceData, FromDataAsksWithSeveralLayers) {
    OpticsSample s({8000.0}, 2.0, 100.0, false);
    s.eval.layers.InsertNew(-1, 0);
    s.SetSeries(0, 0, {0.5});
    s.eval.derived.Y = TestArray({0.01});
    RecordingHost host;
    host.answer = false;
    Values n, k;
    EXPECT_FALSE(ReferenceFromData(s.eval, host, kQtyK, n, k));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].rfind("Referenzdaten berechnen:|Die Berechnung", 0), 0u);
    host.answer = true;
    EXPECT_TRUE(ReferenceFromData(s.eval, host, kQtyK, n, k));
}

} // namespace
