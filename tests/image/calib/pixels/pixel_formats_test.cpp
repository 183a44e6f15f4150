// Tests of the pixel layouts: reading elements in the five data formats, signed
// dRGB16 channels, grey values, Bayer phases and the sub-lattice index.
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One element as the program reads a run of them.
dRGB16 ReadOne(const void* element, ImageDataFormat format) {
    dRGB16 px{};
    // With a single element the step between elements is never used, so 0 will do.
    ReadImageElements(static_cast<const char*>(element), 0, 1, format, &px);
    return px;
}

// The pointer leads into the caller's variable and is valid only while that lives, which is why
// the parameter is a reference and not a copy.
char* AsBytes(double& v) {
    return reinterpret_cast<char*>(&v);
}

struct ElementCase {
    const char* name;
    ImageDataFormat format;
    double value;
    uint16_t r;
    uint16_t g;
    uint16_t b;
};

TEST(PixelFormatsTest, DoubleElementsInEachFormat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rgb8 truncates the double to an integer whose lowest byte is red: 66051 is 0x010203, so red
    // is 3 × 256 = 768, green 512 and blue 256. Grey88 multiplies by 256 and clamps: 1.5 gives
    // 384, 300 gives 65535, -2 gives 0. Bayer8 keeps the low byte of the truncated value for all
    // channels: 257 leaves 1, so 256. NaN gives 0 in the formats tried with it, and so does a
    // value too large for the integer in Rgb8.
    const ElementCase cases[] = {
        {"rgb8 bytes 3,2,1", ImageDataFormat::Rgb8, 66051.0, 768, 512, 256},
        {"rgb8 truncated", ImageDataFormat::Rgb8, 255.9, 0xFF00, 0, 0},
        {"rgb8 white", ImageDataFormat::Rgb8, 16777215.0, 0xFF00, 0xFF00, 0xFF00},
        {"rgb8 NaN", ImageDataFormat::Rgb8, nan, 0, 0, 0},
        {"rgb8 huge", ImageDataFormat::Rgb8, 1e300, 0, 0, 0},
        {"grey 255.999", ImageDataFormat::Grey88, 255.999, 65535, 65535, 65535},
        {"grey 300", ImageDataFormat::Grey88, 300.0, 65535, 65535, 65535},
        {"grey 1.5", ImageDataFormat::Grey88, 1.5, 384, 384, 384},
        {"grey negative", ImageDataFormat::Grey88, -2.0, 0, 0, 0},
        {"grey NaN", ImageDataFormat::Grey88, nan, 0, 0, 0},
        {"bayer8 sample", ImageDataFormat::Bayer8, 200.7, 51200, 51200, 51200},
        {"bayer8 low byte", ImageDataFormat::Bayer8, 257.0, 256, 256, 256},
    };
    for (const ElementCase& t : cases) {
        SCOPED_TRACE(t.name);
        double v = t.value;
        const dRGB16 px = ReadOne(AsBytes(v), t.format);
        EXPECT_EQ(px.r, t.r);
        EXPECT_EQ(px.g, t.g);
        EXPECT_EQ(px.b, t.b);
        // The tag is written even though these elements are plain numbers without one.
        EXPECT_EQ(px.tag, dRGB16::kTag);
    }
}

TEST(PixelFormatsTest, SixteenBitElements) {
    // The stored tag deliberately differs from the usual one, so the check below shows that
    // reading sets the tag instead of copying it.
    const dRGB16 stored{1000, 2000, 3000, 0x1234};
    dRGB16 px = ReadOne(&stored, ImageDataFormat::Rgb16);
    EXPECT_EQ(px.r, 1000);
    EXPECT_EQ(px.g, 2000);
    EXPECT_EQ(px.b, 3000);
    EXPECT_EQ(px.tag, dRGB16::kTag);
    // A 16-bit Bayer element carries its sample in the first word, which is repeated in all three
    // channels. The other two stored words are ignored.
    px = ReadOne(&stored, ImageDataFormat::Bayer16);
    EXPECT_EQ(px.r, 1000);
    EXPECT_EQ(px.g, 1000);
    EXPECT_EQ(px.b, 1000);
}

