// The fit window's data files: "Aus Datei laden" reads a data set of an XDF
// file, which then stands in the window's recent files and opens from there
// again; "Datei-Info" loads a chosen object.
#include "fit_window_fixture.h"

#include "support/shell/window_menus_check.h"

#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/file_dialog.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <optional>

namespace {

class FitDataFilesTest : public FitWindowTest {
protected:
    void TearDown() override {
        win::SetFileDialogHook({});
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
    static void Answer(const std::string& path) {
        win::SetFileDialogHook([path](const win::FileDialogRequest&) {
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
    Answer(path);
    ChooseSet(2);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_DATAFROMFILE));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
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
    win::SetFileDialogHook({});
    // Chosen from there, the file is read again.
    ChooseSet(1);
    f->Send(win::WM_COMMAND, shell::CM_WINRECENT_FIRST, 0);
    Settle();
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 2, 4}));
    EXPECT_STREQ(f->description, "Erste");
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

} // namespace
