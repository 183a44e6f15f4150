// Memory blocks, linked lists and block chains.
#include "core/containers/block_chain.h"
#include "core/containers/link_list.h"
#include "core/containers/nmmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks three containers by their visible results: a growable memory block, an intrusive linked
// list and a chain of blocks with a sequential reader. The list links nodes that the test owns, so
// both positions and the nodes' own next pointers can be compared. The chain tests fill the memory
// Append returns and read it back through a reader that keeps its own position.
TEST(NMMgr, ReserveDoublesWhenFilledInOrderAndJumpsExactly) {
    NewMem<int32_t> block;
    struct Step {
        size_t index;
        size_t count;
    };
    // The steps share one block, so their order counts: index 2 lies just past the count 2 and
    // doubles it to 4, index 100 jumps to exactly 101, and index 101 doubles that to 202.
    const Step steps[] = {{0, 1}, {1, 2}, {2, 4}, {3, 4}, {100, 101}, {101, 202}};
    for (const Step& s : steps) {
        block.Reserve(s.index);
        EXPECT_EQ(block.Count(), s.count) << s.index;
    }
}

TEST(NMMgr, ReserveKeepsElements) {
    NewMem<int32_t> block;
    for (int32_t i = 0; i < 50; ++i) {
        block.Reserve(static_cast<size_t>(i));
        block[static_cast<size_t>(i)] = i * 3;
    }
    for (int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(block[static_cast<size_t>(i)], i * 3);
}

// next must stay the first member, since the tests cast a Node to LinkNode and read the list's
// links back through it.
struct Node {
    Node* next;
    int value;
};

std::vector<int> ValuesContainers(const LinkList& list) {
    std::vector<int> out;
    for (size_t i = 0; i < list.Count(); ++i)
        out.push_back(list.At<Node>(static_cast<int64_t>(i))->value);
    return out;
}

TEST(LinkList, InsertRemoveMove) {
    Node a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3}, d{nullptr, 4};
    LinkList list;
    auto* na = reinterpret_cast<LinkNode*>(&a);
    auto* nb = reinterpret_cast<LinkNode*>(&b);
    auto* nc = reinterpret_cast<LinkNode*>(&c);
    auto* nd = reinterpret_cast<LinkNode*>(&d);
    // Positions out of range append: -1 on the empty list gives 0, 5 on a list of one gives 1.
    EXPECT_EQ(list.InsertAt(na, -1), 0);
    EXPECT_EQ(list.InsertAt(nc, 5), 1);
    EXPECT_EQ(list.InsertAt(nb, 1), 1);
    EXPECT_EQ(list.InsertAt(nullptr, 0), -1);
    EXPECT_EQ(ValuesContainers(list), (std::vector<int>{1, 2, 3}));

    // The target 10 is cut to the last place, 2; as the new tail, the moved node must lose its old
    // link.
    EXPECT_EQ(list.Move(0, 10), 2);
    EXPECT_EQ(ValuesContainers(list), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(a.next, nullptr);
    // An unchanged place or a source past the end gives -1 and leaves the order alone.
    EXPECT_EQ(list.Move(1, 1), -1);
    EXPECT_EQ(list.Move(3, 0), -1);
    EXPECT_EQ(list.Move(2, 0), 0);
    EXPECT_EQ(ValuesContainers(list), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(list.InsertAt(nd, 0), 0);
    EXPECT_EQ(list.RemoveAt(3), nc);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(list.RemoveAt(3), nullptr);
    EXPECT_EQ(ValuesContainers(list), (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(list.At(3), nullptr);
}

TEST(BlockChain, ReaderCrossesBlocks) {
    BlockChain chain;
    std::memcpy(chain.Append(4), "abcd", 4);
    std::memcpy(chain.Append(8), "efghijkl", 8);
    EXPECT_EQ(chain.TotalSize(), 12u);

    BlockChainReader reader(&chain);
    char buffer[16] = {};
    // Ten bytes use up the 4 of the first block and 6 of the second, hence offset 6 in the second
    // node.
    EXPECT_EQ(reader.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
    EXPECT_EQ(reader.Node(), chain.Next());
    EXPECT_EQ(reader.Offset(), 6u);
    // A null buffer skips bytes, here the 2 that are left.
    EXPECT_EQ(reader.Read(nullptr, 10), 2u);
    EXPECT_EQ(reader.Read(buffer, 1), 0u);
}

TEST(BlockChain, FreeEmpties) {
    BlockChain chain;
    std::memcpy(chain.Append(2), "12", 2);
    std::memcpy(chain.Append(3), "345", 3);
    chain.Free();
    EXPECT_EQ(chain.TotalSize(), 0u);
    EXPECT_EQ(chain.Next(), nullptr);
    std::memcpy(chain.Append(1), "x", 1); // the empty first node takes the block
    EXPECT_EQ(chain.Next(), nullptr);
    BlockChainReader reader(&chain);
    char buffer[4] = {};
    EXPECT_EQ(reader.Read(buffer, 4), 1u);
    EXPECT_EQ(buffer[0], 'x');
}

} // namespace
