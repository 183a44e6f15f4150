// Tests of bitmaps as image data: every bitmap depth imported as numbers and as
// pixels, the grey question, damaged packed bitmaps, the display bitmap of a
// pixel array, and the array operations of binning, scaling and turning.
#include "image/calib/pixels/bitmap_import.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the element's eight bytes into a double, so it only makes sense on an array imported as
// numbers. After an import with kImportPixels the same bytes are the four words of a dRGB16, which
// PixelAt reads.
double ValueAt(const Arry& a, int x, int y) {
    double v;
    std::memcpy(&v, a.Array2DElementPtr(x, y), sizeof v);
    return v;
}

// Answers each question with a preset reply and keeps what was asked. The list grows over several
// imports, so an unchanged size proves that an import asked nothing, while caption and help hold
// the latest question only.
struct RecordingHost : BitmapImportHost {
    bool AskYesNo(const char* text, const char* caption, int32_t help) override {
        asked.push_back(text);
        lastCaption = caption;
        lastHelp = help;
        return answer;
    }
    std::vector<std::string> asked;
    std::string lastCaption;
    int32_t lastHelp = 0;
    bool answer = true;
};

// A 2 × 2 bitmap of depth `bits` whose pixels (0,0), (1,0), (0,1), (1,1) have the
// colours red 10, green 20, blue 30 / grey 40 / 50,60,70 / 255,0,1 as far as the
// depth can hold them; palette bitmaps index a table with those colours.
std::unique_ptr<Dib> FourColourDib(int bits) {
    auto dib = Dib::Create(2, 2, bits);
    const uint8_t colours[4][3] = {{10, 20, 30}, {40, 40, 40}, {50, 60, 70}, {255, 0, 1}};
    if (bits <= 8) {
        // RgbQuad is filled blue first, hence the reversed indices. The bound on PaletteSize stops
        // after two entries at depth 1, which has no room for the other colours.
        for (int i = 0; i < 4 && i < dib->PaletteSize(); ++i)
            dib->Palette()[i] = RgbQuad{colours[i][2], colours[i][1], colours[i][0], 0};
        // The highest bit of a byte is the leftmost pixel: 0x40 is 01000000, so x = 0 takes entry
        // 0 and x = 1 takes entry 1.
        if (bits == 1) {
            // Two colours only: pixel (1, 0) and (1, 1) take entry 1.
            dib->Row(0)[0] = char(0x40);
            dib->Row(1)[0] = char(0x40);
        } else if (bits == 4) {
            // The high half of the byte is the left pixel: 0x01 gives entries 0 and 1, and 0x23
            // below gives entries 2 and 3.
            dib->Row(0)[0] = char(0x01);
            dib->Row(1)[0] = char(0x23);
        } else {
            dib->Row(0)[0] = 0;
            dib->Row(0)[1] = 1;
            dib->Row(1)[0] = 2;
            dib->Row(1)[1] = 3;
        }
        return dib;
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const uint8_t* c = colours[2 * y + x];
            auto* p = reinterpret_cast<uint8_t*>(dib->Row(y));
            if (bits == 16) {
                // Five bits per component, red on top, stored low byte first. For 10, 20, 30 the
                // shifts leave 1, 2, 3, so w = 1024 + 64 + 3 = 1091.
                const uint16_t w = uint16_t(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
                p[2 * x] = uint8_t(w);
                p[2 * x + 1] = uint8_t(w >> 8);
            } else {
                // Three or four bytes per pixel, blue first. At depth 32 the fourth byte is not
                // set here.
                const int bpp = bits / 8;
                p[bpp * x] = c[2];
                p[bpp * x + 1] = c[1];
                p[bpp * x + 2] = c[0];
            }
        }
    }
    return dib;
}

// Builds the colour number an import should give, red in the lowest byte: Number(1, 2, 3) = 1 +
// 512 + 196608 = 197121.
uint32_t Number(uint32_t r, uint32_t g, uint32_t b) {
    return r + 256 * g + 65536 * b;
}

