// The settings dialogs of higher rooms that lower rooms open on their way: the
// window's own files run them, so that a room need not include a room above it
// for a dialog.
#pragma once

#include <cstdint>

class Arry;
class BitmapView;

// "Einstellungen: Format + Vorschau" (the histogram room); true on OK.
bool OpenFormatSettings(BitmapView& view);
// The weighting of the automatic alignment's match rating
// (WindowAlignment::CmMatchWeighting).
bool OpenMatchWeighting(BitmapView& view, bool withBlock);
