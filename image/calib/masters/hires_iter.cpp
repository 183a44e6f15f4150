#include "image/calib/masters/hires_iter.h"

void HiResIter::Init(HiRes* sums, int32_t w, int32_t h) {
    sums_ = sums;
    width_ = sums && w > 0 && h > 0 ? w : 0;
    height_ = width_ ? h : 0;
    origin_[0] = origin_[1] = 0;
    spacing_ = 1;
    InitRaw(width_ ? reinterpret_cast<char*>(sums_) : nullptr, width_, height_,
            int64_t(sizeof(HiRes)), int64_t(sizeof(HiRes)) * width_);
}

HiResBayerIter::HiResBayerIter(HiRes* sums, int32_t w, int32_t h, int32_t p) {
    Init(sums, w, h);
    px = p < 0 ? 255 : uint8_t(p & 1);
    py = p < 0 ? 255 : uint8_t((p >> 1) & 1);
    SelectPlane(0);
}

bool HiResBayerIter::SelectPlane(int32_t k) {
    // The plane's first site: red in an odd row parity of the phase, blue in an
    // even one, the greens beside them.
    static constexpr int32_t tx[4] = {0, 1, 1, 0};
    static constexpr int32_t ty[4] = {1, 1, 0, 0};
    k &= 3;
    colour_ = k;
    const int32_t ox = (tx[k] + px) & 1, oy = (ty[k] + py) & 1;
    origin_[0] = ox;
    origin_[1] = oy;
    spacing_ = 2;
    // Every second pixel from the origin: one more when the origin is 0 and the
    // size is odd.
    const int32_t columns = (width_ - ox + 1) / 2, rows = (height_ - oy + 1) / 2;
    if (columns <= 0 || rows <= 0) {
        InitRaw(nullptr, 0, 0, 0, 0);
        end = 1;
        return false;
    }
    const int64_t row = int64_t(sizeof(HiRes)) * width_;
    InitRaw(reinterpret_cast<char*>(sums_ + int64_t{oy} * width_ + ox), columns, rows,
            2 * int64_t(sizeof(HiRes)), 2 * row);
    return true;
}
