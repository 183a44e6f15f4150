// The "(De)bayer" entries of the image window's menu on a mosaic whose colour
// sites carry known levels: the interpolation gives every pixel the three
// levels, the reduction averages the blocks (and drops the brightest value of a
// colour when asked), and the description names the step.
#include "image/window/image_debayer.h"

#include "../../../shell/shell_fixture.h"
#include "../../../shell/window_menus_check.h"
#include "core/arrays/arry.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

// A w × h mosaic of matrix code 2 ("RG/GB" at the bottom row's phase): red sites
// r, green g, blue b (each sample in all three words, as a grey mosaic reads).
Arry Mosaic(int32_t w, int32_t h, uint16_t r, uint16_t g, uint16_t b) {
    const BayerPhase phase = BayerPhase::FromCode(2);
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c = phase.ColourAt(x, y);
            const uint16_t v = c == kBayerRed ? r : c == kBayerGreen ? g : b;
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

class ImageDebayerTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        image = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(image, nullptr);
        client->ActivateWindow(image);
        Settle();
        view = image->View();
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ImageWindowHookTable() = ImageWindowHooks{};
        ShellTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    void ShowMosaic(const Arry& mosaic) {
        view->SetLocalImage(mosaic);
        view->Description().Assign("Roh");
        view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                           kFormatBayer | (2 << kFormatMatrixShift));
        Settle();
    }
    bool Choose(int id) {
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }

    BitmapFrame* image = nullptr;
    BitmapView* view = nullptr;
    win::TestDriver driver;
};

// Each interpolation of a mosaic with constant levels per colour gives every
// pixel those levels, in this window (No) with the Bayer bit cleared.
TEST_F(ImageDebayerTest, InterpolationsRestoreConstantColours) {
    for (int id :
         {CM_BV_DEBAYER_BILINEAR, CM_BV_DEBAYER_VNG, CM_BV_DEBAYER_PPG, CM_BV_DEBAYER_AHD}) {
        ShowMosaic(Mosaic(16, 12, 1000, 2000, 3000));
        driver.AnswerNextBox(win::IDNO);
        ASSERT_TRUE(Choose(id)) << id;
        ASSERT_EQ(driver.Boxes().back().text, "Dekodiertes Bild in einem neuen Fenster anzeigen?");
        const Arry& out = *view->GetSourceArray();
        ASSERT_EQ(out.DimSize(0), 16) << id;
        for (const auto& xy : {std::pair{0, 0}, std::pair{7, 5}, std::pair{15, 11}}) {
            const dRGB16* p = PixelAt(out, xy.first, xy.second);
            EXPECT_EQ(p->r, 1000) << id;
            EXPECT_EQ(p->g, 2000) << id;
            EXPECT_EQ(p->b, 3000) << id;
        }
        EXPECT_FALSE(view->Settings().format & kFormatBayer) << id;
        const std::string text = view->Description().Text();
        EXPECT_EQ(text.rfind("Roh\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("Debayer, Matrix "), std::string::npos) << text;
    }
}

// "Verkleinert" by 2 on a 5 × 5 mosaic: a 2 × 2 image of the block means; with
// one brightest value dropped per colour a hot green sample is gone.
TEST_F(ImageDebayerTest, ReductionAveragesBlocksAndDropsTheBrightest) {
    Arry mosaic = Mosaic(5, 5, 1000, 2000, 3000);
    const BayerPhase phase = BayerPhase::FromCode(2);
    // One green sample of the first block 2400: the block's green mean 2200.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            if (phase.ColourAt(x, y) == kBayerGreen) {
                *PixelAt(mosaic, x, y) = MakeRGB16(2400, 2400, 2400);
                y = 2;
                break;
            }
    struct Case {
        const char* brightest;
        uint16_t green;
    } cases[] = {{"0", 2200}, {"1", 2000}};
    for (const Case& c : cases) {
        ShowMosaic(mosaic);
        driver.OnNextModal([](win::Window& w) {
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
            // This window (the box starts checked and keeps its last state).
            if (dynamic_cast<win::Dialog&>(w).IsDlgButtonChecked(IDC_INPUT_OPTION))
                win::TestDriver::Click(w, IDC_INPUT_OPTION);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        driver.OnNextModal([&c](win::Window& w) {
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT, c.brightest);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(CM_BV_DEBAYER_REDUCED));
        const Arry& out = *view->GetSourceArray();
        ASSERT_EQ(out.DimSize(0), 2);
        ASSERT_EQ(out.DimSize(1), 2);
        EXPECT_EQ(PixelAt(out, 0, 0)->g, c.green) << c.brightest;
        EXPECT_EQ(PixelAt(out, 1, 1)->g, 2000);
        EXPECT_EQ(PixelAt(out, 1, 0)->r, 1000);
        EXPECT_EQ(PixelAt(out, 0, 1)->b, 3000);
        const std::string text = view->Description().Text();
        EXPECT_NE(text.find("[2x2]-Debayer"), std::string::npos) << text;
    }
}

// A new window gets the decoded image; this one keeps its mosaic.
TEST_F(ImageDebayerTest, NewWindowKeepsTheMosaic) {
    ShowMosaic(Mosaic(8, 6, 100, 200, 300));
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(CM_BV_DEBAYER_BILINEAR));
    EXPECT_TRUE(view->Settings().format & kFormatBayer);
    BitmapFrame* made = dynamic_cast<BitmapFrame*>(client->ActiveChild());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, image);
    EXPECT_EQ(PixelAt(*made->View()->GetSourceArray(), 3, 3)->b, 300);
    EXPECT_FALSE(made->View()->Settings().format & kFormatBayer);
}

// One row is no image to decode.
TEST_F(ImageDebayerTest, ASingleRowIsRefused) {
    view->SetLocalImage(Mosaic(8, 1, 1, 2, 3));
    Settle();
    ASSERT_TRUE(Choose(CM_BV_DEBAYER_VNG));
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().text,
              "Die Bilddaten sind nicht für eine Dekodierung geeignet!");
}

} // namespace
