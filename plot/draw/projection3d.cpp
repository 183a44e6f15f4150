// The curve pen and its hidden-line buffer.
#include "plot/draw/projection3d.h"

#include "plot/device/output_device.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Maps curve coordinates to the page and draws them as solid or dashed lines, collected runs or
// lines clipped against two horizons. Init or Setup comes first, since it resets scale, shear and
// depth offset, and StartAt sets the curve position and reloads the dash. LineToSlope may shorten
// a steep segment to stubs, then passes it to DashedLineTo, which cuts it into dashes and gaps for
// LineTo. LineTo picks the output: run, hidden-line buffer or plain device line.
constexpr double kSolid = 1e30;
constexpr double kEps = 1e-9;

} // namespace

// HiddenLineBuffer --------------------------------------------------------------

HiddenLineBuffer::HiddenLineBuffer(int32_t columns)
    : lower(size_t(std::max(columns, 1)), 1.0), upper(size_t(std::max(columns, 1)), 0.0),
      last(std::max(columns, 1) - 1) {}

// With lower at 1 and upper at 0 the horizons are crossed, which marks a column as untouched: a y
// between 0 and 1 then tests as visible.
void HiddenLineBuffer::Reset() {
    std::fill(lower.begin(), lower.end(), 1.0);
    std::fill(upper.begin(), upper.end(), 0.0);
    px = py = 0;
    state = 0;
}

// Clamps to 0..last, and the negated comparison also sends NaN to column 0. With last = 99, x =
// 0.5 gives 49 and x = 1.2 gives 99.
int32_t HiddenLineBuffer::Column(double x) const {
    const double c = std::trunc(last * x);
    if (!(c > 0)) return 0;
    return c >= last ? last : int32_t(c);
}

// The tolerance makes a line lying exactly on a horizon visible, so an edge shared with an earlier
// line does not flicker between hidden and drawn.
int32_t HiddenLineBuffer::Test(int32_t c, double y) const {
    if (y >= upper[size_t(c)] - kEps) return 1;
    if (y <= lower[size_t(c)] + kEps) return -1;
    return 0;
}

void HiddenLineBuffer::Sweep(double x, double y) {
    const int32_t c0 = Column(px), c1 = Column(x), g = c1 >= c0 ? 1 : -1;
    // h is the change of y per column and f the y at the left edge of column c0. A vertical
    // segment or a single column has no usable slope, so the start's y stands for it.
    const double h = x == px || last == 0 ? 0 : (y - py) / ((x - px) * last);
    const double f =
        x == px || last == 0 ? py : py + (y - py) / (x - px) * (double(c0) / last - px);
    int32_t s = 0;
    for (int32_t j = c0;; j += g) {
        const double yj = f + (j - c0) * h;
        s = 0;
        if (yj < lower[size_t(j)]) {
            lower[size_t(j)] = yj;
            s = -1;
        }
        // Both tests can hold in an untouched column; this one comes second, so the side becomes
        // 1. The side of the last column is kept as the state for the next segment.
        if (yj > upper[size_t(j)]) {
            upper[size_t(j)] = yj;
            s = 1;
        }
        if (j == c1) break;
    }
    state = s;
    px = x;
    py = y;
}

void HiddenLineBuffer::DrawSegment(double x, double y, OutputDevice& window) {
    const int32_t c0 = Column(px), c1 = Column(x), g = c1 >= c0 ? 1 : -1;
    const double L = last > 0 ? last : 1;
    double h = 0, f = py;
    if (x != px) {
        h = (y - py) / ((x - px) * L);
        f = py + (y - py) / (x - px) * (c0 / L - px);
    }
    px = x;
    py = y;
    // Heights are computed from c0 rather than summed up, so rounding errors do not grow along the
    // segment.
    auto yAt = [&](int32_t j) { return f + (j - c0) * h; };
    int32_t j = c0;
    for (;;) {
        // Hidden: look for the first visible column.
        while (state == 0) {
            state = Test(j, yAt(j));
            if (state != 0) {
                // At c0 the device already stands at the start of the segment, so a move is needed
                // only when the line emerges further on.
                if (j != c0) window.MoveTo(j / L, yAt(j), false);
                break;
            }
            if (j == c1) {
                window.MoveTo(x, y, false);
                return;
            }
            j += g;
        }
        // Visible: draw while the side stays the same.
        for (;;) {
            const double yj = yAt(j);
            if (state == 1) {
                upper[size_t(j)] = yj;
                // The first line through an untouched column must set both horizons; otherwise
                // lower would stay at 1 and lines beneath it would be judged wrongly.
                if (yj < lower[size_t(j)]) lower[size_t(j)] = yj;
            } else {
                lower[size_t(j)] = yj;
            }
            if (j == c1) {
                window.SetPenColor(state == 1 ? colorAbove : colorBelow);
                window.LineTo(x, y, false);
                return;
            }
            j += g;
            const int32_t now = Test(j, yAt(j));
            // Ends the stroke at the last column of the old side, before the colour changes. A
            // change straight from one side to the other goes on drawing from there; a hidden
            // column returns to the search above.
            if (now != state) {
                window.SetPenColor(state == 1 ? colorAbove : colorBelow);
                window.LineTo((j - g) / L, yAt(j - g), false);
                state = now;
                if (state == 0) break;
            }
        }
    }
}

