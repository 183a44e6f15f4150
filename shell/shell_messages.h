// The private window messages through which document windows, the main frame,
// the MDI client and the application talk to each other, and the command ids the
// shell itself answers.
#pragma once

#include "platform/base/win_constants.h"
#include "uikit/dialogs/client_messages.h"

#include <cstdint>

namespace shell {

using win::WM_USER;

// To the application (through the main frame).
inline constexpr uint32_t WM_SWITCHTOOLBAR = WM_USER + 101;
inline constexpr uint32_t WM_SETUSERTOOLS = WM_USER + 102;
// To the main frame.
inline constexpr uint32_t WM_STATUSTEXT = WM_USER + 100;
inline constexpr uint32_t WM_ACTIVESETCONTROL = WM_USER + 103;
inline constexpr uint32_t WM_PRINTERCHANGED = WM_USER + 104;
inline constexpr uint32_t WM_ALTKEYTIMER = WM_USER + 105;
using ::WM_CLIENTREQUEST;
using ::WM_DATASETNOTICE;
inline constexpr uint32_t WM_DATASETOFFER = WM_USER + 122;
inline constexpr uint32_t WM_OPENARGUMENTS = WM_USER + 124;
inline constexpr uint32_t WM_FILESDROPPED = WM_USER + 125;
inline constexpr uint32_t WM_FRAMEMOVED = WM_USER + 126;
// To the client: run a command file (lParam its name, or null: the user
// chooses) in the command-line window.
inline constexpr uint32_t WM_RUNCOMMANDTEXT = WM_USER + 128;
inline constexpr uint32_t WM_NEXTARGUMENT = WM_USER + 180;
inline constexpr uint32_t WM_PROFILEKEY = WM_USER + 181;
inline constexpr uint32_t WM_SAVESETTINGS = WM_USER + 182;
inline constexpr uint32_t WM_STATUSFONT = WM_USER + 183;
inline constexpr uint32_t WM_CLIPBOARDNAMES = WM_USER + 184;
inline constexpr uint32_t WM_ABOUTBOX = WM_USER + 185;
inline constexpr uint32_t WM_APPPRINTER = WM_USER + 186;
inline constexpr uint32_t WM_OPENRECENT = WM_USER + 187;
inline constexpr uint32_t WM_WINDOWACTIVE = WM_USER + 189;
inline constexpr uint32_t WM_PROJECTMENU = WM_USER + 190;
// Data sets dragged from a list: wParam the drop code, lParam the drop record.
inline constexpr uint32_t WM_DROPDATASETS = WM_USER + 191;
inline constexpr uint32_t WM_CHANGESTATE = WM_USER + 192;
inline constexpr uint32_t WM_WINDOWID = WM_USER + 193;
inline constexpr uint32_t WM_LAYER = WM_USER + 194;
inline constexpr uint32_t WM_LAYERFILTER = WM_USER + 195;
inline constexpr uint32_t WM_ZRANK = WM_USER + 196;
inline constexpr uint32_t WM_VIEWSHOW = WM_USER + 197;
inline constexpr uint32_t WM_KEYSTROKES = WM_USER + 198;
inline constexpr uint32_t WM_APPENDWINDOWLIST = WM_USER + 199;
inline constexpr uint32_t WM_DATASETDRAG = WM_USER + 191;
inline constexpr uint32_t WM_GRIDREQUEST = WM_USER + 141;

// Answers of client requests and of the frame's argument hand-out.
inline constexpr int32_t kRequestDone = 1000;
inline constexpr int32_t kRequestRefused = 1001;
// The notice of WM_GRIDREQUEST that the edited set is about to be written.
inline constexpr int32_t kGridBeforeSave = 2;

// The argument record of WM_NEXTARGUMENT.
struct ArgumentRecord {
    int32_t linkCode = 0;
    int32_t remaining = 0;
    const char* fileName = nullptr;
};

// Commands.
inline constexpr int CM_STARTUP = 7106;
inline constexpr int CM_INITMENU = 7108;
inline constexpr int CM_RESETPALETTE = 7235;
inline constexpr int CM_LAYER0 = 7430;       // .. 7439: switch to a layer
inline constexpr int CM_MOVELAYER0 = 7441;   // .. 7450: move the active window
inline constexpr int CM_EMPTYCURRENT = 7452; // 7453 .. 7461 one layer, 7462 all
inline constexpr int CM_EMPTYALL = 7462;
inline constexpr int CM_DUPLAYER = 7463;
inline constexpr int CM_SELECTFORLAYER = 7464;
inline constexpr int CM_DESELECTFROMLAYER = 7465;
inline constexpr int CM_ADDTOLAYER = 7466;
inline constexpr int CM_RENAMELAYER = 7467;
inline constexpr int CM_HELPCONTENTS = 11701;
inline constexpr int CM_HELPACTIVE = 11702;
inline constexpr int CM_HELPUSING = 11703;
inline constexpr int CM_OLDHELP = 11704;
inline constexpr int CM_ABOUT = 11705;
inline constexpr int CM_HELPMODE = 11707;
inline constexpr int CM_PRINTERSETUP = 11714;
// Ctrl+Shift+F4 of the document windows' keys: the frame takes it and does
// nothing, so that it closes no window.
inline constexpr int CM_FRAMEKEYNOOP = 11715;
inline constexpr int CM_EXIT = 24310;
// Document windows: the target of accesses by other program parts, and the recent
// lists of the window's kind (files; a second range; directories for the client).
inline constexpr int CM_TARGETWINDOW = 11711;
inline constexpr int kTargetWindowNotice = 11712;
inline constexpr int CM_WINRECENT_FIRST = 15900;
inline constexpr int CM_WINRECENT_LAST = 15912;
inline constexpr int CM_WINRECENT2_FIRST = 15920;
inline constexpr int CM_WINRECENT2_LAST = 15942;
inline constexpr int CM_RECENTCLIENT_FIRST = 15950;
inline constexpr int CM_RECENTCLIENT_LAST = 15962;
// The window list of the menus.
inline constexpr int CM_WINDOWLIST_FIRST = 32001;
inline constexpr int CM_MOREWINDOWS = 32010;
inline constexpr int CM_WINDOWLIST_LAST = 32017;

// Resources.
inline constexpr int kMainMenu = 7100;
inline constexpr int kMainAccel = 7100;

} // namespace shell
