// Iterators over the client's data sets: cached walks, the selection table that
// grows with the chain and follows its rearrangements, and the chain operations.
#include "docwin/dset_iter.h"

#include "core/arrays/arry.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The chain side of a rearrangement, as the client does it before it tells its
// windows: insertion, removal, exchange of two sets or the move of a block.
bool Rearrange(DataChain& chain, const ChainMove& m) {
    if (m.target == -1) return chain.InsertNew(m.first, m.count) != nullptr;
    if (m.target == m.first && m.count > 0) return chain.RemoveFrom(m.first, m.count) > 0;
    if (m.count == 0) {
        const int32_t a = std::min(m.first, m.target), b = std::max(m.first, m.target);
        return a == b || (chain.Move(b, a, 1) && chain.Move(a + 1, b, 1));
    }
    // The chain moves blocks to a position counted without the block.
    return chain.Move(m.first, m.target < m.first ? m.target : m.target - m.count, m.count);
}

class DsetIterTest : public ::testing::Test {
protected:
    void SetUp() override { client = std::make_unique<Velquo>(nullptr); }
    // n sets named "S0" .. "S<n-1>", each a curve of three points.
    void Make(int32_t n) {
        ASSERT_TRUE(Rearrange(client->Chain(), {0, -1, n}));
        for (int32_t i = 0; i < n; ++i) {
            VelquoData* s = client->At(i);
            s->SetName(("S" + std::to_string(i)).c_str());
            s->SetSize(3, 0);
        }
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        DDtIterator it(client.get());
        for (VelquoData* s = it.GoTo(0); s; s = it.Next())
            out.push_back(s->Name());
        return out;
    }
    std::unique_ptr<Velquo> client;
};

TEST_F(DsetIterTest, NextFollowsTheCachedNode) {
    Make(4);
    DDtIterator it(client.get());
    VelquoData* first = it.GoTo(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(it.Next(), first->Next());
    EXPECT_EQ(it.node, first->Next());
    EXPECT_EQ(it.GoTo(3), client->At(3));
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.Current(), nullptr);
}

TEST_F(DsetIterTest, TableGrowsWithTheChainFromTheSetsStyles) {
    Make(2);
    PlotSelection sel(client.get());
    EXPECT_EQ(sel.Size(), 2u);
    EXPECT_EQ(sel.Entry(0), PlotSelection::kDefaultEntry);
    ASSERT_TRUE(Rearrange(client->Chain(), {2, -1, 2}));
    VelquoData* s = client->At(3);
    s->layout.record.symbolType = 5;
    s->layout.record.line.patternDensity = 30;
    s->layout.record.colors.colorIndex = 7;
    EXPECT_TRUE(sel.GoTo(3));
    EXPECT_EQ(sel.Size(), 4u);
    EXPECT_EQ(sel.Entry(3), (7u << 16) | kSelLine | kSelSymbols | kSelLeftAxis);
}

TEST_F(DsetIterTest, CountAndKindOfFlaggedSets) {
    Make(3);
    client->At(2)->SetSize(3, 4); // a grid
    PlotSelection sel(client.get());
    EXPECT_EQ(sel.FirstSelectedKind(), -1);
    sel.GoTo(2);
    *sel.CurrentEntry() |= kSelShown;
    sel.GoTo(1);
    EXPECT_EQ(sel.CountFlagged(kSelShown), 1);
    sel.GoTo(1);
    EXPECT_EQ(sel.FirstSelectedKind(), 3);
    EXPECT_EQ(sel.Index(), 1);
}

