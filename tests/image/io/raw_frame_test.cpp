// Sensor frames through the image reader with an image window's settings: a
// grey frame copied as it is, a mosaic binned as superpixels or grey blocks,
// scaled by the black level and gain, with the matching dark subtracted, and
// the decoding named in the information text.
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "core/strings/new_str.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/io/png_file.h"
#include "image/io/raw_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

dRGB16 PixelRawFrame(const Arry& a, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

class RawFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        path =
            (fs::temp_directory_path() / ("velquo_rawframe_" + std::to_string(::getpid()) + ".png"))
                .string();
        // A 4 × 4 mosaic "RG/GB" from the top: R 1000, G 2000 and 2200, B 3000
        // (the bottom-right cell 10 more each).
        Arry grey;
        DimSpec spec;
        spec.Set2(4, 4);
        grey.ConstructDims(kArryDouble, spec);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const int32_t top = 3 - y; // row counted from the top
                const int32_t c = (top & 1) * 2 + (x & 1);
                static const uint16_t kValue[4] = {1000, 2000, 2200, 3000};
                const uint16_t v = uint16_t(kValue[c] + (x >= 2 && top >= 2 ? 10 : 0));
                const dRGB16 px = MakeRGB16(v, v, v);
                std::memcpy(grey.Array2DElementPtr(x, y), &px, sizeof px);
            }
        ASSERT_EQ(WritePngFile(path, grey, true, false, true), nullptr);
        InitImageSettings(settings);
        // The window's matrix "RG/GB" from the top, given by the user: code 0
        // for the bottom row of a frame of even height.
        settings.format =
            uint16_t((settings.format & ~kFormatMatrixMask) | (0 << kFormatMatrixShift));
        settings.procFlags |= kProcMaskGiven;
    }
    void TearDown() override { fs::remove(path); }

    std::string path;
    ImageSettings settings;
};

TEST_F(RawFrameTest, WithoutAMatrixAGreyFrameIsCopiedAsItIs) {
    ImageFileIter reader(nullptr, nullptr);
    reader.raw.offset = 500; // no black or gain for a grey frame
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelRawFrame(*image, 0, 3).r, 1000);
    EXPECT_EQ(PixelRawFrame(*image, 0, 3).tag, 0xBF8D);
    EXPECT_EQ(reader.channels, 1);
}

// The file decides: a frame its reader reports without a mosaic stays grey
// under the window's matrix and decoding, unless the matrix is forced.
TEST_F(RawFrameTest, AGreyFrameStaysGreyUnlessTheMatrixIsForced) {
    settings.decoding = BinningToDecoding(2);
    struct Case {
        bool forced;
        int32_t width;
        int32_t channels;
    };
    for (const Case c : {Case{false, 4, 1}, Case{true, 2, 3}}) {
        SCOPED_TRACE(c.forced);
        if (!c.forced) settings.procFlags &= uint16_t(~kProcMaskGiven);
        settings.format |= kFormatBayer | 1;
        ImageFileIter reader(&settings, nullptr);
        ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
        const Arry* image = reader.GetArray();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->DimSize(0), c.width);
        EXPECT_EQ(reader.channels, c.channels);
        EXPECT_EQ(reader.bayerResult < 0, !c.forced);
        if (!c.forced) {
            EXPECT_EQ(PixelRawFrame(*image, 0, 3).r, 1000);
        }
        settings.procFlags |= kProcMaskGiven;
    }
}

TEST_F(RawFrameTest, SuperpixelsTakeEachColourAndTheMeanGreen) {
    settings.decoding = BinningToDecoding(2);
    NewStr info;
    ImageFileIter reader(&settings, nullptr);
    reader.infoText = &info;
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->DimSize(0), 2);
    ASSERT_EQ(image->DimSize(1), 2);
    // The top-left cell is the array's row 1.
    EXPECT_EQ(PixelRawFrame(*image, 0, 1).r, 1000);
    EXPECT_EQ(PixelRawFrame(*image, 0, 1).g, 2100);
    EXPECT_EQ(PixelRawFrame(*image, 0, 1).b, 3000);
    EXPECT_EQ(PixelRawFrame(*image, 1, 0).r, 1010) << "the bottom-right cell";
    EXPECT_EQ(reader.channels, 3);
    EXPECT_EQ(reader.bayerResult, 2 | kBayerResultDecoded);
    EXPECT_NE(std::string(info.Text())
                  .find("Raw colors: 3, Matrix RG/GB  -  Decoding: x2 "
                        "Superpixel\r\n"),
              std::string::npos)
        << info.Text();
}

