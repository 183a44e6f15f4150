// Tile partition and tile cursor of the tiled polynomial fits.
#include "image/calib/fits/tile_walker.h"

#include <algorithm>
#include <cstdlib>

// Cuts an image axis into overlapping tiles, walks the tiles row by row and weighs their pixels
// for blending. PartitionFit settles length, step and margin first: for n 100, length 30 and step
// 20 the overlap of 10 stays, five tiles are needed, and step 18 with length 28 covers 10 + 5 * 18
// = 100. Start then loads both axes, Next moves them, and Weight reads the axes and border flags
// of the current tile.
int32_t PartitionFit(FitTileRecord& record, int32_t n) {
    const int32_t length = record.length;
    if (length < 2) {
        record.length = record.step = 1;
        record.margin = 0;
        return 1;
    }
    if (length >= n) {
        record.length = record.step = n;
        record.margin = 0;
        return n;
    }
    const int32_t step = (record.step < 1 || record.step > length) ? length : record.step;
    const int32_t overlap = length - step;
    const int32_t c = (n - overlap - 1) / step;
    const int32_t newStep = (n - overlap - 1) / (c + 1) + 1;
    const int32_t newLength = overlap + newStep;
    record.margin = c >= 1 ? static_cast<int32_t>(int64_t{newLength} * record.margin / length) : 0;
    record.step = newStep;
    record.length = newLength;
    return newLength;
}

int64_t TileWalker::Count(const FitTileRecord& x, const FitTileRecord& y, int32_t width,
                          int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    auto along = [](const FitTileRecord& r, int32_t n) -> int64_t {
        const int32_t s = std::max(r.step, 1);
        if (r.length >= n) return 1;
        // The steps after the first tile are rounded up: n 100, length 28 and step 18 give 89 / 18
        // + 1 = 5 tiles.
        return (int64_t{n} + s - r.length - 1) / s + 1;
    };
    return along(x, width) * along(y, height);
}

void TileWalker::Init(Axis& axis, const FitTileRecord& record, int32_t extent) {
    axis.start = 0;
    axis.length = std::min(record.length, extent);
    axis.step = std::max(record.step, 1);
    axis.margin = record.margin;
    axis.remaining = extent - axis.length;
    axis.centre = axis.length / 2;
    // With length 28 and margin 3 the centre is 14 and half is 11, so local positions 4 to 24 get
    // a positive distance.
    axis.half = axis.length - axis.margin - axis.length / 2;
}

bool TileWalker::Advance(Axis& axis, int32_t extent) {
    axis.start += axis.step;
    if (axis.start + axis.length >= extent) {
        // Pulling the start back keeps the last tile at full length inside the extent; it may then
        // overlap its neighbour by more than the others do.
        axis.start = extent - axis.length;
        axis.remaining = 0;
        return true;
    }
    axis.remaining = extent - axis.start - axis.length;
    return false;
}

void TileWalker::Start(const FitTileRecord& x, const FitTileRecord& y, int32_t width,
                       int32_t height) {
    width_ = width;
    height_ = height;
    Init(x_, x, width);
    Init(y_, y, height);
    border_ = kRowEnd | kColumnEnd;
}

bool TileWalker::Next() {
    if (x_.remaining > 0) {
        border_ &= ~kRowEnd;
        if (Advance(x_, width_)) border_ |= kRowEnd;
        return true;
    }
    if (y_.remaining <= 0) return false;
    const bool lastRow = Advance(y_, height_);
    x_.start = 0;
    x_.remaining = width_ - x_.length;
    border_ = lastRow ? (kRowEnd | kColumnEnd) : kRowEnd;
    return true;
}

uint32_t TileWalker::Weight(int32_t x, int32_t y) const {
    const int32_t wx = x_.half - std::abs(x - x_.centre);
    const int32_t wy = y_.half - std::abs(y - y_.centre);
    const bool outerY = (border_ & kColumnEnd) &&
                        ((y_.remaining <= 0 && y > y_.centre) || (y_.start == 0 && y < y_.centre));
    if (wx > 0) {
        if (wy > 0) return uint32_t(wx) * uint32_t(wy);
        // Beyond the half-width on an outer side this axis counts as factor 1, so the image's
        // border strip keeps a weight; on an inner side the weight is 0.
        return outerY ? uint32_t(wx) : 0;
    }
    const bool outerX = (border_ & kRowEnd) &&
                        ((x_.remaining <= 0 && x > x_.centre) || (x_.start == 0 && x < x_.centre));
    if (!outerX) return 0;
    return outerY ? 1 : uint32_t(std::max(0, wy));
}
