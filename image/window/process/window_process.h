// The image window's processing: commands that make a new image, or change the
// one on display, from the current picture (crop, pixel weights, Bayer decoding
// and encoding, transformation, the description and the RAW size option). Each
// member takes the commands of one of the room's handlers.
#pragma once

#include "image/window/window_part.h"

namespace win {
class Window;
}
class WindowProcess;
// The processing part of the image window `window` is (bitmap_view_access.cpp):
// the way the room's response table reaches it without the window's class.
WindowProcess& ProcessPartOf(win::Window& window);

class WindowProcess : public WindowPart {
public:
    explicit WindowProcess(ImageWindow& view) : WindowPart(view) {}

    void CmDescription(win::UINT id);
    void CmCrop(win::UINT id);
    void CmPixelWeights(win::UINT id);
    void CmDebayer(win::UINT id);
    void CmTransform(win::UINT id);
    void CmProcessing(win::UINT id);
    void CmRawSize(win::UINT id);
    void CmBayerArtefacts(win::UINT id);
    // The clipboard image's colours combined with the window's image.
    void CmColourCombine(win::UINT id);

    void CeDescription(win::CommandEnabler& ce);
    void CePixelWeights(win::CommandEnabler& ce);
    void CeRawSize(win::CommandEnabler& ce);
    // The commands on the picture on display: the crop from the section and the
    // cut to it need the section too, the bad-pixel map its data.
    void CeProcessing(win::CommandEnabler& ce);
};
