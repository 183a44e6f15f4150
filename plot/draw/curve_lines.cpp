// Clipped curve lines, gaps at missing values, and spline lines.
#include "plot/draw/curve_lines.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_spline.h"
#include "plot/draw/projection3d.h"
#include "plot/model/curve_data_p.h"
#include "plot/model/diagram_settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTiny = 1e-33;

bool InSquare(double a, double b) {
    return a >= 0 && a <= 1 && b >= 0 && b <= 1;
}

bool In01(double v) {
    return v >= 0 && v <= 1;
}

// How many of the n points from the first lie in the plot (none missing): a block
// at a time without a branch per point, the block that holds the first point
// outside searched point by point.
int32_t InsidePrefix(const double* x, const double* y, int32_t n) {
    constexpr int32_t kBlock = 16;
    int32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        bool all = true;
        for (int32_t j = i; j < i + kBlock; ++j)
            all &= (x[j] >= 0) & (x[j] <= 1) & (y[j] >= 0) & (y[j] <= 1);
        if (!all) break;
    }
    while (i < n && InSquare(x[i], y[i]))
        ++i;
    return i;
}

bool StrictlyBetween(double e, double p, double q) {
    return (e > p && e < q) || (e > q && e < p);
}

// The first point of a spline line: the state starts there and the pen moves
// there when it lies in the plot.
void StartLine(ClipState& s, double x, double y, Projection3D& pen) {
    s.px = x;
    s.py = y;
    s.inside = InSquare(x, y);
    if (s.inside) pen.StartAt(x, y);
}

} // namespace

double GuardedSlope(double dy, double dx) {
    if (std::fabs(dx) < kTiny) dx = dx < 0 ? -kTiny : kTiny;
    const double m = dy / dx;
    return std::fabs(m) < kTiny ? kTiny : m;
}

int32_t BorderCrossings(ClipState& s, double a, double b) {
    int32_t n = 0;
    const double m = s.m;
    if (std::isinf(m)) {
        // The crossing lies on the border of the end that is infinite (a value
        // of a log axis at or below 0): a line going there leaves the plot
        // towards it, and a line coming back from there enters from it.
        const bool toEnd = std::isinf(b) || !std::isinf(s.py);
        s.cross[0][0] = std::isinf(b) ? s.px : a;
        s.cross[0][1] = (m > 0) == toEnd ? 1 : 0;
        return 1;
    }
    auto add = [&](double x, double y) {
        if (n < 2) {
            s.cross[n][0] = x;
            s.cross[n][1] = y;
        }
        ++n;
    };
    auto yBorder = [&](double e) {
        if (n >= 2 || !StrictlyBetween(e, s.py, b)) return;
        const double x = (e - b) / m + a;
        if (In01(x)) add(x, e);
    };
    auto xBorder = [&](double e) {
        if (n >= 2 || !StrictlyBetween(e, s.px, a)) return;
        double y = (e - a) * m + b;
        // A flat segment keeps the height of a previous point inside.
        if (m == kTiny) y = In01(s.px) && In01(s.py) ? s.py : b;
        if (In01(y)) add(e, y);
    };
    yBorder(0);
    xBorder(0);
    yBorder(1);
    xBorder(1);
    return std::min(n, 2);
}

void ClipSegment(ClipState& s, double a, double b, Projection3D& pen) {
    // Most segments of a long curve lie inside the plot: no slope, no crossing.
    if (s.inside && InSquare(a, b) && pen.PlainRun()) {
        pen.PlainRunTo(a, b);
        s.px = a;
        s.py = b;
        return;
    }
    s.m = GuardedSlope(b - s.py, a - s.px);
    if (InSquare(a, b)) {
        int32_t flags = 3;
        if (!s.inside) {
            if (BorderCrossings(s, a, b) > 0)
                pen.StartAt(s.cross[0][0], s.cross[0][1]);
            else
                pen.StartAt(a, b);
            s.inside = true;
            flags = 2;
        }
        pen.LineToSlope(a, b, s.m, flags);
    } else {
        const int32_t n = BorderCrossings(s, a, b);
        if (s.inside && n > 0) {
            pen.LineToSlope(s.cross[0][0], s.cross[0][1], s.m, 1);
        } else if (!s.inside && n == 2) {
            pen.StartAt(s.cross[0][0], s.cross[0][1]);
            pen.LineToSlope(s.cross[1][0], s.cross[1][1], s.m, 0);
        }
        s.inside = false;
    }
    s.px = a;
    s.py = b;
}

void PolylineClipper::Add(double x, double y) {
    const bool valid = !std::isnan(x) && !std::isnan(y);
    if (!valid) {
        inRun = false;
    } else if (inRun) {
        ClipSegment(state, x, y, pen);
    } else if (previousValid) {
        // A run starts at the previous point: a valid point followed by another.
        if (!anyRun) pen.BeginRuns();
        anyRun = true;
        state = ClipState{};
        state.px = previousX;
        state.py = previousY;
        state.inside = InSquare(state.px, state.py);
        if (state.inside) pen.StartAt(state.px, state.py);
        ClipSegment(state, x, y, pen);
        inRun = true;
    }
    previousValid = valid;
    previousX = x;
    previousY = y;
}

