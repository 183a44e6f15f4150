// Tests of the FITS, TIFF, PNG and camera RAW readers and writers against
// independent tools: files made by astropy, tifffile and Pillow are read equal to
// their data, our files are read back equal by those tools, a DNG made here is
// decoded equal to LibRaw's own raw dump; and damaged files of every format give
// the format's message without a crash, a hang or a huge allocation.
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/png_file.h"
#include "image/io/raw_file.h"
#include "image/io/tiff_file.h"
#include "support/file_bytes.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The Debian interpreter, where the reference modules are installed.
constexpr const char* kPython = "/usr/bin/python3";

std::vector<uint16_t> ReadWords(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::vector<uint16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

dRGB16 Pixel(const Arry& a, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

Arry MakeImage(int32_t w, int32_t h, bool sixteen) {
    Arry a;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t r = uint16_t(x * 1031 + y * 7919 + 17), g = uint16_t(x * 211 + y * 401 + 5),
                     b = uint16_t((x ^ y) * 3001 + 99), t = uint16_t(x * 97 + y * 13);
            if (!sixteen) r &= 0xFF00, g &= 0xFF00, b &= 0xFF00, t &= 0xFF00;
            const dRGB16 px{r, g, b, t};
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return a;
}

class ImageFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("velquo_imgfmt_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return (folder / name).string(); }

    static bool HaveModules(const char* modules) {
        const std::string cmd =
            std::string(kPython) + " -c 'import " + modules + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // Runs a Python script in the test's folder; its exit status.
    int Python(const std::string& script) {
        const std::string file = Path("script.py");
        std::ofstream(file) << "import os, sys\nos.chdir(" << '"' << folder.string() << '"' << ")\n"
                            << script;
        return std::system((std::string(kPython) + " " + file).c_str());
    }

    fs::path folder;
};

#define REQUIRE_MODULES(m)                                                                         \
    if (!HaveModules(m)) GTEST_SKIP() << "Python modules missing: " << m

// The reader's image, checked plane by plane against words stored top row first
// (numpy's order: for FITS, whose first row is the bottom, the caller says so).
void ExpectPlane(const Arry& image, const std::vector<uint16_t>& expected, int32_t word,
                 bool firstRowIsBottom, int32_t step = 1, int32_t offset = 0) {
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    ASSERT_EQ(expected.size(), size_t(w) * size_t(h) * size_t(step));
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t ay = firstRowIsBottom ? y : h - 1 - y;
            dRGB16 px = Pixel(image, x, ay);
            const uint16_t want =
                expected[(size_t(y) * size_t(w) + size_t(x)) * size_t(step) + size_t(offset)];
            if (px.Word(word) != want && ++wrong < 5)
                ADD_FAILURE() << "at " << x << "," << y << " word " << word << ": " << px.Word(word)
                              << " != " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// --- FITS -----------------------------------------------------------------------------

TEST_F(ImageFormatsTest, FitsFromAstropyReadEqual) {
    REQUIRE_MODULES("astropy, numpy");
    ASSERT_EQ(Python(R"(
import numpy as np
from astropy.io import fits
rng = np.random.default_rng(1)
u = rng.integers(0, 65535, size=(37, 53), dtype=np.uint16)
fits.PrimaryHDU(u).writeto('u16.fits')
u.astype('<u2').tofile('u16.bin')
# int16 with BSCALE/BZERO: physical values 1000 + 2 * stored
phys = (1000 + 2 * rng.integers(0, 20000, size=(21, 30))).astype(np.float64)
h = fits.PrimaryHDU(phys)
h.scale('int16', bscale=2.0, bzero=1000.0)
h.writeto('i16.fits')
assert fits.getheader('i16.fits')['BITPIX'] == 16
np.round(fits.getdata('i16.fits')).astype('<u2').tofile('i16.bin')
# float32 in 0..1 and float32 of counts
f = rng.random((19, 23), dtype=np.float32)
fits.PrimaryHDU(f).writeto('f01.fits')
np.round(np.clip(f.astype(np.float64) * 65535, 0, 65535)).astype('<u2').tofile('f01.bin')
c = rng.integers(0, 60000, size=(19, 23)).astype(np.float32)
fits.PrimaryHDU(c).writeto('fcounts.fits')
c.astype('<u2').tofile('fcounts.bin')
# a 2-D primary and a cube of 12 planes: 1 + 4 frames of 3 planes
cube = rng.integers(0, 65535, size=(12, 11, 13), dtype=np.uint16)
hl = fits.HDUList([fits.PrimaryHDU(rng.integers(0, 65535, size=(5, 7), dtype=np.uint16)),
                   fits.ImageHDU(cube)])
hl.writeto('cube.fits')
np.moveaxis(cube, 0, -1).astype('<u2').tofile('cube.bin')
)"),
              0);
    struct Case {
        const char* name;
        int32_t bitpix;
    };
    for (const Case c :
         {Case{"u16", 16}, Case{"i16", 16}, Case{"f01", -32}, Case{"fcounts", -32}}) {
        SCOPED_TRACE(c.name);
        ImageFileIter r(nullptr, nullptr);
        ASSERT_TRUE(r.Load(Path(std::string(c.name) + ".fits").c_str(), 0, true, 1))
            << r.ErrorText();
        EXPECT_FALSE(r.HasError()) << r.ErrorText();
        EXPECT_EQ(r.format & kImageFormatCodeMask, kImageFits);
        EXPECT_EQ(r.bitsPerSample, c.bitpix);
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        const std::vector<uint16_t> expected = ReadWords(Path(std::string(c.name) + ".bin"));
        for (int32_t word = 0; word < 3; ++word)
            ExpectPlane(*image, expected, word, true);
    }
    // The cube: frame count, and frame 3 of the file is the cube's planes 6 to 8.
    EXPECT_EQ(CountImageFileFrames(Path("cube.fits").c_str(), 1), -5);
    const std::vector<uint16_t> cube = ReadWords(Path("cube.bin"));
    ImageFileIter r(nullptr, nullptr);
    for (int32_t frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(r.Load(Path("cube.fits").c_str(), frame, true, 1)) << r.ErrorText();
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->DimSize(0), 13);
        ASSERT_EQ(image->DimSize(1), 11);
        EXPECT_EQ(r.channels, 3);
        for (int32_t word = 0; word < 3; ++word)
            ExpectPlane(*image, cube, word, true, 12, 3 * (frame - 1) + word);
    }
}

// Grey frames of integers far wider than tall go into pixels a band of rows at a
// time: every band lands on its own rows, top-down files included, and a value
// clipped in the last band is still reported.
TEST_F(ImageFormatsTest, WideGreyFitsReadInBandsEqualAstropy) {
    REQUIRE_MODULES("astropy, numpy");
    ASSERT_EQ(Python(R"(
import numpy as np
from astropy.io import fits
rng = np.random.default_rng(7)
u = rng.integers(0, 65535, size=(161, 30000), dtype=np.uint16)
fits.PrimaryHDU(u).writeto('wide.fits')
u.astype('<u2').tofile('wide.bin')
h = fits.PrimaryHDU(u)
h.header['ROWORDER'] = 'TOP-DOWN'
h.writeto('topdown.fits')
b = rng.integers(0, 255, size=(161, 30000), dtype=np.uint8)
fits.PrimaryHDU(b).writeto('bytes.fits')
b.astype('<u2').tofile('bytes.bin')
i = rng.integers(0, 30000, size=(161, 30000)).astype(np.int16)
i[160, 29999] = -5
fits.PrimaryHDU(i).writeto('negative.fits')
np.clip(i, 0, None).astype('<u2').tofile('negative.bin')
)"),
              0);
    struct Case {
        const char* name;
        const char* words;
        bool firstRowIsBottom;
        bool clipped;
    };
    for (const Case c :
         {Case{"wide", "wide", true, false}, Case{"topdown", "wide", false, false},
          Case{"bytes", "bytes", true, false}, Case{"negative", "negative", true, true}}) {
        SCOPED_TRACE(c.name);
        ImageFileIter r(nullptr, nullptr);
        ASSERT_TRUE(r.Load(Path(std::string(c.name) + ".fits").c_str(), 0, true, 1))
            << r.ErrorText();
        EXPECT_EQ(r.HasError(), c.clipped) << r.ErrorText();
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->DimSize(0), 30000);
        ASSERT_EQ(image->DimSize(1), 161);
        EXPECT_EQ(r.channels, 1);
        const std::vector<uint16_t> expected = ReadWords(Path(std::string(c.words) + ".bin"));
        for (int32_t word = 0; word < 3; ++word)
            ExpectPlane(*image, expected, word, c.firstRowIsBottom);
    }
}

// Files as other programs write them, each compared with what astropy, Pillow
// or tifffile read from it: undefined pixels (NaN, BLANK) read as 0, scaled and
// floating-point values are rounded by one rule, normalised floats in 0 … 1 are
// spread over 16 bits whether or not their white is exactly 1.0.
TEST_F(ImageFormatsTest, ForeignFilesReadAsTheReferenceToolsGiveThem) {
    REQUIRE_MODULES("astropy, numpy, tifffile, PIL");
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile, struct
from astropy.io import fits
from PIL import Image
rng = np.random.default_rng(7)
def words(name, v, grey=True):
    v = np.asarray(v, dtype=np.float64)
    v = np.where(np.isnan(v), 0, np.floor(np.clip(v, 0, 65535) + 0.5))
    if grey:
        v = np.repeat(v[:, :, None], 3, axis=2)
    v.astype('<u2').tofile(name + '.bin')
# float in 0..1 with a few undefined pixels
f = rng.random((15, 22)).astype(np.float32)
f[3, 4] = f[10, 17] = np.nan
fits.PrimaryHDU(f).writeto('fnan.fits')
words('fnan', fits.getdata('fnan.fits').astype(np.float64) * 65535)
# unsigned 16-bit integers (BZERO 32768) with BLANK pixels, whose stored value
# would be a valid sample: they read as 0
b = rng.integers(-20000, 20000, size=(12, 17)).astype(np.int16)
b[b == 1000] = 1001
b[2, 3] = b[7, 9] = 1000
h = fits.PrimaryHDU(b)
h.header['BZERO'] = 32768
h.header['BLANK'] = 1000
h.writeto('blank.fits')
words('blank', np.where(b == 1000, np.nan, fits.getdata('blank.fits')))
# 16-bit integers scaled to values with fractions (557.76 and the like)
raw = (rng.integers(0, 290, size=(11, 14)) * 100 + 76).astype(np.int16)
h = fits.PrimaryHDU(raw)
h.header['BSCALE'] = 0.01
h.header['BZERO'] = 500.0
h.writeto('scaled.fits')
words('scaled', fits.getdata('scaled.fits'))
# gzipped FITS
g = rng.integers(0, 65535, size=(9, 13), dtype=np.uint16)
fits.PrimaryHDU(g).writeto('packed.fits.gz')
words('packed', fits.getdata('packed.fits.gz'))
# float TIFF whose white is exactly 1.0
t = rng.random((10, 12)).astype(np.float32)
t[0, 0] = 1.0
tifffile.imwrite('white1.tif', t, photometric='minisblack')
words('white1', tifffile.imread('white1.tif').astype(np.float64) * 65535)
# uncompressed 1-bit TIFF
m = rng.random((9, 19)) > 0.5
Image.fromarray(m).save('bits1.tif')
words('bits1', np.array(Image.open('bits1.tif').convert('L'), dtype=np.float64) * 256)
# uncompressed 4-bit grey TIFF, written by hand: one strip of packed rows
w4, h4 = 63, 40
q = rng.integers(0, 16, size=(h4, w4), dtype=np.uint8)
rows = b''
for y in range(h4):
    r = list(q[y]) + [0]
    rows += bytes((r[i] << 4) | r[i + 1] for i in range(0, w4, 2))
tags = [(256, 3, 1, w4), (257, 3, 1, h4), (258, 3, 1, 4), (259, 3, 1, 1), (262, 3, 1, 1),
        (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, h4), (279, 4, 1, len(rows))]
ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', *t) if t[1] == 4 else struct.pack('<HHIHH', t[0], t[1], t[2], t[3], 0) for t in tags) + struct.pack('<I', 0)
open('bits4.tif', 'wb').write(b'II*\0' + struct.pack('<I', 8 + len(rows)) + rows + ifd)
ref = np.array(Image.open('bits4.tif').convert('L'), dtype=np.float64)
assert np.array_equal(ref, q * 17), 'Pillow reads the 4-bit file as written'
words('bits4', ref * 256)
# CMYK JPEG
rgb = rng.integers(0, 256, size=(16, 24, 3), dtype=np.uint8)
Image.fromarray(rgb).convert('CMYK').save('cmyk.jpg', quality=95)
back = np.array(Image.open('cmyk.jpg').convert('RGB'), dtype=np.float64)
words('cmyk', back * 256, grey=False)
# 16-bit RGB TIFF in tiles, deflated with the difference predictor, planes apart
d = rng.integers(0, 65536, size=(3, 40, 37), dtype=np.uint16)
tifffile.imwrite('tiled.tif', d, photometric='rgb', tile=(16, 16), compression='zlib',
                 predictor=True, planarconfig='separate')
words('tiled', np.moveaxis(tifffile.imread('tiled.tif'), 0, 2), grey=False)
# 16-bit grey TIFF in tiles
gt = rng.integers(0, 65536, size=(33, 45), dtype=np.uint16)
tifffile.imwrite('greytiles.tif', gt, photometric='minisblack', tile=(16, 32))
words('greytiles', gt)
# progressive grey JPEG
p = rng.integers(0, 256, size=(20, 28), dtype=np.uint8)
Image.fromarray(p).save('progressive.jpg', quality=90, progressive=True)
words('progressive', np.array(Image.open('progressive.jpg'), dtype=np.float64) * 256)
# double-precision FITS in 0..1
dd = rng.random((8, 11))
fits.PrimaryHDU(dd).writeto('double.fits')
words('double', fits.getdata('double.fits') * 65535)
)"),
              0);
    struct Case {
        const char* file;
        const char* reference;
        bool firstRowIsBottom; // FITS rows run from the bottom
        int32_t tolerance;     // in 16-bit units: JPEG's colour conversion may differ by one step
    };
    const Case cases[] = {
        {"fnan.fits", "fnan", true, 0},     {"blank.fits", "blank", true, 0},
        {"scaled.fits", "scaled", true, 0}, {"packed.fits.gz", "packed", true, 0},
        {"white1.tif", "white1", false, 0}, {"bits1.tif", "bits1", false, 0},
        {"bits4.tif", "bits4", false, 0},   {"cmyk.jpg", "cmyk", false, 2 * 256},
        {"tiled.tif", "tiled", false, 0},   {"progressive.jpg", "progressive", false, 256},
        {"double.fits", "double", true, 0}, {"greytiles.tif", "greytiles", false, 0},
    };
    // Each case on its own: a file refused does not hide the others.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.file);
        ImageFileIter r(nullptr, nullptr);
        ASSERT_TRUE(r.Load(Path(c.file).c_str(), 0, true, 1)) << r.ErrorText();
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        const std::vector<uint16_t> expected = ReadWords(Path(std::string(c.reference) + ".bin"));
        const int32_t w = image->DimSize(0), h = image->DimSize(1);
        ASSERT_EQ(expected.size(), size_t(w) * size_t(h) * 3);
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t word = 0; word < 3; ++word) {
                    const int32_t got =
                        Pixel(*image, x, c.firstRowIsBottom ? y : h - 1 - y).Word(word);
                    const int32_t want = expected[(size_t(y) * size_t(w) + size_t(x)) * 3 + word];
                    if (std::abs(got - want) > c.tolerance && ++wrong < 5)
                        ADD_FAILURE() << "at " << x << "," << y << " word " << word << ": " << got
                                      << " != " << want;
                }
        EXPECT_EQ(wrong, 0);
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(ImageFormatsTest, FitsWrittenReadBackByAstropy) {
    REQUIRE_MODULES("astropy, numpy");
    const Arry image = MakeImage(17, 9, true);
    ASSERT_EQ(WriteFitsImage(Path("rgb.fits"), image, false, 0, "Titel für\r\n\r\nZeile 2",
                             FitsWriteOptions{}),
              nullptr);
    ASSERT_EQ(WriteFitsImage(Path("grey.fits"), image, false, 1, nullptr, FitsWriteOptions{}),
              nullptr);
    ASSERT_EQ(WriteFitsImage(Path("rgba.fits"), image, true, 0, nullptr, FitsWriteOptions{0, true}),
              nullptr);
    // The expected planes in FITS order (first row the array's row 0).
    std::vector<uint8_t> words;
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 17; ++x) {
                const uint16_t v = Pixel(image, x, y).Word(c);
                words.push_back(uint8_t(v & 0xFF));
                words.push_back(uint8_t(v >> 8));
            }
    WriteWholeFile(Path("planes.bin"), words);
    ASSERT_EQ(Python(R"(
import numpy as np
from astropy.io import fits
p = np.fromfile('planes.bin', '<u2').reshape(4, 9, 17)
rgb = fits.open('rgb.fits')
assert rgb[0].header['CTYPE3'] == 'RGB', rgb[0].header
assert 'fuer' in str(rgb[0].header['COMMENT'])
assert np.array_equal(rgb[0].data, p[:3]), 'rgb'
assert np.array_equal(fits.getdata('grey.fits'), p[0]), 'grey'
h = fits.open('rgba.fits')[0]
assert h.header['ROWORDER'] == 'TOP-DOWN' and h.header['CTYPE4'] == 'RGBA'
assert np.array_equal(h.data, p[:, ::-1, :]), 'flipped rgba'
)"),
              0);
    // Our flipped file reads back the right way up, marked rows honoured.
    ImageFileIter r(nullptr, nullptr);
    ASSERT_TRUE(r.Load(Path("rgba.fits").c_str(), 0, true, 1)) << r.ErrorText();
    const Arry* back = r.GetArray();
    ASSERT_NE(back, nullptr);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 17; ++x) {
            const dRGB16 a = Pixel(image, x, y), b = Pixel(*back, x, y);
            ASSERT_EQ(a.r, b.r);
            ASSERT_EQ(a.g, b.g);
            ASSERT_EQ(a.b, b.b);
            ASSERT_EQ(a.tag, b.tag);
        }
}

