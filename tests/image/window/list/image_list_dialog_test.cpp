// The image list dialog's context menu and menu button: the entry edit dialog
// "Bildausrichtung bearbeiten" with its stepping, questions and what it writes
// into the list, and the display switches of the lines.
#include "image_window_fixture.h"
#include "core/arrays/arry.h"
#include "image/stack/align/align_region.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "image/window/list/image_list_files.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/input_dialogs.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

class ImageListDialogTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        ImageList& list = image->View()->List();
        for (uint32_t i = 0; i < 3; ++i) {
            list.SetEntry(i, names[i]);
            ImageListEntry& e = *list.Entry(i);
            e.Reset();
            e.position = int32_t(i);
            e.SetMarked(true);
        }
        list.Entry(1)->trans.SetLinear(3.0, -2.0, 1.0, 0.0);
        list.Entry(1)->trans.order = 2;
        list.Entry(1)->trans.N_match = 2;
        list.Entry(2)->trans.SetLinear(1.5, 0.5, 1.0, 0.0);
        list.master = 0;
        list.active = true;
    }
    // Strg+L on the image window, as the person opens the list dialog.
    void OpenListDialog() {
        image->View()->AsWindow().Widget()->setFocus();
        QTest::keyClick(image->View()->AsWindow().Widget(), Qt::Key_L, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    static win::ListBox* Lines(win::Window& w) {
        return dynamic_cast<win::ListBox*>(static_cast<win::Dialog&>(w).GetDlgItem(1305));
    }
    static bool Enabled(win::Window& w, int id) {
        win::Window* c = static_cast<win::Dialog&>(w).GetDlgItem(id);
        return c && c->IsWindowEnabled();
    }

    // The boxes apart from the read errors of the previews: the fixture's
    // files do not exist, and a chosen line shows its entry.
    std::vector<win::RecordedBox> Asked() const {
        std::vector<win::RecordedBox> asked;
        for (const win::RecordedBox& b : driver.Boxes())
            if (b.caption != "Fehler") asked.push_back(b);
        return asked;
    }

    const char* names[3] = {"/nacht/m0.fits", "/nacht/m1.fits", "/nacht/m2.fits"};
    win::TestDriver driver;
};

// "Eintrag bearbeiten" from the menu button: a missing file chosen with the
// browse button and taken with Yes asks
// nothing more; a changed type asks before stepping and keeps the coefficients;
// the step buttons end at the list's ends.
TEST_F(ImageListDialogTest, EditDialogStepsAndWritesEntries) {
    std::string firstCaption, secondMatch, firstEntry, browseTitle;
    bool previousAtFirst = true, nextAtLast = true;
    driver.OnNextModal([&](win::Window& w) {
        Lines(w)->SetSelIndex(0);
        driver.ChooseNextMenuItem(1377);
        win::TestDriver::Click(w, 1112);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& d) {
        auto& dialog = static_cast<win::Dialog&>(d);
        firstCaption = d.GetWindowText();
        firstEntry = dialog.GetDlgItemText(19383);
        previousAtFirst = Enabled(d, 19385);
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
            browseTitle = request.title;
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {"/fehlt/neu.fits"};
            return std::optional<win::FileDialogResult>(result);
        });
        win::TestDriver::Click(d, 19381);
        win::App::Instance().PumpWaitingMessages(); // the button posts its command
        win::SetFileDialogHookForTesting(nullptr);
        driver.AnswerNextBox(win::IDYES);
        win::TestDriver::Click(d, 19384);
        secondMatch = dialog.GetDlgItemText(19382);
        win::TestDriver::Click(d, 19374);
        driver.AnswerNextBox(win::IDYES);
        win::TestDriver::Click(d, 19384);
        nextAtLast = Enabled(d, 19384);
        win::TestDriver::PressKey(d, Qt::Key_Escape);
    });
    OpenListDialog();
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_EQ(firstCaption, "Bildausrichtung bearbeiten");
    EXPECT_EQ(browseTitle, "Datei für Info auswählen");
    EXPECT_EQ(firstEntry.rfind("Bilderlisteneintrag:\r\n", 0), 0u);
    EXPECT_FALSE(previousAtFirst);
    EXPECT_FALSE(nextAtLast);
    EXPECT_NE(secondMatch.find("(linear mit Entzerrung)"), std::string::npos);
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_NE(Asked()[0].text.find("ist nicht vorhanden"), std::string::npos);
    EXPECT_EQ(Asked()[1].text, "Änderungen in die Bilderliste übernehmen?");
    const ImageList& list = image->View()->List();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_STREQ(list.Name(0), "/fehlt/neu.fits");
    EXPECT_EQ(list.Entry(1)->trans.order, 0);
    EXPECT_DOUBLE_EQ(list.Entry(1)->trans.cx[0], 3.0);
    EXPECT_DOUBLE_EQ(list.Entry(1)->trans.cy[0], -2.0);
    EXPECT_EQ(list.Entry(2)->trans.order, 1);
    EXPECT_TRUE(image->View()->IsModified());
}

