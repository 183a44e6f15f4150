// The shared data blocks: large blocks on mappings of their own, their reuse
// cache and its bounds, and reference counts changed from several threads.
#include "core/arrays/arry_buf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBig = 8u << 20;

TEST(ArryBuf, LargeBlockIsAlignedWritableAndReusedAfterRelease) {
    ArryBuf::TrimCache();
    char* block = nullptr;
    ArryBuf::Alloc(block, kBig);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(ArryBuf::Size(block), kBig);
    EXPECT_EQ(ArryBuf::RefCount(block), 1);
    std::memset(block, 0x5A, kBig);
    char* const first = block;
    ArryBuf::Release(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_GE(ArryBuf::CachedBytes(), size_t(kBig));

    // The same size again takes the cached mapping, with a fresh header.
    ArryBuf::Alloc(block, kBig - 100);
    EXPECT_EQ(block, first);
    EXPECT_EQ(ArryBuf::Size(block), kBig - 100);
    EXPECT_EQ(ArryBuf::RefCount(block), 1);
    EXPECT_EQ(ArryBuf::CachedBytes(), 0u);
    ArryBuf::Release(block);
    ArryBuf::TrimCache();
    EXPECT_EQ(ArryBuf::CachedBytes(), 0u);
}

TEST(ArryBuf, SharedLargeBlockReachesTheCacheOnlyAtTheLastReference) {
    ArryBuf::TrimCache();
    char* a = nullptr;
    char* b = nullptr;
    ArryBuf::Alloc(a, kBig);
    ArryBuf::AddRef(b, a);
    EXPECT_EQ(ArryBuf::RefCount(a), 2);
    ArryBuf::Release(a);
    EXPECT_EQ(ArryBuf::CachedBytes(), 0u);
    EXPECT_EQ(ArryBuf::RefCount(b), 1);
    b[kBig - 1] = 1; // still the owner's memory
    ArryBuf::Release(b);
    EXPECT_GE(ArryBuf::CachedBytes(), size_t(kBig));
    ArryBuf::TrimCache();
}

TEST(ArryBuf, CacheKeepsAtMostItsBlockCountAndNoFarTooLargeBlockServesASmallRequest) {
    ArryBuf::TrimCache();
    std::vector<char*> blocks(size_t(ArryBuf::kCacheBlocks) + 3, nullptr);
    size_t total = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint32_t n = uint32_t((2 + i) << 20);
        ArryBuf::Alloc(blocks[i], n);
        total += n;
    }
    for (char*& b : blocks)
        ArryBuf::Release(b);
    // Only the most recently freed blocks stay: less than all of them together.
    EXPECT_LT(ArryBuf::CachedBytes(), total);
    EXPECT_LE(ArryBuf::CachedBytes(), ArryBuf::kCacheBytes);
    // A 1.5 MiB request does not take a block of several MiB.
    const size_t before = ArryBuf::CachedBytes();
    char* small = nullptr;
    ArryBuf::Alloc(small, 3u << 19);
    EXPECT_EQ(ArryBuf::CachedBytes(), before);
    ArryBuf::Release(small);
    ArryBuf::TrimCache();
    EXPECT_EQ(ArryBuf::CachedBytes(), 0u);
}

TEST(ArryBuf, ReferenceCountsStayExactUnderConcurrentSharing) {
    for (const uint32_t n : {64u, kBig}) {
        char* block = nullptr;
        ArryBuf::Alloc(block, n);
        constexpr int32_t kThreads = 4;
        constexpr int32_t kRounds = 20000;
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([block] {
                for (int32_t r = 0; r < kRounds; ++r) {
                    char* held = nullptr;
                    ArryBuf::AddRef(held, block);
                    ArryBuf::Release(held);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(ArryBuf::RefCount(block), 1) << n;
        ArryBuf::Release(block);
    }
    ArryBuf::TrimCache();
}

} // namespace
