// Windows bitmaps and XDF pixel arrays opened in the image window by "Bild
// öffnen" and loaded as masters: the files the program writes itself and the
// bitmaps another program (Pillow) writes, of every depth, read back with the
// pixels they hold; an array that is not an image is refused with its message.
#include "support/shell/window_menus_check.h"
#include "image_window_fixture.h"
#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_export.h"
#include "image/window/view/image_commands.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/masters/master_load.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "image/window/image_window_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kBitmapWidth = 7,
                  kBitmapHeight = 5; // an odd width: padded rows, half a byte of 4 bits

// The colour (R, G, B bytes) of pixel (x, y), y counted from the picture's top,
// as each kind of test file holds it.
using ColourOf = std::function<uint32_t(int32_t x, int32_t y)>;
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}
uint32_t Colour(int32_t x, int32_t y) {
    return Rgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * x + 3 * y) % 256);
}
uint32_t GreyOf(int32_t x, int32_t y) {
    const uint32_t v = (x * 29 + y * 13) % 256;
    return Rgb(v, v, v);
}
uint32_t BlackWhite(int32_t x, int32_t y) {
    return (x + y) % 2 ? 0xFFFFFF : 0;
}
uint32_t PaletteColour(int32_t i) {
    return Rgb(i, 255 - i, (i * 7) % 256);
}
uint32_t PaletteOf(int32_t x, int32_t y) {
    return PaletteColour((x * 3 + y * 5) % 256);
}
uint32_t Nibble(int32_t x, int32_t y) {
    const int32_t i = (x + 2 * y) % 16;
    return Rgb(i * 16, 255 - i * 16, i * 8);
}

// Pillow writes the bitmap of mode `mode` from the same colour rules.
const char* const kPillowScript = R"(
import sys
from PIL import Image
W, H = 7, 5
mode, path = sys.argv[1], sys.argv[2]
def colour(x, y): return ((x*37 + y*11) % 256, (x*5 + y*71) % 256, (x*x + 3*y) % 256)
if mode == '1':
    im = Image.new('1', (W, H))
    for y in range(H):
        for x in range(W): im.putpixel((x, y), 255 if (x + y) % 2 else 0)
elif mode == 'L':
    im = Image.new('L', (W, H))
    for y in range(H):
        for x in range(W): im.putpixel((x, y), (x*29 + y*13) % 256)
elif mode == 'P':
    im = Image.new('P', (W, H))
    pal = []
    for i in range(256): pal += [i, 255 - i, (i*7) % 256]
    im.putpalette(pal)
    for y in range(H):
        for x in range(W): im.putpixel((x, y), (x*3 + y*5) % 256)
else:
    im = Image.new(mode, (W, H))
    for y in range(H):
        for x in range(W): im.putpixel((x, y), colour(x, y) + ((200,) if mode == 'RGBA' else ()))
im.save(path, 'BMP')
)";

