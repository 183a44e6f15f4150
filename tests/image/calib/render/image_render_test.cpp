// Tests of the pipeline's pixel pass: neutral settings pass pixels through,
// disabled channels give black, grey output weights, demosaiced and undecoded
// mosaics, the dark applied once, and the bitmap layout.
#include "image/calib/render/image_render.h"

#include "core/arrays/arry.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Fixture {
    Fixture() {
        InitImageSettings(settings);
        ResetImageAdjustments(settings);
        job.settings = &settings;
    }
    // Renders `source` into a pixel array of its size.
    Arry Render(const Arry& source) {
        // Both iterators are bound anew on each call, so one fixture can render several sources in
        // turn. Everything else in the job (flags, mosaic, decoder, corr, gradation) stays as the
        // test left it and carries over to the next call.
        Arry out;
        MakePixelArray(out, source.DimSize(0), source.DimSize(1));
        job.source.Init(&source);
        job.output.Init(&out);
        job.outputIsArray = true;
        RenderImagePixels(job);
        return out;
    }
    ImageSettings settings;
    ImageRenderJob job;
};

// Widens the channels to int in a vector, so that one EXPECT_EQ compares all three and prints them
// as numbers when it fails.
std::vector<int> RgbImageRender(const Arry& a, int x, int y) {
    const dRGB16 p = *PixelAt(a, x, y);
    return {p.r, p.g, p.b};
}

// Red grows by 1 per column and blue by 1 per row, so swapped coordinates show up in the result:
// with the base 10000, 20000, 30000 the pixel at x = 2, y = 1 is 10002, 20000, 30001.
Arry Pixels(int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(r + x), g, uint16_t(b + y));
    return a;
}

TEST(ImageRenderTest, NeutralSettingsPassPixelsThrough) {
    Fixture f;
    const Arry source = Pixels(3, 2, 10000, 20000, 30000);
    const Arry out = f.Render(source);
    EXPECT_EQ(RgbImageRender(out, 2, 1), (std::vector<int>{10002, 20000, 30001}));
    // The pixel's tag field is outside the three colour values, so the renderer has to set it in a
    // new output array as well.
    EXPECT_EQ(PixelAt(out, 2, 1)->tag, dRGB16::kTag);
}

TEST(ImageRenderTest, WithoutChannelsTheImageIsBlack) {
    Fixture f;
    f.settings.procFlags &= uint16_t(~kProcBackgroundAll);
    const Arry out = f.Render(Pixels(2, 2, 10000, 20000, 30000));
    EXPECT_EQ(RgbImageRender(out, 1, 1), (std::vector<int>{0, 0, 0}));
    // The job flag overrules the cleared channel bits: the settings are still the ones that gave
    // black just before, yet all three channels come through.
    f.job.flags = kRenderAllChannels;
    const Arry all = f.Render(Pixels(2, 2, 10000, 20000, 30000));
    EXPECT_EQ(RgbImageRender(all, 0, 0), (std::vector<int>{10000, 20000, 30000}));
}

TEST(ImageRenderTest, SaturationMinus99GivesGreyByTheWeights) {
    Fixture f;
    f.settings.saturation = -99;
    // Saturation -99 takes the colour away completely, so all channels get one weighted sum. It
    // comes to about 18149.5 and the fraction is cut off, not rounded up.
    const Arry out = f.Render(Pixels(1, 1, 10000, 20000, 30000));
    // (30000 × 0.0004453125 + 20000 × 0.002292879… + 10000 × 0.00116796875) × 256
    EXPECT_EQ(RgbImageRender(out, 0, 0), (std::vector<int>{18149, 18149, 18149}));
}

TEST(ImageRenderTest, GainAndOffsetTables) {
    Fixture f;
    f.settings.level = 2.0;
    f.settings.offset = -1000;
    // The offset is added before the gain: (10000 - 1000) × 2 = 18000, while the other order would
    // give 19000. The other two channels reach the ends of the range: (40000 - 1000) × 2 = 78000
    // is held at 65535, and (900 - 1000) × 2 is held at 0.
    const Arry out = f.Render(Pixels(1, 1, 10000, 40000, 900));
    EXPECT_EQ(RgbImageRender(out, 0, 0), (std::vector<int>{18000, 65535, 0}));
}

