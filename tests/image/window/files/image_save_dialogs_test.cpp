// The image window's save dialog, answered in the real file dialog with keys:
// the type from the typed extension or the chosen filter, the messages that
// reopen the dialog, each format written and read back, the requests' 8-bit
// and Bayer words, and files that may not be replaced.
#include "image/window/files/image_save_dialogs.h"

#include "dialog_help_topic.h"
#include "file_dialog_answer.h"
#include "image_window_fixture.h"
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/save_choice.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kBoxPictureImageSaveDialogs = 18973; // "Grafik" of the save dialog

Arry PictureImageSaveDialogs() {
    Arry a;
    DimSpec spec;
    spec.Set2(4, 3);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const dRGB16 px = MakeRGB16(uint16_t(x * 9000 + y * 7 + 0x100),
                                        uint16_t(y * 11000 + 0x200), uint16_t(x * y * 300 + 9));
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return a;
}

dRGB16 Pixel(const Arry& a, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

class ImageSaveDialogsTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        MakeFolder("imgsave");
        picture = PictureImageSaveDialogs();
        view->SetLocalImage(picture);
        QApplication::processEvents();
        data.SetName((folder / "start").string().c_str(), 0);
    }
    void TearDown() override {
        // A test takes the write permission away; it comes back for the removal.
        if (!folder.empty()) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        ImageWindowTest::TearDown();
    }
    void Answer(const std::string& name, int filter) {
        AnswerFileDialog((folder / name).string(), filter, &captions);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    std::string BoxTexts() const { return AllBoxTexts(driver); }
    // Speichern, "Grafik", the file dialog with "PNG, 8 Bit", as a person saves;
    // a box that comes is answered with `answer` (0: none expected).
    void SaveEightBitPng(const char* name, int answer) {
        RememberedSaveChoice() = SaveChoice{};
        driver.ClearBoxes();
        if (answer) driver.AnswerNextBox(answer);
        driver.OnNextModal([&](win::Window& dialog) {
            win::TestDriver::Click(dialog, kBoxPictureImageSaveDialogs);
            AnswerFileDialog(Path(name), 2);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(CM_BV_SAVE));
    }
    // The file read back through the image reader.
    Arry ReadBack(const std::string& path) {
        ImageFileIter reader(nullptr, nullptr);
        Arry out;
        EXPECT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(out))
            << path << ": " << (reader.ErrorText() ? reader.ErrorText() : "");
        return out;
    }

    Arry picture;
    FileDialogData data;
    win::TestDriver driver;
    std::vector<std::string> captions;
};

// F1 in "Bild(er) speichern als:" (Speichern) opens the part on what it saves;
// Escape then saves nothing.
TEST_F(ImageSaveDialogsTest, F1InTheSaveChoiceOpensItsPartOfTheHelp) {
    bool asked = false;
    driver.OnNextModal([&](win::Window& dialog) {
        asked = true;
        ExpectF1OpensTopic(dialog, 7661);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(Choose(CM_BV_SAVE));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ImageSaveDialogsTest, TheTypedExtensionOrTheFilterChoosesTheFormat) {
    ImageWindow& view = *image->View();
    // TIFF in capitals is the 16-bit TIFF; the image reads back equal.
    Answer("bild.TIFF", 1);
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, "Beschreibung"), 2) << BoxTexts();
    EXPECT_EQ(captions.back(), "Bild speichern als ...");
    Arry back = ReadBack(Path("bild.TIFF"));
    ASSERT_EQ(back.DimSize(0), 4);
    EXPECT_EQ(Pixel(back, 3, 2).r, Pixel(picture, 3, 2).r);
    EXPECT_EQ(Pixel(back, 1, 2).g, Pixel(picture, 1, 2).g);

    // With the 8-bit TIFF filter the same extension writes 8 bits.
    Answer("acht.tif", 5);
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 1) << BoxTexts();
    back = ReadBack(Path("acht.tif"));
    EXPECT_EQ(Pixel(back, 3, 2).r, Pixel(picture, 3, 2).r & 0xFF00);

    // No extension with "Bilddateien": the message, the dialog again; there the
    // FITS filter appends its extension.
    Answer("ohne", 9);
    Answer("ohne", 6);
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 2) << BoxTexts();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bitte einen Dateityp (PNG, TIF, JPG, ...) angeben oder "
                                      "auswählen!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Bild speichern als ...");
    ASSERT_TRUE(fs::exists(Path("ohne.fits")));
    back = ReadBack(Path("ohne.fits"));
    EXPECT_EQ(Pixel(back, 2, 1).b, Pixel(picture, 2, 1).b);

    // An unknown extension: its message, then cancelled.
    Answer("bild.gif", 1);
    win::TestDriver::OnQtModal([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 0);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[1].text, "Der angegebene Dateityp passt zu keinem der unterstützten "
                                      "Formate (PNG, XDF, ...)!\nBitte neu auswählen.");
    EXPECT_FALSE(fs::exists(Path("bild.gif")));
}

