// Tests of the crop and bad-pixel data: building and its stored layout, lookups,
// the crop word, ring interpolation in colour and Bayer images, the crop rule.
#include "image/calib/badpixels/bad_pixel_data.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks how crop margins and bad pixels are packed into one array of 8-byte elements, looked up
// and used to repair images. Build or SetCrop makes the array, a BadPixelReader opened on it
// answers mask queries or interpolates in place, and the crop rule turns the margins into a
// rectangle. In an entry x = -1 stands for the whole row y and y = -1 for the whole column x, with
// mask bits 1, 2 and 4 for red, green and blue.
BadPixelEntry E(int16_t x, int16_t y, uint8_t mask = 7) {
    return BadPixelEntry{x, y, mask, {0, 0, 0}};
}

// Reads a T that starts `byte` bytes into an 8-byte element. The array mixes doubles, 16-bit words
// and entry structs, so the bytes are copied out instead of casting the pointer.
template <class T> T At(const Arry& a, int element, int byte = 0) {
    T v;
    std::memcpy(&v, a.FirstPtr() + 8 * element + byte, sizeof v);
    return v;
}

// The list comes by value, so a test can pass a braced list and whatever Build does to the entries
// stays in this copy. A null crop means no margins.
void BuildFrom(std::vector<BadPixelEntry> list, const int32_t* crop, int32_t height, Arry& data) {
    BadPixelData::Build(list.data(), static_cast<int32_t>(list.size()), crop, height, data);
}

// An image of dRGB16 pixels, value(x, r) in all three words unless told.
class Image {
public:
    Image(int w, int h) : width(w), height(h) {
        DimSpec spec;
        spec.Set2(w, h);
        a.ConstructDims(kArryDouble, spec);
        Fill([](int, int) { return 0; });
    }
    template <class F> void Fill(F value) {
        for (int x = 0; x < width; ++x) {
            for (int r = 0; r < height; ++r) {
                const auto v = static_cast<uint16_t>(value(x, r));
                Set(x, r, MakeRGB16(v, v, v));
            }
        }
    }
    // r is the array row, counted from the bottom, while the entries count file rows y from the
    // top: r = height - 1 - y. The array's elements are doubles, hence the byte copy of the pixel.
    void Set(int x, int r, const dRGB16& px) {
        std::memcpy(a.Array2DElementPtr(x, r), &px, sizeof px);
    }
    // Reads the pixel, changes word c (0 red, 1 green, 2 blue) and writes it back, so the other
    // words keep their values.
    void SetWord(int x, int r, int c, uint16_t v) {
        dRGB16 px = Get(x, r);
        px.Word(c) = v;
        Set(x, r, px);
    }
    dRGB16 Get(int x, int r) const {
        dRGB16 px;
        std::memcpy(&px, a.Array2DElementPtr(x, r), sizeof px);
        return px;
    }

    Arry a;
    int width;
    int height;
};

// An entry (-1, -1) names neither a row nor a column and is dropped. With nothing else to keep,
// and a crop that is null or all zero, Build leaves an array without dimensions, which a reader
// opens as zero entries.
TEST(BadPixelDataTest, OnlyMeaninglessEntriesAndNoCropEmptyTheData) {
    Arry data;
    BuildFrom({E(-1, -1)}, nullptr, 0, data);
    EXPECT_EQ(data.NumDims(), 0);
    const int32_t zero[4] = {0, 0, 0, 0};
    BuildFrom({E(-1, -1), E(-1, -1, 1)}, zero, 0, data);
    EXPECT_EQ(data.NumDims(), 0);
    BadPixelReader reader;
    reader.Open(&data);
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(reader.MaskAt(0, 0), 0);
}

