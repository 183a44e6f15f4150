// The image windows' recent lists: files opened by Strg+O or a drop and *.dim
// files saved or opened go to the front of "MRU%dFile" and their folders of
// "MRU%dDir" under "BmpView"; the "Datei" menu shows them (the folders in
// "Ver&zeichnisse"), the dark's pop-up (Alt+Shift+D) the files, and a chosen
// entry opens its file. Saving under a new name asks for the description.
#include "image_window_fixture.h"
#include "datafiles/dialogs/file_dialog_data.h"

#include "core/strings/new_str.h"
#include "shell/client/client_windows.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/xdf_container.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_text.h"
#include "image/window/view/image_commands.h"
#include "image/window/recent_images.h"
#include "image/window/files/window_file_commands.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/keys.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kOpenImages = 18125;        // "&Bilder auswählen, erstes öffnen..."
constexpr int kDropLightFrames = 19262;   // the drop dialog's choice
constexpr int kFirstRecentFile = 15900;   // "&1  ..." in "&Datei"
constexpr int kFirstRecentFolder = 15920; // "&1  ..." in "Ver&zeichnisse"
constexpr int kCommentEdit = 15438;       // the description dialog's text
constexpr int kDarkPopup = 17830;

class RecentImagesTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        ClearLists();
        MakeFolder("recent_images");
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ClearLists();
        ImageWindowTest::TearDown();
    }
    static void ClearLists() {
        KindFileMenu(kImageRecentKind).Clean([](const std::string&) { return true; });
        KindDirMenu(kImageRecentKind).Clean([](const std::string&) { return true; });
    }
    std::string WritePicture(const char* name, uint16_t seed) {
        Arry a;
        MakePixelArray(a, 20, 14);
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 20; ++x)
                *PixelAt(a, x, y) = MakeRGB16(uint16_t(x * 900 + seed), uint16_t(y * 700), 5);
        const std::string path = (folder / name).string();
        EXPECT_EQ(WriteFitsImage(path, a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // The next file dialog answers `path`; its request is kept.
    void ChooseFile(const std::string& path) {
        win::SetFileDialogHookForTesting([this, path](const win::FileDialogRequest& request) {
            requests.push_back(request);
            win::FileDialogResult result;
            result.accepted = !path.empty();
            if (result.accepted) result.names = {path};
            win::SetFileDialogHookForTesting({});
            return std::optional<win::FileDialogResult>(result);
        });
    }
    void Press(int key, Qt::KeyboardModifiers keys) {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // One file dragged from the desktop onto the image, shown as light frame.
    void Drop(const std::string& path) {
        driver.OnNextModal(
            [](win::Window& dialog) { win::TestDriver::Click(dialog, kDropLightFrames); });
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QWidget* w = view->AsWindow().Widget();
        const QPoint at = w->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        Settle();
    }
    // The text of a menu-bar item as the opened menu shows it; empty when absent.
    std::string BarText(int id) {
        QAction* a = menucheck::FindBarItem(*frame, id);
        return a ? win::FromQString(a->text()) : std::string();
    }
    std::string Stored(const char* name) {
        std::unique_ptr<ProfileKey> key(GetProfileKey(frame.get(), "BmpView", nullptr));
        char buffer[1100] = {};
        if (!key || !key->ReadString(name, buffer, sizeof buffer, "")) return {};
        return buffer;
    }
    std::string Folder() const { return folder.string(); }
    // The document saved as `name` with the description, then described anew
    // and no longer its file's.
    std::string SavedAndChanged(const char* name, const char* description) {
        const std::string dim = (folder / name).string();
        view->Description().Assign(description);
        ChooseFile(dim);
        EXPECT_TRUE(view->FileOps().SaveDim(false));
        view->Description().Assign("anders");
        view->SetOwnFile(false);
        return dim;
    }

    win::TestDriver driver;
    std::vector<win::FileDialogRequest> requests;
};

// Strg+O and a drop put their files at the front of the list and the folder
// into the folder list; the menu and the settings follow; a chosen entry opens
// its file and comes to the front again.
TEST_F(RecentImagesTest, OpenedFilesAreListedShownAndOpenedAgain) {
    const std::string a = WritePicture("a.fits", 0), b = WritePicture("b.fits", 4000);
    ChooseFile(a);
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(view->DisplayOps().ImagePath(), a);
    // One chosen file is a list of one entry, switched on, whose master is shown.
    ASSERT_EQ(view->List().Count(), 1u);
    EXPECT_EQ(std::string(view->List().Name(0)), a);
    EXPECT_TRUE(view->List().active);
    EXPECT_EQ(view->List().master, 0);
    Drop(b);
    ASSERT_EQ(view->DisplayOps().ImagePath(), b);

    EXPECT_EQ(BarText(kFirstRecentFile), "&1  " + b);
    EXPECT_EQ(BarText(kFirstRecentFile + 1), "&2  " + a);
    // "Bereinigen" follows the ten places of the list.
    EXPECT_EQ(BarText(kFirstRecentFile + 10), "Bereinigen");
    const std::string shownFolder = BarText(kFirstRecentFolder);
    EXPECT_TRUE(shownFolder == "&1  " + Folder() || shownFolder == "&1  " + Folder() + "/")
        << shownFolder;
    EXPECT_EQ(Stored("MRU0File"), b);
    EXPECT_EQ(Stored("MRU1File"), a);
    EXPECT_EQ(Stored("MRU0Dir").rfind(Folder(), 0), 0u) << Stored("MRU0Dir");
    EXPECT_EQ(Stored("RcntDir").rfind(Folder(), 0), 0u) << Stored("RcntDir");

    // "&2" opens a.fits again and puts it first.
    ASSERT_TRUE(Choose(*view, kFirstRecentFile + 1));
    EXPECT_EQ(view->DisplayOps().ImagePath(), a);
    EXPECT_EQ(PixelAt(*view->GetSourceArray(), 3, 0)->r, 2700);
    EXPECT_EQ(BarText(kFirstRecentFile), "&1  " + a);
    EXPECT_EQ(Stored("MRU0File"), a);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
}

// An entry whose file has gone is reported; Cancel keeps the entry, No removes
// it; the image on display stays.
TEST_F(RecentImagesTest, AVanishedFileIsReportedAndRemovedOnNo) {
    const std::string a = WritePicture("a.fits", 0);
    const std::string gone = (folder / "weg.fits").string();
    ChooseFile(a);
    Press(Qt::Key_O, Qt::ControlModifier);
    KindFileMenu(kImageRecentKind).AddEntry(gone.c_str());
    ASSERT_EQ(BarText(kFirstRecentFile), "&1  " + gone);

    driver.AnswerNextBox(win::IDCANCEL);
    ASSERT_TRUE(Choose(*view, kFirstRecentFile));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Die ausgewählte Datei\n\n   " + gone +
                                          "\n\nkonnte nicht gefunden werden! Möchten Sie nach "
                                          "der Datei suchen?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler:");
    EXPECT_EQ(BarText(kFirstRecentFile), "&1  " + gone);

    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(Choose(*view, kFirstRecentFile));
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(BarText(kFirstRecentFile), "&1  " + a);
    EXPECT_EQ(Stored("MRU0File"), a);
    EXPECT_EQ(view->DisplayOps().ImagePath(), a);
}

// Alt+Shift+D shows the dark's menu with the recent files below a separator;
// choosing one opens it.
TEST_F(RecentImagesTest, TheDarkPopupListsTheRecentFiles) {
    const std::string a = WritePicture("a.fits", 0), b = WritePicture("b.fits", 4000);
    ChooseFile(a);
    Press(Qt::Key_O, Qt::ControlModifier);
    ChooseFile(b);
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(view->DisplayOps().ImagePath(), b);
    driver.ChooseNextMenuItem(kFirstRecentFile + 1);
    Press(Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(driver.Menus().size(), 1u);
    const std::vector<win::MenuItem>& items = driver.Menus()[0].items;
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front().id, 17826); // "Datei-Menü": the dark's own menu
    EXPECT_TRUE(items[items.size() - 3].IsSeparator());
    EXPECT_EQ(items[items.size() - 2].text, "&1  " + b);
    EXPECT_EQ(items.back().text, "&2  " + a);
    EXPECT_EQ(items.back().id, kFirstRecentFile + 1);
    EXPECT_EQ(view->DisplayOps().ImagePath(), a);
}

// "Bildbearbeitung speichern unter" asks for the description after the name:
// an empty one starts as the default description, which the file keeps (as
// generated) and the window does not; an edited one stays; Cancel writes nothing. The saved file
// leads the list, and choosing it while the window is changed asks whether to
// open it again, losing the changes.
TEST_F(RecentImagesTest, SavingUnderANewNameAsksForTheDescription) {
    // Two files chosen with Strg+O: the list's master names the image.
    const std::string a = WritePicture("mond.fits", 0), b = WritePicture("mond2.fits", 9);
    win::SetFileDialogHookForTesting([a, b](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {a, b};
        win::SetFileDialogHookForTesting({});
        return std::optional<win::FileDialogResult>(result);
    });
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(view->List().Count(), 2u);
    view->Description().Assign(nullptr);
    std::string shown, caption;
    const auto describe = [&](const char* text, int button) {
        driver.OnNextModal([&, text, button](win::Window& dialog) {
            caption = dialog.GetWindowText();
            shown = static_cast<win::Dialog&>(dialog).GetDlgItemText(kCommentEdit);
            if (text) win::TestDriver::TypeText(dialog, kCommentEdit, text);
            win::TestDriver::Click(dialog, button);
        });
    };
    std::string standard;
    view->FileOps().BuildDefaultDescription(standard);

    // Unchanged default: in the file, not in the window.
    const std::string first = (folder / "eins.dim").string();
    ChooseFile(first);
    describe(nullptr, win::IDOK);
    ASSERT_TRUE(Choose(*view, CM_BV_SAVEDIMAS));
    EXPECT_EQ(caption, "Bildbearbeitung speichern:");
    EXPECT_EQ(shown, standard);
    ASSERT_TRUE(fs::exists(first));
    EXPECT_TRUE(view->Description().IsEmpty());
    EXPECT_FALSE(view->IsModified());
    EXPECT_EQ(BarText(kFirstRecentFile), "&1  " + first);
    EXPECT_EQ(Stored("WorkDir").rfind(Folder(), 0), 0u) << Stored("WorkDir");
    ASSERT_FALSE(standard.empty());
    std::ifstream written(first, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(standard), std::string::npos);
    {
        BitmapFrame* other = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(other, nullptr);
        Settle();
        ASSERT_TRUE(other->View()->FileOps().OpenDimFile(first.c_str()));
        EXPECT_TRUE(other->View()->Description().IsEmpty());
        other->CloseWindow(0);
        Settle();
        client->Windows().ActivateWindow(image);
        Settle();
    }

    // Cancel in the description dialog writes nothing.
    const std::string second = (folder / "zwei.dim").string();
    ChooseFile(second);
    describe("Vollmond", win::IDCANCEL);
    ASSERT_TRUE(Choose(*view, CM_BV_SAVEDIMAS));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(view->Description().IsEmpty());
    EXPECT_EQ(std::string(view->DimFiles().GetName()), first);

    // An edited description is kept.
    ChooseFile(second);
    describe("Vollmond", win::IDOK);
    ASSERT_TRUE(Choose(*view, CM_BV_SAVEDIMAS));
    ASSERT_TRUE(fs::exists(second));
    EXPECT_STREQ(view->Description().Text(), "Vollmond");
    EXPECT_EQ(BarText(kFirstRecentFile), "&1  " + second);
    EXPECT_EQ(BarText(kFirstRecentFile + 1), "&2  " + first);

    // The window's own file again, changed: Yes/No only; No keeps the changes,
    // Yes reads the file.
    view->Description().Assign("geändert");
    view->MarkModified();
    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(Choose(*view, kFirstRecentFile));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Aktuelle Bildbearbeitung unter Verlust aller Änderungen erneut öffnen?");
    EXPECT_EQ(driver.Boxes()[0].type & 0xF, uint32_t(win::MB_YESNO));
    EXPECT_STREQ(view->Description().Text(), "geändert");
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(*view, kFirstRecentFile));
    EXPECT_STREQ(view->Description().Text(), "Vollmond");
    EXPECT_FALSE(view->IsModified());
}