TEST(ImportBitmapTest, EveryDepthGivesTheColourNumbersInRowOrder) {
    struct Case {
        int bits;
        uint32_t expected[4]; // (0,0), (1,0), (0,1), (1,1)
    };
    // Depth 1 repeats its two colours in both rows. Depth 16 expects the bare five-bit components,
    // not scaled up to bytes: 255 >> 3 = 31 and 70 >> 3 = 8.
    const Case cases[] = {
        {1, {Number(10, 20, 30), Number(40, 40, 40), Number(10, 20, 30), Number(40, 40, 40)}},
        {4, {Number(10, 20, 30), Number(40, 40, 40), Number(50, 60, 70), Number(255, 0, 1)}},
        {8, {Number(10, 20, 30), Number(40, 40, 40), Number(50, 60, 70), Number(255, 0, 1)}},
        {16, {Number(1, 2, 3), Number(5, 5, 5), Number(6, 7, 8), Number(31, 0, 0)}},
        {24, {Number(10, 20, 30), Number(40, 40, 40), Number(50, 60, 70), Number(255, 0, 1)}},
        {32, {Number(10, 20, 30), Number(40, 40, 40), Number(50, 60, 70), Number(255, 0, 1)}},
    };
    for (const Case& c : cases) {
        auto dib = FourColourDib(c.bits);
        Arry target;
        ASSERT_EQ(ImportBitmap(nullptr, target, *dib, 0), nullptr) << c.bits;
        EXPECT_EQ(target.DimSize(0), 2);
        EXPECT_EQ(target.DimSize(1), 2);
        EXPECT_EQ(ValueAt(target, 0, 0), c.expected[0]) << c.bits;
        EXPECT_EQ(ValueAt(target, 1, 0), c.expected[1]) << c.bits;
        EXPECT_EQ(ValueAt(target, 0, 1), c.expected[2]) << c.bits;
        EXPECT_EQ(ValueAt(target, 1, 1), c.expected[3]) << c.bits;

        // The same target is used again, so the import must replace the numbers with pixels. Each
        // word is the component times 256: 255 becomes 65280, and at depth 16 red 31 becomes 7936.
        ASSERT_EQ(ImportBitmap(nullptr, target, *dib, kImportPixels), nullptr);
        const dRGB16 px = *PixelAt(target, 1, 1);
        EXPECT_EQ(px.r, (c.expected[3] & 0xFF) * 256) << c.bits;
        EXPECT_EQ(px.g, ((c.expected[3] >> 8) & 0xFF) * 256) << c.bits;
        EXPECT_EQ(px.b, ((c.expected[3] >> 16) & 0xFF) * 256) << c.bits;
        EXPECT_EQ(px.tag, dRGB16::kTag);
    }
}

TEST(ImportBitmapTest, SixteenBitWhiteKeepsItsFiveBitComponents) {
    // The two bytes form 0x7FFF, all fifteen colour bits set, so each component is 31 and each
    // pixel word 31 * 256 = 7936.
    auto dib = Dib::Create(1, 1, 16);
    dib->Row(0)[0] = char(0xFF);
    dib->Row(0)[1] = char(0x7F);
    Arry target;
    ASSERT_EQ(ImportBitmap(nullptr, target, *dib, kImportGrey), nullptr);
    EXPECT_EQ(ValueAt(target, 0, 0), 31 + 256 * 31 + 65536 * 31); // never grey
    ASSERT_EQ(ImportBitmap(nullptr, target, *dib, kImportPixels), nullptr);
    EXPECT_EQ(PixelAt(target, 0, 0)->r, 7936);
    EXPECT_EQ(PixelAt(target, 0, 0)->g, 7936);
    EXPECT_EQ(PixelAt(target, 0, 0)->b, 7936);
}

TEST(ImportBitmapTest, AllGreyPaletteAsksAndYesGivesTheGreyComponent) {
    auto dib = Dib::Create(3, 1, 8);
    for (int i = 0; i < 256; ++i)
        dib->Palette()[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    dib->Row(0)[0] = 0;
    dib->Row(0)[1] = char(127);
    dib->Row(0)[2] = char(255);
    RecordingHost host;
    Arry target;
    ASSERT_EQ(ImportBitmap(&host, target, *dib, kImportAskGrey), nullptr);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0], "Bitmap-Grafik mit 256 Farben (oder Grauwerten) gelesen.\n"
                             "RGB-Farbwerte in 256 Graustufen umrechnen?");
    EXPECT_EQ(host.lastCaption, "Bitmap-Import:");
    EXPECT_EQ(host.lastHelp, 7169);
    EXPECT_EQ(ValueAt(target, 0, 0), 0.0);
    EXPECT_EQ(ValueAt(target, 1, 0), 127.0);
    EXPECT_EQ(ValueAt(target, 2, 0), 255.0);

    // Refusing keeps the full colour number. A grey v has v in all three bytes, which is v * (1 +
    // 256 + 65536) = v * 65793.
    host.answer = false;
    ASSERT_EQ(ImportBitmap(&host, target, *dib, kImportAskGrey), nullptr);
    EXPECT_EQ(ValueAt(target, 1, 0), 127.0 * 65793);

    // A coloured pixel: no question.
    dib->Palette()[127].red = 1;
    // The count stays at the two questions of the earlier imports. The changed entry 127 is the
    // one pixel (1, 0) uses.
    ASSERT_EQ(ImportBitmap(&host, target, *dib, kImportAskGrey), nullptr);
    EXPECT_EQ(host.asked.size(), 2u);
}