// Of the nine entries four stay, sorted by x and so with whole rows first. (9, 2) falls to row 2
// and (2, 8) to column 2, which already cover them; the two (5, 3) join as 1 | 4 = 5, and (-1, -1)
// is dropped.
TEST(BadPixelDataTest, BuildSortsCompactsAndIndexes) {
    const int32_t crop[4] = {1, 2, 3, 70000}; // cut to 16 bits
    Arry data;
    BuildFrom({E(5, 3, 1), E(-1, 2), E(5, 3, 4), E(2, -1), E(2, 8, 1), E(9, 2, 2), E(0, 1),
               E(0, 1, 1), E(-1, -1)},
              crop, 100, data);
    // Kept: row 2, pixel (0, 1), column 2, pixel (5, 3) with red | blue.
    ASSERT_EQ(data.NumDims(), 1);
    // Four header elements, four entries, then the index: its count and one element for each
    // distinct x, here 1 + 4.
    ASSERT_EQ(data.Length(), 4 + 4 + 5);
    EXPECT_EQ(At<double>(data, 0), 4.0);
    EXPECT_EQ(At<double>(data, 1), 1.0);
    EXPECT_EQ(At<double>(data, 2), 100.0);
    // The four margins share element 3 as 16-bit words in the order left, right, top, bottom.
    // 70000 keeps its low 16 bits, 70000 - 65536 = 4464.
    EXPECT_EQ(At<uint16_t>(data, 3, 0), 1);
    EXPECT_EQ(At<uint16_t>(data, 3, 2), 2);
    EXPECT_EQ(At<uint16_t>(data, 3, 4), 3);
    EXPECT_EQ(At<uint16_t>(data, 3, 6), 70000 & 0xFFFF);
    const BadPixelEntry kept[4] = {E(-1, 2), E(0, 1), E(2, -1), E(5, 3, 5)};
    for (int i = 0; i < 4; ++i) {
        const auto e = At<BadPixelEntry>(data, 4 + i);
        EXPECT_EQ(e.x, kept[i].x) << i;
        EXPECT_EQ(e.y, kept[i].y) << i;
        EXPECT_EQ(e.mask, kept[i].mask) << i;
    }
    // The index count follows the last entry, at element 4 + 4 = 8, so its place moves with the
    // number of entries.
    EXPECT_EQ(At<double>(data, 8), 4.0);
    // Each index entry gives an x, how many entries have it and the position of the first, counted
    // from 0 within the entry list and not within the array. Thus x = 5 starts at entry 3.
    const BadPixelIndexEntry index[4] = {{-1, 1, 0}, {0, 1, 1}, {2, 1, 2}, {5, 1, 3}};
    for (int i = 0; i < 4; ++i) {
        const auto e = At<BadPixelIndexEntry>(data, 9 + i);
        EXPECT_EQ(e.x, index[i].x);
        EXPECT_EQ(e.count, index[i].count);
        EXPECT_EQ(e.first, index[i].first);
    }
}

TEST(BadPixelDataTest, DuplicatePixelsMergeTheirMasks) {
    struct Case {
        uint8_t first;
        uint8_t second;
        uint8_t merged;
    };
    // The masks are joined bit by bit, as 1 | 4 = 5, except that a 0 counts as all three colours
    // here: 0 with 2 gives 7, not 2.
    for (const Case& t : {Case{1, 4, 5}, Case{7, 1, 7}, Case{0, 2, 7}, Case{2, 2, 2}}) {
        Arry data;
        BuildFrom({E(3, 4, t.first), E(3, 4, t.second)}, nullptr, 0, data);
        BadPixelReader reader;
        reader.Open(&data);
        ASSERT_EQ(reader.Count(), 1);
        // MaskAt takes the row before the column, the reverse of the order in an entry.
        EXPECT_EQ(reader.MaskAt(4, 3), t.merged);
    }
}

TEST(BadPixelDataTest, MaskLookups) {
    Arry data;
    // x = 5 has three rows, so the search within one column is covered too. Row 11 is listed with
    // mask 0 and answers 0 for its pixels.
    std::vector<BadPixelEntry> list = {E(-1, 2),   E(0, 1),     E(2, -1, 2),  E(5, 3, 5),
                                       E(5, 9, 1), E(5, 40, 4), E(300, 7, 2), E(-1, 11, 0)};
    BuildFrom(list, nullptr, 0, data);
    BadPixelReader reader;
    reader.Open(&data);
    struct Query {
        int32_t x;
        int32_t y;
        uint8_t mask;
    };
    // Forwards and backwards through the column index.
    const Query queries[] = {
        {0, 1, 7},   {5, 9, 1},  {5, 40, 4},   {5, 3, 5},  {5, 4, 0},   {300, 7, 2}, {2, 0, 2},
        {2, 123, 2}, {7, 2, 7},  {1000, 2, 7}, {1, 1, 0},  {0, 0, 0},   {301, 7, 0}, {4, 3, 0},
        {0, 1, 7},   {-1, 5, 0}, {7, 11, 0},   {5, 11, 0}, {300, 7, 2},
    };
    // One reader answers all the queries in this order, going from x = 300 back to 2 and from 1000
    // back to 1. An answer that depended on the query before it would show up here.
    for (const Query& q : queries)
        EXPECT_EQ(reader.MaskAt(q.y, q.x), q.mask) << q.x << "," << q.y;
}

