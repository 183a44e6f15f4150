// Tests of the measurement files: identification by name and content, the
// binary instrument formats written byte by byte, ASYST spectra and
// evaluations, PDS files, text imports and the dispatch with its fallbacks.
#include "optics/measurement_loader.h"

#include "datafiles/asyst_file.h"
#include "datafiles/unknown_file.h"
#include "support/datafiles/probe_files.h"
#include "datafiles/xdf_container.h"
#include "optics/measurement_files.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_values.h"

#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes a value in the machine's byte order at any offset and fills a gap in front of it with
// zeros. memcpy is used because the offsets are often unaligned. The calls name T explicitly,
// since a plain literal such as 3 would otherwise write four bytes where a field has two.
template <typename T> void Put(Bytes& b, size_t offset, T value) {
    if (b.size() < offset + sizeof(T)) b.resize(offset + sizeof(T));
    std::memcpy(b.data() + offset, &value, sizeof(T));
}
// Writes no terminating zero. Where a text must end, the bytes around it have to supply one, as a
// zero-filled header does.
void PutText(Bytes& b, size_t offset, const std::string& text) {
    if (b.size() < offset + text.size()) b.resize(offset + text.size());
    std::memcpy(b.data() + offset, text.data(), text.size());
}

// Records what the window would take over.
class RecordingLoadHost : public MeasurementLoadHost {
public:
    // The values are copied into plain vectors, so a test can still check them after the loader is
    // gone. A further take overwrites them; only the counter tells how many there were.
    bool TakeMeasurement(DatLdr& loader) override {
        ++taken;
        x = ReadValues(loader.X);
        y = ReadValues(loader.Y);
        z = ReadValues(loader.Z);
        caption = loader.caption[0].Text();
        caption2 = loader.caption[1].Text();
        type1 = loader.dataType[0];
        type2 = loader.dataType[1];
        unit = loader.unitCode;
        abscissaKind = loader.abscissaKind;
        substrate = loader.substrateIndex;
        substrateFlag = loader.substrateFlag;
        ambient = loader.ambient[0];
        takeOverMode = loader.takeOverMode;
        layers = loader.layers.Count();
        return true;
    }
    void Message(const char* title, const char* text) override {
        // A null title is turned into an empty string, because building a std::string from null is
        // undefined.
        messages.push_back(std::string(title ? title : "") + "|" + text);
    }
    bool RunTextImport(SpectrumImportSettings& settings, const char*) override {
        // The copy is made before the type is changed, so shownSettings holds what the loader
        // proposed and not what this host chose.
        shownSettings = settings;
        ++dialogs;
        // The user picks a series when the settings offered none.
        if (settings.type1 < 0 && settings.type2 < 0) settings.type1 = 0;
        return !cancel;
    }

    int taken = 0;
    int dialogs = 0;
    bool cancel = false;
    Values x, y, z;
    std::string caption, caption2;
    // The start value -9 differs from the codes the tests expect, among them 0 and -1, so a field
    // that was not handed over shows up in a comparison.
    int32_t type1 = -9, type2 = -9, unit = -9, abscissaKind = -9, substrateFlag = -9;
    int32_t takeOverMode = -9, layers = -9;
    double substrate = 0, ambient = 0;
    SpectrumImportSettings shownSettings;
    std::vector<std::string> messages;
};

// Loads a file as measurement (what 0) into a new evaluation.
struct Loaded {
    // Null means there is nothing to show, which also covers a cancelled dialog. Whether data
    // arrived must be read from the result or from the host's counter.
    const char* text;
    int32_t result;
};
Loaded LoadWith(const std::string& name, MeasurementLoadHost& host, int32_t what = 0,
                SpectrumImportSettings text = SpectrumImportSettings::Measurement()) {
    // The evaluation and the PDS settings are new for each call, and the text settings come by
    // value, so one load cannot influence the next.
    OpticsEvaluation eval;
    PdsImportSettings pds;
    int32_t result = 0;
    const char* shown = LoadMeasurement(eval, name.c_str(), what, host, text, pds, &result);
    return {shown, result};
}

TEST(MeasurementFiles, RowsOfExtensions) {
    char other[4];
    // The comparison ignores case, but the extension is handed back as written. The buffer has
    // room for three characters and the terminator.
    EXPECT_EQ(KindFromExtension("a/b/probe.TRN", other), 0);
    EXPECT_STREQ(other, "TRN");
    EXPECT_EQ(KindFromExtension("probe.irs"), 1);
    EXPECT_EQ(KindFromExtension("probe.xls"), 12);
    EXPECT_EQ(KindFromExtension("probe.dat", other), kOpticsOtherRow);
    EXPECT_STREQ(other, "dat");
    EXPECT_EQ(OpticsFileTypes[kOpticsOtherRow].filter, 12);
    // Only a dot after the last slash starts an extension, so a folder named like a measurement
    // file does not count.
    EXPECT_EQ(KindFromExtension("ordner.trn/probe", other), kOpticsOtherRow);
    EXPECT_STREQ(other, "");
    // The whole extension must match; comparing just the three letters stored in the table would
    // accept this name.
    EXPECT_EQ(KindFromExtension("probe.trnx"), kOpticsOtherRow);
}

TEST(MeasurementFiles, TableBytes) {
    // The table is stored as 16-byte rows.
    const auto* raw = reinterpret_cast<const uint8_t*>(&OpticsFileTypes[1]);
    // The row is three letters with a terminating zero, followed by three 32-bit numbers, here 7,
    // 2 and 14. The comparison fixes the order of the fields, the absence of padding and the
    // little-endian byte order.
    const Bytes row(raw, raw + 16);
    const Bytes expected = {'i', 'r', 's', 0, 7, 0, 0, 0, 2, 0, 0, 0, 14, 0, 0, 0};
    EXPECT_EQ(row, expected);
}

