// A mark, set every few milliseconds by a thread of its own, that it is time to
// look at the clock again: a statement runner that lets waiting messages through
// after every line then pays one load per line instead of a clock read. The
// thread starts with the first look and ends by itself once nobody looked for a
// while.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class PumpClock {
public:
    PumpClock() = default;
    ~PumpClock();
    PumpClock(const PumpClock&) = delete;
    PumpClock& operator=(const PumpClock&) = delete;

    // Whether a look is due: set at every tick and while no thread runs.
    bool Due() const { return due_.load(std::memory_order_relaxed); }
    // Clears the mark until the next tick, starting the ticking thread when it
    // does not run.
    void Take();
    // Ends the thread (the mark stays set).
    void Stop();

    static constexpr int kTickMs = 2;
    // Ticks without a look after which the thread ends.
    static constexpr int kIdleTicks = 100;

private:
    std::atomic<bool> due_{true};
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};
