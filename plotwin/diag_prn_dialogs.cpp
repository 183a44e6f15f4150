// The printable diagram window's own mouse, keys and commands, and the settings
// dialogs it keeps open beside itself: opened by a double click, Enter or a menu,
// refreshed when the diagram changes, hidden with the window and placed again
// from projects.
#include "plotwin/diag_prn_win.h"

#include "platform/base/win_constants.h"
#include "platform/qt/app.h"
#include "platform/qt/menu.h"
#include "plot/model/curve.h"
#include "plotwin/plot_clipboard.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/message_boxes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Shared by all printable windows and set by SetPrnDialogHooks. The hooks let this code open
// dialogs without including their classes, which themselves build on the window classes here.
// OpenDialog tests each hook before calling it.
PrnDialogHooks g_hooks;

// The show command that shows a window without activating it.
constexpr int kShowNoActivate = 4;

// The captions of the dialogs, by kind.
constexpr const char* kCaptionFormats[kPrnDialogCount] = {
    "Diagrammlayout (%s)", "Legende (%s)", "Achsenteilung (%s)", "Symbole und Kurven-Stile (%s)",
    "Polynom (%s)"};

// The order of positions in projects: curve, layout, legend, axis division,
// polynomial; and the element each is re-opened with.
constexpr int32_t kPositionOrder[kPrnDialogCount] = {
    kPrnCurveDialog, kPrnLayoutDialog, kPrnLegendDialog, kPrnAxisDialog, kPrnPolynomialDialog};
// Indexed by place in kPositionOrder, not by dialog kind. The -2 belongs to the legend and means
// no particular entry.
constexpr int32_t kRestoreElement[kPrnDialogCount] = {0, 0, -2, 0, 0};

