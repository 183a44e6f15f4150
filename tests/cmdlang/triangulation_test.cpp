// Tests of the Delaunay triangulation: the empty-circumcircle property and the
// counts of a complete triangulation on random, jittered and regular points, the
// degenerate inputs, merging of equal points, grid interpolation and edge lists.
#include "cmdlang/triangulation.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using Points = std::vector<Triangulation::TriPoint>;

void SetVector(Arry& a, const std::vector<double>& values) {
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
}

std::vector<double> Read(const Arry& a) {
    std::vector<double> out(size_t(a.Count()));
    Arry copy(kArryDouble);
    copy.CopyConstruct(a, kArryDouble, 0);
    std::copy_n(reinterpret_cast<const double*>(copy.FirstPtr()), out.size(), out.begin());
    return out;
}

// A coordinate list of the points (z = x - y).
void MakeList(d2DSet& set, const std::vector<std::pair<double, double>>& xy) {
    std::vector<double> x, y, z;
    for (const auto& [px, py] : xy) {
        x.push_back(px);
        y.push_back(py);
        z.push_back(px - py);
    }
    SetVector(set.X, x);
    SetVector(set.Y, y);
    SetVector(set.Z, z);
    set.noZ = 0;
}

double Orient(const Triangulation::TriPoint& a, const Triangulation::TriPoint& b,
              const Triangulation::TriPoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The edges as pairs of point indices (the smaller first), read back from the
// triangulation's edge list.
std::vector<std::pair<int32_t, int32_t>> EdgePairs(const Triangulation& t) {
    d2DSet list;
    t.EdgeList2D(list, false);
    const std::vector<double> x = Read(list.X), y = Read(list.Y);
    const Points& p = t.Points();
    const auto indexOf = [&p](double px, double py) {
        const auto at = std::lower_bound(
            p.begin(), p.end(), std::make_pair(px, py),
            [](const Triangulation::TriPoint& a, const std::pair<double, double>& b) {
                return a.x < b.first || (a.x == b.first && a.y < b.second);
            });
        EXPECT_TRUE(at != p.end() && at->x == px && at->y == py) << px << ", " << py;
        return int32_t(at - p.begin());
    };
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (size_t k = 0; k + 1 < x.size(); k += 2) {
        const int32_t a = indexOf(x[k], y[k]), b = indexOf(x[k + 1], y[k + 1]);
        pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    return pairs;
}

// The triangles as three point indices in counter-clockwise order, each once (from
// its smallest index): two edges at a point that follow each other counter-
// clockwise and are joined by a third edge, turning by less than half a circle.
std::vector<std::array<int32_t, 3>> Triangles(const Triangulation& t) {
    const Points& p = t.Points();
    std::vector<std::vector<int32_t>> around(p.size());
    std::set<std::pair<int32_t, int32_t>> edges;
    for (const auto& [a, b] : EdgePairs(t)) {
        around[size_t(a)].push_back(b);
        around[size_t(b)].push_back(a);
        edges.insert({a, b});
    }
    std::vector<std::array<int32_t, 3>> out;
    for (int32_t u = 0; u < int32_t(p.size()); ++u) {
        std::vector<int32_t>& n = around[size_t(u)];
        const auto angle = [&](int32_t v) {
            return std::atan2(p[size_t(v)].y - p[size_t(u)].y, p[size_t(v)].x - p[size_t(u)].x);
        };
        std::sort(n.begin(), n.end(), [&](int32_t a, int32_t b) { return angle(a) < angle(b); });
        for (size_t k = 0; n.size() > 1 && k < n.size(); ++k) {
            const int32_t v = n[k], w = n[(k + 1) % n.size()];
            if (v > u && w > u && edges.count({std::min(v, w), std::max(v, w)}) &&
                Orient(p[size_t(u)], p[size_t(v)], p[size_t(w)]) > 0)
                out.push_back({u, v, w});
        }
    }
    return out;
}

// The number of points on the convex hull (collinear points on it not counted),
// by the monotone chain.
int32_t HullSize(Points p) {
    std::sort(p.begin(), p.end(),
              [](const auto& a, const auto& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Triangulation::TriPoint> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && Orient(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Orient(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    return int32_t(k - 1);
}

// Checks that the triangles are counter-clockwise, that their number and the
// number of edges are those of a complete triangulation of points in general
// position on the hull, and that no point lies inside any triangle's circumcircle.
void ExpectDelaunay(const Triangulation& t, bool generalHull = true) {
    const Points& p = t.Points();
    const auto triangles = Triangles(t);
    const int32_t n = t.PointCount();
    if (generalHull) {
        const int32_t h = HullSize(p);
        EXPECT_EQ(int32_t(triangles.size()), 2 * n - 2 - h);
        EXPECT_EQ(t.EdgeCount(), 3 * n - 3 - h);
    }
    // Every edge once.
    auto pairs = EdgePairs(t);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(std::adjacent_find(pairs.begin(), pairs.end()), pairs.end());

    // Buckets of points for the circumcircle checks.
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    const int32_t cells = std::max(1, int32_t(std::sqrt(double(n) / 2)));
    const double cw = (x1 - x0) / cells + 1e-12, ch = (y1 - y0) / cells + 1e-12;
    std::vector<std::vector<int32_t>> bucket(size_t(cells * cells));
    const auto cellOf = [&](double v, double lo, double w) {
        return std::clamp(int32_t((v - lo) / w), 0, cells - 1);
    };
    for (int32_t i = 0; i < n; ++i)
        bucket[size_t(cellOf(p[size_t(i)].x, x0, cw) * cells + cellOf(p[size_t(i)].y, y0, ch))]
            .push_back(i);

    int32_t violations = 0;
    for (const auto& tri : triangles) {
        const auto& a = p[size_t(tri[0])];
        const auto& b = p[size_t(tri[1])];
        const auto& c = p[size_t(tri[2])];
        ASSERT_GT(Orient(a, b, c), 0.0);
        // Circumcentre and radius.
        const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y,
                     c2 = c.x * c.x + c.y * c.y;
        const double ux = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
        const double uy = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
        const double r = std::hypot(a.x - ux, a.y - uy);
        const int32_t i0 = cellOf(ux - r, x0, cw), i1 = cellOf(ux + r, x0, cw);
        const int32_t j0 = cellOf(uy - r, y0, ch), j1 = cellOf(uy + r, y0, ch);
        for (int32_t i = i0; i <= i1; ++i) {
            for (int32_t j = j0; j <= j1; ++j) {
                for (int32_t k : bucket[size_t(i * cells + j)]) {
                    if (k == tri[0] || k == tri[1] || k == tri[2]) continue;
                    const double dist = std::hypot(p[size_t(k)].x - ux, p[size_t(k)].y - uy);
                    if (dist < r * (1 - 1e-9)) ++violations;
                }
            }
        }
    }
    EXPECT_EQ(violations, 0);
}

TEST(TriangulationTest, RandomPointsAreDelaunay) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> u(-50, 50);
    std::vector<std::pair<double, double>> xy(10000);
    for (auto& q : xy)
        q = {u(random), u(random)};
    d2DSet set;
    MakeList(set, xy);
    Triangulation t;
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);
    EXPECT_EQ(t.PointCount(), 10000);
    ExpectDelaunay(t);
}

TEST(TriangulationTest, JitteredAndRegularGrids) {
    std::mt19937 random(99);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    for (const bool jittered : {true, false}) {
        SCOPED_TRACE(jittered ? "jittered" : "regular");
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i < 60; ++i) {
            for (int j = 0; j < 50; ++j)
                xy.push_back(
                    {i + (jittered ? jitter(random) : 0.0), j + (jittered ? jitter(random) : 0.0)});
        }
        // Input order should not matter.
        std::shuffle(xy.begin(), xy.end(), random);
        d2DSet set;
        MakeList(set, xy);
        Triangulation t;
        ASSERT_EQ(t.Build(set, 0, 0), nullptr);
        if (jittered) {
            ExpectDelaunay(t);
            continue;
        }
        // A regular grid: every cell split into two triangles.
        ExpectDelaunay(t, false);
        EXPECT_EQ(Triangles(t).size(), size_t(2 * 59 * 49));
        EXPECT_EQ(t.EdgeCount(), 59 * 50 + 60 * 49 + 59 * 49);
    }
}

TEST(TriangulationTest, GridDataSetsAndCurves) {
    // A grid triangulates its nodes with finite values only.
    d2DSet grid;
    SetVector(grid.X, {0, 1, 2});
    SetVector(grid.Y, {0, 1});
    const int32_t sizes[2] = {3, 2};
    grid.Z.ConstructN(kArryDouble, 2, sizes);
    double* z = reinterpret_cast<double*>(grid.Z.FirstPtr());
    for (int k = 0; k < 6; ++k)
        z[k] = k;
    z[5] = std::nan("");
    grid.noZ = 0;
    Triangulation t;
    ASSERT_EQ(t.Build(grid, 0, 0), nullptr);
    EXPECT_EQ(t.PointCount(), 5);
    EXPECT_TRUE(t.HasZ());

    // X and Y alone: z = 0.
    d2DSet curve;
    SetVector(curve.X, {0, 1, 0});
    SetVector(curve.Y, {0, 0, 1});
    ASSERT_EQ(t.Build(curve, 0, 0), nullptr);
    EXPECT_FALSE(t.HasZ());
    EXPECT_EQ(Triangles(t).size(), 1u);

    d2DSet other;
    SetVector(other.X, {0, 1, 2});
    SetVector(other.Y, {0, 1});
    EXPECT_STREQ(t.Build(other, 0, 0), "2D- oder 3D-Koordinatenliste erwartet!");
}

TEST(TriangulationTest, DegenerateInputs) {
    d2DSet set;
    Triangulation t;
    MakeList(set, {{0, 0}, {1, 1}, {2, 2}});
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);
    EXPECT_EQ(t.EdgeCount(), 2);
    EXPECT_TRUE(Triangles(t).empty());

    // Many collinear points, vertical and horizontal.
    std::vector<std::pair<double, double>> line;
    for (int i = 0; i < 50; ++i)
        line.push_back({3.0, double(i)});
    MakeList(set, line);
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);
    EXPECT_EQ(t.EdgeCount(), 49);
    EXPECT_TRUE(Triangles(t).empty());

    MakeList(set, {{0, 0}, {0, 0}, {1, 1}});
    EXPECT_STREQ(t.Build(set, 0, 0), "Zu wenige Punkte für eine Triangulation!");
    MakeList(set, {{0, 0}, {1, 1}});
    EXPECT_STREQ(t.Build(set, 0, 0), "Zu wenige Punkte für eine Triangulation!");
    // Points with a NaN coordinate are not points.
    MakeList(set, {{0, 0}, {std::nan(""), 1}, {1, 1}});
    EXPECT_STREQ(t.Build(set, 0, 0), "Zu wenige Punkte für eine Triangulation!");
}

TEST(TriangulationTest, EqualPointsMergeWithTheirMeanZ) {
    d2DSet set;
    SetVector(set.X, {0, 1, 0, 1, 0});
    SetVector(set.Y, {0, 0, 1, 0, 0});
    SetVector(set.Z, {1, 2, 7, 6, 5});
    set.noZ = 0;
    Triangulation t;
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);
    ASSERT_EQ(t.PointCount(), 3);
    // In sorted order: (0, 0), (0, 1), (1, 0).
    EXPECT_DOUBLE_EQ(t.Points()[0].z, 3.0); // (1 + 5) / 2
    EXPECT_DOUBLE_EQ(t.Points()[1].z, 7.0);
    EXPECT_DOUBLE_EQ(t.Points()[2].z, 4.0); // (2 + 6) / 2

    // With tolerances near points merge into their mean position.
    SetVector(set.X, {0, 0.05, 1, 0, 1.02});
    SetVector(set.Y, {0, 0.01, 0, 1, 0.3});
    ASSERT_EQ(t.Build(set, 0.1, 0.1), nullptr);
    ASSERT_EQ(t.PointCount(), 4);
    EXPECT_DOUBLE_EQ(t.Points()[1].x, 0.025);
    EXPECT_DOUBLE_EQ(t.Points()[1].y, 0.005);
    EXPECT_DOUBLE_EQ(t.Points()[1].z, 1.5);
    // With a zero x tolerance nothing merges.
    ASSERT_EQ(t.Build(set, 0, 0.5), nullptr);
    EXPECT_EQ(t.PointCount(), 5);
}

