// The polynomial flattening, the background subtraction with stripe correction and
// the background brush, reached through the image window's menu, dialogs and
// mouse: the master frames they leave and the corrected image.
#include "image_window_fixture.h"
#include "image_window_mouse.h"
#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/geometry/image_rect.h"
#include "image/window/view/compute_image.h"
#include "image/window/view/image_commands.h"
#include "image/window/masters/image_corrections.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/process/processing_commands.h"
#include "image/window/masters/reflex_correction.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using win::TestDriver;

constexpr int32_t kCorrW = 40, kCorrH = 31;

using PixelFn = std::function<uint16_t(int32_t x, int32_t y)>;

// Each case opens its own window with its picture.
class ImageCorrectionsTest : public ImageWindowClientTest {
protected:
    void SetUp() override {
        ImageWindowClientTest::SetUp();
        FlattenDefaults(true) = FlattenValues{};
        FlattenDefaults(false) = FlattenValues{1, 0, 256, 0, 0x202};
        BrushDefaults() = BrushValues{};
        ReflexDefaults(false) = ReflexParams{};
        ReflexDefaults(true) = ReflexParams{100, 0.01, 0.005, 0, 1.0, 4.0, 1.0, 1.0, 1, 10000};
    }
    ImageWindow* OpenWindow(const PixelFn& value) {
        Arry a;
        MakePixelArray(a, kCorrW, kCorrH);
        for (int32_t y = 0; y < kCorrH; ++y)
            for (int32_t x = 0; x < kCorrW; ++x) {
                const uint16_t v = value(x, y);
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        ImageWindow* view = OpenWindowWith(a);
        if (!view) return nullptr;
        view->Send(win::WM_COMMAND, CM_BV_FORMAT_RGB16, 0);
        view->AsWindow().Widget()->grab();
        Settle();
        return view;
    }
    // The image as the pipeline shows it with the masters in use.
    static Arry Shown(ImageWindow& view) {
        Arry out;
        EXPECT_TRUE(ComputeImage(view, &out, kCiAllChannels, nullptr));
        return out;
    }
    static int32_t Red(const Arry& a, int32_t x, int32_t y) { return PixelAt(a, x, y)->r; }
    ImageWindow* WindowAfter(ImageWindow* source) {
        return imagetest::WindowAfter(*client, source);
    }
    // A mouse drag at 100 % between array pixels, optionally with Ctrl held.
    static void Drag(ImageWindow& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     Qt::KeyboardModifiers keys = Qt::NoModifier) {
        imagetest::Drag(view, kCorrH, x0, y0, x1, y1, keys);
    }

    TestDriver driver;
};

// A sloping background with two bright stars: the fitted plane leaves the stars
// out (intensity limit), becomes the master dark of this window and its
// subtraction leaves a flat background.
// The flatten dialog's tile checks: a radial polynomial cannot be fitted by
// tiles (OK returns to the dialog, which is cancelled), and many tiles ask first
// (Abbrechen ends the command without a flat).
TEST_F(ImageCorrectionsTest, TheFlattenDialogChecksItsTiles) {
    ImageWindow* view = OpenWindow([](int32_t, int32_t) { return uint16_t(1000); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::TypeText(w, 19061, "2");
        TestDriver::TypeText(w, 19064, "16");
        TestDriver::Click(w, 19074); // radial
        TestDriver::PressKey(w, Qt::Key_Return);
        driver.OnNextModal([](win::Window& again) { TestDriver::PressKey(again, Qt::Key_Escape); });
    });
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(*view, CM_BV_FLATTEN));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Radial-symmetrische Polynome können nicht abschittsweise berechnet werden!");
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());

    Arry large;
    MakePixelArray(large, 600, 600);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 600; ++x)
            *PixelAt(large, x, y) = MakeRGB16(1000, 1000, 1000);
    view->SetLocalImage(large);
    Settle();
    driver.ClearBoxes();
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::TypeText(w, 19061, "1");
        TestDriver::TypeText(w, 19064, "8");
        TestDriver::Click(w, 19074); // radial, kept from the first run, off
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.AnswerNextBox(win::IDCANCEL);
    ASSERT_TRUE(Choose(*view, CM_BV_FLATTEN));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Achtung: Große Kachelzahlen führen zu sehr langen Berechnungsdauern!\nTrotzdem "
              "fortsetzen?");
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());
}

