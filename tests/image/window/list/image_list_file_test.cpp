// The image window's list text-file commands as the menu sends them: the list
// of one window written with its file dialog, read into another window, with
// the questions and messages a person answers.
#include "support/shell/shell_fixture.h"
#include "core/strings/new_str.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/list/window_list.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives export and import of image lists through a single text file in a temporary folder. The
// fixture replaces file dialogs and message boxes with hooks: each file dialog is accepted with
// that path and its title recorded, each box is recorded and given the current answer. Tests
// either send the menu command or call the import directly, then compare the returned count, the
// recorded boxes and the resulting list. A test changes the answer or clears the recorded boxes
// before the import it concerns.
class ImageListFileTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.path().toStdString() + "/bilderliste.txt";
        { std::ofstream(path, std::ios::binary); }
        win::SetFileDialogHookForTesting([this](const win::FileDialogRequest& request) {
            titles.push_back(request.title);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
        // The answer is read when a box opens, not when the hook is set, so one test can reply
        // differently to successive imports.
        win::SetMessageBoxHook([this](const win::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            return answer;
        });
    }
    void TearDown() override {
        // Both hooks capture this fixture, so they have to go before it is destroyed; otherwise a
        // later dialog would write into dead vectors.
        win::SetFileDialogHookForTesting(nullptr);
        win::SetMessageBoxHook(nullptr);
        ShellTest::TearDown();
    }
    // Each call makes a further window with its own list. The result is null when no frame was
    // created, so callers assert on it before use.
    ImageWindow* Window() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        return f ? f->View() : nullptr;
    }
    QTemporaryDir dir;
    std::string path;
    std::vector<std::string> titles;
    std::vector<std::string> boxes;
    int answer = win::IDNO;
};

TEST_F(ImageListFileTest, ExportedListImportsIntoAnotherWindow) {
    ImageWindow* source = Window();
    ASSERT_NE(source, nullptr);
    ImageList& list = source->List();
    // The second path contains a comma, the character that also separates the fields of a row, so
    // the name must come through export and import unsplit.
    const char* names[3] = {"/data/run/a.fits", "/data/run, second/b.fits", "/data/run/c.fits"};
    for (uint32_t i = 0; i < 3; ++i) {
        list.SetEntry(i, names[i]);
        list.Entry(i)->Reset();
        list.Entry(i)->position = int32_t(i);
    }
    ImageListEntry& e = *list.Entry(2);
    e.shiftX = 512.0f;
    e.SetAngle(0.01);
    e.trans.order = 1;
    e.trans.SetLinear(-2.0, 0.0, 1.0, -0.01);
    e.trans.N_match = 25;
    e.stars = 31;
    // Master 1 rather than 0 shows that the index is read from the file: an import without a
    // master picks entry 0.
    list.SetMaster(1);
    list.active = true;
    list.kappa = 280;
    source->Description().Assign("Nacht 2");

    source->Send(win::WM_COMMAND, CM_BV_EXPORTLIST, 0);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Bilder-Liste exportieren (*.txt)");

    ImageWindow* target = Window();
    ASSERT_NE(target, nullptr);
    target->Send(win::WM_COMMAND, CM_BV_IMPORTLIST, 0);
    // The streamed text is evaluated only when the check fails, so boxes[0] is not touched while
    // the vector is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], "Bilder-Liste importieren (*.txt)");
    const ImageList& got = target->List();
    ASSERT_EQ(got.Count(), 3u);
    EXPECT_STREQ(got.Name(1), names[1]);
    EXPECT_EQ(got.master, 1);
    EXPECT_TRUE(got.active);
    EXPECT_EQ(got.kappa, 280);
    EXPECT_FLOAT_EQ(got.Entry(2)->shiftX, 512.0f);
    EXPECT_EQ(got.Entry(2)->trans.N_match, 25);
    EXPECT_EQ(got.Entry(2)->stars, 31);
    EXPECT_STREQ(target->Description().Text(), "Nacht 2");
    EXPECT_TRUE(target->IsModified());

    // Into a window that has entries: kept on Yes, so the rows are appended.
    answer = win::IDYES;
    // The result counts the rows read, not the list's new length: 3 rows join 3 entries and make
    // 6.
    EXPECT_EQ(target->ListCommands().ImportImageList(path.c_str()), 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Sollen die bisher ausgewählten Bilder erhalten bleiben?");
    EXPECT_EQ(got.Count(), 6u);
    // The existing master wins over the one in the file, whose row now stands at index 4.
    EXPECT_EQ(got.master, 1);
    answer = win::IDCANCEL;
    // Cancel gives -1 and leaves the list alone, distinct from the 0 returned when the question
    // about a non-text file is declined.
    EXPECT_EQ(target->ListCommands().ImportImageList(path.c_str()), -1);
    EXPECT_EQ(got.Count(), 6u);
}

// Rows may be bare names without further fields. With no master index in the file, entry 0 is
// taken and a box reports it, whatever the answer.
TEST_F(ImageListFileTest, PlainFileNamesMakeTheFirstTheMaster) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("/data/x1.fits\r\n/data/x2.fits\r\n", f);
    std::fclose(f);
    ImageWindow* target = Window();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->ListCommands().ImportImageList(path.c_str()), 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "In der importierten Liste ist kein Master spezifiziert! Das erste Bild "
                        "wurde als Master ausgewählt.");
    EXPECT_EQ(target->List().master, 0);
}

