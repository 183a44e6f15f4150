// "Einstellungen für Dateiformat und Vorschau" opened with Ctrl+E on the image
// window: the gradation chosen with keys and the black and white point dragged
// in the histogram change the window's pixels at once (each pixel through the
// display's gradation table); Cancel gives the window its own display back, OK
// keeps the settings.
#include "image/window/histo/histo_dialog.h"

#include "support/shell/shell_fixture.h"
#include "dialog_help_topic.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "datafiles/clip_formats.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/render/image_render.h"
#include "image/window/histo/histo_calib.h"
#include "image/window/histo/histo_curve.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/masters/master_commands.h"

#include <cmath>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

Arry PictureHistoDialog(int32_t w, int32_t h) {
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
        auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
        ASSERT_NE(frame, nullptr);
        view = frame->View();
        picture = PictureHistoDialog(80, 60);
        view->SetLocalImage(picture);
        view->Settings().gradType = kGradLinear;
        view->Settings().gradParam = 1.0;
        Settle();
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    QImage Grab() {
        Settle();
        return view->AsWindow().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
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
    // Pixels of the window that differ from the picture rendered through the
    // settings the window uses, by the plain one-thread pass.
    int32_t WrongForReference() {
        const ImageSettings& s = view->Settings();
        std::vector<uint16_t> table(65536);
        BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, s);
        const int32_t w = picture.DimSize(0), h = picture.DimSize(1);
        const auto dib = Dib::Create(w, h, 24);
        ImageRenderJob job;
        job.settings = &s;
        job.source.Init(&picture);
        job.gradation = IsGradationNeutral(s) ? nullptr : table.data();
        job.output.AttachDib(const_cast<char*>(dib->Bits()), w, h, 24);
        RenderImagePixels(job);
        const QImage grab = Grab();
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(dib->Row(h - 1 - y));
            for (int32_t x = 0; x < w; ++x)
                if (grab.pixel(x, y) != qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x])) ++wrong;
        }
        return wrong;
    }
    static QWidget* Histogram(win::Window& dialog) {
        return dialog.Widget()->findChild<QWidget*>(QStringLiteral("histogram"));
    }
    // The histogram's context menu at a place, as the right button opens it.
    static void ContextMenu(win::Window& dialog, QPoint at) {
        QWidget* histogram = Histogram(dialog);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, histogram->mapToGlobal(at));
        QApplication::sendEvent(histogram, &menu);
        Settle();
    }
    // Ctrl+E on the image, as a person presses it.
    void PressCtrlE() {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_E, Qt::ControlModifier);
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

    ImageWindow* view = nullptr;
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

