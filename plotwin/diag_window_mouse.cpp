// The mouse and key handlers of every diagram window: a press marks the element
// under the pointer or starts a range, a drag moves or resizes the marked
// element, the arrow keys nudge it, Esc cancels.
#include "plotwin/diag_window.h"

#include "plotwin/diag_prn_win.h"

#include "platform/base/win_constants.h"
#include "platform/qt/keys.h"
#include "platform/qt/menu.h"
#include "core/arrays/arry.h"
#include "plot/model/array_values_p.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/plot_clipboard.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/window_messages.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Shown(const DiagElement& e) {
    return e.type != kElemNone;
}

// Both ends count as inside; a NaN fails the comparisons and counts as outside.
bool InUnit(double v) {
    return v >= 0 && v <= 1;
}

// The part of the segment a-b inside the unit square (Liang-Barsky); false when
// none of it is.
bool ClipToUnit(double& ax, double& ay, double& bx, double& by) {
    // The visible part runs from parameter t0 to t1 along a-b; each of the four edges can only
    // narrow it. For a = (-0.5, 0.5) and b = (1.5, 0.5) the left edge gives t0 = 0.25 and the
    // right edge t1 = 0.75, so the piece left is (0, 0.5) to (1, 0.5).
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax, 1 - ax, ay, 1 - ay};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly on the outer side or not
        // limited by the edge, and dividing by zero is avoided.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge, which raises t0; a positive one
        // means it leaves, which lowers t1.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // b is computed first because both ends are measured from the original a; moving a before that
    // would shift b as well.
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax += t0 * dx;
    ay += t0 * dy;
    return true;
}

} // namespace

// Page y grows upwards and pixel rows grow downwards, hence the minus for y. The offset just below
// one half rounds to the nearest pixel but sends exact halves down: a scaled value of 2.5 gives 2,
// and 2.6 gives 3.
win::POINT DiagWindow::PagePixel(double x, double y) const {
    return {originX + int32_t(std::floor(scaleX * x + 0.49999971)),
            originY - int32_t(std::floor(scaleY * y + 0.49999971))};
}

// Takes both corners of the drag from pixels to page units, then to fractions of the plot area,
// then to axis values. Without an axis `out` stays untouched; for an empty span it is written
// although the result is false.
bool DiagWindow::SelectionToAxisRange(int32_t kind, double out[2]) const {
    const Diagram* d = currentDiagram;
    const Axis* axis = d ? d->AxisAt(kind, 0) : nullptr;
    if (!axis) return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PixelToDiagram(selection.x0, selection.y0, x0, y0);
    PixelToDiagram(selection.x1, selection.y1, x1, y1);
    d->PageToNorm(x0, y0);
    d->PageToNorm(x1, y1);
    const bool horizontal = kind == kAxisX;
    const double va = axis->FractionToValue(horizontal ? x0 : y0);
    const double vb = axis->FractionToValue(horizontal ? x1 : y1);
    // The drag may go either way and the axis may descend, so the two values are put in order
    // here.
    out[0] = std::min(va, vb);
    out[1] = std::max(va, vb);
    // The strict comparison also rejects a NaN from either end.
    return out[0] < out[1];
}

// Before the window is scaled no context is opened here, and the answer then depends on one that
// is already there.
bool DiagWindow::EnsureSelectionContext() {
    if (scaled) selection.OpenContext(Widget());
    return selection.HasContext();
}

void DiagWindow::SetStatusText(const char* text) {
    if (!text && statusFlag) {
        MainFrameMessage(this, WM_STATUSTEXT, 1, 0, 0);
        statusFlag = 0;
    } else if (selection.HasContext()) {
        MainFrameMessage(this, WM_STATUSTEXT, 1, reinterpret_cast<win::LPARAM>(text), 0);
        statusFlag = 1;
    }
}

// A non-null result also guarantees a current diagram, which the callers dereference without a
// further check. It points into the selection itself, so its contents change with the next
// marking; copy the element if it has to outlive that.
const DiagElement* DiagWindow::MarkedObject() const {
    if (!selection.HasContext() || !selection.IsMarked() || !currentDiagram) return nullptr;
    return &selection.element;
}

void DiagWindow::SetDiagram(Diagram* diagram) {
    // Setting the same diagram again leaves a running gesture and the marking alone.
    if (diagram == currentDiagram) return;
    selection.Cancel(); // ends a drag
    selection.Cancel(); // removes the marking
    currentDiagram = diagram;
}

