// The printable diagram window: the owned diagram, its flags and the axis
// operations that menus, the command language and the owning windows call.
#include "plotwin/diag_prn_win.h"

#include "plot/model/axis.h"
#include "plot/model/diagram.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/message_boxes.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

// Carries out what menus and owning windows ask of the diagram's axes. A command looks its axis up
// through FindFitAxis, lets the diagram fit the limits and, on success, reports to
// OnDiagramChanged, which refreshes an open dialog before the base class asks for a repaint. A
// fitting error goes to AxisFitFailed instead, which sets drawingStopped_ and so also disables the
// log-axis commands. The mode bits in flags_ steer fitting and layout. Free functions build
// default axes and convert window positions to and from one packed number.
DiagPrnWin::DiagPrnWin(win::Window* parent, const char* titleText)
    : DiagWindow(parent, titleText), diagram_(std::make_unique<Diagram>(kDiagram2D)) {
    // The element's context submenu is a menu resource of the plot windows.
    RegisterPlotwinResources();
    // The base class works through this pointer, for example in the pointer read-out; ownership
    // stays with diagram_.
    currentDiagram = &Dgm();
    // The window's own diagram is never part of an undo list.
    Dgm().CommitBackup(false);
    Dgm().SetLegendPosition(0.7, 0.95, Dgm().legendFlags & kLegendPositionBits);
    SetFixedAspect(true);
    // The settings dialogs report their changes to the window that shows the diagram.
    Dgm().output = this;
}

DiagPrnWin::~DiagPrnWin() {
    // The dialogs edit this diagram: they go before it.
    for (HDialog*& dialog : dialogs_) {
        // The loop variable is a reference, so the slot itself becomes null and code run by
        // Clear() below finds no pointer to a deleted dialog.
        delete dialog;
        dialog = nullptr;
    }
    Dgm().Clear();
}

void DiagPrnWin::SetupWindow() {
    // Set before the base class sets the window up, so whatever runs during that step already
    // finds drawing stopped.
    drawingStopped_ = 1;
    DiagWindow::SetupWindow();
}

bool DiagPrnWin::CanClose() {
    if (!printing) return true;
    const int answer =
        TitledMessageBox(this, "Laufenden Ausdruck abbrechen?", "Applikationsdrucker",
                         win::MB_YESNO | win::MB_ICONQUESTION);
    // An answer other than Yes keeps both the window and the printing flag as they are.
    if (answer != win::IDYES) return false;
    printing = 0;
    return true;
}

int32_t DiagPrnWin::OnDiagramChanged(const void* change) {
    // The pointer is a number in disguise and must never be dereferenced. kAxisChangeNotice, 265
    // or 0x109, has bit 0x100 but not 0x200: it refreshes a dialog without marking the axes as
    // fixed. Null gives code 0 and goes straight to the base class.
    const auto code = static_cast<int32_t>(reinterpret_cast<intptr_t>(change));
    if (code & 0x200) flags_ |= kPrnAxesFixed;
    if (code & 0x100) {
        // Refreshing a dialog can take the focus, so the holder is remembered and gets it back if
        // it changed.
        win::Window* focused = win::Window::GetFocusWindow();
        if (RefreshDialogFor(code) && focused && focused != win::Window::GetFocusWindow())
            focused->SetFocus();
    }
    return DiagWindow::OnDiagramChanged(change);
}

uint32_t DiagPrnWin::SetFlag(uint32_t bits, bool set) {
    const uint32_t before = flags_;
    if (set) {
        flags_ |= bits;
        return flags_;
    }
    flags_ &= ~bits;
    return before;
}

// Axes --------------------------------------------------------------------------------

Axis* DiagPrnWin::FindFitAxis(int32_t kind, int32_t group) const {
    // The menu toggles pass group -1 and so reach only an axis with a scale; an explicit group,
    // such as 1 for a further Y axis, is looked up without that condition.
    const uint32_t flags = group < 0 ? kFindFollowLink | kFindScaled : uint32_t(kFindFollowLink);
    return Dgm().FindAxis(kind, group < 0 ? 0 : group, flags);
}

void DiagPrnWin::AxisFitFailed(const char* error) {
    ErrorBoxTitled(this, error, kAxisFitErrorCaption);
    drawingStopped_ = 1;
}

bool DiagPrnWin::FitAxes(bool notify) {
    // Without curves there is nothing to fit: this counts as success, but no change notice goes
    // out even if the caller asked for one.
    if (!Dgm().firstCurve) return true;
    // The diagram answers null on success and an error text otherwise. The argument is true when
    // limits may be rounded to tick steps.
    if (const char* error = Dgm().AutoScaleAll(!(flags_ & kPrnExactLimits))) {
        AxisFitFailed(error);
        return false;
    }
    if (notify) OnDiagramChanged(DiagramChangeRecord(kAxisChangeNotice));
    return true;
}

