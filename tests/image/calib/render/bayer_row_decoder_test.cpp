// Tests of the row demosaic decoder on small mosaics whose colours are worked
// out by hand: bilinear, forward and undecoded modes, edges, level, correction,
// balance, rectangles, and the phase statistics of undecoded sums.
#include "image/calib/render/bayer_row_decoder.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Row y of the table is image row y (row 0 the bottom row).
Arry Mosaic(const std::vector<std::vector<int>>& rows) {
    Arry a;
    // The first row sets the width, so the table needs at least one row and all rows must have the
    // same length.
    MakePixelArray(a, int(rows[0].size()), int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            *PixelAt(a, int(x), int(y)) = MakeRGB16(uint16_t(rows[y][x]), 0, 0);
    return a;
}

// Phase code 2: row 0 is R G R G, row 1 G B G B.
const std::vector<std::vector<int>> kRggb = {
    {12, 20, 31, 40},
    {52, 66, 70, 80},
    {93, 100, 117, 120},
    {130, 140, 150, 161},
};

// The channels are int, so negative or unclamped decoder values can be compared without wrapping
// to 16 bits.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// The test library uses this to print both colours when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb At(const Arry& a, int x, int y) {
    const dRGB16 p = *PixelAt(a, x, y);
    return {p.r, p.g, p.b};
}

// Decodes the whole source row by row into a pixel array of its size.
Arry DecodeAll(BayerRowDecoder& d, const Arry& source, CorrIter* corr = nullptr) {
    Arr2DIter src;
    src.Init(&source);
    Arry out;
    MakePixelArray(out, source.DimSize(0), source.DimSize(1));
    Arr2DIter dst;
    dst.Init(&out);
    // Begin must come before the first row is decoded. Each DecodeRow16Signed also moves dst on by
    // a row, since nothing else here does, and NextRow returns false only once the top row has
    // been decoded, so that row is not lost.
    d.Begin(src, corr);
    int rows = 0;
    do {
        d.DecodeRow16Signed(dst);
        ++rows;
    } while (d.NextRow(src, corr));
    EXPECT_EQ(rows, source.DimSize(1));
    return out;
}

void Prepare(BayerRowDecoder& d, int code) {
    // Init comes first. Tests that need another mode, level or frame count set it after this call,
    // also when they prepare the same decoder again.
    d.Init();
    d.SetPhase(BayerPhase::FromCode(code));
    d.SetSourceKind(kDecodeSourceWord);
}

TEST(BayerRowDecoderTest, BilinearColoursOfAnRggbMosaic) {
    BayerRowDecoder d;
    Prepare(d, 2);
    const Arry out = DecodeAll(d, Mosaic(kRggb));
    // Missing colours are truncated means of the nearest samples of that colour. At this blue site
    // red is (12 + 31 + 93 + 117) >> 2 = 63 from the diagonals and green (20 + 52 + 70 + 100) >> 2
    // = 60 from the sides. A green site has only two neighbours of each other colour: at (2, 1)
    // red is (31 + 117) >> 1 = 74 and blue (66 + 80) >> 1 = 73.
    EXPECT_EQ(At(out, 1, 1), (Rgb{63, 60, 66}));    // blue site
    EXPECT_EQ(At(out, 2, 1), (Rgb{74, 70, 73}));    // green in a blue row
    EXPECT_EQ(At(out, 1, 2), (Rgb{105, 100, 103})); // green in a red row
    EXPECT_EQ(At(out, 2, 2), (Rgb{117, 110, 111})); // red site
    // Corners: a synthesised row below row 0 and above row 3, guard columns.
    EXPECT_EQ(At(out, 0, 0), (Rgb{12, 28, 66}));
    // Beyond the edge the guard column repeats the green 150 from the left, and the synthesised
    // row above has (150 + 150) >> 1 = 150, so green is (150 + 150 + 120 + 150) >> 2 = 142.
    EXPECT_EQ(At(out, 3, 3), (Rgb{117, 142, 161}));
    EXPECT_EQ(PixelAt(out, 3, 3)->tag, dRGB16::kTag);
}