TEST(TriangulationTest, InterpolateGridReproducesAPlane) {
    d2DSet set;
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            xy.push_back({double(i), double(j)});
    }
    std::vector<double> x, y, z;
    for (const auto& [px, py] : xy) {
        x.push_back(px);
        y.push_back(py);
        z.push_back(px + py);
    }
    SetVector(set.X, x);
    SetVector(set.Y, y);
    SetVector(set.Z, z);
    set.noZ = 0;
    Triangulation t;
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);

    d2DSet grid;
    SetVector(grid.X, {0, 0.5, 1, 1.5, 2, 3});
    SetVector(grid.Y, {0, 0.25, 1, 2});
    t.InterpolateGrid(grid, 0);
    const std::vector<double> gx = Read(grid.X), gy = Read(grid.Y), gz = Read(grid.Z);
    ASSERT_EQ(gz.size(), gx.size() * gy.size());
    for (size_t i = 0; i < gx.size(); ++i) {
        for (size_t j = 0; j < gy.size(); ++j) {
            const double v = gz[i * gy.size() + j];
            if (gx[i] > 2) {
                EXPECT_TRUE(std::isnan(v)) << gx[i];
            } else {
                EXPECT_NEAR(v, gx[i] + gy[j], 1e-12) << gx[i] << "," << gy[j];
            }
        }
    }

    // Mode 1: even ramps over the points' ranges; mode 2 also chooses the size.
    t.InterpolateGrid(grid, 1);
    EXPECT_EQ(Read(grid.X).front(), 0.0);
    EXPECT_EQ(Read(grid.X).back(), 2.0);
    EXPECT_EQ(Read(grid.Y).back(), 2.0);
    t.InterpolateGrid(grid, 2);
    EXPECT_EQ(grid.X.Count(), 3);
    EXPECT_EQ(grid.Y.Count(), 3);
    const std::vector<double> z2 = Read(grid.Z);
    EXPECT_NEAR(z2[4], 2.0, 1e-12);
}

