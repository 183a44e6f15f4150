// The MDI client: its window on a QMdiArea, the data-set operations, the palette,
// the settings of the section "Client" and its own wheel and Alt-key timer.
#include "shell/client/velquo.h"
#include "shell/client/velquo_p.h"
#include "shell/client/client_windows.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_projects.h"
#include "shell/client/dset_edits.h"
#include "shell/client/client_notify.h"

#include "shell/client/startup_files.h"

#include "platform/qt/app.h"
#include "platform/qt/keys.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "shell/app/app_services.h"
#include "shell/client/client_windows_p.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "datafiles/compression_settings.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstring>
#include <memory>

using namespace win;
using namespace shell;

namespace {
Velquo* g_client = nullptr;
constexpr UINT kAltTimer = 1;

// The number set n has after a move told as SetsMoved tells it: a target below 0
// inserts count sets at pos, a count of 0 exchanges pos and target, otherwise the
// block from pos goes in front of the set that had the number target.
int32_t NumberAfterMove(int32_t n, int32_t pos, int32_t target, int32_t count) {
    if (target < 0) return n >= pos ? n + count : n;
    if (count == 0) return n == pos ? target : n == target ? pos : n;
    const int32_t end = pos + count;
    if (n >= pos && n < end) return (target < pos ? target : target - count) + (n - pos);
    if (target < pos && n >= target && n < pos) return n + count;
    if (target > end && n >= end && n < target) return n - count;
    return n;
}
} // namespace

VQ_DEFINE_RESPONSE_TABLE(
    Velquo, VelquoCommandTable, OnMessage<&VelquoPrivate::EvSaveSettings>(WM_SAVESETTINGS),
    OnMessage<&VelquoPrivate::EvWindowActive>(WM_WINDOWACTIVE),
    OnMessage<&VelquoPrivate::EvLayer>(WM_LAYER),
    OnMessage<&VelquoPrivate::EvChangeState>(WM_CHANGESTATE),
    OnMessage<&VelquoPrivate::EvAltKeyTimer>(WM_ALTKEYTIMER),
    OnMessage<&VelquoPrivate::EvLayerFocus>(WM_LAYERFOCUS),
    OnMessage<&VelquoPrivate::EvFrameMoved>(WM_FRAMEMOVED),
    OnMessage<&VelquoPrivate::EvPrinterChanged>(WM_PRINTERCHANGED),
    OnMessage<&VelquoPrivate::EvClientRequest>(WM_CLIENTREQUEST),
    OnMessage<&VelquoPrivate::EvDataSetOffer>(WM_DATASETOFFER),
    OnMessage<&VelquoPrivate::EvActiveSetControl>(WM_ACTIVESETCONTROL),
    OnMessage<&VelquoPrivate::EvDropDataSets>(WM_DROPDATASETS),
    OnMouseWheel<&VelquoPrivate::EvMouseWheel>(),
    OnMessage<&VelquoPrivate::EvRunCommandText>(WM_RUNCOMMANDTEXT),
    OnTimer<&VelquoPrivate::EvTimer>(), OnCommand<&VelquoPrivate::CmStartup>(CM_STARTUP),
    OnCommand<&VelquoPrivate::CmResetPalette>(CM_RESETPALETTE),
    OnCommand<&VelquoPrivate::CmCreatePlot>(CM_CREATEPLOT),
    OnCommandRange<&ClientLayers::CmLayer>(CM_LAYER0, CM_LAYER0 + 9),
    OnCommandRange<&ClientLayers::CmMoveLayer>(CM_MOVELAYER0, CM_MOVELAYER0 + 9),
    OnCommandRange<&ClientLayers::CmEmptyLayer>(CM_EMPTYCURRENT, CM_EMPTYALL),
    OnCommand<&ClientLayers::CmAddToLayer>(CM_ADDTOLAYER),
    OnCommand<&ClientLayers::CmSelectForLayer>(CM_SELECTFORLAYER),
    OnCommand<&ClientLayers::CmDeselectFromLayer>(CM_DESELECTFROMLAYER),
    OnCommand<&ClientLayers::CmRenameLayer>(CM_RENAMELAYER),
    OnCommandEnable<&ClientLayers::CeNeedsLayer>(CM_SELECTFORLAYER),
    OnCommandEnable<&ClientLayers::CeNeedsLayer>(CM_DESELECTFROMLAYER),
    OnCommandEnable<&ClientLayers::CeNeedsLayer>(CM_RENAMELAYER),
    OnCommand<&ClientLayers::CmDuplicateLayer>(CM_DUPLAYER),
    OnCommandEnableRange<&ClientLayers::CeLayerEntry>(CM_LAYER0, CM_LAYER0 + 9),
    OnCommandEnableRange<&ClientLayers::CeLayerEntry>(CM_MOVELAYER0 + 1, CM_MOVELAYER0 + 9),
    OnCommandEnableRange<&ClientLayers::CeLayerEntry>(CM_EMPTYCURRENT + 1, CM_EMPTYCURRENT + 9))

