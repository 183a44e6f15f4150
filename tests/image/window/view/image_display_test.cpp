// The image window as a person uses it: an image file opened with Ctrl+O is
// painted through the gradation (pixels of the grabbed window against the
// file's data), the zoom keys step as the zoom table says, the status bar shows
// the pixel under the mouse, a Shift-drag defines section 3 which the display
// and the copies are cut to, and the keys scroll.
#include "support/shell/shell_fixture.h"
#include "image/window/image_window.h"
#include "image/window/masters/master_load.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "image_window_fixture.h"
#include "crop_and_alignment.h"
#include "image/calib/settings/image_settings.h"
#include "mosaic_dng.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/masters/master_frame.h"
#include "image/geometry/image_rect.h"
#include "image/io/master_read.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/display_operations.h"
#include "platform/qt/controls.h"
#include "image/window/view/compute_image.h"
#include "image/window/view/image_commands.h"
#include "platform/base/clipboard.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/section_operations.h"
#include "image/window/view/window_display.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ImageDisplayTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_imgdisp_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    // Steps the RAW decoding choice of the format dialog one entry down, by key.
    win::ComboBox* StepDecoding(win::Window& dialog) {
        auto* combo = dynamic_cast<win::ComboBox*>(dialog.ChildWithId(18591));
        if (!combo) return nullptr;
        win::TestDriver::Focus(dialog, 18591);
        QTest::keyClick(combo->Widget(), Qt::Key_Down);
        Settle();
        return combo;
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        WindowMouse::PixelInfoMode() = 0;
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // A new empty image window through the client's command, active.
    ImageWindow& NewWindow() {
        CmImageWindow(*client);
        Settle();
        auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
        EXPECT_NE(frame, nullptr);
        return *frame->View();
    }
    // A key as a person presses it on the image.
    static void Press(ImageWindow& view, int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    std::string WriteMosaicDng() { return ::WriteMosaicDng(folder); }
    // A new window showing the picture, written as a FITS file and opened with
    // Ctrl+O, painted once; its client size.
    ImageWindow& ShowThroughKey(const Arry& picture, const char* name, int32_t& cw, int32_t& ch) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        ImageWindow& view = NewWindow();
        OpenThroughKey(view, path);
        Grab(view);
        view.Display().ClientSize(cw, ch);
        return view;
    }
    // "Bilder auswählen, erstes öffnen..." through Ctrl+O, the file chosen.
    void OpenThroughKey(ImageWindow& view, const std::string& path) {
        std::vector<std::string> titles;
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
            titles.push_back(request.title);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
        Press(view, Qt::Key_O, Qt::ControlModifier);
        win::SetFileDialogHookForTesting({});
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0], "Bilder auswählen");
    }
    static QImage Grab(ImageWindow& view) {
        Settle();
        return view.AsWindow().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    fs::path folder;
    win::TestDriver driver;
};

// A 16-bit colour picture whose words differ at every pixel.
Arry PictureImageDisplay(int32_t w, int32_t h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(x * 997 + y * 13), uint16_t(y * 1201 + 7),
                                          uint16_t((x * y * 37) & 0xFFFF));
    return a;
}

// The colour the window shows for a 16-bit word through a table (null: none).
int Shown(uint16_t word, const uint16_t* table) {
    return (table ? table[word] : word) >> 8;
}

// Compares the grabbed window with the picture at 100 %: image row 0 of the
// array is the bottom row on the screen.
void ExpectShows(const QImage& grab, const Arry& picture, const uint16_t* table) {
    const int32_t w = picture.DimSize(0), h = picture.DimSize(1);
    int32_t wrong = 0;
    for (int32_t y = 0; y < h && y < grab.height(); ++y)
        for (int32_t x = 0; x < w && x < grab.width(); ++x) {
            const dRGB16 p = *PixelAt(picture, x, h - 1 - y);
            const QRgb c = grab.pixel(x, y);
            if (qRed(c) != Shown(p.r, table) || qGreen(c) != Shown(p.g, table) ||
                qBlue(c) != Shown(p.b, table)) {
                if (++wrong < 4)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << qRed(c) << ","
                                  << qGreen(c) << "," << qBlue(c);
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ImageDisplayTest, A16BitFitsOpenedWithCtrlOIsShownThroughTheGradation) {
    const Arry picture = PictureImageDisplay(120, 90);
    const std::string path = (folder / "bild.fits").string();
    ASSERT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow& view = NewWindow();
    // The empty window paints its dark grey background.
    const QImage empty = Grab(view);
    EXPECT_EQ(empty.pixel(5, 5), qRgb(64, 64, 64));
    OpenThroughKey(view, path);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_TRUE(view.HasLoadedImage());
    ExpectShows(Grab(view), picture, nullptr);
    ASSERT_NE(view.Display().GetDib(), nullptr);
    EXPECT_EQ(view.Display().GetDib()->Width(), 120);

    // A gamma of 2 maps every word through the gradation table; an unchanged
    // gradation is not built again at the next repaint.
    view.Settings().gradType = 0;
    view.Settings().gradParam = 2.0;
    view.Redraw(true);
    std::vector<uint16_t> table(65536);
    BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, view.Settings());
    ExpectShows(Grab(view), picture, table.data());
    const int64_t builds = view.Display().Gradation().Builds();
    view.Redraw(true);
    Grab(view);
    EXPECT_EQ(view.Display().Gradation().Builds(), builds);
    // A black and a white point stretch the values between them.
    view.Settings().blackPoint = 10000;
    view.Settings().whitePoint = 40000;
    view.Settings().edgeCompression = 4;
    view.Redraw(true);
    BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, view.Settings());
    ExpectShows(Grab(view), picture, table.data());
    EXPECT_EQ(view.Display().Gradation().Builds(), builds + 1);

    // R shows the red plane alone, a second R all planes again.
    view.Settings().gradParam = 1.0;
    view.Settings().blackPoint = 0;
    view.Settings().whitePoint = 65535;
    view.Settings().edgeCompression = 1;
    Press(view, Qt::Key_R);
    QImage red = Grab(view);
    const dRGB16 p = *PixelAt(picture, 7, 89 - 3);
    EXPECT_EQ(red.pixel(7, 3), qRgb(p.r >> 8, 0, 0));
    Press(view, Qt::Key_R);
    EXPECT_EQ(Grab(view).pixel(7, 3), qRgb(p.r >> 8, p.g >> 8, p.b >> 8));
}