TEST(MeasurementFiles, KindFromProbeTable) {
    // The content found by the probe outranks the extension where it is specific:
    // kKindSpectrometer2 gives 7 although the extension says 4. An unknown content keeps the
    // extension's kind, and plain text keeps 9 or 5 but turns 0 into 10. For ASYST the number of
    // fields decides: 2 gives 12, 1 gives -1.
    struct Case {
        int32_t probe, extensionKind, fields, kind;
    } cases[] = {
        {kKindUnknown, 3, 0, 3},      {kKindXdf, 0, 0, kOptXdf},    {kKindAsyst, 0, 2, 12},
        {kKindAsyst, 0, 1, -1},       {kKindSpectrometer, 0, 0, 2}, {kKindSpectrometer2, 4, 0, 7},
        {kKindSpreadsheet, 0, 0, 11}, {kKindText, 9, 0, 9},         {kKindText, 5, 0, 5},
        {kKindText, 0, 0, 10},        {kKindUvText, 4, 0, 8},       {kKindImages, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindFromProbe(c.probe, c.extensionKind, c.fields), c.kind) << c.probe;
}

// --- Instrument files.

Bytes CaryFile() {
    // Builds a file with a 220-byte header and two chained blocks. A block holds the offset of the
    // next one, the start wavelength, the step and the entry count in four bytes each, followed by
    // entries of five bytes: a tag and a float. Other tests damage a copy, so they depend on the
    // offsets used here.
    Bytes b(220, ' ');
    PutText(b, 4, "Probe CURRENTt#   ");
    PutText(b, 46, "Scan 1");
    // The header is filled with blanks, so this zero is what ends the scan name.
    b[52] = 0;
    // Block 1 at 220: two values, one skipped entry.
    Put<int32_t>(b, 220, 256);
    Put<float>(b, 224, 500.0f);
    Put<float>(b, 228, 10.0f);
    Put<int32_t>(b, 232, 3);
    // push_back puts the tag at offset 236, because the Put before it ended exactly there. The
    // order of these lines therefore decides the layout.
    b.push_back(0x41); // low six bits 1: a value
    Put<float>(b, 237, 0.5f);
    b.push_back(0x02); // skipped
    Put<float>(b, 242, 9.0f);
    b.push_back(0x01);
    Put<float>(b, 247, 0.25f);
    // The entries end at 251. Filling up to 256 makes the second block start where the first one's
    // link points.
    b.resize(256, 0);
    // Block 2 at 256, the last.
    Put<int32_t>(b, 256, 0);
    Put<float>(b, 260, 1000.0f);
    Put<float>(b, 264, 1.0f);
    Put<int32_t>(b, 268, 1);
    b.push_back(0x01);
    Put<float>(b, 273, 0.75f);
    return b;
}

TEST(InstrumentFiles, Cary5BlockChain) {
    TempFolder dir;
    const std::string name = dir.File("messung.cry");
    WriteWholeFile(name, CaryFile());
    DatLdr loader(name.c_str());
    loader.fileKind = kOptCary5;
    RecordingLoadHost host;
    // The caption is put together from the quantity, the sample name in the header, the file name
    // without folder and extension, and the scan name. The text "CURRENTt#" that follows the
    // sample name in the header is left out.
    EXPECT_EQ(LoadInstrumentFile(loader, host), kOptCary5);
    ASSERT_EQ(host.taken, 1);
    EXPECT_EQ(host.caption, "Transmission Probe messung  Scan 1");
    ASSERT_EQ(host.y.size(), 3u);
    // The skipped entry's 9.0 does not appear, and the values of the second block follow directly.
    // The numbers are exact in a float, so widening them to double brings no rounding.
    EXPECT_DOUBLE_EQ(host.y[0], 0.5);
    EXPECT_DOUBLE_EQ(host.y[1], 0.25);
    EXPECT_DOUBLE_EQ(host.y[2], 0.75);
    // The second value stands at index 2 of its block: 500 + 2 * 10 nm.
    EXPECT_DOUBLE_EQ(host.x[0], 1e7 / 500.0);
    EXPECT_DOUBLE_EQ(host.x[1], 1e7 / 520.0);
    EXPECT_DOUBLE_EQ(host.x[2], 1e7 / 1000.0);
    EXPECT_EQ(host.type1, 0);
    EXPECT_EQ(host.abscissaKind, 78);
    EXPECT_EQ(host.unit, 1);
}

TEST(InstrumentFiles, DamagedCary5Files) {
    RecordingLoadHost host;
    DatLdr loader("x.cry");
    Bytes truncated = CaryFile();
    // The last float of block 1 covers the bytes 247 to 250, so at 250 bytes its final byte is
    // missing and the read must stop inside an entry.
    truncated.resize(250);
    EXPECT_EQ(ParseInstrumentFile(loader, kOptCary5, truncated, host), kLoadReadError);
    // A chain pointing back at its own block would never end.
    Bytes loop = CaryFile();
    Put<int32_t>(loop, 256, 220);
    EXPECT_EQ(ParseInstrumentFile(loader, kOptCary5, loop, host), kLoadReadError);
    // A count beyond the file.
    Bytes huge = CaryFile();
    // At five bytes an entry this count asks for about 1.07e10 bytes, which does not fit into 32
    // bits. A length check computed in 32 bits could wrap and let the count through.
    Put<int32_t>(huge, 232, 0x7FFFFFFF);
    EXPECT_EQ(ParseInstrumentFile(loader, kOptCary5, huge, host), kLoadReadError);
    EXPECT_EQ(host.taken, 0);
}

// Negative counts, chains that come back and bytes flipped anywhere give the
// read error or a reading, never a hang or a crash.
TEST(InstrumentFiles, NegativeCountsAndFlippedBytes) {
    RecordingLoadHost host;
    Bytes negative = CaryFile();
    // A check against the upper limit alone would accept -1, so the sign needs its own test. The
    // two formats below store their counts as signed 16-bit numbers and are checked the same way.
    Put<int32_t>(negative, 232, -1);
    DatLdr a("n.cry");
    EXPECT_EQ(ParseInstrumentFile(a, kOptCary5, negative, host), kLoadReadError);
    // The second block points back to the first.
    Bytes twoLoop = CaryFile();
    Put<int32_t>(twoLoop, 256, 220);
    DatLdr b("l.cry");
    EXPECT_EQ(ParseInstrumentFile(b, kOptCary5, twoLoop, host), kLoadReadError);
    Bytes spc(120, 0);
    Put<int16_t>(spc, 118, -3);
    DatLdr c("n.spc");
    EXPECT_EQ(ParseInstrumentFile(c, kOptOtherSpectra, spc, host), kLoadReadError);
    Bytes bruker(506, 0);
    Put<int16_t>(bruker, 16, -7);
    DatLdr d("n.irs");
    EXPECT_EQ(ParseInstrumentFile(d, kOptBrukerIfs25, bruker, host), kLoadReadError);

    // The second and third file start with a negative count and are refused as they stand. A flip
    // can make them readable further: the count -3 is stored as FD FF, and changing the high byte
    // gives 5A FD, which is 23293 values in a file without any.
    const struct {
        int32_t kind;
        Bytes bytes;
    } files[] = {{kOptCary5, CaryFile()}, {kOptOtherSpectra, spc}, {kOptBrukerIfs25, bruker}};
    for (const auto& file : files) {
        for (size_t at = 0; at < file.bytes.size(); ++at) {
            // Each round damages a new copy, so exactly one byte differs from the starting file
            // and the printed offset names it.
            Bytes flipped = file.bytes;
            flipped[at] ^= 0xA5;
            DatLdr loader("f.dat");
            const int32_t result = ParseInstrumentFile(loader, file.kind, flipped, host);
            // Either outcome is accepted, because a flipped byte in a value or a caption is still
            // a readable file. What matters is that no third result appears and that the loop
            // comes to its end.
            ASSERT_TRUE(result == file.kind || result == kLoadReadError) << at;
        }
    }
}

TEST(InstrumentFiles, OtherSpectraBothLayouts) {
    RecordingLoadHost host;
    // The layout with 64 at offsets 15 and 23: X and Y stored explicitly.
    Bytes b(512, 0);
    b[15] = 64;
    b[23] = 64;
    // The count of 2 stands at offset 4. The two X values follow the 512-byte header as floats,
    // and the Y values start at 552, 32 bytes after the end of X.
    Put<int16_t>(b, 4, 2);
    Put<float>(b, 512, 400.0f);
    Put<float>(b, 516, 800.0f);
    b.resize(544 + 8, 0);
    // Y is stored as integers in units of 1 / 2097152, so 2097152 reads as 1.0 and -1048576 as
    // -0.5. X is taken as it is, without a conversion from wavelengths.
    Put<int32_t>(b, 552, 2097152);
    Put<int32_t>(b, 556, -1048576);
    DatLdr loader("a.spc");
    ASSERT_EQ(ParseInstrumentFile(loader, kOptOtherSpectra, b, host), kOptOtherSpectra);
    EXPECT_EQ(ReadValues(loader.X), (Values{400.0, 800.0}));
    EXPECT_EQ(ReadValues(loader.Y), (Values{1.0, -0.5}));
    EXPECT_EQ(loader.dataType[0], 8);
    EXPECT_EQ(loader.unitCode, 0);
    EXPECT_EQ(loader.abscissaKind, 0);
    EXPECT_STREQ(loader.caption[0].Text(), "Messdaten");

    // The older layout: a wavelength raster and scaled floats.
    Bytes old(120, 0);
    // The raster runs from 400 to 500 with three points, so the middle one lies at 450. The values
    // are divided by the 2.0 at offset 18, which turns 1.0 into 0.5.
    Put<float>(old, 10, 400.0f);
    Put<float>(old, 14, 500.0f);
    Put<float>(old, 18, 2.0f);
    PutText(old, 100, "12:00");
    PutText(old, 109, "01.02.03");
    Put<int16_t>(old, 118, 3);
    Put<float>(old, 120, 1.0f);
    Put<float>(old, 124, 0.5f);
    Put<float>(old, 128, 0.25f);
    DatLdr second("dir/b.spc");
    ASSERT_EQ(ParseInstrumentFile(second, kOptOtherSpectra, old, host), kOptOtherSpectra);
    EXPECT_EQ(ReadValues(second.Y), (Values{0.5, 0.25, 0.125}));
    EXPECT_EQ(ReadValues(second.X), (Values{1e7 / 400.0, 1e7 / 450.0, 1e7 / 500.0}));
    // The date stands behind the time in the file but in front of it in the caption, and the
    // folder is cut off the name.
    EXPECT_STREQ(second.caption[0].Text(), "b.spc  01.02.03 12:00");
    EXPECT_EQ(second.abscissaKind, 78);
    // Three floats from offset 120 need 132 bytes. At 126 the second one is cut in half, and no
    // partial series is accepted.
    old.resize(126);
    DatLdr third("c.spc");
    EXPECT_EQ(ParseInstrumentFile(third, kOptOtherSpectra, old, host), kLoadReadError);
}

TEST(InstrumentFiles, BrukerSpectrumOnSilicon) {
    Bytes b(506, 0);
    // The first and last wavenumber and the count of 3 define the abscissa: the step is (400 -
    // 4000) / 2 = -1800, so the middle point is 2200. The order stays descending, as in the file.
    Put<float>(b, 4, 4000.0f);
    Put<float>(b, 8, 400.0f);
    Put<int16_t>(b, 16, 3);
    // The three texts end at the zeros that fill the header, and the caption joins them in this
    // order.
    PutText(b, 120, "Probe 7");
    PutText(b, 129, "1.1.99");
    PutText(b, 151, "Si-Wafer");
    // The values are signed 16-bit numbers right behind the 506-byte header: 4000 reads as 0.001
    // and -4000 as -0.001.
    Put<int16_t>(b, 506, 4000);
    Put<int16_t>(b, 508, -4000);
    Put<int16_t>(b, 510, 0);
    RecordingLoadHost host;
    DatLdr loader("m.irs");
    ASSERT_EQ(ParseInstrumentFile(loader, kOptBrukerIfs25, b, host), kOptBrukerIfs25);
    EXPECT_STREQ(loader.caption[0].Text(), "IR-Trn Probe 7 1.1.99, Si-Wafer");
    EXPECT_EQ(ReadValues(loader.X), (Values{4000.0, 2200.0, 400.0}));
    const Values y = ReadValues(loader.Y);
    EXPECT_DOUBLE_EQ(y[0], 0.001);
    EXPECT_DOUBLE_EQ(y[1], -0.001);
    EXPECT_EQ(loader.substrateFlag, 1);
    EXPECT_DOUBLE_EQ(loader.substrateIndex, 3.41);
    // As a second series the substrate stays.
    DatLdr second("m.irs");
    second.loadMode = 2;
    ASSERT_EQ(ParseInstrumentFile(second, kOptBrukerIfs25, b, host), kOptBrukerIfs25);
    EXPECT_EQ(second.substrateFlag, 0);
    // Three values need 512 bytes, so at 509 the second one lacks its last byte.
    b.resize(509);
    DatLdr third("m.irs");
    EXPECT_EQ(ParseInstrumentFile(third, kOptBrukerIfs25, b, host), kLoadReadError);
    // A kind that is no instrument format gets its own code and a message in the loader, so it can
    // be told apart from a damaged file.
    DatLdr fourth("m.xyz");
    EXPECT_EQ(ParseInstrumentFile(fourth, kOptText, b, host), kLoadNotIdentified);
    EXPECT_STREQ(fourth.message.Text(), "Format nicht implementiert!");
}

// --- ASYST files.

Arry Vector(const Values& v) {
    return ToArry(v);
}

// The steps have to follow this order: the header is set up for the number of texts before the
// texts are written, and the fields come after them. The ASSERT macros leave only this helper, so
// after a failure the calling test goes on and fails at its own checks.
void WriteAsyst(const std::string& name, const std::vector<std::string>& texts,
                std::vector<Arry> fields) {
    AsystDataFile file;
    ASSERT_EQ(file.Create(name.c_str()), nullptr);
    file.InitHeader(static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(file.WriteComment(static_cast<int32_t>(i), texts[i].c_str()), nullptr);
    ASSERT_EQ(file.WriteFields(static_cast<int32_t>(fields.size()), fields.data()), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
}

TEST(AsystOptics, SimpleSpectrum) {
    TempFolder dir;
    const std::string name = dir.File("spektrum.rfl");
    std::vector<Arry> fields;
    // The abscissa is described by its end, start and step in nm: 600, 400, 100. The first value
    // therefore belongs to 400 nm, and X becomes 1e7 / 400, 1e7 / 500 and 1e7 / 600.
    fields.push_back(Vector({600, 400, 100, 0, 0, 0, 0, 0}));
    fields.push_back(Vector({0}));
    // The values are percentages, so 50 becomes 0.5. That they are a reflection follows from the
    // extension, as the fields do not say so.
    fields.push_back(Vector({50, 25, 10}));
    WriteAsyst(name, {"Kommentar", "Titel"}, std::move(fields));
    RecordingLoadHost host;
    const Loaded loaded = LoadWith(name, host);
    EXPECT_EQ(loaded.text, nullptr);
    const int32_t result = loaded.result;
    EXPECT_EQ(result, kOptLambda9Reflection);
    ASSERT_EQ(host.taken, 1);
    EXPECT_EQ(host.y, (Values{0.5, 0.25, 0.1}));
    EXPECT_EQ(host.x, (Values{1e7 / 400, 1e7 / 500, 1e7 / 600}));
    EXPECT_EQ(host.type1, 1);
    // The second text becomes the main caption. The first one goes to the second caption with the
    // quantity in front.
    EXPECT_EQ(host.caption, "Titel");
    EXPECT_EQ(host.caption2, "Reflexion Kommentar");
    EXPECT_EQ(host.takeOverMode, 0);
}

TEST(AsystOptics, EvaluationWithMeasurementRecord) {
    TempFolder dir;
    const std::string name = dir.File("auswertung.trd");
    std::vector<Arry> fields;
    // The first point lies outside the range chosen by the record below. It shows that the range
    // counts points from 1: start 2 and count 3 pick the last three.
    fields.push_back(Vector({1.0, 2.0, 10000.0, 20000.0}));
    fields.push_back(Vector({0.0, -1.0, 1.0, 0.5}));
    // 14795: element 2..4 range from point 2, 3 points; 5 substrate 3.4; 8 eV
    // unit; 9 abscissa kind; 12 decadic; 13 ambient - 1.
    Values rec(16, 0.0);
    rec[0] = 14795;
    rec[2] = 2;
    rec[3] = 3;
    rec[4] = 1;
    rec[5] = 3.4;
    rec[8] = 1;
    rec[9] = 101;
    rec[12] = 1;
    rec[13] = 0.33;
    fields.push_back(Vector(rec));
    WriteAsyst(name, {"a", "b", "Messung", "Serie 1"}, std::move(fields));
    OpticsEvaluation eval;
    RecordingLoadHost host;
    DatLdr loader(name.c_str());
    loader.loadMode = 2; // no model parameters
    loader.fileKind = kOptAsystEvaluation;
    ASSERT_EQ(LoadAsystOptics(loader, kOptAsystEvaluation, eval, host), kOptAsystEvaluation);
    // The unit is applied value by value: 2.0 is multiplied as an energy, while 10000 and 20000
    // are kept as wavenumbers already. A factor for the whole array would spoil the last two.
    EXPECT_EQ(host.x, (Values{2.0 * 8065.752010388688, 10000.0, 20000.0}));
    ASSERT_EQ(host.y.size(), 3u);
    // The decadic flag makes the stored values exponents: -1 becomes 0.1 and 0.5 becomes the root
    // of 10.
    EXPECT_NEAR(host.y[0], 0.1, 1e-12);
    EXPECT_NEAR(host.y[2], std::sqrt(10.0), 1e-12);
    EXPECT_EQ(host.type1, 4);
    EXPECT_EQ(host.unit, 1);
    EXPECT_EQ(host.abscissaKind, 101);
    EXPECT_DOUBLE_EQ(host.substrate, 3.4);
    EXPECT_EQ(host.substrateFlag, 1);
    EXPECT_DOUBLE_EQ(host.ambient, 1.33);
    // The last two texts serve as captions in reverse order; "a" and "b" are not used for them.
    EXPECT_EQ(host.caption, "Serie 1");
    EXPECT_EQ(host.caption2, "Messung");

    // With take-over a copy of the current layer gets the parameters.
    DatLdr full(name.c_str());
    full.fileKind = kOptAsystEvaluation;
    ASSERT_EQ(LoadAsystOptics(full, kOptAsystEvaluation, eval, host), kOptAsystEvaluation);
    EXPECT_EQ(host.layers, 1);
    EXPECT_EQ(host.takeOverMode, 1);
}

TEST(AsystOptics, EvaluationModelParameters) {
    TempFolder dir;
    const std::string name = dir.File("modell.trd");
    std::vector<Arry> fields;
    fields.push_back(Vector({10000.0, 20000.0}));
    fields.push_back(Vector({0.5, 0.6}));
    // A table of two peak rows R0..R6, each row running along dimension 0.
    Arry table;
    const int32_t sizes[2] = {7, 2};
    table.ConstructN(kArryDouble, 2, sizes);
    // The seven numbers of a row lie next to each other because dimension 0 runs fastest. With the
    // sizes exchanged the same memory would be read as other peaks.
    const double rows[14] = {2, 0.1, 1.5, 0.5, 2, 0.3, 0.2, 4, 0.2, 2.5, 0, 0, 0, 0.7};
    std::memcpy(table.Data(), rows, sizeof rows);
    fields.push_back(std::move(table));
    // The negative last element makes R6 count as the state of the peaks.
    fields.push_back(Vector({14794, 1, 2, 1, -1}));
    // Thickness, resonance energy, n(E=0), thickness range.
    Arry sample;
    const int32_t sampleSizes[2] = {4, 1};
    sample.ConstructN(kArryDouble, 2, sampleSizes);
    const double values[4] = {500, 8, 2.1, 10};
    std::memcpy(sample.Data(), values, sizeof values);
    fields.push_back(std::move(sample));
    // Element 2 stays 0 here, and both points are still taken, so a start of 0 means the beginning
    // just as 1 does.
    Values rec(16, 0.0);
    rec[0] = 14795;
    rec[1] = 1;
    rec[3] = 2;
    rec[4] = 1;
    rec[5] = 1.52;
    rec[10] = -0.5;
    rec[11] = 0.001;
    rec[13] = 0.0;
    rec[14] = 0.3;
    rec[15] = 2;
    fields.push_back(Vector(rec));
    // This record and the next one both carry a band gap, 1.7 and 1.8, so their order in the file
    // matters for the checks at the end.
    fields.push_back(Vector({14796, 1, 1, 1.7, 100, 0.05, 0.01, 0, 0, 2, 4, 30}));
    fields.push_back(Vector({14791, 1.8, 0.06}));
    WriteAsyst(name, {"t"}, std::move(fields));

    OpticsEvaluation eval;
    RecordingLoadHost host;
    DatLdr loader(name.c_str());
    loader.fileKind = kOptAsystEvaluation;
    ASSERT_EQ(LoadAsystOptics(loader, kOptAsystEvaluation, eval, host), kOptAsystEvaluation);
    ASSERT_EQ(loader.layers.Count(), 1);
    const OpticLayer& layer = *loader.layers.At(0);
    // Two rows give three peaks, because a row describes a second peak relative to its first: R3 =
    // 0.5 scales the amplitude, R4 = 2 the width, and R5 = 0.3 shifts the position. That gives 2 *
    // 0.5 = 1, 0.1 * 2 = 0.2 and 1.5 + 0.3 = 1.8. In the second row R3 is 0, so no further peak
    // arises.
    ASSERT_EQ(layer.peaks.Count(), 3);
    const GaussPeak* p = layer.peaks.Peaks();
    // Row 0 and its second peak, state R6 = 0.2 (element 4 is negative).
    EXPECT_DOUBLE_EQ(p[0].amplitude, 2);
    EXPECT_DOUBLE_EQ(p[0].position, 1.5);
    EXPECT_DOUBLE_EQ(p[0].fraction, 0.2);
    EXPECT_EQ(p[0].kind, 1);
    EXPECT_DOUBLE_EQ(p[1].amplitude, 1.0);
    EXPECT_DOUBLE_EQ(p[1].width, 0.2);
    EXPECT_DOUBLE_EQ(p[1].position, 1.8);
    EXPECT_DOUBLE_EQ(p[2].amplitude, 4);
    EXPECT_DOUBLE_EQ(p[2].fraction, 0.7);
    EXPECT_DOUBLE_EQ(layer.p.thickness, 500);
    EXPECT_DOUBLE_EQ(layer.p.resonanceEnergy, 8);
    EXPECT_DOUBLE_EQ(layer.p.indexE0, 2.1);
    EXPECT_DOUBLE_EQ(layer.p.thicknessRange, 10);
    // The record holds -0.5, and the layer gets the amount without the sign.
    EXPECT_DOUBLE_EQ(layer.p.coherence, 0.5);
    EXPECT_EQ(layer.p.radialInhomogeneity, 2);
    EXPECT_DOUBLE_EQ(layer.p.bandEdgeExponent, 3);
    EXPECT_EQ(layer.p.nAlphaEForm, 0);
    EXPECT_DOUBLE_EQ(layer.p.defectExponent, 0.25);
    // The strength is converted from the 100 of the earlier record with the exponent 3 checked
    // above. The divisor is 1.8, the later gap, so the conversion has to wait until all records
    // are read.
    EXPECT_NEAR(layer.p.absorptionStrength,
                std::pow(100 / 89.81, 3) / 1.8 * std::pow(806.5, 2) * 0.1, 1e-9);
    // The later band-gap record wins.
    EXPECT_DOUBLE_EQ(layer.p.bandGap, 1.8);
    // The record gives 0.06 and the layer holds 60, so the value is scaled by 1000 on the way.
    EXPECT_DOUBLE_EQ(layer.p.urbachEnergy, 60);
    EXPECT_DOUBLE_EQ(host.substrate, 1.52);
    // The flag stays 0 for an index of 1.52, while the 3.4 of the test above set it.
    EXPECT_EQ(host.substrateFlag, 0);
}

TEST(AsystOptics, EllipsometryRecords) {
    TempFolder dir;
    OpticsEvaluation eval;
    RecordingLoadHost host;
    {
        // Kinetic: the points are numbered, the photon energy from the wavelength.
        const std::string name = dir.File("kinetik.trd");
        std::vector<Arry> fields;
        fields.push_back(Vector({10.0, 11.0, 12.0}));
        fields.push_back(Vector({100.0, 110.0, 120.0}));
        // The record follows the two series it describes. Element 5 is the wavelength, giving
        // 1239.81 / 620, about 2.0 eV, and element 6 is the angle.
        fields.push_back(Vector({15791, 0, 0, 0, 0, 620, 65}));
        WriteAsyst(name, {"t"}, std::move(fields));
        DatLdr loader(name.c_str());
        loader.fileKind = kOptAsystEvaluation;
        ASSERT_EQ(LoadAsystOptics(loader, kOptAsystEvaluation, eval, host), kOptAsystEvaluation);
        EXPECT_EQ(host.x, (Values{0, 1, 2}));
        EXPECT_EQ(host.y, (Values{10, 11, 12}));
        EXPECT_EQ(host.z, (Values{100, 110, 120}));
        EXPECT_EQ(host.type1, 13);
        EXPECT_EQ(host.type2, 14);
        EXPECT_EQ(host.unit, kUnitKinetic);
        EXPECT_DOUBLE_EQ(loader.photonEnergy, 1239.81 / 620);
        EXPECT_DOUBLE_EQ(loader.angle, 65);
    }
    {
        // Spectral: the array before the record is the abscissa (nm), cut to a
        // range.
        const std::string name = dir.File("spektral.trd");
        std::vector<Arry> fields;
        fields.push_back(Vector({10.0, 11.0, 12.0}));
        fields.push_back(Vector({100.0, 110.0, 120.0}));
        fields.push_back(Vector({400.0, 500.0, 600.0}));
        // The layout differs from the kinetic record: the elements 2 to 4 hold the range, and the
        // angle moves to element 5.
        Values rec(19, 0.0);
        rec[0] = 15792;
        rec[2] = 2;
        rec[3] = 2;
        rec[4] = 1;
        rec[5] = 70;
        fields.push_back(Vector(rec));
        WriteAsyst(name, {"t"}, std::move(fields));
        DatLdr loader(name.c_str());
        loader.fileKind = kOptAsystEvaluation;
        ASSERT_EQ(LoadAsystOptics(loader, kOptAsystEvaluation, eval, host), kOptAsystEvaluation);
        // Point 2 counted from 1 is 500 nm. The range is cut from all three arrays alike, so
        // abscissa and both series stay aligned. X is still in nm here and is passed on with its
        // unit.
        EXPECT_EQ(host.x, (Values{500, 600}));
        EXPECT_EQ(host.y, (Values{11, 12}));
        EXPECT_EQ(host.z, (Values{110, 120}));
        EXPECT_EQ(host.unit, kUnitNm);
        EXPECT_DOUBLE_EQ(loader.angle, 70);
    }
}

TEST(AsystOptics, EvaluationWithoutDataRecord) {
    TempFolder dir;
    const std::string name = dir.File("leer.trd");
    std::vector<Arry> fields;
    fields.push_back(Vector({1.0, 2.0}));
    fields.push_back(Vector({0.0, 1.0}));
    WriteAsyst(name, {}, std::move(fields));
    OpticsEvaluation eval;
    RecordingLoadHost host;
    DatLdr loader(name.c_str());
    loader.fileKind = kOptAsystEvaluation;
    // The file can be read, but without a record the fields have no meaning. The host is told
    // directly, the result says not identified, and nothing is taken.
    EXPECT_EQ(LoadAsystOptics(loader, kOptAsystEvaluation, eval, host), kLoadNotIdentified);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Achtung:|Keine Optik-Daten gefunden!"}));
    EXPECT_EQ(host.taken, 0);
}

// --- PDS files.

TEST(PdsFiles, AbsorptionScaledAndCut) {
    TempFolder dir;
    const std::string name = dir.File("probe.pds");
    // The first line gives the number of header lines after it, so 2 makes three in all. The two
    // texts after it end up in the caption.
    std::string text = "2\nKopf\nProbe A\n";
    for (int i = 0; i < 9000; ++i)
        text += std::to_string(1.0 + i * 0.0001) + " " + std::to_string(i + 1) + " 2 " +
                std::to_string(i % 7) + "\n";
    WriteWholeFile(name, text);
    RecordingLoadHost host;
    PdsImportSettings settings;
    DatLdr loader(name.c_str());
    loader.fileKind = kOptPds;
    ASSERT_EQ(LoadPdsFile(loader, settings, host), kOptPds);
    EXPECT_EQ(settings.headerLines, 3);
    // The surplus is reported with the file name as title, but the load still succeeds with the
    // first 8179 of the 9000 rows.
    EXPECT_EQ(host.messages, (std::vector<std::string>{name + "|" + std::string(kPdsTooManyText)}));
    ASSERT_EQ(host.y.size(), 8179u);
    // The maximum is scaled to 0.85 and searched after cutting. Taken over all 9000 rows it would
    // leave this value at about 0.77. The first row is then 1 / 8179 of the maximum.
    EXPECT_DOUBLE_EQ(host.y[8178], 0.85);
    EXPECT_NEAR(host.y[0], 0.85 / 8179, 1e-12);
    EXPECT_NEAR(host.x[0], 8065.752010388688, 1e-9);
    EXPECT_EQ(host.z.size(), 8179u);
    EXPECT_EQ(host.type1, 4);
    EXPECT_EQ(host.type2, 6);
    EXPECT_DOUBLE_EQ(host.ambient, 1.46);
    EXPECT_EQ(host.caption, "PDS-Absorption probe.pds, Kopf, Probe A");
}

TEST(PdsFiles, SignalTypesAndBadLines) {
    const Values e = {1.0, 2.0};
    const Values s[3] = {{4.0, 6.0}, {2.0, 3.0}, {7.0, 8.0}};
    struct Case {
        int32_t type;
        Values y;
        // The type picks the column and the data type: with a factor of 2, type 1 turns the third
        // column's 7 and 8 into 14 and 16, and type 2 the first column's 4 and 6 into 8 and 12.
        int32_t dataType;
    } cases[] = {{1, {14.0, 16.0}, 6}, {2, {8.0, 12.0}, 8}, {3, {4.0, 6.0}, 7}};
    for (const Case& c : cases) {
        DatLdr loader("p.pds");
        PdsImportSettings settings;
        settings.dataType = c.type;
        settings.factor = 2.0;
        EXPECT_EQ(ConvertPdsValues(loader, e, s, settings), 2);
        EXPECT_EQ(ReadValues(loader.Y), c.y) << c.type;
        EXPECT_EQ(loader.dataType[0], c.dataType);
        // A single signal fills Y only, unlike the absorption import above, which also brings a
        // second series.
        EXPECT_EQ(loader.Z.NumDims(), 0);
    }
    TempFolder dir;
    const std::string name = dir.File("kaputt.pds");
    // The second row has a letter in place of a number. The whole file is refused with a message,
    // and the good first row is not taken either.
    WriteWholeFile(name, "1.0 2 3 4\n1.1 2 x 4\n");
    RecordingLoadHost host;
    PdsImportSettings settings;
    DatLdr loader(name.c_str());
    EXPECT_EQ(LoadPdsFile(loader, settings, host), kLoadReadError);
    EXPECT_FALSE(loader.message.IsEmpty());
    EXPECT_EQ(host.taken, 0);
}

// --- Text files and the dispatch.

TEST(TextMeasurement, ColumnsWithPercentTransmission) {
    TempFolder dir;
    const std::string name = dir.File("messung.txt");
    WriteWholeFile(name, "Probe 12\nnm %T\n400 50\n500 80\n600 90\n");
    RecordingLoadHost host;
    const Loaded loaded = LoadWith(name, host);
    EXPECT_EQ(loaded.text, nullptr);
    const int32_t result = loaded.result;
    EXPECT_EQ(result, kOptText);
    EXPECT_EQ(host.dialogs, 1);
    // The number in "Probe 12" does not make the first line a data row. Both lines in front of the
    // numbers count as comments, and the first one becomes the caption.
    EXPECT_EQ(host.shownSettings.CommentLines(), 2);
    EXPECT_EQ(host.shownSettings.unit, 0); // nm
    // This shows that the type was recognised from "%T": the copy was made before the host could
    // put in a type of its own.
    EXPECT_EQ(host.shownSettings.type1, 0);
    ASSERT_EQ(host.taken, 1);
    EXPECT_EQ(host.x, (Values{400, 500, 600}));
    // The percent sign also sets the scale, so 50 arrives as 0.5. The abscissa stays in nm, and
    // its unit is passed on as 2 although the dialog lists nm at position 0.
    EXPECT_EQ(host.y, (Values{0.5, 0.8, 0.9}));
    EXPECT_EQ(host.unit, 2);
    EXPECT_EQ(host.type1, 0);
    EXPECT_EQ(host.takeOverMode, 2);
    EXPECT_EQ(host.caption, "Probe 12");
}

TEST(TextMeasurement, DataInRows) {
    TempFolder dir;
    const std::string name = dir.File("zeilen.txt");
    WriteWholeFile(name, "Kopf\n400 500 600\n0.5 0.6 0.7\n0.1 0.2 0.3\n");
    SpectrumImportSettings text = SpectrumImportSettings::Measurement();
    text.layout = 0;
    // The number of comment lines shares its field with a flag, so the two are joined here, and
    // the count has to be read through CommentLines().
    text.commentLines = 1 | SpectrumImportSettings::kConfirmed;
    // The host keeps the probe's choice of columns; rows 1 and 3 are wanted.
    struct RowsHost : RecordingLoadHost {
        bool RunTextImport(SpectrumImportSettings& s, const char* n) override {
            // The base class is called first so that the dialog is still counted and recorded. The
            // choices must be set after it, because it may fill in a type itself.
            RecordingLoadHost::RunTextImport(s, n);
            s.xColumn = 1;
            // Rows are counted from 1 after the comment line, so 3 is the row with 0.1, 0.2 and
            // 0.3; the row between is ignored. A second column of -1 means no second series.
            s.column1 = 3;
            s.column2 = -1;
            s.form = 0;
            return true;
        }
    } rows;
    EXPECT_EQ(LoadWith(name, rows, 0, text).text, nullptr);
    EXPECT_EQ(rows.x, (Values{400, 500, 600}));
    EXPECT_EQ(rows.y, (Values{0.1, 0.2, 0.3}));
}

TEST(TextMeasurement, CancelledDialogShowsNothing) {
    TempFolder dir;
    const std::string name = dir.File("messung.csv");
    WriteWholeFile(name, "1 2\n3 4\n");
    RecordingLoadHost host;
    host.cancel = true;
    // Cancelling is the user's own choice and no error, so no text comes back even though nothing
    // was taken.
    EXPECT_EQ(LoadWith(name, host).text, nullptr);
    EXPECT_EQ(host.taken, 0);
}

TEST(TextMeasurement, TextNamedLikeAsystIsReadAsText) {
    TempFolder dir;
    const std::string name = dir.File("messung.trn");
    WriteWholeFile(name, "5000 0.5\n6000 0.6\n");
    RecordingLoadHost host;
    const Loaded loaded = LoadWith(name, host);
    EXPECT_EQ(loaded.text, nullptr);
    const int32_t result = loaded.result;
    // The extension alone would lead to an ASYST reader. The content decides, and the result names
    // the text format that was really used.
    EXPECT_EQ(result, kOptOtherText);
    EXPECT_EQ(host.x, (Values{5000, 6000}));
    EXPECT_EQ(host.unit, 0); // first value above 3000: 1/cm
}

TEST(TextMeasurement, MissingAndUnknownFiles) {
    TempFolder dir;
    OpticsEvaluation eval;
    RecordingLoadHost host;
    SpectrumImportSettings text = SpectrumImportSettings::Measurement();
    PdsImportSettings pds;
    int32_t result = 0;
    // A missing file has its own text and code, so it is not mistaken for one with an unknown
    // format.
    EXPECT_STREQ(LoadMeasurement(eval, dir.File("fehlt.txt").c_str(), 0, host, text, pds, &result),
                 kOpenErrorText);
    EXPECT_EQ(result, kLoadOpenError);
    testsupport::InstallPictureSignatures(); // the program's probe knows images
    const std::string name = dir.File("bild.trd");
    // The bytes are the PNG signature with a few zeros behind it. The extension .trd belongs to
    // evaluations, yet a recognised picture is refused instead of being passed to that reader.
    WriteWholeFile(name, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0});
    EXPECT_STREQ(LoadMeasurement(eval, name.c_str(), 0, host, text, pds, &result),
                 kCannotIdentifyText);
    EXPECT_EQ(host.taken, 0);
}

// Container readers answering as the window's would.
class ContainerHost : public RecordingLoadHost {
public:
    // Null stands for a successful read. The counters show which of the two readers was asked,
    // which the returned text alone would not tell.
    const char* LoadEvaluationFromContainer(DatLdr&) override {
        ++evaluationReads;
        return evaluationError;
    }
    const char* LoadDataSetFromContainer(DatLdr&) override {
        ++dataSetReads;
        return dataSetError;
    }
    const char* evaluationError = nullptr;
    const char* dataSetError = nullptr;
    int evaluationReads = 0, dataSetReads = 0;
};

TEST(MeasurementDispatch, XdfContainersAsEvaluationOrDataSet) {
    TempFolder dir;
    const std::string name = dir.File("auswertung.trd");
    {
        // The block closes the container before it is identified. It holds only a text, which is
        // enough here, because the host answers for the readers of its contents.
        xdfile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, "Auswertung"), nullptr);
        ASSERT_EQ(file.WriteText("Text", 0), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    // The kind starts as the one suggested by the extension .trd, and IdentifyFile corrects it in
    // place from the content.
    int32_t kind = OpticsFileTypes[KindFromExtension(name.c_str())].kind;
    ASSERT_EQ(IdentifyFile(name.c_str(), kind), nullptr);
    EXPECT_EQ(kind, kOptXdf);

    OpticsEvaluation eval;
    SpectrumImportSettings text = SpectrumImportSettings::Measurement();
    PdsImportSettings pds;
    int32_t result = 0;
    {
        ContainerHost host;
        // A value of 2 asks for an evaluation, so after a successful read no data set is looked
        // for.
        EXPECT_EQ(LoadMeasurement(eval, name.c_str(), 2, host, text, pds, &result), nullptr);
        EXPECT_EQ(result, kOptXdf);
        EXPECT_EQ(host.evaluationReads, 1);
        EXPECT_EQ(host.dataSetReads, 0);
    }
    {
        // Another evaluation error: a data set is tried; when that fails too the
        // evaluation's error stays.
        ContainerHost host;
        host.evaluationError = "Objekt unbekannt";
        host.dataSetError = "kein Datensatz";
        // The text and the result come from different attempts: the user sees why the evaluation
        // failed, while the code reports the data set as the last thing tried.
        EXPECT_STREQ(LoadMeasurement(eval, name.c_str(), 0, host, text, pds, &result),
                     "Objekt unbekannt");
        EXPECT_EQ(result, kLoadDataSetError);
        EXPECT_EQ(host.dataSetReads, 1);
    }
    {
        // Not an evaluation at all, and the extension's ASYST reader fails too.
        ContainerHost host;
        // This text is treated differently from the one above: the container counts as no
        // evaluation, so the reader for the extension is tried next and the data sets are left
        // alone.
        host.evaluationError = "Dateiformat nicht bekannt";
        EXPECT_NE(LoadMeasurement(eval, name.c_str(), 0, host, text, pds, &result), nullptr);
        EXPECT_LT(result, 0);
        EXPECT_EQ(host.dataSetReads, 0);
        EXPECT_EQ(host.taken, 0);
    }
    {
        // A second series comes from a data set of the container.
        ContainerHost host;
        // A value of 1 asks for a second series, which an evaluation cannot supply, so only the
        // data set reader is called.
        EXPECT_EQ(LoadMeasurement(eval, name.c_str(), 1, host, text, pds, &result), nullptr);
        EXPECT_EQ(host.dataSetReads, 1);
        EXPECT_EQ(host.evaluationReads, 0);
    }
}

TEST(MeasurementDispatch, DroppedDataSets) {
    EXPECT_EQ(DropQueryEffect(false, kDropAddFlag), 1);
    EXPECT_EQ(DropQueryEffect(true, 0), 5);
    EXPECT_EQ(DropQueryEffect(true, kDropAddFlag), 6);
    std::vector<std::pair<int32_t, bool>> calls;
    auto take = [&calls](int32_t index, bool add) {
        calls.emplace_back(index, add);
        return true;
    };
    // A measurement has room for two series: the first set replaces, the second is added, and the
    // third is not even offered to the callback but leads to the message.
    EXPECT_STREQ(TakeDroppedDataSets(3, 0, take), kNotAllDroppedText);
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}}));
    calls.clear();
    EXPECT_EQ(TakeDroppedDataSets(2, 0, take), nullptr);
    calls.clear();
    // With the add flag one place is already in use. Only the first set is taken, as an addition,
    // and the second one causes the message.
    EXPECT_STREQ(TakeDroppedDataSets(2, kDropAddFlag, take), kNotAllDroppedText);
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    // A set that cannot be taken has said why itself: the first failure ends
    // the taking, and only a partly taken drop adds its own message.
    calls.clear();
    auto refuseFirst = [&calls](int32_t index, bool add) {
        calls.emplace_back(index, add);
        return false;
    };
    EXPECT_EQ(TakeDroppedDataSets(2, 0, refuseFirst), nullptr);
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
    // Here the first set has been taken before the second fails, so the drop is partly done and
    // the message is needed.
    auto refuseSecond = [](int32_t index, bool) { return index == 0; };
    EXPECT_STREQ(TakeDroppedDataSets(2, 0, refuseSecond), kNotAllDroppedText);

    const Arry x = ToArry({1, 2}), y = ToArry({3, 4});
    const Arry twoZ = ToArry({5, 6}), threeZ = ToArry({5, 6, 7});
    DatLdr loader;
    // Z is dropped because three values do not fit two abscissa points, while X and Y are still
    // taken. Adding sets load mode 2, and the pair below, which replaces, gets -1.
    PrepareDataSetLoader(loader, x, y, &threeZ, "Kurve 1", true);
    EXPECT_EQ(loader.loadMode, 2);
    EXPECT_EQ(ReadValues(loader.Y), (Values{3, 4}));
    EXPECT_EQ(loader.Z.NumDims(), 0); // not as long as X
    EXPECT_STREQ(loader.caption[0].Text(), "Kurve 1");
    EXPECT_EQ(loader.takeOverMode, 2);
    DatLdr pair;
    PrepareDataSetLoader(pair, x, y, &twoZ, "Kurve 2", false);
    EXPECT_EQ(pair.loadMode, -1);
    EXPECT_EQ(ReadValues(pair.Z), (Values{5, 6}));
}

