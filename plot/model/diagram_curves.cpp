// The curve list of a diagram: appending, inserting, finding, unlinking and
// deleting curves, and the curve template.
#include "plot/model/diagram_curves.h"

#include "plot/model/curve.h"

Curve* DiagramCurves::AddCurve(Curve* curve) {
    if (!curve) return nullptr;
    // Cleared first, since a leftover next pointer would attach further curves that curveCount
    // does not include.
    curve->next = nullptr;
    Curve** link = &firstCurve;
    while (*link)
        link = &(*link)->next;
    *link = curve;
    ++curveCount;
    return curve;
}

void DiagramCurves::InsertCurve(Curve* curve, int32_t index) {
    if (!curve) return;
    if (index < 0 || index > curveCount) index = curveCount;
    Curve** link = &firstCurve;
    // Walks without a null test, so curveCount must match the real length of the chain. Index 0
    // replaces firstCurve itself.
    while (index-- > 0)
        link = &(*link)->next;
    curve->next = *link;
    *link = curve;
    ++curveCount;
}

Curve* DiagramCurves::CurveAt(int32_t n) const {
    if (n < 0 || n >= curveCount) return nullptr;
    Curve* c = firstCurve;
    while (n-- > 0 && c)
        c = c->next;
    return c;
}

int32_t DiagramCurves::IndexOfCurve(const Curve* curve) const {
    int32_t i = 0;
    for (const Curve* c = firstCurve; c; c = c->next, ++i) {
        if (c == curve) return i;
    }
    return -1;
}

Curve* DiagramCurves::UnlinkCurve(int32_t n) {
    if (n < 0 || n >= curveCount) return nullptr;
    Curve** link = &firstCurve;
    while (n-- > 0)
        link = &(*link)->next;
    // The caller owns the returned curve; its next pointer is cleared so that it no longer leads
    // into the list.
    Curve* curve = *link;
    *link = curve->next;
    curve->next = nullptr;
    --curveCount;
    return curve;
}

void DiagramCurves::DeleteCurve(int32_t n) {
    if (n >= 0) {
        // Outside the list UnlinkCurve returns null, and deleting null does nothing.
        delete UnlinkCurve(n);
        return;
    }
    while (curveCount > 0)
        delete UnlinkCurve(curveCount - 1);
}

void DiagramCurves::SetCurveTemplate(Curve* curve) {
    // Setting the present template again must not delete it. The diagram keeps the pointer, so the
    // caller gives the curve away.
    if (curve != curveTemplate) delete curveTemplate;
    curveTemplate = curve;
    if (curve) curve->ReleaseData(false);
}
