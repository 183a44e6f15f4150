// The export of stacking sums, "Bilder-Stack exportieren:": 32-bit TIFF and
// FITS files of the means at level 32768 with the counts as alpha, read back with
// libtiff and cfitsio; the sums scaled to the level afterwards; the 16-bit PNG of
// the result; and the export reached from the stack command's option.
#include "image/window/files/image_save_dialogs.h"

#include "file_dialog_answer.h"
#include "shell/client/client_windows.h"
#include "image_window_fixture.h"
#include "stack_memory_reset.h"
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/stack/stack_command.h"
#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <fitsio.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A 32-bit TIFF's layout and its first row (the picture's top).
struct TiffTop {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    std::vector<uint32_t> row;
};

TiffTop ReadTiffTop(const std::string& path) {
    TiffTop top;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return top;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &top.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &top.height);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &top.bits);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &top.samples);
    top.row.resize(size_t(top.width) * top.samples);
    if (top.bits != 32 || TIFFReadScanline(t, top.row.data(), 0, 0) != 1) top.row.clear();
    TIFFClose(t);
    return top;
}

class StackExportTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        MakeFolder("stackexport");
        data.SetName((folder / "start").string().c_str(), 0);
    }
    void TearDown() override {
        ResetStackMemory();
        ImageWindowTest::TearDown();
    }
    void Answer(const std::string& name, int filter) {
        AnswerFileDialog((folder / name).string(), filter, &captions);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    std::string BoxTexts() const { return AllBoxTexts(driver); }
    // A 3 × 2 colour stack: pixel (x, y) summed from 2 + x frames whose mean is
    // 1000 + 100 x + 10 y (+ 1 for G, + 2 for B).
    static void Fill(ImageAccumulator& acc) {
        acc.InitFromSettings(nullptr);
        ASSERT_TRUE(acc.SetSizeUnscaled(3, 2));
        acc.frames = 4;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                const uint32_t n = uint32_t(2 + x), m = uint32_t(Mean(x, y));
                acc.Sums()[y * 3 + x] = HiRes{m * n, (m + 1) * n, (m + 2) * n, n};
            }
    }
    static int32_t Mean(int32_t x, int32_t y) { return 1000 + 100 * x + 10 * y; }

    FileDialogData data;
    win::TestDriver driver;
    std::vector<std::string> captions;
};

TEST_F(StackExportTest, ThirtyTwoBitTiffAndFitsHoldTheScaledMeansAndTheCounts) {
    ImageWindow& view = *image->View();
    ImageAccumulator acc;
    Fill(acc);
    Answer("summe", 1);
    EXPECT_EQ(ExportStack(view, data, 0, 0x0001, acc, 0, 1.0, "Stapel"), 4) << BoxTexts();
    EXPECT_EQ(captions.back(), "Bilder-Stack exportieren:");
    // Afterwards the sums are the means at the level given.
    EXPECT_EQ(acc.At(2, 1).r, uint32_t(Mean(2, 1)));
    EXPECT_EQ(acc.At(0, 0).b, uint32_t(Mean(0, 0) + 2));

    const TiffTop top = ReadTiffTop(Path("summe.tif"));
    EXPECT_EQ(top.width, 3u);
    EXPECT_EQ(top.height, 2u);
    EXPECT_EQ(top.bits, 32);
    ASSERT_EQ(top.samples, 4);
    ASSERT_EQ(top.row.size(), 12u);
    // The file's first row is the picture's top, the sums' row 1.
    for (int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(top.row[size_t(x) * 4], uint32_t(Mean(x, 1)) * 32768u) << x;
        EXPECT_EQ(top.row[size_t(x) * 4 + 1], uint32_t(Mean(x, 1) + 1) * 32768u) << x;
        EXPECT_EQ(top.row[size_t(x) * 4 + 3], uint32_t(2 + x)) << "the count as alpha";
    }

    // FITS: the bottom row first, unsigned 32-bit planes R, G, B and the counts.
    Fill(acc);
    Answer("summe", 2);
    EXPECT_EQ(ExportStack(view, data, 0, 0x0001, acc, 0, 1.0, "Stapel"), 4) << BoxTexts();
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_diskfile(&f, Path("summe.fits").c_str(), READONLY, &status), 0);
    int naxis = 0;
    long naxes[3] = {0, 0, 0};
    fits_get_img_dim(f, &naxis, &status);
    fits_get_img_size(f, 3, naxes, &status);
    EXPECT_EQ(naxis, 3);
    EXPECT_EQ(naxes[0], 3);
    EXPECT_EQ(naxes[1], 2);
    EXPECT_EQ(naxes[2], 4);
    std::vector<unsigned int> all(3 * 2 * 4);
    int nulls = 0;
    ASSERT_EQ(fits_read_img(f, TUINT, 1, long(all.size()), nullptr, all.data(), &nulls, &status),
              0);
    fits_close_file(f, &status);
    EXPECT_EQ(all[0], uint32_t(Mean(0, 0)) * 32768u);
    EXPECT_EQ(all[6 + 5], uint32_t(Mean(2, 1) + 1) * 32768u) << "G of (2, 1)";
    EXPECT_EQ(all[18 + 4], 3u) << "the count of (1, 1)";
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