TEST(TriangulationTest, CoordinateListGapsAreFilledInPlace) {
    // z = 2x + y at the corners of a square, its centre missing, and a point
    // outside the others' hull missing too.
    d2DSet set;
    SetVector(set.X, {0, 2, 0, 2, 1, 5});
    SetVector(set.Y, {0, 0, 2, 2, 1, 5});
    SetVector(set.Z, {0, 4, 2, 6, std::nan(""), std::nan("")});
    set.noZ = 0;
    Triangulation t;
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);
    t.InterpolateGrid(set, 0);
    const std::vector<double> z = Read(set.Z);
    ASSERT_EQ(z.size(), 6u);
    EXPECT_EQ(z[1], 4.0);
    EXPECT_NEAR(z[4], 3.0, 1e-12);
    EXPECT_TRUE(std::isnan(z[5]));
    EXPECT_EQ(set.X.Count(), 6);
}

TEST(TriangulationTest, EdgeListOfOneTriangle) {
    d2DSet set;
    MakeList(set, {{0, 0}, {4, 0}, {0, 3}});
    Triangulation t;
    ASSERT_EQ(t.Build(set, 0, 0), nullptr);
    d2DSet out;
    t.EdgeList2D(out, false);
    EXPECT_EQ(out.X.Count(), 6);
    EXPECT_EQ(out.Y.Count(), 6);
    t.EdgeList3D(out, true);
    const std::vector<double> x = Read(out.X), y = Read(out.Y), z = Read(out.Z);
    ASSERT_EQ(x.size(), 8u);
    // Separators at 2 and 5 carry NaN in the last coordinate.
    EXPECT_TRUE(std::isnan(z[2]));
    EXPECT_TRUE(std::isnan(z[5]));
    std::set<std::pair<double, double>> ends;
    for (size_t k : {0u, 1u, 3u, 4u, 6u, 7u}) {
        EXPECT_FALSE(std::isnan(z[k]));
        EXPECT_DOUBLE_EQ(z[k], x[k] - y[k]);
        ends.insert({x[k], y[k]});
    }
    EXPECT_EQ(ends.size(), 3u);
    // The separator sits at the far end of the edge it precedes.
    EXPECT_EQ(x[2], x[3]);
    EXPECT_EQ(y[2], y[3]);
}

} // namespace
