// The sum image's finishing steps of masters: the bright-pixel cut of darks
// (per Bayer site and against the mean, with a reference dark), restoring cut
// hot pixels, pixels beyond limits and their filling, demosaicing, merging and
// the polynomial smoothing of flats.
#include "image/calib/masters/sum_image.h"

#include "core/arrays/arry.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/masters/fill_pixels.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

// A frame of one colour (grey when only v is given).
Arry Flat(int32_t w, int32_t h, uint16_t v, int32_t g = -1, int32_t b = -1) {
    Arry a;
    MakePixelArray(a, w, h);
    const dRGB16 pixel = MakeRGB16(v, g < 0 ? v : uint16_t(g), b < 0 ? v : uint16_t(b));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = pixel;
    return a;
}

TEST(MasterFinishTest, TheBayerCutKeepsCutValuesApartAndRestoresThem) {
    SumImage acc;
    acc.lastChannel = 0;
    acc.cutMode = -1 - 0; // phase 0: (0, 0) is green, (1, 0) blue, (0, 1) red
    acc.cutLimit[0] = 1000;
    acc.cutLimit[1] = 65535;
    acc.cutLimit[2] = 65535;
    Arry frame = Flat(4, 4, 500);
    PixelAt(frame, 0, 1)->r = 3000; // a red site above its limit
    PixelAt(frame, 0, 0)->r = 3000; // a green site: its limit is not reached
    for (int32_t k = 0; k < 3; ++k)
        ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
    EXPECT_EQ(acc.frames, 3u);
    EXPECT_EQ(acc.At(0, 1).count, 0u);
    EXPECT_EQ(acc.At(0, 1).g, 9000u); // the cut sum
    EXPECT_EQ(acc.At(0, 1).b, 3u);    // the number cut
    EXPECT_EQ(acc.At(0, 0).r, 9000u);
    EXPECT_EQ(acc.At(0, 0).count, 3u);
    EXPECT_EQ(acc.RestoreCutValues(0), 1);
    EXPECT_EQ(acc.At(0, 1).r, 9000u);
    EXPECT_EQ(acc.At(0, 1).count, 3u);
}

TEST(MasterFinishTest, TheMeanCutRejectsPixelsAgainstTheReferenceDark) {
    SumImage acc;
    acc.cutMode = 1000; // mean limit
    for (int32_t& l : acc.cutLimit)
        l = 800;
    Arry dark = Flat(3, 3, 400);
    acc.referenceDark = &dark;
    Arry frame = Flat(3, 3, 1000);                       // 600 above the dark: accepted
    *PixelAt(frame, 1, 1) = MakeRGB16(1300, 1300, 1300); // 900 in each channel
    *PixelAt(frame, 2, 1) = MakeRGB16(1300, 1300, 1000); // one channel stays below
    ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
    EXPECT_EQ(acc.At(0, 0).count, 1u);
    EXPECT_EQ(acc.At(1, 1).count, 0u);
    EXPECT_EQ(acc.At(1, 1).r, 0u);
    EXPECT_EQ(acc.At(2, 1).count, 1u);
    // A limit above 65279 leaves only the mean: 900 a channel stays within 1000.
    SumImage meanOnly;
    meanOnly.cutMode = 1000;
    meanOnly.cutLimit[2] = 65535;
    meanOnly.referenceDark = &dark;
    ASSERT_EQ(meanOnly.AddMasterFrame(frame), nullptr);
    EXPECT_EQ(meanOnly.At(1, 1).count, 1u);
    // A dark of half the size: the message with the note on Bayer darks.
    Arry half = Flat(1, 1, 0);
    Arry even = Flat(2, 2, 0);
    SumImage other;
    other.cutMode = 1000;
    other.referenceDark = &half;
    EXPECT_NE(std::string(other.AddMasterFrame(even)).find("nicht vorab Bayer-dekodiert"),
              std::string::npos);
}