TEST_F(RawFrameTest, BlackLevelAndGainScaleTheMosaic) {
    settings.rawOffset = 100;
    settings.rawGain = 2.0;
    ImageFileIter reader(&settings, nullptr);
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelRawFrame(*image, 0, 3).r, (1000 - 100) * 2);
    EXPECT_EQ(PixelRawFrame(*image, 1, 3).g, (2000 - 100) * 2);
    // A white level of 0 leaves the gains at the settings' gain.
    EXPECT_EQ(reader.gains[0], 2.0f);
    EXPECT_EQ(reader.blackOffsets[2], 100.0f);

    // Monochrome binning by 2: the block's mean.
    ImageSettings mono;
    CopyImageSettings(mono, settings);
    mono.rawOffset = 0;
    mono.rawGain = 1.0;
    mono.rawFlags |= kRawMonochrome;
    mono.decoding = BinningToDecoding(2);
    ImageFileIter grey(&mono, nullptr);
    ASSERT_TRUE(grey.Load(path.c_str(), 0, true, 1));
    const Arry* binned = grey.GetArray();
    ASSERT_NE(binned, nullptr);
    EXPECT_EQ(PixelRawFrame(*binned, 0, 1).r, (1000 + 2000 + 2200 + 3000) / 4);
    EXPECT_EQ(grey.channels, 1);
}

TEST_F(RawFrameTest, AMatchingDarkIsSubtractedWithTheZeroOffset) {
    DarkFrameSet darks;
    MakePixelArray(darks.masterDark, 4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            *PixelAt(darks.masterDark, x, y) = MakeRGB16(uint16_t(10 * x + y), 0, 0);
    settings.rawFlags |= kRawDarkIsRaw;
    settings.biasLevel = 50;
    settings.rawOffset = 5;
    ImageFileIter reader(&settings, nullptr);
    reader.darkSource = &darks;
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
    EXPECT_TRUE(reader.format & kImageDarkSubtracted);
    EXPECT_EQ(reader.blackOffsets[0], 0.0f) << "the dark took the black level with it";
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelRawFrame(*image, 3, 0).b, 3010 - 30 - 5);
    EXPECT_EQ(PixelRawFrame(*image, 0, 3).r, 1000 - 3 - 5);

    // A dark of another size is not used: the black level applies.
    DarkFrameSet small;
    MakePixelArray(small.masterDark, 2, 2);
    ImageFileIter other(&settings, nullptr);
    other.darkSource = &small;
    ASSERT_TRUE(other.Load(path.c_str(), 0, true, 1));
    EXPECT_FALSE(other.format & kImageDarkSubtracted);
    EXPECT_EQ(other.blackOffsets[0], 55.0f);
}

// The crop of the bad-pixel data cuts the mosaic before it is scaled or binned;
// the matrix follows the new corner.
TEST_F(RawFrameTest, TheBadPixelCropCutsTheMosaicAndMovesItsMatrix) {
    Arry crop;
    const int32_t margins[4] = {1, 0, 1, 0}; // left, right, top, bottom
    ASSERT_TRUE(BadPixelData::SetCrop(margins, crop));
    {
        ImageFileIter reader(&settings, nullptr);
        NewStr info;
        reader.infoText = &info;
        reader.badPixelData = &crop;
        ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
        EXPECT_NE(std::string(info.Text()).find("Crop (Lft, Rgt, Top, Btm): 1, 0, 1, 0\r\n"),
                  std::string::npos)
            << info.Text();
        const Arry* image = reader.GetArray();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->DimSize(0), 3);
        ASSERT_EQ(image->DimSize(1), 3);
        EXPECT_EQ(PixelRawFrame(*image, 0, 2).r, 3000) << "the blue of the second row and column";
        EXPECT_EQ(PixelRawFrame(*image, 2, 0).r, 3010) << "the bottom-right blue";
        EXPECT_EQ(reader.bayerResult, 1) << "BG/GR";
        EXPECT_EQ(reader.crop.left, 1);
        EXPECT_EQ(reader.crop.top, 1);
    }
    // Superpixels of the cut mosaic: one whole cell is left, binned from the
    // picture's bottom (its greens 2000 and 2210).
    settings.decoding = BinningToDecoding(2);
    ImageFileIter reader(&settings, nullptr);
    reader.badPixelData = &crop;
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->DimSize(0), 1);
    ASSERT_EQ(image->DimSize(1), 1);
    EXPECT_EQ(PixelRawFrame(*image, 0, 0).r, 1010);
    EXPECT_EQ(PixelRawFrame(*image, 0, 0).g, 2105);
    EXPECT_EQ(PixelRawFrame(*image, 0, 0).b, 3000);
}

