// Finders over the client's document windows and the walks that carry data-set
// notices to fit, plot and image windows.
#include "shell/client/client_windows.h"

#include "shell/client/velquo.h"
#include "shell/client/client_windows_p.h"

#include "shell/docwin/dmdi_child.h"
#include "shell/shell_messages.h"
#include "uikit/controls/idx_sel.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace win;
using namespace shell;

namespace {

// Windows-1252 letters compared without regard to case.
unsigned char Folded(char c) {
    // The cast comes first because a plain char may be signed: 'Ä' (0xC4) would then be negative
    // and match neither range below.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return u + 32;
    // The upper-case accented letters lie 32 below their lower-case forms, so 0xC4 becomes 0xE4.
    // 0xD7 is the multiplication sign, and folding it would make it equal to the division sign
    // 0xF7.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
    return u;
}

// Both texts must have n readable bytes; the callers check the lengths first. With n 0 the result
// is true.
bool SameText(const char* a, const char* b, std::size_t n, bool exact) {
    for (std::size_t i = 0; i < n; ++i)
        if (exact ? a[i] != b[i] : Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

} // namespace

bool TitleMatches(const std::string& title, const char* text, int32_t mode) {
    const std::size_t n = std::strlen(text), t = title.size();
    const bool exact = (mode & 1) != 0;
    // Bit 0 only selects the case rule, so it is masked off here: mode 5 compares as mode 4, with
    // regard to case.
    switch (mode & ~1) {
    case 0:
        return t == n && SameText(title.c_str(), text, n, exact);
    case 2:
        return t >= n && SameText(title.c_str(), text, n, exact);
    case 4:
        // The tail of the title starts at t - n: for "Fit 12" and "12" that is 6 - 2 = 4. The
        // length test stands first because the unsigned difference would wrap for a text longer
        // than the title.
        return t >= n && SameText(title.c_str() + (t - n), text, n, exact);
    case 6:
        // Written as i + n <= t so that a text longer than the title ends the loop at once instead
        // of wrapping. An empty text matches at i = 0, even in an empty title.
        for (std::size_t i = 0; i + n <= t; ++i)
            if (SameText(title.c_str() + i, text, n, exact)) return true;
        return false;
    default:
        return false;
    }
}

// Steps a counter back only when it stands exactly at the released id: with the counter at 15303,
// releasing 15303 gives 15302, while releasing 15301 changes nothing and leaves a gap.
void ClientWindows::IdReleased(int32_t id) {
    for (int32_t& c : counters_)
        if (c == id) --c;
    if (otherCounter_ == id) --otherCounter_;
}

// Walks a copy of the child list and looks each pointer up in the current list before using it.
// The lookup compares addresses only, so a destroyed child is not touched. Children added by a
// callback are not visited in this walk.
void ClientWindows::ForEachChild(const std::function<void(Window&)>& fn) {
    const std::vector<Window*> kids = client_.Children();
    for (Window* w : kids) {
        // A callback may have destroyed a later child.
        const auto& now = client_.Children();
        if (std::find(now.begin(), now.end(), w) == now.end()) continue;
        fn(*w);
    }
}

// The list is returned by value, so a walk that destroys windows, as kWqDestroy does, does not
// iterate over a list that shrinks under it.
std::vector<DMDIChild*> ClientWindows::DocumentWindows() const {
    std::vector<DMDIChild*> out;
    for (Window* w : client_.Children())
        if (auto* d = dynamic_cast<DMDIChild*>(w); d && d->IsCreated())
            if (std::find(parked_.begin(), parked_.end(), w) == parked_.end()) out.push_back(d);
    return out;
}

// Searches only what DocumentWindows returns, so a parked window or one not yet created is not
// found by its id.
DMDIChild* ClientWindows::FindChildById(int32_t id) {
    for (DMDIChild* d : DocumentWindows())
        if (d->WindowId() == id) return d;
    return nullptr;
}

DMDIChild* ClientWindows::ActiveChild() const {
    QMdiArea* area = client_.Area();
    if (!area) return nullptr;
    // While another top-level window (a dialog, another program) has the
    // activation, the area names none active; the window that becomes active
    // again when the main window does is still the active child.
    return dynamic_cast<DMDIChild*>(Window::FromExactWidget(area->currentSubWindow()));
}

void ClientWindows::ActivateWindow(DMDIChild* child) {
    if (!child || !client_.Area()) return;
    // A child whose widget is no MDI subwindow is left alone and does not get the focus either.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->Widget())) {
        client_.Area()->setActiveSubWindow(sub);
        child->SetFocus();
    }
}

// The record is shared by all windows of the walk: the caller sets the start values, each window
// may read and change them, and the caller reads the outcome afterwards. The loop has no early
// exit, so codes that want the first hit must test the record themselves.
void ClientWindows::QueryWindows(WindowQuery& q) {
    for (DMDIChild* d : DocumentWindows()) {
        const uint32_t kind = WindowKindBit(d->WindowId());
        switch (q.code) {
        case kWqById:
            if (d->WindowId() == q.value) q.ptr = d;
            break;
        // The caller must start with value not 0. The first window that answers 0 settles it,
        // because the test on q.value keeps later windows from being asked.
        case kWqCloseQuery:
            if ((q.arg == -1 || (kind & uint32_t(q.arg))) && q.value)
                q.value = d->ModifiedState(-2);
            break;
        // The reverse of the close query: value starts at 0, and the first answer that is not 0
        // stands.
        case kWqChangedSinceProject:
            if (!q.value && (q.arg == -1 || (kind & uint32_t(q.arg))))
                q.value = d->ModifiedState(-3);
            break;
        case kWqLayerBits:
            q.value |= int32_t(d->LayerMask());
            break;
        case kWqSetLayerBits: {
            // Only the low 16 bits are layer bits; the high half of the layer word holds the z
            // rank and must survive. Setting 0x0002 in 0x00030005 gives 0x00030007.
            const uint32_t bits = uint32_t(q.value) & 0xFFFF;
            d->SetLayerWord(q.arg ? (d->LayerWord() | bits) : (d->LayerWord() & ~bits));
            break;
        }
        case kWqAddLayerWhereShared:
            if (q.arg == 0 || (d->LayerMask() & uint32_t(q.arg)))
                d->SetLayerWord(d->LayerWord() | (uint32_t(q.value) & 0xFFFF));
            break;
        // The window's layers must all lie within arg. With arg 6 a mask of 2 passes, 3 fails
        // because of bit 0, and 0 fails for lack of a shared layer. With arg 0 only windows
        // without any layer pass.
        case kWqAddLayerWhereOnly:
            if ((q.arg == 0 || (d->LayerMask() & uint32_t(q.arg))) &&
                (d->LayerMask() & ~uint32_t(q.arg)) == 0)
                d->SetLayerWord(d->LayerWord() | (uint32_t(q.value) & 0xFFFF));
            break;
        case kWqRemoveLayer:
            if ((d->LayerMask() & uint32_t(q.value)) && (d->LayerMask() & uint32_t(q.arg)))
                d->SetLayerWord(d->LayerWord() & ~(uint32_t(q.value) & 0xFFFF));
            break;
        case kWqLayerCloseQuery:
            if (q.value && (q.arg == 0 || (d->LayerMask() & uint32_t(q.arg))))
                q.value = d->CanClose();
            break;
        // Both filters must pass: the kind bits in arg (-1 for all) and the layers in value (0 for
        // all). The window is not used again after Destroy.
        case kWqDestroy:
            if ((q.arg == -1 || (kind & uint32_t(q.arg))) &&
                (q.value == 0 || (d->LayerMask() & uint32_t(q.value))))
                d->Destroy(0);
            break;
        default:
            // The finders come first. A window's own Query also sees the codes for which they
            // return false, even where they have already sent a message.
            if (!QueryFinders(client_, *d, q)) d->Query(q);
            break;
        }
    }
}

bool ClientWindows::WindowsQuery(int32_t type, int32_t mask) {
    WindowQuery q;
    q.arg = mask;
    if (type == 0) {
        q.code = kWqCloseQuery;
        // Starting from 1 makes the answer true when no window of the kinds exists.
        q.value = 1;
        QueryWindows(q);
        return q.value != 0;
    }
    if (type == 1) {
        q.code = kWqChangedSinceProject;
        QueryWindows(q);
        return q.value != 0;
    }
    switch (type) {
    case 2:
        q.code = kWqRecordInProject;
        QueryWindows(q);
        break;
    case 3:
        q.code = kWqMarkSaved;
        QueryWindows(q);
        break;
    case 4:
        q.code = kWqSetStateBit;
        q.value = 0;
        QueryWindows(q);
        break;
    case 5:
        // Hidden windows are first shown far outside the area; then all go.
        q.code = kWqShowHidden;
        QueryWindows(q);
        q.code = kWqDestroy;
        // The record is used again, so arg still holds the kinds; value 0 lifts the layer filter.
        q.value = 0;
        QueryWindows(q);
        break;
    default:
        break;
    }
    // Types 2 to 5 only act on the windows; their false is no answer.
    return false;
}

DMDIChild* ClientWindows::FindWindowOfKinds(uint32_t mask, int32_t n) {
    if (n == -999) {
        // The z order from the top; the first window of the kinds wins.
        std::vector<ZEntry> order;
        if (QMdiArea* area = client_.Area()) {
            // Qt lists the stacking order from the bottom up, hence the reverse walk that puts the
            // topmost window first.
            const auto subs = area->subWindowList(QMdiArea::StackingOrder);
            for (auto it = subs.rbegin(); it != subs.rend(); ++it)
                if (Window* w = Window::FromExactWidget(*it))
                    order.push_back({w->GetHandle(), nullptr, 0});
        }
        WindowQuery q;
        q.code = kWqZOrder;
        q.value = int32_t(mask);
        q.ptr = &order;
        // The walk only fills in the window of entries whose handle belongs to the wanted kinds.
        // The others stay null and are skipped below, so the order of the list decides, not that
        // of the walk.
        QueryWindows(q);
        for (const ZEntry& e : order)
            if (e.window) return e.window;
        return nullptr;
    }
    WindowQuery q;
    q.code = kWqNthOfKinds;
    q.value = int32_t(mask);
    // The finder counts arg down: with n = 2 the first two windows of the kinds bring it to 0 and
    // the third becomes the result.
    q.arg = n;
    QueryWindows(q);
    return static_cast<DMDIChild*>(q.result);
}

DMDIChild* ClientWindows::FindChildByTitle(uint32_t mask, const char* text, int32_t mode) {
    if (!text) return nullptr;
    WindowQuery q;
    q.code = kWqByTitle;
    // Kinds and mode share one field: mask 6 with mode 3 travels as 0x03000006. Only the lower 24
    // kind bits fit.
    q.value = int32_t((mask & 0xFFFFFF) | (uint32_t(mode & 0xFF) << 24));
    q.ptr = const_cast<char*>(text);
    QueryWindows(q);
    return static_cast<DMDIChild*>(q.result);
}

DMDIChild* ClientWindows::FindCommandWindow() {
    WindowQuery q;
    q.code = kWqCommandWindow;
    QueryWindows(q);
    return static_cast<DMDIChild*>(q.ptr);
}

DMDIChild* ClientWindows::FindPlotWindow(int32_t id) {
    WindowQuery q;
    q.code = kWqById;
    // The current plot may be stored with a negative sign, so its absolute value is looked up.
    q.value = id > 0 ? id : std::abs(currentPlot_);
    QueryWindows(q);
    // An explicit id that is not found gives null, without falling back to another plot.
    if (q.ptr || id > 0) return static_cast<DMDIChild*>(q.ptr);
    // The remembered plot is gone, so it is forgotten before the plots are counted. With two or
    // more the choice would be arbitrary, and null is returned.
    currentPlot_ = 0;
    q = WindowQuery{};
    q.code = kWqPlots;
    QueryWindows(q);
    return q.value == 1 ? static_cast<DMDIChild*>(q.ptr) : nullptr;
}

int32_t ClientWindows::FillWindowList(IdxSel* list, int32_t mask, int32_t excludedId) {
    WindowQuery q;
    q.code = kWqFillList;
    q.arg = mask;
    q.extra = excludedId;
    q.result = list;
    QueryWindows(q);
    return q.value;
}

void ClientWindows::PropagateDataSet(int32_t mode, int32_t n) {
    WindowQuery q;
    q.code = kWqSetReplaced;
    q.value = mode;
    q.arg = n;
    QueryWindows(q);
    q = WindowQuery{};
    q.code = kWqNoticeFit;
    q.arg = mode == 0 ? kNoticeSetReplacing : kNoticeSetReplaced;
    // The set number itself travels in the pointer field and arrives as the message's LPARAM; it
    // is not an address.
    q.result = reinterpret_cast<void*>(intptr_t(n));
    QueryWindows(q);
}

void ClientWindows::BroadcastSettingsWrite() {
    // Goes to every child, including parked windows and those that are no document windows, unlike
    // the kWqSaveSettings walk.
    ForEachChild([](Window& w) { w.Send(WM_SAVESETTINGS, 0, 0); });
}

// The walk's handling of the codes that find windows, fill lists and pass
// messages on by kind; false for the codes it does not know.
bool QueryFinders(Velquo&, DMDIChild& d, WindowQuery& q) {
    const int32_t id = d.WindowId();
    const uint32_t kind = WindowKindBit(id);
    const int32_t projectKind = ProjectWindowKind(id);
    // The separate test for -1 also admits a window whose kind bit is 0, which no mask could
    // match.
    auto kindIn = [&](int32_t mask) { return mask == -1 || (kind & uint32_t(mask)) != 0; };
    switch (q.code) {
    case kWqNthOfKinds:
        if (q.result || !(kind & uint32_t(q.value)) || !d.IsCreated()) break;
        if (q.arg > 0) {
            --q.arg;
        } else if (q.arg == -1000) {
            // The focus usually sits on a control inside the window, so ancestors of the focused
            // widget count as well.
            QWidget* focus = QApplication::focusWidget();
            if (focus && d.Widget() && (focus == d.Widget() || d.Widget()->isAncestorOf(focus)))
                q.result = &d;
        } else {
            q.result = &d;
        }
        break;
    case kWqZOrder:
        if (!(kind & uint32_t(q.value)) || !d.IsCreated()) break;
        for (ClientWindows::ZEntry& e : *static_cast<std::vector<ClientWindows::ZEntry>*>(q.ptr))
            if (e.handle == d.GetHandle()) e.window = &d;
        break;
    case kWqByTitle:
        if (!q.result && (kind & (uint32_t(q.value) & 0xFFFFFF)) &&
            TitleMatches(d.GetWindowText(), static_cast<const char*>(q.ptr),
                         int32_t(uint32_t(q.value) >> 24)))
            q.result = &d;
        break;
    case kWqPlots:
        if (projectKind == 1) {
            q.ptr = &d;
            ++q.value;
        }
        break;
    case kWqFillList:
        if (kindIn(q.arg) && id != q.extra) {
            ++q.value;
            // Without a list the windows are only counted. Titles are cut to 254 characters.
            if (q.result)
                static_cast<IdxSel*>(q.result)->AddItem(d.GetWindowText().substr(0, 254).c_str(),
                                                        id);
        }
        break;
    case kWqSetStateBit:
        if (kindIn(q.arg)) d.Send(WM_CHANGESTATE, 1, q.value != 0 ? 1 : 0);
        break;
    case kWqRecordInProject:
        if (kindIn(q.arg)) d.ModifiedState(-4);
        break;
    case kWqMarkSaved:
        if (kindIn(q.arg)) {
            d.Send(WM_CHANGESTATE, 2, 1);
            d.ModifiedState(0);
        }
        break;
    case kWqTakeRanks:
        for (ClientWindows::ZEntry& e : *static_cast<std::vector<ClientWindows::ZEntry>*>(q.ptr))
            if (e.handle == d.GetHandle()) {
                e.window = &d;
                // The rank goes into the high half and the layer bits stay: rank 3 over 0x0005
                // gives 0x00030005, from which kWqListRanks reads 3 again.
                d.SetLayerWord((d.LayerWord() & 0xFFFF) | (uint32_t(e.rank) << 16));
            }
        break;
    case kWqListRanks:
        static_cast<std::vector<ClientWindows::ZEntry>*>(q.ptr)->push_back(
            {d.GetHandle(), &d, int32_t(d.LayerWord() >> 16)});
        break;
    case kWqCommandWindow:
        if (projectKind == 6) q.ptr = &d;
        break;
    case kWqNoticeFit:
    case kWqNoticePlot:
    case kWqNoticeImage: {
        const int32_t wanted = q.code == kWqNoticeFit ? 5 : q.code == kWqNoticePlot ? 1 : 8;
        if (projectKind == wanted)
            d.Send(WM_DATASETNOTICE, WPARAM(q.arg), reinterpret_cast<LPARAM>(q.result));
        break;
    }
    case kWqPrinterChanged:
        d.Send(WM_PRINTERCHANGED, WPARAM(q.arg), reinterpret_cast<LPARAM>(q.result));
        break;
    case kWqSaveSettings:
        d.Send(WM_SAVESETTINGS, 0, 0);
        break;
    case kWqShowHidden:
        if (kindIn(q.arg) && (q.value == 0 || (d.LayerMask() & uint32_t(q.value))) &&
            !d.IsWindowVisible())
            d.SetWindowPos(22222, 22222, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE |
                               SWP_SHOWWINDOW);
        break;
    case kWqSetsMoved:
        // The sets moved: windows that keep set numbers renumber them.
        if (projectKind == 2)
            d.Send(WM_GRIDREQUEST, 3, reinterpret_cast<LPARAM>(&q.value));
        else if (projectKind == 5)
            d.Send(WM_DATASETNOTICE, kFitNoticeRenumbered, reinterpret_cast<LPARAM>(&q.value));
        else if (projectKind == 1 || projectKind == 8)
            d.Send(WM_DATASETNOTICE, kNoticeRenumbered, reinterpret_cast<LPARAM>(&q.value));
        // False although messages were sent, so that the window's own Query gets the move too.
        return false;
    case kWqNames:
        if (projectKind == 2) d.Send(WM_GRIDREQUEST, 4, 0);
        return false;
    default:
        return false;
    }
    return true;
}
