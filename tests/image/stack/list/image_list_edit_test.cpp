// Operations on a whole image list and the rating of a match: the master
// survives removals, positions close up, marks follow the limits, and the
// alignment line of an entry reads as the list displays show it.
#include "image/stack/list/image_list_edit.h"

#include "image/stack/align/align_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/align/match_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A list of the given names, positions = slots, nothing marked.
void Fill(ImageList& list, const std::vector<std::string>& names, int32_t master) {
    for (uint32_t i = 0; i < names.size(); ++i) {
        list.SetEntry(i, names[i].c_str());
        list.Entry(i)->Reset();
        list.Entry(i)->position = int32_t(i);
    }
    list.master = master;
    list.active = true;
}

std::vector<std::string> Names(const ImageList& list) {
    std::vector<std::string> out;
    for (uint32_t s = 0; s < list.Count(); ++s)
        out.push_back(list.Name(s));
    return out;
}

TEST(ImageListEdit, RemovalsKeepTheMaster) {
    // The later duplicate is the master: the earlier one goes. Names that
    // differ only in case are two files and both stay.
    ImageList dup;
    Fill(dup, {"/a/x.fits", "/a/y.fits", "/a/X.FITS", "/a/A.fits", "/a/a.fits", "/a/x.fits"}, 5);
    RemoveEntries(dup, kRemoveDuplicates, 0.0);
    EXPECT_EQ(Names(dup), (std::vector<std::string>{"/a/y.fits", "/a/X.FITS", "/a/A.fits",
                                                    "/a/a.fits", "/a/x.fits"}));
    EXPECT_EQ(dup.master, 4);
    // Nothing marked: only the master stays.
    ImageList unmarked;
    Fill(unmarked, {"/a/1", "/a/2", "/a/3", "/a/4"}, 2);
    RemoveEntries(unmarked, kRemoveUnmarked, 0.0);
    EXPECT_EQ(Names(unmarked), (std::vector<std::string>{"/a/3"}));
    EXPECT_EQ(unmarked.master, 0);
    EXPECT_EQ(unmarked.Entry(0)->position, 0);
    // All: no master any more.
    ImageList all;
    Fill(all, {"/a/1", "/a/2"}, 1);
    RemoveEntries(all, kRemoveAll, 0.0);
    EXPECT_EQ(all.Count(), 0u);
    EXPECT_EQ(all.master, -1);
    // By deviation: the master's slot goes too, and the next entry becomes it.
    ImageList deviation;
    Fill(deviation, {"/a/1", "/a/2", "/a/3"}, 1);
    deviation.Entry(1)->deviation = 5 * 256;
    deviation.Entry(2)->deviation = 1 * 256;
    RemoveEntries(deviation, kRemoveDeviation, 2.0);
    EXPECT_EQ(Names(deviation), (std::vector<std::string>{"/a/1", "/a/3"}));
    EXPECT_EQ(deviation.master, 1);
    // Missing files: these paths do not exist.
    ImageList missing;
    Fill(missing, {"/nicht/da/1.fits", "/nicht/da/2.fits"}, -1);
    RemoveEntries(missing, kRemoveMissing, 0.0);
    EXPECT_EQ(missing.Count(), 0u);
    // Deleting files that cannot be deleted keeps their entries and counts them.
    ImageList keep;
    Fill(keep, {"/proc/version", "/a/2"}, -1);
    keep.Entry(0)->deviation = 9 * 256;
    EXPECT_EQ(RemoveEntries(keep, kRemoveDeviation | kRemoveFiles, 1.0,
                            [](const char*) { return false; }),
              1);
    EXPECT_EQ(keep.Count(), 2u);
}

