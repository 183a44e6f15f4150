// The MDI client: its window on a QMdiArea, the data-set operations, the palette,
// the settings of the section "Client" and its own wheel and Alt-key timer.
#include "shell/client/velquo.h"

#include "shell/client/startup_files.h"

#include "platform/qt/app.h"
#include "platform/qt/keys.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "shell/app/app_services.h"
#include "shell/client/window_queries_p.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "datafiles/compression_settings.h"
#include "uikit/controls/index_list.h"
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
} // namespace

VQ_DEFINE_RESPONSE_TABLE(
    Velquo, VelquoCommandTable, OnMessage<&Velquo::EvSaveSettings>(WM_SAVESETTINGS),
    OnMessage<&Velquo::EvWindowActive>(WM_WINDOWACTIVE), OnMessage<&Velquo::EvLayer>(WM_LAYER),
    OnMessage<&Velquo::EvChangeState>(WM_CHANGESTATE),
    OnMessage<&Velquo::EvAltKeyTimer>(WM_ALTKEYTIMER),
    OnMessage<&Velquo::EvFrameMoved>(WM_FRAMEMOVED),
    OnMessage<&Velquo::EvPrinterChanged>(WM_PRINTERCHANGED),
    OnMessage<&Velquo::EvClientRequest>(WM_CLIENTREQUEST),
    OnMessage<&Velquo::EvDataSetOffer>(WM_DATASETOFFER),
    OnMessage<&Velquo::EvActiveSetControl>(WM_ACTIVESETCONTROL),
    OnMessage<&Velquo::EvDropDataSets>(WM_DROPDATASETS), OnMouseWheel<&Velquo::EvMouseWheel>(),
    OnMessage<&Velquo::EvRunCommandText>(WM_RUNCOMMANDTEXT), OnTimer<&Velquo::EvTimer>(),
    OnCommand<&Velquo::CmStartup>(CM_STARTUP), OnCommand<&Velquo::CmResetPalette>(CM_RESETPALETTE),
    OnCommand<&Velquo::CmCreatePlot>(CM_CREATEPLOT),
    OnCommandRange<&Velquo::CmLayer>(CM_LAYER0, CM_LAYER0 + 9),
    OnCommandRange<&Velquo::CmMoveLayer>(CM_MOVELAYER0, CM_MOVELAYER0 + 9),
    OnCommandRange<&Velquo::CmEmptyLayer>(CM_EMPTYCURRENT, CM_EMPTYALL),
    OnCommand<&Velquo::CmAddToLayer>(CM_ADDTOLAYER),
    OnCommand<&Velquo::CmSelectForLayer>(CM_SELECTFORLAYER),
    OnCommand<&Velquo::CmDeselectFromLayer>(CM_DESELECTFROMLAYER),
    OnCommand<&Velquo::CmRenameLayer>(CM_RENAMELAYER),
    OnCommandEnable<&Velquo::CeNeedsLayer>(CM_SELECTFORLAYER),
    OnCommandEnable<&Velquo::CeNeedsLayer>(CM_DESELECTFROMLAYER),
    OnCommandEnable<&Velquo::CeNeedsLayer>(CM_RENAMELAYER),
    OnCommand<&Velquo::CmDuplicateLayer>(CM_DUPLAYER),
    OnCommandEnableRange<&Velquo::CeLayerEntry>(CM_LAYER0, CM_LAYER0 + 9),
    OnCommandEnableRange<&Velquo::CeLayerEntry>(CM_MOVELAYER0 + 1, CM_MOVELAYER0 + 9),
    OnCommandEnableRange<&Velquo::CeLayerEntry>(CM_EMPTYCURRENT + 1, CM_EMPTYCURRENT + 9))

namespace {
void (*g_defaultManagerOpener)(Velquo&) = nullptr;

// The activation signal of each client's MDI area: the area's widget may outlive
// the client by a turn of the event loop, and must then tell it nothing.
std::map<const Velquo*, QMetaObject::Connection>& ActivationConnections() {
    static std::map<const Velquo*, QMetaObject::Connection> connections;
    return connections;
}
} // namespace

win::LRESULT Velquo::EvRunCommandText(win::WPARAM, win::LPARAM name) {
    const auto run = FileLinkHandlers().commandText;
    return run && run(*this, reinterpret_cast<const char*>(name)) ? 1 : 0;
}