TEST_F(ImageCorrectionsTest, BackgroundSubtractionFitsThePlaneBelowTheLimit) {
    const auto background = [](int32_t x, int32_t y) { return 1000.0 + 20.0 * x + 10.0 * y; };
    ImageWindow* view = OpenWindow([&](int32_t x, int32_t y) {
        if ((x == 10 && y == 10) || (x == 30 && y == 20)) return uint16_t(60000);
        return uint16_t(background(x, y));
    });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Ausleuchtungs/Untergrundkorrektur durch Polynom-Anpassung");
        auto& d = static_cast<win::Dialog&>(w);
        EXPECT_EQ(d.IsDlgButtonChecked(19069), win::BST_CHECKED); // new window by default
        EXPECT_EQ(d.IsDlgButtonChecked(19077), win::BST_CHECKED); // white portion
        EXPECT_FALSE(w.ChildWithId(19070)->IsWindowEnabled());    // no section
        EXPECT_FALSE(w.ChildWithId(19078)->IsWindowEnabled());    // no region list
        TestDriver::Click(w, 19069);                              // this window
        TestDriver::TypeText(w, 19062, "100");                    // limit 25600
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_POLYBACKGROUND));
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(std::string(dark.name.Text())
                  .rfind("Dark aus Polynom-Fit: Poly(1), "
                         "Intensitätslimit: <=100\r\n  P(r): ",
                         0),
              0u)
        << dark.name.Text();
    EXPECT_NE(
        std::string(view->Description().Text()).find("Dark zur Untergrundkorrektur berechnet:"),
        std::string::npos);
    EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
    int32_t worst = 0;
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x)
            for (int32_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int32_t(PixelAt(dark.image, x, y)->Word(c)) -
                                                 int32_t(background(x, y))));
    EXPECT_LE(worst, 1); // the exact plane, truncated
    const Arry shown = Shown(*view);
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x) {
            if ((x == 10 && y == 10) || (x == 30 && y == 20)) continue;
            ASSERT_LE(Red(shown, x, y), 1) << x << "," << y;
        }
    EXPECT_GT(Red(shown, 10, 10), 50000);
}

// Rows alternately 5 % brighter: a constant surface with the row stripes builds a
// flat that evens the rows out.
TEST_F(ImageCorrectionsTest, FlatWithRowStripesEvensOutTheRows) {
    ImageWindow* view =
        OpenWindow([](int32_t, int32_t y) { return uint16_t((y & 1) ? 21000 : 20000); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        TestDriver::TypeText(w, 19061, "0");
        TestDriver::Click(w, 19072); // horizontal stripes
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_FLATTEN));
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    EXPECT_EQ(std::string(flat.name.Text()).rfind("Flat aus Polynom-Fit: Poly(0)", 0), 0u)
        << flat.name.Text();
    EXPECT_NE(std::string(flat.name.Text()).find(", Hor. Streifenkorrektur"), std::string::npos);
    // The constant surface is 4095 (u = 65535 / t × 1/16); the rows get their
    // brightness over the mean: 20000 / 20516.1 and 21000 / 20516.1.
    const double mean = (16 * 20000.0 + 15 * 21000.0) / 31;
    EXPECT_EQ(Red(flat.image, 5, 0), int32_t(4095 * (20000 / mean)));
    EXPECT_EQ(Red(flat.image, 5, 1), int32_t(4095 * (21000 / mean)));
    const Arry shown = Shown(*view);
    int32_t low = 65535, high = 0;
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x) {
            low = std::min(low, Red(shown, x, y));
            high = std::max(high, Red(shown, x, y));
        }
    EXPECT_LE(high - low, 8) << low << " " << high; // was 1000
}

