// Automatic alignment of an image window's list: the settings dialog of the star
// identification ("Bilder automatisch ausrichten:"), the alignment run that
// matches every frame's stars against the master's in timer ticks of a modeless
// progress dialog, and the messages through which a run writes its results into
// the window's list.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>

class Arry;
class NewStr;
class ImageWindow;

enum : int {
    CM_BV_AUTOALIGN = 18250,      // "Bilder &ausrichten...\tStrg+A"
    CM_BV_MATCHWEIGHTING = 18255, // "&Gewichtung für die automatische Ausrichtung wählen"
};

// The private messages of the image window (lParam: the record).
inline constexpr uint32_t WM_BV_ALIGNONE = 1241; // wParam: kind 0 .. 4
// The private message through which an alignment run or a stack hands the
// window its results: wParam 0, lParam a new NewStr with the log that the window
// takes over; wParam 1, lParam a list entry with its star figures.
inline constexpr uint32_t WM_BV_ALIGNRESULT = 1242;
// Answers of message 1241.
inline constexpr int32_t kAlignGoOn = 17;
inline constexpr int32_t kAlignFailed = 16;

inline constexpr int kAutoMatchDialog = 19300;
inline constexpr int kAutoMatchFirstBox = 19316; // the box of option bit k is this id + k
inline constexpr int kAutoMatchOk = 19339;
inline constexpr int kAutoMatchAnalyse = 19340;
inline constexpr int kAutoMatchWeighting = 19341;
inline constexpr int kAutoMatchScaleGroup = 19333;

// The mode word of the settings dialog.
enum : int32_t {
    kMatchModeManual = 1,   // from the manual alignment
    kMatchModeIdentify = 2, // star identification of one image
    kMatchModeTemplate = 4, // alignment with the distortion-correction template
    kMatchModeTemplateMaster = 8,
};

// The settings dialog: true when the settings were confirmed (or, with `always`
// false, the master already holds enough stars). `image`: the image whose stars
// are identified instead of the master's (identification mode).
bool RunAutoMatchDialog(ImageWindow& view, bool always, int32_t mode, const Arry* image);

// Shows an alignment log in the image window `window` once the event loop is
// back. The call belongs to the window: one closed before then drops the call
// and the text with it, so nothing is left behind.
void ShowAlignmentLogLater(win::HWND window, NewStr&& log);
