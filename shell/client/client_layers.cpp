// Window layers of the client: switching, moving and copying windows between
// layers, emptying layers, the layer entries of the menu bar and the z order that
// each layer keeps.
#include "shell/client/client_layers.h"

#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"

#include "shell/app/app_services.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <cstdio>
#include <cstring>

using namespace win;
using namespace shell;

namespace {
// F1 in the layers' questions: the part on layers.
constexpr int32_t kLayerHelp = 7760;

// Gives the bit of layer k in a window's layer word: layer 1 is bit 0, so layer 3 gives 4 and
// layer 9 gives 256. Layer 0 and numbers outside 1 to 9 give 0, so or-ing the result in or masking
// it out changes nothing.
uint32_t LayerBit(int32_t k) {
    return k >= 1 && k <= 9 ? (1u << (k - 1)) : 0;
}
} // namespace

// Null clears the name and longer text is cut to 31 characters; the last byte is set by hand
// because strncpy writes no terminator when it fills its count. An empty name does not last:
// UpdateLayerMenu puts "&k" in its place once the layer has a menu entry.
void ClientLayers::SetLayerName(int k, const char* name) {
    if (k < 1 || k > kLayerCount) return;
    std::strncpy(layerNames_[k - 1], name ? name : "", kLayerNameSize - 1);
    layerNames_[k - 1][kLayerNameSize - 1] = '\0';
}

void ClientLayers::SwitchLayer(int32_t k) {
    if (k != currentLayer_) {
        // The order has to be recorded before currentLayer_ changes, because RecordZOrder ranks
        // the windows of the layer that is current when it runs. Recorded afterwards, the layer
        // being left would lose its stacking.
        std::vector<DMDIChild*> order = RecordZOrder();
        currentLayer_ = k;
        ShowLayer(&order);
    }
    client_.UpdateCaption();
}

void ClientLayers::CmLayer(UINT id) {
    SwitchLayer(int32_t(id) - CM_LAYER0);
}

// Works on the layer bits alone: from layer 2 to layer 5 the bits go from 2 to 18 and then to 16.
// From layer 0 the window only gains the target's bit, as there is no current bit to take away.
// With k = 0 no bit is added, so the window just leaves the current layer.
void ClientLayers::MoveActiveToLayer(int32_t k) {
    DMDIChild* active = client_.Windows().ActiveChild();
    if (!active) return;
    active->SetLayerWord(active->LayerWord() | LayerBit(k));
    if (currentLayer_ != 0) {
        if (k != currentLayer_)
            active->SetLayerWord(active->LayerWord() & ~LayerBit(currentLayer_));
        // ShowForLayer counts layers from zero, so layer 1 is passed as 0.
        active->ShowForLayer(currentLayer_ - 1);
        // The move may have hidden the window while it is still the active one; ShowPlaceholder
        // then takes the activation away from it.
        if (!active->IsWindowVisible() && client_.Windows().ActiveChild() == active)
            ShowPlaceholder();
    }
    UpdateLayerMenu(active, false);
}

bool ClientLayers::AddToCurrentLayer(DMDIChild* window) {
    if (!window || currentLayer_ == 0) return false;
    const uint32_t bit = LayerBit(currentLayer_);
    // A window already on the layer is left as it is, and false tells the caller that nothing
    // changed.
    if (window->LayerWord() & bit) return false;
    window->SetLayerWord(window->LayerWord() | bit);
    window->ShowForLayer(currentLayer_ - 1);
    return true;
}

bool ClientLayers::RemoveFromCurrentLayer(DMDIChild* window) {
    if (!window || currentLayer_ == 0) return false;
    const uint32_t bit = LayerBit(currentLayer_);
    if (!(window->LayerWord() & bit)) return false;
    window->SetLayerWord(window->LayerWord() & ~bit);
    window->ShowForLayer(currentLayer_ - 1);
    // Hiding the active window hands the activation on to the window below it,
    // as the MDI area of the desktop does.
    if (client_.Windows().ActiveChild() == window && !window->IsWindowVisible())
        if (DMDIChild* below = TopVisibleWindow()) client_.Windows().ActivateWindow(below);
    // Needed when no visible window was found below: the active window is then still the hidden
    // one and has to give up the activation.
    EnsureVisibleActive(nullptr);
    return true;
}