int32_t DiagPrnWin::FitAxis(int32_t kind, int32_t group, int32_t scaleIndex) {
    Axis* axis = FindFitAxis(kind, group);
    if (!axis) return 0;
    // -3 asks for a toggle: a scaleType of 2 leads to index 3, a scaleType of 3 or more to index
    // 0. A former type 1 or 2 is not remembered.
    if (scaleIndex == -3) scaleIndex = axis->scaleType < 3 ? 3 : 0;
    // The scale type must be in place before the fit, which computes limits for it. If the fit
    // fails, the new type stays set.
    axis->SetScaleTypeByIndex(scaleIndex);
    if (const char* error = Dgm().AutoScaleKind(kind, !(flags_ & kPrnExactLimits))) {
        AxisFitFailed(error);
        return 0;
    }
    OnDiagramChanged(DiagramChangeRecord(kAxisChangeNotice));
    return 1;
}

int32_t DiagPrnWin::ToggleLogAxis(int32_t kind) {
    // Kind 3 means the value axis, which is Y in 2-D and Z otherwise. Kind 2 in a 2-D diagram,
    // which has no Z axis, selects the Y axis of group 1.
    if (kind == 3) return FitAxis(Dgm().diagramType == kDiagram2D ? kAxisY : kAxisZ, -1, -3);
    if (kind == 2 && Dgm().diagramType == kDiagram2D) return FitAxis(kAxisY, 1, -3);
    return FitAxis(kind, -1, -3);
}

int32_t DiagPrnWin::AxisKind(int32_t kind, int32_t group) const {
    const Axis* axis = FindFitAxis(kind, group);
    return axis ? axis->ScaleTypeIndex() : -2;
}

Axis* AddDefaultAxis(Diagram& d, int32_t kind, int32_t group) {
    if (d.diagramType == kDiagram2D) {
        AxisDesc desc;
        desc.Init(kind, group);
        return d.AddAxisFromDesc(desc);
    }
    AxisDescEx desc;
    desc.Init(kind, group);
    return d.AddAxisFromDescEx(desc);
}

void AddDefaultAxes(Diagram& d) {
    const int32_t type = d.diagramType;
    d.axisTitlesCentered = 1;
    // An axis that cannot be placed is simply absent afterwards, hence the null test at each
    // AxisAt below.
    for (int32_t kind = 0; kind < d.KindsInUse(); ++kind)
        AddDefaultAxis(d, kind, 0);
    if (type == kDiagram2D) {
        if (Axis* y = d.AxisAt(kAxisY, 0)) y->labelTitleGap = 0.3;
        d.titleGap = 0.1;
        return;
    }
    if (Axis* y = d.AxisAt(kAxisY, 0); y && type == kDiagramContour) y->position2 = 0;
    if (Axis* z = d.AxisAt(kAxisZ, 0)) z->labelTitleGap = 0.3;
    d.SetViewAngle(40);
}

Diagram* NewDefaultDiagram(int32_t type) {
    Diagram* d = Diagram::ConstructTyped(type);
    AddDefaultAxes(*d);
    // The layout comes last because it has to take in the axes just added. Nothing here keeps the
    // returned pointer.
    d->ComputeLayout();
    return d;
}

void DiagPrnWin::ResetDiagram(int32_t type) {
    LegendRecord legend;
    // Clear and InitDefaults would lose the user's legend, so it is saved first and put back after
    // them. The Diagram object itself stays the same, so pointers to it remain valid. No change
    // notice is sent from here.
    Dgm().GetLegend(legend);
    Dgm().Clear();
    Dgm().InitDefaults(type);
    AddDefaultAxes(Dgm());
    Dgm().SetLegend(legend);
    Dgm().ComputeLayout();
}

// Menu commands -----------------------------------------------------------------------

void DiagPrnWin::ToggleFixedLayout() {
    // SetFlag answers the old flags when clearing and the new ones when setting. Both tests
    // therefore hold only when the bit was set and is now clear, so a notice goes out only when
    // the automatic layout returns.
    if (SetFlag(kPrnFixedLayout, !(flags_ & kPrnFixedLayout)) & kPrnFixedLayout &&
        !(flags_ & kPrnFixedLayout))
        OnDiagramChanged(nullptr);
}

void DiagPrnWin::ToggleAxesFixed() {
    // Changes only the bit, with no refit and no repaint; OnDiagramChanged sets the same bit for
    // code 0x200.
    flags_ ^= kPrnAxesFixed;
}

void DiagPrnWin::ToggleExactLimits() {
    // The bit flips first because FitAxes reads it. It stays flipped if the fit fails.
    flags_ ^= kPrnExactLimits;
    FitAxes(true);
}

void DiagPrnWin::CheckAutoLayout(win::CommandEnabler& ce) {
    // The menu item names the opposite of the flag: it is checked while the layout is not fixed.
    ce.SetCheck(flags_ & kPrnFixedLayout ? 0 : 1);
}

void DiagPrnWin::CheckAxesFixed(win::CommandEnabler& ce) {
    ce.SetCheck(flags_ & kPrnAxesFixed ? 1 : 0);
}

void DiagPrnWin::CheckExactLimits(win::CommandEnabler& ce) {
    ce.SetCheck(flags_ & kPrnExactLimits ? 1 : 0);
}

