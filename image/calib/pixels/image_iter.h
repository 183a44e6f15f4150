// ImageIter, the read cursor over the pixels of a rendered image through which the
// image writers take one colour component at a time, and its two forms: over the
// bits of a 24-bit display DIB and over an array of dRGB16 pixels.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>

class Arry;

// The per-pixel operations are virtual for writers that take any rendered image;
// a writer in a loop over many pixels takes whole rows (ReadRow8, ReadRow16: one
// virtual call per row) or holds the concrete, final class.
class ImageIter : public Arr2DIter {
public:
    virtual ~ImageIter() = default;

    // Component c (0 red, 1 green, 2 blue) of the pixel at `pixel` as 8 bits, as
    // 16 bits, and placed in the high bits of a 32-bit value; 0 for another c.
    virtual uint32_t Channel8(const char* pixel, int32_t c) const = 0;
    virtual uint32_t Channel16(const char* pixel, int32_t c) const = 0;
    virtual uint32_t Channel32(const char* pixel, int32_t c) const = 0;

    // The current row from axis index 0 to its count as R, G, B triples (3 × count
    // values); the cursor does not move.
    virtual void ReadRow8(uint8_t* rgb) const = 0;
    virtual void ReadRow16(uint16_t* rgb) const = 0;

protected:
    // The first element of the current row.
    const char* RowStart() const { return ptr - axis[0].index * axis[0].step; }
};

// Over the bits of a 24-bit DIB (blue, green, red bytes; rows padded to 4 bytes).
class Dib24ImageIter final : public ImageIter {
public:
    Dib24ImageIter() = default;
    // A raw cursor over the bits: width, height, 3 bytes per pixel, padded stride.
    Dib24ImageIter(char* bits, int32_t width, int32_t height) {
        AttachDib(bits, width, height, 24);
    }

    static uint32_t Get8(const char* pixel, int32_t c) {
        if (c < 0 || c > 2) return 0;
        return static_cast<uint8_t>(pixel[2 - c]);
    }
    uint32_t Channel8(const char* pixel, int32_t c) const override { return Get8(pixel, c); }
    uint32_t Channel16(const char* pixel, int32_t c) const override { return Get8(pixel, c) * 256; }
    uint32_t Channel32(const char* pixel, int32_t c) const override { return Get8(pixel, c) << 24; }
    void ReadRow8(uint8_t* rgb) const override;
    void ReadRow16(uint16_t* rgb) const override;
};

// Over an array of dRGB16 pixels.
class dRGB16ImageIter final : public ImageIter {
public:
    dRGB16ImageIter() = default;
    // The array's first two dimensions; an empty cursor without an array.
    explicit dRGB16ImageIter(const Arry* array) { Init(array); }

    static uint32_t Get16(const char* pixel, int32_t c) {
        if (c < 0 || c > 2) return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(pixel) + 2 * c;
        return p[0] | (uint32_t{p[1]} << 8);
    }
    uint32_t Channel8(const char* pixel, int32_t c) const override { return Get16(pixel, c) >> 8; }
    uint32_t Channel16(const char* pixel, int32_t c) const override { return Get16(pixel, c); }
    uint32_t Channel32(const char* pixel, int32_t c) const override {
        return Get16(pixel, c) << 16;
    }
    void ReadRow8(uint8_t* rgb) const override;
    void ReadRow16(uint16_t* rgb) const override;
};
