// Contour tracing on the triangle mesh of a grid, and the choice of a level's
// label point.
#include "plot/draw/contour_mesh.h"

#include <algorithm>
#include <cmath>

namespace {

// Points closer than this in both x and y are one point; the same tolerance
// decides on which border side a point lies.
constexpr double kSamePoint = 1.17e-8;

bool Near(double a, double b) {
    return std::fabs(a - b) <= kSamePoint;
}

} // namespace

// GridCellCursor ----------------------------------------------------------------

bool GridCellCursor::Start() {
    i = k = 0;
    if (grid.Nx() < 2 || grid.Ny() < 2) return false;
    Load();
    return true;
}

bool GridCellCursor::Next() {
    if (++i >= grid.Nx() - 1) {
        i = 0;
        if (++k >= grid.Ny() - 1) return false;
    }
    Load();
    return true;
}

void GridCellCursor::Load() {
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
    ended = true;
}

void ContourMesh::Build(const ContourGrid& grid) {
    Free();
    const int32_t nx = grid.Nx(), ny = grid.Ny();
    if (nx < 2 || ny < 2 || grid.z.size() < size_t(nx) * size_t(ny)) return;
    nodes.reserve(size_t(nx) * size_t(ny));
    for (int32_t k = 0; k < ny; ++k)
        for (int32_t i = 0; i < nx; ++i)
            nodes.push_back({grid.x[size_t(i)], grid.y[size_t(k)], grid.Z(i, k)});
    auto node = [nx](int32_t i, int32_t k) { return k * nx + i; };
    corners[0] = node(0, 0);
    corners[1] = node(nx - 1, 0);
    corners[2] = node(nx - 1, ny - 1);
    corners[3] = node(0, ny - 1);

    // Edge list: the edges along x row by row, those along y, then the
    // diagonals; the start of a path is searched in this order.
    const int32_t h = (nx - 1) * ny, v = nx * (ny - 1);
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
    for (Edge& e : edges)
        if (e.kind != kDiagonal && (e.tri[0] < 0 || e.tri[1] < 0)) e.kind = kBorderEdge;
    ended = false;
}

void ContourMesh::SetLevel(double value) {
    level = value;
    paths.clear();
    borderMode = true;
    ended = nodes.empty();
    for (Edge& e : edges) {
        const double za = nodes[size_t(e.a)].z, zb = nodes[size_t(e.b)].z;
        if (!std::isfinite(za) || !std::isfinite(zb))
            e.state = kUnusable;
        else
            e.state = (za >= level) != (zb >= level) ? kCrossed : kDone;
    }
}

DblPoint ContourMesh::Crossing(const Edge& e) const {
    const Node& a = nodes[size_t(e.a)];
    const Node& b = nodes[size_t(e.b)];
    double t = (level - a.z) / (b.z - a.z);
    t = std::clamp(t, 0.0, 1.0);
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

int32_t ContourMesh::FindStart(bool border) const {
    for (size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].state != kCrossed) continue;
        if ((edges[e].kind == kBorderEdge) == border) return int32_t(e);
    }
    return -1;
}

bool ContourMesh::HasOpenCrossing() const {
    if (ended) return false;
    return std::any_of(edges.begin(), edges.end(),
                       [](const Edge& e) { return e.state == kCrossed; });
}

int32_t ContourMesh::SideOf(const DblPoint& p) const {
    if (Near(p.y, nodes[size_t(corners[0])].y)) return 0;
    if (Near(p.x, nodes[size_t(corners[1])].x)) return 1;
    if (Near(p.y, nodes[size_t(corners[2])].y)) return 2;
    return 3;
}

void ContourMesh::CloseAlongBorder(std::vector<DblPoint>& points) const {
    if (points.size() < 2) return;
    const int32_t s = SideOf(points.front()), t = SideOf(points.back());
    if (s == t) return;
    auto down = [](int32_t c) { return (c + 3) % 4; };
    auto up = [](int32_t c) { return (c + 1) % 4; };
    // The corners s, s - 1, ..., t + 1 lie on one side of the path, the corners
    // s + 1, ..., t on the other; a corner below the level belongs outside.
    bool below = false;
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

bool ContourMesh::NextPath(int32_t interpolation, double density, bool closeAtBorder) {
    // Smoothing of paths belongs to the curve-line code; here paths are drawn
    // as traced.
    (void)interpolation;
    (void)density;
    if (ended) return false;
    int32_t start = -1;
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
    int32_t tri = first.tri[0] >= 0 ? first.tri[0] : first.tri[1];
    if (tri < 0) {
        ended = true;
        return false;
    }
    for (;;) {
        int32_t next = -1;
        for (int32_t e : triangles[size_t(tri)].edges)
            if (e != current && edges[size_t(e)].state == kCrossed) next = e;
        if (next < 0) {
            // No way out of this triangle: the path is dropped and the level
            // is not traced any further.
            ended = true;
            return false;
        }
        Edge& edge = edges[size_t(next)];
        edge.state = kDone;
        if (next == start) {
            path.points.push_back(path.points.front());
            path.closed = true;
            break;
        }
        if (edge.kind != kDiagonal) {
            const DblPoint p = Crossing(edge);
            const DblPoint& last = path.points.back();
            if (!(Near(p.x, last.x) && Near(p.y, last.y))) path.points.push_back(p);
        }
        if (edge.kind == kBorderEdge) break;
        tri = edge.tri[0] == tri ? edge.tri[1] : edge.tri[0];
        current = next;
        if (tri < 0) {
            ended = true;
            return false;
        }
    }
    if (closeAtBorder && border) CloseAlongBorder(path.points);
    paths.push_back(std::move(path));
    return true;
}

// Labels ------------------------------------------------------------------------

namespace {

constexpr ContourLabelPlacement kPlacements[8] = {
    {0, 0, -90}, {0, 0, -45},  {1, 0, 0},  {2, 0, 45},
    {2, 0, 90},  {2, -1, -45}, {1, -1, 0}, {0, -1, 45},
};

// The quantity a label position makes as large as it can.
double Score(int32_t position, const DblPoint& p) {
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
    return kPlacements[position < 0 || position > 7 ? 0 : position];
}

bool ContourLabelPoint(const std::vector<ContourPath>& paths, int32_t position, DblPoint& out) {
    if (position < 0 || position > 7) position = 0;
    bool any = false;
    double best = 0;
    for (const ContourPath& path : paths) {
        for (const DblPoint& p : path.points) {
            const double s = Score(position, p);
            if (!any || s > best) {
                best = s;
                out = p;
                any = true;
            }
        }
    }
    return any;
}
