// Tests of whole-image demosaicing on synthetic mosaics: flat fields come back
// exact for every method and phase, edges stay within the input's range, borders
// are filled, the block reduction, the Bayer-sample reduction and phase turns.
#include "image/calib/render/demosaic.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/render/bayer_row_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Field = std::function<uint16_t(int32_t x, int32_t y, int32_t c)>;

// A mosaic of the field's values: each pixel holds the value of its own colour;
// the two other words hold a value that must be overwritten.
Arry MosaicDemosaic(int32_t w, int32_t h, BayerPhase phase, const Field& field) {
    Arry a;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            dRGB16 px = MakeRGB16(7, 7, 7);
            const int32_t c = phase.ColourAt(x, y);
            px.Word(c) = field(x, y, c);
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
    return a;
}

dRGB16 Get(const Arry& a, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

// The border filler by hand: within w pixels of an edge, each colour a pixel lacks
// becomes the floor mean of the samples of that colour among the pixel and its
// eight neighbours inside the image (a colour without such a sample stays).
void FillBorderByHand(Arry& image, BayerPhase phase, int32_t w) {
    Arry mosaic;
    mosaic.Copy(image, 0);
    const int32_t width = image.DimSize(0), height = image.DimSize(1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (x >= w && x < width - w && y >= w && y < height - w) continue;
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count[3] = {0, 0, 0};
            for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const int32_t c = phase.ColourAt(nx, ny);
                    sum[c] += Get(mosaic, nx, ny).Word(c);
                    ++count[c];
                }
            }
            dRGB16 px = Get(mosaic, x, y);
            for (int32_t c = 0; c < 3; ++c) {
                if (c != phase.ColourAt(x, y) && count[c] > 0)
                    px.Word(c) = uint16_t(sum[c] / count[c]);
            }
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
}

struct Method {
    const char* name;
    void (*run)(BayerPhase, Arry&);
};
const Method kMethods[] = {{"bilinear", DemosaicBilinear},
                           {"VNG", DemosaicVNG},
                           {"PPG", DemosaicPPG},
                           {"AHD", DemosaicAHD}};

TEST(DemosaicTest, FlatColourFieldsComeBackExactForEveryMethodPhaseAndSize) {
    const uint16_t colour[3] = {1200, 31000, 52000};
    const Field flat = [&](int32_t, int32_t, int32_t c) { return colour[c]; };
    struct Size {
        int32_t w, h;
    };
    // Tiny images, odd sizes, and one that spans several AHD tiles.
    const Size sizes[] = {{3, 3}, {4, 4}, {7, 6}, {17, 13}, {40, 33}, {530, 260}};
    for (const Method& m : kMethods) {
        for (int32_t code = 0; code < 4; ++code) {
            for (const Size& s : sizes) {
                const BayerPhase phase = BayerPhase::FromCode(code);
                Arry a = MosaicDemosaic(s.w, s.h, phase, flat);
                m.run(phase, a);
                int32_t wrong = 0;
                for (int32_t y = 0; y < s.h; ++y) {
                    for (int32_t x = 0; x < s.w; ++x) {
                        const dRGB16 px = Get(a, x, y);
                        if (px.r != colour[0] || px.g != colour[1] || px.b != colour[2] ||
                            px.tag != dRGB16::kTag)
                            ++wrong;
                    }
                }
                EXPECT_EQ(wrong, 0) << m.name << " code " << code << " " << s.w << "x" << s.h;
            }
        }
    }
}