// A grey frame the window holds as its plane of samples is drawn from the
// samples: the display bitmap is byte for byte the one its pixel records give,
// under every display setting that changes the drawing, and opening the frame,
// painting it and naming the pixel under the mouse never make the records
// (where a master is applied, the records are drawn, as for any frame).
TEST_F(ImageDisplayTest, AGreyFrameHeldAsItsPlaneIsDrawnAsItsRecordsAreWithoutMakingThem) {
    constexpr int32_t kW = 61, kH = 37; // an odd width: four pixels at a time and the rest
    Arry grey;
    MakePixelArray(grey, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint16_t v = uint16_t(x * 1031 + y * 1777 + (x * y) % 13);
            *PixelAt(grey, x, y) = MakeRGB16(v, v, v);
        }
    const std::string path = (folder / "grau.fits").string();
    ASSERT_EQ(WriteFitsImage(path, grey, false, kFitsGreyPlane, nullptr, FitsWriteOptions{}),
              nullptr);
    struct Case {
        const char* name;
        void (*change)(ImageWindow&);
        bool recordsDrawn;
    };
    const Case cases[] = {
        {"the window's settings", [](ImageWindow&) {}, false},
        {"a gamma of 2",
         [](ImageWindow& v) {
             v.Settings().gradType = 0;
             v.Settings().gradParam = 2.0;
         },
         false},
        {"black and white points",
         [](ImageWindow& v) {
             v.Settings().blackPoint = 10000;
             v.Settings().whitePoint = 40000;
             v.Settings().edgeCompression = 4;
         },
         false},
        {"the red channel alone", [](ImageWindow& v) { Press(v, Qt::Key_R); }, false},
        {"channels graded apart",
         [](ImageWindow& v) {
             v.Settings().gradParam = 2.0;
             v.Settings().histFlags &= ~kHistChannelsTogether;
         },
         false},
        {"a saturation and a noise filter",
         [](ImageWindow& v) {
             v.Settings().saturation = -40;
             v.Settings().noiseThreshold = 3;
         },
         false},
        {"a section",
         [](ImageWindow& v) {
             ImageRect* s = v.SectionOps().GetSection(2);
             s->x = AxisRange{5, 21, 1};
             s->y = AxisRange{3, 30, 1};
             v.SectionOps().SetActive(s);
         },
         false},
        {"a master flat",
         [](ImageWindow& v) {
             Arry flat;
             MakePixelArray(flat, kW, kH);
             for (int32_t y = 0; y < kH; ++y)
                 for (int32_t x = 0; x < kW; ++x)
                     *PixelAt(flat, x, y) = MakeRGB16(30000 + x, 30000 + x, 30000 + x);
             v.Master(kMasterFlat)->image = std::move(flat);
             v.Settings().procFlags |= kProcFlatField;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> bits[2];
        std::string pixelInfo[2];
        for (int32_t road = 0; road < 2; ++road) {
            SetMasterReadingForTesting(road == 0 ? MasterReading::kThroughRecords
                                                 : MasterReading::kPlanesWhereExact);
            ImageWindow& view = NewWindow();
            OpenThroughKey(view, path);
            Grab(view);
            c.change(view);
            view.Redraw(true);
            Grab(view);
            // The status bar names the pixel under the mouse from either form.
            QTest::mouseMove(view.AsWindow().Widget(), QPoint(7, 5));
            QTest::mouseMove(view.AsWindow().Widget(), QPoint(8, 5));
            Settle();
            pixelInfo[road] = view.Mouse().PixelInfoText();
            const Dib* dib = view.Display().GetDib();
            ASSERT_NE(dib, nullptr);
            bits[road].assign(dib->Bits(), dib->Bits() + int64_t{dib->Stride()} * dib->Height());
            if (road == 1 && !c.recordsDrawn) {
                EXPECT_EQ(view.LoadedExpansionsForTesting(), 0);
            }
            auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
            ASSERT_NE(frame, nullptr);
            frame->Destroy(0);
            Settle();
        }
        SetMasterReadingForTesting(MasterReading::kPlanesWhereExact);
        ASSERT_EQ(bits[0].size(), bits[1].size());
        EXPECT_TRUE(bits[0] == bits[1]);
        EXPECT_NE(pixelInfo[0].find("R, G, B"), std::string::npos) << pixelInfo[0];
        EXPECT_EQ(pixelInfo[0], pixelInfo[1]);
    }
}

TEST_F(ImageDisplayTest, ZoomKeysStepThroughTheTableAndScaleThePicture) {
    const Arry picture = PictureImageDisplay(200, 100);
    const std::string path = (folder / "zoom.fits").string();
    ASSERT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, path);
    Grab(view);
    std::vector<int> in;
    for (int i = 0; i < 6; ++i) {
        Press(view, Qt::Key_Plus);
        in.push_back(view.DisplayOps().Zoom());
    }
    EXPECT_EQ(in, (std::vector<int>{320, 384, 512, 640, 768, 1024}));
    Press(view, Qt::Key_Escape);
    EXPECT_EQ(view.DisplayOps().Zoom(), 256);
    std::vector<int> out;
    for (int i = 0; i < 6; ++i) {
        Press(view, Qt::Key_Minus);
        out.push_back(view.DisplayOps().Zoom());
    }
    EXPECT_EQ(out, (std::vector<int>{192, 160, 128, 96, 80, 64}));
    // At 25 % the picture covers a quarter of its size; the frame follows it
    // as far as it can shrink, the rest is background.
    EXPECT_EQ(view.Display().DisplayWidth(), 50);
    EXPECT_EQ(view.Display().DisplayHeight(), 25);
    const QImage small = Grab(view);
    const dRGB16 q = *PixelAt(picture, 80, 99 - 40); // screen (20, 10) × 4
    EXPECT_NE(small.pixel(20, 10), qRgb(64, 64, 64));
    EXPECT_NEAR(qRed(small.pixel(20, 10)), q.r >> 8, 40);
    if (small.width() > 52) {
        EXPECT_EQ(small.pixel(52, 10), qRgb(64, 64, 64));
    }
    if (small.height() > 27) {
        EXPECT_EQ(small.pixel(20, 27), qRgb(64, 64, 64));
    }
    const std::string title = view.Frame()->GetWindowText();
    EXPECT_NE(title.find("(25%)"), std::string::npos) << title;
    // Back to 100 % and up to 125 %: a screen pixel shows the image pixel under it.
    Press(view, Qt::Key_Escape);
    Press(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view.DisplayOps().Zoom(), 320);
    const QImage big = Grab(view);
    const dRGB16 p = *PixelAt(picture, 40, 99 - 20); // screen (50, 25) / 1.25
    EXPECT_EQ(big.pixel(50, 25), qRgb(p.r >> 8, p.g >> 8, p.b >> 8));
}

// A camera RAW (a DNG mosaic, RGGB) is demosaiced for the display: red sites
// of 40000, green of 20000 and blue of 8000 give a uniform colour whose channels
// keep that order, whatever the phase bookkeeping between file and display.
TEST_F(ImageDisplayTest, ACameraRawMosaicIsShownInItsColours) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, WriteMosaicDng());
    ASSERT_TRUE(view.HasLoadedImage()) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    const QImage shown = Grab(view);
    const QRgb c = shown.pixel(30, 20);
    EXPECT_GT(qRed(c), qGreen(c) + 20) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    EXPECT_GT(qGreen(c), qBlue(c) + 10) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    // Neighbouring pixels show the same colour: the mosaic is decoded.
    EXPECT_EQ(shown.pixel(31, 20), c);
    EXPECT_EQ(shown.pixel(30, 21), c);
}