TEST(MasterFinishTest, PixelsBeyondTheLimitsAreListedAndFilledFromTheirNeighbours) {
    SumImage acc;
    Arry frame = Flat(6, 6, 1000);
    PixelAt(frame, 2, 3)->g = 10;    // dark in green only
    PixelAt(frame, 4, 1)->r = 60000; // bright in red
    ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
    FillPixelList list;
    const int64_t low[3] = {100, 100, 100}, high[3] = {5000, 5000, 5000};
    int32_t below = 0, above = 0;
    acc.CollectOutside(list, low, high, -1, 7, below, above);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(above, 1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(acc.InterpolateSumPixels(list, -1, 266, nullptr), 0);
    EXPECT_EQ(acc.At(2, 3).g, 1000u);
    EXPECT_EQ(acc.At(4, 1).r, 1000u);
    EXPECT_EQ(acc.At(4, 1).count, 1u);
}

// A mosaic is listed plane by plane (red, green, blue, then the second green),
// each plane row by row, with the full image's columns and rows and mask 1;
// the second green takes the green limits and the green channel bit, and a
// plane whose bit is not in the mask is left out.
TEST(MasterFinishTest, AMosaicIsListedPlaneByPlane) {
    const int32_t p = 2;
    const BayerPhase phase = BayerPhase::FromCode(p);
    SumImage acc;
    Arry frame = Flat(5, 4, 1000);
    // Dark pixels, in row order: (1, 0), (0, 1), (4, 2), (3, 3), (2, 2), (0, 3).
    const int32_t dark[][2] = {{1, 0}, {0, 1}, {4, 2}, {3, 3}, {2, 2}, {0, 3}};
    for (const auto& d : dark)
        PixelAt(frame, d[0], d[1])->r = 10;
    ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
    // The sites' planes: red 0, the green beside red 1, blue 2, the other green 3.
    const auto plane = [&](int32_t x, int32_t y) {
        const int32_t c = phase.ColourAt(x, y);
        if (c != kBayerGreen) return c == kBayerRed ? 0 : 2;
        return phase.ColourAt(x ^ 1, y) == kBayerRed ? 1 : 3;
    };
    std::vector<std::array<int32_t, 3>> expected; // plane, row, column
    for (const auto& d : dark)
        expected.push_back({plane(d[0], d[1]), d[1], d[0]});
    std::sort(expected.begin(), expected.end());
    const int64_t low[3] = {100, 100, 100}, high[3] = {5000, 5000, 5000};
    for (const uint32_t mask : {7u, 5u}) {
        SCOPED_TRACE(mask);
        FillPixelList list;
        int32_t below = 0, above = 0;
        acc.CollectOutside(list, low, high, p, mask, below, above);
        const int32_t colourOfPlane[4] = {0, 1, 2, 1};
        std::vector<std::array<int32_t, 3>> want;
        for (const auto& e : expected)
            if (mask & (1u << colourOfPlane[e[0]])) want.push_back(e);
        ASSERT_EQ(list.Count(), int32_t(want.size()));
        EXPECT_EQ(below, list.Count());
        EXPECT_EQ(above, 0);
        for (int32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list[i].x, want[size_t(i)][2]) << i;
            EXPECT_EQ(list[i].y, want[size_t(i)][1]) << i;
            EXPECT_EQ(list[i].mask, 1) << i;
            EXPECT_EQ(plane(list[i].x, list[i].y), want[size_t(i)][0]) << i;
        }
    }
}

// Two dead greens diagonal to each other lie in the two green planes, so the
// mosaic lists them apart, with dead greens of both planes rows below in
// between; each must still be filled from good neighbours only, never from
// another's dead value.
TEST(MasterFinishTest, DiagonalDeadGreensOfBothPlanesAreFilledFromGoodNeighbours) {
    const int32_t p = 2;
    const BayerPhase phase = BayerPhase::FromCode(p);
    SumImage acc;
    Arry frame = Flat(10, 10, 1000);
    int32_t gx = 0;
    while (phase.ColourAt(gx, 4) != kBayerGreen)
        ++gx;
    // (gx, 4) and (gx + 1, 3) are diagonal greens; (gx + 2, 8) lies in the plane
    // of the first, (gx + 3, 7) in that of the second, both rows below.
    const int32_t dead[][2] = {{gx, 4}, {gx + 1, 3}, {gx + 2, 8}, {gx + 3, 7}};
    for (const auto& d : dead) {
        ASSERT_EQ(phase.ColourAt(d[0], d[1]), kBayerGreen);
        PixelAt(frame, d[0], d[1])->r = 10;
    }
    ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
    const int64_t low[3] = {100, 100, 100}, high[3] = {5000, 5000, 5000};
    FillPixelList list;
    int32_t below = 0, above = 0;
    acc.CollectOutside(list, low, high, p, 7, below, above);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(acc.InterpolateSumPixels(list, p, 0, nullptr), 0);
    for (const auto& d : dead)
        EXPECT_EQ(acc.At(d[0], d[1]).r, 1000u) << d[0] << "," << d[1];
}

