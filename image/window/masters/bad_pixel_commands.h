// The image window's bad-pixel and crop commands: loading the data from their
// text file and applying their interpolation to the master dark, bias and flat.
#pragma once

#include <cstdint>
#include <string>

class WindowServices;
class FileDialogData;
class ImageDocument;
class ImageWindow;
namespace win {
class Window;
}

enum : int {
    CM_BV_LOADBADPIXELS = 18334, // "Badpi&xel- und Crop-Daten aus Datei laden..."
    CM_BV_BADPIXELDARK = 18338,  // "Badpixel-Interpolation auf Master-&Dark anwenden"
    CM_BV_BADPIXELBIAS = 18339,  // "Badpixel-Interpolation auf Master-&Bias anwenden"
    CM_BV_BADPIXELFLAT = 18340,  // "Badpixel-Interpolation auf Master-&Flat anwenden"
};

// What the bad-pixel commands work on: the document, the owner of their dialogs
// and boxes, the dialog data of the correction files, and the window, which they
// only hand on to the crop's change, the masters' fill offer and refresh, and
// the reading of the image again.
struct BadPixelParts {
    ImageWindow& window;
    ImageDocument& doc;
    win::Window& owner;
    FileDialogData& corrFiles;
};
// The parts of a window.
BadPixelParts BadPixelPartsOf(ImageWindow& view);
// The image read again from its file (the command "reload"), then shown anew.
void ReloadAndRedraw(WindowServices& window);

// Runs one of the commands above.
void BadPixelCommand(const BadPixelParts& parts, int32_t id);
void BadPixelCommand(ImageWindow& view, int32_t id);
// Reads the bad-pixel and crop text file into the window's data, asking how it
// combines with the data the window has; false when the user cancelled.
bool ReadBadPixelFile(const BadPixelParts& parts, const std::string& path);
bool ReadBadPixelFile(ImageWindow& view, const std::string& path);
// The number of pixel entries of the window's bad-pixel data.
int32_t ListedBadPixels(ImageDocument& doc);
// A bad-pixel file chosen elsewhere (a drop) read as "Bad-Pixel Datei auswählen"
// reads it: after the question about a crop of the image, with the offer to fill
// the masters.
void LoadBadPixelMapFile(const BadPixelParts& parts, const std::string& path);
// Fills the listed bad pixels of the master of the kind (0 dark, 1 flat, 2 bias)
// from their neighbours, after the questions of the menu command (no image on
// display yet, a RAW dark, a bias); the number of listed entries, 0 when nothing
// was done.
int32_t InterpolateMasterBadPixels(const BadPixelParts& parts, int32_t kind);
// The fill itself, without questions: the master is renamed and the image shown
// again. With askWhenNoImage and no image on display the user is told that the
// fill needs the lights and their format first, and false is returned.
bool NewCorrectionData(const BadPixelParts& parts, int32_t kind, bool askWhenNoImage);
bool NewCorrectionData(ImageWindow& view, int32_t kind, bool askWhenNoImage);
// The number of listed pixel entries of the window's bad-pixel data (0: none).
int32_t BadPixelCount(ImageDocument& doc);
