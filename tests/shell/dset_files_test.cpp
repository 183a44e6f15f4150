// The client's data-set files driven through the real client: import by file kind,
// the save and export commands, and the lists of the data files used last. Every
// file is written by the test into a temporary folder.
#include "support/shell/dset_test_support.h"
#include "support/datafiles/dialogs/file_info_choice.h"
#include "support/damaged_files.h"
#include "shell/client/dset_edits.h"

#include "core/strings/new_str.h"
#include "datafiles/asyst_file.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/sheet_exchange.h"
#include "datafiles/excelio/sheet_import.h"
#include "datafiles/excelio/spreadsheet_app.h"
#include "datafiles/file_handles.h"
#include "datafiles/sheet_range_options.h"
#include "datafiles/text_format.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "support/datafiles/excelio/office_fixture.h"
#include "platform/qt/app.h"
#include "platform/qt/controls.h"
#include "platform/qt/file_dialog.h"
#include "shell/client/dset_files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <QApplication>
#include <QListWidget>
#include <QTest>

using win::TestDriver;

namespace {

// An XDF container with one data-set record per entry of `sets` (X, Y).
void WriteXdf(const std::string& name,
              const std::vector<std::pair<std::string, std::vector<double>>>& sets) {
    XtdDataFile xdf;
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    for (const auto& [title, values] : sets) {
        d2DSet set;
        std::vector<double> x;
        for (size_t i = 0; i < values.size(); ++i)
            x.push_back(double(i));
        Store(set.X, x);
        Store(set.Y, values);
        ASSERT_EQ(xdf.WriteDataSet(set, 0, 0, title.c_str(), 0), nullptr);
    }
    if (sets.empty()) {
        ASSERT_EQ(xdf.WriteText("nur Text", 1), nullptr);
    }
    ASSERT_EQ(xdf.Close(true), nullptr);
}

class DsetFilesTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        MakeSets(1);
        // As the program does at its start.
        InstallImageFileDescriber();
    }
    void TearDown() override {
        SetImageFileDescriber(nullptr);
        DataSetTest::TearDown();
    }
    // The error boxes recorded so far, joined.
    std::string BoxTexts() const {
        std::string out;
        for (const auto& box : driver.Boxes())
            out += box.text + "|";
        return out;
    }
    // The lines that "Datei-Info" of the main window lists for the file.
    std::vector<std::string> FileInfoLines(const std::string& file) {
        win::SetFileDialogHookForTesting([file](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {file};
            return std::optional<win::FileDialogResult>(result);
        });
        std::vector<std::string> lines;
        driver.OnNextModal([&](win::Window& w) {
            auto& d = dynamic_cast<FileInfoDialog&>(w);
            win::App::Instance().PumpWaitingMessages();
            // The dialog starts on the file shown last: this one is chosen.
            d.Choose(file);
            win::App::Instance().PumpWaitingMessages();
            auto* list = d.DlgItem<win::ListBox>(IDC_INFO_LIST);
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCount(); ++i)
                lines.push_back(list->GetString(i));
            TestDriver::Click(d, win::IDCANCEL);
        });
        client->Send(win::WM_COMMAND, CM_FILEINFO, 0);
        win::SetFileDialogHookForTesting(nullptr);
        return lines;
    }
    // The data-set picker of an XDF file: all records chosen.
    void ChooseAllRecords() {
        driver.OnNextModal([](win::Window& w) {
            TestDriver::Click(w, IDC_SEL_ALL);
            TestDriver::Click(w, win::IDOK);
        });
    }

    TempFolder folder;
    TestDriver driver;
};

TEST_F(DsetFilesTest, AnXdfFileLoadsItsDataSetsNamedAndWithTheFileAsSource) {
    const std::string file = folder.File("messung.xdf");
    WriteXdf(file, {{"erste", {1, 2, 3}}, {"zweite", {4, 5}}});
    ChooseAllRecords();
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeLoad, file.c_str(), 0), 2);
    ASSERT_GE(client->Count(), 2);
    EXPECT_STREQ(client->At(0)->Name(), "erste");
    EXPECT_STREQ(client->At(1)->Name(), "zweite");
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{4, 5}));
    EXPECT_EQ(client->At(1)->Source(), file);
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

TEST_F(DsetFilesTest, FilesWithoutSuitableDataGiveTheirMessageAndCreateNothing) {
    const std::string xdf = folder.File("leer.xdf");
    WriteXdf(xdf, {});
    const std::string png = folder.File("bild.png");
    WriteWholeFile(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'));
    // A spectrometer file belongs to the optics windows, not to the data sets.
    const std::string spectrum = folder.File("spektrum.dat");
    WriteWholeFile(spectrum, std::string("\xBE\xDA", 2) + std::string(40, '\0'));
    const struct {
        std::string file;
        int32_t mode;
        const char* message;
    } cases[] = {
        {xdf, kImportModeLoad, "Die Datei enthält keine geeigneten Datensätze!"},
        {png, kImportModeAuto, "Die Bilddatei kann nicht gelesen werden"},
        {spectrum, kImportModeAuto, "Kann Dateiformat nicht erkennen!"},
    };
    for (const auto& c : cases) {
        driver.ClearBoxes();
        EXPECT_EQ(client->Files().ImportFileInto(c.mode, c.file.c_str(), 0), 0) << c.file;
        EXPECT_EQ(client->Count(), 1) << c.file;
        EXPECT_FALSE(client->At(0)->HoldsArrays()) << c.file;
        ASSERT_EQ(driver.Boxes().size(), 1u) << c.file;
        EXPECT_TRUE(BoxSays(driver, 0, c.message)) << BoxTexts();
        EXPECT_TRUE(BoxSays(driver, 0, c.file)) << "the box names the file";
    }
}

TEST_F(DsetFilesTest, AnAsystFileOpensByItsKindWithItsCommentAsName) {
    const std::string file = folder.File("kurve.dat");
    {
        AsystDataFile asyst;
        ASSERT_EQ(asyst.Create(file.c_str()), nullptr);
        asyst.InitHeader(1);
        ASSERT_EQ(asyst.WriteComment(0, "Spektrum A"), nullptr);
        Arry both[2];
        Store(both[0], {1, 2, 3, 4});
        Store(both[1], {10, 20, 30, 40});
        ASSERT_EQ(asyst.WriteFields(2, both), nullptr);
        ASSERT_EQ(asyst.Close(true), nullptr);
    }
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0), 1) << BoxTexts();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(std::string(client->At(0)->Name()).rfind("Spektrum A", 0), 0u)
        << client->At(0)->Name();
}

// "Exportieren > ASYST-Format...": the chosen set's X and Y in a file that the
// ASYST import reads back equal, with the comment line as the set's name.
TEST_F(DsetFilesTest, TheMenuAsystExportReadsBackEqual) {
    Store(client->At(0)->X, {0.5, 1.25, 2, 4.75});
    Store(client->At(0)->Y, {-3, 1e-7, 2.5e12, 0});
    client->At(0)->SetName("Spektrum B");
    const std::string file = folder.File("export.dat");
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {file};
        return result;
    });
    // The set chosen with "Alle", then the comment dialog's OK.
    driver.OnNextModal([](win::Window& w) {
        TestDriver::Click(w, IDC_SEL_ALL);
        TestDriver::Click(w, win::IDOK);
    });
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
    client->Send(win::WM_COMMAND, 7178, 0);
    win::SetFileDialogHookForTesting(nullptr);
    ASSERT_TRUE(driver.Boxes().empty()) << BoxTexts();
    ASSERT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 1), 1) << BoxTexts();
    EXPECT_EQ(Values(client->At(1)->X), (std::vector<double>{0.5, 1.25, 2, 4.75}));
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{-3, 1e-7, 2.5e12, 0}));
    EXPECT_EQ(std::string(client->At(1)->Name()).rfind("Spektrum B", 0), 0u)
        << client->At(1)->Name();
}

