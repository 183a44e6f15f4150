// The client command table: command ids of the main menu, its accelerators and
// the client's start-up stages, and the places where the subsystems above the
// shell hand the client the operations behind their menu commands. A command
// whose operation is not installed stays greyed.
#pragma once

#include "datafiles/dialogs/recent_commands.h"

#include <cstdint>

class Velquo;

namespace shell {

// Project menu (menu resource 7102).
inline constexpr int CM_PROJECTMENU = 7102;
inline constexpr int CM_OPENPROJECT = 7110;
inline constexpr int CM_NEWPROJECT = 7111;
inline constexpr int CM_NEWFROMDEFAULT = 7113;
inline constexpr int CM_CHOOSETEMPLATE = 7114;
inline constexpr int CM_SAVEASDEFAULT = 7115;
inline constexpr int CM_STARTUPPROJECT = 7116;
inline constexpr int CM_SAVEPROJECT = 7117;
inline constexpr int CM_SAVEPROJECTAS = 7118;
inline constexpr int CM_PROJECTDESCRIPTION = 7119;
inline constexpr int CM_RECENTPROJECTS = 7120;
inline constexpr int CM_PROJECTPOPUP = 7121;
inline constexpr int CM_SPLITPROJECT = 7122;

// Start-up stages.
inline constexpr int CM_STARTUPMANAGER = 7107;

// Active-set quick selection (Alt+1 .. Alt+9, Alt+0, Alt+-, Alt++).
inline constexpr int CM_QUICKSET_FIRST = 7010;
inline constexpr int CM_QUICKSET_LAST = 7021;
// Data sets.
inline constexpr int CM_ACTIVESET = 7185;
inline constexpr int CM_NEWSETS = 7189;
inline constexpr int CM_DELETESETS = 7190;
inline constexpr int CM_MOVESETS = 7191;
inline constexpr int CM_SETMANAGER = 7192;
// Transforms.
inline constexpr int CM_TRANSFORM_FIRST = 7131;
inline constexpr int CM_TRANSFORM_LAST = 7157;
inline constexpr int CM_ARITHMETIC_FIRST = 7302;
inline constexpr int CM_ARITHMETIC_LAST = 7399;
inline constexpr int CM_INTERPOLATE_FIRST = 7414;
inline constexpr int CM_INTERPOLATE_LAST = 7422;
inline constexpr int CM_CONVOLVE = 7423;
inline constexpr int CM_DECONVOLVE = 7424;
inline constexpr int CM_FFT_FIRST = 7425;
inline constexpr int CM_FFT_LAST = 7428;
// Tool bar and status bar switches, and the frame's commands they post.
inline constexpr int CM_TOOLBARSWITCH = 7490;
inline constexpr int CM_STATUSBARSWITCH = 7491;
inline constexpr int CM_FRAMESTATUSBAR = 32040;
inline constexpr int CM_FRAMETOOLBAR = 32041;
// Windows.
inline constexpr int CM_OPTICSWINDOW = 7498;
// A plot window chooses itself as the target of other program parts.
inline constexpr int CM_PLOTTARGET = 11712;
// Recent files, directories and projects.
inline constexpr int CM_RECENT_FIRST = kRecentFileFirst;
inline constexpr int CM_RECENT_LAST = kRecentProjectLast;

} // namespace shell

// The data-set commands and transforms behind the menu (the client's data-set
// operations fill these in).
struct DataSetOperations {
    int32_t (*newDataSets)(Velquo& client, int32_t position, int32_t count) = nullptr;
    int32_t (*deleteDataSets)(Velquo& client, int32_t first, int32_t ask) = nullptr;
    int32_t (*moveDataSets)(Velquo& client, int32_t first, int32_t count) = nullptr;
    bool (*chooseActiveDataSet)(Velquo& client) = nullptr;
    bool (*copyDataSet)(Velquo& client, int32_t dest, int32_t src) = nullptr;
    int32_t (*openRecent)(Velquo& client, int32_t code) = nullptr;
    void (*gridTransform)(Velquo& client, int32_t id, int32_t set) = nullptr;
    bool (*canSmooth)(Velquo& client, int32_t mode) = nullptr;
    void (*axisArithmetic)(Velquo& client, int32_t id, int32_t set) = nullptr;
    void (*combineDataSets)(Velquo& client, int32_t operation) = nullptr;
    void (*fourierTransform)(Velquo& client, int32_t kind) = nullptr;
};
DataSetOperations& DataSetCommandOperations();

// The shape the transform entries (7131 to 7157) need of their set, by command
// id: a mask of classification bits of which any must be set (0: none needed).
uint32_t TransformShape(int id);

// The commands of the other subsystems (files, import and export, windows, user
// tools): a handler for a range of ids, given the id.
using ClientCommandHandler = void (*)(Velquo& client, int id);
void SetClientCommand(int first, int last, ClientCommandHandler handler);
ClientCommandHandler FindClientCommand(int id);
// Whether the client runs a command when it arrives: its own table, the
// installed data-set operations and the registered client commands.
bool ClientAnswersCommand(const Velquo& client, int id);
// The tick of such a command's menu entry (0 or 1); without one the entry is
// not ticked.
using ClientCommandCheck = int (*)(Velquo& client, int id);
void SetClientCommandCheck(int id, ClientCommandCheck check);

// Data sets dropped on the client's free area (WM_DROPDATASETS): the answer to
// the drop code, given the drop record. Without a handler the client takes none.
using ClientDropHandler = intptr_t (*)(Velquo& client, int32_t code, void* record);
void SetClientDropHandler(ClientDropHandler handler);

// The set the delete command proposes: the last set when it holds data, else the
// first of the empty sets at the end (never set 0).
int32_t ProposedSetToDelete(const Velquo& client);