// The dialog's checks send the person back to the dialog (OK) or end (Cancel).
TEST_F(ImageCorrectionsTest, ContradictoryChoicesAreRefusedWithTheirWarnings) {
    ImageWindow* view = OpenWindow([](int32_t, int32_t) { return uint16_t(1000); });
    ASSERT_NE(view, nullptr);
    int shown = 0;
    driver.OnNextModal([&](win::Window& w) {
        ++shown;
        TestDriver::Click(w, 19074); // radial, order 1
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.AnswerNextBox(win::IDCANCEL);
    ASSERT_TRUE(Choose(*view, CM_BV_FLATTEN));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Radial-symmetrische Polynome müssen von mindestens zweiter Ordnung sein!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Polynom- und Streifenkorrektur");
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());

    driver.ClearBoxes();
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::Click(w, 19074); // radial off again
        TestDriver::TypeText(w, 19061, "-1");
        TestDriver::PressKey(w, Qt::Key_Return);
        driver.OnNextModal([](win::Window& again) { TestDriver::PressKey(again, Qt::Key_Escape); });
    });
    driver.AnswerNextBox(win::IDOK); // back to the dialog, which is then cancelled
    ASSERT_TRUE(Choose(*view, CM_BV_FLATTEN));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Es wurde keine der Korrekturfunktionen ausgewählt!");
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());
    EXPECT_GE(shown, 1);
}

// The brush: a rectangle leaves the residual brightness in the background and
// keeps the star; painting with Ctrl treats the disc of the brush radius.
TEST_F(ImageCorrectionsTest, TheBrushRectangleAndStrokeWriteTheResidualIntoTheDark) {
    ImageWindow* view = OpenWindow([](int32_t x, int32_t y) {
        if (x == 5 && y == 5) return uint16_t(30000);
        return uint16_t(1000 + x);
    });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Untergrund manuell korrigieren:");
        TestDriver::TypeText(w, 1225, "2"); // brush radius
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_BRUSH));
    EXPECT_EQ(view->MouseTool(), kToolBrushRect);
    ASSERT_FALSE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);

    Drag(*view, 0, 0, 10, 10); // pixels 0…9 of rows 0…9
    const Arry& dark = view->Master(kMasterDark)->image;
    EXPECT_EQ(Red(dark, 3, 3), 1003 - 512);
    EXPECT_EQ(Red(dark, 5, 5), 0);  // the star is left alone
    EXPECT_EQ(Red(dark, 12, 3), 0); // outside the rectangle
    EXPECT_EQ(Red(dark, 3, 12), 0);
    EXPECT_EQ(view->MouseTool(), kToolBrushRect);
    const Arry shown = Shown(*view);
    EXPECT_EQ(Red(shown, 3, 3), 512);
    EXPECT_EQ(Red(shown, 5, 5), 30000);

    // A stroke at (20, 20) with radius 2: rows 19…21 (half widths 1, 2, 1 … ).
    Drag(*view, 20, 20, 20, 20, Qt::ControlModifier);
    const Arry& painted = view->Master(kMasterDark)->image;
    EXPECT_EQ(Red(painted, 20, 20), 1020 - 512);
    EXPECT_EQ(Red(painted, 22, 20), 1022 - 512);
    EXPECT_EQ(Red(painted, 23, 20), 0);
    EXPECT_EQ(Red(painted, 21, 21), 1021 - 512);
    EXPECT_EQ(Red(painted, 22, 21), 0);
    EXPECT_EQ(Red(painted, 20, 22), 0); // |row offset| < radius
    EXPECT_EQ(view->MouseTool(), kToolBrushRect);
}

