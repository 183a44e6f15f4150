// Saved FITS files with each compression of "FITS-Optionen": the method is
// typed into the options dialog (Datei › Optionen), the picture saved with
// "Speichern" — a colour picture as its graphic, the raw data of a monochrome
// sensor as one grey plane — and the file reads back equal to the last unit
// through the program's reader and astropy's.
#include "file_dialog_answer.h"
#include "image_window_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/save_choice.h"
#include "image/window/window_settings.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/image_window_codes.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks saved FITS files against one formula, Sky, which supplies both the input pictures and the
// expected values, so no reference files are needed. Each pass drives the options dialog, loads a
// grey or colour picture, saves it through the dialogs and compares the program's own reading
// pixel by pixel. Meanwhile it appends assertions to a Python script, which runs once at the end
// over all eight files. The modal dialogs force an order: their handler is queued before the
// command that opens them.
constexpr int kBoxPicture = 18973;
constexpr int kBoxRawData = 18978;
constexpr int32_t kWidth = 61;
constexpr int32_t kHeight = 45; // HCOMPRESS tiles of 16, 16 and 13 rows

// A smooth sky with faint noise: word c of pixel (x, y), y counted from the bottom.
uint16_t Sky(int32_t x, int32_t y, int32_t c) {
    // The unsigned product wraps modulo 2^32 and its top five bits give noise of 0 to 31. For x =
    // 1, y = 0, c = 0 that noise is 6, so the word is 1500 + 17 + 6 = 1523. Within the picture no
    // word exceeds 3835, so the cast to 16 bits loses nothing.
    const uint32_t n = uint32_t(x * 7919 + y * 104729 + c * 1299709) * 2654435761u;
    return uint16_t(1500 + 400 * c + 17 * x + 11 * y + (n >> 27));
}

