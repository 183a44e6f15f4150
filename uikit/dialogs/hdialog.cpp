// HDialog: modal runs, placement, anchor layout, layout rules, zoom, quick
// selection, mnemonics, docking, icons, apply and help.
#include "uikit/dialogs/hdialog.h"

#include "platform/qt/app.h"
#include "platform/qt/help.h"
#include "platform/qt/keys.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace win;

// Pairs of control id and help id, ended by a zero id. It serves dialogs that bring no table of
// their own and is also consulted for those that do.
const int32_t kDefaultCtrlHelpIds[] = {1111, 5006, 1112, 5020, 1115, 5004, 1136,
                                       5009, 1113, 5005, 1114, 5019, 0,    0};

namespace {

// A hint F1 can show: an empty one would open an empty box.
bool HasText(const char* hint) {
    return hint && *hint;
}

// The shared default anchor table: the end entry alone.
const DlgAnchor kDefaultAnchors[] = {{0, 0}};

// Walks the pairs up to the zero id; a null table is simply empty. As 0 means "not found", an
// entry with help id 0 counts as missing.
int32_t LookupHelp(const int32_t* table, int ctrlId) {
    for (const int32_t* p = table; p && p[0] != 0; p += 2)
        if (p[0] == ctrlId) return p[1];
    return 0;
}

// Takes one two-bit field out of the mode word: Bits(0x50, 4) is 1 and Bits(0x50, 6) is also 1.
uint32_t Bits(uint32_t word, int shift) {
    return (word >> shift) & 3;
}

// The shared quick-selection table, looked up by the first dialog that needs it.
const AccelTable* sharedQuickAccel = nullptr;

// A hidden 2-by-2 push button at (22, 22) whose mnemonic the dialog manager turns
// into its command.
void AddHiddenButton(HDialog* dialog, int id, std::string text) {
    auto* b = new Button(dialog, id);
    b->Attr().text = std::move(text);
    b->Attr().x = 22;
    b->Attr().y = 22;
    b->Attr().w = 2;
    b->Attr().h = 2;
    b->Attr().style = WS_CHILD; // hidden
    // Before the dialog has a window only the object is made; a button added later has to be
    // created at once.
    if (dialog->IsCreated()) b->Create();
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(
    HDialog, Dialog, OnCommand<&HDialog::CmApply>(CM_APPLY),
    OnCommand<&HDialog::CmRestore>(CM_RESTORE), OnCommand<&HDialog::CmHelp>(CM_DLGHELP),
    OnCommand<&HDialog::CmToggleAutoApply>(CM_AUTOAPPLY),
    OnCommandEnable<&HDialog::CeAutoApply>(CM_AUTOAPPLY), OnMessage<&HDialog::EvHelp>(WM_HELP),
    OnMessage<&HDialog::EvContextMenuMsg>(WM_CONTEXTMENU),
    OnWindowPosChanged<&HDialog::EvPosChanged>(), OnSize<&HDialog::EvSize>(),
    OnMouseWheel<&HDialog::EvMouseWheel>(), OnMessage<&HDialog::EvFocusRequest>(WM_FOCUSREQUEST),
    OnCommandRange<&HDialog::CmQuickSelect>(CM_QUICKSELECT_FIRST, CM_QUICKSELECT_PLUS),
    OnCommandRange<&HDialog::CmForwardKey>(15048, 15090))

HDialog::HDialog(Window* parent, const HDialogDef& def) : Dialog(parent, def.templateId) {
    Init(def);
}

HDialog::HDialog(Window* parent, const HDialogDef& def, const DlgAnchor* anchors)
    : Dialog(parent, def.templateId) {
    Init(def);
    // A null table still makes the dialog resizable, because IsResizable only asks whether a table
    // is set.
    anchors_ = anchors ? anchors : kDefaultAnchors;
}

HDialog::~HDialog() = default;

void HDialog::Init(const HDialogDef& def) {
    helpId_ = def.helpId;
    hint_ = def.hint;
    ctrlHelpIds_ = def.ctrlHelpIds ? def.ctrlHelpIds : kDefaultCtrlHelpIds;
}

// ---------------------------------------------------------------------------
// Running and ending.

int HDialog::RunModal() {
    return RunModalEx(kDefaultModeWord);
}

// The mode word is stored first because SetupWindow reads it later for the placement. Bit 0 asks
// for a run over the main window, which is done only while that window is enabled; otherwise the
// ordinary Execute runs.
int HDialog::RunModalEx(int mode) {
    modeWord_ = static_cast<uint32_t>(mode);
    Window* main = App::Instance().GetMainWindow();
    if ((modeWord_ & 1) && main && main->IsWindowEnabled()) return RunOverMainWindow();
    return Execute();
}

// The parent is told before the base class destroys anything, so the dialog pointer in lParam is
// still valid during the Send. Bit 0 means the window existed, bit 1 that the result is 0: a
// created dialog ending with 0 sends 3, one ending with 1 sends 1, and one never created with a
// nonzero result sends nothing.
void HDialog::Destroy(int retValue) {
    if (Window* parent = Parent()) {
        const WPARAM bits = (IsCreated() ? 1u : 0u) | (retValue == 0 ? 2u : 0u);
        if (bits != 0) parent->Send(WM_DIALOGCLOSED, bits, reinterpret_cast<LPARAM>(this));
    }
    Dialog::Destroy(retValue);
}

void HDialog::CloseWindow(int retValue) {
    if (CanClose()) Destroy(retValue);
}

// Before the window exists, a disabled main window is taken as the sign of a modal run; afterwards
// only IsInExecute counts. The callers use the answer to choose between hidden buttons and
// accelerator tables.
bool HDialog::UnderLibraryModal() const {
    if (IsInExecute()) return true;
    if (IsCreated()) return false;
    Window* main = App::Instance().GetMainWindow();
    return main && !main->IsWindowEnabled();
}

// ---------------------------------------------------------------------------
// Set-up and placement.

void HDialog::SetupWindow() {
    Dialog::SetupWindow();
    // The property holds the help id, -1 when there is only a hint text, and 0 when there is no
    // help at all.
    if (QWidget* w = Widget())
        w->setProperty(win::kHelpTopicProperty, helpId_ ? helpId_ : HasText(hint_) ? -1 : 0);
    EnableDlgItem(this, CM_APPLY, !autoApply_);
    ShowDlgItem(this, IDCANCEL, !autoApply_);
    // The starting size for EvWindowPosChanged, which moves the anchored controls by the
    // difference from the last recorded size.
    const RECT r = GetWindowRect();
    lastWidth_ = r.Width();
    lastHeight_ = r.Height();
    PlaceInitially(modeWord_);
}

// Each two-bit field of the mode has one job: bits 2 and 4 start the reference point across and
// down, bits 6 and 8 the point of the dialog put there, bit 10 the reference window. 0x1000 and
// 0x2000 allow a switch to the opposite side. With a reference from 100 to 500, a dialog 300 wide
// and both horizontal fields 1, x is 300 - 150 = 150.
void HDialog::PlaceInitially(uint32_t mode) {
    // Without any of bits 2 to 9 the dialog stays where it is, even if a reference window is
    // named.
    if ((mode & 0x3FC) == 0) return;
    Window* main = App::Instance().GetMainWindow();
    Window* parent = Parent();
    Window* ref = nullptr;
    switch (Bits(mode, 10)) {
    case 1:
        ref = parent ? parent : main;
        break;
    case 2:
        // The grandparent, or else the parent, or else the main window.
        ref = (parent && parent->Parent()) ? parent->Parent() : parent ? parent : main;
        break;
    case 3:
        ref = main;
        break;
    default:
        break;
    }
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    RECT rr{0, 0, screenW, screenH};
    if (ref && ref->IsCreated()) {
        rr = ref->GetWindowRect();
        // Windows parks a minimised window far off to the left, so such a rectangle is no use as a
        // reference. The screen replaces it, and clearing ref also rules out the side switches
        // below.
        if (rr.left < -1000) {
            rr = RECT{0, 0, screenW, screenH};
            ref = nullptr;
        }
    } else
        ref = nullptr;
    const RECT own = GetWindowRect();
    const int w = own.Width(), h = own.Height();
    int x = own.left, y = own.top;
    switch (Bits(mode, 2)) {
    case 1:
        x = (rr.left + rr.right) / 2;
        break;
    case 2:
        x = rr.left;
        break;
    case 3:
        x = rr.right;
        break;
    default:
        break;
    }
    switch (Bits(mode, 4)) {
    case 1:
        y = (rr.top + rr.bottom) / 2;
        break;
    case 2:
        y = rr.top;
        break;
    case 3:
        y = rr.bottom;
        break;
    default:
        break;
    }
    // Values 0 and 2 leave the dialog's left edge on the reference point; 1 centres it there and 3
    // puts the right edge there.
    if (Bits(mode, 6) == 1)
        x -= w / 2;
    else if (Bits(mode, 6) == 3)
        x -= w;
    if (Bits(mode, 8) == 1)
        y -= h / 2;
    else if (Bits(mode, 8) == 3)
        y -= h;

    // A dialog meant to stand right of the reference goes to its left if it fits, otherwise it is
    // pushed back to the screen edge. With a screen 1024 wide, a reference from 600 to 900 and a
    // width of 300, x = 900 would end at 1200, so x becomes 600 - 300 = 300.
    if (x + w > screenW) {
        if (ref && (mode & 0x1000) && Bits(mode, 2) == 3 && Bits(mode, 6) == 2 && rr.left - w >= 0)
            x = rr.left - w;
        else
            x = screenW - w;
    }
    // Checked after the right edge, so a dialog wider than the screen ends at 0 with its left side
    // visible.
    if (x < 0) {
        if (ref && (mode & 0x1000) && Bits(mode, 2) == 2 && Bits(mode, 6) == 3) {
            x = rr.right;
            if (x + w > screenW) x = 0;
        } else
            x = 0;
    }
    // The same two steps for the height, governed by 0x2000; the top edge is settled last and so
    // wins for a dialog that is too tall.
    if (y + h > screenH) {
        if (ref && (mode & 0x2000) && Bits(mode, 4) == 3 && Bits(mode, 8) == 2 && rr.top - h >= 0)
            y = rr.top - h;
        else
            y = screenH - h;
    }
    if (y < 0) {
        if (ref && (mode & 0x2000) && Bits(mode, 4) == 2 && Bits(mode, 8) == 3) {
            y = rr.bottom;
            if (y + h > screenH) y = 0;
        } else
            y = 0;
    }
    SetWindowPos(x, y, w, h,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// ---------------------------------------------------------------------------
// Layout.

void HDialog::SetAnchors(const DlgAnchor* anchors) {
    // The present size becomes the new base, so the new table applies only to size changes from
    // now on and not to earlier ones.
    if (IsCreated()) {
        const RECT r = GetWindowRect();
        lastWidth_ = r.Width();
        lastHeight_ = r.Height();
    } else {
        lastWidth_ = Attr().w;
        lastHeight_ = Attr().h;
    }
    anchors_ = anchors;
    if (IsWindowVisible()) ApplyResizePolicy();
}

bool HDialog::IsResizable() const {
    return anchors_ != nullptr || Dialog::IsResizable();
}

// For a height change in which the anchored controls must not take part. Call it before the window
// grows: with a last height of 300 and dy 40 the record is 340, and the resize to 340 then shows a
// difference of 0.
void HDialog::ClientGrown(int dy) {
    lastHeight_ += dy;
    // The rules are taken again from the places the controls have now.
    for (ChildRule& rule : childRules_)
        rule.ready = false;
}

void HDialog::InitLayout() {
    if (layoutInitialised_) return;
    // A first entry with an id but no flags is not a control: it packs the minimum size, width in
    // the high 16 bits and height in the low ones. 0x00640064 gives 100 by 100.
    if (anchors_ && anchors_[0].ctrlId != 0 && anchors_[0].flags == 0) {
        const uint32_t v = static_cast<uint32_t>(anchors_[0].ctrlId);
        minWidth_ = static_cast<int16_t>(v >> 16);
        minHeight_ = static_cast<int32_t>(v & 0xFFFF);
    } else if (anchors_) {
        minWidth_ = minHeight_ = 0; // the default table: no minimum
    } else {
        // Without an anchor table the present size is the minimum; an empty rectangle leaves the
        // minimum as it was.
        const RECT r = GetWindowRect();
        if (r.Width() > 0 && r.Height() > 0) {
            minWidth_ = r.Width();
            minHeight_ = r.Height();
        }
    }
    // Comes before the first LayoutChildren, so that rules added here already take part in it.
    SetupLayout();
    layoutInitialised_ = true;
    LayoutChildren();
    // The minimum tracking size (window size, so without the frame for Qt).
    if (QWidget* w = Widget()) {
        // Qt counts the size without the frame: a minimum width of 300 with a frame of 16 is
        // passed on as 284.
        const QRect fg = w->frameGeometry();
        const int fw = fg.width() - w->width(), fh = fg.height() - w->height();
        SetMinimumTrackSize(minWidth_ - fw, minHeight_ - fh);
    }
    Invalidate(true);
}

void HDialog::EvSize(UINT, const SIZE& size) {
    // An empty size, as a minimised window has, must not start the layout, because the minimum and
    // the rules are measured from real sizes.
    if (size.cx > 0 && size.cy > 0) InitLayout();
    if (layoutInitialised_) LayoutChildren();
}

// Works by differences: from 400 by 300 to 450 by 320, a kAnchorGrowX control gets 50 wider and a
// kAnchorMoveY control goes 20 down. Each change starts from the controls' present places, so the
// recorded size must follow every resize.
void HDialog::EvWindowPosChanged(const WINDOWPOS& pos) {
    if (anchors_ && !(pos.flags & SWP_NOSIZE)) {
        const int dx = pos.cx - lastWidth_, dy = pos.cy - lastHeight_;
        if (dx != 0 || dy != 0) {
            lastWidth_ = pos.cx;
            lastHeight_ = pos.cy;
            for (const DlgAnchor* a = anchors_; a->ctrlId != 0; ++a) {
                // The minimum size entry has a nonzero id and would otherwise be looked up as a
                // control.
                if (a->flags == 0) continue;
                Window* c = GetDlgItem(a->ctrlId);
                if (!c || !c->IsCreated()) continue;
                const RECT r = c->GetWindowRect();
                const POINT tl = ScreenToClient(POINT{r.left, r.top});
                int x = tl.x, y = tl.y, w = r.Width(), h = r.Height();
                if (a->flags & kAnchorMoveX) x += dx;
                if (a->flags & kAnchorMoveY) y += dy;
                if (a->flags & kAnchorGrowX) w += dx;
                if (a->flags & kAnchorGrowY) h += dy;
                // The controls are not redrawn one by one, because the whole dialog is invalidated
                // below.
                uint32_t flags = SWP_NOZORDER | SWP_NOREDRAW;
                if (!(a->flags & (kAnchorMoveX | kAnchorMoveY))) flags |= SWP_NOMOVE;
                if (!(a->flags & (kAnchorGrowX | kAnchorGrowY))) flags |= SWP_NOSIZE;
                c->SetWindowPos(x, y, w, h, flags);
            }
        }
    }
    Invalidate(true);
    DefaultProcessing();
}

bool HDialog::EvMouseWheel(UINT keys, int delta, const POINT& pos) {
    if (WheelZoom(keys, delta, &pos)) return true;
    DefaultProcessing();
    return false;
}

// Zooms only with Ctrl held, Alt up and an anchor table set. True means the wheel is used up, also
// when nothing was resized.
bool HDialog::WheelZoom(uint32_t keys, int delta, const POINT* screenPos) {
    if (!anchors_ || !(keys & MK_CONTROL) || GetAsyncKeyState(VK_MENU) < 0) return false;
    // Under a frame window the dialog does not zoom itself; the frame gets the wheel message,
    // posted rather than sent.
    if (Window* parent = Parent(); parent && parent->IsFrameWindow()) {
        const LPARAM at = screenPos ? MAKELPARAM(static_cast<uint32_t>(screenPos->x),
                                                 static_cast<uint32_t>(screenPos->y))
                                    : 0;
        parent->Post(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<uint16_t>(delta)), at);
        return true;
    }
    // Sets the minimum tracking size before the first zoom step.
    InitLayout();
    const RECT r = GetWindowRect();
    const int h = r.Height(), w = r.Width();
    if (h <= 0) return true;
    // One step changes the height by at most a tenth and the width in proportion: 600 by 400 with
    // delta 120 is cut to 40 and becomes 660 by 440.
    const int limit = h / 10;
    if (std::abs(delta) >= limit) delta = delta < 0 ? -limit : limit;
    const int newH = h + delta;
    const int newW = w + w * delta / h;
    SetWindowPos(0, 0, newW, newH, SWP_NOMOVE | SWP_NOACTIVATE);
    return true;
}

// ---------------------------------------------------------------------------
// Quick selection.

void HDialog::SetQuickSelectList(Control* list, bool numberButtons) {
    // The hidden buttons are added only when no list was set before. A later call just changes the
    // list, because the commands look at quickList_ when they arrive.
    const bool first = quickList_ == nullptr;
    quickList_ = list;
    if (!UnderLibraryModal()) {
        // Loaded once for the program and kept.
        if (!sharedQuickAccel) sharedQuickAccel = win::FindAccelTable(kQuickSelectAccelId);
        return;
    }
    if (!first) return;
    // Under the library's modal execution only the dialog manager sees the keys:
    // hidden buttons carry the mnemonics.
    if (numberButtons) {
        static const char* const kDigits[] = {"&1", "&2", "&3", "&4", "&5",
                                              "&6", "&7", "&8", "&9", "&0"};
        for (int i = 0; i < 10; ++i)
            AddHiddenButton(this, CM_QUICKSELECT_FIRST + i, kDigits[i]);
    }
    AddHiddenButton(this, CM_QUICKSELECT_MINUS, "&-");
    AddHiddenButton(this, CM_QUICKSELECT_PLUS, "&+");
}

// Commands 1120 to 1129 choose one of ten positions, the others step by one. The result is checked
// against the count, set, and reported to the dialog as if the user had chosen it.
void HDialog::CmQuickSelect(UINT cmd) {
    Control* list = quickList_;
    if (!list || !list->IsCreated()) return;
    int index = 0, step = 0;
    // 1122 gives position 2, or 7 when the order is reversed.
    if (cmd <= 1129)
        index = reverse_ ? static_cast<int>(1129 - cmd) : static_cast<int>(cmd - 1120);
    else
        step = (cmd == CM_QUICKSELECT_MINUS ? -1 : 1) * (reverse_ ? -1 : 1);
    auto* combo = dynamic_cast<ComboBox*>(list);
    auto* box = dynamic_cast<ListBox*>(list);
    if (!combo && !box) return;
    const int count = combo ? combo->GetCount() : box->GetCount();
    UINT code = 1; // LBN_SELCHANGE / CBN_SELCHANGE
    if (combo && combo->IsDropDownList() && !combo->GetDroppedState()) {
        // A closed drop-down list has no visible rows to count from, so the reversed digits cover
        // the last ten items: with 25 items, 1120 gives 9 + 15 = 24, the last one.
        if (reverse_) index += count - 10;
        code = CBN_SELENDOK;
    } else if (!step) {
        // In a list box the digits count from the first visible row, not from the first item.
        index += box ? box->GetTopIndex() : 0;
    }
    if (step) {
        int current = LB_ERR;
        if (box && box->IsMultipleSel()) {
            const std::vector<int> sel = box->GetSelIndexes();
            if (!sel.empty()) current = sel.front();
        } else
            current = combo ? combo->GetSelIndex() : box->GetSelIndex();
        // With nothing selected, either direction lands on item 0: current is the opposite of the
        // step, so the sum is 0.
        if (current < 0) current = -step;
        index = std::max(current + step, 0);
    }
    // The unsigned comparison also rejects a negative index. A step past the end therefore leaves
    // the selection alone, while one before the start was already held at 0.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(count)) return;
    if (box && box->IsMultipleSel()) {
        // Without Ctrl the old selection is cleared first (-1 stands for all items); with Ctrl
        // held the item is added to it.
        if (GetKeyState(VK_CONTROL) >= 0) box->SetSel(-1, false);
        box->SetSel(index, true);
    } else if (box)
        box->SetSelIndex(index);
    else
        combo->SetSelIndex(index);
    // Setting a selection from code sends no notification in Windows, so it is sent here for the
    // dialog's handlers to run.
    Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(list->GetId()), code),
         HandleToLParam(list->GetHandle()));
}

void SetQuickSelectLabel(HDialog* dialog, int ctrlId) {
    if (!dialog || !dialog->QuickSelectList()) return;
    Control* list = dialog->QuickSelectList();
    int n = 0;
    if (auto* c = dynamic_cast<ComboBox*>(list))
        n = c->GetCount();
    else if (auto* b = dynamic_cast<ListBox*>(list))
        n = b->GetCount();
    std::string text;
    // Each digit takes three characters, the last one no blank: 3 items give 3 * 3 - 1 = 8, so "&1
    // &2 &3" and then " &+". From 10 items on the whole string is used; with fewer than two the
    // label is emptied.
    if (n > 1) {
        const std::string all = "&1 &2 &3 &4 &5 &6 &7 &8 &9 &0";
        text =
            all.substr(0, std::min<std::size_t>(all.size(), static_cast<std::size_t>(3 * n - 1))) +
            " &+";
    }
    dialog->SetDlgItemText(ctrlId, text);
}

// ---------------------------------------------------------------------------
// Apply, help and the keyboard.

void HDialog::Apply() {
    // CanClose serves as the check although the dialog stays open; when it refuses, neither the
    // parent nor the focus is touched.
    if (!CanClose()) return;
    if (Window* parent = Parent()) parent->Invalidate(true);
    SetFocus();
}

// The state is switched before Apply runs, so an override of Apply already sees the new one. Only
// switching on applies.
void HDialog::ToggleAutoApply() {
    autoApply_ = !autoApply_;
    EnableDlgItem(this, CM_APPLY, !autoApply_);
    ShowDlgItem(this, IDCANCEL, !autoApply_);
    if (autoApply_) Apply();
}

void HDialog::CmHelp() {
    if (helpId_ != 0)
        ShowHelpOnId(this, helpId_);
    else if (HasText(hint_))
        TitledMessageBox(this, hint_, GetWindowText().c_str(), MB_OK);
}

void HDialog::CmForwardKey(UINT cmd) {
    // The command minus 15000 is the key code, so 15065 becomes 65, the A key. The codes between 9
    // and A are left out, and so are C, V and X, which do not reach the parent.
    if (cmd < 15048 || cmd == 15067 || cmd == 15086 || cmd == 15088 || (cmd > 15057 && cmd < 15065))
        return;
    if (Window* parent = Parent()) parent->Post(WM_KEYDOWN, cmd - 15000, 1);
}

LRESULT HDialog::EvFocusRequest(WPARAM wParam, LPARAM lParam) {
    // A nonzero wParam is a control id, otherwise lParam carries a window handle. An unknown id or
    // handle leaves the focus where it is.
    if (wParam != 0) {
        if (Window* c = GetDlgItem(static_cast<int>(wParam))) c->SetFocus();
    } else if (Window* w = Window::FromHandle(LParamToHandle(lParam))) {
        w->SetFocus();
    }
    return 0;
}

// The shared table wins for the controls it lists; only other ids go to the dialog's own table.
const int32_t* HDialog::HelpTableFor(int ctrlId) const {
    return LookupHelp(kDefaultCtrlHelpIds, ctrlId) != 0 ? kDefaultCtrlHelpIds : ctrlHelpIds_;
}

LRESULT HDialog::EvHelp(WPARAM, LPARAM lParam) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (!info) return 0;
    if (info->iContextType == HELPINFO_MENUITEM) {
        // For a menu item the id itself is the help id, with no table in between.
        ShowHelpOnId(this, info->iCtrlId);
        return 1;
    }
    // Only the Help button without a context id opens the general context help; anything else is
    // looked up by control, with the dialog standing in for an unknown item.
    if (info->dwContextId != 0 || info->iCtrlId != IDHELP) {
        Window* item = Window::FromHandle(info->hItemHandle);
        ShowHelp(item ? item : this, HELP_WM_HELP,
                 reinterpret_cast<uintptr_t>(HelpTableFor(info->iCtrlId)));
    } else {
        ShowContextHelp(this);
    }
    return 1;
}

