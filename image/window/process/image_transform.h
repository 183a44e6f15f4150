// "Bild transformieren": the image on display scaled, turned, mirrored, its red
// and blue planes shifted against green, decoded from a Bayer mosaic and filtered,
// into a new window or this one.
#pragma once

#include <cstdint>

class Arry;
class ImageWindow;

enum : int {
    CM_BV_TRANSFORM = 18438, // "Bild &transformieren...\tStrg+T"
};

// The dialog's option bits (check boxes 19010 + bit).
enum : uint32_t {
    kTransformNewWindow = 0x01,
    kTransformDisplaySettings = 0x02,
    kTransformWholeImage = 0x04,
    kTransformMirrorH = 0x08,
    kTransformMirrorV = 0x10,
    kTransformSum = 0x20,
    kTransformSettingsFirst = 0x40,
    kTransformDirectRgb = 0x80,
};

// The dialog and its run.
void CmTransform(ImageWindow& view);
// Runs the command; false for another id.
bool ImageTransformCommand(ImageWindow& view, int32_t id);

// Block reduction by n: each channel (and the weights when the source carries
// them) the block's sum times v / (n · n), truncated and limited to 16 bits.
void ReduceImageBlocks(const Arry& source, Arry& target, int32_t n, double v);
// Resampling of the source at scale s, turned counter-clockwise by a degrees
// onto the bounding box of the turned image, red and blue sampled shifted by
// red and blue output pixels in the direction phi (degrees); bilinear from the
// neighbours inside the image.
void ResampleImage(const Arry& source, Arry& target, double s, double a, double phi, double red,
                   double blue);