Velquo::Velquo(Window* frame) : Window(frame, 0) {
    palette_.InitDefault();
    openManager_ = g_defaultManagerOpener;
    g_client = this;
}

Velquo::~Velquo() {
    if (auto it = ActivationConnections().find(this); it != ActivationConnections().end()) {
        QObject::disconnect(it->second);
        ActivationConnections().erase(it);
    }
    // The manager's and the section dialog's windows are children of the
    // client's: they go first.
    managerDialogs_.reset();
    sectionDialog_.reset();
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
    ReadSettings();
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
            UpdateLayerMenu(child, false);
        });
    UpdateLayerMenu(nullptr, false);
    InstallAreaHandling();
    if (!InitialDataSets(*this)) return;
    Post(WM_COMMAND, CM_STARTUP, 0);
}

void Velquo::ReadSettings() {
    // At set-up the frame is not yet the program's main window: it is asked as
    // the client's parent.
    std::unique_ptr<ProfileKey> key(GetProfileKey(Parent(), "Client", nullptr));
    if (!key) return;
    toolbar_ = key->ReadInt("Toolbar", 1);
    statusbar_ = key->ReadInt("Statusbar", 1);
    key->WorkDir(workDir_);
    char buffer[261];
    if (key->ReadString("PrjFile", buffer, sizeof buffer, "")) projectFile_ = buffer;
    for (int i = 0; i < ColorTable::kCount; ++i) {
        const int32_t c = key->ReadIntF("RGB%d", i + 1, -1);
        if (c != -1) palette_.Set(i, uint32_t(c));
    }
    previewLimit_ = key->ReadInt("PreviewLimit", 10000);
    // The container compression stays as it is unless the settings name it.
    if (const int32_t limit = key->ReadInt("CompressionLimit", -1); limit != -1)
        SetCompressionLimit(uint32_t(limit));
    if (const int32_t level = key->ReadInt("CompressionLevel", -1); level != -1)
        SetCompressionLevel(level);
}

LRESULT Velquo::EvSaveSettings(WPARAM, LPARAM) {
    toolRequests_.Clear();
    if (std::unique_ptr<ProfileKey> key(GetProfileKey(this, "Client", nullptr)); key) {
        key->WriteInt("Toolbar", toolbar_);
        key->WriteInt("Statusbar", statusbar_);
        key->WriteRecentDir(workDir_.empty() ? nullptr : workDir_.c_str());
        key->WriteString("PrjFile", projectFile_.c_str());
    }
    ForEachChild([](Window& w) { w.Send(WM_SAVESETTINGS, 0, 0); });
    return 0;
}

