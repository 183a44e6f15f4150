// Contour tracing on the triangle mesh of a grid, and the choice of a level's
// label point.
#include "plot/draw/contour_mesh.h"

#include "plot/draw/curve_lines.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <cmath>

namespace {

// Points closer than this in both x and y are one point; the same tolerance
// decides on which border side a point lies.
constexpr double kSamePoint = 1.17e-8;

// The limit itself still counts as near, and a NaN is near to nothing.
bool Near(double a, double b) {
    return std::fabs(a - b) <= kSamePoint;
}

} // namespace

// GridCellCursor ----------------------------------------------------------------

bool GridCellCursor::Start() {
    // i counts cells along x and k along y. A grid with fewer than two lines in either direction
    // has no cell, and nothing is loaded.
    i = k = 0;
    if (grid.Nx() < 2 || grid.Ny() < 2) return false;
    Load();
    return true;
}

bool GridCellCursor::Next() {
    // There is one cell fewer than grid lines in each direction, and x runs fastest: a 3 by 3 grid
    // visits (0,0), (1,0), (0,1), (1,1) and then ends.
    if (++i >= grid.Nx() - 1) {
        i = 0;
        if (++k >= grid.Ny() - 1) return false;
    }
    Load();
    return true;
}

void GridCellCursor::Load() {
    // The first two corners lie at y0 and the last two at y1, each pair in order of x. The
    // interpolation in FillColourMap depends on this order.
    z[0] = grid.Z(i, k);
    z[1] = grid.Z(i + 1, k);
    z[2] = grid.Z(i, k + 1);
    z[3] = grid.Z(i + 1, k + 1);
    x0 = grid.x[size_t(i)];
    x1 = grid.x[size_t(i) + 1];
    y0 = grid.y[size_t(k)];
    y1 = grid.y[size_t(k) + 1];
}

// ContourMesh -------------------------------------------------------------------

void ContourMesh::Free() {
    nodes.clear();
    edges.clear();
    triangles.clear();
    paths.clear();
    // Marks the level as finished, so NextPath and HasOpenCrossing return false at once on an
    // empty mesh.
    ended = true;
}

void ContourMesh::Build(const ContourGrid& grid) {
    Free();
    const int32_t nx = grid.Nx(), ny = grid.Ny();
    // A grid that is too small or has too few z values leaves the mesh empty; SetLevel then keeps
    // tracing switched off.
    if (nx < 2 || ny < 2 || grid.z.size() < size_t(nx) * size_t(ny)) return;
    nodes.reserve(size_t(nx) * size_t(ny));
    for (int32_t k = 0; k < ny; ++k)
        for (int32_t i = 0; i < nx; ++i)
            nodes.push_back({grid.x[size_t(i)], grid.y[size_t(k)], grid.Z(i, k)});
    // Must match the row-by-row order in which the nodes were pushed: with nx = 3, position (2, 1)
    // is node 5.
    auto node = [nx](int32_t i, int32_t k) { return k * nx + i; };
    // The corners go round the grid, and side c runs from corner c to corner c + 1, side 3 back to
    // corner 0. SideOf and CloseAlongBorder rely on this numbering.
    corners[0] = node(0, 0);
    corners[1] = node(nx - 1, 0);
    corners[2] = node(nx - 1, ny - 1);
    corners[3] = node(0, ny - 1);

    // Edge list: the edges along x row by row, those along y, then the
    // diagonals; the start of a path is searched in this order.
    const int32_t h = (nx - 1) * ny, v = nx * (ny - 1);
    // For nx = 3 and ny = 2 there are 4 edges along x, 3 along y and 2 diagonals, 9 in all. The
    // three index functions below map to consecutive ranges of this list.
    edges.resize(size_t(h + v + (nx - 1) * (ny - 1)));
    auto hEdge = [nx](int32_t i, int32_t k) { return k * (nx - 1) + i; };
    auto vEdge = [nx, h](int32_t i, int32_t k) { return h + k * nx + i; };
    auto dEdge = [nx, h, v](int32_t i, int32_t k) { return h + v + k * (nx - 1) + i; };
    for (int32_t k = 0; k < ny; ++k)
        for (int32_t i = 0; i + 1 < nx; ++i)
            edges[size_t(hEdge(i, k))] = {node(i, k), node(i + 1, k), {-1, -1}, kGridEdge, 0};
    for (int32_t k = 0; k + 1 < ny; ++k)
        for (int32_t i = 0; i < nx; ++i)
            edges[size_t(vEdge(i, k))] = {node(i, k), node(i, k + 1), {-1, -1}, kGridEdge, 0};
    for (int32_t k = 0; k + 1 < ny; ++k)
        for (int32_t i = 0; i + 1 < nx; ++i)
            edges[size_t(dEdge(i, k))] = {node(i + 1, k), node(i, k + 1), {-1, -1}, kDiagonal, 0};

    // Triangles cell by cell: {(i,k), (i+1,k), (i,k+1)} and
    // {(i+1,k), (i,k+1), (i+1,k+1)} on either side of the diagonal.
    triangles.reserve(size_t(2 * (nx - 1) * (ny - 1)));
    // Fills the first free slot. An edge borders at most two triangles, so the second slot is
    // written once at most.
    auto attach = [this](int32_t e, int32_t t) {
        Edge& edge = edges[size_t(e)];
        (edge.tri[0] < 0 ? edge.tri[0] : edge.tri[1]) = t;
    };
    for (int32_t k = 0; k + 1 < ny; ++k) {
        for (int32_t i = 0; i + 1 < nx; ++i) {
            const Triangle lower{{hEdge(i, k), dEdge(i, k), vEdge(i, k)}};
            const Triangle upper{{dEdge(i, k), vEdge(i + 1, k), hEdge(i, k + 1)}};
            for (const Triangle& t : {lower, upper}) {
                const int32_t index = int32_t(triangles.size());
                triangles.push_back(t);
                for (int32_t e : t.edges)
                    attach(e, index);
            }
        }
    }
    // An edge with a single triangle lies on the rim of the grid. Open contour lines start and end
    // on such edges.
    for (Edge& e : edges)
        if (e.kind != kDiagonal && (e.tri[0] < 0 || e.tri[1] < 0)) e.kind = kBorderEdge;
    // SetLevel must still run before tracing, since it gives the edges their state for a level.
    ended = false;
}

