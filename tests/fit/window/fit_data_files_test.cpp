// The fit window's data files: "Aus Datei laden" reads a data set of an XDF
// file, a text file or a workbook, which then stands in the window's recent
// files and opens from there again; other kinds are refused; "Datei-Info"
// loads a chosen object.
#include "fit_window_fixture.h"

#include "support/datafiles/excelio/office_fixture.h"
#include "support/shell/window_menus_check.h"

#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/xdf_container.h"
#include "platform/base/drop_handle.h"
#include "platform/qt/file_dialog.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <fstream>
#include <optional>

namespace {

class FitDataFilesTest : public FitWindowTest {
protected:
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        FitWindowTest::TearDown();
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // An XDF file holding the sets (x = 0, 1, 2, y = factor * x) named after them.
    std::string DataFile(const char* name, std::vector<std::pair<const char*, double>> sets) {
        const std::string path = Path(name);
        XtdDataFile xdf;
        EXPECT_EQ(xdf.CreateFile(path.c_str(), 0, nullptr), nullptr);
        for (const auto& [setName, factor] : sets) {
            d2DSet set;
            Store(set.X, {0, 1, 2});
            Store(set.Y, {0, factor, 2 * factor});
            EXPECT_EQ(xdf.WriteDataSet(set, 0, 0, setName, 0), nullptr);
        }
        EXPECT_EQ(xdf.Close(true), nullptr);
        return path;
    }
    std::string TextFile(const char* name, const std::string& text) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Answers the file dialog with the path; the request it saw goes to *seen.
    static void Answer(const std::string& path, win::FileDialogRequest* seen = nullptr) {
        win::SetFileDialogHookForTesting([path, seen](const win::FileDialogRequest& r) {
            if (seen) *seen = r;
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    // Answers the set question with the set's number.
    void ChooseSet(int32_t number) {
        driver.OnNextModal([number](win::Window& d) {
            win::TestDriver::TypeText(d, IDC_INPUT_EDIT, std::to_string(number));
            win::TestDriver::Click(d, win::IDOK);
        });
    }

    QTemporaryDir dir;
};

TEST_F(FitDataFilesTest, DataFromAFileComeInAndOpenAgainFromTheRecentFiles) {
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    const std::string path = DataFile("zwei.xdf", {{"Erste", 2.0}, {"Zweite", 3.0}});
    win::FileDialogRequest seen;
    Answer(path, &seen);
    ChooseSet(2);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    // The dialog is named for what it loads, not for one of its file kinds.
    EXPECT_EQ(seen.title, "Fitdaten aus Datei laden");
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 3, 6}));
    EXPECT_EQ(f->dataSource, kFitSourceDataFile);
    EXPECT_STREQ(f->description, "Zweite");
    // The file heads the fit windows' recent files.
    std::string text;
    ASSERT_TRUE(KindFileMenu(f->KindIndex()).GetItemText(0, text));
    EXPECT_NE(text.find("zwei.xdf"), std::string::npos);
    // The file menu shows the folders used last in "Ver&zeichnisse".
    bool folders = false;
    for (QAction* top : frame->MainWindow()->menuBar()->actions()) {
        if (!top->menu()) continue;
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (a->menu() && a->text() == QString("Ver&zeichnisse")) folders = true;
    }
    EXPECT_TRUE(folders);
    win::SetFileDialogHookForTesting({});
    // Chosen from there, the file is read again.
    ChooseSet(1);
    f->Send(win::WM_COMMAND, shell::CM_WINRECENT_FIRST, 0);
    Settle();
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 2, 4}));
    EXPECT_STREQ(f->description, "Erste");
}

