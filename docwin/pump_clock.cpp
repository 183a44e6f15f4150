// The ticking thread of the statement runner's looks at the clock.
#include "docwin/pump_clock.h"

#include <chrono>

PumpClock::~PumpClock() {
    Stop();
}

void PumpClock::Take() {
    due_.store(false, std::memory_order_relaxed);
    if (running_.load(std::memory_order_acquire)) return;
    // A thread that ended by itself is joined before the next one starts.
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        int idle = 0;
        while (!stop_ && idle < kIdleTicks) {
            wake_.wait_for(lock, std::chrono::milliseconds(kTickMs));
            // A mark still set was not taken since the last tick.
            idle = due_.exchange(true, std::memory_order_relaxed) ? idle + 1 : 0;
        }
        due_.store(true, std::memory_order_relaxed);
        running_.store(false, std::memory_order_release);
    });
}

void PumpClock::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    due_.store(true, std::memory_order_relaxed);
}
