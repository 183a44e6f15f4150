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

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A primary FITS header of 80-character cards padded to 2880 bytes.
std::string Header(long width, long height) {
    std::vector<std::string> cards = {
        "SIMPLE  =                    T",
        "BITPIX  =                   16",
        "NAXIS   =                    2",
        "NAXIS1  = " + std::string(20 - std::to_string(width).size(), ' ') + std::to_string(width),
        "NAXIS2  = " + std::string(20 - std::to_string(height).size(), ' ') +
            std::to_string(height),
        "BZERO   =                32768",
        "END"};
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
// bands: each is refused at the open, before a row is decoded.
TEST(FitsBandReaderTest, DamagedCompressedFramesAreRefusedBeforeTheirTilesAreDecoded) {
    std::vector<std::string> names = {"fits_rice_tile_wider_than_data_segv.fits",
                                      "fits_compressed_tile_size_zero.fits",
                                      "fits_compressed_float_16384sq_1gib.fits"};
    for (const damaged::RefusedFile& c : damaged::DamagedFitsFrames())
        names.push_back(c.name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        FitsBandReader reader;
        EXPECT_FALSE(reader.Open(damaged::Path(name), 0));
        EXPECT_FALSE(reader.IsOpen());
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

} // namespace