TEST_F(DsetFilesTest, TheMenuImportAsksForTheTargetDataSet) {
    const std::string file = folder.File("menu.dat");
    {
        AsystDataFile asyst;
        ASSERT_EQ(asyst.Create(file.c_str()), nullptr);
        asyst.InitHeader(1);
        Arry both[2];
        Store(both[0], {1, 2});
        Store(both[1], {3, 4});
        ASSERT_EQ(asyst.WriteFields(2, both), nullptr);
        ASSERT_EQ(asyst.Close(true), nullptr);
    }
    MakeSets(2);
    Store(client->At(1)->Y, {9});
    client->Files().importData.SetOverrideName(file.c_str());
    std::string caption;
    std::vector<std::string> problems;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // The two-line option box fits with both its lines.
        QApplication::setActiveWindow(w.Widget());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.Widget()));
        problems = win::LayoutProblems(*w.Widget());
        for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(w)))
            problems.push_back(std::move(p));
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        TestDriver::Click(w, win::IDOK);
    });
    client->Files().CmImportAsyst();
    EXPECT_EQ(caption, "Datensatzauswahl");
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Data set 2 holds data: a new one is inserted in its place.
    ASSERT_EQ(client->Count(), 3) << BoxTexts();
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{3, 4}));
    EXPECT_EQ(Values(client->At(2)->Y), (std::vector<double>{9}));
    EXPECT_EQ(client->At(1)->Source(), file);
}

TEST_F(DsetFilesTest, ATextFileWithAHeaderGivesOneNamedSetPerColumnSharingX) {
    const std::string file = folder.File("signale.txt");
    WriteWholeFile(file, "Zeit;Signal1;Signal2\n0;1;5\n1;2;6\n2;3;7\n");
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    remembered.layout = kTextColumns;
    remembered.xIndex = 1;
    remembered.yIndex = 2;
    remembered.ordinateSets = 2;
    remembered.flags |= kTextSilent;
    const int32_t created = client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0);
    remembered = saved;
    ASSERT_EQ(created, 2) << BoxTexts();
    EXPECT_EQ(std::string(client->At(0)->Name()).rfind("Signal1 vs. Zeit", 0), 0u)
        << client->At(0)->Name();
    EXPECT_EQ(std::string(client->At(1)->Name()).rfind("Signal2 vs. Zeit", 0), 0u)
        << client->At(1)->Name();
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(Values(client->At(1)->X), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(client->At(1)->X.Data(), client->At(0)->X.Data()) << "the abscissa is shared";
}

// The header's fields are split at the separator of the line, so names with
// units keep their blanks: a semicolon with decimal commas, a tab, a comma
// with decimal points; a blank only where the line has no other separator.
// The whole header line naming a free series keeps no tab.
TEST_F(DsetFilesTest, HeaderFieldsWithBlanksNameTheSetsWhole) {
    const struct {
        const char* text;
        int32_t layout;
        int32_t sets;
        std::vector<std::string> names;
        std::vector<double> firstY;
    } cases[] = {
        {"Zeit [s];Spannung [V];Strom [mA]\n0,0;1,5;2,5\n1,0;1,6;2,6\n",
         kTextColumns,
         2,
         {"Spannung [V] vs. Zeit [s] (", "Strom [mA] vs. Zeit [s] ("},
         {1.5, 1.6}},
        {"Zeit [s]\tSpannung [V]\tStrom [mA]\n0\t1.5\t2.5\n1\t1.6\t2.6\n",
         kTextColumns,
         2,
         {"Spannung [V] vs. Zeit [s] (", "Strom [mA] vs. Zeit [s] ("},
         {1.5, 1.6}},
        {"Zeit [s],Spannung [V]\n0,1.5\n1,1.6\n",
         kTextColumns,
         1,
         {"Spannung [V] vs. Zeit [s] ("},
         {1.5, 1.6}},
        {"Zeit   Spannung\n0 1.5\n1 1.6\n", kTextColumns, 1, {"Spannung vs. Zeit ("}, {1.5, 1.6}},
        {"Messung\tLauf 2\n1.5 1.6\n", kTextFreeSeries, 1, {"Messung Lauf 2 ("}, {1.5, 1.6}},
    };
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = folder.File("messung.txt");
        WriteWholeFile(file, c.text);
        remembered = saved;
        remembered.layout = c.layout;
        remembered.xIndex = 1;
        remembered.yIndex = 2;
        remembered.ordinateSets = c.sets;
        remembered.commentLines = 1;
        remembered.flags |= kTextSilent;
        const int32_t created = client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0);
        ASSERT_EQ(created, c.sets) << BoxTexts();
        for (int32_t i = 0; i < c.sets; ++i) {
            const std::string name = client->At(i)->Name();
            EXPECT_EQ(name.rfind(c.names[size_t(i)], 0), 0u) << name;
        }
        EXPECT_EQ(Values(client->At(0)->Y), c.firstY);
    }
    remembered = saved;
}

TEST_F(DsetFilesTest, AFileOfNoKnownKindShowsTheBinaryFormatDialog) {
    const std::string file = folder.File("roh.bin");
    std::string bytes(64, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 1);
    WriteWholeFile(file, bytes);
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TestDriver::Click(w, win::IDCANCEL);
    });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0), 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_TRUE(driver.Boxes().empty()) << "a cancelled dialog is no error: " << BoxTexts();
    EXPECT_FALSE(client->At(0)->HoldsArrays());
}

TEST_F(DsetFilesTest, OpenFromTheCommandLanguageReadsTheNumberedOrTheLastRecord) {
    const std::string file = folder.File("drei.xdf");
    WriteXdf(file, {{"eins", {1}}, {"zwei", {2, 2}}, {"drei", {3, 3, 3}}});
    MakeSets(2);
    const struct {
        int32_t record;
        const char* name;
    } cases[] = {{-1, "drei"}, {2, "zwei"}, {1, "eins"}};
    for (const auto& c : cases) {
        EXPECT_EQ(client->Files().ReqOpenDataSet(1, file.c_str(), c.record), 1) << BoxTexts();
        EXPECT_STREQ(client->At(1)->Name(), c.name) << c.record;
        EXPECT_EQ(client->Count(), 2) << "data set 2 is overwritten, none inserted";
    }
    // Without a name the set's source is read again.
    client->Files().dataFileData.SetName("", kSetNameEmptyToo);
    EXPECT_EQ(client->Files().ReqOpenDataSet(1, nullptr, 3), 1);
    EXPECT_STREQ(client->At(1)->Name(), "drei");
    EXPECT_EQ(client->Files().ReqOpenDataSet(5, file.c_str(), 1), 0) << "no such data set";
}

// Several text files in one go: the text-format dialog offers "Ok für alle" and,
// chosen for the first file, is not shown for the second; a single file is
// offered no such button.
TEST_F(DsetFilesTest, OkForAllReadsTheFurtherTextFilesWithoutTheDialog) {
    const std::string a = folder.File("a.txt");
    const std::string b = folder.File("b.txt");
    WriteWholeFile(a, "1 10\n2 20\n");
    WriteWholeFile(b, "1 30\n2 40\n");
    bool offered = false;
    driver.OnNextModal([&](win::Window& w) {
        offered = D(w).GetDlgItem(IDC_TEXT_OK_FOR_ALL)->IsWindowEnabled();
        TestDriver::Click(w, IDC_TEXT_OK_FOR_ALL);
    });
    EXPECT_EQ(client->Files().ImportFiles({a, b}, 0), 2) << BoxTexts();
    EXPECT_TRUE(offered);
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_EQ(client->Count(), 2);
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{10, 20}));
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{30, 40}));
    EXPECT_EQ(client->At(1)->Source(), b);

    driver.OnNextModal([&](win::Window& w) {
        offered = D(w).GetDlgItem(IDC_TEXT_OK_FOR_ALL)->IsWindowEnabled();
        TestDriver::Click(w, win::IDOK);
    });
    EXPECT_EQ(client->Files().ImportFiles({a}, 0), 1);
    EXPECT_FALSE(offered);
}

// "Text-Datei importieren" in each layout of several series: the text-format
// dialog chooses the layout, fields and count as a person does, the question of
// the layout is answered, and the sets made are checked.
struct TextLayoutCase {
    const char* name;
    const char* text;
    int32_t layout;
    const char* x;
    const char* y;
    const char* z;
    const char* count;
    const char* question; // asked after the reading, or null
    int answer;
    int32_t sets;
    std::vector<double> firstX;
    std::vector<double> lastY;
    int32_t zDims;     // of the first set
    const char* error; // shown at the end, or null
};

