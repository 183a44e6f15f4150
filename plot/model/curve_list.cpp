// Adding curves to a diagram with the style of its template, finding valid
// curves, the template itself, and the automatic placement of curve texts.
#include "plot/model/diagram.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "plot/model/curve.h"

#include <cstdlib>
#include <memory>

// Adds curves to a diagram, looks them up, manages the style template and places curve texts. The
// three adding methods differ in how they build the curve, then all pass it to AdoptCurve, which
// sets the axis group mask, rejects unusable data, applies a style and only then calls AddCurve.
// PlaceCurveText reads the positions of earlier texts to continue their layout.
Curve* Diagram::AddCurveFromDataSet(d2DSet& set, int32_t groupMask, bool useTemplate) {
    return AdoptCurve(Curve::ConstructFromDataSet(set, diagramType), groupMask, useTemplate);
}

Curve* Diagram::AddCurveFromArrays(Arry* x, Arry* y, Arry* z, int32_t groupMask, bool adopt,
                                   bool useTemplate) {
    Curve* curve = nullptr;
    try {
        curve = Curve::ConstructFromArrays(x, y, z, adopt, diagramType);
    } catch (...) {
        // With adopt the arrays are used up even when construction throws, so the caller must not
        // delete them again.
        if (adopt) {
            delete x;
            delete y;
            delete z;
        }
        throw;
    }
    return AdoptCurve(curve, groupMask, useTemplate);
}

Curve* Diagram::AddCurveFromPointSet(d2DSet& set, int32_t groupMask, bool borrow,
                                     bool useTemplate) {
    // Holds the curve until AdoptCurve takes it, so an exception while setting arrays does not
    // leak it.
    std::unique_ptr<Curve> curve(Curve::ConstructEmpty(diagramType));
    curve->SetArraysEx(&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr, borrow, false);
    return AdoptCurve(curve.release(), groupMask, useTemplate);
}

// Owns the curve from here on: one without usable data is deleted and the result is null.
Curve* Diagram::AdoptCurve(Curve* curve, int32_t groupMask, bool useTemplate) {
    if (!curve) return nullptr;
    curve->axisGroupMask = uint16_t(std::abs(groupMask));
    if (!curve->HasUsableData()) {
        delete curve;
        return nullptr;
    }
    if (useTemplate) {
        const Curve* style = curveTemplate ? curveTemplate : firstCurve;
        // A positive mask is written again after the style copy. A negative one, say -2, gives
        // mask 2 at first but does not override what CopyStyle leaves.
        if (Curve::CopyStyle(curve, style) && groupMask > 0)
            curve->axisGroupMask = uint16_t(groupMask);
    }
    return AddCurve(curve);
}

Curve* Diagram::ValidCurveAt(int32_t n) {
    Curve* curve = CurveAt(n);
    if (!curve) {
        drawStatus.SetAt(410, 3, 5, n, "Kurve nicht vorhanden", 0);
        return nullptr;
    }
    if (!curve->HasValidData()) {
        drawStatus.SetAt(410, 3, 5, n, "Kurvendaten nicht gültig", 0);
        return nullptr;
    }
    return curve;
}

Curve* Diagram::FindCurveByEditor(const void* editor) const {
    for (Curve* c = firstCurve; c; c = c->next) {
        if (c->editor == editor) return c;
    }
    return nullptr;
}

bool Diagram::MakeTemplateFromCurve(int32_t n) {
    const Curve* curve = CurveAt(n);
    if (!curve) return false;
    SetCurveTemplate(Curve::ConstructFromRecord(*curve, true));
    return true;
}

bool Diagram::ApplyTemplateStyle(Curve* curve, int32_t n) {
    // The template wins over curve n; a negative n offers no fallback.
    const Curve* style = curveTemplate ? curveTemplate : (n >= 0 ? CurveAt(n) : nullptr);
    return Curve::CopyStyle(curve, style);
}

int32_t Diagram::PlaceCurveText(int32_t n, const double grid[4], double startX) {
    if (n < 0) n = curveCount - 1;
    Curve* target = CurveAt(n);
    if (!target) return -1;
    for (int32_t i = 0; i < n; ++i) {
        if (!CurveAt(i)->HasValidData()) return -1;
    }
    const double startXGrid = grid[0];
    const double startY = grid[1];
    const double stepX = grid[2];
    const double stepY = grid[3];
    // One step before the grid start, so that adding stepX below lands on it when no text is
    // found.
    double x = startXGrid - stepX;
    double y = startY;
    double g = startX;
    int32_t found = 0;
    bool xStep = false;
    bool yStep = false;
    bool followX = true;
    bool followY = true;
    double dx = 0;
    double dy = 0;
    double lastX = 0;
    double lastY = 0;
    // Walks back from the newest text. Falling x values belong to one row and give dx; the first
    // higher y marks the row above and gives a negative dy. Until then g follows to the start of
    // the row.
    for (int32_t i = n - 1; i >= 0; --i) {
        const Curve* c = CurveAt(i);
        if (!c->texts[0].text[0]) continue;
        const double tx = c->texts[0].x;
        const double ty = c->texts[0].y;
        if (found++ == 0) {
            x = tx;
            y = ty;
            g = tx;
            lastX = tx;
            lastY = ty;
            continue;
        }
        if (followX) {
            if (tx < lastX) {
                dx = lastX - tx;
                xStep = true;
                lastX = tx;
            } else {
                followX = false;
            }
        }
        if (followY) {
            if (ty > lastY) {
                dy = lastY - ty;
                yStep = true;
                followY = false;
            } else {
                g = tx;
                lastY = ty;
            }
        }
        if (!followX && !followY) break;
    }
    int32_t code = 0;
    if (!xStep) {
        if (yStep) {
            // Texts stand in a single column: a step of 1 forces the wrap below, since the limit
            // drops to 0.05.
            dx = 1;
            code = 2;
        } else {
            dx = stepX;
            code = found == 0 ? 1 : 2;
        }
    }
    x += dx;
    // With dx 0.2 the limit is 0.85: after a text at 0.7 the next would be at 0.9, so it moves to
    // the row start g.
    if (x > 1.05 - dx) {
        x = found == 0 ? startXGrid : g;
        if (!yStep) {
            dy = stepY;
            if (code == 0) code = 3;
        }
        y += dy;
        // With dy -0.1 anything below 0.05 starts again at the top.
        if (y < -0.05 - dy) {
            y = 0.95;
            code = 4;
        }
    }
    target->SetTextPos(0, x, y);
    return code;
}
