// The growable raw element block.
#include "core/containers/nmmgr.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The largest element count whose byte size fits in 64 bits.
size_t MaxCount(size_t s) {
    return s == 0 ? SIZE_MAX : SIZE_MAX / s;
}

} // namespace

NMMgr::~NMMgr() {
    Free();
}

void NMMgr::Free() {
    delete[] elements;
    elements = nullptr;
    count = 0;
}

void* NMMgr::Alloc(size_t n, size_t s) {
    elements = new unsigned char[n * s];
    count = n;
    return elements;
}

void NMMgr::Resize(size_t newCount, size_t s) {
    auto* fresh = new unsigned char[newCount * s];
    // The count still holds the old size here, so only the old elements are copied; the added ones
    // stay uninitialised.
    if (elements) std::memcpy(fresh, elements, count * s);
    delete[] elements;
    elements = fresh;
    count = newCount;
}

void NMMgr::Reserve(size_t index, size_t s) {
    while (index >= count) {
        // With 16 elements, index 16 misses 1 and doubles the block to 32, while index 100 misses
        // 85 and grows it to 101.
        const size_t missing = index - count + 1;
        size_t increment;
        if (missing > count) {
            if (!elements) {
                Alloc(missing, s);
                continue;
            }
            increment = missing;
        } else {
            increment = elements ? count : 16;
        }
        // Subtracting from the limit avoids overflow in count + increment. A halved increment may
        // fall short of index, in which case the outer loop tries again.
        while (increment > 0 && increment > MaxCount(s) - count)
            increment /= 2;
        if (increment == 0) return; // cannot be represented; the allocator would fail anyway
        Resize(count + increment, s);
    }
}
