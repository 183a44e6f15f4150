// Reading little-endian values at byte offsets of stored records.
#pragma once

#include <cstdint>
#include <cstring>

// Copies the bytes with memcpy, so the offset need not be aligned for T; offset plus sizeof(T)
// must stay inside the record.
template <typename T> T ValueAt(const void* record, int32_t offset) {
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
    return v;
}

// An n of zero or less gives true.
inline bool AllZero(const void* record, int32_t offset, int32_t n) {
    const auto* p = static_cast<const unsigned char*>(record) + offset;
    for (int32_t i = 0; i < n; ++i) {
        if (p[i]) return false;
    }
    return true;
}
