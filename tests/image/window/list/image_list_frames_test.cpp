// Files of frames added to the image window's list: "Weitere Bilder auswählen"
// with a FITS file of three image units and a plain FITS image gives one entry
// per frame (frame index, position after the slot) and one for the plain file;
// the first entry's image comes on display.
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One header: 80-character cards, END, padded to 2880 bytes.
void Header(std::string& out, const std::vector<std::string>& cards) {
    std::string block;
    for (std::string c : cards) {
        c.resize(80, ' ');
        block += c;
    }
    std::string end = "END";
    end.resize(80, ' ');
    block += end;
    block.resize((block.size() + 2879) / 2880 * 2880, ' ');
    out += block;
}

// A FITS file of `units` 16-bit 8 × 6 image units, unit k filled with 100 × (k + 1).
void WriteFramesFits(const std::string& path, int units) {
    std::string out;
    for (int k = 0; k < units; ++k) {
        Header(out, {k == 0 ? "SIMPLE  =                    T" : "XTENSION= 'IMAGE   '",
                     "BITPIX  =                   16", "NAXIS   =                    2",
                     "NAXIS1  =                    8", "NAXIS2  =                    6",
                     k == 0 ? "EXTEND  =                    T" : "PCOUNT  =                    0",
                     k == 0 ? "COMMENT frames" : "GCOUNT  =                    1"});
        std::string data;
        for (int i = 0; i < 8 * 6; ++i) {
            const int v = 100 * (k + 1);
            data += char(v >> 8);
            data += char(v & 0xFF);
        }
        data.resize(2880, '\0');
        out += data;
    }
    std::ofstream(path, std::ios::binary) << out;
}

class ImageListFramesTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_listframes_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting(nullptr);
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    fs::path folder;
    win::TestDriver driver;
};

TEST_F(ImageListFramesTest, AFileOfFramesGivesOneEntryPerFrame) {
    const std::string frames = (folder / "frames.fits").string();
    const std::string single = (folder / "single.fits").string();
    WriteFramesFits(frames, 3);
    WriteFramesFits(single, 1);
    BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_TRUE(f && f->View());
    ImageWindow& view = *f->View();
    Arry shown; // the command needs an image on display
    MakePixelArray(shown, 8, 6);
    view.SetLocalImage(shown);
    view.AsWindow().Widget()->grab();
    QApplication::processEvents();
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {frames, single};
        return std::optional<win::FileDialogResult>(result);
    });
    view.AsWindow().Widget()->setFocus();
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_ADDIMAGES));
    QApplication::processEvents();
    EXPECT_EQ(CountImageFileFrames(frames.c_str(), 1), -3);
    ImageList& list = view.List();
    ASSERT_EQ(list.Count(), 4u);
    const uint32_t frameIndex[] = {0, 1, 2, 0};
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(list.Name(s), s < 3 ? frames : single);
        EXPECT_EQ(list.Entry(s)->frame, frameIndex[s]);
        EXPECT_EQ(list.Entry(s)->position, int32_t(s));
        EXPECT_EQ(list.Entry(s)->scaling, 1.0f); // the neutral entry
    }
    EXPECT_TRUE(list.active);
}

} // namespace
