// The diagram control: its list of diagrams, the preview of a data set, the
// paint of all diagrams, the mouse gestures, the context menu and the copy.
#include "plotwin/diagram_control.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "platform/qt/dc.h"
#include "plotwin/fill_rect_p.h"
#include "platform/qt/keys.h"
#include "platform/qt/menu.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/dataset_curves.h"
#include "plot/model/diagram.h"
#include "plot/model/element_address.h"
#include "plot/model/plot_records.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_clipboard.h"
#include "uikit/dialogs/message_boxes.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using win::DC;
using win::RECT;

namespace {

constexpr int32_t kOutsidePage = 0xE0E0E0;
constexpr int32_t kControlFontHeight = 180; // tenths of a point
constexpr uint32_t kWholeDiagramEditFlags = 0x9B;

// Packs the palette's button colour with red in the lowest byte, the reverse of QRgb: red 0x10,
// green 0x20, blue 0x30 give 0x302010.
int32_t ButtonFaceColour() {
    const QColor c = QGuiApplication::palette().color(QPalette::Button);
    return int32_t(uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16);
}

// The comparisons include equality, so rectangles that only touch overlap too. Both need x0 <= x1
// and y0 <= y1, which is why ZoomToRange sorts its corners first.
bool Overlaps(const DblRect& a, const DblRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(DiagControl, DiagWindow,
                         win::OnMouse<&DiagControl::EvLButtonDblClk>(win::WM_LBUTTONDBLCLK),
                         win::OnMessage<&DiagControl::EvContextMenu>(win::WM_CONTEXTMENU),
                         win::OnCommand<&DiagControl::CmCopy>(kCmControlCopy),
                         win::OnCommand<&DiagControl::CmHelp>(kCmControlHelp));

DiagControl::DiagControl(win::Window* parent, int id, void*) : DiagWindow(parent, nullptr) {
    SetId(id);
    // A child of the dialog, placed and styled by the template's item.
    Attr() = win::WindowAttr{};
    // In a constructor the call binds to this class's version; the override of a derived control
    // does not run here.
    DiagControl::InitSettings();
}

DiagControl::~DiagControl() {
    // The mouse work lets go of its diagram before DeleteAll, the same order RemoveAllDiagrams
    // keeps.
    SetDiagram(nullptr);
    diagrams.DeleteAll();
}

void DiagControl::InitSettings() {
    // The base goes first so that its own defaults cannot overwrite the two values set here.
    DiagWindow::InitSettings();
    defaultBackground = ButtonFaceColour();
    baseFont.lfHeight = kControlFontHeight;
}

void DiagControl::SetupWindow() {
    DiagWindow::SetupWindow();
    // Scales exist before the first paint, for the hit tests of early clicks.
    const RECT r = GetWindowRect();
    // Only the size of the window rectangle counts, moved to the origin. Paint sets the rectangle
    // again from the client area.
    SetOutputRect(RECT{0, 0, r.Width(), r.Height()});
}

// The list --------------------------------------------------------------------------

int32_t DiagControl::AddDiagram(Diagram* diagram, uint8_t flag, const char* name,
                                int32_t position) {
    if (!diagram) return -1;
    diagram->CommitBackup(false);
    diagram->pointLimit = uint32_t(pointLimit);
    auto* entry = new PlotPageEntry(diagram, flag);
    // A longer name is cut. strncpy then writes no terminator, so the line relies on the last byte
    // being zero in a new entry.
    if (name) std::strncpy(entry->name, name, kPlotNameSize - 1);
    const int32_t index = diagrams.InsertAt(entry, position);
    // Only the diagram that makes the list non-empty becomes current and asks for a redraw; later
    // ones leave both to the caller.
    if (diagrams.Count() == 1) {
        skipErase = 0;
        if (diagrams.SetCurrent(0) >= 0) Redraw(true);
        SetDiagram(CurrentDiagram());
        diagrams.selected = -1;
    }
    return index;
}

// The arrays give the kind and shape, these choose the diagram's type and its size on the page,
// and only then are the curves attached and the axes fitted. The list owns the result, so the
// caller must not delete it.
Diagram* DiagControl::PreviewDataSet(d2DSet& set, const CurveLayout* layout, const char* name) {
    const Arry* arrays[3] = {&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr};
    int32_t e = 0, rows = 0, columns = 0;
    for (const Arry*& a : arrays) {
        // An array without dimensions is treated like a missing one, so the classification below
        // sees null for it.
        if (a && a->NumDims() == 0) a = nullptr;
        if (!a) continue;
        // e is the highest dimension count, capped at 2. A three-dimensional array thus counts as
        // 2 but adds nothing to rows and columns, which come from two-dimensional arrays alone.
        e = std::max(e, std::min(a->NumDims(), int32_t(2)));
        if (a->NumDims() == 2) {
            rows = std::max(rows, a->DimSize(0));
            columns = std::max(columns, a->DimSize(1));
        }
    }
    const int32_t k = SetKindFromFlags(ClassifyXYZ(arrays[0], arrays[1], arrays[2]));
    if (k <= 1 && e == 0) return nullptr;
    // A two-dimensional array is enough for a 3-D diagram, even when the classification gives
    // fewer than three kinds.
    const bool threeD = k == 3 || e == 2;
    Diagram* d = NewDefaultDiagram(threeD ? kDiagram3D : kDiagram2D);
    if (!d) return nullptr;
    d->output = this;
    for (int32_t kind = 0; kind < k; ++kind) {
        if (Axis* axis = d->AxisAt(kind, k == 3 ? 1 : 0)) axis->gridSegment = -0.03;
    }
    ScaleForOutput(*d, 0, 0xFFFFFFFF);
    d->SetOrigin(0.1, 0.07);
    // One column is tested before one row, so a 1 x 1 array takes the one-column shape, and the
    // tick layout below tests in the same order. Point lists without a two-dimensional array leave
    // rows and columns at 0 and take the last branch.
    if (!threeD) {
        d->SetSize(0.88, 0.86, 0);
    } else if (columns == 1) {
        d->ScaleSize(1.4, 1.3, 0.25);
    } else if (rows == 1) {
        d->SetSize(0.1, 0.7, 0.8);
        d->SetViewAngle(10);
    } else {
        d->ScaleSize(1.1, 1.1, 1);
    }
    // Position 1 keeps an existing first entry in front. In an empty list the preview is appended
    // and becomes current.
    AddDiagram(d, 1, nullptr, 1);
    // The curves share the set's blocks, which outlive the set they came from.
    AddDataSetCurve(*d, set, layout, name);
    // Needs the curves in place, since the axes are fitted to their data.
    d->AutoScaleAll(true);
    if (threeD && (columns == 1 || rows == 1)) {
        if (Axis* axis = d->AxisAt(columns == 1 ? kAxisY : kAxisX, 0))
            axis->SetTickLayout(1, 0, 0, 0.5, 0, true);
    }
    d->ShowLegend(1);
    d->SetLegendPosition(0.995, 0.995, 80);
    d->SetLegendLayout(3, false, false, true, kNoColor);
    return d;
}

void DiagControl::RemoveAllDiagrams() {
    while (diagrams.Count() > 0) {
        // The mouse work lets go of the diagram before it goes.
        if (diagrams.DiagramAt(0) == currentDiagram) SetDiagram(nullptr);
        // Taking entry 0 each time needs no index bookkeeping. The removal may change which entry
        // is current, so the mouse work is given the new one at once.
        diagrams.RemoveAt(0);
        SetDiagram(CurrentDiagram());
        Redraw(true);
    }
}

bool DiagControl::SelectDiagram(int32_t index, bool force) {
    skipErase = 0;
    if (diagrams.SetCurrent(index) < 0) return false;
    if (force) {
        Redraw(true);
    } else {
        // Makes the next paint skip the background and every diagram but the current one, which
        // lands on top of the old picture. Paint clears the flag, so it lasts for one paint.
        skipErase = 1;
        Redraw(false);
    }
    SetDiagram(CurrentDiagram());
    return true;
}

// With diagrams 0 and 1 both under the point and 1 current, mode -1 gives 1, while modes 0 and -2
// give 0. If only diagram 1 holds the point, mode -2 gives -1.
int32_t DiagControl::DiagramAtPoint(win::POINT at, int32_t mode) {
    double x = 0, y = 0;
    PixelToDiagram(at.x, at.y, x, y);
    const int32_t current = diagrams.CurrentIndex();
    auto holds = [&](int32_t i) {
        Diagram* d = diagrams.DiagramAt(i);
        return d && IsInPlotRect(*d, x, y);
    };
    if (mode == -1 && current >= 0 && holds(current)) return current;
    for (int32_t i = 0; i < diagrams.Count(); ++i) {
        // For mode -1 the current diagram has already failed the test above; for -2 it is left out
        // on purpose.
        if (mode != 0 && i == current) continue;
        if (holds(i)) return i;
    }
    return -1;
}

void DiagControl::SetPointLimit(int32_t limit) {
    if (pointLimit != 0 && pointLimit < limit) Redraw(true);
    pointLimit = limit;
    for (int32_t i = 0; i < diagrams.Count(); ++i)
        diagrams.DiagramAt(i)->pointLimit = uint32_t(limit);
}

void DiagControl::SetSizeMode(int32_t mode) {
    if (mode == sizeMode) return;
    if (mode == 0) {
        const RECT r = GetWindowRect();
        KeepFrameAspect(r.Width(), r.Height());
    }
    sizeMode = int16_t(mode);
    Redraw(true);
}

// Paint -----------------------------------------------------------------------------

void DiagControl::Paint(DC& dc, bool) {
    // An attached context means that drawing is already under way; a nested paint would replace it
    // and detach it too early.
    if (OutputContext()) return;
    const RECT client = GetClientRect();
    AttachOutput(&dc);
    const int32_t tech = dc.GetDeviceCaps(win::TECHNOLOGY);
    const bool screen =
        tech != win::DT_METAFILE && tech != win::DT_PLOTTER && tech != win::DT_RASPRINTER;
    const int32_t paper = backgroundColor == kNoColor ? defaultBackground : backgroundColor;
    // skipErase counts on a screen only: a printer, plotter or metafile has no earlier picture to
    // draw over, so it gets the background and all diagrams.
    if (!(screen && skipErase)) FillWith(dc, client, paper);
    DrawStatus worst;
    char caption[80] = {};
    if (diagrams.Count() > 0 && SetOutputRect(client)) {
        if (screen) {
            FitPageAspect();
            // originY is the page's lower edge, as pixels count downwards. With originX 10 and
            // scaleX 300.4 the right edge is 310. The strip on the right takes the full height and
            // the one below stops at `right`, so they do not overlap.
            const int32_t right = originX + int32_t(scaleX + 0.5);
            const int32_t top = originY - int32_t(scaleY + 0.5);
            FillWith(dc, RECT{right, client.top, client.right, client.bottom}, kOutsidePage);
            FillWith(dc, RECT{client.left, originY, right, client.bottom}, kOutsidePage);
            if (sizeMode == 3) dc.IntersectClipRect(originX, top, right, originY);
        }
        const int32_t current = diagrams.CurrentIndex();
        // Runs backwards so that entry 0 is drawn last and lies on top, in agreement with
        // DiagramAtPoint, which tries entry 0 first.
        for (int32_t i = diagrams.Count() - 1; i >= 0; --i) {
            if (screen && skipErase && i != current) continue;
            worst.TakeIfWorse(diagrams.DiagramAt(i)->Draw(this, 0, 0));
            // Milder problems let the drawing go on and only the worst is kept. A severity above 2
            // at i = 2 is reported as diagram 3, and entries 1 and 0 stay undrawn.
            if (worst.Severity() > 2) {
                std::snprintf(caption, sizeof caption,
                              "Abbruch nach Fehler beim Zeichnen von Diagramm %d!", int(i + 1));
                break;
            }
        }
    }
    skipErase = 0;
    // The context is released before a box can open, because a paint arriving meanwhile would find
    // it attached and return at once.
    DetachOutput();
    ReportProblem(worst, caption);
    redrawPending = 0;
}

void DiagControl::ReportProblem(const DrawStatus& worst, const char* caption) {
    // A problem that persists would come back with every paint, a box over a
    // box; it is shown once until a paint is clean.
    if (worst.Severity() == 0) {
        problemReported_ = false;
        return;
    }
    if (problemReported_) return;
    // Set before the box opens, so that a paint arriving while it is shown does not open a second
    // one.
    problemReported_ = true;
    // Paint fills the caption just for these severities; milder problems use the fixed caption.
    if (worst.Severity() >= 3)
        ErrorBoxTitledHelp(this, worst.Message(), caption, worst.Code());
    else
        HelpMessageBox(this, worst.Code(), worst.Message(), kDisplayProblemCaption,
                       win::MB_ICONEXCLAMATION);
}

// Mouse and keys --------------------------------------------------------------------

void DiagControl::FinishGesture(uint32_t keys) {
    // A drag under 3 pixels in either direction counts as a click, and the point handed on is the
    // gesture's first corner, not its end.
    MouseAction(keys, win::POINT{selection.x0, selection.y0}, selection.Classify(3, 3));
}

void DiagControl::PointerMoved(uint32_t keys) {
    ShowPointerPosition(keys, -1);
}

void DiagControl::MouseAction(uint32_t keys, win::POINT at, int32_t gesture) {
    switch (gesture) {
    case kGestureClick: {
        if (SelectAtClick()) return;
        // An element under the click has had its chance above. Mode -2 leaves out the current
        // diagram, so a click on an empty part of it changes nothing.
        const int32_t index = DiagramAtPoint(at, -2);
        // The order matters: the diagram becomes current first, then the context is opened, and
        // the mark is set last because opening a context clears the state.
        if (index < 0 || !SelectDiagram(index, false) || !EnsureSelectionContext()) return;
        selection.element.Init(kElemDiagram, 0, 0);
        selection.element.editFlags = kWholeDiagramEditFlags;
        selection.state = kSelMarked;
        ShowMarkers(false);
        return;
    }
    case kGestureRange:
        ZoomToRange(keys);
        return;
    default:
        // Gestures without movement, such as kGestureMarked and kGestureNone, arrive here as well
        // as moves and resizes.
        ApplyDrag(gesture, keys);
        return;
    }
}

void DiagControl::ZoomToRange(uint32_t keys) {
    const DiagSelection& s = selection;
    double ax = 0, ay = 0, bx = 0, by = 0;
    PixelToDiagram(s.x0, s.y0, ax, ay);
    PixelToDiagram(s.x1, s.y1, bx, by);
    const DblRect range{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    Diagram* d = CurrentDiagram();
    // The current diagram has precedence whenever its frame meets the range; otherwise the first
    // match in the list becomes current, and without one nothing changes.
    if (!d || !Overlaps(d->frameRect, range)) {
        int32_t found = -1;
        for (int32_t i = 0; i < diagrams.Count() && found < 0; ++i) {
            if (Overlaps(diagrams.DiagramAt(i)->frameRect, range)) found = i;
        }
        if (found < 0) return;
        skipErase = 0;
        diagrams.SetCurrent(found);
        Redraw(true);
        SetDiagram(CurrentDiagram());
        d = CurrentDiagram();
    }
    // Ctrl adds 1 and Shift 2, capped at the last axis group: with two groups, Shift alone gives
    // 1. The inner max keeps the index at 0 when there are no groups.
    int32_t group = 0;
    if (keys & win::MK_CONTROL) group += 1;
    if (keys & win::MK_SHIFT) group += 2;
    group = std::min(group, std::max(d->axisGroups.Count() - 1, int32_t(0)));
    double nx0 = ax, ny0 = ay, nx1 = bx, ny1 = by;
    d->PageToNorm(nx0, ny0);
    d->PageToNorm(nx1, ny1);
    // The screen's vertical is Z in a 3-D diagram and Y otherwise.
    const int32_t vertical = d->diagramType == kDiagram3D ? kAxisZ : kAxisY;
    for (const int32_t kind : {vertical, int32_t(kAxisX)}) {
        Axis* axis = d->AxisAt(kind, group);
        if (!axis) continue;
        const double a = kind == kAxisX ? nx0 : ny0, b = kind == kAxisX ? nx1 : ny1;
        const double va = axis->FractionToValue(a), vb = axis->FractionToValue(b);
        // Sorted only after the conversion, since an axis may run downwards. Fractions 0.2 and 0.6
        // of a linear axis from 100 to 0 give 80 and 40, passed on as 40 and 80.
        axis->FitRange(std::min(va, vb), std::max(va, vb), true);
    }
    d->ResolveAxisLinks();
    // Names the base version, so an override in a derived control is not run for a zoom.
    DiagWindow::OnDiagramChanged(nullptr);
}

void DiagControl::EvLButtonDblClk(win::UINT, const win::POINT& at) {
    DiagElement hit;
    MouseToObject(at, &hit, 0x01);
    // A marked data area must not block the refit, so its selection is dropped. Any other marked
    // element ends the method at the next test.
    if (hit.type == kElemDataArea) selection.Cancel();
    if (MarkedObject()) return;
    const int32_t index = DiagramAtPoint(at, -1);
    skipErase = 0;
    // Outside all diagrams the index is -1, and neither this redraw nor the refit below takes
    // place.
    if (diagrams.SetCurrent(index) >= 0) Redraw(true);
    SetDiagram(CurrentDiagram());
    // A double-click fits the diagram's axes to its data again.
    Diagram* d = CurrentDiagram();
    if (index >= 0 && d && !d->AutoScaleAll(true)) Redraw(true);
}

bool DiagControl::EditKey(uint32_t key) {
    // GetKeyState is negative while a key is down: Ctrl must be held and Shift must not. Other
    // combinations return false, as not handled.
    if (key != 'C' || win::GetKeyState(win::VK_CONTROL) >= 0 || win::GetKeyState(win::VK_SHIFT) < 0)
        return false;
    CmCopy();
    return true;
}

// Menu and commands -----------------------------------------------------------------

bool DiagControl::AddCopyItem(std::vector<win::MenuItem>& items, uint32_t flags) {
    char name[80] = {};
    const int32_t number = diagrams.Count() >= 2 ? diagrams.CurrentIndex() : -1;
    // Returns before the separator is added, so the caller's menu gets no stray line when nothing
    // is marked.
    if (!MarkedObject() || !MarkedObjectName(name, sizeof name, number)) return false;
    if (flags & 1) {
        win::MenuItem separator;
        separator.flags = win::MF_SEPARATOR;
        items.push_back(separator);
    }
    win::MenuItem copy;
    copy.id = kCmControlCopy;
    copy.text = std::string(name) + " &kopieren";
    // The limit is in bytes and includes the 10 of \" &kopieren\", so names of up to 39 bytes fit
    // whole.
    if (copy.text.size() > 49) copy.text.resize(49);
    items.push_back(std::move(copy));
    return true;
}

win::LRESULT DiagControl::EvContextMenu(win::WPARAM, win::LPARAM screenPoint) {
    std::vector<win::MenuItem> items;
    AddCopyItem(items, 0);
    if (!items.empty()) {
        win::MenuItem separator;
        separator.flags = win::MF_SEPARATOR;
        items.push_back(separator);
    }
    win::MenuItem help;
    help.id = kCmControlHelp;
    help.text = "Direkt&hilfe";
    items.push_back(help);
    const win::Menu menu(std::move(items));
    win::POINT at{win::GET_X_LPARAM(screenPoint), win::GET_Y_LPARAM(screenPoint)};
    // A request from the keyboard has no point: the control's corner stands in.
    if (at.x == -1 && at.y == -1) at = ClientToScreen(win::POINT{0, 0});
    // The choice comes back to this window as a command, and the response table leads it to CmCopy
    // or CmHelp.
    win::TrackPopupMenu(menu, win::TPM_RIGHTBUTTON, at.x, at.y, this);
    return 0;
}

void DiagControl::CmCopy() {
    // The menu offers the copy only for a marked element, but Ctrl+C has no such test, so the
    // element passed here can be null. A non-null result is the error text to show.
    if (const char* error = CopyDiagramElement(GetHandle(), currentDiagram, MarkedObject()))
        ErrorBox(this, error);
}

void DiagControl::CmHelp() {
    ContextHelp();
}

void DiagControl::ContextHelp() {
    if (!Parent()) return;
    win::HELPINFO info;
    info.cbSize = 40;
    info.iContextType = win::HELPINFO_WINDOW;
    info.iCtrlId = GetId();
    info.hItemHandle = GetHandle();
    info.dwContextId = 0;
    info.MousePos = win::POINT{0, 0};
    // The structure lives on this stack, so the message has to be sent, not posted: the parent
    // must be done with the pointer on return.
    Parent()->Send(win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
}