TEST(BayerRowDecoderTest, ForwardAndUndecodedModes) {
    BayerRowDecoder d;
    Prepare(d, 2);
    // The forward mode takes missing colours from samples to the right and in the next row only,
    // so its colours lean towards higher x and y.
    d.mode = -1;
    Arry out = DecodeAll(d, Mosaic(kRggb));
    // Blue site (1, 1): G = (70 + 100) >> 1, R = next[2].
    EXPECT_EQ(At(out, 1, 1), (Rgb{117, 85, 66}));
    // Green (2, 1) in a blue row: B = cur[3], R = next[2].
    EXPECT_EQ(At(out, 2, 1), (Rgb{117, 70, 80}));

    Prepare(d, 2);
    // In mode 0 each sample stays in the channel of its own site and the other two channels are 0.
    d.mode = 0;
    out = DecodeAll(d, Mosaic(kRggb));
    EXPECT_EQ(At(out, 0, 0), (Rgb{12, 0, 0}));
    EXPECT_EQ(At(out, 1, 0), (Rgb{0, 20, 0}));
    EXPECT_EQ(At(out, 1, 1), (Rgb{0, 0, 66}));
    EXPECT_EQ(At(out, 3, 3), (Rgb{0, 0, 161}));
}

TEST(BayerRowDecoderTest, OneRowSourceDecodesWithZeroNextRow) {
    BayerRowDecoder d;
    Prepare(d, 2);
    // The first NextRow already returns false, so the loop in DecodeAll runs once. Red at (1, 0)
    // is (12 + 31) >> 1 = 21.
    const Arry out = DecodeAll(d, Mosaic({{12, 20, 31, 40}}));
    // Red (0, 0): next row 0, previous row synthesised from it with greens
    // 20 and 30 at columns 0 and 2.
    EXPECT_EQ(At(out, 0, 0), (Rgb{12, (20 + 10) >> 1, 0}));
    // Green (1, 0): R horizontal mean, B vertical mean of 0 and 0.
    EXPECT_EQ(At(out, 1, 0), (Rgb{21, 20, 0}));
}

TEST(BayerRowDecoderTest, LevelIsClampedOnlyAboveOne) {
    BayerRowDecoder d;
    Prepare(d, 2);
    // A level of 256 stands for a factor of 1, so 512 doubles: 40000 × 512 >> 8 = 80000. The row
    // output clamps this to 65535, while DecodePixel leaves the full value in the decoder's
    // fields.
    d.level = 512;
    const Arry out = DecodeAll(d, Mosaic({{40000, 40000}, {40000, 40000}}));
    EXPECT_EQ(At(out, 0, 0), (Rgb{65535, 65535, 65535}));
    d.DecodePixel(); // unclamped form of the last column
    EXPECT_EQ(d.blue, 80000);
}

TEST(BayerRowDecoderTest, BalanceInFixedPoint) {
    BayerRowDecoder d;
    Prepare(d, 2);
    ImageSettings settings;
    InitImageSettings(settings);
    // The factors are truncated 16-bit fractions: 0.8 × 65536 = 52428.8 gives 52428 and 0.7 ×
    // 65536 = 45875.2 gives 45875. Blue has no factor and keeps its value, as the 500 below shows.
    settings.procFlags |= kProcDebayerBalance;
    settings.bayerBalanceRed = 0.8;
    settings.bayerBalanceGreen = 0.7;
    EXPECT_TRUE(d.SetColourBalance(settings));
    EXPECT_EQ(d.redFactor, 52428);
    EXPECT_EQ(d.greenFactor, 45875);
    const Arry out = DecodeAll(d, Mosaic({{40000, 1000}, {1000, 500}}));
    EXPECT_EQ(At(out, 0, 0).r, 31999); // 40000 × 52428 >> 16
    EXPECT_EQ(At(out, 0, 0).b, 500);

    settings.bayerBalanceRed = settings.bayerBalanceGreen = 1.0;
    // Factors of 1 change nothing, so the balance reports itself off and clears its factor even
    // though the flag is still set.
    EXPECT_FALSE(d.SetColourBalance(settings));
    EXPECT_EQ(d.redFactor, 0);
}