LRESULT HDialog::EvContextMenuMsg(WPARAM wParam, LPARAM) {
    Window* control = Window::FromHandle(static_cast<HWND>(wParam));
    const int id = control ? control->GetId() : 0;
    ShowHelp(control ? control : this, HELP_CONTEXTMENU,
             reinterpret_cast<uintptr_t>(HelpTableFor(id)));
    return 0;
}

// The order decides who gets a key: F1 first, then the dialog's mnemonics, then quick selection,
// and the base class last. F1 is used up even when there is no help to show.
bool HDialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
        int32_t id = 0;
        if (GetKeyState(VK_CONTROL) < 0) {
            // The key came to this dialog, so its focus widget is the focused control
            // (also while the window system has not made the dialog active).
            Window* focus = Widget() ? Window::FromWidget(Widget()->focusWidget()) : nullptr;
            if (focus && focus != this) {
                // Here the dialog's own table comes before the shared one, the reverse of
                // HelpTableFor.
                id = LookupHelp(ctrlHelpIds_, focus->GetId());
                if (!id) id = LookupHelp(kDefaultCtrlHelpIds, focus->GetId());
            }
        }
        if (id)
            ShowHelpOnId(this, id);
        else if (helpId_)
            ShowHelpOnId(this, helpId_);
        else if (HasText(hint_))
            TitledMessageBox(this, hint_, GetWindowText().c_str(), MB_OK);
        return true;
    }
    if (mnemonics_ && mnemonics_->Translate(*this, msg)) return true;
    // The shared quick-select table: Alt+digit, Alt+- and Alt++.
    if (quickList_ && sharedQuickAccel && sharedQuickAccel->Translate(*this, msg)) return true;
    return Dialog::PreProcessMsg(msg);
}