TEST(BadPixelDataTest, SetCrop) {
    const int32_t crop[4] = {4, 0, 2, 0};
    const int32_t zero[4] = {0, 0, 0, 0};
    Arry data;
    // SetCrop returns whether the data changed: a zero or null crop on empty data, and later the
    // same crop a second time, give false.
    EXPECT_FALSE(BadPixelData::SetCrop(zero, data));
    EXPECT_FALSE(BadPixelData::SetCrop(nullptr, data));
    ASSERT_TRUE(BadPixelData::SetCrop(crop, data));
    // A crop without pixels still has the full frame: four header elements and an index count of
    // 0.
    ASSERT_EQ(data.Length(), 5);
    EXPECT_EQ(At<double>(data, 0), 0.0);
    EXPECT_EQ(At<double>(data, 1), 1.0);
    EXPECT_EQ(At<double>(data, 4), 0.0);
    BadPixelCrop word{};
    ASSERT_TRUE(BadPixelData::GetCrop(data, word));
    EXPECT_EQ(word.left, 4);
    EXPECT_EQ(word.top, 2);
    EXPECT_FALSE(BadPixelData::SetCrop(crop, data));
    // Without pixels, no crop means no data.
    EXPECT_TRUE(BadPixelData::SetCrop(zero, data));
    EXPECT_EQ(data.NumDims(), 0);
    EXPECT_FALSE(BadPixelData::GetCrop(data, word));

    // With pixels only the crop word changes.
    BuildFrom({E(1, 1)}, crop, 0, data);
    const int32_t other[4] = {4, 1, 2, 0};
    EXPECT_TRUE(BadPixelData::SetCrop(other, data));
    ASSERT_TRUE(BadPixelData::GetCrop(data, word));
    EXPECT_EQ(word.right, 1);
    EXPECT_TRUE(BadPixelData::SetCrop(zero, data));
    // With one pixel listed the array stays at 4 + 1 + 2 = 7 elements when the crop goes to zero.
    // GetCrop then still succeeds and hands out zero margins, unlike on empty data.
    ASSERT_EQ(data.Length(), 7);
    ASSERT_TRUE(BadPixelData::GetCrop(data, word));
    EXPECT_EQ(word.left, 0);
    BadPixelReader reader;
    reader.Open(&data);
    EXPECT_EQ(reader.MaskAt(1, 1), 7);
}

// After the shared copy both arrays stand on the same storage, so SetCrop must give `data` storage
// of its own before it writes. Otherwise the left margin of `shared` would turn from 4 to 6.
TEST(BadPixelDataTest, SetCropLeavesASharingArrayAlone) {
    const int32_t crop[4] = {4, 0, 2, 0};
    const int32_t other[4] = {6, 0, 2, 0};
    Arry data;
    BuildFrom({E(1, 1)}, crop, 0, data);
    Arry shared;
    shared.Copy(data, kArryShare);
    EXPECT_TRUE(BadPixelData::SetCrop(other, data));
    BadPixelCrop word{};
    ASSERT_TRUE(BadPixelData::GetCrop(shared, word));
    EXPECT_EQ(word.left, 4);
}

TEST(BadPixelDataTest, MalformedDataReadsAsNone) {
    Arry data;
    BuildFrom({E(1, 1), E(2, 2)}, nullptr, 0, data);
    // The array has 4 + 2 + 3 = 9 elements, far fewer than 50 entries need. The reader must
    // compare the count with the length when it opens the data, or its lookups would run past the
    // end.
    double n = 50.0; // more entries than the array holds
    std::memcpy(data.FirstPtr(), &n, sizeof n);
    BadPixelReader reader;
    reader.Open(&data);
    EXPECT_EQ(reader.Count(), 0);
    Image image(4, 4);
    EXPECT_FALSE(reader.InterpolateArray(image.a, -1));

    Arry empty;
    reader.Open(&empty);
    EXPECT_FALSE(reader.InterpolateArray(image.a, -1));
    reader.Open(nullptr);
    EXPECT_EQ(reader.Count(), 0);
}

// A linear image is rebuilt exactly by the symmetric ring 1.
int Linear(int x, int r) {
    return 100 * r + 10 * x + 1000;
}

