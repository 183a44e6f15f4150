// Tests of the image read iterators over a 24-bit DIB and over a dRGB16 array.
#include "image/calib/pixels/image_iter.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ImageIterTest, Dib24Components) {
    // Bytes (10, 20, 30) are blue 10, green 20, red 30.
    std::vector<char> bits(8, 0);
    // One pixel takes 3 bytes and each row is padded to 4, so two rows fill the 8 bytes.
    bits[0] = 10;
    bits[1] = 20;
    bits[2] = 30;
    Dib24ImageIter it(bits.data(), 1, 2);
    const ImageIter& base = it;
    // Channels count red, green, blue while the bytes lie blue first, so channel c is byte 2 - c
    // of the pixel.
    EXPECT_EQ(base.Channel8(it.ptr, 0), 30u);
    EXPECT_EQ(base.Channel8(it.ptr, 1), 20u);
    EXPECT_EQ(base.Channel8(it.ptr, 2), 10u);
    // An 8-bit component becomes the top byte of the wider forms: 30 × 256 = 7680 for 16 bits and
    // 30 << 24 for 32 bits. A channel number past blue reads as 0.
    EXPECT_EQ(base.Channel16(it.ptr, 0), 7680u);
    EXPECT_EQ(base.Channel32(it.ptr, 0), 30u << 24);
    EXPECT_EQ(base.Channel8(it.ptr, 3), 0u);
    // The padded stride: the second row starts 4 bytes on.
    EXPECT_EQ(it.axis[1].step, 4);
    // The bitmap is one pixel wide, so the first step already wraps to the second row and must
    // skip the padding byte. The second step finds no more rows.
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.ptr, bits.data() + 4);
    EXPECT_FALSE(it.Next());
}

TEST(ImageIterTest, Dib24BytesAbove127AreUnsigned) {
    // Where char is signed, 0x81 would widen to 0xFFFFFF81. The expected values hold only if each
    // byte is made unsigned before it is widened or shifted.
    const char pixel[3] = {char(0xFF), char(0x80), char(0x81)};
    // The channel reads work on the pixel pointer they are given, so an iterator bound to no
    // bitmap is enough here.
    Dib24ImageIter it;
    EXPECT_EQ(it.Channel8(pixel, 0), 0x81u);
    EXPECT_EQ(it.Channel16(pixel, 2), 0xFF00u);
    EXPECT_EQ(it.Channel32(pixel, 1), 0x80000000u);
}

TEST(ImageIterTest, RGB16ArrayComponentsAndRows) {
    Arry image;
    DimSpec spec;
    spec.Set2(3, 2);
    image.ConstructDims(kArryDouble, spec);
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 2; ++y) {
            // Red changes with x, green with y and blue with both, so swapped axes or channels
            // give wrong values. The high and low bytes of red and green differ too, which shows
            // which byte an 8-bit read takes.
            const dRGB16 px =
                MakeRGB16(uint16_t(0x1234 + x), uint16_t(0xABCD - y), uint16_t(x * 256 + y));
            // The pixel fills exactly one 8-byte double element. Copying its bytes avoids a
            // conversion to a number, which would destroy the channel words.
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
    dRGB16ImageIter it(&image);
    const ImageIter& base = it;
    ASSERT_EQ(it.axis[0].count, 3);
    ASSERT_EQ(it.axis[1].count, 2);
    EXPECT_EQ(base.Channel16(it.ptr, 0), 0x1234u);
    EXPECT_EQ(base.Channel8(it.ptr, 1), 0xABu);
    EXPECT_EQ(base.Channel32(it.ptr, 0), 0x12340000u);

    // Walk and compare every pixel with its row read.
    int pixels = 0;
    // The iterator already stands on the first pixel, so the body runs before the first Next.
    // Three columns by two rows give 6 passes.
    do {
        uint16_t row16[9];
        uint8_t row8[9];
        // A row read fills all three pixels whichever column the iterator stands on, so it is
        // repeated at each column and compared at that column's place, 3 * i.
        base.ReadRow16(row16);
        base.ReadRow8(row8);
        const int i = it.axis[0].index;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(row16[3 * i + c], base.Channel16(it.ptr, c));
            EXPECT_EQ(row8[3 * i + c], base.Channel8(it.ptr, c));
        }
        const auto* expected =
            static_cast<const dRGB16*>(image.Array2DElementPtr(i, it.axis[1].index));
        // Comparing with the array itself catches an error that the row read and the pixel read
        // might share.
        EXPECT_EQ(base.Channel16(it.ptr, 2), expected->b);
        ++pixels;
    } while (it.Next());
    EXPECT_EQ(pixels, 6);
}

TEST(ImageIterTest, Dib24RowsMatchPixels) {
    const int32_t width = 5;
    const int32_t height = 2;
    // Five pixels take 15 bytes, padded to 16, so the buffer has 32 bytes. The fill runs up to 31
    // × 7 = 217, which also covers bytes above 127.
    std::vector<char> bits(static_cast<size_t>(Dib24RowStride(width) * height));
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = char(i * 7);
    Dib24ImageIter it(bits.data(), width, height);
    ASSERT_TRUE(it.SeekAxis(1, 1));
    ASSERT_TRUE(it.SeekAxis(0, 2)); // a row read starts at the row's first pixel
    uint8_t row8[15];
    uint16_t row16[15];
    it.ReadRow8(row8);
    it.ReadRow16(row16);
    const char* rowStart = bits.data() + Dib24RowStride(width);
    for (int i = 0; i < width; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(row8[3 * i + c], it.Channel8(rowStart + 3 * i, c));
            EXPECT_EQ(row16[3 * i + c], it.Channel16(rowStart + 3 * i, c));
        }
    }
}

TEST(ImageIterTest, NoArrayGivesAnEndedCursor) {
    dRGB16ImageIter it(nullptr);
    // A null array leaves the cursor at its end from the start, so a caller must look at the end
    // mark before reading through the pointer.
    EXPECT_EQ(it.end, 1);
    EXPECT_FALSE(it.Next());
}

} // namespace
