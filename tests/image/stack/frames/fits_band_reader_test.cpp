// The band reader of grey FITS frames: rows read straight from the file, and a
// header whose sizes the file cannot hold, or a compressed frame whose tiles
// would make cfitsio decode past its buffers or without end, refused before
// anything is allocated or decoded.
#include "image/stack/frames/fits_band_reader.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "support/damaged_files.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A card with a value right-aligned in columns 11 to 30.
std::string Card(const char* key, const std::string& value) {
    std::string c = key;
    c.resize(8, ' ');
    return c + "= " + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
}

// A primary FITS header of 80-character cards padded to 2880 bytes (no BSCALE
// card when `scale` is empty).
std::string Header(long width, long height, int bitpix = 16, const std::string& zero = "32768",
                   const std::string& scale = "") {
    std::vector<std::string> cards = {Card("SIMPLE", "T"),
                                      Card("BITPIX", std::to_string(bitpix)),
                                      Card("NAXIS", "2"),
                                      Card("NAXIS1", std::to_string(width)),
                                      Card("NAXIS2", std::to_string(height)),
                                      Card("BZERO", zero)};
    if (!scale.empty()) cards.push_back(Card("BSCALE", scale));
    cards.push_back("END");
    std::string h;
    for (std::string c : cards) {
        c.resize(80, ' ');
        h += c;
    }
    h.resize(2880, ' ');
    return h;
}

// The file is written into a folder of this test's own.
std::string Write(const char* name, const std::string& bytes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velquo_band_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void RemoveWritten(const std::string& path) {
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(FitsBandReaderTest, ReadsRowsOfASmallFrame) {
    // 3 × 2 frame, value = 1000 + 10 y + x, stored big-endian with BZERO 32768.
    std::string data;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint16_t stored = uint16_t((1000 + 10 * y + x) - 32768);
            data += char(stored >> 8);
            data += char(stored & 0xff);
        }
    data.resize(2880, '\0');
    const std::string path = Write("velquo_band_small.fits", Header(3, 2) + data);
    FitsBandReader reader;
    ASSERT_TRUE(reader.Open(path, 0));
    EXPECT_EQ(reader.Width(), 3);
    EXPECT_EQ(reader.Height(), 2);
    uint16_t rows[6] = {};
    ASSERT_TRUE(reader.ReadRows(0, 2, rows));
    EXPECT_EQ(rows[0], 1000);
    EXPECT_EQ(rows[5], 1012);
    EXPECT_FALSE(reader.ReadRows(1, 2, rows));
    reader.Close();
    RemoveWritten(path);
}

TEST(FitsBandReaderTest, SizesTheFileCannotHoldAreRefused) {
    for (long side : {100000L, 3000000000L}) {
        const std::string path = Write("velquo_band_huge.fits", Header(side, side));
        FitsBandReader reader;
        EXPECT_FALSE(reader.Open(path, 0)) << side;
        RemoveWritten(path);
    }
}

// Damaged compressed frames of 16-bit grey pixels, the frames a stack reads in
// bands: each is refused before a damaged tile is decoded, at the open or (its
// tiles checked as their rows are read) at the read of its rows, then at every
// read.
TEST(FitsBandReaderTest, DamagedCompressedFramesAreRefusedBeforeTheirTilesAreDecoded) {
    std::vector<std::string> names = {"fits_rice_tile_wider_than_data_segv.fits",
                                      "fits_compressed_tile_size_zero.fits",
                                      "fits_compressed_float_16384sq_1gib.fits"};
    for (const damaged::RefusedFile& c : damaged::DamagedFitsFrames())
        names.push_back(c.name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        FitsBandReader reader;
        if (!reader.Open(damaged::Path(name), 0)) {
            EXPECT_FALSE(reader.IsOpen());
            continue;
        }
        ASSERT_LE(int64_t{reader.Width()} * reader.Height(), int64_t{1} << 26);
        std::vector<uint16_t> rows(size_t(reader.Width()) * size_t(reader.Height()));
        EXPECT_FALSE(reader.ReadRows(0, reader.Height(), rows.data()));
        EXPECT_FALSE(reader.ReadRows(0, reader.Height(), rows.data()));
    }
}

// Sound compressed grey frames of every lossless method still read in bands,
// row for row the samples written.
TEST(FitsBandReaderTest, CompressedFramesOfEveryMethodReadTheirRows) {
    constexpr int32_t kW = 37, kH = 21;
    Arry image;
    MakePixelArray(image, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint16_t v = uint16_t(17 * x + 1013 * y + (x * y) % 7);
            *PixelAt(image, x, y) = MakeRGB16(v, v, v);
        }
    for (const int32_t method : {1, 2, 3, 4}) {
        SCOPED_TRACE(method);
        const std::string path = Write("velquo_band_packed.fits", "");
        FitsWriteOptions options;
        options.compression = method;
        ASSERT_EQ(WriteFitsImage(path, image, false, 0x0001, nullptr, options), nullptr);
        FitsBandReader reader;
        ASSERT_TRUE(reader.Open(path, 0));
        EXPECT_FALSE(reader.ReadsBytes());
        ASSERT_EQ(reader.Width(), kW);
        ASSERT_EQ(reader.Height(), kH);
        std::vector<uint16_t> rows(size_t(kW) * 5);
        ASSERT_TRUE(reader.ReadRows(9, 5, rows.data()));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(rows[size_t(y * kW + x)], PixelAt(image, x, 9 + y)->r) << x << ", " << y;
        reader.Close();
        RemoveWritten(path);
    }
}

// The samples cfitsio gives for rows of a file (the image reader's road).
// Rows as the image window takes them: cfitsio's values (in doubles, which
// nothing cuts) rounded to the nearest whole number and cut to 0 … 65535.
std::vector<uint16_t> CfitsioRows(const std::string& path, int32_t y0, int32_t rows, int32_t w) {
    std::vector<double> values(size_t(rows) * size_t(w));
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    double nul = 0;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_read_img(f, TDOUBLE, LONGLONG(y0) * w + 1, LONGLONG(values.size()), &nul, values.data(),
                  &anynul, &status);
    fits_close_file(f, &status);
    std::vector<uint16_t> out;
    for (const double v : values)
        out.push_back(uint16_t(std::lround(std::clamp(v, 0.0, 65535.0))));
    return out;
}

// A plain frame's rows are its bytes turned into samples in one pass: for every
// sample size and scaling (the common offset of unsigned 16-bit samples, none,
// and scalings that round, clip below 0 and clip above 65535) they are
// cfitsio's values rounded and cut, including the integers at the ends of the
// range.
TEST(FitsBandReaderTest, BytesTurnIntoTheRoundedValuesCfitsioGives) {
    struct Case {
        int bitpix;
        const char* zero;
        const char* scale;
    };
    const Case cases[] = {{16, "32768", ""},       {16, "0", ""},        {16, "0", "1.0"},
                          {16, "100", "2"},        {16, "-10.3", "0.5"}, {16, "32768", "1.7"},
                          {16, "40000.7", "-1.3"}, {8, "0", ""},         {8, "-5", "300"},
                          {8, "0.49", "0.999"}};
    constexpr int32_t kW = 517, kH = 300; // more samples than one chunk of the reader
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitpix << " zero " << c.zero << " scale " << c.scale);
        std::string data;
        for (int32_t i = 0; i < kW * kH; ++i) {
            // Every stored integer in turn, the ends of the range among them.
            const uint32_t stored = uint32_t(i * 7919u) % (c.bitpix == 16 ? 65536u : 256u);
            if (c.bitpix == 16) data += char(stored >> 8);
            data += char(stored & 0xff);
        }
        data.resize((data.size() + 2879) / 2880 * 2880, '\0');
        const std::string path =
            Write("velquo_band_forms.fits", Header(kW, kH, c.bitpix, c.zero, c.scale) + data);
        FitsBandReader reader;
        ASSERT_TRUE(reader.Open(path, 0));
        EXPECT_TRUE(reader.ReadsBytes());
        std::vector<uint16_t> rows(size_t(kW) * 200);
        ASSERT_TRUE(reader.ReadRows(77, 200, rows.data()));
        EXPECT_EQ(rows, CfitsioRows(path, 77, 200, kW));
        reader.Close();
        RemoveWritten(path);
    }
}

