// The bitmap and XDF image readers on files made byte by byte: the two header
// forms and top-down rows read right; a wrong signature, header size, depth or
// compression, a size the file cannot hold and rows cut short are refused with
// the reader's message before anything large is allocated; the bad-pixel data
// cut grey and colour bitmaps once; an XDF array that is not two-dimensional
// gives "Kein 2D-Feld!".
#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kPreset = "Die Bild-Datei konnte nicht geöffnet werden!";

void Put(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A 24-bit bitmap of w × h: pixel (x, y from the top) has R = 10 x, G = 20 y,
// B = 7. `core` writes the 12-byte header; a negative `h` stores rows top first.
std::vector<uint8_t> Bitmap24(int32_t w, int32_t h, bool core = false) {
    const int32_t rows = h < 0 ? -h : h;
    const uint32_t header = core ? 12 : 40;
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> f(14 + header + stride * size_t(rows), 0);
    f[0] = 'B';
    f[1] = 'M';
    Put(f, 2, uint32_t(f.size()), 4);
    Put(f, 10, 14 + header, 4);
    Put(f, 14, header, 4);
    if (core) {
        Put(f, 18, uint32_t(w), 2);
        Put(f, 20, uint32_t(rows), 2);
        Put(f, 22, 1, 2);
        Put(f, 24, 24, 2);
    } else {
        Put(f, 18, uint32_t(w), 4);
        Put(f, 22, uint32_t(h), 4);
        Put(f, 26, 1, 2);
        Put(f, 28, 24, 2);
    }
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t stored = h < 0 ? y : rows - 1 - y; // the row's place in the file
        uint8_t* p = f.data() + 14 + header + stride * size_t(stored);
        for (int32_t x = 0; x < w; ++x) {
            p[3 * x] = 7;
            p[3 * x + 1] = uint8_t(20 * y);
            p[3 * x + 2] = uint8_t(10 * x);
        }
    }
    return f;
}

// An 8-bit bitmap of w × h whose palette is the grey ramp (entry i is grey i):
// pixel (x, y from the top) is 40 y + 3 x + 1.
std::vector<uint8_t> GreyBitmap8(int32_t w, int32_t h) {
    const size_t stride = (size_t(w) + 3) / 4 * 4;
    const uint32_t bits = 14 + 40 + 256 * 4;
    std::vector<uint8_t> f(bits + stride * size_t(h), 0);
    f[0] = 'B';
    f[1] = 'M';
    Put(f, 2, uint32_t(f.size()), 4);
    Put(f, 10, bits, 4);
    Put(f, 14, 40, 4);
    Put(f, 18, uint32_t(w), 4);
    Put(f, 22, uint32_t(h), 4);
    Put(f, 26, 1, 2);
    Put(f, 28, 8, 2);
    Put(f, 46, 256, 4);
    for (uint32_t i = 0; i < 256; ++i)
        Put(f, 54 + 4 * i, i | i << 8 | i << 16, 4);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = f.data() + bits + stride * size_t(h - 1 - y); // rows bottom first
        for (int32_t x = 0; x < w; ++x)
            p[x] = uint8_t(40 * y + 3 * x + 1);
    }
    return f;
}

class BmpXdfFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("velquo_bmpxdf_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    fs::path folder;
};

TEST_F(BmpXdfFileTest, BothHeaderFormsAndTopDownRowsReadTheSamePicture) {
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"info.bmp", Bitmap24(5, 3)},
             {"core.bmp", Bitmap24(5, 3, true)},
             {"topdown.bmp", Bitmap24(5, -3)}}) {
        SCOPED_TRACE(name);
        const std::string path = Write(name, bytes);
        ImageFileIter info(nullptr, nullptr);
        ASSERT_TRUE(info.OpenInfo(path.c_str(), 0, 1)) << info.ErrorText();
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        ImageFileIter r(nullptr, nullptr);
        ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
        Arry image;
        ASSERT_TRUE(r.ReadArray(image));
        ASSERT_EQ(image.DimSize(0), 5);
        ASSERT_EQ(image.DimSize(1), 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                dRGB16 px;
                std::memcpy(&px, image.Array2DElementPtr(x, 2 - y), sizeof px);
                EXPECT_EQ(px.r, (10 * x) << 8);
                EXPECT_EQ(px.g, (20 * y) << 8);
                EXPECT_EQ(px.b, 7 << 8);
            }
    }
}

