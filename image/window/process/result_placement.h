// Where a processing result goes: into a new image window or in place of this
// window's image, described by the step that made it.
#pragma once

#include <string>

class ImageDocument;
class Arry;
class ImageWindow;
class NewStr;
struct TransformResult;

// The master dark and flat that made a result in this window go with the image
// they corrected: unless a list of frames still needs them (two entries or more),
// each one in use is removed, and both after a Bayer decoding (the colour image
// has no sensor pixels they would fit).
void RemoveUsedMasters(ImageWindow& view);

// A new window (with this window's settings when keepSettings) or this window
// (its settings reset to the defaults unless keepSettings, since they are now
// part of the pixels; the masters that made it removed as RemoveUsedMasters
// says, the others switched off). With
// shiftSections the sections and regions follow the active section's start. The
// image is taken over. The window that shows the result, or null.
ImageWindow* PlaceResult(ImageWindow& view, Arry& image, const std::string& text, bool newWindow,
                         bool keepSettings, bool shiftSections);

// Changed pixels of the window's own image (not corrected yet) as its image,
// the image list switched off: the masters in use stay in use, but for a dark
// that the reader already took from the raw data, which is switched off.
void TakeKeepingMasters(ImageDocument& doc, Arry& image, NewStr& description);

// PlaceResult with the window's description followed by the step's text.
ImageWindow* ShowResult(ImageWindow& view, Arry& image, bool newWindow, const std::string& stepText,
                        bool keepSettings, bool shiftSections);

// A processed image as this window's image, or in a new window, described by the
// window's description with the suffix appended, and marked as a computed result.
ImageWindow* TakeResultImage(ImageWindow& view, Arry& image, bool newWindow, const char* suffix);

// A transformed image into a new window (when asked and the window has a
// client) or this one, with this window's settings; the sections follow the
// section's origin and the scale, the format word the kept mosaic or the
// decoding, the display settings rendered into the pixels when asked. The
// window that shows the result, or null.
ImageWindow* PlaceTransformResult(ImageWindow& view, TransformResult& result);
