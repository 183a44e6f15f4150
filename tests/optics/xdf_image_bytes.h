// Reading the bytes of an XDF container image in tests: values at offsets and
// the directory entries of the header.
#pragma once

#include "datafiles/xdf_mem_file.h"

#include <cstdint>
#include <cstring>

template <class T> T At(const char* bytes, size_t at) {
    T v{};
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

struct Entry {
    uint16_t type;
    uint16_t id;
    uint32_t offset;
};
// Entry `index` of the header's directory.
inline Entry EntryAt(const char* bytes, int index) {
    return Entry{At<uint16_t>(bytes, 120 + 8 * index), At<uint16_t>(bytes, 122 + 8 * index),
                 At<uint32_t>(bytes, 124 + 8 * index)};
}
inline Entry EntryAt(const XtdMemFile& mem, int index) {
    return EntryAt(mem.Bytes(), index);
}
