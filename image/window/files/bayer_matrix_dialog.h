// The choice of the Bayer matrix with which a colour image is encoded as a
// mosaic ("Bayer-Bild aus RGB rekonstruieren").
#pragma once

#include <cstdint>

namespace win {
class Window;
}

inline constexpr int kBayerMatrixDialog = 18630;

// The dialog's option boxes as bits of the option word.
inline constexpr uint32_t kBayerNewWindow = 0x01;
inline constexpr uint32_t kBayerApplyPreview = 0x02;
inline constexpr uint32_t kBayerOddHeightNotice = 0x04;

// Runs the dialog: the option boxes are enabled when `checks` is given (their
// state is stored back into it), the odd-height notice when oddHeight; the
// matrix choice is preset with `matrix` when it is 0 or more, else with the
// choice of the last run (initially "RG/GB"). The chosen matrix 0-3 (named from
// the top row), −1 on Cancel. `owner` owns the dialog.
int32_t AskBayerMatrix(win::Window* owner, int32_t matrix, uint32_t* checks, bool oddHeight);
