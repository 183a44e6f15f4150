// Creation, parsing and pixel colours of packed device-independent bitmaps.
#include "image/calib/pixels/dib.h"

#include <cstring>

namespace {

// Builds packed bitmaps and reads stored pixels back as colour numbers. Create fixes the table
// size and the offset of the rows from the depth; PixelColor then follows the header's bit count,
// either unpacking a table index or joining direct components. Depths up to 8 share the lookup at
// its end, while deeper ones return early.
bool KnownDepth(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

uint32_t ColorNumber(uint32_t r, uint32_t g, uint32_t b) {
    return r + (g << 8) + (b << 16);
}

} // namespace

std::unique_ptr<Dib> Dib::Create(int32_t width, int32_t height, int32_t bitCount) {
    if (width <= 0 || height <= 0 || !KnownDepth(bitCount)) return nullptr;
    // Widened before multiplying: 65536 × 65536 would overflow 32 bits and slip past the limit.
    if (int64_t{width} * height > kMaxDibPixels) return nullptr;
    std::unique_ptr<Dib> dib(new Dib);
    dib->paletteSize = bitCount <= 8 ? 1 << bitCount : 0;
    // At 8 bits the rows start at 40 + 4 × 256 = 1064; at 24 bits there is no table and they start
    // at 40.
    dib->bitsOffset = int64_t{sizeof(BitmapInfoHeader)} + 4 * int64_t{dib->paletteSize};
    const int64_t imageBytes = StrideOf(width, bitCount) * height;
    dib->block.assign(static_cast<size_t>(dib->bitsOffset + imageBytes), 0);
    BitmapInfoHeader header{};
    header.size = sizeof(BitmapInfoHeader);
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = static_cast<uint16_t>(bitCount);
    header.compression = kBitmapUncompressed;
    header.sizeImage = static_cast<uint32_t>(imageBytes);
    header.clrUsed = static_cast<uint32_t>(dib->paletteSize);
    std::memcpy(dib->block.data(), &header, sizeof header);
    return dib;
}

uint32_t Dib::PixelColor(const char* row, int32_t x) const {
    const auto* p = reinterpret_cast<const uint8_t*>(row);
    int32_t index;
    switch (BitCount()) {
    case 1:
        // The leftmost pixel is the byte's highest bit: x = 10 takes byte 1, shifted right by 5.
        index = (p[x / 8] >> (7 - x % 8)) & 1;
        break;
    case 4:
        index = x % 2 == 0 ? p[x / 2] >> 4 : p[x / 2] & 0x0F;
        break;
    case 8:
        index = p[x];
        break;
    case 16: {
        const uint32_t w = p[2 * x] | (uint32_t{p[2 * x + 1]} << 8);
        return ColorNumber((w >> 10) & 0x1F, (w >> 5) & 0x1F, w & 0x1F);
    }
    case 24:
        return ColorNumber(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
    default:
        return ColorNumber(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
    }
    if (index >= paletteSize) return 0;
    const RgbQuad& q = Palette()[index];
    return ColorNumber(q.red, q.green, q.blue);
}
