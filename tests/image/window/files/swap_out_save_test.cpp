// "Speichern" (Ctrl+S) of a picture with "&auslagern und aus Datei wieder laden":
// the window goes on with the written file as its one list entry; what is in
// the pixels now (the settings and masters of a processed picture) leaves the
// window, the sections follow the origin of a cut picture and the description
// records where the picture came from.
#include "image_window_fixture.h"

#include "core/arrays/arry.h"
#include "datafiles/dialogs/recent_files.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/geometry/image_rect.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/files/save_choice.h"
#include "image/window/image_window_codes.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kBoxPictureSwapOutSave = 18973;
constexpr int kBoxSwapOut = 18980;
constexpr const char* kSwapText = "\r\n\r\n - ausgelagert aus:\r\n\r\n";

class SwapOutSaveTest : public ImageWindowTest {
protected:
    void SetUp() override {
        RememberedSaveChoice() = SaveChoice{};
        ImageWindowTest::SetUp();
        MakeFolder("swapout");
    }
    void TearDown() override {
        RememberedSaveChoice() = SaveChoice{};
        win::SetFileDialogHookForTesting({});
        ImageWindowTest::TearDown();
    }
    // A picture of 6 × 4 with a master dark in use, its own saturation and the
    // first section (x 2..4, y 1..2) active.
    void ShowPictureWithDark() {
        Arry picture, dark;
        MakePixelArray(picture, 6, 4);
        MakePixelArray(dark, 6, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                *PixelAt(picture, x, y) = MakeRGB16(40000, 20000, 10000);
                *PixelAt(dark, x, y) = MakeRGB16(100, 100, 100);
            }
        view->SetLocalImage(picture);
        view->Master(kMasterDark)->image.Copy(dark, 0);
        view->Settings().procFlags |= kProcDarkSubtraction;
        view->Settings().saturation = 40;
        *view->SectionOps().GetSection(0) = ImageRect{AxisRange{2, 3, 1}, AxisRange{1, 2, 1}};
        view->SectionOps().SetActive(view->SectionOps().GetSection(0));
        view->Description().Assign("Mond");
        Settle();
    }
    // "Speichern" with "Grafik" and the swap-out box as given, the file dialog
    // answered with `path`.
    bool SaveAsPicture(const std::string& path, bool swapOut) {
        ChooseFile(path);
        driver.OnNextModal([swapOut](win::Window& dialog) {
            win::TestDriver::Click(dialog, kBoxPictureSwapOutSave);
            if (swapOut) win::TestDriver::Click(dialog, kBoxSwapOut);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        view->AsWindow().Widget()->setFocus();
        const bool chosen = Choose(CM_BV_SAVE);
        win::SetFileDialogHookForTesting({});
        return chosen;
    }

    win::TestDriver driver;
};

TEST_F(SwapOutSaveTest, TheWindowGoesOnWithTheWrittenFile) {
    ShowPictureWithDark();
    const std::string path = (folder / "ausgelagert.fits").string();
    ASSERT_TRUE(SaveAsPicture(path, true));
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    ASSERT_TRUE(std::filesystem::exists(path));
    // The written file is the list's one entry, shown as its master.
    ImageList& list = view->List();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(std::string(list.Name(0)), path);
    EXPECT_TRUE(list.active);
    ASSERT_TRUE(view->HasLoadedImage());
    EXPECT_EQ(view->LoadedImage().DimSize(0), 6);
    EXPECT_EQ(view->LoadedImage().DimSize(1), 4);
    // The picture holds the dark's subtraction and the settings: they go.
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_FALSE(view->Settings().procFlags & kProcDarkSubtraction);
    EXPECT_EQ(view->Settings().saturation, 0);
    // The whole picture was written: the section stays where it was.
    EXPECT_EQ(view->SectionOps().GetSection(0)->x.start, 2u);
    EXPECT_EQ(view->SectionOps().GetSection(0)->y.start, 1u);
    // The description names the file and then where it came from.
    const std::string description = view->Description().Text() ? view->Description().Text() : "";
    EXPECT_EQ(description.rfind("ausgelagert.fits", 0), 0u) << description;
    const size_t at = description.find(kSwapText);
    ASSERT_NE(at, std::string::npos) << description;
    EXPECT_EQ(description.compare(at + std::string(kSwapText).size(), 4, "Mond"), 0) << description;
    // The file heads the image windows' recent files.
    std::string first;
    ASSERT_TRUE(KindFileMenu(image->KindIndex()).GetItemText(0, first));
    EXPECT_NE(first.find("ausgelagert.fits"), std::string::npos) << first;
}

TEST_F(SwapOutSaveTest, WithoutTheBoxTheWindowKeepsItsPicture) {
    ShowPictureWithDark();
    const std::string path = (folder / "kopie.fits").string();
    ASSERT_TRUE(SaveAsPicture(path, false));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(view->List().Count(), 0u);
    EXPECT_FALSE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_EQ(view->Settings().saturation, 40);
    EXPECT_EQ(view->SectionOps().GetSection(0)->x.start, 2u);
    EXPECT_STREQ(view->Description().Text(), "Mond");
}

} // namespace
