// The plot point's pixel of the model view probe, apart from its header so that
// the window tests including the probe do not depend on the whole diagram.
#include "support/plotwin/model_view_probe.h"

#include "plot/model/axis.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"

// The pixel of the plot point (x, y) over the first X and Y axes.
QPoint PlotPixel(const DiagFitWin& view, double x, double y) {
    const Diagram& d = view.Dgm();
    const OutputDevice& device = view;
    const double fx = ScalingOf(d).ValueToFraction(kAxisX, nullptr, x, -1);
    const double fy = ScalingOf(d).ValueToFraction(kAxisY, nullptr, y, -1);
    const win::POINT p = device.Map(SettingsOf(d).originX + fx * SettingsOf(d).relWidth,
                                    SettingsOf(d).originY + fy * SettingsOf(d).relHeight);
    return QPoint(p.x, p.y);
}