// A header line of tab-separated words names the set with blanks between
// them: a tab would show as a box in the name and the window titles.
TEST_F(DsetFilesTest, TabsOfAHeaderLineBecomeBlanksInTheName) {
    const std::string file = folder.File("kopf.txt");
    WriteWholeFile(file, "Messung\tvom\t3.5.\n3 4\n5\n");
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    remembered.layout = kTextFreeSeries;
    remembered.commentLines = 1;
    remembered.flags |= kTextSilent;
    const int32_t created = client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0);
    remembered = saved;
    ASSERT_EQ(created, 1) << BoxTexts();
    EXPECT_EQ(std::string(client->At(0)->Name()).rfind("Messung vom 3.5. (kopf.txt", 0), 0u)
        << client->At(0)->Name();
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{3, 4, 5}));
}

TEST_F(DsetFilesTest, TheMenuTextImportReadsEveryLayoutOfSeveralSeries) {
    const char* grid = "Koordinatenliste(n) in ein 2D-Grid einordnen?\n"
                       "(Weitere Umrechnungen s. Menü \"Filter | Umformen\")";
    // clang-format off
    const TextLayoutCase cases[] = {
        // Rows: X line 1, ordinates from line 2, sharing X.
        {"Zeilen", "0 1 2\n5 6 7\n8 9 10\n", kTextRows, "1", "2", "3", "2", nullptr, 0,
         2, {0, 1, 2}, {8, 9, 10}, 0, nullptr},
        // A third ordinate line is missing: the two read stay.
        {"Zeilen fehlen", "0 1 2\n5 6 7\n8 9 10\n", kTextRows, "1", "2", "3", "3", nullptr, 0,
         2, {0, 1, 2}, {8, 9, 10}, 0, "Nicht genügend Daten gefunden: 1 Reihe fehlt!"},
        // Scattered x, y, z kept as a point list.
        {"Punktliste", "0 0 1\n1 0.5 2\n2.5 1.5 3\n", kTextColTriples, "1", "2", "3", "1", grid,
         win::IDNO, 1, {0, 1, 2.5}, {0, 0.5, 1.5}, 1, nullptr},
        // Points on a grid ordered into one.
        {"Grid", "0 0 1\n0 1 2\n1 0 3\n1 1 4\n", kTextColTriples, "1", "2", "3", "1", grid,
         win::IDYES, 1, {0, 1}, {0, 1}, 2, nullptr},
        // Two Z columns over one list of points, the second sharing X and Y.
        {"Zwei Z-Spalten", "0 0 1 4\n1 1 2 5\n", kTextColTriples, "1", "2", "3", "2", grid,
         win::IDNO, 2, {0, 1}, {0, 1}, 1, nullptr},
        // Triples in lines 1 to 3.
        {"Zeilentripel", "0 1 2\n0 0 1\n7 8 9\n", kTextRowTriples, "1", "2", "3", "1", grid,
         win::IDNO, 1, {0, 1, 2}, {0, 0, 1}, 1, nullptr},
        // A matrix without X and Y: with "Ja" they count the rows and columns.
        {"Matrix", "1 2 3\n4 5 6\n", kTextMatrix, "1", "2", "3", "1",
         "3D-Datensatz konstruieren?", win::IDYES, 1, {0, 1}, {0, 1, 2}, 2, nullptr},
        {"Matrix ohne X", "1 2 3\n4 5 6\n", kTextMatrix, "1", "2", "3", "1",
         "3D-Datensatz konstruieren?", win::IDNO, 1, {}, {}, 2, nullptr},
        // All numbers as one series, numbered by "Ja".
        {"Folge", "3 4\n5\n", kTextFreeSeries, "1", "2", "3", "1", "2D-Datensatz konstruieren?",
         win::IDYES, 1, {0, 1, 2}, {3, 4, 5}, 0, nullptr},
    };
    // clang-format on
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    for (const TextLayoutCase& c : cases) {
        client->DeleteDataSets(0, client->Count());
        MakeSets(1);
        driver.ClearBoxes();
        const std::string file = folder.File(std::string(c.name) + ".txt");
        WriteWholeFile(file, c.text);
        client->Files().importData.SetOverrideName(file.c_str());
        driver.OnNextModal([&](win::Window& w) {
            TestDriver::Click(w, IDC_TEXT_LAYOUT0 + c.layout);
            TestDriver::TypeText(w, IDC_TEXT_COMMENTS, "0");
            TestDriver::TypeText(w, IDC_TEXT_X, c.x);
            TestDriver::TypeText(w, IDC_TEXT_Y, c.y);
            TestDriver::TypeText(w, IDC_TEXT_Z, c.z);
            TestDriver::TypeText(w, IDC_TEXT_COUNT, c.count);
            TestDriver::Click(w, win::IDOK);
        });
        if (c.question) driver.AnswerNextBox(c.answer);
        // "Datensatzauswahl": the first set.
        driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
        client->Send(win::WM_COMMAND, CM_IMPORTTEXT, 0);
        QApplication::processEvents();
        std::vector<std::string> texts;
        for (const auto& box : driver.Boxes())
            texts.push_back(box.text);
        std::vector<std::string> expected;
        if (c.question) expected.push_back(c.question);
        if (c.error) expected.push_back(c.error);
        ASSERT_EQ(texts.size(), expected.size()) << c.name << ": " << BoxTexts();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NE(texts[i].find(expected[i]), std::string::npos) << c.name << ": " << texts[i];
        if (c.question) {
            EXPECT_EQ(driver.Boxes()[0].caption, "Textdatei importieren:") << c.name;
        }
        ASSERT_GE(client->Count(), c.sets) << c.name;
        const VelquoData& first = *client->At(0);
        const VelquoData& last = *client->At(c.sets - 1);
        EXPECT_EQ(Values(first.X), c.firstX) << c.name;
        EXPECT_EQ(Values(last.Y), c.lastY) << c.name;
        EXPECT_EQ(first.Z.NumDims(), c.zDims) << c.name;
        if (c.sets > 1) {
            EXPECT_FALSE(client->At(c.sets)) << c.name << ": no further set";
            EXPECT_EQ(last.X.Data(), first.X.Data()) << c.name << ": the abscissa is shared";
        }
    }
    remembered = saved;
}

// "Text-Datei importieren" of a file of decimal points with one line of decimal
// commas: that line is told as unreadable and its values are missing, not
// 17 and 5 for "17,5 3,2".
TEST_F(DsetFilesTest, TheMenuTextImportTellsALineOfDecimalCommas) {
    const std::string file = folder.File("komma.txt");
    WriteWholeFile(file, "1.5 2.5\n2.5 3.5\n17,5 3,2\n4.5 5.5\n");
    client->Files().importData.SetOverrideName(file.c_str());
    // The text format's dialog and the choice of the target set, both with OK.
    std::vector<std::string> captions;
    for (int i = 0; i < 2; ++i)
        driver.OnNextModal([&](win::Window& w) {
            captions.push_back(w.GetWindowText());
            TestDriver::Click(w, win::IDOK);
        });
    client->Files().CmImportText();
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Datei im Textformat laden", "Datensatzauswahl"}));
    ASSERT_GE(client->Count(), 1);
    const std::vector<double> x = Values(client->At(0)->X);
    const std::vector<double> y = Values(client->At(0)->Y);
    ASSERT_EQ(x.size(), 4u);
    ASSERT_EQ(y.size(), 4u);
    EXPECT_EQ(x[3], 4.5);
    EXPECT_EQ(y[1], 3.5);
    EXPECT_TRUE(std::isnan(x[2])) << x[2];
    EXPECT_TRUE(std::isnan(y[2])) << y[2];
    EXPECT_NE(BoxTexts().find("Zeile 3 konnte nicht ganz gelesen werden; ihre Werte fehlen."),
              std::string::npos)
        << BoxTexts();
}