// A folder of the list offers its *.dim files; a chosen one is read. Without
// a choice the folder may become the image folder.
TEST_F(RecentImagesTest, ARecentFolderOffersItsDimFiles) {
    const std::string a = WritePicture("a.fits", 0);
    ChooseFile(a);
    Press(Qt::Key_O, Qt::ControlModifier);
    const std::string dim = SavedAndChanged("stand.dim", "Stand");

    ChooseFile(dim);
    ASSERT_TRUE(Choose(*view, kFirstRecentFolder));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().title, "Bildbearbeitungsdatei laden (*.dim)");
    EXPECT_EQ(requests.back().initialName.rfind(Folder(), 0), 0u) << requests.back().initialName;
    EXPECT_STREQ(view->Description().Text(), "Stand");

    // Cancelled: Yes makes the folder the image folder.
    view->ImageFiles().SetName("/tmp/", 0);
    ChooseFile("");
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(*view, kFirstRecentFolder));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Soll das aus der Liste gewählte Verzeichnis als Bilderverzeichnis verwendet "
              "werden?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Verzeichnisauswahl");
    EXPECT_EQ(view->ImageFiles().NameBuffer().rfind(Folder(), 0), 0u)
        << view->ImageFiles().NameBuffer();
    EXPECT_EQ(std::string(view->DimFiles().GetName()), dim);
}