// The bad-pixel data (a crop of 1 left, 2 right, 1 top, and one bad pixel, so
// that the filling step runs too) cut a bitmap once: a colour one and a grey
// one after they are read, a grey one read as a sensor mosaic (the window's
// matrix forced) while it is read and not again after. The pixels kept but the
// bad one are those of the whole picture inside the margins.
TEST_F(BmpXdfFileTest, TheBadPixelDataCutGreyAndColourBitmapsOnce) {
    Arry data;
    BadPixelEntry bad[1] = {{3, 2, kBadAllChannels, {}}}; // row 2 from the top
    const int32_t margins[4] = {1, 2, 1, 0};
    BadPixelData::Build(bad, 1, margins, 5, data);
    ImageSettings mosaic;
    InitImageSettings(mosaic);
    mosaic.procFlags |= kProcMaskGiven;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const ImageSettings* settings;
    };
    for (const Case& c :
         {Case{"colour.bmp", Bitmap24(6, 5), nullptr}, Case{"grey.bmp", GreyBitmap8(6, 5), nullptr},
          Case{"mosaic.bmp", GreyBitmap8(6, 5), &mosaic}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        ImageFileIter whole(nullptr, nullptr);
        ASSERT_TRUE(whole.Load(path.c_str(), 0, true, 1)) << whole.ErrorText();
        const Arry* all = whole.GetArray();
        ASSERT_NE(all, nullptr);
        ASSERT_EQ(all->DimSize(0), 6);
        ImageFileIter r(c.settings, nullptr);
        r.badPixelData = &data;
        ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
        EXPECT_EQ(r.bayerResult >= 0, c.settings != nullptr);
        const Arry* kept = r.GetArray();
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->DimSize(0), 3);
        ASSERT_EQ(kept->DimSize(1), 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                if (x == 2 && y == 2) continue; // the bad pixel, filled
                dRGB16 a, b;
                std::memcpy(&a, kept->Array2DElementPtr(x, y), sizeof a);
                std::memcpy(&b, all->Array2DElementPtr(x + 1, y), sizeof b);
                EXPECT_EQ(a.r, b.r) << x << "," << y;
                EXPECT_EQ(a.g, b.g) << x << "," << y;
                EXPECT_EQ(a.b, b.b) << x << "," << y;
            }
        EXPECT_EQ(r.crop.left, 1);
        EXPECT_EQ(r.crop.right, 2);
        EXPECT_EQ(r.crop.top, 1);
        EXPECT_EQ(r.width, 6);
        EXPECT_EQ(r.height, 5);
    }
}

// A name with a character beyond ASCII: the program's text names the file in
// its own code page, the file system in UTF-8.
TEST_F(BmpXdfFileTest, ABitmapWhoseNameHasADegreeSignOpens) {
    const std::vector<uint8_t> bytes = Bitmap24(5, 3);
    std::ofstream(folder / fs::path(u8"mond\u00b0.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string path = folder.string() + "/mond\xB0.bmp";
    ImageFileIter r(nullptr, nullptr);
    ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
    EXPECT_EQ(r.width, 5);
    EXPECT_EQ(r.height, 3);
}

TEST_F(BmpXdfFileTest, DamagedBitmapsAreRefusedWithTheMessage) {
    struct Case {
        const char* name;
        size_t at; // byte changed (0: none)
        uint32_t value;
        int bytes;
        size_t keep; // bytes kept of the file (0: all)
    };
    const std::vector<Case> cases = {
        {"signature", 0, 'X', 1, 0},
        {"header size 64", 14, 64, 4, 0},
        {"depth 7", 28, 7, 2, 0},
        {"compressed", 30, 1, 4, 0},
        {"zero width", 18, 0, 4, 0},
        {"huge width", 18, 0x7FFFFFFF, 4, 0},
        {"huge height", 22, 0x40000000, 4, 0},
        {"pixels beyond the end", 10, 0xFFFFFF00u, 4, 0},
        {"rows cut short", 0, 0, 0, 60},
        {"header cut short", 0, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Bitmap24(5, 3);
        if (c.bytes) Put(bytes, c.at, c.value, c.bytes);
        if (c.keep) bytes.resize(c.keep);
        const std::string path = Write("kaputt.bmp", bytes);
        ImageFileIter r(nullptr, nullptr);
        EXPECT_FALSE(r.Load(path.c_str(), 0, true, 65));
        EXPECT_STREQ(r.ErrorText(), kPreset);
        ImageFileIter info(nullptr, nullptr);
        EXPECT_FALSE(info.OpenInfo(path.c_str(), 0, 65));
    }
}

TEST_F(BmpXdfFileTest, AnXdfArrayThatIsNoImageIsNamed) {
    const std::string path = (folder / "kurve.xdf").string();
    {
        Arry curve;
        curve.Construct1D(kArryDouble, 4);
        xdfile file;
        ASSERT_EQ(file.CreateFile(path.c_str(), 0, ""), nullptr);
        const Arry* arrays[1] = {&curve};
        ASSERT_EQ(file.WriteDataSetArrays(arrays, 1, 0, "Kurve", 11201), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    ImageFileIter info(nullptr, nullptr);
    EXPECT_FALSE(info.OpenInfo(path.c_str(), 0, 1));
    EXPECT_STREQ(info.ErrorText(), "Kein 2D-Feld!");
    ImageFileIter r(nullptr, nullptr);
    EXPECT_FALSE(r.Load(path.c_str(), 0, true, 1));
    EXPECT_STREQ(r.ErrorText(), "Kann kein 2D-Feld lesen!");
    EXPECT_EQ(CountImageFileFrames(path.c_str(), 1), 0);
}

} // namespace