namespace {
void (*g_defaultManagerOpener)(Velquo&) = nullptr;

// The activation signal of each client's MDI area: the area's widget may outlive
// the client by a turn of the event loop, and must then tell it nothing.
std::map<const Velquo*, QMetaObject::Connection>& ActivationConnections() {
    static std::map<const Velquo*, QMetaObject::Connection> connections;
    return connections;
}
} // namespace

win::LRESULT VelquoPrivate::EvRunCommandText(win::WPARAM, win::LPARAM name) {
    const auto run = FileLinkHandlers().commandText;
    return run && run(q, reinterpret_cast<const char*>(name)) ? 1 : 0;
}

Velquo::Velquo(Window* frame) : Window(frame, 0), d_(std::make_unique<VelquoPrivate>(*this)) {
    d_->palette_.InitDefault();
    d_->openManager_ = g_defaultManagerOpener;
    g_client = this;
}

Velquo::~Velquo() {
    if (auto it = ActivationConnections().find(this); it != ActivationConnections().end()) {
        QObject::disconnect(it->second);
        ActivationConnections().erase(it);
    }
    // The manager's and the section dialog's windows are children of the
    // client's: they go first.
    d_->managerDialogs_.reset();
    d_->sectionDialog_.reset();
    if (g_client == this) g_client = nullptr;
}

void Velquo::SetDefaultManagerOpener(void (*open)(Velquo&)) {
    g_defaultManagerOpener = open;
}

Velquo* Velquo::Global() {
    return g_client;
}

QMdiArea* Velquo::Area() const {
    return qobject_cast<QMdiArea*>(Widget());
}

QWidget* Velquo::MakeWidget(QWidget* parentWidget) {
    auto* area = new QMdiArea(parentWidget);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setActivationOrder(QMdiArea::CreationOrder);
    return area;
}

void Velquo::SetupWindow() {
    Window::SetupWindow();
    d_->ReadSettings();
    ActivationConnections()[this] =
        QObject::connect(Area(), &QMdiArea::subWindowActivated, Area(), [this](QMdiSubWindow* sub) {
            // The main window only lost the activation: nothing changes.
            QMdiArea* area = Area();
            if (!sub && area && area->currentSubWindow()) return;
            auto* child = dynamic_cast<DMDIChild*>(Window::FromExactWidget(sub));
            // The keys go with the active window, also when it became active
            // while the main window was not (after a dialog, or from another
            // program): the main window gives the focus back to it then.
            if (sub && area && area->window()) {
                QWidget* focus = area->window()->focusWidget();
                if (!focus || !sub->isAncestorOf(focus)) sub->setFocus(Qt::OtherFocusReason);
            }
            if (child) child->Activated();
            // The menu of the window that is active now is merged into the main
            // menu; with none left, the main menu comes back.
            Layers().UpdateLayerMenu(child, false);
        });
    Layers().UpdateLayerMenu(nullptr, false);
    InstallAreaHandling();
    if (!InitialDataSets(*this)) return;
    Post(WM_COMMAND, CM_STARTUP, 0);
}