// The data was built for a height of 5, where file row 2 is array row 5 - 1 - 2 = 2. Images of 4
// or 6 rows differ by one and still use that row; with 7 rows the image's own height counts, 7 - 1
// - 2 = 4.
TEST(BadPixelInterpolationTest, HeightOneRowOffTheReferenceShiftsTheRows) {
    struct Case {
        int height;
        int filledRow; // array row of listed file row 2
    };
    for (const Case& t : {Case{6, 2}, Case{4, 2}, Case{7, 4}, Case{5, 2}}) {
        SCOPED_TRACE(t.height);
        Arry data;
        BuildFrom({E(2, 2)}, nullptr, 5, data);
        Image image(5, t.height);
        image.Fill(Linear);
        // The listed pixel is spoiled at the expected row. Had the reader repaired another row,
        // the 60000 would remain and the comparison below would fail.
        image.Set(2, t.filledRow, MakeRGB16(60000, 60000, 60000));
        BadPixelReader reader;
        reader.Open(&data);
        ASSERT_TRUE(reader.InterpolateArray(image.a, -1));
        for (int r = 0; r < t.height; ++r)
            EXPECT_EQ(image.Get(2, r).g, Linear(2, r)) << r;
    }
}

TEST(BadPixelInterpolationTest, ColourPixelTakesRingOneWithoutTheVerticalNeighbours) {
    Arry data;
    BuildFrom({E(3, 3, 1)}, nullptr, 0, data); // red only
    Image image(7, 7);
    image.Fill([](int, int) { return 500; });
    const int r = 7 - 1 - 3;
    // The pixels directly above and below are spoiled but not listed. Ring 1 is the six pixels of
    // the columns at either side, so a red of exactly 500 shows that neither 9000 entered the
    // mean.
    image.Set(3, r + 1, MakeRGB16(9000, 9000, 9000));
    image.Set(3, r - 1, MakeRGB16(9000, 9000, 9000));
    image.Set(3, r, MakeRGB16(7, 8, 9));
    BadPixelReader reader;
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateArray(image.a, -1));
    const dRGB16 px = image.Get(3, r);
    // Only red is in the mask, so green and blue keep the values set before.
    EXPECT_EQ(px.r, 500);
    EXPECT_EQ(px.g, 8);
    EXPECT_EQ(px.b, 9);
}

TEST(BadPixelInterpolationTest, ColourRingTwoWhenRingOneIsBad) {
    // Ring 1 of (5, 5) is listed bad as well; ring 2 has twelve pixels.
    const int ring2[][2] = {{-2, 0}, {2, 0}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1},
                            {0, -2}, {0, 2}, {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
    std::vector<BadPixelEntry> list = {E(5, 5)};
    // Lists the six pixels of ring 1 as bad, which leaves the reader no good value there and sends
    // it on to ring 2.
    for (int dx : {-1, 1}) {
        for (int dy : {-1, 0, 1})
            list.push_back(E(int16_t(5 + dx), int16_t(5 + dy)));
    }
    Arry data;
    BuildFrom(list, nullptr, 0, data);
    Image image(11, 11);
    // The background is 0 and the twelve pixels of ring 2 are 1200, so a single pixel from
    // elsewhere in the mean would move the result away from 1200.
    image.Fill([](int, int) { return 0; });
    auto row = [](int y) { return 11 - 1 - y; };
    for (const auto& d : ring2)
        image.Set(5 + d[0], row(5 + d[1]), MakeRGB16(1200, 1200, 1200));
    image.Set(5, row(4), MakeRGB16(60000, 60000, 60000)); // (0, -1) is never reached
    image.Set(5, row(6), MakeRGB16(60000, 60000, 60000));
    BadPixelReader reader;
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateArray(image.a, -1));
    EXPECT_EQ(image.Get(5, row(5)).r, 1200);
}

