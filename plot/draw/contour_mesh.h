// The triangle mesh on which contour lines are traced: every grid cell is cut by
// a fixed diagonal into two triangles, so that a level crosses each triangle on
// at most one line and the tracing never meets an ambiguous cell.
#pragma once

#include "plot/device/output_device.h"

#include <cstdint>
#include <vector>

// The grid a contour pass works on: nx positions along the first dimension (x),
// ny rows (y), and z(i, k) at z[i * ny + k] as fractions of the z axis (NaN for
// a missing value).
struct ContourGrid {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;

    int32_t Nx() const { return int32_t(x.size()); }
    int32_t Ny() const { return int32_t(y.size()); }
    double Z(int32_t i, int32_t k) const { return z[size_t(i) * y.size() + size_t(k)]; }
};

// Walks the cells of a grid: the four corner values and the cell's x and y
// limits, row by row along the first dimension.
class GridCellCursor {
public:
    explicit GridCellCursor(const ContourGrid& grid) : grid(grid) {}
    // False when the grid has no cell.
    bool Start();
    // False after the last cell.
    bool Next();

    // z at (i, k), (i + 1, k), (i, k + 1), (i + 1, k + 1).
    double z[4] = {0, 0, 0, 0};
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int32_t i = 0, k = 0;

private:
    void Load();
    const ContourGrid& grid;
};

struct ContourPath {
    std::vector<DblPoint> points;
    bool closed = false;
    bool fromBorder = false;
};

class ContourMesh {
public:
    // Edge kinds.
    enum : int8_t { kGridEdge = 1, kBorderEdge = 2, kDiagonal = 3 };
    // Edge states.
    enum : int8_t { kUnusable = 0, kCrossed = 1, kDone = 2 };

    // Nodes, corners, edges and triangles of the grid (at least 2 x 2 points,
    // else an empty mesh).
    void Build(const ContourGrid& grid);
    // Marks the usable edges that the level crosses (one end at least the
    // level, the other below it); border mode on, paths cleared.
    void SetLevel(double level);
    // Traces the next path into the list of finished paths. False when no
    // crossed edge is left open, or when the tracing of this level has ended
    // (a path ran into a triangle without a way out).
    bool NextPath(int32_t interpolation, double density, bool closeAtBorder);
    // True while a crossed edge is still open and the level is not ended.
    bool HasOpenCrossing() const;
    void ClearPaths() { paths.clear(); }
    void Free();

    std::vector<ContourPath> paths;

private:
    struct Node {
        double x, y, z;
    };
    struct Edge {
        int32_t a, b;
        int32_t tri[2]; // -1 when there is none
        int8_t kind;
        int8_t state;
    };
    struct Triangle {
        int32_t edges[3];
    };

    DblPoint Crossing(const Edge& e) const;
    int32_t FindStart(bool border) const;
    // Corners along the border from the side of the path's first point to that
    // of its last point, ahead of the path.
    void CloseAlongBorder(std::vector<DblPoint>& points) const;
    int32_t SideOf(const DblPoint& p) const;

    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::vector<Triangle> triangles;
    int32_t corners[4] = {0, 0, 0, 0};
    double level = 0;
    bool borderMode = true;
    bool ended = false;
};

// A traced path smoothed: interpolation 1 is a cubic spline over the distance
// between points (periodic for a closed path), sampled `density` times per unit
// of length (at least once per piece); 2 and more a B-spline of that degree
// with the points as control points (wrapping around for a closed path). Paths
// of fewer than 3 points, and interpolation 0, stay as they are.
std::vector<DblPoint> SmoothContourPath(const std::vector<DblPoint>& points, bool closed,
                                        int32_t interpolation, double density);

// The label point of a level among all points of its paths for a label
// position 0 to 7 (above 7: 0); the first point wins ties. False without points.
bool ContourLabelPoint(const std::vector<ContourPath>& paths, int32_t position, DblPoint& out);

// Alignment, vertical offset in text heights and angle in degrees of a label
// position (above 7: 0).
struct ContourLabelPlacement {
    int32_t alignment;
    int32_t verticalOffset;
    int32_t angle;
};
const ContourLabelPlacement& ContourLabelPlacementOf(int32_t position);