// The window passed in only decides whether something has to be done. The work goes through
// ShowPlaceholder, which looks at the active window itself.
bool ClientLayers::EnsureVisibleActive(DMDIChild* window) {
    DMDIChild* w = window ? window : client_.Windows().ActiveChild();
    if (w && !w->IsWindowVisible()) ShowWindowLayer(nullptr);
    return false; // the MDI area needs no placeholder window
}

void ClientLayers::ShowWindowLayer(DMDIChild* window) {
    if (!window) {
        ShowPlaceholder();
        return;
    }
    if (!window->IsWindowVisible()) window->ShowForLayer(currentLayer_ - 1);
    // A window of another layer stays hidden and is not made the active one.
    if (window->IsWindowVisible()) client_.Windows().ActivateWindow(window);
}

DMDIChild* ClientLayers::TopVisibleWindow() const {
    QMdiArea* area = client_.Area();
    if (!area) return nullptr;
    // Qt lists the stacking order from bottom to top, so the walk runs backwards and the first
    // visible document window it meets is the topmost.
    const QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (auto* d = dynamic_cast<DMDIChild*>(Window::FromExactWidget(*it)))
            if (d->IsWindowVisible()) return d;
    return nullptr;
}

void ClientLayers::CmMoveLayer(UINT id) {
    MoveActiveToLayer(int32_t(id) - CM_MOVELAYER0);
}

bool ClientLayers::AddActiveToLayer(int32_t target) {
    DMDIChild* active = client_.Windows().ActiveChild();
    if (!active) return false;
    if (target < 1 || target > kLayerCount) return false;
    active->SetLayerWord(active->LayerWord() | LayerBit(target));
    // The target layer may have had no window until now and so no entry in the menu bar. Passing
    // null lets UpdateLayerMenu look up the active window itself.
    UpdateLayerMenu(nullptr, false);
    return true;
}

void ClientLayers::CmAddToLayer() {
    DMDIChild* active = client_.Windows().ActiveChild();
    if (!active) return;
    // The proposal steps past the current layer and wraps around: on layer 4 a kept 4 becomes 5,
    // on layer 9 a kept 9 becomes 1. On layer 0 it stays, since addTarget_ starts at 1 and the
    // dialog's range begins there.
    if (addTarget_ == currentLayer_) addTarget_ = addTarget_ % kLayerCount + 1;
    for (;;) {
        IntInputDialog dialog(
            &client_, "Aktives Fenster in eine andere Ebene duplizieren",
            "In welcher Ebene soll das aktive Fenster zusätzlich angezeigt werden?", &addTarget_, 1,
            kLayerCount, kLayerHelp);
        if (dialog.RunModal() != IDOK) return;
        if (addTarget_ != currentLayer_) break;
        AppError(&client_, "Bitte eine andere als die aktive Ebene auswählen!");
    }
    // The active window may have changed or closed while the dialog ran, so the bit is set only if
    // the window the question was about is still active.
    if (client_.Windows().ActiveChild() == active) AddActiveToLayer(addTarget_);
}

bool ClientLayers::EmptyLayer(int32_t k) {
    if (k == 0) {
        AppError(
            &client_,
            "Aus Ebene 0 können Fenster nicht entfernt werden, Ebene 0 zeigt immer alle Fenster!");
        return false;
    }
    WindowQuery q;
    q.code = kWqSetLayerBits;
    // 511 is the bits of all nine layers (2^9 - 1); a single layer passes only its own bit, for
    // example 8 for layer 4.
    q.value = k < 0 ? 511 : int32_t(LayerBit(k));
    q.arg = 0;
    client_.Windows().QueryWindows(q);
    // Windows have to be shown anew only if the layer on screen was among those emptied. Otherwise
    // just the menu bar changes, as the emptied layer loses its entry.
    if (k == currentLayer_ || (k < 0 && currentLayer_ != 0))
        ShowLayer(nullptr);
    else
        UpdateLayerMenu(client_.Windows().ActiveChild(), false);
    return true;
}

