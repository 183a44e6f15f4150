// The interference and band-edge analyses on spectra computed by the model:
// the values they give back and the texts of spectra they refuse.
#include "optics_sample.h"

#include "optics/film_analyses.h"
#include "optics/measurement_handling.h"
#include "optics/optics_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<double> Grid(double from, double to, double step) {
    std::vector<double> x;
    for (double v = from; v <= to + 1e-9; v += step)
        x.push_back(v);
    return x;
}

// A non-absorbing film of index 2.0 and 1000 nm on glass, measured in
// transmission over 10100 .. 25000 1/cm.
struct TransparentFilm : OpticsSample {
    explicit TransparentFilm(const std::vector<double>& grid)
        : OpticsSample(grid, 2.0, 1000.0, true) {
        Arry t;
        ModelTransmission(eval, t, 0);
        SetSeries(0, kTypeTransmission, TestValues(t));
        // The analysis starts from other values.
        layer->p.thickness = 300.0;
        layer->p.indexE0 = 1.7;
        layer->p.thicknessRange = 5.0;
        layer->p.coherence = 0.5;
    }
};

// Over an equidistant wavenumber grid and over a wavelength grid (400 .. 999 nm,
// resampled by the analysis).
TEST(FilmAnalysesTest, InterferenceOfATransparentFilmFindsItsExtremaAndThickness) {
    std::vector<double> wavelengths;
    for (int k = 0; k < 600; ++k)
        wavelengths.push_back(1e7 / (400 + k));
    for (const std::vector<double>& grid : {Grid(10100, 25000, 10), wavelengths}) {
        TransparentFilm film(grid);
        InterferenceFindings found;
        ASSERT_EQ(InterferenceAnalysis(film.eval, 3, &found), "");
        // 2 n d nu = N / 2: extrema every 1250 1/cm, the first at N = 9; within
        // the grid's step.
        const double step = std::abs(grid[1] - grid[0]) * 2;
        ASSERT_GE(found.positions.size(), 10u);
        for (size_t i = 0; i < found.positions.size(); ++i) {
            const double expected = 1250.0 * double(9 + i);
            EXPECT_NEAR(found.positions[i], expected, step) << i;
        }
        EXPECT_FALSE(found.risingAtStart); // a minimum comes first (n above the substrate's)
        EXPECT_NEAR(found.envelopeIndex, 2.0, 0.01);
        const OpticLayerParams& p = film.layer->p;
        EXPECT_NEAR(p.thickness, 1000.0, 10.0);
        EXPECT_NEAR(p.indexE0, 2.0, 0.02);
        EXPECT_EQ(p.thicknessRange, 0.0);
        EXPECT_EQ(p.coherence, 1.0);
        EXPECT_EQ(p.resonanceDamping, 0.01);
    }
}

TEST(FilmAnalysesTest, ReflectionIsAnalysedAsOneMinusR) {
    OpticsSample film(Grid(10100, 25000, 10), 2.0, 1000.0, true);
    Arry r;
    ModelReflection(film.eval, r, 0);
    film.SetSeries(0, kTypeReflection, TestValues(r));
    film.layer->p.thickness = 100.0;
    InterferenceFindings found;
    ASSERT_EQ(InterferenceAnalysis(film.eval, 3, &found), "");
    EXPECT_NEAR(film.layer->p.thickness, 1000.0, 10.0);
    EXPECT_NEAR(found.positions.front(), 11250.0, 10.0);
}

// Three extrema: the thickness from the spacing of the first pair.
TEST(FilmAnalysesTest, ThreeExtremaGiveTheThicknessFromTheirSpacing) {
    OpticsSample film(Grid(10700, 14300, 5), 2.0, 1000.0, true);
    Arry t;
    ModelTransmission(film.eval, t, 0);
    film.SetSeries(0, kTypeTransmission, TestValues(t));
    InterferenceFindings found;
    ASSERT_EQ(InterferenceAnalysis(film.eval, 3, &found), "");
    ASSERT_EQ(found.positions.size(), 3u);
    const double spacing = std::abs(found.positions[1] - found.positions[0]);
    EXPECT_NEAR(film.layer->p.thickness, 2.5e6 / spacing / found.envelopeIndex, 1e-6);
    EXPECT_NEAR(film.layer->p.thickness, 1000.0, 10.0);
}