// "Text-Datei importieren" of the CSV files the office writes from a German
// sheet (Nr, a cell formatted with digit groups, a plain number, a date, a
// remark), as its export writes them with its default options (fields parted
// by commas, numbers with a decimal comma in quotes), with ";" and with tabs:
// the dialog guesses the decimal comma and its preview shows the values as they
// will be read; every number lands at its scale in its column. With "Punkt"
// chosen against the file, the lines are told as unreadable, not read at
// another scale.
TEST_F(DsetFilesTest, TheMenuTextImportReadsTheOfficesCsvFiles) {
    // The bytes of the office's own exports of one sheet.
    const char* const defaults = "Nr,Wert,Messwert,Datum,Bemerkung\n"
                                 "1,\"1234,5\",\"0,1\",02.12.2026,\"Probe 1, gut\"\n"
                                 "2,\"9011,85\",\"103,885306\",03.12.2026,Probe 2\n"
                                 "3,\"18023,7\",\"-0,25\",04.12.2026,Probe 3\n"
                                 "4,512,7,05.12.2026,\n";
    const char* const semicolons = "\"Nr\";\"Wert\";\"Messwert\";\"Datum\";\"Bemerkung\"\n"
                                   "1;1.234,50;0,1;02.12.2026;\"Probe 1, gut\"\n"
                                   "2;9.011,85;103,885306;03.12.2026;\"Probe 2\"\n"
                                   "3;18.023,70;-0,25;04.12.2026;\"Probe 3\"\n"
                                   "4;512,00;7;05.12.2026;\n";
    const char* const tabs = "\"Nr\"\t\"Wert\"\t\"Messwert\"\t\"Datum\"\t\"Bemerkung\"\n"
                             "1\t1.234,50\t0,1\t02.12.2026\t\"Probe 1, gut\"\n"
                             "2\t9.011,85\t103,885306\t03.12.2026\t\"Probe 2\"\n"
                             "3\t18.023,70\t-0,25\t04.12.2026\t\"Probe 3\"\n"
                             "4\t512,00\t7\t05.12.2026\t\n";
    struct Case {
        const char* name;
        const char* text;
        int choose; // 0: the guess, else the decimal button pressed
    };
    const Case cases[] = {
        {"standard.csv", defaults, 0},
        {"semikolon.csv", semicolons, 0},
        {"tabulator.csv", tabs, 0},
        {"semikolon.csv", semicolons, IDC_TEXT_COMMA},
        {"tabulator.csv", tabs, IDC_TEXT_COMMA},
    };
    const std::vector<double> nr{1, 2, 3, 4};
    const std::vector<double> wert{1234.5, 9011.85, 18023.7, 512};
    const std::vector<double> messwert{0.1, 103.885306, -0.25, 7};
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.choose ? " Komma" : ""));
        remembered = saved;
        client->DeleteDataSets(0, client->Count());
        MakeSets(1);
        driver.ClearBoxes();
        const std::string file = folder.File(c.name);
        WriteWholeFile(file, c.text);
        client->Files().importData.SetOverrideName(file.c_str());
        bool guessedComma = false;
        std::vector<std::string> preview;
        driver.OnNextModal([&](win::Window& w) {
            auto& d = dynamic_cast<win::Dialog&>(w);
            guessedComma = d.IsDlgButtonChecked(IDC_TEXT_COMMA) == win::BST_CHECKED;
            TestDriver::Click(w, IDC_TEXT_LAYOUT0 + kTextColumns);
            TestDriver::TypeText(w, IDC_TEXT_X, "1");
            TestDriver::TypeText(w, IDC_TEXT_Y, "2");
            TestDriver::TypeText(w, IDC_TEXT_COUNT, "2");
            if (c.choose) TestDriver::Click(w, c.choose);
            auto* list = d.DlgItem<win::ListBox>(IDC_TEXT_PREVIEW);
            for (int i = 0; list && i < list->GetCount(); ++i)
                preview.push_back(list->GetString(i));
            TestDriver::Click(w, win::IDOK);
        });
        driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
        client->Send(win::WM_COMMAND, CM_IMPORTTEXT, 0);
        QApplication::processEvents();
        EXPECT_TRUE(guessedComma);
        EXPECT_EQ(preview,
                  (std::vector<std::string>{"1\t1234.5", "2\t9011.85", "3\t18023.7", "4\t512"}));
        EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
        ASSERT_GE(client->Count(), 2);
        EXPECT_EQ(Values(client->At(0)->X), nr);
        EXPECT_EQ(Values(client->At(0)->Y), wert);
        EXPECT_EQ(Values(client->At(1)->Y), messwert);
        // The header's fields name the sets.
        EXPECT_EQ(std::string(client->At(0)->Name()).find("Wert vs. Nr"), 0u)
            << client->At(0)->Name();
    }

    // "Punkt" against the file: the lines are told, their values missing.
    for (const Case& c : {cases[1], cases[2]}) {
        SCOPED_TRACE(std::string(c.name) + " Punkt");
        remembered = saved;
        client->DeleteDataSets(0, client->Count());
        MakeSets(1);
        driver.ClearBoxes();
        const std::string file = folder.File(c.name);
        client->Files().importData.SetOverrideName(file.c_str());
        driver.OnNextModal([&](win::Window& w) {
            TestDriver::Click(w, IDC_TEXT_LAYOUT0 + kTextColumns);
            TestDriver::TypeText(w, IDC_TEXT_X, "1");
            TestDriver::TypeText(w, IDC_TEXT_Y, "2");
            TestDriver::TypeText(w, IDC_TEXT_COUNT, "1");
            TestDriver::Click(w, IDC_TEXT_POINT);
            TestDriver::Click(w, win::IDOK);
        });
        driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
        client->Send(win::WM_COMMAND, CM_IMPORTTEXT, 0);
        QApplication::processEvents();
        EXPECT_NE(BoxTexts().find("konnten nicht ganz gelesen werden"), std::string::npos)
            << BoxTexts();
        ASSERT_GE(client->Count(), 1);
        for (double v : Values(client->At(0)->Y))
            EXPECT_TRUE(std::isnan(v) || v == 7) << v;
    }
    remembered = saved;
}

// A UTF-8 sheet saved by the office with a byte-order mark and an empty last
// cell, imported by "Text-Datei importieren": the mark is no part of the
// names, and the empty last field is a missing value in its column, no line
// that "could not be read whole".
TEST_F(DsetFilesTest, TheMenuTextImportTakesAMarkedUtf8SheetWithEmptyLastCells) {
    const std::string file = folder.File("markiert.txt");
    WriteWholeFile(file, "\xEF\xBB\xBFZeit\tKraft\tRest\n0,5\t1,5\t2,5\n1\t3\t\n1,5\t4,5\t6\n");
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    client->Files().importData.SetOverrideName(file.c_str());
    int32_t comments = -1;
    driver.OnNextModal([&](win::Window& w) {
        comments = std::atoi(w.ChildWithId(IDC_TEXT_COMMENTS)->GetWindowText().c_str());
        TestDriver::Click(w, IDC_TEXT_LAYOUT0 + kTextColumns);
        TestDriver::TypeText(w, IDC_TEXT_X, "1");
        TestDriver::TypeText(w, IDC_TEXT_Y, "2");
        TestDriver::TypeText(w, IDC_TEXT_COUNT, "2");
        TestDriver::Click(w, win::IDOK);
    });
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
    client->Send(win::WM_COMMAND, CM_IMPORTTEXT, 0);
    QApplication::processEvents();
    remembered = saved;
    EXPECT_EQ(comments, 1);
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
    ASSERT_GE(client->Count(), 2);
    EXPECT_EQ(std::string(client->At(0)->Name()).rfind("Kraft vs. Zeit", 0), 0u)
        << client->At(0)->Name();
    EXPECT_EQ(std::string(client->At(1)->Name()).rfind("Rest vs. Zeit", 0), 0u)
        << client->At(1)->Name();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{0.5, 1, 1.5}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{1.5, 3, 4.5}));
    const std::vector<double> rest = Values(client->At(1)->Y);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0], 2.5);
    EXPECT_TRUE(std::isnan(rest[1])) << rest[1];
    EXPECT_EQ(rest[2], 6);
}

