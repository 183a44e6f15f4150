// The diagrams of the mouse tests' plot window and the points on them, apart
// from mouse_setup.h so that the tests including it do not depend on the whole
// diagram.
#include "mouse_setup.h"

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "support/plot/diagram_builder.h"
#include "support/core/test_arrays.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_layout.h"

#include <cstring>
#include <vector>

// The line joins opposite corners of an axis range of 0 to 10 both ways, so it runs through the
// plot box as its diagonal.
Diagram* LineDiagram(double x0, double y0) {
    Diagram* d = NewDiagram(kDiagram2D);
    SetDiagramOrigin(*d, x0, y0);
    SetDiagramSize(*d, 0.35, 0.35, 0.3);
    // Kinds 0 and 1 are the x and the y axis, both in group 0; each needs its range set once the
    // axis exists.
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.InitDefaultName(kind, 0);
        AddAxisFromDesc(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 10, 0);
    }
    Curve* c = AddCurveFromArrays(*d, Values({0, 10}), Values({0, 10}), nullptr, 1, true, false);
    c->colorIndex = 2;
    c->patternCode = -1111; // solid
    c->lineWidth = 100;
    std::strcpy(c->name, "Kurve A");
    return d;
}

// The window must have a current diagram with at least one curve, and y needs eleven values to
// match x.
Curve* ThinnedCurve(MouseSetup& s, const std::vector<double>& y) {
    Diagram* d = s.w->Current();
    CurvesOf(*d).CurveAt(0)->colorIndex = 0;
    std::vector<double> x;
    for (int i = 0; i <= 10; ++i)
        x.push_back(i);
    Curve* c = AddCurveFromArrays(*d, Values(x), Values(y), nullptr, 1, true, false);
    c->colorIndex = 2;
    c->patternCode = -1111; // solid
    c->lineWidth = 0;
    // With eleven points and a limit of 6, points 0, 2, 4, 6, 8 and 10 remain.
    SettingsOf(*d).pointLimit = 6;
    s.Repaint();
    return c;
}

// An ASSERT here ends this function, not the calling test. An empty page has no layout to check,
// hence the early return.
void MouseSetup::Repaint() {
    widget->repaint();
    QCoreApplication::processEvents();
    if (!w->Current()) return;
    ASSERT_TRUE(w->scaled);
    ASSERT_FALSE(LayoutOf(*w->Current()).layoutDirty);
}

// Goes from box fraction to page position to pixel, using the current layout, so repaint after
// changing a diagram.
QPoint MouseSetup::BoxPoint(double nx, double ny) const {
    const double norm[3] = {nx, ny, 0};
    double page[2];
    LayoutOf(*w->Current()).NormToPage(norm, page);
    return At(page[0], page[1]);
}

QPoint MouseSetup::FramePoint() const {
    const DblRect& f = LayoutOf(*w->Current()).frameRect;
    return At(f.x1 - 0.004, f.y1 - 0.004);
}
