// Copying a drawn bitmap to the desktop's clipboard.
#pragma once

#include "platform/base/win_types.h"

class QImage;

// Empties the clipboard and puts the image on it; null on success, else the
// clipboard's error text.
const char* CopyBitmapToClipboard(win::HWND window, const QImage& bitmap);
