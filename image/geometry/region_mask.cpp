/*
 * Cuts rectangles to half-open pixel ranges and prepares the cursor that walks an image. Each
 * attach function calls Walk first, because Walk resets the cursor and would erase the exclusions
 * set after it. An attach must precede First, and Next follows.
 */
#include "image/geometry/region_mask.h"

#include "core/arrays/arry.h"

#include <algorithm>

void RectBounds::Set(const ImageRect* rect, uint32_t w, uint32_t h) {
    if (!rect) {
        *this = RectBounds{};
        return;
    }
    const auto axis = [](const AxisRange& a, uint32_t size, int32_t& start, int32_t& count,
                         int32_t& end) {
        start = int32_t(std::min(a.start, size));
        // The 64-bit sum keeps start 10 with count 0xFFFFFFFF from wrapping to 9. A start beyond
        // the image gives start = end = size, which is set but empty.
        end = int32_t(std::min<int64_t>(int64_t(a.start) + a.count, size));
        count = std::max(end - start, 0);
    };
    axis(rect->x, w, x0, width, x1);
    axis(rect->y, h, y0, height, y1);
}

RectBounds RectBounds::Intersect(const RectBounds& other) const {
    RectBounds r;
    r.x0 = std::max(x0, other.x0);
    r.x1 = std::min(x1, other.x1);
    r.y0 = std::max(y0, other.y0);
    r.y1 = std::min(y1, other.y1);
    // Disjoint ranges such as [0, 10) and [20, 30) leave x1 below x0, so the width is held at 0.
    r.width = std::max(r.x1 - r.x0, 0);
    r.height = std::max(r.y1 - r.y0, 0);
    return r;
}

void RegionMask::Walk(Arry& image, const RectBounds* rect) {
    cursor_ = RegionCursor{};
    originX_ = originY_ = 0;
    if (rect && rect->IsSet()) {
        if (rect->Empty()) return; // nothing to walk: the cursor stays at its end
        cursor_.pixels.InitRect(&image, ArrRect{uint32_t(rect->x0), uint32_t(rect->width), 1,
                                                uint32_t(rect->y0), uint32_t(rect->height), 1});
        originX_ = rect->x0;
        originY_ = rect->y0;
    } else {
        cursor_.pixels.Init(&image);
    }
}

void RegionMask::Attach(Arry& image, const Arry& list, const RectBounds* rect) {
    Walk(image, rect);
    // Only the pointer is kept, so the list must outlive the walk.
    cursor_.regions = &list;
    cursor_.x0 = originX_;
    cursor_.y0 = originY_;
}

void RegionMask::AttachOutside(Arry& image, const RectBounds& hole) {
    Walk(image, nullptr);
    cursor_.x0 = hole.x0;
    cursor_.x1 = hole.x1;
    cursor_.y0 = hole.y0;
    cursor_.y1 = hole.y1;
}

void RegionMask::AttachInside(Arry& image, const RectBounds* rect) {
    Walk(image, rect);
    // An empty hole skips nothing.
    cursor_.x0 = cursor_.x1 = cursor_.y0 = cursor_.y1 = 0;
}
