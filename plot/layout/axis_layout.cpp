// The place of an axis on the page: its geometry from the diagram layout, where it
// crosses the other axes, its label side, and dragging its crossing positions.
#include "plot/model/axis.h"

#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/tick_list.h"

#include <cmath>

namespace {

// Works out where an axis starts on the page, which side its labels take and where it lands when
// dragged. SetGeometry stores an axis's own length and angles; SetCross then reads those of the
// crossing axes and accumulates the start point, so the crossing axes need their geometry first.
// PlaceOrigin repeats that sum from the stored crossing data, and DragCross changes only the
// relative positions, leaving the page geometry as it was.
constexpr double kRightAngle = 1.570796326794;

// Moves v toward the nearest multiple of 1/n, halving the correction until it is
// at most `capture`.
double SnapCorrection(double v, double n, double capture) {
    double c = std::round(v * n) / n - v;
    // For v = 0.56, n = 20 and capture 0.008 the correction -0.01 is halved to -0.005. Capture
    // must not be negative, or the loop would never end.
    while (std::fabs(c) > capture)
        c *= 0.5;
    return c;
}

} // namespace

void Axis::SetGeometry(uint32_t id, int32_t type, double length, double view, double screen) {
    axisId = id;
    diagramType = type;
    axisLength = length;
    geometry.viewAngle = view;
    geometry.screenAngle = screen;
    // Axes made before they knew their place get the tick and label sides of it.
    if (tickFlags & 0x8000) ResetSides(0x05);
}

void Axis::UpdateSide() {
    const int32_t kind = Kind();
    const bool byFirst = diagramType == kDiagram2D || kind == kAxisZ ||
                         (kind == kAxisX && diagramType == kDiagramContour);
    // Exactly 0.5 counts as the low side and gives -1.
    const double deciding = byFirst ? position : position2;
    sideSign = deciding > 0.5 ? 1 : -1;
}

void Axis::SetCross(const Axis* other, int32_t n) {
    if (n < 0 || n > 1) return;
    if (other) {
        geometry.crossLength[n] = other->axisLength;
        geometry.crossAngle[n] = other->geometry.screenAngle;
    } else {
        // Without a crossing axis a length of 0.5 at the complementary angle is assumed: a
        // horizontal axis is crossed vertically and a vertical one horizontally.
        geometry.crossLength[n] = 0.5;
        geometry.crossAngle[n] = kRightAngle - geometry.screenAngle;
    }
    const double along = n == 0 ? position : position2;
    const double len = geometry.crossLength[n] * along;
    // Call with n = 0 before n = 1: the first crossing restarts from the diagram origin and the
    // second adds its offset to that.
    if (n == 0) {
        geometry.x = owner ? SettingsOf(*owner).originX : 0;
        geometry.y = owner ? SettingsOf(*owner).originY : 0;
    }
    geometry.x += len * std::cos(geometry.crossAngle[n]);
    geometry.y += len * std::sin(geometry.crossAngle[n]);
    const int32_t kind = Kind();
    if (diagramType == kDiagram2D) {
        sideSign = position > 0.5 ? 1 : -1;
    } else if (n == 1) {
        const bool byFirst = kind == kAxisZ || (kind == kAxisX && diagramType == kDiagramContour);
        sideSign = (byFirst ? position : position2) > 0.5 ? 1 : -1;
    }
}

void Axis::PlaceOrigin(double yShift) {
    geometry.x = owner ? SettingsOf(*owner).originX : 0;
    geometry.y = owner ? SettingsOf(*owner).originY : 0;
    geometry.x += geometry.crossLength[0] * position * std::cos(geometry.crossAngle[0]);
    geometry.y += geometry.crossLength[0] * position * std::sin(geometry.crossAngle[0]);
    if (diagramType != kDiagram2D) {
        geometry.x += geometry.crossLength[1] * position2 * std::cos(geometry.crossAngle[1]);
        geometry.y += geometry.crossLength[1] * position2 * std::sin(geometry.crossAngle[1]);
    }
    // The side depends on the relative positions alone, so yShift moves the axis without flipping
    // its labels.
    UpdateSide();
    geometry.y += yShift;
}

void Axis::DragCross(int32_t which, double delta, double snap) {
    if (std::fabs(delta) < 1e-6) return;
    double& pos = which == 2 ? position2 : position;
    pos += delta;
    if (snap <= 0) return;
    const int32_t kinds = diagramType == kDiagram2D ? 2 : 3;
    const int32_t kind = Kind();
    const int32_t crossKind = (kind + 1) % kinds;
    const int32_t group = int32_t(axisId / 3);
    // Capping the capture at half the movement lets a drag leave a tick: after a step of 0.01 the
    // old tick is 0.01 away, beyond the capture of 0.005.
    const double capture = std::fmin(std::fabs(delta) * 0.5, snap);
    const Axis* cross = nullptr;
    if (owner) {
        cross = AxesOf(*owner).FindAxis(crossKind, group, kFindScaled | kFindOtherGroups);
    }
    if (cross) {
        TickList ticks;
        cross->MakeTicks(ticks, false);
        for (int32_t i = 0; i < ticks.Count(); ++i) {
            const double f = ticks.FractionOf(i, *cross);
            if (std::fabs(f - pos) <= capture) {
                pos = f;
                return;
            }
        }
        return;
    }
    // Without a crossing axis the position snaps to twentieths or sixteenths, whichever needs the
    // smaller correction: 0.56 with capture 0.02 goes to 0.5625, not 0.55.
    const double a = SnapCorrection(pos, 20, capture), b = SnapCorrection(pos, 16, capture);
    pos += std::fabs(a) <= std::fabs(b) ? a : b;
}