// The file-information command: the file chosen in the open dialog is listed,
// and "Objekt laden" on the second data-set record loads that record alone into
// the data set the user names.
TEST_F(DsetFilesTest, TheFileInformationLoadsTheChosenDataSetRecord) {
    const std::string file = folder.File("info.xdf");
    WriteXdf(file, {{"eins", {1}}, {"zwei", {2, 4}}});
    MakeSets(2);
    std::vector<std::string> titles;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        titles.push_back(request.title);
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {file};
        return result;
    });
    std::string targetCaption;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = D(w);
        ASSERT_TRUE(infochoice::ClickRecord(d, " Datensatz", 2))
            << "two data-set records are listed";
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_NAME), file);
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_LOAD), "Objekt &laden");
        driver.OnNextModal([&](win::Window& target) {
            targetCaption = target.GetWindowText();
            TestDriver::TypeText(target, IDC_INPUT_EDIT, "3");
            TestDriver::Click(target, win::IDOK);
        });
        TestDriver::Click(d, IDC_INFO_LOAD);
        TestDriver::Click(d, win::IDCANCEL);
    });
    client->Send(win::WM_COMMAND, CM_FILEINFO, 0);
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_EQ(driver.ModalRuns(), 2) << BoxTexts();
    EXPECT_EQ(targetCaption, "Datensatzauswahl");
    ASSERT_EQ(client->Count(), 3) << BoxTexts();
    EXPECT_STREQ(client->At(2)->Name(), "zwei");
    EXPECT_EQ(Values(client->At(2)->Y), (std::vector<double>{2, 4}));
    EXPECT_EQ(client->At(2)->Source(), file);
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

// The file information of a camera RAW (a DNG with a black level) lists the
// reader's description: the levels with what the reading applies and the total
// gain of each colour.
TEST_F(DsetFilesTest, TheFileInformationListsACameraRawsLevels) {
    const std::string file = folder.File("pegel.dng");
    const std::string script = folder.File("dng.py");
    std::ofstream(script) << "import numpy as np, tifffile\n"
                             "d = np.full((32, 48), 1200, dtype=np.uint16)\n"
                             "tags = [(50706, 'B', 4, (1, 4, 0, 0), True), "
                             "(50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True), "
                             "(33422, 'B', 4, (0, 1, 1, 2), True), (50714, 'H', 1, 256, True), "
                             "(50717, 'I', 1, 4095, True)]\n"
                             "tifffile.imwrite('"
                          << file << "', d, photometric=32803, extratags=tags, subfiletype=0)\n";
    if (std::system("/usr/bin/python3 -c 'import numpy, tifffile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "'").c_str()), 0);
    const std::vector<std::string> lines = FileInfoLines(file);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    EXPECT_TRUE(has("Image size:  48 x 32")) << all;
    EXPECT_TRUE(has("Raw Black level: 256, Raw White level: 4095")) << all;
    EXPECT_TRUE(has("Total Color Gain:  1  1  1")) << all;
}

// The file information of damaged image files (compressed FITS tiles that
// would make cfitsio decode past its buffers or without end, a FITS table whose
// column name would overflow cfitsio's field, videos whose headers claim
// 16200 x 16200 pixels in 6 KB or a size their streams do not have, TIFF tiles
// of 65520 x 65520 pixels in a 16 x 16 image): the dialog lists the reader's
// message under the file's name, and the data sets stay as they were.
TEST_F(DsetFilesTest, TheFileInformationOfDamagedImageFilesShowsTheReadersMessage) {
    const int32_t sets = client->Count();
    for (const damaged::RefusedFile& c : damaged::OversizedImages()) {
        SCOPED_TRACE(c.name);
        const std::string file = damaged::Path(c.name);
        const std::vector<std::string> lines = FileInfoLines(file);
        EXPECT_EQ(lines, (std::vector<std::string>{file, "Fehler :", c.message}));
        EXPECT_EQ(client->Count(), sets);
    }
}

// "Text-Datei importieren" of 15,991 scattered x, y, z points whose grid would
// have 250 million cells: the grid question is asked; "Nein" keeps the point
// list, and "Ja" meets the grid's bound, told in the import's error box, and
// the point list is kept all the same.
TEST_F(DsetFilesTest, TheMenuTextImportOfScatteredPointsKeepsThePointList) {
    const std::string file = damaged::Path("text_xyz_scattered_16k_points_grid_4gib.txt");
    TextFormat& remembered = TextFormat::Default();
    const TextFormat saved = remembered;
    for (const int answer : {win::IDNO, win::IDYES}) {
        SCOPED_TRACE(answer == win::IDYES ? "Ja" : "Nein");
        client->DeleteDataSets(0, client->Count());
        MakeSets(1);
        driver.ClearBoxes();
        client->Files().importData.SetOverrideName(file.c_str());
        driver.OnNextModal([](win::Window& w) {
            TestDriver::Click(w, IDC_TEXT_LAYOUT0 + kTextColTriples);
            TestDriver::TypeText(w, IDC_TEXT_COMMENTS, "0");
            TestDriver::TypeText(w, IDC_TEXT_X, "1");
            TestDriver::TypeText(w, IDC_TEXT_Y, "2");
            TestDriver::TypeText(w, IDC_TEXT_Z, "3");
            TestDriver::TypeText(w, IDC_TEXT_COUNT, "1");
            TestDriver::Click(w, win::IDOK);
        });
        driver.AnswerNextBox(answer);
        // "Datensatzauswahl": the first set.
        driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
        client->Send(win::WM_COMMAND, CM_IMPORTTEXT, 0);
        QApplication::processEvents();
        ASSERT_GE(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Koordinatenliste(n) in ein 2D-Grid einordnen?\n(Weitere Umrechnungen s. Menü "
                  "\"Filter | Umformen\")");
        if (answer == win::IDYES) {
            ASSERT_EQ(driver.Boxes().size(), 2u) << BoxTexts();
            EXPECT_NE(driver.Boxes()[1].text.find("Ein Raster aus "), std::string::npos)
                << driver.Boxes()[1].text;
        } else {
            EXPECT_EQ(driver.Boxes().size(), 1u) << BoxTexts();
        }
        ASSERT_GE(client->Count(), 1);
        const VelquoData& set = *client->At(0);
        EXPECT_EQ(set.Z.NumDims(), 1);
        EXPECT_EQ(set.Z.Count(), 15991);
        EXPECT_EQ(set.X.Count(), 15991);
    }
    remembered = saved;
}

// A little-endian TIFF of one grey pixel carrying the given text tags (tag,
// text), written byte for byte so that any tag text can be planted.
std::string TinyTiff(std::vector<std::pair<uint16_t, std::string>> texts) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
        std::string text;
    };
    std::vector<Entry> entries = {{256, 3, 1, 1, {}}, {257, 3, 1, 1, {}}, {258, 3, 1, 8, {}},
                                  {259, 3, 1, 1, {}}, {262, 3, 1, 1, {}}, {273, 4, 1, 0, {}},
                                  {277, 3, 1, 1, {}}, {278, 3, 1, 1, {}}, {279, 4, 1, 1, {}}};
    for (auto& [tag, text] : texts)
        entries.push_back({tag, 2, uint32_t(text.size() + 1), 0, text + '\0'});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::string out;
    const auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    out = "II";
    put(42, 2);
    put(8, 4);
    uint32_t data = uint32_t(8 + 2 + entries.size() * 12 + 4);
    std::string tail = std::string(1, char(0x80)); // the pixel
    for (Entry& e : entries) {
        if (e.tag == 273) e.value = data;
        if (e.type == 2 && e.count > 4) {
            e.value = data + uint32_t(tail.size());
            tail += e.text;
        }
    }
    put(uint32_t(entries.size()), 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        if (e.type == 2 && e.count <= 4)
            out += e.text + std::string(4 - e.count, '\0');
        else
            put(e.value, 4);
    }
    put(0, 4);
    return out + tail;
}

// The file information of a TIFF lists its time stamp, the software that wrote
// it and its description (each line of it).
TEST_F(DsetFilesTest, TheFileInformationListsATiffsTimestampSoftwareAndDescription) {
    const std::string tagged = folder.File("notiz.tif");
    WriteWholeFile(tagged, TinyTiff({{306, "2026:12:14 21:15:00"},
                                     {305, "Scanprogramm 2.1"},
                                     {270, "Probe A\r\nzweite Zeile"}}));
    const std::vector<std::string> lines = FileInfoLines(tagged);
    const auto at = std::find(lines.begin(), lines.end(), "Image size:  1 x 1");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, std::min(at + 6, lines.end())),
              (std::vector<std::string>{"Image size:  1 x 1", "Timestamp: 2026:12:14 21:15:00",
                                        "Software: Scanprogramm 2.1", "Description:", "Probe A",
                                        "zweite Zeile"}));
}

