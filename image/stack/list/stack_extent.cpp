#include "image/stack/list/stack_extent.h"

#include "image/stack/list/image_list.h"

#include <algorithm>
#include <cmath>

StackExtent StackExtent::Start(int32_t w, int32_t h, bool masterIsTemplate) {
    // A template master's own place must not widen the sum: its parts start
    // empty, so that only the frames count.
    StackExtent e;
    e.widthPart = masterIsTemplate ? 0 : w;
    e.heightPart = masterIsTemplate ? 0 : h;
    e.masterWidth = w;
    e.masterHeight = h;
    e.offsetX = masterIsTemplate ? -w : 0;
    e.offsetY = masterIsTemplate ? -h : 0;
    return e;
}

void StackExtent::Grow(const ImageListEntry& entry, int32_t fw, int32_t fh) {
    int32_t x = WholePixelShift(entry.shiftX), y = WholePixelShift(entry.shiftY);
    int32_t width = fw, height = fh;
    if (entry.angle != 0 || entry.scaling != 1) {
        // The shift turns with the frame, and the frame's bounding box is the
        // turned and scaled rectangle's.
        const double s = entry.scaling, c = entry.Cos() * s, n = entry.Sin() * s;
        const double sx = entry.shiftX, sy = entry.shiftY;
        x = int32_t(std::floor((sx * c + sy * n) / 256.0));
        y = int32_t(std::floor((-sx * n + sy * c) / 256.0));
        width = int32_t(std::max(std::fabs(fw * c + fh * n), std::fabs(fw * c - fh * n)));
        height = int32_t(std::max(std::fabs(fw * n - fh * c), std::fabs(fh * c + fw * n)));
    }
    const int32_t t = x + width / 2 - masterWidth / 2;
    offsetX = std::max(offsetX, t);
    widthPart = std::max(widthPart, width - t);
    const int32_t u = y + height / 2 - masterHeight / 2;
    offsetY = std::max(offsetY, u);
    heightPart = std::max(heightPart, height - u);
}