// The pixel information of an undecoded mosaic names each site's colour: the raw
// word in the red, green or blue place and dashes in the others.
TEST_F(ImageDisplayTest, ThePixelInformationOfAMosaicNamesTheSiteColour) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, WriteMosaicDng());
    ASSERT_TRUE(view.HasLoadedImage());
    Grab(view);
    const auto infoAt = [&](int x, int y) {
        QTest::mouseMove(view.AsWindow().Widget(), QPoint(x, y));
        Settle();
        const std::string text = view.Mouse().PixelInfoText();
        const size_t at = text.find("\r\n Raw: ");
        return at == std::string::npos ? text : text.substr(at + 8);
    };
    // The file's top row is red, green, red …; the next one green, blue, ….
    const std::string red = infoAt(30, 20), green = infoAt(31, 20), blue = infoAt(31, 21);
    ASSERT_EQ(red.rfind("0x", 0), 0u) << red;
    EXPECT_NE(red.find(", -- , --"), std::string::npos) << red;
    EXPECT_EQ(green.rfind(" -- , 0x", 0), 0u) << green;
    EXPECT_NE(green.find(", --"), std::string::npos) << green;
    EXPECT_EQ(blue.rfind(" -- , -- , 0x", 0), 0u) << blue;
    // In the file's order of brightness.
    const unsigned long r = std::stoul(red.substr(2), nullptr, 16);
    const unsigned long g = std::stoul(green.substr(8), nullptr, 16);
    const unsigned long b = std::stoul(blue.substr(13), nullptr, 16);
    EXPECT_GT(r, g);
    EXPECT_GT(g, b);
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(2, 2)); // away for the next test's first move
    Settle();
}

