// The private window messages between the program's windows, the main frame,
// the MDI client and the application, each named once. Senders and receivers sit
// on every level of the program (dialogs, grids, document windows, the shell), so
// the names live here, at the lowest level that sends them; nobody writes one of
// these numbers again. A message of one window's own parts that no other window
// sees may keep a local name, but never a number of this table.
#pragma once

#include "platform/base/win_constants.h"

#include <cstdint>

// To the application (through the main frame).
inline constexpr uint32_t WM_SWITCHTOOLBAR = win::WM_USER + 101;
inline constexpr uint32_t WM_SETUSERTOOLS = win::WM_USER + 102;

// To the main frame. The status text: wParam 1 a hint, 2 a progress line, 4 the
// status field; lParam the text.
inline constexpr uint32_t WM_STATUSTEXT = win::WM_USER + 100;
inline constexpr uint32_t WM_ACTIVESETCONTROL = win::WM_USER + 103;
// Data-set offers and changes, handed on to the client (wParam 21 or 22).
inline constexpr uint32_t WM_DATASETOFFER = win::WM_USER + 122;
inline constexpr uint32_t WM_NEXTARGUMENT = win::WM_USER + 180;
// A settings section (wParam 3: the machine-wide key, read-only; lParam the name).
inline constexpr uint32_t WM_PROFILEKEY = win::WM_USER + 181;
inline constexpr uint32_t WM_STATUSFONT = win::WM_USER + 183;
inline constexpr uint32_t WM_CLIPBOARDNAMES = win::WM_USER + 184;
inline constexpr uint32_t WM_ABOUTBOX = win::WM_USER + 185;
inline constexpr uint32_t WM_APPPRINTER = win::WM_USER + 186;
inline constexpr uint32_t WM_KEYSTROKES = win::WM_USER + 198;
inline constexpr uint32_t WM_APPENDWINDOWLIST = win::WM_USER + 199;

// To the MDI client.
inline constexpr uint32_t WM_PRINTERCHANGED = win::WM_USER + 104;
// Starts the client's Alt-key timer (wParam the period in ms).
inline constexpr uint32_t WM_ALTKEYTIMER = win::WM_USER + 105;
// The client request: a kind in wParam, a ClientRequest record in lParam.
inline constexpr uint32_t WM_CLIENTREQUEST = win::WM_USER + 120;
inline constexpr uint32_t WM_OPENARGUMENTS = win::WM_USER + 124;
inline constexpr uint32_t WM_FILESDROPPED = win::WM_USER + 125;
// Focus and the layer's placeholder after the data-set manager (wParam 0, 1, 2).
inline constexpr uint32_t WM_LAYERFOCUS = win::WM_USER + 127;
// Runs a command file (lParam its name, or null: the user chooses) in the
// command-line window.
inline constexpr uint32_t WM_RUNCOMMANDTEXT = win::WM_USER + 128;
inline constexpr uint32_t WM_WINDOWACTIVE = win::WM_USER + 189;
inline constexpr uint32_t WM_PROJECTMENU = win::WM_USER + 190;

// To document windows and their views.
// The data-set notice of the client: a notice code in wParam, a data set or a
// record in lParam.
inline constexpr uint32_t WM_DATASETNOTICE = win::WM_USER + 121;
// Output text for the command-line window (lParam the text).
inline constexpr uint32_t WM_CMDPRINT = win::WM_USER + 123;
// The main frame moved (lParam the deltas): non-modal dialogs move along.
inline constexpr uint32_t WM_FRAMEMOVED = win::WM_USER + 126;
// Requests of a data-entry grid to the window whose data it edits, and of that
// window (or the client) to the grid.
inline constexpr uint32_t WM_GRIDOWNERREQUEST = win::WM_USER + 140;
inline constexpr uint32_t WM_GRIDREQUEST = win::WM_USER + 141;
// Runs a command file in the command-line window (wParam 17).
inline constexpr uint32_t WM_CMDRUNFILE = win::WM_USER + 150;
// The file-information dialog asks its owner to load a container object.
inline constexpr uint32_t WM_FILEINFO_REQUEST = win::WM_USER + 161;
// A dialog tells its owner that it closed (wParam flags, lParam the dialog).
inline constexpr uint32_t WM_DIALOGCLOSED = win::WM_USER + 162;
inline constexpr uint32_t WM_FOCUSREQUEST = win::WM_USER + 163;
// Write the settings (broadcast from the frame through the client).
inline constexpr uint32_t WM_SAVESETTINGS = win::WM_USER + 182;
// Open a recent file of the window's kind (wParam the recent code).
inline constexpr uint32_t WM_OPENRECENT = win::WM_USER + 187;
// Select a diagram of the plot (wParam 0 to 11).
inline constexpr uint32_t WM_QUICKSELECT = win::WM_USER + 188;
// Data sets dragged from a list: wParam the drop code, lParam the drop record.
inline constexpr uint32_t WM_DROPDATASETS = win::WM_USER + 191;
// The content's change state (views to their frame, frames to the client).
inline constexpr uint32_t WM_CHANGESTATE = win::WM_USER + 192;
// The id of a document window (views ask their frame; the frame the active one).
inline constexpr uint32_t WM_WINDOWID = win::WM_USER + 193;
inline constexpr uint32_t WM_LAYER = win::WM_USER + 194;
inline constexpr uint32_t WM_LAYERFILTER = win::WM_USER + 195;
inline constexpr uint32_t WM_ZRANK = win::WM_USER + 196;
// Show or hide the view's non-modal dialogs with the window (wParam the show code).
inline constexpr uint32_t WM_VIEWSHOW = win::WM_USER + 197;
