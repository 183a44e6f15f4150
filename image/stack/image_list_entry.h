// The alignment of one frame of an image list as the accumulator reads it: the
// shift in 1/256 pixel, rotation, scaling, gain and the transformation record.
#pragma once

#include "image/window/geometry/trans.h"

#include <cstdint>

struct ImageListEntry {
    float xShift = 0.0f; // 1/256 pixel
    float yShift = 0.0f;
    float angle = 0.0f; // radians
    float scaling = 1.0f;
    float preamp = 1.0f; // gain of the frame
    uint16_t width = 0;
    uint16_t height = 0;
    TRANS trans{};

    // The neutral entry: no shift, no rotation, scale 1, gain 1, no transformation.
    void Reset();
    // Shift, angle and transformation neutral and scaling 1.
    bool IsUntransformed() const;
    // Both shifts whole pixels (the truncated value has 0 in its low 8 bits),
    // angle 0, scaling 1 and a transformation of order below 2.
    bool IsWholePixelShift() const;
};
