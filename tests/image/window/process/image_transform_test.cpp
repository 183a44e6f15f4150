// "Bild transformieren" from the image window's menu, its dialog filled by key
// and mouse events: summed and averaged reductions, quarter and free turns, the
// colour-plane shift, mirroring, the median filter and the Bayer warning, each
// against pixels computed by hand.
#include "image/window/process/image_transform.h"
#include "core/strings/new_str.h"

#include "image_window_fixture.h"
#include "shell/client/client_windows.h"
#include "image_window_mouse.h"
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/image_rect.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

// Pixel (x, y) of a w × h image: red x·1000 + y, green 500 + x, blue 700 + y.
Arry Numbered(int32_t w, int32_t h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) =
                MakeRGB16(uint16_t(x * 1000 + y), uint16_t(500 + x), uint16_t(700 + y));
    return a;
}

struct ValuesImageTransform {
    const char* scale = "1";
    const char* angle = "0";
    const char* median = "0";
    const char* red = "0";
    const char* blue = "0";
    const char* direction = "90";
    uint32_t options = 0; // check boxes 19010 + bit that should be on
};

class ImageTransformTest : public ImageWindowTest {
protected:
    static void Fill(win::Window& w, const ValuesImageTransform& v) {
        auto& d = dynamic_cast<win::Dialog&>(w);
        win::TestDriver::TypeText(w, 19001, v.scale);
        win::TestDriver::TypeText(w, 19002, v.angle);
        win::TestDriver::TypeText(w, 19003, v.median);
        win::TestDriver::TypeText(w, 19004, "0");
        win::TestDriver::TypeText(w, 19005, "0");
        win::TestDriver::TypeText(w, 19006, v.red);
        win::TestDriver::TypeText(w, 19007, v.blue);
        win::TestDriver::TypeText(w, 19008, v.direction);
        for (int bit = 0; bit < 8; ++bit) {
            const bool want = (v.options >> bit) & 1;
            win::Window* box = d.GetDlgItem(19010 + bit);
            if (box && box->IsWindowEnabled() && want != (d.IsDlgButtonChecked(19010 + bit) != 0))
                win::TestDriver::Click(w, 19010 + bit);
        }
    }
    // The dialog filled and confirmed with Enter, from the menu entry.
    void Transform(const ValuesImageTransform& v) {
        driver.OnNextModal([v](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "Bildtransformationen");
            Fill(w, v);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_TRANSFORM));
        Settle();
    }
    const Arry& Out() { return *view->GetSourceArray(); }
    std::string Text() { return view->Description().Text(); }

    win::TestDriver driver;
};

// 0.5 with summing: blocks of four summed, named "Sum(2x2)"; without summing the
// mean, named " x 1/2".
TEST_F(ImageTransformTest, HalfScaleSumsOrAveragesBlocks) {
    view->SetLocalImage(Numbered(6, 4));
    view->Description().Assign("Bild");
    Settle();
    ValuesImageTransform v;
    v.scale = "0.5";
    v.options = kTransformSum;
    Transform(v);
    ASSERT_EQ(Out().DimSize(0), 3);
    ASSERT_EQ(Out().DimSize(1), 2);
    // Block (2..3, 2..3): red 2002 + 3002 + 2003 + 3003, green 502 + 503 + 502 + 503.
    EXPECT_EQ(PixelAt(Out(), 1, 1)->r, 10010);
    EXPECT_EQ(PixelAt(Out(), 1, 1)->g, 2010);
    EXPECT_NE(Text().find("Sum(2x2)"), std::string::npos) << Text();

    view->SetLocalImage(Numbered(6, 4));
    v.options = 0;
    Transform(v);
    EXPECT_EQ(PixelAt(Out(), 1, 1)->r, 2502);
    EXPECT_NE(Text().find(" x 1/2"), std::string::npos) << Text();
}

// 180° at scale 1 turns the image (both axes mirrored); 90° is a quarter turn
// counter-clockwise.
TEST_F(ImageTransformTest, QuarterTurnsMoveThePixels) {
    view->SetLocalImage(Numbered(5, 3));
    Settle();
    ValuesImageTransform v;
    v.angle = "180";
    Transform(v);
    ASSERT_EQ(Out().DimSize(0), 5);
    EXPECT_EQ(PixelAt(Out(), 0, 0)->r, 4002);
    EXPECT_EQ(PixelAt(Out(), 4, 2)->r, 0);
    EXPECT_NE(Text().find("Rot. 180°"), std::string::npos) << Text();

    view->SetLocalImage(Numbered(5, 3));
    v.angle = "90";
    Transform(v);
    ASSERT_EQ(Out().DimSize(0), 3);
    ASSERT_EQ(Out().DimSize(1), 5);
    // Counter-clockwise with rows from the bottom: (x, y) goes to (H - 1 - y, x),
    // so the bottom-right corner becomes the top-right one.
    EXPECT_EQ(PixelAt(Out(), 2, 4)->r, 4000);
    EXPECT_EQ(PixelAt(Out(), 0, 0)->r, 2);

    // A tiny blue shift takes the resampling path: the same turn.
    view->SetLocalImage(Numbered(5, 3));
    v.blue = "0.000001";
    Transform(v);
    ASSERT_EQ(Out().DimSize(0), 3);
    ASSERT_EQ(Out().DimSize(1), 5);
    EXPECT_EQ(PixelAt(Out(), 2, 4)->g, 504);
    EXPECT_EQ(PixelAt(Out(), 0, 0)->g, 500);
    EXPECT_EQ(PixelAt(Out(), 0, 0)->b, 702);
}

