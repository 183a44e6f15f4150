// Tests of the probe of spectrometer text files and of merging its findings
// into the import settings.
#include "optics/spectrum_import.h"

#include "datafiles/ascii_file.h"

#include <gtest/gtest.h>

#include <string>
#include "velquo_source_paths.h"

namespace {

// Runs the probe over a text held in memory. The reader gets a pointer into the string, which
// outlives it, and the findings are returned by value.
SpectrumTextProbe Probe(const std::string& text) {
    TextLineReader reader(text.c_str());
    SpectrumTextProbe probe;
    probe.Identify(reader);
    return probe;
}

// A damaged file whose point count is far out of range: no count is taken.
TEST(SpectrumProbe, PointCountOutOfRangeIsNotTaken) {
    AsciiFile file;
    // A null result means the file was opened. The assertion ends the test otherwise, before the
    // reader touches the file.
    ASSERT_EQ(file.OpenFile(VELQUO_TEST_DATA_DIR "/damaged/optics_jcamp_npoints_cast.csv", false),
              nullptr);
    TextLineReader reader(&file);
    SpectrumTextProbe probe;
    probe.Identify(reader);
    EXPECT_GE(probe.points, 0);
    // 1e300 does not fit an integer and -5 is no count, so both leave points at 0, which stands
    // for no count found.
    EXPECT_EQ(Probe("##NPOINTS=1e300\n").points, 0);
    EXPECT_EQ(Probe("##NPOINTS=-5\n").points, 0);
    EXPECT_EQ(Probe("##NPOINTS=1024\n").points, 1024);
}

// Without a header the size of the first x value decides: 5 is read as eV, 5000 as wavenumbers,
// while 500 leaves the unit open at -1. A leading text line is passed over, so 2.5 in the second
// line still gives eV.
TEST(SpectrumProbe, PlainColumnsGuessUnitFromFirstValue) {
    struct Case {
        const char* text;
        int32_t unit;
    } cases[] = {{"5 0.1\n6 0.2\n", kProbeEv},
                 {"5000 0.1\n", kProbeWavenumber},
                 {"500 0.1\n", -1},
                 {"Titel\n2.5 0.3\n", kProbeEv}};
    for (const Case& c : cases) {
        const SpectrumTextProbe p = Probe(c.text);
        EXPECT_EQ(p.format, kFormatColumns);
        EXPECT_EQ(p.unit, c.unit) << c.text;
    }
    // Lines are counted from 0, so firstDataLine equals the number of lines to skip. Several
    // heading lines are joined into one title with two blanks between them.
    EXPECT_EQ(Probe("Titel\n2.5 0.3\n").firstDataLine, 1);
    EXPECT_STREQ(Probe("Titel\nZweite Zeile\n2.5 0.3\n").title, "Titel  Zweite Zeile");
}

TEST(SpectrumProbe, PlainColumnHeaders) {
    SpectrumTextProbe p = Probe("Wavelength (nm)\t%T\n400\t50\n");
    EXPECT_EQ(p.unit, kProbeNm);
    EXPECT_EQ(p.quantity[0], kQuantityPercentT);
    EXPECT_EQ(p.firstDataLine, 1);
    p = Probe("eV n k\n1.5 2.0 0.1\n");
    EXPECT_EQ(p.unit, kProbeEv);
    EXPECT_EQ(p.quantity[0], kQuantityN);
    EXPECT_EQ(p.quantity[1], kQuantityK);
    // The number after WAVELENGTH is taken as the angle of incidence, and the columns become psi
    // and delta. The line starting with a semicolon stays out of the title.
    p = Probe("Probe A\n; WAVELENGTH 70.5\n300 10 20\n");
    EXPECT_EQ(p.unit, kProbeNm);
    EXPECT_EQ(p.quantity[0], kQuantityPsi);
    EXPECT_EQ(p.quantity[1], kQuantityDelta);
    EXPECT_DOUBLE_EQ(p.angle, 70.5);
    EXPECT_STREQ(p.title, "Probe A");
    // This heading names neither unit nor quantity in a column, yet the phrase alone marks the
    // data as percent transmission.
    p = Probe("Merged spectral data\n400 50\n");
    EXPECT_EQ(p.quantity[0], kQuantityPercentT);
    // A comma inside the numbers is recognised as the decimal sign, with the blank left as the
    // column separator.
    p = Probe("1,5 2,5\n");
    EXPECT_EQ(p.decimal, ',');
}

TEST(SpectrumProbe, JcampDx) {
    // The form X++(Y..Y) stores y values in a row, so the x raster has to come from FIRSTX, LASTX
    // and NPOINTS. Ten header lines precede the numbers, hence firstDataLine 10.
    const SpectrumTextProbe p = Probe("##TITLE= Glas 1\n##JCAMP-DX= 4.24\n##XUNITS= NANOMETERS\n"
                                      "##YUNITS= TRANSMITTANCE\n##XFACTOR= 1.0\n##YFACTOR= 0.01\n"
                                      "##FIRSTX= 400\n##LASTX= 800\n##NPOINTS= 5\n"
                                      "##XYDATA= (X++(Y..Y))\n400 10 20 30 40 50\n##END=\n");
    EXPECT_EQ(p.format, kFormatJcampDx);
    EXPECT_EQ(p.unit, kProbeNm);
    EXPECT_EQ(p.quantity[0], kQuantityT);
    EXPECT_DOUBLE_EQ(p.yFactor, 0.01);
    // The header gives no increment, so its bit is not set. Merge works it out from the ends and
    // the point count: (800 - 400) / (5 - 1) = 100.
    EXPECT_EQ(p.found, kFoundFirst | kFoundLast);
    EXPECT_EQ(p.points, 5);
    EXPECT_EQ(p.firstDataLine, 10);
    EXPECT_STREQ(p.title, "Glas 1");

    SpectrumImportSettings s = SpectrumImportSettings::Measurement();
    s.Merge(p);
    EXPECT_EQ(s.type1, 0); // "&Transmission"
    // Form 1 describes the x axis by start and increment instead of by a column of its own.
    EXPECT_EQ(s.form, 1);
    EXPECT_DOUBLE_EQ(s.start, 400);
    EXPECT_DOUBLE_EQ(s.increment, 100);
    EXPECT_EQ(s.CommentLines(), 10);

    // Explicit pairs: the raster of the header is dropped.
    const SpectrumTextProbe pairs =
        Probe("##TITLE= a\n##FIRSTX= 1\n##LASTX= 2\n##XYDATA= (XY..XY)\n1 2\n");
    EXPECT_EQ(pairs.found, 0);
}

TEST(SpectrumProbe, HashKeywordFileInMilliseconds) {
    // Each keyword stands on a line of its own with its value on the next. The unit MS applies to
    // the first point, last point and period, which the probe stores in seconds: 500 becomes 0.5.
    const SpectrumTextProbe p = Probe("##SPECTRUM TYPE:\nKinetik\n##COMMENTS:\nProbe A\nLauf 2\n"
                                      "##UNIT:\nMS\n##DATA DESCRIPTION:\n#FIRST POINT:\n500\n"
                                      "#LAST POINT:\n2500\n#KINETIC PERIOD:\n1000\n"
                                      "#NUMBER OF POINTS:\n3\n#INCIDENCE ANGLE:\n45\n"
                                      "#KINETIC MEASUREMENT POSITION:\n620 NM\n#DATA:\npsi delta\n"
                                      "10 20\n11 21\n");
    EXPECT_EQ(p.format, kFormatHashKeywords);
    EXPECT_EQ(p.unit, kProbeMilliseconds);
    EXPECT_DOUBLE_EQ(p.first, 0.5);
    EXPECT_DOUBLE_EQ(p.last, 2.5);
    EXPECT_DOUBLE_EQ(p.increment, 1.0);
    EXPECT_EQ(p.points, 3);
    EXPECT_DOUBLE_EQ(p.angle, 45);
    // The measuring position is a wavelength, converted with 1240 / 620 = 2.0 eV. The comparison
    // is exact to a few rounding steps, so a more precise constant such as 1239.81 would fail
    // here.
    EXPECT_DOUBLE_EQ(p.photonEnergy, 2.0);
    EXPECT_EQ(p.quantity[0], kQuantityPsi);
    EXPECT_EQ(p.quantity[1], kQuantityDelta);
    EXPECT_STREQ(p.title, "Probe A  Lauf 2");
    EXPECT_EQ(p.firstDataLine, 22);

    SpectrumImportSettings s = SpectrumImportSettings::Measurement();
    s.Merge(p);
    EXPECT_EQ(s.unit, 5); // ms counts as s
    EXPECT_EQ(s.form, 1);
    EXPECT_DOUBLE_EQ(s.start, 0.5);
    // Psi and delta share the type position 8, so both columns carry it.
    EXPECT_EQ(s.type1, 8);
    EXPECT_EQ(s.type2, 8);
    EXPECT_DOUBLE_EQ(s.angle, 45);
    EXPECT_DOUBLE_EQ(s.photonEnergy, 2.0);
}

TEST(SpectrumProbe, PeUvFile) {
    const std::string text = "PE UV       SUBTECH\n1\n2\n3\n4\nProbe\nGlas\n7\n23.05.99\n"
                             "#GR\nNM\n%T\n#DATA\n400.0 50.0\n402.0 51.0\n";
    const SpectrumTextProbe p = Probe(text);
    EXPECT_EQ(p.format, kFormatPeUv);
    EXPECT_EQ(p.unit, kProbeNm);
    EXPECT_EQ(p.quantity[0], kQuantityPercentT);
    EXPECT_EQ(p.firstDataLine, 13);
    EXPECT_STREQ(p.title, "Probe Glas, 23.05.99");
    // Without numbers after "#DATA" the file is read as plain columns.
    EXPECT_EQ(Probe("PE UV\n#GR\nNM\n%T\n#DATA\nkeine Zahlen\n").format, kFormatColumns);
}

TEST(SpectrumImport, ReferenceColumnsNAndK) {
    SpectrumImportSettings s = SpectrumImportSettings::Reference();
    s.Merge(Probe("eV n k\n1.5 2.0 0.1\n"));
    EXPECT_EQ(s.type1, 4); // "n, k"
    // Columns are counted from 1. The x values occupy the first, so n and k are read from the
    // second and third.
    EXPECT_EQ(s.column1, 2);
    EXPECT_EQ(s.column2, 3);
    EXPECT_EQ(s.unit, 3); // eV
    // Fresh settings keep the findings of the first merge from passing for those of the second.
    s = SpectrumImportSettings::Reference();
    s.Merge(Probe("eps_real eps_imag\n1.5 2.0 0.1\n"));
    EXPECT_EQ(s.type1, 5); // "Epsilon"
}

TEST(SpectrumImport, PercentColumnsScaled) {
    SpectrumImportSettings s = SpectrumImportSettings::Measurement();
    s.Merge(Probe("nm %T %R\n400 50 40\n"));
    EXPECT_EQ(s.type1, 0);
    EXPECT_EQ(s.type2, 1);
    // Percent values are brought to fractions by the scale, so 50 becomes 0.5.
    EXPECT_DOUBLE_EQ(s.scale1, 0.01);
    EXPECT_DOUBLE_EQ(s.scale2, 0.01);
    EXPECT_EQ(s.column1, 2);
    EXPECT_EQ(s.column2, 3);
}

TEST(SpectrumImport, ConfirmedCommentLinesStay) {
    SpectrumImportSettings s = SpectrumImportSettings::Measurement();
    // The confirmation is a flag bit stored in the same integer as the count, and CommentLines()
    // returns the count without it.
    s.commentLines = 5 | SpectrumImportSettings::kConfirmed;
    s.Merge(Probe("Titel\n1 2\n"));
    EXPECT_EQ(s.CommentLines(), 5);
    // A confirmed count of 0 does not hold: the heading line found by the probe replaces it, as it
    // replaces the unconfirmed 7 further down.
    s.commentLines = 0 | SpectrumImportSettings::kConfirmed;
    s.Merge(Probe("Titel\n1 2\n"));
    EXPECT_EQ(s.CommentLines(), 1);
    s.commentLines = 7;
    s.Merge(Probe("Titel\n1 2\n"));
    EXPECT_EQ(s.CommentLines(), 1);
}

TEST(SpectrumImport, DataTypeTable) {
    // Expected type position and scale for each stored code. Codes 4 and 5 lead to the same type
    // and differ in scale only, as do 6 and 7.
    struct Case {
        int32_t code, type;
        double scale;
    } cases[] = {{0, 7, 1},    {1, 7, 1},  {2, 6, 1},  {3, 6, 1},   {4, 0, 0.01}, {5, 0, 1},
                 {6, 1, 0.01}, {7, 1, 1},  {8, 3, 1},  {9, 4, 1},   {256, 4, 1},  {10, 5, 1},
                 {770, 5, 1},  {11, 8, 1}, {12, 8, 1}, {-1, -1, 1}, {99, 2, 1}};
    for (const Case& c : cases) {
        SpectrumImportSettings s;
        // Unknown code 99 leaves the present type alone, so the last row expects this 2.
        s.type1 = 2;
        s.SetDataType(c.code);
        EXPECT_EQ(s.type1, c.type) << c.code;
        EXPECT_DOUBLE_EQ(s.scale1, c.scale) << c.code;
    }
    SpectrumImportSettings s;
    // With no valid type to keep, the unknown code falls back to position 0.
    s.type1 = -1;
    s.SetDataType(99);
    EXPECT_EQ(s.type1, 0);
    EXPECT_EQ(ImportUnitCode(3), 1);
    EXPECT_EQ(ImportDataType(6, 1), 10);
    EXPECT_EQ(UnitPosition(kProbeMilliseconds), 5);
}

TEST(SpectrumImport, DialogEnablingAndStoredPositions) {
    // The first argument is the form and the third the unit position. Form 1 opens start and
    // increment instead of the x column; position 5, time, asks for the photon energy as well as
    // the angle.
    ImportDialogEnabling e = ImportEnabling(1, 0, 5, false);
    EXPECT_FALSE(e.xColumn);
    EXPECT_TRUE(e.startIncrement);
    EXPECT_TRUE(e.photonEnergy);
    EXPECT_TRUE(e.angle);
    e = ImportEnabling(0, 0, 6, false);
    EXPECT_TRUE(e.xColumn);
    EXPECT_TRUE(e.photonEnergy);
    EXPECT_FALSE(e.angle);
    // Position 4, "n, k", needs a second column, position 3 does not.
    EXPECT_FALSE(ImportEnabling(0, 3, 0, true).secondColumn);
    EXPECT_TRUE(ImportEnabling(0, 4, 0, true).secondColumn);
    EXPECT_EQ(StoredTypePosition(9, 10), 9);
    // A stored position has to lie below the number of entries, so 10 out of 10 is rejected with
    // -1.
    EXPECT_EQ(StoredTypePosition(10, 10), -1);
    // The inverse of ImportUnitCode(3) == 1 tested above. A code without an entry gives -1.
    EXPECT_EQ(UnitPositionOfCode(1), 3);
    EXPECT_EQ(UnitPositionOfCode(8), -1);
    EXPECT_EQ(DataTypePosition(12, 1), 7);
    EXPECT_EQ(DataTypePosition(12, 0), -1);
}

} // namespace
