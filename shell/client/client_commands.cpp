// The client command table: the main menu's commands, their enablers and the
// client's private messages that are not its own set-up, each routed to its
// operation. Operations of the subsystems above the shell are installed at
// start-up; until then their commands stay greyed.
#include "shell/client/client_commands.h"

#include "shell/client/dset_files.h"

#include "core/datasets/dset_classify.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "platform/qt/menu.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/dset_edits.h"
#include "shell/client/velquo_p.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/shell_messages.h"

#include <map>

using namespace win;
using namespace shell;

namespace {

// One registered run of command ids. The map key holds the first id and `last` the final one, both
// inclusive, so a single command has the same number in both places.
struct CommandRange {
    int last;
    ClientCommandHandler handler;
};

// Built at the first call, so a registration made during static initialisation finds a constructed
// map. SetClientCommand writes it and FindClientCommand reads it.
std::map<int, CommandRange>& Commands() {
    static std::map<int, CommandRange> commands;
    return commands;
}

// Project kinds whose windows take the active-set keys themselves.
bool TakesQuickSelection(const DMDIChild* w) {
    // Without an active window the client handles the key itself. Windows of kind 0, 2 and 6 also
    // leave it to the client; for other kinds CmQuickSelect passes the key on to the window.
    if (!w) return false;
    const int32_t kind = ProjectWindowKind(w->WindowId());
    return kind != 0 && kind != 2 && kind != 6;
}

} // namespace

// The result is a mask of data shapes, of which EvCommandEnable wants at least one bit present in
// the active set. Zero means that no shape is demanded here, not that the command is impossible.
// 7141 is missing from the cases because it needs two shapes at once, which this mask cannot
// express.
uint32_t TransformShape(int id) {
    switch (id) {
    case 7134:
    case 7135:
    case 7136:
    case 7139:
    case 7140:
    case 7149:
        return kXyzCurve;
    case 7145:
    case 7148:
        return kXyzZ1D;
    case 7154:
    case 7156:
        return kXyzPointList;
    case 7152:
    case 7153:
    case 7155:
        return kXyzGrid;
    // Any one of the three shapes is enough: a set that is just a grid passes the test as well as
    // one that is just a curve.
    case 7157:
        return kXyzCurve | kXyzGrid | kXyzPointList;
    default:
        return 0;
    }
}

// One shared table, filled at the first call and handed out by reference, so a change to a member
// holds for the whole program. The dispatch and enabling code below tests a member before calling
// it, and an empty one counts as a subsystem that is not there.
DataSetOperations& DataSetCommandOperations() {
    // The client's own data-set commands and transforms, and the lists of the data
    // files and folders used last.
    static DataSetOperations operations = [] {
        DataSetOperations o;
        o.newDataSets = [](Velquo& c, int32_t position, int32_t count) {
            return c.Edits().CmNewDataSets(position, count);
        };
        o.deleteDataSets = [](Velquo& c, int32_t first, int32_t ask) {
            return c.Edits().CmDeleteDataSets(first, ask);
        };
        o.moveDataSets = [](Velquo& c, int32_t first, int32_t count) {
            return c.Edits().CmMoveDataSets(first, count);
        };
        o.chooseActiveDataSet = [](Velquo& c) { return c.Edits().ChooseActiveDataSet(); };
        o.copyDataSet = [](Velquo& c, int32_t dest, int32_t src) {
            return c.Edits().CopyDataSet(dest, src);
        };
        o.gridTransform = [](Velquo& c, int32_t id, int32_t set) {
            c.Edits().GridTransform(id, set);
        };
        // CanSmooth reports through an enabler, so a temporary one serves as a probe and its
        // `enabled` flag becomes the answer.
        o.canSmooth = [](Velquo& c, int32_t mode) {
            CommandEnabler ce;
            c.Edits().CanSmooth(ce, mode);
            return ce.enabled;
        };
        o.axisArithmetic = [](Velquo& c, int32_t id, int32_t set) {
            c.Edits().AxisArithmetic(id, set);
        };
        o.combineDataSets = [](Velquo& c, int32_t operation) {
            c.Edits().CombineDataSets(operation);
        };
        o.fourierTransform = [](Velquo& c, int32_t kind) { c.Edits().FourierTransform(kind); };
        // The data files used last (from 15900) and their folders (from 15920).
        o.openRecent = [](Velquo& c, int32_t code) -> int32_t {
            // The code is an offset, and this restores the command id from which
            // RunInstalledCommand subtracted the same base. The id then selects the list: files
            // below kRecentDirBase, folders in the 30 ids from there on, projects in the 13 ids
            // from kRecentProjectBase.
            const int32_t id = CM_RECENT_FIRST + code;
            if (id < DsetFiles::kRecentDirBase) {
                c.Files().CmRecentDataFile(win::UINT(id));
            } else if (id < DsetFiles::kRecentDirBase + 30) {
                c.Files().CmRecentDataDir(win::UINT(id));
            } else if (id >= DsetFiles::kRecentProjectBase &&
                       id <= DsetFiles::kRecentProjectBase + 12) {
                c.Files().OpenRecentProject(win::UINT(id));
            } else {
                // An id in none of the lists gives 0, which RunInstalledCommand passes on as "not
                // handled".
                return 0;
            }
            return 1;
        };
        return o;
    }();
    return operations;
}

