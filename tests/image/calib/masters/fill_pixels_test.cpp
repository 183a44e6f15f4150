// Listed pixels filled from their neighbours in dRGB16 arrays: the weights of
// direct and diagonal neighbours, corners, the deferred mode, the relaxing count
// of usable neighbours and lists that can never be filled.
#include "image/calib/masters/fill_pixels.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

namespace {

// A 5 × 5 image whose red word is 10 x + 100 y + 7.
Arry Ramp() {
    Arry a;
    MakePixelArray(a, 5, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const auto v = uint16_t(10 * x + 100 * y + 7);
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

uint16_t Red(const Arry& a, int32_t x, int32_t y) {
    return PixelAt(const_cast<Arry&>(a), x, y)->r;
}

TEST(FillPixelsTest, AnInnerPixelWeighsDirectNeighboursThreeAndDiagonalOnesTwo) {
    Arry a = Ramp();
    PixelAt(a, 2, 2)->r = 60000;
    PixelAt(a, 1, 1)->r = 1000; // a diagonal neighbour off the ramp
    FillPixelList list;
    list.Add(2, 2, 1);
    EXPECT_EQ(InterpolateRgbPixels(list, a, 10, nullptr), 0);
    const int32_t direct = Red(a, 1, 2) + Red(a, 3, 2) + Red(a, 2, 1) + Red(a, 2, 3);
    const int32_t diagonal = 1000 + Red(a, 3, 1) + Red(a, 1, 3) + Red(a, 3, 3);
    EXPECT_EQ(Red(a, 2, 2), (3 * direct + 2 * diagonal) / 20);
    EXPECT_EQ(PixelAt(a, 2, 2)->g, 227); // channels not listed stay
}

TEST(FillPixelsTest, ACornerPixelUsesItsThreeNeighbours) {
    Arry a = Ramp();
    FillPixelList list;
    list.Add(0, 0, 1);
    EXPECT_EQ(InterpolateRgbPixels(list, a, 10, nullptr), 0);
    EXPECT_EQ(Red(a, 0, 0), (3 * (17 + 107) + 2 * 117) / 8);
}

TEST(FillPixelsTest, AdjacentPixelsUseEachOtherOnlyOutsideTheDeferredMode) {
    for (const int32_t flags : {2, 10}) {
        Arry a = Ramp();
        PixelAt(a, 1, 2)->r = 9000;
        PixelAt(a, 2, 2)->r = 9000;
        FillPixelList list;
        list.Add(1, 2, 1);
        list.Add(2, 2, 1);
        EXPECT_EQ(InterpolateRgbPixels(list, a, flags, nullptr), 0);
        // (2, 2) comes second: with the normal mode it takes (1, 2)'s new value.
        const int32_t first = Red(a, 1, 2);
        const int32_t others = 3 * (Red(a, 3, 2) + Red(a, 2, 1) + Red(a, 2, 3)) +
                               2 * (Red(a, 1, 1) + Red(a, 3, 1) + Red(a, 1, 3) + Red(a, 3, 3));
        const int32_t expected = flags == 2 ? (others + 3 * first) / 20 : others / 17;
        EXPECT_EQ(Red(a, 2, 2), expected) << flags;
    }
}

TEST(FillPixelsTest, RelaxingWaitsUntilFewerNeighboursAreNeeded) {
    // A = (0, 2) on the edge and B = (1, 2) beside it, both listed. Without
    // relaxing A is filled first from its four other neighbours; relaxing needs
    // eight, then seven (B is filled in the second pass), ... A gets five usable
    // neighbours once B is filled and is filled in the fourth pass, with B.
    for (const int32_t flags : {2, 4}) {
        Arry a = Ramp();
        PixelAt(a, 0, 2)->r = 9000;
        PixelAt(a, 1, 2)->r = 9000;
        FillPixelList list;
        list.Add(0, 2, 1);
        list.Add(1, 2, 1);
        EXPECT_EQ(InterpolateRgbPixels(list, a, flags, nullptr), 0);
        const int32_t direct = Red(a, 0, 1) + Red(a, 0, 3);
        const int32_t diagonal = Red(a, 1, 1) + Red(a, 1, 3);
        const int32_t expected = flags == 4 ? (3 * (direct + Red(a, 1, 2)) + 2 * diagonal) / 13
                                            : (3 * direct + 2 * diagonal) / 10;
        EXPECT_EQ(Red(a, 0, 2), expected) << flags;
    }
}

TEST(FillPixelsTest, PixelsThatCanNeverBeFilledEndAfterOnePass) {
    Arry a;
    MakePixelArray(a, 2, 2);
    FillPixelList list;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            list.Add(x, y, 1);
    EXPECT_EQ(InterpolateRgbPixels(list, a, 10, nullptr), 4);
    EXPECT_EQ(list.Count(), 4);
}

TEST(FillPixelsTest, TheWarningHasASingularAndAPluralForm) {
    char text[120];
    EXPECT_STREQ(FillWarningText(1, text, sizeof text),
                 "Achtung: Ein Pixel konnte nicht rekonstruiert werden!");
    EXPECT_STREQ(FillWarningText(3, text, sizeof text),
                 "Achtung: 3 Pixel konnten nicht rekonstruiert werden!");
}

} // namespace
