// Tests of the colour-fringe suppression on single pixels of both layouts.
#include "image/calib/render/colour_fringe.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"

#include <gtest/gtest.h>

namespace {

// Runs each case through SuppressColourFringe twice, as 8-bit DIB bytes and as 16-bit words, and
// reads the result back from the same pixel, since the call works in place. Green is the reference
// level: only red and blue above it are lowered.
TEST(ColourFringeTest, CutsRedAndBlueExcess) {
    struct Case {
        double a, b;
        int r, g, bl;    // in
        int er, eg, ebl; // out
    };
    // First row: blue loses m = min(1.0 × 180, 180 − 100) = 80, and red loses the whole part of 80
    // × 0.33, 26, giving 174.
    const Case cases[] = {
        {1.0, 0.0, 200, 100, 180, 174, 100, 100},
        {0.0, 0.0, 200, 100, 180, 200, 100, 180}, // strength 0: unchanged
        {1.0, 0.5, 200, 100, 180, 134, 100, 100}, // g = min(100, 80 × 0.83) = 66
        {1.0, 0.5, 90, 100, 80, 90, 100, 80},     // no excess
        {0.1, 0.0, 200, 100, 180, 195, 100, 162}, // m = min(18, 80)
    };
    for (const Case& k : cases) {
        auto dib = Dib::Create(1, 1, 24);
        auto* p = reinterpret_cast<uint8_t*>(dib->Row(0));
        // A 24-bit DIB stores blue first.
        p[0] = uint8_t(k.bl);
        p[1] = uint8_t(k.g);
        p[2] = uint8_t(k.r);
        Arr2DIter it;
        it.AttachDib(dib->Bits(), 1, 1, 24);
        SuppressColourFringe(it, true, k.a, k.b);
        EXPECT_EQ(p[2], k.er) << k.a << " " << k.b;
        EXPECT_EQ(p[1], k.eg);
        EXPECT_EQ(p[0], k.ebl) << k.a << " " << k.b;

        Arry a;
        MakePixelArray(a, 1, 1);
        *PixelAt(a, 0, 0) =
            MakeRGB16(uint16_t(k.r * 256), uint16_t(k.g * 256), uint16_t(k.bl * 256));
        Arr2DIter words;
        words.Init(&a);
        SuppressColourFringe(words, false, k.a, k.b);
        // One 8-bit step of tolerance, because words keep fractions that bytes drop: the first row
        // gives about 44442 against 174 × 256 = 44544.
        EXPECT_NEAR(PixelAt(a, 0, 0)->r, k.er * 256, 256) << k.a << " " << k.b;
        EXPECT_NEAR(PixelAt(a, 0, 0)->b, k.ebl * 256, 256);
    }
}

} // namespace