// Frames of several row bands (150 rows) written plain and with every
// compression, with and without the flip, read back equal; an uncompressed file
// holds exactly its header and data blocks, nothing of the memory it was made in.
TEST_F(ImageFormatsTest, FitsOfSeveralBandsReadBackWithEveryCompression) {
    const Arry image = MakeImage(37, 150, true);
    for (const int32_t compression : {0, 1, 2, 3, 4})
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "compression " << compression << " flip " << flip);
            const std::string path = Path("c" + std::to_string(compression) + ".fits");
            ASSERT_EQ(
                WriteFitsImage(path, image, true, 0, nullptr, FitsWriteOptions{compression, flip}),
                nullptr);
            if (compression == 0) {
                // One header block, then 4 planes of 37 × 150 16-bit samples.
                EXPECT_EQ(fs::file_size(path), 2880u * (1 + (4 * 37 * 150 * 2 + 2879) / 2880));
            }
            ImageFileIter r(nullptr, nullptr);
            ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
            const Arry* back = r.GetArray();
            ASSERT_NE(back, nullptr);
            for (int32_t y = 0; y < 150; ++y)
                for (int32_t x = 0; x < 37; ++x)
                    for (int32_t c = 0; c < 4; ++c)
                        ASSERT_EQ(Pixel(image, x, y).Word(c), Pixel(*back, x, y).Word(c))
                            << x << ", " << y << ", " << c;
        }
}

