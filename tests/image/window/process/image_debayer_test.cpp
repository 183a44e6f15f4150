// The "(De)bayer" entries of the image window's menu on a mosaic whose colour
// sites carry known levels: the interpolation gives every pixel the three
// levels, the reduction averages the blocks (and drops the brightest value of a
// colour when asked), and the description names the step. "&Bayer-Bild
// erzeugen..." makes a mosaic of the chosen matrix from a colour image, and the
// result image of a mosaic left undecoded stays a mosaic.
#include "image/window/process/image_debayer.h"

#include "image_window_fixture.h"
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/process/bayer_encode.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/image_rect.h"
#include "image/window/masters/master_commands.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image_window_mouse.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QMenu>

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

class ImageDebayerTest : public ImageWindowTest {
protected:
    void ShowMosaic(const Arry& mosaic) {
        view->SetLocalImage(mosaic);
        view->Description().Assign("Roh");
        view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                           kFormatBayer | (2 << kFormatMatrixShift));
        Settle();
    }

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
    BitmapFrame* made = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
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

constexpr int kFirstMatrix = 18632;
constexpr int kDebayerNewWindowBox = 18640;
constexpr int kPreviewBox = 18641;
constexpr int kOddNotice = 18642;
constexpr uint16_t kRed = 50000, kGreen = 25000, kBlue = 6000;

// The colour letters of a matrix, top row first ("GB/RG" → "GBRG").
std::string Letters(int32_t matrix) {
    const std::string name = kBayerMatrixNames[matrix];
    return name.substr(0, 2) + name.substr(3, 2);
}

// A box's text without the blanks that pad short error texts.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The encoding of colour images as mosaics ("&Bayer-Bild erzeugen...") and the
// result image of a mosaic left undecoded.
class BayerEncodeTest : public ImageDebayerTest {
protected:
    // A picture of one red, green and blue level everywhere, named "Farbe", in
    // the window made first (which becomes the active one again).
    void ShowColours(int32_t w, int32_t h) {
        Arry picture;
        MakePixelArray(picture, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(picture, x, y) = MakeRGB16(kRed, kGreen, kBlue);
        client->Windows().ActivateWindow(image);
        view->SetLocalImage(picture);
        view->Description().Assign("Farbe");
        Settle();
    }
    // Sets a box of the dialog to `on` by clicking it when it differs.
    static void SetBox(win::Window& dialog, int id, bool on) {
        if ((static_cast<win::Dialog&>(dialog).IsDlgButtonChecked(id) != 0) != on)
            win::TestDriver::Click(dialog, id);
    }
};

// Each matrix, into a new window from the image itself (no preview settings):
// every site keeps its colour's level in all three words with the tag of a
// sample; the window's format says Bayer with the phase whose matrix, read from
// the top row, is the chosen one, and its description names the step. The
// odd-height notice is offered only for an odd number of rows.
TEST_F(BayerEncodeTest, EachMatrixGivesItsMosaicInANewWindow) {
    for (int32_t height : {4, 5})
        for (int32_t matrix = 0; matrix < 4; ++matrix) {
            SCOPED_TRACE(std::to_string(height) + " rows, matrix " + kBayerMatrixNames[matrix]);
            ShowColours(6, height);
            std::string caption;
            bool noticeEnabled = false, optionsEnabled = false;
            driver.OnNextModal([&](win::Window& dialog) {
                caption = dialog.GetWindowText();
                auto& d = static_cast<win::Dialog&>(dialog);
                noticeEnabled = d.GetDlgItem(kOddNotice)->IsWindowEnabled();
                optionsEnabled = d.GetDlgItem(kDebayerNewWindowBox)->IsWindowEnabled() &&
                                 d.GetDlgItem(kPreviewBox)->IsWindowEnabled();
                win::TestDriver::Click(dialog, kFirstMatrix + matrix);
                SetBox(dialog, kDebayerNewWindowBox, true);
                SetBox(dialog, kPreviewBox, false);
                win::TestDriver::PressKey(dialog, Qt::Key_Return);
            });
            ASSERT_TRUE(Choose(CM_BV_BAYERENCODE));
            EXPECT_EQ(caption, "Bayer-Bild aus RGB rekonstruieren");
            EXPECT_TRUE(optionsEnabled);
            EXPECT_EQ(noticeEnabled, (height & 1) != 0);
            EXPECT_TRUE(driver.Boxes().empty());
            ImageWindow* result = imagetest::WindowAfter(*client, view);
            ASSERT_NE(result, nullptr);
            const Arry* mosaic = result->GetSourceArray();
            ASSERT_NE(mosaic, nullptr);
            ASSERT_EQ(mosaic->DimSize(0), 6);
            ASSERT_EQ(mosaic->DimSize(1), height);
            const uint32_t format = result->Settings().format;
            EXPECT_TRUE(format & kFormatBayer);
            EXPECT_EQ(result->DisplayOps().BayerMatrixIndex(format), matrix);
            const uint16_t levels[3] = {kRed, kGreen, kBlue};
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < 6; ++x) {
                    const int32_t colour =
                        BayerColourOf(result->DisplayOps().BayerMosaic(false), x, y);
                    ASSERT_GE(colour, 0);
                    const dRGB16* p = PixelAt(*mosaic, x, y);
                    EXPECT_EQ(p->r, levels[colour]) << x << "," << y;
                    EXPECT_EQ(p->g, levels[colour]) << x << "," << y;
                    EXPECT_EQ(p->b, levels[colour]) << x << "," << y;
                    EXPECT_EQ(p->tag, dRGB16::kTag);
                }
            // The top row (the array's last) starts with the matrix's first two colours.
            const std::string letters = Letters(matrix);
            for (int32_t x = 0; x < 2; ++x) {
                const uint16_t v = PixelAt(*mosaic, x, height - 1)->r;
                const char c = letters[size_t(x)];
                EXPECT_EQ(v, c == 'R' ? kRed : c == 'G' ? kGreen : kBlue) << x;
            }
            EXPECT_EQ(std::string(result->Description().Text()),
                      std::string("Farbe\r\nBayer-kodiert (") + kBayerMatrixNames[matrix] +
                          ").\r\n");
            // The source window keeps its colour image.
            EXPECT_EQ(PixelAt(*view->GetSourceArray(), 0, 0)->b, kBlue);
            EXPECT_FALSE(view->Settings().format & kFormatBayer);
        }
}