// Registers a handler for first to last, replaces the entry with the same first id, or removes
// that entry when the handler is null. Ranges must not overlap, because the lookup examines one
// candidate: with 100 to 200 and 150 to 150 registered, 160 finds the entry at 150, exceeds its
// end and gets no handler.
void SetClientCommand(int first, int last, ClientCommandHandler handler) {
    if (handler)
        Commands()[first] = {last, handler};
    else
        Commands().erase(first);
}

namespace {
ClientDropHandler g_dropHandler = nullptr;

// Check-mark callbacks by single command id, kept apart from the handlers so that either can be
// set or removed without the other.
std::map<int, ClientCommandCheck>& Checks() {
    static std::map<int, ClientCommandCheck> checks;
    return checks;
}
} // namespace

// A null check removes the entry. The callback is consulted in EvCommandEnable for the ids listed
// in kMenuCommands; for an id outside them it has no effect.
void SetClientCommandCheck(int id, ClientCommandCheck check) {
    if (check)
        Checks()[id] = check;
    else
        Checks().erase(id);
}

void SetClientDropHandler(ClientDropHandler handler) {
    g_dropHandler = handler;
}

// The record travels as an address in the message parameter and is handed on untyped, so sender
// and installed handler must agree on its type. With no handler installed the answer is 0.
LRESULT VelquoPrivate::EvDropDataSets(WPARAM code, LPARAM record) {
    return g_dropHandler ? g_dropHandler(q, int32_t(code), reinterpret_cast<void*>(record)) : 0;
}

// Finds the range with the greatest first id not above `id`, then checks its end. With 7492 to
// 7495 registered, 7494 steps back to the entry at 7492 and gets its handler, while 7496 reaches
// the same entry but lies past its end and gives null.
ClientCommandHandler FindClientCommand(int id) {
    auto& commands = Commands();
    auto it = commands.upper_bound(id);
    // No range starts at or below the id, which also covers the empty map; stepping back from
    // begin() would be undefined.
    if (it == commands.begin()) return nullptr;
    --it;
    return id <= it->second.last ? it->second.handler : nullptr;
}

// Proposes where a deletion should start: the last set if it holds data, otherwise the first of
// the run of empty sets at the end. With six sets of which 3, 4 and 5 are empty and 2 is filled,
// the walk goes from 5 down to 3 and stops there.
int32_t ProposedSetToDelete(const Velquo& client) {
    const int32_t last = client.Count() - 1;
    const VelquoData* set = client.At(last);
    if (!set) return 0;
    if (ClassifyXYZ(&set->X, &set->Y, &set->Z) != 0) return last;
    int32_t first = last;
    // Set 0 is not examined, so the run ends at 1 at the lowest. The loop relies on At giving a
    // set for every index below the last.
    while (first > 1) {
        const VelquoData* before = client.At(first - 1);
        if (ClassifyXYZ(&before->X, &before->Y, &before->Z) != 0) break;
        --first;
    }
    // The lower bound matters when set 0 is the sole set and empty: the loop does not run, and 1
    // is returned instead of 0.
    return std::max(first, 1);
}