// The context menu's display switches rebuild the lines with paths and numbers
// and are remembered as the window's list setting.
TEST_F(ImageListDialogTest, ContextMenuSwitchesPathsAndNumbers) {
    std::string plain, withPaths, checked;
    driver.OnNextModal([&](win::Window& w) {
        win::ListBox* box = Lines(w);
        plain = box->GetString(1);
        driver.ChooseNextMenuItem(1373);
        win::TestDriver::Click(w, 1112);
        withPaths = box->GetString(1);
        driver.ChooseNextMenuItem(0);
        win::TestDriver::Click(w, 1112);
        for (const win::MenuItem& item : driver.Menus().back().items)
            if (item.id == 1373 && item.IsChecked()) checked = item.text;
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    OpenListDialog();
    EXPECT_EQ(plain.find("/nacht/"), std::string::npos);
    EXPECT_NE(withPaths.find("/nacht/m1.fits"), std::string::npos);
    EXPECT_EQ(checked, "&Dateipfade anzeigen");
    EXPECT_EQ(image->View()->AutoApplyList() & ImageDocument::kListShowPaths,
              ImageDocument::kListShowPaths);
    // The option is kept in the settings: later windows start without it again.
    image->View()->SetAutoApplyList(0);
}

// The lines follow the manual alignment's "Skalierung einrasten" option: with it
// an unscaled entry's line leaves out the scaling of 1.
TEST_F(ImageListDialogTest, SnappedScalingLeavesOutTheScaleOfOne) {
    uint16_t& options = image->View()->ManualAlignSettings()[kManualWordOptions];
    const uint16_t kept = options;
    std::string plain, snapped;
    for (std::string* line : {&plain, &snapped}) {
        options =
            line == &plain ? uint16_t(kept & ~kManualSnapScale) : uint16_t(kept | kManualSnapScale);
        driver.OnNextModal([&](win::Window& w) {
            *line = Lines(w)->GetString(0);
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        OpenListDialog();
    }
    options = kept;
    EXPECT_NE(plain.find("1.0x"), std::string::npos) << plain;
    EXPECT_EQ(snapped.find("1.0x"), std::string::npos) << snapped;
}

// "Eintrag und Bilddatei löschen": the master's line cannot be deleted, a file with
// further frames in the list is deleted on Yes together with all its lines, a
// single file goes with its line; the list takes the removals on OK.
TEST_F(ImageListDialogTest, DeletingWithTheFileKeepsTheMastersAndAsksForFrames) {
    namespace fs = std::filesystem;
    MakeFolder("listdel");
    const std::string files[3] = {(folder / "a.fits").string(), (folder / "b.fits").string(),
                                  (folder / "c.avi").string()};
    for (const std::string& f : files)
        std::ofstream(f) << "x";
    ImageList& list = image->View()->List();
    const char* paths[4] = {files[0].c_str(), files[1].c_str(), files[2].c_str(), files[2].c_str()};
    for (uint32_t i = 0; i < 4; ++i) {
        list.SetEntry(i, paths[i]);
        list.Entry(i)->Reset();
        list.Entry(i)->position = int32_t(i);
        list.Entry(i)->frame = i == 3 ? 1 : 0;
    }
    int afterMaster = 0, afterFrames = 0;
    bool masterDeletable = true;
    driver.OnNextModal([&](win::Window& w) {
        win::ListBox* box = Lines(w);
        const int kDeleteWithFile = 1371;
        box->SetSelIndex(0);
        driver.ChooseNextMenuItem(0);
        win::TestDriver::Click(w, 1112);
        for (const win::MenuItem& item : driver.Menus().back().items)
            if (item.id == kDeleteWithFile) masterDeletable = item.IsEnabled();
        afterMaster = box->GetCount();
        box->SetSelIndex(2);
        driver.AnswerNextBox(win::IDYES);
        driver.ChooseNextMenuItem(kDeleteWithFile);
        win::TestDriver::Click(w, 1112);
        afterFrames = box->GetCount();
        box->SetSelIndex(1);
        driver.ChooseNextMenuItem(kDeleteWithFile);
        win::TestDriver::Click(w, 1112);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    OpenListDialog();
    EXPECT_EQ(afterMaster, 4);
    EXPECT_EQ(afterFrames, 2);
    EXPECT_FALSE(masterDeletable);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].caption, "Eintrag und Datei löschen:");
    EXPECT_NE(Asked()[0].text.find("weitere Frames"), std::string::npos);
    EXPECT_TRUE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[1]));
    EXPECT_FALSE(fs::exists(files[2]));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(std::string(list.Name(0)), files[0]);
}

// "Pfad der Bilddatei(en) ändern...": the entries move to the chosen directory;
// asked once about entries from elsewhere and once about files missing there,
// entries whose file is missing at the target stay on No.
TEST_F(ImageListDialogTest, ChangingThePathMovesEntriesWhoseFilesAreThere) {
    namespace fs = std::filesystem;
    MakeFolder("listpath");
    fs::create_directories(folder / "alt");
    fs::create_directories(folder / "neu");
    std::ofstream(folder / "neu" / "a.fits") << "x";
    const std::string alt = (folder / "alt").string() + "/", neu = (folder / "neu").string() + "/";
    ImageList& list = image->View()->List();
    list.SetEntry(0, (alt + "a.fits").c_str());
    list.SetEntry(1, (alt + "b.fits").c_str());
    list.SetEntry(2, "/anderswo/c.fits");
    std::string title;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        title = request.title;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {neu + "egal.fits"};
        return std::optional<win::FileDialogResult>(result);
    });
    driver.AnswerNextBox(win::IDNO);
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(Choose(CM_BV_CHANGEPATH));
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_EQ(title, "Neues Verzeichnis suchen (Dateiname wird ignoriert!)");
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Dateipfad ersetzen:");
    EXPECT_EQ(driver.Boxes()[1].caption, alt);
    EXPECT_EQ(std::string(list.Name(0)), neu + "a.fits");
    EXPECT_EQ(std::string(list.Name(1)), alt + "b.fits");
    EXPECT_STREQ(list.Name(2), "/anderswo/c.fits");
    EXPECT_TRUE(image->View()->IsModified());
}

