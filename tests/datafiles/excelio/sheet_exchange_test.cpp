// Import and export of data sets through a real headless Calc.
#include "datafiles/excelio/sheet_exchange.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/cell_conversion.h"
#include "datafiles/excelio/sheet_import.h"
#include "datafiles/sheet_range_options.h"
#include "support/datafiles/excelio/office_fixture.h"
#include "support/special_values.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Refuses each question and counts the requests for a replacement, so that a test can prove the
// import really asked.
class CancelQuestions : public CellQuestions {
public:
    int32_t AskDateMode(int16_t*) override { return 0; }
    bool AskReplacement(double*) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

void SetVector(Arry& a, std::initializer_list<double> values) {
    a.Construct1D(kArryDouble, int32_t(values.size()));
    int32_t i = 0;
    for (double x : values)
        a.At1D<double>(i++) = x;
}

// Values must match exactly, with no tolerance. NaN never equals itself, so holes are compared by
// kind. A failed ASSERT leaves just this function, not the calling test, but it does keep the loop
// from reading past a shorter vector.
void ExpectSameVector(const Arry& got, const Arry& want, const char* what) {
    ASSERT_EQ(got.NumDims(), 1) << what;
    ASSERT_EQ(got.DimSize(0), want.DimSize(0)) << what;
    for (int32_t i = 0; i < want.DimSize(0); ++i) {
        const double w = want.Value1D(i);
        const double g = got.Value1D(i);
        if (std::isnan(w)) {
            EXPECT_TRUE(std::isnan(g)) << what << " " << i;
        } else {
            EXPECT_EQ(g, w) << what << " " << i;
        }
    }
}

// The record holds a plain pointer to the set, so the set must outlive it. The first text also
// becomes the name of the exported sheet, which is how the tests find it again.
SheetImport RecordFor(d2DSet& set, int number) {
    SheetImport record;
    record.AppendText(("Datensatz" + std::to_string(number)).c_str());
    record.AppendText("Probe A");
    record.AppendText("gemessen am Morgen");
    record.dataSet = &set;
    return record;
}

TEST(SheetExchangeTest, ExportedSetReadsBackEqualAndASecondCopyIsNumbered) {
    // The skip returns from the function it stands in, so it has to be in the test body itself and
    // come before anything that needs the office.
    SKIP_WITHOUT_OFFICE();
    TempFolder folder;
    const std::string file = folder.File("messung.ods");
    d2DSet set;
    SetVector(set.X, {1, 2, 3, 4});
    // The NaN checks that a hole survives the way through the file, the other values that sign and
    // fraction do.
    SetVector(set.Y, {0.5, kNaN, -2.5, 1e-3});
    SheetImport record = RecordFor(set, 1);
    std::string error;
    ASSERT_TRUE(ExportToSpreadsheet(file.c_str(), false, &record, 1, &error)) << error;
    // Appending the same set again gives its sheet the next free name.
    ASSERT_TRUE(ExportToSpreadsheet(file.c_str(), true, &record, 1, &error)) << error;

    for (const char* sheet : {"Datensatz1", "Datensatz1 (2)"}) {
        // The target set and the options are new for each sheet. Otherwise firstRow = 3 from the
        // first turn would affect the second, and vectors left over from the first sheet could
        // pass for those of the copy.
        d2DSet back;
        SheetImport target;
        target.textState = 0;
        SheetRangeOptions options;
        options.dataSet = &back;
        options.sheetName = sheet;
        options.flags = kSheetReadX | kSheetReadY | kSheetVectorsInTurn | kSheetLabelColumnOnly;
        ASSERT_EQ(ImportSpreadsheetFile(nullptr, file.c_str(), target, &error, options), 0)
            << error;
        EXPECT_EQ(target.sheetName, sheet);
        ASSERT_GE(target.Count(), 3);
        EXPECT_EQ(target.Text(0), "Datensatz1");
        EXPECT_EQ(target.Text(1), "Probe A");
        EXPECT_EQ(target.Text(2), "gemessen am Morgen");
        // The labels of the first column are past: the data area starts beside it,
        // so the rows of the texts are read from the start of the data.
        options.flags = kSheetReadX | kSheetReadY | kSheetVectorsInTurn;
        options.firstRow = 3;
        SheetImport plain;
        ASSERT_EQ(ImportSpreadsheetFile(nullptr, file.c_str(), plain, &error, options), 0) << error;
        ExpectSameVector(back.X, set.X, "X");
        ExpectSameVector(back.Y, set.Y, "Y");
    }
}

// A workbook typed in by the test: a header row, a German decimal comma, a number
// with thousands separators, a date with a time and a hole.
std::string TypedWorkbook(const TempFolder& folder) {
    const std::string file = folder.File("eingabe.ods");
    OpenOfficeCalc calc;
    std::string why;
    // EXPECT and not ASSERT, because a fatal assertion can return from void functions alone and
    // this one returns the file name.
    EXPECT_TRUE(calc.StartCalc(nullptr, kSheetFormatOds, 0, &why)) << why;
    calc.OpenSheets();
    calc.SelectSheet(0);
    calc.WriteCellText(0, 0, "Zeit");
    calc.WriteCellText(1, 0, "Wert");
    // Indices are column first, then row. WriteCellInput leaves the reading of the entry to Calc,
    // so the date becomes a date value, while WriteCellText stores "1,5" and "1,500,000" as text
    // that the import has to convert itself.
    calc.WriteCellInput(0, 1, "1");
    calc.WriteCellText(1, 1, "1,5");
    calc.WriteCellInput(0, 2, "2");
    calc.WriteCellText(1, 2, "1,500,000");
    calc.WriteCellInput(0, 3, "2023-03-15 18:00");
    calc.WriteCellInput(1, 3, "3");
    // Row 4 gets a value in column 0 only; the cell beside it stays empty and is the hole the
    // import test looks for.
    calc.WriteCellInput(0, 4, "4");
    calc.SaveAs(file.c_str(), kSheetFormatOds);
    calc.Close();
    return file;
}

TEST(SheetExchangeTest, TypedRangeImportsCommasDatesAndHoles) {
    SKIP_WITHOUT_OFFICE();
    TempFolder folder;
    const std::string file = TypedWorkbook(folder);
    CellConversion().dateImportMode = 1;

    d2DSet set;
    SheetImport record;
    record.textState = 0;
    SheetRangeOptions options;
    options.dataSet = &set;
    // Sheets count from 1 here, but from 0 in SelectSheet, so this is the sheet that TypedWorkbook
    // filled.
    options.sheetNumber = 1;
    options.flags = kSheetReadZ;
    std::string error;
    ASSERT_EQ(ImportSpreadsheetFile(nullptr, file.c_str(), record, &error, options), 0) << error;
    EXPECT_EQ(record.Text(0), "Zeit");
    EXPECT_EQ(record.Text(1), "Wert");
    ASSERT_EQ(set.Z.NumDims(), 2);
    ASSERT_EQ(set.Z.DimSize(0), 2);
    // Five rows were typed in. The header goes into the texts of the record, which leaves four
    // rows of data.
    ASSERT_EQ(set.Z.DimSize(1), 4);
    EXPECT_EQ(set.Z.Array2DElement(0, 0), 1);
    EXPECT_EQ(set.Z.Array2DElement(1, 0), 1.5);
    EXPECT_EQ(set.Z.Array2DElement(1, 1), 1500000) << "1,500,000 is the number with its groups";
    // 18:00 is three quarters of a day, hence .75. The whole part is the number of days from
    // 1899-12-31 to 2023-03-15, one less than the serial number 45000 that Calc counts from its
    // default 1899-12-30.
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(0, 2), 44999.75);
    EXPECT_EQ(set.Z.Array2DElement(1, 2), 3);
    EXPECT_TRUE(std::isnan(set.Z.Array2DElement(1, 3))) << "an empty cell is the replacement";