// Binds ids to members of several classes: the projects, the data files and the client's private
// part. Some commands with a handler but no enable entry, such as CM_LOADDATASETS, are enabled in
// the switch of Velquo::EvCommandEnable instead.
const ResponseTable& VelquoCommandTable::ClassResponseTable() {
    static const Response entries[] = {
        Response{},
        OnCommand<&ClientProjects::CmOpenProject>(CM_OPENPROJECT),
        OnCommand<&ClientProjects::CmNewProject>(CM_NEWPROJECT),
        OnCommand<&ClientProjects::CmSplitProject>(CM_SPLITPROJECT),
        OnCommandEnable<&ClientProjects::CeProjectNamed>(CM_SPLITPROJECT),
        OnCommand<&ClientProjects::CmChooseTemplate>(CM_CHOOSETEMPLATE),
        OnCommand<&ClientProjects::CmNewFromDefault>(CM_NEWFROMDEFAULT),
        OnCommand<&ClientProjects::CmSaveAsDefault>(CM_SAVEASDEFAULT),
        OnCommand<&ClientProjects::CmToggleStartupProject>(CM_STARTUPPROJECT),
        OnCommandEnable<&ClientProjects::CeStartupProject>(CM_STARTUPPROJECT),
        OnCommand<&ClientProjects::CmSaveProject>(CM_SAVEPROJECT),
        OnCommand<&ClientProjects::CmSaveProjectAs>(CM_SAVEPROJECTAS),
        OnCommand<&VelquoPrivate::CmProjectPopup>(CM_PROJECTPOPUP),
        OnMessage<&VelquoPrivate::EvOpenArguments>(WM_OPENARGUMENTS),
        OnMessage<&VelquoPrivate::EvFilesDropped>(WM_FILESDROPPED),
        OnMessage<&VelquoPrivate::EvProjectMenu>(WM_PROJECTMENU),
        OnMessage<&VelquoPrivate::EvOpenRecent>(WM_OPENRECENT),
        OnCommand<&DsetFiles::CmFileInfo>(CM_FILEINFO),
        OnCommand<&DsetFiles::LoadDataSetFile>(CM_LOADDATASETS),
        OnCommand<&DsetFiles::SaveDataSetFile>(CM_SAVEDATASETS),
        OnCommand<&DsetFiles::CmImportAuto>(CM_IMPORTAUTO),
        OnCommand<&DsetFiles::CmImportAsyst>(CM_IMPORTASYST),
        OnCommand<&DsetFiles::CmImportText>(CM_IMPORTTEXT),
        OnCommand<&DsetFiles::CmImportCurves>(CM_IMPORTCURVES),
        OnCommand<&DsetFiles::CmImportBitmap>(CM_IMPORTBITMAP),
        OnCommand<&DsetFiles::CmImportExcel>(CM_IMPORTEXCEL),
        OnCommand<&DsetFiles::CmImportBinary>(CM_IMPORTBINARY),
        OnCommand<&DsetFiles::CmExportText>(CM_EXPORTTEXT),
        OnCommand<&DsetFiles::CmExportBitmaps>(CM_EXPORTBITMAPS),
        OnCommand<&DsetFiles::CmExportExcel>(CM_EXPORTEXCEL),
        OnCommand<&DsetFiles::CmExportAsyst>(CM_EXPORTASYST),
        OnCommand<&DsetFiles::CmExportPlotObject>(CM_EXPORTPLOTOBJECT),
        OnCommandEnable<&DsetFiles::CeExportDataSets>(CM_EXPORTTEXT),
        OnCommandEnable<&DsetFiles::CeExportDataSets>(CM_EXPORTBITMAPS),
        OnCommandEnable<&DsetFiles::CeExportDataSets>(CM_EXPORTEXCEL),
        OnCommandEnable<&DsetFiles::CeExportDataSets>(CM_EXPORTASYST),
        OnMessage<&DsetFiles::EvFileInfoRequest>(WM_FILEINFO_REQUEST),
        OnCommand<&VelquoPrivate::CmStartupManager>(CM_STARTUPMANAGER),
        OnCommand<&VelquoPrivate::CmMenuOpened>(CM_INITMENU),
        OnCommandRange<&VelquoPrivate::CmQuickSelect>(CM_QUICKSET_FIRST, CM_QUICKSET_LAST),
        OnCommand<&VelquoPrivate::CmToolbarSwitch>(CM_TOOLBARSWITCH),
        OnCommand<&VelquoPrivate::CmStatusbarSwitch>(CM_STATUSBARSWITCH),
        OnCommandEnable<&VelquoPrivate::CeToolbarSwitch>(CM_TOOLBARSWITCH),
        OnCommandEnable<&VelquoPrivate::CeStatusbarSwitch>(CM_STATUSBARSWITCH),
    };
    // The table refers to the entry array by address, so both have to be static to outlive this
    // call. The first member links to the window's own table.
    static const ResponseTable table{&Window::ClassResponseTable(), entries, std::size(entries)};
    return table;
}

