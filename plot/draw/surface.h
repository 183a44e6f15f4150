// The painter of three-dimensional and contour diagrams: surfaces z(x, y) as lit
// faces or as meshes with hidden lines, space curves, the contours of the curve
// and the points of its data.
#pragma once

#include "plot/draw/contour.h"

#include <cstdint>
#include <vector>

class Curve;
class Diagram;
class DiagramLayout;

// A curve's data normalised through its axes (fractions of each axis): nx x
// values, ny y values, and z either as a matrix z(i, k) at z[i * ny + k] or,
// for a space curve, one value per point (x, y and z of equal length).
struct SurfaceGrid {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
    bool matrix = true;
    // The extents of the z array: a matrix has nx x ny, a list ny values.
    int32_t zRows = 0;
    int32_t zCols = 0;
    // Data index of each kept x and y value (range restriction drops some).
    std::vector<int32_t> xIndex;
    std::vector<int32_t> yIndex;
    // The data values behind x, y and z before normalisation (error bars on
    // logarithmic axes start from them), and the extents of the data's grid.
    std::vector<double> valueX;
    std::vector<double> valueY;
    std::vector<double> valueZ;
    int32_t dataNx = 0;
    int32_t dataNy = 0;
    // The first and last x and y were interpolated onto the axis limits: no
    // data points of their own.
    bool xEnds[2] = {false, false};
    bool yEnds[2] = {false, false};

    // Painter's order, far to near, for a diagram whose depth runs to the right
    // (dx > 0) or to the left: the rows from the last to the first, the x
    // values from the first to the last.
    bool RowsBackward(double dx) const { return (dx > 0) != !Increasing(y); }
    bool ColumnsForward(double dx) const { return (dx > 0) == Increasing(x); }
    static bool Increasing(const std::vector<double>& v) {
        return v.size() < 2 || v.back() >= v.front();
    }

    int32_t Nx() const { return int32_t(x.size()); }
    int32_t Ny() const { return int32_t(y.size()); }
    double Z(int32_t i, int32_t k) const {
        return matrix ? z[size_t(i) * y.size() + size_t(k)] : z[size_t(k)];
    }
};

// The page position of a normalised point and the bottom of its row (the page y
// of z = 0 at the point's depth).
struct SurfacePage {
    const DiagramLayout& d;
    double PageX(double x, double y) const;
    double PageY(double y, double z) const;
    double Bottom(double y) const;
    // The vertical length V.
    double Height() const;
};

// One light source that is on, with its intensities already scaled by the
// lighting share.
struct Light {
    double r = 0, g = 0, b = 0;
    double lx = 0, ly = 0, lz = 0;
    bool on = false;
    // From azimuth and elevation in degrees and an RGB colour.
    void Setup(int32_t azimuth, int32_t elevation, int32_t color);
};

// Reads the curve's arrays into the grid, normalised through its axes; a
// fitting z matrix is restricted to the axis ranges (the edges interpolated onto
// the limits when contours are shown, or when surface lines are and the
// diagram's edge-interpolation-off bit is clear; else only the points in range
// remain) and thinned to the point limit. False when nothing can be drawn.
bool PrepareSurfaceGrid(Diagram& diagram, Curve& curve, SurfaceGrid& grid);

// The curve's fitted polynomial surface on a grid over its x and y ranges (a
// curve with a z matrix: within the axis ranges), normalised. False when the
// curve has no surface polynomial or the grid is empty.
bool PolynomialSurfaceGrid(Diagram& diagram, const Curve& curve, SurfaceGrid& grid);

// Draws one curve of a 3-D or contour diagram; failures go to the draw status.
// Colour-coded faces, contours and points follow the curve's colour path.
void DrawCurve3D(Diagram& diagram, Curve& curve, int32_t option);

// Mode bit 0: faces or lines of the surface; bit 2: those of the curve's
// polynomial surface (in the polynomial colour, never coded or lit); bit 1: the
// points of the data. Records code 110 for an empty x or y, 120 for a z that
// does not fit them.
void DrawSurfaceFaces(Diagram& diagram, const SurfaceGrid& grid, Curve& curve, int32_t mode);

// The polynomial surface of the curve, when it has one.
void DrawPolynomialSurface(Diagram& diagram, Curve& curve);

// Mesh lines along x and / or y (hidden lines removed for an opaque surface),
// or the space curve of a one-dimensional z; each line is clipped to the plot
// box and drawn with the curve's interpolation.
void DrawSurfaceLines(Diagram& diagram, const SurfaceGrid& grid, const Curve& curve, bool alongX,
                      bool alongY, bool forPolynomial = false);

// Installs the painter for 3-D and contour diagrams in the drawing driver.
void InstallSurfacePainter();
