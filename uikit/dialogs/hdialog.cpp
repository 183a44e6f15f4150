// HDialog: modal runs, placement, anchor layout, zoom, quick selection, apply and help.
#include "uikit/dialogs/hdialog.h"

#include "platform/qt/app.h"
#include "platform/qt/keys.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace win;

const int32_t kDefaultCtrlHelpIds[] = {1111, 5006, 1112, 5020, 1115, 5004, 1136, 5009,
                                       1113, 5005, 1114, 5019, 0,    0};

namespace {

// The shared default anchor table: the end entry alone.
const DlgAnchor kDefaultAnchors[] = {{0, 0}};

int32_t LookupHelp(const int32_t* table, int ctrlId) {
    for (const int32_t* p = table; p && p[0] != 0; p += 2)
        if (p[0] == ctrlId) return p[1];
    return 0;
}

uint32_t Bits(uint32_t word, int shift) { return (word >> shift) & 3; }

} // namespace

VQ_DEFINE_RESPONSE_TABLE(HDialog, Dialog,
    OnCommand<&HDialog::CmApply>(CM_APPLY),
    OnCommand<&HDialog::CmRestore>(CM_RESTORE),
    OnCommand<&HDialog::CmHelp>(CM_DLGHELP),
    OnCommand<&HDialog::CmToggleAutoApply>(CM_AUTOAPPLY),
    OnCommandEnable<&HDialog::CeAutoApply>(CM_AUTOAPPLY),
    OnMessage<&HDialog::EvHelp>(WM_HELP),
    OnMessage<&HDialog::EvContextMenuMsg>(WM_CONTEXTMENU),
    OnWindowPosChanged<&HDialog::EvPosChanged>(),
    OnSize<&HDialog::EvSize>(),
    OnMouseWheel<&HDialog::EvMouseWheel>(),
    OnMessage<&HDialog::EvFocusRequest>(WM_FOCUSREQUEST),
    OnCommandRange<&HDialog::CmQuickSelect>(CM_QUICKSELECT_FIRST, CM_QUICKSELECT_PLUS),
    OnCommandRange<&HDialog::CmForwardKey>(15048, 15090))

HDialog::HDialog(Window* parent, const HDialogDef& def) : Dialog(parent, def.templateId) { Init(def); }

HDialog::HDialog(Window* parent, const HDialogDef& def, const DlgAnchor* anchors)
    : Dialog(parent, def.templateId) {
    Init(def);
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

int HDialog::RunModal() { return RunModalEx(kDefaultModeWord); }

int HDialog::RunModalEx(int mode) {
    modeWord_ = static_cast<uint32_t>(mode);
    Window* main = App::Instance().GetMainWindow();
    if ((modeWord_ & 1) && main && main->IsWindowEnabled()) return RunOverMainWindow();
    return Execute();
}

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

void HDialog::CloseWithResult(int retValue) {
    CloseWindow(retValue);
    if (!IsInExecute() && !IsCreated() && deleteOnClose_) App::Instance().Condemn(this);
}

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
    EnableDlgItem(this, CM_APPLY, !autoApply_);
    ShowDlgItem(this, IDCANCEL, !autoApply_);
    const RECT r = GetWindowRect();
    lastWidth_ = r.Width();
    lastHeight_ = r.Height();
    PlaceInitially(modeWord_);
}