TEST_F(ImageSaveDialogsTest, EveryFormatIsWrittenAndReadBack) {
    ImageWindow& view = *image->View();
    struct Case {
        const char* name;
        int filter;
        int32_t result;
        uint16_t mask; // the bits that survive
    };
    for (const Case& c : {Case{"a.png", 1, 2, 0xFFFF}, Case{"b.png", 2, 1, 0xFF00},
                          Case{"c.jpg", 3, 1, 0}, Case{"d.bmp", 7, 1, 0xFF00}}) {
        SCOPED_TRACE(c.name);
        Answer(c.name, c.filter);
        EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), c.result) << BoxTexts();
        ASSERT_TRUE(fs::exists(Path(c.name)));
        if (c.mask == 0) continue; // JPEG is lossy; it is read back, not compared
        if (c.filter == 7) {
            // The bitmap holds the picture as the window shows it; it is read
            // by the desktop's image reader.
            const QImage bitmap(QString::fromStdString(Path(c.name)), "BMP");
            const Dib* shown = view.DisplayOps().GetDib();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(bitmap.height(), 3);
            ASSERT_EQ(bitmap.width(), 4);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 4; ++x) {
                    const QRgb p = bitmap.pixel(x, 2 - y);
                    EXPECT_EQ(uint32_t(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16),
                              shown->PixelColor(x, y))
                        << x << ',' << y;
                }
            continue;
        }
        Arry back = ReadBack(Path(c.name));
        ASSERT_EQ(back.DimSize(1), 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(Pixel(back, x, y).r, Pixel(picture, x, y).r & c.mask) << x << ',' << y;
                EXPECT_EQ(Pixel(back, x, y).g, Pixel(picture, x, y).g & c.mask) << x << ',' << y;
            }
    }
    // The XDF array file holds the array as a data set, marked as an image.
    Answer("e.xdf", 8);
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 2) << BoxTexts();
    xdfile file;
    ASSERT_EQ(file.OpenFile(Path("e.xdf").c_str(), false), nullptr);
    Arry* arrays[3] = {};
    uint16_t id = 0;
    ASSERT_EQ(file.ReadDataSetArrays(0, arrays, 0, -1, nullptr, &id), nullptr);
    ASSERT_NE(arrays[0], nullptr);
    EXPECT_EQ(arrays[0]->DimSize(0), 4);
    EXPECT_EQ(Pixel(*arrays[0], 3, 2).b, Pixel(picture, 3, 2).b);
    for (Arry* a : arrays)
        delete a;
    file.Close(false);
    // Saved again over the same name and answered "Überschreiben", the XDF file
    // is replaced.
    Answer("e.xdf", 8);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, IDC_SAVE_OVERWRITE); });
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 2) << BoxTexts();
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