void VelquoPrivate::ReadSettings() {
    // At set-up the frame is not yet the program's main window: it is asked as
    // the client's parent.
    std::unique_ptr<ProfileKey> key(GetProfileKey(q.Parent(), "Client", nullptr));
    if (!key) return;
    toolbar_ = key->ReadInt("Toolbar", 1);
    statusbar_ = key->ReadInt("Statusbar", 1);
    key->WorkDir(workDir_);
    key->ReadString("PrjFile", projectFile_);
    ReadPackedColors(palette_, *key, "RGB%d", 1);
    previewLimit_ = key->ReadInt("PreviewLimit", 10000);
    // The container compression stays as it is unless the settings name it.
    if (const int32_t limit = key->ReadInt("CompressionLimit", -1); limit != -1)
        SetCompressionLimit(uint32_t(limit));
    if (const int32_t level = key->ReadInt("CompressionLevel", -1); level != -1)
        SetCompressionLevel(level);
}

LRESULT VelquoPrivate::EvSaveSettings(WPARAM, LPARAM) {
    toolRequests_.Clear();
    if (std::unique_ptr<ProfileKey> key(GetProfileKey(&q, "Client", nullptr)); key) {
        key->WriteInt("Toolbar", toolbar_);
        key->WriteInt("Statusbar", statusbar_);
        key->WriteRecentDir(workDir_.empty() ? nullptr : workDir_.c_str());
        key->WriteString("PrjFile", projectFile_.c_str());
    }
    q.Windows().BroadcastSettingsWrite();
    return 0;
}

bool Velquo::CanClose() {
    // The project decides: saved, discarded, or each changed window asked.
    return Projects().CloseProjectQuery(nullptr, false);
}

// ---------------------------------------------------------------------------
// Data sets.

bool Velquo::EnsureDataSet(int32_t n) {
    if (n < 0) return false;
    if (n >= Count() && !InsertDataSets(Count(), n - Count() + 1)) return false;
    return n < Count();
}

bool Velquo::InsertDataSets(int32_t pos, int32_t count) {
    const bool inside = pos < Count();
    if (!d_->chain_.InsertNew(pos, count)) return false;
    for (int32_t i = pos; i < pos + count; ++i)
        d_->chain_.At(i)->SetDefaultStyle(i, d_->palette_);
    if (inside) {
        SetsMoved(pos, -1, count);
        d_->dataChanged_ = true;
    } else {
        NotifyWindows(kNotifyCountChanged, false);
    }
    return true;
}

bool Velquo::MakeEmptyDataSet(int32_t n) {
    VelquoData* set = At(n);
    if (set && set->HoldsArrays()) return InsertDataSets(n, 1);
    return true;
}

bool Velquo::DeleteDataSets(int32_t pos, int32_t count) {
    const int32_t total = Count();
    if (pos < 0 || pos >= total || count <= 0) return false;
    count = std::min(count, total - pos);
    if (count >= total) {
        if (total == 1) return false;
        count = total - 1;
        if (pos + count > total) pos = total - count;
    }
    if (d_->active_ >= pos && d_->active_ < pos + count)
        d_->active_ = pos;
    else if (d_->active_ >= pos + count)
        d_->active_ -= count;
    if (d_->active_ < total) SetActiveDataSet(std::min(d_->active_, total - count - 1));
    if (pos + count < total) {
        d_->chain_.Move(pos, total - count, count);
        // Told as a move to the end: a target of -1 would announce new sets.
        SetsMoved(pos, total, count);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t last = Count() - 1;
        VelquoData* set = d_->chain_.At(last);
        DataSetGoing(set, last);
        set->DestroyCopy();
        set->SetFlag(true, kSetModified);
        NotifyWindows(kNotifyRemoved, false);
        d_->chain_.RemoveFrom(last, 1);
    }
    NotifyWindows(kNotifyCountChanged, true);
    d_->dataChanged_ = true;
    return true;
}

