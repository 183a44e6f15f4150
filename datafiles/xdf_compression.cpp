// Deflating array data into a container and inflating them back, through zlib in
// chunks of a fixed size so that the buffers stay small.
#include "datafiles/xdf_container.h"

#include "datafiles/compression_settings.h"
#include "datafiles/file_errors.h"

#include <zlib.h>

#include "core/arrays/arry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

int32_t xdfile::WriteDeflated(const void* data, uint64_t length, uint64_t* stored) {
    if (length > 0xFFFFFFFFull) return kFileCompressFailed;
    const int64_t start = SeekRel(0);
    if (start < 0) return kFileBadHandle;
    if (auto made = precompressed.find(data); made != precompressed.end()) {
        const Precompressed block = std::move(made->second);
        precompressed.erase(made);
        if (block.length == length && block.level == CompressionLevel()) {
            if (const int32_t code =
                    WriteChecked(block.stream.data(), uint32_t(block.stream.size())))
                return code;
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

int32_t xdfile::ReadInflated(void* block, uint64_t size) {
    auto* out = static_cast<Bytef*>(block);
    // On every failure the whole block is zeroed: a damaged stream delivers no
    // values that look read.
    const auto fail = [&](int32_t code) {
        std::memset(out, 0, size);
        return code;
    };
    const int64_t position = SeekRel(0);
    const int64_t fileLength = Length();
    if (position < 0 || fileLength < 0) return fail(kFileUnexpectedEnd);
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

    InflateStream z;
    if (inflateInit(&z.stream) != Z_OK) return fail(kFileInflateFailed);
    z.open = true;
    std::vector<Bytef> chunk(kXdfZlibChunk);
    // Output beyond the block lands here; any at all means the stream is damaged.
    Bytef spill[64];
    uint64_t delivered = 0;
    int64_t at = position;
    for (;;) {
        if (z.stream.avail_in == 0) {
            // The input ran out before the stream ended: a truncated stream.
            if (at >= end) return fail(at >= fileLength ? kFileUnexpectedEnd : kFileInflateFailed);
            const auto n = static_cast<uint32_t>(std::min<int64_t>(kXdfZlibChunk, end - at));
            if (const int32_t code = ReadRawCode(chunk.data(), n)) return fail(code);
            at += n;
            z.stream.next_in = chunk.data();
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
    if (delivered < size || z.stream.avail_in != 0 || at != end) return fail(kFileInflateFailed);
    return 0;
}