// A dark of one value for a 2 × 2 mosaic, mode 1.
struct DarkFixture {
    explicit DarkFixture(uint16_t value, bool negative) {
        MakePixelArray(dark, 2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                *PixelAt(dark, x, y) = MakeRGB16(value, value, value);
        corr.SetDark(&dark, nullptr);
        corr.darkOn = true;
        corr.SetMode(1);
        // This choice decides whether a sample below the dark stays negative or is clamped to 0.
        // The decoder takes it over in Begin.
        corr.negativeSums = negative;
    }
    Arry dark;
    CorrIter corr;
};

TEST(BayerRowDecoderTest, DarkOf65535ZeroesSignedSamplesAndClampsUnsigned) {
    const Arry mosaic = Mosaic({{1000, 1000}, {1000, 1000}});
    for (bool negative : {false, true}) {
        DarkFixture f(65535, negative);
        BayerRowDecoder d;
        Prepare(d, 2);
        d.mode = 0;
        const Arry out = DecodeAll(d, mosaic, &f.corr);
        EXPECT_EQ(d.IsSigned(), negative);
        // A plain signed difference would be 1000 - 65535 = -64535. The expected 0 shows that a
        // dark of 65535 is handled apart from ordinary values in the signed form, while in the
        // unsigned form clamping gives the same 0.
        EXPECT_EQ(At(out, 0, 0).r, 0) << negative;
    }
    // An ordinary dark is subtracted once, in both forms.
    for (bool negative : {false, true}) {
        DarkFixture f(300, negative);
        BayerRowDecoder d;
        Prepare(d, 2);
        d.mode = 0;
        const Arry out = DecodeAll(d, mosaic, &f.corr);
        EXPECT_EQ(At(out, 0, 0).r, 700) << negative;
        EXPECT_EQ(At(out, 1, 1).b, 700) << negative;
    }
}

TEST(BayerRowDecoderTest, RectangleMatchesTheWholeDecode) {
    std::vector<std::vector<int>> rows(6, std::vector<int>(7));
    // The product term makes the steps between neighbours vary, so a read shifted by a row or
    // column does not pass by chance.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            rows[y][x] = (x * 37 + y * 101 + x * y * 13) % 997;
    const Arry mosaic = Mosaic(rows);
    BayerRowDecoder whole;
    Prepare(whole, 1);
    const Arry all = DecodeAll(whole, mosaic);

    struct Case {
        int r, s, c;
    };
    // The cases start on even and odd rows and columns, and some end at the right edge while
    // others stop before it, so both Bayer phases and both kinds of border are met.
    for (const Case& k : {Case{2, 1, 4}, Case{1, 2, 3}, Case{0, 0, 7}, Case{3, 3, 4}, Case{0, 0, 6},
                          Case{4, 1, 6}}) {
        BayerRowDecoder d;
        Prepare(d, 1);
        Arr2DIter src;
        src.Init(&mosaic);
        // The first rectangle row must use the real row below it when there is one, not a
        // synthesised row as at the image's edge, or its colours would differ from the whole
        // decode. The same holds for the columns beside the rectangle.
        d.BeginRect(src, nullptr, k.r, k.s, k.c);
        for (int y = k.r; y < 6; ++y) {
            for (int x = k.s; x < k.s + k.c; ++x) {
                d.DecodePixel();
                const dRGB16 p = *PixelAt(all, x, y);
                ASSERT_EQ((Rgb{d.red, d.green, d.blue}), (Rgb{p.r, p.g, p.b}))
                    << "rect " << k.r << "," << k.s << "," << k.c << " at " << x << "," << y;
                // DecodePixel does not advance by itself, so the caller moves the column. NextRow
                // has to set it back to the rectangle's first column, since nothing here does.
                ++d.column;
            }
            if (y < 5) {
                ASSERT_TRUE(d.NextRow(src, nullptr)) << y;
            }
        }
        // The rectangle has a start row but no height: rows continue up to the top of the source.
        EXPECT_FALSE(d.NextRow(src, nullptr));
    }
}

TEST(BayerRowDecoderTest, SignedRowsCarryTheSignInTheTag) {
    DarkFixture f(2000, true);
    BayerRowDecoder d;
    Prepare(d, 2);
    d.mode = 0;
    const Arry mosaic = Mosaic({{1000, 3000}, {3000, 3000}});
    Arr2DIter src;
    src.Init(&mosaic);
    Arry out;
    MakePixelArray(out, 2, 2);
    Arr2DIter dst;
    dst.Init(&out);
    d.Begin(src, &f.corr);
    d.DecodeRow16Signed(dst);
    // 1000 - 2000 = -1000 is stored as its low 16 bits, 64536, and the red bit in the tag keeps
    // the sign. Green at (1, 0) is 3000 - 2000 = 1000 and needs no mark.
    EXPECT_EQ(PixelAt(out, 0, 0)->r, uint16_t(-1000));
    EXPECT_EQ(PixelAt(out, 0, 0)->tag, dRGB16::kTag | dRGB16::kNegativeRed);
    EXPECT_EQ(PixelAt(out, 1, 0)->g, 1000);
}

TEST(BayerRowDecoderTest, PhaseFactorsAndEvenness) {
    BayerRowDecoder d;
    Prepare(d, 0);
    d.mode = 0;
    d.frames = 4;
    // The fourth sum is what remains of the frames, 4 - 3 = 1, so each phase was hit once. A pixel
    // then got red or blue in one frame of four, a factor of 4, and green in two, a factor of 2.
    d.s1 = d.s2 = d.s3 = 1;
    double v[4][3];
    ASSERT_TRUE(d.PhaseFactors(v, 1.0));
    for (auto& f : v) {
        EXPECT_EQ(f[0], 4.0);
        EXPECT_EQ(f[1], 2.0);
        EXPECT_EQ(f[2], 4.0);
    }
    EXPECT_EQ(d.NormalisationFactors(v, 1.0), 1);
    d.s1 = d.s2 = d.s3 = 0;
    // With these sums at 0 all four frames fall on one phase, so some colours have no samples and
    // no finite factor. NormalisationFactors reports this with -1 and fills in the factors of an
    // even spread instead.
    EXPECT_FALSE(d.PhaseFactors(v, 1.0));
    EXPECT_EQ(d.NormalisationFactors(v, 1.0), -1);
    EXPECT_EQ(v[0][0], 4.0);
    EXPECT_EQ(v[0][1], 2.0);

    d.frames = 32;
    d.s1 = 8;
    d.s2 = 5;
    d.s3 = 9; // S0 = 10
    int32_t even = -5;
    EXPECT_EQ(d.PhaseEvenness(even), 1);
    // The rarest phase has 5 frames and the most frequent 10, which gives 50 percent. The start
    // value of -5 shows that the result was really written.
    EXPECT_EQ(even, 50);

    BayerRowDecoder shifts;
    Prepare(shifts, 0);
    shifts.AddShiftToPhaseStatistics(1.0, 0.0);
    // Whole shifts count by parity, so 3 acts like 1. Half a pixel along x splits the frame evenly
    // between the two phases of an odd y shift, 0.5 each.
    shifts.AddShiftToPhaseStatistics(0.5, 3.0);
    EXPECT_DOUBLE_EQ(shifts.s1, 1.0);
    EXPECT_DOUBLE_EQ(shifts.s2, 0.5);
    EXPECT_DOUBLE_EQ(shifts.s3, 0.5);
    EXPECT_EQ(shifts.frames, 2u);
}

TEST(BayerRowDecoderTest, PackedStateRoundTrips) {
    BayerRowDecoder d;
    Prepare(d, 3);
    d.mode = -1;
    d.SetNoDecoding(true);
    const uint32_t state = d.PackState();
    EXPECT_EQ(state & 0xFF, uint32_t{kDecodeSourceWord} | kDecodeUndecoded);
    BayerRowDecoder e;
    // The second decoder is not prepared first, so the packed word alone must restore the phase,
    // mode and flags. Mode -1 checks that a negative value survives the packing.
    e.UnpackState(state);
    EXPECT_EQ(e.px, 1);
    EXPECT_EQ(e.py, 1);
    EXPECT_EQ(e.mode, -1);
    EXPECT_EQ(e.flags, d.flags);
}

} // namespace
