// Command files on image windows: SAVEAS, SAVE and OPEN keep and bring back the
// work as a *.dim file, OPENIMG puts a file into the image list (or adds it, or
// keeps it as the local image), SETDATA sets and removes the masters, GETINFO
// tells where the colours sit in the Bayer cell, and ADDSTARS paints stars.
#include "file_dialog_answer.h"
#include "image_script_fixture.h"
#include "shell/client/client_windows.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/calib/masters/master_frame.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>

#include <fitsio.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

Arry PictureImageRequestsScript(int32_t w, int32_t h, uint16_t seed) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(seed + x * 1000 + y), uint16_t(y * 2000), 77);
    return a;
}

std::string WriteFits(const QTemporaryDir& dir, const char* name, const Arry& picture) {
    const std::string file = dir.filePath(name).toStdString();
    EXPECT_EQ(WriteFitsImage(file, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    return file;
}

// The image window whose list has `entries` entries.
ImageWindow* WindowWithList(Velquo& client, uint32_t entries) {
    for (DMDIChild* child : client.Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(child); f && f->View()->List().Count() == entries)
            return f->View();
    return nullptr;
}

} // namespace

// SAVEAS asks for the name with the given one preset and writes the work; SAVE
// then writes to that file without asking, SAVE with option 3 only marks the
// work as saved; OPEN in another window reads the record back, also for a
// record number beyond the file's only record.
TEST_F(ImageScriptTest, ACommandFileSavesTheWorkAndOpensItAgain) {
    const std::string dim = dir.filePath("arbeit.dim").toStdString();
    std::vector<std::string> captions;
    AnswerFileDialog(dim, 0, &captions);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "img.DIM(6, 4, 0)",
        "img.SETCMNT(\"Versuch\")",
        "?img.SAVEAS(\"" + dim + "\", 0, 0)",
        "?img.ISDIRTY()",
        "img.SETCMNT(\"Zweiter Stand\")",
        "?img.ISDIRTY()",
        "?img.SAVE()",
        "?img.ISDIRTY()",
        "img.SETCMNT(\"Nur markiert\")",
        "?img.SAVE(3)",
        "?img.ISDIRTY()",
        "HANDLE zwei = IMAGE()",
        "?zwei.OPEN(\"" + dim + "\")",
        "?zwei.GETCMNT()",
        "?zwei.GETINFO(51)",
    });
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "0", "1", "1", "0", "1", "0", "1",
                                                 "Zweiter Stand", "6"}))
        << "option 3 writes nothing; " << window->Text();
    EXPECT_EQ(captions.size(), 1u) << "SAVE with its own file asks no name";

    // A record number the file does not have: with one record there is nothing
    // to choose, that one is read.
    const std::vector<std::string> beyond =
        RunFile({"HANDLE drei = IMAGE()", "?drei.OPEN(\"" + dim + "\", 5)", "?drei.GETCMNT()"});
    ASSERT_EQ(beyond.size(), 2u) << window->Text();
    EXPECT_EQ(beyond[0], "1");
    EXPECT_EQ(beyond[1], "Zweiter Stand");
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);

    // Without the flag SAVEAS asks for the description after the name; leaving
    // that dialog saves nothing.
    const std::string other = dir.filePath("andere.dim").toStdString();
    AnswerFileDialog(other, 0, nullptr);
    bool described = false;
    driver.OnNextModal([&](win::Window& w) {
        described = w.GetWindowText() == "Bildbearbeitung speichern:";
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    const std::vector<std::string> asked =
        RunFile({"HANDLE vier = IMAGE()", "vier.DIM(3, 2, 0)", "?vier.SAVEAS(\"" + other + "\")"});
    EXPECT_EQ(asked, std::vector<std::string>{"0"}) << window->Text();
    EXPECT_TRUE(described);
    EXPECT_FALSE(std::filesystem::exists(other));
}

// OPENIMG makes the file the image list's one entry, switched on; with mode 1 a
// second file is only added (the first stays on display); with mode 2 a single
// image is kept as the window's own, the list switched off.
TEST_F(ImageScriptTest, OpenImgFillsTheImageList) {
    const std::string first =
        WriteFits(dir, "erstes.fits", PictureImageRequestsScript(20, 10, 100));
    const std::string second =
        WriteFits(dir, "zweites.fits", PictureImageRequestsScript(20, 10, 9000));
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "?img.OPENIMG(\"" + first + "\")",
        "?img.GETINFO(34)",
        "?img.GETINFO(32)",
        "?img.OPENIMG(\"" + second + "\", 1, 1)",
        "?img.GETINFO(34)",
        "?img.GETINFO(40, 2)",
        "HANDLE lokal = IMAGE()",
        "?lokal.OPENIMG(\"" + second + "\", 1, 2)",
        "?lokal.GETINFO(32)",
    });
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "1", "1", "1", "2", second, "1", "0"}))
        << window->Text();
    ImageWindow* listed = WindowWithList(*client, 2);
    ImageWindow* local = WindowWithList(*client, 1);
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(listed->GetSourceArray(), nullptr);
    EXPECT_EQ(PixelAt(*listed->GetSourceArray(), 3, 2)->r, 100 + 3000 + 2) << "the first stays";
    EXPECT_EQ(local->List().active, false);
    ASSERT_EQ(local->LocalImage().NumDims(), 2);
    EXPECT_EQ(PixelAt(local->LocalImage(), 3, 2)->r, 9000 + 3000 + 2);
}

