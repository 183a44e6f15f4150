// The tile cursor of the tiled polynomial fits: tiles of equal size laid row by
// row over an image with a fixed overlap, the last tile of a row or column pulled
// back to end at the border, with the centre, half-width and border flags that
// the blending of the fitted tiles needs.
#pragma once

#include <cstdint>

// One axis of a tile partition: tile length, step between tile starts, and the
// margin (the part of a tile that the blend takes over from its neighbours).
struct FitTileRecord {
    int32_t length = 0;
    int32_t step = 0;
    int32_t margin = 0;
};

// Adjusts the record to an extent n so that equal steps cover it exactly while the
// overlap stays: a length below 2 becomes 1; a length of at least n becomes n with
// margin 0; otherwise the step grows to share the extent evenly and the margin is
// scaled with the length (0 when one step covers all). A step outside 1 … length
// counts as a partition without overlap. Returns the new length.
int32_t PartitionFit(FitTileRecord& record, int32_t n);

class TileWalker {
public:
    // Border flags: the tile is the first or the last of its row; the tile lies in
    // the first or the last row of tiles.
    static constexpr uint32_t kRowEnd = 1;
    static constexpr uint32_t kColumnEnd = 2;

    struct Axis {
        int32_t start = 0;
        int32_t length = 0;
        int32_t step = 1;
        int32_t margin = 0;
        int32_t remaining = 0; // extent left after the current tile
        int32_t centre = 0;    // length / 2
        int32_t half = 0;      // length - margin - length / 2
    };

    // The number of tiles on an image of width × height; 0 for empty extents.
    static int64_t Count(const FitTileRecord& x, const FitTileRecord& y, int32_t width,
                         int32_t height);

    // Places the walker on the first tile (both starts 0, border flags 3). The
    // records are taken as PartitionFit leaves them; a step below 1 counts as 1.
    void Start(const FitTileRecord& x, const FitTileRecord& y, int32_t width, int32_t height);
    // Moves along the row, at its end down one step to column 0; false after the
    // last tile.
    bool Next();

    // The blending weight of the current tile's local pixel (x, y): the product of
    // the distances inside the half-widths, kept up to the image's border on the
    // outer side of border tiles; no upper cap.
    uint32_t Weight(int32_t x, int32_t y) const;

    const Axis& X() const { return x_; }
    const Axis& Y() const { return y_; }
    uint32_t Border() const { return border_; }

private:
    static void Init(Axis& axis, const FitTileRecord& record, int32_t extent);
    // Steps one axis on; true when it moved onto its last tile.
    static bool Advance(Axis& axis, int32_t extent);

    Axis x_, y_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t border_ = 0;
};
