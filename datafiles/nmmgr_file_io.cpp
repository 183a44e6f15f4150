// The raw transfer of memory blocks to and from data files. It lives with the data
// files because only they can be read and written; the core declares it.
#include "core/containers/nmmgr.h"

#include "datafiles/data_file.h"
#include "datafiles/xdf_container.h"

#include <algorithm>
#include <cstdint>

namespace {

// Transfers go in pieces that a 32-bit byte count can carry.
constexpr size_t kPiece = size_t{1} << 30;

} // namespace

const char* NMMgr::ReadFrom(DataFile* file, size_t n, size_t s) {
    if (n > count) Replace(n, s);
    const size_t total = n * s;
    for (size_t done = 0; done < total;) {
        const size_t piece = std::min(kPiece, total - done);
        if (const char* error = file->ReadRaw(elements + done, static_cast<uint32_t>(piece))) {
            return error;
        }
        done += piece;
    }
    return nullptr;
}

const char* NMMgr::WriteTo(xdfile* file, size_t n, size_t s) {
    const size_t total = n * s;
    for (size_t done = 0; done < total;) {
        const size_t piece = std::min(kPiece, total - done);
        if (const char* error = file->WriteRaw(elements + done, static_cast<uint32_t>(piece))) {
            return error;
        }
        done += piece;
    }
    if (total == 0) return nullptr;
    return file->AddToDataEnd(total);
}
