// The data format and Bayer controls of "Einstellungen für Dateiformat und
// Vorschau" on a list of camera RAWs opened with Ctrl+O: the sensor data fix the
// 16-bit format, so the group offers only "RGB" and "Bayer-Pattern"; a decoding chosen
// in "Vorab-Dekodierung:" leaves "RGB" alone and lets the mask be given, and the
// Bayer matrix then decides the colours the reader makes (pixels of the window).
#include "image_window_fixture.h"
#include "mosaic_dng.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "image/window/display_operations.h"
#include "image/window/process/result_placement.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class HistoFormatTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        folder = fs::temp_directory_path() / ("velquo_histofmt_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        ImageWindowTest::TearDown();
        fs::remove_all(folder);
    }
    // Ctrl+O ("Bilder auswählen"), the DNG and a copy chosen: a list of two
    // whose first is shown.
    void OpenDngList() {
        const std::string path = WriteMosaicDng(folder);
        const std::string copy = (folder / "mosaik2.dng").string();
        fs::copy_file(path, copy);
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path, copy};
            return std::optional<win::FileDialogResult>(result);
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        win::SetFileDialogHookForTesting({});
    }
    void Press(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    QRgb Shown(int x, int y) {
        Settle();
        return view->AsWindow()
            .Widget()
            ->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .pixel(x, y);
    }
    static std::string Entry(win::Window& dialog, int i) {
        return dialog.ChildWithId(18546 + i)->GetWindowText();
    }
    // The data format entries that may be chosen (bit i for entry i) and the one checked.
    static int Enabled(win::Window& dialog) {
        int mask = 0;
        for (int i = 0; i < 5; ++i)
            mask |= dialog.ChildWithId(18546 + i)->IsWindowEnabled() ? 1 << i : 0;
        return mask;
    }
    static int Checked(win::Window& dialog) {
        auto& d = static_cast<win::Dialog&>(dialog);
        for (int i = 0; i < 5; ++i)
            if (d.IsDlgButtonChecked(18546 + i)) return i;
        return -1;
    }
    static bool Visible(win::Window& dialog, int id) {
        return dialog.ChildWithId(id)->IsWindowVisible();
    }

    fs::path folder;
    win::TestDriver driver;
};

