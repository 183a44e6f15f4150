/*
 * Checks the rectangle helpers for a single image section and the list of regions built on them. A
 * list is an array of 4 x n doubles, one column per region, holding x start, width, y start and
 * height. Two other notations are converted to this form: the edit table, which gives left edge,
 * distance from the opposite vertical edge, width and height, and the script form, where the sign
 * selects the edge. Both conversions need the image size, which is why it is passed along with the
 * list.
 */
#include "image/geometry/region_list.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The arguments follow the row order of a list column, so Rect(7, 8, 9, 10) is stored as {7, 8, 9,
// 10}.
ImageRect Rect(uint32_t x, uint32_t w, uint32_t y, uint32_t h) {
    return ImageRect{AxisRange{x, w, 1}, AxisRange{y, h, 1}};
}

// A 4 x n table from its columns.
void Table(Arry& a, const std::vector<std::vector<double>>& columns) {
    const int32_t sizes[2] = {4, int32_t(columns.size())};
    a.ConstructN(kArryDouble, 2, sizes);
    for (size_t i = 0; i < columns.size(); ++i)
        for (int32_t f = 0; f < 4; ++f)
            *static_cast<double*>(a.Array2DElementPtr(f, int32_t(i))) = columns[i][size_t(f)];
}

std::vector<double> Column(const Arry& a, int32_t i) {
    std::vector<double> c;
    for (int32_t f = 0; f < 4; ++f)
        c.push_back(a.Array2DElement(f, i));
    return c;
}

TEST(SectionRestricts, StartsAndCountsAgainstTheImage) {
    struct Case {
        ImageRect rect;
        uint32_t w, h;
        bool restricts;
    };
    // A section restricts when it starts after 0 or ends short of the image. A count larger than
    // the image does not, and neither does any section when the image has no height.
    const Case cases[] = {
        {ImageRect{}, 100, 50, false},
        {ImageRect{AxisRange{1, 0xFFFFFFFF, 1}, AxisRange{}}, 100, 50, true},
        {Rect(0, 100, 0, 50), 100, 50, false},
        {Rect(0, 99, 0, 50), 100, 50, true},
        {Rect(0, 100, 0, 49), 100, 50, true},
        {Rect(0, 200, 0, 80), 100, 50, false},
        {Rect(3, 10, 0, 5), 100, 0, false}, // no image height
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectRestrictsImage(c.w, c.h, &c.rect), c.restricts)
            << c.rect.x.start << " " << c.rect.x.count;
    EXPECT_FALSE(RectRestrictsImage(100, 50, nullptr));
    EXPECT_TRUE(RectStartsRestrict(Rect(0, 5, 2, 5)));
    EXPECT_FALSE(RectStartsRestrict(Rect(0, 5, 0, 5)));
}

TEST(SectionGeometry, CentreOffsetShiftAndScale) {
    // The section's centre is 20 and the image's is 50; the difference of -30 pixels comes out in
    // 1/256 pixel, as -7680. Doubling both centres first keeps half pixels exact.
    EXPECT_EQ(RectCentreOffset(AxisRange{10, 20, 1}, 100), (20 + 20 - 100) * 128);
    EXPECT_EQ(RectCentreOffset(AxisRange{}, 100), 0);

    ImageRect r = Rect(10, 20, 5, 0);
    // The shift is the movement of the origin, so it is subtracted: 10 - 3 = 7.
    ShiftImageRect(r, 3, 4);
    EXPECT_EQ(r.x.start, 7u);
    EXPECT_EQ(r.y.start, 5u); // an empty axis does not move
    // A whole axis stays whole; a start does not wrap below 0.
    ImageRect whole;
    whole.x.start = 2;
    ShiftImageRect(whole, 5, 5);
    EXPECT_EQ(whole.x.start, 0u);
    EXPECT_TRUE(whole.y.IsWhole());

    ImageRect s = Rect(3, 5, 3, 5);
    s.y = AxisRange{};
    ScaleImageRect(s, 0.5);
    // Halves round up: 1.5 becomes 2 and 2.5 becomes 3. The count is scaled by itself and not
    // derived from the scaled end, which would be 4 and leave a count of 2.
    EXPECT_EQ(s.x, (AxisRange{2, 3, 1}));
    EXPECT_TRUE(s.y.IsWhole());
}