// Bilinear stays within the input's range at an edge. The other methods add colour
// differences, which may overshoot by at most the edge's height: with the edge in
// the middle of the 16-bit range a wrapped or unclamped value falls outside that.
TEST(DemosaicTest, ASharpEdgeStaysWithinTheInputRangeAndFarPixelsStayExact) {
    const int32_t lo = 20000;
    const int32_t hi = 40000;
    const int32_t w = 40;
    const int32_t h = 24;
    const int32_t edge = 19;
    const Field field = [&](int32_t x, int32_t, int32_t) { return uint16_t(x < edge ? lo : hi); };
    for (const Method& m : kMethods) {
        const BayerPhase phase = BayerPhase::FromCode(2);
        Arry a = MosaicDemosaic(w, h, phase, field);
        m.run(phase, a);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const dRGB16 px = Get(a, x, y);
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v = px.Word(c);
                    const int32_t slack = m.run == DemosaicBilinear ? 0 : hi - lo;
                    ASSERT_GE(v, lo - slack) << m.name << " at " << x << "," << y << " c " << c;
                    ASSERT_LE(v, hi + slack) << m.name << " at " << x << "," << y << " c " << c;
                    if (x < edge - 4 || x > edge + 3) {
                        ASSERT_EQ(v, x < edge ? lo : hi) << m.name << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(DemosaicTest, SmoothColourRampsComeBackInsideTheBorders) {
    // Planes of different levels with the same slopes: colour differences are
    // constant, so every method reproduces the ramps away from the borders up to
    // the rounding of its integer means.
    const int32_t base[3] = {3000, 9000, 6000};
    const Field ramp = [&](int32_t x, int32_t y, int32_t c) {
        return uint16_t(base[c] + 300 * x + 170 * y);
    };
    for (const Method& m : kMethods) {
        for (int32_t code = 0; code < 4; ++code) {
            const BayerPhase phase = BayerPhase::FromCode(code);
            Arry a = MosaicDemosaic(48, 40, phase, ramp);
            m.run(phase, a);
            for (int32_t y = 6; y < 34; ++y) {
                for (int32_t x = 6; x < 42; ++x) {
                    const dRGB16 px = Get(a, x, y);
                    for (int32_t c = 0; c < 3; ++c)
                        ASSERT_NEAR(px.Word(c), ramp(x, y, c), 2)
                            << m.name << " code " << code << " at " << x << "," << y << " c " << c;
                }
            }
        }
    }
}

TEST(DemosaicTest, BilinearFillsATinyImageFromBorderAndNeighbours) {
    // 3 × 3, code 2 ("RG/GB" in the array's own rows): (1, 1) is blue.
    const BayerPhase phase = BayerPhase::FromCode(2);
    ASSERT_EQ(phase.ColourAt(1, 1), kBayerBlue);
    const Field field = [](int32_t x, int32_t y, int32_t) {
        return uint16_t(1000 * (1 + x + 3 * y));
    };
    Arry a = MosaicDemosaic(3, 3, phase, field);
    DemosaicBilinear(phase, a);
    // Centre: red from the four diagonals, green from the four direct neighbours.
    const dRGB16 c = Get(a, 1, 1);
    EXPECT_EQ(c.b, 5000);
    EXPECT_EQ(c.r, (1000 + 3000 + 7000 + 9000) / 4);
    EXPECT_EQ(c.g, (2000 + 4000 + 6000 + 8000) / 4);
    // Corner (0, 0), red: green from (1, 0) and (0, 1), blue from (1, 1).
    const dRGB16 corner = Get(a, 0, 0);
    EXPECT_EQ(corner.r, 1000);
    EXPECT_EQ(corner.g, (2000 + 4000) / 2);
    EXPECT_EQ(corner.b, 5000);
}

TEST(DemosaicTest, AhdOnASmallImageChangesOnlyWhatTheBorderFills) {
    std::mt19937 random(5);
    const Field noise = [&](int32_t, int32_t, int32_t) { return uint16_t(random() & 0xFFFF); };
    const BayerPhase phase = BayerPhase::FromCode(1);
    Arry a = MosaicDemosaic(7, 7, phase, noise);
    Arry b;
    b.Copy(a, 0);
    DemosaicAHD(phase, a);
    FillBorderByHand(b, phase, 5);
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            const dRGB16 pa = Get(a, x, y);
            const dRGB16 pb = Get(b, x, y);
            EXPECT_EQ(std::memcmp(&pa, &pb, 8), 0) << x << "," << y;
        }
    }
}

TEST(DemosaicTest, NoisyMosaicsKeepTheirSamplesAndTags) {
    // Whatever a method does, the sample words and the tag of every pixel stay.
    std::mt19937 random(11);
    const int32_t w = 300;
    const int32_t h = 270;
    for (const Method& m : kMethods) {
        const BayerPhase phase = BayerPhase::FromCode(3);
        const Field noise = [&](int32_t, int32_t, int32_t) { return uint16_t(random() & 0xFFFF); };
        Arry a = MosaicDemosaic(w, h, phase, noise);
        Arry before;
        before.Copy(a, 0);
        m.run(phase, a);
        int32_t changed = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t c = phase.ColourAt(x, y);
                const dRGB16 now = Get(a, x, y);
                const dRGB16 old = Get(before, x, y);
                if (now.Word(c) != old.Word(c) || now.tag != old.tag) ++changed;
            }
        }
        EXPECT_EQ(changed, 0) << m.name;
    }
}