// A background sample sets the residuals to its mean before the dialog returns.
TEST_F(ImageCorrectionsTest, ABackgroundSampleSetsTheResiduals) {
    ImageWindow* view =
        OpenWindow([](int32_t, int32_t y) { return uint16_t(y < 10 ? 768 : 5000); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        TestDriver::Click(w, 1236); // sample first
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_BRUSH));
    double sampled = 0;
    driver.OnNextModal([&](win::Window& w) {
        sampled = BrushDefaults().residual[1];
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    Drag(*view, 0, 0, 10, 5);
    EXPECT_DOUBLE_EQ(sampled, 3.0);
    EXPECT_EQ(BrushDefaults().sampleFirst, 0);
    // The limit 10 now lies above the residual 3: nothing asked.
    EXPECT_TRUE(driver.Boxes().empty());
}

// The scatter cone of one bright pixel: every pixel of the disc gets the profile
// (1 - r/R)^x × 65535 times the source's light × s / 2^24, the source nothing.
TEST_F(ImageCorrectionsTest, TheScatterConeOfABrightPixelGoesIntoTheDark) {
    ImageWindow* view =
        OpenWindow([](int32_t x, int32_t y) { return uint16_t(x == 20 && y == 15 ? 50000 : 100); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Streukegel-Korrektur:");
        EXPECT_FALSE(w.ChildWithId(1237)->IsWindowEnabled()); // only for a clicked peak
        TestDriver::TypeText(w, 1221, "5");                   // radius
        TestDriver::TypeText(w, 1222, "1");                   // strength
        TestDriver::TypeText(w, 1225, "1");                   // exponent
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_SCATTER));
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(std::string(dark.name.Text()), "Streukegel(r=5,Expon=1,s=1,R*1,G*1,Limit=1)");
    int32_t wrong = 0;
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x) {
            const int32_t d2 = (x - 20) * (x - 20) + (y - 15) * (y - 15);
            int32_t expected = 0;
            if (d2 >= 1 && d2 <= 25) {
                const auto profile = int32_t((1 - std::sqrt(double(d2)) / 5) * 65535);
                expected = int32_t(float(profile * (50000 / 16777216.0)));
            }
            for (int32_t c = 0; c < 3; ++c)
                if (PixelAt(dark.image, x, y)->Word(c) != expected) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
}

// The reflex is pushed away from the centre by w × the distance; R = 2 gives a
// table of 65535 throughout.
TEST_F(ImageCorrectionsTest, TheReflexDiscIsDisplacedFromTheCentre) {
    ImageWindow* view =
        OpenWindow([](int32_t x, int32_t y) { return uint16_t(x == 30 && y == 15 ? 50000 : 100); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Reflex-Korrektur:");
        TestDriver::TypeText(w, 1221, "2");
        TestDriver::TypeText(w, 1222, "1");
        TestDriver::TypeText(w, 1225, "0.1"); // angle coefficient
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_REFLEX));
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(std::string(dark.name.Text()), "Reflex(r=2,w=0.1),s=1,R*1,G*1,Limit=1)");
    const auto light = int32_t(float(65535 * (50000 / 16777216.0)));
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x) {
            const int32_t d2 = (x - 31) * (x - 31) + (y - 15) * (y - 15);
            ASSERT_EQ(Red(dark.image, x, y), d2 <= 4 ? light : 0) << x << "," << y;
        }
}

// The derived dark reaches the display: scaled by the dark scaling, and doubled
// per temperature step above the dark's temperature.
TEST_F(ImageCorrectionsTest, TheDisplaySubtractsTheDarkScaledForWeightAndTemperature) {
    ImageWindow* view = OpenWindow([](int32_t, int32_t) { return uint16_t(5000); });
    ASSERT_NE(view, nullptr);
    MasterFrame& dark = *view->Master(kMasterDark);
    MakePixelArray(dark.image, kCorrW, kCorrH);
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x)
            *PixelAt(dark.image, x, y) = MakeRGB16(1000, 1000, 1000);
    view->EnableMaster(kMasterDark, true);
    EXPECT_EQ(Red(Shown(*view), 3, 3), 4000);
    view->Settings().darkScale = 0.5;
    EXPECT_EQ(Red(Shown(*view), 3, 3), 4500);
    view->Settings().darkScale = 1.0;
    view->Settings().darkTemp = TemperatureToCode(10.0, true);
    view->Settings().tempCoeff = 6 * 256; // °C per doubling
    view->SetFrameTemperature(16.0);
    EXPECT_EQ(Red(Shown(*view), 3, 3), 3000);
    view->SetFrameTemperature(kNoTemperature); // unknown: the dark as it is
    EXPECT_EQ(Red(Shown(*view), 3, 3), 4000);
}