bool DiagWindow::CancelMarkIn(const Diagram* diagram, int32_t typeMask, int32_t index) {
    if (diagram != currentDiagram || !MarkedObject()) return false;
    const DiagElement& e = selection.element;
    // A mask of 0 matches whatever is marked and ignores the index; otherwise the type must be in
    // the mask, and index -1 accepts each index of that type. With kElemCurve and 2, only a
    // marking on curve 2 is removed.
    if (typeMask != 0 && (!(e.type & typeMask) || (index != -1 && index != e.index))) return false;
    selection.Cancel();
    selection.Cancel();
    return true;
}

// Press, drag, release --------------------------------------------------------------

void DiagWindow::EvLButtonDown(win::UINT keys, const win::POINT& at) {
    (void)keys;
    statusFlag = 0;
    // A click into the window gives it the keyboard focus, as on the desktop;
    // Entf, Enter and the arrow keys then reach the diagram and not the window
    // that had the focus before. Only a focus that came without this click
    // (and without the pointer moving since) makes the click one to skip.
    if (QWidget* widget = Widget(); widget && !widget->hasFocus()) {
        // Taking the focus can run EvSetFocus, which sets pressSkip; putting the earlier value
        // back keeps this very click from being skipped.
        const uint8_t skip = pressSkip;
        SetFocus();
        pressSkip = skip;
    }
    if (pressSkip) {
        // The click that activates the window does not start an edit.
        pressSkip = 0;
        return;
    }
    if (selection.HasContext()) {
        // Leftovers of an earlier gesture are dropped before a new one begins: bits outside 0x107
        // do not count in the test, and the assignment clears them.
        const uint32_t low = selection.state & 0x107;
        if (low == kSelMarked || low == (kSelMarked | kSelPressedAgain))
            selection.state = kSelMarked;
    } else if (scaled) {
        selection.OpenContext(Widget());
    }
    // Without a context, as before the first scaling, the press has no effect on the selection.
    if (!selection.HasContext()) return;

    Diagram* d = currentDiagram;
    double slope = kNoDepthSlope;
    if (d && d->diagramType == kDiagram3D) {
        const double tangent = d->layoutDirty ? 0 : d->projTan;
        // The slope in page units becomes one in pixels, which matters when the two scales differ:
        // projTan 0.5 with scaleX 2 and scaleY 4 gives 1. A layout still to be computed or a zero
        // scaleX gives 0.
        slope = scaleX != 0 ? tangent / scaleX * scaleY : 0;
    }
    selection.Begin(at, slope);

    if (d) {
        DiagElement previous;
        const bool wasMarked = selection.IsMarked();
        // Copied now because HitTest below writes its result over selection.element.
        if (wasMarked) previous = selection.element;
        // A press while hoverMask is set takes hold of the marked element's edge: no new hit test
        // is made, the element stays, and ApplyResize later reads the mask from resizeMask.
        if (wasMarked && selection.hoverMask != 0) {
            selection.resizeMask = uint32_t(selection.hoverMask);
            selection.state = kSelMarked | kSelButtonDown | kSelResizing;
        }
        if ((selection.state & 0x07) == kSelResizing) {
            selection.RestoreCursor();
        } else {
            double x = 0, y = 0;
            PixelToDiagram(at.x, at.y, x, y);
            const int32_t found = DiagElement::HitTest(*d, x, y, &selection.element,
                                                       wasMarked ? &previous : nullptr, 0);
            bool same = false;
            const DiagElement& hit = selection.element;
            if (hit.type == kElemNone) {
                selection.state = 0;
            } else if (wasMarked && hit.Equals(previous)) {
                same = true;
                selection.state = kSelMarked;
            } else if (hit.type == kElemDataArea) {
                // With the whole diagram marked, a press on its data area counts as a press on the
                // diagram, so the marking survives and can be dragged.
                if (wasMarked && previous.type == kElemDiagram) {
                    selection.element = previous;
                    selection.state = kSelMarked;
                    same = true;
                } else {
                    // State 0 leaves the press free to drag a range. The hit stays in
                    // selection.element, where SelectAtClick finds it if the gesture turns out to
                    // be a mere click.
                    selection.state = 0;
                }
            } else if ((hit.type == kElemAxis || hit.type == kElemCurve ||
                        hit.type == kElemPolynomial) &&
                       (found & kElemDataArea)) {
                // Ranges may be dragged over curves and axes inside the plot.
                selection.state = 0;
            } else {
                selection.state = kSelMarked;
            }
            if (selection.IsMarked()) {
                ShowMarkers(true);
                // ShowMarkers sets the state to plain kSelMarked, so the pressed-again bit has to
                // be added after it.
                if (same) selection.state = kSelMarked | kSelPressedAgain;
            }
        }
    }
    selection.SetButtonDown(true);
    selection.Refresh();
}