TEST(RegionListTest, AppendReadRemoveAndMerge) {
    Arry list;
    EXPECT_EQ(RegionList::Count(list), 0);
    RegionList::Append(list, Rect(10, 20, 5, 30));
    RegionList::Append(list, Rect(1, 2, 3, 4));
    ASSERT_EQ(RegionList::Count(list), 2);
    ImageRect r;
    ASSERT_TRUE(RegionList::GetRect(list, 1, r));
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    EXPECT_FALSE(RegionList::GetRect(list, 2, r));
    ASSERT_TRUE(RegionList::SetRect(list, 0, Rect(7, 8, 9, 10)));
    EXPECT_EQ(Column(list, 0), (std::vector<double>{7, 8, 9, 10}));

    Arry one;
    one.Construct1D(kArryDouble, 4);
    for (int32_t i = 0; i < 4; ++i)
        one.At1D<double>(i) = 100 + i;
    // A flat array of four values counts as one region. The last argument chooses between adding
    // to the list (true) and replacing it (false).
    RegionList::Merge(list, one, true);
    ASSERT_EQ(RegionList::Count(list), 3);
    EXPECT_EQ(Column(list, 2), (std::vector<double>{100, 101, 102, 103}));
    RegionList::Merge(list, one, false);
    EXPECT_EQ(RegionList::Count(list), 1);
    Arry wrong;
    wrong.Construct1D(kArryDouble, 3);
    // Three values make no region, so the list survives even though replacement was asked for.
    RegionList::Merge(list, wrong, false);
    EXPECT_EQ(RegionList::Count(list), 1);

    RegionList::Remove(list, 5);
    EXPECT_EQ(RegionList::Count(list), 1);
    // Removing the last region leaves an array without dimensions, not a 4 x 0 table.
    RegionList::Remove(list, 0);
    EXPECT_EQ(list.NumDims(), 0);
}

TEST(RegionListTest, EdgeDistanceTableAndBack) {
    Arry list;
    RegionList::Append(list, Rect(10, 20, 5, 30));
    Arry table;
    RegionList::EditTable(list, 100, 50, table);
    // The second entry is 50 - 5 - 30 = 15, the rows left beyond the region.
    EXPECT_EQ(Column(table, 0), (std::vector<double>{10, 15, 20, 30}));

    Arry back;
    EXPECT_EQ(RegionList::FromTable(back, table, 100, 50, false), 0);
    EXPECT_EQ(Column(back, 0), Column(list, 0));
    // Extending with a region already there leaves the list.
    EXPECT_EQ(RegionList::FromTable(back, table, 100, 50, true), 1);
    EXPECT_EQ(RegionList::Count(back), 1);
    EXPECT_EQ(RegionList::FromTable(back, table, 100, 0, false), -1);
}

TEST(RegionListTest, TableValuesAreClampedToTheImage) {
    Arry table;
    // Width -1 reaches the right edge; height 0 becomes 1; a left edge beyond the
    // image is the last column; a tall region from the top is cut at the bottom.
    Table(table, {{40, 10, -1, 0}, {150, 0, 5, 5}, {0, 0, 10, 90}});
    Arry list;
    RegionList::FromTable(list, table, 100, 50, false);
    ASSERT_EQ(RegionList::Count(list), 3);
    // Size is settled before position: width 100 - 40 = 60, height 1, then y start 50 - 10 - 1 =
    // 39.
    EXPECT_EQ(Column(list, 0), (std::vector<double>{40, 60, 39, 1}));
    EXPECT_EQ(Column(list, 1), (std::vector<double>{99, 1, 45, 5}));
    EXPECT_EQ(Column(list, 2), (std::vector<double>{0, 10, 0, 50}));

    Arry flat;
    flat.Construct1D(kArryDouble, 4);
    // Unlike Merge, this conversion takes no flat array of four values; it throws.
    EXPECT_THROW(RegionList::FromTable(list, flat, 100, 50, false), ArryError);
}

TEST(RegionListTest, ScriptFormCountsFromTheEdges) {
    Arry list;
    Arry add;
    // A negative x counts from the right edge: 100 - 1 - 10 = 89. For y the sign works the other
    // way: positive 5 counts from the far edge, 50 - 5 - 10 = 35, while 0 and -7 give the starts 0
    // and 7.
    Table(add, {{-1, 10, 5, 10}, {3, 4, 0, 6}, {3, 4, -7, 6}});
    RegionList::Merge(list, add, false);
    RegionList::FromScriptForm(list, 0, 100, 50);
    EXPECT_EQ(Column(list, 0), (std::vector<double>{89, 10, 35, 10}));
    EXPECT_EQ(Column(list, 1), (std::vector<double>{3, 4, 0, 6}));
    EXPECT_EQ(Column(list, 2), (std::vector<double>{3, 4, 7, 6}));
}

TEST(RegionListTest, ScaleShiftAndDescribe) {
    Arry list;
    RegionList::Append(list, Rect(10, 20, 5, 30));
    RegionList::Shift(list, 4, -2);
    // Both offsets are subtracted, so -2 moves the y start up from 5 to 7.
    EXPECT_EQ(Column(list, 0), (std::vector<double>{6, 20, 7, 30}));
    RegionList::Scale(list, 0.5);
    EXPECT_EQ(Column(list, 0), (std::vector<double>{3, 10, 4, 15}));
    std::string text;
    RegionList::Describe(list, 100, 50, "; ", text);
    // The y shown is the distance from the opposite edge, 50 - 4 - 15 = 31, as in the edit table.
    // The separator also follows the last region.
    EXPECT_EQ(text, "3,31  10x15; ");
}

} // namespace