// Cropping to the active section cuts the image and the masters, renames a
// master read from a file, and moves the sections with the image.
TEST_F(ImageCorrectionsTest, CroppingToTheSectionCutsImageMastersAndSections) {
    ImageWindow* view = OpenWindow([](int32_t x, int32_t y) { return uint16_t(x + 100 * y); });
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_CROPTOSECTION)); // no section yet
    MasterFrame& flat = *view->Master(kMasterFlat);
    MakePixelArray(flat.image, kCorrW, kCorrH);
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x)
            *PixelAt(flat.image, x, y) = MakeRGB16(uint16_t(x), uint16_t(y), 1);
    flat.path.Assign("/somewhere/flat_3.fits");
    flat.flags = kMasterByPath;
    ImageRect* first = view->SectionOps().GetSection(0);
    first->x = AxisRange{12, 4, 1};
    first->y = AxisRange{8, 4, 1};
    ImageRect* active = view->SectionOps().GetSection(2);
    active->x = AxisRange{10, 20, 1};
    active->y = AxisRange{5, 15, 1};
    view->SectionOps().SetActive(active);
    ASSERT_TRUE(Choose(*view, CM_BV_CROPTOSECTION));
    const Arry& image = view->LocalImage();
    ASSERT_EQ(image.DimSize(0), 20);
    ASSERT_EQ(image.DimSize(1), 15);
    EXPECT_EQ(Red(image, 0, 0), 10 + 500);
    EXPECT_EQ(Red(image, 19, 14), 29 + 1900);
    ASSERT_EQ(flat.image.DimSize(0), 20);
    EXPECT_EQ(PixelAt(flat.image, 3, 2)->r, 13);
    EXPECT_EQ(PixelAt(flat.image, 3, 2)->g, 7);
    EXPECT_EQ(std::string(flat.name.Text()), "Ausschnitt aus flat_3.fits");
    EXPECT_FALSE(flat.KeptByPath());
    EXPECT_EQ(first->x.start, 2u);
    EXPECT_EQ(first->y.start, 3u);
    EXPECT_TRUE(active->IsWhole());
    const std::string text = view->Description().Text();
    EXPECT_EQ(text.substr(text.size() - 37), "\r\nAusschnitt: (10, 11), 20 x 15 Pixel");
}

// The bad-pixel map with factor 2 and means: a bad 2 × 2 block fills its map
// pixel with 4 × 16383, a bad row half of every map pixel of its row.
TEST_F(ImageCorrectionsTest, TheBadPixelMapReducesAndAverages) {
    ImageWindow* view = OpenWindow([](int32_t, int32_t) { return uint16_t(1000); });
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_SHOWBADPIXELMAP)); // no data
    BadPixelEntry list[5] = {
        {4, 1, 7, {}}, {5, 1, 7, {}}, {4, 2, 7, {}}, {5, 2, 7, {}}, {-1, 10, 1, {}}};
    MasterFrame& bad = *view->Master(kMasterBadPixel);
    BadPixelData::Build(list, 5, nullptr, kCorrH, bad.image);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Badpixeldaten (des aktuellen Ausschnitts) visualisieren");
        TestDriver::TypeText(w, 1221, "2");
        TestDriver::Click(w, 1232); // means
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_SHOWBADPIXELMAP));
    ImageWindow* mapView = WindowAfter(view);
    ASSERT_NE(mapView, nullptr);
    const Arry& map = mapView->LocalImage();
    ASSERT_EQ(map.DimSize(0), 20);
    ASSERT_EQ(map.DimSize(1), 16);
    // Rows 1 and 2 from the top are array rows 29 and 28, map row 14.
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(PixelAt(map, 2, 14)->Word(c), 65532);
    EXPECT_EQ(PixelAt(map, 3, 14)->r, 0);
    // Row 10 from the top is array row 20, map row 10: red only.
    for (int32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(PixelAt(map, x, 10)->r, 32766);
        EXPECT_EQ(PixelAt(map, x, 10)->g, 0);
    }
    EXPECT_EQ(std::string(mapView->Description().Text()).rfind("Badpixel-Map ", 0), 0u);
    EXPECT_NE(std::string(mapView->Description().Text()).find("\n(Mittelwerte)"),
              std::string::npos);
}