    // Asked for the replacement and refused, the hole leaves the block incomplete.
    CancelQuestions cancel;
    options.flags = kSheetReadZ | kSheetAskInvalid;
    SheetImport again;
    again.textState = 0;
    EXPECT_EQ(ImportSpreadsheetFile(&cancel, file.c_str(), again, &error, options), -1);
    EXPECT_EQ(error, "Datenfeld unvollständig gelesen!");
    // The sheet has a single hole, so exactly one question is expected. A higher count would mean
    // that the import asked again after the refusal.
    EXPECT_EQ(cancel.asked, 1);

    // A sheet that does not exist fails before the data are read.
    options.sheetName = "Fehlt";
    // sheetNumber is still 1, so this also shows that a name takes precedence over a valid number.
    // The comparison covers just the start of the text, since the reason in the parentheses comes
    // from further down.
    EXPECT_EQ(ImportSpreadsheetFile(nullptr, file.c_str(), again, &error, options), -1);
    EXPECT_EQ(error.rfind("Kann Excel nicht zum Dateiimport aktivieren!\n\r(", 0), 0u) << error;
}

TEST(SheetExchangeTest, NoOfficeOnThePathCannotActivate) {
    // An office still running from an earlier test has to end first, because PATH matters only
    // when the program is looked up to start a new one.
    ShutdownCalcOffice();
    TempFolder folder;
    PathOverride path("/nonexistent-velquo-folder");
    d2DSet set;
    SetVector(set.X, {1});
    SetVector(set.Y, {2});
    SheetImport record = RecordFor(set, 1);
    std::string error;
    const bool exported =
        ExportToSpreadsheet(folder.File("a.ods").c_str(), false, &record, 1, &error);
    // The import writes to the same string and is expected to give the same text. Without this
    // copy a wrong or absent message from the export would go unnoticed.
    const std::string exportError = error;
    SheetRangeOptions options;
    options.dataSet = &set;
    const int32_t imported =
        ImportSpreadsheetFile(nullptr, folder.File("a.ods").c_str(), record, &error, options);
    EXPECT_FALSE(exported);
    EXPECT_EQ(exportError, "Kann Excel oder OpenOffice/Calc nicht aktivieren!");
    EXPECT_EQ(imported, -1);
    EXPECT_EQ(error, "Kann Excel oder OpenOffice/Calc nicht aktivieren!");
}