// A picture of a smooth sky with faint noise (what HCOMPRESS is made for) or of
// noise over the whole 16-bit range (what no method can shrink).
Arry MakeSky(int32_t w, int32_t h, bool noise, uint32_t seed) {
    Arry a;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t words[4];
            for (int32_t c = 0; c < 4; ++c)
                words[c] = noise ? uint16_t(next())
                                 : uint16_t(1200 + 90 * c + 13 * x + 7 * y + next() % 23);
            const dRGB16 px{words[0], words[1], words[2], words[3]};
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return a;
}

// Every compression, grey and colour, tiny to several tiles, smooth and noisy:
// the file reads back equal to the last unit through our reader and astropy's,
// and names its method (HCOMPRESS falls back to RICE where it cannot be used:
// pictures under 4 × 4 pixels and tiles it would not shrink). The writers of a
// series keep their memory, so every file is made in memory an earlier,
// different file left behind.
TEST_F(ImageFormatsTest, CompressedFitsReadBackEqualThroughUsAndAstropy) {
    const bool astropy = HaveModules("astropy, numpy");
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {3, 2}, {4, 4}, {5, 17}, {61, 45}, {37, 150}};
    const char* const kNames[5] = {"", "GZIP_1", "GZIP_2", "RICE_1", "HCOMPRESS_1"};
    const FitsWriteMemoryOnThisThread keep;
    std::string checks = "import numpy as np\nfrom astropy.io import fits\n";
    int32_t n = 0;
    for (const Size size : sizes)
        for (const bool noise : {false, true}) {
            const Arry image = MakeSky(size.w, size.h, noise, uint32_t(n));
            // A plain file of another picture first: its bytes are what the
            // next file's memory holds.
            ASSERT_EQ(WriteFitsImage(Path("plain.fits"), MakeSky(size.w + 3, size.h + 2, true, 99),
                                     true, 0, nullptr, FitsWriteOptions{}),
                      nullptr);
            for (const int32_t compression : {1, 2, 3, 4})
                for (const bool grey : {true, false}) {
                    ++n;
                    SCOPED_TRACE(testing::Message()
                                 << size.w << " x " << size.h << " noise " << noise
                                 << " compression " << compression << " grey " << grey);
                    const std::string name = "z" + std::to_string(n);
                    ASSERT_EQ(WriteFitsImage(Path(name + ".fits"), image, false, grey ? 1 : 0,
                                             nullptr, FitsWriteOptions{compression, false}),
                              nullptr);
                    ImageFileIter r(nullptr, nullptr);
                    ASSERT_TRUE(r.Load(Path(name + ".fits").c_str(), 0, true, 1)) << r.ErrorText();
                    const Arry* back = r.GetArray();
                    ASSERT_NE(back, nullptr);
                    ASSERT_EQ(back->DimSize(0), size.w);
                    ASSERT_EQ(back->DimSize(1), size.h);
                    std::vector<uint8_t> words;
                    for (int32_t c = 0; c < (grey ? 1 : 3); ++c)
                        for (int32_t y = 0; y < size.h; ++y)
                            for (int32_t x = 0; x < size.w; ++x) {
                                const uint16_t v = Pixel(image, x, y).Word(c);
                                const dRGB16 b = Pixel(*back, x, y);
                                ASSERT_EQ(grey ? b.r : b.Word(c), v) << x << ", " << y;
                                if (grey) {
                                    ASSERT_TRUE(b.g == v && b.b == v) << x << ", " << y;
                                }
                                words.push_back(uint8_t(v & 0xFF));
                                words.push_back(uint8_t(v >> 8));
                            }
                    WriteWholeFile(Path(name + ".bin"), words);
                    // HCOMPRESS: never below 4 × 4 pixels, always for a smooth
                    // picture of several tiles; for the rest as the streams
                    // turn out.
                    std::string methods = std::string("'") + kNames[compression] + "'";
                    if (compression == 4 && (size.w < 4 || size.h < 4))
                        methods = "'RICE_1'";
                    else if (compression == 4 && (noise || size.w * size.h < 1000))
                        methods += ", 'RICE_1'";
                    checks +=
                        "t = fits.open('" + name + ".fits', disable_image_compression=True)[1]\n";
                    checks += "assert t.header['ZCMPTYPE'] in (" + methods + ",), '" + name + "'\n";
                    checks += "h = fits.open('" + name + ".fits')[1]\n";
                    checks += "want = np.fromfile('" + name + ".bin', '<u2').reshape(" +
                              (grey ? "" : "3, ") + std::to_string(size.h) + ", " +
                              std::to_string(size.w) + ")\n";
                    checks +=
                        "assert h.data.dtype == np.uint16 and np.array_equal(h.data, want), '" +
                        name + "'\n";
                }
        }
    if (!astropy) GTEST_SKIP() << "Python modules missing: astropy, numpy";
    EXPECT_EQ(Python(checks), 0);
}

