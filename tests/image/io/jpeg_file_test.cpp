// Tests of JPEG reading and writing against libjpeg-turbo's own command-line
// programs: our files read by djpeg, cjpeg's files read by us, the row order, the
// quality, truncated files, and failed writes that leave the old file alone.
#include "image/io/jpeg_file.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_iter.h"
#include "image/calib/pixels/pixel_formats.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>
#include "velquo_source_paths.h"

namespace {

namespace fs = std::filesystem;

class JpegFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("velquo_jpeg_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const char* name) const { return (folder / name).string(); }

    static bool HaveTool(const char* tool) {
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    fs::path folder;
};

Arry Image(int32_t w, int32_t h) {
    Arry a;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
    return a;
}

void PutJpegFile(Arry& a, int32_t x, int32_t y, const dRGB16& px) {
    std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
}

dRGB16 Get(const Arry& a, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

// A binary PPM (P6, maxval 255): width, height and the RGB bytes top row first.
struct Ppm {
    int32_t w = 0;
    int32_t h = 0;
    std::vector<uint8_t> rgb;
};

Ppm ParsePpm(const std::vector<uint8_t>& bytes) {
    Ppm p;
    int maxval = 0;
    int consumed = 0;
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &p.w, &p.h, &maxval, &consumed) != 3) return p;
    const size_t start = size_t(consumed) + 1;
    p.rgb.assign(bytes.begin() + long(start), bytes.end());
    return p;
}

// Colours of four bands, top band first in the picture.
const uint8_t kBands[4][3] = {{250, 10, 10}, {10, 240, 20}, {20, 20, 230}, {200, 200, 40}};

// An image of four horizontal bands of 8 rows; array row 0 is the bottom.
Arry BandImage(int32_t w) {
    const int32_t h = 32;
    Arry a = Image(w, h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* c = kBands[(h - 1 - y) / 8];
        for (int32_t x = 0; x < w; ++x)
            PutJpegFile(a, x, y, MakeRGB16(c[0] << 8, c[1] << 8, c[2] << 8));
    }
    return a;
}

TEST_F(JpegFileTest, OurFileReadByDjpegKeepsColoursAndRowOrder) {
    if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    Arry image = BandImage(24);
    dRGB16ImageIter it(&image);
    const std::string jpg = Path("bands.jpg");
    ASSERT_EQ(WriteJpegFile(jpg, it, 95), nullptr);
    const std::string ppm = Path("bands.ppm");
    ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + ppm + "' '" + jpg + "'").c_str()), 0);
    const Ppm p = ParsePpm(ReadWholeFile(ppm));
    ASSERT_EQ(p.w, 24);
    ASSERT_EQ(p.h, 32);
    ASSERT_EQ(p.rgb.size(), size_t(24 * 32 * 3));
    for (int32_t band = 0; band < 4; ++band) {
        // The middle of each band, away from the colour edges.
        const int32_t row = band * 8 + 4;
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(p.rgb[size_t(row * 24 + 12) * 3 + size_t(c)], kBands[band][c], 10)
                << "band " << band << " c " << c;
    }
}

TEST_F(JpegFileTest, ATwoRowImageIsWrittenWithTheArraysRowOneFirst) {
    Arry image = Image(16, 2);
    for (int32_t x = 0; x < 16; ++x) {
        PutJpegFile(image, x, 0, MakeRGB16(0, 0, 0));
        PutJpegFile(image, x, 1, MakeRGB16(65535, 65535, 65535));
    }
    dRGB16ImageIter it(&image);
    const std::string jpg = Path("two.jpg");
    ASSERT_EQ(WriteJpegFile(jpg, it, 100), nullptr);
    Arry back;
    ASSERT_EQ(LoadJpegImage(jpg, back, nullptr), nullptr);
    ASSERT_EQ(back.DimSize(0), 16);
    ASSERT_EQ(back.DimSize(1), 2);
    // Row 1 (white) is the first scanline and comes back as row 1.
    EXPECT_GT(Get(back, 8, 1).g, 0xE000);
    EXPECT_LT(Get(back, 8, 0).g, 0x2000);
    EXPECT_EQ(Get(back, 8, 0).tag, dRGB16::kTag);
}