// Two things are refused for text files: more than one record, and appending even a single one.
// The folder does not exist, yet the message is about the format, so the check comes before the
// file is touched and no office is needed. The upper-case .TXT shows that case does not matter.
TEST(SheetExchangeTest, TextFilesTakeOneSetOnly) {
    d2DSet set;
    SheetImport records[2] = {RecordFor(set, 1), RecordFor(set, 2)};
    std::string error;
    EXPECT_FALSE(ExportToSpreadsheet("/nonexistent/x.csv", false, records, 2, &error));
    EXPECT_EQ(error.rfind("Excel/Calc kann nur immer ein Arbeitsblatt", 0), 0u) << error;
    EXPECT_FALSE(ExportToSpreadsheet("/nonexistent/x.TXT", true, records, 1, &error));
    EXPECT_EQ(error.rfind("Excel/Calc kann nur immer ein Arbeitsblatt", 0), 0u) << error;
}

// Case is ignored, so .TXT and .asc share a format, and a name without an extension gets the same
// format as .xls.
TEST(SheetExchangeTest, FormatsByExtension) {
    const struct {
        const char* name;
        int32_t format;
    } cases[] = {{"a.csv", 6},  {"a.TXT", 20},  {"a.asc", 20}, {"a.xlsx", 51}, {"a.ods", 60},
                 {"a.htm", 44}, {"a.html", 44}, {"a.xls", 39}, {"a", 39}};
    for (const auto& c : cases)
        EXPECT_EQ(SheetFormatForFile(c.name), c.format) << c.name;
}

} // namespace