// Projection3D ------------------------------------------------------------------

void Projection3D::Init(Diagram& d, bool hiddenLines) {
    dash[0] = kSolid;
    dash[1] = dash[2] = dash[3] = 0;
    period = 1;
    const int32_t n = Setup(d);
    buffer.reset();
    if (hiddenLines && n > 1) buffer = std::make_unique<HiddenLineBuffer>(n);
    slopeLimit = -1;
}

// Clears shear and depth offset, so SetScale and SetDepthOffset take effect only when called
// afterwards. The depth shift of a 3-D diagram widens the picture, hence the extra columns.
int32_t Projection3D::Setup(Diagram& diagram) {
    const DiagramLayout& d = LayoutOf(diagram);
    window = d.output;
    x0 = d.originX;
    y0 = d.originY;
    sx = d.relWidth;
    sy = d.verticalLength;
    k = 0;
    ox = oy = 0;
    double w = d.relWidth;
    if (d.diagramType == kDiagram3D) w += std::fabs(d.depthDx);
    return int32_t(std::ceil(d.DeviceQuery(2) * w));
}

void Projection3D::SetScale(double scaleX, double scaleY, double shear) {
    sx = scaleX;
    sy = scaleY;
    k = shear;
}

void Projection3D::SetOrigin(double x, double y) {
    x0 = x;
    y0 = y;
}

void Projection3D::SetDepthOffset(double x, double y) {
    ox = x;
    oy = y;
}

// Scales the four lengths so that they add up to one period. Lengths 3, 1, 1, 1 with a = 10 give c
// = 60 and dash[0] = 0.05, and the sum is 0.1 = 1 / a.
void Projection3D::SetDash(double a, int32_t b) {
    period = a > 0 ? 1 / a : 1;
    const std::array<int32_t, 4> d = PatternLengths(b);
    const double c = (d[0] + d[1] + d[2] + d[3]) * a;
    // A pattern without length draws solid rather than dividing by zero.
    if (!IsPatterned(b) || !(c > 0)) {
        dash[0] = kSolid;
        dash[1] = dash[2] = dash[3] = 0;
        return;
    }
    for (int i = 0; i < 4; ++i)
        dash[i] = d[i] / c;
}

// Stores the tangent, to be compared with slopes directly: 4500 gives 1. From 90 degrees on, -1
// stands for no limit.
void Projection3D::SetSlopeLimit(int32_t h) {
    const double angle = h / 100.0 * 0.017453292519943295;
    slopeLimit = angle >= 1.5707963267948966 ? -1 : std::tan(angle);
}

void Projection3D::SetSideColors(int32_t above, int32_t below) {
    if (!buffer) {
        if (window) window->SetPenColor(above);
        return;
    }
    buffer->colorAbove = above;
    buffer->colorBelow = below;
}

void Projection3D::ResetHorizons() {
    if (buffer) buffer->Reset();
}

void Projection3D::MoveTo(double x, double y) {
    double px, py;
    Transform(x, y, px, py);
    if (window) window->MoveTo(px, py, false);
    if (buffer) {
        buffer->px = px;
        buffer->py = py;
        // State 0 makes the next DrawSegment test its first column afresh instead of carrying on
        // the side of an unrelated line.
        buffer->state = 0;
    }
}

void Projection3D::StartAt(double x, double y) {
    cx = x;
    cy = y;
    if (collecting) {
        double px, py;
        Transform(x, y, px, py);
        window->CurveRunStart(px, py);
        dashIndex = 0;
        dashLeft = dash[0];
        return;
    }
    MoveTo(x, y);
    dashIndex = 0;
    dashLeft = dash[0];
}

