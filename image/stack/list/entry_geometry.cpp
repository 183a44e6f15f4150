// Mapping points and rectangles through the alignment of an image-list entry:
// sections and regions drawn on one frame are carried over to the frame whose
// alignment the entry describes.
#include "image/stack/list/image_list.h"
#include "image/geometry/region_list.h"
#include "image/geometry/trans.h"

#include <cmath>

namespace {

// A start moved by d pixels, kept at 0 or above.
uint32_t MovedStart(uint32_t start, int64_t d) {
    const int64_t s = int64_t(start) + d;
    return s < 0 ? 0u : s > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(s);
}

// A value in 1/256 pixel truncated towards zero, saturated at the 32-bit range.
int32_t Truncated(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return int32_t(v);
}

} // namespace

double ImageListEntry::Cos() const {
    return SnapUnitValue(std::cos(double(angle)));
}

double ImageListEntry::Sin() const {
    return SnapUnitValue(std::sin(double(angle)));
}

void ImageListEntry::MapPoint(int32_t& x, int32_t& y) const {
    const double c = Cos(), s = Sin(), k = scaling;
    const double px = x, py = y;
    x = Truncated((px * c - py * s) / k + shiftX);
    y = Truncated((py * c + px * s) / k + shiftY);
}

void ImageListEntry::ShiftRect(ImageRect& rect) const {
    rect.x.start = MovedStart(rect.x.start, WholePixelShift(shiftX));
    rect.y.start = MovedStart(rect.y.start, WholePixelShift(shiftY));
}

void ImageListEntry::MapRect(ImageRect& rect, int32_t w, int32_t h) const {
    const int32_t cx = RectCentreOffset(rect.x, w), cy = RectCentreOffset(rect.y, h);
    int32_t mx = cx, my = cy;
    MapPoint(mx, my);
    // The difference in 1/256 pixel to whole pixels, rounded towards minus
    // infinity like the shift.
    rect.x.start = MovedStart(rect.x.start, (int64_t(mx) - cx) >> 8);
    rect.y.start = MovedStart(rect.y.start, (int64_t(my) - cy) >> 8);
}

void ImageListEntry::MoveCentres(double mx, double my, double fx, double fy) {
    // A master point q about the new centre is q + m about the old one; the frame
    // point it maps to lies f further off the new frame centre.
    const double c = Cos(), s = Sin(), k = scaling;
    TRANS t = trans;
    const double x0 = t.cx[0], y0 = t.cy[0];
    t.MoveCentres(mx, my, fx, fy);
    trans = t;
    if (t.order >= 2 && t.order <= 3) {
        // The stack takes the polynomial's constant from the shift.
        shiftX = float(shiftX + (t.cx[0] - x0) * 256.0);
        shiftY = float(shiftY + (t.cy[0] - y0) * 256.0);
        return;
    }
    shiftX = float(shiftX + ((mx * c - my * s) / k - fx) * 256.0);
    shiftY = float(shiftY + ((my * c + mx * s) / k - fy) * 256.0);
}
