// The memory policy of a clipping stack: one room for the values of the places
// not settled and the frames' kept samples, never more than half of what the
// frames' own 16-bit samples take, given back by the one before the other takes it.
#include "image/stack/combine/stack_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using Keeper = StackMemoryPolicy::Keeper;

constexpr int64_t kMiB = int64_t{1} << 20;

TEST(StackMemoryPolicyTest, ChosenRoomStaysBelowHalfTheFramesSamples) {
    // 40 frames of 24 million values: their samples take 1920 MB.
    const StackMemoryPolicy memory(StackKeepBounds{}, 40, 24000000);
    const int64_t samples = int64_t{40} * 24000000 * 2;
    EXPECT_LE(memory.Bound(Keeper::Places), samples / 2);
    EXPECT_EQ(memory.Bound(Keeper::Places), memory.Bound(Keeper::Samples));
    EXPECT_EQ(memory.Bound(Keeper::Places), std::min(StackFreeMemory(), samples / 2));
    // A small stack may keep 64 MiB (as far as the system has them free).
    const StackMemoryPolicy small(StackKeepBounds{}, 4, 1000);
    EXPECT_EQ(small.Bound(Keeper::Places), std::min(StackFreeMemory(), 64 * kMiB));
}

TEST(StackMemoryPolicyTest, KeepersShareOneRoomUntilItIsGivenBack) {
    StackMemoryPolicy memory(StackKeepBounds{}, 2, 64 * kMiB); // a 64 MiB room
    const int64_t room = memory.Bound(Keeper::Places);
    if (room < 64 * kMiB) GTEST_SKIP() << "the system has less than 64 MiB free";
    ASSERT_TRUE(memory.Take(Keeper::Places, room - 10));
    EXPECT_FALSE(memory.Take(Keeper::Samples, 11));
    EXPECT_TRUE(memory.Take(Keeper::Samples, 10));
    EXPECT_FALSE(memory.Take(Keeper::Places, 1));
    memory.Give(Keeper::Places, room - 10);
    EXPECT_TRUE(memory.Take(Keeper::Samples, room - 10));
}

TEST(StackMemoryPolicyTest, FixedBoundsAreRoomsOfTheirOwn) {
    struct Case {
        const char* name;
        StackKeepBounds bounds;
        int64_t places, samples;
    };
    for (const Case& c :
         {Case{"none for the places", {0, 1000}, 0, 1000},
          Case{"none for the samples", {500, 0}, 500, 0}, Case{"both", {300, 700}, 300, 700}}) {
        SCOPED_TRACE(c.name);
        StackMemoryPolicy memory(c.bounds, 10, 100);
        EXPECT_EQ(memory.Bound(Keeper::Places), c.places);
        EXPECT_EQ(memory.Bound(Keeper::Samples), c.samples);
        EXPECT_EQ(memory.Take(Keeper::Places, c.places), true);
        EXPECT_FALSE(memory.Take(Keeper::Places, 1));
        EXPECT_TRUE(memory.Take(Keeper::Samples, c.samples));
        EXPECT_FALSE(memory.Take(Keeper::Samples, 1));
    }
}

// A keeper's rate after some of its parts: on course while the whole stays
// within its bound.
TEST(StackMemoryPolicyTest, OnCourseProjectsTheRateOverAllParts) {
    const StackMemoryPolicy memory(StackKeepBounds{1000, 0}, 10, 100);
    EXPECT_TRUE(memory.OnCourse(Keeper::Places, 100, 1, 10));  // 1000 in all
    EXPECT_FALSE(memory.OnCourse(Keeper::Places, 101, 1, 10)); // 1010
    EXPECT_TRUE(memory.OnCourse(Keeper::Places, 999, 10, 10)); // all parts done
    EXPECT_TRUE(memory.OnCourse(Keeper::Places, 0, 0, 10));    // none done yet
}

} // namespace