void DiagPrnWin::UpdateLogAxisCmd(win::CommandEnabler& ce, int32_t kind) {
    const Axis* axis = nullptr;
    // A negative kind, or stopped drawing, leaves axis null and the command disabled.
    if (!drawingStopped_ && kind >= 0) {
        const int32_t k = kind == 3 ? (Dgm().diagramType == kDiagram2D ? kAxisY : kAxisZ) : kind;
        axis = Dgm().FindAxis(k, 0, kFindFollowLink | kFindScaled);
    }
    ce.Enable(axis != nullptr);
    if (axis) ce.SetCheck(axis->scaleType > 2 ? 1 : 0);
}

// Copy into a plot --------------------------------------------------------------------

Diagram* DiagPrnWin::CopyToPlotDiagram(PlotWindow* plot, bool withCurves) {
    if (!plot) return nullptr;
    // The plot is a document of its own: its curves own copies of the data, as
    // the window's curves may show arrays of the window that change or go.
    Diagram* copy = Diagram::ConstructCopy(Dgm(), false);
    if (withCurves) copy->CopyCurvesFrom(Dgm(), false);
    win::LOGFONTA fp, fw;
    plot->GetFont(fp, 2);
    GetFont(fw, 2);
    const double r = Dgm().relFontSize > 0 ? Dgm().relFontSize : 1;
    // c is the ratio of the two font heights: 120 in the plot against 100 in the window, with r =
    // 1, gives 1.2. A zero height counts as ratio 1.
    const double c = fw.lfHeight != 0 ? double(fp.lfHeight) / (fw.lfHeight * r) : 1;
    // d adapts c to the differing shapes for horizontal lengths: an Aspect() of 1.5 on 297 by 210
    // paper with c = 1 gives about 1.06.
    const double d = c / (plot->paperWidth / plot->paperHeight) * Aspect();
    copy->SetOrigin(d * Dgm().originX + 0.025, c * Dgm().originY + 0.025);
    // The space beside the diagram grows with the font and the diagram gets the rest: relWidth 0.8
    // gives 0.75 for d = 1 and 0.65 for d = 1.5.
    copy->SetSize(0.95 - (1 - Dgm().relWidth) * d, 0.95 - (1 - Dgm().relHeight) * c, 0.3);
    if (Dgm().diagramType != kDiagram2D) {
        copy->ScaleSize(0.9, 0.85, 1);
        double phi = 0;
        if (const Axis* y = Dgm().AxisAt(kAxisY, 0)) phi = y->geometry.screenAngle;
        // A Y axis pointing left or down on the screen needs room there, so the origin moves the
        // other way by up to 0.3, the depth set above. A cosine of -0.5 moves it 0.15 to the
        // right.
        copy->MoveOrigin(std::cos(phi) < 0 ? -0.3 * std::cos(phi) : 0,
                         std::sin(phi) < 0 ? -0.3 * std::sin(phi) : 0);
    }
    // The window's relative font size already went into c and must not count twice.
    copy->relFontSize = 1;
    plot->AddDiagram(copy, 1, nullptr, -1);
    plot->SetPalette(&palette);
    return copy;
}

// Window positions ----------------------------------------------------------------------

bool GetWindowPosition(int32_t& out, const win::Window* window, const win::Window* reference) {
    // Set first, so that every failing return leaves a defined value.
    out = kClosedPosition;
    if (!window || !window->IsCreated()) return false;
    const win::RECT r = window->GetWindowRect();
    win::POINT p{r.left, r.top};
    if (reference) p = reference->ScreenToClient(p);
    // The mask keeps a negative y from spilling into x: (-5, 10) becomes 0xFFFB000A. Only 16 bits
    // of each coordinate survive.
    out = int32_t(uint32_t(p.x) << 16 | (uint32_t(p.y) & 0xFFFF));
    return true;
}

win::POINT KeepOnScreen(win::POINT p, int32_t width, int32_t screenWidth, int32_t screenHeight,
                        int32_t captionHeight) {
    // A width of 800 gives b = 100, so on a screen 1920 wide x stays between -700 and 1820.
    const int32_t b = width / 8;
    if (p.x + width < b)
        p.x = b - width;
    else if (p.x > screenWidth - b)
        p.x = screenWidth - b;
    // The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered
    // bounds.
    p.y = std::clamp(p.y, 0, std::max(0, screenHeight - captionHeight));
    return p;
}

void SetWindowPosition(win::Window* window, int32_t value, const win::Window* reference) {
    if (value == kClosedPosition || !window || !window->IsCreated()) return;
    // The int16_t casts bring the signs back: 0xFFFB becomes -5 again.
    win::POINT p{int16_t(uint32_t(value) >> 16), int16_t(value & 0xFFFF)};
    // The limits below are screen coordinates, so the conversion has to come before KeepOnScreen.
    if (reference) p = reference->ClientToScreen(p);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The height of a caption bar as the desktop draws it, near enough.
    constexpr int32_t kCaptionHeight = 24;
    p = KeepOnScreen(p, window->GetWindowRect().Width(), area.width(), area.height(),
                     kCaptionHeight);
    window->SetWindowPos(p.x, p.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
}
