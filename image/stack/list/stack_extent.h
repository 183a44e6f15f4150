// The extent that all aligned frames of a stack cover together, for a sum with
// "Summenbild umfasst alle Einzelbildbereiche vollständig". The sum reaches
// offsetX/offsetY pixels left of and above the master's grid, and widthPart/
// heightPart pixels from the grid's origin to the right and down.
#pragma once

#include <cstdint>

struct ImageListEntry;

struct StackExtent {
    int32_t widthPart = 0;
    int32_t heightPart = 0;
    int32_t masterWidth = 0;
    int32_t masterHeight = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;

    // The master's own place; a master that is only the template covers nothing.
    static StackExtent Start(int32_t w, int32_t h, bool masterIsTemplate);
    // Grows by a frame of fw × fh placed by the entry's shift, angle and scaling
    // (a turned or scaled frame by its bounding box).
    void Grow(const ImageListEntry& entry, int32_t fw, int32_t fh);
    int32_t Width() const { return offsetX + widthPart > 0 ? offsetX + widthPart : 0; }
    int32_t Height() const { return offsetY + heightPart > 0 ? offsetY + heightPart : 0; }
};
