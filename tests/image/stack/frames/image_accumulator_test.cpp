// Tests of the sum image: plain, shifted, sub-pixel, scaled, rotated, transformed,
// drizzled and weighted additions against values worked out by hand, Bayer phase
// normalisation, limits, gain and the failures.
#include "image/stack/frames/image_accumulator.h"

#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using PixelFn = std::function<dRGB16(int32_t x, int32_t y)>;

// f is called once for each pixel and not kept after the return, so a lambda may capture the
// caller's locals by reference.
Arry MakeFrame(int32_t w, int32_t h, const PixelFn& f) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = f(x, y);
    return a;
}

Arry Constant(int32_t w, int32_t h, uint16_t r, uint16_t g, uint16_t b) {
    return MakeFrame(w, h, [&](int32_t, int32_t) { return MakeRGB16(r, g, b); });
}

// Shifts count in 256ths of a pixel, so 256 is one whole pixel. A positive shift moves the
// sampling point forward in the frame: sum column x reads frame column x + shift / 256.
ImageListEntry Shifted(float x, float y) {
    ImageListEntry e = GetNeutralImageListEntry();
    e.shiftX = x;
    e.shiftY = y;
    return e;
}

// The dark switched on in the correction, with or without negative sums.
bool BindDark(CorrIter& corr, const Arry& dark, bool negativeSums) {
    if (!corr.SetDark(&dark, nullptr)) return false;
    // Decides what happens to values below the dark: false floors the difference at 0, true keeps
    // it negative in the sums.
    corr.negativeSums = negativeSums;
    corr.SetMode(1);
    return true;
}

bool Add(ImageAccumulator& acc, Arry& frame, const ImageListEntry& entry) {
    ImageFileIter reader(frame);
    return acc.AddFrame(reader, entry);
}

TEST(ImageAccumulator, PlainAdditionNormalisesToTheMean) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(5, 4));
    ImageListEntry neutral = GetNeutralImageListEntry();
    for (uint16_t k = 1; k <= 3; ++k) {
        Arry frame = MakeFrame(5, 4, [k](int32_t x, int32_t y) {
            return MakeRGB16(uint16_t(1000 * k + x), uint16_t(100 * k + y), uint16_t(7 * k));
        });
        ASSERT_TRUE(Add(acc, frame, neutral));
    }
    EXPECT_EQ(acc.frames, 3u);
    // Red at column 2 adds up to 1002 + 2002 + 3002 = 6006; the division by the count of 3 waits
    // for the normalisation.
    EXPECT_EQ(acc.At(2, 1).r, 6006u);
    EXPECT_EQ(acc.At(2, 1).count, 3u);
    Arry result;
    EXPECT_EQ(acc.GetResult(0, 1, result), 3u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // In the result the tag carries the number of frames that reached the pixel.
            const dRGB16 px = *PixelAt(result, x, y);
            EXPECT_EQ(px.r, 2000 + x);
            EXPECT_EQ(px.g, 200 + y);
            EXPECT_EQ(px.b, 14);
            EXPECT_EQ(px.tag, 3);
        }
    // A second normalisation leaves the means alone.
    acc.Normalise(0, 1);
    EXPECT_EQ(acc.At(4, 3).r, 2004u);
}

TEST(ImageAccumulator, WholePixelShiftCountsTheOverlap) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(4, 2));
    Arry a = MakeFrame(4, 2, [](int32_t x, int32_t) { return MakeRGB16(uint16_t(100 * x), 0, 0); });
    Arry b = MakeFrame(4, 2, [](int32_t x, int32_t) { return MakeRGB16(uint16_t(300 * x), 0, 0); });
    ASSERT_TRUE(Add(acc, a, Shifted(0, 0)));
    ASSERT_TRUE(Add(acc, b, Shifted(256, 0)));
    // Frame b's column u lands on sum column u - 1.
    const uint32_t counts[4] = {2, 2, 2, 1};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(acc.At(x, 1).count, counts[x]) << x;
    acc.Normalise(0, 1);
    // Each pixel is divided by its own count, not by the number of frames: column 3 would need a
    // column 4 in frame b, so the 300 of frame a stands alone and is not halved.
    const uint32_t means[4] = {(0 + 300) / 2, (100 + 600) / 2, (200 + 900) / 2, 300};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(acc.At(x, 0).r, means[x]) << x;
}