TEST(ImportBitmapTest, ColorToValueOfGreyIsExactlyTheComponent) {
    // Compared for exact equality over all 256 greys, so a weighted sum of the components that
    // lands just beside v would fail.
    for (uint32_t v = 0; v < 256; ++v)
        ASSERT_EQ(ColorToValue(v * 65793, true), double(v)) << v;
    EXPECT_EQ(ColorToValue(Number(1, 2, 3), false), 1 + 512 + 3 * 65536);
}

// A word goes to the nearest byte, with halves rounded down: 128 gives 0 and 129 gives 1, 65152 =
// 254 * 256 + 128 gives 254 and 65153 gives 255. From 65409 on, rounding would reach 256, so the
// result is held at 255.
TEST(DibFromRgb16Test, RoundsToBytesAndSaturates) {
    Arry pixels;
    MakePixelArray(pixels, 3, 2);
    *PixelAt(pixels, 0, 0) = MakeRGB16(128, 129, 65152);
    *PixelAt(pixels, 1, 0) = MakeRGB16(65153, 65408, 65409);
    *PixelAt(pixels, 2, 1) = MakeRGB16(65535, 0, 256);
    std::unique_ptr<Dib> dib;
    ASSERT_TRUE(DibFromRgb16(dib, pixels));
    ASSERT_EQ(dib->Width(), 3);
    ASSERT_EQ(dib->Height(), 2);
    ASSERT_EQ(dib->BitCount(), 24);
    EXPECT_EQ(dib->PixelColor(0, 0), Number(0, 1, 254));
    EXPECT_EQ(dib->PixelColor(1, 0), Number(255, 255, 255));
    EXPECT_EQ(dib->PixelColor(2, 1), Number(255, 0, 1)); // row order kept

    Arry empty;
    // An empty array is refused and the bitmap from the call before stays in place, still three
    // wide.
    EXPECT_FALSE(DibFromRgb16(dib, empty));
    EXPECT_EQ(dib->Width(), 3);
}

TEST(BrightSumTest, DropsTheBrightestValues) {
    // With n = 2 the two largest values are kept beside the sum, largest first, whatever order
    // they arrive in. Dropping them takes 10 + 9 from 55, leaving 36 over 8 values.
    BrightSum s;
    s.n = 2;
    for (int v : {5, 9, 1, 7, 3, 2, 8, 4, 6, 10})
        BrightSumAdd(s, v);
    EXPECT_EQ(s.sum, 55);
    EXPECT_EQ(s.top[0], 10);
    EXPECT_EQ(s.top[1], 9);
    BrightSumDrop(s, 4); // c = min(2, 10 / 4) = 2
    EXPECT_EQ(s.sum, 36);
    EXPECT_EQ(s.count, 8);

    // Dropping leaves at least one value. With a single 100, min(3, 1 / 1) = 1 would empty the
    // sum, yet 100 stays; after adding 50 the formula gives 2, but only the 100 goes.
    BrightSum one;
    one.n = 3;
    BrightSumAdd(one, 100);
    BrightSumDrop(one, 1);
    EXPECT_EQ(one.sum, 100);
    EXPECT_EQ(one.count, 1);
    BrightSumAdd(one, 50);
    BrightSumDrop(one, 1);
    EXPECT_EQ(one.sum, 50);
    BrightSumDrop(one, 0);
    EXPECT_EQ(one.sum, 50);
}

// Each pixel carries its own origin: red is x, green is y and blue is 100y + x, unique up to a
// width of 100. A result pixel therefore tells where it came from.
Arry RampBitmapImport(int w, int h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(x), uint16_t(y), uint16_t(100 * y + x));
    return a;
}

