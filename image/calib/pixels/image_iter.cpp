// Row reads of the image iterators: typed loops, one call per row.
#include "image/calib/pixels/image_iter.h"

// Copies one row into R, G, B triples, at 8 or 16 bits, for display bitmaps and pixel arrays
// alike. Each loop walks a local pointer by the axis step, so the caller's buffer must have room
// for the full row.
void Dib24ImageIter::ReadRow8(uint8_t* rgb) const {
    const char* p = RowStart();
    for (int32_t i = 0; i < axis[0].count; ++i, p += axis[0].step, rgb += 3) {
        rgb[0] = static_cast<uint8_t>(p[2]);
        rgb[1] = static_cast<uint8_t>(p[1]);
        rgb[2] = static_cast<uint8_t>(p[0]);
    }
}

void Dib24ImageIter::ReadRow16(uint16_t* rgb) const {
    const char* p = RowStart();
    for (int32_t i = 0; i < axis[0].count; ++i, p += axis[0].step, rgb += 3) {
        // The byte becomes the high byte with a zero low byte, so 255 gives 65280, not 65535.
        rgb[0] = static_cast<uint16_t>(Get8(p, 0) << 8);
        rgb[1] = static_cast<uint16_t>(Get8(p, 1) << 8);
        rgb[2] = static_cast<uint16_t>(Get8(p, 2) << 8);
    }
}

void dRGB16ImageIter::ReadRow8(uint8_t* rgb) const {
    const char* p = RowStart();
    for (int32_t i = 0; i < axis[0].count; ++i, p += axis[0].step, rgb += 3) {
        // Keeps the high byte without rounding: 0x12FF gives 0x12.
        rgb[0] = static_cast<uint8_t>(Get16(p, 0) >> 8);
        rgb[1] = static_cast<uint8_t>(Get16(p, 1) >> 8);
        rgb[2] = static_cast<uint8_t>(Get16(p, 2) >> 8);
    }
}

void dRGB16ImageIter::ReadRow16(uint16_t* rgb) const {
    const char* p = RowStart();
    for (int32_t i = 0; i < axis[0].count; ++i, p += axis[0].step, rgb += 3) {
        // Words 0 to 2 are taken; the pixel's fourth word is skipped by the step.
        rgb[0] = static_cast<uint16_t>(Get16(p, 0));
        rgb[1] = static_cast<uint16_t>(Get16(p, 1));
        rgb[2] = static_cast<uint16_t>(Get16(p, 2));
    }
}