// ---------------------------------------------------------------------------
// Layout rules per control.

void HDialog::SetChildLayout(Window* child, int left, int top, int right, int bottom) {
    if (!child) return;
    // The rules need a resizable dialog, so one without anchors gets the empty default table.
    if (!anchors_) SetAnchors(kDefaultAnchors);
    ChildRule rule{child, {left, top, right, bottom}, {0, 0, 0, 0}, RECT{}, false};
    auto same = [child](const ChildRule& r) { return r.child == child; };
    // A child has one rule at most; a new one replaces the old.
    childRules_.erase(std::remove_if(childRules_.begin(), childRules_.end(), same),
                      childRules_.end());
    // Before the windows exist this leaves the rule unready, and LayoutChildren measures it later.
    ComputeRule(rule);
    childRules_.push_back(rule);
}

Window* HDialog::SetCtrlLayout(int ctrlId, int left, int top, int right, int bottom) {
    Window* item = GetDlgItem(ctrlId);
    if (!item && !IsCreated()) {
        // Before creation the template's items have no objects yet: attach one.
        const DialogTemplate* t = Template();
        // Both branches are lvalues, so `found` points into the template itself
        // and not into a copy that ends with the loop.
        static const std::vector<ControlTemplate> kNoControls;
        const std::vector<ControlTemplate>& controls = t ? t->controls : kNoControls;
        const ControlTemplate* found = nullptr;
        // The search runs to the end, so the last of several items with the same id is taken.
        for (const ControlTemplate& c : controls)
            if (c.id == ctrlId) found = &c;
        if (found) {
            const ControlKind kind = EffectiveKind(*found);
            // Static controls with ids 65400 to 65499 get the class that repaints itself after
            // every move.
            if (ctrlId >= 65400 && ctrlId <= 65499 && kind == ControlKind::Static)
                item = new TRepaintingControl(this, ctrlId);
            else
                item = Control::Make(kind, this, ctrlId, found->className);
        }
    }
    // Null tells the caller that there is no such control and that no rule was added.
    if (!item) return nullptr;
    SetChildLayout(item, left, top, right, bottom);
    return item;
}

