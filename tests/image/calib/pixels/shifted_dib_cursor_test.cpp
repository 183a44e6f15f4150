// Tests of reading a bitmap shifted by fractions of a pixel: the mixing
// formulas, neighbours at the bitmap's and the range's edges, ranges outside.
#include "image/calib/pixels/shifted_dib_cursor.h"

#include "image/calib/pixels/dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A 3 × 2 bitmap whose blue byte is 10 × x + 100 × y and green 200.
std::unique_ptr<Dib> Bitmap() {
    auto dib = Dib::Create(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            dib->Row(y)[3 * x] = char(10 * x + 100 * y);
            dib->Row(y)[3 * x + 1] = char(200);
        }
    return dib;
}

// The cursor over the bitmap's pixels, as the alignment binds it to its frames.
void AttachBitmap(ShiftedDibCursor& c, const Dib& dib) {
    c.Attach(reinterpret_cast<const uint8_t*>(dib.Bits()), dib.Width(), dib.Height(),
             dib.BitCount() / 8, dib.Stride());
}

TEST(ShiftedDibCursorTest, MixesWithRightAndUpperNeighbours) {
    auto dib = Bitmap();
    ShiftedDibCursor c;
    AttachBitmap(c, *dib);
    EXPECT_EQ(c.result.b, 0);
    EXPECT_EQ(c.validity, 0x80);

    c.SetShift(128, 0); // half a pixel along x
    EXPECT_EQ(c.Value().b, (128 * 10 + 128 * 0) >> 8);
    c.SetShift(0, 64); // a quarter along y
    EXPECT_EQ(c.Value().b, (64 * 100) >> 8);
    c.SetShift(128, 128);
    // ((0 × 128 + 128 × 100) × 128 >> 16) + ((10 × 128 + 128 × 110) × 128 >> 16) = 25 + 30
    EXPECT_EQ(c.Value().b, 55);
    EXPECT_EQ(c.Value().g, 200); // equal neighbours stay (no loss at 1/2)

    // The last column has no right neighbour: only y mixes.
    ASSERT_TRUE(c.Next());
    ASSERT_TRUE(c.Next());
    EXPECT_EQ(c.Value().b, (128 * 120 + 128 * 20) >> 8);
}

// The window walk of the alignment: positions outside the bitmap are walked as
// invalid black samples, so sample k of the window is always position k; inside,
// a pixel mixes with every neighbour the bitmap has, also beyond the window.
TEST(ShiftedDibCursorTest, AWindowBeyondTheBitmapWalksOutsidePositionsAsInvalid) {
    auto dib = Bitmap();
    ShiftedDibCursor c;
    AttachBitmap(c, *dib);
    // From column -1 + 1/2 and row 0 + 1/4: three columns by three rows.
    c.SetWindow(-256 + 128, 64, 3, 3);
    std::vector<int32_t> blue;
    std::vector<bool> valid;
    while (c.NextInWindow()) {
        blue.push_back(c.result.b);
        valid.push_back(c.Valid());
    }
    // Row 0 mixes a quarter of row 1 in, each valid column half of the next
    // (column 1: ((10 × 192 + 64 × 110) × 128 >> 16) + ((20 × 192 + 64 × 120) × 128 >> 16)
    // = 17 + 22); row 1 has no row above it and mixes along x only; the first
    // column and row 2 lie outside.
    EXPECT_EQ(valid,
              (std::vector<bool>{false, true, true, false, true, true, false, false, false}));
    EXPECT_EQ(blue, (std::vector<int32_t>{0, 29, 39, 0, 105, 115, 0, 0, 0}));
    EXPECT_FALSE(c.NextInWindow());

    // A window wholly outside, and a walk without a bitmap: only invalid samples.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) c.Attach(nullptr, 0, 0, 3, 0);
        c.SetWindow(5 * 256, 0, 2, 1);
        int n = 0;
        while (c.NextInWindow()) {
            ++n;
            EXPECT_FALSE(c.Valid());
            EXPECT_EQ(c.result.g, 0);
        }
        EXPECT_EQ(n, 2);
    }
}

} // namespace
