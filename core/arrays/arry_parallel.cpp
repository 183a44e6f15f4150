// Bands of lines handed out from a shared counter to the calling thread and to the
// threads of one pool that lives as long as the process.
//
// The pool's threads are started on the first call that needs them and stay parked
// on a condition variable between calls, so a kernel called once per band or per
// frame pays for a wake-up, not for thread creation. A call posts a job; idle pool
// threads join it as helpers while bands are left, and the calling thread takes
// bands as well. When the caller runs out of bands it withdraws the job, so no
// helper joins late, and waits only for the helpers that did join.
//
// Because the caller always helps, a call never waits for a pool thread to become
// free: a band that calls ParallelLines again (nested use), or several threads that
// call at once, finish on their own threads when every pool thread is busy.
//
// The pool is never destroyed and its threads are detached: at program exit they
// are parked (or finishing a band of a call that is still running), and neither
// joining them from a static destructor nor destroying the state they wait on
// could be done safely while another thread may still be inside a call.
#include "core/arrays/arry_parallel.h"
#include "core/arrays/serial_kernels.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> gThreads{0};
thread_local bool tSerial = false;

// The thread number set by SetParallelThreadsForTesting or the processor's cores, whatever
// this thread's SerialKernelsOnThisThread says.
int32_t ConfiguredThreads() {
    const int32_t set = gThreads.load(std::memory_order_relaxed);
    if (set > 0) return set;
    return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

// One call of RunBands; lives on the caller's stack until every helper has left it.
struct Job {
    parallel_detail::BandFn fn;
    void* context;
    int64_t count;
    int64_t size;
    std::atomic<int64_t> next{0};
    int32_t wanted;             // helpers the call can use (worker indices 1 … wanted)
    int32_t joined = 0;         // helpers that took an index; guarded by the pool's lock
    int32_t active = 0;         // helpers still running bands; guarded by the pool's lock
    std::exception_ptr failure; // guarded by the pool's lock
    std::condition_variable helpersDone;
};

class BandPool {
public:
    // Runs the job's bands on the calling thread (worker 0) and on the pool threads
    // that join it, with the pool resized to `helpers` threads first; returns when
    // all bands are done.
    void Run(Job& job, int32_t helpers) {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            Resize(helpers);
            jobs_.push_back(&job);
            for (int32_t i = std::min(job.wanted, idle_); i > 0; --i)
                wake_.notify_one();
        }
        RunBandsOf(job, 0, job.next.fetch_add(1, std::memory_order_relaxed));
        std::unique_lock<std::mutex> lock(lock_);
        const auto it = std::find(jobs_.begin(), jobs_.end(), &job);
        if (it != jobs_.end()) jobs_.erase(it);
        job.helpersDone.wait(lock, [&] { return job.active == 0; });
    }

private:
    // Makes the pool hold `helpers` threads: starts the missing ones, and lets the
    // ones past that number end when they are idle. Called with the lock held.
    void Resize(int32_t helpers) {
        const bool shrinks = helpers < target_;
        target_ = helpers;
        if (running_.size() < size_t(helpers)) running_.resize(size_t(helpers), false);
        for (int32_t id = 0; id < helpers; ++id) {
            if (running_[size_t(id)]) continue;
            // Without a new thread the bands go to the threads already running.
            try {
                std::thread(&BandPool::Serve, this, id).detach();
            } catch (const std::system_error&) {
                break;
            }
            running_[size_t(id)] = true;
        }
        if (shrinks) wake_.notify_all();
    }

    // Runs band `band` and then the bands left, taken one by one.
    void RunBandsOf(Job& job, int32_t worker, int64_t band) {
        for (; band * job.size < job.count;
             band = job.next.fetch_add(1, std::memory_order_relaxed)) {
            const int64_t begin = band * job.size;
            try {
                job.fn(job.context, worker, begin, std::min(job.count, begin + job.size));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(lock_);
                if (!job.failure) job.failure = std::current_exception();
            }
        }
    }

    void Serve(int32_t id) {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return id >= target_ || !jobs_.empty(); });
            --idle_;
            if (id >= target_) {
                running_[size_t(id)] = false;
                return;
            }
            Job& job = *jobs_.front();
            // A helper joins with a band in hand, so that the caller never waits for a
            // helper that finds nothing left to do (and may not even run yet).
            const int64_t band = job.next.fetch_add(1, std::memory_order_relaxed);
            if (band * job.size >= job.count) {
                jobs_.pop_front();
                continue;
            }
            const int32_t worker = ++job.joined;
            if (job.joined == job.wanted) jobs_.pop_front();
            ++job.active;
            lock.unlock();
            RunBandsOf(job, worker, band);
            lock.lock();
            // Notified under the lock: the caller cannot see active reach 0 and
            // destroy the job before this call has returned.
            if (--job.active == 0) job.helpersDone.notify_one();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job*> jobs_;     // jobs that still take helpers, oldest first
    std::vector<bool> running_; // per pool thread id: its thread is alive
    int32_t target_ = 0;        // pool threads wanted; ids from here on end
    int32_t idle_ = 0;          // pool threads waiting for a job
};

BandPool& Pool() {
    // Deliberately leaked, see the top of the file.
    static BandPool* const pool = new BandPool;
    return *pool;
}

} // namespace

int32_t ParallelThreads() {
    if (tSerial) return 1;
    return ConfiguredThreads();
}

void SetParallelThreadsForTesting(int32_t threads) {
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
    // The most bands that all hold minLines lines; the last band takes the rest.
    const int64_t most = std::max<int64_t>(count / std::max<int64_t>(minLines, 1), 1);
    const int64_t threads = std::min<int64_t>(std::max(maxThreads, 1), most);
    if (threads <= 1) {
        fn(context, 0, 0, count);
        return;
    }
    // A few bands per thread even out lines of unequal cost and a busy machine.
    const int64_t bands = std::min<int64_t>(threads * 4, most);
    Job job;
    job.fn = fn;
    job.context = context;
    job.count = count;
    job.size = (count + bands - 1) / bands;
    job.wanted = int32_t(threads - 1);
    Pool().Run(job, ConfiguredThreads() - 1);
    if (job.failure) std::rethrow_exception(job.failure);
}