// The RAW controls of "Einstellungen für Dateiformat und Vorschau" read the file
// again: "Monochrom" shows the sensor's mosaic in grey, "NxN Superpixel" with
// its factor cancelled changes nothing; Cancel reads the image as before.
TEST_F(ImageDisplayTest, TheRawControlsReadTheCameraFileAgain) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, WriteMosaicDng());
    ASSERT_TRUE(view.HasLoadedImage());
    const QRgb colour = Grab(view).pixel(30, 20);
    driver.OnNextModal([&](win::Window& dialog) {
        ASSERT_TRUE(dialog.ChildWithId(18591)->IsWindowEnabled());
        // "NxN Superpixel", its factor cancelled: the decoding stays.
        const uint16_t decoding = view.Settings().decoding;
        driver.OnNextModal([](win::Window& ask) {
            EXPECT_EQ(ask.GetWindowText(), "Superpixel Bayerdekodierung");
            win::TestDriver::PressKey(ask, Qt::Key_Escape);
        });
        win::ComboBox* combo = StepDecoding(dialog);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(view.Settings().decoding, decoding);
        EXPECT_EQ(combo->GetSelIndex(), decoding & 0x7F);

        win::TestDriver::Click(dialog, 18587); // "Monochrom"
        Settle();
        EXPECT_TRUE(view.Settings().rawFlags & kRawMonochrome);
        const QImage grey = Grab(view);
        const QRgb c = grey.pixel(30, 20), right = grey.pixel(31, 20);
        EXPECT_EQ(qRed(c), qGreen(c));
        EXPECT_EQ(qGreen(c), qBlue(c));
        // The mosaic's sites differ from their neighbours.
        EXPECT_NE(c, right);
        // The decoding choices of monochrome data.
        EXPECT_EQ(combo->GetCount(), 2);
        EXPECT_EQ(combo->GetString(1), "NxN Binning");
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    view.AsWindow().Widget()->setFocus();
    QTest::keyClick(view.AsWindow().Widget(), Qt::Key_E, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_FALSE(view.Settings().rawFlags & kRawMonochrome);
    EXPECT_EQ(Grab(view).pixel(30, 20), colour);
}

// The right button opens the image's context menu; the keys it names are the
// window's own, so Ctrl+O there selects images instead of the main window's open.
TEST_F(ImageDisplayTest, TheContextMenuNamesTheWindowsOwnKeys) {
    const Arry picture = PictureImageDisplay(60, 40);
    const std::string path = (folder / "kontext.fits").string();
    ASSERT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, path);
    Grab(view);
    driver.ChooseNextMenuItem(CM_BV_ZOOMIN);
    QTest::mouseClick(view.AsWindow().Widget(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    Settle();
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(view.DisplayOps().Zoom(), 320);
    std::vector<std::string> texts;
    for (const win::MenuItem& item : driver.Menus()[0].items)
        texts.push_back(item.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "&Bilder auswählen, erstes öffnen...\tStrg+O"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "B&ild als Bitmap kopieren\tStrg+C"),
              texts.end());
    // The caption names the zoom, and Ctrl+Z's zoom to the window as such.
    auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->GetWindowText().find(" (125%)"), std::string::npos) << frame->GetWindowText();
    Press(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(frame->GetWindowText().find(" (Zoom)"), std::string::npos) << frame->GetWindowText();
    EXPECT_EQ(frame->GetWindowText().find("%)"), std::string::npos) << frame->GetWindowText();
}

TEST(ImageZoomTest, StepsAndLimits) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    struct Case {
        uint16_t from;
        int32_t step;
        bool changes;
        uint16_t to;
    };
    const Case cases[] = {
        {256, 1, true, 320},     {576, 1, true, 768},  {32768, 1, false, 32768},
        {3, -1, false, 3},       {256, -1, true, 192}, {1000, 3, true, 16},
        {2000, 600, true, 4096}, {500, 0, true, 256},  {256, 0, false, 256},
    };
    for (const Case& c : cases) {
        uint16_t z = c.from;
        EXPECT_EQ(view.Display().StepZoom(c.step, z), c.changes) << c.from << " " << c.step;
        EXPECT_EQ(z, c.to) << c.from << " " << c.step;
    }
}

TEST_F(ImageDisplayTest, StatusBarShowsThePixelUnderTheMouse) {
    const Arry picture = PictureImageDisplay(120, 90);
    const std::string path = (folder / "maus.fits").string();
    ASSERT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, path);
    Grab(view);
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(31, 21));
    Settle();
    const dRGB16 p = *PixelAt(picture, 31, 89 - 21);
    char expected[64];
    std::snprintf(expected, sizeof expected, "31 : 21 (%d,%d,%d)", p.r >> 8, p.g >> 8, p.b >> 8);
    EXPECT_EQ(frame->StatusFieldForTesting(), expected);
    // With Ctrl the raw words.
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(32, 21));
    QMouseEvent move(QEvent::MouseMove, QPointF(31, 21),
                     view.AsWindow().Widget()->mapToGlobal(QPointF(31, 21)), Qt::NoButton,
                     Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(view.AsWindow().Widget(), &move);
    std::snprintf(expected, sizeof expected, "31 : 21 (0x%x,%x,%x)", p.r, p.g, p.b);
    EXPECT_EQ(frame->StatusFieldForTesting(), expected);
    // The pixel information (shown without Shift in mode 0) names the raw words.
    EXPECT_NE(view.Mouse().PixelInfoText().find("Pixel 31, 21:"), std::string::npos)
        << view.Mouse().PixelInfoText();
    // At 200 % and scrolled, the point maps back to the image position.
    const Arry large = PictureImageDisplay(600, 400);
    const std::string bigPath = (folder / "gross.fits").string();
    ASSERT_EQ(WriteFitsImage(bigPath, large, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    OpenThroughKey(view, bigPath);
    Grab(view);
    view.Display().SetZoom(512);
    view.Display().ScrollTo(100, 50);
    Grab(view);
    ASSERT_EQ(view.Display().ScrollX(), 100);
    ASSERT_EQ(view.Display().ScrollY(), 50);
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(31, 21));
    Settle();
    EXPECT_EQ(frame->StatusFieldForTesting().rfind("65 : 35 (", 0), 0u)
        << frame->StatusFieldForTesting();
    win::TestDriver::ReleaseModifiers();
}

// A faint grey frame in a fresh window: its settings show 16-bit values
// linearly (1564 as level 6), and the pixel information then has no raw line,
// the level being the raw value's high byte. A strong asinh() gradation lifts
// the frame to a clear grey, and the pixel information names the raw value.
TEST_F(ImageDisplayTest, AFaintFrameShowsLinearUntilAGradationLiftsItAndThenNamesItsRawValue) {
    Arry faint;
    MakePixelArray(faint, 64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            *PixelAt(faint, x, y) = MakeRGB16(1564, 1564, 1564);
    const std::string path = (folder / "schwach.fits").string();
    ASSERT_EQ(WriteFitsImage(path, faint, false, 1, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, path);
    EXPECT_EQ(qGray(Grab(view).pixel(20, 20)), 1564 >> 8);
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(20, 20));
    Settle();
    EXPECT_NE(view.Mouse().PixelInfoText().find("R, G, B = 6, 6, 6"), std::string::npos)
        << view.Mouse().PixelInfoText();
    EXPECT_EQ(view.Mouse().PixelInfoText().find("Raw"), std::string::npos)
        << view.Mouse().PixelInfoText();

    ImageSettings& settings = view.OwnSettings();
    ASSERT_EQ(settings.gradType, kGradAsinh);
    settings.gradParam = 100.0;
    view.Redraw(true);
    // asinh() of strength 100: 65535 asinh(1980 x) / asinh(1980) at x = 1564 / 65535.
    const int lifted =
        int(65535.0 * std::asinh(1980.0 * 1564.0 / 65535.0) / std::asinh(1980.0)) >> 8;
    EXPECT_EQ(qGray(Grab(view).pixel(20, 20)), lifted);
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(21, 20));
    QTest::mouseMove(view.AsWindow().Widget(), QPoint(20, 20));
    Settle();
    EXPECT_NE(view.Mouse().PixelInfoText().find("RawRGB: 0x61c, 0x61c, 0x61c"), std::string::npos)
        << view.Mouse().PixelInfoText();
}

TEST_F(ImageDisplayTest, AShiftDragDefinesSection3WhichTheCopiesAreCutTo) {
    const Arry picture = PictureImageDisplay(120, 90);
    const std::string path = (folder / "teil.fits").string();
    ASSERT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow& view = NewWindow();
    OpenThroughKey(view, path);
    Grab(view);
    QWidget* w = view.AsWindow().Widget();
    QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QMouseEvent drag(QEvent::MouseMove, QPointF(50, 40), w->mapToGlobal(QPointF(50, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(w, &drag);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 40));
    win::TestDriver::ReleaseModifiers();
    Settle();
    ASSERT_EQ(view.SectionOps().ActiveSectionIndex(), 2);
    const ImageRect* s = view.SectionOps().GetActiveSection();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x.start, 10u);
    EXPECT_EQ(s->x.count, 40u);
    // Rows from the bottom: screen rows 20 .. 40 of 90 are rows 49 .. 69.
    EXPECT_EQ(s->y.start, 49u);
    EXPECT_EQ(s->y.count, 20u);
    // The caption names the section: number, left edge, top edge counted from
    // the image's top (90 - 20 - 49), width and height.
    auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
    ASSERT_NE(frame, nullptr);
    const std::string caption = frame->GetWindowText();
    EXPECT_NE(caption.find(" [3: 10, 21 - 40 x 20]"), std::string::npos) << caption;
    // The display shows the section alone, from its top-left pixel on.
    const QImage shown = Grab(view);
    const dRGB16 corner = *PixelAt(picture, 10, 49 + 19);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(corner.r >> 8, corner.g >> 8, corner.b >> 8));
    EXPECT_EQ(view.Display().GetDib()->Width(), 40);
    // Ctrl+C copies the displayed bitmap: the section.
    Press(view, Qt::Key_C, Qt::ControlModifier);
    const QImage copy = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copy.size(), QSize(40, 20));
    EXPECT_EQ(copy.pixel(0, 0), qRgb(corner.r >> 8, corner.g >> 8, corner.b >> 8));
    // The raw image into a data set: a 16-bit copy of the section.
    ASSERT_TRUE(view.FileOps().ExportImageToDataSet(3, 0));
    const VelquoData* set = client->At(3);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Z.DimSize(0), 40);
    ASSERT_EQ(set->Z.DimSize(1), 20);
    EXPECT_EQ(PixelAt(set->Z, 0, 0)->r, PixelAt(picture, 10, 49)->r);
    EXPECT_EQ(PixelAt(set->Z, 39, 19)->g, PixelAt(picture, 49, 68)->g);
    // Esc with no drag and no tool returns to 100 %; a double click leaves the section.
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    Settle();
    EXPECT_EQ(view.SectionOps().GetActiveSection(), nullptr);
    EXPECT_EQ(frame->GetWindowText().find(" [3:"), std::string::npos) << frame->GetWindowText();
}

