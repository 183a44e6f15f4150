// The settings dialogs of higher rooms that lower rooms open, run by the window.
#include "image/window/window_dialogs.h"

#include "image/window/align/auto_align.h"
#include "image/window/align/window_alignment.h"
#include "image/window/bitmap_view.h"
#include "image/window/histo/histo_dialog.h"

bool OpenFormatSettings(BitmapView& view) {
    return RunFormatSettings(view);
}

bool OpenMatchWeighting(BitmapView& view, bool withBlock) {
    return view.Aligning().CmMatchWeighting(withBlock);
}
