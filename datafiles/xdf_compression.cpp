// Deflating array data into a container and inflating them back, through zlib in
// chunks of a fixed size so that the buffers stay small.
#include "datafiles/xdf_container.h"

#include "datafiles/compression_settings.h"
#include "datafiles/file_errors.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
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

} // namespace

int32_t xdfile::WriteDeflated(const void* data, uint64_t length, uint64_t* stored) {
    if (length > 0xFFFFFFFFull) return kFileCompressFailed;
    const int64_t start = SeekRel(0);
    if (start < 0) return kFileBadHandle;
    DeflateStream z;
    if (deflateInit(&z.stream, CompressionLevel()) != Z_OK) return kFileCompressFailed;
    z.open = true;
    z.stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.stream.avail_in = static_cast<uInt>(length);

    std::vector<Bytef> chunk(kXdfZlibChunk);
    uint64_t total = 0;
    auto giveBack = [&]() {
        Seek(start);
        return kFileCompressFailed;
    };
    for (;;) {
        const int flush = z.stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.stream.next_out = chunk.data();
        z.stream.avail_out = kXdfZlibChunk;
        const int result = deflate(&z.stream, flush);
        if (result != Z_OK && result != Z_STREAM_END) return giveBack();
        const uint32_t produced = kXdfZlibChunk - z.stream.avail_out;
        if (produced > 0) {
            if (const int32_t code = WriteChecked(chunk.data(), produced)) return code;
            total += produced;
        }
        if (result == Z_STREAM_END) break;
        // A finish that needs more than one chunk of output simply goes on: the
        // stream stays valid and is read back chunk by chunk.
        if (flush == Z_FINISH && produced == 0) return giveBack();
    }
    *stored = total;
    return 0;
}

int32_t xdfile::ReadInflated(void* block, uint64_t size) {
    const int64_t position = SeekRel(0);
    const int64_t fileLength = Length();
    if (position < 0 || fileLength < 0) return kFileUnexpectedEnd;
    // The stream reaches to the next record; without one, to the end of the
    // container. A damaged directory that puts the next record in front of this one
    // leaves only the end of the container as the limit.
    int64_t end = fileLength;
    for (int64_t i = int64_t{current} + 1; i <= lastIndex; ++i) {
        const XdfEntry& e = directory[static_cast<size_t>(i)];
        if (e.type == kXdfEmpty || e.type == kXdfExtension) continue;
        if (e.offset > position && e.offset < fileLength) end = e.offset;
        break;
    }

    auto* out = static_cast<Bytef*>(block);
    InflateStream z;
    if (inflateInit(&z.stream) != Z_OK) return kFileInflateFailed;
    z.open = true;
    std::vector<Bytef> chunk(kXdfZlibChunk);
    uint64_t delivered = 0;
    int64_t at = position;
    bool ended = false;
    while (delivered < size && !ended) {
        if (at >= end) {
            // The input ran out before the block was full: a truncated stream.
            std::memset(out + delivered, 0, size - delivered);
            return at >= fileLength ? kFileUnexpectedEnd : kFileInflateFailed;
        }
        const auto n = static_cast<uint32_t>(std::min<int64_t>(kXdfZlibChunk, end - at));
        if (const int32_t code = ReadRawCode(chunk.data(), n)) {
            std::memset(out + delivered, 0, size - delivered);
            return code;
        }
        at += n;
        z.stream.next_in = chunk.data();
        z.stream.avail_in = n;
        while (z.stream.avail_in > 0 && delivered < size) {
            const uint64_t room = std::min<uint64_t>(size - delivered, 0x40000000u);
            z.stream.next_out = out + delivered;
            z.stream.avail_out = static_cast<uInt>(room);
            const int result = inflate(&z.stream, Z_NO_FLUSH);
            delivered += room - z.stream.avail_out;
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (result == Z_BUF_ERROR) break; // needs more input
            if (result != Z_OK) {
                std::memset(out + delivered, 0, size - delivered);
                return kFileInflateFailed;
            }
        }
    }
    // A stream that ended before the block was full leaves zeros, never stale bytes.
    if (delivered < size) std::memset(out + delivered, 0, size - delivered);
    return 0;
}