TEST_F(ImageDisplayTest, ArrowKeysScrollAndCtrlEndGoesToTheEnd) {
    const Arry picture = PictureImageDisplay(900, 700);
    int32_t cw = 0, ch = 0;
    ImageWindow& view = ShowThroughKey(picture, "gross.fits", cw, ch);
    // The frame may not fit the picture: scroll bars then take over.
    if (cw >= 900) GTEST_SKIP() << "the window shows the whole picture";
    // A line at 100 % is two pixels (odd zoom steps are rounded up).
    Press(view, Qt::Key_Right);
    EXPECT_EQ(view.Display().ScrollX(), 2);
    Press(view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(view.Display().ScrollX(), 22);
    Press(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.Display().ScrollX(), 900 - cw);
    const QImage shown = Grab(view);
    const dRGB16 p = *PixelAt(picture, 899, 699);
    EXPECT_EQ(shown.pixel(cw - 1, 0), qRgb(p.r >> 8, p.g >> 8, p.b >> 8));
}

// The wheel scrolls up and down; with Alt, or tilted, it scrolls sideways,
// ten times as far with Shift.
TEST_F(ImageDisplayTest, TheWheelWithAltOrTiltedScrollsSideways) {
    int32_t cw = 0, ch = 0;
    ImageWindow& view = ShowThroughKey(PictureImageDisplay(900, 700), "breit.fits", cw, ch);
    if (cw >= 900 || ch >= 700) GTEST_SKIP() << "the window shows the whole picture";
    QWidget* w = view.AsWindow().Widget();
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers keys) {
        const QPointF at(10, 10);
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, keys,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
        Settle();
    };
    view.Display().ScrollTo(100, 100);
    wheel(QPoint(0, -120), Qt::NoModifier); // down
    EXPECT_EQ(view.Display().ScrollX(), 100);
    const int32_t line = view.Display().ScrollY() - 100;
    EXPECT_GT(line, 0);
    wheel(QPoint(0, 120), Qt::AltModifier); // up: to the right
    EXPECT_EQ(view.Display().ScrollY(), 100 + line);
    EXPECT_GT(view.Display().ScrollX(), 100);
    const int32_t x = view.Display().ScrollX();
    wheel(QPoint(120, 0), Qt::NoModifier); // tilted right
    EXPECT_GT(view.Display().ScrollX(), x);
    const int32_t step = view.Display().ScrollX() - x;
    wheel(QPoint(-120, 0), Qt::ShiftModifier); // left, ten steps
    EXPECT_EQ(view.Display().ScrollX(), std::max(0, x + step - 10 * step));
    EXPECT_EQ(view.Display().ScrollY(), 100 + line);
}