// Sums whose counts are weights: a neighbour serves when its count is not 0, so a
// pixel the dark emptied (count 0, not listed) is left out and a listed one with
// a count is taken; the listed-pixel test does the reverse. Values
// 1000 + 100 x + 10 y, pixel (1, 2) emptied, (2, 2) and (3, 2) listed, one pass.
TEST(MasterFinishTest, TheWeightedFillerTakesNeighboursByTheirCounts) {
    struct Case {
        int32_t flags;
        uint32_t at22, at32;
    };
    const Case cases[] = {
        // (3·(1320 + 1210 + 1230) + 2·(1110 + 1310 + 1130 + 1330)) / 17, then (3, 2)
        // from the filled (2, 2): (3·(1237 + 1420 + 1310 + 1330) + 2·5280) / 20.
        {kFillWeightedCounts, 1237, 1322},
        // (3·(0 + 1210 + 1230) + 2·4880) / 17; (3, 2) uses (2, 2) once it is filled.
        {0, 1004, (3 * (1004 + 1420 + 1310 + 1330) + 2 * 5280) / 20},
        // Same-colour filling has no meaning for the weighted test and is ignored.
        {kFillWeightedCounts | kFillSameColour, 1237, 1322},
    };
    for (const Case& c : cases) {
        SumImage acc;
        Arry frame, dark;
        MakePixelArray(frame, 5, 5);
        MakePixelArray(dark, 5, 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const auto v = uint16_t(1000 + 100 * x + 10 * y);
                *PixelAt(frame, x, y) = MakeRGB16(v, v, v);
                *PixelAt(dark, x, y) = MakeRGB16(0, 0, 0);
            }
        *PixelAt(dark, 1, 2) = MakeRGB16(60000, 60000, 60000);
        ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
        ASSERT_EQ(acc.SubtractDark(dark, 1), nullptr);
        ASSERT_EQ(acc.At(1, 2).count, 0u);
        FillPixelList list;
        list.Add(2, 2, 7);
        list.Add(3, 2, 7);
        EXPECT_EQ(acc.InterpolateSumPixels(list, -1, c.flags, nullptr), 0) << c.flags;
        EXPECT_EQ(acc.At(2, 2).r, c.at22) << c.flags;
        EXPECT_EQ(acc.At(2, 2).b, c.at22) << c.flags;
        EXPECT_EQ(acc.At(3, 2).g, c.at32) << c.flags;
        EXPECT_EQ(acc.At(2, 2).count, 1u) << c.flags;
        EXPECT_EQ(acc.At(1, 2).r, 0u) << c.flags; // not listed: left as it is
    }
}

TEST(MasterFinishTest, DemosaicedSumsEqualTheBilinearDemosaicOfTheImage) {
    const int32_t w = 12, h = 10, p = 2;
    Arry mosaic;
    MakePixelArray(mosaic, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto v = uint16_t(1000 + 37 * x + 91 * y + ((x * y) % 7) * 50);
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    SumImage acc;
    acc.lastChannel = 0;
    ASSERT_EQ(acc.AddMasterFrame(mosaic), nullptr);
    acc.DemosaicSums(p);
    EXPECT_EQ(acc.lastChannel, 2);
    DemosaicBilinear(BayerPhase::FromCode(p), mosaic);
    int32_t differ = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16 e = *PixelAt(mosaic, x, y);
            const HiRes& s = acc.At(x, y);
            if (s.r != e.r || s.g != e.g || s.b != e.b) ++differ;
        }
    EXPECT_EQ(differ, 0);
}