void PolylineClipper::AddPoints(const double* x, const double* y, int32_t n) {
    int32_t i = 0;
    while (i < n) {
        // A run inside the plot (so its previous point is valid) goes on through
        // every point up to the first outside or missing one.
        if (inRun && state.inside && pen.PlainRun()) {
            const int32_t end = i + InsidePrefix(x + i, y + i, n - i);
            if (end > i) {
                pen.PlainRunThrough(x + i, y + i, end - i);
                state.px = previousX = x[end - 1];
                state.py = previousY = y[end - 1];
                i = end;
                continue;
            }
        }
        Add(x[i], y[i]);
        ++i;
    }
}

void PolylineClipper::Finish() {
    if (anyRun) pen.EndRuns();
    anyRun = false;
    inRun = false;
    previousValid = false;
}

void DrawClippedPolyline(Diagram&, const double* x, const double* y, int32_t n, Projection3D& pen) {
    PolylineClipper line(pen);
    line.AddPoints(x, y, n);
    line.Finish();
}

double SplineSteps(double density, double distance) {
    if (!std::isfinite(distance)) distance = 1;
    return std::clamp(density * distance, 1.0, 10 * std::max(1.0, density));
}

void DrawCubicSplineLine(Diagram& diagram, const Arry& x, const Arry& y, Projection3D& pen) {
    const std::vector<double> xs = DoubleValues(x);
    const std::vector<double> ys = DoubleValues(y);
    const int32_t n = int32_t(std::min(xs.size(), ys.size()));
    bool usable = n >= 4 && n <= kMaxSplinePoints;
    for (int32_t i = 0; i < n && usable; ++i) {
        usable = std::isfinite(xs[size_t(i)]) && std::isfinite(ys[size_t(i)]) &&
                 (i == 0 || xs[size_t(i)] > xs[size_t(i - 1)]);
    }
    Arry kx, ky;
    CubicSpline spline;
    if (usable) {
        DoubleArray(kx, std::vector<double>(xs.begin(), xs.begin() + n));
        DoubleArray(ky, std::vector<double>(ys.begin(), ys.begin() + n));
        usable = SplineSetup(spline, kx, ky, kMaxSplinePoints);
    }
    if (!usable) {
        DrawClippedPolyline(diagram, xs.data(), ys.data(), n, pen);
        return;
    }
    const DiagramSettings& settings = SettingsOf(diagram);
    const double density = settings.interpolationDensity * settings.relWidth;
    // The samples go to the device in runs, each drawn at once with the pixels of
    // its segments.
    pen.BeginRuns(true);
    ClipState s;
    StartLine(s, xs[0], ys[0], pen);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double a = xs[size_t(i)];
        const double b = xs[size_t(i + 1)] + 1e-11 * (xs[size_t(i + 1)] - a);
        if (!((a > 0 || b > 0) && (a < 1 || b < 1))) {
            // Wholly beside the plot: the line goes on from the interval's end.
            s.px = xs[size_t(i + 1)];
            s.py = ys[size_t(i + 1)];
            s.inside = InSquare(s.px, s.py);
            if (s.inside) pen.StartAt(s.px, s.py);
            continue;
        }
        // An interval reaching far beyond the plot would ask for samples without
        // end: ten plot widths' worth is the most one interval gets.
        const int32_t samples = int32_t(std::floor(SplineSteps(density, std::fabs(b - a)) + 0.5));
        const double h = (b - a) / samples;
        spline.SetSegment(i);
        for (int32_t k = 1; k <= samples; ++k) {
            const double t = k * h;
            ClipSegment(s, a + t, spline.EvalSegment(t), pen);
        }
    }
    pen.EndRuns();
}