// ---------------------------------------------------------------------------
// Commands that go to the installed operations.

bool Velquo::EvCommand(UINT id, HWND control, UINT notifyCode) {
    if (int(id) == CM_PLOTTARGET) {
        // A plot window chose itself as the target; its window id is the code.
        Windows().SetCurrentPlot(int32_t(notifyCode));
        return true;
    }
    // The inherited handling comes first, and what it takes does not reach the installed
    // operations. A handler registered with SetClientCommand for such an id would therefore not
    // run.
    if (Window::EvCommand(id, control, notifyCode)) return true;
    return d_->RunInstalledCommand(int(id));
}

// Tries the data-set ranges, the single commands, the recent lists and at last the registered
// handlers. A missing operation does not end the search, so a registered handler can still take
// its id. Apart from the recent lists, true means that the command was taken, even if the
// operation itself did nothing.
bool VelquoPrivate::RunInstalledCommand(int id) {
    DataSetOperations& ops = DataSetCommandOperations();
    const int32_t active = active_;
    if (id >= CM_TRANSFORM_FIRST && id <= CM_TRANSFORM_LAST && ops.gridTransform) {
        ops.gridTransform(q, id, active);
        return true;
    }
    if (id >= CM_ARITHMETIC_FIRST && id <= CM_ARITHMETIC_LAST && ops.axisArithmetic) {
        ops.axisArithmetic(q, id, active);
        return true;
    }
    // An interpolation first copies set 1 into set 0 and then combines. If the copy gives 0
    // nothing is combined, yet the command counts as taken. 7418 is left out and goes on to the
    // later steps.
    if (id >= CM_INTERPOLATE_FIRST && id <= CM_INTERPOLATE_LAST && id != 7418 && ops.copyDataSet &&
        ops.combineDataSets) {
        if (ops.copyDataSet(q, 0, 1))
            ops.combineDataSets(q, id <= 7417 ? id - 7414 : id - 7419 + 4);
        return true;
    }
    // These two need no copy beforehand and have the fixed operation codes 8 and 9.
    if ((id == CM_CONVOLVE || id == CM_DECONVOLVE) && ops.combineDataSets) {
        ops.combineDataSets(q, id == CM_CONVOLVE ? 8 : 9);
        return true;
    }
    if (id >= CM_FFT_FIRST && id <= CM_FFT_LAST && ops.fourierTransform) {
        // The kinds start at 10, so the first command of the range passes 10 and the next 11.
        ops.fourierTransform(q, id - CM_FFT_FIRST + 10);
        return true;
    }
    // A break in a case means that its operation is not installed; the search then continues below
    // the switch.
    switch (id) {
    case CM_NEWSETS:
        if (!ops.newDataSets) break;
        // The position equals the present count, so the one new set is proposed behind the last.
        ops.newDataSets(q, q.Count(), 1);
        return true;
    case CM_DELETESETS:
        if (!ops.deleteDataSets) break;
        ops.deleteDataSets(q, ProposedSetToDelete(q), 1);
        return true;
    case CM_MOVESETS:
        if (!ops.moveDataSets) break;
        ops.moveDataSets(q, 0, 1);
        return true;
    case CM_ACTIVESET:
        if (!ops.chooseActiveDataSet) break;
        ops.chooseActiveDataSet(q);
        return true;
    case CM_SETMANAGER:
        if (!openManager_) break;
        openManager_(q);
        return true;
    default:
        break;
    }
    // The result is passed on as it is: a 0 from openRecent ends the search without asking the
    // registered handlers.
    if (id >= CM_RECENT_FIRST && id <= CM_RECENT_LAST && ops.openRecent)
        return ops.openRecent(q, id - CM_RECENT_FIRST) != 0;
    if (ClientCommandHandler handler = FindClientCommand(id)) {
        handler(q, id);
        return true;
    }
    return false;
}

