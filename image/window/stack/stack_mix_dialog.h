// "Bilder kombinieren:": the limits and the brightness ratio with which the
// stacked sum and the master are mixed at the end of a stack that combines them.
#pragma once

#include <functional>

class ImageAccumulator;
class ImageList;
namespace win {
class Window;
}

enum : int {
    kStackMixDialog = 18750,
    kStackMixLow = 18752,
    kStackMixHigh = 18753,
    kStackMixRatio = 18754,
    kStackMixTestImage = 18755,
    kStackMixOk = 18759,
    kStackMixAuto = 18760,
};

// Runs the dialog over `owner` with the list's values: OK mixes the master into
// the sums (both normalised), "Automatisch bestimmen" estimates the ratio and
// opens the dialog again, limits out of order are refused with their message
// (through `showError`, the window's error box). False when cancelled. The
// limits are stored in the list after OK and after the estimate.
bool RunStackMixDialog(win::Window& owner, ImageList& list, ImageAccumulator& sums,
                       const ImageAccumulator& master,
                       const std::function<void(const char*)>& showError);