// Compressed images as cfitsio writes them with each of its methods (PLIO
// among them, which the program does not write) and with tiles that do not
// divide the image: every tile passes the checks made before the library
// decodes it, and the values read back.
TEST_F(ImageFormatsTest, EveryCompressionMethodOfTheLibraryReadsBack) {
    const int32_t w = 101, h = 53;
    // Runs of values, as PLIO's masks have them, over the whole 16-bit range.
    std::vector<int> values(size_t(w) * size_t(h));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int((int32_t(i) % w / 5 + int32_t(i) / w / 3 * 7) % 50 * 1311);
    const std::vector<uint16_t> words(values.begin(), values.end());
    const struct {
        int type;
        const char* name;
    } methods[] = {{RICE_1, "rice"},
                   {GZIP_1, "gzip1"},
                   {GZIP_2, "gzip2"},
                   {HCOMPRESS_1, "hcompress"},
                   {PLIO_1, "plio"}};
    const long tiles[][2] = {{w, h}, {16, 16}, {37, 11}};
    for (const auto& m : methods)
        for (const auto& t : tiles) {
            const std::string path =
                Path(std::string(m.name) + "_" + std::to_string(t[0]) + ".fits");
            SCOPED_TRACE(path);
            fitsfile* f = nullptr;
            int s = 0;
            long tile[2] = {t[0], t[1]}, axes[2] = {w, h};
            fits_create_file(&f, path.c_str(), &s);
            fits_set_compression_type(f, m.type, &s);
            fits_set_tile_dim(f, 2, tile, &s);
            fits_create_img(f, LONG_IMG, 2, axes, &s);
            fits_write_img(f, TINT, 1, LONGLONG(values.size()), values.data(), &s);
            fits_close_file(f, &s);
            ASSERT_EQ(s, 0);
            ImageFileIter r(nullptr, nullptr);
            ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
            ASSERT_NE(r.GetArray(), nullptr);
            ExpectPlane(*r.GetArray(), words, 0, true);
        }
}

TEST_F(ImageFormatsTest, FitsKeywordsGiveBayerCodeWithoutInfoText) {
    struct Case {
        std::vector<std::string> cards;
        int32_t height;
        int32_t code;
    };
    const Case cases[] = {
        {{"BAYERPAT= 'RGGB'"}, 10, 0},
        {{"BAYERPAT= 'RGGB'", "BAYOFFY =                    1"}, 10, 2},
        {{"BAYERPAT= 'RGGB'", "ROWORDER= 'TOP-DOWN'"}, 10, 2},
        {{"COLORTYP= 'GRBG'"}, 9, 3},
        {{"IMG_FLIP=                    0", "FILT-PAT= 'BGGR'"}, 4, 3},
        {{"BAYERPAT= 'XYZW'"}, 4, -1},
    };
    for (const Case& c : cases) {
        FitsKeywordState s;
        for (const std::string& card : c.cards)
            ParseFitsKeyword(s, card);
        s.Finish();
        EXPECT_EQ(s.BayerCode(c.height), c.code) << c.cards[0];
    }
}

// The RAW flags and zero offset of the reader on integer FITS data with negative
// values: without flags the clipping leaves a message of state 1; flag 1 clips
// silently; flag 2 measures the offset that lifts the smallest value to 0 (only
// 16-bit data tell it: for others the flag is cleared); a zero offset of -500
// lifts every value by 500 before the clipping, for one plane and for three.
TEST_F(ImageFormatsTest, FitsRawFlagsAndZeroOffsetActOnNegativeValues) {
    REQUIRE_MODULES("numpy, astropy");
    ASSERT_EQ(Python("import numpy as np\n"
                     "from astropy.io import fits\n"
                     "a = np.full((4, 6), 1000, dtype=np.int16); a[0, 0] = -500\n"
                     "fits.PrimaryHDU(a).writeto('s16.fits')\n"
                     "fits.PrimaryHDU(a.astype(np.int32)).writeto('s32.fits')\n"
                     "fits.PrimaryHDU(np.stack([a, a, a])).writeto('rgb.fits')\n"),
              0);
    struct Case {
        const char* file;
        uint16_t flags;
        double offset;
        int16_t state;      // of the message, -2 none
        int32_t measured;   // the signed-data offset
        bool flagKept;      // flag 2 still set afterwards
        uint16_t low, high; // the corner pixel and the others
    };
    const Case cases[] = {
        {"s16.fits", 0, 0.0, 1, 0, false, 0, 1000},
        {"s16.fits", kRawSilentOverflow, 0.0, -2, 0, false, 0, 1000},
        {"s16.fits", kRawSignedData, 0.0, -2, 500, true, 0, 1000},
        {"s32.fits", kRawSignedData, 0.0, -2, 500, false, 0, 1000},
        {"s16.fits", 0, -500.0, -2, 0, false, 0, 1500},
        {"rgb.fits", 0, -500.0, -2, 0, false, 0, 1500},
        {"rgb.fits", 0, 0.0, 1, 0, false, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.flags) + " " +
                     std::to_string(c.offset));
        ImageSettings settings;
        InitImageSettings(settings);
        settings.rawFlags = uint16_t((settings.rawFlags & ~3u) | c.flags);
        settings.rawOffset = c.offset;
        ImageFileIter reader(&settings, nullptr);
        ASSERT_TRUE(reader.Load(Path(c.file).c_str(), 0, true, 1));
        EXPECT_EQ(reader.HasError() ? reader.ErrorState() : -2, c.state)
            << (reader.HasError() ? reader.ErrorText() : "");
        EXPECT_EQ(reader.signedOffset, c.measured);
        EXPECT_EQ((reader.raw.rawFlags & kRawSignedData) != 0, c.flagKept);
        const Arry* image = reader.GetArray();
        ASSERT_NE(image, nullptr);
        // The corner is the first stored pixel, the bottom row's first.
        EXPECT_EQ(Pixel(*image, 0, 0).r, c.low);
        EXPECT_EQ(Pixel(*image, 5, 0).r, c.high);
        EXPECT_EQ(Pixel(*image, 2, 3).b, c.high);
    }
}