bool Velquo::MoveDataSets(int32_t pos, int32_t target, int32_t count) {
    count = std::min(count, Count());
    if (!d_->chain_.Move(pos, target, count)) return false;
    // The windows are told where the block went in the numbering before the move
    // (the set it now stands in front of), as they follow rearrangements.
    SetsMoved(pos, target > pos ? target + count : target, count);
    d_->dataChanged_ = true;
    return true;
}

bool Velquo::SetActiveDataSet(int32_t n) {
    if (n < 0 || n >= Count()) return false;
    d_->active_ = n;
    d_->readTarget_ = -1;
    d_->ShowActiveSet();
    if (d_->managerDialogs_) d_->managerDialogs_->RefreshLists();
    return true;
}

void VelquoPrivate::ShowActiveSet() {
    char text[32];
    std::snprintf(text, sizeof text, "%d. Datensatz", active_ + 1);
    activeSetText_ = text;
    // The tool bar's number field shows it (a field that is gone answers nothing).
    if (activeSetControl_)
        win::SendMessage(win::HWND(activeSetControl_), win::WM_SETTEXT, 0,
                         win::LPARAM(activeSetText_.c_str()));
}

int VelquoPrivate::NameChanged(VelquoData* set) {
    set->SetFlag(true, kSetRenamed);
    q.NotifyWindows(kNotifyNames, false);
    chain_.SetAllFlags(kSetRenamed, false);
    return 1;
}

int Velquo::RenameDataSet(int32_t n, const char* name) {
    VelquoData* set = At(n);
    if (!set) return 0;
    if (!name) name = "";
    if (std::strcmp(set->Name(), name) == 0) return 0;
    set->SetName(name);
    return d_->NameChanged(set);
}

int Velquo::AppendDataSetName(int32_t n, const char* text) {
    VelquoData* set = At(n);
    if (!set || !text || !*text) return 0;
    const std::size_t length = std::strlen(set->Name());
    if (length >= 77) return 0;
    std::string name = set->Name();
    if (length > 0) name += ", ";
    name += text;
    set->SetName(name.c_str());
    return d_->NameChanged(set);
}

int Velquo::MarkDataSetQuiet(int32_t n, bool on) {
    VelquoData* set = At(n);
    if (!set || ((set->flags & kSetUnsaved) != 0) == on) return 0;
    set->SetFlag(on, kSetUnsaved);
    d_->dataChanged_ = true;
    return 1;
}

int Velquo::MarkDataSet(int32_t n, bool on) {
    if (!MarkDataSetQuiet(n, on)) return 0;
    NotifyWindows(kNotifyMarks, false);
    return 1;
}

int Velquo::MarkDataSets(const IndexList& sets, bool on) {
    int changed = 0;
    for (int32_t i = 0; i < sets.Count(); ++i)
        changed |= MarkDataSetQuiet(sets.At(i), on);
    if (changed) NotifyWindows(kNotifyMarks, false);
    return changed;
}

void Velquo::DataSetChanged(int32_t n, bool shared) {
    const int newlyMarked = MarkDataSetQuiet(n, true);
    DSetChain cursor = d_->chain_.Cursor();
    cursor.FlagShared(n, shared);
    NotifyWindows(kNotifyContents, false);
    NotifyWindows(newlyMarked ? 18 : 50, true);
}

void Velquo::DataSetChangedKeepMark(int32_t n, bool shared) {
    DSetChain cursor = d_->chain_.Cursor();
    cursor.FlagShared(n, shared);
    NotifyWindows(kNotifyContents, false);
    NotifyWindows(50, true);
}

void Velquo::NotifyDataSetsChanged(bool keep) {
    NotifyWindows(kNotifyContents, false);
    NotifyWindows(keep ? 18 : 50, true);
}

