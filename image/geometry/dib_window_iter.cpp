/*
 * Samples a shifted window by splitting its position into whole pixels and fractions, which stay
 * the same for the whole window. Attach comes first, then SetWindow, which already prepares row 0
 * from the picture; each Next then moves one column and mixes up to four pixels.
 */
#include "image/geometry/dib_window_iter.h"

void DibWindowIter::Attach(const uint8_t* bits, int32_t width, int32_t height, int64_t stride) {
    bits_ = bits;
    width_ = bits ? width : 0;
    height_ = bits ? height : 0;
    stride_ = stride;
}

void DibWindowIter::SetWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
    // x = -300 gives pixel -2 and fraction 212, since -2 · 256 + 212 = -300.
    x0_ = x >> 8; // arithmetic: towards minus infinity, the fraction stays positive
    y0_ = y >> 8;
    fx_ = x & 0xFF;
    fy_ = y & 0xFF;
    w_ = w;
    h_ = h;
    column_ = -1;
    row_ = 0;
    state_ = 0;
    StartRow();
}

void DibWindowIter::StartRow() {
    const int32_t by = y0_ + row_;
    rowInside_ = by >= 0 && by < height_;
    // The line pointers keep old values here, so Next must test rowInside_ before mixing.
    if (!rowInside_) return;
    line_ = bits_ + by * stride_;
    // Without a fraction or a next row the interpolation between rows is left out.
    const bool mixRows = fy_ != 0 && by + 1 < height_;
    nextLine_ = mixRows ? line_ + stride_ : line_;
    wy_ = mixRows ? fy_ : 0;
}

bool DibWindowIter::Next() {
    if (w_ <= 0 || h_ <= 0) return false;
    if (++column_ >= w_) {
        if (row_ + 1 >= h_) {
            // Further calls therefore keep returning false.
            --column_; // the step is undone
            return false;
        }
        column_ = 0;
        ++row_;
        StartRow();
    }
    const int32_t bx = x0_ + column_;
    if (rowInside_ && bx >= 0 && bx < width_) {
        Mix(bx);
        state_ = 0x80;
    } else {
        sample_[0] = sample_[1] = sample_[2] = 0;
        state_ = 0;
    }
    return true;
}

void DibWindowIter::Mix(int32_t bx) {
    const bool mixColumns = fx_ != 0 && bx + 1 < width_;
    const int32_t wx = mixColumns ? fx_ : 0, wy = wy_;
    const uint8_t* p00 = line_ + bx * 3;
    const uint8_t* p01 = nextLine_ + bx * 3;
    const uint8_t* p10 = mixColumns ? p00 + 3 : p00;
    const uint8_t* p11 = mixColumns ? p01 + 3 : p01;
    // Each half is rounded down separately, so an even 255 with wx = 1 and wy = 0 gives 254 + 0.
    for (int c = 0; c < 3; ++c)
        sample_[c] = ((p00[c] * (256 - wy) + p01[c] * wy) * (256 - wx)) / 65536 +
                     ((p10[c] * (256 - wy) + p11[c] * wy) * wx) / 65536;
}