// The peak analysis at a click: a Gaussian star is found at its centre with its
// width; a saturated one is fitted with the clipped Gaussian.
TEST_F(ImageCorrectionsTest, ThePeakAnalysisFitsAGaussianAtAClick) {
    struct Case {
        double amplitude;
        uint16_t clip;
        const char* clipColumn;
    };
    const Case cases[] = {{20000, 65535, "\t -"}, {60000, 30000, "\t 117.2"}};
    for (const Case& k : cases) {
        const double b = 4 * 0.6005612043932; // FWHM 4 pixels
        ImageWindow* view = OpenWindow([&](int32_t x, int32_t y) {
            const double r2 = (x - 20.0) * (x - 20.0) + (y - 15.0) * (y - 15.0);
            return uint16_t(std::min<double>(k.clip, 1000 + k.amplitude * std::exp(-r2 / (b * b))));
        });
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Choose(*view, CM_BV_PEAKANALYSIS));
        EXPECT_EQ(view->MouseTool(), kToolPeakFit);
        driver.ClearBoxes();
        driver.AnswerNextBox(win::IDNO);
        Drag(*view, 20, 15, 20, 15); // a click on the star
        ASSERT_EQ(driver.Boxes().size(), 1u);
        const std::string text = driver.Boxes()[0].text;
        EXPECT_EQ(driver.Boxes()[0].caption, "Peak-Fit mit Gaussfunktion I*e^((r-r0)²/b²) + Io");
        EXPECT_NE(text.find("\nR:  20.0  15.0\t "), std::string::npos) << text;
        EXPECT_NE(text.find("\t 4.00   3.9\t "), std::string::npos) << text;
        const size_t red = text.find("\nR: "), green = text.find("\nG: ");
        ASSERT_NE(green, std::string::npos);
        EXPECT_EQ(text.substr(red, green - red).rfind(k.clipColumn),
                  green - red - std::strlen(k.clipColumn))
            << text;
        EXPECT_NE(text.find("\n\nWeitere Peaks untersuchen?"), std::string::npos);
        EXPECT_EQ(view->MouseTool(), -1);
    }
}

// The peak analysis of a mosaic fits each colour's sites: with every matrix and
// a click on an odd or even pixel, red, both greens and blue find the star at
// its centre, each plane with its own brightness.
TEST_F(ImageCorrectionsTest, ThePeakAnalysisOfAMosaicFitsEachColourPlane) {
    for (int32_t matrix = 0; matrix < 4; ++matrix) {
        SCOPED_TRACE(matrix);
        const double b = 6 * 0.6005612043932; // FWHM 6 pixels
        const uint32_t format = kFormatBayer | uint32_t(matrix) << kFormatMatrixShift;
        ImageWindow* view = OpenWindow([&](int32_t x, int32_t y) {
            const double r2 = (x - 20.0) * (x - 20.0) + (y - 15.0) * (y - 15.0);
            // Red sites twice as bright as green ones, blue ones half as bright.
            const int32_t c = BayerColourOf(format, x, y);
            const double a = c == 0 ? 40000 : c == 1 ? 20000 : 10000;
            return uint16_t(1000 + a * std::exp(-r2 / (b * b)));
        });
        ASSERT_NE(view, nullptr);
        view->Send(win::WM_COMMAND, CM_BV_MATRIX_0 + matrix, 0);
        Settle();
        ASSERT_EQ(view->Settings().format & (kFormatBayer | kFormatMatrixMask), format);
        for (const auto& [cx, cy] : {std::pair{20, 15}, std::pair{19, 16}}) {
            ASSERT_TRUE(Choose(*view, CM_BV_PEAKANALYSIS));
            driver.ClearBoxes();
            driver.AnswerNextBox(win::IDNO);
            Drag(*view, cx, cy, cx, cy);
            ASSERT_EQ(driver.Boxes().size(), 1u);
            const std::string text = driver.Boxes()[0].text;
            // Centre and amplitude (in units of 256) of each colour's plane.
            for (const char* line : {"\nR:   20.0  15.0\t 156.", "\nG1: 20.0  15.0\t 78.1",
                                     "\nB:   20.0  15.0\t 39.0", "\nG2: 20.0  15.0\t 78.1"})
                EXPECT_NE(text.find(line), std::string::npos) << line << text;
        }
    }
}

