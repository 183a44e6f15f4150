// The text import into one data set: the format dialog before the reading, the
// error box after which it comes again, and a large file whose progress dialog the
// user closes, leaving the data set as it was.
#include "datafiles/dialogs/text_import.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "main_frame_test.h"
#include "platform/qt/controls.h"
#include "uikit/dialogs/progress_dialog.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace win;

using TextImportTest = MainFrameFileTest;

// A progress dialog whose user presses Cancel while the first report lets the
// waiting messages through.
class ClosingProgress : public SimpleProgressDialog {
public:
    explicit ClosingProgress(Window* parent) : SimpleProgressDialog(parent) {}
    bool Advance(int32_t delta) override {
        if (++reports == 1) {
            QTimer::singleShot(0, [this] {
                if (IsCreated()) TestDriver::Click(*this, IDCANCEL);
            });
        }
        return SimpleProgressDialog::Advance(delta);
    }
    int32_t reports = 0;
};

TEST_F(TextImportTest, ErrorShowsTheDialogAgain) {
    const std::string name = Write("werte.txt", "Kopf\n1 2\n3 4\n");
    TextFormat format;
    d2DSet set;
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        // Detection found one comment line.
        EXPECT_EQ(d.GetDlgItemText(IDC_TEXT_COMMENTS), "1");
        TestDriver::TypeText(d, IDC_TEXT_Y, "5");
        TestDriver::Click(d, IDOK);
    });
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        TestDriver::TypeText(d, IDC_TEXT_Y, "2");
        TestDriver::Click(d, IDOK);
    });
    EXPECT_TRUE(ImportTextIntoDataSet(&frame, name.c_str(), set, format));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Textimport");
    EXPECT_EQ(driver.Boxes()[0].text, "Nicht genügend Daten gefunden: 3 Spalten fehlen!");
    EXPECT_EQ(set.Y.Length(), 2);
    EXPECT_EQ(set.Y.Value1D(1), 4);
}

TEST_F(TextImportTest, CancelledProgressLeavesTheDataSetAlone) {
    std::string text;
    for (int32_t i = 0; i < 120000; ++i)
        text += std::to_string(i) + "\t" + std::to_string(i * 0.5) + "\t" + std::to_string(i * 2) +
                "\n";
    ASSERT_GT(static_cast<int64_t>(text.size()), kTextProgressBytes);
    const std::string name = Write("gross.txt", text);
    TextFormat format;
    format.flags = kTextSilent;
    d2DSet set;
    set.X.Construct1D(kArryDouble, 3);
    const char* x = set.X.Data();
    ClosingProgress progress(&frame);
    EXPECT_FALSE(ImportTextIntoDataSet(&frame, name.c_str(), set, format, &progress));
    EXPECT_EQ(progress.reports, 1);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(set.X.Data(), x);
    EXPECT_EQ(set.Y.NumDims(), 0);

    // Without a cancel the whole file is read.
    TextFormat again;
    again.flags = kTextSilent;
    EXPECT_TRUE(ImportTextIntoDataSet(&frame, name.c_str(), set, again));
    EXPECT_EQ(set.X.Length(), 120000);
}

// The office's sheet of digit groups whose numbers all read two ways ("1,234"
// in an English profile, "1.234" in a German one): the format dialog shows
// one of them with both readings before anything is read, and the person's
// choice of the decimal character reads every cell at its value. A sheet whose
// other column tells the decimal character shows no such note.
TEST_F(TextImportTest, TheDialogShowsBothReadingsOfAnAmbiguousNumber) {
    struct Case {
        const char* name;
        const char* text;
        int choice; // the decimal button pressed, 0 for the guess
        const char* note;
        std::vector<double> y;
    };
    const Case cases[] = {
        {"englisch.csv",
         "Nr,Wert\n1,\"1,234\"\n2,999\n3,\"12,345\"\n4,\"-3,456\"\n",
         IDC_TEXT_POINT,
         "\"1,234\" ist mehrdeutig: mit Punkt 1234, mit Komma 1.234",
         {1234, 999, 12345, -3456}},
        {"deutsch.csv",
         "Nr;Wert\n1;1.234\n2;999\n3;12.345\n4;-3.456\n",
         IDC_TEXT_COMMA,
         "\"1.234\" ist mehrdeutig: mit Punkt 1.234, mit Komma 1234",
         {1234, 999, 12345, -3456}},
        {"eindeutig.csv", "Nr;Wert;Messwert\n1;1.234;0,05\n2;999;0,15\n", 0, "", {1234, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = Write(c.name, c.text);
        TextFormat format;
        format.layout = kTextColumns;
        format.xIndex = 1;
        format.yIndex = 2;
        std::string note;
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            note = d.GetDlgItemText(IDC_TEXT_AMBIGUOUS);
            if (c.choice) TestDriver::Click(d, c.choice);
            TestDriver::Click(d, IDOK);
        });
        d2DSet set;
        ASSERT_TRUE(ImportTextIntoDataSet(&frame, name.c_str(), set, format));
        EXPECT_EQ(note, c.note);
        EXPECT_TRUE(driver.Boxes().empty());
        std::vector<double> y;
        for (int32_t i = 0; set.Y.NumDims() && i < set.Y.Length(); ++i)
            y.push_back(set.Y.Value1D(i));
        EXPECT_EQ(y, c.y);
    }
}