// Puts a settings dialog beside the diagram window it belongs to: right of it,
// else left, below or above, whichever lies wholly on the screen; without room
// the place on the screen that covers least of the window.
void PlaceBeside(QWidget& dialog, const QWidget& window) {
    // The window counts without its border, the dialog with it, since the dialog's frame must not
    // overlap the diagram either.
    const QRect anchor(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With its border and caption, as far as the window system has told them.
    const QSize frame = dialog.frameGeometry().size();
    // In order of preference. QRect's right() and bottom() are the last pixel inside, hence the +
    // 1 to start just outside.
    const QPoint candidates[] = {
        {anchor.right() + 1, anchor.top()},
        {anchor.left() - frame.width(), anchor.top()},
        {anchor.left(), anchor.bottom() + 1},
        {anchor.left(), anchor.top() - frame.height()},
    };
    QRect best;
    int64_t bestCover = -1;
    for (const QPoint& at : candidates) {
        QRect r(at, frame);
        // Kept on the screen; one that had to move may cover the window.
        r.moveLeft(
            std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires, when the dialog is larger than the screen; it then starts at the screen's
        // edge. On a screen 1080 high from 0, a dialog 400 high goes no lower than 680.
        r.moveTop(
            std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
        const QRect covered = r.intersected(anchor);
        const int64_t cover = covered.isEmpty() ? 0 : int64_t(covered.width()) * covered.height();
        // Strictly less, so that of two places covering the same area the earlier, preferred one
        // stays. The -1 start lets the first candidate in whatever it covers.
        if (bestCover < 0 || cover < bestCover) {
            best = r;
            bestCover = cover;
        }
        if (cover == 0) break;
    }
    dialog.move(best.topLeft()); // the frame's corner
}

} // namespace

void SetPrnDialogHooks(const PrnDialogHooks& hooks) {
    g_hooks = hooks;
}

VQ_DEFINE_RESPONSE_TABLE(DiagPrnWin, DiagWindow,
                         win::OnMouse<&DiagPrnWin::DoubleClick>(win::WM_LBUTTONDBLCLK),
                         win::OnMouse<&DiagPrnWin::EndMouseEdit>(win::WM_LBUTTONUP),
                         win::OnKey<&DiagPrnWin::KeyDown>(win::WM_KEYDOWN),
                         win::OnMessage<&DiagPrnWin::EvShowDialogs>(WM_VIEWSHOW),
                         win::OnCommand<&DiagPrnWin::CmEditMarked>(CM_PRNEDIT),
                         win::OnCommand<&DiagPrnWin::CmCopyDiagram>(CM_PRNCOPY),
                         win::OnMessage<&DiagPrnWin::EvDialogClosed>(WM_DIALOGCLOSED))

// Dialogs ------------------------------------------------------------------------------

std::string DiagPrnWin::DialogCaption(int32_t kind) const {
    // The kind indexes the formats unchecked and must lie below kPrnDialogCount. Long captions are
    // cut to the buffer, and a window without a caption gives empty brackets.
    char text[300];
    std::snprintf(text, sizeof text, kCaptionFormats[kind], CaptionText() ? CaptionText() : "");
    return text;
}

// The one way to all settings dialogs, each kept in dialogs_ by kind. With show false nothing is
// made: an existing dialog gets a new caption and is refreshed, and null means there is none. With
// show true an existing dialog comes forward and selects the element, or a new one is made through
// the hook.
HDialog* DiagPrnWin::OpenDialog(int32_t kind, bool show, int32_t element, int32_t extra) {
    HDialog* dialog = dialogs_[kind];
    const std::string caption = DialogCaption(kind);
    if (!show) {
        if (!dialog) return nullptr;
        dialog->SetWindowText(caption.c_str());
        if (dialog->IsCreated() && g_hooks.refresh)
            g_hooks.refresh(*dialog, kind, element, caption.c_str());
        return dialog;
    }
    if (dialog) {
        ShowSettingsDialog(*dialog);
        // A negative element leaves the dialog on what it shows. The layout dialog has no elements
        // to select, and a dialog whose creation failed has no controls to set.
        if (element >= 0 && kind != kPrnLayoutDialog && dialog->IsCreated() && g_hooks.select)
            g_hooks.select(*dialog, kind, element, extra);
        return dialog;
    }
    if (!g_hooks.make) return nullptr;
    dialog = g_hooks.make(*this, kind, element, extra, caption.c_str());
    if (!dialog) return nullptr;
    // Entered before the dialog is shown and kept even if its creation fails; the next opening
    // then finds it and tries to create it again.
    dialogs_[kind] = dialog;
    ShowSettingsDialog(*dialog);
    return dialog;
}

HDialog* DiagPrnWin::LayoutDialog(bool show) {
    return OpenDialog(kPrnLayoutDialog, show, -1, 0);
}

HDialog* DiagPrnWin::LegendDialog(bool show, int32_t entry) {
    return OpenDialog(kPrnLegendDialog, show, entry, 0);
}

// A titleFlag of 1 opens the page of axis labels, other values the scale page.
HDialog* DiagPrnWin::AxisDivisionDialog(bool show, int32_t axisId, int32_t titleFlag) {
    return OpenDialog(kPrnAxisDialog, show, axisId, titleFlag);
}

HDialog* DiagPrnWin::CurveStyleDialog(bool show, int32_t curve, int32_t subIndex) {
    return OpenDialog(kPrnCurveDialog, show, curve, subIndex);
}

HDialog* DiagPrnWin::PolynomialDialog(bool show, int32_t curve) {
    return OpenDialog(kPrnPolynomialDialog, show, curve, 0);
}

// A dialog already created is shown where it stands, so a place the user gave it is kept; only a
// new one is placed by CreateSettingsDialog.
void DiagPrnWin::ShowSettingsDialog(HDialog& dialog) {
    if (dialog.IsCreated()) {
        dialog.ShowWindow(win::SW_SHOW);
        dialog.SetFocus();
        return;
    }
    CreateSettingsDialog(dialog);
}

// An exception while creating counts as a plain failure, so it does not pass into the mouse, key
// or menu handler that asked for the dialog.
bool DiagPrnWin::CreateSettingsDialog(HDialog& dialog) {
    try {
        if (!dialog.Create()) return false;
    } catch (...) {
        return false;
    }
    // A place stored with a project is set after this (RestoreDialogs). Shown,
    // the dialog may have grown to fit its texts: then it is placed once more.
    QWidget* shown = dialog.Widget();
    if (shown && Widget()) PlaceBeside(*shown, *Widget());
    // Remembered before showing, so that the second placing happens only if the frame's size
    // really changed.
    const QSize before = shown ? shown->frameGeometry().size() : QSize();
    dialog.ShowWindow(win::SW_SHOW);
    if (shown && Widget() && shown->frameGeometry().size() != before)
        PlaceBeside(*shown, *Widget());
    return true;
}

// Refreshes the dialogs that exist and opens none. The arguments ask them to keep their selection:
// the refresh hook turns the polynomial dialog's 0 into -1 and reloads the axes with -1 whatever
// is passed.
void DiagPrnWin::UpdateSettingsDialogs() {
    LayoutDialog(false);
    LegendDialog(false, -2);
    AxisDivisionDialog(false, -2, 0);
    CurveStyleDialog(false, -1, 0);
    PolynomialDialog(false, 0);
}

// Only the low byte of the change code picks the dialog, so 0x108 refreshes the polynomial dialog
// like 8. True means that this dialog exists; unknown codes and unopened dialogs give false.
bool DiagPrnWin::RefreshDialogFor(int32_t code) {
    switch (code & 0xFF) {
    case 6:
        return CurveStyleDialog(false, -1, 0) != nullptr;
    case 8:
        return PolynomialDialog(false, 0) != nullptr;
    case 9:
        return AxisDivisionDialog(false, -2, 0) != nullptr;
    case 12:
        return LegendDialog(false, -2) != nullptr;
    case 14:
        return LayoutDialog(false) != nullptr;
    default:
        return false;
    }
}

// The type is a set of bits, and the first match in this order decides if several are set. A
// colour reference opens the curve dialog with sub-index 32. False means that no dialog belongs to
// the type, which the callers use to fall back to other handling.
bool DiagPrnWin::OpenElementDialog(const DiagElement& e) {
    const uint32_t type = uint32_t(e.type);
    if (type & kElemLegend)
        LegendDialog(true, e.index);
    else if (type & kElemAxisTitle)
        AxisDivisionDialog(true, e.index, 1);
    else if (type & kElemAxis)
        AxisDivisionDialog(true, e.index, 0);
    else if (type & kElemCurve)
        CurveStyleDialog(true, e.index, e.subIndex);
    else if (type & kElemPolynomial)
        PolynomialDialog(true, e.index);
    else if (type & kElemColorRef)
        CurveStyleDialog(true, e.index, 32);
    else if (type & (kElemDiagram | kElemDataArea))
        LayoutDialog(true);
    else
        return false;
    return true;
}

// The values 2 and 7 count as hiding, along with SW_HIDE and SW_MINIMIZE; any other command shows
// the dialogs again. Both the attribute and the show command avoid activation, so the dialogs do
// not take the focus from the window they follow.
void DiagPrnWin::ShowDialogs(int32_t command) {
    const bool hide =
        command == win::SW_HIDE || command == 2 || command == win::SW_MINIMIZE || command == 7;
    for (HDialog* dialog : dialogs_) {
        if (!dialog || !dialog->IsCreated()) continue;
        if (!hide && dialog->Widget())
            dialog->Widget()->setAttribute(Qt::WA_ShowWithoutActivating, true);
        dialog->ShowWindow(hide ? win::SW_HIDE : kShowNoActivate);
    }
}

win::LRESULT DiagPrnWin::EvShowDialogs(win::WPARAM command, win::LPARAM) {
    ShowDialogs(int32_t(command));
    return 0;
}

win::LRESULT DiagPrnWin::EvDialogClosed(win::WPARAM flags, win::LPARAM lParam) {
    auto* closed = reinterpret_cast<HDialog*>(lParam);
    // The message carries the dialog in lParam; without bit 2 in the flags or without a dialog it
    // is left to the default handling.
    if (!(flags & 2) || !closed) return DefaultProcessing();
    for (const int32_t kind :
         {kPrnAxisDialog, kPrnLayoutDialog, kPrnCurveDialog, kPrnPolynomialDialog}) {
        if (dialogs_[kind] != closed) continue;
        // Made anew on the next opening; the object goes once the event loop is back.
        dialogs_[kind] = nullptr;
        win::App::Instance().Condemn(closed);
        return 0;
    }
    return DefaultProcessing();
}

// Writes the places in the order of kPositionOrder, which RestoreDialogs must share, and returns
// how many were written. A shorter array gets the first ones.
int32_t DiagPrnWin::GetDialogPositions(int32_t* values, int32_t count) const {
    const win::Window* main = win::App::Instance().GetMainWindow();
    const int32_t n = std::min<int32_t>(kPrnDialogCount, count);
    for (int32_t i = 0; i < n; ++i)
        GetWindowPosition(values[i], dialogs_[kPositionOrder[i]], main);
    return n;
}

void DiagPrnWin::RestoreDialogs(const int32_t* values, int32_t count) {
    win::Window* main = win::App::Instance().GetMainWindow();
    const int32_t n = std::min<int32_t>(kPrnDialogCount, count);
    for (int32_t i = 0; i < n; ++i) {
        if (values[i] == kClosedPosition) continue;
        const int32_t kind = kPositionOrder[i];
        HDialog* dialog = OpenDialog(kind, true, kRestoreElement[i], 0);
        // Comes after opening, because creating the dialog places it beside the window and would
        // override the stored place.
        if (dialog) SetWindowPosition(dialog, values[i], main);
    }
}

// Mouse, keys and commands ---------------------------------------------------------------

void DiagPrnWin::DoubleClick(win::UINT, const win::POINT& at) {
    // A hit on the data area alone does not open the layout dialog but fits the axes, as does a
    // hit on nothing or on an element without a dialog. Opening a dialog returns early and leaves
    // the axes alone.
    DiagElement element;
    const int32_t types = MouseToObject(at, &element, 0);
    // Only the diagram body: the marking goes, and the axes are fitted.
    if (types == kElemDataArea)
        selection.Cancel();
    else if (element.type != kElemNone && OpenElementDialog(element))
        return;
    // An empty place: the axes follow the data again.
    FitAxes(true);
    flags_ &= ~kPrnAxesFixed;
}

void DiagPrnWin::EndMouseEdit(win::UINT keys, const win::POINT& at) {
    EvLButtonUp(keys, at);
}

void DiagPrnWin::KeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
    // Enter without a marked element, or with one that has no dialog, goes on to the ordinary key
    // handling.
    if (key == win::VK_RETURN)
        if (const DiagElement* marked = MarkedObject(); marked && OpenElementDialog(*marked))
            return;
    EvKeyDown(key, repeat, flags);
}

// Does nothing without a marking; the message appears only when OpenElementDialog knows no dialog
// for the marked type.
void DiagPrnWin::CmEditMarked() {
    const DiagElement* marked = MarkedObject();
    if (!marked) return;
    if (!OpenElementDialog(*marked))
        ErrorBox(this,
                 "Das ausgewählte Element kann in diesem Ansichtstyp nicht bearbeitet werden!");
}

void DiagPrnWin::CmCopyDiagram() {
    if (const char* error = CopyDiagramElement(GetHandle(), &Dgm(), MarkedObject()))
        ErrorBox(this, error);
}

// Returns the entries of the context menu's first popup, with the marked element's name in `name`.
// The result is empty when nothing nameable is marked or the menu cannot be loaded. The entries
// are copied, as the loaded menu is destroyed on return.
std::vector<win::MenuItem> DiagPrnWin::ContextSubmenu(std::string& name) const {
    char text[128] = {};
    if (!MarkedObjectName(text, sizeof text, 0)) return {};
    name = text;
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(kPrnContextMenu);
    if (!menu || menu->Items().empty()) return {};
    return menu->Items().front().items;
}

// Inserts the marked element's submenu and returns the number of entries added, 0 without a
// submenu. Flag 0x40 puts a separator before it and 0x20 one after it. A position past the end
// appends: with 5 entries, position 9 and flags 0x60, three entries go in at 5 and the result is
// 3.
int32_t DiagPrnWin::AddItemMenu(std::vector<win::MenuItem>& menu, size_t position,
                                uint32_t flags) const {
    std::string name;
    std::vector<win::MenuItem> own = ContextSubmenu(name);
    if (own.empty()) return 0;
    std::vector<win::MenuItem> inserted;
    if (flags & 0x40) inserted.push_back({0, "", win::MF_SEPARATOR, {}});
    win::MenuItem popup{0, name, win::MF_POPUP, {}};
    popup.items = std::move(own);
    inserted.push_back(std::move(popup));
    if (flags & 0x20) inserted.push_back({0, "", win::MF_SEPARATOR, {}});
    position = std::min(position, menu.size());
    menu.insert(menu.begin() + std::ptrdiff_t(position), inserted.begin(), inserted.end());
    return int32_t(inserted.size());
}
