// Before a stack whose sum covers every frame ("Summenbild umfasst alle
// Einzelbildbereiche vollständig"): the frames whose size the list does not know
// are opened for their size, under "Gesamtbildgröße wird berechnet:", whose
// "&Für alle Bilder dieselbe Größe annehmen" takes the last size read for all
// further frames without opening them.
#pragma once

namespace win {
class Window;
}
class StackDriver;
class ImageSettings;

inline constexpr int kStackExtentDialog = 18990;

// Stores the sizes into the driver's copies of the entries. True when nothing
// was to be measured or the measurement ran through; false when cancelled.
bool MeasureStackFrameSizes(win::Window* parent, StackDriver& driver,
                            const ImageSettings* settings);
