// Anti-blooming from the image window's menu and with its blooming-source mouse
// tool: a synthetic grey image with two saturated star runs whose columns carry
// a trail. The whole-image command corrects every column after its runs
// (constant, or fading over the decay distance, clamped to 0); a tolerance of 0
// finds nothing; the mouse tool corrects only the marked columns, from row 0 to
// the rectangle's last row, and after "yes" repeats without the dialog.
#include "image/window/anti_blooming.h"

#include "../../../shell/shell_fixture.h"
#include "../../../shell/window_menus_check.h"
#include "image_window_mouse.h"
#include "core/arrays/arry.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/geometry/image_rect.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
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

class AntiBloomingTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ImageWindowHookTable() = ImageWindowHooks{};
        ShellTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    BitmapView* OpenWindow() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        if (!f || !f->View()) return nullptr;
        f->View()->SetLocalImage(BloomedImage());
        f->View()->Widget()->grab();
        Settle();
        return f->View();
    }
    bool Choose(BitmapView& view, int id) {
        view.Widget()->setFocus();
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }
    // The settings typed into the dialog, then Enter.
    void TypeSettings(int32_t strength, int32_t decay, int32_t tolerance) {
        driver.OnNextModal([=](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "AntiBlooming-Korrektur:");
            TestDriver::TypeText(w, 1221, std::to_string(strength));
            TestDriver::TypeText(w, 1222, std::to_string(decay));
            TestDriver::TypeText(w, 1223, std::to_string(tolerance));
            TestDriver::PressKey(w, Qt::Key_Return);
        });
    }
    // A drag over the image at 100 % from one array pixel to another.
    static void Drag(BitmapView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        imagetest::Drag(view, kH, x0, y0, x1, y1);
    }
    static int32_t Red(BitmapView& view, int32_t x, int32_t y) {
        return PixelAt(view.LocalImage(), x, y)->r;
    }
    static int32_t Blue(BitmapView& view, int32_t x, int32_t y) {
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
        BitmapView* view = OpenWindow();
        ASSERT_NE(view, nullptr);
        TypeSettings(c.strength, c.decay, c.tolerance);
        driver.ClearBoxes();
        driver.AnswerNextBox(win::IDNO); // no local corrections afterwards
        ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMING));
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
    BitmapView* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    TypeSettings(5, 1500, 0);
    ASSERT_TRUE(Choose(*view, CM_BV_ANTIBLOOMING));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Keine ausreichend hellen Pixel gefunden!");
    EXPECT_EQ(Red(*view, kStarA, 8), kBack);
}

TEST_F(AntiBloomingTest, TheMouseToolCorrectsTheMarkedColumnsAndRepeats) {
    BitmapView* view = OpenWindow();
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

} // namespace