// Depth y shifts the point obliquely: with ox = 0.3 and oy = 0.2, the point (0.5, 1, 0.4) lands at
// (0.8, 0.6).
void Projection3D::StartAt3D(double x, double y, double z) {
    StartAt(x + y * ox, z + y * oy);
}

void Projection3D::LineTo(double x, double y, bool draw) {
    double px, py;
    Transform(x, y, px, py);
    if (!window) return;
    if (collecting) {
        // A run without a start begins where the device stands.
        if (draw)
            window->CurveRunTo(px, py);
        else
            window->CurveRunStart(px, py);
        return;
    }
    if (draw) {
        if (buffer)
            buffer->DrawSegment(px, py, *window);
        else
            window->LineTo(px, py, false);
        return;
    }
    // Gaps of a dashed line also raise the horizons, so lines drawn later are hidden behind the
    // whole curve and do not show through its gaps.
    if (buffer) buffer->Sweep(px, py);
    window->MoveTo(px, py, false);
}

// Needs PlainRun() to be true, as window is used unchecked. The curve position is kept up to date
// for a later LineToSlope.
void Projection3D::PlainRunTo(double x, double y) {
    cx = x;
    cy = y;
    double px, py;
    Transform(x, y, px, py);
    window->CurveRunTo(px, py);
}

void Projection3D::PlainRunThrough(const double* x, const double* y, int32_t n) {
    cx = x[n - 1];
    cy = y[n - 1];
    window->CurveRunThrough(x, y, n, Mapping());
}

void Projection3D::DashedLineTo(double x, double y) {
    if (dash[0] >= kSolid && dashIndex == 0) {
        // A solid line never ends its dash: no length to measure (the dash's
        // rest, 1e30, would not change by any segment's length).
        cx = x;
        cy = y;
        LineTo(x, y, true);
        return;
    }
    // Dash lengths are measured on the page relative to the mean of both scales. With sx = 0.6 and
    // sy = 0.4 a horizontal step of 0.5 counts as 0.6; with equal scales it keeps its length.
    const double scale = sy + sx;
    auto measure = [&] {
        const double dy = (y - cy) * sy, dx = (x - cx) * sx;
        return scale != 0 ? std::sqrt(dy * dy + dx * dx) / scale * 2 : 0;
    };
    double m = measure();
    double u = dashLeft;
    // Each pass ends one dash or gap; a pattern of zero lengths only would never
    // end, so the passes are bounded by the pieces the segment can hold.
    for (int guard = 0; m > u && guard < 1000000; ++guard) {
        const double f = m > 0 ? u / m : 0;
        cx += (x - cx) * f;
        cy += (y - cy) * f;
        LineTo(cx, cy, dashIndex % 2 == 0);
        dashIndex = (dashIndex + 1) & 3;
        u = dash[dashIndex];
        m = measure();
    }
    cx = x;
    cy = y;
    // The unused rest carries over to the next segment, so the pattern runs on around corners.
    dashLeft = u - m;
    LineTo(x, y, dashIndex % 2 == 0);
}

// The choice is made once here, so the dash pattern must be set before this call.
void Projection3D::BeginRuns(bool segments) {
    collecting = window && !buffer && dash[0] >= kSolid;
    if (collecting) window->runsAsSegments = segments;
}

void Projection3D::EndRuns() {
    if (collecting) {
        window->CurveRunEnd();
        window->runsAsSegments = false;
    }
    collecting = false;
}

void Projection3D::LineToSlope(double x, double y, double slope, int32_t ends) {
    if (slopeLimit >= 0 && std::fabs(slope) > slopeLimit) {
        if (ends == 0) {
            StartAt(x, y);
            return;
        }
        // h is the distance in periods, so (ux, uy) is a stub one period long: at period 0.1 and
        // distance 0.5, h is 5 and the stub a fifth of the way. Up to two periods the stubs would
        // meet, and the full line is drawn.
        const double h = std::hypot(x - cx, y - cy) / period;
        if (h > 2) {
            const double ux = (x - cx) / h, uy = (y - cy) / h;
            if (ends & 1) DashedLineTo(cx + ux, cy + uy);
            if (!(ends & 2)) {
                StartAt(x, y);
                return;
            }
            // Skips the middle; the common call below then draws the stub into the end point.
            StartAt(x - ux, y - uy);
        }
    }
    DashedLineTo(x, y);
}

void Projection3D::LineTo3D(double x, double y, double z, double slope, int32_t ends) {
    LineToSlope(x + y * ox, z + y * oy, slope, ends);
}