void DiagWindow::EvMouseMove(win::UINT keys, const win::POINT& at) {
    // Once the pointer has moved, the next press is a deliberate one and must not be skipped.
    pressSkip = 0;
    // Updated before PointerMoved, so overrides read the current position; without a diagram or a
    // scale the last values remain.
    if (currentDiagram && scaled) PixelToDiagram(at.x, at.y, pointerX, pointerY);
    selection.Track(keys, at);
    if (!(keys & win::MK_LBUTTON)) SetStatusText(nullptr);
    PointerMoved(keys);
}

void DiagWindow::EvLButtonUp(win::UINT keys, const win::POINT& at) {
    (void)at;
    SetStatusText(nullptr);
    // The drag has to be ended before FinishGesture, which classifies it from the selection.
    selection.EndDrag();
    FinishGesture(keys);
}

win::LRESULT DiagWindow::EvSetFocus(win::WPARAM, win::LPARAM) {
    // Arms the skip in EvLButtonDown; the next press uses it up, unless a pointer move clears it
    // first.
    pressSkip = 1;
    // The skip flag is cleared by the pointer moving, with or without a button.
    if (Widget()) Widget()->setMouseTracking(true);
    return DefaultProcessing();
}

void DiagWindow::FinishGesture(uint32_t keys) {
    const int32_t gesture = selection.Classify(2, 2);
    // A click marks what the press left unmarked in favour of a range; anything else is tried as a
    // move or resize.
    if (gesture == kGestureClick)
        SelectAtClick();
    else
        ApplyDrag(gesture, keys);
}

bool DiagWindow::ApplyDrag(int32_t gesture, uint32_t keys) {
    if (gesture == kGestureMoved) return ApplyMove(keys);
    if (gesture == kGestureResized) return ApplyResize(keys);
    return false;
}

// Keys ------------------------------------------------------------------------------

void DiagWindow::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
    if (EditKey(key)) return;
    double dx = 0, dy = 0;
    switch (key) {
    case win::VK_ESCAPE:
        // Each Esc cancels one stage: during a drag the first ends the drag and a second removes
        // the marking, whereas SetDiagram does both at once.
        if (selection.Cancel()) SetStatusText(nullptr);
        return;
    case win::VK_LEFT:
        // Steps are in page units with y upwards, so Up is positive; Ctrl cuts 0.025 to 0.0025.
        dx = -0.025;
        break;
    case win::VK_RIGHT:
        dx = 0.025;
        break;
    case win::VK_UP:
        dy = 0.025;
        break;
    case win::VK_DOWN:
        dy = -0.025;
        break;
    default:
        DefaultProcessing();
        return;
    }
    if (!MarkedObject()) return;
    if (win::GetKeyState(win::VK_CONTROL) < 0) {
        dx /= 10;
        dy /= 10;
    }
    // For an element that moves in y and depth only, the vertical travel is passed in dx and the
    // depth in dy, as in the last case of ApplyMove. The Up key thus turns (0, 0.025) into (0.025,
    // 0).
    if (currentDiagram->diagramType == kDiagram3D &&
        (selection.element.editFlags & 0x07) == (kEditMoveY | kEditDepth))
        std::swap(dx, dy);
    double stepX = 0, stepY = 0;
    // The keys align to a step only with Shift, while a mouse drag aligns unless Ctrl is held.
    // Steps of 0 mean no alignment.
    if (win::GetKeyState(win::VK_SHIFT) < 0) {
        stepX = DeviceQuery(4) * 0.001;
        stepY = DeviceQuery(5) * 0.001;
    }
    MoveMarked(dx, dy, stepX, stepY);
    if (selection.HasContext())
        SetStatusText("Verschieben: Fein mit Strg-, ausrichten mit Shift-Taste");
}

// Marking ---------------------------------------------------------------------------

