// Processing commands of the image window that make a new image from the current
// one: the image cut down to the active section together with its masters, a
// picture of the bad-pixel data, and the Bayer mosaic of a colour image shown
// (bayer_encode.h makes it).
#pragma once

#include <cstdint>

class ImageWindow;

enum : int {
    CM_BV_SHOWBADPIXELMAP = 18341, // "Badpixeldaten &visualisieren"
    CM_BV_CROPTOSECTION = 18448,   // "Auf &Ausschnitt reduzieren"
};

// The image and its master dark and flat cut to the active section; sections and
// regions follow, the active section becomes the whole new image.
void CmCropToSection(ImageWindow& view);
// A new window with the bad-pixel data drawn, reduced by a factor.
void CmShowBadPixelMap(ImageWindow& view);

// The commands above; false for other ids.
bool ProcessingCommand(ImageWindow& view, int32_t id);
