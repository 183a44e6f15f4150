// Manual alignment of an image window's list ("Bilder &manuell ausrichten..."):
// the frames are compared one after the other with the master in one or two
// regions (the window's sections 1 and 2), moved by buttons, keys or the mouse,
// searched for the best offset and taken over into their list entries.
#pragma once

#include <cstdint>
#include <functional>

enum : int {
    CM_BV_MANUALALIGN = 18251, // "Bilder &manuell ausrichten...\tStrg+M"
};

inline constexpr int kManualAlignDialog = 19400;
inline constexpr int kManualAlignKeys = 19401;
inline constexpr int kManualAlignList = 19447;
inline constexpr int kManualAlignFirstPicture = 19494; // + 3 x region + window index
inline constexpr int kManualAlignFirstOption = 19448;  // + option bit
// The picture windows' message to the dialog: wParam the code word (region x
// 256 + window index x 16 + kind; 0x1000 with Ctrl, 0x2000 with Shift), lParam
// the delta pair (two int32_t, 1/256 screen pixel) or 0.
inline constexpr uint32_t WM_ALIGN_PICTURE = 0x400 + 99;

// The sound at the end of an automatic run that stopped by itself (the system
// beep); replaceable so that the run's end can be observed.
std::function<void()>& ManualAlignRunEndSound();