TEST(ScaleImageArrayTest, WholeReductionsAverageBlocks) {
    Arry source = RampBitmapImport(5, 4);
    Arry target;
    // Five columns hold two whole blocks of two, so the last column is left out. Averages are cut,
    // not rounded: 202, 203, 302 and 303 average 252.5 and give 252.
    ASSERT_EQ(ScaleImageArray(source, target, 0.5), nullptr);
    ASSERT_EQ(target.DimSize(0), 2);
    ASSERT_EQ(target.DimSize(1), 2);
    // Block (2, 2)-(3, 3): x 2,3 → 2; y 2,3 → 2; 100y + x → 252.
    EXPECT_EQ(PixelAt(target, 1, 1)->r, 2);
    EXPECT_EQ(PixelAt(target, 1, 1)->g, 2);
    EXPECT_EQ(PixelAt(target, 1, 1)->b, 252);

    // 7 × 7 blocks of one value keep the value (a floating 1/49 would lose one).
    Arry flat;
    MakePixelArray(flat, 14, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 14; ++x)
            *PixelAt(flat, x, y) = MakeRGB16(1000, 65535, 7);
    // The double 1.0 / 7 is not exact, yet it must count as a whole reduction by 7. The sum of 49
    // words of 65535 is 3211215, far beyond 16 bits.
    ASSERT_EQ(ScaleImageArray(flat, target, 1.0 / 7), nullptr);
    ASSERT_EQ(target.DimSize(0), 2);
    ASSERT_EQ(target.DimSize(1), 1);
    EXPECT_EQ(PixelAt(target, 1, 0)->r, 1000);
    EXPECT_EQ(PixelAt(target, 1, 0)->g, 65535);
    EXPECT_EQ(PixelAt(target, 1, 0)->b, 7);
    EXPECT_EQ(PixelAt(target, 1, 0)->tag, dRGB16::kTag);

    Arry empty;
    EXPECT_NE(ScaleImageArray(empty, target, 0.5), nullptr);
}

TEST(TransformImageArrayTest, MirrorsAndTurns) {
    Arry a = RampBitmapImport(3, 2);
    // Reverses the pixels within each row, in place. The column mirror below works on that result,
    // so (0, 0) then holds source pixel (2, 1), blue 102.
    MirrorImageArray(a, kMirrorRows);
    EXPECT_EQ(PixelAt(a, 0, 1)->r, 2);
    EXPECT_EQ(PixelAt(a, 2, 1)->r, 0);
    MirrorImageArray(a, kMirrorColumns);
    EXPECT_EQ(PixelAt(a, 0, 0)->b, 102);

    // Quarter turns: bit 0 alone takes (x, y) to (y, W - 1 - x) of the transposed
    // mirrored along x; with bit 1 to (H - 1 - y, x).
    struct Case {
        int flags;
        int w, h; // result size
        int x, y; // where source pixel (2, 0) lands
    };
    // The source is 3 wide and 2 high, and blue 2 occurs only at its corner (2, 0). Flag 1 takes
    // it to (H - 1 - y, x) = (1, 2), flag 3 to (y, W - 1 - x) = (0, 0), flag 2 is the half turn,
    // and 0 changes nothing. A plain transposition would land on (0, 2) and fail.
    for (const Case& c :
         {Case{1, 2, 3, 1, 2}, Case{3, 2, 3, 0, 0}, Case{2, 3, 2, 0, 1}, Case{0, 3, 2, 2, 0}}) {
        Arry t = RampBitmapImport(3, 2);
        TransformImageArray(t, c.flags);
        ASSERT_EQ(t.DimSize(0), c.w) << c.flags;
        ASSERT_EQ(t.DimSize(1), c.h) << c.flags;
        EXPECT_EQ(PixelAt(t, c.x, c.y)->b, 2) << c.flags;
    }
}

TEST(ImageArrayTest, Clear) {
    Arry a = RampBitmapImport(2, 2);
    ClearImagePixels(a);
    // All eight bytes are compared, so the tag word is checked along with the three zeroed
    // colours: a cleared pixel is not all zero bytes. The explicit length is needed because the
    // literal contains zeros.
    EXPECT_EQ(std::memcmp(PixelAt(a, 1, 1), "\0\0\0\0\0\0\x8D\xBF", 8), 0);
}

} // namespace