void ClientLayers::CmEmptyLayer(UINT id) {
    // "Empty current" passes the current layer on, so on layer 0 it ends in EmptyLayer's refusal
    // message. The numbered entries count up from CM_EMPTYCURRENT.
    const int32_t k = id == UINT(CM_EMPTYCURRENT) ? currentLayer_
                      : id == UINT(CM_EMPTYALL)   ? -1
                                                  : int32_t(id) - CM_EMPTYCURRENT;
    EmptyLayer(k);
}

// The current layer's windows are the visible ones, so adding offers the hidden windows and
// removing the visible ones; disabled windows are left out. False means that layer 0 is current,
// that there was nothing to offer or that the dialog was cancelled.
bool ClientLayers::SelectWindowsForLayer(bool add) {
    if (currentLayer_ == 0) {
        AppError(&client_, "Bitte zuerst eine Ebene auswählen!");
        return false;
    }
    std::vector<DMDIChild*> candidates;
    for (DMDIChild* d : client_.Windows().DocumentWindows())
        if (d->IsWindowEnabled() && d->IsWindowVisible() != add) candidates.push_back(d);
    if (candidates.empty()) return false;
    // The titles form one string with a zero byte after each and a further one at the end. The
    // order matches candidates, so an index chosen in the dialog is also an index into that
    // vector.
    std::string items;
    int32_t preselected = 0;
    DMDIChild* active = client_.Windows().ActiveChild();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        items += candidates[i]->GetWindowText().substr(0, 254);
        items += '\0';
        if (candidates[i] == active) preselected = int32_t(i);
    }
    items += '\0';
    char caption[64];
    std::snprintf(caption, sizeof caption,
                  add ? "Ein oder mehrere Fenster für Ebene %d auswählen"
                      : "Ein oder mehrere Fenster aus Ebene %d entfernen",
                  int(currentLayer_));
    StringListGenerator generator(items.c_str(), '\0', preselected);
    IndexList chosen;
    ListSelDialog dialog(&client_, &chosen, &generator, caption, caption, 0, 0);
    if (dialog.RunModal() != IDOK) return false;
    // The window list is fetched again after the dialog, so that the candidates' pointers can be
    // checked against it before they are used.
    const std::vector<DMDIChild*> living = client_.Windows().DocumentWindows();
    const uint32_t bit = LayerBit(currentLayer_);
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        const int32_t k = chosen.At(i);
        if (k < 0 || k >= int32_t(candidates.size())) continue;
        DMDIChild* d = candidates[std::size_t(k)];
        // A window that closed while the dialog was open is skipped.
        if (std::find(living.begin(), living.end(), d) == living.end()) continue;
        d->SetLayerWord(add ? (d->LayerWord() | bit) : (d->LayerWord() & ~bit));
        d->ShowForLayer(currentLayer_ - 1);
    }
    if (!add) {
        // Taking windows off the layer may have hidden the active one, which must not keep the
        // activation.
        DMDIChild* now = client_.Windows().ActiveChild();
        if (now && !now->IsWindowVisible()) ShowPlaceholder();
    }
    return true;
}

// With the current layer as target this reduces it, and only if onlySingle is set; otherwise the
// call does nothing. With another target, onlySingle picks which windows also get the target's
// bit.
void ClientLayers::DuplicateOrReduceLayer(int32_t target, bool onlySingle) {
    const int32_t c = currentLayer_;
    const uint32_t current = LayerBit(c);
    WindowQuery q;
    if (target == c) {
        if (!onlySingle) return;
        q.code = kWqRemoveLayer;
        q.value = int32_t(current);
        // The bits of the eight other layers: on layer 3 the current bit is 4 and this mask is
        // 507.
        q.arg = int32_t(511u & ~current);
        client_.Windows().QueryWindows(q);
        ShowLayer(nullptr);
        return;
    }
    q.code = onlySingle ? kWqAddLayerWhereOnly : kWqAddLayerWhereShared;
    q.value = int32_t(LayerBit(target));
    q.arg = int32_t(current);
    client_.Windows().QueryWindows(q);
    // The windows gained a bit of a layer that is not on screen, so nothing has to be shown or
    // hidden and the menu bar is enough.
    UpdateLayerMenu(client_.Windows().ActiveChild(), false);
}