// Triples in rows and in columns: the dialog's preview shows the points as read,
// one per line; the import into the data set then arranges them as a grid.
TEST_F(TextImportTest, TriplesPreviewedAsReadAndImportedAsAGrid) {
    struct Case {
        int32_t layout;
        const char* text;
    };
    const Case cases[] = {
        {kTextColTriples, "X Y Z\n0 0 1\n1 0 2\n0 1 3\n1 1 4\n"},
        {kTextRowTriples, "X Y Z\n0 1 0 1\n0 0 1 1\n1 2 3 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const std::string name = Write("tripel.txt", c.text);
        TextFormat format;
        format.layout = c.layout;
        std::vector<std::string> preview;
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            auto* list = d.DlgItem<ListBox>(IDC_TEXT_PREVIEW);
            for (int i = 0; list && i < list->GetCount(); ++i)
                preview.push_back(list->GetString(i));
            TestDriver::Click(d, IDOK);
        });
        d2DSet set;
        EXPECT_TRUE(ImportTextIntoDataSet(&frame, name.c_str(), set, format));
        EXPECT_EQ(preview, (std::vector<std::string>{"0\t0\t1", "1\t0\t2", "0\t1\t3", "1\t1\t4"}));
        ASSERT_EQ(set.Z.NumDims(), 2);
        EXPECT_EQ(set.X.Length(), 2);
        EXPECT_EQ(set.Y.Length(), 2);
        EXPECT_EQ(set.Z.Array2DElement(1, 0), 2);
        EXPECT_EQ(set.Z.Array2DElement(0, 1), 3);
    }
}

// CSV as spreadsheets write it, previewed and imported through the text-import
// dialog: numbers in quotes are read, and an empty field between two
// semicolons or commas is a missing value in its own column, so that the next
// column keeps its values; blank-aligned text still counts a run of blanks as
// one separator.
TEST_F(TextImportTest, QuotedNumbersAndEmptyFieldsOfSeparatedTextKeepTheirColumns) {
    struct Case {
        const char* name;
        const char* text;
        const char* column;
        std::vector<std::string> preview;
        std::vector<double> y;
    };
    const Case cases[] = {
        {"semikolon.csv",
         "Zeit;Kraft;Rest\n\"0,50\";\"0,250\";\"1,5\"\n1,00;;7,50\n2,00;2,5;3,5\n",
         "3",
         {"0.5\t1.5", "1\t7.5", "2\t3.5"},
         {1.5, 7.5, 3.5}},
        {"semikolon.csv",
         "Zeit;Kraft;Rest\n\"0,50\";\"0,250\";\"1,5\"\n1,00;;7,50\n2,00;2,5;3,5\n",
         "2",
         {"0.5\t0.25", "1\t-nan", "2\t2.5"},
         {0.25, NAN, 2.5}},
        {"komma.csv",
         "Zeit,Kraft,Rest\n\"0.50\",\"0.250\",\"1.5\"\n1.00,,7.50\n",
         "3",
         {"0.5\t1.5", "1\t7.5"},
         {1.5, 7.5}},
        {"leer.txt",
         "Zeit  Kraft  Rest\n0.5   0.25   1.5\n1     3      7.5\n",
         "3",
         {"0.5\t1.5", "1\t7.5"},
         {1.5, 7.5}},
        // Tabs part the fields where a line has as many as the header: an empty
        // field is missing in its column, with a decimal comma as with a point.
        {"tabulator.txt",
         "Zeit\tKraft\tRest\n0,50\t\t1,5\n1,00\t2,5\t3,5\n",
         "3",
         {"0.5\t1.5", "1\t3.5"},
         {1.5, 3.5}},
        {"tabulator.txt",
         "Zeit\tKraft\tRest\n0,50\t\t1,5\n1,00\t2,5\t3,5\n",
         "2",
         {"0.5\t-nan", "1\t2.5"},
         {NAN, 2.5}},
        // Commas, semicolons and blanks inside a tab field stay in it: a text
        // field is missing in its own column, a date and its time are one value.
        {"text.txt",
         "Zeit\tProbe\tKraft\n0.5\tProbe 1, links; oben\t2.5\n1.5\t\"B, 2\"\t3.5\n",
         "3",
         {"0.5\t2.5", "1.5\t3.5"},
         {2.5, 3.5}},
        {"datum.txt",
         "Tag\tWert\n01.01.2000 12:00\t4\n02.01.2000\t5\n",
         "2",
         {"36525.5\t4", "36526\t5"},
         {4, 5}},
        // Tabs that only align the columns (more of them than the header has)
        // are blanks; separators alone end a sheet without a row.
        {"ausgerichtet.txt",
         "Zeit\tKraft\tRest\n0.5\t\t0.25\t\t1.5\n1\t\t3\t\t7.5\n;;\n\t\t\n",
         "3",
         {"0.5\t1.5", "1\t7.5"},
         {1.5, 7.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.column);
        const std::string name = Write(c.name, c.text);
        TextFormat format;
        format.layout = kTextColumns;
        std::vector<std::string> preview;
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            TestDriver::TypeText(d, IDC_TEXT_X, "1");
            TestDriver::TypeText(d, IDC_TEXT_Y, c.column);
            auto* list = d.DlgItem<ListBox>(IDC_TEXT_PREVIEW);
            for (int i = 0; list && i < list->GetCount(); ++i)
                preview.push_back(list->GetString(i));
            TestDriver::Click(d, IDOK);
        });
        d2DSet set;
        EXPECT_TRUE(ImportTextIntoDataSet(&frame, name.c_str(), set, format));
        EXPECT_EQ(preview, c.preview);
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
        ASSERT_EQ(set.Y.NumDims(), 1);
        ASSERT_EQ(set.Y.Count(), int32_t(c.y.size()));
        for (int32_t i = 0; i < set.Y.Count(); ++i) {
            if (std::isnan(c.y[size_t(i)]))
                EXPECT_TRUE(std::isnan(set.Y.Value1D(i))) << i;
            else
                EXPECT_EQ(set.Y.Value1D(i), c.y[size_t(i)]) << i;
        }
    }
}

} // namespace
