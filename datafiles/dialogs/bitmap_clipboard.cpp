/*
 * Replaces the clipboard's contents with a bitmap, setting the image only after emptying succeeded
 * and closing the clipboard either way.
 */
#include "datafiles/dialogs/bitmap_clipboard.h"

#include "datafiles/xdf_clipboard.h"
#include "platform/qt/system_clipboard.h"

#include <QImage>

const char* CopyBitmapToClipboard(win::HWND window, const QImage& bitmap) {
    if (!win::Clipboard::Open(window)) return kClipBlockedText;
    const bool ok = win::Clipboard::Empty() && win::SystemClipboard::SetImage(bitmap);
    win::Clipboard::Close();
    return ok ? nullptr : kClipCannotCopyText;
}
