// The reference-counted data block that arrays share: an 8-byte header (reference
// count, byte size) followed by the elements, addressed by a pointer to the first
// element. Large blocks come from their own page mappings, asked for transparent
// huge pages, and a few freed ones are kept for reuse.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class ArryBuf {
public:
    // Header in front of the elements. The reference count is atomic, so that
    // arrays made and released on different threads keep their blocks right.
    struct Header {
        std::atomic<int32_t> refCount;
        uint32_t size;
    };
    static_assert(sizeof(Header) == 8, "8-byte block header");
    static_assert(std::atomic<int32_t>::is_always_lock_free, "the count is a plain word in memory");

    // A surplus below this many bytes (or below an eighth of the new size) lets an
    // unshared block be kept when it shrinks.
    static constexpr uint32_t kKeepSurplus = 100;

    // Blocks of at least this many bytes are mapped on their own (elements on a
    // 64-byte boundary) and kept in the reuse cache when freed; from
    // kHugePageBlock bytes on the mapping starts on a huge-page boundary and asks
    // for transparent huge pages, so that touching it costs one fault per 2 MiB
    // instead of one per 4 KiB.
    static constexpr size_t kLargeBlock = size_t{1} << 20;
    static constexpr size_t kHugePageBlock = size_t{4} << 20;

    // Allocates a block of n bytes with reference count 1 into `holder` (which must
    // be empty). ArryError 4 (value 0) when n is 0, 3 when memory runs out.
    static void Alloc(char*& holder, uint32_t n);
    // Makes a block of n bytes available in `holder`: an unshared block that is at
    // least n bytes with a surplus below 100 bytes or below n / 8 stays with its
    // bytes; otherwise the old reference is dropped and a new block allocated.
    static void Realloc(char*& holder, uint32_t n);
    // Drops the holder's reference (freeing the block at the last one), clears it.
    static void Release(char*& holder);
    // Drops one reference of a block without a holder; null is ignored.
    static void ReleaseData(char* data);
    // Releases the holder's block, then takes a reference to `data` (null: empty).
    static void Share(char*& holder, char* data);
    // Points the holder at `data` and raises its count, releasing nothing.
    static void AddRef(char*& holder, char* data);
    // Byte size of the block's element area; 0 for null.
    static uint32_t Size(const char* data);
    // Reference count of the block; 0 for null.
    static int32_t RefCount(const char* data);

    // The reuse cache of freed large blocks. It holds at most kCacheBlocks blocks
    // and kCacheBytes bytes (less on machines with little memory); a block unused
    // for kCacheSeconds goes back to the system at the next large allocation or
    // release, and TrimCache returns every cached block at once (for an idle
    // handler or before a memory-hungry job).
    static constexpr int32_t kCacheBlocks = 4;
    static constexpr size_t kCacheBytes = size_t{512} << 20;
    static constexpr double kCacheSeconds = 2.0;
    static void TrimCache();
    // Bytes held by the cache now (for tests and diagnostics).
    static size_t CachedBytes();

private:
    static Header* HeaderOf(const char* data) {
        return reinterpret_cast<Header*>(const_cast<char*>(data) - sizeof(Header));
    }
};