class FitsCompressionTest : public ImageWindowTest {
protected:
    void SetUp() override {
        RememberedSaveChoice() = SaveChoice{};
        ImageWindowTest::SetUp();
        MakeFolder("fitscomp");
    }
    void TearDown() override {
        RememberedSaveChoice() = SaveChoice{};
        win::SetFileDialogHookForTesting({});
        ProgramImageOptions() = ImageProgramOptions{};
        // The options are back at their defaults before this call, so the last method typed in is
        // not what gets saved; it needs the view, hence its place before the base TearDown.
        SaveImageWindowSettings(*view, kSaveFits);
        ImageWindowTest::TearDown();
    }
    // "FITS-Optionen" with the method typed in.
    void ChooseCompression(int32_t method) {
        // Queued before the command below, because the dialog is modal and the handler has to act
        // while it is open.
        driver.OnNextModal([method](win::Window& dialog) {
            win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, std::to_string(method));
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(CM_BV_FITSOPTIONS));
        ASSERT_EQ(ProgramImageOptions().fitsCompression, method);
    }
    // "Speichern" of the picture (its raw data with `raw`) into `path`.
    void Save(const std::string& path, bool raw) {
        // Clicking a box toggles it, so each save starts from the default choice instead of the
        // one remembered from the save before.
        RememberedSaveChoice() = SaveChoice{};
        driver.OnNextModal([&](win::Window& dialog) {
            win::TestDriver::Click(dialog, kBoxPicture);
            if (raw) win::TestDriver::Click(dialog, kBoxRawData);
            // The answer for the file dialog is in place before Return confirms the save dialog.
            AnswerFileDialog(path, 0);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(CM_BV_SAVE));
        ASSERT_TRUE(fs::exists(path)) << AllBoxTexts(driver);
    }

    win::TestDriver driver;
};

TEST_F(FitsCompressionTest, EveryMethodSavesGreyAndColourThatReadBackEqual) {
    // The grey picture: a lock-in table (a monochrome sensor's raw data), its
    // first line the picture's top.
    const std::string table = (folder / "grau.txt").string();
    {
        std::ofstream out(table, std::ios::binary);
        out << "#TSG Lock-In data consisting of " << kHeight << " lines with " << kWidth
            << " values\n";
        for (int32_t line = 0; line < kHeight; ++line)
            for (int32_t x = 0; x < kWidth; ++x)
                out << Sky(x, kHeight - 1 - line, 0) << (x + 1 < kWidth ? " " : "\n");
    }
    Arry colour;
    MakePixelArray(colour, kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            *PixelAt(colour, x, y) = MakeRGB16(Sky(x, y, 0), Sky(x, y, 1), Sky(x, y, 2));
    // The expected planes in the file's order, the bottom row first.
    {
        std::ofstream out((folder / "planes.bin").string(), std::ios::binary);
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const uint16_t v = Sky(x, y, c);
                    // Low byte first, to match '<u2' in the script: 1500 is written as DC 05. The
                    // loop order of plane, row, column matches the reshape to (3, 45, 61).
                    out.put(char(v & 0xFF)).put(char(v >> 8));
                }
    }

    // Indexed directly by the method number, so entry 0 is only a filler.
    const char* const kNames[5] = {"", "GZIP_1", "GZIP_2", "RICE_1", "HCOMPRESS_1"};
    std::string checks = "import numpy as np\nfrom astropy.io import fits\n"
                         "p = np.fromfile('planes.bin', '<u2').reshape(3, " +
                         std::to_string(kHeight) + ", " + std::to_string(kWidth) + ")\n";
    for (const int32_t method : {1, 2, 3, 4})
        for (const bool grey : {true, false}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " grey " << grey);
            ChooseCompression(method);
            if (grey) {
                win::SetFileDialogHookForTesting([&table](const win::FileDialogRequest&) {
                    win::FileDialogResult result;
                    result.accepted = true;
                    result.names = {table};
                    return std::optional<win::FileDialogResult>(result);
                });
                view->AsWindow().Widget()->setFocus();
                QTest::keyClick(view->AsWindow().Widget(), Qt::Key_O, Qt::ControlModifier);
                win::TestDriver::ReleaseModifiers();
                Settle();
                win::SetFileDialogHookForTesting({});
                // Makes sure the table really arrived as monochrome raw data before the raw-data
                // box is used in Save.
                ASSERT_TRUE(view->IsRawData() && view->IsMonochrome()) << AllBoxTexts(driver);
            } else {
                // Set again in each colour pass, since the grey pass before it opened another
                // picture.
                view->SetLocalImage(colour);
                Settle();
            }
            const std::string name = (grey ? "grau" : "farbe") + std::to_string(method) + ".fits";
            const std::string path = (folder / name).string();
            Save(path, grey);

            ImageFileIter reader(nullptr, nullptr);
            Arry back;
            ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(back))
                << (reader.ErrorText() ? reader.ErrorText() : "");
            // Sizes are checked first, so the pixel loops stay inside the array read back.
            ASSERT_EQ(back.DimSize(0), kWidth);
            ASSERT_EQ(back.DimSize(1), kHeight);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const dRGB16 px = *PixelAt(back, x, y);
                    ASSERT_EQ(px.r, Sky(x, y, 0)) << x << ", " << y;
                    if (!grey) {
                        ASSERT_EQ(px.g, Sky(x, y, 1)) << x << ", " << y;
                        ASSERT_EQ(px.b, Sky(x, y, 2)) << x << ", " << y;
                    }
                }
            // With decompression disabled astropy shows the underlying binary table, whose header
            // names the method in ZCMPTYPE; the normal open on the next line yields the
            // decompressed image. Both are extension 1, after the primary HDU.
            checks += "t = fits.open('" + name + "', disable_image_compression=True)[1]\n";
            checks += "h = fits.open('" + name + "')[1]\n";
            checks += "assert t.header['ZCMPTYPE'] == '" + std::string(kNames[method]) + "', '" +
                      name + "'\n";
            // array_equal also compares shapes, so a grey file has to hold a single 45 × 61 plane
            // and a colour file all three.
            checks += std::string("assert h.data.dtype == np.uint16 and np.array_equal(h.data, ") +
                      (grey ? "p[0]" : "p") + "), '" + name + "'\n";
        }

    // Skipping here gives up only the astropy half; the program's own reader has already checked
    // every file.
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-astropy or python3-numpy missing";
    const std::string script = (folder / "check.py").string();
    // The temporary stream closes at the end of this statement, so the script is complete before
    // Python starts. The chdir lets it use bare file names, and a failed assert gives the nonzero
    // exit status tested below.
    std::ofstream(script) << "import os\nos.chdir('" << folder.string() << "')\n" << checks;
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
}

} // namespace