// A description of absurd length is cut; a file without the tags lists only its
// size.
TEST_F(DsetFilesTest, ATiffsOverlongDescriptionIsCut) {
    const std::string huge(300000, 'x');
    const std::string file = folder.File("lang.tif");
    WriteWholeFile(file, TinyTiff({{270, huge}}));
    size_t longest = 0;
    bool described = false;
    for (const std::string& line : FileInfoLines(file)) {
        if (line == "Description:") described = true;
        if (line.find_first_not_of('x') == std::string::npos)
            longest = std::max(longest, line.size());
    }
    EXPECT_TRUE(described);
    EXPECT_GT(longest, 1000u);
    EXPECT_LT(longest, huge.size());
}

TEST_F(DsetFilesTest, ATiffWithoutInformationTagsListsOnlyItsSize) {
    const std::string file = folder.File("ohne.tif");
    WriteWholeFile(file, TinyTiff({}));
    const std::vector<std::string> lines = FileInfoLines(file);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Image size:  1 x 1"), lines.end());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("Timestamp", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("Description", 0), std::string::npos) << line;
    }
}

// --- Saving and export -----------------------------------------------------------

class DsetSaveTest : public DsetFilesTest {
protected:
    void SetUp() override {
        DsetFilesTest::SetUp();
        MakeSets(2);
        Store(client->At(0)->X, {1, 2, 3, 4, 5});
        Store(client->At(0)->Y, {1.5, 2.5, 3.5, 4.5, 5.5});
        Store(client->At(1)->X, {7, 8});
        Store(client->At(1)->Y, {70, 80});
        client->MarkDataSet(0, true);
        client->MarkDataSet(1, true);
    }
    // Saves through the data-file dialog data into `file` (no file dialog).
    bool Save(const std::string& file, bool comments) {
        FileDialogData& data = client->Files().dataFileData;
        data.SetOverrideName(file.c_str());
        std::unique_ptr<DataFile> object = data.CreateDataFile(1, "Datensatz speichern", nullptr);
        if (!object) return false;
        return client->Files().SaveDataSets(*object, {0, 1}, data, comments);
    }
    bool ExportText(const std::string& file, const std::vector<int32_t>& list, int32_t layout,
                    int32_t options = 0) {
        client->Files().importData.SetOverrideName(file.c_str());
        TextExportFormat format;
        format.separator = " ";
        return client->Files().ExportDataSetText(1, list, layout, options, format);
    }
};

TEST_F(DsetSaveTest, SavedSetsReadBackAndCountAsSaved) {
    const std::string file = folder.File("sets.xdf");
    ASSERT_TRUE(Save(file, false)) << BoxTexts();
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(file.c_str(), false), nullptr);
    EXPECT_EQ(xdf.CountEntries(kXdfDataSet), 2);
    d2DSet back;
    char name[81];
    ASSERT_EQ(xdf.ReadDataSet(1, back, -1, name, nullptr), nullptr);
    EXPECT_STREQ(name, "2");
    EXPECT_EQ(Values(back.Y), (std::vector<double>{70, 80}));
    for (int32_t n : {0, 1}) {
        EXPECT_EQ(client->At(n)->flags & kSetUnsaved, 0u) << n;
        EXPECT_EQ(client->At(n)->Source(), file) << n;
        EXPECT_NE(client->At(n)->flags & kSetInView, 0u) << n;
    }
}

TEST_F(DsetSaveTest, ACancelledFirstCommentLeavesTheOldFileAndTheSetsUnsaved) {
    const std::string file = folder.File("alt.xdf");
    WriteWholeFile(file, "alter Inhalt");
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_FALSE(Save(file, true));
    EXPECT_EQ(ReadWholeFile<std::string>(file), "alter Inhalt");
    EXPECT_NE(client->At(0)->flags & kSetUnsaved, 0u);
    EXPECT_TRUE(client->At(0)->Source().empty());
}

// The file is opened after the first confirmation; a cancel at the second set
// must still not replace the old file with half a save.
TEST_F(DsetSaveTest, ACancelLaterInTheSeriesStillLeavesTheOldFile) {
    const std::string file = folder.File("alt.xdf");
    WriteWholeFile(file, "alter Inhalt");
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_FALSE(Save(file, true));
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_EQ(ReadWholeFile<std::string>(file), "alter Inhalt");
    EXPECT_EQ(folder.Names().size(), 1u) << "no temporary file is left";
    EXPECT_NE(client->At(0)->flags & kSetUnsaved, 0u);
}

TEST_F(DsetSaveTest, AllOkInTheFirstCommentSavesBothAndKeepsTheOldName) {
    const std::string file = folder.File("beide.xdf");
    driver.OnNextModal([](win::Window& w) {
        TestDriver::TypeText(w, 15438, "neuer Name");
        TestDriver::Click(w, 15436);
    });
    ASSERT_TRUE(Save(file, true)) << BoxTexts();
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_STREQ(client->At(0)->Name(), "1");
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(file.c_str(), false), nullptr);
    EXPECT_EQ(xdf.CountEntries(kXdfDataSet), 2);
}

TEST_F(DsetSaveTest, TextLayoutsOfACurve) {
    const std::string file = folder.File("kurve.txt");
    ASSERT_TRUE(ExportText(file, {1}, kExportColumns));
    EXPECT_EQ(ReadWholeFile<std::string>(file), "7 70\r\n8 80\r\n");
    ASSERT_TRUE(ExportText(file, {1}, kExportRows));
    EXPECT_EQ(ReadWholeFile<std::string>(file), "7 8\r\n70 80\r\n");
    ASSERT_TRUE(ExportText(file, {0}, kExportColumns, kExportDecimalComma));
    EXPECT_EQ(ReadWholeFile<std::string>(file).substr(0, 7), "1 1,5\r\n");
    // Written to a text file, the sets have it as their source and count as saved.
    EXPECT_EQ(client->At(0)->Source(), file);
    EXPECT_EQ(client->At(0)->flags & kSetUnsaved, 0u);
    driver.ClearBoxes();
    // Data that do not form a matrix are not written, and the answer says so.
    EXPECT_FALSE(ExportText(file, {1}, kExportMatrix));
    EXPECT_TRUE(BoxSays(driver, 0, "Daten nicht geeignet zum Schreiben als Matrix!")) << BoxTexts();
}

TEST_F(DsetSaveTest, TheTextExportOfTheMenuTakesItsLayoutAndSeparatorsFromItsDialog) {
    const std::string file = folder.File("menu.txt");
    client->Files().importData.SetOverrideName(file.c_str());
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datensätze als Text exportieren:");
        EXPECT_EQ(D(w).IsDlgButtonChecked(15843), win::BST_CHECKED) << "columns at first";
        ExpectTidy(w, "text_export");
        TestDriver::Click(w, 15842); // rows
        TestDriver::Click(w, 15850); // decimal comma
        TestDriver::Click(w, 15851); // comma (here: semicolon) between the values
        TestDriver::Click(w, win::IDOK);
    });
    ChooseAllRecords();
    for (int i = 0; i < 2; ++i)
        driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDOK); });
    client->Files().CmExportText();
    EXPECT_EQ(driver.ModalRuns(), 4);
    EXPECT_EQ(ReadWholeFile<std::string>(file), "1\r\n1; 2; 3; 4; 5\r\n1,5; 2,5; 3,5; 4,5; 5,5\r\n"
                                                "2\r\n7; 8\r\n70; 80\r\n");
    EXPECT_EQ(client->Files().exportLayout, kExportRows) << "kept for the next export";
}

TEST_F(DsetSaveTest, AGridAsMatrixWithXAndYAndAsCoordinates) {
    VelquoData* set = client->At(0);
    Store(set->X, {1, 2, 3});
    Store(set->Y, {10, 20});
    StoreGrid(set->Z, 3, 2, [](int32_t i, int32_t j) { return 100.0 * (j + 1) + i; });
    set->noZ = 0;
    const std::string file = folder.File("raster.txt");
    ASSERT_TRUE(ExportText(file, {0}, kExportMatrixXY));
    EXPECT_EQ(ReadWholeFile<std::string>(file), " 1 2 3\r\n10 100 101 102\r\n20 200 201 202\r\n");
    ASSERT_TRUE(ExportText(file, {0}, kExportCoordinates));
    EXPECT_EQ(ReadWholeFile<std::string>(file),
              "1 10 100\r\n2 10 101\r\n3 10 102\r\n1 20 200\r\n2 20 201\r\n"
              "3 20 202\r\n");
}

