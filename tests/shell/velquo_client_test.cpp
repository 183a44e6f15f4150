// The MDI client's data sets: the initial sets, deleting and the active set,
// default styles, and the flag words of the change notification.
#include "support/shell/shell_fixture.h"

#include "platform/testing/test_driver.h"
#include "shell/client/velquo_data.h"

#include <cmath>
#include <vector>

namespace {

class RecordingClient : public Velquo {
public:
    using Velquo::Velquo;
    void NotifyWindows(uint32_t flagWord, bool clear) override {
        words.push_back(flagWord);
        Velquo::NotifyWindows(flagWord, clear);
    }
    std::vector<uint32_t> words;
};

class ClientTest : public ShellTest {
protected:
    Velquo* MakeClient(win::Window* parent) override { return new RecordingClient(parent); }
    RecordingClient& Recorder() { return static_cast<RecordingClient&>(*client); }
};

} // namespace

TEST_F(ClientTest, StartsWithTheWordAndFivePointsOfTheSine) {
    ASSERT_EQ(client->Count(), 2);
    EXPECT_EQ(client->ActiveDataSet(), 0);
    EXPECT_EQ(client->ActiveSetTextForTesting(), "1. Datensatz");
    const VelquoData* sine = client->At(1);
    ASSERT_EQ(sine->X.DimSize(0), 5);
    const double xs[] = {0.2, 1.35, 2.5, 3.65, 4.8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(sine->X.At1D<double>(i), xs[i], 1e-12);
        EXPECT_NEAR(sine->Y.At1D<double>(i), std::sin(xs[i]), 1e-12);
    }
    const VelquoData* word = client->At(0);
    ASSERT_EQ(word->X.DimSize(0), 66);
    // The box's left corners come first, bent by the transform.
    EXPECT_DOUBLE_EQ(word->X.At1D<double>(0), -1.0);
    EXPECT_NEAR(word->Y.At1D<double>(0), 2 + 0 * (0.03 - 2.0 / 11), 1e-12);
    double maxX = -1e9;
    for (int i = 0; i < 66; ++i)
        maxX = std::max(maxX, word->X.At1D<double>(i));
    EXPECT_NEAR(maxX, 9 * (1 - 10.0 / 25), 1e-12);
}

TEST_F(ClientTest, DeletingMovesTheActiveSet) {
    struct Case {
        int32_t active, pos, count, total, expectActive;
    };
    const Case cases[] = {
        {5, 2, 2, 10, 3}, // behind the block: back by the count
        {2, 2, 2, 10, 2}, // inside: the first set after the deleted ones
        {9, 8, 2, 10, 7}, // inside a block at the end: the new last set
    };
    for (const Case& c : cases) {
        client->DeleteDataSets(0, client->Count());
        ASSERT_TRUE(client->EnsureDataSet(c.total - 1));
        ASSERT_EQ(client->Count(), c.total);
        client->SetActiveDataSet(c.active);
        EXPECT_TRUE(client->DeleteDataSets(c.pos, c.count));
        EXPECT_EQ(client->Count(), c.total - c.count);
        EXPECT_EQ(client->ActiveDataSet(), c.expectActive) << c.active << " " << c.pos;
    }
}

TEST_F(ClientTest, NeverDeletesTheLastSet) {
    ASSERT_TRUE(client->EnsureDataSet(2));
    EXPECT_TRUE(client->DeleteDataSets(0, 3));
    EXPECT_EQ(client->Count(), 1);
    EXPECT_FALSE(client->DeleteDataSets(0, 1));
    EXPECT_FALSE(client->DeleteDataSets(3, 1));
}

