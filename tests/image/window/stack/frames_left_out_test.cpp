// Frames of the list a stack cannot take, named: reopening the window's *.dim
// names the frames whose files are gone, in one box (a list whose files are
// all there opens without a word); frames chosen with "Weitere Bilder
// auswählen..." after the alignment are named in the stack's description as
// not added because they are not aligned.
#include "stack_command_fixture.h"

#include "image/window/files/window_file_commands.h"

namespace {

using namespace stacktest;

// The next file dialog chooses `names`.
void ChooseFiles(std::vector<std::string> names) {
    win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = names;
        win::SetFileDialogHookForTesting({});
        return std::optional<win::FileDialogResult>(result);
    });
}

TEST_F(StackCommandTest, ReopeningAListNamesTheFramesThatAreMissing) {
    ImageWindow* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    const std::string dim = (folder / "liste.dim").string();
    ChooseFiles({dim});
    // The description as it stands.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    view->Send(win::WM_COMMAND, CM_BV_SAVEDIMAS, 0);
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(dim));

    const auto reopen = [&] {
        driver.ClearBoxes();
        BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(frame && frame->View());
        ChooseFiles({dim});
        frame->View()->Send(win::WM_COMMAND, CM_BV_OPENDIM, 0);
        QApplication::processEvents();
        ASSERT_EQ(frame->View()->List().Count(), uint32_t(kFrames));
    };
    reopen();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;

    fs::remove(paths[2]);
    fs::remove(paths[7]);
    reopen();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    const std::string text = driver.Boxes()[0].text;
    EXPECT_EQ(driver.Boxes()[0].caption, "Bilderliste:");
    EXPECT_EQ(text.rfind("2 von 20 Bildern der Bilderliste sind nicht vorhanden:", 0), 0u) << text;
    EXPECT_NE(text.find("\n" + paths[2]), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + paths[7]), std::string::npos) << text;
    EXPECT_EQ(text.find(paths[3]), std::string::npos) << text;
}

TEST_F(StackCommandTest, DISABLED_FramesChosenAfterTheAlignmentAreNamedAsNotAligned) {
    ImageWindow* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    view->List().active = true;
    // Two more frames, copies of the first two under new names.
    const std::string extra[2] = {(folder / "spaet1.fits").string(),
                                  (folder / "spaet2.fits").string()};
    fs::copy_file(paths[0], extra[0]);
    fs::copy_file(paths[1], extra[1]);
    ChooseFiles({extra[0], extra[1]});
    view->Send(win::WM_COMMAND, CM_BV_ADDIMAGES, 0);
    QApplication::processEvents();
    ASSERT_EQ(view->List().Count(), uint32_t(kFrames + 2));
    for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)}) {
        SCOPED_TRACE(options);
        view->List().stackOptions = options;
        ImageWindow* before = ResultWindow(view);
        Stack(view, ReturnKey,
              options ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                      : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        view->Frame()->EnableWindow(true);
        ImageWindow* result = ResultWindow(before ? before : view);
        ASSERT_NE(result, nullptr);
        ASSERT_NE(result, view);
        const std::string text = result->Description().Text();
        EXPECT_NE(text.find(" : Stack(20)"), std::string::npos) << text;
        for (const std::string& e : extra)
            EXPECT_NE(text.find("\r\nNicht addiert (nicht ausgerichtet): " + e), std::string::npos)
                << text;
        EXPECT_EQ(text.find("(nicht ausgerichtet): " + paths[3]), std::string::npos) << text;
    }
}

} // namespace