TEST_F(DsetSaveTest, AThreeDimensionalArrayIsRefusedBeforeTheFileDialog) {
    VelquoData* set = client->At(1);
    set->X.Reset();
    set->Y.Reset();
    const int32_t sizes[3] = {2, 2, 2};
    set->Z.ConstructN(kArryDouble, 3, sizes);
    set->noZ = 0;
    const std::string file = folder.File("nie.txt");
    EXPECT_FALSE(ExportText(file, {0, 1}, kExportColumns));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Datensatz 2 ist für den Export nicht geeignet initialisiert!");
    EXPECT_FALSE(FileExists(file.c_str()));
}

TEST_F(DsetSaveTest, SavesAndExportsOfTheCommandLanguage) {
    const std::string file = folder.File("skript.xdf");
    DsetFiles& files = client->Files();
    // Save index 3 writes nothing and only clears the change flag.
    EXPECT_TRUE(files.ReqSaveDataSet(0, file.c_str(), 3, true));
    EXPECT_FALSE(FileExists(file.c_str()));
    EXPECT_EQ(client->At(0)->flags & kSetUnsaved, 0u);
    // Overwrite under the given name, without a dialog.
    WriteWholeFile(file, "alt");
    EXPECT_TRUE(files.ReqSaveDataSet(1, file.c_str(), 1, true)) << BoxTexts();
    EXPECT_EQ(client->At(1)->Source(), file);
    // SAVE without a name writes to the set's file again.
    Store(client->At(1)->Y, {71, 81});
    EXPECT_TRUE(files.ReqSaveDataSet(1, nullptr, 1, false)) << BoxTexts();
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(file.c_str(), false), nullptr);
    EXPECT_EQ(xdf.CountEntries(kXdfDataSet), 1);
    d2DSet back;
    ASSERT_EQ(xdf.ReadDataSet(0, back, -1, nullptr, nullptr), nullptr);
    EXPECT_EQ(Values(back.Y), (std::vector<double>{71, 81}));
    EXPECT_EQ(driver.ModalRuns(), 0);

    const std::string text = folder.File("skript.txt");
    TextExportFormat format;
    format.separator = "\t";
    format.prefix = "<";
    format.suffix = ">";
    EXPECT_TRUE(files.ReqExportText(1, text.c_str(), 1, kExportColumns, kExportName, format));
    EXPECT_EQ(ReadWholeFile<std::string>(text), "2\r\n<7\t71>\r\n<8\t81>\r\n");
    // Save index 2 appends to the existing file.
    EXPECT_TRUE(files.ReqExportText(1, text.c_str(), 2, kExportRows, 0, format));
    EXPECT_EQ(ReadWholeFile<std::string>(text),
              "2\r\n<7\t71>\r\n<8\t81>\r\n<7\t8>\r\n<71\t81>\r\n");
    EXPECT_FALSE(files.ReqExportText(9, text.c_str(), 1, kExportRows, 0, format));
}

// --- The spreadsheet path against a real headless Calc ------------------------------

// OPENXLS into a data set: the range goes into the set named (overwritten, no
// set inserted) with the sheet's name and the workbook as source; a range that
// cannot be read leaves the set as it was and names the workbook in the box.
TEST_F(DsetSaveTest, TheCommandLanguagesSheetImportFillsItsSetOrLeavesItAlone) {
    SKIP_WITHOUT_OFFICE();
    const std::string book = folder.File("blatt.xlsx");
    client->Files().importData.SetOverrideName(book.c_str());
    ASSERT_TRUE(client->Files().ExportDataSetsExcel(1, {1})) << BoxTexts();
    const int32_t count = client->Count();
    d2DSet scratch; // what the command language passes: its own view of the set
    SheetRangeOptions options;
    options.dataSet = &scratch;
    options.sheetName = "Datensatz2";
    options.flags = kSheetReadX | kSheetReadY | kSheetVectorsInTurn;
    options.firstRow = 3;
    ASSERT_TRUE(client->Files().ReqImportSpreadsheet(0, book.c_str(), &options)) << BoxTexts();
    EXPECT_EQ(client->Count(), count);
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{7, 8}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{70, 80}));
    EXPECT_EQ(client->At(0)->Source(), book);
    EXPECT_NE(std::string(client->At(0)->Name()).find("Datensatz2"), std::string::npos)
        << client->At(0)->Name();

    options.sheetName = "fehlt";
    EXPECT_FALSE(client->Files().ReqImportSpreadsheet(0, book.c_str(), &options));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{70, 80}));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, book)) << BoxTexts();
    EXPECT_FALSE(client->Files().ReqImportSpreadsheet(7, book.c_str(), &options))
        << "no such data set";
}

TEST_F(DsetSaveTest, AWorkbookExportReadsBackAndATypedSheetImportsByKind) {
    SKIP_WITHOUT_OFFICE();
    const std::string book = folder.File("export.xlsx");
    client->RenameDataSet(1, "Probe B");
    client->Edits().SetDataSetSource(1, "quelle.dat");
    client->Files().importData.SetOverrideName(book.c_str());
    ASSERT_TRUE(client->Files().ExportDataSetsExcel(1, {1})) << BoxTexts();
    EXPECT_EQ(client->At(1)->Source(), book);
    {
        d2DSet back;
        SheetImport record;
        record.textState = 0;
        SheetRangeOptions options;
        options.dataSet = &back;
        options.sheetName = "Datensatz2";
        options.flags = kSheetReadX | kSheetReadY | kSheetVectorsInTurn | kSheetLabelColumnOnly;
        std::string error;
        ASSERT_EQ(ImportSpreadsheetFile(nullptr, book.c_str(), record, &error, options), 0)
            << error;
        ASSERT_GE(record.Count(), 3);
        EXPECT_EQ(record.Text(0), "Datensatz2");
        EXPECT_EQ(record.Text(1), "Probe B");
        EXPECT_EQ(record.Text(2), "quelle.dat");
        // The data start below the three texts.
        options.flags = kSheetReadX | kSheetReadY | kSheetVectorsInTurn;
        options.firstRow = 3;
        SheetImport plain;
        ASSERT_EQ(ImportSpreadsheetFile(nullptr, book.c_str(), plain, &error, options), 0) << error;
        EXPECT_EQ(Values(back.X), (std::vector<double>{7, 8}));
        EXPECT_EQ(Values(back.Y), (std::vector<double>{70, 80}));
    }

    const std::string typed = folder.File("eingabe.xlsx");
    {
        std::string why;
        ASSERT_TRUE(WriteMeasurementWorkbook(typed, &why)) << why;
    }
    MakeSets(1);
    // The person marks the block with its header row in the office, each time.
    RangeMarker person({"A1:C4", "A1:C4", "A1:C4"}, {});
    // "2D Datenfeld importieren:" offers the first column as abscissa and one set
    // per column.
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        EXPECT_EQ(D(w).IsDlgButtonChecked(15831), win::BST_CHECKED);
        EXPECT_EQ(D(w).IsDlgButtonChecked(15837), win::BST_CHECKED);
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_EQ(client->Files().ImportFileInto(kImportModeAuto, typed.c_str(), 0), 2) << BoxTexts();
    EXPECT_EQ(caption, "2D Datenfeld importieren:");
    EXPECT_EQ(std::string(client->At(0)->Name()).rfind("Wert vs. Zeit", 0), 0u)
        << client->At(0)->Name();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(client->At(1)->Source(), typed);

    // The three columns as one 3-D line, named by the header texts from the last.
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::Click(w, 15839);
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_EQ(client->Files().ImportFileInto(kImportModeAuto, typed.c_str(), 2), 1) << BoxTexts();
    const VelquoData& line = *client->At(2);
    EXPECT_EQ(Values(line.X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(line.Y), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Values(line.Z), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(std::string(line.Name()).rfind("Druck vs. Wert vs. Zeit", 0), 0u) << line.Name();
    // Cancelled, the dialog makes nothing.
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, typed.c_str(), 3), 0) << BoxTexts();
    EXPECT_EQ(client->Count(), 3);
}