void DrawBSplineLine(Diagram& diagram, const Arry& x, const Arry& y, Projection3D& pen,
                     int32_t degree) {
    const std::vector<double> xs = DoubleValues(x);
    const std::vector<double> ys = DoubleValues(y);
    const int32_t n = int32_t(std::min(xs.size(), ys.size()));
    if (n < 3 || n > kMaxSplinePoints || degree < 2) {
        DrawClippedPolyline(diagram, xs.data(), ys.data(), n, pen);
        return;
    }
    const int32_t p = std::min(degree, n - 1);
    const double density = SettingsOf(diagram).interpolationDensity;
    // Open uniform knots: p + 1 zeros, 1 .. n - p - 1, p + 1 times n - p.
    auto knot = [&](int32_t m) -> double {
        if (m <= p) return 0;
        if (m >= n) return n - p;
        return m - p;
    };
    auto stepAt = [&](int32_t k) {
        return 1 / SplineSteps(density, std::hypot(xs[size_t(k + 1)] - xs[size_t(k)],
                                                   ys[size_t(k + 1)] - ys[size_t(k)]));
    };
    std::vector<double> wx(size_t(p + 1)), wy(size_t(p + 1));
    // de Boor's recursion over the p + 1 control points of span j.
    auto eval = [&](int32_t j, double t, double& ox, double& oy) {
        for (int32_t r = 0; r <= p; ++r) {
            wx[size_t(r)] = xs[size_t(j + r)];
            wy[size_t(r)] = ys[size_t(j + r)];
        }
        for (int32_t r = 1; r <= p; ++r) {
            for (int32_t i = p; i >= r; --i) {
                const int32_t k = j + i;
                const double lo = knot(k), hi = knot(k + p + 1 - r);
                const double alpha = hi > lo ? (t - lo) / (hi - lo) : 0;
                wx[size_t(i)] = (1 - alpha) * wx[size_t(i - 1)] + alpha * wx[size_t(i)];
                wy[size_t(i)] = (1 - alpha) * wy[size_t(i - 1)] + alpha * wy[size_t(i)];
            }
        }
        ox = wx[size_t(p)];
        oy = wy[size_t(p)];
    };
    pen.BeginRuns(true);
    ClipState s;
    StartLine(s, xs[0], ys[0], pen);
    const int32_t lastSpan = n - p - 1;
    const double tEnd = (n - p) - 1.17e-7;
    int32_t j = 0;
    double step = stepAt(0);
    double t = 0;
    double px = 0, py = 0;
    for (;;) {
        t += step;
        if (t >= j + 1) {
            ++j;
            if (j > lastSpan) {
                eval(lastSpan, tEnd, px, py);
                ClipSegment(s, px, py, pen);
                pen.EndRuns();
                return;
            }
            step = stepAt(j);
        }
        eval(j, t, px, py);
        ClipSegment(s, px, py, pen);
    }
}

// Space form ---------------------------------------------------------------------

namespace {

bool InCube(const double* q) {
    return In01(q[0]) && In01(q[1]) && In01(q[2]);
}

bool Finite3(const double* q) {
    return std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]);
}

} // namespace

int32_t BorderCrossings3D(ClipState3D& s, const double* q) {
    // A point at infinity has no place on the faces to cross.
    if (!Finite3(s.p) || !Finite3(q)) return 0;
    static const int32_t kFaces[6][2] = {{1, 0}, {0, 0}, {2, 0}, {1, 1}, {0, 1}, {2, 1}};
    int32_t n = 0;
    for (const auto& face : kFaces) {
        const int32_t c = face[0];
        const double e = face[1];
        if (!StrictlyBetween(e, s.p[c], q[c])) continue;
        const double t = (e - s.p[c]) / (q[c] - s.p[c]);
        double at[3];
        for (int32_t k = 0; k < 3; ++k)
            at[k] = k == c ? e : s.p[k] + t * (q[k] - s.p[k]);
        if (!InCube(at)) continue;
        std::copy(at, at + 3, s.cross[n]);
        if (++n == 2) break;
    }
    return n;
}

void ClipSegment3D(ClipState3D& s, const double* q, Projection3D& pen) {
    const double dx = q[0] - s.p[0];
    const double myx = GuardedSlope(q[1] - s.p[1], dx);
    const double mzx = GuardedSlope(q[2] - s.p[2], dx);
    s.steepness = mzx / std::sqrt(myx * myx + 1);
    auto draw = [&](const double* to, int32_t flags) {
        pen.LineTo3D(to[0], to[1], to[2], s.steepness, flags);
    };
    if (InCube(q)) {
        int32_t flags = 3;
        if (!s.inside) {
            const double* from = BorderCrossings3D(s, q) > 0 ? s.cross[0] : q;
            pen.StartAt3D(from[0], from[1], from[2]);
            s.inside = true;
            flags = 2;
        }
        draw(q, flags);
    } else {
        const int32_t n = BorderCrossings3D(s, q);
        if (s.inside && n > 0) {
            draw(s.cross[0], 1);
        } else if (!s.inside && n == 2) {
            pen.StartAt3D(s.cross[0][0], s.cross[0][1], s.cross[0][2]);
            draw(s.cross[1], 0);
        }
        s.inside = false;
    }
    std::copy(q, q + 3, s.p);
}

void DrawClippedPolyline3D(Diagram&, const Arry& x, const Arry& y, const Arry& z,
                           Projection3D& pen) {
    const std::vector<double> xs = DoubleValues(x), ys = DoubleValues(y), zs = DoubleValues(z);
    const int32_t n = int32_t(std::min({xs.size(), ys.size(), zs.size()}));
    auto valid = [&](int32_t k) {
        return !std::isnan(xs[size_t(k)]) && !std::isnan(ys[size_t(k)]) &&
               !std::isnan(zs[size_t(k)]);
    };
    int32_t i = 0;
    while (i + 1 < n) {
        if (!(valid(i) && valid(i + 1))) {
            ++i;
            continue;
        }
        ClipState3D s;
        s.p[0] = xs[size_t(i)];
        s.p[1] = ys[size_t(i)];
        s.p[2] = zs[size_t(i)];
        s.inside = InCube(s.p);
        if (s.inside) pen.StartAt3D(s.p[0], s.p[1], s.p[2]);
        for (++i; i < n && valid(i); ++i) {
            const double q[3] = {xs[size_t(i)], ys[size_t(i)], zs[size_t(i)]};
            ClipSegment3D(s, q, pen);
        }
    }
}