// The pass split into bands of rows on several threads gives the same bytes
// as one thread, with a gradation, channel gains and saturation.
TEST(ImageBandsTest, AllCoresGiveTheResultOfOneThread) {
    ImageSettings settings;
    InitImageSettings(settings);
    ResetImageAdjustments(settings);
    settings.gradType = 5;
    settings.gradParam = 0.2;
    settings.saturation = 40;
    settings.channelLevel[0] = 1.3;
    settings.fringeSuppression = 3000;
    Arry source;
    MakePixelArray(source, 333, 257);
    std::mt19937 random(7);
    for (int32_t y = 0; y < 257; ++y)
        for (int32_t x = 0; x < 333; ++x)
            *PixelAt(source, x, y) =
                MakeRGB16(uint16_t(random()), uint16_t(random()), uint16_t(random()));
    std::vector<uint16_t> table(65536);
    BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, settings);
    auto render = [&](int32_t threads) {
        const auto dib = Dib::Create(333, 257, 24);
        ImageRenderJob job;
        job.settings = &settings;
        job.source.Init(&source);
        job.gradation = table.data();
        job.output.AttachDib(const_cast<char*>(dib->Bits()), 333, 257, 24);
        if (threads == 0)
            RenderImagePixels(job);
        else
            RenderImageInBands(job, threads);
        return dib->Packed();
    };
    const std::vector<char> one = render(0);
    EXPECT_EQ(render(8), one);
    EXPECT_EQ(render(3), one);
    // Without saturation the bytes come from per-channel tables: the same result,
    // with each channel's gradation flag, a gain, an offset and a plane switched off.
    settings.saturation = 0;
    settings.offset = -300;
    settings.histFlags = uint16_t(settings.histFlags & ~kHistApplyGreen);
    settings.procFlags = uint16_t(settings.procFlags & ~kProcBackgroundBlue);
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const std::vector<char> plain = render(0);
        EXPECT_EQ(render(threads), plain);
    }
    // A section of the image: its rows start inside the columns' stretches.
    const ArrRect section{5, 301, 1, 3, 250, 1};
    auto renderSection = [&](int32_t threads, int32_t width) {
        const auto dib = Dib::Create(width, 250, 24);
        ImageRenderJob job;
        job.settings = &settings;
        job.source.InitRect(&source, section);
        job.gradation = table.data();
        job.output.AttachDib(const_cast<char*>(dib->Bits()), width, 250, 24);
        if (threads == 0)
            RenderImagePixels(job);
        else
            RenderImageInBands(job, threads);
        return dib->Packed();
    };
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(renderSection(threads, 301), renderSection(0, 301));
    }
    // A bitmap wider than the section, row for row: one thread, the byte tables
    // and the bands agree; each row holds its section row as the bitmap of the
    // section's width does, then black.
    for (int32_t saturation : {0, 40}) {
        SCOPED_TRACE(saturation);
        settings.saturation = int16_t(saturation);
        const std::vector<char> narrow = renderSection(0, 301);
        const std::vector<char> wide = renderSection(0, 307);
        for (int32_t threads : {1, 8})
            EXPECT_EQ(renderSection(threads, 307), wide) << threads;
        const size_t head = narrow.size() - size_t(250) * 904;
        ASSERT_EQ(wide.size() - head, size_t(250) * 924);
        for (size_t row = 0; row < 250; ++row) {
            const char* n = narrow.data() + head + row * 904;
            const char* w = wide.data() + head + row * 924;
            ASSERT_TRUE(std::equal(n, n + 903, w)) << row;
            ASSERT_TRUE(std::all_of(w + 903, w + 921, [](char b) { return b == 0; })) << row;
        }
    }
}

// The transfer functions at the values the table builder must hit.
TEST(GradationLutTest, TransferFunctionsAndRamps) {
    ImageSettings settings;
    InitImageSettings(settings);
    ResetImageAdjustments(settings);
    std::vector<uint16_t> t(65536);
    settings.gradType = 0;
    settings.gradParam = 2;
    BuildGradationLut(t.data(), 65536, 1.0 / 65535.0, settings);
    EXPECT_EQ(t[16384], 32767);
    settings.gradType = 5;
    settings.gradParam = 0.5;
    GradationFunction f;
    f.Init(settings);
    EXPECT_EQ(f.type, 1); // neutral: linear
    settings.gradType = 2;
    settings.gradParam = 1.5;
    f.Init(settings);
    EXPECT_DOUBLE_EQ(f.strength, 10.0);
    EXPECT_NEAR(f.Evaluate(0.3), 65535 * std::asinh(3.0) / std::asinh(10.0), 1e-6);
    FillLinearLut(t.data(), 16, -100, 2);
    EXPECT_EQ(t[100], 0);
    EXPECT_EQ(t[101], 2);
    EXPECT_EQ(t[32867], 65534);
    EXPECT_EQ(t[32868], 65535);
    Arry x, y;
    x.Construct1D(kArryDouble, 1);
    y.Construct1D(kArryDouble, 1);
    x.At1D<double>(0) = 0.5;
    y.At1D<double>(0) = 0.5;
    CurveGradationLut(t.data(), 16, x, y, 3);
    EXPECT_EQ(t[0], 32767);
    EXPECT_EQ(t[65535], 32767);
    GradationLut lut;
    settings.gradType = 1;
    settings.gradParam = 1;
    EXPECT_FALSE(lut.Update(&settings));
    EXPECT_EQ(lut.Table(), nullptr);
    settings.gradType = 0;
    settings.gradParam = 2;
    EXPECT_TRUE(lut.Update(&settings));
    EXPECT_TRUE(lut.Update(&settings));
    EXPECT_EQ(lut.Builds(), 1);
}

} // namespace