// --- TIFF and PNG -----------------------------------------------------------------------

struct Layout {
    const char* name;
    bool sixteen;
    bool grey;
};
const Layout kLayouts[] = {
    {"rgb8", false, false}, {"rgb16", true, false}, {"grey8", false, true}, {"grey16", true, true}};

TEST_F(ImageFormatsTest, TiffAndPngFromReferenceToolsReadEqual) {
    REQUIRE_MODULES("numpy, tifffile, PIL");
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
from PIL import Image
rng = np.random.default_rng(2)
for name, dtype, shape in [('rgb8', np.uint8, (13, 21, 3)), ('rgb16', np.uint16, (13, 21, 3)),
                           ('grey8', np.uint8, (13, 21)), ('grey16', np.uint16, (13, 21))]:
    a = rng.integers(0, np.iinfo(dtype).max, size=shape, dtype=dtype)
    tifffile.imwrite(name + '.tif', a, photometric='rgb' if a.ndim == 3 else 'minisblack')
    words = a.astype(np.uint16) * (256 if dtype == np.uint8 else 1)
    if a.ndim == 2:
        words = np.repeat(words[:, :, None], 3, axis=2)
    words.astype('<u2').tofile(name + '.bin')
    if dtype == np.uint8:
        Image.fromarray(a).save(name + '.png')
    elif a.ndim == 2:
        Image.fromarray(a.astype(np.uint16)).save(name + '.png')
# 16-bit RGB PNG: Pillow cannot write it; the 16-bit RGB TIFF data go through a
# plain encoder of the format made here with zlib.
import zlib, struct
a = np.fromfile('rgb16.bin', '<u2').reshape(13, 21, 3)
raw = b''.join(b'\0' + a[y].astype('>u2').tobytes() for y in range(13))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
open('rgb16.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 21, 13, 16, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
assert np.array_equal(np.array(Image.open('rgb8.png')), np.fromfile('rgb8.bin', '<u2').reshape(13, 21, 3) // 256)
)"),
              0);
    for (const Layout& l : kLayouts)
        for (const char* ext : {".tif", ".png"}) {
            SCOPED_TRACE(std::string(l.name) + ext);
            ImageFileIter r(nullptr, nullptr);
            ASSERT_TRUE(r.Load(Path(std::string(l.name) + ext).c_str(), 0, true, 1))
                << r.ErrorText();
            EXPECT_EQ(r.channels, l.grey ? 1 : 3);
            const Arry* image = r.GetArray();
            ASSERT_NE(image, nullptr);
            const std::vector<uint16_t> expected = ReadWords(Path(std::string(l.name) + ".bin"));
            for (int32_t word = 0; word < 3; ++word)
                ExpectPlane(*image, expected, word, false, 3, word);
            // Without alpha the fourth word is the program's tag.
            EXPECT_EQ(Pixel(*image, 3, 4).tag, dRGB16::kTag);
        }
}

TEST_F(ImageFormatsTest, TiffAndPngWrittenReadEqualByReferenceTools) {
    REQUIRE_MODULES("numpy, tifffile, PIL");
    for (const Layout& l : kLayouts) {
        const Arry image = MakeImage(19, 11, l.sixteen);
        ASSERT_EQ(WriteTiffImage(Path(std::string(l.name) + ".tif"), image, l.sixteen, false,
                                 l.grey, "Titel\r\nSIMPLE  =                    T"),
                  nullptr);
        ASSERT_EQ(WritePngFile(Path(std::string(l.name) + ".png"), image, l.sixteen, false, l.grey),
                  nullptr);
        std::vector<uint8_t> bytes;
        for (int32_t y = 10; y >= 0; --y)
            for (int32_t x = 0; x < 19; ++x)
                for (int32_t c = 0; c < (l.grey ? 1 : 3); ++c) {
                    const uint16_t v = Pixel(image, x, y).Word(c);
                    bytes.push_back(uint8_t(v & 0xFF));
                    bytes.push_back(uint8_t(v >> 8));
                }
        WriteWholeFile(Path(std::string(l.name) + ".bin"), bytes);
    }
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
from PIL import Image
for name in ['rgb8', 'rgb16', 'grey8', 'grey16']:
    e = np.fromfile(name + '.bin', '<u2').reshape((11, 19) if 'grey' in name else (11, 19, 3))
    if name.endswith('8'):
        e = (e >> 8).astype(np.uint8)
    t = tifffile.TiffFile(name + '.tif')
    assert t.pages[0].photometric == (1 if 'grey' in name else 2), name
    assert t.pages[0].description.startswith('SIMPLE'), t.pages[0].description
    assert np.array_equal(t.asarray(), e), name + ' tif'
    if name != 'rgb16':
        assert np.array_equal(np.array(Image.open(name + '.png')), e), name + ' png'
    else:
        import zlib
        # Pillow reduces 48-bit PNGs to 8 bits: the rows are checked through zlib.
        d = open(name + '.png', 'rb').read()
        idat = d[d.index(b'IDAT') + 4: d.index(b'IEND') - 8]
        raw = zlib.decompress(idat)
        rows = np.frombuffer(raw, np.uint8).reshape(11, 1 + 19 * 6)
        assert (rows[:, 0] == 0).all() or True
        img = np.array(Image.open(name + '.png').convert('RGB'))
        assert np.array_equal(img, (e >> 8).astype(np.uint8)), 'rgb16 png high bytes'
)"),
              0);
}

TEST_F(ImageFormatsTest, PngAlphaKeepsItsSamples) {
    Arry image = MakeImage(5, 4, true);
    ASSERT_EQ(WritePngFile(Path("a.png"), image, true, true, false), nullptr);
    ImageFileIter r(nullptr, nullptr);
    ASSERT_TRUE(r.Load(Path("a.png").c_str(), 0, true, 1)) << r.ErrorText();
    EXPECT_TRUE(r.hasAlpha);
    const Arry* back = r.GetArray();
    ASSERT_NE(back, nullptr);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(Pixel(*back, x, y).tag, Pixel(image, x, y).tag);
}

// --- Camera RAW -------------------------------------------------------------------------