TEST(BadPixelInterpolationTest, BayerRedSiteTakesTheFourRedsAtDistanceTwo) {
    // Mode 2 ("RG/GB" phase): red at even columns of even array rows.
    Image image(9, 9);
    image.Fill([](int, int) { return 100; });
    const int x = 4;
    const int r = 4;
    const int y = 9 - 1 - r;
    for (const auto& d : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{0, 2}, std::pair{0, -2}})
        image.SetWord(x + d.first, r + d.second, 0, 800);
    // In mode 2 alone the value of a site of any colour is kept in word 0, so the test sets and
    // reads only that word.
    image.SetWord(x, r, 0, 0);
    Arry data;
    BuildFrom({E(x, int16_t(y))}, nullptr, 0, data);
    BadPixelReader reader;
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateArray(image.a, 2));
    EXPECT_EQ(image.Get(x, r).r, 800);

    // Spread over the colour words: a blue site fills word 2 alone.
    Image spread(9, 9);
    spread.Fill([](int, int) { return 300; });
    spread.Set(3, 3, MakeRGB16(1, 2, 3)); // odd column, odd row: blue
    BuildFrom({E(3, int16_t(9 - 1 - 3))}, nullptr, 0, data);
    reader.Open(&data);
    // With 4 added to the mode each site's value stands in the word of its own colour. Blue is
    // repaired from the 300 around it, and the 1 and 2 in the other words must survive although
    // the entry's mask is 7.
    ASSERT_TRUE(reader.InterpolateArray(spread.a, 2 | 4));
    EXPECT_EQ(spread.Get(3, 3).r, 1);
    EXPECT_EQ(spread.Get(3, 3).g, 2);
    EXPECT_EQ(spread.Get(3, 3).b, 300);
}

TEST(BadPixelInterpolationTest, BayerGreenSiteAndSkippingTheNearestRing) {
    // Green site (3, 4) of mode 2: ring 1 is the diagonal, ring 2 the axis at 2.
    Image image(9, 9);
    // Each ring has a value of its own, 100 on the diagonals and 700 at distance two, so the
    // result tells which ring was used.
    image.Fill([](int, int) { return 50; });
    const int x = 3;
    const int r = 4;
    for (const auto& d : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}})
        image.SetWord(x + d.first, r + d.second, 0, 100);
    for (const auto& d : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{0, 2}, std::pair{0, -2}})
        image.SetWord(x + d.first, r + d.second, 0, 700);
    Arry data;
    BuildFrom({E(x, int16_t(9 - 1 - r))}, nullptr, 0, data);
    BadPixelReader reader;
    reader.Open(&data);
    Arry copy;
    // Taken before the first run, because InterpolateArray writes its results into the image it
    // reads.
    copy.Copy(image.a, 0);
    ASSERT_TRUE(reader.InterpolateArray(image.a, 2));
    EXPECT_EQ(image.Get(x, r).r, 100);
    reader.Open(&data);
    // The 8 in the mode leaves out the nearest ring, so the green site takes 700 from the axis
    // pixels instead of 100 from the diagonals.
    ASSERT_TRUE(reader.InterpolateArray(copy, 2 | 8));
    dRGB16 px;
    std::memcpy(&px, copy.Array2DElementPtr(x, r), sizeof px);
    EXPECT_EQ(px.r, 700);
}

TEST(BadPixelInterpolationTest, WholeRowsAndColumnsAreFilledFromGoodNeighbours) {
    const int width = 6;
    const int height = 7;
    const int row = height - 1 - 2; // file row 2
    Image image(width, height);
    image.Fill(Linear);
    // The bad row and column are zeroed, so a bad pixel used as a neighbour would pull a result
    // down. The same holds for pixels already repaired: they must not serve as sources for the
    // next ones.
    for (int x = 0; x < width; ++x)
        image.Set(x, row, MakeRGB16(0, 0, 0));
    for (int r = 0; r < height; ++r)
        image.Set(4, r, MakeRGB16(0, 0, 0));
    Arry data;
    BuildFrom({E(-1, 2), E(4, -1)}, nullptr, 0, data);
    BadPixelReader reader;
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateArray(image.a, -1));
    // Where both sides of a ring are good the linear image comes back (the
    // crossing included); next to the other bad line only one side counts.
    EXPECT_EQ(image.Get(1, row).g, Linear(1, row));
    EXPECT_EQ(image.Get(2, row).g, Linear(2, row));
    EXPECT_EQ(image.Get(3, row).g, Linear(2, row)); // (4, r ± 1) are bad
    EXPECT_EQ(image.Get(4, row).g, Linear(4, row));
    EXPECT_EQ(image.Get(4, 1).b, Linear(4, 1));
    EXPECT_EQ(image.Get(4, 2).b, Linear(4, 2));
    // Row 4 is bad, so of the neighbours only those in rows 2 and 3 count, on both sides: (1240 +
    // 1340) / 2 = 1290.
    EXPECT_EQ(image.Get(4, 3).b, (Linear(4, 2) + Linear(4, 3)) / 2);
    EXPECT_EQ(image.Get(4, 5).b, (Linear(4, 5) + Linear(4, 6)) / 2);
    // At the border only the inner side counts.
    EXPECT_EQ(image.Get(0, row).r, Linear(1, row));
}