TEST(DemosaicTest, BayerSamplesToGreyKeepsTheOwnSampleAndAdjustsTheCode) {
    const BayerPhase phase = BayerPhase::FromCode(2); // code 0 for the top row of 4
    const Field field = [](int32_t x, int32_t y, int32_t c) {
        return uint16_t(100 * c + 10 * x + y + 1);
    };
    Arry a = MosaicDemosaic(5, 4, phase, field);
    EXPECT_EQ(BayerSamplesToGrey(a, 0), 2);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const dRGB16 px = Get(a, x, y);
            const uint16_t v = field(x, y, phase.ColourAt(x, y));
            EXPECT_EQ(px.r, v);
            EXPECT_EQ(px.g, v);
            EXPECT_EQ(px.b, v);
            EXPECT_EQ(px.tag, dRGB16::kTag);
        }
    }
    // An odd number of rows keeps the code; no mosaic takes the green word.
    Arry odd = MosaicDemosaic(2, 3, phase, field);
    EXPECT_EQ(BayerSamplesToGrey(odd, 1), 1);
    Arry none = MosaicDemosaic(2, 2, phase, field);
    const uint16_t green = Get(none, 1, 0).g;
    EXPECT_EQ(BayerSamplesToGrey(none, -1), -1);
    EXPECT_EQ(Get(none, 1, 0).r, green);
}

// Superpixels of a 4 × 2 mosaic (samples in the red word): each colour the mean
// of its samples in the block; dropping one bright value per colour leaves the
// dimmer green and keeps the single red and blue samples.
TEST(DemosaicTest, ReduceBayerMosaicAveragesEachColourAndDropsTheBrightest) {
    const BayerPhase phase = BayerPhase::FromCode(1);
    Arry mosaic;
    DimSpec spec;
    spec.Set2(4, 2);
    mosaic.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const dRGB16 px = MakeRGB16(uint16_t(1000 + 300 * x + 100 * y), 1, 1);
            std::memcpy(mosaic.Array2DElementPtr(x, y), &px, sizeof px);
        }
    for (const int32_t dropped : {0, 1}) {
        Arry reduced;
        ReduceBayerMosaic(mosaic, reduced, 2, dropped, phase);
        ASSERT_EQ(reduced.DimSize(0), 2);
        ASSERT_EQ(reduced.DimSize(1), 1);
        for (int32_t block = 0; block < 2; ++block) {
            int32_t sum[3] = {}, count[3] = {}, least[3] = {65535, 65535, 65535};
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 2 * block; x < 2 * block + 2; ++x) {
                    const int32_t c = phase.ColourAt(x, y);
                    const int32_t v = Get(mosaic, x, y).r;
                    sum[c] += v;
                    ++count[c];
                    least[c] = std::min(least[c], v);
                }
            const dRGB16 out = Get(reduced, block, 0);
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t expected = dropped ? least[c] : sum[c] / count[c];
                EXPECT_EQ(out.Word(c), expected) << dropped << " " << block << " " << c;
            }
        }
    }
}

} // namespace

