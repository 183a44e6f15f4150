// Tests of the correcting pixel iterator: the flat-division table, dark and flat
// corrections of pixels, values and single planes, compact planes, the Bayer
// samples of a flat, and the copying variant.
#include "image/calib/correction/corr_iter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

Arry PixelArray(int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    Arry a;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const dRGB16 px = MakeRGB16(r, g, b);
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
    return a;
}

dRGB16 Get(const Arry& a, int x, int y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

void Put(Arry& a, int x, int y, const dRGB16& px) {
    std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
}

std::vector<float> Table(const Arry& flat, uint32_t threshold) {
    std::vector<float> table(kFlatTableSize);
    BuildFlatTable(flat, threshold, table.data());
    return table;
}

TEST(FlatTableTest, FactorsFromTheSmallestValueAboveTheCutoff) {
    Arry flat = PixelArray(3, 2, 40000, 50000, 45000);
    Put(flat, 1, 1, MakeRGB16(20000, 60000, 21000));
    Put(flat, 2, 0, MakeRGB16(500, 60000, 21000)); // at or below the cutoff
    std::vector<float> table = Table(flat, 512);
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_EQ(table[20000], 1.0f);
    EXPECT_EQ(table[30000], 20000.0f / 30000.0f);
    EXPECT_EQ(table[65535], 20000.0f / 65535.0f);
    // With cutoff 0 the 500 is the smallest value.
    table = Table(flat, 0);
    EXPECT_EQ(table[500], 1.0f);
    EXPECT_EQ(table[1000], 0.5f);

    // No value above the cutoff: all 1.0.
    table = Table(flat, 65535);
    for (int v = 0; v < kFlatTableSize; ++v)
        ASSERT_EQ(table[v], 1.0f) << v;
}

// An iterator over a dark and a flat of the given pixels, mode set.
struct Fixture {
    Fixture(uint16_t dark, uint16_t flat, int32_t mode, bool negative) {
        darkFrame = PixelArray(2, 2, dark, dark, dark);
        flatFrame = PixelArray(2, 2, flat, flat, flat);
        Put(flatFrame, 1, 1, MakeRGB16(20000, 20000, 20000));
        table = Table(flatFrame, 0);
        EXPECT_TRUE(it.SetDark(&darkFrame, nullptr));
        EXPECT_TRUE(it.SetFlat(&flatFrame, nullptr));
        it.SetFlatTable(table.data());
        it.SetMode(mode);
        it.negativeSums = negative;
    }
    Arry darkFrame;
    Arry flatFrame;
    std::vector<float> table;
    CorrIter it;
};

TEST(CorrIterTest, DarkAboveThePixelWithoutNegativeSums) {
    // Mode 3 without negative sums: values, pixels and planes all give 0 (a
    // value darker than its dark is not left uncorrected).
    Fixture f(150, 20000, 3, false);
    int32_t v[3] = {100, 100, 100};
    f.it.CorrectValues(v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 0);

    Fixture g(150, 20000, 3, false);
    dRGB16 px = MakeRGB16(100, 100, 100);
    g.it.CorrectPixel(px);
    EXPECT_EQ(px.r, 0);
    EXPECT_EQ(px.b, 0);

    // Mode 1: values go to 0 without negative sums, below with them.
    Fixture k(150, 20000, 1, false);
    int32_t w[3] = {100, 200, 100};
    k.it.CorrectValues(w);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 50);
    Fixture n(150, 20000, 1, true);
    int32_t u[3] = {100, 200, 100};
    n.it.CorrectValues(u);
    EXPECT_EQ(u[0], -50);
}

TEST(CorrIterTest, FlatDivisionWithAndWithoutOffsets) {
    // Flat 40000 over a smallest value 20000: factor 0.5.
    Fixture f(0, 40000, 2, false);
    dRGB16 px = MakeRGB16(30000, 1, 65535);
    f.it.CorrectPixel(px);
    EXPECT_EQ(px.r, 15000);
    EXPECT_EQ(px.g, 0); // 0.5 truncated
    EXPECT_EQ(px.b, 32767);

    Fixture g(0, 40000, 2, false);
    g.it.offset[0] = 100;
    g.it.offset[1] = 100;
    g.it.offset[2] = -100;
    px = MakeRGB16(30000, 50, 30000);
    g.it.CorrectPixel(px);
    EXPECT_EQ(px.r, 15050);
    EXPECT_EQ(px.g, 75);
    EXPECT_EQ(px.b, 14950);

    // Dark and flat: o + trunc((p - d - o) × T[f]).
    Fixture h(1000, 40000, 3, false);
    h.it.offset[0] = 100;
    px = MakeRGB16(30001, 1000, 999);
    h.it.CorrectPixel(px);
    EXPECT_EQ(px.r, 100 + 14450);
    EXPECT_EQ(px.g, 0); // 0 + trunc(0 × 0.5)
    EXPECT_EQ(px.b, 0);
}