TEST_F(StackExportTest, PngHoldsTheResultAtItsLevel) {
    ImageWindow& view = *image->View();
    ImageAccumulator acc;
    Fill(acc);
    Answer("ergebnis.png", 3);
    EXPECT_EQ(ExportStack(view, data, 0, 0, acc, 0, 2.0, ""), 2) << BoxTexts();
    ImageFileIter reader(nullptr, nullptr);
    Arry back;
    ASSERT_TRUE(reader.Load(Path("ergebnis.png").c_str(), 0, true, 1) && reader.ReadArray(back));
    ASSERT_EQ(back.DimSize(0), 3);
    EXPECT_EQ(PixelAt(back, 1, 0)->r, 2 * Mean(1, 0));
    EXPECT_EQ(PixelAt(back, 2, 1)->b, 2 * (Mean(2, 1) + 2));
    // Cancelled: nothing written.
    win::TestDriver::OnQtModal([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
    EXPECT_EQ(ExportStack(view, data, 0, 0, acc, 0, 1.0, ""), 0);
}

// The stack command with "Summenbild in hoher Auflösung und/oder mit Gewichten
// exportieren": the export dialog follows the stacking, and its file holds the
// frames' mean with the number of frames as alpha.
TEST_F(StackExportTest, TheStackCommandsOptionExportsTheSums) {
    std::vector<std::string> paths;
    for (int32_t k = 0; k < 3; ++k) {
        Arry a;
        MakePixelArray(a, 4, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                *PixelAt(a, x, y) = MakeRGB16(uint16_t(1000 + 100 * k + x), uint16_t(2000 + y),
                                              uint16_t(3000 + 300 * k));
        paths.push_back(Path(("bild" + std::to_string(k) + ".fits").c_str()));
        ASSERT_EQ(WriteFitsImage(paths.back(), a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    }
    ImageWindow& view = *image->View();
    ImageFileIter reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Load(paths[0].c_str(), 0, true, 1) && reader.GetArray());
    Arry first;
    first.Copy(*reader.GetArray(), 0);
    view.SetLocalImage(first);
    std::string names;
    for (const std::string& p : paths)
        names += p + '\0';
    names += '\0';
    ImageList& list = view.List();
    list.AddFromBuffer(names.data(), uint32_t(paths.size()));
    for (uint32_t s = 0; s < list.Count(); ++s) {
        list.Entry(s)->SetMarked(true);
        list.Entry(s)->deviation = 256;
    }
    list.master = 0;
    // The combined stack, and the frame-by-frame job that the full extent takes.
    for (const uint16_t options :
         {uint16_t(kStackExportSums), uint16_t(kStackExportSums | kStackFullExtent)}) {
        SCOPED_TRACE(options);
        list.stackOptions = options;
        const std::string name = "stapel" + std::to_string(options) + ".tif";
        view.ImageFiles().SetName(Path("start").c_str(), 0);
        captions.clear();
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        // The full extent first reads the frames' sizes under a progress dialog.
        if (options & kStackFullExtent) driver.OnNextModal([](win::Window&) {});
        Answer(name.c_str(), 1);
        view.Send(win::WM_COMMAND, CM_BV_STACK, 0);
        // The frame-by-frame job runs in timer steps while the window is disabled.
        for (int i = 0; i < 200000 && !view.Frame()->IsWindowEnabled(); ++i)
            win::App::Instance().PumpWaitingMessages();
        QApplication::processEvents();
        ASSERT_FALSE(captions.empty()) << BoxTexts();
        EXPECT_EQ(captions.back(), "Bilder-Stack exportieren:");
        const TiffTop top = ReadTiffTop(Path(name.c_str()));
        EXPECT_EQ(top.bits, 32);
        ASSERT_EQ(top.samples, 4);
        ASSERT_EQ(top.row.size(), 16u) << BoxTexts();
        const std::vector<uint32_t>& row = top.row;
        // The mean of 1000 + x, 1100 + x and 1200 + x at level 32768, three frames.
        EXPECT_EQ(row[4 * 2], uint32_t(1102) * 32768u);
        EXPECT_EQ(row[4 * 2 + 2], uint32_t(3300) * 32768u);
        EXPECT_EQ(row[4 * 2 + 3], 3u);
        // The newest window's image is the mean at its own level all the same.
        ImageWindow* result = nullptr;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(w); f && f->View() != &view)
                result = f->View();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(PixelAt(result->LocalImage(), 2, 1)->r, 1102);
        EXPECT_EQ(PixelAt(result->LocalImage(), 2, 1)->b, 3300);
    }
}

// Grey frames stacked with the export option: whichever road the stack takes
// (the combined one, or frame by frame for the full extent), the exported FITS
// holds one grey plane of the means and the counts as alpha, not red, green
// and blue planes.
TEST_F(StackExportTest, GreyFramesExportOneGreyPlaneAndTheCounts) {
    std::vector<std::string> paths;
    for (int32_t k = 0; k < 3; ++k) {
        Arry a;
        MakePixelArray(a, 4, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const uint16_t v = uint16_t(1000 + 100 * k + 10 * x + y);
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        paths.push_back(Path(("grau" + std::to_string(k) + ".fits").c_str()));
        ASSERT_EQ(WriteFitsImage(paths.back(), a, false, 0x0001, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    ImageWindow& view = *image->View();
    ImageFileIter reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Load(paths[0].c_str(), 0, true, 1) && reader.GetArray());
    Arry first;
    first.Copy(*reader.GetArray(), 0);
    view.SetLocalImage(first);
    std::string names;
    for (const std::string& p : paths)
        names += p + '\0';
    names += '\0';
    ImageList& list = view.List();
    list.AddFromBuffer(names.data(), uint32_t(paths.size()));
    for (uint32_t s = 0; s < list.Count(); ++s) {
        list.Entry(s)->SetMarked(true);
        list.Entry(s)->deviation = 256;
    }
    list.master = 0;
    for (const uint16_t options :
         {uint16_t(kStackExportSums), uint16_t(kStackExportSums | kStackFullExtent)}) {
        SCOPED_TRACE(options);
        list.stackOptions = options;
        const std::string name = "grau" + std::to_string(options) + ".fits";
        view.ImageFiles().SetName(Path("start").c_str(), 0);
        captions.clear();
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        if (options & kStackFullExtent) driver.OnNextModal([](win::Window&) {});
        Answer(name.c_str(), 2);
        view.Send(win::WM_COMMAND, CM_BV_STACK, 0);
        for (int i = 0; i < 200000 && !view.Frame()->IsWindowEnabled(); ++i)
            win::App::Instance().PumpWaitingMessages();
        QApplication::processEvents();
        ASSERT_FALSE(captions.empty()) << BoxTexts();
        EXPECT_EQ(captions.back(), "Bilder-Stack exportieren:");
        fitsfile* f = nullptr;
        int status = 0;
        ASSERT_EQ(fits_open_diskfile(&f, Path(name.c_str()).c_str(), READONLY, &status), 0)
            << BoxTexts();
        int naxis = 0;
        long naxes[3] = {0, 0, 0};
        fits_get_img_dim(f, &naxis, &status);
        fits_get_img_size(f, 3, naxes, &status);
        EXPECT_EQ(naxis, 3);
        EXPECT_EQ(naxes[0], 4);
        EXPECT_EQ(naxes[1], 3);
        EXPECT_EQ(naxes[2], 2) << "one grey plane and the counts";
        std::vector<unsigned int> all(4 * 3 * 2);
        int nulls = 0;
        EXPECT_EQ(
            fits_read_img(f, TUINT, 1, long(all.size()), nullptr, all.data(), &nulls, &status), 0);
        fits_close_file(f, &status);
        // Pixel (2, 1): the mean of 1021, 1121 and 1221 at level 32768, three frames.
        EXPECT_EQ(all[4 + 2], 1121u * 32768u);
        EXPECT_EQ(all[12 + 4 + 2], 3u);
        view.Frame()->EnableWindow(true);
    }
}

} // namespace
