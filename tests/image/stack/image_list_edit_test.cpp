// Operations on a whole image list and the rating of a match: the master
// survives removals, positions close up, marks follow the limits, and the
// alignment line of an entry reads as the list displays show it.
#include "image/stack/image_list_edit.h"

#include "image/stack/align_settings.h"
#include "image/stack/image_list.h"
#include "image/stack/match_store.h"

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
    // The later duplicate is the master: the earlier one goes.
    ImageList dup;
    Fill(dup, {"/a/x.fits", "/a/y.fits", "/a/X.FITS"}, 2);
    RemoveEntries(dup, kRemoveDuplicates, 0.0);
    EXPECT_EQ(Names(dup), (std::vector<std::string>{"/a/y.fits", "/a/X.FITS"}));
    EXPECT_EQ(dup.master, 1);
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

} // namespace