// A frame that misses the sums is no error: the call returns true, but the frame is not counted
// and frames stays 0.
TEST(ImageAccumulator, FrameOutsideTheSumsAddsNothing) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(4, 4));
    Arry frame = Constant(4, 4, 500, 500, 500);
    EXPECT_TRUE(Add(acc, frame, Shifted(256 * 10, 0)));
    EXPECT_EQ(acc.frames, 0u);
    EXPECT_EQ(acc.At(0, 0).count, 0u);
}

TEST(ImageAccumulator, SubPixelShiftInterpolatesBilinearly) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(6, 5));
    // Linear ramps make the bilinear results exact: sum column 2 samples column 2.5, giving (200 +
    // 300) / 2 = 250, and sum row 1 samples row 1.25, giving 0.75 × 1000 + 0.25 × 2000 = 1250.
    Arry frame = MakeFrame(6, 5, [](int32_t x, int32_t y) {
        return MakeRGB16(uint16_t(100 * x), uint16_t(1000 * y), 9);
    });
    ASSERT_TRUE(Add(acc, frame, Shifted(128, 64))); // half a pixel right, a quarter down
    EXPECT_EQ(acc.frames, 1u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const HiRes& c = acc.At(x, y);
            EXPECT_EQ(c.count, 1u) << x << "," << y;
            EXPECT_EQ(c.r, uint32_t(100 * x + 50)) << x << "," << y;
            EXPECT_EQ(c.g, uint32_t(1000 * y + 250)) << x << "," << y;
            EXPECT_EQ(c.b, 9u);
        }
    // Half a pixel beyond the last column and the last row's border are not
    // covered at full coverage.
    EXPECT_EQ(acc.At(5, 0).count, 0u);
    EXPECT_EQ(acc.At(0, 4).count, 0u);
}

TEST(ImageAccumulator, AnyCoverageTakesTheBorderRow) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(6, 5));
    // Sum row 4 samples row 4.25, a quarter of a pixel past the last row. With anyCoverage the
    // edge row is taken there at its full value, so the pixel counts and 800 is not dimmed.
    acc.anyCoverage = true;
    Arry frame = Constant(6, 5, 800, 800, 800);
    ASSERT_TRUE(Add(acc, frame, Shifted(128, 64)));
    EXPECT_EQ(acc.At(2, 4).count, 1u);
    EXPECT_EQ(acc.At(2, 4).r, 800u);
    EXPECT_EQ(acc.At(5, 0).count, 0u); // more than half a pixel outside
}

TEST(ImageAccumulator, ScaleTwoRepeatsEachPixel) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSize(4, 4, 2.0));
    ASSERT_EQ(acc.Width(), 8);
    ASSERT_EQ(acc.Height(), 8);
    EXPECT_EQ(acc.centreX, 4.0);
    acc.anyCoverage = true;
    Arry frame = MakeFrame(4, 4, [](int32_t x, int32_t y) {
        return MakeRGB16(uint16_t(100 * x), uint16_t(100 * y), 1);
    });
    ASSERT_TRUE(Add(acc, frame, GetNeutralImageListEntry()));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(acc.At(x, y).count, 1u) << x << "," << y;
            // Values repeat without blending: sum columns 4 and 5 both hold source column 2, so
            // both read 200.
            EXPECT_EQ(acc.At(x, y).r, uint32_t(100 * (x / 2))) << x << "," << y;
            EXPECT_EQ(acc.At(x, y).g, uint32_t(100 * (y / 2))) << x << "," << y;
        }
}

TEST(ImageAccumulator, ReductionAveragesAreas) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSize(8, 8, 0.5));
    ASSERT_EQ(acc.Width(), 4);
    Arry frame = MakeFrame(8, 8, [](int32_t x, int32_t y) {
        return MakeRGB16(uint16_t(100 * x), uint16_t(10 * y), 5);
    });
    ASSERT_TRUE(Add(acc, frame, GetNeutralImageListEntry()));
    // Sum pixel (i, j) averages source pixels 2i, 2i + 1 and 2j, 2j + 1.
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(acc.At(i, j).count, 1u) << i << "," << j;
            // For i = 1, columns 2 and 3 give (200 + 300) / 2 = 250; for j = 1, rows 2 and 3 give
            // (20 + 30) / 2 = 25. The last row and column of the sums are not checked.
            EXPECT_EQ(acc.At(i, j).r, uint32_t(200 * i + 50)) << i << "," << j;
            EXPECT_EQ(acc.At(i, j).g, uint32_t(20 * j + 5)) << i << "," << j;
        }
}

