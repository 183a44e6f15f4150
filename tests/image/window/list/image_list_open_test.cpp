// Filling the image list from the file selection: a video whose index marks only
// some frames as key frames asks which frames to take ("Video-Stream öffnen:"),
// and Strg+O with several files replaces the list, showing the first.
#include "image/window/list/video_frames_dialog.h"

#include "support/shell/shell_fixture.h"
#include "support/image/io/small_avi.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "image/window/masters/master_commands.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An uncompressed 8 x 6 video of `frames` frames whose index marks `keys`;
// frame f is 20 (f + 1) everywhere.
void WriteAvi(const std::string& path, int frames, const std::vector<int>& keys) {
    smallavi::Write(path, 8, 6, false, frames, keys,
                    [](int32_t f, int32_t, int32_t, int32_t) { return uint8_t(20 * (f + 1)); });
}

class ImageListOpenTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    ImageWindow* OpenWindow() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return f ? f->View() : nullptr;
    }
    static void Choose(const std::vector<std::string>& names) {
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            return std::optional<win::FileDialogResult>(result);
        });
    }

    QTemporaryDir dir_;
    win::TestDriver driver_;
};

TEST_F(ImageListOpenTest, AVideoWithKeyFramesAsksWhichFramesToTake) {
    const std::string video = Path("clip.avi");
    WriteAvi(video, 5, {0, 2, 4});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    struct Case {
        int box;
        std::vector<uint32_t> frames;
    };
    // All frames; the key frames; the key frames without the first.
    const Case cases[] = {{18771, {0, 1, 2, 3, 4}}, {18772, {0, 2, 4}}, {18773, {2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        view->List().Clear();
        std::string caption;
        bool thirdEnabled = false;
        driver_.OnNextModal([&](win::Window& w) {
            caption = w.GetWindowText();
            thirdEnabled = static_cast<win::Dialog&>(w).GetDlgItem(18773)->IsWindowEnabled();
            win::TestDriver::Click(w, c.box);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        Choose({video});
        view->Send(win::WM_COMMAND, CM_BV_ADDIMAGES, 0);
        EXPECT_EQ(caption, "Video-Stream öffnen:");
        EXPECT_TRUE(thirdEnabled);
        const ImageList& list = view->List();
        ASSERT_EQ(list.Count(), c.frames.size());
        for (uint32_t s = 0; s < list.Count(); ++s)
            EXPECT_EQ(list.Entry(s)->frame, c.frames[s]) << s;
    }
    // Cancelled: all frames, as before the question existed.
    view->List().Clear();
    driver_.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    Choose({video});
    view->Send(win::WM_COMMAND, CM_BV_ADDIMAGES, 0);
    EXPECT_EQ(view->List().Count(), 5u);
}

TEST_F(ImageListOpenTest, CtrlOWithSeveralFilesReplacesTheList) {
    Arry image;
    MakePixelArray(image, 8, 6);
    std::vector<std::string> names;
    for (const char* n : {"a.fits", "b.fits", "c.fits"}) {
        names.push_back(Path(n));
        ASSERT_EQ(WriteFitsImage(names.back(), image, false, 0, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    Choose(names);
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_O, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    const ImageList& list = view->List();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.master, 0);
    EXPECT_TRUE(list.active);
    EXPECT_EQ(std::string(list.Name(2)), names[2]);
    EXPECT_NE(view->GetSourceArray(), nullptr);
}

} // namespace

namespace {

// A master dark from two chosen videos: the video question comes once for the
// whole job, and "Nur Key-Frames, &ersten Frame weglassen" takes the key frames
// 2 and 4 of each video, so the dark stands for four frames.
TEST_F(ImageListOpenTest, AMasterFromVideosAsksOnceAndTakesTheChosenFrames) {
    const std::string a = Path("a.avi"), b = Path("b.avi");
    WriteAvi(a, 5, {0, 2, 4});
    WriteAvi(b, 5, {0, 2, 4});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    Arry light;
    MakePixelArray(light, 8, 6);
    view->SetLocalImage(light);
    Choose({a, b});
    std::string caption;
    driver_.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::Click(w, 18773);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver_.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    win::SetFileDialogHookForTesting({});
    EXPECT_EQ(caption, "Video-Stream öffnen:");
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.weight, 4);
    // Frame f of the videos is 20 (f + 1) everywhere: frames 2 and 4 average 80.
    ImageFileIter reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Load(a.c_str(), 2, true, 1));
    const uint16_t sixty = PixelAt(*reader.GetArray(), 0, 0)->g;
    ASSERT_TRUE(reader.Load(a.c_str(), 4, true, 1));
    const uint16_t hundred = PixelAt(*reader.GetArray(), 0, 0)->g;
    EXPECT_NEAR(PixelAt(dark.image, 3, 2)->g, (sixty + hundred) / 2.0, 1.0);
}

} // namespace
