// The bounds of a section or region cut to an image, and the pixel walk that
// leaves out the regions of a list or one rectangle (the weights of the pixels
// outside the region list or outside the active section).
#pragma once

#include "image/calib/fits/region_list.h"
#include "image/geometry/image_rect.h"

#include <cstdint>

class Arry;

// Columns [x0, x1) and rows [y0, y1) in the image arrays' order; x0 = y0 = -1
// when no rectangle is set.
struct RectBounds {
    int32_t x0 = -1, width = 0, x1 = -1;
    int32_t y0 = -1, height = 0, y1 = -1;

    // The rectangle cut to an image of w x h ("to the end" counts reach its
    // edge); none leaves no rectangle set.
    void Set(const ImageRect* rect, uint32_t w, uint32_t h);
    bool IsSet() const { return x0 >= 0 && y0 >= 0; }
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // The common part of two bounds.
    RectBounds Intersect(const RectBounds& other) const;
};

// A walk over the pixels of an image that skips excluded pixels.
class RegionMask {
public:
    // The list's regions are skipped. With a rectangle only its pixels are
    // walked and the regions are taken relative to its start; without one the
    // whole image is walked from (0, 0).
    void Attach(Arry& image, const Arry& list, const RectBounds* rect);
    // The whole image is walked, the rectangle's pixels skipped.
    void AttachOutside(Arry& image, const RectBounds& hole);
    // Only the rectangle's pixels (the whole image without one).
    void AttachInside(Arry& image, const RectBounds* rect);

    // On the first or the next pixel not skipped; false at the end.
    bool First() { return cursor_.SkipExcluded(); }
    bool Next() {
        cursor_.pixels.Next();
        return cursor_.SkipExcluded();
    }
    // The current pixel and its column and row in the image.
    char* Pixel() const { return cursor_.pixels.ptr; }
    int32_t X() const { return originX_ + cursor_.pixels.axis[0].index; }
    int32_t Y() const { return originY_ + cursor_.pixels.axis[1].index; }

private:
    void Walk(Arry& image, const RectBounds* rect);

    RegionCursor cursor_;
    int32_t originX_ = 0, originY_ = 0;
};