// Destination (x, y) of a quarter turn of a w × w frame shows source (w-1-y, x).
void ExpectQuarterTurn(const ImageAccumulator& acc, int32_t w) {
    for (int32_t y = 0; y < w; ++y)
        for (int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(acc.At(x, y).count, 1u) << x << "," << y;
            // With w = 6, sum pixel (1, 0) shows source (5, 1), so red is 500 and green 100.
            // Checking both colours tells this turn from a mirror image and from a turn the other
            // way.
            EXPECT_EQ(acc.At(x, y).r, uint32_t(100 * (w - 1 - y))) << x << "," << y;
            EXPECT_EQ(acc.At(x, y).g, uint32_t(100 * x)) << x << "," << y;
        }
}

Arry RampImageAccumulator(int32_t w) {
    return MakeFrame(w, w, [](int32_t x, int32_t y) {
        return MakeRGB16(uint16_t(100 * x), uint16_t(100 * y), 3);
    });
}

TEST(ImageAccumulator, QuarterTurnByAngle) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(6, 6));
    // A float cannot hold pi / 2 exactly, so border samples may land slightly outside the frame,
    // where the rule of full coverage would drop them.
    acc.anyCoverage = true;
    Arry frame = RampImageAccumulator(6);
    ImageListEntry entry = GetNeutralImageListEntry();
    entry.angle = float(std::numbers::pi / 2);
    ASSERT_TRUE(Add(acc, frame, entry));
    ExpectQuarterTurn(acc, 6);
}

TEST(ImageAccumulator, QuarterTurnByTransformationRecord) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(6, 6));
    acc.anyCoverage = true;
    Arry frame = RampImageAccumulator(6);
    ImageListEntry entry = GetNeutralImageListEntry();
    entry.trans.order = 2; // a polynomial whose higher terms are 0
    entry.trans.cx[2] = -1.0;
    entry.trans.cy[1] = 1.0;
    // The linear terms turn about the centre 3, giving source x = 3 - (y - 3) = 6 - y. The shift
    // of -1 pixel makes that 5 - y, which is the w - 1 - y the check expects.
    entry.shiftX = -256; // the record's constants do not count: the shift does
    ASSERT_TRUE(Add(acc, frame, entry));
    ExpectQuarterTurn(acc, 6);
}

TEST(ImageAccumulator, DrizzleOfAConstantFrameStaysConstant) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(8, 8));
    acc.drizzle = true;
    Arry frame = Constant(8, 8, 1234, 2345, 3456);
    ASSERT_TRUE(Add(acc, frame, Shifted(100, 50)));
    ASSERT_TRUE(Add(acc, frame, Shifted(-30, 200)));
    // Drizzled frames gather in a buffer of their own. Normalise carries the result into the sums,
    // and from then on DrizzleBuffer returns null.
    ASSERT_NE(acc.DrizzleBuffer(), nullptr);
    EXPECT_EQ(acc.drizzleFrames, 2u);
    acc.Normalise(0, 1);
    EXPECT_EQ(acc.DrizzleBuffer(), nullptr);
    // The rim is left out because a shifted frame may cover a cell there only in part, as in
    // column 7, where a shift of 100 / 256 reaches beyond the frame.
    for (int32_t y = 1; y < 7; ++y)
        for (int32_t x = 1; x < 7; ++x) {
            const HiRes& c = acc.At(x, y);
            EXPECT_EQ(c.r, 1234u) << x << "," << y;
            EXPECT_EQ(c.g, 2345u) << x << "," << y;
            EXPECT_EQ(c.b, 3456u) << x << "," << y;
            EXPECT_EQ(c.count, 2u) << x << "," << y;
        }
}

// A mosaic frame: every site holds its sample in word 0.
Arry Mosaic(int32_t w, int32_t h, uint16_t value) {
    return MakeFrame(w, h, [value](int32_t, int32_t) { return MakeRGB16(value, 0, 0); });
}