// SETDATA with target 1 or 2 makes an array the master dark or flat (named by
// the text), GETINFO(54, -1) then reports it; without an array the master goes,
// unless bit 11 keeps it.
TEST_F(ImageScriptTest, SetDataSetsAndRemovesTheMasters) {
    client->EnsureDataSet(2);
    client->At(1)->Z = PictureImageRequestsScript(6, 4, 500);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "img.DIM(6, 4, 0)",
        "?img.GETINFO(54, -1)",
        "?img.SETDATA(DS(2).Z(), 1, \"Mein Dark\")",
        "?img.GETINFO(54, -1)",
        "?img.GETINFO(0, -1)",
        "?img.SETDATA(DS(2).Z(), 2)",
        "?img.GETINFO(54, -2)",
        "?img.SETDATA(, 2 + 2048)",
        "?img.GETINFO(54, -2)",
        "?img.SETDATA(, 2)",
        "?img.GETINFO(54, -2)",
    });
    // Bit 11 keeps the flat; without it the flat goes.
    EXPECT_EQ(printed,
              (std::vector<std::string>{"0", "1", "1", "Mein Dark", "1", "1", "1", "1", "1", "0"}))
        << window->Text();
    ImageWindow* view = LastImageWindow();
    ASSERT_NE(view, nullptr);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_EQ(dark.image.NumDims(), 2);
    EXPECT_EQ(PixelAt(dark.image, 4, 3)->r, 500 + 4000 + 3);
    EXPECT_NE(view->Settings().procFlags & kProcDarkSubtraction, 0);
}

// GETINFO 16 to 31: the column (16…19) and row (20…23) parity of red, green,
// green and blue in the Bayer cell for matrix 2, shifted by an active section at
// an odd column and row, unless bit 3 of the selector leaves the section out.
TEST_F(ImageScriptTest, GetInfoTellsWhereTheColoursSitInTheBayerCell) {
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "img.DIM(12, 15, 0)",
        "img.SETDATA(, 16 + 64 + 2048)",
        "?img.GETINFO(15)",
        "?img.GETINFO(16)",
        "?img.GETINFO(17)",
        "?img.GETINFO(20)",
        "?img.GETINFO(23)",
        "img.SETRANGE(1, 1, 3, 4, 2, 4)",
        "?img.GETINFO(16)",
        "?img.GETINFO(20)",
        "?img.GETINFO(24)",
        "?img.GETINFO(28)",
    });
    // Then section 1 from column 3 and (15 - 2 - 4 =) row 9: phase 2 ^ 1 ^ 2 = 1.
    EXPECT_EQ(printed, (std::vector<std::string>{"2", "0", "1", "0", "1", "1", "1", "0", "0"}))
        << window->Text();
}