// JPEG and bitmap files hold the picture through the window's gradation, as it
// is shown, not the stored 16-bit values; the window keeps its bitmap.
TEST_F(ImageSaveDialogsTest, JpegAndBitmapHoldThePictureAsShown) {
    ImageWindow& view = *image->View();
    Arry flat;
    DimSpec spec;
    spec.Set2(16, 16);
    flat.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const dRGB16 px = MakeRGB16(0x4000, 0x2000, 0x1000);
            std::memcpy(flat.Array2DElementPtr(x, y), &px, sizeof px);
        }
    view.SetLocalImage(flat);
    view.Settings().gradType = kGradGamma;
    view.Settings().gradParam = 2.0;
    view.Redraw(true);
    Settle();
    view.DisplayOps().UpdateDisplay();
    const Dib* shown = view.DisplayOps().GetDib();
    ASSERT_NE(shown, nullptr);
    const uint32_t colour = shown->PixelColor(5, 5);
    ASSERT_NE(colour & 0xFF, 0x40u) << "the gradation changes the shown red";

    // Speichern, "Grafik", the file dialog: as a person saves the picture.
    const auto save = [&](const char* name, int filter) {
        RememberedSaveChoice() = SaveChoice{};
        driver.OnNextModal([&](win::Window& dialog) {
            win::TestDriver::Click(dialog, kBoxPictureImageSaveDialogs);
            AnswerFileDialog(Path(name), filter);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(CM_BV_SAVE));
        ASSERT_TRUE(fs::exists(Path(name))) << BoxTexts();
    };
    save("hell.bmp", 7);
    EXPECT_EQ(view.DisplayOps().GetDib(), shown);
    const QImage bitmap(QString::fromStdString(Path("hell.bmp")), "BMP");
    ASSERT_EQ(bitmap.width(), 16);
    EXPECT_EQ(bitmap.pixel(5, 10),
              qRgb(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)));

    // Pillow reads the same colour.
    const std::string script = (folder / "pixel.py").string();
    std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                             "print(*Image.open(sys.argv[1]).convert('RGB').getpixel((5, 10)))\n";
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) {
        const std::string out = (folder / "pixel.txt").string();
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + Path("hell.bmp") + "' > '" +
                               out + "'")
                                  .c_str()),
                  0);
        int r = -1, g = -1, bl = -1;
        std::ifstream(out) >> r >> g >> bl;
        EXPECT_EQ(uint32_t(r | g << 8 | bl << 16), colour);
    }

    save("hell.jpg", 3);
    const Arry back = ReadBack(Path("hell.jpg"));
    ASSERT_EQ(back.DimSize(0), 16);
    const dRGB16 px = Pixel(back, 7, 7);
    EXPECT_NEAR(px.r >> 8, int(colour & 0xFF), 3);
    EXPECT_NEAR(px.g >> 8, int(colour >> 8 & 0xFF), 3);
    EXPECT_NEAR(px.b >> 8, int(colour >> 16 & 0xFF), 3);
}

// A grey 16-bit picture of w x h rising from 222 at the left to 8748 at the
// right, as a dark stack is: shown nearly black with fresh settings.
Arry DarkRamp(int32_t w, int32_t h) {
    Arry stack;
    MakePixelArray(stack, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto v = uint16_t(222 + (8748 - 222) * x / (w - 1));
            *PixelAt(stack, x, y) = MakeRGB16(v, v, v);
        }
    return stack;
}

// An 8-bit PNG of a 16-bit stack (values 222 ... 8748) holds the picture as the
// window shows it. Shown nearly black (fresh settings), the save says so first:
// "Nein" writes nothing, "Ja" the dark picture; with the display stretched to
// the stack's range the file spans (nearly) 0 ... 255 without a question.
TEST_F(ImageSaveDialogsTest, AnEightBitPictureIsTheShownOneAndADarkOneIsNamedFirst) {
    ImageWindow& view = *image->View();
    constexpr int32_t w = 40, h = 8;
    Arry stack = DarkRamp(w, h);
    view.SetLocalImage(stack);
    view.Redraw(true);
    Settle();
    const auto save = [&](const char* name, int answer) {
        ASSERT_NO_FATAL_FAILURE(SaveEightBitPng(name, answer));
    };
    const auto range = [&](const char* name, int32_t& low, int32_t& high) {
        const Arry back = ReadBack(Path(name));
        ASSERT_EQ(back.DimSize(0), w);
        low = 255;
        high = 0;
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16 px = Pixel(back, x, 3);
            EXPECT_EQ(px.r, px.g);
            low = std::min(low, int32_t(px.r >> 8));
            high = std::max(high, int32_t(px.r >> 8));
        }
    };
    const std::string question =
        "Das Bild wird mit 8 Bit pro Farbe so gespeichert, wie es angezeigt wird: sein hellster "
        "Wert ist 34 von 255.";
    save("dunkel.png", win::IDNO);
    ASSERT_EQ(driver.Boxes().size(), 1u) << BoxTexts();
    EXPECT_EQ(driver.Boxes()[0].text.rfind(question, 0), 0u) << BoxTexts();
    EXPECT_FALSE(fs::exists(Path("dunkel.png")));
    save("dunkel.png", win::IDYES);
    ASSERT_TRUE(fs::exists(Path("dunkel.png"))) << BoxTexts();
    int32_t low = 0, high = 0;
    range("dunkel.png", low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 34);

    view.Settings().blackPoint = 222;
    view.Settings().whitePoint = 8748;
    view.Redraw(true);
    Settle();
    save("hell.png", 0);
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
    ASSERT_TRUE(fs::exists(Path("hell.png")));
    range("hell.png", low, high);
    EXPECT_EQ(low, 0);
    EXPECT_GE(high, 250);
    // Byte for byte the window's picture.
    view.DisplayOps().UpdateDisplay();
    const Dib* shown = view.DisplayOps().GetDib();
    ASSERT_NE(shown, nullptr);
    const Arry back = ReadBack(Path("hell.png"));
    for (int32_t x = 0; x < w; ++x)
        EXPECT_EQ(uint32_t(Pixel(back, x, 3).r >> 8), shown->PixelColor(x, 3) & 0xFF) << x;
}