void MakeUndecodedBayer(ImageAccumulator& acc) {
    acc.decoder.SetInterpolation(true);
    acc.decoder.SetPhase(BayerPhase::FromCode(0));
    // Mode 0 keeps the colours apart: each sample goes only to the colour of its site, and
    // Normalise later makes up for the sites that gave a colour nothing.
    acc.decoder.mode = 0;
}

TEST(ImageAccumulator, RawBayerDrizzleOfAConstantMosaicStaysConstant) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(8, 8));
    MakeUndecodedBayer(acc);
    acc.drizzle = true;
    // The reader decodes a borrowed mosaic in place: each addition gets its own.
    Arry first = Mosaic(8, 8, 1000);
    Arry second = Mosaic(8, 8, 1000);
    // Half a pixel both ways makes a sum cell overlap a 2 × 2 block of sites, so red, green and
    // blue all reach it. Each colour has its own weight to be divided by, which is why the
    // constant 1000 comes back in all three.
    ASSERT_TRUE(Add(acc, first, Shifted(128, 128)));
    ASSERT_TRUE(Add(acc, second, Shifted(0, 64)));
    EXPECT_EQ(acc.drizzleFrames, 2u);
    acc.Normalise(0, 1);
    for (int32_t y = 1; y < 6; ++y)
        for (int32_t x = 1; x < 6; ++x) {
            const HiRes& c = acc.At(x, y);
            EXPECT_EQ(c.r, 1000u) << x << "," << y;
            EXPECT_EQ(c.g, 1000u) << x << "," << y;
            EXPECT_EQ(c.b, 1000u) << x << "," << y;
        }
}

TEST(ImageAccumulator, FourBayerPhasesNormaliseWithFactorsFourAndTwo) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(8, 8));
    MakeUndecodedBayer(acc);
    Arry frame = Mosaic(12, 12, 1000);
    const float shifts[4][2] = {{0, 0}, {256, 0}, {0, 256}, {256, 256}};
    for (const auto& s : shifts)
        ASSERT_TRUE(Add(acc, frame, Shifted(s[0], s[1])));
    EXPECT_EQ(acc.frames, 4u);
    EXPECT_EQ(acc.decoder.s1, 1.0);
    EXPECT_EQ(acc.decoder.s2, 1.0);
    EXPECT_EQ(acc.decoder.s3, 1.0);
    EXPECT_EQ(acc.PhaseEvenness(), 100);
    // Each sum pixel saw every colour of the 2 × 2 cell once: red and blue one
    // sample in four, green two.
    const HiRes& before = acc.At(3, 3);
    EXPECT_EQ(before.count, 4u);
    EXPECT_EQ(before.r, 1000u);
    EXPECT_EQ(before.g, 2000u);
    EXPECT_EQ(before.b, 1000u);
    acc.Normalise(0, 1);
    // Red gives 1000 × 4 / 4 = 1000 and green 2000 × 2 / 4 = 1000. The three colours share one
    // count, so without the factors red would come out as 250 and green as 500.
    EXPECT_EQ(acc.At(3, 3).r, 1000u);
    EXPECT_EQ(acc.At(3, 3).g, 1000u);
    EXPECT_EQ(acc.At(3, 3).b, 1000u);
    EXPECT_EQ(acc.decoder.mode, 1);
    EXPECT_EQ(acc.PhaseEvenness(), -1);
}

TEST(ImageAccumulator, LimitedUndecodedBayerGoesIntoItsColourOfTheDrizzleBuffer) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(4, 4));
    MakeUndecodedBayer(acc);
    Arry frame = MakeFrame(4, 4, [](int32_t x, int32_t y) {
        return MakeRGB16(x == 2 && y == 2 ? 61000 : uint16_t(100 + 10 * x + y), 0, 0);
    });
    ImageFileIter reader(frame);
    CorrIter corr;
    // The limit sends undecoded Bayer data into the drizzle buffer although drizzle is not
    // switched on. One shared count with the factors 4 and 2 presumes that all four phases
    // arrived; weights per colour stay right when a single site is left out.
    ASSERT_TRUE(acc.AddTransformedFrame(reader, GetNeutralImageListEntry(), corr, 60000, nullptr));
    ASSERT_NE(acc.DrizzleBuffer(), nullptr);
    EXPECT_EQ(acc.drizzleFrames, 1u);
    const BayerPhase phase = BayerPhase::FromCode(0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const HiResWeighted& cell = acc.DrizzleBuffer()[y * 4 + x];
            const int32_t colour = phase.ColourAt(x, y);
            const bool cut = x == 2 && y == 2;
            // At the full weight of 256 the sum holds the plain value, not the value times 256.
            EXPECT_EQ(cell.weight[colour], cut ? 0u : 256u) << x << "," << y;
            EXPECT_EQ(cell.sum[colour], cut ? 0u : uint32_t(100 + 10 * x + y)) << x << "," << y;
            EXPECT_EQ(cell.weight[0] + cell.weight[1] + cell.weight[2], cut ? 0u : 256u);
        }
    acc.Normalise(0, 1);
    const HiRes& normalised = acc.At(1, 0);
    const uint32_t words[3] = {normalised.r, normalised.g, normalised.b};
    EXPECT_EQ(words[phase.ColourAt(1, 0)], 110u);
}

