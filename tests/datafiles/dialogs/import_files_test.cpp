// The file helpers of the imports: choosing and opening an import file with and
// without an override name, the table pasted from the clipboard's text, and the
// folder dialog driven as a user meets it.
#include "datafiles/dialogs/import_files.h"

#include "core/datasets/dset.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_clipboard.h"
#include "main_frame_test.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win;

// Fixture that replaces the file dialog with a script. Each request is recorded in `asked` and
// takes the front entry of `answers`, so a test queues its answers in the order of the calls it
// makes. A test that queues nothing can still check that no dialog was requested.
class ImportFilesTest : public MainFrameFileTest {
protected:
    void SetUp() override {
        MainFrameFileTest::SetUp();
        SetFileDialogHookForTesting([this](const FileDialogRequest& request) {
            asked.push_back(request);
            FileDialogResult result;
            if (!answers.empty()) {
                // An empty optional leaves the default result, as does an exhausted queue; the
                // tests use it as a cancelled dialog.
                if (answers.front()) result = {true, {*answers.front()}, 1};
                answers.erase(answers.begin());
            }
            return result;
        });
        // The base SetUp has created the frame by now, so dialogs get an existing window as
        // parent.
        data.SetParent(&frame);
    }
    void TearDown() override {
        // The hook captures `this`, so it must be gone before the fixture is destroyed.
        SetFileDialogHookForTesting({});
        MainFrameFileTest::TearDown();
    }
    std::vector<FileDialogRequest> asked;
    std::vector<std::optional<std::string>> answers;
    FileDialogData data;
};

TEST_F(ImportFilesTest, OpensTheOverrideNameWithoutADialog) {
    const std::string name = Write("werte.txt", "1 2\n");
    data.SetOverrideName(name.c_str());
    ImportFileError error;
    const int32_t handle = OpenImportFile(data, "Text-Datei importieren (*.txt)", error);
    ASSERT_GT(handle, 0);
    close(handle);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(error.text, nullptr);
    // The override name serves one call only. It is cleared on success here and on failure below,
    // so a stale name can't silence a later dialog.
    EXPECT_EQ(data.GetOverrideName(), nullptr);
    EXPECT_EQ(std::string(data.GetName()), name);

    // A file that cannot be opened: its error with the caption of the open error.
    const std::string missing = folder.File("fehlt.txt");
    data.SetOverrideName(missing.c_str());
    // The same error object is passed again after a success; a result of 0 marks failure, so valid
    // handles are greater than 0.
    EXPECT_EQ(OpenImportFile(data, "Text-Datei importieren (*.txt)", error), 0);
    ASSERT_NE(error.text, nullptr);
    EXPECT_STREQ(error.caption, "Fehler beim Öffnen der Datei");
    EXPECT_EQ(data.GetOverrideName(), nullptr);
}

TEST_F(ImportFilesTest, AsksWithTheOpenDialog) {
    const std::string name = Write("werte.txt", "1 2\n");
    // The first call below takes the empty answer, the second the name.
    answers = {std::nullopt, name};
    ImportFileError error;
    // Cancelled: no handle and no error.
    EXPECT_EQ(OpenImportFile(data, "Datei im Binärformat importieren", error), 0);
    EXPECT_EQ(error.text, nullptr);
    // The caption is filled in even without an error, so callers must test the text, not the
    // caption, to detect one.
    EXPECT_STREQ(error.caption, "Fehler");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Datei im Binärformat importieren");
    EXPECT_FALSE(asked[0].save);
    // Masking requires both bits, 0x1000 and 0x0004, and leaves the other flags open.
    EXPECT_EQ(data.DialogFlags() & 0x1004u, 0x1004u);
    const int32_t handle = OpenImportFile(data, "Datei im Binärformat importieren", error);
    ASSERT_GT(handle, 0);
    char first = 0;
    // Reading '1' from "1 2\n" shows that the handle is readable and stands at the start of the
    // file.
    EXPECT_EQ(read(handle, &first, 1), 1);
    EXPECT_EQ(first, '1');
    close(handle);

    // Only the choice.
    answers = {std::nullopt, name};
    EXPECT_FALSE(AskImportFileName(data, "Excel-Datei importieren"));
    EXPECT_TRUE(AskImportFileName(data, "Excel-Datei importieren"));
    EXPECT_EQ(std::string(data.GetName()), name);
    data.SetOverrideName(name.c_str());
    EXPECT_TRUE(AskImportFileName(data, "Excel-Datei importieren"));
    // Two requests from opening and two from the choices above make four; the call with the
    // override name adds none.
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(data.GetOverrideName(), nullptr);
}

TEST_F(ImportFilesTest, PastesATableFromTheClipboardText) {
    d2DSet set;
    // The heading line is no data row, and the comma is the decimal sign: "2,5;-3,5" becomes X =
    // 2.5 and Y = -3.5 at index 1.
    ASSERT_EQ(CopyTextToClipboard(frame.GetHandle(), "Zeit;Wert\n1,5;2,5\n2,5;-3,5\n", true),
              nullptr);
    ASSERT_EQ(PasteTextTable(&frame, set), nullptr);
    ASSERT_EQ(set.X.Length(), 2);
    ASSERT_EQ(set.Y.Length(), 2);
    EXPECT_EQ(set.X.Value1D(1), 2.5);
    EXPECT_EQ(set.Y.Value1D(0), 2.5);
    EXPECT_EQ(set.Y.Value1D(1), -3.5);

    // Text without numbers leaves the set as it was.
    ASSERT_EQ(CopyTextToClipboard(frame.GetHandle(), "Hallo Welt\n", true), nullptr);
    // The set still holds the first paste, so its old length and values show that a failed paste
    // changes nothing.
    EXPECT_STREQ(PasteTextTable(&frame, set), "Kann keine Daten finden!");
    EXPECT_EQ(set.X.Length(), 2);
    EXPECT_EQ(set.Y.Value1D(1), -3.5);
}

TEST_F(ImportFilesTest, FolderDialogGivesTheTypedFolder) {
    bool seen = false;
    // Registered before the call because BrowseForDirectory blocks until the dialog closes; `seen`
    // proves that the handler ran.
    TestDriver::OnQtModal([&](QWidget& w) {
        auto* dialog = qobject_cast<QFileDialog*>(&w);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(FromQString(dialog->windowTitle()), "Verzeichnis suchen:");
        // "fileNameEdit" is the object name inside Qt's own dialog, so this lookup needs the Qt
        // widget dialog, not a native one.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The path as pasted into the name field (typed key by key, Qt's
        // completion would step into the folders on the way), then Enter.
        edit->setFocus();
        edit->setText(ToQString(folder.Path()));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    std::string path;
    EXPECT_TRUE(BrowseForDirectory(&frame, path));
    EXPECT_TRUE(seen);
    EXPECT_EQ(path, folder.Path());

    TestDriver::OnQtModal([&](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
    // A preset value shows that cancelling leaves the caller's path alone.
    std::string untouched = "vorher";
    EXPECT_FALSE(BrowseForDirectory(&frame, untouched));
    EXPECT_EQ(untouched, "vorher");
}

} // namespace