// The scatter cone at a clicked saturated star: only what the clipping cut off
// (the fitted Gaussian above the measured samples) spreads into the dark.
TEST_F(ImageCorrectionsTest, TheScatterConeAtAClickedStarSpreadsTheClippedLight) {
    const double b = 4 * 0.6005612043932; // FWHM 4 pixels
    const auto truth = [b](double x, double y) {
        const double r2 = (x - 20.0) * (x - 20.0) + (y - 15.0) * (y - 15.0);
        return 1000 + 60000 * std::exp(-r2 / (b * b));
    };
    ImageWindow* view =
        OpenWindow([&](int32_t x, int32_t y) { return uint16_t(std::min(30000.0, truth(x, y))); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Streukegel-Korrektur:");
        EXPECT_TRUE(w.ChildWithId(1237)->IsWindowEnabled()); // extrapolated part only
        TestDriver::TypeText(w, 1221, "3");
        TestDriver::TypeText(w, 1222, "1");
        TestDriver::TypeText(w, 1225, "1");
        TestDriver::Click(w, 1238); // do not ask again at the click
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_PEAKSCATTER));
    EXPECT_EQ(view->MouseTool(), kToolPeakScatter);
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDYES);
    Drag(*view, 20, 15, 20, 15);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Peak-Analyse mit Gauss-Fit I*e^((r-r0)²/b²) + Io");
    EXPECT_NE(driver.Boxes()[0].text.find("\n\nPeak korrigieren?"), std::string::npos);
    EXPECT_EQ(view->MouseTool(), kToolPeakScatterNext);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    // The centre: the clipped light of its neighbours within the radius.
    double expected = 0;
    for (int32_t j = -3; j <= 3; ++j)
        for (int32_t i = -3; i <= 3; ++i) {
            const int32_t d2 = i * i + j * j;
            if (d2 == 0 || d2 > 9) continue;
            const double cut = truth(20 + i, 15 + j) - std::min(30000.0, truth(20 + i, 15 + j));
            expected += int32_t((1 - std::sqrt(double(d2)) / 3) * 65535) * cut / 16777216.0;
        }
    EXPECT_NEAR(Red(dark.image, 20, 15), expected, 0.05 * expected);
    EXPECT_GT(expected, 100);
    EXPECT_EQ(Red(dark.image, 2, 2), 0);
    EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
}

// Cancel in the question leaves the dark as it was and ends the tool.
TEST_F(ImageCorrectionsTest, CancellingThePeakReflexChangesNothing) {
    ImageWindow* view = OpenWindow([](int32_t x, int32_t y) {
        const double r2 = (x - 20.0) * (x - 20.0) + (y - 15.0) * (y - 15.0);
        return uint16_t(1000 + 20000 * std::exp(-r2 / 6.0));
    });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Reflex-Korrektur:");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_PEAKREFLEX));
    EXPECT_EQ(view->MouseTool(), kToolPeakReflex);
    driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDCANCEL);
    Drag(*view, 20, 15, 20, 15);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_EQ(view->MouseTool(), -1);
}

// By default the background subtraction shows its result in a new window, which
// gets the dark; the source window keeps its masters and settings.
TEST_F(ImageCorrectionsTest, TheBackgroundResultGoesIntoANewWindowByDefault) {
    ImageWindow* view = OpenWindow([](int32_t x, int32_t) { return uint16_t(2000 + 10 * x); });
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    ASSERT_TRUE(Choose(*view, CM_BV_POLYBACKGROUND));
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
    ImageWindow* result = WindowAfter(view);
    ASSERT_NE(result, nullptr);
    const MasterFrame& dark = *result->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_NEAR(Red(dark.image, 30, 4), 2300, 1);
    EXPECT_NEAR(Red(Shown(*result), 30, 4), 0, 1);
}