// A free angle enlarges the canvas to the turned image's bounding box.
TEST_F(ImageTransformTest, FortyFiveDegreesEnlargeTheCanvas) {
    view->SetLocalImage(Numbered(10, 10));
    Settle();
    ValuesImageTransform v;
    v.angle = "45";
    Transform(v);
    EXPECT_EQ(Out().DimSize(0), 15);
    EXPECT_EQ(Out().DimSize(1), 15);
    // The corners of the canvas lie outside the turned image.
    EXPECT_EQ(PixelAt(Out(), 0, 0)->g, 0);
    EXPECT_GT(PixelAt(Out(), 7, 7)->g, 0);
}

// Red shifted by 2 pixels at 90°: only the red plane moves two rows up.
TEST_F(ImageTransformTest, RedPlaneShiftMovesOnlyRed) {
    view->SetLocalImage(Numbered(6, 8));
    Settle();
    ValuesImageTransform v;
    v.red = "2";
    v.direction = "90";
    Transform(v);
    ASSERT_EQ(Out().DimSize(1), 8);
    EXPECT_EQ(PixelAt(Out(), 3, 5)->r, 3003);
    EXPECT_EQ(PixelAt(Out(), 3, 5)->g, 503);
    EXPECT_EQ(PixelAt(Out(), 3, 5)->b, 705);
    EXPECT_NE(Text().find("Farbshift: 90° R=2 B=0"), std::string::npos) << Text();
}

// Mirroring and the median filter: a single bright pixel is gone, the
// description names both.
TEST_F(ImageTransformTest, MirrorAndMedian) {
    Arry a;
    MakePixelArray(a, 7, 7);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(100 * x), 1000, 1000);
    *PixelAt(a, 3, 3) = MakeRGB16(60000, 60000, 60000);
    view->SetLocalImage(a);
    Settle();
    ValuesImageTransform v;
    v.median = "1";
    v.options = kTransformMirrorH;
    Transform(v);
    EXPECT_EQ(PixelAt(Out(), 3, 3)->g, 1000);
    EXPECT_EQ(PixelAt(Out(), 0, 0)->r, 600); // mirrored left to right
    EXPECT_NE(Text().find("Flip(H)"), std::string::npos) << Text();
    EXPECT_NE(Text().find("\r\nMedian(R=1)"), std::string::npos) << Text();
}

// An undecoded Bayer image that is to be scaled gets the warning; No returns to
// the dialog with the values kept, where Escape ends.
TEST_F(ImageTransformTest, BayerWarningReturnsToTheDialog) {
    view->SetLocalImage(Numbered(8, 8));
    view->Settings().format |= kFormatBayer;
    Settle();
    driver.OnNextModal([](win::Window& w) {
        ValuesImageTransform v;
        v.scale = "0.5";
        Fill(w, v);
        win::TestDriver::Click(w, 19021); // "Keine"
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.AnswerNextBox(win::IDNO);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(dynamic_cast<win::Dialog&>(w).GetDlgItem(19001)->GetWindowText(), "0.5");
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_TRANSFORM));
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Bildtransformation:");
    EXPECT_EQ(Out().DimSize(0), 8);
}