TEST(PixelFormatsTest, FormatOfTheWordAndItsName) {
    EXPECT_EQ(DataFormatOfWord(0x00), ImageDataFormat::Rgb8);
    EXPECT_EQ(DataFormatOfWord(0x01), ImageDataFormat::Rgb16);
    EXPECT_EQ(DataFormatOfWord(0x02), ImageDataFormat::Grey88);
    EXPECT_EQ(DataFormatOfWord(0x10), ImageDataFormat::Bayer8);
    EXPECT_EQ(DataFormatOfWord(0x31), ImageDataFormat::Bayer16);
    // Bits above the low byte do not take part in the choice: 0x1201 gives the same format as
    // 0x01.
    EXPECT_EQ(DataFormatOfWord(0x1201), ImageDataFormat::Rgb16);
    EXPECT_STREQ(DataFormatName(ImageDataFormat::Grey88), "Graustufen, 8.8 Bit");
    EXPECT_STREQ(DataFormatName(ImageDataFormat::Bayer16), "Bayer-Pattern, 16 Bit");
}

TEST(PixelFormatsTest, RunOfStridedElementsMatchesSingleReads) {
    // Every second double of a buffer, in each double format.
    std::vector<double> data(16);
    // The odd slots hold -1 as decoys. A run with the wrong step would pick them up and differ
    // from the single reads.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i % 2 ? -1.0 : 1000.25 * static_cast<double>(i) + 0.5;
    for (ImageDataFormat f :
         {ImageDataFormat::Rgb8, ImageDataFormat::Grey88, ImageDataFormat::Bayer8}) {
        std::vector<dRGB16> run(8);
        // The step is in bytes: 16 skips one double between elements, so 8 elements span the whole
        // buffer.
        ReadImageElements(reinterpret_cast<const char*>(data.data()), 16, 8, f, run.data());
        for (int i = 0; i < 8; ++i) {
            const dRGB16 one = ReadOne(&data[2 * i], f);
            // The byte comparison covers the tag as well as the three channels.
            EXPECT_EQ(std::memcmp(&one, &run[i], sizeof one), 0) << i;
        }
    }
}

TEST(PixelFormatsTest, SignedChannels) {
    // The negative bits of the tag word mark a channel's low 16 bits as negative.
    dRGB16 px = MakeRGB16(1, 0xFFFB, 3);
    // This tag marks green only: 0xFFFB is 65531, and 65531 - 65536 = -5. The tag 0xBFDD below
    // marks red but not green, so red 1 becomes 1 - 65536 = -65535 and green stays 65531.
    px.tag = 0xBFAD;
    EXPECT_EQ(px.Signed(1), -5);
    EXPECT_EQ(px.Signed(0), 1);
    px.r = 1;
    px.tag = 0xBFDD;
    EXPECT_EQ(px.Signed(0), -65535);
    EXPECT_EQ(px.Signed(1), 65531);
    // The tag word read as a double is a small negative number.
    const dRGB16 zero = MakeRGB16(0, 0, 0);
    double d;
    std::memcpy(&d, &zero, sizeof d);
    // The tag is the last word of the pixel, where a little-endian double keeps its sign and
    // exponent. Even a black pixel therefore reads as a non-zero number.
    EXPECT_NEAR(d, -0.0142, 0.0001);
}

TEST(PixelFormatsTest, GreyFromColour) {
    EXPECT_EQ(GreyFromColour(0, 0, 0), 0);
    EXPECT_EQ(GreyFromColour(255, 255, 255), 254); // 254.99... truncated
    // Each colour's share is about 29.9, 58.7 and 11.4 percent, and the result is truncated, never
    // rounded. White falls a little short of full scale for the same reason and because the
    // weights add up to slightly less than 1.
    EXPECT_EQ(GreyFromColour(100, 0, 0), 29);
    EXPECT_EQ(GreyFromColour(0, 100, 0), 58);
    EXPECT_EQ(GreyFromColour(0, 0, 100), 11);
    EXPECT_EQ(GreyFromColour(65535, 65535, 65535), 65533);
}