// ADDSTARS paints a table's stars as Gaussian peaks into the local image: with
// a fixed FWHM of 3 (parameter -3) a peak of 1000 at the centre falls to
// 1000 · 16^(-1/9) one pixel away; an amplitude below 0.5 is not painted; with
// bit 1 of the second parameter y counts from the top. The result is the number
// of stars painted.
TEST_F(ImageScriptTest, AddStarsPaintsTheTablesStars) {
    client->EnsureDataSet(2);
    Arry table;
    DimSpec spec;
    spec.Set2(2, 17);
    table.ConstructDims(kArryDouble, spec);
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 17; ++c)
            *static_cast<double*>(table.Array2DElementPtr(r, c)) = 0;
    const auto cell = [&](int32_t r, int32_t c) -> double& {
        return *static_cast<double*>(table.Array2DElementPtr(r, c));
    };
    cell(0, 0) = 5;
    cell(0, 1) = 8;
    cell(0, 2) = 1000; // red amplitude
    cell(0, 3) = 7;    // red FWHM (the fixed one wins)
    cell(1, 0) = 15;
    cell(1, 1) = 3;
    cell(1, 2) = 0.4;
    client->At(1)->Z.Swap(table);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "img.DIM(21, 15, 0)",
        "?img.ADDSTARS(DS(2).Z(), 1, 2, -3, 0, 1)",
    });
    EXPECT_EQ(printed, (std::vector<std::string>{"1"})) << window->Text();
    ImageWindow* view = LastImageWindow();
    ASSERT_NE(view, nullptr);
    const Arry& image = view->LocalImage();
    ASSERT_EQ(image.NumDims(), 2);
    // Row 8 from the top of 15 rows is row 6 from the bottom.
    EXPECT_EQ(PixelAt(image, 5, 6)->r, 1000);
    EXPECT_EQ(PixelAt(image, 6, 6)->r, uint16_t(1000 * std::pow(16.0, -1.0 / 9)));
    EXPECT_EQ(PixelAt(image, 5, 5)->r, uint16_t(1000 * std::pow(16.0, -1.0 / 9)));
    EXPECT_EQ(PixelAt(image, 5, 6)->g, 0) << "only red was asked for";
    EXPECT_EQ(PixelAt(image, 15, 11)->r, 0) << "an amplitude of 0.4 is not painted";
}

// Values a script gives that are no plain numbers or lie far beyond the picture:
// a star at NaN or at 1e300 is not painted, option words of NaN count as 0, and a
// section start of NaN leaves the section as it was (none of it an undefined
// conversion under the sanitizer). The count is of the stars whose channels
// were taken, painted on the picture or not.
TEST_F(ImageScriptTest, AddStarsAndSetRangeTakeNoNumbersBeyondThePicture) {
    client->EnsureDataSet(2);
    Arry table;
    DimSpec spec;
    spec.Set2(3, 17);
    table.ConstructDims(kArryDouble, spec);
    const auto cell = [&](int32_t r, int32_t c) -> double& {
        return *static_cast<double*>(table.Array2DElementPtr(r, c));
    };
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 17; ++c)
            cell(r, c) = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cell(0, 0) = nan;
    cell(0, 1) = 3;
    cell(0, 2) = 1000;
    cell(1, 0) = 1e300;
    cell(1, 1) = -1e300;
    cell(1, 2) = 1000;
    cell(2, 0) = 4;
    cell(2, 1) = 4;
    cell(2, 2) = 1e300; // clipped to white where it lands
    client->At(1)->Z.Swap(table);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "img.DIM(9, 9, 0)",
        "?img.ADDSTARS(DS(2).Z(), 0/0, 0/0, -3, 0, 1)",
        "img.SETRANGE(1, 1, 2, 3, 4, 2)",
        "img.SETRANGE(1, 1, 0/0, 3, 1e300, 2)",
    });
    ASSERT_EQ(printed.size(), 1u) << window->Text();
    EXPECT_EQ(printed[0], "3");
    ImageWindow* view = LastImageWindow();
    ASSERT_NE(view, nullptr);
    const Arry& image = view->LocalImage();
    ASSERT_EQ(image.NumDims(), 2);
    EXPECT_EQ(PixelAt(image, 4, 4)->r, 65535);
}

// SETDATA with bit 10 works in the active section only: a number fills it, an
// array larger than it is pasted as far as it overlaps; the rest of the image
// stays.
TEST_F(ImageScriptTest, SetDataIntoTheActiveSection) {
    client->EnsureDataSet(2);
    client->At(1)->Z = PictureImageRequestsScript(4, 4, 100);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "img.DIM(8, 6, 0)",
        "img.SETRANGE(1, 1, 2, 3, 0, 2)",
        "?img.SETDATA(2.5, 1024)",
        "img.SETRANGE(2, 1, 5, 3, 4, 2)",
        "?img.SETDATA(DS(2).Z(), 1024)",
    });
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "1"})) << window->Text();
    ImageWindow* view = LastImageWindow();
    ASSERT_NE(view, nullptr);
    const Arry& image = view->LocalImage();
    ASSERT_EQ(image.NumDims(), 2);
    const auto at = [&](int32_t x, int32_t y) {
        return *static_cast<const double*>(const_cast<Arry&>(image).Array2DElementPtr(x, y));
    };
    // Section 1: columns 2…4, the top two rows (4 and 5).
    EXPECT_EQ(at(2, 4), 2.5);
    EXPECT_EQ(at(4, 5), 2.5);
    EXPECT_EQ(at(5, 5), 0.0);
    EXPECT_EQ(at(2, 3), 0.0);
    // Section 2: columns 5…7, rows 0…1 (4 from the top, 2 high): the array's
    // first three columns and two rows.
    EXPECT_EQ(PixelAt(image, 5, 0)->r, 100);
    EXPECT_EQ(PixelAt(image, 7, 1)->r, 100 + 2000 + 1);
    EXPECT_EQ(at(4, 0), 0.0);
    EXPECT_EQ(at(5, 2), 0.0);
}

