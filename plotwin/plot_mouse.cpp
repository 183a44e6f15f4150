// The plot window's part of the mouse work: a click chooses the diagram under
// the pointer, a dragged range rescales an axis group of the diagram it lies
// in, and every move or resize of an element is kept for undo.
#include "plotwin/plot_window.h"

#include "platform/base/win_constants.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "uikit/dialogs/input_dialogs.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

// Edges belong to the rectangles, so 0 to 10 and 10 to 20 overlap. Both arguments must have their
// corners in order, x0 <= x1 and y0 <= y1.
bool Overlaps(const DblRect& a, const DblRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

} // namespace

// Gives a page index, or -1 if no frame holds the point. A skip of -1 tries the current diagram
// first, 0 searches all in page order, and other values leave the current one out. In the search
// the lowest index wins where frames overlap.
int32_t PlotWindow::DiagramAtPoint(win::POINT at, int32_t skip) {
    double x = 0, y = 0;
    PixelToDiagram(at.x, at.y, x, y);
    const int32_t current = page.CurrentIndex();
    auto holds = [&](int32_t i) {
        const Diagram* d = page.DiagramAt(i);
        return d && d->frameRect.Contains(x, y);
    };
    if (skip == -1 && current >= 0 && holds(current)) return current;
    for (int32_t i = 0; i < page.Count(); ++i) {
        if (skip != 0 && i == current) continue;
        if (holds(i)) return i;
    }
    return -1;
}

bool PlotWindow::RescaleToRange(uint32_t keys) {
    const DiagSelection& s = selection;
    DblRect range;
    PixelToDiagram(s.x0, s.y0, range.x0, range.y0);
    PixelToDiagram(s.x1, s.y1, range.x1, range.y1);
    // The corners are kept as dragged for PageToNorm below, while Overlaps needs them sorted.
    const double px0 = range.x0, py0 = range.y0, px1 = range.x1, py1 = range.y1;
    range = DblRect{std::min(px0, px1), std::min(py0, py1), std::max(px0, px1), std::max(py0, py1)};
    Diagram* d = Current();
    // The current diagram has precedence, then the first one on the page that the range touches.
    // SelectDiagram changes what Current() gives, so d is fetched again.
    if (!d || !Overlaps(d->frameRect, range)) {
        int32_t found = -1;
        for (int32_t i = 0; i < page.Count() && found < 0; ++i) {
            if (Overlaps(page.DiagramAt(i)->frameRect, range)) found = i;
        }
        if (found < 0 || !SelectDiagram(found, 1)) return false;
        d = Current();
    }
    // No key gives group 1, Ctrl 2, Shift 3 and both 4, capped at the number of groups.
    int32_t group = 1;
    if (keys & win::MK_SHIFT) group += 2;
    if (keys & win::MK_CONTROL) group += 1;
    const int32_t groups = d->axisGroups.Count();
    group = std::min(group, groups);
    if (groups > 1) {
        uint32_t used = 0;
        for (const Curve* c = d->firstCurve; c; c = c->next)
            used |= c->axisGroupMask;
        // Keeps the bits of existing groups, at most 16: three groups give (1 << 3) - 1 = 7.
        used &= (1u << std::min(groups, 16)) - 1;
        const int32_t count = std::popcount(used);
        // When the curves use a single group other than the first, the choice moves there: used =
        // 4 has two trailing zeros, so group 1 becomes 3.
        if (count == 1 && !(used & 1)) {
            group += std::countr_zero(used);
        } else if (count >= 2) {
            char prompt[120];
            if (page.Count() == 1)
                std::snprintf(prompt, sizeof prompt, "Achsengruppe, die neu skaliert werden soll:");
            else
                std::snprintf(prompt, sizeof prompt,
                              "Achsengruppe, die in Diagramm %d neu skaliert werden soll:",
                              page.CurrentIndex() + 1);
            IntInputDialog dialog(this, title, prompt, &group, 1, groups, 4490);
            if (dialog.RunModal() != win::IDOK) return false;
        }
    }
    // A diagram without axis groups ends here, as the cap above made its group 0.
    if (group <= 0 || group > groups) return false;

    // The snapshot waits until no early return is left, and must come before the first axis
    // change.
    SnapshotCurrent();
    double nx0 = px0, ny0 = py0, nx1 = px1, ny1 = py1;
    d->PageToNorm(nx0, ny0);
    d->PageToNorm(nx1, ny1);
    // The screen's vertical is Z in a 3-D diagram and Y otherwise.
    const bool threeD = d->diagramType == kDiagram3D;
    const int32_t vertical = threeD ? kAxisZ : kAxisY;
    for (const int32_t kind : {vertical, int32_t(kAxisX)}) {
        Axis* axis = d->AxisAt(kind, group - 1);
        if (!axis) continue;
        const double a = kind == kAxisX ? nx0 : ny0, b = kind == kAxisX ? nx1 : ny1;
        const double va = axis->FractionToValue(a), vb = axis->FractionToValue(b);
        // The drag may run either way and an axis may be reversed, so the two values are put in
        // order first.
        axis->FitRange(std::min(va, vb), std::max(va, vb), false);
    }
    d->ResolveAxisLinks();
    OnDiagramChanged(nullptr);
    return true;
}

bool PlotWindow::MarkCurrentBody() {
    if (!Current() || !EnsureSelectionContext()) return false;
    selection.element.Init(kElemDiagram, 0, 0);
    selection.element.editFlags = 155;
    return ShowMarkers(true);
}

void PlotWindow::FinishGesture(uint32_t keys) {
    const int32_t gesture = selection.Classify(3, 3);
    switch (gesture) {
    case kGestureClick: {
        if (SelectAtClick() || !Current()) break;
        // With skip 1 the current diagram is left out, so this click can only switch to another
        // one. MarkCurrentBody works on Current() and therefore follows SelectDiagram.
        const int32_t index = DiagramAtPoint({selection.x0, selection.y0}, 1);
        if (index >= 0 && SelectDiagram(index, 0)) MarkCurrentBody();
        break;
    }
    case kGestureRange:
        RescaleToRange(keys);
        break;
    default:
        ApplyDrag(gesture, keys);
        break;
    }
}

void PlotWindow::PointerMoved(uint32_t keys) {
    ShowPointerPosition(keys, page.CurrentIndex());
    // The position is shown for every move; the hints below need the left button held and
    // statusFlag clear.
    if (!(keys & win::MK_LBUTTON) || statusFlag) return;
    const Diagram* d = Current();
    if (selection.HasContext() && !selection.IsMarked())
        SetStatusText("Bereich wählen (Shift: verschieben | Strg: 3D-Bereich)");
    else if (d && d->diagramType == kDiagram3D && (selection.state & 0x107) == 0x102)
        SetStatusText("Größe ändern (Strg: Raumachse)");
    else
        SetStatusText("Ausrichten unterdrücken mit Strg-Taste");
}

// Ends a mouse edit: a changed diagram hands its backup to the undo list, an unchanged one drops
// it, so that no empty undo step arises.
void PlotWindow::CommitMouseEdit(Diagram& diagram, bool changed) {
    if (changed)
        undoList.PushBackup(page, &diagram);
    else
        diagram.DropBackup();
}