// Ranges marked in the office one after the other: a column with its header text
// is refused (the person cancels its replacement), confirmed with OK and marked
// again; two columns then make one set of X and Y, named by the sheet.
TEST_F(DsetSaveTest, ARefusedRangeIsMarkedAgainAndTwoColumnsMakeOneSet) {
    SKIP_WITHOUT_OFFICE();
    const std::string book = folder.File("paar.xlsx");
    {
        std::string why;
        ASSERT_TRUE(WriteMeasurementWorkbook(book, &why)) << why;
    }
    MakeSets(1);
    RangeMarker person({"A1:A4", "A2:B4"}, {win::IDOK});
    std::string replacement;
    driver.OnNextModal([&](win::Window& w) {
        replacement = w.GetWindowText();
        TestDriver::Click(w, win::IDCANCEL);
    });
    ASSERT_EQ(client->Files().ImportFileInto(kImportModeAuto, book.c_str(), 1), 1) << BoxTexts();
    EXPECT_EQ(replacement, "Fehler bei der Datenübernahme aus Excel");
    ASSERT_EQ(person.texts.size(), 3u);
    EXPECT_NE(person.texts[1].find("Eindimensionale Datenstruktur erwartet!"), std::string::npos)
        << person.texts[1];
    const VelquoData& set = *client->At(1);
    EXPECT_EQ(Values(set.X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(std::string(set.Name()).rfind("Excel-Import", 0), 0u) << set.Name();
    // Cancelled at the prompt, the import makes nothing.
    RangeMarker later({""}, {});
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, book.c_str(), 2), 0) << BoxTexts();
    EXPECT_EQ(client->Count(), 2);
}

// --- Recent data files -------------------------------------------------------------

class RecentDataFilesTest : public DsetFilesTest {
protected:
    void SetUp() override {
        DsetFilesTest::SetUp();
        // Lists left by earlier tests of this process are emptied.
        client->Files().recentFiles.Clean([](const std::string&) { return true; });
        client->Files().recentDirs.Clean([](const std::string&) { return true; });
    }
    std::vector<std::string> Entries(RecentProfile& list) {
        std::vector<std::string> out;
        std::string e;
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.GetEntry(i, e)) out.push_back(e);
        return out;
    }
};

TEST_F(RecentDataFilesTest, LoadedFilesAreListedFirstAndSurviveARestart) {
    const std::string a = folder.File("a.xdf"), b = folder.File("b.xdf");
    WriteXdf(a, {{"a", {1}}});
    WriteXdf(b, {{"b", {2}}});
    for (const std::string& f : {a, b, a}) {
        ChooseAllRecords();
        ASSERT_EQ(client->Files().ImportFileInto(kImportModeLoad, f.c_str(), 0), 1) << BoxTexts();
    }
    EXPECT_EQ(Entries(client->Files().recentFiles), (std::vector<std::string>{a, b}));
    EXPECT_EQ(Entries(client->Files().recentDirs), (std::vector<std::string>{folder.Path()}));

    // A new client reads the same lists from the settings and shows them in the
    // file menu in front of "Beenden", the folders in a pop-up behind the item
    // that runs command files.
    TearDown();
    DsetFilesTest::SetUp();
    auto menu = win::Menu::Load(7100);
    ASSERT_TRUE(menu);
    client->Files().UpdateMenus(*menu);
    EXPECT_EQ(Entries(client->Files().recentFiles), (std::vector<std::string>{a, b}));
    const win::MenuItem* first = menu->FindItem(DsetFiles::kRecentFileBase);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "&1  " + a);
    ASSERT_TRUE(menu->FindItem(DsetFiles::kRecentFileBase + 1));
    EXPECT_EQ(menu->FindItem(DsetFiles::kRecentFileBase + 1)->text, "&2  " + b);
    EXPECT_EQ(menu->FindItem(DsetFiles::kRecentDirBase)->text, "&1  " + folder.Path());
    // Opening the menu again shows the run once.
    client->Files().UpdateMenus(*menu);
    int count = 0;
    std::function<void(const std::vector<win::MenuItem>&)> walk =
        [&](const std::vector<win::MenuItem>& items) {
            for (const auto& item : items) {
                if (item.id == DsetFiles::kRecentFileBase) ++count;
                walk(item.items);
            }
        };
    walk(menu->Items());
    EXPECT_EQ(count, 1);
}

TEST_F(RecentDataFilesTest, AMissingFileIsReportedAndRemovedWhenNotSearchedFor) {
    const std::string kept = folder.File("da.xdf"), gone = folder.File("weg.xdf");
    WriteXdf(kept, {{"da", {1}}});
    client->Files().AddRecentFile(kept.c_str());
    client->Files().AddRecentFile(gone.c_str());
    driver.AnswerNextBox(win::IDNO);
    client->Files().CmRecentDataFile(DsetFiles::kRecentFileBase); // slot 0: the vanished file
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler:");
    EXPECT_TRUE(BoxSays(
        driver, 0, "Die ausgewählte Datei\n\n   " + gone + "\n\nkonnte nicht gefunden werden!"));
    EXPECT_EQ(Entries(client->Files().recentFiles), (std::vector<std::string>{kept}));
    EXPECT_EQ(client->Count(), 1) << "nothing was read";
}

TEST(RecentProfileTest, TextsOfItemsAndDirectoriesOfPaths) {
    RecentMenu menu(0, 100);
    menu.Load(std::make_unique<ProfileKey>(kProfileRoot, "RecentTest", true), "MRU%dTest", 25,
              1024);
    menu.Clean([](const std::string&) { return true; });
    for (int i = 11; i >= 0; --i)
        menu.AddEntry(("/daten/f" + std::to_string(i)).c_str());
    std::string text;
    ASSERT_TRUE(menu.GetItemText(9, text));
    EXPECT_EQ(text, "1&0  /daten/f9");
    menu.SetPopup("Ver&zeichnisse", "&Suchen", 0);
    ASSERT_TRUE(menu.GetItemText(10, text));
    EXPECT_EQ(text, "&a /daten/f10");
    // Adding an entry of a different case moves it to the front.
    menu.AddEntry("/DATEN/F3");
    EXPECT_EQ(menu.IndexOf("/daten/f3"), 0);
    EXPECT_EQ(menu.IndexOf("/daten/f2"), 3);
    menu.Clean([](const std::string&) { return true; });
    const struct {
        const char* path;
        bool cut;
        const char* entry;
    } dirs[] = {{"D:", false, "D:\\"},
                {"D:\\Daten\\", false, "D:\\Daten"},
                {"/mess/a.xdf", true, "/mess"},
                {"C:\\b.xdf", true, "C:\\"}};
    for (const auto& d : dirs) {
        menu.AddDirectoryOf(d.path, d.cut);
        ASSERT_TRUE(menu.GetEntry(0, text));
        EXPECT_EQ(text, d.entry) << d.path;
    }
}

// A list from a project goes in front; the entries of the settings that it does
// not name (regardless of case) follow up to the maximum.
TEST(RecentProfileTest, AListFromAProjectGoesInFrontOfThePresentOne) {
    RecentProfile list;
    list.Load(std::make_unique<ProfileKey>(kProfileRoot, "RecentTest", true), "MRU%dMerge", 4,
              1024);
    const struct {
        std::vector<const char*> present; // oldest first
        const char* text;
        std::vector<std::string> result;
    } cases[] = {
        {{"/c", "/b"}, "/a\n/B\n", {"/a", "/B", "/c"}},
        {{"/z"}, "", {"/z"}},
        {{"/z"}, "\n\n", {"/z"}},
        {{"/x", "/y"}, "/1\n/2\n/3\n/4\n/5\n", {"/1", "/2", "/3", "/4"}},
        {{"/y", "/x"}, "/1\n/2\n/3\n", {"/1", "/2", "/3", "/x"}},
    };
    for (const auto& c : cases) {
        list.Clean([](const std::string&) { return true; });
        for (const char* e : c.present)
            list.AddEntry(e);
        list.FromText(c.text);
        std::vector<std::string> entries;
        std::string e;
        for (int32_t i = 0; list.GetEntry(i, e); ++i)
            entries.push_back(e);
        EXPECT_EQ(entries, c.result) << c.text;
        if (!entries.empty()) {
            std::string joined;
            for (const std::string& entry : entries)
                joined += entry + "\n";
            EXPECT_EQ(list.ToText(), joined);
        }
    }
    list.Clean([](const std::string&) { return true; });
}

} // namespace