TEST(ImageAccumulator, WeightsFromTheFourthWord) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(4, 4));
    // The weight comes from the frame's fourth word. With a shift of 8 the count gathers weights
    // times 256, here (1 + 3) × 256 = 1024, and normalising brings it back to 4.
    acc.weightShift = 8;
    Arry light = MakeFrame(4, 4, [](int32_t, int32_t) { return dRGB16{1000, 100, 10, 1}; });
    Arry heavy = MakeFrame(4, 4, [](int32_t, int32_t) { return dRGB16{4000, 500, 50, 3}; });
    ASSERT_TRUE(Add(acc, light, GetNeutralImageListEntry()));
    ASSERT_TRUE(Add(acc, heavy, GetNeutralImageListEntry()));
    EXPECT_EQ(acc.At(1, 1).count, 4u * 256);
    acc.Normalise(0, 1);
    EXPECT_EQ(acc.At(1, 1).r, 3250u); // (1000 + 3 × 4000) / 4
    EXPECT_EQ(acc.At(1, 1).g, 400u);
    EXPECT_EQ(acc.At(1, 1).b, 40u);
    EXPECT_EQ(acc.At(1, 1).count, 4u);
}

TEST(ImageAccumulator, WeightsThroughTheSamplerAndGain) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(6, 6));
    acc.weightShift = 8;
    Arry light = MakeFrame(6, 6, [](int32_t, int32_t) { return dRGB16{1000, 100, 10, 1}; });
    Arry heavy = MakeFrame(6, 6, [](int32_t, int32_t) { return dRGB16{4000, 500, 50, 3}; });
    // Fractional shifts send both frames through the sampler. As each frame is constant,
    // interpolation changes nothing and only the weights decide the mean.
    ImageListEntry gained = Shifted(64, 32);
    gained.preamp = 2.0f; // doubles the weight: the mean of equal values is unchanged
    ASSERT_TRUE(Add(acc, light, gained));
    ASSERT_TRUE(Add(acc, heavy, Shifted(-100, 0)));
    EXPECT_EQ(acc.At(2, 2).count, (2u * 1 + 3) * 256);
    acc.Normalise(0, 1);
    EXPECT_EQ(acc.At(2, 2).r, 2800u); // (2 × 1000 + 3 × 4000) / 5
    EXPECT_EQ(acc.At(2, 2).count, 5u);
}

TEST(ImageAccumulator, LimitLeavesOutBrightPixels) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(3, 1));
    // One colour above the limit drops the whole pixel: red 61000 exceeds 60000, so the count
    // stays 0 although green and blue are only 100.
    Arry frame = MakeFrame(3, 1, [](int32_t x, int32_t) {
        return x == 1 ? MakeRGB16(61000, 100, 100) : MakeRGB16(500, 100, 100);
    });
    ImageFileIter reader(frame);
    CorrIter corr;
    ASSERT_TRUE(acc.AddTransformedFrame(reader, GetNeutralImageListEntry(), corr, 60000, nullptr));
    EXPECT_EQ(acc.At(0, 0).count, 1u);
    EXPECT_EQ(acc.At(1, 0).count, 0u);
    EXPECT_EQ(acc.At(1, 0).r, 0u);
}