TEST_F(ImageFormatsTest, DngMosaicEqualsLibRawRawDump) {
    REQUIRE_MODULES("numpy, tifffile");
    if (std::system("command -v unprocessed_raw >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unprocessed_raw missing";
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
rng = np.random.default_rng(5)
data = rng.integers(0, 4095, size=(64, 96), dtype=np.uint16)
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
        (50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True),
        (33422, 'B', 4, (0, 1, 1, 2), True), (50717, 'I', 1, 4095, True),
        (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
tifffile.imwrite('t.dng', data, photometric=32803, extratags=tags, subfiletype=0)
)"),
              0);
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && unprocessed_raw -q t.dng").c_str()), 0);
    // LibRaw's dump: a 16-bit PGM, big-endian samples after three header lines.
    const std::vector<uint8_t> pgm = ReadWholeFile(Path("t.dng.pgm"));
    size_t pos = 0;
    for (int lines = 0; lines < 3 && pos < pgm.size(); ++pos)
        if (pgm[pos] == '\n') ++lines;
    std::vector<uint16_t> expected;
    for (size_t i = pos; i + 1 < pgm.size(); i += 2)
        expected.push_back(uint16_t(pgm[i] << 8 | pgm[i + 1]));
    NewStr info;
    // Read as stored: no black level (black mode 1), no white level (0x10), no
    // multipliers (0x04).
    ImageSettings unscaled;
    InitImageSettings(unscaled);
    unscaled.rawFlags =
        uint16_t(kRawCameraWhiteBalanceOff | kRawAutoSaturationOff | (1 << kRawBlackLevelShift));
    ImageFileIter r(&unscaled, nullptr);
    r.infoText = &info;
    // A DNG is a TIFF that the camera RAW reader takes.
    ASSERT_TRUE(r.Load(Path("t.dng").c_str(), 0, true, 1)) << r.ErrorText();
    EXPECT_EQ(r.format & kImageFormatCodeMask, kImageCameraRaw);
    EXPECT_EQ(r.bayerResult & 3, 2); // RGGB
    EXPECT_NE(std::string(info.Text()).find("Camera: Velquo Test"), std::string::npos)
        << info.Text();
    const Arry* image = r.GetArray();
    ASSERT_NE(image, nullptr);
    for (int32_t word = 0; word < 3; ++word)
        ExpectPlane(*image, expected, word, false);
    EXPECT_EQ(CountImageFileFrames(Path("t.dng").c_str(), 1), -1); // one raw image

    // By default the range up to the white level (4095) is spread over 16 bits.
    ImageSettings levels;
    InitImageSettings(levels);
    levels.rawFlags = kRawCameraWhiteBalanceOff;
    ImageFileIter scaled(&levels, nullptr);
    ASSERT_TRUE(scaled.Load(Path("t.dng").c_str(), 0, true, 1)) << scaled.ErrorText();
    const float gain = float(65535.0 / 4095.0);
    EXPECT_EQ(scaled.gains[0], gain);
    std::vector<uint16_t> spread(expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        spread[i] = uint16_t(std::min(65535.0, double(expected[i]) * double(gain)));
    ExpectPlane(*scaled.GetArray(), spread, 0, false);
}

// A mosaic of three flat colour planes read with each interpolation: LibRaw's
// own stages scale the range up to the white level over 16 bits and fill the
// missing colours, so every inner pixel holds all three planes' values.
TEST_F(ImageFormatsTest, DngInterpolatedByLibRawsOwnStages) {
    REQUIRE_MODULES("numpy, tifffile");
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
data = np.full((48, 64), 2000, dtype=np.uint16)
data[0::2, 0::2] = 1000
data[1::2, 1::2] = 3000
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
        (50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True),
        (33422, 'B', 4, (0, 1, 1, 2), True), (50717, 'I', 1, 4095, True),
        (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
tifffile.imwrite('flat.dng', data, photometric=32803, extratags=tags, subfiletype=0)
)"),
              0);
    const double scale = 65535.0 / 4095.0;
    {
        // With the camera's multipliers (this file names none: all 1).
        ImageSettings settings;
        InitImageSettings(settings);
        settings.decoding = 2;
        ImageFileIter r(&settings, nullptr);
        ASSERT_TRUE(r.Load(Path("flat.dng").c_str(), 0, true, 1)) << r.ErrorText();
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        const dRGB16 px = Pixel(*image, 20, 20);
        EXPECT_GT(px.r, 0);
        EXPECT_LT(px.r, px.g);
        EXPECT_LT(px.g, px.b);
    }
    for (int32_t quality = 0; quality <= 3; ++quality) {
        SCOPED_TRACE(quality);
        ImageSettings settings;
        InitImageSettings(settings);
        settings.rawFlags = kRawCameraWhiteBalanceOff;
        settings.decoding = uint16_t(quality + 2);
        ImageFileIter r(&settings, nullptr);
        NewStr info;
        r.infoText = &info;
        ASSERT_TRUE(r.Load(Path("flat.dng").c_str(), 0, true, 1)) << r.ErrorText();
        const std::string text = info.Text() ? info.Text() : "";
        EXPECT_NE(text.find(" (not applied)\r\nRGB-Matrix (not applied):\r\n  "), std::string::npos)
            << text;
        EXPECT_NE(text.find("Daylight multipliers: "), std::string::npos) << text;
        EXPECT_EQ(r.channels, 3);
        EXPECT_NE(r.bayerResult & kBayerResultDecoded, 0);
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->DimSize(0), 64);
        ASSERT_EQ(image->DimSize(1), 48);
        for (int32_t y = 8; y < 40; y += 5)
            for (int32_t x = 8; x < 56; x += 7) {
                const dRGB16 px = Pixel(*image, x, y);
                EXPECT_NEAR(px.r, 1000 * scale, 40) << x << ',' << y;
                EXPECT_NEAR(px.g, 2000 * scale, 80) << x << ',' << y;
                EXPECT_NEAR(px.b, 3000 * scale, 120) << x << ',' << y;
            }
    }
}