void ClientLayers::CmDuplicateLayer() {
    // The dialog's answers are kept between calls.
    static int32_t target = 0;
    static InputDlgSpec spec;
    static bool initialised = false;
    if (!initialised) {
        spec.Init("Aktuelle Ebene duplizieren oder reduzieren",
                  "Zielebene:     (Aktuelle Ebene,\n um doppelte Fenster auszublenden)", kLayerHelp,
                  "Nur Fenster duplizieren, die in keiner weiteren Ebene erscheinen", true);
        // The first proposal is the layer after the current one, with 9 and 0 both giving 1. It is
        // worked out once only, so later the kept target may be the current layer, which then
        // means reducing it.
        target = currentLayer_ % 9 + 1;
        initialised = true;
    }
    IntInputDialog dialog(&client_, &spec, &target, 1, kLayerCount);
    if (dialog.RunModal() != IDOK) return;
    DuplicateOrReduceLayer(target, (spec.flags & kInputOptionChecked) != 0);
}

void ClientLayers::CmSelectForLayer() {
    SelectWindowsForLayer(true);
}
void ClientLayers::CmDeselectFromLayer() {
    SelectWindowsForLayer(false);
}

// Layer 0 has no slot in the name table and cannot be renamed. An emptied name turns back into
// "&k" in the menu update that follows, because the current layer is listed there even without
// windows.
bool ClientLayers::RenameLayer() {
    if (currentLayer_ == 0) return false;
    NewStr name;
    name.Assign(layerNames_[currentLayer_ - 1]);
    TxtInputDialog dialog(&client_, "Aktive Ebene umbennen:",
                          "Ebenenname (max. 31 Zeichen, '&&' für Kürzel):", &name, kLayerHelp);
    if (dialog.RunModal() != IDOK) return false;
    SetLayerName(currentLayer_, name.Text());
    UpdateLayerMenu(client_.Windows().ActiveChild(), false);
    return true;
}

void ClientLayers::CmRenameLayer() {
    RenameLayer();
}

void ClientLayers::CeNeedsLayer(CommandEnabler& ce) {
    ce.Enable(currentLayer_ != 0);
}

namespace {
// The main menu's groups: "&Datei" (file), "Daten&sätze" (edit), "&Fenster" and
// "     &Ebene" (window), "&Hilfe" (help); a document window's menu replaces them
// group by group while it is active.
constexpr std::array<int, 6> kMainMenuGroups = {1, 1, 0, 0, 2, 1};
} // namespace