void ContourMesh::SetLevel(double value) {
    level = value;
    paths.clear();
    // Lines that reach the border are traced first; what is left afterwards is closed.
    borderMode = true;
    ended = nodes.empty();
    for (Edge& e : edges) {
        // A node exactly at the level counts as above it: at level 2 an edge from 1 to 2 is
        // crossed, one from 2 to 3 is not. A triangle with finite nodes thus has either no crossed
        // edge or two, which NextPath needs to find its way through.
        const double za = nodes[size_t(e.a)].z, zb = nodes[size_t(e.b)].z;
        // Edges at a node without a finite value are never crossed, so a line running into such a
        // gap finds no way out and ends the tracing of the level.
        if (!std::isfinite(za) || !std::isfinite(zb))
            e.state = kUnusable;
        else
            e.state = (za >= level) != (zb >= level) ? kCrossed : kDone;
    }
}

// Meant for crossed edges, whose ends differ in z, so the division is defined. With z of 1 and 3
// and a level of 1.5, t is 0.25, a quarter of the way from a to b.
DblPoint ContourMesh::Crossing(const Edge& e) const {
    const Node& a = nodes[size_t(e.a)];
    const Node& b = nodes[size_t(e.b)];
    double t = (level - a.z) / (b.z - a.z);
    t = std::clamp(t, 0.0, 1.0);
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

// Returns the first open crossing in list order, either on the border or in the interior, and -1
// if there is none.
int32_t ContourMesh::FindStart(bool border) const {
    for (size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].state != kCrossed) continue;
        if ((edges[e].kind == kBorderEdge) == border) return int32_t(e);
    }
    return -1;
}

bool ContourMesh::HasOpenCrossing() const {
    // After a dead end nothing more can be traced, so crossings still open are not reported.
    if (ended) return false;
    return std::any_of(edges.begin(), edges.end(),
                       [](const Edge& e) { return e.state == kCrossed; });
}

int32_t ContourMesh::SideOf(const DblPoint& p) const {
    // The order of the tests decides at corners: corners 0 and 1 count to side 0, corner 2 to side
    // 1 and corner 3 to side 2. Side 3 is the answer for everything else and is not tested.
    if (Near(p.y, nodes[size_t(corners[0])].y)) return 0;
    if (Near(p.x, nodes[size_t(corners[1])].x)) return 1;
    if (Near(p.y, nodes[size_t(corners[2])].y)) return 2;
    return 3;
}