// A raw mosaic has one sample per pixel, carried in the red field with green and blue left at 0.
// The samples all differ, so an expected average tells which neighbours went into it.
Arry MosaicImageRender() {
    const int rows[4][4] = {
        {12, 20, 31, 40},
        {52, 66, 70, 80},
        {93, 100, 117, 120},
        {130, 140, 150, 161},
    };
    Arry mosaic;
    MakePixelArray(mosaic, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            *PixelAt(mosaic, x, y) = MakeRGB16(uint16_t(rows[y][x] * 100), 0, 0);
    return mosaic;
}

TEST(ImageRenderTest, DecodedMosaicAndTheDarkOnce) {
    Fixture f;
    BayerRowDecoder decoder;
    decoder.Init();
    // The decoder and the job each hold the phase, and both must name the same one: code 2 makes
    // (2, 2) a red site and (1, 1) a blue one.
    decoder.SetPhase(BayerPhase::FromCode(2));
    decoder.SetSourceKind(kDecodeSourceWord);
    f.job.mosaic = true;
    f.job.phase = BayerPhase::FromCode(2);
    f.job.decoder = &decoder;
    const Arry mosaic = MosaicImageRender();
    Arry out = f.Render(mosaic);
    // Blue of the red site: (6600 + 8000 + 14000 + 16100) >> 2.
    EXPECT_EQ(RgbImageRender(out, 2, 2), (std::vector<int>{11700, 11000, 11175}));
    // At a blue site the roles are swapped: red is the mean of the diagonal neighbours, (1200 +
    // 3100 + 9300 + 11700) / 4 = 6325, green the mean of the four direct ones, (2000 + 5200 + 7000
    // + 10000) / 4 = 6050, and blue is the sample itself.
    EXPECT_EQ(RgbImageRender(out, 1, 1), (std::vector<int>{6325, 6050, 6600}));

    // A dark of 200 everywhere: every sample loses 200 once.
    Arry dark = Pixels(4, 4, 200, 200, 200);
    // Pixels() adds its ramps to red and blue, so the dark is overwritten to be truly flat.
    // Otherwise the expected loss would differ from site to site.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            *PixelAt(dark, x, y) = MakeRGB16(200, 200, 200);
    CorrIter corr;
    corr.SetDark(&dark, nullptr);
    corr.darkOn = true;
    corr.SetMode(1);
    f.job.corr = &corr;
    // The decoder has already run over this mosaic, so it is set up from the start again before
    // the second pass, with the same phase and source kind.
    decoder.Init();
    decoder.SetPhase(BayerPhase::FromCode(2));
    decoder.SetSourceKind(kDecodeSourceWord);
    out = f.Render(mosaic);
    // Each value is exactly 200 below the render without a dark. Averaging keeps a constant loss,
    // so subtracting both before and after demosaicing would show as 400, with red at 11300.
    EXPECT_EQ(RgbImageRender(out, 2, 2), (std::vector<int>{11500, 10800, 10975}));
}

TEST(ImageRenderTest, UndecodedNarrowMosaicShowsOneChannelPerPixel) {
    Fixture f;
    BayerRowDecoder decoder;
    decoder.Init();
    decoder.SetNoDecoding(true);
    f.job.mosaic = true;
    f.job.phase = BayerPhase::FromCode(2); // column 0: red, green, red, green
    f.job.decoder = &decoder;
    // With this flag the sample is shown as grey, whatever its colour site. The 24-bit output
    // keeps the upper byte: 0x1000 gives 0x10 in all three channels, and 0x4000 in the last row
    // gives 0x40.
    f.job.flags = kRenderUndecodedChannels;
    Arry source;
    MakePixelArray(source, 1, 4);
    for (int y = 0; y < 4; ++y)
        *PixelAt(source, 0, y) = MakeRGB16(uint16_t(0x1000 * (y + 1)), 0, 0);
    auto dib = Dib::Create(1, 4, 24);
    f.job.source.Init(&source);
    f.job.output.AttachDib(dib->Bits(), 1, 4, 24);
    f.job.outputIsArray = false;
    RenderImagePixels(f.job);
    EXPECT_EQ(dib->PixelColor(0, 0), 0x101010u);
    EXPECT_EQ(dib->PixelColor(0, 3), 0x404040u);

    // Shown as colours: only the pixel's own channel.
    f.job.flags = 0;
    const Arry colours = f.Render(source);
    EXPECT_EQ(RgbImageRender(colours, 0, 0), (std::vector<int>{0x1000, 0, 0}));
    EXPECT_EQ(RgbImageRender(colours, 0, 1), (std::vector<int>{0, 0x2000, 0}));
}

TEST(ImageRenderTest, NonLinearSaturation) {
    Fixture f;
    f.settings.saturation = -50;
    f.settings.procFlags |= kProcNonLinearSaturation;
    Arry source = Pixels(3, 1, 0, 0, 0);
    *PixelAt(source, 0, 0) = MakeRGB16(10000, 0, 5000);
    *PixelAt(source, 1, 0) = MakeRGB16(20000, 10000, 10000);
    *PixelAt(source, 2, 0) = MakeRGB16(7000, 7000, 7000);
    // Saturation -50 gives the strength 63 used below. In the second pixel the distance of red to
    // the smallest channel shrinks from 10000 to 80010000 >> 15 = 2441, while green and blue are
    // themselves the smallest and stay. The grey pixel has no such distance, so nothing changes.
    const Arry out = f.Render(source);
    EXPECT_EQ(RgbImageRender(out, 0, 0), (std::vector<int>{0, 0, 0})); // a zero channel: black
    // k = 63 × (63 + 10000 × 128 / 20000) = 8001; R = 10000 + (10000 × 8001 >> 15).
    EXPECT_EQ(RgbImageRender(out, 1, 0), (std::vector<int>{12441, 10000, 10000}));
    EXPECT_EQ(RgbImageRender(out, 2, 0), (std::vector<int>{7000, 7000, 7000}));
}

TEST(ImageRenderTest, GradationPerChannelAndJoint) {
    // The table is indexed directly with a 16-bit value and therefore needs all 65536 entries. The
    // job holds only a pointer to it, so the vector has to outlive the renders.
    std::vector<uint16_t> inverted(65536);
    for (int v = 0; v < 65536; ++v)
        inverted[size_t(v)] = uint16_t(65535 - v);
    Fixture f;
    f.job.gradation = inverted.data();
    const Arry source = Pixels(1, 1, 10000, 20000, 30000);
    Arry out = f.Render(source);
    EXPECT_EQ(RgbImageRender(out, 0, 0), (std::vector<int>{55535, 45535, 35535}));

    // Joint: one factor J = G[20000] / 20000 for all channels.
    f.settings.histFlags |= kHistChannelsTogether;
    out = f.Render(source);
    // J = 45535 / 20000 = 2.27675. Red becomes 22767.5, cut to 22767, and blue would be 68302 and
    // is held at 65535, which shifts the hue.
    EXPECT_EQ(RgbImageRender(out, 0, 0), (std::vector<int>{22767, 45535, 65535}));

    // Keeping the hue: J is lowered so that the largest channel just fits.
    f.settings.histFlags |= kHistKeepHue;
    out = f.Render(source);
    // J falls to 65535 / 30000 = 2.1845, so the channels keep their ratio 1 : 2 : 3. The tolerance
    // of 1 allows for rounding of the factor.
    EXPECT_NEAR(PixelAt(out, 0, 0)->r, 21845, 1);
    EXPECT_NEAR(PixelAt(out, 0, 0)->g, 43690, 1);
    EXPECT_NEAR(PixelAt(out, 0, 0)->b, 65535, 1);
}

TEST(ImageRenderTest, BitmapOutputWithColourFringeSuppression) {
    Fixture f;
    f.settings.fringeSuppression = 10000; // strength 1
    f.settings.redBlueMin = 0.0;
    const Arry source = Pixels(1, 1, 200 * 256, 100 * 256, 180 * 256);
    auto dib = Dib::Create(1, 1, 24);
    f.job.source.Init(&source);
    f.job.output.AttachDib(dib->Bits(), 1, 1, 24);
    RenderImagePixels(f.job);
    // The middle byte is green, unchanged at 25600 / 256 = 100. The other two channels, 200 and
    // 180 before, come down to 174 and 100.
    EXPECT_EQ(dib->PixelColor(0, 0), 174u + 256u * 100 + 65536u * 100);
}

} // namespace
