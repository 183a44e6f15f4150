// The layout of a diagram on its page: projection of 3-D and contour diagrams,
// frame and plot rectangles, the geometry of every axis, and the conversions
// between page coordinates, normalised coordinates and data values.
#include "plot/model/diagram.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_arith.h"
#include "core/arrays/arry_op.h"
#include "core/arrays/arry_scalar_op.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Computes the page geometry of a diagram and converts between page, normalised and data
// coordinates. ProjectionSetup derives the lengths, angles and depth offsets from the diagram
// type; ComputeLayout hands them to the axes, links each axis to those it crosses, and clears the
// dirty mark. The frame rectangle and the conversions read the same shared fields, so they are
// meaningful only after the projection has been set up.
constexpr double kLayoutRightAngle = 1.570796326794;
constexpr double kLayoutDegToRad = 0.017453292519943295;
constexpr double kTiny = 2.2250738585072014e-308;

} // namespace

double DiagramLayout::ProjectedAngle(double theta) const {
    // The arctangent covers only the right half-plane, so angles pointing left get half a turn
    // added. With deviceScale 1, 120 degrees gives b = -60 and c = 210, and the result is 120
    // again.
    const double b = std::atan(std::tan(theta) * deviceScale);
    const double c = std::fmod(std::fabs(theta) + std::numbers::pi / 2, 2 * std::numbers::pi);
    return c > std::numbers::pi ? b + std::numbers::pi : b;
}

double DiagramLayout::ProjectionSetup() {
    refHeight = verticalLength = relHeight;
    // The flat diagram leaves before the projection fields are touched, so depthDx, depthDy and
    // the angles keep their earlier values.
    if (diagramType == kDiagram2D) return 0;
    double result;
    if (diagramType == kDiagramContour) {
        // In a contour diagram the z axis shrinks to almost nothing, and the y axis runs straight
        // up the page over twice the relative depth.
        verticalLength = 1e-8;
        depthLength = 2 * relDepth;
        refHeight = 2 * relDepth;
        projAngle = kLayoutRightAngle;
        result = kLayoutRightAngle;
    } else {
        result = viewAngle * kLayoutDegToRad;
        projAngle = ProjectedAngle(result);
        depthLength = relDepth;
    }
    projTan = std::tan(projAngle);
    projSin = std::sin(projAngle);
    projCos = std::cos(projAngle);
    depthDx = projCos * depthLength;
    depthDy = projSin * depthLength;
    return result;
}

void Diagram::ComputeLayout() {
    const double view = ProjectionSetup();
    ResolveAxisLinks();
    const int32_t kinds = KindsInUse();
    const int32_t vertical = diagramType == kDiagram2D ? kAxisY : kAxisZ;
    const int32_t groups = axisGroups.Count();
    // This pass must finish for all axes before the next one, because SetCross copies the length
    // and screen angle of the other axis.
    for (int32_t id = 0; id < groups * 3; ++id) {
        const int32_t kind = id % 3;
        if (kind >= kinds) continue;
        Axis* a = AxisById(id);
        if (!a) continue;
        if (kind == kAxisX)
            a->SetGeometry(uint32_t(id), diagramType, relWidth, 0, 0);
        else if (kind == vertical)
            a->SetGeometry(uint32_t(id), diagramType, verticalLength, kLayoutRightAngle,
                           kLayoutRightAngle);
        else
            a->SetGeometry(uint32_t(id), diagramType, depthLength, view, projAngle);
    }
    for (int32_t id = 0; id < groups * 3; ++id) {
        const int32_t kind = id % 3, group = id / 3;
        if (kind >= kinds) continue;
        Axis* a = AxisById(id);
        if (!a) continue;
        for (int32_t n = 0; n + 1 < kinds; ++n) {
            const int32_t other = (kind + 1 + n) % kinds;
            // Own group first, then downwards, then from the top down to the
            // group above the own one.
            const Axis* found = nullptr;
            // With three groups and own group 1 the order is 1, 0, 2. The added `groups` is needed
            // because the C++ remainder of a negative number is not positive.
            for (int32_t step = 0; step < groups && !found; ++step)
                found = AxisAt(other, ((group - step) % groups + groups) % groups);
            a->SetCross(found, n);
        }
    }
    FrameRect(frameRect);
    layoutDirty = 0;
}

void DiagramLayout::FrameRect(DblRect& r) const {
    r.x0 = originX;
    r.x1 = originX + relWidth;
    r.y0 = originY;
    r.y1 = originY + refHeight;
    // The depth offset widens the frame only on the side it points to: an originX of 100 with
    // depthDx -30 moves x0 to 70 and leaves x1 alone.
    if (diagramType != kDiagram3D) return;
    (depthDx < 0 ? r.x0 : r.x1) += depthDx;
    (depthDy < 0 ? r.y0 : r.y1) += depthDy;
}

