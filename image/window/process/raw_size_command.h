// "&Kompatibilität mit früheren RAW-Bildgrößen": whether camera RAW files keep
// odd margins of their active area as the file gives them (the sizes earlier
// versions of the program read) or get the decoder's even ones. The setting is
// program-wide; each window keeps its own copy in its image list, with which its
// readers read.
#pragma once

#include <cstdint>

class ImageWindow;
namespace win {
struct CommandEnabler;
}

enum : int {
    CM_BV_RAWSIZECOMPAT = 17923,
};

// The program-wide setting ("LibRawOddCompatibility" of the image window's
// settings, read when a window is set up; on unless stored otherwise).
bool RawSizeCompatibility(ImageWindow& view);
// Tests set it back.
void ResetRawSizeCompatibilityForTesting();
// A document that brings masters read from their files and a list whose master
// frame is a camera RAW one row higher or lower than those masters was saved
// under the other RAW size mode: the window's mode is turned when the frame then
// has the masters' height. True when it was turned.
bool FitRawSizeToMasters(ImageWindow& view, int32_t masterHeight);
// Runs the command; false for other ids.
bool RawSizeCommand(ImageWindow& view, int32_t id);
// The menu entry is checked while the setting is on; false for other ids.
bool RawSizeEnabler(ImageWindow& view, win::CommandEnabler& ce);
