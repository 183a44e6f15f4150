// Sub-pixel rounding and the tile partitions that piecewise polynomial fits walk.
#pragma once

#include <cstdint>

// One axis of a tile partition: tile size, step between tile starts and offset.
struct TileAxis {
    int32_t tile = 0;
    int32_t step = 0;
    int32_t offset = 0;
};

// A partition of an image into overlapping tiles, x and y.
struct TilePartition {
    TileAxis x;
    TileAxis y;
};

// Rounds a value in 1/256 pixel to a multiple of 1/2^bits pixel (halves round
// down). bits 8 or more leave the value; bits below 0 count as 0.
int32_t RoundToSubpixel(int32_t value, int32_t bits);

// The number of tiles a partition lays over an image of width x height. A step
// below 1 counts as 1; an axis shorter than its tile gets one tile.
uint32_t TileCount(const TilePartition& partition, int32_t width, int32_t height);

// Fits one axis to a length n so that tiles of equal steps cover it exactly,
// keeping the overlap; returns the new tile size.
int32_t PartitionFit(TileAxis& axis, int32_t n);

// One axis of a tile walk.
struct TileWalkAxis {
    int32_t position = 0;    // start of the current tile
    int32_t size = 0;        // size of the current tile
    int32_t tile = 0;        // tile size of the partition
    int32_t step = 1;        // step between tile starts
    int32_t overlap = 0;     // tile − step
    int32_t remaining = 0;   // length left after the current tile
    int32_t marginLeft = 0;  // inner margins: the part of the tile a piecewise
    int32_t marginRight = 0; // fit takes over from its neighbours
};

// Walks the tiles of a partition row by row, the last tile of a row or column
// pulled back so that it ends at the image edge.
class TileIter {
public:
    // Bits of the state word: the tile is the first or the last of its row; the
    // tile lies in the last row.
    static constexpr uint32_t kEdgeColumn = 1;
    static constexpr uint32_t kLastRow = 2;

    // Places the walker on the first tile (bottom left) of an image of
    // width x height. Steps below 1 count as 1.
    void Start(const TilePartition& partition, int32_t width, int32_t height);
    // Moves to the next tile; false after the last.
    bool Next();

    const TileWalkAxis& X() const { return x_; }
    const TileWalkAxis& Y() const { return y_; }
    uint32_t State() const { return state_; }

private:
    TileWalkAxis x_, y_;
    int32_t width_ = 0;
    uint32_t state_ = 0;
};