TEST(BadPixelInterpolationTest, PixelsWithoutGoodNeighboursKeepTheirValues) {
    Image image(4, 3);
    image.Fill(Linear);
    Arry data;
    // All three rows of the image are bad, so no ring holds a good pixel. InterpolateArray still
    // returns true: the result says that there were entries to work on, not that a pixel was
    // changed.
    BuildFrom({E(-1, 0), E(-1, 1), E(-1, 2)}, nullptr, 0, data);
    BadPixelReader reader;
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateArray(image.a, -1));
    for (int x = 0; x < 4; ++x) {
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(image.Get(x, r).b, Linear(x, r));
    }
    // Entries outside the image are ignored.
    BuildFrom({E(4, 0), E(0, 3), E(100, -1)}, nullptr, 0, data);
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateArray(image.a, -1));
    EXPECT_EQ(image.Get(0, 0).r, Linear(0, 0));
}

TEST(CropRuleTest, MarginsAndMinimumSize) {
    CropRect rect{0, 0, 0, 0, 10, 8, 0};
    // The margins are left 1, right 2, top 3, bottom 1 on 10 by 8 pixels, giving columns 1 to 8
    // and rows 1 to 5 with the ends exclusive. The edges come anew from width and height each
    // time, so one rect can serve several calls.
    ApplyCropRule(rect, BadPixelCrop{1, 2, 3, 1}, 1);
    EXPECT_EQ(rect.x0, 1);
    EXPECT_EQ(rect.x1, 8);
    EXPECT_EQ(rect.y0, 1); // bottom-up: the bottom margin starts the rows
    EXPECT_EQ(rect.y1, 5);
    rect.topDown = 1;
    ApplyCropRule(rect, BadPixelCrop{1, 2, 3, 1}, 1);
    EXPECT_EQ(rect.y0, 3);
    EXPECT_EQ(rect.y1, 7);

    // A 2-pixel remainder at the right edge with minimum size 3.
    rect = CropRect{0, 0, 0, 0, 10, 8, 0};
    // Columns 8 to 10 are one short of 3 and the end is already the border, so the start moves
    // back to 7.
    ApplyCropRule(rect, BadPixelCrop{8, 0, 0, 0}, 3);
    EXPECT_EQ(rect.x0, 7);
    EXPECT_EQ(rect.x1, 10);
    // Columns 2 to 3 leave room at the right, so here the start stays and the end moves to 2 + 3 =
    // 5.
    ApplyCropRule(rect, BadPixelCrop{2, 7, 0, 0}, 3);
    EXPECT_EQ(rect.x0, 2);
    EXPECT_EQ(rect.x1, 5);
    // The minimum of 20 exceeds the width of 10, so the whole width is taken, even with a left
    // margin beyond the border.
    ApplyCropRule(rect, BadPixelCrop{12, 0, 0, 0}, 20);
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 10);

    // Rows: the start moves down by the deficit, or to 0 with the end at the old
    // start plus the minimum.
    ApplyCropRule(rect, BadPixelCrop{0, 0, 1, 5}, 4);
    EXPECT_EQ(rect.y0, 3);
    EXPECT_EQ(rect.y1, 7);
    // Rows 1 to 2 are three short of 4 and 1 - 3 would be negative. The start becomes 0 and the
    // end 1 + 4 = 5, so five rows come out, one more than the minimum.
    ApplyCropRule(rect, BadPixelCrop{0, 0, 6, 1}, 4);
    EXPECT_EQ(rect.y0, 0);
    EXPECT_EQ(rect.y1, 5);
}