TEST(MeasurementDispatch, RedefinedMeasurement) {
    DatLdr loader;
    loader.X = ToArry({1, 2});
    loader.Y = ToArry({0.5, 0.25});
    loader.Z = ToArry({10, 20});
    // The numbers are positions in a list and not type codes: 9 drops the series and 1 stands for
    // reflection.
    const int32_t drop[2] = {9, 1};
    const double scales[2] = {1.0, 0.01};
    // The second scale belongs to the second series and moves with it: 10 * 0.01 = 0.1 ends up in
    // Y, and Z is empty afterwards.
    ApplyMeasurementDefinition(loader, drop, scales, 4);
    // Series 1 dropped: the reflection series takes its place.
    EXPECT_EQ(ReadValues(loader.Y), (Values{0.1, 0.2}));
    EXPECT_EQ(loader.dataType[0], 1);
    EXPECT_EQ(loader.Z.NumDims(), 0);
    EXPECT_EQ(loader.unitCode, 0);
    loader.unitCode = 8;
    const int32_t keep[2] = {7, 9};
    const double ones[2] = {2.0, 1.0};
    ApplyMeasurementDefinition(loader, keep, ones, 0);
    // Position 7 stands for type code 11, so positions and codes must not be mixed up.
    EXPECT_EQ(loader.dataType[0], 11);
    EXPECT_EQ(ReadValues(loader.Y), (Values{0.2, 0.4}));
    EXPECT_EQ(loader.unitCode, 8);
    // A type outside the list and the unit position -1 keep what the loader has.
    loader.unitCode = 3;
    const int32_t unknown[2] = {-1, 9};
    ApplyMeasurementDefinition(loader, unknown, ones, -1);
    EXPECT_EQ(loader.dataType[0], 11);
    // Keeping the type does not switch off the scaling: the factor 2 is applied once more, and 0.2
    // becomes 0.4.
    EXPECT_EQ(ReadValues(loader.Y), (Values{0.4, 0.8}));
    EXPECT_EQ(loader.unitCode, 3);
}