TEST(CorrIterTest, CursorsWalkWithThePixels) {
    Arry dark = PixelArray(2, 2, 0, 0, 0);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y)
            Put(dark, x, y, MakeRGB16(uint16_t(10 * x + y), 0, 0));
    }
    Arry image = PixelArray(2, 2, 1000, 1000, 1000);
    CorrIter it;
    ASSERT_TRUE(it.SetDark(&dark, nullptr));
    it.SetMode(1);
    EXPECT_EQ(it.Mode(), 1);
    Arr2DIter source;
    source.Init(&image);
    ASSERT_TRUE(it.FitsImage(source));
    do {
        auto* px = reinterpret_cast<dRGB16*>(source.ptr);
        it.CorrectPixel(*px);
    } while (source.Next());
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(Get(image, x, y).r, 1000 - (10 * x + y));
    }
    // Past the end of the dark nothing more is subtracted.
    dRGB16 px = MakeRGB16(500, 500, 500);
    it.CorrectPixel(px);
    EXPECT_EQ(px.r, 500);

    // A dark of another size does not fit.
    Arry big = PixelArray(3, 2, 0, 0, 0);
    source.Init(&big);
    EXPECT_FALSE(it.FitsImage(source));
}

TEST(CorrIterTest, SignedPixels) {
    Fixture f(150, 20000, 1, true);
    dRGB16 px = MakeRGB16(100, 200, 149);
    f.it.CorrectPixelSigned(px);
    EXPECT_EQ(px.r, 0xFFCE);
    EXPECT_EQ(px.g, 50);
    EXPECT_EQ(px.b, 0xFFFF);
    EXPECT_EQ(px.tag, 0xBF8D | 0x10 | 0x40);
    EXPECT_EQ(px.Signed(0), -50);

    // Without negative sums the unsigned rule.
    Fixture g(150, 20000, 1, false);
    px = MakeRGB16(100, 200, 149);
    g.it.CorrectPixelSigned(px);
    EXPECT_EQ(px.r, 0);
    EXPECT_EQ(px.tag, dRGB16::kTag);
}

TEST(CorrIterTest, ModesAndFlags) {
    CorrIter it;
    EXPECT_EQ(it.Mode(), 0);
    EXPECT_EQ(it.dark.end, 1);
    EXPECT_EQ(it.flat.end, 1);
    EXPECT_EQ(it.SetMode(3), 0);
    EXPECT_TRUE(it.darkOn);
    EXPECT_TRUE(it.flatOn);
    EXPECT_EQ(it.SetMode(-1), 3);
    EXPECT_FALSE(it.darkOn);
    EXPECT_FALSE(it.flatOn);
    dRGB16 px = MakeRGB16(1, 2, 3);
    it.CorrectPixel(px);
    EXPECT_EQ(px.g, 2);

    EXPECT_FALSE(it.SetDark(nullptr, nullptr));
    EXPECT_FALSE(it.SetFlat(nullptr, nullptr));
    Arry list;
    list.Construct1D(kArryDouble, 3);
    EXPECT_FALSE(it.SetDark(&list, nullptr)); // neither pixels nor a plane
}

// Pixels with varied values (some above the dark, some below, some near 65535).
Arry PatternArray(int w, int h, uint32_t seed) {
    Arry a = PixelArray(w, h, 0, 0, 0);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const uint32_t k = uint32_t(x * 131 + y * 977) * 2654435761u + seed;
            Put(a, x, y, MakeRGB16(uint16_t(k >> 16), uint16_t(k >> 3), uint16_t((k >> 9) % 3000)));
        }
    }
    return a;
}