// Without weights the gain multiplies the value itself, and the limit applies to the product: 1000
// × 1.5 = 1500 stays below 2000 but exceeds 1400. A limit of 0 means none. The product is cut, not
// rounded: 0.5 × 1001 = 500.5 gives 500.
TEST(ImageAccumulator, GainMultipliesValues) {
    struct Case {
        const char* name;
        float preamp;
        int32_t limit;
        uint16_t value;
        uint32_t expectedSum;
        uint32_t expectedCount;
    };
    const Case cases[] = {
        {"gain 1.5 without limit", 1.5f, 0, 1000, 1500, 1},
        {"gain 1.5, limit above the scaled value", 1.5f, 2000, 1000, 1500, 1},
        {"gain 1.5, value above limit / gain", 1.5f, 1400, 1000, 0, 0},
        {"gain 0.5 truncates", 0.5f, 0, 1001, 500, 1},
    };
    for (const Case& c : cases) {
        ImageAccumulator acc;
        ASSERT_TRUE(acc.SetSizeUnscaled(2, 2));
        Arry frame = Constant(2, 2, c.value, c.value, c.value);
        ImageFileIter reader(frame);
        CorrIter corr;
        ImageListEntry entry = GetNeutralImageListEntry();
        entry.preamp = c.preamp;
        ASSERT_TRUE(acc.AddTransformedFrame(reader, entry, corr, c.limit, nullptr)) << c.name;
        EXPECT_EQ(acc.At(1, 1).r, c.expectedSum) << c.name;
        EXPECT_EQ(acc.At(1, 1).count, c.expectedCount) << c.name;
    }
}

TEST(ImageAccumulator, DarkOfAnotherSizeIsRefused) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(4, 4));
    Arry frame = Constant(4, 4, 500, 500, 500);
    Arry dark = Constant(3, 4, 10, 10, 10);
    CorrIter corr;
    // Binding a dark of another size succeeds; the mismatch only shows when a frame is added. That
    // call then fails, leaves its message in the reader and does not touch the sums.
    ASSERT_TRUE(BindDark(corr, dark, false));
    ImageFileIter reader(frame);
    EXPECT_FALSE(acc.AddTransformedFrame(reader, GetNeutralImageListEntry(), corr, 0, nullptr));
    EXPECT_STREQ(reader.ErrorText(), "Die Bildgröße passt nicht zum Korrekturbild!");
    EXPECT_EQ(acc.frames, 0u);
    EXPECT_EQ(acc.At(0, 0).count, 0u);
}

TEST(ImageAccumulator, DarkIsSubtractedOnTheWholePixelRoad) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(4, 4));
    Arry frame = MakeFrame(4, 4, [](int32_t x, int32_t y) {
        return MakeRGB16(uint16_t(500 + x), uint16_t(600 + y), 700);
    });
    Arry dark = MakeFrame(4, 4, [](int32_t x, int32_t y) {
        return MakeRGB16(uint16_t(10 * x), uint16_t(10 * y), 800);
    });
    CorrIter corr;
    ASSERT_TRUE(BindDark(corr, dark, false));
    ImageFileIter reader(frame);
    // Shifted by one pixel: sum (x, y) gets frame (x + 1, y + 1).
    ASSERT_TRUE(acc.AddTransformedFrame(reader, Shifted(256, 256), corr, 0, nullptr));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // The dark follows the position in the frame, not in the sums: sum (0, 0) gets frame
            // (1, 1), so red is 501 - 10 = 491. Subtracting at the sum's position would give 501.
            EXPECT_EQ(acc.At(x, y).r, uint32_t(500 + x + 1 - 10 * (x + 1))) << x << "," << y;
            EXPECT_EQ(acc.At(x, y).g, uint32_t(600 + y + 1 - 10 * (y + 1))) << x << "," << y;
            EXPECT_EQ(acc.At(x, y).b, 0u) << x << "," << y; // floored at 0
        }
    EXPECT_EQ(acc.At(3, 3).count, 0u);
}

