// Allocation, reuse and release of the shared data blocks of arrays.
#include "core/arrays/arry_buf.h"

#include "core/errors/any_error.h"

#include <cstdlib>

void ArryBuf::Alloc(char*& holder, uint32_t n) {
    if (n == 0) throw ArryError(ArryError::kBadSize, 0);
    // 16 bytes of alignment from malloc plus the 8-byte header keep elements on 8.
    void* raw = std::malloc(size_t(n) + sizeof(Header));
    if (!raw) throw ArryError(ArryError::kOutOfMemory, 0);
    Header* header = static_cast<Header*>(raw);
    header->refCount = 1;
    header->size = n;
    holder = static_cast<char*>(raw) + sizeof(Header);
}

void ArryBuf::Realloc(char*& holder, uint32_t n) {
    if (holder) {
        const Header* header = HeaderOf(holder);
        const bool keep = header->refCount == 1 && n != 0 && header->size >= n &&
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
    if (--header->refCount <= 0) std::free(header);
}

void ArryBuf::Share(char*& holder, char* data) {
    if (holder == data) return; // already a reference to this block
    Release(holder);
    if (data) AddRef(holder, data);
}

void ArryBuf::AddRef(char*& holder, char* data) {
    holder = data;
    if (data) ++HeaderOf(data)->refCount;
}

uint32_t ArryBuf::Size(const char* data) {
    return data ? HeaderOf(data)->size : 0;
}

int32_t ArryBuf::RefCount(const char* data) {
    return data ? HeaderOf(data)->refCount : 0;
}
