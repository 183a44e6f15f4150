// Bands of lines handed out to short-lived worker threads from a shared counter.
#include "core/arrays/arry_parallel.h"
#include "core/arrays/serial_kernels.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> gThreads{0};
thread_local bool tSerial = false;

} // namespace

int32_t ParallelThreads() {
    if (tSerial) return 1;
    const int32_t set = gThreads.load(std::memory_order_relaxed);
    if (set > 0) return set;
    return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

void SetParallelThreads(int32_t threads) {
    gThreads.store(std::max(threads, 0), std::memory_order_relaxed);
}

SerialKernelsOnThisThread::SerialKernelsOnThisThread() : previous_(tSerial) {
    tSerial = true;
}

SerialKernelsOnThisThread::~SerialKernelsOnThisThread() {
    tSerial = previous_;
}

void parallel_detail::RunBands(int64_t count, int64_t minLines, int32_t maxThreads, BandFn fn,
                               void* context) {
    if (count <= 0) return;
    minLines = std::max<int64_t>(minLines, 1);
    const int64_t threads =
        std::min<int64_t>(std::max(maxThreads, 1), (count + minLines - 1) / minLines);
    if (threads <= 1) {
        fn(context, 0, 0, count);
        return;
    }
    // A few bands per thread even out lines of unequal cost and a busy machine.
    const int64_t bands = std::min<int64_t>(threads * 4, (count + minLines - 1) / minLines);
    const int64_t size = (count + bands - 1) / bands;
    std::atomic<int64_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](int32_t worker) {
        for (;;) {
            const int64_t band = next.fetch_add(1, std::memory_order_relaxed);
            const int64_t begin = band * size;
            if (begin >= count) return;
            try {
                fn(context, worker, begin, std::min(count, begin + size));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int64_t t = 1; t < threads; ++t) {
        // Without a new thread the bands left go to the threads already running.
        try {
            pool.emplace_back(work, int32_t(t));
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& t : pool)
        t.join();
    if (failure) std::rethrow_exception(failure);
}
