// Reading a bitmap shifted by a fraction of a pixel.
#include "image/calib/pixels/shifted_dib_cursor.h"

#include <algorithm>

// Resets the range to the whole bitmap and drops any window, but keeps a shift that was set
// earlier.
void ShiftedDibCursor::Attach(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t bytesPerPixel, int64_t rowStride) {
    const bool any = pixels && width > 0 && height > 0;
    bits = any ? reinterpret_cast<const char*>(pixels) : nullptr;
    size[0] = any ? width : 0;
    size[1] = any ? height : 0;
    bytes = bytesPerPixel;
    stride = rowStride;
    cursor.InitRaw(const_cast<char*>(bits), size[0], size[1], bytes, stride);
    windowSize[0] = windowSize[1] = 0;
    for (int32_t a = 0; a < 2; ++a) {
        start[a] = 0;
        step[a] = 1;
        end[a] = size[a];
    }
    validity = 0x80;
    const uint8_t fx = xFraction, fy = yFraction, flags = shiftFlags;
    // With the flags at 0, Value() takes in no neighbour, so `result` starts as the unmixed first
    // pixel. The restored shift takes effect from the next read.
    shiftFlags = 0;
    Value();
    xFraction = fx;
    yFraction = fy;
    shiftFlags = flags;
}

void ShiftedDibCursor::SetShift(uint8_t x, uint8_t y) {
    xFraction = x;
    yFraction = y;
    shiftFlags = uint8_t((x ? 1 : 0) | (y ? 2 : 0));
}

Dib24 ShiftedDibCursor::Value() {
    if (!(validity & 0x80) || cursor.end || !cursor.ptr) {
        result = Dib24{};
        return result;
    }
    const int32_t x = Position(0);
    const int32_t y = Position(1);
    // The last column or row of the bitmap or range has no neighbour to blend with, so the pixel
    // stays unmixed along that axis.
    const bool mixX = (shiftFlags & 1) && x + 1 < size[0] && x + 1 < end[0];
    const bool mixY = (shiftFlags & 2) && y + 1 < size[1] && y + 1 < end[1];
    result = Mix(reinterpret_cast<const uint8_t*>(cursor.ptr), mixX, mixY);
    return result;
}

// The neighbour pointers are read only under their mix flags, so the caller must clear a flag
// where the bitmap has no such neighbour.
Dib24 ShiftedDibCursor::Mix(const uint8_t* p00, bool mixX, bool mixY) const {
    const uint8_t* p10 = p00 + bytes;
    const uint8_t* p01 = p00 + stride;
    const uint8_t* p11 = p01 + bytes;
    const uint32_t fx = xFraction, fy = yFraction;
    uint8_t out[3];
    for (int32_t i = 0; i < 3; ++i) {
        uint32_t v = p00[i];
        if (mixX && mixY) {
            // The four weights add up to 65536, but the two halves are cut separately: four
            // samples of 255 with both fractions 128 give 127 + 127 = 254.
            v = (((p00[i] * (256 - fy) + fy * p01[i]) * (256 - fx)) >> 16) +
                (((p10[i] * (256 - fy) + fy * p11[i]) * fx) >> 16);
        } else if (mixX) {
            v = (fx * p10[i] + (256 - fx) * p00[i]) >> 8;
        } else if (mixY) {
            v = (fy * p01[i] + (256 - fy) * p00[i]) >> 8;
        }
        out[i] = static_cast<uint8_t>(v);
    }
    return Dib24{out[0], out[1], out[2]};
}

void ShiftedDibCursor::SetWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Arithmetic shifts: the whole part towards minus infinity keeps the
    // fraction positive.
    window[0] = x >> 8;
    window[1] = y >> 8;
    // x = -64 gives the whole part -1 and the fraction 192, that is -1 + 192/256 = -0.25 pixel.
    SetShift(uint8_t(x & 0xFF), uint8_t(y & 0xFF));
    windowSize[0] = std::max(w, 0);
    windowSize[1] = std::max(h, 0);
    // One before the first column, because NextInWindow steps before it reads.
    column = -1;
    row = 0;
    validity = 0;
    result = Dib24{};
}

// True means that a position was reached, not that it holds a pixel; Valid() tells the two apart.
// After the last position, further calls keep returning false.
bool ShiftedDibCursor::NextInWindow() {
    if (windowSize[0] <= 0 || windowSize[1] <= 0) return false;
    if (++column >= windowSize[0]) {
        if (row + 1 >= windowSize[1]) {
            column = windowSize[0] - 1; // stays on the last position
            return false;
        }
        column = 0;
        ++row;
    }
    const int32_t px = window[0] + column, py = window[1] + row;
    if (px < 0 || py < 0 || px >= size[0] || py >= size[1]) {
        validity = 0;
        result = Dib24{};
        return true;
    }
    validity = 0x80;
    const auto* p =
        reinterpret_cast<const uint8_t*>(bits) + int64_t{py} * stride + int64_t{px} * bytes;
    result = Mix(p, (shiftFlags & 1) && px + 1 < size[0], (shiftFlags & 2) && py + 1 < size[1]);
    return true;
}

// Moves the cursor without refreshing `result`, so Value() has to follow. The window walk shares
// `validity`: after a position outside the bitmap this returns false.
bool ShiftedDibCursor::Next() {
    if (!(validity & 0x80)) return false;
    return cursor.Next();
}