void HDialog::PlaceInitially(uint32_t mode) {
    if ((mode & 0x3FC) == 0) return;
    Window* main = App::Instance().GetMainWindow();
    Window* parent = Parent();
    Window* ref = nullptr;
    switch (Bits(mode, 10)) {
    case 1: ref = parent ? parent : main; break;
    case 2: ref = (parent && parent->Parent()) ? parent->Parent() : parent ? parent : main; break;
    case 3: ref = main; break;
    default: break;
    }
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    RECT rr{0, 0, screenW, screenH};
    if (ref && ref->IsCreated()) {
        rr = ref->GetWindowRect();
        if (rr.left < -1000) {
            rr = RECT{0, 0, screenW, screenH};
            ref = nullptr;
        }
    } else ref = nullptr;
    const RECT own = GetWindowRect();
    const int w = own.Width(), h = own.Height();
    int x = own.left, y = own.top;
    switch (Bits(mode, 2)) {
    case 1: x = (rr.left + rr.right) / 2; break;
    case 2: x = rr.left; break;
    case 3: x = rr.right; break;
    default: break;
    }
    switch (Bits(mode, 4)) {
    case 1: y = (rr.top + rr.bottom) / 2; break;
    case 2: y = rr.top; break;
    case 3: y = rr.bottom; break;
    default: break;
    }
    if (Bits(mode, 6) == 1) x -= w / 2;
    else if (Bits(mode, 6) == 3) x -= w;
    if (Bits(mode, 8) == 1) y -= h / 2;
    else if (Bits(mode, 8) == 3) y -= h;

    if (x + w > screenW) {
        if (ref && (mode & 0x1000) && Bits(mode, 2) == 3 && Bits(mode, 6) == 2 && rr.left - w >= 0) x = rr.left - w;
        else x = screenW - w;
    }
    if (x < 0) {
        if (ref && (mode & 0x1000) && Bits(mode, 2) == 2 && Bits(mode, 6) == 3) {
            x = rr.right;
            if (x + w > screenW) x = 0;
        } else x = 0;
    }
    if (y + h > screenH) {
        if (ref && (mode & 0x2000) && Bits(mode, 4) == 3 && Bits(mode, 8) == 2 && rr.top - h >= 0) y = rr.top - h;
        else y = screenH - h;
    }
    if (y < 0) {
        if (ref && (mode & 0x2000) && Bits(mode, 4) == 2 && Bits(mode, 8) == 3) {
            y = rr.bottom;
            if (y + h > screenH) y = 0;
        } else y = 0;
    }
    SetWindowPos(x, y, w, h, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// ---------------------------------------------------------------------------
// Layout.

void HDialog::SetAnchors(const DlgAnchor* anchors) {
    if (IsCreated()) {
        const RECT r = GetWindowRect();
        lastWidth_ = r.Width();
        lastHeight_ = r.Height();
    } else {
        lastWidth_ = Attr().w;
        lastHeight_ = Attr().h;
    }
    anchors_ = anchors;
}

void HDialog::InitLayout() {
    if (layoutInitialised_) return;
    if (anchors_ && anchors_[0].ctrlId != 0 && anchors_[0].flags == 0) {
        const uint32_t v = static_cast<uint32_t>(anchors_[0].ctrlId);
        minWidth_ = static_cast<int16_t>(v >> 16);
        minHeight_ = static_cast<int32_t>(v & 0xFFFF);
    } else if (anchors_) {
        minWidth_ = minHeight_ = 0; // the default table: no minimum
    } else {
        const RECT r = GetWindowRect();
        if (r.Width() > 0 && r.Height() > 0) {
            minWidth_ = r.Width();
            minHeight_ = r.Height();
        }
    }
    SetupLayout();
    layoutInitialised_ = true;
    // The minimum tracking size (window size, so without the frame for Qt).
    if (QWidget* w = Widget()) {
        const QRect fg = w->frameGeometry();
        const int fw = fg.width() - w->width(), fh = fg.height() - w->height();
        w->setMinimumSize(std::max(minWidth_ - fw, 0), std::max(minHeight_ - fh, 0));
    }
    Invalidate(true);
}

void HDialog::EvSize(UINT, const SIZE& size) {
    if (size.cx > 0 && size.cy > 0) InitLayout();
}

void HDialog::EvWindowPosChanged(const WINDOWPOS& pos) {
    if (anchors_ && !(pos.flags & SWP_NOSIZE)) {
        const int dx = pos.cx - lastWidth_, dy = pos.cy - lastHeight_;
        if (dx != 0 || dy != 0) {
            lastWidth_ = pos.cx;
            lastHeight_ = pos.cy;
            for (const DlgAnchor* a = anchors_; a->ctrlId != 0; ++a) {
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

bool HDialog::EvMouseWheel(UINT keys, int delta, const POINT&) {
    if (WheelZoom(keys, delta)) return true;
    DefaultProcessing();
    return false;
}

bool HDialog::WheelZoom(uint32_t keys, int delta) {
    if (!anchors_ || !(keys & MK_CONTROL) || GetAsyncKeyState(VK_MENU) < 0) return false;
    if (Window* parent = Parent(); parent && parent->IsFrameWindow()) {
        parent->Post(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<uint16_t>(delta)), 0);
        return true;
    }
    InitLayout();
    const RECT r = GetWindowRect();
    const int h = r.Height(), w = r.Width();
    if (h <= 0) return true;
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
    const bool first = quickList_ == nullptr;
    quickList_ = list;
    if (!UnderLibraryModal() || !first) return;
    // Under the library's modal execution only the dialog manager sees the keys:
    // hidden buttons carry the mnemonics.
    auto addButton = [this](int id, const char* text) {
        auto* b = new Button(this, id);
        b->Attr().text = text;
        b->Attr().x = 22;
        b->Attr().y = 22;
        b->Attr().w = 2;
        b->Attr().h = 2;
        b->Attr().style = WS_CHILD; // hidden
        if (IsCreated()) b->Create();
    };
    if (numberButtons) {
        static const char* const kDigits[] = {"&1", "&2", "&3", "&4", "&5", "&6", "&7", "&8", "&9", "&0"};
        for (int i = 0; i < 10; ++i) addButton(CM_QUICKSELECT_FIRST + i, kDigits[i]);
    }
    addButton(CM_QUICKSELECT_MINUS, "&-");
    addButton(CM_QUICKSELECT_PLUS, "&+");
}

void HDialog::CmQuickSelect(UINT cmd) {
    Control* list = quickList_;
    if (!list || !list->IsCreated()) return;
    int index = 0, step = 0;
    if (cmd <= 1129) index = reverse_ ? static_cast<int>(1129 - cmd) : static_cast<int>(cmd - 1120);
    else step = (cmd == CM_QUICKSELECT_MINUS ? -1 : 1) * (reverse_ ? -1 : 1);
    auto* combo = dynamic_cast<ComboBox*>(list);
    auto* box = dynamic_cast<ListBox*>(list);
    if (!combo && !box) return;
    const int count = combo ? combo->GetCount() : box->GetCount();
    UINT code = 1; // LBN_SELCHANGE / CBN_SELCHANGE
    if (combo && combo->IsDropDownList() && !combo->GetDroppedState()) {
        if (reverse_) index += count - 10;
        code = CBN_SELENDOK;
    } else if (!step) {
        index += box ? box->GetTopIndex() : 0;
    }
    if (step) {
        int current = LB_ERR;
        if (box && box->IsMultipleSel()) {
            const std::vector<int> sel = box->GetSelIndexes();
            if (!sel.empty()) current = sel.front();
        } else current = combo ? combo->GetSelIndex() : box->GetSelIndex();
        if (current < 0) current = -step;
        index = std::max(current + step, 0);
    }
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(count)) return;
    if (box && box->IsMultipleSel()) {
        if (GetKeyState(VK_CONTROL) >= 0) box->SetSel(-1, false);
        box->SetSel(index, true);
    } else if (box) box->SetSelIndex(index);
    else combo->SetSelIndex(index);
    Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(list->GetId()), code), HandleToLParam(list->GetHandle()));
}

void SetQuickSelectLabel(HDialog* dialog, int ctrlId) {
    if (!dialog || !dialog->QuickSelectList()) return;
    Control* list = dialog->QuickSelectList();
    int n = 0;
    if (auto* c = dynamic_cast<ComboBox*>(list)) n = c->GetCount();
    else if (auto* b = dynamic_cast<ListBox*>(list)) n = b->GetCount();
    std::string text;
    if (n > 1) {
        const std::string all = "&1 &2 &3 &4 &5 &6 &7 &8 &9 &0";
        text = all.substr(0, std::min<std::size_t>(all.size(), static_cast<std::size_t>(3 * n - 1))) + " &+";
    }
    dialog->SetDlgItemText(ctrlId, text);
}

// ---------------------------------------------------------------------------
// Apply, help and the keyboard.

void HDialog::Apply() {
    if (!CanClose()) return;
    if (Window* parent = Parent()) parent->Invalidate(true);
    SetFocus();
}

void HDialog::ToggleAutoApply() {
    autoApply_ = !autoApply_;
    EnableDlgItem(this, CM_APPLY, !autoApply_);
    ShowDlgItem(this, IDCANCEL, !autoApply_);
    if (autoApply_) Apply();
}

void HDialog::CmHelp() {
    if (helpId_ != 0) ShowHelpOnId(this, helpId_);
    else if (hint_) TitledMessageBox(this, hint_, GetWindowText().c_str(), MB_OK);
}

void HDialog::CmForwardKey(UINT cmd) {
    if (cmd < 15048 || cmd == 15067 || cmd == 15086 || cmd == 15088 || (cmd > 15057 && cmd < 15065)) return;
    if (Window* parent = Parent()) parent->Post(WM_KEYDOWN, cmd - 15000, 1);
}

LRESULT HDialog::EvFocusRequest(WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) {
        if (Window* c = GetDlgItem(static_cast<int>(wParam))) c->SetFocus();
    } else if (Window* w = Window::FromHandle(LParamToHandle(lParam))) {
        w->SetFocus();
    }
    return 0;
}

const int32_t* HDialog::HelpTableFor(int ctrlId) const {
    return LookupHelp(kDefaultCtrlHelpIds, ctrlId) != 0 ? kDefaultCtrlHelpIds : ctrlHelpIds_;
}

LRESULT HDialog::EvHelp(WPARAM, LPARAM lParam) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (!info) return 0;
    if (info->iContextType == HELPINFO_MENUITEM) {
        ShowHelpOnId(this, info->iCtrlId);
        return 1;
    }
    if (info->dwContextId != 0 || info->iCtrlId != IDHELP) {
        Window* item = Window::FromHandle(info->hItemHandle);
        ShowHelp(item ? item : this, HELP_WM_HELP, reinterpret_cast<uintptr_t>(HelpTableFor(info->iCtrlId)));
    } else {
        ShowContextHelp(this);
    }
    return 1;
}

