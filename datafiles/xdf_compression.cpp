// Deflating array data into a container and inflating them back, through zlib in
// chunks of a fixed size so that the buffers stay small.
#include "datafiles/xdf_container.h"

#include "datafiles/compression_settings.h"
#include "datafiles/file_errors.h"

#include <zlib.h>

#include "core/arrays/arry.h"
#include "core/arrays/arry_buf.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Ends a zlib stream on every path out of a function.
struct DeflateStream {
    z_stream stream{};
    bool open = false;
    ~DeflateStream() {
        if (open) deflateEnd(&stream);
    }
};

struct InflateStream {
    z_stream stream{};
    bool open = false;
    ~InflateStream() {
        if (open) inflateEnd(&stream);
    }
};

// One block deflated into one zlib stream, chunk by chunk into `sink` (which
// returns 0 or an error code). The one way both the file writer and the
// precompression make a stream, so both give the same bytes. kFileCompressFailed
// when zlib fails or the stream does not end.
template <typename Sink>
int32_t DeflateBlock(const void* data, uint64_t length, int32_t level, Sink&& sink) {
    if (length > 0xFFFFFFFFull) return kFileCompressFailed;
    DeflateStream z;
    if (deflateInit(&z.stream, level) != Z_OK) return kFileCompressFailed;
    z.open = true;
    z.stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.stream.avail_in = static_cast<uInt>(length);
    std::vector<Bytef> chunk(kXdfZlibChunk);
    for (;;) {
        const int flush = z.stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.stream.next_out = chunk.data();
        z.stream.avail_out = kXdfZlibChunk;
        const int result = deflate(&z.stream, flush);
        if (result != Z_OK && result != Z_STREAM_END) return kFileCompressFailed;
        const uint32_t produced = kXdfZlibChunk - z.stream.avail_out;
        if (produced > 0)
            if (const int32_t code = sink(chunk.data(), produced)) return code;
        if (result == Z_STREAM_END) return 0;
        // A finish that needs more than one chunk of output simply goes on: the
        // stream stays valid and is read back chunk by chunk.
        if (flush == Z_FINISH && produced == 0) return kFileCompressFailed;
    }
}

// The bytes of an array's full data block, as WriteArray stores it; 0 when the
// array has no block of its own to store.
uint64_t FullBlockBytes(const Arry& array) {
    if (!array.Descriptors() || !array.Data()) return 0;
    uint64_t elements = 1;
    for (int32_t k = 0; k < array.DescCount(); ++k)
        elements *= uint64_t(array.DescAt(k, true).extent);
    return elements * uint64_t(array.ElemSize());
}

// How often a caller waiting for the other cores has its progress tick called.
constexpr std::chrono::milliseconds kTickInterval{100};
// The bytes of a precompressed stream written between two progress ticks.
constexpr size_t kTickedWritePart = size_t(4) << 20;

// Runs `work` on `threads` threads and returns when every one has ended. Without
// a tick the calling thread is one of them; with one it only waits and calls the
// tick every kTickInterval, so that a caller's progress moves also while a single
// large block is deflated.
template <typename Work>
void RunOnThreads(size_t threads, Work& work, const std::function<void()>& tick) {
    std::vector<std::thread> pool;
    if (!tick) {
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
    } else {
        std::mutex lock;
        std::condition_variable ended;
        size_t running = threads;
        for (size_t t = 0; t < threads; ++t) {
            try {
                pool.emplace_back([&] {
                    work();
                    std::lock_guard<std::mutex> held(lock);
                    --running;
                    ended.notify_all();
                });
            } catch (const std::system_error&) {
                std::lock_guard<std::mutex> held(lock);
                --running;
            }
        }
        // No thread to be had: the caller does the work itself.
        if (pool.empty()) work();
        std::unique_lock<std::mutex> held(lock);
        while (!ended.wait_for(held, kTickInterval, [&] { return running == 0; })) {
            held.unlock();
            tick();
            held.lock();
        }
    }
    for (std::thread& t : pool)
        t.join();
}

} // namespace

