// The data view's mouse: a dragged rectangle zooms the view's axes to it, or with
// Ctrl opens the section dialog for the view's sets with its ranges.
#include "docwin/data_view.h"

#include "docwin/dset_section.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/diagram_mouse.h"

#include <algorithm>
#include <string>

void DataWindow::FinishGesture(uint32_t keys) {
    if (selection.Classify(2, 2) != kGestureRange) {
        DiagWindow::FinishGesture(keys);
        return;
    }
    Diagram& d = Dgm();
    if (auto* frame = dynamic_cast<DMDIChild*>(Parent())) frame->ModifiedState(1);
    const bool threeD = SettingsOf(d).diagramType == kDiagram3D;
    if (keys & win::MK_CONTROL) {
        // Sections: X from the rectangle's width and, in 3-D data, Y from its
        // height where the screen's vertical is Y (contour maps); a 3-D view's
        // vertical is Z, which gives no Y range.
        double bounds[4] = {0, 0, 0, 0};
        if (!SelectionToAxisRange(kAxisX, bounds)) return;
        int32_t curves = 0;
        for (const Curve* c = CurvesOf(d).firstCurve; c; c = c->next)
            ++curves;
        int32_t kind = 3;
        if (SettingsOf(d).diagramType == kDiagram2D)
            kind = curves < 2 ? 1 : 2;
        else if (threeD || !SelectionToAxisRange(kAxisY, bounds + 2))
            return;
        std::string caption = "Ausschnitt in ";
        caption += CaptionText() ? CaptionText() : "";
        if (caption.size() > 199) caption.resize(199);
        OpenSectionsForSelection(*client_, sel_, kind, caption.c_str(), bounds);
        return;
    }
    // Zoom: the screen's vertical is Z in a 3-D view and Y otherwise.
    const bool exact = keys & win::MK_SHIFT;
    for (const int32_t kind : {threeD ? int32_t(kAxisZ) : int32_t(kAxisY), int32_t(kAxisX)}) {
        Axis* axis = AxesOf(d).AxisAt(kind, 0);
        double span[2];
        const bool horizontal = kind == kAxisX;
        if (!axis || !SelectionToAxisRange(kind, span)) continue;
        if (exact)
            axis->SetRange(span[0], span[1], 0);
        else
            axis->FitRange(span[0], span[1], true);
        if (horizontal && (flags_ & kViewDateFormat)) axis->AutoDateFormat();
    }
    flags_ |= kViewLimitsFixed;
    ScalingOf(d).ResolveAxisLinks();
    OnDiagramChanged(nullptr);
    Redraw(true);
}