// A file dropped on the window opens as by "Aus Datei laden"; of two dropped
// files, No opens the first after the window's question and Cancel keeps the
// data. The window takes drops again afterwards.
TEST_F(FitDataFilesTest, DroppedFilesOpenOneFileInTheWindow) {
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->AcceptsFiles());
    const std::string first = DataFile("erste.xdf", {{"Erste", 2.0}, {"Zweite", 3.0}});
    const std::string second = DataFile("zweite.xdf", {{"Andere", 5.0}, {"Noch eine", 7.0}});

    ChooseSet(2);
    const win::DropHandle one({first});
    f->Send(win::WM_DROPFILES, win::DropHandleToWParam(one), 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 3, 6}));
    EXPECT_STREQ(f->description, "Zweite");
    EXPECT_EQ(f->dataSource, kFitSourceDataFile);
    EXPECT_TRUE(f->AcceptsFiles());

    const win::DropHandle two({second, first});
    driver.AnswerNextBox(win::IDCANCEL);
    f->Send(win::WM_DROPFILES, win::DropHandleToWParam(two), 0);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Dateien öffnen");
    EXPECT_EQ(driver.Boxes()[0].text,
              "In einem Fit-Fenster kann immer nur eine Datei geöffnet werden!\nSollen die "
              "Dateien stattdessen in neue Fenster oder Datensätze geladen werden?");
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 3, 6}));
    EXPECT_TRUE(f->AcceptsFiles());

    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    ChooseSet(1);
    f->Send(win::WM_DROPFILES, win::DropHandleToWParam(two), 0);
    Settle();
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 5, 10}));
    EXPECT_STREQ(f->description, "Andere");
    EXPECT_TRUE(f->AcceptsFiles());
}

TEST_F(FitDataFilesTest, AFileWithoutDataSetsSaysSoAndKeepsTheData) {
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    const std::vector<double> before = Column(f->dataY);
    const std::string path = DataFile("leer.xdf", {});
    Answer(path);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei enthält keine geeigneten Datensätze!"),
              std::string::npos);
    EXPECT_EQ(Column(f->dataY), before);
}

TEST_F(FitDataFilesTest, TheFileInformationLoadsTheChosenDataSet) {
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    const std::string path = DataFile("info.xdf", {{"Erste", 2.0}, {"Zweite", 3.0}});
    // The dialog's request for the second data set of the file, by its place in
    // the file's directory.
    int32_t second = -1;
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(path.c_str(), false), nullptr);
        second = xdf.FindEntryFrom(14, xdf.FindEntryFrom(14, 0) + 1);
        xdf.Close(false);
    }
    ASSERT_GT(second, 0);
    FileInfoRequest request;
    request.what = 2;
    request.objectIndex = second;
    request.fileName = path;
    EXPECT_EQ(f->Send(WM_FILEINFO_REQUEST, 0, reinterpret_cast<win::LPARAM>(&request)), 1);
    Settle();
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 3, 6}));
    // Another object type is refused.
    request.objectIndex = second + 1;
    EXPECT_EQ(f->Send(WM_FILEINFO_REQUEST, 0, reinterpret_cast<win::LPARAM>(&request)), 0);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 3, 6}));
    // "Datei-Info" is offered in the menu.
    QAction* item = menucheck::FindBarItem(*frame, CM_FIT_FILEINFO);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
}