void xdfile::PrecompressArrays(const std::vector<const Arry*>& arrays) {
    const int32_t level = CompressionLevel();
    struct Job {
        const void* data;
        uint64_t length;
        Precompressed* out;
    };
    std::vector<Job> jobs;
    for (const Arry* a : arrays) {
        if (!a) continue;
        const uint64_t bytes = FullBlockBytes(*a);
        if (bytes == 0 || bytes > UINT32_MAX || !ShouldCompress(uint32_t(bytes))) continue;
        if (precompressed.count(a->Data())) continue;
        Precompressed& slot = precompressed[a->Data()];
        slot.length = bytes;
        slot.level = level;
        jobs.push_back({a->Data(), bytes, &slot});
    }
    if (jobs.empty()) return;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            Job& job = jobs[i];
            std::vector<unsigned char>& out = job.out->stream;
            const int32_t code =
                DeflateBlock(job.data, job.length, level, [&](const Bytef* p, uint32_t n) {
                    out.insert(out.end(), p, p + n);
                    return int32_t(0);
                });
            // A block that failed is deflated again by the writer, which then
            // reports it or stores it raw.
            if (code != 0) job.out->length = 0;
        }
    };
    const size_t threads =
        std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    RunOnThreads(threads, work, progressTick);
}

int32_t xdfile::WriteDeflated(const void* data, uint64_t length, uint64_t* stored) {
    if (length > 0xFFFFFFFFull) return kFileCompressFailed;
    const int64_t start = SeekRel(0);
    if (start < 0) return kFileBadHandle;
    if (auto made = precompressed.find(data); made != precompressed.end()) {
        const Precompressed block = std::move(made->second);
        precompressed.erase(made);
        if (block.length == length && block.level == CompressionLevel()) {
            // A large stream goes out in parts, with the progress tick between.
            const unsigned char* part = block.stream.data();
            for (size_t left = block.stream.size(); left > 0;) {
                const size_t n = std::min(left, kTickedWritePart);
                if (const int32_t code = WriteChecked(part, uint32_t(n))) return code;
                part += n;
                left -= n;
                if (left > 0 && progressTick) progressTick();
            }
            *stored = block.stream.size();
            return 0;
        }
    }
    uint64_t total = 0;
    const int32_t code =
        DeflateBlock(data, length, CompressionLevel(), [&](const Bytef* p, uint32_t n) {
            total += n;
            return WriteChecked(p, n);
        });
    if (code == kFileCompressFailed) {
        Seek(start);
        return code;
    }
    if (code != 0) return code;
    *stored = total;
    return 0;
}

int64_t xdfile::RecordEnd(int64_t position) {
    const int64_t fileLength = Length();
    if (position < 0 || fileLength < 0) return -1;
    // The record ends where the next entry begins, a record or a block of directory
    // entries (one is reserved right behind a record when the directory is full),
    // else at the end of data. A damaged directory that puts the next entry in
    // front of this one, or an end of data in front of it, leaves only the end of
    // the container as the limit.
    int64_t end = fileLength;
    if (head.dataEnd > position && head.dataEnd < end) end = head.dataEnd;
    for (int64_t i = int64_t{current} + 1; i <= lastIndex; ++i) {
        const XdfEntry& e = directory[static_cast<size_t>(i)];
        if (e.type == kXdfEmpty) continue;
        if (e.offset > position && e.offset < end) end = e.offset;
        break;
    }
    return end;
}