// With an active section the fit covers the section only: its result window holds
// the section's pixels, and the sections follow them to the new origin; with
// "only the section corrected" the whole image stays, and so do the sections.
TEST_F(ImageCorrectionsTest, TheFlattenResultMovesTheSectionsWithTheImage) {
    for (const bool sectionMode : {false, true}) {
        ImageWindow* view = OpenWindow([](int32_t x, int32_t) { return uint16_t(2000 + 10 * x); });
        ASSERT_NE(view, nullptr);
        ImageRect* other = view->SectionOps().GetSection(1);
        other->x = AxisRange{10, 5, 1};
        other->y = AxisRange{8, 4, 1};
        ImageRect* active = view->SectionOps().GetSection(2);
        active->x = AxisRange{5, 30, 1};
        active->y = AxisRange{3, 20, 1};
        view->SectionOps().SetActive(active);
        driver.OnNextModal([sectionMode](win::Window& w) {
            auto& d = static_cast<win::Dialog&>(w);
            if (d.IsDlgButtonChecked(19069) != win::BST_CHECKED) TestDriver::Click(w, 19069);
            if ((d.IsDlgButtonChecked(19070) == win::BST_CHECKED) != sectionMode)
                TestDriver::Click(w, 19070);
            TestDriver::PressKey(w, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(*view, CM_BV_POLYBACKGROUND));
        ImageWindow* result = WindowAfter(view);
        ASSERT_NE(result, nullptr);
        const Arry& out = *result->GetSourceArray();
        EXPECT_EQ(out.DimSize(0), sectionMode ? kCorrW : 30) << sectionMode;
        EXPECT_EQ(out.DimSize(1), sectionMode ? kCorrH : 20) << sectionMode;
        // The whole picture, its columns in place: the first and the last
        // column (outside the section in section mode) as they were.
        EXPECT_EQ(Red(out, 0, 0), sectionMode ? 2000 : 2050) << sectionMode;
        EXPECT_EQ(Red(out, out.DimSize(0) - 1, out.DimSize(1) - 1),
                  sectionMode ? 2000 + 10 * (kCorrW - 1) : 2340)
            << sectionMode;
        EXPECT_EQ(result->SectionOps().GetSection(1)->x.start, sectionMode ? 10u : 5u)
            << sectionMode;
        EXPECT_EQ(result->SectionOps().GetSection(1)->y.start, sectionMode ? 8u : 5u)
            << sectionMode;
        EXPECT_FALSE(result->Master(kMasterDark)->IsEmpty());
    }
}

// An inactive dark that fits the image: the brush asks whether it is to be
// replaced. Cancel ends the tool and leaves the dark as it was; No takes it as
// it is, switched on, and the brush adds to it; Yes starts from a black one.
TEST_F(ImageCorrectionsTest, TheBrushAsksAboutAnInactiveDark) {
    ImageWindow* view = OpenWindow([](int32_t x, int32_t) { return uint16_t(1000 + x); });
    ASSERT_NE(view, nullptr);
    Arry old;
    MakePixelArray(old, kCorrW, kCorrH);
    for (int32_t y = 0; y < kCorrH; ++y)
        for (int32_t x = 0; x < kCorrW; ++x)
            *PixelAt(old, x, y) = MakeRGB16(7, 7, 7);
    for (int answer : {win::IDCANCEL, win::IDNO, win::IDYES}) {
        SCOPED_TRACE(answer);
        MasterFrame& dark = *view->Master(kMasterDark);
        dark.image.Copy(old, 0);
        dark.name.Assign("Alt");
        view->EnableMaster(kMasterDark, false);
        view->Mouse().ResetMouseTool();
        Settle();
        const size_t asked = driver.Boxes().size();
        driver.AnswerNextBox(answer);
        if (answer != win::IDCANCEL)
            driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
        ASSERT_TRUE(Choose(*view, CM_BV_BRUSH));
        ASSERT_EQ(driver.Boxes().size(), asked + 1);
        EXPECT_EQ(driver.Boxes().back().caption, "Dark für Bildkorrektur anlegen:");
        EXPECT_EQ(driver.Boxes().back().text,
                  "Soll das vorhandene, inaktive Dark des Bildes gelöscht und ein neues angelegt "
                  "werden?");
        const MasterFrame& now = *view->Master(kMasterDark);
        if (answer == win::IDCANCEL) {
            EXPECT_NE(view->MouseTool(), kToolBrushRect);
            EXPECT_FALSE(view->Settings().procFlags & kProcDarkSubtraction);
            EXPECT_EQ(Red(now.image, 12, 12), 7);
            continue;
        }
        EXPECT_EQ(view->MouseTool(), kToolBrushRect);
        EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
        EXPECT_EQ(std::string(now.name.Text() ? now.name.Text() : ""),
                  answer == win::IDNO ? "Alt" : "");
        Drag(*view, 0, 0, 10, 10);
        const Arry& painted = view->Master(kMasterDark)->image;
        EXPECT_EQ(Red(painted, 12, 12), answer == win::IDNO ? 7 : 0); // outside the rectangle
        EXPECT_GT(Red(painted, 3, 3), 7);
    }
}

} // namespace
