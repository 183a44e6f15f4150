// Colour planes of images and mosaics as views of their samples.
#include "image/calib/fits/plane_cursor.h"

#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The sites (x, y) of channels 0 … 3 in a cell of phase 0.
constexpr int32_t kSiteX[4] = {0, 1, 1, 0};
constexpr int32_t kSiteY[4] = {1, 1, 0, 0};

// The part of the rectangle (the whole image without one) inside the image;
// false when nothing of it is.
bool ClipToImage(const ArrRect* rect, int32_t imageW, int32_t imageH, int32_t& x0, int32_t& y0,
                 int32_t& w, int32_t& h) {
    x0 = y0 = 0;
    w = imageW;
    h = imageH;
    if (rect) {
        x0 = int32_t(std::min<uint32_t>(rect->start0, uint32_t(imageW)));
        y0 = int32_t(std::min<uint32_t>(rect->start1, uint32_t(imageH)));
        w = int32_t(std::min<int64_t>(rect->count0, imageW - x0));
        h = int32_t(std::min<int64_t>(rect->count1, imageH - y0));
    }
    return w > 0 && h > 0;
}

} // namespace

bool InitPlane(PlaneCursor& plane, const Arry& image, int32_t channel, int32_t flags,
               const ArrRect* rect) {
    Arr2DIter it;
    it.Init(&image);
    if (!it.ptr || channel < 0 || channel > 3) return false;
    const int32_t imageW = it.axis[0].count;
    const int32_t imageH = std::max(it.axis[1].count, 1);
    int32_t x0, y0, w, h;
    if (!ClipToImage(rect, imageW, imageH, x0, y0, w, h)) return false;
    int32_t dx = 0, dy = 0, step = 1, columns = w, rows = h;
    if (!(flags & kPlaneFullPixels)) {
        // The phase at the rectangle's corner, then the channel's first site.
        const int32_t phase = (flags & kPlaneMatrixMask) ^ (x0 & 1) ^ ((y0 & 1) << 1);
        dx = (phase & 1) ^ kSiteX[channel];
        dy = ((phase >> 1) + kSiteY[channel]) & 1;
        step = 2;
        const bool floor = flags & kPlaneFloorCounts;
        columns = floor || dx ? w / 2 : (w + 1) / 2;
        rows = floor || dy ? h / 2 : (h + 1) / 2;
        if (columns < 2 || rows < 2) return false;
    }
    it.Crop(ArrRect{uint32_t(x0 + dx), uint32_t(columns), uint32_t(step), uint32_t(y0 + dy),
                    uint32_t(rows), uint32_t(step)});
    if (flags & kPlaneFullPixels) it.SetData(it.ptr + 2 * channel);
    plane.cursor = it;
    plane.channel = channel;
    plane.samples.clear();
    plane.xOrigin = x0 + dx;
    plane.yOrigin = y0 + dy;
    plane.xStep = plane.yStep = step;
    plane.xCentre = float(imageW / 2);
    plane.yCentre = float(imageH / 2);
    plane.width = columns;
    plane.height = rows;
    return true;
}