// The row correction against the per-pixel one over a table of cases: every mode,
// dark pixels or a compact plane, masters larger, smaller and as large as the
// image (so cursors change rows and run out mid-row), a cropped image, offsets,
// and no flat table. Pixels and the cursors' final positions must be identical.
TEST(CorrIterTest, RowCorrectionEqualsThePixelWalk) {
    struct Case {
        const char* name;
        int32_t mode;
        bool plane;
        int masterWidth, masterHeight;
        bool crop;
        bool table;
        int32_t offset;
        bool hostile = false; // factors that overflow 32 bits or are NaN
    };
    const Case cases[] = {
        {"dark", 1, false, 13, 7, false, true, 0},
        {"dark plane", 1, true, 13, 7, false, true, 0},
        {"flat", 2, false, 13, 7, false, true, 0},
        {"flat with offset", 2, false, 13, 7, false, true, 300},
        {"both", 3, false, 13, 7, false, true, 0},
        {"both with offset", 3, false, 13, 7, false, true, 250},
        {"both, plane dark", 3, true, 13, 7, false, true, 0},
        {"both, narrow masters", 3, false, 5, 7, false, true, 0},
        {"both, wide masters", 3, false, 20, 9, false, true, 0},
        {"both, masters run out", 3, false, 13, 3, false, true, 0},
        {"dark runs out", 1, false, 6, 2, false, true, 0},
        {"flat runs out", 2, false, 4, 4, false, true, 0},
        {"cropped image", 3, false, 6, 4, true, true, 0},
        {"no flat table", 3, false, 13, 7, false, false, 0},
        {"both, hostile factors", 3, false, 13, 7, false, true, 40, true},
        {"flat, hostile factors", 2, false, 13, 7, false, true, 40, true},
        {"flat, huge offset", 2, false, 13, 7, false, true, 2100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arry image = PatternArray(13, 7, 1);
        Arry darkPixels = PatternArray(c.masterWidth, c.masterHeight, 2);
        for (int x = 0; x < c.masterWidth; ++x) {
            for (int y = 0; y < c.masterHeight; ++y) {
                dRGB16 px = Get(darkPixels, x, y);
                px.r %= 4000;
                px.g %= 4000;
                Put(darkPixels, x, y, px);
            }
        }
        Arry flat = PatternArray(c.masterWidth, c.masterHeight, 3);
        std::vector<float> table = Table(flat, 100);
        if (c.hostile) {
            for (size_t i = 0; i < table.size(); i += 3)
                table[i] = (i % 2) ? 1e30f : -3e5f;
            for (size_t i = 1; i < table.size(); i += 7)
                table[i] = NAN;
        }
        Arry dark;
        if (c.plane) {
            ASSERT_TRUE(CopyPlaneInRect(dark, &darkPixels, nullptr));
        } else {
            dark.Copy(darkPixels, 0);
        }
        const ArrRect rect{2, 9, 1, 1, 5, 1};
        auto run = [&](bool rows, Arry& target, CorrIter& it) {
            it.SetDark(&dark, nullptr);
            it.SetFlat(&flat, nullptr);
            it.SetFlatTable(c.table ? table.data() : nullptr);
            it.offset[0] = c.offset;
            it.offset[1] = c.offset / 2;
            it.offset[2] = 0;
            it.SetMode(c.mode);
            if (rows) {
                it.CorrectImage(target, c.crop ? &rect : nullptr);
                return;
            }
            Arr2DIter source;
            if (c.crop) {
                source.InitRect(&target, rect);
            } else {
                source.Init(&target);
            }
            do {
                it.CorrectPixel(*reinterpret_cast<dRGB16*>(source.ptr));
            } while (source.Next());
        };
        Arry byRows;
        byRows.Copy(image, 0);
        Arry byPixels;
        byPixels.Copy(image, 0);
        CorrIter rowIter;
        CorrIter pixelIter;
        run(true, byRows, rowIter);
        run(false, byPixels, pixelIter);
        EXPECT_EQ(std::memcmp(byRows.FirstPtr(), byPixels.FirstPtr(), size_t(13 * 7 * 8)), 0);
        EXPECT_EQ(rowIter.dark.ptr, pixelIter.dark.ptr);
        EXPECT_EQ(rowIter.dark.end, pixelIter.dark.end);
        EXPECT_EQ(rowIter.dark.axis[0].index, pixelIter.dark.axis[0].index);
        EXPECT_EQ(rowIter.dark.axis[1].index, pixelIter.dark.axis[1].index);
        EXPECT_EQ(rowIter.flat.ptr, pixelIter.flat.ptr);
        EXPECT_EQ(rowIter.flat.end, pixelIter.flat.end);
        EXPECT_EQ(rowIter.flat.axis[0].index, pixelIter.flat.axis[0].index);
        EXPECT_EQ(rowIter.flat.axis[1].index, pixelIter.flat.axis[1].index);
    }
}

TEST(CompactPlaneTest, PackedDarkIsReadForAllChannels) {
    Arry dark = PixelArray(4, 3, 0, 0, 0);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y)
            Put(dark, x, y, MakeRGB16(uint16_t(100 * x + y), 9, 9));
    }
    const ArrRect rect{1, 2, 1, 1, 2, 1}; // columns 1, 2; rows 1, 2
    Arry plane;
    ASSERT_TRUE(CopyPlaneInRect(plane, &dark, &rect));
    CompactPlaneHeader header{};
    ASSERT_TRUE(IsCompactPlane(plane, &header));
    EXPECT_EQ(header.width, 2);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(plane.Length(), (4 + 22) / 4);
    const uint16_t* samples = CompactPlaneSamples(plane);
    EXPECT_EQ(samples[0], 101); // row by row
    EXPECT_EQ(samples[1], 201);
    EXPECT_EQ(samples[2], 102);
    EXPECT_EQ(samples[3], 202);

    CorrIter it;
    ASSERT_TRUE(it.SetDark(&plane, nullptr));
    EXPECT_EQ(it.darkLayout, kDarkCompactPlane);
    it.SetMode(1);
    dRGB16 px = MakeRGB16(1000, 1000, 50);
    it.CorrectPixel(px);
    EXPECT_EQ(px.r, 899);
    EXPECT_EQ(px.g, 899);
    EXPECT_EQ(px.b, 0);
    px = MakeRGB16(1000, 1000, 1000);
    it.CorrectPixel(px);
    EXPECT_EQ(px.r, 799);

    // Not planes: another tag, too few elements, a header announcing more.
    Arry other;
    other.Construct1D(kArryDouble, 4);
    std::memcpy(other.FirstPtr(), &header, 32);
    EXPECT_FALSE(IsCompactPlane(other));
    header.width = 1000;
    std::memcpy(plane.FirstPtr(), &header, sizeof header);
    EXPECT_FALSE(IsCompactPlane(plane));
    EXPECT_FALSE(CopyPlaneInRect(plane, nullptr, nullptr));
}

