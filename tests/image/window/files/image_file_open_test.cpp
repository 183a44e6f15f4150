// An image window opened on an image file: the file goes through the generic
// image reader into the document's loaded image, which is then on display; a
// damaged file shows the reader's message in a box and leaves no image.
#include "image/window/files/image_file_open.h"
#include "image/calib/masters/master_frame.h"

#include "support/shell/shell_fixture.h"
#include "support/damaged_files.h"
#include "support/temp_folder.h"
#include "support/image/fits_fixtures.h"
#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/io/fits_file.h"
#include "image/io/master_read.h"
#include "image/io/png_file.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"
#include "shell/app/app_services.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_windows.h"
#include "shell/client/startup_files.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QListView>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ImageFileOpenTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_imgopen_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }

    fs::path folder;
    win::TestDriver driver;
};

Arry Picture() {
    Arry a;
    DimSpec spec;
    spec.Set2(5, 4);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const dRGB16 px = MakeRGB16(uint16_t(x * 3000 + y), uint16_t(y * 5000 + 3),
                                        uint16_t(x * y * 100 + 9));
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return a;
}

TEST_F(ImageFileOpenTest, AnImageWindowOnAFileShowsItsPixels) {
    const Arry picture = Picture();
    for (const char* name : {"bild.fits", "bild.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        if (std::string(name).find("fits") != std::string::npos)
            ASSERT_EQ(WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{}),
                      nullptr);
        else
            ASSERT_EQ(WritePngFile(path, picture, true, false, false), nullptr);
        BitmapFrame* frame = NewBitmapFrame(*client, -1, path.c_str(), false, nullptr);
        ASSERT_NE(frame, nullptr);
        QApplication::processEvents();
        ImageWindow& view = *frame->View();
        EXPECT_TRUE(view.HasLoadedImage());
        const Arry& loaded = view.LoadedImage();
        ASSERT_EQ(loaded.NumDims(), 2);
        ASSERT_EQ(loaded.DimSize(0), 5);
        ASSERT_EQ(loaded.DimSize(1), 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                dRGB16 a, b;
                std::memcpy(&a, picture.Array2DElementPtr(x, y), 8);
                std::memcpy(&b, loaded.Array2DElementPtr(x, y), 8);
                EXPECT_EQ(a.r, b.r);
                EXPECT_EQ(a.g, b.g);
                EXPECT_EQ(a.b, b.b);
            }
        EXPECT_NE(frame->GetWindowText().find(name), std::string::npos) << frame->GetWindowText();
        EXPECT_NE(view.LoadedFormatWord() & 0x1F, 0u) << "the format of the file";
        EXPECT_TRUE(driver.Boxes().empty());
    }
}

// A window opened on a file by name (as the command line opens one), before
// any list: "Bild-Info" (key I) names the file with its date (also a name with
// an umlaut) and the depth the reader found, one grey channel or three colours
// of 16 bits, as it does for the same file chosen into a list.
TEST_F(ImageFileOpenTest, TheInformationOfAFileNamesItsChannels) {
    const struct {
        const char* name;
        uint16_t colourWord;
        const char* depth;
    } cases[] = {{"Mond_Ä.fits", 0x0001, "Farbtiefe:   \t1 x 16 Bit\r\n"},
                 {"farbe.fits", 0, "Farbtiefe:   \t3 x 16 Bit\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        ASSERT_EQ(WriteFitsImage(path, Picture(), false, c.colourWord, nullptr, FitsWriteOptions{}),
                  nullptr);
        BitmapFrame* frame = NewBitmapFrame(*client, -1, path.c_str(), false, nullptr);
        ASSERT_NE(frame, nullptr);
        QApplication::processEvents();
        ImageWindow& view = *frame->View();
        ASSERT_TRUE(view.HasLoadedImage());
        driver.ClearBoxes();
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key_I);
        QApplication::processEvents();
        ASSERT_EQ(driver.Boxes().size(), 1u);
        const std::string text = driver.Boxes()[0].text;
        EXPECT_NE(text.find(c.depth), std::string::npos) << text;
        // The file's date follows its name, an umlaut in it or not.
        EXPECT_NE(text.find(std::string(c.name) + "  ("), std::string::npos) << text;
        EXPECT_EQ(text.find(" RGB"), std::string::npos) << text;
    }
}