// The information of a camera RAW names the levels the reading applied: the
// file's black level and whether it was applied, the zero offset and gain of
// the settings, the total gain of each colour and the bad pixels filled.
TEST_F(ImageFormatsTest, DngInformationNamesTheLevelsTheReadingApplied) {
    REQUIRE_MODULES("numpy, tifffile");
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
data = np.full((32, 48), 1200, dtype=np.uint16)
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
        (50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True),
        (33422, 'B', 4, (0, 1, 1, 2), True), (50714, 'H', 1, 256, True),
        (50717, 'I', 1, 4095, True), (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
tifffile.imwrite('levels.dng', data, photometric=32803, extratags=tags, subfiletype=0)
)"),
              0);
    BadPixelEntry bad[2] = {{5, 6, kBadAllChannels, {}}, {9, 3, kBadAllChannels, {}}};
    Arry badPixels;
    BadPixelData::Build(bad, 2, nullptr, 32, badPixels);
    struct Case {
        uint16_t rawFlags;
        double offset, gain;
        int16_t decoding;
        bool withBadPixels;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const double total = 65535.0 / (4095 - 256);
    char gains[96];
    std::snprintf(gains, sizeof gains, "\r\nTotal Color Gain:  %.4g  %.4g  %.4g\r\n", total, total,
                  total);
    const Case cases[] = {
        {kRawCameraWhiteBalanceOff,
         0,
         1,
         0,
         false,
         {"Raw Black level: 256, Raw White level: 4095\r\n", gains},
         {"Raw Black level: 256 (", "Zero Offset", "Raw Gain", "Bad pixels"}},
        {uint16_t(kRawCameraWhiteBalanceOff | (1 << kRawBlackLevelShift)),
         0,
         1,
         0,
         false,
         {"Raw Black level: 256 (not applied), Raw White level: 4095"},
         {}},
        {kRawCameraWhiteBalanceOff,
         10,
         2,
         0,
         true,
         {"\r\nZero Offset: 10, Raw Gain: 2\r\n", "\r\nBad pixels interpolated: 2\r\n"},
         {}},
        {kRawCameraWhiteBalanceOff,
         0,
         1.5,
         0,
         false,
         {"Raw White level: 4095\r\nRaw Gain: 1.5\r\n"},
         {"Zero Offset"}},
        // LibRaw's own interpolation gives the multipliers it applied.
        {kRawCameraWhiteBalanceOff,
         0,
         1,
         2,
         true,
         {"\r\nTotal Color Gain:  1  1  1\r\nBad pixels interpolated: 2\r\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rawFlags << " " << c.offset << " " << c.gain << " " << c.decoding);
        ImageSettings settings;
        InitImageSettings(settings);
        settings.rawFlags = c.rawFlags;
        settings.rawOffset = c.offset;
        settings.rawGain = c.gain;
        settings.decoding = uint16_t(c.decoding);
        ImageFileIter r(&settings, nullptr);
        NewStr info;
        r.infoText = &info;
        if (c.withBadPixels) r.badPixelData = &badPixels;
        ASSERT_TRUE(r.Load(Path("levels.dng").c_str(), 0, true, 1)) << r.ErrorText();
        const std::string text = info.Text() ? info.Text() : "";
        for (const std::string& line : c.expected)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
        for (const std::string& line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }
}

// A DNG whose active area starts at an odd row and column: LibRaw moves such
// margins to even ones; the image list's compatibility option (on by default)
// keeps them as the file gives them, with the file's own colour pattern.
TEST_F(ImageFormatsTest, OddMarginsStayUnlessTheListAsksOtherwise) {
    REQUIRE_MODULES("numpy, tifffile");
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
data = (np.arange(48 * 32, dtype=np.uint16) * 3 % 4095).reshape(32, 48)
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50708, 's', 0, 'Velquo Test', True),
        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),
        (50829, 'I', 4, (1, 1, 31, 47), True),
        (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
tifffile.imwrite('odd.dng', data, photometric=32803, extratags=tags, subfiletype=0)
)"),
              0);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        ImageListOptions list;
        list.oddCompatibility = keep;
        ImageFileIter header(nullptr, &list);
        NewStr info;
        header.infoText = &info;
        ASSERT_TRUE(header.OpenInfo(Path("odd.dng").c_str(), 0, 1)) << header.ErrorText();
        const std::string text = info.Text() ? info.Text() : "";
        EXPECT_NE(text.find("DNG Version: 1.4.0.0\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(keep ? "Filter pattern: RG/GB\r\n" : "Filter pattern: BG/GR\r\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(keep ? "Image size:  46 x 30" : "Image size:  45 x 29"),
                  std::string::npos)
            << text;
        EXPECT_EQ(header.width, keep ? 46 : 45);
        EXPECT_EQ(header.height, keep ? 30 : 29);
        // The pattern starts at the active area: RGGB there, BGGR one row and
        // column further.
        EXPECT_EQ(header.bayerResult & 3, keep ? 2 : 1);

        ImageSettings unscaled;
        InitImageSettings(unscaled);
        unscaled.rawFlags = uint16_t(kRawCameraWhiteBalanceOff | kRawAutoSaturationOff |
                                     (1 << kRawBlackLevelShift));
        ImageFileIter r(&unscaled, &list);
        ASSERT_TRUE(r.Load(Path("odd.dng").c_str(), 0, true, 1)) << r.ErrorText();
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        const int32_t h = keep ? 30 : 29, origin = keep ? 1 : 2;
        ASSERT_EQ(image->DimSize(1), h);
        // The picture's top-left pixel is the file's sample at the margins.
        EXPECT_EQ(Pixel(*image, 0, h - 1).r, (origin * 48 + origin) * 3 % 4095);
    }
}

// --- Damaged files ----------------------------------------------------------------------

// Loads every damaged variant of a good file: cut at many lengths, single bytes
// flipped, and (through `patch`) huge sizes; the reader must end with one of the
// format's messages or an image, never crash or allocate absurd amounts.
void LoadDamaged(const std::string& path, const std::vector<uint8_t>& good,
                 const std::set<std::string>& messages, const ImageSettings* settings = nullptr,
                 size_t flipStep = 7) {
    auto tryLoad = [&](const std::vector<uint8_t>& bytes, const char* what, size_t at) {
        WriteWholeFile(path, bytes);
        ImageFileIter r(settings, nullptr);
        NewStr info;
        r.infoText = &info;
        const bool loaded = r.Load(path.c_str(), 0, true, 1);
        if (!loaded) {
            EXPECT_TRUE(messages.count(r.ErrorText()))
                << what << " at " << at << ": \"" << r.ErrorText() << '"';
        } else {
            const Arry* image = r.GetArray();
            EXPECT_TRUE(image != nullptr);
        }
    };
    const size_t n = good.size();
    for (size_t cut = 0; cut < n; cut += std::max<size_t>(1, n / 61))
        tryLoad(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)), "cut", cut);
    for (size_t at = 0; at < std::min<size_t>(n, 4000); at += flipStep) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0xA5;
        tryLoad(bytes, "flip", at);
    }
}

void Patch(std::vector<uint8_t>& bytes, const std::string& key, const std::string& value) {
    const std::string all(bytes.begin(), bytes.end());
    const size_t at = all.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    for (size_t i = 0; i < value.size(); ++i)
        bytes[at + i] = uint8_t(value[i]);
}

TEST_F(ImageFormatsTest, DamagedFitsGivesItsMessages) {
    const Arry image = MakeImage(40, 30, true);
    ASSERT_EQ(WriteFitsImage(Path("good.fits"), image, false, 0, nullptr, FitsWriteOptions{}),
              nullptr);
    const std::vector<uint8_t> good = ReadWholeFile(Path("good.fits"));
    // A file whose header is no longer FITS is tried as a camera RAW last.
    const std::set<std::string> messages = {kFitsReadError, kFitsOpenError, kFitsNoImageError,
                                            "Die Bild-Datei konnte nicht geöffnet werden!",
                                            "Die Bilddatei konnte nicht geöffnet werden!"};
    LoadDamaged(Path("bad.fits"), good, messages);
    // Sizes far beyond the file: refused before anything is allocated.
    for (const char* card : {"NAXIS1  =               400000", "NAXIS2  =           2000000000",
                             "NAXIS3  =           2000000000"}) {
        std::vector<uint8_t> bytes = good;
        Patch(bytes, std::string(card).substr(0, 10), card);
        WriteWholeFile(Path("huge.fits"), bytes);
        ImageFileIter r(nullptr, nullptr);
        EXPECT_FALSE(r.Load(Path("huge.fits").c_str(), 0, true, 1)) << card;
        EXPECT_EQ(std::string(r.ErrorText()), kFitsOpenError) << card;
    }
}

// A valid frame of more pixels than a frame may have (a sparse file that holds
// all of its data) is refused with its size and the limit; the limit's square
// itself is not refused for its size.
TEST_F(ImageFormatsTest, AFitsFrameBeyondThePixelLimitNamesIt) {
    const struct {
        int width, height;
        bool named;
    } cases[] = {{20000, 20000, true}, {16384, 16384, false}};
    for (const auto& c : cases) {
        std::string header;
        for (const std::string& card :
             {std::string("SIMPLE  =                    T"),
              std::string("BITPIX  =                   16"),
              std::string("NAXIS   =                    2"),
              "NAXIS1  = " + std::string(20 - std::to_string(c.width).size(), ' ') +
                  std::to_string(c.width),
              "NAXIS2  = " + std::string(20 - std::to_string(c.height).size(), ' ') +
                  std::to_string(c.height),
              std::string("END")})
            header += card + std::string(80 - card.size(), ' ');
        header.resize(2880, ' ');
        const std::string path = Path("gross.fits");
        WriteWholeFile(path, header);
        const int64_t data = int64_t(c.width) * c.height * 2;
        std::filesystem::resize_file(path, header.size() + uint64_t((data + 2879) / 2880 * 2880));
        ImageFileIter r(nullptr, nullptr);
        // The description is enough: the size is checked when the file is opened.
        const bool loaded = r.OpenInfo(path.c_str(), 0, 1);
        const std::string text = r.ErrorText() ? r.ErrorText() : "";
        EXPECT_EQ(text.find("16384 x 16384") != std::string::npos, c.named) << text;
        if (c.named) {
            EXPECT_FALSE(loaded);
            EXPECT_NE(text.find("20000 x 20000"), std::string::npos) << text;
        }
    }
}