// Measures the child in client coordinates and turns its place into the values LayoutChildren
// needs. The four slots are left, top, right and bottom; without both windows the rule stays
// unready.
void HDialog::ComputeRule(ChildRule& rule) const {
    if (!IsCreated() || !rule.child->IsCreated()) return;
    const RECT client = GetClientRect();
    const int w = client.Width(), h = client.Height();
    const RECT r = rule.child->GetWindowRect();
    const POINT tl = ScreenToClient(POINT{r.left, r.top});
    rule.base = RECT{tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()};
    // Integer percent, rounded down; an empty client area gives 0.
    auto percent = [](int pos, int size) { return size > 0 ? pos * 100 / size : 0; };
    // Keeping a distance is measured from the right or bottom edge even for the left and top
    // slots, because LayoutChildren subtracts the child's extent again.
    const int edge[4] = {rule.base.right, rule.base.bottom, rule.base.right, rule.base.bottom};
    // Percentages are taken from each edge itself: a left edge at 100 in a client width of 400
    // gives 25.
    const int pctEdge[4] = {rule.base.left, rule.base.top, rule.base.right, rule.base.bottom};
    for (int i = 0; i < 4; ++i) {
        const int size = (i % 2 == 0) ? w : h;
        if (rule.mode[i] == kLayoutKeepDistance)
            rule.value[i] = size - edge[i];
        else if (rule.mode[i] == kLayoutPercent)
            rule.value[i] = percent(pctEdge[i], size);
    }
    rule.ready = true;
}

