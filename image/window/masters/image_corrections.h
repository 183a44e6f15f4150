// Whole-image corrections of the image window that end in a master frame: the
// polynomial flattening and background subtraction with stripe correction (a
// fitted surface becomes the master flat or dark of the result) and the manual
// background brush (pixels chosen with a rectangle or painted are written into
// the master dark so that only a residual brightness is left).
#pragma once

#include "image/calib/fits/surface_flatten.h"
#include "image/window/mouse/mouse_tools.h"

#include <cstdint>

class Arry;
class DisplayOperations;
class FileOperations;
class ImageDocument;
class ImageWindow;
class SectionOperations;
class WindowMouse;
struct ImageRect;
namespace win {
class Window;
}

// What the corrections that end in a master frame work on: the document, the
// owner of their dialogs and boxes, the window's display, sections, file texts
// and mouse tools, and the window itself, which they only hand on to the steps
// that need it (computing the image, placing a result, adopting a master,
// redrawing). CorrectionPartsOf (master_commands.h) gives a window's.
struct CorrectionParts {
    ImageWindow& window;
    ImageDocument& doc;
    win::Window& owner;
    DisplayOperations& display;
    SectionOperations& sections;
    FileOperations& files;
    WindowMouse& mouse;
};

enum : int {
    CM_BV_FLATTEN = 17850,        // "&Bild ebnen durch Polynom-Fit"
    CM_BV_POLYBACKGROUND = 17851, // "&Untergrund subtrahieren nach Polynom-Fit\tStrg+U"
    CM_BV_BRUSH = 17852,          // "Untergrund &manuell subtrahieren"
    CM_BV_PEAKANALYSIS = 18434,   // "Peak-Anal&yse"
};

FlattenValues& FlattenDefaults(bool flat);

// The brush's parameters (8.8 units), kept while the program runs.
struct BrushValues {
    double limit = 10.0;
    double residual[3] = {2.0, 2.0, 2.0};
    int32_t radius = 10;
    int32_t sampleFirst = 0;
};
BrushValues& BrushDefaults();

// 17850 (flat true) and 17851.
void PolynomialFlatten(const CorrectionParts& parts, bool flat);
// The command (rect null) or a rectangle of mouse tool 32 in image pixels.
void BackgroundBrush(const CorrectionParts& parts, const ImageRect* rect);
// One step of painting: the disc of the brush radius around image pixel (x, y).
void BrushStroke(const CorrectionParts& parts, int32_t x, int32_t y);

// The Gaussian fit of the peak in the marked rectangle (a click is widened), plane
// by plane, shown as a table.
void PeakFit(const CorrectionParts& parts, const ImageRect& rect);

// --- Shared by the corrections that write into the master dark.
// The master dark to edit, as a private copy: the dark in use when it fits, else
// a black frame of the shape (null: the image's) after the questions about a
// RAW dark or an inactive one. False when the user declined or there is none.
bool DarkToEdit(const CorrectionParts& parts, const Arry* shape, Arry& dark);
// The dark back into its slot and in use (its RAW mark kept), named `name`
// unless null; the dark scaling stays as it was while subtraction was on, else
// 1.0; redrawn.
void AdoptDark(const CorrectionParts& parts, Arry& dark, const char* name);

// The layout of the document's image for the peak fits: the Bayer matrix of the
// settings for a mosaic, else kPlaneFullPixels.
int32_t PeakLayout(const ImageDocument& doc);

// The commands above; false for other ids.
bool ImageCorrectionCommand(const CorrectionParts& parts, int32_t id);