// A file cut short after it was opened: the rows it still holds read, those
// beyond its end are a read failure, never samples.
TEST(FitsBandReaderTest, RowsBeyondTheEndOfAShortenedFileAreAReadFailure) {
    constexpr int32_t kW = 64, kH = 40;
    const std::string data(size_t(kW) * kH * 2 + 2880 - (size_t(kW) * kH * 2) % 2880, '\x10');
    const std::string path = Write("velquo_band_short.fits", Header(kW, kH) + data);
    FitsBandReader reader;
    ASSERT_TRUE(reader.Open(path, 0));
    std::filesystem::resize_file(path, 2880 + size_t(kW) * 20 * 2);
    std::vector<uint16_t> rows(size_t(kW) * kH);
    EXPECT_TRUE(reader.ReadRows(0, 20, rows.data()));
    EXPECT_EQ(rows[0], 0x1010 ^ 0x8000);
    EXPECT_FALSE(reader.ReadRows(10, 11, rows.data()));
    EXPECT_FALSE(reader.ReadRows(30, 10, rows.data()));
    reader.Close();
    RemoveWritten(path);
}

// A gzipped frame is unpacked by cfitsio: its bytes on disk are not its
// samples, so its rows are read through the library, the samples written.
TEST(FitsBandReaderTest, GzippedFramesAreReadThroughTheLibrary) {
    constexpr long kW = 300, kH = 200;
    std::vector<uint16_t> written(size_t(kW) * kH);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = uint16_t(i * 31 % 65536);
    const std::string path = Write("velquo_band_packed.fits.gz", "");
    std::filesystem::remove(path);
    fitsfile* f = nullptr;
    int status = 0;
    long axes[2] = {kW, kH};
    fits_create_file(&f, path.c_str(), &status);
    fits_create_img(f, USHORT_IMG, 2, axes, &status);
    fits_write_img(f, TUSHORT, 1, LONGLONG(written.size()), written.data(), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    FitsBandReader reader;
    ASSERT_TRUE(reader.Open(path, 0));
    EXPECT_FALSE(reader.ReadsBytes());
    std::vector<uint16_t> rows(size_t(kW) * kH);
    ASSERT_TRUE(reader.ReadRows(0, int32_t(kH), rows.data()));
    EXPECT_EQ(rows, written);
    reader.Close();
    RemoveWritten(path);
}

} // namespace
