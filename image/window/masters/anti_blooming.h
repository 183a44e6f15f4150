// The anti-blooming command of the image window, its dialog and its mouse tools;
// the correction itself is AntiBloomingPass.
#pragma once

#include <cstdint>

class BitmapView;
struct ImageRect;

enum : int {
    CM_BV_ANTIBLOOMING = 17855,       // "Antibl&ooming-Artefakte korrigieren"
    CM_BV_ANTIBLOOMINGSINGLE = 17856, // "Einzelnes Antiblooming-Artefakt korrigieren"
};

// Mouse tools whose rectangle marks a blooming source: 100 asks for the
// settings first, 101 repeats with the settings of the last run.
inline constexpr int32_t kToolBloomingSource = 100;
inline constexpr int32_t kToolBloomingRepeat = 101;

// The command: mode 101 repeats without the dialog; any other mode asks first.
void CmAntiBlooming(BitmapView& view, const ImageRect* rect, int32_t mode);