// A 4-bit bitmap with the 40-byte header and a table of 16 colours, bottom row
// first.
void WriteFourBitBitmap(const std::string& path) {
    const int32_t stride = ((kBitmapWidth * 4 + 31) / 32) * 4;
    std::vector<uint8_t> f(14 + 40 + 64 + size_t(stride) * kBitmapHeight, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 14 + 40 + 64);
    put32(14, 40);
    put32(18, kBitmapWidth);
    put32(22, kBitmapHeight);
    f[26] = 1;
    f[28] = 4;
    for (int32_t i = 0; i < 16; ++i) {
        const uint32_t c = Nibble(i, 0);
        f[54 + size_t(4 * i)] = uint8_t(c >> 16);
        f[55 + size_t(4 * i)] = uint8_t(c >> 8);
        f[56 + size_t(4 * i)] = uint8_t(c);
    }
    for (int32_t row = 0; row < kBitmapHeight; ++row) {
        const int32_t y = kBitmapHeight - 1 - row;
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            const uint8_t i = uint8_t((x + 2 * y) % 16);
            f[118 + size_t(row * stride + x / 2)] |= x % 2 ? i : uint8_t(i << 4);
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

// A picture of the colour rule, bytes in the high halves of the words (what a
// bitmap can hold).
Arry Picture(const ColourOf& colour) {
    Arry a;
    MakePixelArray(a, kBitmapWidth, kBitmapHeight);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            const uint32_t c = colour(x, y);
            *PixelAt(a, x, kBitmapHeight - 1 - y) =
                MakeRGB16(uint16_t((c & 0xFF) << 8), uint16_t(((c >> 8) & 0xFF) << 8),
                          uint16_t(((c >> 16) & 0xFF) << 8));
        }
    return a;
}

void ExpectSamePixels(const Arry& want, const Arry& got) {
    ASSERT_EQ(got.NumDims(), 2);
    ASSERT_EQ(got.DimSize(0), want.DimSize(0));
    ASSERT_EQ(got.DimSize(1), want.DimSize(1));
    for (int32_t y = 0; y < want.DimSize(1); ++y)
        for (int32_t x = 0; x < want.DimSize(0); ++x) {
            const dRGB16 a = *PixelAt(want, x, y), b = *PixelAt(got, x, y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b)
                << "pixel " << x << "," << y << ": " << a.r << "," << a.g << "," << a.b
                << " read as " << b.r << "," << b.g << "," << b.b;
        }
}

class BitmapXdfOpenTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        MakeFolder("bmpxdf");
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ImageWindowTest::TearDown();
    }
    // The next file dialog chooses `path`.
    void ChooseFile(const std::string& path) {
        win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    std::string Pillow(const char* mode, const std::string& name) {
        const std::string script = (folder / "write_bmp.py").string();
        std::ofstream(script) << kPillowScript;
        const std::string path = (folder / name).string();
        const std::string command = "/usr/bin/python3 '" + script + "' " + mode + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    bool Choose(int id) {
        view->AsWindow().Widget()->setFocus();
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }
    // "Bild öffnen" on the file; the window's loaded image afterwards.
    const Arry& Open(const std::string& path) {
        ChooseFile(path);
        EXPECT_TRUE(Choose(CM_BV_OPENIMAGE));
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
        return view->LoadedImage();
    }

    win::TestDriver driver;
};

TEST_F(BitmapXdfOpenTest, BitmapsOfEveryDepthOpenWithTheirPixels) {
    struct Case {
        const char* name;
        const char* pillowMode; // null: written here
        ColourOf colour;
    };
    const std::vector<Case> cases = {
        {"eins.bmp", "1", BlackWhite},  {"vier.bmp", nullptr, Nibble},
        {"grau.bmp", "L", GreyOf},      {"palette.bmp", "P", PaletteOf},
        {"farbe24.bmp", "RGB", Colour}, {"farbe32.bmp", "RGBA", Colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        if (c.pillowMode) {
            path = Pillow(c.pillowMode, c.name);
        } else {
            path = (folder / c.name).string();
            WriteFourBitBitmap(path);
        }
        ExpectSamePixels(Picture(c.colour), Open(path));
        EXPECT_EQ(view->LoadedFormatWord() & 0x1F, 5u);
    }
}

// What the program writes as a bitmap (the image's high
// bytes) and as an XDF array (the whole words and the fourth word with the weights) opens equal.
TEST_F(BitmapXdfOpenTest, TheProgramsOwnBitmapsAndArraysOpenEqual) {
    Arry picture;
    MakePixelArray(picture, kBitmapWidth, kBitmapHeight);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 9000 + y * 7 + 1),
                                                uint16_t(y * 12000 + x), uint16_t(x * y * 1111));
    const std::string bmp = (folder / "bild.bmp").string();
    ASSERT_EQ(WriteBmpImage(bmp, picture), nullptr);
    Arry high;
    high.Copy(picture, 0);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            dRGB16& p = *PixelAt(high, x, y);
            p = MakeRGB16(uint16_t(p.r & 0xFF00), uint16_t(p.g & 0xFF00), uint16_t(p.b & 0xFF00));
        }
    ExpectSamePixels(high, Open(bmp));

    const std::string xdf = (folder / "bild.xdf").string();
    ASSERT_EQ(WriteXdfImage(xdf, picture, false, "Testbild"), nullptr);
    ExpectSamePixels(picture, Open(xdf));
    EXPECT_EQ(view->LoadedFormatWord() & 0x1F, 7u);
}

// A dark saved as a bitmap or an XDF array is loaded back by "Master-Dark
// laden..." with its pixels.
TEST_F(BitmapXdfOpenTest, MastersSavedAsBitmapOrArrayLoadBack) {
    view->SetLocalImage(Picture(Colour));
    Settle();
    Arry dark;
    MakePixelArray(dark, kBitmapWidth, kBitmapHeight);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            // A colour dark: a grey one would be asked about as a RAW frame.
            const uint16_t v = uint16_t(0x0100 * (1 + x + y));
            *PixelAt(dark, x, y) = MakeRGB16(v, uint16_t(v + 0x0200), uint16_t(v + 0x0500));
        }
    for (const char* name : {"dark.bmp", "dark.xdf"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        ASSERT_EQ(std::string(name).ends_with("bmp") ? WriteBmpImage(path, dark)
                                                     : WriteXdfImage(path, dark, false, ""),
                  nullptr);
        ChooseFile(path);
        ASSERT_TRUE(Choose(CM_BV_LOADDARK));
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
        ExpectSamePixels(dark, view->Master(kMasterDark)->image);
    }
}

// An XDF file whose array is a curve, not an image: the box names the file and
// says why; the window keeps its picture.
TEST_F(BitmapXdfOpenTest, AnArrayThatIsNoImageIsRefused) {
    view->SetLocalImage(Picture(Colour));
    Settle();
    Arry curve;
    curve.Construct1D(kArryDouble, 10);
    const std::string path = (folder / "kurve.xdf").string();
    {
        xdfile file;
        ASSERT_EQ(file.CreateFile(path.c_str(), 0, "Kurve"), nullptr);
        const Arry* arrays[1] = {&curve};
        ASSERT_EQ(file.WriteDataSetArrays(arrays, 1, 0, "Kurve", 11201), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    ChooseFile(path);
    ASSERT_TRUE(Choose(CM_BV_OPENIMAGE));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Kann kein 2D-Feld lesen!"), std::string::npos)
        << driver.Boxes()[0].text;
    ExpectSamePixels(Picture(Colour), view->LocalImage());
}

} // namespace