// A dark stack with a few bright stars is shown nearly black all the same: its
// brightest pixels (one in 320, here) do not spare the question before an
// 8-bit PNG keeps it so; "Nein" writes nothing.
TEST_F(ImageSaveDialogsTest, ADarkPictureWithAFewBrightStarsIsNamedFirst) {
    ImageWindow& view = *image->View();
    constexpr int32_t w = 40, h = 8;
    Arry stack = DarkRamp(w, h);
    *PixelAt(stack, 17, 4) = MakeRGB16(60000, 60000, 60000);
    view.SetLocalImage(stack);
    view.Redraw(true);
    Settle();
    ASSERT_NO_FATAL_FAILURE(SaveEightBitPng("sterne.png", win::IDNO));
    ASSERT_EQ(driver.Boxes().size(), 1u) << BoxTexts();
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Das Bild wird mit 8 Bit pro Farbe so gespeichert, wie "
                                           "es angezeigt wird: sein hellster Wert ist 234 von "
                                           "255.\nFast alle Pixel sind nicht heller als 34.",
                                           0),
              0u)
        << BoxTexts();
    EXPECT_FALSE(fs::exists(Path("sterne.png")));
}

TEST_F(ImageSaveDialogsTest, RequestsAskForEightBitsOrABayerMosaic) {
    ImageWindow& view = *image->View();
    // Format code 1 writes 8-bit PNG even with the 16-bit filter.
    ImageExportRequest eight{0, 0, 1};
    Answer("acht.png", 1);
    EXPECT_EQ(SaveImageAs(view, data, &eight, nullptr, ""), 1) << BoxTexts();
    EXPECT_EQ(Pixel(ReadBack(Path("acht.png")), 3, 2).r, Pixel(picture, 3, 2).r & 0xFF00);

    // A raw Bayer image with code 2 as FITS: one plane with the Bayer pattern.
    ImageExportRequest bayer{0, 0x0201, 0};
    Answer("mosaik.fits", 6);
    EXPECT_EQ(SaveImageAs(view, data, &bayer, nullptr, ""), 2) << BoxTexts();
    NewStr info;
    ImageFileIter reader(nullptr, nullptr);
    reader.infoText = &info;
    ASSERT_TRUE(reader.OpenInfo(Path("mosaik.fits").c_str(), 0, 1));
    EXPECT_NE(std::string(info.Text()).find("BAYERPAT= 'RGGB"), std::string::npos) << info.Text();
}

// A grey picture (a grey stack) is written as one FITS plane, a colour picture
// as three; both read back equal.
TEST_F(ImageSaveDialogsTest, AGreyPictureIsOneFitsPlane) {
    ImageWindow& view = *image->View();
    Arry grey = PictureImageSaveDialogs();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint16_t v = Pixel(picture, x, y).r;
            const dRGB16 px = MakeRGB16(v, v, v);
            std::memcpy(grey.Array2DElementPtr(x, y), &px, sizeof px);
        }
    struct Case {
        const char* name;
        const Arry* image;
        int32_t planes;
    };
    for (const Case& c : {Case{"grau.fits", &grey, 1}, Case{"farbe.fits", &picture, 3}}) {
        SCOPED_TRACE(c.name);
        view.SetLocalImage(*c.image);
        Answer(c.name, 6);
        EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 2) << BoxTexts();
        ImageFileIter info(nullptr, nullptr);
        ASSERT_TRUE(info.OpenInfo(Path(c.name).c_str(), 0, 1));
        EXPECT_EQ(info.channels, c.planes);
        const Arry back = ReadBack(Path(c.name));
        ASSERT_EQ(back.DimSize(0), 4);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(Pixel(back, x, y).r, Pixel(*c.image, x, y).r);
                EXPECT_EQ(Pixel(back, x, y).g, Pixel(*c.image, x, y).g);
                EXPECT_EQ(Pixel(back, x, y).b, Pixel(*c.image, x, y).b);
            }
    }
}