// "Bildbearbeitungsdatei öffnen..." on a file of two documents asks which one
// (the last offered); a file without any is refused and the window keeps the
// name of its own file, so that Strg+S does not write into the refused one.
TEST_F(RecentImagesTest, OpeningADimFileChoosesAmongItsDocuments) {
    Arry picture;
    MakePixelArray(picture, 6, 4);
    view->SetLocalImage(picture);
    const std::string both = (folder / "zwei.dim").string();
    {
        xdfile out;
        ASSERT_EQ(out.CreateFile(both.c_str(), 0, "Bildbearbeitung", true), nullptr);
        view->Description().Assign("erste");
        ASSERT_EQ(view->FileOps().WriteDim(out, false), nullptr);
        view->Description().Assign("zweite");
        ASSERT_EQ(view->FileOps().WriteDim(out, false), nullptr);
        ASSERT_EQ(out.Close(true), nullptr);
    }
    const std::string none = (folder / "leer.xdf").string();
    {
        xdfile out;
        ASSERT_EQ(out.CreateFile(none.c_str(), 0, "Daten", true), nullptr);
        ASSERT_EQ(out.WriteText("nur Text", 0), nullptr);
        ASSERT_EQ(out.Close(true), nullptr);
    }
    view->Description().Assign("jetzt");
    const std::string own = (folder / "eigen.dim").string();
    ChooseFile(own);
    ASSERT_TRUE(view->FileOps().SaveDim(false));

    std::string caption, offered;
    ChooseFile(both);
    driver.OnNextModal([&](win::Window& dialog) {
        caption = dialog.GetWindowText();
        offered = static_cast<win::Dialog&>(dialog).GetDlgItemText(IDC_INPUT_EDIT);
        win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, "1");
        win::TestDriver::Click(dialog, win::IDOK);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_OPENDIM));
    EXPECT_EQ(caption, "Bildbearbeitungs-Auswahl");
    EXPECT_EQ(offered, "2");
    EXPECT_STREQ(view->Description().Text(), "erste");
    EXPECT_EQ(std::string(view->DimFiles().GetName()), both);

    ChooseFile(none);
    ASSERT_TRUE(Choose(*view, CM_BV_OPENDIM));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei enthält keine Bildbearbeitungsobjekte!"),
              std::string::npos)
        << driver.Boxes()[0].text;
    EXPECT_EQ(std::string(view->DimFiles().GetName()), both);
    EXPECT_STREQ(view->Description().Text(), "erste");
}

