// Raw transfer of an array's elements through a low-level file descriptor (the
// data-file layer's array records): the bytes of the view in element order, a
// contiguous row in one call, and a short transfer that clears the descriptor.
#include "core/arrays/arry_scalar_p.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Largest byte count of one system call, so that every count fits the 32-bit
// count slot (a contiguous run of a large block is transferred in pieces).
constexpr int64_t kMaxTransfer = int64_t(1) << 30;

int64_t TransferOnce(int fd, bool write, char* p, int64_t n) {
    for (;;) {
        const ssize_t r = write ? ::write(fd, p, size_t(n)) : ::read(fd, p, size_t(n));
        if (r < 0 && errno == EINTR) continue;
        return int64_t(r);
    }
}

} // namespace

void ArryScalarRawTransfer(const Arry& array, bool write, void* scalar, void* data) {
    int32_t fd;
    std::memcpy(&fd, scalar, sizeof(fd));
    const int64_t elemSize = array.ElemSize();
    // One call: its count goes to the count slot; a count other than requested
    // (-1 for an error) clears the descriptor slot and ends the transfer.
    const auto transfer = [&](char* p, int64_t n) {
        const int64_t done = TransferOnce(fd, write, p, n);
        const int32_t count = int32_t(done);
        if (data) std::memcpy(data, &count, sizeof(count));
        if (done == n) return true;
        const int32_t cleared = 0;
        std::memcpy(scalar, &cleared, sizeof(cleared));
        return false;
    };
    // Row by row along the last real dimension: a row whose elements lie back to
    // back goes in one call, any other row element by element.
    const ArryStrided view(array);
    ArryForEachRow(view, [&](char* p, int64_t step, int32_t n, const int32_t*) {
        if (step == elemSize) {
            int64_t left = int64_t(n) * elemSize;
            while (left > 0) {
                const int64_t piece = left < kMaxTransfer ? left : kMaxTransfer;
                if (!transfer(p, piece)) return false;
                p += piece;
                left -= piece;
            }
            return true;
        }
        for (int32_t i = 0; i < n; ++i, p += step) {
            if (!transfer(p, elemSize)) return false;
        }
        return true;
    });
}
