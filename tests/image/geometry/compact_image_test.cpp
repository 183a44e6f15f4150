/*
 * Converts small images to the compact block form and back, and checks the bytes in between. The
 * block starts with eight 32-bit integers, of which the first is a fixed tag and the next two are
 * width and height; the red values follow as 16-bit numbers. Only red survives the round trip, so
 * a restored pixel is grey. The second test feeds unusable arrays and altered headers to both
 * directions.
 */
#include "image/geometry/compact_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/arrays/arry.h"
#include "image/calib/pixel_formats.h"

namespace {

Arry MakeImage(int32_t w, int32_t h) {
    Arry image;
    const int32_t sizes[2] = {w, h};
    image.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Red encodes the position, so (2, 1) holds 1002 and a swapped axis shows up. Green,
            // blue and the tag differ from what comes back, which proves they are not stored.
            const dRGB16 p{uint16_t(1000 * y + x), 7, 9, 0x1234};
            std::memcpy(image.Array2DElementPtr(x, y), &p, sizeof p);
        }
    return image;
}

TEST(CompactImage, LayoutAndRoundTrip) {
    const Arry image = MakeImage(3, 2);
    Arry block;
    ASSERT_TRUE(CompactImage::FromArray(block, image));
    ASSERT_EQ(block.NumDims(), 1);
    // 28 / 4 gives 7 elements for the six pixels.
    EXPECT_EQ(block.DimSize(0), (3 * 2 + 22) / 4);
    const char* bytes = block.FirstPtr();
    int32_t header[8];
    std::memcpy(header, bytes, sizeof header);
    const int32_t expected[8] = {8, 3, 2, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(header, expected, sizeof header), 0);
    uint16_t values[6];
    std::memcpy(values, bytes + 32, sizeof values);
    const uint16_t rows[6] = {0, 1, 2, 1000, 1001, 1002};
    EXPECT_EQ(std::memcmp(values, rows, sizeof values), 0);

    Arry back;
    ASSERT_TRUE(CompactImage::ToImage(block, back));
    ASSERT_EQ(back.NumDims(), 2);
    EXPECT_EQ(back.DimSize(0), 3);
    EXPECT_EQ(back.DimSize(1), 2);
    dRGB16 p;
    std::memcpy(&p, back.Array2DElementPtr(2, 1), sizeof p);
    EXPECT_EQ(p.r, 1002);
    EXPECT_EQ(p.g, 1002);
    EXPECT_EQ(p.b, 1002);
    EXPECT_EQ(p.tag, dRGB16::kTag);
}

TEST(CompactImage, RejectsWhatIsNoImageOrNoBlock) {
    Arry empty;
    Arry block;
    EXPECT_FALSE(CompactImage::FromArray(block, empty));
    Arry line;
    const int32_t n = 10;
    line.ConstructN(kArryDouble, 1, &n);
    EXPECT_FALSE(CompactImage::FromArray(block, line));
    EXPECT_EQ(block.NumDims(), 0);

    Arry image = MakeImage(2, 2);
    EXPECT_FALSE(CompactImage::ToImage(empty, image));
    // A header naming more pixels than the block holds leaves the image alone.
    Arry forged;
    ASSERT_TRUE(CompactImage::FromArray(forged, MakeImage(4, 4)));
    const int32_t huge = 100000;
    std::memcpy(forged.FirstPtr() + 4, &huge, 4);
    EXPECT_FALSE(CompactImage::ToImage(forged, image));
    const int32_t wrongTag = 9;
    // Built afresh so that the width is valid again and the tag alone causes the refusal.
    ASSERT_TRUE(CompactImage::FromArray(forged, MakeImage(4, 4)));
    std::memcpy(forged.FirstPtr(), &wrongTag, 4);
    EXPECT_FALSE(CompactImage::ToImage(forged, image));
    EXPECT_EQ(image.DimSize(0), 2);
}

} // namespace