void ContourMesh::CloseAlongBorder(std::vector<DblPoint>& points) const {
    if (points.size() < 2) return;
    const int32_t s = SideOf(points.front()), t = SideOf(points.back());
    // With both ends on one side no corner is needed; the polygon closes along that side.
    if (s == t) return;
    auto down = [](int32_t c) { return (c + 3) % 4; };
    auto up = [](int32_t c) { return (c + 1) % 4; };
    // The corners s, s - 1, ..., t + 1 lie on one side of the path, the corners
    // s + 1, ..., t on the other; a corner below the level belongs outside.
    bool below = false;
    // For a path from side 0 to side 1 this looks at corners 0, 3 and 2 and stops at the first one
    // below the level.
    for (int32_t c = s;; c = down(c)) {
        if (nodes[size_t(corners[c])].z < level) {
            below = true;
            break;
        }
        if (down(c) == t) break;
    }
    // The corners are put ahead of the path in the order that leads from its
    // last point along the border back to its first.
    std::vector<DblPoint> ring;
    // For the same path, a low corner among 0, 3 and 2 closes the area by way of corner 1 alone;
    // otherwise the ring is 2, 3, 0.
    if (below) {
        for (int32_t c = t;; c = down(c)) {
            ring.push_back({nodes[size_t(corners[c])].x, nodes[size_t(corners[c])].y});
            if (c == up(s)) break;
        }
    } else {
        for (int32_t c = up(t);; c = up(c)) {
            ring.push_back({nodes[size_t(corners[c])].x, nodes[size_t(corners[c])].y});
            if (c == s) break;
        }
    }
    points.insert(points.begin(), ring.begin(), ring.end());
}

// Follows one line from triangle to triangle and appends it to `paths` when it is complete. False
// means that no start is left or that the line broke off; paths added earlier stay in either case.
bool ContourMesh::NextPath(int32_t interpolation, double density, bool closeAtBorder) {
    if (ended) return false;
    int32_t start = -1;
    // Once no border edge is open, border mode stays off until the next SetLevel, and the search
    // moves to interior edges.
    if (borderMode) {
        start = FindStart(true);
        if (start < 0) borderMode = false;
    }
    if (start < 0) start = FindStart(false);
    if (start < 0) return false;
    const bool border = borderMode;
    Edge& first = edges[size_t(start)];
    // A start edge outside border mode stays open so that a closed path can
    // come back to it.
    if (border) first.state = kDone;
    ContourPath path;
    path.fromBorder = border;
    path.points.push_back(Crossing(first));
    int32_t current = start;
    // An interior start edge has two triangles and either would do, as the line comes back from
    // the other side.
    int32_t tri = first.tri[0] >= 0 ? first.tri[0] : first.tri[1];
    if (tri < 0) {
        ended = true;
        return false;
    }
    for (;;) {
        int32_t next = -1;
        // Skipping the current edge prevents turning back. An interior start edge is still open
        // and can be found again here, which closes the line.
        for (int32_t e : triangles[size_t(tri)].edges)
            if (e != current && edges[size_t(e)].state == kCrossed) next = e;
        if (next < 0) {
            // No way out of this triangle: the path is dropped and the level
            // is not traced any further.
            ended = true;
            return false;
        }
        Edge& edge = edges[size_t(next)];
        // Each step uses up one edge, so the walk must end.
        edge.state = kDone;
        if (next == start) {
            // The first point is repeated exactly. The smoothing counts on this and drops the last
            // point of a closed path.
            path.points.push_back(path.points.front());
            path.closed = true;
            break;
        }
        // Diagonals only lead on to the next triangle; their crossings are left out, so the line
        // bends on grid lines.
        if (edge.kind != kDiagonal) {
            const DblPoint p = Crossing(edge);
            const DblPoint& last = path.points.back();
            // A line through a node crosses several edges at the same place. Such repeated points
            // are dropped, because the cubic spline gives up on a piece of zero length.
            if (!(Near(p.x, last.x) && Near(p.y, last.y))) path.points.push_back(p);
        }
        if (edge.kind == kBorderEdge) break;
        // Moves to the triangle on the other side of the edge just crossed.
        tri = edge.tri[0] == tri ? edge.tri[1] : edge.tri[0];
        current = next;
        if (tri < 0) {
            ended = true;
            return false;
        }
    }
    // Smoothing comes before closing, so that the grid corners added for an area stay sharp.
    if (interpolation > 0)
        path.points = SmoothContourPath(path.points, path.closed, interpolation, density);
    if (closeAtBorder && border) CloseAlongBorder(path.points);
    paths.push_back(std::move(path));
    return true;
}