void Velquo::NotifyWindows(uint32_t flagWord, bool clear) {
    WindowQuery q;
    if (flagWord & 1) {
        q.code = kWqSetsModified;
        Windows().QueryWindows(q);
    }
    // Fit, image and plot windows learn which sets changed through a query of
    // the sets by their flag bits.
    auto tell = [this](int32_t code, int32_t what, uint32_t bits) {
        DataSetFlagQuery sets{this, bits};
        WindowQuery n;
        n.code = code;
        n.arg = what;
        n.result = &sets;
        Windows().QueryWindows(n);
    };
    if (flagWord & 0x100) {
        q = WindowQuery{};
        q.code = kWqNames;
        Windows().QueryWindows(q);
        tell(kWqNoticeFit, kNoticeSetsRenamed, kSetRenamed);
    }
    if (flagWord & 0x200) tell(kWqNoticeImage, kNoticeSetsChanged, kSetModified);
    if (flagWord & 4) tell(kWqNoticeFit, kNoticeSetsModified, kSetModified);
    if (flagWord & 2)
        for (VelquoData* set = d_->chain_.First(); set; set = set->Next())
            if ((set->flags & kSetModified) && set->gridWindow)
                set->gridWindow->Send(WM_GRIDREQUEST, 0, reinterpret_cast<LPARAM>(set->gridWindow));
    if ((flagWord & 0x30) && d_->managerDialogs_)
        d_->managerDialogs_->UpdateDataSetDialogs(flagWord);
    if ((flagWord & 0x10) && d_->sectionDialog_) d_->sectionDialog_->UpdateDataSetDialogs(flagWord);
    if (flagWord & 8)
        for (int32_t i = 0; i < Count(); ++i)
            if (At(i)->flags & kSetModified) {
                WindowQuery n;
                n.code = kWqNoticePlot;
                n.arg = kNoticeSetChanged;
                n.result = At(i);
                Windows().QueryWindows(n);
            }
    if (clear) d_->chain_.SetAllFlags(kSetModified, false);
}

void Velquo::SetsMoved(int32_t pos, int32_t target, int32_t count) {
    WindowQuery q;
    q.code = kWqSetsMoved;
    q.value = pos;
    q.arg = target;
    q.extra = count;
    Windows().QueryWindows(q);
    if (VelquoData* s = At(pos)) s->SetFlag(true, kSetModified);
    if (count != 0) {
        int32_t from = pos, to = target < 0 ? Count() : target;
        if (from >= to) {
            std::swap(from, to);
            to += count;
        }
        for (int32_t i = from; i < to && i < Count(); ++i)
            At(i)->SetFlag(true, kSetModified);
    } else if (VelquoData* t = At(target)) {
        t->SetFlag(true, kSetModified);
    }
    // Scripts that watch data sets keep watching the same sets.
    Tools().RenumberSets([&](int32_t n) { return NumberAfterMove(n, pos, target, count); });
    d_->chain_.SetAllFlags(kSetModified | 16, false);
}

void Velquo::DataSetGoing(VelquoData* set, int32_t n) {
    // A grid window that edits the set lets go of it.
    if (set && set->gridWindow)
        set->gridWindow->Send(WM_GRIDREQUEST, 1, reinterpret_cast<LPARAM>(set->gridWindow));
    // Plot windows let go of the set's curves.
    WindowQuery q;
    q.code = kWqNoticePlot;
    q.value = n;
    q.arg = kNoticeSetGoing;
    q.result = set;
    Windows().QueryWindows(q);
}

