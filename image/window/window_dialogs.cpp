// The settings dialogs of higher rooms that lower rooms open, run by the window.
#include "image/window/align/window_alignment.h"
#include "image/window/bitmap_view.h"
#include "image/window/histo/histo_dialog.h"

bool BitmapView::AskFormatSettings() {
    return RunFormatSettings(*this);
}

bool BitmapView::AskMatchWeighting(bool withBlock) {
    return Aligning().CmMatchWeighting(withBlock);
}
