// "Einstellungen für Dateiformat und Vorschau" of the image window: the
// histogram of the image with the display's transfer curve, where a drag
// stretches a range (the black and white point) and a double click resets it,
// and the gradation type and parameter. Every change is shown in the window at
// once while the preview switch is on; OK keeps the settings, Cancel returns
// the window to its own.
#pragma once

#include <cstdint>

class ImageWindow;

inline constexpr int kHistoDialog = 18500;

// Runs the dialog for the window; true when OK ended it.
bool RunFormatSettings(ImageWindow& view);
