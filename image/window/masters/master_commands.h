// Command ids of the image window's master-frame computation and of its result
// image (the handlers are members of the masters' part, in master_commands.cpp),
// and the masters' steps that act on the window itself: reading, redrawing,
// saving through its export and choosing its mouse tool.
#pragma once

#include "image/window/masters/bad_pixel_commands.h" // the bad-pixel commands share the dispatch

#include <cstdint>
#include <string>

class WindowServices;
class Arry;
class ImageWindow;
struct CorrectionParts;
struct ImageRect;

enum : int {
    CM_BV_FORMATSETTINGS = 18249,  // "Einstellungen: Format + Vorschau"
    CM_BV_DARKSELECT = 18282,      // select darks, compute the master dark or bias
    CM_BV_DARKFROMLIST = 18283,    // master dark from the current images
    CM_BV_DARKSELECTADD = 18295,   // select darks, add them to the master dark
    CM_BV_DARKFROMLISTADD = 18296, // add the current images to the master dark
    CM_BV_HOTSELECT = 18297,       // select images, compute the hot-pixel correction
    CM_BV_HOTFROMLIST = 18298,     // hot-pixel correction from the current images
    CM_BV_FLATSELECT = 18402,      // select flats, compute the master flat
    CM_BV_FLATFROMLIST = 18403,    // master flat from the current images
    CM_BV_FLATSELECTADD = 18414,   // select flats, add them to the master flat
    CM_BV_FLATFROMLISTADD = 18415, // add the current images to the master flat
    CM_BV_RESULTIMAGE = 18446,     // the image as the settings compute it
};

// Kinds of master computation: a dark (or bias), a flat, a hot-pixel image that
// goes into the dark slot.
inline constexpr int32_t kComputeDark = 0;
inline constexpr int32_t kComputeFlat = 1;
inline constexpr int32_t kComputeHotPixels = 8;

// The image on display (its active section) as the settings compute it, masters
// in use that do not fit the image fitted or switched off first (asking); false
// when there is none.
bool ComputeResultImage(ImageWindow& view, Arry& image);

// --- The steps that need the window.
// Decodes the window's master dark (DecodeBayerDark, mode as there) and, when
// it was decoded, switches its use on and shows the image again; a failure is
// told in a box.
void DecodeBayerMaster(ImageWindow& view, int32_t mode);
// Writes the master into a file the user chooses (a 16-bit FITS image, made
// complete beside the old file before it replaces it); the file becomes the
// master's path. False when nothing was saved.
bool SaveMaster(ImageWindow& view, int32_t kind);
// After a change of a master: the image is read again when a RAW dark is in use
// or the image was read with one (the reader subtracts it), else redrawn.
void RefreshForMaster(ImageWindow& view, int32_t kind);
// The image computed again and shown, after a master changed in place.
void RedrawImage(WindowServices& window);
// A surface fitted to a window's image as the master of the kind (dark or flat)
// of the result window `target`, named `name` and in use; the result keeps only
// the background planes of sourcePlanes that the fit analysed.
void AdoptFittedMaster(ImageWindow& target, int32_t kind, Arry& frame, const std::string& name,
                       uint16_t sourcePlanes);
// The parts of a window that the corrections ending in a master use
// (image_corrections.h).
CorrectionParts CorrectionPartsOf(ImageWindow& view);

// The anti-blooming command (RunAntiBlooming) on the window's image computed
// without its active section: mode 101 repeats without the dialog; any other
// mode asks first.
void CmAntiBlooming(ImageWindow& view, const ImageRect* rect, int32_t mode);