// A text file chosen there comes through the text import, whose dialog offers
// only the layouts that give one pair: rows, columns and one series.
TEST_F(FitDataFilesTest, TextFilesComeInByTheLayoutsThatGiveOnePair) {
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    const struct {
        const char* file;
        const char* text;
        int32_t layout;
        std::vector<double> x, y;
    } cases[] = {
        {"spalten.txt", "Zeit Wert\n1 10\n2 20\n3 30\n", kTextColumns, {1, 2, 3}, {10, 20, 30}},
        {"zeilen.dat", "1 2 3 4\n5 6 7 8\n", kTextRows, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"reihe.csv", "7\n8\n9\n", kTextFreeSeries, {0, 1, 2}, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        win::FileDialogRequest seen;
        Answer(TextFile(c.file, c.text), &seen);
        std::vector<bool> offered;
        driver.OnNextModal([&](win::Window& d) {
            for (int32_t i = 0; i < kTextLayoutCount; ++i)
                offered.push_back(d.ChildWithId(IDC_TEXT_LAYOUT0 + i)->IsWindowEnabled());
            win::TestDriver::Click(d, IDC_TEXT_LAYOUT0 + c.layout);
            win::TestDriver::Click(d, win::IDOK);
        });
        ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
        Settle();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
        EXPECT_EQ(offered, (std::vector<bool>{true, true, false, false, false, false, true}));
        EXPECT_EQ(Column(f->dataX), c.x);
        EXPECT_EQ(Column(f->dataY), c.y);
        EXPECT_EQ(f->dataSource, kFitSourceDataFile);
        EXPECT_STREQ(f->description, "");
        // The dialog offers each kind.
        for (const char* kind : {"*.xdf", "*.txt;*.dat;*.csv", "*.xls;*.xlsx", "*.*"})
            EXPECT_NE(seen.filter.find(kind), std::string::npos) << kind << " in " << seen.filter;
        // The filter it opens with shows the text files and workbooks too.
        const std::vector<std::string> shown = win::SplitFileFilter(seen.filter);
        ASSERT_GE(seen.filterIndex, 1);
        ASSERT_LE(size_t(seen.filterIndex), shown.size());
        for (const char* kind : {"*.xdf", "*.txt", "*.csv", "*.xlsx", "*.ods"})
            EXPECT_NE(shown[size_t(seen.filterIndex - 1)].find(kind), std::string::npos)
                << kind << " in " << shown[size_t(seen.filterIndex - 1)];
    }
    // Cancelled in the text dialog, the data stay.
    Answer(Path("reihe.csv"));
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDCANCEL); });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{7, 8, 9}));
    // "Datei-Info" opens a text file the same way.
    driver.OnNextModal([&](win::Window& d) {
        win::TestDriver::Click(d, IDC_TEXT_LAYOUT0 + kTextColumns);
        win::TestDriver::Click(d, win::IDOK);
    });
    FileInfoRequest request;
    request.what = 1;
    request.fileName = Path("spalten.txt");
    EXPECT_EQ(f->Send(WM_FILEINFO_REQUEST, 0, reinterpret_cast<win::LPARAM>(&request)), 1);
    Settle();
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{10, 20, 30}));
}

TEST_F(FitDataFilesTest, FilesOfOtherKindsAreRefusedAndTheDataStay) {
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    const std::vector<double> before = Column(f->dataY);
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"bild.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20)},
        {"roh.bin", std::string("\x01\x02\x00\xff\xfe\x00\x07", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        driver.ClearBoxes();
        Answer(TextFile(c.file, c.bytes));
        ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
        Settle();
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("Kann Dateiformat nicht erkennen!"),
                  std::string::npos)
            << driver.Boxes()[0].text;
        EXPECT_EQ(Column(f->dataY), before);
    }
}

// A workbook opens in the office's window, where the person marks the pair: a
// block with its header row gives its first column as X and the next as Y,
// named by their headers; two columns marked one after the other give X and Y;
// cancelling the marking keeps the data without a box.
TEST_F(FitDataFilesTest, AWorkbookGivesThePairMarkedInIt) {
    SKIP_WITHOUT_OFFICE();
    SetLine(0, 5, 1, 0, "Linie");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    const std::string book = Path("mappe.xlsx");
    {
        std::string why;
        ASSERT_TRUE(WriteMeasurementWorkbook(book, &why)) << why;
    }
    const struct {
        std::vector<std::string> ranges;
        std::vector<int> answers; // to the question for more values
        std::vector<double> y;
        const char* description;
    } cases[] = {
        {{"A1:C4"}, {}, {10, 20, 30}, "Wert vs. Zeit"},
        {{"A2:A4", "C2:C4"}, {win::IDYES, win::IDNO}, {100, 200, 300}, "Sheet1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ranges.front());
        {
            RangeMarker person(c.ranges, c.answers);
            Answer(book);
            ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
            Settle();
            ASSERT_FALSE(person.captions.empty());
            EXPECT_EQ(person.captions.front(), "Excel Arbeitsmappe einlesen");
            // Its prompt names the shapes of one curve.
            EXPECT_NE(person.texts.front().find("oder Paare davon."), std::string::npos)
                << person.texts.front();
            EXPECT_EQ(person.texts.size(), c.ranges.size() + c.answers.size())
                << person.texts.back();
        }
        EXPECT_EQ(Column(f->dataX), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(Column(f->dataY), c.y);
        EXPECT_EQ(f->dataSource, kFitSourceDataFile);
        EXPECT_STREQ(f->description, c.description);
        EXPECT_TRUE(f->State() & kWinModified);
    }
    {
        RangeMarker person({""}, {});
        Answer(book);
        ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
        Settle();
        EXPECT_EQ(person.texts.size(), 1u) << "no box after the cancel";
    }
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{100, 200, 300}));
}

} // namespace