void HDialog::LayoutChildren() {
    if (!IsCreated() || childRules_.empty()) return;
    const RECT client = GetClientRect();
    for (ChildRule& rule : childRules_) {
        // Catches rules made before creation and those reset by ClientGrown. Places are worked out
        // from the stored base, not from the last layout, so rounding does not add up over many
        // resizes.
        if (!rule.ready) ComputeRule(rule);
        if (!rule.ready || !rule.child->IsCreated()) continue;
        // One axis: the near edge by its rule (else it stays), the far edge by its
        // rule (else the extent stays).
        auto axis = [](int nearMode, int nearValue, int farMode, int farValue, int lo, int hi,
                       int size) {
            // A control from 350 to 390 in a width of 400 that keeps its left distance has the
            // value 10 and extent 40; at a width of 500 it starts at 500 - 10 - 40 = 450.
            const int extent = hi - lo;
            int a = lo;
            if (nearMode == kLayoutKeepDistance)
                a = size - nearValue - extent;
            else if (nearMode == kLayoutPercent)
                a = size * nearValue / 100;
            int b = a + extent;
            if (farMode == kLayoutKeepDistance)
                b = size - farValue;
            else if (farMode == kLayoutPercent)
                b = size * farValue / 100;
            // The far edge never passes the near one, so a dialog that gets too small gives an
            // extent of 0 and not a negative one.
            return std::pair<int, int>{a, std::max(b, a)};
        };
        const auto [x0, x1] = axis(rule.mode[0], rule.value[0], rule.mode[2], rule.value[2],
                                   rule.base.left, rule.base.right, client.Width());
        const auto [y0, y1] = axis(rule.mode[1], rule.value[1], rule.mode[3], rule.value[3],
                                   rule.base.top, rule.base.bottom, client.Height());
        rule.child->SetWindowPos(x0, y0, x1 - x0, y1 - y0, SWP_NOZORDER);
    }
}

