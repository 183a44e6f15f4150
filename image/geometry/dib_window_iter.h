// A walk over a window of a 24-bit picture placed at a position in 1/256 pixel:
// the window may reach beyond the picture, and each sample inside it is the
// bilinear mix of the pixel with its right and next-row neighbours by the
// position's fractions (the region comparison of the manual alignment).
#pragma once

#include <cstdint>

class DibWindowIter {
public:
    // The picture: pixel (0, 0) at bits, three bytes (blue, green, red) per
    // pixel, rows `stride` bytes apart.
    void Attach(const uint8_t* bits, int32_t width, int32_t height, int64_t stride);
    // A window of w x h pixels whose first pixel lies at (x, y) in 1/256 pixel
    // of the picture (whole parts rounded towards minus infinity). Before the
    // first Next.
    void SetWindow(int32_t x, int32_t y, int32_t w, int32_t h);

    // To the first and then the next pixel of the window, column by column and
    // row by row; false after the last.
    bool Next();
    // Bit 7: the pixel lies inside the picture and the sample is valid.
    uint8_t State() const { return state_; }
    bool Valid() const { return (state_ & 0x80) != 0; }
    // Blue, green, red of the sample (0 outside the picture).
    const int32_t* Sample() const { return sample_; }
    int32_t Column() const { return column_; }
    int32_t Row() const { return row_; }

private:
    void StartRow();
    void Mix(int32_t bx);

    const uint8_t* bits_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    int64_t stride_ = 0;
    int32_t x0_ = 0, y0_ = 0; // the window's first pixel in the picture
    int32_t fx_ = 0, fy_ = 0; // fractions, 1/256 pixel
    int32_t w_ = 0, h_ = 0;
    int32_t column_ = -1, row_ = 0;
    bool rowInside_ = false;
    const uint8_t* line_ = nullptr;     // the picture row of the window row
    const uint8_t* nextLine_ = nullptr; // the row after it, or the row itself
    int32_t wy_ = 0;
    uint8_t state_ = 0;
    int32_t sample_[3] = {0, 0, 0};
};