int32_t DiagWindow::MouseToObject(win::POINT at, DiagElement* out, uint32_t flags) {
    Diagram* d = currentDiagram;
    // `out` is not written in this case.
    if (!d) return 0;
    double x = 0, y = 0;
    PixelToDiagram(at.x, at.y, x, y);
    DiagElement hit;
    const DiagElement* marked = MarkedObject();
    const int32_t found = DiagElement::HitTest(*d, x, y, &hit, marked, flags);
    if (out) *out = hit;
    if ((flags & 0x01) && Shown(hit)) {
        // IsMarked is asked instead of MarkedObject because the latter also needs a context: an
        // element marked without one gets its context and markers now, and one that has both is
        // left as it is.
        const bool same = selection.IsMarked() && hit.Equals(selection.element);
        if (same && selection.HasContext()) return found;
        if (same) {
            if (EnsureSelectionContext()) ShowMarkers(true);
        } else {
            MarkElement(hit, true);
        }
    }
    return found;
}

bool DiagWindow::MarkElement(const DiagElement& element, bool draw) {
    Diagram* d = currentDiagram;
    if (!d) return false;
    if (MarkedObject()) {
        // Marking the same element again succeeds without redrawing.
        if (selection.element.Equals(element)) return true;
        selection.Cancel();
    }
    selection.element = element;
    // The edit flags belong to the element in this diagram; EvKeyDown and ApplyMove choose the
    // directions of a move by them.
    selection.element.SetEditFlags(*d);
    EnsureSelectionContext();
    if (draw) return ShowMarkers(true);
    // Without drawing, the markers are not computed and the element's bounds are not checked.
    selection.state = kSelMarked;
    return true;
}

bool DiagWindow::ShowMarkers(bool draw) {
    Diagram* d = currentDiagram;
    // Cleared first, so that a failure leaves no markers of an earlier element behind; the state
    // changes only on success.
    selection.markers.Clear();
    if (!d) return false;
    const DiagElement& e = selection.element;
    DblRect bounds;
    const bool curveLike = e.type == kElemCurve || e.type == kElemPolynomial;
    // Curves and polynomials may lack bounds of their own, since the plot area serves as their
    // outline below.
    if (!e.Bounds(*d, bounds) && !curveLike) return false;
    if (curveLike) {
        const Curve* c = d->CurveAt(e.index);
        if (!c) return false;
        if (e.type == kElemCurve && d->diagramType == kDiagram2D && CurveMarkers(*d, *c)) {
            selection.state = kSelMarked;
            if (draw) selection.Refresh();
            return true;
        }
        // Elsewhere the markers outline the plot area the curve is drawn in.
        d->PlotRect(bounds);
    }
    selection.markers.SetRect(
        RectFromPoints(PagePixel(bounds.x0, bounds.y0), PagePixel(bounds.x1, bounds.y1)));
    selection.state = kSelMarked;
    if (draw) selection.Refresh();
    return true;
}

bool DiagWindow::CurveMarkers(const Diagram& d, const Curve& c) {
    // The points as the curve is drawn: thinned, with its axes exchanged or its
    // polynomial combined.
    Arry prepared[2];
    // No prepared points means false, and ShowMarkers falls back to the outline of the plot area.
    if (d.PrepareCurvePoints(c, prepared, nullptr) <= 0) return false;
    const std::vector<double> px = Values(&prepared[0]);
    const std::vector<double> py = Values(&prepared[1]);
    const size_t n = std::min(px.size(), py.size());
    // Follows the scale but stays between 1 and 5: a scaleX of 700 gives 3, 100 gives 0 and is
    // raised to 1, 2000 gives 10 and is cut to 5.
    const int32_t a = std::clamp(int32_t(scaleX * 0.005), 1, 5);
    MarkerList& m = selection.markers;
    bool started = false;
    win::POINT first{};
    auto use = [&](double nx, double ny) {
        const double norm[3] = {nx, ny, 0};
        double page[2];
        d.NormToPage(norm, page);
        const win::POINT p = PagePixel(page[0], page[1]);
        if (!started) {
            // n is an upper bound for the markers to come, since points outside are left out and
            // the fallback yields at most n - 1.
            m.Start(p, a, int32_t(std::min<size_t>(n, INT32_MAX)));
            first = p;
            started = true;
        } else {
            // Offsets are taken from the first marker, not from the one before: after (100, 50)
            // the point (110, 45) is stored as (10, -5).
            m.Add({p.x - first.x, p.y - first.y});
        }
    };
    for (size_t i = 0; i < n; ++i) {
        if (std::isfinite(px[i]) && std::isfinite(py[i]) && InUnit(px[i]) && InUnit(py[i]))
            use(px[i], py[i]);
    }
    // A line whose points all lie outside: the middles of its visible pieces.
    if (!started && n >= 2) {
        for (size_t i = 1; i < n; ++i) {
            double ax = px[i - 1], ay = py[i - 1], bx = px[i], by = py[i];
            // A single infinite or NaN coordinate makes the sum non-finite, so one test covers all
            // four. ClipToUnit works on the copies and leaves the curve's points alone.
            if (!std::isfinite(ax + ay + bx + by) || !ClipToUnit(ax, ay, bx, by)) continue;
            use((ax + bx) / 2, (ay + by) / 2);
        }
    }
    return started;
}

