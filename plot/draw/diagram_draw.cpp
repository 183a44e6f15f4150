// The drawing driver of a diagram: output preparation, the fixed order of passes,
// the frame, arrow heads and the draw status of each drawing.
#include "plot/model/diagram.h"

#include "core/errors/any_error.h"
#include "plot/device/output_device.h"

#include <algorithm>
#include <cmath>

bool Diagram::DrawArrow(double x, double y, double dx, double dy, double size, int32_t mode) {
    const double a = DeviceScale() != 0 ? DeviceScale() : 1;
    const double m = size * digitWidth * 0.01;
    const double t = std::hypot(dx, dy / a);
    if (!(t > 0)) return false;
    const double ex = dx / t, ey = dy / a / t;
    const double n = std::min(0.75 * m, t);
    const double k = n + 0.25 * m;
    const double w = m / 3;
    const double tx = x + dx, ty = y + dy;
    const DblPoint points[4] = {{tx - (k * ex - w * ey), ty - (k * ey + w * ex) * a},
                                {tx - n * ex, ty - n * ey * a},
                                {tx - (k * ex + w * ey), ty - (k * ey - w * ex) * a},
                                {tx, ty}};
    if (mode & 2) {
        MoveTo(x, y);
        LineRel(dx, dy);
    }
    Polyline(points, 4, (mode & 1) != 0);
    return true;
}

void Diagram::DrawRect(const DblRect& r) {
    MoveTo(r.x0, r.y0);
    LineTo(r.x1, r.y0);
    LineTo(r.x1, r.y1);
    LineTo(r.x0, r.y1);
    LineTo(r.x0, r.y0);
}

const DrawStatus& Diagram::PrepareOutput(OutputDevice* window) {
    drawStatus.Clear();
    output = window;
    if (!output) return drawStatus;
    if (recordVersion == kDiagramPaletteVersion) ResolvePaletteColors(output->Palette());
    try {
        const double scale = DeviceScale();
        if (layoutDirty || scale != deviceScale) {
            deviceScale = scale;
            ComputeLayout();
            layoutDirty = 0;
        }
        FontMetrics m;
        SetFontSize(relFontSize, baseFontSize, &m);
        emHeight = m.em;
        lineHeight = m.line;
        digitWidth = m.digitWidth;
    } catch (const AnyError& e) {
        drawStatus.SetAt(51520, 3, 3, 0, e.What(), 0);
    }
    return drawStatus;
}