TEST(PixelFormatsTest, BayerPhases) {
    // Phase code 2 "RG/GB".
    const BayerPhase rggb = BayerPhase::FromCode(2);
    EXPECT_EQ(rggb.ColourAt(0, 0), kBayerRed);
    EXPECT_EQ(rggb.ColourAt(1, 0), kBayerGreen);
    EXPECT_EQ(rggb.ColourAt(0, 1), kBayerGreen);
    EXPECT_EQ(rggb.ColourAt(1, 1), kBayerBlue);
    // The pattern repeats every two pixels along both axes, so (2, 2) has the colour of (0, 0).
    EXPECT_EQ(rggb.ColourAt(2, 2), kBayerRed);
    EXPECT_STREQ(kBayerMatrixNames[2], "RG/GB");

    // Every code's top-left block spells its name: row 0, then row 1.
    const char letters[] = {'R', 'G', 'B'};
    // The colour constants serve as indices into the letters, so this also fixes their values as
    // red 0, green 1, blue 2.
    for (int32_t code = 0; code < 4; ++code) {
        const BayerPhase p = BayerPhase::FromCode(code);
        EXPECT_EQ(p.Code(), code);
        const char block[6] = {letters[p.ColourAt(0, 0)], letters[p.ColourAt(1, 0)], '/',
                               letters[p.ColourAt(0, 1)], letters[p.ColourAt(1, 1)], '\0'};
        EXPECT_STREQ(block, kBayerMatrixNames[code]);
        EXPECT_EQ(p.IsGreen(0, 0), p.ColourAt(0, 0) == kBayerGreen);
    }
    // Both a default phase and a code past the four patterns mean that there is no mosaic. The
    // default one reports code 255.
    EXPECT_FALSE(BayerPhase{}.IsMosaic());
    EXPECT_FALSE(BayerPhase::FromCode(4).IsMosaic());
    EXPECT_EQ(BayerPhase{}.Code(), 255);
}

TEST(PixelFormatsTest, SubLatticeIndex) {
    // A positive third argument divides the first two as integers, and the parities of the results
    // give the index, the second counting double: 5 / 2 = 2 is even and 2 / 2 = 1 is odd, so 0 + 2
    // = 2. Zero leaves them undivided: 5 and 3 are both odd, so 3. A negative one scales by 256
    // over its magnitude: 3 × 256 / 128 = 6 and 1 × 256 / 128 = 2, so 0.
    EXPECT_EQ(SubLatticeIndex(5, 2, 2), 2);
    EXPECT_EQ(SubLatticeIndex(5, 2, 1), 1);
    EXPECT_EQ(SubLatticeIndex(5, 3, 0), 3);
    EXPECT_EQ(SubLatticeIndex(12, 4, 4), 3);   // 3, 1
    EXPECT_EQ(SubLatticeIndex(8, 24, 8), 3);   // 1, 3
    EXPECT_EQ(SubLatticeIndex(7, 9, 3), 2);    // 2, 3
    EXPECT_EQ(SubLatticeIndex(3, 1, -128), 0); // 256/128: 6, 2
    EXPECT_EQ(SubLatticeIndex(3, 3, -512), 3); // 256/512: 1, 1
    // The lowest int32_t has no positive counterpart in 32 bits, so its magnitude needs a wider
    // type. Both scaled values are then 0.
    EXPECT_EQ(SubLatticeIndex(3, 3, std::numeric_limits<int32_t>::min()), 0);
}

TEST(PixelFormatsTest, DibRowStride) {
    // A row is 3 bytes per pixel rounded up to a multiple of 4: 3 becomes 4, 12 stays 12 and 15
    // becomes 16.
    EXPECT_EQ(Dib24RowStride(1), 4);
    EXPECT_EQ(Dib24RowStride(4), 12);
    EXPECT_EQ(Dib24RowStride(5), 16);
}

} // namespace
