// Anti-blooming from the image window's menu and with its blooming-source mouse
// tool: a synthetic grey image with two saturated star runs whose columns carry
// a trail. The whole-image command corrects every column after its runs
// (constant, or fading over the decay distance, clamped to 0); a tolerance of 0
// finds nothing; the mouse tool corrects only the marked columns, from row 0 to
// the rectangle's last row, and after "yes" repeats without the dialog.
#include "image/window/masters/anti_blooming.h"
#include "image/calib/settings/image_settings.h"

#include "image_window_fixture.h"
#include "image_window_mouse.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/geometry/image_rect.h"
#include "image/io/fits_file.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using win::TestDriver;

constexpr int32_t kW = 40, kH = 30;
constexpr int32_t kStarA = 10, kStarB = 30; // columns of the two saturated runs
constexpr uint16_t kBack = 1000, kSaturated = 60000;

// Grey background; rows 5 to 7 saturated in both star columns; one dark pixel
// in the trail of star A.
Arry BloomedImage() {
    Arry a;
    MakePixelArray(a, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint16_t v = kBack;
            if ((x == kStarA || x == kStarB) && y >= 5 && y <= 7) v = kSaturated;
            if (x == kStarA && y == 20) v = 10;
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

// Each case opens its own window with the bloomed image.
class AntiBloomingTest : public ImageWindowClientTest {
protected:
    ImageWindow* OpenWindow() { return OpenWindowWith(BloomedImage()); }
    // The settings typed into the dialog, the master-flat box set by a click
    // when it is not as asked (it is disabled for a rectangle), then Enter.
    void TypeSettings(int32_t strength, int32_t decay, int32_t tolerance, bool flat = false) {
        driver.OnNextModal([=](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "AntiBlooming-Korrektur:");
            TestDriver::TypeText(w, 1221, std::to_string(strength));
            TestDriver::TypeText(w, 1222, std::to_string(decay));
            TestDriver::TypeText(w, 1223, std::to_string(tolerance));
            auto& d = static_cast<win::Dialog&>(w);
            if (d.GetDlgItem(kFlatBox)->IsWindowEnabled() &&
                (d.IsDlgButtonChecked(kFlatBox) != 0) != flat)
                TestDriver::Click(w, kFlatBox);
            TestDriver::PressKey(w, Qt::Key_Return);
        });
    }
    static constexpr int kFlatBox = 1234; // "&Master-Flat invertiert anwenden ..."
    // A drag over the image at 100 % from one array pixel to another.
    static void Drag(ImageWindow& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        imagetest::Drag(view, kH, x0, y0, x1, y1);
    }
    static int32_t Red(ImageWindow& view, int32_t x, int32_t y) {
        return PixelAt(view.LocalImage(), x, y)->r;
    }
    static int32_t Blue(ImageWindow& view, int32_t x, int32_t y) {
        return PixelAt(view.LocalImage(), x, y)->b;
    }

    TestDriver driver;
};

struct Case {
    int32_t strength, decay, tolerance;
    std::vector<int32_t> after; // star A's column from row 8 on
    int32_t dark;               // the dark pixel at row 20 afterwards
};

TEST_F(AntiBloomingTest, TheMenuCommandCorrectsEveryColumnAfterItsSaturatedRuns) {
    const Case cases[] = {
        {-20, 0, 15, {980, 980, 980, 980, 980}, 0},       // constant, clamped at 0
        {100, 4, 15, {1075, 1050, 1025, 1000, 1000}, 10}, // fading, then disarmed
    };
    for (const Case& c : cases) {
        ImageWindow* view = OpenWindow();
        ASSERT_NE(view, nullptr);
        TypeSettings(c.strength, c.decay, c.tolerance);
        driver.ClearBoxes();
        driver.AnswerNextBox(win::IDNO); // no local corrections afterwards
        // The corrected image keeps the window's description.
        view->Description().Assign("Sternfeld\r\nmit Blooming");
        ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMING));
        EXPECT_EQ(std::string(view->Description().Text()), "Sternfeld\r\nmit Blooming");
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text.rfind("Noch lokale AntiBlooming-Korrekturen", 0), 0u);
        EXPECT_EQ(view->MouseTool(), -1);
        for (int32_t y = 0; y < 8; ++y)
            EXPECT_EQ(Red(*view, kStarA, y), y >= 5 ? kSaturated : kBack) << y;
        for (size_t k = 0; k < c.after.size(); ++k) {
            EXPECT_EQ(Red(*view, kStarA, 8 + int32_t(k)), c.after[k]) << c.strength << " " << k;
            EXPECT_EQ(Blue(*view, kStarB, 8 + int32_t(k)), c.after[k]) << c.strength << " " << k;
        }
        EXPECT_EQ(Red(*view, kStarA, 20), c.dark);
        EXPECT_EQ(Red(*view, kStarA + 1, 10), kBack); // other columns untouched
    }
}

TEST_F(AntiBloomingTest, ToleranceZeroFindsNoSaturatedPixels) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    TypeSettings(5, 1500, 0);
    ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMING));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Keine ausreichend hellen Pixel gefunden!");
    EXPECT_EQ(Red(*view, kStarA, 8), kBack);
}