bool DiagWindow::SelectAtClick() {
    // Works on the element the press left in the selection; only the types that a press may leave
    // unmarked for a range are handled.
    const int32_t type = selection.element.type;
    if (!currentDiagram || (type != kElemDataArea && type != kElemAxis && type != kElemCurve &&
                            type != kElemPolynomial))
        return false;
    EnsureSelectionContext();
    // The data area gets its markers too, but the result is false for it.
    return ShowMarkers(true) && type != kElemDataArea;
}

// Applying changes ------------------------------------------------------------------

void DiagWindow::CommitMouseEdit(Diagram& diagram, bool) {
    // A diagram window alone keeps no history of its changes.
    diagram.DropBackup();
}

bool DiagWindow::MoveMarked(double dx, double dy, double stepX, double stepY) {
    Diagram* d = currentDiagram;
    // A zero move ends here, before a backup is made.
    if (!MarkedObject() || (dx == 0 && dy == 0)) return false;
    // The backup must precede the change. CommitMouseEdit follows whether or not anything moved,
    // because the copy has to be kept or dropped in both cases; the change notice goes out last
    // and only for a real change.
    d->MakeBackup();
    const bool changed = selection.element.Move(*d, dx, dy, stepX, stepY);
    CommitMouseEdit(*d, changed);
    if (changed) OnDiagramChanged(DiagramChangeRecord(DiagElement::EditCode(selection.element)));
    return changed;
}

bool DiagWindow::ApplyMove(uint32_t keys) {
    Diagram* d = currentDiagram;
    if (!MarkedObject()) return false;
    double stepX = 0, stepY = 0;
    if (!(keys & win::MK_CONTROL)) {
        stepX = DeviceQuery(4) * 0.001;
        stepY = DeviceQuery(5) * 0.001;
    }
    bool changed = false;
    // With a layout still to be computed the projection values cannot be relied on, so the move is
    // dropped and only the marking is restored.
    if (!d->layoutDirty) {
        const DiagSelection& s = selection;
        // Pixels become page units, with y reversed: a drag from (100, 200) to (160, 170) at a
        // scale of 600 gives dx 0.1 and dy 0.05.
        double dx = (s.x1 - s.x0) / scaleX, dy = (s.y0 - s.y1) / scaleY;
        const int32_t flags = s.element.editFlags;
        if (s.k != kNoDepthSlope && (flags & kEditDepth)) {
            const double e = s.d1 - s.d0;
            if ((flags & 0x03) == 0x03) {
                // Dividing by the sine for steep slopes and by the cosine for flat ones keeps the
                // divisor away from zero.
                dx = std::fabs(d->projTan) > 1 ? e / d->projSin / scaleX : e / d->projCos / scaleY;
                dy = 0;
            } else if (flags & kEditMoveX) {
                dy = (s.y0 - s.y1) / scaleY + e / d->projCos / scaleX;
                dx = (s.x1 - s.x0 - e) / scaleX;
            } else {
                dy = -(e / d->projSin * d->depthLength) / scaleX;
                dx = (s.y0 + e - s.y1) / scaleY;
            }
        }
        changed = MoveMarked(dx, dy, stepX, stepY);
    }
    // Done after a failed move as well, so that the finished drag gives way to the plain marking.
    selection.state = kSelMarked;
    selection.Refresh();
    return changed;
}

