// Sub-pixel rounding and tile partitions.
#include "image/window/geometry/tile_partition.h"

#include "image/calib/tile_walker.h"

#include <algorithm>

// Adding (c - 1) / 2 before the floor sends halves down. With bits = 1, c is 128: 64 becomes 127
// and gives 0, 65 becomes 128 and gives 128, and -64 becomes -1 and gives -128. The sum is formed
// in 64 bits so that values near the int32_t limit don't overflow.
int32_t RoundToSubpixel(int32_t value, int32_t bits) {
    if (bits >= 8) return value;
    bits = std::max(bits, 0);
    const int64_t c = int64_t{1} << (8 - bits);
    const int64_t v = static_cast<int64_t>(value) + (c - 1) / 2;
    // Floor to a multiple of c, also for negative values.
    int64_t q = v / c;
    if (v % c != 0 && v < 0) --q;
    return static_cast<int32_t>(q * c);
}

namespace {
// One tile plus the steps needed to reach the end, rounded up. With tile 40 and step 30, a length
// of 100 gives 89 / 30 + 1 = 3 tiles and 101 gives 4, the last of which TileIter pulls back to
// start at 61.
uint64_t TilesAcross(int64_t length, const TileAxis& axis) {
    const int64_t step = std::max<int32_t>(axis.step, 1);
    const int64_t num = length + step - axis.tile - 1;
    if (num < 0) return 1;
    return static_cast<uint64_t>(num / step + 1);
}
} // namespace

uint32_t TileCount(const TilePartition& partition, int32_t width, int32_t height) {
    const uint64_t n = TilesAcross(width, partition.x) * TilesAcross(height, partition.y);
    // A product too large for the result is capped, not wrapped to a small count.
    return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

int32_t PartitionFit(TileAxis& axis, int32_t n) {
    // The same fitting as the tiles of the surface fits.
    FitTileRecord record{axis.tile, axis.step, axis.offset};
    const int32_t length = ::PartitionFit(record, n);
    axis = TileAxis{record.length, record.step, record.margin};
    return length;
}

namespace {
// The two margins add up to the step: tile 40 and step 30 give overlap 10 and margins 20 and 10.
// On an axis shorter than its tile, `remaining` starts negative and the first tile is also the
// last.
void StartAxis(TileWalkAxis& a, const TileAxis& part, int32_t length) {
    a.tile = part.tile;
    a.step = std::max<int32_t>(part.step, 1);
    a.overlap = a.tile - a.step;
    a.size = a.tile;
    a.position = 0;
    a.remaining = length - a.tile;
    a.marginLeft = a.size / 2;
    a.marginRight = a.size - a.overlap - a.size / 2;
}

// The tile that ran past the edge ends at the edge instead.
void PullBack(TileWalkAxis& a) {
    // `remaining` is negative here, so adding it moves the tile back. It stays negative, which is
    // how Next sees that the axis is finished.
    a.position += a.remaining;
    a.marginLeft = a.size / 2;
    a.marginRight = a.size - a.overlap - a.size / 2;
}
} // namespace

void TileIter::Start(const TilePartition& partition, int32_t width, int32_t height) {
    width_ = width;
    StartAxis(x_, partition.x, width);
    StartAxis(y_, partition.y, height);
    state_ = kEdgeColumn | (y_.remaining <= 0 ? kLastRow : 0);
}

bool TileIter::Next() {
    if (x_.remaining >= 1) {
        x_.remaining -= x_.step;
        x_.position += x_.step;
        if (x_.remaining < 0) {
            PullBack(x_);
            state_ |= kEdgeColumn;
        } else if (x_.remaining == 0) {
            state_ |= kEdgeColumn;
        } else {
            state_ &= ~kEdgeColumn;
        }
        return true;
    }
    // Both axes are used up. Nothing is changed before this return, so further calls give false
    // again.
    if (y_.remaining < 1) return false;
    y_.remaining -= y_.step;
    y_.position += y_.step;
    if (y_.remaining < 0) PullBack(y_);
    // A new row starts x over from the partition's values. Position and `remaining` must be reset
    // together, as Next decides by `remaining` alone.
    x_.size = x_.tile;
    x_.remaining = width_ - x_.tile;
    x_.position = 0;
    x_.marginLeft = x_.tile / 2;
    x_.marginRight = x_.tile - x_.overlap - x_.tile / 2;
    state_ = y_.remaining > 0 ? kEdgeColumn : kEdgeColumn | kLastRow;
    return true;
}