// In this window with the preview settings applied: the rendered picture is
// encoded (levels in the order red above green above blue, equal on equal
// sites), the window becomes a Bayer image of the chosen matrix with its
// settings reset, and is marked changed.
TEST_F(BayerEncodeTest, RenderedPictureReplacesTheImageInThisWindow) {
    ShowColours(8, 6);
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Click(dialog, kFirstMatrix + 2); // RG/GB
        SetBox(dialog, kDebayerNewWindowBox, false);
        SetBox(dialog, kPreviewBox, true);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_BAYERENCODE));
    EXPECT_EQ(imagetest::WindowAfter(*client, view), nullptr);
    const Arry& mosaic = *view->GetSourceArray();
    ASSERT_EQ(mosaic.DimSize(0), 8);
    ASSERT_EQ(mosaic.DimSize(1), 6);
    EXPECT_TRUE(view->Settings().format & kFormatBayer);
    EXPECT_EQ(view->DisplayOps().BayerMatrixIndex(view->Settings().format), 2);
    uint16_t level[3] = {0, 0, 0};
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t colour = BayerColourOf(view->DisplayOps().BayerMosaic(false), x, y);
            ASSERT_GE(colour, 0);
            const dRGB16* p = PixelAt(mosaic, x, y);
            EXPECT_EQ(p->r, p->g);
            EXPECT_EQ(p->r, p->b);
            if (x < 2 && y < 2) level[colour] = p->r;
            EXPECT_EQ(p->r, level[colour]) << x << "," << y;
        }
    EXPECT_GT(level[0], level[1]);
    EXPECT_GT(level[1], level[2]);
    EXPECT_NE(std::string(view->Description().Text()).find("Bayer-kodiert (RG/GB)."),
              std::string::npos);
    EXPECT_TRUE(view->IsModified());
}