TEST(ImageListEdit, RangeRemovalSparesTheMaster) {
    ImageList list;
    Fill(list, {"/1", "/2", "/3", "/4", "/5", "/6", "/7"}, 3);
    // Positions 3 to 5 (2..4 counted from 0) with the master at position 4.
    EXPECT_EQ(RemovePositionRange(list, 2, 4), 4u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/1", "/2", "/4", "/7"}));
    EXPECT_EQ(list.master, 2);
    for (uint32_t s = 0; s < list.Count(); ++s)
        EXPECT_EQ(list.Entry(s)->position, int32_t(s));
    EXPECT_EQ(RemovePositionRange(list, 3, 9), 4u); // beyond the end: nothing
}

TEST(ImageListEdit, MovingAndFixingTheOrder) {
    ImageList list;
    Fill(list, {"/a", "/b", "/c", "/d"}, 1);
    MovePosition(list, 0, 2); // a goes behind c
    std::vector<int32_t> positions;
    for (uint32_t s = 0; s < list.Count(); ++s)
        positions.push_back(list.Entry(s)->position);
    EXPECT_EQ(positions, (std::vector<int32_t>{2, 0, 1, 3}));
    FixOrder(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/b", "/c", "/a", "/d"}));
    EXPECT_EQ(list.master, 0);
    MarkEntries(list, 8, 0.0, false);
    EXPECT_EQ(list.Entry(2)->position, 2);
}

TEST(ImageListEdit, MarkingByLimits) {
    ImageList list;
    Fill(list, {"/1", "/2", "/3"}, -1);
    list.Entry(0)->SetAngle(350.0 / 57.29577951308232); // folds to 10 degrees
    list.Entry(1)->SetAngle(20.0 / 57.29577951308232);
    list.Entry(2)->shiftX = 256.0f * 11;
    MarkEntries(list, 7, 10.5, false);
    EXPECT_TRUE(list.Entry(0)->IsMarked());
    EXPECT_FALSE(list.Entry(1)->IsMarked());
    EXPECT_TRUE(list.Entry(2)->IsMarked());
    // Shift limit 10 px, unmarking: only the entry shifted by 11 px.
    MarkEntries(list, 1, 0.0, false);
    MarkEntries(list, 38, 100.0, false);
    EXPECT_TRUE(list.Entry(0)->IsMarked());
    EXPECT_FALSE(list.Entry(2)->IsMarked());
    MarkEntries(list, 3, 0.0, false);
    EXPECT_FALSE(list.Entry(0)->IsMarked());
    EXPECT_TRUE(list.Entry(2)->IsMarked());
    // In the block 2..3 only.
    list.SetBlockRange(2, 3);
    MarkEntries(list, 33, 0.0, true);
    EXPECT_FALSE(list.Entry(2)->IsMarked());
    MarkEntries(list, 1, 0.0, true);
    EXPECT_FALSE(list.Entry(0)->IsMarked());
    ScaleShifts(list, 0.5);
    EXPECT_FLOAT_EQ(list.Entry(2)->shiftX, 256.0f * 5.5f);
}

TEST(ImageListEdit, RatingOfAMatch) {
    AlignSettings s; // limit 10; weights sigma 1, drift 10, share of master stars 1
    struct Case {
        const char* name;
        int32_t order, nMatch;
        double sig, drift;
        bool marked;
        int32_t flags;
        int32_t outcome;
        uint16_t deviation;
        bool markedAfter;
    };
    const Case cases[] = {
        {"no transformation", 0, 10, 0.1, 0, false, 3, kRatingNone, 0, false},
        {"too few pairs", 1, 2, 0.1, 0, false, 3, kRatingNone, 0, false},
        {"good, newly marked", 1, 10, 0.5, 0.1, false, 1, kRatingMarked, 512, true},
        {"good, confirmed", 1, 10, 0.5, 0.1, true, 1, kRatingConfirmed, 512, true},
        {"exactly at the limit", 1, 10, 9.5, 0.0, true, 3, kRatingUnmarked, 2560, false},
        {"at the limit, no unmarking", 1, 10, 9.5, 0.0, true, 1, kRatingUnchanged, 2560, true},
        {"far above", 1, 10, 300.0, 0.0, false, 3, kRatingStaysOff, 65535, false},
        {"negative", 1, 10, -5.0, 0.0, false, 1, kRatingMarked, 0, true},
    };
    for (const Case& c : cases) {
        ImageListEntry e = GetNeutralImageListEntry();
        e.trans.order = c.order;
        e.trans.N_match = c.nMatch;
        e.trans.sig = c.sig;
        e.trans.N_Master = 20;
        e.trans.N_ok = 10; // half the master's stars: 0.5
        e.drift = c.drift;
        e.SetMarked(c.marked);
        EXPECT_EQ(EvaluateMatch(e, s, c.flags), c.outcome) << c.name;
        if (c.outcome != kRatingNone) {
            EXPECT_EQ(e.deviation, c.deviation) << c.name;
        }
        EXPECT_EQ(e.IsMarked(), c.markedAfter) << c.name;
    }
}

TEST(ImageListEdit, AlignmentLineOfAnEntry) {
    std::string neutral;
    FormatAlignment(GetNeutralImageListEntry(), "/nacht/m31_001.fits", neutral, 0);
    EXPECT_EQ(neutral, "-0\t-0\t 0°   \t1.0x   \t     0\tm31_001.fits");
    ImageListEntry e = GetNeutralImageListEntry();
    e.shiftX = -256.0f * 12.5f;
    e.shiftY = 256.0f * 3.25f;
    e.SetAngle(1.5 / 57.29577951308232);
    e.SetScaling(1.01);
    e.trans.order = 1;
    e.trans.N_match = 30;
    e.deviation = 640;
    e.frame = 7;
    std::string line;
    FormatAlignment(e, "/nacht/m31_002.fits", line, 0x02 | 0x01 | (4u << 8));
    EXPECT_EQ(line, "5:\t 12.5\t-3.25\t 1.5000°\t1.0100x\t +  2.5\t[7] /nacht/m31_002.fits");
}

// Where an entry's alignment puts a point of its reference (1/256 pixel about
// the centre), and where a point of the entry's own frame lies in its reference.
void Forward(const ImageListEntry& e, double& x, double& y) {
    const double c = std::cos(double(e.angle)), n = std::sin(double(e.angle)), k = e.scaling;
    const double px = x, py = y;
    x = (px * c - py * n) / k + e.shiftX;
    y = (py * c + px * n) / k + e.shiftY;
}
void Backward(const ImageListEntry& e, double& x, double& y) {
    const double c = std::cos(double(e.angle)), n = std::sin(double(e.angle)), k = e.scaling;
    const double qx = (x - e.shiftX) * k, qy = (y - e.shiftY) * k;
    x = qx * c + qy * n;
    y = qy * c - qx * n;
}

ImageListEntry Aligned(double x, double y, double degrees, double s, bool marked) {
    ImageListEntry e = GetNeutralImageListEntry();
    e.shiftX = float(x);
    e.shiftY = float(y);
    e.SetAngle(degrees / 57.29577951308232);
    e.SetScaling(s);
    e.SetMarked(marked);
    return e;
}

TEST(ImageListEdit, NewMasterShiftsTheOthersByItsShift) {
    ImageList list;
    Fill(list, {"/a/0.fits", "/a/1.fits", "/a/2.fits", "/a/3.fits"}, 0);
    *list.Entry(1) = Aligned(256, 0, 0, 1, true);
    *list.Entry(2) = Aligned(-512, 768, 0, 1, false); // aligned but not marked
    list.Entry(3)->SetMarked(false);                  // neither: stays as it is
    for (uint32_t s = 0; s < 4; ++s)
        list.Entry(s)->position = int32_t(s);
    ASSERT_TRUE(MakeMaster(list, 1));
    EXPECT_EQ(list.master, 1);
    const ImageListEntry& m = *list.Entry(1);
    EXPECT_TRUE(m.IsUntransformed());
    EXPECT_FLOAT_EQ(list.Entry(2)->shiftX, -768.0f);
    EXPECT_FLOAT_EQ(list.Entry(2)->shiftY, 768.0f);
    // The old master is neutral and unmarked: not aligned, so left alone.
    EXPECT_TRUE(list.Entry(0)->IsUntransformed());
    EXPECT_TRUE(list.Entry(3)->IsUntransformed());
    EXPECT_FALSE(MakeMaster(list, 4));
    EXPECT_EQ(list.master, 1);
}

// Turned and scaled frames: every entry's new alignment maps a point of the new
// master to the same place of its frame as the old alignment did through the
// old master.
TEST(ImageListEdit, NewMasterKeepsWhereEveryFrameLies) {
    ImageList list;
    Fill(list, {"/a/0.fits", "/a/1.fits", "/a/2.fits", "/a/3.fits"}, 0);
    list.Entry(0)->SetMarked(true); // the old master takes part
    const ImageListEntry frames[3] = {Aligned(1234.5, -321.25, 2.5, 1.01, true),
                                      Aligned(-800, 77, -4.0, 0.98, true),
                                      Aligned(40, 3000, 90.0, 1.0, true)};
    ImageList before;
    for (uint32_t s = 1; s < 4; ++s) {
        *list.Entry(s) = frames[s - 1];
        list.Entry(s)->position = int32_t(s);
    }
    before.Assign(list);
    ASSERT_TRUE(MakeMaster(list, 1));
    const ImageListEntry& oldM = *before.Entry(1);
    const double points[3][2] = {{0, 0}, {25600, -12800}, {-5000, 9000}};
    for (uint32_t s = 0; s < 4; ++s)
        for (const auto& p : points) {
            // Old way: the new master's point back to the old master, then out.
            double ox = p[0], oy = p[1];
            Backward(oldM, ox, oy);
            Forward(*before.Entry(s), ox, oy);
            double nx = p[0], ny = p[1];
            Forward(*list.Entry(s), nx, ny);
            EXPECT_NEAR(nx, ox, 0.05) << "slot " << s;
            EXPECT_NEAR(ny, oy, 0.05) << "slot " << s;
        }
    EXPECT_TRUE(list.Entry(1)->IsUntransformed());
    EXPECT_NEAR(list.Entry(2)->angle * 57.29577951308232, -6.5, 1e-4);
    EXPECT_NEAR(list.Entry(2)->scaling, 0.98 / 1.01, 1e-6);
}

// The transformations: a similarity of the new master switches off its own and
// the old master's; a quadratic one leaves its inverse with the old master (not
// in force); a distortion template (order 4) stays everywhere.
TEST(ImageListEdit, NewMasterTransformations) {
    struct Case {
        const char* name;
        int32_t order;
        int32_t matched;
        bool anisotropic;
        int32_t newOrder, oldOrder;
        bool inverted;
    };
    const Case cases[] = {
        {"similarity", 1, 10, false, 0, 0, false},
        {"anisotropic", 1, 10, true, 0, 0, true},
        {"too few pairs", 2, 2, false, 0, 0, false},
        {"quadratic", 2, 10, false, 0, 0, true},
        {"distortion template", 4, 10, false, 4, 1, false},
        {"none", 0, 0, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        ImageList list;
        Fill(list, {"/a/0.fits", "/a/1.fits", "/a/2.fits"}, 0);
        list.Entry(0)->trans.order = 1;
        list.Entry(0)->trans.cx[0] = 99.0;
        *list.Entry(1) = Aligned(512, 256, 0, 1, true);
        list.Entry(1)->position = 1;
        TRANS& t = list.Entry(1)->trans;
        t.SetLinear(2.0, 1.0, 1.0, 0.0);
        if (c.anisotropic) t.cy[2] = 1.2;
        t.order = c.order;
        t.N_match = c.matched;
        t.cx[3] = 0.001;
        t.cy[4] = -0.002;
        list.Entry(2)->trans.order = 3; // never touched
        ASSERT_TRUE(MakeMaster(list, 1)) << c.name;
        EXPECT_EQ(list.Entry(1)->trans.order, c.newOrder) << c.name;
        EXPECT_EQ(list.Entry(0)->trans.order, c.oldOrder) << c.name;
        EXPECT_EQ(list.Entry(2)->trans.order, 3) << c.name;
        const TRANS p = list.Entry(0)->trans;
        if (c.inverted) {
            EXPECT_NEAR(p.cx[0], -2.0, 1e-12) << c.name;
            EXPECT_NEAR(p.cy[0], c.anisotropic ? -1.0 / 1.2 : -1.0, 1e-12) << c.name;
            EXPECT_DOUBLE_EQ(p.cx[3], -0.001) << c.name;
            EXPECT_DOUBLE_EQ(p.cy[4], 0.002) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(p.cx[0], 99.0) << c.name;
        }
    }
}

TEST(ImageListEdit, MasterWithTransferKeepsTheOldAlignment) {
    ImageList list;
    Fill(list, {"/a/0.fits", "/a/1.fits", "/a/2.fits"}, 0);
    *list.Entry(2) = Aligned(-300, 200, 1.0, 1.0, true);
    list.Entry(2)->position = 2;
    list.Entry(2)->deviation = 777;
    list.Entry(2)->trans.order = 1;
    list.Entry(2)->trans.N_match = 12;
    list.Entry(2)->stars = 55; // beyond the kept part
    ImageListEntry record = GetNeutralImageListEntry();
    ASSERT_TRUE(SetMasterKeepAlignment(list, 2, &record));
    EXPECT_EQ(list.master, 2);
    EXPECT_FLOAT_EQ(record.shiftX, -300.0f);
    EXPECT_FLOAT_EQ(record.shiftY, 200.0f);
    EXPECT_EQ(record.trans.N_match, 12);
    // Flags, deviation and star data stay the record's own.
    EXPECT_EQ(record.deviation, 0);
    EXPECT_EQ(record.stars, 0);
    EXPECT_FALSE(record.IsMarked());
    // The old master joins the frames with the new master's deviation.
    EXPECT_TRUE(list.Entry(0)->IsMarked());
    EXPECT_EQ(list.Entry(0)->deviation, 777);
    EXPECT_FALSE(list.Entry(0)->IsUntransformed());
    EXPECT_TRUE(list.Entry(2)->IsUntransformed());
    // The master itself: the record's geometry is cleared, nothing moves.
    ASSERT_TRUE(SetMasterKeepAlignment(list, 2, &record));
    EXPECT_TRUE(record.IsUntransformed());
    EXPECT_EQ(list.master, 2);
    // A switched-off master is switched on again.
    list.master = ~2;
    record = GetNeutralImageListEntry();
    ASSERT_TRUE(SetMasterKeepAlignment(list, 2, &record));
    EXPECT_EQ(list.master, 2);
    // Without a record the master simply moves.
    const float kept = list.Entry(0)->shiftX;
    ASSERT_TRUE(SetMasterKeepAlignment(list, 1, nullptr));
    EXPECT_EQ(list.master, 1);
    EXPECT_EQ(list.Entry(0)->shiftX, kept);
    EXPECT_FALSE(SetMasterKeepAlignment(list, 3, nullptr));
}

} // namespace