void Velquo::UpdateCaption() {
    auto* frame = Parent();
    if (!frame) return;
    std::string caption = frame->GetWindowText();
    const std::size_t cut =
        caption.find(" [") != std::string::npos ? caption.find(" [") : caption.find(" /");
    std::string text = caption.substr(0, cut);
    // The project's file name without its folder.
    const std::string& project = Projects().ProjectName();
    if (!project.empty()) {
        const std::size_t slash = project.find_last_of("/\\");
        text += " [" + project.substr(slash == std::string::npos ? 0 : slash + 1) + "]";
    }
    if (Layers().Current() != 0) {
        char layer[16];
        std::snprintf(layer, sizeof layer, " /%d/", Layers().Current());
        text += layer;
    }
    if (text != caption) frame->SetWindowText(text);
}

// ---------------------------------------------------------------------------
// Palette.

void Velquo::SetPalette(const ColorTable* colours) {
    if (!colours || !colours->Differs(d_->palette_)) return;
    d_->palette_ = *colours;
    if (std::unique_ptr<ProfileKey> key(GetProfileKey(this, "Client", nullptr)); key)
        for (int i = 0; i < ColorTable::kCount; ++i)
            key->WriteIntF("RGB%d", i + 1, int32_t(d_->palette_.entries[i]));
    WindowQuery q;
    q.code = kWqPalette;
    q.ptr = &d_->palette_;
    Windows().QueryWindows(q);
    if (d_->managerDialogs_) d_->managerDialogs_->UpdateDataSetDialogs(0x40);
}

void Velquo::ResetPalette() {
    ColorTable defaults;
    defaults.InitDefault();
    SetPalette(&defaults);
}

void VelquoPrivate::CmCreatePlot() {
    CreateActiveSetPlot(q);
}

