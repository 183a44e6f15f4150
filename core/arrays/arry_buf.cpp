// Allocation, reuse and release of the shared data blocks of arrays: small blocks
// from malloc, large ones from page mappings of their own with a small cache of
// freed mappings, so that a new large result does not fault in every page anew.
#include "core/arrays/arry_buf.h"

#include "core/errors/any_error.h"
#include "platform/base/system_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// A large mapping: this record at its start, the block header right before the
// first cache line after it, the elements from offset kLargeOffset.
struct MappingRecord {
    size_t length;
};
constexpr size_t kLargeOffset = 64;
static_assert(sizeof(MappingRecord) + sizeof(ArryBuf::Header) <= kLargeOffset);
constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;

bool IsLarge(uint32_t n) {
    return size_t(n) + kLargeOffset >= ArryBuf::kLargeBlock;
}

size_t MappingLength(uint32_t n) {
    return (size_t(n) + kLargeOffset + kPage - 1) / kPage * kPage;
}

char* ElementsOf(void* base) {
    return static_cast<char*>(base) + kLargeOffset;
}

void* BaseOf(char* data) {
    return data - kLargeOffset;
}

// A fresh mapping of `length` bytes; blocks from kHugePageBlock on start on a
// huge-page boundary and ask for transparent huge pages. Null when memory runs out.
void* MapBlock(size_t length) {
    if (length < ArryBuf::kHugePageBlock) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // Over-map by one huge page and cut the unaligned ends away.
    const size_t span = length + kHugePage;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(p, aligned - start);
    const uintptr_t end = start + span;
    const uintptr_t used = aligned + length;
    if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
    void* block = reinterpret_cast<void*>(aligned);
    // Advice only: a kernel without transparent huge pages refuses it harmlessly.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

// The reuse cache of freed mappings. Every access holds the mutex; only large
// blocks come here, so the lock is taken rarely.
class MappingCache {
public:
    // A cached mapping of at least `length` bytes with little surplus, or null.
    void* Take(size_t length) {
        std::lock_guard<std::mutex> lock(mutex);
        ExpireLocked(Clock::now());
        int32_t best = -1;
        for (int32_t i = 0; i < count; ++i) {
            const size_t have = entries[i].length;
            if (have < length || have - length > length / 4) continue;
            if (best < 0 || have < entries[best].length) best = i;
        }
        if (best < 0) return nullptr;
        void* base = entries[best].base;
        RemoveLocked(best);
        return base;
    }

    // Keeps the mapping for reuse or returns it to the system.
    void Put(void* base, size_t length) {
        const size_t limit = Limit();
        std::unique_lock<std::mutex> lock(mutex);
        const auto now = Clock::now();
        ExpireLocked(now);
        if (length > limit) {
            lock.unlock();
            munmap(base, length);
            return;
        }
        // The oldest entries make room (they sit at the front).
        while (count > 0 && (count >= ArryBuf::kCacheBlocks || bytes + length > limit)) {
            Entry old = entries[0];
            RemoveLocked(0);
            munmap(old.base, old.length);
        }
        entries[count++] = Entry{base, length, now};
        bytes += length;
    }

    void Trim() {
        std::lock_guard<std::mutex> lock(mutex);
        while (count > 0) {
            Entry old = entries[count - 1];
            RemoveLocked(count - 1);
            munmap(old.base, old.length);
        }
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        void* base;
        size_t length;
        Clock::time_point freed;
    };

    // The byte limit: kCacheBytes, at most a sixteenth of the machine's memory.
    static size_t Limit() {
        static const size_t limit = [] {
            const int64_t total = QuerySystemMemory().total;
            if (total <= 0) return ArryBuf::kCacheBytes;
            return std::min(ArryBuf::kCacheBytes, size_t(total) / 16);
        }();
        return limit;
    }

    void RemoveLocked(int32_t i) {
        bytes -= entries[i].length;
        for (int32_t k = i + 1; k < count; ++k)
            entries[k - 1] = entries[k];
        --count;
    }

    void ExpireLocked(Clock::time_point now) {
        const auto maxAge = std::chrono::duration<double>(ArryBuf::kCacheSeconds);
        while (count > 0 && now - entries[0].freed > maxAge) {
            Entry old = entries[0];
            RemoveLocked(0);
            munmap(old.base, old.length);
        }
    }

    std::mutex mutex;
    Entry entries[ArryBuf::kCacheBlocks] = {};
    int32_t count = 0;
    size_t bytes = 0;
};

MappingCache& Cache() {
    static MappingCache* cache = new MappingCache; // never destroyed: blocks may outlive statics
    return *cache;
}

void* AllocLarge(uint32_t n) {
    const size_t length = MappingLength(n);
    void* base = Cache().Take(length);
    if (!base) {
        base = MapBlock(length);
        if (!base) return nullptr;
        static_cast<MappingRecord*>(base)->length = length;
    }
    return base;
}

void FreeLarge(char* data) {
    void* base = BaseOf(data);
    Cache().Put(base, static_cast<MappingRecord*>(base)->length);
}

} // namespace

void ArryBuf::Alloc(char*& holder, uint32_t n) {
    if (n == 0) throw ArryError(ArryError::kBadSize, 0);
    char* elements;
    if (IsLarge(n)) {
        void* base = AllocLarge(n);
        if (!base) throw ArryError(ArryError::kOutOfMemory, 0);
        elements = ElementsOf(base);
    } else {
        // 16 bytes of alignment from malloc plus the 8-byte header keep elements on 8.
        void* raw = std::malloc(size_t(n) + sizeof(Header));
        if (!raw) throw ArryError(ArryError::kOutOfMemory, 0);
        elements = static_cast<char*>(raw) + sizeof(Header);
    }
    Header* header = new (elements - sizeof(Header)) Header;
    header->refCount.store(1, std::memory_order_relaxed);
    header->size = n;
    holder = elements;
}

void ArryBuf::Realloc(char*& holder, uint32_t n) {
    if (holder) {
        const Header* header = HeaderOf(holder);
        const bool keep = header->refCount.load(std::memory_order_acquire) == 1 && n != 0 &&
                          header->size >= n &&
                          (header->size - n < kKeepSurplus || header->size - n < n / 8);
        if (keep) return;
        Release(holder);
    }
    Alloc(holder, n);
}

void ArryBuf::Release(char*& holder) {
    ReleaseData(holder);
    holder = nullptr;
}

void ArryBuf::ReleaseData(char* data) {
    if (!data) return;
    Header* header = HeaderOf(data);
    // Release order on the decrement and an acquire fence before freeing: every
    // write through other references happens before the block is reused.
    if (header->refCount.fetch_sub(1, std::memory_order_release) > 1) return;
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint32_t size = header->size;
    header->~Header();
    if (IsLarge(size)) {
        FreeLarge(data);
    } else {
        std::free(header);
    }
}

void ArryBuf::Share(char*& holder, char* data) {
    if (holder == data) return; // already a reference to this block
    Release(holder);
    if (data) AddRef(holder, data);
}

void ArryBuf::AddRef(char*& holder, char* data) {
    holder = data;
    if (data) HeaderOf(data)->refCount.fetch_add(1, std::memory_order_relaxed);
}

uint32_t ArryBuf::Size(const char* data) {
    return data ? HeaderOf(data)->size : 0;
}

int32_t ArryBuf::RefCount(const char* data) {
    return data ? HeaderOf(data)->refCount.load(std::memory_order_acquire) : 0;
}

void ArryBuf::TrimCache() {
    Cache().Trim();
}

size_t ArryBuf::CachedBytes() {
    return Cache().Bytes();
}