// A frame large enough to be split over several threads lands pixel for pixel
// where one thread puts it, either row order, also with a size that is no
// multiple of the tiles.
TEST(SamplesToPixelsTest, BandsOnSeveralThreadsGiveTheSamePixels) {
    const int32_t w = 1000, h = 333;
    std::vector<uint16_t> samples(size_t(w) * h);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i * 2654435761u >> 13);
    SetParallelThreadsForTesting(4);
    for (const bool topFirst : {false, true}) {
        Arry image;
        MakePixelArray(image, w, h);
        SamplesToPixels(image, samples.data(), w, h, topFirst);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint16_t v = samples[size_t(topFirst ? h - 1 - y : y) * w + size_t(x)];
                const dRGB16 px = PixelRawFrame(image, x, y);
                ASSERT_TRUE(px.r == v && px.g == v && px.b == v && px.tag == dRGB16::kTag)
                    << x << "," << y << " " << topFirst;
            }
    }
    SetParallelThreadsForTesting(0);
}

// A band of rows of a larger array (as a FITS frame is read, band by band) gets
// its samples and nothing outside it changes, for sizes around the 8 × 8 blocks
// and the 64 × 64 tiles of the conversion, and for a single row or column.
TEST(SamplesToPixelsTest, BandOfALargerArrayGetsExactlyItsRows) {
    struct Case {
        int32_t w, h, bandStart, bandRows;
    };
    const Case cases[] = {{7, 5, 1, 3},      {8, 8, 0, 8},   {9, 17, 3, 9}, {70, 140, 5, 67},
                          {65, 130, 64, 66}, {1, 20, 4, 11}, {30, 1, 0, 1}, {129, 9, 1, 8}};
    const dRGB16 untouched = MakeRGB16(1, 2, 3);
    for (const Case& c : cases) {
        for (const bool topFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " band " +
                         std::to_string(c.bandStart) + "+" + std::to_string(c.bandRows) +
                         (topFirst ? " top first" : ""));
            std::vector<uint16_t> samples(size_t(c.w) * size_t(c.bandRows));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = uint16_t(i * 40503u + 7);
            Arry image;
            MakePixelArray(image, c.w, c.h);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    std::memcpy(image.Array2DElementPtr(x, y), &untouched, sizeof untouched);
            Arry band;
            band.AssignFrom(image, kArryShare);
            band.SubRangeN(uint32_t(c.bandStart), uint32_t(c.bandRows), 1, 1);
            SamplesToPixels(band, samples.data(), c.w, c.bandRows, topFirst);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) {
                    const dRGB16 px = PixelRawFrame(image, x, y);
                    const int32_t row = y - c.bandStart;
                    if (row < 0 || row >= c.bandRows) {
                        ASSERT_TRUE(px.r == 1 && px.g == 2 && px.b == 3) << x << "," << y;
                        continue;
                    }
                    const uint16_t v =
                        samples[size_t(topFirst ? c.bandRows - 1 - row : row) * c.w + size_t(x)];
                    ASSERT_TRUE(px.r == v && px.g == v && px.b == v && px.tag == dRGB16::kTag)
                        << x << "," << y;
                }
        }
    }
}

// The reader's bilinear decoding of a mosaic without black or gain gives the
// pixels that decoding the grey frame afterwards gives, for odd and even heights
// and every matrix of the bottom row.
TEST_F(RawFrameTest, BilinearDecodingEqualsDecodingTheGreyFrame) {
    for (const int32_t h : {23, 24}) {
        const int32_t w = 37;
        Arry grey;
        DimSpec spec;
        spec.Set2(w, h);
        grey.ConstructDims(kArryDouble, spec);
        std::mt19937 noise{uint32_t(h)};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint16_t v = uint16_t(noise() & 0xFFFF);
                const dRGB16 px = MakeRGB16(v, v, v);
                std::memcpy(grey.Array2DElementPtr(x, y), &px, sizeof px);
            }
        ASSERT_EQ(WritePngFile(path, grey, true, false, true), nullptr);
        for (int32_t code = 0; code < 4; ++code) {
            SCOPED_TRACE(std::to_string(h) + " " + std::to_string(code));
            settings.format =
                uint16_t((settings.format & ~kFormatMatrixMask) | (code << kFormatMatrixShift));
            settings.decoding = kDecodeBilinear;
            ImageFileIter reader(&settings, nullptr);
            ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
            EXPECT_NE(reader.bayerResult & kBayerResultDecoded, 0);
            const Arry* image = reader.GetArray();
            ASSERT_NE(image, nullptr);
            ImageFileIter plain(nullptr, nullptr);
            ASSERT_TRUE(plain.Load(path.c_str(), 0, true, 1));
            ASSERT_NE(plain.GetArray(), nullptr);
            Arry expected;
            expected.Copy(*plain.GetArray(), 0);
            DemosaicBilinear(BayerPhase::FromCode(code), expected);
            int32_t wrong = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (std::memcmp(image->Array2DElementPtr(x, y),
                                    expected.Array2DElementPtr(x, y), sizeof(dRGB16)) != 0)
                        ++wrong;
            EXPECT_EQ(wrong, 0);
        }
    }
}

} // namespace