namespace {

// Inflates one zlib stream into the block of `size` bytes. `input.Next(p, n)`
// gives the next piece of the stream and returns 0, or the code of the failure
// when the record has nothing more (a stream cut short); `input.Left()` tells
// whether the record holds more than the stream took. On every failure the whole
// block is zeroed: a damaged stream delivers no values that look read.
template <typename Input> int32_t InflateBlock(Bytef* out, uint64_t size, Input& input) {
    const auto fail = [&](int32_t code) {
        std::memset(out, 0, size);
        return code;
    };
    InflateStream z;
    if (inflateInit(&z.stream) != Z_OK) return fail(kFileInflateFailed);
    z.open = true;
    // Output beyond the block lands here; any at all means the stream is damaged.
    Bytef spill[64];
    uint64_t delivered = 0;
    for (;;) {
        if (z.stream.avail_in == 0) {
            const Bytef* next = nullptr;
            uint32_t n = 0;
            if (const int32_t code = input.Next(next, n)) return fail(code);
            z.stream.next_in = const_cast<Bytef*>(next);
            z.stream.avail_in = n;
        }
        const bool full = delivered >= size;
        const auto room =
            full ? uInt{sizeof spill}
                 : static_cast<uInt>(std::min<uint64_t>(size - delivered, 0x40000000u));
        z.stream.next_out = full ? spill : out + delivered;
        z.stream.avail_out = room;
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        const uInt produced = room - z.stream.avail_out;
        if (full && produced > 0) return fail(kFileInflateFailed); // more data than the block holds
        if (!full) delivered += produced;
        if (result == Z_STREAM_END) break;
        if (result == Z_BUF_ERROR && z.stream.avail_in == 0) continue; // needs more input
        if (result != Z_OK) return fail(kFileInflateFailed);
    }
    // zlib has checked the stream's checksum. It must have filled the block and
    // end exactly where the record ends.
    if (delivered < size || z.stream.avail_in != 0 || input.Left()) return fail(kFileInflateFailed);
    return 0;
}

// A stream read whole beforehand: all of the record's bytes at once.
struct WholeStream {
    const Bytef* bytes;
    uint32_t length;
    // What a stream that wants more than the record holds has run into.
    int32_t cutShort;
    bool given = false;
    int32_t Next(const Bytef*& p, uint32_t& n) {
        if (given) return cutShort;
        given = true;
        p = bytes;
        n = length;
        return 0;
    }
    bool Left() const { return !given; }
};

// The longest stream zlib makes of a block of `size` bytes at any level (its
// compressBound, with room for the header and the checksum).
uint64_t LongestStream(uint64_t size) {
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 13 + 64;
}

} // namespace

int32_t xdfile::ReadInflated(void* block, uint64_t size) {
    auto* out = static_cast<Bytef*>(block);
    const int64_t position = SeekRel(0);
    const int64_t fileLength = Length();
    const int64_t end = RecordEnd(position);
    if (end < 0) {
        std::memset(out, 0, size);
        return kFileUnexpectedEnd;
    }
    // The record's bytes chunk by chunk, so that the buffer stays small.
    struct FileChunks {
        xdfile& file;
        int64_t at;
        int64_t end;
        int64_t fileLength;
        std::vector<Bytef> chunk = std::vector<Bytef>(kXdfZlibChunk);
        int32_t Next(const Bytef*& p, uint32_t& n) {
            // The input ran out before the stream ended: a truncated stream.
            if (at >= end) return at >= fileLength ? kFileUnexpectedEnd : kFileInflateFailed;
            n = static_cast<uint32_t>(std::min<int64_t>(kXdfZlibChunk, end - at));
            if (const int32_t code = file.ReadRawCode(chunk.data(), n)) return code;
            at += n;
            p = chunk.data();
            return 0;
        }
        bool Left() const { return at != end; }
    } input{*this, position, end, fileLength};
    return InflateBlock(out, size, input);
}

// The blocks handed to the workers, in file order, and the workers themselves.
struct xdfile::InflatePool {
    struct Job {
        Bytef* block;
        uint64_t size;
        // A reference to the block, so that it outlives a dropped array.
        char* hold = nullptr;
        // The stream as read (not zeroed first: every byte is read into it).
        std::unique_ptr<Bytef[]> stream;
        uint32_t length = 0;
        int32_t cutShort = 0;
        int32_t code = 0;
    };
    // Compressed bytes waiting beyond this make the reader inflate itself.
    static constexpr uint64_t kWaitingLimit = uint64_t{64} << 20;

    std::mutex lock;
    std::condition_variable work; // a job came, or the end
    std::condition_variable done; // a job finished
    std::deque<Job> jobs;         // stable addresses while jobs are added
    size_t next = 0;              // the first job nobody took
    size_t finished = 0;
    uint64_t waiting = 0; // compressed bytes not yet taken
    bool ending = false;
    std::vector<std::thread> workers;