// Tells whether a command has a taker without running it, and whatever its enabled state. It
// repeats the ranges of RunInstalledCommand, so a new range or case belongs in both. Registered
// handlers are asked first because the range tests below return at once, even when their operation
// is missing.
bool ClientAnswersCommand(const Velquo& client, int id) {
    if (id == CM_PLOTTARGET || client.HandlesCommand(UINT(id)) || FindClientCommand(id))
        return true;
    const DataSetOperations& ops = DataSetCommandOperations();
    if (id >= CM_TRANSFORM_FIRST && id <= CM_TRANSFORM_LAST) return ops.gridTransform != nullptr;
    if (id >= CM_ARITHMETIC_FIRST && id <= CM_ARITHMETIC_LAST) return ops.axisArithmetic != nullptr;
    if (id >= CM_INTERPOLATE_FIRST && id <= CM_DECONVOLVE) return ops.combineDataSets != nullptr;
    if (id >= CM_FFT_FIRST && id <= CM_FFT_LAST) return ops.fourierTransform != nullptr;
    if (id >= CM_RECENT_FIRST && id <= CM_RECENT_LAST) return ops.openRecent != nullptr;
    switch (id) {
    case CM_NEWSETS:
        return ops.newDataSets != nullptr;
    case CM_DELETESETS:
        return ops.deleteDataSets != nullptr;
    case CM_MOVESETS:
        return ops.moveDataSets != nullptr;
    case CM_ACTIVESET:
        return ops.chooseActiveDataSet != nullptr;
    case CM_SETMANAGER:
        return true; // the manager's opener, or nothing while it is not installed
    default:
        return false;
    }
}