TEST_F(ClientTest, NewSetsGetTheirDefaultStyle) {
    ASSERT_TRUE(client->EnsureDataSet(18));
    EXPECT_EQ(client->At(15)->layout.record.colors.colorIndex, 2);
    EXPECT_EQ(client->At(15)->layout.record.symbolType, -22);
    EXPECT_EQ(client->At(18)->layout.record.symbolType, -4);
    EXPECT_EQ(client->At(18)->layout.record.colors.colorIndex, 5);
    EXPECT_EQ(client->At(0)->layout.record.colors.colorIndex, 2);
    // The symbols of successive sets (switched off): open shapes, filled ones,
    // the shapes drawn as lines, then from the start again.
    const int16_t symbols[18] = {4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (int32_t n = 2; n <= 18; ++n)
        EXPECT_EQ(client->At(n)->layout.record.symbolType, -symbols[n % 18]) << n;
}

TEST_F(ClientTest, ChangeNotificationSendsItsFlagWords) {
    Recorder().words.clear();
    client->DataSetChanged(1, false);
    EXPECT_EQ(Recorder().words, (std::vector<uint32_t>{525, 18}));
    Recorder().words.clear();
    client->DataSetChanged(1, false); // bit 1 already set
    EXPECT_EQ(Recorder().words, (std::vector<uint32_t>{525, 50}));
    EXPECT_EQ(client->At(1)->flags & kSetModified, 0u);
}

TEST_F(ClientTest, RenamingAndAppendingNames) {
    Recorder().words.clear();
    EXPECT_EQ(client->RenameDataSet(1, "Sinus"), 1);
    EXPECT_EQ(client->RenameDataSet(1, "Sinus"), 0);
    EXPECT_EQ(Recorder().words, (std::vector<uint32_t>{288}));
    EXPECT_EQ(client->AppendDataSetName(0, "neu"), 1);
    EXPECT_STREQ(client->At(0)->Name(), "neu");
    EXPECT_EQ(client->AppendDataSetName(1, "geglättet"), 1);
    EXPECT_STREQ(client->At(1)->Name(), "Sinus, geglättet");
    client->RenameDataSet(1, std::string(77, 'a').c_str());
    EXPECT_EQ(client->AppendDataSetName(1, "x"), 0);
}

// At walks on from the set it found last; every change of the links must leave
// it finding the set that really stands at each number.
TEST(DataChainTest, LookupsFollowInsertsMovesAndRemovals) {
    DataChain chain;
    std::vector<VelquoData*> model;
    auto insert = [&](int32_t pos, int32_t count) {
        VelquoData* first = chain.InsertNew(pos, count);
        ASSERT_NE(first, nullptr);
        VelquoData* node = first;
        for (int32_t i = 0; i < count; ++i, node = node->Next())
            model.insert(model.begin() + pos + i, node);
    };
    auto check = [&](const char* step) {
        ASSERT_EQ(chain.Count(), model.size()) << step;
        // Forward, backward and scattered lookups, each after the others.
        for (size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(chain.At(int32_t(i)), model[i]) << step << " at " << i;
        for (size_t i = model.size(); i-- > 0;)
            EXPECT_EQ(chain.At(int32_t(i)), model[i]) << step << " at " << i;
        for (size_t i = 0; i < model.size(); i += 3)
            EXPECT_EQ(chain.At(int32_t((i * 7) % model.size())), model[(i * 7) % model.size()]);
        EXPECT_EQ(chain.At(int32_t(model.size())), nullptr);
    };
    insert(0, 5);
    check("first sets");
    chain.At(4);
    insert(5, 3); // appended behind the set found last
    check("append");
    chain.At(6);
    insert(0, 2); // in front of the set found last: every number shifts
    check("insert at the start");
    chain.At(7);
    insert(3, 2);
    check("insert in the middle");
    chain.At(9);
    ASSERT_TRUE(chain.Move(8, 1, 3));
    std::vector<VelquoData*> block(model.begin() + 8, model.begin() + 11);
    model.erase(model.begin() + 8, model.begin() + 11);
    model.insert(model.begin() + 1, block.begin(), block.end());
    check("move");
    chain.At(10);
    ASSERT_EQ(chain.RemoveFrom(2, 4), 4);
    model.erase(model.begin() + 2, model.begin() + 6);
    check("removal");
    chain.At(int32_t(model.size()) - 1);
    ASSERT_EQ(chain.RemoveFrom(0, 1), 1);
    model.erase(model.begin());
    check("removal of the first");
    DataChain other;
    other.InsertNew(0, 2);
    other.At(1);
    chain.At(3);
    chain.Swap(other);
    ASSERT_EQ(chain.Count(), 2u);
    EXPECT_EQ(chain.At(1), chain.First()->Next());
    EXPECT_EQ(chain.At(0), chain.First());
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(other.At(int32_t(i)), model[i]);
}