// What the window shows of a frame corrected by a master dark and flat once its
// frames are cropped ("Eingangsbilder zuschneiden (Crop)" through its dialog):
// the picture is the corrected picture of the whole frame cut the same way, and
// the pixel information names at each pixel what the correction uses there
// (the same flat factor, dark and calibrated value as at that file pixel without
// the crop). Grey frames and Bayer mosaics, with even and odd margins.
namespace {

constexpr int32_t kCalW = 96, kCalH = 72;

// A grey frame of the test's size whose pixel (x, y) is value(x, y).
template <class Value> Arry CalFrame(Value value) {
    Arry a;
    MakePixelArray(a, kCalW, kCalH);
    for (int32_t y = 0; y < kCalH; ++y)
        for (int32_t x = 0; x < kCalW; ++x) {
            const uint16_t v = value(x, y);
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

// The dark's hot pixels.
bool HotPixel(int32_t x, int32_t y) {
    return (x * 31 + y * 17) % 97 == 0;
}

// The light frame, a dark with a pattern and hot pixels, and a flat whose
// smallest value lies inside every crop of the test (so that its
// normalisation is the same for the whole and the cut flat).
Arry CalLight() {
    return CalFrame(
        [](int32_t x, int32_t y) { return uint16_t(9000 + 40 * x + 25 * y + (x * y) % 13 * 30); });
}

Arry CalDark() {
    return CalFrame([](int32_t x, int32_t y) {
        return HotPixel(x, y) ? uint16_t(6000) : uint16_t(500 + (x * 7 + y * 3) % 90 * 4);
    });
}

Arry CalFlat() {
    return CalFrame([](int32_t x, int32_t y) {
        return uint16_t(20000 + 90 * std::abs(x - 48) + 120 * std::abs(y - 36));
    });
}

struct CalCase {
    const char* name;
    bool bayer;
    CropMargins crop;
};

const CalCase kCalCases[] = {
    {"grey, even margins", false, {10, 14, 6, 8}},
    {"grey, odd margins", false, {11, 14, 7, 9}},
    {"Bayer, even margins", true, {10, 14, 6, 8}},
    {"Bayer, odd margins", true, {11, 16, 6, 9}},
};

class CroppedCalibrationDisplayTest : public ImageWindowClientTest {
protected:
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ImageWindowClientTest::TearDown();
    }
    std::string Write(const std::string& name, const Arry& a) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(WriteFitsImage(path, a, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // A new window with the light frame opened by Strg+O, the master dark and
    // flat loaded by their commands and in use, as a mosaic with `bayer`.
    ImageWindow* OpenCalibrated(bool bayer) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        if (!f || !f->View()) return nullptr;
        ImageWindow& view = *f->View();
        {
            const FileDialogAnswer answer(lightPath);
            view.AsWindow().Widget()->setFocus();
            QTest::keyClick(view.AsWindow().Widget(), Qt::Key_O, Qt::ControlModifier);
            win::TestDriver::ReleaseModifiers();
            Settle();
        }
        if (!view.GetSourceArray()) return nullptr;
        for (const auto& [id, path] :
             {std::pair{CM_BV_LOADDARK, darkPath}, std::pair{CM_BV_LOADFLAT, flatPath}}) {
            const FileDialogAnswer answer(path);
            view.Send(win::WM_COMMAND, id, 0);
            Settle();
        }
        ImageSettings& s = view.Settings();
        s.procFlags |= kProcDarkSubtraction | kProcFlatField;
        s.flatCutoff = 0;
        if (bayer) {
            s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer |
                                (2 << kFormatMatrixShift));
            s.procFlags |= kProcDebayer;
        }
        view.Redraw(true);
        Paint(view);
        return &view;
    }
    void Paint(ImageWindow& view) {
        view.AsWindow().Widget()->grab();
        Settle();
    }
    // The pixel information with the mouse on array pixel (x, y) of the shown
    // image of height h (100 %, not scrolled), without its first line (which
    // names the place on screen).
    static std::string InfoAt(ImageWindow& view, int32_t x, int32_t y, int32_t h) {
        QTest::mouseMove(view.AsWindow().Widget(), QPoint(x, h - 1 - y));
        Settle();
        const std::string& text = view.Mouse().PixelInfoText();
        const size_t line = text.find("\r\n");
        return line == std::string::npos ? "" : text.substr(line);
    }

    std::string lightPath, darkPath, flatPath;
    win::TestDriver driver;
};

TEST_F(CroppedCalibrationDisplayTest, TheCroppedWindowShowsAndReadsTheCorrectionOfTheWholeFrame) {
    MakeFolder("cropped_calibration");
    lightPath = Write("light.fits", CalLight());
    darkPath = Write("dark.fits", CalDark());
    flatPath = Write("flat.fits", CalFlat());
    for (const CalCase& c : kCalCases) {
        SCOPED_TRACE(c.name);
        driver.ClearBoxes();
        ImageWindow* whole = OpenCalibrated(c.bayer);
        ASSERT_NE(whole, nullptr);
        const Dib* wholeDib = whole->DisplayOps().GetDib();
        ASSERT_NE(wholeDib, nullptr);
        ASSERT_EQ(wholeDib->Width(), kCalW);
        // The file pixels looked at: hot pixels of the dark and ordinary ones,
        // all inside the crop.
        std::vector<std::pair<int32_t, int32_t>> probes = {{40, 30}, {c.crop.left, c.crop.bottom}};
        for (int32_t y = c.crop.bottom + 2; y < kCalH - c.crop.top - 2 && probes.size() < 6; ++y)
            for (int32_t x = c.crop.left + 2; x < kCalW - c.crop.right - 2; ++x)
                if (HotPixel(x, y)) probes.push_back({x, y});
        std::vector<std::string> wholeInfo;
        for (const auto& [x, y] : probes)
            wholeInfo.push_back(InfoAt(*whole, x, y, kCalH));
        ASSERT_NE(wholeInfo[0].find("Dark: "), std::string::npos) << wholeInfo[0];
        ASSERT_NE(wholeInfo[0].find("Flat: "), std::string::npos) << wholeInfo[0];

        ImageWindow* view = OpenCalibrated(c.bayer);
        ASSERT_NE(view, nullptr);
        SetCropByDialog(driver, *view, c.crop, kCalW, kCalH, CropQuestion::kExpected);
        Paint(*view);
        const int32_t w = kCalW - c.crop.left - c.crop.right,
                      h = kCalH - c.crop.top - c.crop.bottom;
        ASSERT_EQ(view->GetSourceArray()->DimSize(0), w);
        ASSERT_EQ(view->GetSourceArray()->DimSize(1), h);
        const Dib* dib = view->DisplayOps().GetDib();
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(dib->Width(), w);
        ASSERT_EQ(dib->Height(), h);
        // A decoded mosaic's edge pixels lack neighbours the whole frame has.
        const int32_t edge = c.bayer ? 2 : 0;
        int32_t wrong = 0;
        std::string first;
        for (int32_t y = edge; y < h - edge; ++y)
            for (int32_t x = edge; x < w - edge; ++x) {
                const uint32_t shown = dib->PixelColor(x, y);
                const uint32_t expected = wholeDib->PixelColor(x + c.crop.left, y + c.crop.bottom);
                if (shown == expected) continue;
                if (wrong++ == 0)
                    first = std::to_string(x) + ", " + std::to_string(y) + ": " +
                            std::to_string(shown) + " / " + std::to_string(expected);
            }
        EXPECT_EQ(wrong, 0) << first;
        for (size_t k = 0; k < probes.size(); ++k) {
            const auto [x, y] = probes[k];
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            EXPECT_EQ(InfoAt(*view, x - c.crop.left, y - c.crop.bottom, h), wholeInfo[k]);
        }
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
    }
}

// A window showing a colour picture through the linear gradation, for the
// settings dialog (Ctrl+E) and the pixel information.
class BiasDarkDisplayTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        MakePixelArray(picture, 80, 60);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                *PixelAt(picture, x, y) =
                    MakeRGB16(uint16_t(x * 997 + y * 13), uint16_t(y * 1201 + 7),
                              uint16_t((x * y * 37) & 0xFFFF));
        view->SetLocalImage(picture);
        view->Settings().gradType = kGradLinear;
        view->Settings().gradParam = 1.0;
        Settle();
    }
    void PressCtrlE() {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_E, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // Pixels the window shows other than the high bytes of `expected`.
    int32_t WrongShown(const Arry& expected) {
        view->AsWindow().Widget()->grab();
        Settle();
        const Dib* dib = view->DisplayOps().GetDib();
        if (!dib) return -1;
        int32_t wrong = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const uint32_t c = dib->PixelColor(x, y);
                const dRGB16 p = *PixelAt(expected, x, y);
                if ((c & 0xFF) != uint32_t(p.r >> 8) || ((c >> 8) & 0xFF) != uint32_t(p.g >> 8) ||
                    ((c >> 16) & 0xFF) != uint32_t(p.b >> 8))
                    ++wrong;
            }
        return wrong;
    }