// The result tells which rectangle came back: true for the stored plot rectangle, false when the
// layout was stale and the freshly computed frame is given instead.
bool Diagram::PlotRect(DblRect& out) {
    if (layoutDirty) {
        ComputeLayout();
        FrameRect(out);
        return false;
    }
    out = plotRect;
    return true;
}

void Diagram::ExtendBounds(DblRect& r, uint32_t flags) const {
    if (flags & 0x20) r.Include(rectA);
    if (flags & 0x08) r.Include(rectB);
    DblRect legend;
    if ((flags & 0x02) && LegendRect(legend)) r.Include(legend);
    if (flags & 0x04) {
        for (const Curve* c = firstCurve; c; c = c->next) {
            if (!c->IsColorCoded()) continue;
            DblRect bar;
            ColourBarRect(*c, bar);
            r.Include(bar);
        }
    }
    if (!((flags & 0x01) && diagramType == kDiagram3D)) return;
    for (const Curve* c = firstCurve; c; c = c->next) {
        const ContourParams* p = c->Contour();
        if (c->dataKind != 3 || !p) continue;
        const uint16_t word = p->OptionWord();
        const struct {
            uint16_t bit;
            int32_t offset;
        } levels[2] = {{32, kContourLevelOffsetA}, {1024, kContourLevelOffsetB}};
        for (const auto& level : levels) {
            if (!(word & level.bit)) continue;
            // The level is a fraction of the height, and only levels outside 0 to 1 can leave the
            // box. With height 100, originY 50 and depthDy 30, level 1.2 lies at 170 and its far
            // edge at 200, which becomes the new top.
            const double g = p->DoubleAt(level.offset);
            if (g > 1) {
                double y = g * refHeight + originY;
                if (depthDy > 0) y += depthDy;
                r.y1 = std::max(r.y1, y);
            } else if (g < 0) {
                double y = g * refHeight + originY;
                if (depthDy < 0) y += depthDy;
                r.y0 = std::min(r.y0, y);
            }
        }
    }
}

void DiagramLayout::NormToPage(const double n[3], double out[2]) const {
    // In three dimensions n[2] is the height and n[1] shifts the point along the depth; otherwise
    // n[1] itself is the height and n[2] is not read.
    if (diagramType == kDiagram3D) {
        out[0] = relWidth * n[0] + originX + depthDx * n[1];
        out[1] = refHeight * n[2] + originY + depthDy * n[1];
        return;
    }
    out[0] = relWidth * n[0] + originX;
    out[1] = refHeight * n[1] + originY;
}

// Inverts the flat form of NormToPage only, since a single page point cannot determine a depth. A
// zero extent yields 0 instead of a division by zero.
void DiagramLayout::PageToNorm(double& x, double& y) const {
    x = relWidth != 0 ? (x - originX) / relWidth : 0;
    y = refHeight != 0 ? (y - originY) / refHeight : 0;
}

// Works in place: v enters with page positions and leaves with data values. Entries whose axis is
// not found stay unchanged, as do their digits.
void Diagram::PageToValues(int32_t curveIndex, double v[3], bool transformed,
                           int32_t* digits) const {
    const Curve* curve = CurveAt(curveIndex);
    const int32_t vertical = diagramType == kDiagram2D ? kAxisY : kAxisZ;
    const int32_t top = diagramType == kDiagram3D ? 2 : 1;
    for (int32_t kind = top; kind >= 0; --kind) {
        const Axis* a = curve ? CurveAxis(kind, curve) : nullptr;
        if (!a) continue;
        double p = v[kind];
        if (kind == kAxisX)
            p -= originX;
        else if (kind == vertical)
            p -= originY;
        double lo = a->rangeMin, hi = a->rangeMax;
        if (a->axisLength == 0) {
            p = 0;
        } else {
            const double span = hi - lo;
            // On an axis from 0 to 10 with length 200, position 50 gives 2.5, or 7.5 when
            // reversed.
            p = a->reversed ? hi - p / a->axisLength * span : lo + p / a->axisLength * span;
        }
        if (transformed) {
            p = a->DisplayValue(p);
            lo = a->DisplayValue(lo);
            hi = a->DisplayValue(hi);
        }
        if (a->IsLogarithmic()) p = std::pow(10.0, p);
        v[kind] = p;
        if (digits) {
            // A narrow range far from zero needs more digits to tell values apart: limits 1000 and
            // 1001 add 4. For equal limits kTiny keeps the logarithm finite, and the cap of 13
            // takes over.
            const double big = std::max(std::fabs(lo), std::fabs(hi));
            const double extra =
                std::ceil(std::log10(big + kTiny) - std::log10(std::fabs(lo - hi) + kTiny));
            digits[kind] = std::min(13, digits[kind] + int32_t(std::max(0.0, extra)));
        }
    }
}