void VelquoPrivate::CmResetPalette() {
    q.ResetPalette();
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT VelquoPrivate::EvWindowActive(WPARAM id, LPARAM window) {
    if (window) {
        q.Layers().UpdateLayerMenu(nullptr, false);
        return 0;
    }
    // A window is gone: scripts forget it, and its kind's counter steps back when
    // it issued that id.
    userTools_.DropWindow(int32_t(id));
    q.Windows().IdReleased(int32_t(id));
    q.Layers().UpdateLayerMenu(nullptr, true);
    return 0;
}

LRESULT VelquoPrivate::EvLayer(WPARAM query, LPARAM out) {
    if (query != 0 || !out) return 0;
    *reinterpret_cast<int32_t*>(out) = q.Layers().Current() - 1;
    return 1;
}

LRESULT VelquoPrivate::EvChangeState(WPARAM type, LPARAM value) {
    if (type == 1 && value > 0) dataChanged_ = true;
    return 0;
}

LRESULT VelquoPrivate::EvAltKeyTimer(WPARAM period, LPARAM) {
    q.SetTimer(kAltTimer, UINT(period));
    return 1;
}

LRESULT VelquoPrivate::EvLayerFocus(WPARAM code, LPARAM window) {
    // The manager dialog posts this while it closes or becomes active: what it
    // still has queued (its own destruction, activations) goes first.
    win::App::Instance().PumpWaitingMessages();
    switch (code) {
    case 0:
        if (auto* w = reinterpret_cast<Window*>(window)) w->SetFocus();
        break;
    case 1: {
        // A hidden window must not stay active behind the dialog; a maximized
        // one is visible and keeps everything as it is.
        DMDIChild* active = q.Windows().ActiveChild();
        auto* sub = active ? qobject_cast<QMdiSubWindow*>(active->Widget()) : nullptr;
        if (sub && sub->isMaximized()) return 1;
        Window* focus = Window::GetFocusWindow();
        q.Layers().ShowWindowLayer(nullptr);
        if (focus) focus->SetFocus();
        break;
    }
    default:
        // 2 would move on from a placeholder window; the MDI area needs none.
        break;
    }
    return 1;
}

void VelquoPrivate::EvTimer(UINT id) {
    if (id != kAltTimer) return;
    // Linux menu bars do not open on a lone Alt release, so nothing needs to be
    // synthesized: the timer only ends once Alt is up.
    if (GetKeyState(VK_MENU) < 0) return;
    q.KillTimer(kAltTimer);
}

bool VelquoPrivate::EvMouseWheel(UINT keys, int delta, const POINT&) {
    QMdiArea* area = q.Area();
    if (!area) return false;
    const bool alt = GetKeyState(VK_MENU) < 0;
    QScrollBar* bar = alt ? area->horizontalScrollBar() : area->verticalScrollBar();
    if (!bar || !bar->isVisible()) return false;
    const bool page = (keys & MK_SHIFT) != 0;
    const int step = page ? bar->pageStep() : bar->singleStep();
    bar->setValue(bar->value() + (delta > 0 ? -step : step));
    if (alt) q.Send(WM_ALTKEYTIMER, 100, 0);
    return true;
}

LRESULT VelquoPrivate::EvFrameMoved(WPARAM wParam, LPARAM lParam) {
    q.Windows().ForEachChild([&](Window& w) { w.Send(WM_FRAMEMOVED, wParam, lParam); });
    return 0;
}

LRESULT VelquoPrivate::EvPrinterChanged(WPARAM wParam, LPARAM lParam) {
    for (DMDIChild* w : q.Windows().DocumentWindows())
        w->Send(WM_PRINTERCHANGED, wParam, lParam);
    return 0;
}

// ---------------------------------------------------------------------------
// The features and the state behind the private pointer.

VelquoPrivate::VelquoPrivate(Velquo& client)
    : q(client), windows_(std::make_unique<ClientWindows>(client)),
      layers_(std::make_unique<ClientLayers>(client)),
      projects_(std::make_unique<ClientProjects>(client)),
      edits_(std::make_unique<DataSetEdits>(client)) {}

VelquoPrivate::~VelquoPrivate() = default;

ClientWindows& Velquo::Windows() const {
    return *d_->windows_;
}
ClientLayers& Velquo::Layers() const {
    return *d_->layers_;
}
ClientProjects& Velquo::Projects() const {
    return *d_->projects_;
}
DataSetEdits& Velquo::Edits() const {
    return *d_->edits_;
}
UserTools& Velquo::Tools() {
    return d_->userTools_;
}
ToolRequests& Velquo::ToolQueueForTesting() {
    return d_->toolRequests_;
}

DataChain& Velquo::Chain() {
    return d_->chain_;
}
int32_t Velquo::Count() const {
    return int32_t(d_->chain_.Count());
}
VelquoData* Velquo::At(int32_t n) const {
    return d_->chain_.At(n);
}
int32_t Velquo::ActiveDataSet() const {
    return d_->active_;
}
int32_t Velquo::ReadTarget() const {
    return d_->readTarget_;
}
bool Velquo::DataChanged() const {
    return d_->dataChanged_;
}
void Velquo::SetDataChanged(bool on) {
    d_->dataChanged_ = on;
}
const std::string& Velquo::ActiveSetTextForTesting() const {
    return d_->activeSetText_;
}
const ColorTable& Velquo::Palette() const {
    return d_->palette_;
}

int32_t Velquo::ToolbarShownForTesting() const {
    return d_->toolbar_;
}
int32_t Velquo::PreviewLimit() const {
    return d_->previewLimit_;
}
int32_t Velquo::StartupStageForTesting() const {
    return d_->startupStage_;
}
void Velquo::SetStartupStage(int32_t stage) {
    d_->startupStage_ = stage;
}

void Velquo::SetManagerOpenerForTesting(void (*open)(Velquo&)) {
    d_->openManager_ = open;
}
DataSetDialogs* Velquo::ManagerDialogs() const {
    return d_->managerDialogs_.get();
}
void Velquo::SetManagerDialogs(std::unique_ptr<DataSetDialogs> dialogs) {
    d_->managerDialogs_ = std::move(dialogs);
}
SectionDialogs* Velquo::SectionDialog() const {
    return d_->sectionDialog_.get();
}
void Velquo::SetSectionDialog(std::unique_ptr<SectionDialogs> dialog) {
    d_->sectionDialog_ = std::move(dialog);
}