VQ_DEFINE_RESPONSE_TABLE(TRepaintingControl, Static,
                         OnWindowPosChanged<&TRepaintingControl::EvWindowPosChanged>())

void TRepaintingControl::EvWindowPosChanged(const WINDOWPOS&) {
    // The new position is processed first, so the repaint covers the control at its final size.
    DefaultProcessing();
    ++repaints_;
    Invalidate(true);
}

// ---------------------------------------------------------------------------
// Mnemonic accelerators.

int HDialog::AddMnemonicAccelerators(const char* chars, int count) {
    // Character i gets the command first + i, and the caller needs the returned first id to handle
    // them. An empty request reserves no ids.
    const int first = nextMnemonic_;
    if (count <= 0 || !chars) return first;
    if (UnderLibraryModal()) {
        // Only the dialog manager sees the keys: hidden buttons carry the mnemonics.
        for (int i = 0; i < count; ++i)
            AddHiddenButton(this, first + i, std::string("&") + chars[i]);
    } else {
        std::vector<ACCEL> entries;
        // The table is built anew, so the entries of earlier calls are carried over; otherwise
        // their keys would stop working.
        if (mnemonics_) entries = mnemonics_->Entries();
        for (int i = 0; i < count; ++i) {
            auto c = static_cast<unsigned char>(chars[i]);
            // Virtual key codes for letters are the capital ones, so small letters are raised
            // before the test.
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
            const auto cmd = static_cast<uint16_t>(first + i);
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
                entries.push_back(ACCEL{static_cast<uint8_t>(FVIRTKEY | FALT), c, cmd});
                continue;
            }
            // Alt with a character arrives in lower case: the umlauts in upper case
            // (Windows-1252 0xC4, 0xD6, 0xDC) are entered as their small letters.
            if (c == 0xC4 || c == 0xD6 || c == 0xDC) c = static_cast<unsigned char>(c + 0x20);
            entries.push_back(ACCEL{FALT, c, cmd});
        }
        mnemonics_ = std::make_unique<AccelTable>(std::move(entries));
    }
    nextMnemonic_ += count;
    return first;
}