bool Velquo::CanClose() {
    // The project decides: saved, discarded, or each changed window asked.
    return CloseProjectQuery(nullptr, false);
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
    if (!chain_.InsertNew(pos, count)) return false;
    for (int32_t i = pos; i < pos + count; ++i)
        chain_.At(i)->SetDefaultStyle(i, palette_);
    if (inside) {
        SetsMoved(pos, -1, count);
        dataChanged_ = true;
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
    if (active_ >= pos && active_ < pos + count)
        active_ = pos;
    else if (active_ >= pos + count)
        active_ -= count;
    if (active_ < total) SetActiveDataSet(std::min(active_, total - count - 1));
    if (pos + count < total) {
        chain_.Move(pos, total - count, count);
        // Told as a move to the end: a target of -1 would announce new sets.
        SetsMoved(pos, total, count);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t last = Count() - 1;
        VelquoData* set = chain_.At(last);
        DataSetGoing(set, last);
        set->DestroyCopy();
        set->SetFlag(true, kSetModified);
        NotifyWindows(kNotifyRemoved, false);
        chain_.RemoveFrom(last, 1);
    }
    NotifyWindows(kNotifyCountChanged, true);
    dataChanged_ = true;
    return true;
}

bool Velquo::MoveDataSets(int32_t pos, int32_t target, int32_t count) {
    count = std::min(count, Count());
    if (!chain_.Move(pos, target, count)) return false;
    // The windows are told where the block went in the numbering before the move
    // (the set it now stands in front of), as they follow rearrangements.
    SetsMoved(pos, target > pos ? target + count : target, count);
    dataChanged_ = true;
    return true;
}

bool Velquo::SetActiveDataSet(int32_t n) {
    if (n < 0 || n >= Count()) return false;
    active_ = n;
    readTarget_ = -1;
    ShowActiveSet();
    if (managerDialogs_) managerDialogs_->RefreshLists();
    return true;
}

void Velquo::ShowActiveSet() {
    char text[32];
    std::snprintf(text, sizeof text, "%d. Datensatz", active_ + 1);
    activeSetText_ = text;
    // The tool bar's number field shows it (a field that is gone answers nothing).
    if (activeSetControl_)
        win::SendMessage(win::HWND(activeSetControl_), win::WM_SETTEXT, 0,
                         win::LPARAM(activeSetText_.c_str()));
}

int Velquo::NameChanged(VelquoData* set) {
    set->SetFlag(true, kSetRenamed);
    NotifyWindows(kNotifyNames, false);
    chain_.SetAllFlags(kSetRenamed, false);
    return 1;
}

int Velquo::RenameDataSet(int32_t n, const char* name) {
    VelquoData* set = At(n);
    if (!set) return 0;
    if (!name) name = "";
    if (std::strcmp(set->Name(), name) == 0) return 0;
    set->SetName(name);
    return NameChanged(set);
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
    return NameChanged(set);
}

int Velquo::MarkDataSetQuiet(int32_t n, bool on) {
    VelquoData* set = At(n);
    if (!set || ((set->flags & kSetUnsaved) != 0) == on) return 0;
    set->SetFlag(on, kSetUnsaved);
    dataChanged_ = true;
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

void Velquo::SetBusyCursor(int32_t kind) {
    if (QWidget* w = Widget()) {
        if (kind == 1)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
}

void Velquo::DataSetChanged(int32_t n, bool shared) {
    const int newlyMarked = MarkDataSetQuiet(n, true);
    DSetChain cursor = chain_.Cursor();
    cursor.FlagShared(n, shared);
    NotifyWindows(kNotifyContents, false);
    NotifyWindows(newlyMarked ? 18 : 50, true);
}

void Velquo::DataSetChangedKeepMark(int32_t n, bool shared) {
    DSetChain cursor = chain_.Cursor();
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
        q.code = 2;
        QueryWindows(q);
    }
    // Fit, image and plot windows learn which sets changed through a query of
    // the sets by their flag bits.
    auto tell = [this](int32_t code, int32_t what, uint32_t bits) {
        DataSetFlagQuery sets{this, bits};
        WindowQuery n;
        n.code = code;
        n.arg = what;
        n.result = &sets;
        QueryWindows(n);
    };
    if (flagWord & 0x100) {
        q = WindowQuery{};
        q.code = 3;
        QueryWindows(q);
        tell(-479, 6, kSetRenamed);
    }
    if (flagWord & 0x200) tell(-477, 22, kSetModified);
    if (flagWord & 4) tell(-479, 3, kSetModified);
    if (flagWord & 2)
        for (VelquoData* set = chain_.First(); set; set = set->Next())
            if ((set->flags & kSetModified) && set->gridWindow)
                set->gridWindow->Send(WM_GRIDREQUEST, 0, reinterpret_cast<LPARAM>(set->gridWindow));
    if ((flagWord & 0x30) && managerDialogs_) managerDialogs_->UpdateDataSetDialogs(flagWord);
    if ((flagWord & 0x10) && sectionDialog_) sectionDialog_->UpdateDataSetDialogs(flagWord);
    if (flagWord & 8)
        for (int32_t i = 0; i < Count(); ++i)
            if (At(i)->flags & kSetModified) {
                WindowQuery n;
                n.code = -478;
                n.arg = 8;
                n.result = At(i);
                QueryWindows(n);
            }
    if (clear) chain_.SetAllFlags(kSetModified, false);
}

void Velquo::SetsMoved(int32_t pos, int32_t target, int32_t count) {
    WindowQuery q;
    q.code = 9;
    q.value = pos;
    q.arg = target;
    q.extra = count;
    QueryWindows(q);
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
    chain_.SetAllFlags(kSetModified | 16, false);
}

void Velquo::DataSetGoing(VelquoData* set, int32_t n) {
    // A grid window that edits the set lets go of it.
    if (set && set->gridWindow)
        set->gridWindow->Send(WM_GRIDREQUEST, 1, reinterpret_cast<LPARAM>(set->gridWindow));
    // Plot windows let go of the set's curves.
    WindowQuery q;
    q.code = -478;
    q.value = n;
    q.arg = 14;
    q.result = set;
    QueryWindows(q);
}

// ---------------------------------------------------------------------------
// Palette.

void Velquo::SetPalette(const ColorTable* colours) {
    if (!colours || !colours->Differs(palette_)) return;
    palette_ = *colours;
    if (std::unique_ptr<ProfileKey> key(GetProfileKey(this, "Client", nullptr)); key)
        for (int i = 0; i < ColorTable::kCount; ++i)
            key->WriteIntF("RGB%d", i + 1, int32_t(palette_.entries[i]));
    WindowQuery q;
    q.code = 7;
    q.ptr = &palette_;
    QueryWindows(q);
    if (managerDialogs_) managerDialogs_->UpdateDataSetDialogs(0x40);
}

void Velquo::ResetPalette() {
    ColorTable defaults;
    defaults.InitDefault();
    SetPalette(&defaults);
}

void Velquo::CmResetPalette() {
    ResetPalette();
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT Velquo::EvWindowActive(WPARAM id, LPARAM window) {
    if (window) {
        UpdateLayerMenu(nullptr, false);
        return 0;
    }
    // A window is gone: scripts forget it, and its kind's counter steps back when
    // it issued that id.
    userTools_.DropWindow(int32_t(id));
    for (int32_t& c : counters_)
        if (c == int32_t(id)) --c;
    if (otherCounter_ == int32_t(id)) --otherCounter_;
    UpdateLayerMenu(nullptr, true);
    return 0;
}

LRESULT Velquo::EvLayer(WPARAM query, LPARAM out) {
    if (query != 0 || !out) return 0;
    *reinterpret_cast<int32_t*>(out) = currentLayer_ - 1;
    return 1;
}

LRESULT Velquo::EvChangeState(WPARAM type, LPARAM value) {
    if (type == 1 && value > 0) dataChanged_ = true;
    return 0;
}

LRESULT Velquo::EvAltKeyTimer(WPARAM period, LPARAM) {
    SetTimer(kAltTimer, UINT(period));
    return 1;
}

void Velquo::EvTimer(UINT id) {
    if (id != kAltTimer) return;
    // Linux menu bars do not open on a lone Alt release, so nothing needs to be
    // synthesized: the timer only ends once Alt is up.
    if (GetKeyState(VK_MENU) < 0) return;
    KillTimer(kAltTimer);
}

bool Velquo::EvMouseWheel(UINT keys, int delta, const POINT&) {
    QMdiArea* area = Area();
    if (!area) return false;
    const bool alt = GetKeyState(VK_MENU) < 0;
    QScrollBar* bar = alt ? area->horizontalScrollBar() : area->verticalScrollBar();
    if (!bar || !bar->isVisible()) return false;
    const bool page = (keys & MK_SHIFT) != 0;
    const int step = page ? bar->pageStep() : bar->singleStep();
    bar->setValue(bar->value() + (delta > 0 ? -step : step));
    if (alt) Send(WM_ALTKEYTIMER, 100, 0);
    return true;
}

LRESULT Velquo::EvFrameMoved(WPARAM wParam, LPARAM lParam) {
    ForEachChild([&](Window& w) { w.Send(WM_FRAMEMOVED, wParam, lParam); });
    return 0;
}

LRESULT Velquo::EvPrinterChanged(WPARAM wParam, LPARAM lParam) {
    for (DMDIChild* w : DocumentWindows())
        w->Send(WM_PRINTERCHANGED, wParam, lParam);
    return 0;
}

// ---------------------------------------------------------------------------
// Walks over the children.

void Velquo::ForEachChild(const std::function<void(Window&)>& fn) {
    const std::vector<Window*> kids = Children();
    for (Window* w : kids) {
        // A callback may have destroyed a later child.
        const auto& now = Children();
        if (std::find(now.begin(), now.end(), w) == now.end()) continue;
        fn(*w);
    }
}

std::vector<DMDIChild*> Velquo::DocumentWindows() const {
    std::vector<DMDIChild*> out;
    for (Window* w : Children())
        if (auto* d = dynamic_cast<DMDIChild*>(w); d && d->IsCreated())
            if (std::find(parked_.begin(), parked_.end(), w) == parked_.end()) out.push_back(d);
    return out;
}

DMDIChild* Velquo::FindChildById(int32_t id) {
    for (DMDIChild* d : DocumentWindows())
        if (d->WindowId() == id) return d;
    return nullptr;
}

DMDIChild* Velquo::ActiveChild() const {
    QMdiArea* area = Area();
    if (!area) return nullptr;
    // While another top-level window (a dialog, another program) has the
    // activation, the area names none active; the window that becomes active
    // again when the main window does is still the active child.
    return dynamic_cast<DMDIChild*>(Window::FromExactWidget(area->currentSubWindow()));
}

void Velquo::ActivateWindow(DMDIChild* child) {
    if (!child || !Area()) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->Widget())) {
        Area()->setActiveSubWindow(sub);
        child->SetFocus();
    }
}

void Velquo::QueryWindows(WindowQuery& q) {
    for (DMDIChild* d : DocumentWindows()) {
        const uint32_t kind = WindowKindBit(d->WindowId());
        switch (q.code) {
        case -500:
            if (d->WindowId() == q.value) q.ptr = d;
            break;
        case -494:
            if ((q.arg == -1 || (kind & uint32_t(q.arg))) && q.value)
                q.value = d->ModifiedState(-2);
            break;
        case -493:
            if (!q.value && (q.arg == -1 || (kind & uint32_t(q.arg))))
                q.value = d->ModifiedState(-3);
            break;
        case -489:
            q.value |= int32_t(d->LayerMask());
            break;
        case -488: {
            const uint32_t bits = uint32_t(q.value) & 0xFFFF;
            d->SetLayerWord(q.arg ? (d->LayerWord() | bits) : (d->LayerWord() & ~bits));
            break;
        }
        case -487:
            if (q.arg == 0 || (d->LayerMask() & uint32_t(q.arg)))
                d->SetLayerWord(d->LayerWord() | (uint32_t(q.value) & 0xFFFF));
            break;
        case -486:
            if ((q.arg == 0 || (d->LayerMask() & uint32_t(q.arg))) &&
                (d->LayerMask() & ~uint32_t(q.arg)) == 0)
                d->SetLayerWord(d->LayerWord() | (uint32_t(q.value) & 0xFFFF));
            break;
        case -485:
            if ((d->LayerMask() & uint32_t(q.value)) && (d->LayerMask() & uint32_t(q.arg)))
                d->SetLayerWord(d->LayerWord() & ~(uint32_t(q.value) & 0xFFFF));
            break;
        case -484:
            if (q.value && (q.arg == 0 || (d->LayerMask() & uint32_t(q.arg))))
                q.value = d->CanClose();
            break;
        case -481:
            if ((q.arg == -1 || (kind & uint32_t(q.arg))) &&
                (q.value == 0 || (d->LayerMask() & uint32_t(q.value))))
                d->Destroy(0);
            break;
        default:
            if (!QueryFinders(*this, *d, q)) d->Query(q);
            break;
        }
    }
}

bool Velquo::WindowsQuery(int32_t type, int32_t mask) {
    WindowQuery q;
    q.arg = mask;
    if (type == 0) {
        q.code = -494;
        q.value = 1;
        QueryWindows(q);
        return q.value != 0;
    }
    if (type == 1) {
        q.code = -493;
        QueryWindows(q);
        return q.value != 0;
    }
    switch (type) {
    case 2:
        q.code = -491;
        QueryWindows(q);
        break;
    case 3:
        q.code = -490;
        QueryWindows(q);
        break;
    case 4:
        q.code = -492;
        q.value = 0;
        QueryWindows(q);
        break;
    case 5:
        // Hidden windows are first shown far outside the area; then all go.
        q.code = -474;
        QueryWindows(q);
        q.code = -481;
        q.value = 0;
        QueryWindows(q);
        break;
    default:
        break;
    }
    return false;
}