// The dialog starts in the folder of the image on display, with its name and
// the filter of its type; a name of a type that is not written (a video) takes
// the extension of the filter chosen last.
TEST_F(ImageSaveDialogsTest, TheDialogStartsWithTheImagesFolderNameAndType) {
    ImageWindow& view = *image->View();
    Answer("licht.fits", 6);
    ASSERT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 2) << BoxTexts();
    ASSERT_TRUE(view.FileOps().OpenImage(Path("licht.fits").c_str()));
    struct Seen {
        std::string folder, name, filter;
    };
    const auto look = [](Seen& seen, const std::string& typed) {
        win::TestDriver::OnQtModal([&seen, typed](QWidget& w) {
            auto* dialog = qobject_cast<QFileDialog*>(&w);
            ASSERT_NE(dialog, nullptr);
            seen.folder = dialog->directory().absolutePath().toStdString();
            seen.filter = dialog->selectedNameFilter().toStdString();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            seen.name = edit->text().toStdString();
            edit->setFocus();
            // Nothing typed takes the name shown; a typed name lets go of the
            // file marked in the list, as it does when a person types it.
            if (!typed.empty()) {
                if (auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
                    list->clearSelection();
                edit->setText(QString::fromStdString(typed));
            }
            QTest::keyClick(edit, Qt::Key_Return);
        });
    };
    Seen seen;
    // A name without extension takes the type shown.
    look(seen, "kopie");
    EXPECT_EQ(SaveImageAs(view, view.ImageFiles(), nullptr, nullptr, ""), 2) << BoxTexts();
    EXPECT_EQ(seen.folder, fs::path(Path("licht.fits")).parent_path().string());
    EXPECT_EQ(seen.name, "licht.fits");
    EXPECT_EQ(seen.filter.rfind("FITS", 0), 0u) << seen.filter;
    EXPECT_TRUE(fs::exists(Path("kopie.fits")));

    // A video's name: the type chosen last (the 8-bit PNG) stays and names it.
    view.ImageFiles().SetName(Path("film.avi").c_str(), 0);
    view.ImageFiles().SetFilterIndex(2);
    look(seen, {});
    EXPECT_EQ(SaveImageAs(view, view.ImageFiles(), nullptr, nullptr, ""), 1) << BoxTexts();
    EXPECT_EQ(seen.name, "film.png");
    EXPECT_EQ(seen.filter.rfind("PNG - 8", 0), 0u) << seen.filter;
    EXPECT_TRUE(fs::exists(Path("film.png")));
}

TEST_F(ImageSaveDialogsTest, AFileThatMayNotBeReplacedIsKept) {
    ImageWindow& view = *image->View();
    const std::string path = Path("fest.fits");
    std::ofstream(path) << "alt";
    fs::permissions(path, fs::perms::owner_read);
    if (::access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights over every file";
    Answer("fest.fits", 6);
    EXPECT_EQ(SaveImageAs(view, data, nullptr, nullptr, ""), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei konnte nicht gelöscht werden!"),
              std::string::npos);
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "alt");
}

TEST_F(ImageSaveDialogsTest, TheWeightsExportWritesTheFourthWordsAsAlpha) {
    ImageWindow& view = *image->View();
    Arry weighted = PictureImageSaveDialogs();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            auto* px = reinterpret_cast<dRGB16*>(weighted.Array2DElementPtr(x, y));
            px->tag = uint16_t(1000 * x + y);
        }
    Answer("gewicht.png", 1);
    EXPECT_EQ(ExportWithWeights(view, data, 0, &weighted, ""), 2) << BoxTexts();
    EXPECT_EQ(captions.back(), "Bild mit Pixel-Gewichten als Alpha-Layer exportieren:");
    const Arry back = ReadBack(Path("gewicht.png"));
    EXPECT_EQ(Pixel(back, 3, 2).tag, 3002);
    EXPECT_EQ(Pixel(back, 3, 2).r, Pixel(weighted, 3, 2).r);

    // Without image data the save dialog says so and writes nothing.
    BitmapFrame* empty = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SaveImageAs(*empty->View(), data, nullptr, nullptr, ""), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.find("Keine geeigneten Bilddaten vorhanden!") !=
                  std::string::npos,
              true);
}

} // namespace