TEST_F(HistoFormatTest, TheFormatEntriesAndTheGivenMaskFollowTheSensorData) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    OpenDngList();
    ASSERT_TRUE(view->IsImageListActive());
    ASSERT_TRUE(view->HasLoadedImage()) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    const QRgb decoded = Shown(30, 20);
    ASSERT_GT(qRed(decoded), qBlue(decoded) + 20);
    bool opened = false;
    driver.OnNextModal([&](win::Window& dialog) {
        opened = true;
        // The mosaic the display decodes: 16 bits fixed, the Bayer entry checked.
        EXPECT_EQ(Entry(dialog, 0), "RGB, 8 Bit");
        EXPECT_EQ(Entry(dialog, 1), "RGB");
        EXPECT_EQ(Entry(dialog, 4), "Bayer-Pattern");
        EXPECT_EQ(Enabled(dialog), 0x12);
        EXPECT_EQ(Checked(dialog), 4);
        EXPECT_TRUE(Visible(dialog, 18570));
        EXPECT_FALSE(Visible(dialog, 18576));

        // "Bilineare Interpolation" by its first letter: the reader decodes.
        win::TestDriver::Focus(dialog, 18591);
        QTest::keyClick(dialog.ChildWithId(18591)->Widget(), Qt::Key_B);
        Settle();
        ASSERT_EQ(view->Settings().decoding & 0x7F, 2);
        EXPECT_TRUE(view->ReaderDebayers());
        EXPECT_TRUE(view->MaskSelectable());
        EXPECT_EQ(Enabled(dialog), 0x02);
        EXPECT_EQ(Checked(dialog), 1);
        EXPECT_FALSE(Visible(dialog, 18570)); // "D&ebayer" is the reader's now
        ASSERT_TRUE(Visible(dialog, 18576));
        EXPECT_TRUE(dialog.ChildWithId(18537)->IsWindowEnabled());
        const QRgb own = Shown(30, 20);
        EXPECT_GT(qRed(own), qBlue(own) + 20);

        // The mask given as "BG": the reader decodes red sites as blue.
        win::TestDriver::Click(dialog, 18576);
        Settle();
        EXPECT_TRUE(view->Settings().procFlags & kProcMaskGiven);
        win::TestDriver::Click(dialog, 18538);
        Settle();
        const QRgb swapped = Shown(30, 20);
        EXPECT_GT(qBlue(swapped), qRed(swapped) + 20)
            << qRed(swapped) << "," << qGreen(swapped) << "," << qBlue(swapped);
        // "RG", the file's own mask, gives its colours back.
        win::TestDriver::Click(dialog, 18539);
        Settle();
        const QRgb given = Shown(30, 20);
        EXPECT_GT(qRed(given), qBlue(given) + 20)
            << qRed(given) << "," << qGreen(given) << "," << qBlue(given);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    Press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(opened);
    // Cancel reads the file as before.
    EXPECT_FALSE(view->Settings().procFlags & kProcMaskGiven);
    EXPECT_EQ(view->Settings().decoding, 0);
    EXPECT_EQ(Shown(30, 20), decoded);
}

// Switching the decoding off gives the undecoded mosaic: the Bayer matrix becomes
// the one the reader found in the file ("RG"), whatever matrix was set before.
TEST_F(HistoFormatTest, SwitchingTheDecodingOffTakesTheMatrixOfTheFile) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    OpenDngList();
    ASSERT_TRUE(view->HasLoadedImage()) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    const auto matrix = [](win::Window& dialog) {
        auto& d = static_cast<win::Dialog&>(dialog);
        for (int i = 0; i < 4; ++i)
            if (d.IsDlgButtonChecked(18537 + i)) return i;
        return -1;
    };
    bool opened = false;
    driver.OnNextModal([&](win::Window& dialog) {
        opened = true;
        // Decoded by the reader ("Bilineare Interpolation"), then "GB" chosen.
        win::TestDriver::Focus(dialog, 18591);
        QTest::keyClick(dialog.ChildWithId(18591)->Widget(), Qt::Key_B);
        Settle();
        ASSERT_EQ(view->Settings().decoding & 0x7F, 2);
        win::TestDriver::Click(dialog, 18537);
        Settle();
        EXPECT_EQ(matrix(dialog), 0);
        // "Keine Dekodierung" (the first entry): the file's mosaic, its matrix checked.
        win::TestDriver::Focus(dialog, 18591);
        QTest::keyClick(dialog.ChildWithId(18591)->Widget(), Qt::Key_Home);
        Settle();
        EXPECT_EQ(view->Settings().decoding & 0x7F, 0);
        EXPECT_EQ(matrix(dialog), 2);
        EXPECT_EQ(Checked(dialog), 4); // "Bayer-Pattern"
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    Press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(opened);
    const ImageSettings& s = view->Settings();
    EXPECT_TRUE(s.format & kFormatBayer);
    EXPECT_EQ(view->DisplayOps().BayerMatrixIndex(s.format), 2);
    // The display decodes the mosaic with it: red sites stay red.
    const QRgb shown = Shown(30, 20);
    EXPECT_GT(qRed(shown), qBlue(shown) + 20);
}

// An image of the window's own (not read from a sensor) may take every format.
TEST_F(HistoFormatTest, AnImageOfTheWindowsOwnOffersEveryFormat) {
    Arry picture;
    MakePixelArray(picture, 40, 30);
    view->SetLocalImage(picture);
    Settle();
    driver.OnNextModal([&](win::Window& dialog) {
        const char* names[5] = {"RGB, 8 Bit", "RGB, 16 Bit", "Graustufen, 8.8 Bit",
                                "Bayer-Pattern, 8 Bit", "Bayer-Pattern, 16 Bit"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Entry(dialog, i), names[i]);
        EXPECT_EQ(Enabled(dialog), 0x1F);
        EXPECT_FALSE(Visible(dialog, 18576));
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    Press(Qt::Key_E, Qt::ControlModifier);
}

// A result image keeps its 16-bit format: the same two entries as sensor data.
TEST_F(HistoFormatTest, AResultImageKeepsItsFormat) {
    Arry picture;
    MakePixelArray(picture, 40, 30);
    ASSERT_EQ(TakeResultImage(*view, picture, false, ""), view);
    view->Settings().format = uint16_t((view->Settings().format & ~kFormatDataMask) | 1);
    Settle();
    driver.OnNextModal([&](win::Window& dialog) {
        EXPECT_EQ(Entry(dialog, 1), "RGB");
        EXPECT_EQ(Entry(dialog, 4), "Bayer-Pattern");
        EXPECT_EQ(Enabled(dialog), 0x12);
        EXPECT_EQ(Checked(dialog), 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    Press(Qt::Key_E, Qt::ControlModifier);
}

// A FITS file of one grey plane, chosen with Ctrl+O, is 16-bit data of equal
// channels: its entry says it is monochrome, while a colour FITS's says "RGB";
// either way that entry is the one checked.
TEST_F(HistoFormatTest, AGreyFitsIsNamedMonochrome) {
    const struct {
        uint16_t colourWord;
        const char* entry;
    } cases[] = {{0x0001, "RGB (monochrom)"}, {0, "RGB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Arry picture;
        MakePixelArray(picture, 40, 30);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                *PixelAt(picture, x, y) = MakeRGB16(uint16_t(700 + x), uint16_t(800 + y), 900);
        const std::string path = (folder / (std::to_string(c.colourWord) + ".fits")).string();
        ASSERT_EQ(WriteFitsImage(path, picture, false, c.colourWord, nullptr, FitsWriteOptions{}),
                  nullptr);
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        win::SetFileDialogHookForTesting({});
        ASSERT_TRUE(view->HasLoadedImage())
            << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
        bool opened = false;
        driver.OnNextModal([&](win::Window& dialog) {
            opened = true;
            EXPECT_EQ(Entry(dialog, 1), c.entry);
            EXPECT_EQ(Entry(dialog, 4), "Bayer-Pattern");
            EXPECT_EQ(Checked(dialog), 1);
            win::TestDriver::PressKey(dialog, Qt::Key_Escape);
        });
        Press(Qt::Key_E, Qt::ControlModifier);
        EXPECT_TRUE(opened);
    }
}

} // namespace