// A command file reads an image file into a data set with the grey mean of the
// colour words (in 8-bit units) and writes the set as a 24-bit bitmap again,
// the truncated value's low byte as red.
TEST_F(ImageScriptTest, ADataSetTakesAnImageFileAndGivesABitmap) {
    client->EnsureDataSet(2);
    QImage picture(3, 2, QImage::Format_RGB888);
    picture.fill(QColor(0, 255, 0));
    picture.setPixelColor(2, 0, QColor(30, 60, 90));
    const std::string png = dir.filePath("foto.png").toStdString();
    ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    const std::string bmp = dir.filePath("zurueck.bmp").toStdString();
    const std::vector<std::string> printed = RunFile({
        "?DS(2).OPENIMG(\"" + png + "\", 3)",
        "?DIMS(DS(2).Z())",
        "?DS(2).SAVEIMG(\"" + bmp + "\")",
    });
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "2", "1"})) << window->Text();
    const VelquoData& set = *client->At(1);
    ASSERT_EQ(set.Z.NumDims(), 2);
    ASSERT_EQ(set.Z.DimSize(0), 3);
    // Row 0 of the set is the picture's bottom row.
    EXPECT_NEAR(set.Z.Array2DElement(0, 1), 255.0 / 3, 1e-3);
    EXPECT_NEAR(set.Z.Array2DElement(2, 1), (30 + 60 + 90) / 3.0, 1e-3);
    QImage back(QString::fromStdString(bmp));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(3, 2));
    // The value truncated (the mean's factor leaves 60 just below 60).
    EXPECT_EQ(qRed(back.pixel(2, 0)), int(set.Z.Array2DElement(2, 1)));
    EXPECT_EQ(qRed(back.pixel(2, 0)), 59);
    EXPECT_EQ(qGreen(back.pixel(2, 0)), 0);
    EXPECT_EQ(qRed(back.pixel(0, 0)), int(set.Z.Array2DElement(0, 1)));
}

// A file of two images read into a data set from a command file asks which one
// to take: the second one's bright pixel arrives, Cancel leaves the set empty.
TEST_F(ImageScriptTest, ADataSetAsksWhichImageOfAFileToTake) {
    client->EnsureDataSet(2);
    const std::string file = dir.filePath("zwei.fits").toStdString();
    {
        fitsfile* f = nullptr;
        int status = 0;
        ASSERT_EQ(fits_create_file(&f, file.c_str(), &status), 0);
        long axes[2] = {4, 3};
        for (int hdu = 0; hdu < 2; ++hdu) {
            std::vector<short> pixels(12, 0);
            pixels[hdu == 0 ? 0 : 11] = 3000;
            fits_create_img(f, SHORT_IMG, 2, axes, &status);
            fits_write_img(f, TSHORT, 1, 12, pixels.data(), &status);
        }
        fits_close_file(f, &status);
        ASSERT_EQ(status, 0);
    }
    std::string caption;
    driver.OnNextModal([&caption](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    const std::vector<std::string> printed = RunFile({"?DS(2).OPENIMG(\"" + file + "\", 3)"});
    EXPECT_EQ(printed, (std::vector<std::string>{"1"})) << window->Text();
    EXPECT_EQ(caption, "Bild aus Datei laden:");
    const Arry& z = client->At(1)->Z;
    ASSERT_EQ(z.NumDims(), 2);
    ASSERT_EQ(z.DimSize(0), 4);
    // The file's last pixel is the top right one; row 0 of the set is the bottom.
    int32_t brightX = -1, brightY = -1;
    double brightest = 0;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            if (z.Array2DElement(x, y) > brightest) {
                brightest = z.Array2DElement(x, y);
                brightX = x;
                brightY = y;
            }
    EXPECT_EQ(brightX, 3);
    EXPECT_EQ(brightY, 2) << "the second image was taken";

    client->At(1)->Z.Reset();
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    const std::vector<std::string> cancelled = RunFile({"?DS(2).OPENIMG(\"" + file + "\", 3)"});
    EXPECT_EQ(cancelled, (std::vector<std::string>{"0"})) << window->Text();
    EXPECT_EQ(client->At(1)->Z.NumDims(), 0);
}
