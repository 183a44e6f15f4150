// The image window's stacking feature: the frames of its image list combined into
// a new image window, or converted one by one (stack_command.cpp, stack_convert.cpp).
#pragma once

#include "image/window/image_window_codes.h"
#include "image/window/window_part.h"

#include <cstdint>
#include <string>
#include <vector>

class WindowServices;
class ImageDocument;
class Arry;
class ImageListFrameSource;

namespace win {
class Window;
}
class ImageStacking;
// The stacking part of the image window `window` is (bitmap_view.cpp): the way the
// room's response table reaches it without the window's class.
ImageStacking& StackingPartOf(win::Window& window);

// The stacking feature of an image window: the list's frames combined into a
// new window ("Bilder addieren") or each converted into a file of its own
// ("Bilder konvertieren"), with their enablers. The window owns it.
class ImageStacking : public WindowPart {
public:
    explicit ImageStacking(ImageWindow& view) : WindowPart(view) {}
    void CmStack();
    void CeStack(win::CommandEnabler& ce);
    void CmConvertImages(); // stack_convert.cpp
    void CeConvertImages(win::CommandEnabler& ce);
};

// Clipping passes of sigma clipping while the program runs (at least 1): each
// pass computes new limits from the values the earlier ones kept.
int32_t& StackClipPasses();

// The rows a combined stack reads of every frame at a time (0: as many as the
// combination chooses by the frames' size), so that small frames are read in
// several bands.
void SetStackBandRowsForTesting(int32_t rows);

// The settings' format word the frames of a stack or a conversion are read
// with, for a shown image of `height` rows: a mosaic shown by the file's own
// pattern (the settings hold no Bayer matrix) is read as a mosaic of that
// pattern.
uint16_t StackFormatWord(const ImageDocument& doc, int32_t height);

// The rectangle the option "Nur den aktuellen Ausschnitt berechnen" stacks: the
// window's active section within w × h (the whole image without one); false
// when nothing of it lies inside.
bool StackSectionRect(const WindowServices& window, int32_t w, int32_t h, int32_t& x0, int32_t& y0,
                      int32_t& sw, int32_t& sh);

// Where a stack's result lies on the source's grid: the origin of the stacked
// rectangle and the scaling factor.
struct StackResultPlace {
    int32_t x = 0;
    int32_t y = 0;
    double scale = 1.0;
};

// A stack's result into a new image window of the source's client, with the
// description, the source's settings (without Bayer decoding: the result is
// decoded) and a copy of the source's list. With `added` (list slots) the copy
// marks exactly those frames: the frames that went into the result. With
// `place` the sections follow the result: shifted by its origin, scaled by its
// factor. The new window, or null.
ImageWindow* OpenStackResult(ImageWindow& source, Arry& sum, const std::string& description,
                             const std::vector<int32_t>* added = nullptr,
                             const StackResultPlace* place = nullptr);
// The list slots of the first `count` frames of a combined stack, without those
// the alignment on the fly refused.
std::vector<int32_t> StackedSlots(const ImageListFrameSource& frames, int32_t count);
// The clipping passes' count of each frame's rejected values into the window's
// list: the last value of its entry's transformation data.
void StoreRejectedCounts(ImageWindow* window, const ImageListFrameSource& frames,
                         const std::vector<int64_t>& byFrame);
