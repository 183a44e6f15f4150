// "Speichern" (Ctrl+S) of the image window writes a picture as a Bayer mosaic:
// a colour image with the box "Als Bayerbild speichern" is rendered, the user
// chooses the matrix in "Bayer-Bild aus RGB rekonstruieren" and the file holds
// one plane whose sites keep the colour the matrix gives them; the raw data of
// a monochrome sensor (a text image) are written as one grey plane.
#include "file_dialog_answer.h"
#include "image_window_fixture.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/save_choice.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fitsio.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kBoxPicture = 18973;
constexpr int kBoxRawData = 18978;
constexpr int kBoxBayer = 18979;

// A FITS file's first plane (rows as stored, the first the picture's bottom),
// its size and its header cards.
struct FitsRead {
    int naxis = 0;
    long size[3] = {0, 0, 0};
    std::vector<uint16_t> plane;
    std::string cards;
    std::string pattern; // BAYERPAT
    uint16_t At(long x, long y) const { return plane[size_t(y * size[0] + x)]; }
};

FitsRead ReadFits(const std::string& path) {
    FitsRead out;
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) return out;
    fits_get_img_dim(f, &out.naxis, &status);
    fits_get_img_size(f, 3, out.size, &status);
    int keys = 0;
    fits_get_hdrspace(f, &keys, nullptr, &status);
    char card[FLEN_CARD];
    for (int k = 1; k <= keys; ++k)
        if (fits_read_record(f, k, card, &status) == 0) out.cards += std::string(card) + "\n";
    char value[FLEN_VALUE] = "";
    int missing = 0;
    if (fits_read_key(f, TSTRING, "BAYERPAT", value, nullptr, &missing) == 0) out.pattern = value;
    out.plane.resize(size_t(out.size[0] * out.size[1]));
    long first[3] = {1, 1, 1};
    fits_read_pix(f, TUSHORT, first, LONGLONG(out.plane.size()), nullptr, out.plane.data(), nullptr,
                  &status);
    fits_close_file(f, &status);
    return out;
}