TEST(DatLdrOperations, RangeRampAndReset) {
    DatLdr loader("datei.trn");
    loader.Y = ToArry({1, 2, 3, 4, 5});
    // The ramp takes its length from Y, so Y has to be set first. Five points from 400 to 800 give
    // steps of 100, and the last argument turns each wavelength into a wavenumber.
    loader.SetAbscissaRamp(400, 800, true);
    EXPECT_EQ(ReadValues(loader.X),
              (Values{1e7 / 400, 1e7 / 500, 1e7 / 600, 1e7 / 700, 1e7 / 800}));
    // The start is counted from 0 here, unlike in the ASYST records: start 1, count 2 and step 2
    // pick the second and fourth value.
    loader.SetRange(1, 2, 2);
    EXPECT_EQ(ReadValues(loader.Y), (Values{2, 4}));
    EXPECT_EQ(loader.copyOnRange, 0);
    loader.SetRange(5, 3, 1); // beyond the data: nothing left
    EXPECT_TRUE(ReadValues(loader.Y).empty());
    loader.loadMode = 2;
    loader.caption[0].Assign("x");
    loader.message.Assign("y");
    loader.result = 3;
    // Reset clears what a reading attempt left behind but keeps the file name and the load mode,
    // so the same loader can try another format on the same file with the same purpose.
    loader.Reset();
    EXPECT_EQ(loader.loadMode, 2);
    EXPECT_STREQ(loader.fileName, "datei.trn");
    EXPECT_TRUE(loader.caption[0].IsEmpty());
    EXPECT_TRUE(loader.message.IsEmpty());
    EXPECT_EQ(loader.result, DatLdr::kResultPending);
    EXPECT_EQ(loader.copyOnRange, 1);
}

} // namespace