// Escape in the dialog changes nothing; a mosaic and an image of one row get
// their boxes and no dialog.
TEST_F(BayerEncodeTest, CancelAndUnsuitableImages) {
    ShowColours(6, 4);
    driver.OnNextModal(
        [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Escape); });
    ASSERT_TRUE(Choose(CM_BV_BAYERENCODE));
    EXPECT_EQ(imagetest::WindowAfter(*client, view), nullptr);
    EXPECT_FALSE(view->Settings().format & kFormatBayer);
    EXPECT_EQ(PixelAt(*view->GetSourceArray(), 0, 0)->b, kBlue);

    view->Settings().format = uint16_t(view->Settings().format | kFormatBayer);
    ASSERT_TRUE(Choose(CM_BV_BAYERENCODE));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Trimmed(driver.Boxes()[0].text), "Das Bild ist bereits Bayer-kodiert!");

    ShowColours(6, 1);
    view->Settings().format = uint16_t(view->Settings().format & ~kFormatBayer);
    ASSERT_TRUE(Choose(CM_BV_BAYERENCODE));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[1].text,
              "Die Bilddaten sind nicht für eine Bayer-Kodierung geeignet!");
    EXPECT_EQ(imagetest::WindowAfter(*client, view), nullptr);
}

// "Ergebnisbild erzeugen" of a mosaic whose settings leave it undecoded, with an
// active section from (1, 1): the new window holds the rendering of the section
// as it is, a mosaic whose phase follows the section's start, not decoded, with
// its own default settings otherwise.
TEST_F(BayerEncodeTest, TheResultImageOfAnUndecodedMosaicStaysAMosaic) {
    Arry mosaic;
    MakePixelArray(mosaic, 8, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const auto v = uint16_t(1000 * (1 + x) + 100 * y);
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    view->SetLocalImage(mosaic);
    view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                       kFormatBayer | (2 << kFormatMatrixShift));
    view->Settings().procFlags = uint16_t(view->Settings().procFlags & ~kProcDebayer);
    ImageRect* active = view->SectionOps().GetSection(2);
    active->x = AxisRange{1, 6, 1};
    active->y = AxisRange{1, 4, 1};
    view->SectionOps().SetActive(active);
    Settle();
    Arry rendered;
    ASSERT_TRUE(ComputeImage(*view, &rendered, kCiUndecoded, nullptr));
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(CM_BV_RESULTIMAGE));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Bild nach den aktuellen Einstellungen berechnen:");
    EXPECT_EQ(driver.Boxes()[0].text, "Ergebnis in einem neuen Fenster anzeigen?");
    ImageWindow* result = imagetest::WindowAfter(*client, view);
    ASSERT_NE(result, nullptr);
    const Arry& out = *result->GetSourceArray();
    ASSERT_EQ(out.DimSize(0), 6);
    ASSERT_EQ(out.DimSize(1), 4);
    const uint32_t format = result->Settings().format;
    EXPECT_TRUE(format & kFormatBayer);
    EXPECT_FALSE(result->Settings().procFlags & kProcDebayer);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(BayerColourOf(result->DisplayOps().BayerMosaic(false), x, y),
                      BayerColourOf(view->DisplayOps().BayerMosaic(false), x + 1, y + 1))
                << x << "," << y;
            EXPECT_EQ(PixelAt(out, x, y)->r, PixelAt(rendered, x, y)->r) << x << "," << y;
        }
    // The rendering keeps the order of the samples.
    EXPECT_LT(PixelAt(out, 0, 0)->r, PixelAt(out, 5, 3)->r);
}

