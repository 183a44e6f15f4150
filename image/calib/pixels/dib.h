// Dib: a device-independent bitmap held in one block of bytes in the packed form
// that bitmap files and the clipboard use: the 40-byte information header, the
// colour table of palette bitmaps, then the rows, bottom row first, each padded
// to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#pragma pack(push, 1)
// The bitmap information header in its stored layout (little-endian).
struct BitmapInfoHeader {
    uint32_t size; // 40
    int32_t width;
    int32_t height; // positive: bottom row first
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression; // 0: uncompressed
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
// One colour table entry.
struct RgbQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, width) == 4);
static_assert(offsetof(BitmapInfoHeader, height) == 8);
static_assert(offsetof(BitmapInfoHeader, bitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, compression) == 16);
static_assert(offsetof(BitmapInfoHeader, clrUsed) == 32);
static_assert(sizeof(RgbQuad) == 4);

constexpr uint32_t kBitmapUncompressed = 0;
// The largest pixel count accepted from stored bitmaps (and made here): the size
// of any real picture, far below what would overflow the row arithmetic.
constexpr int64_t kMaxDibPixels = int64_t{1} << 31;

class Dib {
public:
    // A zeroed bitmap of the given size and depth (1, 4, 8, 16, 24 or 32); palette
    // bitmaps get a zeroed table of 2^bits entries. Null for a size that is not
    // positive, a pixel count above kMaxDibPixels or another depth; the
    // allocation's std::bad_alloc reaches the caller.
    static std::unique_ptr<Dib> Create(int32_t width, int32_t height, int32_t bitCount);

    const BitmapInfoHeader& Header() const {
        return *reinterpret_cast<const BitmapInfoHeader*>(block.data());
    }
    int32_t Width() const { return Header().width; }
    int32_t Height() const { return Header().height; }
    int32_t BitCount() const { return Header().bitCount; }
    // Bytes of one row.
    int64_t Stride() const { return StrideOf(Width(), BitCount()); }
    static int64_t StrideOf(int32_t width, int32_t bitCount) {
        return ((int64_t{width} * bitCount + 31) & ~int64_t{31}) / 8;
    }
    int32_t PaletteSize() const { return paletteSize; }
    RgbQuad* Palette() {
        return reinterpret_cast<RgbQuad*>(block.data() + sizeof(BitmapInfoHeader));
    }
    const RgbQuad* Palette() const {
        return reinterpret_cast<const RgbQuad*>(block.data() + sizeof(BitmapInfoHeader));
    }
    char* Bits() { return block.data() + bitsOffset; }
    const char* Bits() const { return block.data() + bitsOffset; }
    char* Row(int32_t y) { return Bits() + y * Stride(); }
    const char* Row(int32_t y) const { return Bits() + y * Stride(); }
    // The whole packed block.
    const std::vector<char>& Packed() const { return block; }

    // The colour of pixel x of a row as R + 256 G + 65536 B: palette bitmaps
    // through their table (an index past the table is black), 16 bits as 5-5-5
    // with the five-bit components as stored, 24 and 32 bits from the bytes
    // B, G, R.
    uint32_t PixelColor(const char* row, int32_t x) const;
    uint32_t PixelColor(int32_t x, int32_t y) const { return PixelColor(Row(y), x); }

private:
    Dib() = default;
    std::vector<char> block;
    int32_t paletteSize = 0;
    int64_t bitsOffset = 0;
};
