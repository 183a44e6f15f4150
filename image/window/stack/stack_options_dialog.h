// The stacking options dialog "Bilder überlagern:" of the image window: it shows
// the list's stacking values, tests the option rules when OK is chosen (a broken
// rule shows its text and keeps the dialog open) and writes the values back.
#pragma once

#include <cstdint>

class ImageWindow;

enum : int {
    kStackOptionsDialog = 19100,
    kStackOptionsFirstBox = 19112, // the box of option bit k is this id + k
    kStackScalingGroup = 19134,
    kStackPassesEdit = 19143, // clipping passes of sigma clipping
    kStackOptionsOk = 19146,
    kStackShowDeviations = 19147,
};

// Runs the dialog over the view's list. On OK the values are in the list (and the
// clipping passes in StackClipPasses), `options` holds the whole option word
// (bits 16 to 19 live only while the program runs) and the result is true; Cancel
// or Escape leave the list unchanged and give false. "Abw. anzeigen" takes the
// values into the list and shows the deviation histogram, from whose "Zurück"
// the options open again; any other end there gives false.
bool RunStackOptionsDialog(ImageWindow& view, uint32_t& options);
// Bits 16 to 19 of the option word, kept from one use of the dialog to the next
// while the program runs (at first on-the-fly alignment only).
uint32_t& StackUpperOptions();