// F1 in the histogram dialog opens the part on the histogram and gradation,
// and leaves the dialog open.
TEST_F(HistoDialogTest, F1OpensTheHistogramsPartOfTheHelp) {
    bool open = false;
    driver.OnNextModal([&](win::Window& dialog) {
        ExpectF1OpensTopic(dialog, 7651);
        open = dialog.IsWindowVisible();
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_TRUE(open);
}

// Into Midtone the parameter becomes the midtone point (log10(p) / 2 + 0.5), out
// of it back; between the other types it stays.
TEST_F(HistoDialogTest, MidtoneConvertsTheParameterBothWays) {
    driver.OnNextModal([&](win::Window& dialog) {
        ChooseGamma(dialog, "2");
        win::TestDriver::Focus(dialog, 18542);
        QWidget* combo = dialog.ChildWithId(18542)->Widget();
        QTest::keyClick(combo, Qt::Key_Down); // asinh()
        Settle();
        EXPECT_EQ(view->Settings().gradType, kGradAsinh);
        EXPECT_DOUBLE_EQ(view->Settings().gradParam, 2.0);
        QTest::keyClick(combo, Qt::Key_Down); // Midtone
        Settle();
        EXPECT_EQ(view->Settings().gradType, kGradMidtone);
        EXPECT_NEAR(view->Settings().gradParam, std::log10(2.0) / 2 + 0.5, 1e-12);
        QTest::keyClick(combo, Qt::Key_Up); // asinh()
        Settle();
        EXPECT_EQ(view->Settings().gradType, kGradAsinh);
        EXPECT_NEAR(view->Settings().gradParam, 2.0, 1e-12);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
}

// The gradation parameter's slider moves the parameter and its field, previewed
// at once; Alt+O closes the dialog keeping what was set.
TEST_F(HistoDialogTest, TheParameterSliderMovesTheGammaAndAltOCloses) {
    bool opened = false;
    driver.OnNextModal([&](win::Window& dialog) {
        opened = true;
        ChooseGamma(dialog, "1.5");
        QWidget* slider = dialog.ChildWithId(18543)->Widget();
        ASSERT_TRUE(slider->isEnabled());
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_PageUp);
        Settle();
        const double moved = view->Settings().gradParam;
        EXPECT_GT(moved, 1.5);
        EXPECT_LE(moved, 10.0);
        EXPECT_DOUBLE_EQ(std::stod(dialog.ChildWithId(18544)->GetWindowText()), moved);
        EXPECT_EQ(WrongForSettings(), 0);
        QTest::keyClick(slider, Qt::Key_O, Qt::AltModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    });
    PressCtrlE();
    ASSERT_TRUE(opened);
    EXPECT_EQ(view->OwnSettings().gradType, kGradGamma);
    EXPECT_GT(view->OwnSettings().gradParam, 1.5);
    EXPECT_EQ(&view->Settings(), &view->OwnSettings());
}

// Escape while a point of the curve is dragged puts the curve back as it was
// and leaves the dialog open; the next Escape cancels it.
TEST_F(HistoDialogTest, EscapeDuringAPointDragPutsTheCurveBack) {
    bool stillOpen = false;
    driver.OnNextModal([&](win::Window& dialog) {
        driver.OnNextModal([&](win::Window& ask) {
            win::TestDriver::TypeText(ask, IDC_INPUT_EDIT, "3");
            win::TestDriver::Click(ask, IDC_INPUT_OPTION); // Y = X
            win::TestDriver::Click(ask, win::IDOK);
        });
        win::TestDriver::Focus(dialog, 18542);
        QWidget* combo = dialog.ChildWithId(18542)->Widget();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        Settle();
        ASSERT_EQ(view->Settings().gradType, kGradCurve);
        QWidget* histogram = Histogram(dialog);
        const int w = histogram->width() - 1, h = histogram->height() - 1;
        const auto at = [&](double u, double v) {
            return QPoint(int(u * w + 0.5), int((1 - v) * h + 0.5));
        };
        QTest::mousePress(histogram, Qt::LeftButton, Qt::NoModifier, at(0.5005, 0.5005));
        QTest::mouseMove(histogram, at(0.5, 0.8));
        Settle();
        const auto y = [&] {
            return reinterpret_cast<const double*>(view->Settings().curve.Y.Data())[1];
        };
        EXPECT_NEAR(y(), 0.8, 0.02);
        QWidget* ok = dialog.ChildWithId(1)->Widget();
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Escape);
        Settle();
        EXPECT_NEAR(y(), 0.5, 0.01);
        stillOpen = dialog.Widget() && dialog.Widget()->isVisible();
        QTest::mouseRelease(histogram, Qt::LeftButton, Qt::NoModifier, at(0.5, 0.8));
        Settle();
        EXPECT_NEAR(y(), 0.5, 0.01) << "the release after Escape moves nothing";
        QTest::keyClick(ok, Qt::Key_Escape);
        Settle();
    });
    PressCtrlE();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(view->OwnSettings().gradType, kGradLinear) << "cancelled";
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

// "Rauschfilterschwelle" on pictures of fewer than 17 pixels a side: the filter
// reads only inside the picture, so a flat grey stays flat (within rounding).
TEST_F(HistoDialogTest, TheNoiseFilterKeepsSmallFlatPicturesFlat) {
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1},  {2, 3},  {5, 16},
                                                 {16, 4}, {17, 2}, {3, 17}};
    for (const auto& [w, h] : sizes) {
        Arry flat;
        MakePixelArray(flat, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(flat, x, y) = MakeRGB16(30000, 30000, 30000);
        view->SetLocalImage(flat);
        Settle();
        driver.OnNextModal([&](win::Window& dialog) {
            win::TestDriver::TypeText(dialog, 18592, "40");
            win::TestDriver::Focus(dialog, 1);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        PressCtrlE();
        ASSERT_EQ(view->Settings().noiseThreshold, 40) << w << "x" << h;
        const QImage grab = Grab();
        int32_t off = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const QRgb c = grab.pixel(x, y);
                for (int v : {qRed(c), qGreen(c), qBlue(c)})
                    if (std::abs(v - (30000 >> 8)) > 1) ++off;
            }
        EXPECT_EQ(off, 0) << w << "x" << h;
    }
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
// "Skalierung:" scales the dark in the display.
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
    view->Master(kMasterDark)->image.Copy(dark, 0);
    driver.OnNextModal([&](win::Window& dialog) {
        ASSERT_TRUE(dialog.ChildWithId(18572)->IsWindowEnabled());
        win::TestDriver::Click(dialog, 18572);
        Settle();
        EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
        Arry expected;
        ASSERT_TRUE(ComputeResultImage(*view, expected));
        // The reference left the window's image as it was.
        EXPECT_EQ(PixelAt(*view->GetSourceArray(), 7, 5)->r, PixelAt(picture, 7, 5)->r);
        EXPECT_LT(PixelAt(expected, 7, 5)->r, PixelAt(picture, 7, 5)->r);
        EXPECT_EQ(Wrong(Grab(), expected, nullptr), 0);
        EXPECT_GT(Wrong(Grab(), picture, nullptr), 1000);
        // "Skalierung:" one page up: more of the dark is taken off.
        QWidget* scale = dialog.ChildWithId(18521)->Widget();
        scale->setFocus();
        QTest::keyClick(scale, Qt::Key_PageUp);
        Settle();
        EXPECT_NEAR(view->Settings().darkScale, 1.145, 1e-9);
        Arry scaled;
        ASSERT_TRUE(ComputeResultImage(*view, scaled));
        EXPECT_LT(PixelAt(scaled, 7, 5)->r, PixelAt(expected, 7, 5)->r);
        EXPECT_EQ(Wrong(Grab(), scaled, nullptr), 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_EQ(Wrong(Grab(), picture, nullptr), 0);
}

// A scaled dark replaced by another master is shown as the new one scaled, not
// through the dark derived from the old one.
TEST_F(HistoDialogTest, AReplacedDarkIsScaledAfresh) {
    const auto flatDark = [](uint16_t v) {
        Arry dark;
        MakePixelArray(dark, 80, 60);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                *PixelAt(dark, x, y) = MakeRGB16(v, v, v);
        return dark;
    };
    view->Master(kMasterDark)->image.Copy(flatDark(1000), 0);
    view->Settings().procFlags |= kProcDarkSubtraction;
    view->Settings().darkScale = 1.5;
    view->Redraw(true);
    Grab();
    const Arry& derived = view->Corrections().darks.derivedDark;
    ASSERT_EQ(derived.NumDims(), 2);
    EXPECT_EQ(PixelAt(derived, 7, 5)->r, 1500);
    view->Master(kMasterDark)->image.Copy(flatDark(2000), 0);
    view->Redraw(true);
    Grab();
    ASSERT_EQ(derived.NumDims(), 2);
    EXPECT_EQ(PixelAt(derived, 7, 5)->r, 3000);
}

// The sliders: Page Up on the red level raises red by half a step of the
// gain, a typed green background is added to green, the colour saturation
// moves the colours; every change is in the window at once, as the one-thread
// pass computes it. Cancel gives the window its own display back.
TEST_F(HistoDialogTest, LevelBackgroundAndSaturationSlidersChangeTheDisplay) {
    driver.OnNextModal([&](win::Window& dialog) {
        QWidget* red = dialog.ChildWithId(18515)->Widget();
        red->setFocus();
        QTest::keyClick(red, Qt::Key_PageUp);
        Settle();
        EXPECT_DOUBLE_EQ(GetChannelGain(view->Settings(), 0), 1.5);
        EXPECT_DOUBLE_EQ(GetChannelGain(view->Settings(), 1), 1.0);
        EXPECT_DOUBLE_EQ(GetChannelGain(view->Settings(), 2), 1.0);
        EXPECT_EQ(dialog.ChildWithId(18516)->GetWindowText(), "1.5");
        const QImage grab = Grab();
        int32_t wrong = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const dRGB16 p = *PixelAt(picture, x, 59 - y);
                const int r = int(std::min(65535.0, std::trunc(p.r * 1.5))) >> 8;
                if (grab.pixel(x, y) != qRgb(r, p.g >> 8, p.b >> 8)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);

        win::TestDriver::TypeText(dialog, 18531, "1000");
        win::TestDriver::Focus(dialog, 18530); // the field takes its value
        Settle();
        EXPECT_EQ(GetChannelOffset(view->Settings(), 1), 1000);
        EXPECT_EQ(GetChannelOffset(view->Settings(), 0), 0);
        EXPECT_EQ(GetChannelOffset(view->Settings(), 2), 0);
        EXPECT_EQ(WrongForReference(), 0);

        QWidget* saturation = dialog.ChildWithId(18563)->Widget();
        saturation->setFocus();
        const QImage before = Grab();
        QTest::keyClick(saturation, Qt::Key_PageUp);
        Settle();
        EXPECT_GT(view->Settings().saturation, 0);
        EXPECT_GT(Wrong(Grab(), picture, nullptr), 1000);
        EXPECT_NE(Grab(), before);
        EXPECT_EQ(WrongForReference(), 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_DOUBLE_EQ(GetChannelGain(view->Settings(), 0), 1.0);
    EXPECT_EQ(view->Settings().saturation, 0);
    EXPECT_EQ(Wrong(Grab(), picture, nullptr), 0);
}

// The calibration numbers (open with a master dark and flat): OK with the
// cursor in an edit takes its value and keeps the dialog; the temperatures are
// kept as (T + 274) × 64, negative while the interpolation is off; the hot-pixel
// limit and the coefficient × 256; a value out of range is refused.
TEST_F(HistoDialogTest, CalibrationNumbersAreStoredAsTheirCodes) {
    Arry dark;
    MakePixelArray(dark, 80, 60);
    view->Master(kMasterDark)->image.Copy(dark, 0);
    view->Master(kMasterFlat)->image.Copy(dark, 0);
    int32_t open = 0;
    driver.OnNextModal([&](win::Window& dialog) {
        EXPECT_EQ(dialog.ChildWithId(18604)->GetWindowText(), "20");
        EXPECT_TRUE(dialog.ChildWithId(18604)->IsWindowEnabled());
        win::TestDriver::TypeText(dialog, 18601, "12");
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        open += dialog.Widget() && dialog.Widget()->isVisible() ? 1 : 0;
        EXPECT_EQ(view->Settings().flatCutoff, 12);
        EXPECT_EQ(view->OwnSettings().flatCutoff, 0);
        win::TestDriver::TypeText(dialog, 18604, "20");
        win::TestDriver::TypeText(dialog, 18605, "-10.5");
        win::TestDriver::TypeText(dialog, 18565, "1.5");
        win::TestDriver::TypeText(dialog, 18606, "600");
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        // The coefficient is out of its range: refused, the dialog stays.
        open += dialog.Widget() && dialog.Widget()->isVisible() ? 1 : 0;
        win::TestDriver::TypeText(dialog, 18606, "6");
        win::TestDriver::Click(dialog, 18603); // "mit Bias als zweitem Dark"
        EXPECT_EQ(dialog.ChildWithId(18565)->GetWindowText(), "1.5");
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    PressCtrlE();
    EXPECT_EQ(open, 2);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bitte einen Wert zwischen 0.1 und 100 eingeben!");
    const ImageSettings& s = view->OwnSettings();
    EXPECT_EQ(s.darkTemp, -18816); // 20 °C, interpolation off
    EXPECT_EQ(s.biasTemp, int16_t((274 - 10.5) * 64));
    EXPECT_EQ(s.hotPixelLimit, 384);
    EXPECT_EQ(s.tempCoeff, 6 * 256);
    EXPECT_EQ(s.flatCutoff, 12);
    EXPECT_DOUBLE_EQ(CodeTemperature(s.darkTemp), 20.0);
}

// A field reached without typing into it (as Tab reaches one): Return there is
// OK and closes the dialog. A value typed into a field and Return keep it open
// (the value taken); a second Return closes it.
TEST_F(HistoDialogTest, ReturnInAFieldLeftAsItWasClosesTheDialog) {
    // A flat in memory offers its cutoff field.
    view->Master(kMasterFlat)->image.Copy(picture, 0);
    bool inField = false, openAfterTab = false, openAfterTyping = false, openAfterSecond = false;
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Focus(dialog, 18601);
        Settle();
        inField = dynamic_cast<win::Edit*>(win::Window::GetFocusWindow()) != nullptr;
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        openAfterTab = dialog.Widget() && dialog.Widget()->isVisible();
        if (openAfterTab) win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_TRUE(inField);
    EXPECT_FALSE(openAfterTab);
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::TypeText(dialog, 18601, "3");
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        openAfterTyping = dialog.Widget() && dialog.Widget()->isVisible();
        EXPECT_EQ(view->Settings().flatCutoff, 3);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        Settle();
        openAfterSecond = dialog.Widget() && dialog.Widget()->isVisible();
        if (openAfterSecond) win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_TRUE(openAfterTyping);
    EXPECT_FALSE(openAfterSecond);
    EXPECT_EQ(view->OwnSettings().flatCutoff, 3);
}

// "Bias" unchecked with a bias in memory asks; No keeps it and the box;
// Yes removes it. "Dunkelabzug" with "Skalierung:" moved scales the dark in
// the display.
TEST_F(HistoDialogTest, TheBiasBoxAsksBeforeTheBiasGoes) {
    Arry bias;
    MakePixelArray(bias, 80, 60);
    view->Master(kMasterBias)->image.Copy(bias, 0);
    driver.AnswerNextBox(win::IDNO);
    driver.AnswerNextBox(win::IDYES);
    driver.OnNextModal([&](win::Window& dialog) {
        ASSERT_TRUE(static_cast<win::Dialog&>(dialog).IsDlgButtonChecked(18598));
        win::TestDriver::Click(dialog, 18598);
        Settle();
        EXPECT_TRUE(static_cast<win::Dialog&>(dialog).IsDlgButtonChecked(18598));
        EXPECT_FALSE(view->Master(kMasterBias)->IsEmpty());
        win::TestDriver::Click(dialog, 18598);
        Settle();
        EXPECT_FALSE(static_cast<win::Dialog&>(dialog).IsDlgButtonChecked(18598));
        EXPECT_TRUE(view->Master(kMasterBias)->IsEmpty());
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].text, "Soll das Bias-Frame aus dem Speicher entfernt werden?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Master-Bias entfernen");
}

// "Badpixel-Interpolation" shows whether the window holds listed bad pixels;
// unchecked it asks, and Yes removes them.
TEST_F(HistoDialogTest, TheBadPixelBoxAsksBeforeTheDataGo) {
    BadPixelEntry entries[2] = {{3, 4, 7, {}}, {10, 11, 1, {}}};
    BadPixelData::Build(entries, 2, nullptr, 60, view->Master(kMasterBadPixel)->image);
    ASSERT_FALSE(view->Master(kMasterBadPixel)->IsEmpty());
    driver.AnswerNextBox(win::IDYES);
    driver.OnNextModal([&](win::Window& dialog) {
        auto& d = static_cast<win::Dialog&>(dialog);
        ASSERT_TRUE(d.IsDlgButtonChecked(18586));
        win::TestDriver::Click(dialog, 18586);
        Settle();
        EXPECT_FALSE(d.IsDlgButtonChecked(18586));
        EXPECT_TRUE(view->Master(kMasterBadPixel)->IsEmpty());
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Sollen die Badpixel- und Crop-Daten aus dem Speicher entfernt werden?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Badpixel- und Crop-Daten entfernen");
}

// Shift held while a support point is dragged takes its neighbourhood along,
// weighted by the distance; points farther than 0.11 stay.
TEST(HistoCurveTest, ShiftDragMovesTheNeighbourhood) {
    CurvePoints p;
    p.x = {0.1, 0.45, 0.5, 0.55, 0.9};
    p.y = {0.1, 0.45, 0.5, 0.55, 0.9};
    const int32_t i = MoveCurvePoint(p, 2, 0.5, 0.7, false, true);
    EXPECT_EQ(i, 2);
    EXPECT_DOUBLE_EQ(p.y[2], 0.7);
    // Left neighbour: 0.45 + 0.2 e^(-230 · 0.0025) = 0.5625 (below 0.7, kept).
    EXPECT_NEAR(p.y[1], 0.45 + 0.2 * std::exp(-230 * 0.0025), 1e-12);
    // Right neighbour: 0.55 + 0.1125 = 0.6625, below the point: raised to it.
    EXPECT_DOUBLE_EQ(p.y[3], 0.7);
    EXPECT_DOUBLE_EQ(p.y[0], 0.1);
    EXPECT_DOUBLE_EQ(p.y[4], 0.9);
    // Passing a neighbour with Shift: the neighbour takes the point's place and
    // height, the point the neighbour's X.
    const int32_t j = MoveCurvePoint(p, 2, 0.4, 0.7, false, true);
    EXPECT_EQ(j, 1);
    EXPECT_DOUBLE_EQ(p.x[1], 0.4);
    EXPECT_DOUBLE_EQ(p.x[2], 0.45);
    EXPECT_DOUBLE_EQ(p.y[2], 0.7);
}

// The histogram's name: more decimals for a narrower stretch range, the
// channels when the gradation leaves one out.
TEST(HistoCurveTest, StretchRangeName) {
    ImageSettings s;
    InitImageSettings(s);
    s.histFlags = uint16_t(s.histFlags | kHistApplyRed | kHistApplyGreen | kHistApplyBlue);
    const struct {
        uint32_t low, high;
        const char* name;
    } cases[] = {{2688, 3072, "Stretch-Bereich: 10.50 - 12.00"},
                 {2688, 2752, "Stretch-Bereich: 10.500 - 10.750"},
                 {0, 65535, "Stretch-Bereich: 0 - 256"},
                 {0, 12800, "Stretch-Bereich: 0.0 - 50.0"}};
    for (const auto& c : cases) {
        s.blackPoint = c.low;
        s.whitePoint = c.high;
        EXPECT_EQ(StretchRangeName(s), c.name);
    }
    s.histFlags = uint16_t(s.histFlags & ~kHistApplyGreen);
    EXPECT_EQ(StretchRangeName(s), "Stretch-Bereich: 0.0 - 50.0 (rot,  - , blau)");
}

// In the dialog, a drag with Shift on the middle of five points lifts its
// neighbours too.
TEST_F(HistoDialogTest, AShiftDragInTheHistogramLiftsTheNeighbours) {
    ImageSettings& own = view->OwnSettings();
    CurvePoints p;
    p.x = {0.1, 0.45, 0.5, 0.55, 0.9};
    p.y = p.x;
    own.gradType = kGradCurve;
    SetCurvePoints(own, p);
    ASSERT_EQ(own.gradType, kGradCurve);
    driver.OnNextModal([&](win::Window& dialog) {
        QWidget* histogram = Histogram(dialog);
        const int w = histogram->width() - 1, h = histogram->height() - 1;
        const auto at = [&](double u, double v) {
            return QPoint(int(u * w + 0.5), int((1 - v) * h + 0.5));
        };
        QTest::mousePress(histogram, Qt::LeftButton, Qt::ShiftModifier, at(0.5, 0.5));
        QMouseEvent move(QEvent::MouseMove, at(0.5, 0.7), histogram->mapToGlobal(at(0.5, 0.7)),
                         Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(histogram, &move);
        QTest::mouseRelease(histogram, Qt::LeftButton, Qt::ShiftModifier, at(0.5, 0.7));
        win::TestDriver::ReleaseModifiers();
        Settle();
        const CurvePoints q = GetCurvePoints(view->Settings());
        ASSERT_EQ(q.Count(), 5);
        EXPECT_NEAR(q.y[2], 0.7, 0.01);
        EXPECT_GT(q.y[1], 0.5);
        EXPECT_DOUBLE_EQ(q.y[0], 0.1);
        EXPECT_EQ(WrongForSettings(), 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
}

// An image of one level everywhere, 0x8000 shown as 128, in `grey` and the view.
void ShowOneGreyLevel(ImageWindow& view, Arry& grey) {
    MakePixelArray(grey, 80, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            *PixelAt(grey, x, y) = MakeRGB16(0x8000, 0x8000, 0x8000);
    view.SetLocalImage(grey);
}

// The histogram draws the stretch range as a light band, the channels' curves
// (blue drawn last over the equal others) and the transfer function in magenta.
TEST_F(HistoDialogTest, HistogramShowsTheRangeTheChannelsAndTheTransferInTheirColours) {
    Arry grey;
    ShowOneGreyLevel(*view, grey);
    Settle();
    driver.OnNextModal([&](win::Window& dialog) {
        QWidget* histogram = Histogram(dialog);
        const QImage image = histogram->grab().toImage().convertToFormat(QImage::Format_RGB32);
        struct Case {
            const char* what;
            QRgb colour;
        };
        for (const Case& c : {Case{"range", qRgb(233, 216, 224)}, Case{"blue", qRgb(0, 0, 255)},
                              Case{"transfer", qRgb(255, 0, 255)}}) {
            bool found = false;
            for (int x = 0; x < image.width() && !found; ++x)
                for (int y = 20; y < image.height() && !found; ++y) // below the name
                    found = image.pixel(x, y) == c.colour;
            EXPECT_TRUE(found) << c.what;
        }
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
}

// The histogram's commands: "Bereich strecken" asks for both limits, "Nur
// Gesamthistogramm anzeigen" leaves out the channel curves, "Log X" moves the
// levels to their logarithm; the curve is copied and pasted back, the diagram
// goes on the clipboard in the program's diagram format.
TEST_F(HistoDialogTest, HistogramCommandsAndLogX) {
    Arry grey;
    ShowOneGreyLevel(*view, grey);
    view->Settings().histFlags = uint16_t(view->Settings().histFlags & ~kHistLogX);
    Settle();
    // Columns of the histogram that show the grey bars, and whether any pixel is
    // pure blue (the channels' curves, blue drawn last).
    const auto columns = [](QWidget* histogram, bool& blue) {
        const QImage image = histogram->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<int> found;
        blue = false;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 20; y < image.height(); ++y) { // below the name
                if (image.pixel(x, y) == qRgb(0, 0, 255)) blue = true;
                if (image.pixel(x, y) == qRgb(128, 128, 128) &&
                    (found.empty() || found.back() != x))
                    found.push_back(x);
            }
        return found;
    };
    driver.OnNextModal([&](win::Window& dialog) {
        QWidget* histogram = Histogram(dialog);
        const int w = histogram->width() - 1;
        bool red = false;
        columns(histogram, red);
        EXPECT_TRUE(red);
        driver.ChooseNextMenuItem(18695);
        ContextMenu(dialog, QPoint(5, 5));
        EXPECT_EQ(view->Settings().histView & 0x02, 0x02);
        std::vector<int> bars = columns(histogram, red);
        EXPECT_FALSE(red);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0], int(128.0 * w / 255.0));
        win::TestDriver::Click(dialog, 18509); // "Log X"
        Settle();
        EXPECT_TRUE(view->Settings().histFlags & kHistLogX);
        bars = columns(histogram, red);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0], int((std::log10(128.0) + 0.05) / 2.4566 * w));
        win::TestDriver::Click(dialog, 18509);
        Settle();

        // "Bereich strecken": 10.5 to 12 (levels 2688 to 3072).
        driver.OnNextModal([](win::Window& ask) {
            EXPECT_EQ(ask.GetWindowText(), "Histogramm-Bereich strecken");
            win::TestDriver::TypeText(ask, IDC_INPUT_EDIT, "10.5");
            win::TestDriver::Click(ask, win::IDOK);
        });
        driver.OnNextModal([](win::Window& ask) {
            win::TestDriver::TypeText(ask, IDC_INPUT_EDIT, "12");
            win::TestDriver::Click(ask, win::IDOK);
        });
        driver.ChooseNextMenuItem(18694);
        ContextMenu(dialog, QPoint(5, 5));
        EXPECT_EQ(view->Settings().blackPoint, 2688u);
        EXPECT_EQ(view->Settings().whitePoint, 3072u);
        std::vector<uint16_t> table(65536);
        BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, view->Settings());
        EXPECT_EQ(Wrong(Grab(), grey, table.data()), 0);

        driver.ChooseNextMenuItem(18702);
        ContextMenu(dialog, QPoint(5, 5));
        EXPECT_EQ(FindClipboardFormat(), kClipDiagram);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_EQ(view->Settings().blackPoint, 0u);
}

TEST_F(HistoDialogTest, TheCurveIsCopiedAndPastedBack) {
    ImageSettings& own = view->OwnSettings();
    CurvePoints p;
    p.x = {0.2, 0.6, 0.9};
    p.y = {0.1, 0.8, 0.95};
    own.gradType = kGradCurve;
    SetCurvePoints(own, p);
    driver.OnNextModal([&](win::Window& dialog) {
        const QPoint somewhere(Histogram(dialog)->width() / 3, 5);
        driver.ChooseNextMenuItem(18699);
        ContextMenu(dialog, somewhere);
        EXPECT_EQ(FindClipboardFormat(), kClipDataSet);
        driver.ChooseNextMenuItem(18693); // neutral: Y = X
        ContextMenu(dialog, somewhere);
        EXPECT_DOUBLE_EQ(GetCurvePoints(view->Settings()).y[0], 0.0);
        driver.ChooseNextMenuItem(18700);
        ContextMenu(dialog, somewhere);
        const CurvePoints q = GetCurvePoints(view->Settings());
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
        EXPECT_EQ(WrongForSettings(), 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    PressCtrlE();
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
