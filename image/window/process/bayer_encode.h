// "&Bayer-Bild erzeugen...": a colour image turned into the Bayer mosaic a
// sensor with the chosen matrix would have recorded.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>

class ImageDocument;
class SectionOperations;
class WindowDisplay;
namespace win {
class Window;
}

enum : int {
    CM_BV_BAYERENCODE = 18445, // "&Bayer-Bild erzeugen..."
};

// The mosaic made, with what its window needs to show it.
struct BayerEncoding {
    Arry image;
    int32_t phase = 0;      // the matrix at the image's origin
    bool newWindow = false; // shown in a new window
    bool rendered = false;  // made from the image as the display settings render it
    std::string step;       // the description's line of the step
};

// Asks the matrix and the options ("Bayer-Bild aus RGB rekonstruieren") and
// makes the mosaic from the image as the display settings render it or from the
// image itself cut to the active section. False when there is nothing to show:
// the image is unsuitable (the error box shown), the dialog was cancelled or
// the image could not be made (the image error shown).
bool EncodeBayer(ImageDocument& doc, WindowDisplay& display, const SectionOperations& sections,
                 win::Window* owner, BayerEncoding& result);