// A film with a band edge of exponent 2 at 2.5 eV, 500 nm thick.
struct AbsorbingFilm : OpticsSample {
    AbsorbingFilm() : OpticsSample(Grid(12000, 32000, 20), 2.2, 500.0, true) {
        OpticLayerParams& p = layer->p;
        p.bandEdgeOn = 1;
        p.nAlphaEForm = 0;
        p.bandGap = 2.5;
        p.bandEdgeExponent = 2.0;
        p.absorptionStrength = 2e4;
        p.urbachEnergy = 0.0;
        p.defectPrefactor = 0.0;
        Arry t;
        ModelTransmission(eval, t, 0);
        SetSeries(0, kTypeTransmission, TestValues(t));
        p.bandGap = 1.0;
        p.bandEdgeOn = 0;
        p.nAlphaEForm = 1;
    }
};

TEST(FilmAnalysesTest, BandEdgeOfATaucEdgeGivesTheGap) {
    AbsorbingFilm film;
    ASSERT_EQ(BandEdgeAnalysis(film.eval), "");
    const OpticLayerParams& p = film.layer->p;
    EXPECT_NEAR(p.bandGap, 2.5, 0.05);
    EXPECT_NEAR(p.absorptionStrength, 2e4, 2e4 * 0.3);
    EXPECT_EQ(p.bandEdgeOn, 1);
    EXPECT_EQ(p.nAlphaEForm, 0);
}

// Spectra the analyses refuse, with their texts; the layer stays as it was.
TEST(FilmAnalysesTest, UnsuitableSpectraAreRefusedWithTheirTexts) {
    struct Case {
        const char* what;
        bool bandEdge;
        std::string expected;
    };
    const Case cases[] = {
        {"19 points above 0.1", false, kInterferenceUnsuitable},
        {"kinetic", false, kInterferenceNotSpectral},
        {"absorption only", false, kInterferenceNoSeries},
        {"monotonic", false, kInterferenceNoExtrema},
        {"never below the threshold", true, kBandEdgeNoRange},
        {"reflection only", true, kBandEdgeNoTransmission},
    };
    for (const Case& c : cases) {
        const std::string what = c.what;
        OpticsSample film(Grid(10000, 20000, 100), 2.0, 1000.0, true);
        std::vector<double> y(film.eval.data.X.Length(), 0.9);
        int32_t type = kTypeTransmission;
        if (what == "19 points above 0.1")
            for (size_t i = 19; i < y.size(); ++i)
                y[i] = 0.05;
        if (what == "monotonic")
            for (size_t i = 0; i < y.size(); ++i)
                y[i] = 0.5 + 0.004 * double(i);
        if (what == "kinetic") film.eval.kind = kMeasureKinetic;
        if (what == "absorption only") type = kTypeAbsorption;
        if (what == "reflection only") type = kTypeReflection;
        film.SetSeries(0, type, y);
        film.layer->p.thickness = 123.0;
        const std::string text =
            c.bandEdge ? BandEdgeAnalysis(film.eval) : InterferenceAnalysis(film.eval, 3);
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_EQ(film.layer->p.thickness, 123.0) << c.what;
        EXPECT_EQ(film.layer->p.bandEdgeOn, 0) << c.what;
    }
}

TEST(FilmAnalysesTest, FindExtremaMarksTheCentresOfTheTurningWindows) {
    // A sawtooth: up for 10 points, down for 10, up again.
    std::vector<double> y;
    for (int i = 0; i < 40; ++i)
        y.push_back(i < 10 ? i : i < 20 ? 20 - i : i - 20);
    std::vector<double> c(y.size());
    double sum = 0;
    for (size_t i = 0; i < y.size(); ++i)
        c[i] = sum += y[i];
    int32_t list[6] = {};
    EXPECT_EQ(FindExtrema(c.data(), 40, 1, list, 4), 2);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 2);
    EXPECT_NEAR(list[2], 10, 1);
    EXPECT_NEAR(list[3], 20, 1);
    // The list keeps at most maxCount.
    EXPECT_EQ(FindExtrema(c.data(), 40, 1, list, 1), 2);
    EXPECT_EQ(list[1], 1);
}

} // namespace