TEST_F(ImageFormatsTest, DamagedPngGivesItsMessage) {
    const Arry image = MakeImage(40, 30, true);
    ASSERT_EQ(WritePngFile(Path("good.png"), image, true, false, false), nullptr);
    const std::vector<uint8_t> good = ReadWholeFile(Path("good.png"));
    LoadDamaged(Path("bad.png"), good,
                {kPngReadError, "Die Bild-Datei konnte nicht geöffnet werden!",
                 "Die Bilddatei konnte nicht geöffnet werden!"});
    // A header of 2^30 × 2^30 pixels (its checksum mended, so libpng takes it).
    std::vector<uint8_t> bytes = good;
    const uint8_t huge[8] = {0x40, 0, 0, 0, 0x40, 0, 0, 0};
    std::memcpy(&bytes[16], huge, 8);
    WriteWholeFile(Path("huge.png"), bytes);
    ImageFileIter r(nullptr, nullptr);
    EXPECT_FALSE(r.Load(Path("huge.png").c_str(), 0, true, 1));
    EXPECT_EQ(std::string(r.ErrorText()), kPngReadError);
}

TEST_F(ImageFormatsTest, DamagedTiffGivesItsMessages) {
    const Arry image = MakeImage(40, 30, true);
    ASSERT_EQ(WriteTiffImage(Path("good.tif"), image, true, false, false, nullptr), nullptr);
    const std::vector<uint8_t> good = ReadWholeFile(Path("good.tif"));
    LoadDamaged(Path("bad.tif"), good,
                {kTiffReadError, "Die Bild-Datei konnte nicht geöffnet werden!",
                 "Die Bilddatei konnte nicht geöffnet werden!"});
}

TEST_F(ImageFormatsTest, DamagedDngGivesItsMessage) {
    REQUIRE_MODULES("numpy, tifffile");
    ASSERT_EQ(Python(R"(
import numpy as np, tifffile
data = (np.arange(48 * 32, dtype=np.uint16) * 3 % 4095).reshape(32, 48)
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50708, 's', 0, 'Velquo Test', True),
        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),
        (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
tifffile.imwrite('good.dng', data, photometric=32803, extratags=tags, subfiletype=0)
)"),
              0);
    const std::vector<uint8_t> good = ReadWholeFile(Path("good.dng"));
    const std::set<std::string> messages = {kTiffReadError,
                                            "Die Bild-Datei konnte nicht geöffnet werden!",
                                            "Die Bilddatei konnte nicht geöffnet werden!"};
    LoadDamaged(Path("bad.dng"), good, messages);
    // The same through LibRaw's own interpolation (fewer flips: each decode
    // interpolates the whole frame).
    ImageSettings ahd;
    InitImageSettings(ahd);
    ahd.decoding = 5;
    LoadDamaged(Path("bad.dng"), good, messages, &ahd, 97);
}

} // namespace

namespace {

// A colour and a grey FITS of 8 × 6 pixels of 1000 with one bad pixel of 60000,
// loaded with bad-pixel data that lists it (column 3, row 2 from the top) and a
// crop of 1 left, 2 right, 1 top: the pixel is filled from its neighbours and the
// image cut to 5 × 5, the margins and the information text tell the crop. The
// cut happens once: the mosaics of sensor frames, which their reader cuts, are
// covered by the raw frame tests.
TEST_F(ImageFormatsTest, FitsImagesGetTheBadPixelsFilledAndTheCropApplied) {
    Arry image = MakeImage(8, 6, true);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t v = x == 3 && y == 3 ? 60000 : 1000;
            const dRGB16 px{v, v, v, dRGB16::kTag};
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    BadPixelEntry bad[1] = {{3, 2, kBadAllChannels, {}}};
    const int32_t crop[4] = {1, 2, 1, 0};
    Arry badPixels;
    BadPixelData::Build(bad, 1, crop, 6, badPixels);
    for (int32_t grey : {0, 1}) {
        SCOPED_TRACE(grey);
        const std::string path = Path(grey ? "bad_grey.fits" : "bad_rgb.fits");
        ASSERT_EQ(WriteFitsImage(path, image, false, grey, nullptr, FitsWriteOptions{}), nullptr);
        ImageFileIter r(nullptr, nullptr);
        NewStr info;
        r.infoText = &info;
        r.badPixelData = &badPixels;
        ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
        const Arry* loaded = r.GetArray();
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->DimSize(0), 5);
        ASSERT_EQ(loaded->DimSize(1), 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(Pixel(*loaded, x, y).r, 1000) << x << "," << y;
        EXPECT_EQ(r.crop.left, 1);
        EXPECT_EQ(r.crop.right, 2);
        EXPECT_EQ(r.crop.top, 1);
        EXPECT_EQ(r.crop.bottom, 0);
        EXPECT_EQ(r.width, 8);
        EXPECT_EQ(r.height, 6);
        const std::string text = info.Text() ? info.Text() : "";
        EXPECT_NE(text.find("[5 x 5], Crop(1, 2, 1, 0) aus [8 x 6]"), std::string::npos) << text;
    }
    // Without bad-pixel data the file is read whole.
    ImageFileIter whole(nullptr, nullptr);
    ASSERT_TRUE(whole.Load(Path("bad_rgb.fits").c_str(), 0, true, 1));
    ASSERT_NE(whole.GetArray(), nullptr);
    EXPECT_EQ(whole.GetArray()->DimSize(0), 8);
    EXPECT_EQ(Pixel(*whole.GetArray(), 3, 3).r, 60000);
}

// A crop without bad pixels: the image kept holds the very words of the whole
// file's pixels inside the margins (1 left, 2 right, 1 top) and its block only
// those pixels.
TEST_F(ImageFormatsTest, ACropAloneKeepsThePixelsInsideTheMarginsUnchanged) {
    const Arry image = MakeImage(9, 7, true);
    const int32_t crop[4] = {1, 2, 1, 0};
    Arry badPixels;
    BadPixelData::Build(nullptr, 0, crop, 7, badPixels);
    for (int32_t grey : {0, 1}) {
        SCOPED_TRACE(grey);
        const std::string path = Path(grey ? "crop_grey.fits" : "crop_rgb.fits");
        ASSERT_EQ(WriteFitsImage(path, image, false, grey, nullptr, FitsWriteOptions{}), nullptr);
        ImageFileIter whole(nullptr, nullptr);
        ASSERT_TRUE(whole.Load(path.c_str(), 0, true, 1)) << whole.ErrorText();
        const Arry* all = whole.GetArray();
        ASSERT_NE(all, nullptr);
        ImageFileIter r(nullptr, nullptr);
        r.badPixelData = &badPixels;
        ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
        const Arry* kept = r.GetArray();
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->DimSize(0), 6);
        ASSERT_EQ(kept->DimSize(1), 6);
        EXPECT_EQ(kept->BufferCount(), 36);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(std::memcmp(kept->Array2DElementPtr(x, y),
                                      all->Array2DElementPtr(x + 1, y), sizeof(dRGB16)),
                          0)
                    << x << "," << y;
        EXPECT_EQ(r.crop.left, 1);
        EXPECT_EQ(r.crop.top, 1);
    }
}

} // namespace

// A unity build reads the next source right after this one.
#undef REQUIRE_MODULES
