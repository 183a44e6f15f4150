// Lossless JPEG streams as the recording reader decodes its compressed frames:
// the headers, then the scan into a buffer of the size the headers give, as
// long as that stays within what such a frame may hold.
#include "image/io/lj92_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Lj92Decoder decoder(data, size);
    if (decoder.ParseHeaders() != 0) return 0;
    const int64_t samples = int64_t{decoder.width} * decoder.height * decoder.components;
    if (samples <= 0 || samples > (int64_t{1} << 24)) return 0;
    std::vector<uint16_t> out(size_t(samples), 0);
    decoder.Decode(out.data(), out.size());
    return 0;
}