bool DiagWindow::ApplyResize(uint32_t keys) {
    Diagram* d = currentDiagram;
    if (!MarkedObject()) return false;
    bool changed = false;
    if (!d->layoutDirty) {
        const double dy = (selection.y0 - selection.y1) / scaleY;
        const double dx = (selection.x1 - selection.x0) / scaleX;
        int32_t mask = int32_t(selection.resizeMask);
        // For a resize Ctrl travels as a bit of the mask; there are no alignment steps as in
        // ApplyMove.
        if (keys & win::MK_CONTROL) mask |= kEdgeCtrl;
        d->MakeBackup();
        // Unlike MoveMarked there is no early exit for a zero distance: Resize itself decides
        // whether the diagram changed.
        changed = selection.element.Resize(*d, mask, dx, dy);
        CommitMouseEdit(*d, changed);
        if (changed)
            OnDiagramChanged(DiagramChangeRecord(DiagElement::EditCode(selection.element)));
    }
    selection.state = kSelMarked;
    selection.Refresh();
    return changed;
}

// Deletes without asking; a caller that wants the question runs ConfirmDeleteMarked first.
bool DiagWindow::DeleteMarked() {
    Diagram* d = currentDiagram;
    if (!MarkedObject() || !selection.element.Delete(*d)) return false;
    // A copy, since handling the change notice may alter the selection while the type is still
    // needed below.
    const DiagElement e = selection.element;
    OnDiagramChanged(DiagramChangeRecord(DiagElement::EditCode(e)));
    // With the context closed MarkedObject returns null, so no later edit refers to the deleted
    // element.
    if (e.type != kElemDataArea) selection.CloseContext();
    return true;
}

const char* DiagWindow::MarkedObjectText() const {
    const DiagElement* e = MarkedObject();
    if (!e) return "";
    const Diagram& d = *currentDiagram;
    switch (e->type) {
    case kElemDiagram:
    case kElemDataArea:
        // An empty title is replaced by the caption.
        return d.title[0] ? d.title : d.caption;
    case kElemAxis:
    case kElemAxisTitle: {
        const Axis* axis = d.AxisById(e->index);
        // The text belongs to the diagram, so it should be used before the diagram changes; an
        // index that no longer finds its axis or curve gives "".
        return axis ? axis->title : "";
    }
    case kElemCurve:
    case kElemPolynomial: {
        const Curve* c = d.CurveAt(e->index);
        if (!c) return "";
        return e->type == kElemCurve ? c->name : c->name2;
    }
    default:
        return "";
    }
}

bool DiagWindow::MarkedObjectName(char* buffer, int32_t size, int32_t diagramNumber) const {
    const DiagElement* e = MarkedObject();
    // With nothing marked the result is false and the buffer is not written.
    return e && e->Name(*currentDiagram, buffer, size, diagramNumber);
}

int32_t DiagWindow::CopyCoordinates(std::vector<win::MenuItem>& menu, win::POINT at) {
    // Cleared before the checks, so the copy command cannot offer values from an earlier menu.
    coordinates_.clear();
    const DiagElement* e = MarkedObject();
    if (!e || e->type != kElemCurve) return 0;
    double x = 0, y = 0;
    PixelToDiagram(at.x, at.y, x, y);
    return AppendPointCoordinates(menu, *currentDiagram, e->index, x, y, coordinates_);
}

void DiagWindow::CmCopyCoordinates() {
    if (coordinates_.empty()) return;
    // CopyCoordinatesText returns null on success and otherwise the message to show.
    if (const char* error = CopyCoordinatesText(GetHandle(), coordinates_)) ErrorBox(this, error);
}

// Only asks; the deletion itself is left to the caller. With nothing marked no box appears and the
// answer is false.
bool DiagWindow::ConfirmDeleteMarked() {
    if (!MarkedObject()) return false;
    const int32_t type = selection.element.type;
    const char* what = type == kElemDiagram || type == kElemDataArea ? "Markiertes Diagramm"
                       : type == kElemCurve                          ? "Markierten Datensatz"
                       : type == kElemPolynomial                     ? "Markiertes Polynom"
                                                                     : "Markiertes Objekt";
    char question[80];
    std::snprintf(question, sizeof question, "%s löschen?", what);
    // Only an explicit Yes confirms; any other way of closing the box counts as No.
    return TitledMessageBox(this, question, title, win::MB_YESNO | win::MB_ICONQUESTION) ==
           win::IDYES;
}
