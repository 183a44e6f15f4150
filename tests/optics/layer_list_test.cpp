// Tests of the layer list: access that never fails, the current index while
// layers come and go, numbering and labels.
#include "optics/layer_list.h"

#include "optics/optic_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A list of n layers named "L0".."Ln-1".
void Fill(LayerList& list, int n) {
    for (int i = 0; i < n; ++i) {
        // Index -1 appends, so the number in the name equals the layer's index.
        OpticLayer* layer = list.InsertNew(-1, 1);
        std::snprintf(layer->p.name, sizeof layer->p.name, "L%d", i);
    }
}

// Each name is followed by a space, so expected strings end in one. The loop stops at Count
// because At would create a layer in an empty list.
std::string Names(LayerList& list) {
    std::string names;
    for (int i = 0; i < list.Count(); ++i)
        names += std::string(list.At(i)->p.name) + " ";
    return names;
}

TEST(LayerList, AtNeverFails) {
    LayerList list;
    // On an empty list At inserts a default layer, whatever index was asked for. Once layers
    // exist, an index outside the range falls back to layer 0.
    OpticLayer* made = list.At(3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_STREQ(made->p.name, "Glas");

    LayerList two;
    Fill(two, 2);
    EXPECT_EQ(two.At(5), two.At(0));
    EXPECT_EQ(two.At(-2), two.At(0));
    EXPECT_STREQ(two.At(1)->p.name, "L1");
}

TEST(LayerList, AtOnAnEmptyListMovesAPositiveCurrentIndex) {
    LayerList list;
    // The layer that At creates goes in below index 2 and pushes the current index to 3, even
    // though the list then holds a single layer.
    list.SetCurrent(2);
    list.At(0);
    EXPECT_EQ(list.Current(), 3);
}

TEST(LayerList, InsertingBelowTheCurrentLayerFollowsIt) {
    LayerList list;
    Fill(list, 3);
    list.SetCurrent(1);
    // The new layer takes index 0, so the current index moves from 1 to 2 and still refers to L1.
    list.InsertNew(0, 0);
    EXPECT_EQ(list.Current(), 2);
    EXPECT_STREQ(list.At(list.Current())->p.name, "L1");
    list.InsertNew(-1, 0); // appended
    list.InsertNew(99, 0); // beyond the end: appended
    EXPECT_EQ(list.Current(), 2);
    list.InsertNew(2, 2); // at the current position, not below it
    EXPECT_EQ(list.Current(), 2);
    EXPECT_EQ(list.Count(), 7);
    // The list is now Glas, L0, i-ZnO, L1, L2, Glas, Glas. Inserting exactly at the current index
    // left that index at 2, so the current layer is the new i-ZnO and no longer L1.
    EXPECT_STREQ(list.At(6)->p.name, "Glas");
    EXPECT_STREQ(list.At(2)->p.name, "i-ZnO");
}

TEST(LayerList, InsertCopyAndFromRecord) {
    LayerList list;
    Fill(list, 1);
    OpticLayer source(3);
    std::strcpy(source.p.name, "AZO");
    OpticLayer* copy = list.InsertCopy(0, source);
    EXPECT_STREQ(copy->p.name, "AZO");
    // The copy brings along the peak that source was constructed with, not just the parameters.
    EXPECT_EQ(copy->peaks.Count(), 1);
    EXPECT_EQ(list.At(0), copy);

    OpticLayerRecord record;
    source.ToRecord(record);
    OpticLayer* read = list.InsertFromRecord(1, record);
    EXPECT_EQ(list.At(1), read);
    EXPECT_STREQ(read->p.name, "AZO");
    // Each insertion pushes L0 one place further, from 0 to 2.
    EXPECT_EQ(Names(list), "AZO AZO L0 ");
}

TEST(LayerList, RemoveClearsTheMixingAboveAndKeepsCurrentInRange) {
    LayerList list;
    Fill(list, 4);
    for (int i = 0; i < 4; ++i)
        list.At(i)->p.mixingModel = kMixBruggeman;
    list.SetCurrent(3);
    // L3 moves down to index 2 and the current index follows it from 3. Only the layer directly
    // before the gap, L1, loses its mixing model.
    ASSERT_TRUE(list.Remove(2));
    EXPECT_EQ(Names(list), "L0 L1 L3 ");
    EXPECT_EQ(list.At(1)->p.mixingModel, 0);
    EXPECT_EQ(list.At(0)->p.mixingModel, kMixBruggeman);
    EXPECT_EQ(list.At(2)->p.mixingModel, kMixBruggeman);
    EXPECT_EQ(list.Current(), 2);

    // Removing the current layer when it is the last.
    ASSERT_TRUE(list.Remove(2));
    // No layer moves up into the freed place, so the current index falls back to the new last
    // layer.
    EXPECT_EQ(list.Current(), 1);
    EXPECT_FALSE(list.Remove(2));
    EXPECT_FALSE(list.Remove(-1));

    ASSERT_TRUE(list.Remove(0));
    ASSERT_TRUE(list.Remove(0));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Current(), 0);
}