// Smoothing ---------------------------------------------------------------------

namespace {

// Paths of more points than this are drawn as traced.
constexpr size_t kMaxSmoothed = 50000;
// The end of an open B-spline lies just before its last knot.
constexpr double kKnotEnd = 1.17e-7;

// A length that is not finite counts as 1, which keeps the spline parameters and step counts
// finite.
double Distance(const DblPoint& a, const DblPoint& b) {
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    return std::isfinite(d) ? d : 1;
}

// Second derivatives of a cubic spline through v over the parameters s:
// natural ends, or periodic (v and s of the unique points, s[n] closing).
std::vector<double> SplineMoments(const std::vector<double>& s, const std::vector<double>& v,
                                  bool periodic) {
    const size_t n = v.size();
    // The zeros are also the result at natural ends, where the first and last moment are never
    // set.
    std::vector<double> m(n, 0.0);
    auto h = [&](size_t i) { return s[i + 1] - s[i]; };
    auto at = [&](size_t i) { return v[i % n]; };
    if (!periodic) {
        // Tridiagonal system for the inner moments (Thomas algorithm).
        if (n < 3) return m;
        // Row i links three neighbouring moments. For s = 0, 1, 2 and v = 0, 1, 0 the one inner
        // row has b = 4 and r = -12, so the moment is -3.
        std::vector<double> c(n, 0.0), d(n, 0.0);
        for (size_t i = 1; i + 1 < n; ++i) {
            const double a = h(i - 1), b = 2 * (h(i - 1) + h(i)), cc = h(i);
            const double r = 6 * ((v[i + 1] - v[i]) / h(i) - (v[i] - v[i - 1]) / h(i - 1));
            const double denom = b - a * c[i - 1];
            c[i] = cc / denom;
            d[i] = (r - a * d[i - 1]) / denom;
        }
        // Runs down to 1 and leaves index 0 alone, which also keeps the unsigned counter from
        // wrapping.
        for (size_t i = n - 2; i >= 1; --i)
            m[i] = d[i] - c[i] * m[i + 1];
        return m;
    }
    // Cyclic tridiagonal system, solved by the Sherman-Morrison formula.
    std::vector<double> a(n), b(n), c(n), r(n);
    // Neighbours wrap around, so s needs n + 1 entries here. a[0] and c[n - 1] hold the two
    // elements that link first and last point; the solver below does not read them.
    for (size_t i = 0; i < n; ++i) {
        const double hp = i == 0 ? h(n - 1) : h(i - 1), hn = h(i);
        a[i] = hp;
        b[i] = 2 * (hp + hn);
        c[i] = hn;
        const double prev = i == 0 ? at(n - 1) : at(i - 1);
        r[i] = 6 * ((at(i + 1) - at(i)) / hn - (at(i) - prev) / hp);
    }
    // Takes copies because elimination overwrites the diagonal and the right side, and the same
    // matrix is solved twice.
    auto thomas = [n](std::vector<double> aa, std::vector<double> bb, std::vector<double> cc,
                      std::vector<double> dd) {
        for (size_t i = 1; i < n; ++i) {
            const double w = aa[i] / bb[i - 1];
            bb[i] -= w * cc[i - 1];
            dd[i] -= w * dd[i - 1];
        }
        std::vector<double> x(n);
        x[n - 1] = dd[n - 1] / bb[n - 1];
        for (size_t i = n - 1; i-- > 0;)
            x[i] = (dd[i] - cc[i] * x[i + 1]) / bb[i];
        return x;
    };
    // With gamma as the negative first diagonal element, both changed diagonal elements grow, so
    // the elimination does not run into a zero for positive spacings.
    const double gamma = -b[0];
    const double alpha = c[n - 1], beta = a[0];
    std::vector<double> bb = b;
    bb[0] -= gamma;
    bb[n - 1] -= alpha * beta / gamma;
    std::vector<double> u(n, 0.0);
    u[0] = gamma;
    u[n - 1] = alpha;
    // y answers the real right side and z the correction vector; subtracting f times z restores
    // the effect of the two corner elements.
    const std::vector<double> y = thomas(a, bb, c, r);
    const std::vector<double> z = thomas(a, bb, c, u);
    const double f = (y[0] + beta * y[n - 1] / gamma) / (1 + z[0] + beta * z[n - 1] / gamma);
    for (size_t i = 0; i < n; ++i)
        m[i] = y[i] - f * z[i];
    return m;
}

std::vector<DblPoint> CubicSplinePath(const std::vector<DblPoint>& in, bool closed,
                                      double density) {
    // Unique points of a closed path; its first point closes it again.
    std::vector<DblPoint> p(in.begin(), closed ? in.end() - 1 : in.end());
    const size_t n = p.size();
    if (n < 3) return in;
    // A closed path has one more piece, leading from the last unique point back to the first.
    const size_t pieces = closed ? n : n - 1;
    std::vector<double> s(pieces + 1, 0.0);
    for (size_t i = 0; i < pieces; ++i) {
        const double d = Distance(p[i], p[(i + 1) % n]);
        // The moments divide by the piece lengths, so a path with coinciding neighbours is
        // returned as traced.
        if (!(d > 0)) return in;
        s[i + 1] = s[i] + d;
    }
    std::vector<double> xs(n), ys(n);
    for (size_t i = 0; i < n; ++i) {
        xs[i] = p[i].x;
        ys[i] = p[i].y;
    }
    // x and y are separate splines over the common chord length, so the path may turn back or run
    // vertically.
    const std::vector<double> mx = SplineMoments(s, xs, closed);
    const std::vector<double> my = SplineMoments(s, ys, closed);
    auto eval = [](double va, double vb, double ma, double mb, double h, double t) {
        // The moment terms vanish at both ends of a piece, so the curve passes through every
        // traced point.
        const double u = t / h, w = 1 - u;
        return w * va + u * vb + ((w * w * w - w) * ma + (u * u * u - u) * mb) * h * h / 6;
    };
    std::vector<DblPoint> out{p[0]};
    for (size_t i = 0; i < pieces; ++i) {
        const size_t j = (i + 1) % n;
        const double h = s[i + 1] - s[i];
        const int32_t steps = int32_t(std::lround(SplineSteps(density, h)));
        // Starts at 1 because the piece's first point is already in the output; the last step
        // lands on its end point.
        for (int32_t k = 1; k <= steps; ++k) {
            const double t = h * k / steps;
            out.push_back(
                {eval(xs[i], xs[j], mx[i], mx[j], h, t), eval(ys[i], ys[j], my[i], my[j], h, t)});
        }
    }
    // Removes the rounding difference, so the ends meet exactly.
    if (closed) out.back() = out.front();
    return out;
}

// The de Boor recursion of degree p at t in the knot span that ends with
// control point `last`.
DblPoint DeBoor(const std::vector<DblPoint>& c, const std::vector<double>& knots, int32_t p,
                int32_t last, double t) {
    std::vector<DblPoint> d(size_t(p) + 1);
    for (int32_t j = 0; j <= p; ++j)
        d[size_t(j)] = c[size_t(last - p + j)];
    for (int32_t r = 1; r <= p; ++r) {
        // Runs downwards so that d[j - 1] still holds the value of the previous round.
        for (int32_t j = p; j >= r; --j) {
            const double lo = knots[size_t(last - p + j)], hi = knots[size_t(last + 1 + j - r)];
            // Repeated knots at the ends of an open curve give an interval of zero length; weight
            // 0 avoids the division.
            const double a = hi > lo ? (t - lo) / (hi - lo) : 0;
            d[size_t(j)] = {(1 - a) * d[size_t(j) - 1].x + a * d[size_t(j)].x,
                            (1 - a) * d[size_t(j) - 1].y + a * d[size_t(j)].y};
        }
    }
    return d[size_t(p)];
}

std::vector<DblPoint> BSplinePath(const std::vector<DblPoint>& in, bool closed, int32_t p,
                                  double density) {
    std::vector<DblPoint> c(in.begin(), closed ? in.end() - 1 : in.end());
    const int32_t m = int32_t(c.size());
    if (m < 3) return in;
    // The degree must stay below the number of control points: three points asked for degree 3 get
    // degree 2.
    p = std::min(p, m - 1);
    std::vector<double> knots;
    double start = 0, end = 0;
    if (closed) {
        // Periodic: the first p points again at the end, uniform knots.
        for (int32_t j = 0; j < p; ++j)
            c.push_back(c[size_t(j)]);
        for (int32_t j = 0; j <= m + 2 * p; ++j)
            knots.push_back(j);
        // With 5 points and degree 3 there are 8 control points and knots 0 to 11; the curve runs
        // from 3 to 8, one span per unique point.
        start = p;
        end = m + p;
    } else {
        // Repeating the end knots draws the curve to its first and last point. With 5 points and
        // degree 3 the knots are 0, 0, 0, 0, 1, 2, 2, 2, 2, which makes two spans.
        for (int32_t j = 0; j <= p; ++j)
            knots.push_back(0);
        for (int32_t j = 1; j < m - p; ++j)
            knots.push_back(j);
        for (int32_t j = 0; j <= p; ++j)
            knots.push_back(m - p);
        end = (m - p) - kKnotEnd;
    }
    std::vector<DblPoint> out;
    // Rounding up makes good the small amount taken off the end of an open curve, so its last span
    // is not lost.
    const int32_t spans = int32_t(std::ceil(end - start));
    for (int32_t span = 0; span < spans; ++span) {
        // Control points span .. span + p shape this span; its step follows
        // the distance between the first two of them.
        const int32_t k = span;
        const double step = 1 / SplineSteps(density, Distance(c[size_t(k)], c[size_t(k) + 1]));
        // Each span starts anew from its own knot, so rounding of the steps does not build up
        // along the path.
        const double t0 = start + span, t1 = std::min(start + span + 1, end);
        for (double t = t0; t < t1; t += step)
            out.push_back(DeBoor(c, knots, p, k + p, t));
    }
    out.push_back(DeBoor(c, knots, p, spans - 1 + p, end));
    if (closed) {
        out.back() = out.front();
    } else {
        // The curve is evaluated slightly short of its last knot. Setting the traced end points
        // keeps both ends on the border, where SideOf must recognise them within its small
        // tolerance.
        out.front() = in.front();
        out.back() = in.back();
    }
    return out;
}

} // namespace

