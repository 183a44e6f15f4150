// The image window's options from the "Datei" menu: the JPEG quality and the
// FITS options are asked, kept in the section "BmpView" and read by the next
// image window, whose FITS reads then turn over files not marked top-down; the
// RAW size compatibility is a check mark that two choices bring back.
#include "image_window_fixture.h"
#include "support/shell/window_menus_check.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/window/files/image_file_open.h"
#include "image/window/window_settings.h"
#include "image/window/process/raw_size_command.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/file_operations.h"
#include "image/window/image_window_codes.h"

#include <QAction>
#include <QTest>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WindowSettingsTest : public ImageWindowTest {
protected:
    void TearDown() override {
        // The next tests start from the defaults again.
        ProgramImageOptions() = ImageProgramOptions{};
        view->SetJpegQuality(85);
        SaveImageWindowSettings(*view, -1);
        ImageWindowTest::TearDown();
    }
    bool Choose(int id) {
        if (!menucheck::Choose(*frame, id)) return false;
        Settle();
        return true;
    }
    ImageWindow& SecondWindow() {
        BitmapFrame* other = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        EXPECT_NE(other, nullptr);
        Settle();
        return *other->View();
    }

    win::TestDriver driver;
};

TEST_F(WindowSettingsTest, TheJpegQualityIsAskedKeptAndReadByTheNextWindow) {
    bool asked = false;
    driver.OnNextModal([&](win::Window& dialog) {
        asked = true;
        EXPECT_EQ(dialog.GetWindowText(), "JPEG-Qualität");
        win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, "60");
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_JPEGQUALITY));
    ASSERT_TRUE(asked);
    EXPECT_EQ(view->JpegQuality(), 60);
    EXPECT_EQ(SecondWindow().JpegQuality(), 60);
}

TEST_F(WindowSettingsTest, FitsOptionsTurnOverTheRowsOfTheNextWindowsFiles) {
    // A FITS of three rows 1000, 2000, 3000 (bottom first), not marked top-down.
    const fs::path folder =
        fs::temp_directory_path() / ("velquo_winset_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "zeilen.fits").string();
    Arry rows;
    MakePixelArray(rows, 4, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const auto v = uint16_t(1000 * (y + 1));
            *PixelAt(rows, x, y) = MakeRGB16(v, v, v);
        }
    ASSERT_EQ(WriteFitsImage(path, rows, false, 0x0001, nullptr, FitsWriteOptions{}), nullptr);

    driver.OnNextModal([&](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "FITS Einstellungen:");
        win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, "3");
        // The option box "Vertikal spiegeln".
        win::TestDriver::Click(dialog, IDC_INPUT_OPTION);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_FITSOPTIONS));
    EXPECT_EQ(ProgramImageOptions().fitsCompression, 3);
    EXPECT_TRUE(ProgramImageOptions().fitsFlip);
    EXPECT_EQ(ProgramFitsWriteOptions().compression, 3);

    // This window keeps its reading; a new one reads the options and turns the rows.
    ASSERT_TRUE(OpenImageFileIntoView(*view, path.c_str()));
    EXPECT_EQ(PixelAt(view->LoadedImage(), 0, 0)->r, 1000);
    ProgramImageOptions() = ImageProgramOptions{}; // read again from the settings
    ImageWindow& next = SecondWindow();
    EXPECT_TRUE(ProgramImageOptions().fitsFlip);
    ASSERT_TRUE(OpenImageFileIntoView(next, path.c_str()));
    EXPECT_EQ(PixelAt(next.LoadedImage(), 0, 0)->r, 3000);
    fs::remove_all(folder);
}

TEST_F(WindowSettingsTest, TheRawSizeCompatibilityIsACheckMark) {
    const bool before = ProgramImageOptions().oddCompatibility;
    ASSERT_TRUE(Choose(CM_BV_RAWSIZECOMPAT));
    EXPECT_NE(ProgramImageOptions().oddCompatibility, before);
    QAction* item = menucheck::FindBarItem(*frame, CM_BV_RAWSIZECOMPAT);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isChecked(), !before);
    // Without a camera RAW on display the window takes it without a question.
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(view->ListOddCompatibility(), !before);
    ASSERT_TRUE(Choose(CM_BV_RAWSIZECOMPAT));
    EXPECT_EQ(ProgramImageOptions().oddCompatibility, before);
    EXPECT_EQ(view->ListOddCompatibility(), before);
}

} // namespace

namespace {

// "Beschreibung bearbeiten": the dialog starts with the default description of a
// window without one; OK without a change keeps the description empty, a typed
// text becomes the description and the caption.
TEST_F(WindowSettingsTest, TheDescriptionIsEditedInTheCommentDialog) {
    Arry picture;
    MakePixelArray(picture, 12, 8);
    view->SetLocalImage(picture);
    Settle();
    std::string shown;
    driver.OnNextModal([&](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText().rfind("Beschreibung von ", 0), 0u);
        shown = static_cast<win::Dialog&>(dialog).GetDlgItemText(15438);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    ASSERT_TRUE(Choose(18244));
    std::string standard;
    view->FileOps().BuildDefaultDescription(standard);
    EXPECT_EQ(shown, standard);
    EXPECT_TRUE(view->Description().IsEmpty());

    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::TypeText(dialog, 15438, "Mond über dem See");
        win::TestDriver::Click(dialog, win::IDOK);
    });
    ASSERT_TRUE(Choose(18244));
    EXPECT_STREQ(view->Description().Text(), "Mond über dem See");
    EXPECT_TRUE(view->IsModified());
    EXPECT_NE(image->GetWindowText().find("Mond"), std::string::npos) << image->GetWindowText();
}

} // namespace