TEST_F(AntiBloomingTest, TheMouseToolCorrectsTheMarkedColumnsAndRepeats) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMINGSINGLE));
    EXPECT_EQ(view->MouseTool(), kToolBloomingSource);
    TypeSettings(-20, 0, 15);
    driver.AnswerNextBox(win::IDYES); // further corrections with these settings
    Drag(*view, kStarA - 2, 3, kStarA + 2, 11);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Weitere AntiBlooming-Korrekturen", 0), 0u);
    EXPECT_EQ(view->MouseTool(), kToolBloomingRepeat);
    EXPECT_EQ(Red(*view, kStarA, 8), 980);
    EXPECT_EQ(Red(*view, kStarA, 10), 980);
    EXPECT_EQ(Red(*view, kStarA, 16), kBack); // beyond the rectangle's last row
    EXPECT_EQ(Red(*view, kStarB, 8), kBack);  // outside the rectangle

    // The repeat takes the next rectangle without asking.
    Drag(*view, kStarB - 2, 3, kStarB + 2, 11);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Red(*view, kStarB, 8), 980);
    EXPECT_EQ(Red(*view, kStarA, 8), 980); // corrected once only
    EXPECT_EQ(view->MouseTool(), kToolBloomingRepeat);
}

// With "&Master-Flat invertiert anwenden" and no master flat, the user picks a
// master-flat file. A flat half as bright in star A's column lifts its test
// values so that only star B's run stays saturated; the flat becomes the
// window's master with its calibration use off, and "no" to further
// corrections offers to remove it again. Cancelling the choice ends the command.
TEST_F(AntiBloomingTest, WithoutAMasterFlatTheUserPicksOneFromAFile) {
    MakeFolder("antibloom");
    const std::string flatPath = (folder / "flat.fits").string();
    const std::string smallPath = (folder / "small.fits").string();
    Arry flat, small;
    MakePixelArray(flat, kW, kH);
    MakePixelArray(small, kW / 2, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // Star B's column darker in the flat: its 60000 tests as 60000 x 5.9
            // (over the level of 59100), star A's as 60000 x 0.98 (below it).
            const uint16_t v = x == kStarB ? 5000 : 30000;
            *PixelAt(flat, x, y) = MakeRGB16(v, v, v);
            if (x < kW / 2) *PixelAt(small, x, y) = MakeRGB16(v, v, v);
        }
    ASSERT_EQ(WriteFitsImage(flatPath, flat, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ASSERT_EQ(WriteFitsImage(smallPath, small, false, 0, nullptr, FitsWriteOptions{}), nullptr);

    struct Step {
        const char* name;
        std::string answer; // empty: the choice is cancelled
        bool corrected;
        bool flatKept;
    };
    const Step steps[] = {
        {"cancelled", "", false, false},
        {"too small while the flat correction is off", smallPath, true, false},
        {"fitting", flatPath, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ImageWindow* view = OpenWindow();
        ASSERT_NE(view, nullptr);
        std::string title;
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& r) {
            title = r.title;
            win::FileDialogResult result;
            result.accepted = !step.answer.empty();
            if (result.accepted) result.names = {step.answer};
            return std::optional<win::FileDialogResult>(result);
        });
        TypeSettings(-20, 0, 15, true);
        driver.ClearBoxes();
        if (step.corrected) driver.AnswerNextBox(win::IDNO); // no local corrections
        if (step.flatKept) driver.AnswerNextBox(win::IDNO);  // keep the loaded flat
        ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMING));
        win::SetFileDialogHookForTesting({});
        EXPECT_EQ(title, "Master-Flat auswählen");
        const MasterFrame& master = *view->Master(kMasterFlat);
        EXPECT_EQ(!master.IsEmpty(), step.flatKept);
        if (!step.corrected) {
            EXPECT_TRUE(driver.Boxes().empty());
            EXPECT_EQ(Blue(*view, kStarB, 8), kBack);
            continue;
        }
        // Without a fitting flat both runs count; with it only star B's.
        EXPECT_EQ(Blue(*view, kStarB, 8), 980);
        EXPECT_EQ(Red(*view, kStarA, 8), step.flatKept ? kBack : 980);
        if (step.flatKept) {
            EXPECT_EQ(std::string(master.path.Text()), flatPath);
            EXPECT_EQ(view->Settings().procFlags & kProcFlatField, 0);
            ASSERT_EQ(driver.Boxes().size(), 2u);
            EXPECT_EQ(driver.Boxes()[1].text, "Geladenes Master-Flat wieder löschen?");
        } else {
            EXPECT_EQ(driver.Boxes().size(), 1u);
        }
    }
    // Yes to the removal question clears the loaded flat.
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {flatPath};
        return std::optional<win::FileDialogResult>(result);
    });
    TypeSettings(-20, 0, 15, true);
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMING));
    win::SetFileDialogHookForTesting({});
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());
    EXPECT_EQ(Blue(*view, kStarB, 8), 980);
}

} // namespace
