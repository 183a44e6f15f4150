// Triangulation: the Delaunay triangulation of a data set's scattered points by
// divide and conquer (Guibas and Stolfi, on edge records that keep the rings of
// edges around both ends), the linear interpolation of the triangulated surface
// onto a grid, and the triangle edges as line data.
#pragma once

#include <cstdint>
#include <vector>

class d2DSet;

class Triangulation {
public:
    struct TriPoint {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        int32_t edge = -1; // one edge at the point, -1 while unconnected
    };
    // An edge between two points (indices into the points) with its neighbours
    // counter-clockwise (next) and clockwise (prev) around each end.
    struct TriEdge {
        int32_t org = -1;
        int32_t dest = -1;
        int32_t onext = -1;
        int32_t oprev = -1;
        int32_t dnext = -1;
        int32_t dprev = -1;
    };

    Triangulation() = default;
    Triangulation(const Triangulation&) = delete;
    Triangulation& operator=(const Triangulation&) = delete;

    // Triangulates the set's valid points: the nodes of a grid with finite x, y and
    // z, the points of a coordinate list with finite x, y and z, or the points of
    // equal-length X and Y (z = 0). Points closer than the tolerances (both 0:
    // equal points) are merged into one with the mean z (with tolerances also the
    // mean x and y). Returns null, or "2D- oder 3D-Koordinatenliste erwartet!" for
    // other data and "Zu wenige Punkte für eine Triangulation!" for fewer than
    // three distinct points. Throws MathError "Out of memory for edges\n" when the
    // edge pool runs dry (only for input no triangulation can be made of).
    const char* Build(const d2DSet& set, double tolX, double tolY);

    // Fills the set's Z grid from the triangulation: mode 0 keeps X and Y; mode 1
    // (and 3) sets them to even ramps over the points' x and y ranges; mode 2 (and 4
    // or more) first chooses the grid size from the number of points and the ranges.
    // Nodes outside the points' convex hull become NaN. A coordinate-list set in
    // mode 0 keeps its points and gets the gaps of its Z filled: each point whose z
    // is not finite gets the interpolated value at its x and y.
    void InterpolateGrid(d2DSet& set, int32_t mode) const;

    // The interpolated z at (x, y); NaN outside the convex hull.
    double Interpolate(double x, double y) const;

    // Replace X and Y (EdgeList3D: X, Y and Z) by the edges' end points, two per
    // edge; with `separate` every edge after the first is preceded by a point whose
    // last coordinate is NaN, so that a drawn line breaks between the edges.
    void EdgeList2D(d2DSet& set, bool separate) const { EdgeList(set, separate, false); }
    void EdgeList3D(d2DSet& set, bool separate) const { EdgeList(set, separate, true); }

    // Read access for callers and tests.
    int32_t PointCount() const { return int32_t(points.size()); }
    // The distinct points, in sorted order (x ascending, then y).
    const std::vector<TriPoint>& Points() const { return points; }
    int32_t EdgeCount() const { return int32_t(edges.size()) - freeCount; }
    bool HasZ() const { return hasZ != 0; }

private:
    struct Hull {
        int32_t edge;
        int32_t point;
    };

    // Ring operations: the neighbour of edge e counter-clockwise (Next) or
    // clockwise (Prev) around its end p, and e's other end.
    int32_t Next(int32_t e, int32_t p) const;
    int32_t Prev(int32_t e, int32_t p) const;
    int32_t Other(int32_t e, int32_t p) const;
    void SetNext(int32_t e, int32_t p, int32_t n);
    void SetPrev(int32_t e, int32_t p, int32_t n);
    // A new edge from the pool, alone in the rings of both ends.
    int32_t NewEdge(int32_t org, int32_t dest);
    // Puts e into the ring of its end p directly counter-clockwise after `after`.
    void InsertAfter(int32_t e, int32_t p, int32_t after);
    // A new edge from u to v, placed after au around u and after av around v.
    int32_t Connect(int32_t u, int32_t au, int32_t v, int32_t av);
    void DeleteEdge(int32_t e);

    // Triangulates sorted[lo..hi]; returns the counter-clockwise hull edge at the
    // leftmost point and the clockwise one at the rightmost point.
    void Divide(int32_t lo, int32_t hi, Hull& leftmost, Hull& rightmost);
    void Merge(Hull& ldo, Hull ldi, Hull rdi, Hull& rdo);

    // The interpolated value at (x, y) in the triangle left of edge e at its end p
    // (its two edges around p), or false when the point is not in it.
    bool ValueInFace(int32_t e, int32_t p, double x, double y, double& z) const;
    void EdgeList(d2DSet& set, bool separate, bool threeD) const;
    // Searches as InterpolateGrid does; `hint` is a point to try first (-1: none).
    double Locate(double x, double y, int32_t& hint) const;

    std::vector<TriPoint> points;
    std::vector<int32_t> sorted;
    // Each point's place among the distinct points in input order.
    std::vector<int32_t> inputRank;
    std::vector<TriEdge> edges;
    std::vector<int32_t> freeStack;
    int32_t freeCount = 0;
    uint8_t hasZ = 0;
    double yMin = 0.0;
    double yMax = 0.0;
};