// The result image keeps a mosaic read with the phase the display decodes it
// with: a loaded sensor frame with its own phase (the settings' matrix differs),
// and a mosaic whose odd-height flag does not match its rows (the display flips
// the row phase). Each mosaic holds one level per colour as the display sees
// it; in the result the levels sit where the result's phase puts the colours.
TEST_F(BayerEncodeTest, TheResultImageKeepsThePhaseTheDisplayDecodesWith) {
    struct Case {
        const char* name;
        bool loaded;
        int32_t displayCode; // the phase the display reads the mosaic with
    };
    const Case cases[] = {{"loaded sensor frame", true, 1}, {"odd-height flag", false, 0}};
    for (const Case& c : cases) {
        client->Windows().ActivateWindow(image);
        Settle();
        const BayerPhase seen = BayerPhase::FromCode(c.displayCode);
        Arry mosaic;
        MakePixelArray(mosaic, 8, 6);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const int32_t colour = seen.ColourAt(x, y);
                const uint16_t v = colour == kBayerRed     ? 10000
                                   : colour == kBayerGreen ? 20000
                                                           : 30000;
                *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
            }
        ImageSettings& s = view->Settings();
        if (c.loaded) {
            // As the file reader leaves a sensor frame: 16-bit mosaic, phase 1.
            view->LocalImage().Reset();
            view->LoadedImage().Swap(mosaic);
            view->SetFormatOverride(0x13 | (c.displayCode << 2));
        } else {
            view->SetLocalImage(mosaic);
        }
        s.format =
            uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer | (2 << kFormatMatrixShift));
        if (!c.loaded) s.format |= kFormatOddHeight; // six rows: the flag is stale
        s.procFlags = uint16_t(s.procFlags & ~kProcDebayer);
        // Shown as an opened file is.
        view->ImageChanged();
        view->AsWindow().Widget()->grab();
        ImageRect* active = view->SectionOps().GetSection(2);
        active->x = AxisRange{1, 6, 1};
        active->y = AxisRange{1, 4, 1};
        view->SectionOps().SetActive(active);
        Settle();
        ASSERT_EQ(RenderedBayerPhase(*view, nullptr), c.displayCode) << c.name;
        driver.AnswerNextBox(win::IDYES);
        ASSERT_TRUE(Choose(CM_BV_RESULTIMAGE)) << c.name;
        ImageWindow* result = imagetest::WindowAfter(*client, view);
        ASSERT_NE(result, nullptr) << c.name;
        const Arry& out = *result->GetSourceArray();
        ASSERT_EQ(out.DimSize(0), 6);
        ASSERT_EQ(out.DimSize(1), 4);
        ASSERT_TRUE(result->Settings().format & kFormatBayer);
        // The rendering keeps the order of the levels: red < green < blue.
        uint16_t level[3] = {0, 0, 0};
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const int32_t colour = BayerColourOf(result->DisplayOps().BayerMosaic(false), x, y);
                const uint16_t v = PixelAt(out, x, y)->r;
                if (!level[colour]) level[colour] = v;
                EXPECT_EQ(v, level[colour]) << c.name << " at " << x << "," << y;
            }
        EXPECT_LT(level[kBayerRed], level[kBayerGreen]) << c.name;
        EXPECT_LT(level[kBayerGreen], level[kBayerBlue]) << c.name;
    }
}

} // namespace

namespace {

// The "(De)bayer" pop-up of a sensor frame names the matrix the frame's reader
// gave (phase 1 at the bottom row: "GR/BG" for an even height), not the one of
// the settings.
TEST_F(ImageDebayerTest, TheDebayerPopupNamesASensorFramesOwnMatrix) {
    Arry mosaic = Mosaic(16, 12, 100, 200, 300);
    view->LocalImage().Reset();
    view->LoadedImage().Swap(mosaic);
    view->SetFormatOverride(0x13 | (1 << 2));
    ImageSettings& s = view->Settings();
    s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer | (2 << kFormatMatrixShift));
    view->ImageChanged();
    Settle();
    QAction* first = menucheck::FindBarItem(*frame, 18440);
    ASSERT_NE(first, nullptr);
    auto* popup = qobject_cast<QMenu*>(first->parent());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(win::FromQString(popup->menuAction()->text()), "(&De)bayer [GR/BG]");
}

} // namespace