class BayerSaveTest : public ImageWindowTest {
protected:
    void SetUp() override {
        RememberedSaveChoice() = SaveChoice{};
        ImageWindowTest::SetUp();
        MakeFolder("bayersave");
    }
    void TearDown() override {
        RememberedSaveChoice() = SaveChoice{};
        win::SetFileDialogHookForTesting({});
        ImageWindowTest::TearDown();
    }
    // The program's next file dialogs choose `path`; their titles go to `titles`.
    static void ChooseInFileDialogs(const std::string& path, std::vector<std::string>& titles) {
        win::SetFileDialogHookForTesting([path, &titles](const win::FileDialogRequest& request) {
            titles.push_back(request.title);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    bool Save() { return Choose(CM_BV_SAVE); }
    // A colour picture of one red, green and blue level everywhere.
    void ShowColours(int32_t w, int32_t h) {
        Arry picture;
        MakePixelArray(picture, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(picture, x, y) = MakeRGB16(50000, 25000, 6000);
        image->View()->SetLocalImage(picture);
        Settle();
    }

    win::TestDriver driver;
};

// The user's matrix decides the sites: a picture of 6 × 4 encoded as GB/RG (its
// top row green, blue) is a mosaic whose bottom row, the file's first, runs red,
// green: the header names RGGB. With an odd height the bottom row is the top's
// kind again (GBRG). The option boxes are not offered here; the odd-height
// notice only for an odd height.
TEST_F(BayerSaveTest, AColourImageIsEncodedWithTheMatrixTheUserChooses) {
    struct Case {
        int32_t height;
        int radio;           // 18632 + matrix
        const char* name;    // in the text
        const char* pattern; // BAYERPAT: from the file's first row, the bottom
    };
    for (const Case& c : {Case{4, 18632, "GB/RG", "RGGB"}, Case{3, 18632, "GB/RG", "GBRG"},
                          Case{4, 18635, "GR/BG", "BGGR"}}) {
        SCOPED_TRACE(c.height);
        RememberedSaveChoice() = SaveChoice{};
        image = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(image, nullptr);
        client->Windows().ActivateWindow(image);
        ShowColours(6, c.height);
        const std::string path =
            (folder / ("bayer" + std::to_string(c.radio) + std::to_string(c.height) + ".fits"))
                .string();
        std::string caption;
        bool optionsEnabled = true, noticeEnabled = false;
        driver.OnNextModal([&](win::Window& dialog) {
            win::TestDriver::Click(dialog, kBoxPicture);
            win::TestDriver::Click(dialog, kBoxBayer);
            driver.OnNextModal([&](win::Window& matrix) {
                caption = matrix.GetWindowText();
                auto& d = static_cast<win::Dialog&>(matrix);
                optionsEnabled = d.GetDlgItem(18640)->IsWindowEnabled() ||
                                 d.GetDlgItem(18641)->IsWindowEnabled();
                noticeEnabled = d.GetDlgItem(18642)->IsWindowEnabled();
                win::TestDriver::Click(matrix, c.radio);
                AnswerFileDialog(path, 0);
                win::TestDriver::PressKey(matrix, Qt::Key_Return);
            });
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        ASSERT_TRUE(Save());
        EXPECT_EQ(caption, "Bayer-Bild aus RGB rekonstruieren");
        EXPECT_FALSE(optionsEnabled);
        EXPECT_EQ(noticeEnabled, (c.height & 1) != 0);
        ASSERT_TRUE(fs::exists(path)) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
        const FitsRead f = ReadFits(path);
        ASSERT_EQ(f.naxis, 2) << "one plane";
        ASSERT_EQ(f.size[0], 6);
        ASSERT_EQ(f.size[1], c.height);
        EXPECT_EQ(f.pattern, c.pattern);
        EXPECT_NE(f.cards.find(std::string("Bayer-kodiert (") + c.name + ")."), std::string::npos)
            << f.cards;
        // The rendered levels keep their order: red above green above blue.
        const uint16_t red = std::max({f.At(0, 0), f.At(1, 0), f.At(0, 1), f.At(1, 1)});
        const uint16_t blue = std::min({f.At(0, 0), f.At(1, 0), f.At(0, 1), f.At(1, 1)});
        ASSERT_GT(red, blue);
        for (long y = 0; y < c.height; ++y)
            for (long x = 0; x < 6; ++x) {
                const char letter = c.pattern[((y & 1) * 2) + (x & 1)];
                const uint16_t v = f.At(x, y);
                if (letter == 'R')
                    EXPECT_EQ(v, red) << x << "," << y;
                else if (letter == 'B')
                    EXPECT_EQ(v, blue) << x << "," << y;
                else
                    EXPECT_TRUE(v > blue && v < red) << x << "," << y << ": " << v;
            }
    }
}

// Cancelling the matrix dialog writes nothing and asks for no file.
TEST_F(BayerSaveTest, CancellingTheMatrixWritesNothing) {
    ShowColours(4, 4);
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Click(dialog, kBoxPicture);
        win::TestDriver::Click(dialog, kBoxBayer);
        driver.OnNextModal(
            [](win::Window& matrix) { win::TestDriver::PressKey(matrix, Qt::Key_Escape); });
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Save());
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_TRUE(fs::is_empty(folder));
}

// A text image comes from a sensor without colour mosaic: its raw data are
// written as one grey plane marked "monochrom", without asking for a matrix.
TEST_F(BayerSaveTest, RawDataOfAMonochromeSensorAreWrittenGrey) {
    const std::string table = (folder / "lockin.txt").string();
    std::ofstream(table, std::ios::binary)
        << "#TSG Lock-In data consisting of 3 lines with 4 values\n"
        << "100 200 300 400\n500 600 700 800\n900 1000 1100 1200\n";
    ImageWindow& view = *image->View();
    // "Bilder auswählen, erstes öffnen..." (Ctrl+O) with the file chosen.
    std::vector<std::string> titles;
    ChooseInFileDialogs(table, titles);
    view.AsWindow().Widget()->setFocus();
    QTest::keyClick(view.AsWindow().Widget(), Qt::Key_O, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    ASSERT_TRUE(view.HasLoadedImage()) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    EXPECT_TRUE(view.IsRawData());
    EXPECT_TRUE(view.IsMonochrome());
    const std::string path = (folder / "grau.fits").string();
    ChooseInFileDialogs(path, titles);
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Click(dialog, kBoxPicture);
        win::TestDriver::Click(dialog, kBoxRawData);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Save());
    win::SetFileDialogHookForTesting({});
    EXPECT_EQ(titles, (std::vector<std::string>{"Bilder auswählen", "Bild speichern als ..."}));
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_TRUE(fs::exists(path));
    const FitsRead f = ReadFits(path);
    ASSERT_EQ(f.naxis, 2);
    ASSERT_EQ(f.size[0], 4);
    ASSERT_EQ(f.size[1], 3);
    EXPECT_EQ(f.pattern, "");
    EXPECT_NE(f.cards.find("monochrom"), std::string::npos) << f.cards;
    // The table's first line is the picture's top, the file's last row.
    EXPECT_EQ(f.At(0, 2), 100);
    EXPECT_EQ(f.At(3, 0), 1200);
}

} // namespace
