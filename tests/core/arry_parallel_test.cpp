// Tests of the line splitting of the image kernels: every line exactly once for
// any count and thread number, small counts on the calling thread, a failure in
// one band rethrown after all bands ended, and the pool of threads behind it under
// nested calls, several callers at once, changed thread numbers and program exit.
#include "core/arrays/arry_parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ThreadsGuard {
    ~ThreadsGuard() { SetParallelThreadsForTesting(0); }
};

TEST(ParallelLinesTest, EveryLineOnceForAnyCountAndThreadNumber) {
    ThreadsGuard guard;
    for (int32_t threads : {1, 2, 3, 8, 13}) {
        SetParallelThreadsForTesting(threads);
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
    SetParallelThreadsForTesting(8);
    const std::thread::id caller = std::this_thread::get_id();
    int32_t calls = 0;
    ParallelLines(31, 32, [&](int64_t begin, int64_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 31);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    SetParallelThreadsForTesting(0);
    EXPECT_GE(ParallelThreads(), 1);
}

TEST(ParallelLinesTest, AFailingBandIsRethrownAfterTheOthersFinished) {
    ThreadsGuard guard;
    SetParallelThreadsForTesting(4);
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
    SetParallelThreadsForTesting(13);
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

struct CoverageCase {
    int64_t count;
    int64_t minLines;
    int32_t threads;
};

// Every line exactly once, bands of at least minLines but the last, one band when
// the lines give only one, and worker indices below the thread number.
TEST(ParallelLinesTest, BandsCoverEveryLineOnceForATableOfShapes) {
    ThreadsGuard guard;
    const CoverageCase cases[] = {
        {0, 1, 4},     {1, 1, 4},      {2, 1, 2},    {7, 1, 8},       {8, 1, 8},
        {9, 2, 3},     {31, 32, 8},    {32, 32, 8},  {33, 32, 8},     {100, 7, 5},
        {1000, 1, 13}, {1000, 999, 2}, {4099, 4, 3}, {65537, 64, 16}, {10, 0, 4},
        {10, -3, 4},   {5, 1, 1},      {5, 1, 0},    {12, 1, 32},
    };
    for (const CoverageCase& c : cases) {
        SetParallelThreadsForTesting(c.threads);
        for (const bool perWorker : {false, true}) {
            const std::string where =
                std::to_string(c.count) + " lines of " + std::to_string(c.minLines) + ", " +
                std::to_string(c.threads) + " threads" + (perWorker ? ", per worker" : "");
            std::vector<std::atomic<int32_t>> seen(static_cast<size_t>(c.count));
            std::atomic<int32_t> calls{0};
            std::atomic<int32_t> shortBands{0};
            std::atomic<bool> badWorker{false};
            const int32_t workers = std::max(c.threads, 1);
            auto band = [&](int32_t worker, int64_t begin, int64_t end) {
                if (worker < 0 || worker >= workers) badWorker = true;
                ASSERT_LE(0, begin);
                ASSERT_LT(begin, end);
                ASSERT_LE(end, c.count);
                if (end < c.count && end - begin < c.minLines) ++shortBands;
                ++calls;
                for (int64_t i = begin; i < end; ++i)
                    seen[size_t(i)].fetch_add(1);
            };
            if (perWorker)
                ParallelLinesPerWorker(c.count, c.minLines, workers, band);
            else
                ParallelLines(c.count, c.minLines,
                              [&](int64_t begin, int64_t end) { band(0, begin, end); });
            for (int64_t i = 0; i < c.count; ++i)
                ASSERT_EQ(seen[size_t(i)].load(), 1) << where << ", line " << i;
            EXPECT_EQ(shortBands.load(), 0) << where;
            EXPECT_FALSE(badWorker) << where;
            const int32_t used = perWorker ? workers : ParallelThreads();
            if (c.count > 0 && (used == 1 || c.count < 2 * std::max<int64_t>(c.minLines, 1))) {
                EXPECT_EQ(calls.load(), 1) << where;
            }
        }
    }
}

TEST(ParallelLinesTest, AFailureInSeveralBandsRethrowsOneAndThePoolStaysUsable) {
    ThreadsGuard guard;
    SetParallelThreadsForTesting(4);
    for (int32_t round = 0; round < 50; ++round) {
        std::atomic<int64_t> lines{0};
        try {
            ParallelLines(64, 1, [&](int64_t begin, int64_t end) {
                lines += end - begin;
                if (begin % 3 == 0) throw std::out_of_range("band " + std::to_string(begin));
            });
            FAIL() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()).rfind("band ", 0), 0u);
        }
        ASSERT_EQ(lines.load(), 64) << round;
    }
    std::atomic<int64_t> lines{0};
    ParallelLines(1000, 1, [&](int64_t begin, int64_t end) { lines += end - begin; });
    EXPECT_EQ(lines.load(), 1000);
}

// A band that splits its own work again runs that work while the pool's threads
// may all be busy with the outer bands: the inner call must finish on its own.
TEST(ParallelLinesTest, NestedCallsFinishAndCoverEveryLine) {
    ThreadsGuard guard;
    for (int32_t threads : {2, 4, 8}) {
        SetParallelThreadsForTesting(threads);
        constexpr int64_t kOuter = 64;
        constexpr int64_t kInner = 97;
        std::vector<std::atomic<int32_t>> seen(size_t(kOuter * kInner));
        ParallelLines(kOuter, 1, [&](int64_t begin, int64_t end) {
            for (int64_t row = begin; row < end; ++row)
                ParallelLinesPerWorker(kInner, 3, threads,
                                       [&](int32_t worker, int64_t b, int64_t e) {
                                           ASSERT_LT(worker, threads);
                                           // A third level, as a kernel inside a kernel.
                                           ParallelLines(e - b, 1, [&](int64_t ib, int64_t ie) {
                                               for (int64_t i = b + ib; i < b + ie; ++i)
                                                   seen[size_t(row * kInner + i)].fetch_add(1);
                                           });
                                       });
        });
        for (size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(seen[i].load(), 1) << threads << " threads, line " << i;
    }
}

// A reading thread and the window thread call the kernels at the same time.
TEST(ParallelLinesTest, CallersOnSeveralThreadsAtOnceAllFinishCorrectly) {
    ThreadsGuard guard;
    SetParallelThreadsForTesting(4);
    constexpr int32_t kCallers = 6;
    constexpr int32_t kCalls = 300;
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> callers;
    for (int32_t c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int32_t call = 0; call < kCalls; ++call) {
                const int64_t count = 1 + (c * 131 + call * 17) % 500;
                std::vector<int32_t> seen(static_cast<size_t>(count));
                std::vector<std::atomic<int32_t>> busy(4);
                ParallelLinesPerWorker(count, 1 + call % 5, 4,
                                       [&](int32_t worker, int64_t begin, int64_t end) {
                                           if (busy[size_t(worker)].fetch_add(1) != 0) ++wrong;
                                           for (int64_t i = begin; i < end; ++i)
                                               ++seen[size_t(i)];
                                           busy[size_t(worker)].fetch_sub(1);
                                       });
                for (int32_t s : seen)
                    if (s != 1) ++wrong;
            }
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

#ifdef __linux__
int32_t ThreadsOfThisProcess() {
    int32_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}
#endif

// Each band waits until `threads` bands run at once, so the call proves that the
// pool gives it that many threads.
bool ThreadsRunAtOnce(int32_t threads) {
    std::atomic<int32_t> arrived{0};
    std::atomic<bool> allMet{true};
    ParallelLines(threads, 1, [&](int64_t, int64_t) {
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived.load() < threads) {
            if (std::chrono::steady_clock::now() > until) {
                allMet = false;
                return;
            }
            std::this_thread::yield();
        }
    });
    return allMet;
}

TEST(ParallelLinesTest, SetParallelThreadsGrowsAndShrinksThePoolAtTheNextCall) {
    ThreadsGuard guard;
    for (int32_t threads : {1, 3, 8, 2, 12, 4}) {
        SetParallelThreadsForTesting(threads);
        std::mutex idsLock;
        std::set<std::thread::id> ids;
        for (int32_t call = 0; call < 20; ++call)
            ParallelLines(4096, 1, [&](int64_t, int64_t) {
                std::this_thread::yield();
                const std::lock_guard<std::mutex> lock(idsLock);
                ids.insert(std::this_thread::get_id());
            });
        EXPECT_LE(int32_t(ids.size()), threads) << threads;
        if (threads > 1) {
            EXPECT_TRUE(ThreadsRunAtOnce(threads)) << threads;
        }
    }
#ifdef __linux__
    // Threads past a smaller number end instead of waiting unused.
    SetParallelThreadsForTesting(10);
    ASSERT_TRUE(ThreadsRunAtOnce(10));
    const int32_t large = ThreadsOfThisProcess();
    SetParallelThreadsForTesting(2);
    ParallelLines(2, 1, [](int64_t, int64_t) {});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ThreadsOfThisProcess() > large - 8 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LE(ThreadsOfThisProcess(), large - 8);
#endif
}

// The pool's threads outlive every call; ending the program must neither hang nor
// crash, also while another thread is still inside a call.
TEST(ParallelLinesDeathTest, ProgramEndsWithThePoolAliveAndACallRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetParallelThreadsForTesting(4);
            ParallelLines(100, 1, [](int64_t, int64_t) {});
            std::atomic<bool> started{false};
            std::thread([&started] {
                for (;;)
                    ParallelLines(1 << 16, 1, [&started](int64_t begin, int64_t end) {
                        started = true;
                        volatile double x = 0;
                        for (int64_t i = begin; i < end; ++i)
                            x = x + double(i);
                    });
            }).detach();
            while (!started)
                std::this_thread::yield();
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}

} // namespace