// Each rearrangement, done on the chain and followed by the table, keeps every
// selected set selected exactly once: a walk over the flagged entries after the
// move meets the same sets as before, none twice, none left out.
struct MoveCase {
    const char* name;
    ChainMove move;
    std::vector<std::string> order; // names after the move
    std::vector<std::string> moved; // selected sets that got the moved bit
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class DsetIterMoveTest : public DsetIterTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(DsetIterMoveTest, SelectionFollowsTheSets) {
    const MoveCase& c = GetParam();
    Make(6);
    PlotSelection sel(client.get());
    const std::vector<std::string> selected = {"S1", "S2", "S4"};
    for (int32_t i : {1, 2, 4}) {
        sel.GoTo(i);
        *sel.CurrentEntry() |= kSelShown;
    }
    sel.GoTo(4); // a window standing on S4
    ASSERT_TRUE(Rearrange(client->Chain(), c.move));
    EXPECT_EQ(Names(), c.order);
    sel.FollowRearrange(c.move);
    EXPECT_STREQ(sel.Current()->Name(), "S4");
    std::vector<std::string> walked, moved;
    for (VelquoData* s = sel.GoTo(0); s; s = sel.Next()) {
        if (*sel.CurrentEntry() & kSelShown) walked.push_back(s->Name());
        if (*sel.CurrentEntry() & kSelMoved) moved.push_back(s->Name());
    }
    std::vector<std::string> want;
    for (const std::string& n : c.order)
        if (std::find(selected.begin(), selected.end(), n) != selected.end()) want.push_back(n);
    EXPECT_EQ(walked, want);
    EXPECT_EQ(moved, c.moved);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, DsetIterMoveTest,
    ::testing::Values(
        MoveCase{"BlockToFront", {2, 0, 2}, {"S2", "S3", "S0", "S1", "S4", "S5"}, {"S2", "S1"}},
        MoveCase{
            "BlockBackwards", {3, 1, 2}, {"S0", "S3", "S4", "S1", "S2", "S5"}, {"S4", "S1", "S2"}},
        MoveCase{
            "BlockForwards", {1, 5, 2}, {"S0", "S3", "S4", "S1", "S2", "S5"}, {"S4", "S1", "S2"}},
        MoveCase{"BlockToEnd", {0, 6, 3}, {"S3", "S4", "S5", "S0", "S1", "S2"}, {"S4", "S1", "S2"}},
        MoveCase{"Exchange", {1, 4, 0}, {"S0", "S4", "S2", "S3", "S1", "S5"}, {"S4", "S1"}},
        MoveCase{"Removal", {0, 0, 2}, {"S2", "S3", "S4", "S5"}, {"S2", "S4"}},
        MoveCase{"Insertion",
                 {1, -1, 2},
                 {"S0", "", "", "S1", "S2", "S3", "S4", "S5"},
                 {"S1", "S2", "S4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every kind of rearrangement, many times over: the table's entry of each set
// keeps travelling with its set (the entry's value names the set it was made for).
TEST_F(DsetIterTest, TableKeepsPaceWithRandomRearrangements) {
    Make(8);
    PlotSelection sel(client.get());
    for (int32_t i = 0; i < 8; ++i) {
        sel.GoTo(i);
        *sel.CurrentEntry() = uint32_t(100 + i) << 16 | kSelShown;
        client->At(i)->SetName(std::to_string(100 + i).c_str());
    }
    uint32_t seed = 12345;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return n > 0 ? int32_t((seed >> 16) % uint32_t(n)) : 0;
    };
    int32_t made = 200;
    for (int step = 0; step < 400; ++step) {
        const int32_t count = client->Count();
        ChainMove m;
        switch (next(4)) {
        case 0: // insertion (kept small)
            if (count > 12) continue;
            m = {next(count + 1), -1, 1 + next(2)};
            break;
        case 1: // removal
            if (count < 4) continue;
            m.first = next(count - 1);
            m = {m.first, m.first, 1 + next(std::min(2, count - m.first))};
            break;
        case 2: // exchange
            m = {next(count), next(count), 0};
            break;
        default: { // block move
            const int32_t n = 1 + next(3);
            if (n >= count) continue;
            const int32_t first = next(count - n + 1);
            int32_t target = next(count + 1);
            if (target > first && target <= first + n) continue;
            m = {first, target, n};
        }
        }
        ASSERT_TRUE(Rearrange(client->Chain(), m)) << step;
        sel.FollowRearrange(m);
        // (An appended set's entry is made when first asked for.)
        for (VelquoData* s = sel.GoTo(0); s; s = sel.Next()) {
            const uint32_t e = *sel.CurrentEntry();
            if (!s->Name()[0]) { // a new set: a default entry, named now
                EXPECT_EQ(e & kSelShown, 0u) << step;
                *sel.CurrentEntry() = uint32_t(made) << 16 | kSelShown;
                s->SetName(std::to_string(made++).c_str());
                continue;
            }
            ASSERT_EQ(std::to_string(PlotSelection::Value(e)), s->Name()) << step;
        }
    }
}

TEST_F(DsetIterTest, RemovalPastTheEndTakesOnlyWhatExists) {
    Make(4);
    EXPECT_EQ(client->Chain().RemoveFrom(3, 5), 1);
    EXPECT_EQ(client->Count(), 3);
}

TEST_F(DsetIterTest, DimensionKinds) {
    Make(1);
    VelquoData& s = *client->At(0);
    EXPECT_EQ(DimensionKind(s), 2);
    s.SetSize(3, 2);
    EXPECT_EQ(DimensionKind(s), 3);
    s.Clear();
    EXPECT_EQ(DimensionKind(s), 0);
}

} // namespace
