// What the sources of the grid control share.
#pragma once

#include "platform/base/win_constants.h"

// Moves the focus from the grid to the next (or previous) tab stop of its dialog
// (wParam the control); posted, so that the key that asked for it is done first.
inline constexpr win::UINT WM_GRIDNEXTCTL = win::WM_USER + 472;
