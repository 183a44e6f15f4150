/*
 * Checks star detection, the channel views it reads, the list's sections, statistics and
 * distortion, and the texts reported to the user. Detection tests draw stars of known position,
 * width and amplitude, turn them into a channel view or a whole image, and compare the resulting
 * list with the truth. Outside raw mode positions count from the image centre and amplitudes are
 * fractions of 65535; in raw mode both stay in image units. The list tests skip the search and
 * fill star records by hand, so they must set centres and bounding boxes themselves where a method
 * depends on them.
 */
#include "image/stack/align/star_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/frames/channel_view.h"
#include "support/image/stack/star_field.h"

namespace {

// 2 · √(ln 2): a profile exp(-(r / w)²) falls to one half at r = w · √(ln 2), and the full width
// is twice that. A width of 2 gives an FWHM of about 3.33.
constexpr double kFwhmPerWidth = 1.66511;

// The index of the detected star nearest to (x, y) in the list's coordinates.
int32_t Nearest(const StarList& list, double x, double y, double& distance) {
    // An empty list leaves -1 here and the distance at 1e30, so callers must check the index
    // before using it.
    int32_t best = -1;
    distance = 1e30;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const double d = std::hypot(list[i].x - x, list[i].y - y);
        // The strict comparison keeps the earlier star when two are equally near.
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

TEST(StarDetection, FindsEveryStarWithSubPixelCentreWidthAndAmplitude) {
    // Well apart (the default minimum distance is 10 FWHM) and well above the
    // threshold of 7 standard deviations, which the stars themselves raise.
    StarField field(500, 400);
    field.AddRandom(30, 11, 8000.0, 30000.0, 40.0);
    const ChannelView view = ChannelOf(field, 20.0);
    StarList list;
    EXPECT_EQ(list.DetectInChannel(view, 0), 30);
    for (const TrueStar& s : field.stars) {
        double d = 0.0;
        // Outside raw mode positions are relative to the image centre.
        const int32_t i = Nearest(list, s.x - 250.0, s.y - 200.0, d);
        // Stops the test before -1 could be used as an index below.
        ASSERT_GE(i, 0);
        EXPECT_LT(d, 0.05) << s.x << "," << s.y << " " << s.amplitude;
        EXPECT_NEAR(list[i].fwhm, kFwhmPerWidth * s.width, 0.05);
        // Amplitudes are fractions of full scale here: 20000 is stored as about 0.305, so the
        // check scales back and allows one percent.
        EXPECT_NEAR(list[i].amplitude * 65535.0, s.amplitude, 0.01 * s.amplitude);
        // The key is the negated amplitude, so an ascending sort puts the brightest star first.
        EXPECT_EQ(list[i].key, -list[i].amplitude);
        EXPECT_LT(list[i].eccentricity, 0.4);
    }
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(list[i - 1].key, list[i].key) << "brightest first";
    EXPECT_NEAR(list.meanFwhm, kFwhmPerWidth * 2.0, 0.05);
    EXPECT_GT(list.minX, -250.0);
    EXPECT_LT(list.maxX, 250.0);
}

TEST(StarDetection, RawModeKeepsScanOrderImagePixelsAndSixteenBitAmplitudes) {
    StarField field(200, 200);
    // The stars are added from top to bottom with amplitudes that are not in falling order. A list
    // sorted by brightness would begin with the third star, at y = 160.4, and fail the checks
    // below.
    field.Add({150.3, 40.6, 20000.0});
    field.Add({60.2, 120.1, 8000.0});
    field.Add({120.7, 160.4, 30000.0});
    StarList list;
    // A value no star here could produce, so that any write to the average shows up.
    list.meanFwhm = 99.0;
    ASSERT_EQ(list.DetectInChannel(ChannelOf(field, 10.0), kStarRawMode), 3);
    EXPECT_NEAR(list[0].x, 150.3, 0.05);
    EXPECT_NEAR(list[0].y, 40.6, 0.05);
    EXPECT_NEAR(list[1].x, 60.2, 0.05);
    EXPECT_NEAR(list[2].y, 160.4, 0.05);
    EXPECT_NEAR(list[1].amplitude, 8000.0, 80.0);
    EXPECT_EQ(list.meanFwhm, 99.0) << "no averages in raw mode";
}

TEST(StarDetection, QuickWidthWithoutProfileFit) {
    StarField field(100, 100);
    // With width 2 the profile one pixel off the centre is exp(-(1 / 2)²), or about 15576, and at
    // the diagonal neighbours exp(-0.5), about 12131. The nine values around the peak are thus one
    // of 20000, four of 15576 and four of 12131, whose middle one is 15576.
    field.Add({50.0, 50.0, 20000.0, 2.0});
    StarList list;
    list.params.peakFitRadius = ~4;
    ASSERT_EQ(list.DetectInChannel(ChannelOf(field, 0.0), kStarRawMode), 1);
    // Exact comparison is possible because the quick walk reports the whole peak pixel and no
    // fitted fraction.
    EXPECT_EQ(list[0].x, 50.0);
    EXPECT_EQ(list[0].y, 50.0);
    EXPECT_EQ(list[0].deformation, 0.0);
    EXPECT_GT(list[0].fwhm, 0.0);
    EXPECT_NEAR(list[0].eccentricity, 0.0, 1e-3) << "equal walks on both axes";
    // The search reads the hot-pixel filtered copy: the 3 × 3 median of the peak is
    // the value one pixel off the centre.
    EXPECT_NEAR(list[0].amplitude, 20000.0 * std::exp(-0.25), 2.0);
}

TEST(StarDetection, MaximumStarsKeepsTheBrightest) {
    StarField field(300, 100);
    // Neither the order of the stars in the image nor their count matches the expected result:
    // 20000, 9000 and 7000 must survive, while 5000 and 3000 drop out.
    const double amps[5] = {5000, 9000, 7000, 20000, 3000};
    for (int i = 0; i < 5; ++i)
        field.Add({30.0 + 55.0 * i, 50.0, amps[i]});
    StarList list;
    list.params.maxStars = 3;
    ASSERT_EQ(list.DetectInChannel(ChannelOf(field, 5.0), 0), 3);
    EXPECT_NEAR(list[0].amplitude * 65535, 20000, 200);
    EXPECT_NEAR(list[1].amplitude * 65535, 9000, 90);
    EXPECT_NEAR(list[2].amplitude * 65535, 7000, 70);
    // The capacity is one more than the limit of 3 stars.
    EXPECT_EQ(list.capacity, 4);
}

TEST(StarDetection, MinimumDistanceKeepsTheLargerStar) {
    struct Case {
        double distance;
        int32_t expected;
    };
    // The stars are 6 pixels apart with an FWHM of 1.66511 · 1.5, about 2.5. A positive distance
    // counts in FWHM: 10 means 25 pixels, so one star goes. A negative one counts in pixels: 8
    // exceeds the gap of 6 and removes a star, while 3 does not.
    for (const Case c : {Case{10.0, 1}, Case{-8.0, 1}, Case{-3.0, 2}}) {
        StarField field(100, 100);
        field.Add({40.0, 50.0, 6000.0, 1.5});
        field.Add({46.0, 50.0, 9000.0, 1.5});
        StarList list;
        list.params.minStarDistance = c.distance;
        EXPECT_EQ(list.DetectInChannel(ChannelOf(field, 3.0), kStarRawMode), c.expected)
            << c.distance;
        // The survivor must be the star of 9000 at x = 46, although the weaker one at x = 40 is
        // met first in a scan from the left.
        if (c.expected == 1) {
            EXPECT_NEAR(list[0].x, 46.0, 0.3);
        }
    }
}

TEST(StarDetection, BorderExcludesOrRestrictsTheSearch) {
    StarField field(400, 300);
    field.Add({10.0, 150.0, 10000.0});  // in the left band
    field.Add({200.0, 150.0, 10000.0}); // in the middle
    field.Add({300.0, 290.0, 10000.0}); // in the bottom band
    const ChannelView view = ChannelOf(field, 5.0);
    StarList inner;
    // A positive border shuts out a band along each edge: x = 10 lies within the left 20 pixels,
    // and y = 290 lies beyond 300 - 20 = 280.
    inner.params.borderWidth = 20;
    ASSERT_EQ(inner.DetectInChannel(view, kStarRawMode), 1);
    EXPECT_NEAR(inner[0].x, 200.0, 0.1);
    StarList band;
    // A negative border turns the rule round and searches only the band, here 50 pixels wide: x =
    // 10 is below 50 and y = 290 is above 300 - 50 = 250, while the middle star lies in neither.
    band.params.borderWidth = -50;
    ASSERT_EQ(band.DetectInChannel(view, kStarRawMode), 2);
    EXPECT_NEAR(band[0].x, 10.0, 0.1);
    EXPECT_NEAR(band[1].x, 300.0, 0.1);

    // A border that leaves nothing keeps the list as it was.
    StarList tiny;
    tiny.Adopt(std::vector<StarRecord>(1), 1);
    tiny[0].x = 5.0;
    // Twice 200 takes up the full width of 400 and more than the height of 300. The call then
    // returns 0 without emptying the list, so its return value and Count() differ.
    tiny.params.borderWidth = 200;
    EXPECT_EQ(tiny.DetectInChannel(view, 0), 0);
    EXPECT_EQ(tiny.Count(), 1);
}

TEST(StarDetection, HotPixelsAreFilteredBeforeTheSearch) {
    StarField field(100, 100);
    field.Add({50.0, 50.0, 10000.0});
    std::vector<uint16_t> pixels = field.Pixels(5.0);
    // Row times width plus column: these two are the pixels (20, 20) and (30, 80), both far from
    // the star.
    pixels[20 * 100 + 20] = 60000;
    pixels[80 * 100 + 30] = 60000;
    ChannelView view;
    ChannelOfValues(view, 100, 100, pixels.data());
    StarList list;
    // A single outlier among nine values can't reach the middle of their sorted order, so the
    // filter removes both hot pixels and the wider star stays.
    EXPECT_EQ(list.DetectInChannel(view, kStarRawMode), 1);
    list.params.hotPixelRadius = 0;
    // ~0 is -1, again a negative radius and therefore no profile fit. Both settings have to
    // change, since a profile fit could still turn a single bright pixel away.
    list.params.peakFitRadius = ~0;
    // Without the filter and the profile fit a hot pixel passes as a star.
    EXPECT_GT(list.DetectInChannel(view, kStarRawMode), 1);
}

TEST(StarDetection, BayerImageUsesTheCellGridAndImagePixels) {
    // A 16-bit Bayer image: each pixel's first word is the sample.
    StarField field(200, 160);
    field.Add({101.0, 81.0, 20000.0, 3.0});
    const std::vector<uint16_t> pixels = field.Pixels(0.0);
    Arry image;
    const int32_t sizes[2] = {200, 160};
    image.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const uint16_t v = pixels[size_t(y) * 200 + size_t(x)];
            const dRGB16 px = MakeRGB16(v, v, v);
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    StarList list;
    list.params.colourChannels = 0; // luminance: the mean of each cell
    // 0x10 marks the Bayer layout on top of pixel format 1, which the other tests use alone for
    // RGB images.
    ASSERT_EQ(list.Detect(image, 0x10 | 1, nullptr, kStarRawMode), 1);
    // A cell covers the samples 2k and 2k + 1. Its mean belongs to 2k + 0.5 but is placed at 2k,
    // so the star at 101 appears at 100.5.
    EXPECT_NEAR(list[0].x, 101.0 - 0.5, 0.1) << "cell means sit half a pixel off";
    EXPECT_NEAR(list[0].y, 81.0 - 0.5, 0.1);
    EXPECT_EQ(list.axis[0].high, 2u);
}

TEST(ChannelView, BuildsChannelsAndStatistics) {
    Arry image;
    const int32_t sizes[2] = {4, 2};
    image.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // Red runs from 0 to 700 in steps of 100 in row order, so each value tells which pixel
            // it came from: (3, 1) holds 100 · (3 + 4) = 700.
            const dRGB16 px = MakeRGB16(uint16_t(100 * (x + 4 * y)), 30, 60);
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    ChannelView red;
    ASSERT_TRUE(red.Build(image, 1, kChannelRed, nullptr));
    EXPECT_EQ(red.At(3, 1), 700);
    EXPECT_EQ(red.maximum, 700);
    // With eight values, an even count, the median is the lower of the two middle ones, 300 and
    // 400, and not their average.
    EXPECT_EQ(red.median, 300);
    EXPECT_EQ(red.centreX, 2.0f);
    ChannelView lum;
    // Left, top, right and bottom, with the last ones included: columns 1 to 3 make a width of 3.
    const int32_t crop[4] = {1, 1, 3, 1};
    ASSERT_TRUE(lum.Build(image, 1, kChannelLuminance, crop));
    EXPECT_EQ(lum.width, 3);
    // The view's (0, 0) is the image pixel (1, 1), whose red is 100 · (1 + 4) = 500. The mean is
    // an integer division: 590 / 3 gives 196.
    EXPECT_EQ(lum.At(0, 0), (500 + 30 + 60) / 3);
    EXPECT_EQ(lum.originX, 1u);
    ChannelView bayerRed;
    // Matrix code 0: green at (0, 0), so red sits at (0, 1) of each cell.
    ASSERT_TRUE(bayerRed.Build(image, 0x10 | 1, kChannelRed, nullptr));
    EXPECT_EQ(bayerRed.width, 2);
    // Cell (1, 0) takes its red sample from the image pixel (2, 1), which holds 100 · (2 + 4) =
    // 600.
    EXPECT_EQ(bayerRed.At(1, 0), 600);
    EXPECT_EQ(bayerRed.originY, 1u);
}

TEST(StarList, SectionsCountAndBoundStars) {
    StarList list;
    list.Adopt(std::vector<StarRecord>(3), 3);
    StarRecord* s = list.stars.data();
    s[0].x = -10.0;
    s[1].x = 5.0;
    s[2].x = 30.0;
    list.axis[0].centre = 50.0f;
    list.axis[1].centre = 40.0f;
    // The x values were written directly, so the box has to be brought up to date; without a
    // section the extent checked further down is the largest star x.
    list.RecomputeBoundingBox();
    // The fields are x, width, y and height. With the centre at 50, the stars at -10, 5 and 30 lie
    // at the pixels 40, 55 and 80, so the last one is outside.
    const StarWindow w{40, 20, 30, 20}; // x in [40, 61), y in [30, 51)
    EXPECT_EQ(list.SetSection(&w), 2);
    StarWindow back;
    ASSERT_TRUE(list.SectionWindow(back));
    EXPECT_EQ(back.x, 40);
    EXPECT_EQ(back.width, 20);
    EXPECT_EQ(list.ExtentLow(0), -10.0);
    // The exclusive end relative to the centre: 40 + 20 + 1 - 50 = 11.
    EXPECT_EQ(list.ExtentHigh(0), 11.0);
    EXPECT_TRUE(list.InSection(s[0]));
    EXPECT_TRUE(list.InSection(s[1]));
    EXPECT_FALSE(list.InSection(s[2]));
    EXPECT_EQ(list.SetSection(nullptr), 3);
    EXPECT_EQ(list.ExtentHigh(0), 30.0);
    EXPECT_TRUE(list.InSection(s[2]));
}

TEST(StarList, StatisticsAverageShapes) {
    StarList list;
    list.Adopt(std::vector<StarRecord>(2), 2);
    StarRecord* s = list.stars.data();
    s[0].fwhm = 2.0;
    s[0].eccentricity = 0.5;
    s[0].direction = 0.0;
    s[0].deformation = 1.0;
    s[1].fwhm = 4.0;
    s[1].eccentricity = 0.5;
    s[1].direction = 3.14159265358979 / 2;
    // The means are plain averages, for example (2 + 4) / 2 = 3 for the FWHM and (1 + 0) / 2 = 0.5
    // for the deformation. The directions 0° and 90° both lie 45° from their mean, which brings
    // the cosine into the drift of about 0.530.
    list.ComputeStatistics(true);
    EXPECT_DOUBLE_EQ(list.meanFwhm, 3.0);
    EXPECT_DOUBLE_EQ(list.meanDeformation, 0.5);
    EXPECT_DOUBLE_EQ(list.meanEccentricity, 0.5);
    EXPECT_NEAR(list.meanDirection, 3.14159265358979 / 4, 1e-12);
    // cos(45°) · 0.5 · (2 + 4) / 2 · 0.5
    EXPECT_NEAR(list.drift, std::cos(3.14159265358979 / 4) * 0.5 * 6.0 / 2 * 0.5, 1e-12);
}

TEST(StarList, DistortionMovesStarsAndBoundingBox) {
    StarList list;
    list.Adopt(std::vector<StarRecord>(1), 1);
    StarRecord* s = list.stars.data();
    s->x = 10.0;
    s->y = 0.0;
    TRANS t;
    t.order = 4;
    t.cx[3] = 0.01; // + 0.01·x²
    list.ApplyDistortion(t);
    // 10 + 0.01 · 10² = 11. A second application would give 11 + 0.01 · 11² = 12.21, so the last
    // check below would notice it.
    EXPECT_DOUBLE_EQ(list[0].x, 11.0);
    EXPECT_DOUBLE_EQ(list.maxX, 11.0);
    t.order = 1;
    list.ApplyDistortion(t);
    EXPECT_DOUBLE_EQ(list[0].x, 11.0) << "only order 4 applies";
}

TEST(StarMatchResult, TextsAndRatings) {
    struct Case {
        int32_t matched, total;
        const char* text;
        bool ok;
    };
    // Below the minimum of 6 matches the text names that minimum and not the 50 stars. Where more
    // stars matched than the total says, as with 60 of 50, the total is raised to 60. The row of
    // asterisks grows with the share: 6 / 50 gives one, 40 / 50 four and 60 / 60 five.
    const Case cases[] = {
        {0, 0, "Keine Stern-Übereinstimmungen gefunden!", false},
        {3, 50, "Nur 3 Stern-Übereinstimmungen (von 6) gefunden!", false},
        {40, 50, "****  (40 / 50 matches, sigma=0.25) ", true},
        {60, 50, "***** (60 / 60 matches, sigma=0.25) ", true},
        {6, 50, "*     (6 / 50 matches, sigma=0.25) ", true},
    };
    for (const Case& c : cases) {
        AlignSettings settings;
        settings.match.trans.N_ok = c.matched;
        settings.match.trans.N = c.total;
        settings.match.trans.sig = 0.25;
        std::string text;
        EXPECT_EQ(StarMatchResult(text, settings, nullptr), c.ok);
        EXPECT_EQ(text, c.text);
        // The count is 1 after each case, including the two that report a failure.
        EXPECT_EQ(settings.matchedCount, 1);
    }
    AlignSettings settings;
    std::string text = "x: ";
    // A given error text is appended to what the string already holds, and the result is false
    // whatever the settings contain.
    EXPECT_FALSE(StarMatchResult(text, settings, "Fehler"));
    EXPECT_EQ(text, "x: Fehler");
}

TEST(StarListStatistics, LongAndShortForms) {
    StarList list;
    list.meanFwhm = 3.25;
    list.meanEccentricity = 0.125;
    // Radians: 0.5 · 180 / π is 28.6, printed as 29°. The drift is rounded to one decimal, 0.75 to
    // 0.8.
    list.meanDirection = 0.5;
    list.meanDeformation = 1.5;
    list.drift = 0.75;
    std::string text;
    StarListStatistics(list, text, true);
    EXPECT_EQ(text, ".\r\nMittlerer Stern-Durchmesser: 3.25 Pixel\r\nMittlere Exzentrizität: "
                    "0.125, Richtung: 29°, Drift: 0.8,\r\nMittlere Stern-Deformation: 1.5");
    text.clear();
    StarListStatistics(list, text, false);
    EXPECT_EQ(text, "Stern-Mittel: FWHM=3.25, Exz.=0.125 (29°), Deform.: 1.5, Drift: 0.8");
    // A negative radius means stars without profile fits, for which no statistics are written.
    list.params.peakFitRadius = -5;
    text.clear();
    StarListStatistics(list, text, true);
    EXPECT_EQ(text, "");
}

} // namespace

namespace {

TEST(MedianFiltered, ThreeByThreeFilterAgreesWithTheGeneralMedian) {
    for (const int top : {20, 65535}) { // many ties, then the whole range
        SCOPED_TRACE(top);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> v(0, top);
        std::vector<uint16_t> values(23 * 17);
        for (uint16_t& x : values)
            x = uint16_t(v(rng));
        ChannelView view;
        ChannelOfValues(view, 23, 17, values.data());
        const ChannelValues fast = MedianFiltered(view, 1);
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 23; ++x) {
                std::vector<uint16_t> w;
                // The window is cut off at the image edge and not padded: 4 values in a corner, 6
                // along an edge and 9 inside.
                for (int32_t yy = std::max(0, y - 1); yy <= std::min(16, y + 1); ++yy)
                    for (int32_t xx = std::max(0, x - 1); xx <= std::min(22, x + 1); ++xx)
                        w.push_back(view.At(xx, yy));
                std::sort(w.begin(), w.end());
                // Index size / 2 picks the upper middle of an even count, the third of 4 or the
                // fourth of 6. The fast filter has to follow the same rule at the edges.
                EXPECT_EQ(fast[size_t(y) * 23 + size_t(x)], w[w.size() / 2]) << x << "," << y;
            }
    }
}

} // namespace

