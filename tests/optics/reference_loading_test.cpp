// Tests of loading reference optical data from containers and text imports.
#include "optics/reference_loading.h"

#include "datafiles/xdf_container.h"
#include "optics/optic_data.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_records.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Plays the user's part in the dialogs: each answer is set by a test beforehand, and what the
// loader passed in is kept for checking.
class ScriptedHost : public ReferenceLoadHost {
public:
    bool RunReferenceImport(SpectrumImportSettings& settings, const char*) override {
        // Copied before the overrides below, so it shows what the loader had preset or detected. A
        // negative type or unit leaves that choice in force.
        shown = settings;
        if (type >= 0) settings.type1 = static_cast<int16_t>(type);
        if (unit >= 0) settings.unit = static_cast<int16_t>(unit);
        return true;
    }
    bool AskAngle(const char*, const char* text, double& angle) override {
        ++anglePrompts;
        angleText = text;
        angle = answerAngle;
        // An angle of zero or below stands for a cancelled prompt.
        return answerAngle > 0;
    }
    bool AskRecord(const char*, const char* text, int32_t count, int32_t& number) override {
        ++recordPrompts;
        recordText = text;
        recordCount = count;
        // The suggestion must be saved before an answer overwrites it. A positive answer is a
        // typed 1-based number, 0 accepts the suggestion and a negative one cancels.
        preset = number;
        if (answer > 0) number = answer;
        return answer >= 0;
    }
    void UpdateSubstrateData(OpticsEvaluation&) override { ++updates; }

    int type = -1, unit = -1;
    double answerAngle = 70.0;
    int anglePrompts = 0, recordPrompts = 0, recordCount = 0, preset = 0, answer = 0;
    int updates = 0;
    std::string angleText, recordText;
    SpectrumImportSettings shown;
};

// Record r has the wavenumbers 20000 and 10000 + r and the first index 2 + r, so a test can tell
// from the values which record was loaded. A failing ASSERT leaves only this helper, not the
// calling test.
void WriteReferences(const std::string& name, int count) {
    xdfile file;
    ASSERT_EQ(file.CreateFile(name.c_str(), 0, "Referenzen"), nullptr);
    for (int r = 0; r < count; ++r) {
        // Stored in descending order of the wavenumber.
        const Arry x = ToArry({20000.0, 10000.0 + r});
        const Arry n = ToArry({2.0 + r, 1.5});
        const Arry k = ToArry({0.1, 0.0});
        const Arry* xyz[3] = {&x, &n, &k};
        ASSERT_EQ(WriteOpticsReference(file, xyz, ("Ref " + std::to_string(r)).c_str()), nullptr);
    }
    ASSERT_EQ(file.Close(true), nullptr);
}

// Results are 0-based. Both -1 and -2 suggest the last record. Selector -4 gives 7 among ten
// records but is held to the last one, 4, among five; it is thus not a distance from the end,
// which would give 2 there.
TEST(ReferenceLoading, PresetRecordOfSelectors) {
    EXPECT_EQ(PresetReferenceRecord(-1, 3), 2);
    EXPECT_EQ(PresetReferenceRecord(-2, 3), 2);
    EXPECT_EQ(PresetReferenceRecord(-4, 10), 7);
    EXPECT_EQ(PresetReferenceRecord(-4, 5), 4);
}

TEST(ReferenceLoading, ChosenRecordIntoLayerReference) {
    TempFolder dir;
    const std::string name = dir.File("daten.ord");
    WriteReferences(name, 3);
    OpticsEvaluation eval;
    OptikRef ref;
    ScriptedHost host;
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    // Number 2 in the prompt is record 1 counted from 0, hence the source id 1, the description
    // "Ref 1" and the wavenumber 10001 below.
    host.answer = 2;
    EXPECT_EQ(LoadReference(eval, &ref, name.c_str(), -1, settings, host), nullptr);
    EXPECT_EQ(host.recordPrompts, 1);
    EXPECT_EQ(host.recordCount, 3);
    EXPECT_EQ(host.preset, 3); // the last record, shown 1-based
    EXPECT_EQ(host.recordText, "Welcher Referenzdatensatz soll geladen werden?");
    EXPECT_EQ(ReadValues(ref.X), (Values{10001.0, 20000.0})); // sorted ascending
    // The index values move along with their wavenumbers: stored as 3.0 at 20000 and 1.5 at 10001,
    // they come out reversed.
    EXPECT_EQ(ReadValues(ref.Y), (Values{1.5, 3.0}));
    EXPECT_STREQ(ref.description, "Ref 1");
    EXPECT_EQ(ref.SourceId(), 1);
    EXPECT_STREQ(ref.Source(), name.c_str());

    // Cancelling the prompt leaves the reference as it was.
    host.answer = -1;
    // Three results have to be kept apart: null for success, an empty string for a cancelled
    // prompt and a text for an error.
    EXPECT_STREQ(LoadReference(eval, &ref, name.c_str(), -1, settings, host), "");
    EXPECT_STREQ(ref.description, "Ref 1");
    // A record number beyond the file.
    EXPECT_STREQ(LoadReference(eval, &ref, name.c_str(), 3, settings, host),
                 "Ausgewähltes Referenzdatenobjekt nicht gefunden!");
}