// A master with a position correction stands untransformed after the import:
// alone it simply loses the correction; with other entries Yes moves them by
// the master's correction, No leaves them.
TEST_F(ImageListFileTest, TheMastersPositionCorrectionIsClearedOrPassedOn) {
    struct Case {
        const char* rows;
        int answer;
        bool asked;
        float otherX, otherY; // the second entry's shift afterwards
    };
    // A position in the file becomes a shift of -256 times its value: 3 and 5 give -768 and -1280,
    // which No keeps. The master's 1 and 2 give -256 and -512; Yes subtracts these, leaving -768 +
    // 256 = -512 and -1280 + 512 = -768.
    const Case cases[] = {
        {"/data/m.fits, 0, 1, 2\r\n", win::IDNO, false, 0, 0},
        {"/data/m.fits, 0, 1, 2\r\n/data/b.fits, 0, 3, 5\r\n", win::IDYES, true, -512, -768},
        {"/data/m.fits, 0, 1, 2\r\n/data/b.fits, 0, 3, 5\r\n", win::IDNO, true, -768, -1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // The temporary stream closes at the end of this statement, so the rows are on disk before
        // the import opens the file.
        std::ofstream(path, std::ios::binary) << "#Master_Index=0\r\n" << c.rows;
        boxes.clear();
        answer = c.answer;
        // A new window for each case starts with an empty list, so the question about keeping
        // earlier images cannot add a box to the count.
        ImageWindow* target = Window();
        ASSERT_NE(target, nullptr);
        const ImageList& got = target->List();
        EXPECT_GE(target->ListCommands().ImportImageList(path.c_str()), 1);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes[0], "Für das Master-Bild ist eine Positionskorrektur angegeben! Diese "
                                "Korrektur muss gelöscht werden.\nSoll die Position der anderen "
                                "Bilder ebenfalls um diese Korrektur des Masters verschoben "
                                "werden?");
        }
        ASSERT_EQ(got.master, 0);
        EXPECT_TRUE(got.Entry(0)->IsUntransformed());
        // The first case has the master alone, so its two expected shifts are placeholders that
        // are not compared.
        if (got.Count() > 1) {
            EXPECT_FLOAT_EQ(got.Entry(1)->shiftX, c.otherX);
            EXPECT_FLOAT_EQ(got.Entry(1)->shiftY, c.otherY);
        }
    }
}

// A file that is not text is read only after Yes to the question.
TEST_F(ImageListFileTest, AFileThatIsNotTextIsImportedOnlyOnYes) {
    std::string bytes = "/data/x1.fits\r\n";
    // The explicit length of 8 is needed because the literal begins with a zero byte, where a
    // plain conversion would stop and append nothing.
    bytes += std::string("\0\x01\x02\xff\xfe\x03\x04\x05", 8);
    bytes += std::string(120, '\x07');
    std::ofstream(path, std::ios::binary) << bytes;
    ImageWindow* target = Window();
    ASSERT_NE(target, nullptr);
    answer = win::IDNO;
    EXPECT_EQ(target->ListCommands().ImportImageList(path.c_str()), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Bei der Datei scheint es sich nicht um eine Textdatei zu handeln! Trotzdem "
              "importieren?");
    EXPECT_EQ(target->List().Count(), 0u);
    boxes.clear();
    answer = win::IDYES;
    // Only a lower bound is checked, as the bytes after the first line may yield rows too;
    // likewise further boxes may follow the first.
    EXPECT_GE(target->ListCommands().ImportImageList(path.c_str()), 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0],
              "Bei der Datei scheint es sich nicht um eine Textdatei zu handeln! Trotzdem "
              "importieren?");
    EXPECT_STREQ(target->List().Name(0), "/data/x1.fits");
}

} // namespace