// Rebuilds the layer entries and then sets the whole menu bar. A null active stands for the
// currently active window; notify also reports to the main frame when no visible window supplies a
// menu.
void ClientLayers::UpdateLayerMenu(DMDIChild* active, bool notify) {
    WindowQuery q;
    q.code = kWqLayerBits;
    client_.Windows().QueryWindows(q);
    layerMenu_.clear();
    int lastEntry = 0;
    for (int k = 1; k <= kLayerCount; ++k) {
        // A layer gets an entry if it is current or if the query found its bit on some window.
        if (k != currentLayer_ && !(uint32_t(q.value) & LayerBit(k))) continue;
        char* name = layerNames_[k - 1];
        if (!name[0]) std::snprintf(name, kLayerNameSize, "&%d", k);
        // The markers frame the current entry from both sides: its own text opens the frame and
        // the entry after it closes it. On layer 3 with layer 4 in use, 3 gets "ll>-" and 4 gets
        // "-<ll".
        const char* marker = k == currentLayer_                              ? "ll>-   "
                             : (k == currentLayer_ + 1 && currentLayer_ > 0) ? "-<ll   "
                                                                             : "l   ";
        layerMenu_.emplace_back(CM_LAYER0 + k, std::string(marker) + name);
        lastEntry = k;
    }
    if (!layerMenu_.empty()) {
        // The "Alle" entry comes last. It carries both markers when layer 0 is current, and the
        // closing one when the current layer is the last entry before it.
        const char* all = currentLayer_ == 0           ? "ll>-   &0: Alle   -<ll"
                          : lastEntry == currentLayer_ ? "-<ll   &0: Alle   l"
                                                       : "l   &0: Alle   l";
        layerMenu_.emplace_back(CM_LAYER0, all);
    }
    auto* frame = dynamic_cast<DecMDIFrame*>(client_.Parent());
    if (!frame) return;
    // The main menu with the project menu in its first pop-up; the menu of the
    // active window merged in for as long as it is active.
    win::MenuDescr mainDescr = win::MenuDescr::Load(kMainMenu, kMainMenuGroups);
    // The client receives the address of the loaded menu and fills in the project menu there, so
    // this has to come before the menu is merged or handed to the frame.
    if (!mainDescr.IsEmpty()) client_.Send(WM_PROJECTMENU, 0, LPARAM(&mainDescr.menu));
    DMDIChild* child = active ? active : client_.Windows().ActiveChild();
    // A hidden or not yet created window counts as none, so its commands do not appear in the menu
    // bar.
    if (child && (!child->IsCreated() || !child->IsWindowVisible())) child = nullptr;
    if (child && !child->GetMenuDescr().IsEmpty())
        frame->SetMenuAndLayers(win::MergeMenuDescr(mainDescr, child->GetMenuDescr()), layerMenu_);
    else
        frame->SetMenuAndLayers(mainDescr.menu, layerMenu_);
    if (notify && !child) MainFrameMessage(&client_, WM_SWITCHTOOLBAR, 0, -1, 0);
}

// Returns the document windows from top to bottom and stores a rank in the upper 16 bits of each
// ranked window's layer word; the layer bits in the lower 16 stay. With A above B above C, all on
// the layer, the ranks are 1, 2 and 3. Windows not on the current layer keep their earlier rank.
std::vector<DMDIChild*> ClientLayers::RecordZOrder() {
    std::vector<DMDIChild*> order;
    // Qt gives the bottom window first; inserting each one at the front turns the list round.
    if (QMdiArea* area = client_.Area())
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
            if (auto* d = dynamic_cast<DMDIChild*>(Window::FromExactWidget(sub)))
                order.insert(order.begin(), d);
    // The window on top gets the smallest rank.
    uint32_t rank = 1;
    for (DMDIChild* d : order)
        if (currentLayer_ == 0 || (d->LayerMask() & LayerBit(currentLayer_)))
            d->SetLayerWord((d->LayerWord() & 0xFFFF) | (rank++ << 16));
    return order;
}

// Shows the windows of the current layer in their stored stacking order, then settles the active
// window and the menus. Null takes the client's own list of document windows.
void ClientLayers::ShowLayer(std::vector<DMDIChild*>* order) {
    std::vector<DMDIChild*> list = order ? *order : client_.Windows().DocumentWindows();
    // The largest rank, the lowest window, comes first. The sort is stable, so windows with equal
    // ranks keep the order of the list passed in.
    std::stable_sort(list.begin(), list.end(), [](DMDIChild* a, DMDIChild* b) {
        return (a->LayerWord() >> 16) > (b->LayerWord() >> 16);
    });
    // Shown from the bottom up, each brought above the ones before: the stored
    // ranks become the stacking order again.
    DMDIChild* top = nullptr;
    // Each created window is told the layer, counted from zero, so layer 0 arrives as -1. Only one
    // that answers 2 is raised and can become the top window.
    for (DMDIChild* d : list)
        if (d->IsCreated() && d->Send(WM_LAYER, 9, LPARAM(currentLayer_ - 1)) == 2) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(d->Widget()); sub && client_.Area())
                client_.Area()->setActiveSubWindow(sub);
            top = d;
        }
    if (top) client_.Windows().ActivateWindow(top);
    // ShowPlaceholder rebuilds the menus itself, so only the other branch calls UpdateLayerMenu.
    if (DMDIChild* active = client_.Windows().ActiveChild(); active && !active->IsWindowVisible())
        ShowPlaceholder();
    else
        UpdateLayerMenu(top, true);
}