TEST_F(JpegFileTest, CjpegFileReadByUsWithItsDescription) {
    if (!HaveTool("cjpeg")) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    const int32_t w = 20;
    const int32_t h = 32;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(ppm.begin(), ppm.end());
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t x = 0; x < w; ++x)
            bytes.insert(bytes.end(), kBands[row / 8], kBands[row / 8] + 3);
    }
    const std::string in = Path("in.ppm");
    WriteWholeFile(in, bytes);
    const std::string jpg = Path("from_cjpeg.jpg");
    ASSERT_EQ(
        std::system(("cjpeg -quality 95 -progressive -outfile '" + jpg + "' '" + in + "'").c_str()),
        0);
    Arry image;
    std::string info = "old text";
    ASSERT_EQ(LoadJpegImage(jpg, image, &info), nullptr);
    ASSERT_EQ(image.DimSize(0), w);
    ASSERT_EQ(image.DimSize(1), h);
    for (int32_t band = 0; band < 4; ++band) {
        // Picture row band * 8 + 4 is array row h - 1 - that.
        const dRGB16 px = Get(image, 10, h - 1 - (band * 8 + 4));
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(px.Word(c) >> 8, kBands[band][c], 10) << band;
    }
    EXPECT_EQ(info, "Resolution   : 20 x 32\r\nJpeg process : Progressive\r\n");

    // A grey file comes back with equal red, green and blue.
    const std::string grey = Path("grey.jpg");
    ASSERT_EQ(std::system(("cjpeg -grayscale -outfile '" + grey + "' '" + in + "'").c_str()), 0);
    ASSERT_EQ(LoadJpegImage(grey, image, &info), nullptr);
    const dRGB16 px = Get(image, 3, 3);
    EXPECT_EQ(px.r, px.g);
    EXPECT_EQ(px.g, px.b);
    EXPECT_NE(info.find("Color/bw   : Black and white\r\n"), std::string::npos) << info;
}

TEST_F(JpegFileTest, TheQualityReachesTheQuantisationTables) {
    Arry image = BandImage(16);
    struct Case {
        int32_t quality;
        uint8_t firstLuminanceStep; // the DC step of the scaled standard table
    };
    for (const Case c : {Case{50, 16}, Case{100, 1}, Case{25, 32}}) {
        dRGB16ImageIter it(&image);
        const std::string jpg = Path("q.jpg");
        ASSERT_EQ(WriteJpegFile(jpg, it, c.quality), nullptr);
        const std::vector<uint8_t> bytes = ReadWholeFile(jpg);
        // The first DQT segment: FF DB, length, Pq/Tq, then 64 steps in zigzag order.
        size_t at = 2;
        while (at + 5 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0xDB))
            ++at;
        ASSERT_LT(at + 5, bytes.size());
        EXPECT_EQ(bytes[at + 5], c.firstLuminanceStep) << c.quality;
    }
}