// ---------------------------------------------------------------------------
// Docking.

void HDialog::RecordDockOffset() {
    // A move made by DockToParent itself must not change the wanted offset.
    if (dock_.flags & kDockMoving) return;
    Window* owner = Parent();
    if (!owner || !owner->IsCreated() || !IsCreated()) return;
    const RECT o = owner->GetWindowRect(), d = GetWindowRect();
    // The window system may report a docking move only after it returned: a move
    // that ends where the docking put the dialog is still the docking's own.
    if (dockedAt_ && dockedAt_->x == d.left && dockedAt_->y == d.top) return;
    dockedAt_.reset();
    dock_.prevOffset = dock_.offset;
    // Measured from the owner's top right corner: with that at (800, 100) and the dialog at (810,
    // 120) the offset is (10, 20).
    dock_.offset = POINT{d.left - o.right, d.top - o.top};
}

// Unless docked or forced, the call only records where the dialog stands now; otherwise it puts
// the dialog back at the recorded offset, kept on the screen where possible.
void HDialog::DockToParent(bool force) {
    if (!force && !(dock_.flags & kDockedBits)) {
        RecordDockOffset();
        return;
    }
    Window* owner = Parent();
    if (!owner || !owner->IsCreated() || !IsCreated()) return;
    const RECT o = owner->GetWindowRect(), d = GetWindowRect();
    const int w = d.Width(), h = d.Height();
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int x = o.right + dock_.offset.x;
    // Past the left border it goes to 0, unless it is wider than the owner's right edge allows;
    // then its right edge does not fall short of the owner's.
    if (x < 0) x = w <= o.right ? 0 : std::max(x, o.right - w);
    // On a screen 1000 wide, a dialog of 300 with an owner starting at 200 is pulled back from 910
    // to 700. With an owner starting at 800 it stops at 800, partly off the screen, so as not to
    // pass the owner's left edge.
    if (x > screenW - w) x = screenW - w > o.left ? screenW - w : std::min(x, o.left);
    int y = std::max(o.top + dock_.offset.y, 0);
    if (y > screenH - h) y = screenH - h >= o.top ? screenH - h : std::min(y, o.top);
    // The move's own WM_MOVE must not record the clamped place as the offset.
    dock_.flags |= kDockMoving;
    SetWindowPos(x, y, w, h, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // Kept for a move report that arrives after the flag below is cleared.
    dockedAt_ = POINT{x, y};
    dock_.flags &= ~kDockMoving;
}

// ---------------------------------------------------------------------------
// Icons and the menu button.

bool HDialog::CreateWithIcon(int iconId) {
    // A failure thrown by Create becomes a plain false for the caller.
    try {
        if (!Create()) return false;
    } catch (...) {
        return false;
    }
    smallIcon_.reset();
    smallIcon_ =
        LoadIconResource(iconId, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    // If the small size cannot be loaded, the icon's default size is tried. A missing icon is no
    // failure here: the dialog exists and true is returned.
    if (!smallIcon_) smallIcon_ = LoadIconResource(iconId);
    if (smallIcon_) Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    return true;
}

// Unlike CreateWithIcon, this returns false when no icon could be loaded.
bool SetWindowIcon(Window* window, int iconId) {
    if (!window) return false;
    std::unique_ptr<Icon> icon =
        LoadIconResource(iconId, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    if (!icon) icon = LoadIconResource(iconId);
    if (!icon) return false;
    // The window keeps its own copy of the image.
    window->Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.get()));
    return true;
}

MenuButton* HDialog::CreateMenuButton() {
    Window* old = GetDlgItem(CM_APPLYMENU);
    // A second call returns the button already made.
    if (auto* existing = dynamic_cast<MenuButton*>(old)) return existing;
    auto* button = new MenuButton(this, CM_APPLYMENU);
    button->SetMenu(Menu::Load(kApplyMenuId));
    if (old) {
        // A button made from the template already: the menu button takes its place.
        button->Attr() = old->Attr();
        if (old->IsCreated()) {
            // The real place and text are used, since layout or code may have changed them since
            // the template was read.
            const RECT r = old->GetWindowRect();
            const POINT tl = ScreenToClient(POINT{r.left, r.top});
            button->Attr().x = tl.x;
            button->Attr().y = tl.y;
            button->Attr().w = r.Width();
            button->Attr().h = r.Height();
            button->Attr().text = old->GetWindowText();
            if (!old->IsWindowVisible()) button->Attr().style &= ~WS_VISIBLE;
        }
        // The old button goes only after its state has been copied, and before the new window is
        // created under the same id.
        delete old;
        if (IsCreated()) button->Create();
    }
    return button;
}

// ---------------------------------------------------------------------------
// Dialog-item helpers.

bool EnableDlgItem(Dialog* dialog, int id, bool enable) {
    // A null dialog or an absent control just gives false, so SetupWindow can call this for
    // templates without an Apply button.
    Window* w = dialog ? dialog->GetDlgItem(id) : nullptr;
    return w ? w->EnableWindow(enable) : false;
}

bool ShowDlgItem(Dialog* dialog, int id, bool show) {
    Window* w = dialog ? dialog->GetDlgItem(id) : nullptr;
    return w ? w->ShowWindow(show ? SW_SHOW : SW_HIDE) : false;
}