// Folders whose names differ only in case are two folders: an entry of the
// other one counts as from elsewhere and stays on No.
TEST_F(ImageListDialogTest, ChangingThePathTellsFoldersApartByCase) {
    namespace fs = std::filesystem;
    MakeFolder("listcase");
    for (const char* sub : {"alt", "Alt", "neu"})
        fs::create_directories(folder / sub);
    std::ofstream(folder / "neu" / "a.fits") << "x";
    std::ofstream(folder / "neu" / "b.fits") << "x";
    const std::string alt = (folder / "alt").string() + "/";
    const std::string other = (folder / "Alt").string() + "/";
    const std::string neu = (folder / "neu").string() + "/";
    ImageList& list = image->View()->List();
    list.SetEntry(0, (alt + "a.fits").c_str());
    list.SetEntry(1, (other + "b.fits").c_str());
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {neu + "egal.fits"};
        return std::optional<win::FileDialogResult>(result);
    });
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(Choose(CM_BV_CHANGEPATH));
    win::SetFileDialogHookForTesting(nullptr);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, alt);
    EXPECT_EQ(std::string(list.Name(0)), neu + "a.fits");
    EXPECT_EQ(std::string(list.Name(1)), other + "b.fits");
}

// "Dateinamen in der Bilderliste ändern...": a replacement with a slash is
// refused and the dialog asked again; the search ignores case and touches the
// name, not the extension; a name without the part is asked about and skipped.
TEST_F(ImageListDialogTest, RenamingReplacesInTheNamesAsTyped) {
    ImageList& list = image->View()->List();
    list.SetEntry(0, "/nacht/img_0001.cr2");
    list.SetEntry(1, "/nacht/IMG_0002.img");
    list.SetEntry(2, "/nacht/dunkel.cr2");
    auto type = [](const char* search, const char* replacement) {
        return [search, replacement](win::Window& w) {
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT, search);
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT2, replacement);
            win::TestDriver::Click(w, win::IDOK);
        };
    };
    std::string question;
    driver.OnNextModal(type("IMG", "A/B"));
    driver.OnNextModal(type("IMG", "ABC"));
    driver.AnswerNextBox(win::IDOK);
    driver.AnswerNextBox(win::IDNO);
    driver.OnNextModal([&](win::Window& w) {
        question = static_cast<win::Dialog&>(w).GetDlgItemText(IDC_INPUT_PROMPT);
        win::TestDriver::Click(w, IDC_CHOICE1);
    });
    EXPECT_TRUE(Choose(CM_BV_RENAMEFILES));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NE(driver.Boxes()[0].text.find("nicht erlaubtes Zeichen"), std::string::npos);
    EXPECT_EQ(driver.Boxes()[1].text,
              "Soll vor der Änderung geprüft werden, ob eine passende Datei existiert?");
    EXPECT_STREQ(list.Name(0), "/nacht/ABC_0001.cr2");
    EXPECT_STREQ(list.Name(1), "/nacht/ABC_0002.img");
    EXPECT_STREQ(list.Name(2), "/nacht/dunkel.cr2");
    EXPECT_NE(question.find("<dunkel.cr2>"), std::string::npos) << question;
    EXPECT_TRUE(image->View()->IsModified());
}