LRESULT HDialog::EvContextMenuMsg(WPARAM wParam, LPARAM) {
    Window* control = Window::FromHandle(static_cast<HWND>(wParam));
    const int id = control ? control->GetId() : 0;
    ShowHelp(control ? control : this, HELP_CONTEXTMENU, reinterpret_cast<uintptr_t>(HelpTableFor(id)));
    return 0;
}

bool HDialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
        int32_t id = 0;
        if (GetKeyState(VK_CONTROL) < 0) {
            if (Window* focus = GetFocusWindow(); focus && focus->Parent() == this) {
                id = LookupHelp(ctrlHelpIds_, focus->GetId());
                if (!id) id = LookupHelp(kDefaultCtrlHelpIds, focus->GetId());
            }
        }
        if (id) ShowHelpOnId(this, id);
        else if (helpId_) ShowHelpOnId(this, helpId_);
        else if (hint_) TitledMessageBox(this, hint_, GetWindowText().c_str(), MB_OK);
        return true;
    }
    // The shared quick-select table: Alt+digit, Alt+- and Alt++.
    if (quickList_ && msg.message == WM_SYSKEYDOWN) {
        const uint32_t vk = static_cast<uint32_t>(msg.wParam);
        int cmd = 0;
        if (vk >= '1' && vk <= '9') cmd = CM_QUICKSELECT_FIRST + static_cast<int>(vk - '1');
        else if (vk == '0') cmd = 1129;
        else if (vk == VK_OEM_MINUS || vk == VK_SUBTRACT) cmd = CM_QUICKSELECT_MINUS;
        else if (vk == VK_OEM_PLUS || vk == VK_ADD) cmd = CM_QUICKSELECT_PLUS;
        if (cmd) {
            Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(cmd), 1), 0);
            return true;
        }
    }
    return Dialog::PreProcessMsg(msg);
}