void ClientLayers::ShowPlaceholder() {
    // With no visible window left the frame keeps its own menu; the MDI area
    // needs no hidden stand-in window for that. A hidden window must not stay
    // the active one, or the menu's commands would reach it.
    if (QMdiArea* area = client_.Area())
        if (DMDIChild* active = client_.Windows().ActiveChild();
            active && !active->IsWindowVisible())
            area->setActiveSubWindow(nullptr);
    UpdateLayerMenu(nullptr, true);
}

namespace {
// A name of its own: neither empty nor the layer's digit, with or without "&".
bool CustomName(int k, const char* name) {
    // For layer 3 both "3" and "&3" count as no name; the second is what UpdateLayerMenu fills in
    // for an unnamed layer.
    if (!name || !*name) return false;
    const char digit[2] = {char('0' + k), 0};
    const char marked[3] = {'&', char('0' + k), 0};
    return std::strcmp(name, digit) != 0 && std::strcmp(name, marked) != 0;
}
} // namespace

// Keeps the entry's first word and its shortcut and puts the name between them: base "&3
// Ebene\tF3" with the name "&3Plots" gives "&3 Plots\tF3". The base comes back unchanged without a
// custom name, when it is empty or longer than 79 characters, or when it starts with neither a
// digit nor "&".
std::string ClientLayers::LayerEntryText(const std::string& base, int k, const char* name) {
    if (!CustomName(k, name) || base.empty() || base.size() > 79) return base;
    if (!std::isdigit(static_cast<unsigned char>(base[0])) && base[0] != '&') return base;
    const std::size_t tab = base.find('\t');
    const std::string head = base.substr(0, tab);
    // Without a tab or a space find gives npos, and substr then takes the whole rest, so short
    // entries need no case of their own.
    std::string text = head.substr(0, head.find(' '));
    // The name without a leading digit of its layer, its single "&" dropped.
    std::string shown = name;
    const std::string digit(1, char('0' + k));
    if (shown.rfind("&" + digit, 0) == 0)
        shown.erase(0, 2);
    else if (shown.rfind(digit, 0) == 0)
        shown.erase(0, 1);
    std::string plain;
    // A single "&" would mark a second shortcut letter beside the entry's digit, so "A&B" becomes
    // "AB". The pair "&&" is the menu's way to show a real "&" and is copied whole, with ++i
    // stepping over its second half.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '&') {
            plain += shown[i];
        } else if (i + 1 < shown.size() && shown[i + 1] == '&') {
            plain += '&'; // "&&" stays
            plain += '&';
            ++i;
        }
    }
    text += ' ' + plain;
    if (tab != std::string::npos) text += base.substr(tab);
    return text;
}

void ClientLayers::CeLayerEntry(CommandEnabler& ce) {
    const int id = int(ce.id);
    // The tests run upwards, so they rely on the switch ids lying below the move ids and those
    // below the empty ids.
    const int k = id <= CM_LAYER0 + 9       ? id - CM_LAYER0
                  : id <= CM_MOVELAYER0 + 9 ? id - CM_MOVELAYER0
                                            : id - CM_EMPTYCURRENT;
    // The tick is set before the range check below, so that the entry of layer 0 gets one too
    // although it has no name to show.
    if (id <= CM_LAYER0 + 9) ce.SetCheck(k == currentLayer_ ? 1 : 0);
    if (k < 1 || k > kLayerCount) return;
    // The menu is loaded once and kept. Its texts are the resource's own, so each name is put into
    // the original entry and not into one that already carries an older name.
    static const std::unique_ptr<Menu> menu = Menu::Load(kMainMenu);
    const MenuItem* item = menu ? menu->FindItem(id) : nullptr;
    if (!item) return;
    const std::string text = LayerEntryText(item->text, k, layerNames_[k - 1]);
    if (text != item->text) ce.SetText(text);
}