// A kept mosaic turned and mirrored: the phase written with the result names, at
// every pixel, the colour of the sensor site the pixel's sample came from — for
// even and odd extents and every matrix.
TEST_F(ImageTransformTest, KeptMosaicPhaseFollowsTurnsAndMirrors) {
    struct Case {
        const char* angle;
        uint32_t mirror;
    };
    const Case cases[] = {{"90", 0},
                          {"180", 0},
                          {"270", 0},
                          {"0", kTransformMirrorH},
                          {"0", kTransformMirrorV},
                          {"90", kTransformMirrorV},
                          {"-90", kTransformMirrorH | kTransformMirrorV}};
    const int32_t sizes[][2] = {{4, 4}, {5, 3}, {4, 3}};
    for (const auto& size : sizes)
        for (int32_t code = 0; code < 4; ++code)
            for (const Case& c : cases) {
                // Each sample names its source pixel: x · 100 + y + 1.
                Arry a;
                MakePixelArray(a, size[0], size[1]);
                for (int32_t y = 0; y < size[1]; ++y)
                    for (int32_t x = 0; x < size[0]; ++x) {
                        const auto v = uint16_t(x * 100 + y + 1);
                        *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                    }
                view->SetLocalImage(a);
                ImageSettings& s = view->Settings();
                s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer |
                                    (code << kFormatMatrixShift));
                s.procFlags = uint16_t(s.procFlags & ~kProcDebayer);
                Settle();
                const BayerPhase source = BayerPhase::FromCode(code);
                ValuesImageTransform v;
                v.angle = c.angle;
                v.options = c.mirror;
                Transform(v);
                const uint16_t format = view->Settings().format;
                ASSERT_TRUE(format & kFormatBayer);
                const BayerPhase result =
                    BayerPhase::FromCode((format & kFormatMatrixMask) >> kFormatMatrixShift);
                const Arry& out = Out();
                for (int32_t y = 0; y < out.DimSize(1); ++y)
                    for (int32_t x = 0; x < out.DimSize(0); ++x) {
                        const int32_t sample = PixelAt(out, x, y)->r - 1;
                        ASSERT_EQ(result.ColourAt(x, y),
                                  source.ColourAt(sample / 100, sample % 100))
                            << size[0] << "x" << size[1] << " code " << code << " angle " << c.angle
                            << " mirror " << c.mirror << " at " << x << "," << y;
                    }
            }
}

// "Vorschaueinstellungen anwenden" without "... vor der Transformation": the
// mirrored image is rendered with the display settings afterwards, pixel for
// pixel the rendering of the source mirrored, and the display turns neutral so
// the settings do not apply a second time.
TEST_F(ImageTransformTest, DisplaySettingsAppliedAfterTheTransformation) {
    view->SetLocalImage(Numbered(6, 4));
    ImageSettings& s = view->Settings();
    s.blackPoint = 1000;
    s.whitePoint = 4000;
    s.level = 1.5;
    Settle();
    Arry rendered;
    ASSERT_TRUE(ComputeImage(*view, &rendered, kCiWholeImage | kCiNoCorrection, nullptr));
    // The settings change the pixels, so the comparison below means something.
    ASSERT_NE(PixelAt(rendered, 3, 2)->r, PixelAt(Numbered(6, 4), 3, 2)->r);
    ValuesImageTransform v;
    v.options = kTransformMirrorH | kTransformDisplaySettings; // 19016 cleared
    Transform(v);
    ASSERT_EQ(Out().DimSize(0), 6);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            for (int32_t ch = 0; ch < 3; ++ch)
                ASSERT_EQ(PixelAt(Out(), x, y)->Word(ch), PixelAt(rendered, 5 - x, y)->Word(ch))
                    << x << "," << y << " channel " << ch;
    EXPECT_EQ(view->Settings().blackPoint, 0u);
    EXPECT_EQ(view->Settings().whitePoint, 65535u);
    EXPECT_EQ(view->Settings().level, 1.0);
}

// Transforming the active section: the result holds the section's pixels, and the
// sections and regions follow its origin (then the scale), here and in a new
// window, which takes them over.
TEST_F(ImageTransformTest, TheSectionsFollowTheTransformedSection) {
    for (const bool newWindow : {false, true}) {
        client->Windows().ActivateWindow(image);
        Settle();
        view->SetLocalImage(Numbered(8, 6));
        ImageRect* other = view->SectionOps().GetSection(1);
        other->x = AxisRange{3, 2, 1};
        other->y = AxisRange{4, 1, 1};
        ImageRect* active = view->SectionOps().GetSection(2);
        active->x = AxisRange{2, 4, 1};
        active->y = AxisRange{1, 4, 1};
        view->SectionOps().SetActive(active);
        Settle();
        ValuesImageTransform v;
        v.angle = "180";
        v.options = newWindow ? uint32_t(kTransformNewWindow) : 0u;
        Transform(v);
        ImageWindow* result = newWindow ? imagetest::WindowAfter(*client, view) : view;
        ASSERT_NE(result, nullptr);
        const Arry& out = *result->GetSourceArray();
        ASSERT_EQ(out.DimSize(0), 4) << newWindow;
        ASSERT_EQ(out.DimSize(1), 4) << newWindow;
        // Turned by a half: the section's last pixel (5, 4) comes first.
        EXPECT_EQ(PixelAt(out, 0, 0)->r, 5004) << newWindow;
        // (3, 4) less the section's origin (2, 1).
        EXPECT_EQ(result->SectionOps().GetSection(1)->x.start, 1u) << newWindow;
        EXPECT_EQ(result->SectionOps().GetSection(1)->y.start, 3u) << newWindow;
    }
}

} // namespace
