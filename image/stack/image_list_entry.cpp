// The alignment tests of an image-list entry.
#include "image/stack/image_list_entry.h"

#include <cmath>

namespace {

// The low 8 bits of a shift in 1/256 truncated to an integer; out-of-range and
// NaN shifts count as fractional.
bool IsWholeShift(float v) {
    if (!(std::fabs(v) < 2147483520.0f)) return false;
    return (static_cast<int32_t>(v) & 0xFF) == 0;
}

} // namespace

void ImageListEntry::Reset() {
    xShift = yShift = 0.0f;
    angle = 0.0f;
    scaling = 1.0f;
    preamp = 1.0f;
    trans = TRANS{};
}

bool ImageListEntry::IsUntransformed() const {
    return xShift == 0.0f && yShift == 0.0f && angle == 0.0f && scaling == 1.0f && trans.order < 2;
}

bool ImageListEntry::IsWholePixelShift() const {
    return IsWholeShift(xShift) && IsWholeShift(yShift) && angle == 0.0f && scaling == 1.0f &&
           trans.order < 2;
}
