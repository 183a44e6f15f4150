// The image window's alignment: automatic and manual alignment, the match
// weighting and the distortion-correction template.
#pragma once

#include "image/window/window_part.h"

#include <cstdint>

namespace win {
class Window;
}
class WindowAlignment;
// The alignment part of the image window `window` is (bitmap_view_access.cpp):
// the way the room's response table reaches it without the window's class.
WindowAlignment& AlignmentPartOf(win::Window& window);

class WindowAlignment : public WindowPart {
public:
    explicit WindowAlignment(ImageWindow& view) : WindowPart(view) {}

    // --- Automatic alignment (auto_align.cpp): 18250, its enabler (also of 18251
    // and 18252 by the list), the run with or without the distortion template,
    // the weighting of the match rating, and the messages 1241 and 1242.
    void CmAutoAlign();
    // Manual alignment (manual_align.cpp): 18251; 1 when it went on to stacking.
    int32_t CmManualAlign();
    void CmManualAlignCommand() { CmManualAlign(); }
    // The distortion-correction template (distortion_commands.h): 18070 .. 18075,
    // and the template entered into the list, with a new alignment when asked.
    void CmDistortionCommand(win::UINT id);
    void CeDistortionCommand(win::CommandEnabler& ce);
    void IncorporateDistortionTemplate(bool realign, bool withMaster);
    void CeAlign(win::CommandEnabler& ce);
    void RunAlignment(bool useTemplate);
    bool CmMatchWeighting(bool withBlock);
    void CmMatchWeightingCommand() { CmMatchWeighting(true); }
    win::LRESULT EvAlignOne(win::WPARAM kind, win::LPARAM record);
    win::LRESULT EvAlignResult(win::WPARAM kind, win::LPARAM record);
};
