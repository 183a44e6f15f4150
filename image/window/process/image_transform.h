// "Bild transformieren": the image on display scaled, turned, mirrored, its red
// and blue planes shifted against green, decoded from a Bayer mosaic and filtered,
// into a new window or this one.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>

class FileOperations;
class ImageDocument;
class SectionOperations;
class WindowDisplay;
namespace win {
class Window;
}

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

// What the transformation works on: the document, the display that renders it,
// the owner of the dialog and boxes, the window's sections and its processing
// texts.
struct TransformParts {
    ImageDocument& doc;
    WindowDisplay& display;
    win::Window& owner;
    SectionOperations& sections;
    FileOperations& files;
};

// A transformed image and how it is placed (PlaceTransformResult): its
// description, whether it asks for a new window, whether the sections follow
// the section's origin, the scale they follow then, whether the result is a
// mosaic kept undecoded (with its phase code, -1 without one), whether it was
// rendered with the display settings first, and whether they are applied to
// it afterwards.
struct TransformResult {
    Arry image;
    std::string described;
    bool newWindow = false;
    bool useSection = false;
    double scale = 1;
    bool keepMosaic = false;
    int32_t phaseCode = -1;
    bool computed = false;
    bool displaySettingsAfter = false;
};

// The dialog and its run; true with the result to place, false when cancelled
// or failed (shown).
bool CmTransform(const TransformParts& parts, TransformResult& result);
// Runs the command; false for another id.
bool ImageTransformCommand(const TransformParts& parts, int32_t id, TransformResult& result);

// Block reduction by n: each channel (and the weights when the source carries
// them) the block's sum times v / (n · n), truncated and limited to 16 bits.
void ReduceImageBlocks(const Arry& source, Arry& target, int32_t n, double v);
// Resampling of the source at scale s, turned counter-clockwise by a degrees
// onto the bounding box of the turned image, red and blue sampled shifted by
// red and blue output pixels in the direction phi (degrees); bilinear from the
// neighbours inside the image.
void ResampleImage(const Arry& source, Arry& target, double s, double a, double phi, double red,
                   double blue);