// A sensor frame opened in a window whose settings give a Bayer matrix and ask
// for the dark as a RAW dark: the window's master dark is subtracted before the
// mosaic is binned.
TEST_F(ImageFileOpenTest, SensorFramesAreReadWithTheWindowsDarkAndDecoding) {
    Arry grey;
    DimSpec spec;
    spec.Set2(2, 2);
    grey.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            const uint16_t v = uint16_t(1000 * (1 + x + 2 * y));
            const dRGB16 px = MakeRGB16(v, v, v);
            std::memcpy(grey.Array2DElementPtr(x, y), &px, sizeof px);
        }
    const std::string path = (folder / "sensor.png").string();
    ASSERT_EQ(WritePngFile(path, grey, true, false, true), nullptr);
    BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    ImageSettings& s = view.Settings();
    // "RG/GB" from the top of a frame of even height: code 0 of its bottom row.
    s.format = uint16_t((s.format & ~kFormatMatrixMask) | (0 << kFormatMatrixShift));
    s.procFlags |= kProcMaskGiven;
    s.rawFlags |= kRawDarkIsRaw;
    s.decoding = BinningToDecoding(2);
    s.procFlags |= kProcDarkSubtraction;
    Arry& dark = view.Master(kMasterDark)->image;
    dark.Copy(grey, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            *reinterpret_cast<dRGB16*>(dark.Array2DElementPtr(x, y)) = MakeRGB16(100, 0, 0);
    ASSERT_TRUE(OpenImageFileIntoView(view, path.c_str()));
    const Arry& loaded = view.LoadedImage();
    ASSERT_EQ(loaded.DimSize(0), 1);
    dRGB16 px;
    std::memcpy(&px, loaded.Array2DElementPtr(0, 0), sizeof px);
    // "RG/GB" from the top: the top row is the array's row 1.
    EXPECT_EQ(px.r, 3000 - 100);
    EXPECT_EQ(px.b, 2000 - 100);
    EXPECT_EQ(px.g, (4000 + 1000) / 2 - 100);
    EXPECT_NE(view.LoadedFormatWord() & 0x80, 0u) << "the dark was subtracted";
}

// A grey frame opened in a window is held as its plane of samples where that
// stands exactly for its pixel records: every reader of the records then gets
// them byte for byte as the road through the records gives them, with the same
// description of the frame, for every kind of grey FITS frame and the window's
// settings that change the reading (a mosaic read as monochrome and a window
// with bad-pixel data among them, which take the road through the records).
TEST_F(ImageFileOpenTest, AGreyFrameHeldAsItsPlaneGivesTheRecordsOfTheRecordsRoad) {
    constexpr int32_t kW = 21, kH = 19;
    const auto sample = [](int32_t x, int32_t y) {
        return uint16_t(20000 + 97 * x + 331 * y + (x * y) % 7);
    };
    struct Setup {
        const char* name;
        void (*change)(ImageWindow&);
    };
    const Setup setups[] = {
        {"the window's settings", [](ImageWindow&) {}},
        {"the list's FITS flip", [](ImageWindow& v) { v.ListFitsFlip() = true; }},
        {"a RAW zero offset", [](ImageWindow& v) { v.Settings().rawOffset = 150; }},
        {"a mosaic read as monochrome",
         [](ImageWindow& v) {
             v.Settings().rawFlags |= kRawMonochrome;
             v.Settings().format |= kFormatBayer | (1 << kFormatMatrixShift);
             v.Settings().procFlags |= kProcMaskGiven;
         }},
        {"bad-pixel data",
         [](ImageWindow& v) {
             BadPixelEntry hot{3, 4, kBadAllChannels, {}};
             const int32_t crop[4] = {0, 0, 0, 0};
             Arry bad;
             BadPixelData::Build(&hot, 1, crop, kH, bad);
             v.Master(kMasterBadPixel)->image = std::move(bad);
         }},
    };
    const std::string path = (folder / "grau.fits").string();
    for (const FitsFixture& fixture : GreyMasterFixtures()) {
        WriteFitsFixture(path, fixture, kW, kH, sample);
        for (const Setup& setup : setups) {
            SCOPED_TRACE(std::string(fixture.name) + ", " + setup.name);
            Arry records[2];
            std::vector<int64_t> described[2];
            for (int32_t road = 0; road < 2; ++road) {
                SetMasterReadingForTesting(road == 0 ? MasterReading::kThroughRecords
                                                     : MasterReading::kPlanesWhereExact);
                BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
                ASSERT_NE(frame, nullptr);
                ImageWindow& view = *frame->View();
                setup.change(view);
                ASSERT_TRUE(OpenImageFileIntoView(view, path.c_str(), 0, false));
                const int32_t* size = view.RecordedImageSize();
                described[road] = {view.LoadedFormatWord(),    view.LoadedChannels(),
                                   view.LoadedBitsPerSample(), view.FormatOverride(),
                                   view.LoadedImageSize(0),    view.LoadedImageSize(1)};
                described[road].insert(described[road].end(), size, size + 6);
                records[road].Copy(view.LoadedImage(), 0);
                frame->Destroy(0);
                QApplication::processEvents();
            }
            SetMasterReadingForTesting(MasterReading::kPlanesWhereExact);
            EXPECT_EQ(described[0], described[1]);
            ASSERT_EQ(records[0].NumDims(), 2);
            ASSERT_TRUE(records[0].SameShape(records[1]));
            for (int32_t y = 0; y < records[0].DimSize(1); ++y)
                for (int32_t x = 0; x < records[0].DimSize(0); ++x)
                    ASSERT_EQ(std::memcmp(records[0].Array2DElementPtr(x, y),
                                          records[1].Array2DElementPtr(x, y), sizeof(dRGB16)),
                              0)
                        << x << ", " << y;
        }
    }
}