TEST(ImageAccumulator, NegativeSumsNormaliseWithTheOffset) {
    struct Case {
        double offset;
        uint32_t below;
        uint32_t above;
    };
    // Pixel 0 lies 50 below the dark, pixel 1 30 above it.
    const Case cases[] = {{0.0, 0, 30}, {200.0, 150, 230}};
    for (const Case& c : cases) {
        ImageAccumulator acc;
        ASSERT_TRUE(acc.SetSizeUnscaled(2, 1));
        Arry dark = Constant(2, 1, 150, 150, 150);
        CorrIter corr;
        ASSERT_TRUE(BindDark(corr, dark, true));
        for (int32_t k = 0; k < 2; ++k) {
            Arry frame = MakeFrame(2, 1, [](int32_t x, int32_t) {
                return x == 0 ? MakeRGB16(100, 100, 100) : MakeRGB16(180, 180, 180);
            });
            ImageFileIter reader(frame);
            ASSERT_TRUE(
                acc.AddTransformedFrame(reader, GetNeutralImageListEntry(), corr, 0, nullptr));
        }
        EXPECT_TRUE(acc.signedSums);
        // The sum word is unsigned. While signedSums is set it can hold a negative total as a
        // 32-bit pattern and must be read as signed: 2 × (100 - 150) = -100.
        EXPECT_EQ(int32_t(acc.At(0, 0).r), -100);
        // The offset is added once to the mean, not once per frame: -100 / 2 + 200 = 150 and 60 /
        // 2 + 200 = 230. With offset 0 the mean of -50 is floored at 0.
        acc.Normalise(c.offset, 1);
        EXPECT_FALSE(acc.signedSums);
        EXPECT_EQ(acc.At(0, 0).r, c.below) << c.offset;
        EXPECT_EQ(acc.At(1, 0).g, c.above) << c.offset;
    }
}

TEST(ImageAccumulator, SizesAndCentres) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSize(101, 51, 1.5));
    // Sizes are rounded down: 101 × 1.5 = 151.5 gives 151, and 51 × 1.5 = 76.5 gives 76.
    EXPECT_EQ(acc.Width(), 151);
    EXPECT_EQ(acc.Height(), 76);
    // The centre is the whole-number half of the frame size times the scale, 50 × 1.5 = 75 and 25
    // × 1.5 = 37.5. Half the width of the sums would give 75.5 instead.
    EXPECT_DOUBLE_EQ(acc.centreX, 75.0);
    EXPECT_DOUBLE_EQ(acc.centreY, 37.5);
    EXPECT_FALSE(acc.unitScale);
    ASSERT_TRUE(acc.SetSizeForRegion(100, 80, 10, 20, 40, 30, 1.0));
    EXPECT_EQ(acc.Width(), 40);
    // A region keeps the centre of the whole frame, measured from the region's corner: 50 - 10 =
    // 40 and 40 - 20 = 20. It need not be the middle of the region.
    EXPECT_DOUBLE_EQ(acc.centreX, 40.0);
    EXPECT_DOUBLE_EQ(acc.centreY, 20.0);
    EXPECT_TRUE(acc.unitScale);
    EXPECT_FALSE(acc.SetSizeUnscaled(0, 10));
    // A refused size does not leave the earlier sums in place: the width drops to 0, and adding a
    // frame after a refusal fails too.
    EXPECT_EQ(acc.Width(), 0);
    EXPECT_FALSE(acc.SetSizeUnscaled(100000, 100000));
    Arry frame = Constant(2, 2, 1, 1, 1);
    EXPECT_FALSE(Add(acc, frame, GetNeutralImageListEntry()));
}

TEST(ImageAccumulator, ExportClampsAndSpreadsGrey) {
    ImageAccumulator acc;
    ASSERT_TRUE(acc.SetSizeUnscaled(2, 1));
    // The values are written directly as finished means, and normalised is set to match. Dividing
    // 70000 by its count of 3 would give 23333, and the clamp at 65535 would not be reached.
    acc.Sums()[0] = HiRes{70000, 5, 6, 3};
    acc.Sums()[1] = HiRes{42, 5, 6, 1};
    acc.frames = 3;
    acc.normalised = true;
    Arry out;
    EXPECT_EQ(acc.Export(out), 3u);
    EXPECT_EQ(PixelAt(out, 0, 0)->r, 65535);
    EXPECT_EQ(PixelAt(out, 0, 0)->tag, 3);
    // With lastChannel 0 the red value is spread to green and blue: 42 replaces the 5 and 6 stored
    // there.
    acc.lastChannel = 0;
    acc.Export(out);
    EXPECT_EQ(PixelAt(out, 1, 0)->g, 42);
    EXPECT_EQ(PixelAt(out, 1, 0)->b, 42);
}

} // namespace