// True means that the state of the command has been decided here or by the inherited handling;
// false leaves it open. The id ranges must match those that RunInstalledCommand serves, or a
// command would be enabled without anything to run.
bool Velquo::EvCommandEnable(CommandEnabler& ce) {
    if (Window::EvCommandEnable(ce)) return true;
    const int id = int(ce.id);
    DataSetOperations& ops = DataSetCommandOperations();
    const VelquoData* set = At(d_->active_);
    // The shape is a bit mask and is 0 without an active set, which greys the transforms that
    // demand a shape.
    const uint32_t shape = set ? uint32_t(ClassifyXYZ(&set->X, &set->Y, &set->Z)) : 0;
    if (id >= CM_TRANSFORM_FIRST && id <= CM_TRANSFORM_LAST) {
        bool on = ops.gridTransform != nullptr;
        if (id >= 7131 && id <= 7133) {
            // Smoothing modes for 7131, 7132 and 7133 in that order, so 7132 asks for mode 0. The
            // operation decides for itself whether the mode is possible.
            static const int32_t kModes[] = {1, 0, 3};
            on = on && ops.canSmooth && ops.canSmooth(*this, kModes[id - 7131]);
        } else if (id == 7141) {
            // Both bits are required here, unlike the following branch, where one of the needed
            // bits is enough.
            on = on && (shape & kXyzCurve) && (shape & kXyzPointList);
        } else if (const uint32_t need = TransformShape(id)) {
            // A need of 0 skips this branch, and the command then depends on the installed
            // operation alone.
            on = on && (shape & need);
        }
        ce.Enable(on);
        return true;
    }
    if (id >= CM_ARITHMETIC_FIRST && id <= CM_ARITHMETIC_LAST) {
        ce.Enable(ops.axisArithmetic != nullptr);
        return true;
    }
    if (id >= CM_INTERPOLATE_FIRST && id <= CM_DECONVOLVE) {
        // Ids below CM_CONVOLVE are interpolations, which also need the copy that
        // RunInstalledCommand makes first. The convolutions do without it.
        ce.Enable(ops.combineDataSets != nullptr &&
                  (id >= CM_CONVOLVE || ops.copyDataSet != nullptr));
        return true;
    }
    if (id >= CM_FFT_FIRST && id <= CM_FFT_LAST) {
        ce.Enable(ops.fourierTransform != nullptr);
        return true;
    }
    switch (id) {
    case CM_NEWSETS:
        ce.Enable(ops.newDataSets != nullptr);
        return true;
    case CM_DELETESETS:
        // At least two sets are needed, so the command cannot be used to remove the sole remaining
        // one. Moving has the same condition.
        ce.Enable(ops.deleteDataSets != nullptr && Count() > 1);
        return true;
    case CM_MOVESETS:
        ce.Enable(ops.moveDataSets != nullptr && Count() > 1);
        return true;
    case CM_ACTIVESET:
        ce.Enable(ops.chooseActiveDataSet != nullptr);
        return true;
    case CM_SETMANAGER:
        ce.Enable(d_->openManager_ != nullptr);
        return true;
    case CM_OPTICSWINDOW:
        // Its enabler always enables it; without the optics windows it does nothing.
        ce.Enable(true);
        return true;
    // These depend neither on the data present nor on an installed operation.
    case CM_RECENTPROJECTS:
    case CM_LOADDATASETS:
    case CM_FILEINFO:
    case CM_SAVEDATASETS:
    case CM_IMPORTAUTO:
    case CM_IMPORTASYST:
    case CM_IMPORTTEXT:
    case CM_IMPORTCURVES:
    case CM_IMPORTBITMAP:
    case CM_IMPORTEXCEL:
    case CM_IMPORTBINARY:
    case CM_EXPORTPLOTOBJECT:
    case CM_EXIT:
        ce.Enable(true);
        return true;
    default:
        break;
    }
    if (id >= CM_RECENT_FIRST && id <= CM_RECENT_LAST) {
        ce.Enable(ops.openRecent != nullptr);
        return true;
    }
    // The other commands of the main menu: enabled once their subsystem is there
    // (7496, a plot of the active set, is the client's own).
    static const int kMenuCommands[][2] = {
        {7119, 7119}, {7161, 7163}, {7165, 7173}, {7177, 7179},   {7181, 7181},
        {7186, 7187}, {7492, 7495}, {7497, 7497}, {15970, 15989},
    };
    // The pairs are inclusive id ranges. A command stays grey until a handler is registered for
    // it, while its check mark is set from the callback even when it is grey.
    for (const auto& r : kMenuCommands)
        if (id >= r[0] && id <= r[1]) {
            ce.Enable(FindClientCommand(id) != nullptr);
            if (auto check = Checks().find(id); check != Checks().end())
                ce.SetCheck(check->second(*this, id));
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// The client's own commands of the table.

void VelquoPrivate::CmQuickSelect(UINT id) {
    // A window that takes the keys gets the offset from CM_QUICKSET_FIRST as a message, and the
    // client's active set is left alone here.
    DMDIChild* active = q.Windows().ActiveChild();
    if (TakesQuickSelection(active)) {
        active->Post(WM_QUICKSELECT, id - CM_QUICKSET_FIRST, 0);
        return;
    }
    int32_t n;
    // Ids up to 7018 name a set directly, 7019 the last, 7020 the one before the active set and
    // higher ids the one after it. With set 3 active out of five, 7019 gives 4, 7020 gives 2 and
    // the next id gives 4.
    if (int(id) <= 7018)
        n = int32_t(id) - CM_QUICKSET_FIRST;
    else if (int(id) == 7019)
        n = q.Count() - 1;
    else if (int(id) == 7020)
        n = active_ - 1;
    else
        n = active_ + 1;
    // There is no wrapping round: "previous" at set 0 gives -1 and is ignored, as is a number past
    // the last set.
    if (n >= 0 && n < q.Count()) q.SetActiveDataSet(n);
}

void VelquoPrivate::CmToolbarSwitch() {
    // The frame is asked by message to switch its bar, and the flag is flipped without waiting for
    // an answer. The flag flips even when there is no parent. A change of the bar by another route
    // must update it too, or the menu shows the wrong mark.
    if (q.Parent()) q.Parent()->Post(WM_COMMAND, CM_FRAMETOOLBAR, 0);
    toolbar_ = toolbar_ ? 0 : 1;
}

void VelquoPrivate::CmStatusbarSwitch() {
    // Works like the toolbar switch, with a flag of its own.
    if (q.Parent()) q.Parent()->Post(WM_COMMAND, CM_FRAMESTATUSBAR, 0);
    statusbar_ = statusbar_ ? 0 : 1;
}

void DsetFiles::CeExportDataSets(CommandEnabler& ce) {
    // An export needs a data set that holds arrays.
    bool any = false;
    // Stops at the first set that holds arrays; an empty chain leaves the exports grey.
    for (const VelquoData* s = client_.Chain().First(); s && !any; s = s->Next())
        any = s->HoldsArrays();
    ce.Enable(any);
}

void VelquoPrivate::CeToolbarSwitch(CommandEnabler& ce) {
    // The mark comes from the client's own flag, not from asking the frame whether the bar is
    // visible.
    ce.SetCheck(toolbar_ ? 1 : 0);
}

void VelquoPrivate::CeStatusbarSwitch(CommandEnabler& ce) {
    ce.SetCheck(statusbar_ ? 1 : 0);
}

LRESULT VelquoPrivate::EvOpenRecent(WPARAM code, LPARAM) {
    DataSetOperations& ops = DataSetCommandOperations();
    // The code is an offset from CM_RECENT_FIRST, as openRecent expects, not a full command id.
    // The answer is 1 when a list took it, otherwise 0.
    return ops.openRecent ? ops.openRecent(q, int32_t(code)) : 0;
}

// WM_USER+190: the project menu into the first submenu of the popup menu lParam.
LRESULT VelquoPrivate::EvProjectMenu(WPARAM spread, LPARAM menuParam) {
    // The menu is changed in place through the address in the message, so it has to stay alive
    // during the call.
    auto* menu = reinterpret_cast<Menu*>(menuParam);
    std::unique_ptr<Menu> project = Menu::Load(CM_PROJECTMENU);
    // Both menus need a first entry, since front() on an empty list is undefined. If anything is
    // missing the popup stays as it was.
    if (!menu || !project || project->Items().empty() || menu->Items().empty()) return 0;
    MenuItem& first = menu->Items().front();
    const MenuItem& source = project->Items().front();
    // With spread 0 the whole project menu becomes one nested entry at the top, under a caption of
    // its own; otherwise its entries are laid out singly.
    if (spread == 0) {
        MenuItem popup = source;
        popup.text = "Pro&jekt\tAlt-P";
        first.items.insert(first.items.begin(), popup);
        return 0;
    }
    std::vector<MenuItem> copied;
    for (const MenuItem& item : source.items) {
        // Separators and entries without a caption are dropped, so the copied commands form one
        // unbroken block.
        if (item.IsSeparator() || item.text.empty()) continue;
        MenuItem entry = item;
        // Captions are cut to a length of 38 to limit the width. The cut works on the whole text,
        // so a shortcut after the tab can be lost with it.
        if (entry.text.size() > 38) entry.text.resize(38);
        copied.push_back(entry);
    }
    MenuItem separator;
    separator.flags = MF_SEPARATOR;
    // The block goes in front of what is already there, so the separator at its end divides the
    // two parts.
    copied.push_back(separator);
    first.items.insert(first.items.begin(), copied.begin(), copied.end());
    return 0;
}

void VelquoPrivate::CmProjectPopup() {
    std::unique_ptr<Menu> project = Menu::Load(CM_PROJECTMENU);
    if (!project || project->Items().empty()) return;
    // The popup is built from the freshly loaded menu, and the recent projects are added to it
    // before it is shown.
    Menu popup(project->Items().front().items);
    q.Files().recentProjects.UpdateMenu(popup);
    const POINT at = q.ClientToScreen(POINT{100, 100});
    // The frame is given as the owner, so the chosen command goes to it and not directly to the
    // client.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, q.Parent());
}