// ---------------------------------------------------------------------------
// Dialog-item helpers.

bool EnableDlgItem(Dialog* dialog, int id, bool enable) {
    Window* w = dialog ? dialog->GetDlgItem(id) : nullptr;
    return w ? w->EnableWindow(enable) : false;
}

bool ShowDlgItem(Dialog* dialog, int id, bool show) {
    Window* w = dialog ? dialog->GetDlgItem(id) : nullptr;
    return w ? w->ShowWindow(show ? SW_SHOW : SW_HIDE) : false;
}

void EnableDlgItems(Dialog* dialog, const uint16_t* ids, int count, bool enable) {
    for (int i = 0; i < count && ids; ++i) EnableDlgItem(dialog, ids[i], enable);
}

void ShowDlgItems(Dialog* dialog, const uint16_t* ids, int count, bool show) {
    for (int i = 0; i < count && ids; ++i) ShowDlgItem(dialog, ids[i], show);
}

Window* GetFocusedDlgItem(Dialog* dialog, const uint16_t* ids, int count) {
    Window* focus = Window::GetFocusWindow();
    if (!dialog || !focus || focus->GetId() == 0) return nullptr;
    for (int i = 0; i < count && ids; ++i)
        if (ids[i] == focus->GetId()) return focus;
    return nullptr;
}