TEST(MasterFinishTest, AWholeImagePolynomialReproducesAQuadraticSurface) {
    const int32_t w = 40, h = 30;
    Arry frame;
    MakePixelArray(frame, w, h);
    const auto surface = [&](int32_t x, int32_t y) {
        const double dx = x - 17.0, dy = y - 12.0;
        return 20000.0 - 6.0 * (dx * dx + dy * dy) + 11.0 * x;
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto v = uint16_t(surface(x, y) + ((x + 2 * y) % 3 == 0 ? 40 : -20));
            *PixelAt(frame, x, y) = MakeRGB16(v, v, v);
        }
    for (const int32_t tile : {0, 16}) {
        SumImage acc;
        ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
        ASSERT_EQ(acc.FitMasterPolynomials(-1, 2, tile, false, nullptr), nullptr);
        double worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                worst = std::max(worst, std::abs(acc.At(x, y).g - surface(x, y)));
        EXPECT_LT(worst, 25.0) << tile; // the noise pattern's mean is 0, its amplitude 40
        EXPECT_EQ(acc.At(3, 3).count, 1u);
    }
    SumImage tooSmall;
    ASSERT_EQ(tooSmall.AddMasterFrame(frame), nullptr);
    EXPECT_EQ(std::string(tooSmall.FitMasterPolynomials(-1, 2, 1, false, nullptr)),
              "Die innere Kachelgröße muss die Polynomordnung übertreffen!");
}

// Listed channels stay out of the means: of colour sums per channel, of a
// mosaic (word 0) per site.
TEST(MasterFinishTest, ChannelMeansLeaveOutTheListedChannels) {
    Arry frame = Flat(4, 4, 900, 600, 300);
    *PixelAt(frame, 1, 2) = MakeRGB16(0, 600, 0);
    *PixelAt(frame, 3, 3) = MakeRGB16(0, 0, 0);
    SumImage colour;
    ASSERT_EQ(colour.AddMasterFrame(frame), nullptr);
    FillPixelList list;
    list.Add(1, 2, 0x5);
    list.Add(3, 3, 0x7);
    double means[3];
    colour.ChannelMeans(means, -1, &list);
    EXPECT_DOUBLE_EQ(means[0], 900);
    EXPECT_DOUBLE_EQ(means[1], 600);
    EXPECT_DOUBLE_EQ(means[2], 300);
    colour.ChannelMeans(means, -1);
    EXPECT_DOUBLE_EQ(means[1], 600 * 15.0 / 16);

    // Phase 0: (0, 0) and (1, 1) green, (1, 0) blue, (0, 1) red.
    SumImage mosaic;
    mosaic.lastChannel = 0;
    Arry sites = Flat(4, 4, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            PixelAt(sites, x, y)->r = uint16_t((x & 1) == (y & 1) ? 600 : x & 1 ? 300 : 900);
    PixelAt(sites, 0, 1)->r = 0;
    PixelAt(sites, 1, 1)->r = 0;
    ASSERT_EQ(mosaic.AddMasterFrame(sites), nullptr);
    FillPixelList dead;
    dead.Add(0, 1, 1);
    dead.Add(1, 1, 1);
    mosaic.ChannelMeans(means, 0, &dead);
    EXPECT_DOUBLE_EQ(means[0], 900);
    EXPECT_DOUBLE_EQ(means[1], 600);
    EXPECT_DOUBLE_EQ(means[2], 300);
}

TEST(MasterFinishTest, MergedChannelsAndEqualisedPositions) {
    Arry frame = Flat(4, 4, 900, 600, 300);
    SumImage acc;
    ASSERT_EQ(acc.AddMasterFrame(frame), nullptr);
    double means[3];
    acc.ChannelMeans(means, -1);
    EXPECT_DOUBLE_EQ(means[0], 900);
    EXPECT_DOUBLE_EQ(means[2], 300);
    acc.MergeChannels(0x3, 2);
    EXPECT_EQ(acc.lastChannel, 0);
    EXPECT_EQ(acc.At(1, 1).r, 750u);
    const double f[4] = {1.0, 2.0, 0.5, 1.0};
    acc.ScaleBayerPositions(f);
    EXPECT_EQ(acc.At(1, 0).r, 1500u);
    EXPECT_EQ(acc.At(0, 1).r, 375u);
    EXPECT_EQ(acc.At(1, 1).r, 750u);
}

} // namespace