TEST_F(ImageFileOpenTest, ADamagedFileShowsTheReadersMessage) {
    const std::string path = (folder / "kaputt.png").string();
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    BitmapFrame* frame = NewBitmapFrame(*client, -1, path.c_str(), false, nullptr);
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(frame->View()->HasLoadedImage());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Kann PNG-Datei nicht lesen!"), std::string::npos)
        << driver.Boxes()[0].text;
}

// Image files whose headers ask for more than the files hold (compressed FITS
// tiles that would make the library decode past its buffers or without end,
// videos of 16200 x 16200 pixels in 6 KB, TIFF tiles of 65520 x 65520 pixels),
// named on the command line and dropped on the main window, their extensions
// sent to the image window by the settings' links: each gives the reader's
// message in one box naming the file, no window shows a picture of it, and the
// picture open before and the data sets stay as they were.
TEST_F(ImageFileOpenTest, DamagedFilesFromTheCommandLineOrDroppedOnTheMainWindowAreRefused) {
    const std::vector<const char*> extensions = {"avi", "tif"};
    {
        ProfileKey links(SettingsRoot(), "Links", true);
        for (const char* e : extensions)
            links.WriteInt(e, kLinkImage);
    }
    const Arry picture = Picture();
    const std::string sound = (folder / "bild.fits").string();
    ASSERT_EQ(WriteFitsImage(sound, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    BitmapFrame* before = NewBitmapFrame(*client, -1, sound.c_str(), false, nullptr);
    ASSERT_NE(before, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(before->View()->HasLoadedImage());
    const int32_t sets = client->Count();
    enum Road { kCommandLine, kMainWindowDrop };
    for (const Road road : {kCommandLine, kMainWindowDrop})
        for (const damaged::RefusedFile& c : damaged::OversizedImages()) {
            SCOPED_TRACE(std::string(c.name) + (road == kCommandLine ? " named" : " dropped"));
            driver.ClearBoxes();
            const std::string path = damaged::Path(c.name);
            if (road == kCommandLine) {
                // The frame hands the names of the command line out one by one.
                frame->SetArguments({path});
                client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0);
            } else {
                EXPECT_TRUE(win::TestDriver::DropFiles(frame->Widget(), {path}));
            }
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            ASSERT_EQ(driver.Boxes().size(), 1u);
            const std::string& text = driver.Boxes()[0].text;
            EXPECT_NE(text.find(c.name), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            for (DMDIChild* w : client->Windows().DocumentWindows()) {
                if (auto* f = dynamic_cast<BitmapFrame*>(w); f && f != before) {
                    EXPECT_FALSE(f->View() && f->View()->HasLoadedImage());
                }
            }
            ASSERT_TRUE(before->View()->HasLoadedImage());
            const Arry& shown = before->View()->LoadedImage();
            ASSERT_EQ(shown.DimSize(0), 5);
            ASSERT_EQ(shown.DimSize(1), 4);
            EXPECT_EQ(std::memcmp(shown.Array2DElementPtr(3, 2), picture.Array2DElementPtr(3, 2),
                                  sizeof(dRGB16)),
                      0);
            EXPECT_EQ(client->Count(), sets);
        }
    ProfileKey links(SettingsRoot(), "Links", true);
    for (const char* e : extensions)
        links.WriteInt(e, 0);
}

// The picture of the image window a file named on the command line opened,
// null when none opened.
const Arry* OpenedFromTheCommandLine(DecMDIFrame* frame, Velquo* client, const std::string& path) {
    std::vector<DMDIChild*> before = client->Windows().DocumentWindows();
    frame->SetArguments({path});
    client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(w);
            f && std::find(before.begin(), before.end(), w) == before.end() && f->View() &&
            f->View()->HasLoadedImage())
            return &f->View()->LoadedImage();
    return nullptr;
}

// Compressed FITS frames whose first tile holds a negative value, named on the
// command line: the window shows the picture of the plain file of the same
// values (the value cut to 0, every other tile as it is), after the same note
// of values cut; and a gzipped file of an 8 x 8 frame followed by an extension
// of 512 MiB shows its frame without a box.
TEST_F(ImageFileOpenTest, CompressedAndGzippedFramesFromTheCommandLineShowTheirPictures) {
    for (const char* name : {"fits_rice_first_tile_negative_value_other_tiles_never_read.fits",
                             "fits_rice_256x192_first_tile_negative_value_garbage_tiles.fits"}) {
        SCOPED_TRACE(name);
        const std::string path = damaged::Path(name);
        const std::string plain = (folder / "flach.fits").string();
        {
            fitsfile* in = nullptr;
            fitsfile* out = nullptr;
            int s = 0;
            fits_open_image(&in, path.c_str(), READONLY, &s);
            std::remove(plain.c_str());
            fits_create_diskfile(&out, plain.c_str(), &s);
            fits_img_decompress(in, out, &s);
            fits_close_file(out, &s);
            fits_close_file(in, &s);
            ASSERT_EQ(s, 0);
        }
        std::vector<std::string> notes[2];
        Arry shown[2];
        for (int32_t k = 0; k < 2; ++k) {
            driver.ClearBoxes();
            // The question of values cut, answered as it offers.
            driver.OnNextModal([&notes, k](win::Window& question) {
                if (win::Window* p = question.ChildWithId(IDC_INPUT_PROMPT))
                    notes[k].push_back(p->GetWindowText());
                win::TestDriver::PressKey(question, Qt::Key_Return);
            });
            const Arry* picture = OpenedFromTheCommandLine(frame.get(), client, k ? plain : path);
            ASSERT_NE(picture, nullptr);
            shown[k].Copy(*picture, 0);
            EXPECT_TRUE(driver.Boxes().empty());
        }
        ASSERT_EQ(notes[0].size(), 1u);
        EXPECT_EQ(notes[0], notes[1]);
        EXPECT_NE(notes[0][0].find("Negative Werte wurden abgeschnitten"), std::string::npos)
            << notes[0][0];
        ASSERT_TRUE(shown[0].SameShape(shown[1]));
        int32_t differ = 0;
        for (int32_t y = 0; y < shown[0].DimSize(1); ++y)
            for (int32_t x = 0; x < shown[0].DimSize(0); ++x)
                differ += std::memcmp(shown[0].Array2DElementPtr(x, y),
                                      shown[1].Array2DElementPtr(x, y), sizeof(dRGB16)) != 0;
        EXPECT_EQ(differ, 0);
    }
    driver.ClearBoxes();
    const Arry* picture = OpenedFromTheCommandLine(
        frame.get(), client,
        damaged::Path("fits_gzip_510kb_extension_512mib_unpacked_in_memory.fits"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->DimSize(0), 8);
    EXPECT_EQ(picture->DimSize(1), 8);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace

// The open dialog of image windows and lists offers every format of the table,
// under the text it has always had, gzipped and fpack'ed FITS files among them.
TEST(ImageFileFilter, OffersEveryFormatOfTheTable) {
    EXPECT_STREQ(kImageFileFilter,
                 "Bilddateien (*.fit;*.fits;*.fts;*.fit.gz;*.fits.gz;*.fts.gz;*.fz;*.tif;*.tiff;*."
                 "png;*.jpg;*.jpeg;*.bmp;*.avi;*.mlv;*.cr2;*.cr3;*.nef;*.arw;*.dng;*.orf;*.raf;*."
                 "rw2;*.pef)|*.fit;*.fits;*.fts;*.fit.gz;*.fits.gz;*.fts.gz;*.fz;*.tif;*.tiff;*."
                 "png;*.jpg;*.jpeg;*.bmp;*.avi;*.mlv;*.cr2;*.cr3;*.nef;*.arw;*.dng;*.orf;*.raf;*."
                 "rw2;*.pef|Alle Dateien (*.*)|*.*|");
}

// Qt's own dialog, set up as the program shows it, lists under the default
// type a folder's gzipped and fpack'ed FITS files, and not its text file.
TEST(ImageFileFilter, TheDialogListsPackedFitsFilesUnderTheDefaultType) {
    TempFolder folder;
    for (const char* name : {"m31.fits.gz", "m31.fit.gz", "m31.fits.fz", "notiz.txt"})
        std::ofstream(folder.File(name)) << "x";
    QFileDialog dialog(nullptr, QStringLiteral("Bilder auswählen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const std::string& f : win::SplitFileFilter(kImageFileFilter))
        filters << QString::fromLatin1(f.c_str());
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    dialog.setDirectory(QString::fromStdString(folder.Path()));
    const QListView* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const auto listed = [list] {
        QStringList names;
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
            names << model->index(row, 0, list->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    // The folder is read on a thread of the dialog's model: its events are
    // handled until the list shows the files or a long bound passes.
    const QStringList expected = {"m31.fit.gz", "m31.fits.fz", "m31.fits.gz"};
    const QDeadlineTimer bound(60000);
    while (listed() != expected && !bound.hasExpired())
        QTest::qWait(10);
    EXPECT_EQ(listed().join(' ').toStdString(), expected.join(' ').toStdString());
}
