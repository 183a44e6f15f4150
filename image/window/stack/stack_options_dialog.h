// The stacking options dialog "Bilder überlagern:" of the image window: it shows
// the list's stacking values, tests the option rules when OK is chosen (a broken
// rule shows its text and keeps the dialog open) and writes the values back.
#pragma once

#include <cstdint>

class ImageList;
namespace win {
class Window;
}

enum : int {
    kStackOptionsDialog = 19100,
    kStackOptionsFirstBox = 19112, // the box of option bit k is this id + k
    kStackScalingGroup = 19134,
    kStackPassesEdit = 19143, // clipping passes of sigma clipping
    kStackOptionsOk = 19146,
    kStackShowDeviations = 19147,
};

// What the dialog offers besides the list's values: the Bayer options for a
// stack of mosaics, "only the active section" when the window has one, and the
// alpha weights when its image carries them.
struct StackOptionsSource {
    bool bayer = false;
    bool hasSection = false;
    bool hasWeights = false;
};

// Runs the dialog over `owner` with the list's values. On OK the values are in the list (and the
// clipping passes in StackClipPasses), `options` holds the whole option word
// (bits 16 to 19 live only while the program runs) and the result is true; Cancel
// or Escape leave the list unchanged and give false. "Abw. anzeigen" takes the
// values into the list and shows the deviation histogram, from whose "Zurück"
// the options open again; any other end there gives false.
bool RunStackOptionsDialog(win::Window& owner, ImageList& list, const StackOptionsSource& source,
                           uint32_t& options);
// Bits 16 to 19 of the option word, kept from one use of the dialog to the next
// while the program runs (at first on-the-fly alignment only).
uint32_t& StackUpperOptions();
