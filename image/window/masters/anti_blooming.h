// The anti-blooming command of the image window, its dialog and its mouse tools;
// the correction itself is AntiBloomingPass.
#pragma once

#include "image/window/mouse/mouse_tools.h"

#include <cstdint>

class ImageWindow;
struct ImageRect;

enum : int {
    CM_BV_ANTIBLOOMING = 17855,       // "Antibl&ooming-Artefakte korrigieren"
    CM_BV_ANTIBLOOMINGSINGLE = 17856, // "Einzelnes Antiblooming-Artefakt korrigieren"
};

// The command: mode 101 repeats without the dialog; any other mode asks first.
void CmAntiBlooming(ImageWindow& view, const ImageRect* rect, int32_t mode);