namespace {

// The bilinear result pixel by pixel: the border filler for the outer ring, and
// inside the floor means of the two or four nearest samples of each missing
// colour (all of them for a red or blue pixel's green, the diagonals for its
// other colour); the tag word stays.
Arry BilinearByHand(const Arry& mosaic, BayerPhase phase) {
    Arry out;
    out.Copy(mosaic, 0);
    FillBorderByHand(out, phase, 1);
    const int32_t w = mosaic.DimSize(0), h = mosaic.DimSize(1);
    auto sample = [&](int32_t x, int32_t y) {
        return uint32_t(Get(mosaic, x, y).Word(phase.ColourAt(x, y)));
    };
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            dRGB16 px = Get(mosaic, x, y);
            const int32_t own = phase.ColourAt(x, y);
            const uint32_t across = sample(x - 1, y) + sample(x + 1, y);
            const uint32_t along = sample(x, y - 1) + sample(x, y + 1);
            if (own == kBayerGreen) {
                px.Word(phase.ColourAt(x + 1, y)) = uint16_t(across / 2);
                px.Word(phase.ColourAt(x, y + 1)) = uint16_t(along / 2);
            } else {
                px.Word(kBayerGreen) = uint16_t((across + along) / 4);
                px.Word(2 - own) = uint16_t((sample(x - 1, y - 1) + sample(x + 1, y - 1) +
                                             sample(x - 1, y + 1) + sample(x + 1, y + 1)) /
                                            4);
            }
            std::memcpy(out.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
    return out;
}

// Every phase, odd and even sizes (columns shorter and longer than the vector
// steps and the row tiles, images too small for them), full-range samples and stray tag words, on
// one and on eight threads, in place and from samples kept by rows: the result
// equals the means by hand byte for byte.
// A mosaic of noise, its tag words noise too.
Arry NoisyMosaic(int32_t w, int32_t h, BayerPhase phase, std::mt19937& random) {
    Arry a = MosaicDemosaic(w, h, phase,
                            [&](int32_t, int32_t, int32_t) { return uint16_t(random() & 0xFFFF); });
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            static_cast<uint16_t*>(a.Array2DElementPtr(x, y))[3] = uint16_t(random() & 0xFFFF);
    return a;
}

// The mosaic's samples as the pixels a reader makes of them (the sample in
// every word, the tag kept) and kept by rows, top row first.
Arry GreyOf(const Arry& mosaic, BayerPhase phase, std::vector<uint16_t>* rows = nullptr) {
    const int32_t w = mosaic.DimSize(0), h = mosaic.DimSize(1);
    Arry grey;
    grey.Copy(mosaic, 0);
    if (rows) rows->assign(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = Get(mosaic, x, y).Word(phase.ColourAt(x, y));
            if (rows) (*rows)[size_t(h - 1 - y) * size_t(w) + size_t(x)] = v;
            dRGB16 px = Get(mosaic, x, y);
            px.r = px.g = px.b = v;
            std::memcpy(grey.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return grey;
}

TEST(DemosaicTest, BilinearEqualsTheMeansByHandForEveryPhaseSizeAndThreadCount) {
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{3, 3},   {2, 5},  {7, 1},   {4, 9},    {5, 10},  {9, 17},
                          {17, 18}, {33, 3}, {40, 41}, {131, 67}, {37, 515}};
    for (const int32_t threads : {1, 8}) {
        SetParallelThreadsForTesting(threads);
        for (int32_t code = 0; code < 4; ++code) {
            for (const Size& s : sizes) {
                const BayerPhase phase = BayerPhase::FromCode(code);
                std::mt19937 random(uint32_t(code * 1000 + s.w * 7 + s.h));
                const Field noise = [&](int32_t, int32_t, int32_t) {
                    return uint16_t(random() & 0xFFFF);
                };
                Arry a = NoisyMosaic(s.w, s.h, phase, random);
                const Arry expected = BilinearByHand(a, phase);
                // The same mosaic kept by rows, top row first, and as the pixels a
                // reader makes of such samples (with the plain tag).
                std::vector<uint16_t> rows;
                Arry grey = GreyOf(a, phase, &rows);
                for (int32_t y = 0; y < s.h; ++y)
                    for (int32_t x = 0; x < s.w; ++x)
                        static_cast<uint16_t*>(grey.Array2DElementPtr(x, y))[3] = dRGB16::kTag;
                const Arry expectedFromRows = BilinearByHand(grey, phase);
                DemosaicBilinear(phase, a);
                // Written over pixels of another frame.
                Arry fromRows = MosaicDemosaic(s.w, s.h, phase, noise);
                ASSERT_TRUE(DemosaicBilinearSamples(rows.data() + size_t(s.h - 1) * size_t(s.w),
                                                    -int64_t{s.w}, phase, fromRows));
                int32_t wrong = 0, wrongFromRows = 0;
                for (int32_t y = 0; y < s.h; ++y)
                    for (int32_t x = 0; x < s.w; ++x) {
                        if (std::memcmp(a.Array2DElementPtr(x, y), expected.Array2DElementPtr(x, y),
                                        sizeof(dRGB16)) != 0)
                            ++wrong;
                        if (std::memcmp(fromRows.Array2DElementPtr(x, y),
                                        expectedFromRows.Array2DElementPtr(x, y),
                                        sizeof(dRGB16)) != 0)
                            ++wrongFromRows;
                    }
                EXPECT_EQ(wrong, 0)
                    << "code " << code << " " << s.w << "x" << s.h << " threads " << threads;
                EXPECT_EQ(wrongFromRows, 0) << "from rows: code " << code << " " << s.w << "x"
                                            << s.h << " threads " << threads;
            }
        }
    }
    SetParallelThreadsForTesting(0);
}

// The mosaic decoded by the row decoder the conversion's reader uses (bilinear,
// nothing else), from pixels holding each sample in every word.
Arry DecodedByRows(const Arry& mosaic, BayerPhase phase) {
    Arry out = GreyOf(mosaic, phase);
    BayerRowDecoder decoder;
    decoder.Init();
    decoder.SetSourceKind(kDecodeSourceWord);
    decoder.SetPhase(phase);
    decoder.DecodeInPlace(out);
    return out;
}

// The pair-means decoding, in place and from samples kept by rows, gives every
// pixel's colours exactly as the row decoder does, edges and corners included
// (its green of a red or blue site differs from the four-sample mean by one
// at every eighth such site of noise), on one thread and on eight; the tag
// word stays in place and is the plain one from samples.
TEST(DemosaicTest, PairMeansEqualTheRowDecoderForEveryPhaseSizeAndThreadCount) {
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{1, 1},  {2, 2},   {3, 3},  {2, 5},   {7, 1},    {4, 9},
                          {9, 17}, {17, 18}, {33, 3}, {40, 41}, {131, 67}, {37, 515}};
    for (const int32_t threads : {1, 8}) {
        SetParallelThreadsForTesting(threads);
        for (int32_t code = 0; code < 4; ++code) {
            for (const Size& s : sizes) {
                SCOPED_TRACE(testing::Message() << "code " << code << " " << s.w << "x" << s.h
                                                << " threads " << threads);
                const BayerPhase phase = BayerPhase::FromCode(code);
                std::mt19937 random(uint32_t(code * 1000 + s.w * 7 + s.h));
                const Arry a = NoisyMosaic(s.w, s.h, phase, random);
                const Arry expected = DecodedByRows(a, phase);
                std::vector<uint16_t> rows;
                GreyOf(a, phase, &rows);
                Arry inPlace;
                inPlace.Copy(a, 0);
                DemosaicPairMeans(phase, inPlace);
                Arry fromRows = NoisyMosaic(s.w, s.h, phase, random);
                ASSERT_TRUE(DemosaicPairMeansSamples(rows.data() + size_t(s.h - 1) * size_t(s.w),
                                                     -int64_t{s.w}, phase, fromRows));
                int32_t wrong = 0, wrongFromRows = 0, wrongTags = 0;
                for (int32_t y = 0; y < s.h; ++y)
                    for (int32_t x = 0; x < s.w; ++x) {
                        const dRGB16 e = Get(expected, x, y), p = Get(inPlace, x, y),
                                     q = Get(fromRows, x, y);
                        wrong += p.r != e.r || p.g != e.g || p.b != e.b;
                        wrongFromRows += q.r != e.r || q.g != e.g || q.b != e.b;
                        wrongTags += p.tag != Get(a, x, y).tag || q.tag != dRGB16::kTag;
                    }
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(wrongFromRows, 0);
                EXPECT_EQ(wrongTags, 0);
            }
        }
    }
    SetParallelThreadsForTesting(0);
}

} // namespace
