// The private window messages through which document windows, the main frame,
// the MDI client and the application talk to each other, and the command ids the
// shell itself answers.
#pragma once

#include "datafiles/dialogs/recent_commands.h"
#include "platform/base/win_constants.h"
#include "uikit/dialogs/client_messages.h"

#include <cstdint>

namespace shell {

// The shell's code names the messages of uikit/dialogs/window_messages.h as
// its own.
using ::WM_ABOUTBOX;
using ::WM_ACTIVESETCONTROL;
using ::WM_ALTKEYTIMER;
using ::WM_APPENDWINDOWLIST;
using ::WM_APPPRINTER;
using ::WM_CHANGESTATE;
using ::WM_CLIENTREQUEST;
using ::WM_CLIPBOARDNAMES;
using ::WM_DATASETNOTICE;
using ::WM_DATASETOFFER;
using ::WM_DROPDATASETS;
using ::WM_FILESDROPPED;
using ::WM_FRAMEMOVED;
using ::WM_GRIDREQUEST;
using ::WM_KEYSTROKES;
using ::WM_LAYER;
using ::WM_LAYERFILTER;
using ::WM_LAYERFOCUS;
using ::WM_NEXTARGUMENT;
using ::WM_OPENARGUMENTS;
using ::WM_OPENRECENT;
using ::WM_PRINTERCHANGED;
using ::WM_PROFILEKEY;
using ::WM_PROJECTMENU;
using ::WM_QUICKSELECT;
using ::WM_RUNCOMMANDTEXT;
using ::WM_SAVESETTINGS;
using ::WM_SETUSERTOOLS;
using ::WM_STATUSFONT;
using ::WM_STATUSTEXT;
using ::WM_SWITCHTOOLBAR;
using ::WM_VIEWSHOW;
using ::WM_WINDOWACTIVE;
using ::WM_WINDOWID;
using ::WM_ZRANK;

using ::kRequestDone;
using ::kRequestRefused;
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
inline constexpr int CM_EXIT = kExitCommand;
// Document windows: the target of accesses by other program parts, and the recent
// lists of the window's kind (files; a second range; directories for the client).
inline constexpr int CM_TARGETWINDOW = 11711;
inline constexpr int kTargetWindowNotice = 11712;
inline constexpr int CM_WINRECENT_FIRST = kRecentFileFirst;
inline constexpr int CM_WINRECENT_LAST = kRecentFileLast;
inline constexpr int CM_WINRECENT2_FIRST = kRecentFolderFirst;
inline constexpr int CM_WINRECENT2_LAST = kRecentFolderLast;
inline constexpr int CM_RECENTCLIENT_FIRST = kRecentProjectFirst;
inline constexpr int CM_RECENTCLIENT_LAST = kRecentProjectLast;
// The window list of the menus.
inline constexpr int CM_WINDOWLIST_FIRST = 32001;
inline constexpr int CM_MOREWINDOWS = 32010;
inline constexpr int CM_WINDOWLIST_LAST = 32017;

// Resources.
inline constexpr int kMainMenu = 7100;
inline constexpr int kMainAccel = 7100;

} // namespace shell
