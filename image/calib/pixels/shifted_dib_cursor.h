// ShiftedDibCursor: reads a 24- or 32-bit bitmap shifted by a fraction of a
// pixel (the overlay of manual alignment), mixing each pixel with its right and
// upper neighbours by 8-bit fractions in integer arithmetic.
#pragma once

#include "core/arrays/arry_cursor.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>

struct ShiftedDibCursor {
    Arr2DIter cursor;
    Dib24 result{};
    uint8_t validity = 0;  // bit 7: there is a pixel
    uint8_t xFraction = 0; // 1/256 pixel
    uint8_t yFraction = 0;
    uint8_t shiftFlags = 0; // bit 0 x fraction not 0, bit 1 y fraction not 0

    // Binds the cursor to raw pixels of 3 or 4 bytes (blue, green, red first), rows
    // `stride` bytes apart; the result is the first pixel. No pixels (null or an
    // empty size): every read is black.
    void Attach(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                int64_t stride);
    void SetShift(uint8_t x, uint8_t y);
    // The mixed value of the current pixel; black without a pixel.
    Dib24 Value();
    // The next pixel of the range; false at its end.
    bool Next();

    // A window of w × h positions whose first lies at (x, y) in 1/256 pixel: the
    // whole parts (towards minus infinity) give the first pixel, the low 8 bits
    // the shift. Unlike a range, the window is not moved onto the bitmap: every
    // position is walked, and one outside the bitmap has no pixel (validity 0,
    // black), so that the position of each sample in the window stays known.
    // Inside, a pixel mixes with every neighbour the bitmap has, whether or not
    // it lies in the window. The first NextInWindow reads the first position.
    void SetWindow(int32_t x, int32_t y, int32_t w, int32_t h);
    // To the first, then the next position of the window, row by row, reading
    // its value into `result`; false after the last.
    bool NextInWindow();
    bool Valid() const { return (validity & 0x80) != 0; }

private:
    // The value at pixel (x, y) of the bitmap, mixed along the axes that allow it.
    Dib24 Mix(const uint8_t* p00, bool mixX, bool mixY) const;
    int32_t Position(int32_t axis) const {
        return start[axis] + cursor.axis[axis].index * step[axis];
    }
    const char* bits = nullptr;
    int32_t size[2] = {0, 0};
    int64_t stride = 0;
    int32_t bytes = 3;
    int32_t start[2] = {0, 0};
    int32_t step[2] = {1, 1};
    int32_t end[2] = {0, 0}; // one past the range's last index
    // The window walk: its first pixel, size and current place.
    int32_t window[2] = {0, 0};
    int32_t windowSize[2] = {0, 0};
    int32_t column = 0, row = 0;
};