// "... markierte verschieben ..." with "&Entfernen": the files move, their
// entries go except the master's, which stays with a note; a missing file is
// reported. Copying never overwrites a file at the target.
TEST_F(ImageListDialogTest, MovingAndCopyingFilesOfTheList) {
    namespace fs = std::filesystem;
    MakeFolder("listmove");
    fs::create_directories(folder / "quelle");
    fs::create_directories(folder / "ziel");
    const std::string src = (folder / "quelle").string() + "/";
    const std::string dst = (folder / "ziel").string() + "/";
    for (const char* f : {"a.fits", "b.fits", "c.fits"})
        std::ofstream(src + f) << "neu";
    std::ofstream(dst + "c.fits") << "alt";
    ImageList& list = image->View()->List();
    const char* names[4] = {"a.fits", "b.fits", "c.fits", "fehlt.fits"};
    for (uint32_t i = 0; i < 4; ++i) {
        list.SetEntry(i, (src + names[i]).c_str());
        list.Entry(i)->SetMarked(i != 2);
    }
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {dst + "egal.fits"};
        return std::optional<win::FileDialogResult>(result);
    });
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, IDC_CHOICE2); });
    driver.AnswerNextBox(win::IDOK);
    EXPECT_TRUE(Choose(CM_BV_MOVEMARKED));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "2 markierte Dateien verschieben:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "2 markierte Dateien wurden verschoben.\n\nAchtung: Der Master-Eintrag wurde nicht "
              "entfernt, obwohl die Datei verschoben wurde!\n\nEine Datei wurde nicht gefunden!");
    EXPECT_TRUE(fs::exists(dst + "a.fits"));
    EXPECT_TRUE(fs::exists(dst + "b.fits"));
    EXPECT_FALSE(fs::exists(src + "b.fits"));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(std::string(list.Name(0)), src + "a.fits");
    EXPECT_EQ(std::string(list.Name(1)), src + "c.fits");
    // The unmarked c.fits exists at the target already: nothing is copied and,
    // with a single file, nothing reported.
    EXPECT_TRUE(Choose(CM_BV_COPYUNMARKED));
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    std::ifstream kept(dst + "c.fits");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "alt");
}

} // namespace
