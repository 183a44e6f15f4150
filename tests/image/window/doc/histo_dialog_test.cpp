// "Einstellungen für Dateiformat und Vorschau" opened with Ctrl+E on the image
// window: the gradation chosen with keys and the black and white point dragged
// in the histogram change the window's pixels at once (each pixel through the
// display's gradation table); Cancel gives the window its own display back, OK
// keeps the settings.
#include "image/window/histo_dialog.h"

#include "../../../shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/gradation_lut.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Arry Picture(int32_t w, int32_t h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(x * 997 + y * 13), uint16_t(y * 1201 + 7),
                                          uint16_t((x * y * 37) & 0xFFFF));
    return a;
}

// Pixels of the grab that differ from the picture through the table (null: none);
// image row 0 is the bottom row on the screen.
int32_t Wrong(const QImage& grab, const Arry& picture, const uint16_t* table) {
    const int32_t w = picture.DimSize(0), h = picture.DimSize(1);
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16 p = *PixelAt(picture, x, h - 1 - y);
            const QRgb c = grab.pixel(x, y);
            const auto shown = [&](uint16_t v) { return (table ? table[v] : v) >> 8; };
            if (qRed(c) != shown(p.r) || qGreen(c) != shown(p.g) || qBlue(c) != shown(p.b)) ++wrong;
        }
    return wrong;
}

class HistoDialogTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        CmImageWindow(*client);
        Settle();
        auto* frame = dynamic_cast<BitmapFrame*>(client->ActiveChild());
        ASSERT_NE(frame, nullptr);
        view = frame->View();
        picture = Picture(80, 60);
        view->SetLocalImage(picture);
        view->Settings().gradType = kGradLinear;
        view->Settings().gradParam = 1.0;
        Settle();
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
    QImage Grab() {
        Settle();
        return view->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The pixels the window shows against the gradation of the settings it uses.
    int32_t WrongForSettings() {
        std::vector<uint16_t> table(65536);
        const ImageSettings& s = view->Settings();
        if (HasFreeCurveGradation(s))
            CurveGradationLut(table.data(), 16, s.curve.X, s.curve.Y, s.gradType);
        else
            BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, s);
        return Wrong(Grab(), picture, table.data());
    }
    // Ctrl+E on the image, as a person presses it.
    void PressCtrlE() {
        view->Widget()->setFocus();
        QTest::keyClick(view->Widget(), Qt::Key_E, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // Gamma from the gradation box (one step down from "Linear"), then the
    // parameter typed and taken with Enter, which keeps the dialog open.
    static void ChooseGamma(win::Window& dialog, const char* value) {
        win::TestDriver::Focus(dialog, 18542);
        QWidget* combo = dialog.ChildWithId(18542)->Widget();
        QTest::keyClick(combo, Qt::Key_Down);
        Settle();
        win::TestDriver::TypeText(dialog, 18544, value);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
    }
    // A drag in the histogram from one level to another.
    static void Drag(win::Window& dialog, double fromLevel, double toLevel) {
        QWidget* histogram = dialog.Widget()->findChild<QWidget*>(QStringLiteral("histogram"));
        ASSERT_NE(histogram, nullptr);
        const int w = histogram->width() - 1, y = histogram->height() / 2;
        const QPoint a(int(fromLevel * w / 255.0 + 0.5), y), b(int(toLevel * w / 255.0 + 0.5), y);
        QTest::mousePress(histogram, Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseMove(histogram, b);
        QTest::mouseRelease(histogram, Qt::LeftButton, Qt::NoModifier, b);
        Settle();
    }

    BitmapView* view = nullptr;
    Arry picture;
    win::TestDriver driver;
};

TEST_F(HistoDialogTest, GammaAndStretchArePreviewedAndCancelRestores) {
    ASSERT_EQ(Wrong(Grab(), picture, nullptr), 0);
    bool opened = false;
    uint32_t black = 0, white = 0;
    driver.OnNextModal([&](win::Window& dialog) {
        opened = true;
        ChooseGamma(dialog, "2");
        // Enter in the edit took the value; the dialog is still open.
        EXPECT_TRUE(dialog.Widget() && dialog.Widget()->isVisible());
        EXPECT_EQ(view->Settings().gradType, kGradGamma);
        EXPECT_DOUBLE_EQ(view->Settings().gradParam, 2.0);
        EXPECT_GT(Wrong(Grab(), picture, nullptr), 1000);
        EXPECT_EQ(WrongForSettings(), 0);
        // The window's own settings are untouched while the dialog previews.
        EXPECT_DOUBLE_EQ(view->OwnSettings().gradParam, 1.0);

        Drag(dialog, 40, 160);
        black = view->Settings().blackPoint;
        white = view->Settings().whitePoint;
        EXPECT_NEAR(black, 40 * 256, 300);
        EXPECT_NEAR(white, 160 * 256, 300);
        EXPECT_EQ(WrongForSettings(), 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    ASSERT_TRUE(opened);
    EXPECT_EQ(view->Settings().gradType, kGradLinear);
    EXPECT_EQ(view->Settings().blackPoint, 0u);
    EXPECT_EQ(Wrong(Grab(), picture, nullptr), 0);
}

TEST_F(HistoDialogTest, OkKeepsTheSettingsAndADoubleClickResetsTheRange) {
    driver.OnNextModal([&](win::Window& dialog) {
        Drag(dialog, 20, 200);
        EXPECT_NEAR(view->Settings().blackPoint, 20 * 256, 300);
        QWidget* histogram = dialog.Widget()->findChild<QWidget*>(QStringLiteral("histogram"));
        const QPoint middle(histogram->width() / 2, 5);
        QTest::mouseDClick(histogram, Qt::LeftButton, Qt::NoModifier, middle);
        // The double click leaves the button down in Qt's test state; the
        // person lets go of it.
        QTest::mouseRelease(histogram, Qt::LeftButton, Qt::NoModifier, middle);
        Settle();
        EXPECT_EQ(view->Settings().blackPoint, 0u);
        EXPECT_EQ(view->Settings().whitePoint, 65535u);
        ChooseGamma(dialog, "0.5");
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    PressCtrlE();
    EXPECT_EQ(view->OwnSettings().gradType, kGradGamma);
    EXPECT_DOUBLE_EQ(view->OwnSettings().gradParam, 0.5);
    EXPECT_EQ(&view->Settings(), &view->OwnSettings());
    EXPECT_GT(Wrong(Grab(), picture, nullptr), 1000);
    EXPECT_EQ(WrongForSettings(), 0);
}

// A parameter outside the type's range is refused with a message and changes nothing.
TEST_F(HistoDialogTest, AParameterOutOfRangeIsRefused) {
    driver.OnNextModal([&](win::Window& dialog) {
        ChooseGamma(dialog, "9000");
        EXPECT_DOUBLE_EQ(view->Settings().gradParam, 1.0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bitte einen Wert zwischen 0.01 und 5000 eingeben!");
}

// The colour controls: a channel left out of "Anwenden auf" is shown without the
// gradation, "Graustufen, 8.8 Bit" shows grey; the Bayer matrix is possible only
// for Bayer data; Cancel gives the window its own display back.
TEST_F(HistoDialogTest, ChannelsAndDataFormatArePreviewed) {
    driver.OnNextModal([&](win::Window& dialog) {
        ChooseGamma(dialog, "2");
        std::vector<uint16_t> table(65536);
        BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, view->Settings());
        win::TestDriver::Click(dialog, 18507); // "B" off
        Settle();
        EXPECT_EQ(view->Settings().histFlags & kHistApplyBlue, 0);
        const QImage grab = Grab();
        int32_t wrong = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const dRGB16 p = *PixelAt(picture, x, 59 - y);
                const QRgb c = grab.pixel(x, y);
                if (qRed(c) != table[p.r] >> 8 || qBlue(c) != p.b >> 8) ++wrong;
            }
        EXPECT_EQ(wrong, 0);

        EXPECT_FALSE(dialog.ChildWithId(18537)->IsWindowEnabled());
        win::TestDriver::Click(dialog, 18548); // "Graustufen, 8.8 Bit"
        Settle();
        EXPECT_EQ(view->Settings().format & kFormatDataMask, 2);
        const QImage grey = Grab();
        int32_t coloured = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const QRgb c = grey.pixel(x, y);
                if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ++coloured;
            }
        EXPECT_EQ(coloured, 0);
        EXPECT_FALSE(dialog.ChildWithId(18537)->IsWindowEnabled());
        win::TestDriver::Click(dialog, 18550); // "Bayer-Pattern, 16 Bit"
        Settle();
        EXPECT_EQ(view->Settings().format & (kFormatDataMask | kFormatBayer), kFormatBayer | 1);
        EXPECT_TRUE(dialog.ChildWithId(18537)->IsWindowEnabled());
        // "RG" seen from the top row of an image of even height is stored as code 0.
        win::TestDriver::Click(dialog, 18539);
        Settle();
        EXPECT_EQ((view->Settings().format & kFormatMatrixMask) >> kFormatMatrixShift, 0);
        EXPECT_EQ(view->OwnSettings().format & kFormatBayer, 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_EQ(view->Settings().histFlags & kHistApplyBlue, kHistApplyBlue);
    EXPECT_EQ(Wrong(Grab(), picture, nullptr), 0);
}

// The number edits: a value out of range is refused with its message and OK
// keeps the dialog; Enter in an edit takes it; OK keeps every value.
TEST_F(HistoDialogTest, NumberEditsAreCheckedAndKept) {
    int32_t open = 0;
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::TypeText(dialog, 18556, "5000");
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        open += dialog.Widget() && dialog.Widget()->isVisible() ? 1 : 0;
        win::TestDriver::TypeText(dialog, 18556, "250");
        win::TestDriver::TypeText(dialog, 18592, "12");
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        open += dialog.Widget() && dialog.Widget()->isVisible() ? 1 : 0;
        EXPECT_EQ(view->Settings().noiseThreshold, 12);
        win::TestDriver::TypeText(dialog, 18559, "0.25");
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    PressCtrlE();
    EXPECT_EQ(open, 2);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bitte einen Wert zwischen 1 und 1000 eingeben!");
    EXPECT_EQ(view->OwnSettings().edgeCompression, 250);
    EXPECT_EQ(view->OwnSettings().noiseThreshold, 12);
    EXPECT_EQ(view->OwnSettings().fringeSuppression, 2500);
}

// "frei definiert" asks for a new curve (3 points, Y = X); dragging the middle
// point up brightens the window's pixels through the curve; the point's context
// menu deletes it; OK keeps the curve.
TEST_F(HistoDialogTest, AFreeCurveIsMadeDraggedAndEdited) {
    driver.OnNextModal([&](win::Window& dialog) {
        driver.OnNextModal([&](win::Window& ask) {
            EXPECT_EQ(ask.GetWindowText(), "Freie Gradationskurve neu anlegen");
            win::TestDriver::TypeText(ask, IDC_INPUT_EDIT, "3");
            win::TestDriver::Click(ask, IDC_INPUT_OPTION); // Y = X
            win::TestDriver::Click(ask, win::IDOK);
        });
        win::TestDriver::Focus(dialog, 18542);
        QWidget* combo = dialog.ChildWithId(18542)->Widget();
        for (int i = 0; i < 4; ++i) // Linear, Gamma, asinh(), Midtone, frei definiert
            QTest::keyClick(combo, Qt::Key_Down);
        Settle();
        ASSERT_EQ(view->Settings().gradType, kGradCurve);
        ASSERT_EQ(view->Settings().curve.X.Count(), 3);
        EXPECT_EQ(WrongForSettings(), 0);

        QWidget* histogram = dialog.Widget()->findChild<QWidget*>(QStringLiteral("histogram"));
        ASSERT_NE(histogram, nullptr);
        const int w = histogram->width() - 1, h = histogram->height() - 1;
        const auto at = [&](double u, double v) {
            return QPoint(int(u * w + 0.5), int((1 - v) * h + 0.5));
        };
        QTest::mousePress(histogram, Qt::LeftButton, Qt::NoModifier, at(0.5005, 0.5005));
        QTest::mouseMove(histogram, at(0.5, 0.8));
        QTest::mouseRelease(histogram, Qt::LeftButton, Qt::NoModifier, at(0.5, 0.8));
        Settle();
        const auto* y = reinterpret_cast<const double*>(view->Settings().curve.Y.Data());
        EXPECT_NEAR(y[1], 0.8, 0.02);
        EXPECT_EQ(WrongForSettings(), 0);
        EXPECT_GT(Wrong(Grab(), picture, nullptr), 1000);

        driver.ChooseNextMenuItem(18697); // "Stützpunkt löschen"
        const QPoint point = at(0.5, 0.8);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, point, histogram->mapToGlobal(point));
        QApplication::sendEvent(histogram, &menu);
        Settle();
        EXPECT_EQ(view->Settings().curve.X.Count(), 2);
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    PressCtrlE();
    EXPECT_EQ(view->OwnSettings().gradType, kGradCurve);
    EXPECT_EQ(view->OwnSettings().curve.X.Count(), 2);
    ASSERT_EQ(driver.Menus().size(), 1u);
    // The curve's eight commands, the combined histogram and the direct help
    // between separators.
    ASSERT_EQ(driver.Menus()[0].items.size(), 12u);
    EXPECT_EQ(driver.Menus()[0].items[0].id, 18697);
    EXPECT_EQ(driver.Menus()[0].items[9].id, 18695);
    EXPECT_EQ(WrongForSettings(), 0);
}

// "Dunkelabzug" is possible with a master dark and shows the image less the dark
// at once, as the result image computes it; the window's own image stays.
TEST_F(HistoDialogTest, DarkSubtractionIsShownInTheDisplay) {
    Arry dark;
    MakePixelArray(dark, 80, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            *PixelAt(dark, x, y) = MakeRGB16(uint16_t(3000 + x * 10), 2500, uint16_t(y * 40));
    driver.OnNextModal([&](win::Window& dialog) {
        EXPECT_FALSE(dialog.ChildWithId(18572)->IsWindowEnabled());
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    view->GetMaster(kMasterDark)->image.Copy(dark, 0);
    driver.OnNextModal([&](win::Window& dialog) {
        ASSERT_TRUE(dialog.ChildWithId(18572)->IsWindowEnabled());
        win::TestDriver::Click(dialog, 18572);
        Settle();
        EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
        Arry expected;
        ASSERT_TRUE(view->ComputeResultImage(expected));
        // The reference left the window's image as it was.
        EXPECT_EQ(PixelAt(*view->GetSourceArray(), 7, 5)->r, PixelAt(picture, 7, 5)->r);
        EXPECT_LT(PixelAt(expected, 7, 5)->r, PixelAt(picture, 7, 5)->r);
        EXPECT_EQ(Wrong(Grab(), expected, nullptr), 0);
        EXPECT_GT(Wrong(Grab(), picture, nullptr), 1000);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_EQ(Wrong(Grab(), picture, nullptr), 0);
}

} // namespace
