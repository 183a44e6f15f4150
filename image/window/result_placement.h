// Where a processing result goes: into a new image window or in place of this
// window's image, described by the step that made it.
#pragma once

#include <string>

class Arry;
class BitmapView;

// A new window (with this window's settings when keepSettings) or this window
// (its settings reset to the defaults unless keepSettings, since they are now
// part of the pixels; masters the result no longer needs switched off). With
// shiftSections the sections and regions follow the active section's start. The
// image is taken over. The window that shows the result, or null.
BitmapView* PlaceResult(BitmapView& view, Arry& image, const std::string& text, bool newWindow,
                        bool keepSettings, bool shiftSections);

// PlaceResult with the window's description followed by the step's text.
BitmapView* ShowResult(BitmapView& view, Arry& image, bool newWindow, const std::string& stepText,
                       bool keepSettings, bool shiftSections);

// The window's description with a text appended: an empty description becomes
// the default one first, and a text " (…)" after a description ending in ")"
// joins its bracket as ", …)".
std::string DescriptionAppended(BitmapView& view, const char* text);

// A processed image as this window's image, or in a new window, described by the
// window's description with the suffix appended, and marked as a computed result.
BitmapView* TakeResultImage(BitmapView& view, Arry& image, bool newWindow, const char* suffix);