TEST(LayerList, SingleLayerIndexSurvivesRemoval) {
    LayerList list;
    Fill(list, 2);
    // -1 selects single-layer mode and is no position, so a removal must neither shift it nor
    // force it into range.
    list.SetCurrent(-1);
    list.Remove(1);
    EXPECT_EQ(list.Current(), -1);
    EXPECT_TRUE(list.IsSingleLayer());
}

TEST(LayerList, ClearAndTakeOver) {
    LayerList a;
    Fill(a, 3);
    a.SetCurrent(2);
    LayerList b;
    Fill(b, 1);
    // b drops its own layer and receives the layers together with the current index; a is left
    // empty.
    b.TakeOver(a);
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Current(), 2);
    EXPECT_EQ(Names(b), "L0 L1 L2 ");
    EXPECT_EQ(a.Count(), 0);
    // The emptied list still works.
    EXPECT_STREQ(a.At(0)->p.name, "Glas");

    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Current(), 0);
}

TEST(LayerList, NumbersAndLabels) {
    LayerList list;
    for (int i = 0; i < 3; ++i)
        list.InsertNew(-1, -1);
    char text[LayerList::kLabelSize];
    ASSERT_TRUE(list.Label(0, text));
    EXPECT_STREQ(text, "Schicht 1");
    // The return value tells whether the setting changed, not whether it is on.
    EXPECT_FALSE(list.SetNumberingFromSubstrate(false));
    EXPECT_TRUE(list.SetNumberingFromSubstrate(true));
    EXPECT_FALSE(list.SetNumberingFromSubstrate(true));
    ASSERT_TRUE(list.Label(0, text));
    EXPECT_STREQ(text, "Schicht 3");
    // Counted from the substrate, the number is the count minus the index: 3 - 2 = 1, and 3 - 0 =
    // 3 for the first layer. Out of range, DisplayNumber gives 0 and IndexFromNumber -1.
    EXPECT_EQ(list.DisplayNumber(2), 1);
    EXPECT_EQ(list.DisplayNumber(3), 0);
    EXPECT_EQ(list.IndexFromNumber(1), 2);
    EXPECT_EQ(list.IndexFromNumber(4), -1);
    EXPECT_EQ(list.IndexFromNumber(0), -1);

    std::strcpy(list.At(1)->p.name, "Puffer");
    ASSERT_TRUE(list.Label(1, text));
    EXPECT_STREQ(text, "2: Puffer");
    EXPECT_FALSE(list.Label(3, text));

    // A long name is cut at the buffer, never beyond it.
    std::memset(list.At(1)->p.name, 'q', 79);
    char small[10];
    std::memset(small, '#', sizeof small);
    // The size 8 includes the terminator, leaving seven characters: "2: " and four letters. The
    // "#" at index 8 shows that nothing was written past the given size.
    ASSERT_TRUE(list.Label(1, small, 8));
    EXPECT_STREQ(small, "2: qqqq");
    EXPECT_EQ(small[8], '#');
}

} // namespace