namespace {

// A 16-bit RGB image whose star shows in one colour only.
Arry ColourImage(const StarField& field, int32_t colour) {
    const std::vector<uint16_t> pixels = field.Pixels(3.0);
    Arry image;
    const int32_t sizes[2] = {field.width, field.height};
    image.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < field.height; ++y)
        for (int32_t x = 0; x < field.width; ++x) {
            // The other two planes stay flat at 1000, so a search in them has nothing to find.
            dRGB16 px = MakeRGB16(1000, 1000, 1000);
            px.Word(colour) = pixels[size_t(y) * size_t(field.width) + size_t(x)];
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return image;
}

TEST(StarDetection, ColourChannelsSelectThePlane) {
    StarField field(120, 100);
    field.Add({60.0, 50.0, 20000.0});
    const Arry greenStar = ColourImage(field, kChannelGreen);
    struct Case {
        int32_t planes, found;
    };
    // Green wins over red; luminance (0 or 7) sees the green star too.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{0, 1}, Case{7, 1}}) {
        StarList list;
        // The planes are bits: 1 red, 2 green, 4 blue. 3 asks for red and green and must find the
        // star, which shows in green only.
        list.params.colourChannels = c.planes;
        EXPECT_EQ(list.Detect(greenStar, 1, nullptr, 0), c.found) << c.planes;
    }
    // A crop moves the origin: positions stay image positions.
    StarList cropped;
    cropped.params.colourChannels = 2;
    // Relative to this crop the star sits at (60 - 30, 50 - 20) = (30, 30); the origin has to be
    // added back to give the expected (60, 50).
    const int32_t crop[4] = {30, 20, 80, 70};
    ASSERT_EQ(cropped.Detect(greenStar, 1, crop, kStarRawMode), 1);
    EXPECT_NEAR(cropped[0].x, 60.0, 0.05);
    EXPECT_NEAR(cropped[0].y, 50.0, 0.05);
}

TEST(StarList, DistortionTemplateArrayMovesStars) {
    TRANS t;
    t.order = 4;
    t.cy[5] = 0.02; // + 0.02·y²
    Arry distortion;
    // The terms go through the array form and back, so this covers both the writing and the
    // reading of the template: 10 + 0.02 · 10² = 12.
    t.ToDistortionTemplate(distortion);
    StarList list;
    list.Adopt(std::vector<StarRecord>(1), 1);
    StarRecord* s = list.stars.data();
    s->x = 3.0;
    s->y = 10.0;
    list.ApplyDistortionTemplate(distortion);
    EXPECT_DOUBLE_EQ(list[0].x, 3.0);
    EXPECT_DOUBLE_EQ(list[0].y, 12.0);
}

} // namespace
