// The band reader of grey FITS frames: rows read straight from the file, and a
// header whose sizes the file cannot hold refused before anything is allocated.
#include "image/stack/fits_band_reader.h"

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

} // namespace