std::vector<DblPoint> SmoothContourPath(const std::vector<DblPoint>& points, bool closed,
                                        int32_t interpolation, double density) {
    if (interpolation <= kInterpolationStraight || points.size() < 3 ||
        points.size() > kMaxSmoothed)
        return points;
    // Catches zero, negative and NaN densities before step counts are derived from them.
    if (!(density > 0)) density = 1;
    if (interpolation == kInterpolationCubic) return CubicSplinePath(points, closed, density);
    // The interpolation number itself serves as the degree of the B-spline.
    return BSplinePath(points, closed, interpolation, density);
}

// Labels ------------------------------------------------------------------------

namespace {

// One row for each label position, in the numbering of Score. A new position needs a row here, a
// case there and a wider range check in both functions below.
constexpr ContourLabelPlacement kPlacements[8] = {
    {0, 0, -90}, {0, 0, -45},  {1, 0, 0},  {2, 0, 45},
    {2, 0, 90},  {2, -1, -45}, {1, -1, 0}, {0, -1, 45},
};

// The quantity a label position makes as large as it can.
double Score(int32_t position, const DblPoint& p) {
    // For the points (5, 0) and (3, 4), position 0 prefers the first with 5 against 3, and
    // position 1 the second with 7 against 5.
    switch (position) {
    case 1:
        return p.x + p.y;
    case 2:
        return p.y;
    case 3:
        return p.y - p.x;
    case 4:
        return -p.x;
    case 5:
        return -(p.x + p.y);
    case 6:
        return -p.y;
    case 7:
        return p.x - p.y;
    default:
        return p.x;
    }
}

} // namespace

const ContourLabelPlacement& ContourLabelPlacementOf(int32_t position) {
    // Positions outside the table use row 0, matching the fallback in ContourLabelPoint, so the
    // point and its alignment belong together.
    return kPlacements[position < 0 || position > 7 ? 0 : position];
}

bool ContourLabelPoint(const std::vector<ContourPath>& paths, int32_t position, DblPoint& out) {
    if (position < 0 || position > 7) position = 0;
    bool any = false;
    double best = 0;
    for (const ContourPath& path : paths) {
        for (const DblPoint& p : path.points) {
            const double s = Score(position, p);
            // The flag lets the first point win even with a negative score, and the strict
            // comparison keeps the earliest of equal points. Without any point `out` stays
            // unchanged and the result is false.
            if (!any || s > best) {
                best = s;
                out = p;
                any = true;
            }
        }
    }
    return any;
}