    static void Run(Job& job) {
        WholeStream input{job.stream.get(), job.length, job.cutShort};
        job.code = InflateBlock(job.block, job.size, input);
        job.stream.reset();
    }
    // Takes the next job and runs it (the lock held on entry and on return);
    // false when none is left.
    bool RunOne(std::unique_lock<std::mutex>& held) {
        if (next >= jobs.size()) return false;
        Job& job = jobs[next++];
        waiting -= job.length;
        held.unlock();
        Run(job);
        held.lock();
        ++finished;
        done.notify_all();
        return true;
    }
    void Work() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            work.wait(held, [&] { return ending || next < jobs.size(); });
            if (!RunOne(held) && ending) return;
        }
    }
    void Add(Job job) {
        std::unique_lock<std::mutex> held(lock);
        waiting += job.length;
        jobs.push_back(std::move(job));
        // The reader goes on reading while the other cores inflate; one worker
        // less than cores, as the reader helps at the end.
        const size_t cores = std::max(1u, std::thread::hardware_concurrency());
        if (workers.size() + 1 < cores && workers.size() < jobs.size() - finished) {
            try {
                workers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the reader inflates the jobs at the end.
            }
        }
        work.notify_one();
        // Too much read ahead of the workers: the reader inflates too.
        while (waiting > kWaitingLimit && RunOne(held)) {
        }
    }
    // Waits for every job and ends the workers; the first failure's code in file
    // order. The reader runs waiting jobs itself, unless it has a tick to call
    // every kTickInterval and workers to leave them to.
    int32_t End(const std::function<void()>& tick) {
        {
            std::unique_lock<std::mutex> held(lock);
            auto ticked = [&] {
                if (!tick) return;
                held.unlock();
                tick();
                held.lock();
            };
            if (!tick || workers.empty())
                while (RunOne(held))
                    ticked();
            while (!done.wait_for(held, kTickInterval, [&] { return finished == jobs.size(); }))
                ticked();
            ending = true;
        }
        work.notify_all();
        for (std::thread& t : workers)
            t.join();
        workers.clear();
        int32_t first = 0;
        for (Job& job : jobs) {
            if (!first) first = job.code;
            ArryBuf::Release(job.hold);
        }
        jobs.clear();
        next = finished = 0;
        ending = false;
        return first;
    }
};

void xdfile::InflatePoolEnd::operator()(InflatePool* pool) const {
    pool->End({});
    delete pool;
}

void xdfile::BeginParallelInflate() {
    EndParallelInflate();
    inflatePool.reset(new InflatePool);
}

int32_t xdfile::EndParallelInflate() {
    if (!inflatePool) return 0;
    // Ended twice does no harm: the second end finds no jobs and no workers.
    const int32_t code = inflatePool->End(progressTick);
    inflatePool.reset();
    return code;
}

int32_t xdfile::QueueInflate(char* block, uint64_t size) {
    const int64_t position = SeekRel(0);
    const int64_t end = RecordEnd(position);
    // A record longer than any stream of the block is damaged or holds more than
    // the stream: the reading at once finds out which, and says so.
    if (end < 0 || uint64_t(end - position) > LongestStream(size) ||
        end - position > int64_t{0x40000000})
        return ReadInflated(block, size);
    InflatePool::Job job;
    job.block = reinterpret_cast<Bytef*>(block);
    job.size = size;
    job.cutShort = end >= Length() ? kFileUnexpectedEnd : kFileInflateFailed;
    job.length = uint32_t(end - position);
    job.stream.reset(new (std::nothrow) Bytef[job.length]);
    // Without the room for the whole stream it is read and inflated in chunks.
    if (!job.stream) return ReadInflated(block, size);
    if (const int32_t code = ReadRawCode(job.stream.get(), job.length)) {
        std::memset(block, 0, size);
        return code;
    }
    ArryBuf::AddRef(job.hold, block);
    inflatePool->Add(std::move(job));
    return 0;
}
