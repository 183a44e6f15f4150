// Tests of the line splitting of the image kernels: every line exactly once for
// any count and thread number, small counts on the calling thread, and a failure
// in one band rethrown after all bands ended.
#include "core/arrays/arry_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct ThreadsGuard {
    ~ThreadsGuard() { SetParallelThreads(0); }
};

TEST(ParallelLinesTest, EveryLineOnceForAnyCountAndThreadNumber) {
    ThreadsGuard guard;
    for (int32_t threads : {1, 2, 3, 8, 13}) {
        SetParallelThreads(threads);
        for (int64_t count : {0, 1, 5, 16, 17, 1000, 4099}) {
            std::vector<std::atomic<int32_t>> seen(static_cast<size_t>(count));
            ParallelLines(count, 4, [&](int64_t begin, int64_t end) {
                ASSERT_LE(0, begin);
                ASSERT_LT(begin, end);
                ASSERT_LE(end, count);
                for (int64_t i = begin; i < end; ++i)
                    seen[size_t(i)].fetch_add(1);
            });
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(seen[size_t(i)].load(), 1) << threads << " threads, line " << i;
        }
    }
}

TEST(ParallelLinesTest, FewLinesStayOnTheCallingThread) {
    ThreadsGuard guard;
    SetParallelThreads(8);
    const std::thread::id caller = std::this_thread::get_id();
    int32_t calls = 0;
    ParallelLines(31, 32, [&](int64_t begin, int64_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 31);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    SetParallelThreads(0);
    EXPECT_GE(ParallelThreads(), 1);
}

TEST(ParallelLinesTest, AFailingBandIsRethrownAfterTheOthersFinished) {
    ThreadsGuard guard;
    SetParallelThreads(4);
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> failed{0};
    EXPECT_THROW(ParallelLines(1000, 10,
                               [&](int64_t begin, int64_t end) {
                                   if (begin == 0) {
                                       failed = end;
                                       throw std::runtime_error("band");
                                   }
                                   done += end - begin;
                               }),
                 std::runtime_error);
    // Every other band still ran.
    EXPECT_GT(failed.load(), 0);
    EXPECT_EQ(done.load(), 1000 - failed.load());
}

// Per-worker scratch is safe only when a worker index runs one band at a time and
// stays below the thread count the caller sized its scratch for; worker 0 is the
// calling thread (the one that may report progress).
TEST(ParallelLinesTest, PerWorkerBandsNeverShareAWorkerAtOnce) {
    ThreadsGuard guard;
    SetParallelThreads(13);
    for (int32_t threads : {1, 3, 8}) {
        std::vector<std::atomic<int32_t>> busy(static_cast<size_t>(threads));
        std::atomic<int64_t> lines{0};
        std::atomic<bool> overlap{false};
        std::atomic<bool> outOfRange{false};
        std::atomic<bool> wrongCaller{false};
        const std::thread::id caller = std::this_thread::get_id();
        ParallelLinesPerWorker(4099, 3, threads, [&](int32_t worker, int64_t begin, int64_t end) {
            if (worker < 0 || worker >= threads) {
                outOfRange = true;
                return;
            }
            if (busy[size_t(worker)].fetch_add(1) != 0) overlap = true;
            if (worker == 0 && std::this_thread::get_id() != caller) wrongCaller = true;
            std::this_thread::yield();
            lines += end - begin;
            busy[size_t(worker)].fetch_sub(1);
        });
        EXPECT_FALSE(outOfRange) << threads;
        EXPECT_FALSE(overlap) << threads;
        EXPECT_FALSE(wrongCaller) << threads;
        EXPECT_EQ(lines.load(), 4099) << threads;
    }
}

} // namespace