TEST_F(JpegFileTest, TruncatedAndForeignFilesReturnTheReadError) {
    Arry image = BandImage(16);
    dRGB16ImageIter it(&image);
    const std::string jpg = Path("t.jpg");
    ASSERT_EQ(WriteJpegFile(jpg, it, 90), nullptr);
    const std::vector<uint8_t> bytes = ReadWholeFile(jpg);
    Arry target = Image(3, 3);
    // Cut inside the headers: libjpeg's error comes back as our text.
    for (size_t cut : {size_t(0), size_t(2), size_t(20), size_t(150)}) {
        WriteWholeFile(Path("cut.jpg"),
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        EXPECT_STREQ(LoadJpegImage(Path("cut.jpg"), target, nullptr), kJpegReadError) << cut;
        EXPECT_EQ(target.DimSize(0), 3) << "the target stays as it was";
    }
    // Cut inside the scan data: libjpeg warns and fills; the load completes.
    WriteWholeFile(Path("cut.jpg"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 40));
    EXPECT_EQ(LoadJpegImage(Path("cut.jpg"), target, nullptr), nullptr);
    EXPECT_STREQ(LoadJpegImage(Path("missing.jpg"), target, nullptr), kJpegReadError);
}

TEST_F(JpegFileTest, DamagedFilesGiveTheReadErrorOrLoadWithTheirDescription) {
    const std::string damaged = VELQUO_TEST_DATA_DIR "/damaged/";
    Arry target = Image(3, 3);
    // A header of 36368 x 7159 pixels (2 GiB of image) in a file of 1475 bytes:
    // refused before anything is allocated.
    EXPECT_STREQ(LoadJpegImage(damaged + "jpeg_huge_dimensions_2gib.jpg", target, nullptr),
                 kJpegReadError);
    EXPECT_EQ(target.DimSize(0), 3) << "the target stays as it was";
    // The same size in a file of 5 kB (about 50,000 pixels a byte): refused
    // too, where the library would fill the missing data for minutes.
    EXPECT_STREQ(LoadJpegImage(damaged + "jpeg_huge_dimensions_few_bytes.jpg", target, nullptr),
                 kJpegReadError);
    EXPECT_EQ(target.DimSize(0), 3);
    // EXIF values out of the integer range are dropped; the image loads.
    for (const char* name : {"exif_focal35_cast.jpg", "exif_thumbnail_length_cast.jpg",
                             "exif_thumbnail_offset_cast.jpg"}) {
        Arry image;
        std::string info;
        const char* error = LoadJpegImage(damaged + name, image, &info);
        if (error) {
            EXPECT_STREQ(error, kJpegReadError) << name;
        } else {
            EXPECT_NE(info.find("Resolution   :"), std::string::npos) << name;
        }
    }
}

TEST_F(JpegFileTest, FailedWritesLeaveTheOldFile) {
    const std::string jpg = Path("keep.jpg");
    WriteWholeFile(jpg, "old");
    // An empty image makes libjpeg fail.
    Arry empty;
    dRGB16ImageIter none(&empty);
    EXPECT_STREQ(WriteJpegFile(jpg, none, 90), kJpegWriteError);
    EXPECT_EQ(ReadWholeFile(jpg), std::vector<uint8_t>({'o', 'l', 'd'}));
    // A folder that does not exist.
    Arry image = BandImage(8);
    dRGB16ImageIter it(&image);
    EXPECT_STREQ(WriteJpegFile(Path("no/such/folder.jpg"), it, 90), kImageFileWriteError);
    // Only the target is left in the folder: no temporary files.
    ASSERT_EQ(WriteJpegFile(jpg, it, 90), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(JpegFileTest, ReadExifInfoReplacesTheTextEvenWithoutExif) {
    Arry image = BandImage(12);
    dRGB16ImageIter it(&image);
    const std::string jpg = Path("plain.jpg");
    ASSERT_EQ(WriteJpegFile(jpg, it, 80), nullptr);
    JpegReader reader;
    ASSERT_TRUE(reader.Open(jpg));
    if (setjmp(reader.error.jump)) FAIL() << "libjpeg error";
    reader.Setup();
    jpeg_stdio_src(&reader.cinfo, reader.file);
    jpeg_read_header(&reader.cinfo, TRUE);
    jpeg_start_decompress(&reader.cinfo);
    for (int32_t line = 0; line < 4; ++line)
        reader.ReadScanline();
    // The description between scanlines leaves the decoder's stream where it was.
    std::string info = "old";
    EXPECT_TRUE(reader.ReadExifInfo(info));
    EXPECT_EQ(info, "Resolution   : 12 x 32\r\n");
    while (reader.cinfo.output_scanline < reader.cinfo.output_height)
        reader.ReadScanline();
    EXPECT_EQ(reader.cinfo.output_scanline, 32u);
    // The last picture row is the bottom band's colour.
    EXPECT_NEAR(reader.scanline[6 * 3 + 2], kBands[3][2], 10);
    jpeg_finish_decompress(&reader.cinfo);
}

} // namespace