// A null reference directs the data into the evaluation's own substrate reference. With one record
// there is nothing to choose, so none of the selectors prompts, and the host is told to update the
// substrate once per load, three times in all.
TEST(ReferenceLoading, SingleRecordIntoSubstrateWithoutPrompt) {
    TempFolder dir;
    const std::string name = dir.File("eins.ord");
    WriteReferences(name, 1);
    OpticsEvaluation eval;
    ScriptedHost host;
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    for (int32_t selector : {-1, -2, -7}) {
        EXPECT_EQ(LoadReference(eval, nullptr, name.c_str(), selector, settings, host), nullptr);
    }
    EXPECT_EQ(host.recordPrompts, 0);
    EXPECT_EQ(host.updates, 3);
    EXPECT_EQ(ReadValues(eval.reference.X), (Values{10000.0, 20000.0}));
    EXPECT_EQ(ReadValues(eval.reference.Z), (Values{0.0, 0.1}));
    EXPECT_STREQ(eval.reference.description, "Ref 0");
    EXPECT_STREQ(eval.reference.Source(), name.c_str());
}

// Two different failures: a readable container whose only record is a text, and a file type that
// is refused for references altogether.
TEST(ReferenceLoading, FilesWithoutReferences) {
    TempFolder dir;
    OpticsEvaluation eval;
    ScriptedHost host;
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    const std::string empty = dir.File("leer.ord");
    {
        // A container needs a record to exist on disk.
        xdfile file;
        ASSERT_EQ(file.CreateFile(empty.c_str(), 0, "x"), nullptr);
        ASSERT_EQ(file.WriteText("nur Text", 0), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    EXPECT_STREQ(LoadReference(eval, nullptr, empty.c_str(), -1, settings, host),
                 "Die Datei enthält keine Referenzdaten!");
    const std::string spc = dir.File("spektrum.spc");
    std::ofstream(spc, std::ios::binary) << std::string(200, '\x01');
    EXPECT_STREQ(LoadReference(eval, nullptr, spc.c_str(), -2, settings, host),
                 "Dieses Dateiformat kann nicht für Referenzdateien verwendet werden!");
}

// The host forces type and unit, so the result does not depend on detection. Microns become
// wavenumbers as 10000 / x, 0.5 giving 20000. That reverses the order, and sorting puts the index
// 1.50 of the longest wavelength first. The heading line becomes the description, k is filled with
// zeros, and the substrate is switched to the loaded data.
TEST(ReferenceLoading, TextInMicronsToSubstrate) {
    TempFolder dir;
    const std::string name = dir.File("glas.txt");
    std::ofstream(name) << "Glas BK7\n0.5 1.52\n1.0 1.51\n2.0 1.50\n";
    OpticsEvaluation eval;
    ScriptedHost host;
    host.type = 3; // n
    host.unit = 1; // micron
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    EXPECT_EQ(LoadReference(eval, nullptr, name.c_str(), -2, settings, host), nullptr);
    EXPECT_EQ(ReadValues(eval.reference.X), (Values{5000.0, 10000.0, 20000.0}));
    EXPECT_EQ(ReadValues(eval.reference.Y), (Values{1.50, 1.51, 1.52}));
    EXPECT_EQ(ReadValues(eval.reference.Z), (Values{0.0, 0.0, 0.0}));
    EXPECT_EQ(eval.substrateFromData, 1);
    EXPECT_STREQ(eval.reference.description, "Glas BK7");
}

// The host leaves the type alone here, so the column headings must have led the loader to type 6.
// Psi and Delta cannot be converted without the angle of incidence, which the file does not give.
TEST(ReferenceLoading, PsiDeltaAsksForTheAngleOnce) {
    TempFolder dir;
    const std::string name = dir.File("ellipso.txt");
    std::ofstream(name) << "eV psi delta\n2.0 10 170\n3.0 12 160\n";
    OpticsEvaluation eval;
    OptikRef ref;
    ScriptedHost host;
    host.answerAngle = 70.0;
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    EXPECT_EQ(LoadReference(eval, &ref, name.c_str(), -2, settings, host), nullptr);
    EXPECT_EQ(host.shown.type1, 6); // "Psi, Delta"
    EXPECT_EQ(host.anglePrompts, 1);
    EXPECT_EQ(host.angleText, "Einfallswinkel der Referenzmessung in Grad:");
    // The angle is written back into the caller's settings; passing the same object again is what
    // spares the second prompt.
    EXPECT_DOUBLE_EQ(settings.angle, 70.0);
    EXPECT_EQ(ReadValues(ref.X).size(), 2u);
    // The answer stays for the next import.
    EXPECT_EQ(LoadReference(eval, &ref, name.c_str(), -2, settings, host), nullptr);
    EXPECT_EQ(host.anglePrompts, 1);
    // Cancelling the prompt leaves the reference unchanged.
    OptikRef fresh;
    // New settings are needed here, since the old ones hold 70 degrees and would skip the prompt
    // that is to be cancelled.
    SpectrumImportSettings other = SpectrumImportSettings::Reference();
    host.answerAngle = 0;
    EXPECT_STREQ(LoadReference(eval, &fresh, name.c_str(), -2, other, host), "");
    EXPECT_FALSE(fresh.HasData());
}

TEST(ReferenceLoading, ConstantsOfEveryDataType) {
    Values n, k;
    ASSERT_EQ(ReferenceConstants(0, {1.0, 0.8}, {}, 0, n, k), nullptr);
    EXPECT_DOUBLE_EQ(n[0], 1.0);
    EXPECT_DOUBLE_EQ(n[1], 1.25 + 0.75);
    ASSERT_EQ(ReferenceConstants(1, {0.2}, {}, 0, n, k), nullptr);
    EXPECT_DOUBLE_EQ(n[0], 2.0);
    ASSERT_EQ(ReferenceConstants(2, {0.04}, {}, 0, n, k), nullptr);
    EXPECT_DOUBLE_EQ(n[0], 2.0);
    ASSERT_EQ(ReferenceConstants(4, {2.0}, {0.5}, 0, n, k), nullptr);
    EXPECT_EQ(k, (Values{0.5}));
    // epsilon of n = 2, k = 0.5: 3.75 + 2i.
    ASSERT_EQ(ReferenceConstants(5, {3.75}, {2.0}, 0, n, k), nullptr);
    EXPECT_NEAR(n[0], 2.0, 1e-12);
    EXPECT_NEAR(k[0], 0.5, 1e-12);
    // Psi and Delta of a bare substrate of index 1.5 at 60 degrees.
    const double theta = 60 * std::numbers::pi / 180, nSub = 1.5;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    // Snell's law gives the cosine inside the substrate: sqrt(1 - 0.75 / 2.25), about 0.816.
    const double cosS = std::sqrt(1 - sinT * sinT / (nSub * nSub));
    const double rp = (nSub * cosT - cosS) / (nSub * cosT + cosS);
    const double rs = (cosT - nSub * cosS) / (cosT + nSub * cosS);
    const double rho = rp / rs;
    const double psi = std::atan(std::fabs(rho)) * 180 / std::numbers::pi;
    // For a real index rho is real, so Delta can only be 0 or 180. At 60 degrees, beyond the
    // Brewster angle of about 56.3, rp and rs are both negative; rho is about 0.101, Psi about
    // 5.77 and Delta 0.
    const double delta = rho < 0 ? 180.0 : 0.0;
    ASSERT_EQ(ReferenceConstants(6, {psi}, {delta}, 60, n, k), nullptr);
    EXPECT_NEAR(n[0], nSub, 1e-9);
    EXPECT_NEAR(k[0], 0.0, 1e-9);
    EXPECT_STREQ(ReferenceConstants(7, {1.0}, {}, 0, n, k),
                 "Der Datentyp wurde nicht korrekt erkannt!");
    // The conversion works value by value and keeps the order; sorting is left to the loading. One
    // eV is 1 / 1.23981e-4 = 8065.75 wavenumbers.
    Values x = {0.5, 2.0};
    ASSERT_EQ(ReferenceWavenumbers(1, x), nullptr);
    EXPECT_EQ(x, (Values{20000.0, 5000.0}));
    x = {1.0};
    ASSERT_EQ(ReferenceWavenumbers(3, x), nullptr);
    EXPECT_DOUBLE_EQ(x[0], 8065.752010388688);
    EXPECT_STREQ(ReferenceWavenumbers(5, x), "Die Abszisseneinheit wurde nicht korrekt erkannt!");
}

} // namespace