    Arry picture;
    win::TestDriver driver;
};

// "Skalierung:" typed, then "mit Bias als zweitem Dark" ticked, in Ctrl+E: each
// step redraws the picture with the dark the calibration subtracts, first the
// dark scaled alone, then bias + scale × (dark − bias); after OK the pixel
// information names that dark and its calibrated value.
TEST_F(BiasDarkDisplayTest, TheBiasAsSecondDarkRedrawsThePictureAndThePixelInformation) {
    constexpr int32_t kBiasW = 80, kBiasH = 60;
    Arry dark, bias;
    MakePixelArray(dark, kBiasW, kBiasH);
    MakePixelArray(bias, kBiasW, kBiasH);
    for (int32_t y = 0; y < kBiasH; ++y)
        for (int32_t x = 0; x < kBiasW; ++x) {
            const auto d = uint16_t(3000 + 20 * x + 7 * y);
            *PixelAt(dark, x, y) = MakeRGB16(d, d, d);
            *PixelAt(bias, x, y) = MakeRGB16(1200, 1200, 1200);
        }
    view->Master(kMasterDark)->image.Copy(dark, 0);
    view->Master(kMasterBias)->image.Copy(bias, 0);
    view->Settings().procFlags |= kProcDarkSubtraction;
    view->Redraw(true);
    // The picture less the dark the calibration takes at each pixel.
    const auto lessDark = [&](bool withBias) {
        Arry a;
        a.Copy(picture, 0);
        for (int32_t y = 0; y < kBiasH; ++y)
            for (int32_t x = 0; x < kBiasW; ++x) {
                const double d = PixelAt(dark, x, y)->r;
                const auto used = uint16_t(std::trunc(withBias ? 1200 * 0.5 + d * 0.5 : d * 0.5));
                dRGB16& p = *PixelAt(a, x, y);
                p = MakeRGB16(uint16_t(std::max(0, p.r - used)), uint16_t(std::max(0, p.g - used)),
                              uint16_t(std::max(0, p.b - used)));
            }
        return a;
    };
    const Arry scaledAlone = lessDark(false), withBias = lessDark(true);
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::TypeText(dialog, 18522, "0.5");
        win::TestDriver::Focus(dialog, 18603); // the field takes its value
        Settle();
        EXPECT_DOUBLE_EQ(view->Settings().darkScale, 0.5);
        EXPECT_EQ(WrongShown(scaledAlone), 0);
        win::TestDriver::Click(dialog, 18603); // "mit Bias als zweitem Dark"
        Settle();
        EXPECT_GT(view->Settings().biasTemp, 0);
        EXPECT_EQ(WrongShown(withBias), 0);
        win::TestDriver::Focus(dialog, 1);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    PressCtrlE();
    EXPECT_EQ(WrongShown(withBias), 0);
    // Pixel (7, 5): dark 3000 + 140 + 35 = 3175, so 600 + 1587 = 2187 = 0x88b.
    QTest::mouseMove(view->AsWindow().Widget(), QPoint(7, kBiasH - 1 - 5));
    Settle();
    const std::string text = view->Mouse().PixelInfoText();
    EXPECT_NE(text.find("\r\n Dark: 0x88b"), std::string::npos) << text;
    const dRGB16 p = *PixelAt(picture, 7, 5);
    char cal[80];
    std::snprintf(cal, sizeof cal, "\r\n cal.Raw: 0x%x, 0x%x, 0x%x", std::max(0, p.r - 2187),
                  std::max(0, p.g - 2187), std::max(0, p.b - 2187));
    EXPECT_NE(text.find(cal), std::string::npos) << text;
}

} // namespace