// A RAW frame of one value per pixel, stored top-down or bottom-up, read through
// its row access.
struct RawImage {
    RawImage(int w, int h, bool td, int value)
        : width(w), height(h), topDown(td), values(size_t(w * h), uint16_t(value)) {}
    // The callback gets the row as it is stored, without a flip; turning file rows into stored
    // rows is left to the caller. The count lets a test see that the pixels were reached through
    // it.
    static uint16_t* Row(void* context, int32_t stored) {
        auto* self = static_cast<RawImage*>(context);
        ++self->rowCalls;
        return self->values.data() + stored * self->width;
    }
    // y counts from the top for both storage orders, so the tests can use the same coordinates as
    // the entries.
    uint16_t& At(int x, int y) {
        return values[size_t((topDown ? y : height - 1 - y) * width + x)];
    }
    RawRowSource Source(int32_t phase) {
        RawRowSource s;
        s.width = width;
        s.height = height;
        s.topDown = topDown;
        s.phase = phase;
        s.row = &Row;
        // The source points back to this object and owns nothing, so the RawImage must outlive it.
        s.context = this;
        return s;
    }

    int width;
    int height;
    bool topDown;
    std::vector<uint16_t> values;
    int rowCalls = 0;
};

TEST(BadPixelInterpolationTest, RawFramesWithoutMosaic) {
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown);
        RawImage raw(8, 8, topDown, 500);
        raw.At(3, 2) = 9000; // (0, -1) and (0, +1) are not in ring 1
        raw.At(3, 4) = 9000;
        raw.At(3, 3) = 1;
        Arry data;
        BuildFrom({E(3, 3)}, nullptr, 0, data);
        BadPixelReader reader;
        reader.Open(&data);
        // With true the frame is handled as one without a mosaic, and the phase of 0 selects no
        // colour lattice.
        ASSERT_TRUE(reader.InterpolateRaw(raw.Source(0), true));
        EXPECT_EQ(raw.At(3, 3), 500);
        EXPECT_EQ(raw.At(3, 2), 9000);
        EXPECT_GT(raw.rowCalls, 0);
    }
}

TEST(BadPixelInterpolationTest, RawBayerSitesUseTheirLattice) {
    RawImage raw(9, 9, true, 100);
    // Phase 0: x + y odd is a red or blue site with step 2.
    for (const auto& d : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{0, 2}, std::pair{0, -2}})
        raw.At(3 + d.first, 4 + d.second) = 800;
    raw.At(3, 4) = 0;
    // x + y even is green: the diagonal ring.
    for (const auto& d : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}})
        raw.At(6 + d.first, 6 + d.second) = 40;
    Arry data;
    BuildFrom({E(3, 4), E(6, 6)}, nullptr, 0, data);
    BadPixelReader reader;
    reader.Open(&data);
    ASSERT_TRUE(reader.InterpolateRaw(raw.Source(0), false));
    EXPECT_EQ(raw.At(3, 4), 800);
    EXPECT_EQ(raw.At(6, 6), 40);

    Arry none;
    reader.Open(&none);
    EXPECT_FALSE(reader.InterpolateRaw(raw.Source(0), false));
}

TEST(CropRuleTest, ReaderCropFromTheData) {
    const int32_t crop[4] = {1, 2, 3, 4};
    Arry data;
    ASSERT_TRUE(BadPixelData::SetCrop(crop, data));
    CropRect rect{0, 10, 8, 0, 10, 8, 0};
    // Preset to -1, a value no margin has, so that the checks show all four being written.
    CropMargins margins{-1, -1, -1, -1};
    // The result reports the parity of the margins, not of the rectangle: bottom-up the rows start
    // at 4, an even number, and the result is still 3, the same as for a top-down image.
    EXPECT_EQ(CropFromBadPixelData(rect, &data, 1, margins), 3); // left and top odd
    EXPECT_EQ(rect.x0, 1);
    EXPECT_EQ(rect.x1, 8);
    EXPECT_EQ(rect.y0, 4); // bottom-up: the bottom margin first
    EXPECT_EQ(rect.y1, 5);
    EXPECT_EQ(margins.left, 1);
    EXPECT_EQ(margins.right, 2);
    EXPECT_EQ(margins.top, 3);
    EXPECT_EQ(margins.bottom, 4);
    rect.topDown = 1;
    EXPECT_EQ(CropFromBadPixelData(rect, &data, 1, margins), 3);
    EXPECT_EQ(rect.y0, 3);
    EXPECT_EQ(margins.bottom, 4);

    // Without data no crop.
    Arry empty;
    // Empty data must also reset the results: the rectangle returns to the full width and the
    // margins left by the call before go to 0.
    EXPECT_EQ(CropFromBadPixelData(rect, &empty, 1, margins), 0);
    EXPECT_EQ(rect.x1, 10);
    EXPECT_EQ(margins.left, 0);
    EXPECT_EQ(margins.top, 0);
}

} // namespace