TEST(CorrIterCopyTest, OwnsItsFramesAndTable) {
    Arry dark = PixelArray(3, 3, 10, 10, 10);
    Arry flat = PixelArray(3, 3, 40000, 40000, 40000);
    Put(flat, 1, 1, MakeRGB16(20000, 20000, 20000));
    std::vector<float> table = Table(flat, 0);
    const ArrRect rect{1, 2, 1, 1, 2, 1};
    CorrIterCopy copy;
    ASSERT_TRUE(copy.SetDark(&dark, &rect));
    ASSERT_TRUE(copy.SetFlat(&flat, &rect));
    copy.SetFlatTable(table.data());
    EXPECT_EQ(copy.DarkCopy().DimSize(0), 2);
    EXPECT_EQ(copy.DarkCopy().DimSize(1), 2);
    // Later changes of the window's frames and table do not reach the copy.
    Put(dark, 1, 1, MakeRGB16(900, 900, 900));
    Put(flat, 1, 1, MakeRGB16(1, 1, 1));
    table.assign(kFlatTableSize, 0.0f);
    copy.SetMode(3);
    dRGB16 px = MakeRGB16(20010, 20010, 20010);
    copy.CorrectPixel(px); // flat 20000 at (1, 1): factor 1
    EXPECT_EQ(px.r, 20000);
    px = MakeRGB16(40010, 40010, 40010);
    copy.CorrectPixel(px); // flat 40000: factor 0.5
    EXPECT_EQ(px.r, 20000);

    Arry empty;
    EXPECT_FALSE(copy.SetDark(&empty, nullptr));
    Arry bad;
    bad.Construct1D(kArryDouble, 5);
    copy.SetBadPixels(&bad, 2);
    EXPECT_EQ(copy.BadPixels().Length(), 5);
    EXPECT_EQ(copy.BayerMatrix(), 2);
    copy.SetBadPixels(nullptr, -1);
    EXPECT_EQ(copy.BadPixels().NumDims(), 0);
}

// Sharing whole frames holds the owner's pixels once; an owner that replaces
// its frame leaves the correction with the pixels it was given, and a frame
// restricted to a rectangle is still copied.
TEST(CorrIterCopyTest, SharedWholeFramesKeepThePixelsTheyWereGiven) {
    Arry dark = PixelArray(3, 3, 10, 10, 10);
    Arry flat = PixelArray(3, 3, 20000, 20000, 20000);
    std::vector<float> table = Table(flat, 0);
    CorrIterCopy shared;
    shared.ShareWholeFrames();
    ASSERT_TRUE(shared.SetDark(&dark, nullptr));
    ASSERT_TRUE(shared.SetFlat(&flat, nullptr));
    shared.SetFlatTable(table.data());
    EXPECT_TRUE(shared.DarkCopy().SameData(dark));
    // The owner's new frames are arrays of their own.
    Arry newDark = PixelArray(3, 3, 900, 900, 900);
    Arry newFlat = PixelArray(3, 3, 1, 1, 1);
    dark.Swap(newDark);
    flat.Swap(newFlat);
    newDark.Reset();
    newFlat.Reset();
    shared.SetMode(3);
    dRGB16 px = MakeRGB16(20010, 20010, 20010);
    shared.CorrectPixel(px); // dark 10, flat 20000: factor 1
    EXPECT_EQ(px.r, 20000);

    const ArrRect rect{1, 2, 1, 1, 2, 1};
    CorrIterCopy cut;
    cut.ShareWholeFrames();
    ASSERT_TRUE(cut.SetDark(&dark, &rect));
    EXPECT_FALSE(cut.DarkCopy().SameData(dark));
    EXPECT_EQ(cut.DarkCopy().DimSize(0), 2);
}

} // namespace
