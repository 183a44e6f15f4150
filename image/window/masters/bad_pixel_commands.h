// The image window's bad-pixel and crop commands: loading the data from their
// text file and applying their interpolation to the master dark, bias and flat.
#pragma once

#include <cstdint>
#include <string>

class ImageDocument;
class ImageWindow;

enum : int {
    CM_BV_LOADBADPIXELS = 18334, // "Badpi&xel- und Crop-Daten aus Datei laden..."
    CM_BV_BADPIXELDARK = 18338,  // "Badpixel-Interpolation auf Master-&Dark anwenden"
    CM_BV_BADPIXELBIAS = 18339,  // "Badpixel-Interpolation auf Master-&Bias anwenden"
    CM_BV_BADPIXELFLAT = 18340,  // "Badpixel-Interpolation auf Master-&Flat anwenden"
};

// Runs one of the commands above.
void BadPixelCommand(ImageWindow& view, int32_t id);
// Reads the bad-pixel and crop text file into the window's data, asking how it
// combines with the data the window has; false when the user cancelled.
bool ReadBadPixelFile(ImageWindow& view, const std::string& path);
// The number of pixel entries of the window's bad-pixel data.
int32_t ListedBadPixels(ImageDocument& view);
// A bad-pixel file chosen elsewhere (a drop) read as "Bad-Pixel Datei auswählen"
// reads it: after the question about a crop of the image, with the offer to fill
// the masters.
void LoadBadPixelMapFile(ImageWindow& view, const std::string& path);
// Fills the listed bad pixels of the master of the kind (0 dark, 1 flat, 2 bias)
// from their neighbours, after the questions of the menu command (no image on
// display yet, a RAW dark, a bias); the number of listed entries, 0 when nothing
// was done.
int32_t InterpolateMasterBadPixels(ImageWindow& view, int32_t kind);
// The fill itself, without questions: the master is renamed and the image shown
// again. With askWhenNoImage and no image on display the user is told that the
// fill needs the lights and their format first, and false is returned.
bool NewCorrectionData(ImageWindow& view, int32_t kind, bool askWhenNoImage);
// The number of listed pixel entries of the window's bad-pixel data (0: none).
int32_t BadPixelCount(ImageDocument& view);
