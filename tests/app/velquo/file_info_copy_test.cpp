// "Datei-Info" of the main window on a plot file, as velquo sets its windows up:
// a diagram record chosen and "Kopieren" pressed puts the diagram on the
// clipboard in the plot's own format, which reads back as it was stored.
#include "program_windows_fixture.h"

#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/model/diagram_ptr.h"
#include "plot/model/plot_records.h"
#include "shell/client/dset_files.h"
#include "support/datafiles/dialogs/file_info_choice.h"
#include "support/file_bytes.h"
#include "support/plot/plot_fixtures.h"
#include "support/plot/undo_fixtures.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win::TestDriver;

// Adds to the program windows of the base class a folder for the plot file and a driver that
// answers modal dialogs. The file dialog hook is the one thing a test here sets outside the
// fixture's members, so TearDown has to undo it.
class FileInfoCopyTest : public ProgramWindowsTest {
protected:
    void TearDown() override {
        // The hook is set through a free function and does not end with the test; left in place,
        // it would answer a later file dialog with this test's path.
        win::SetFileDialogHookForTesting(nullptr);
        ProgramWindowsTest::TearDown();
    }
    TempFolder folder;
    TestDriver driver;
};

TEST_F(FileInfoCopyTest, TheFileInformationCopiesADiagramOfAPlotFile) {
    DiagramPtr stored(SampleDiagram(kDiagram2D));
    const RecordBytes records = Records(*stored);
    const std::string file = folder.File("messung.dgm");
    WriteWholeFile(file, records.data(), records.size());
    // Text goes on the clipboard first, so a diagram left there by an earlier test cannot satisfy
    // the format check after the dialog.
    CopyTextToClipboard(frame->GetHandle(), "leer", true);

    win::SetFileDialogHookForTesting([file](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {file};
        return std::optional<win::FileDialogResult>(result);
    });
    bool listed = false;
    // The handler is registered before the command is sent, because Send does not return until the
    // modal dialog has been closed by the click on IDCANCEL.
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<FileInfoDialog&>(w);
        win::App::Instance().PumpWaitingMessages();
        d.Choose(file);
        // The result is carried out of the handler and asserted after Send; it also stays false if
        // the dialog never opened.
        listed = infochoice::ClickRecord(d, " Diagramm", 1);
        TestDriver::Click(d, IDC_INFO_COPY);
        TestDriver::Click(d, win::IDCANCEL);
    });
    client->Send(win::WM_COMMAND, CM_FILEINFO, 0);
    ASSERT_TRUE(listed);
    ASSERT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    ASSERT_EQ(FindClipboardFormat(), int32_t(kClipDiagram));

    XtdClipbdFile clip(frame->GetHandle(), kClipDiagram);
    ASSERT_EQ(clip.OpenError(), nullptr);
    DiagramPtr pasted(NewDiagramToRead());
    ASSERT_EQ(ReadDiagram(clip, 0, *pasted, kReadAll, nullptr, false), nullptr);
    clip.Release();
    // Comparing the record bytes covers everything that was stored, not just selected fields.
    EXPECT_EQ(Records(*pasted), records);
}

} // namespace