// One dropped file is opened by its kind: an image-list text becomes the list,
// a *.dim file the document.
TEST_F(RecentImagesTest, ADroppedFileOpensByItsKind) {
    const std::string a = WritePicture("a.fits", 0), b = WritePicture("b.fits", 4000);
    const std::string listText = (folder / "liste.txt").string();
    {
        ImageList list;
        list.AddFromBuffer(a.c_str(), 1);
        list.AddFromBuffer(b.c_str(), 1);
        std::string error;
        ASSERT_TRUE(WriteImageListText(listText.c_str(), list, ImageListTextWindow{}, error))
            << error;
    }
    Drop(listText);
    ASSERT_EQ(view->List().Count(), 2u) << AllBoxTexts(driver);
    EXPECT_EQ(std::string(view->List().Name(1)), b);
    // The list named no master: the import says so.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("In der importierten Liste ist kein Master", 0), 0u)
        << driver.Boxes()[0].text;
    driver.ClearBoxes();

    const std::string dim = SavedAndChanged("bild.dim", "aus der Liste");
    view->MarkModified();
    driver.AnswerNextBox(win::IDNO);
    Drop(dim);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Bildbearbeitungsdatei öffnen: Aktuelle Bildbearbeitung speichern?");
    EXPECT_STREQ(view->Description().Text(), "aus der Liste");
    EXPECT_TRUE(view->OwnFile());
}

} // namespace
