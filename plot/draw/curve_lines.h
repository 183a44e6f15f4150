// Curve lines in normalised plot coordinates (the plot is the unit square):
// segments clipped to the plot, broken at missing values, optionally smoothed by a
// cubic spline or a B-spline, and drawn through the curve pen.
#pragma once

#include <cstdint>

class Arry;
class Diagram;
class Projection3D;

// The flat clip state: the previous point, the slope of the current segment,
// whether the previous point lay in the plot, and the border crossings found.
struct ClipState {
    double px = 0;
    double py = 0;
    double m = 0;
    bool inside = false;
    double cross[2][2] = {};
};

// The slope dy / dx with the divisor at least 1e-33 in magnitude and a result at
// least 1e-33 in magnitude.
double GuardedSlope(double dy, double dx);
// The border crossings (at most two, in the border order y = 0, x = 0, y = 1,
// x = 1) of the segment from the state's previous point to (a, b), stored in the
// state; returns their count.
int32_t BorderCrossings(ClipState& state, double a, double b);
// The steps a spline takes over a span of that length (in plot widths) at the
// density (steps per plot width): at least one, and a span far beyond the plot
// (or not a number) gets at most ten plot widths' worth.
double SplineSteps(double density, double distance);
// Moves the state to (a, b) and draws the visible part of the segment.
void ClipSegment(ClipState& state, double a, double b, Projection3D& pen);

// The clip state of space curves: the previous point, the steepness handed to
// the pen, whether the previous point lay in the unit cube, the crossings found.
struct ClipState3D {
    double p[3] = {};
    double steepness = 0;
    bool inside = false;
    double cross[2][3] = {};
};

// The crossings (at most two, faces in the order y = 0, x = 0, z = 0, y = 1,
// x = 1, z = 1) of the segment from the previous point to q; their count.
int32_t BorderCrossings3D(ClipState3D& state, const double* q);
// Moves the state to q and draws the visible part of the segment.
void ClipSegment3D(ClipState3D& state, const double* q, Projection3D& pen);
// Space form over three parallel one-dimensional arrays in normalised
// coordinates; runs break at missing values.
void DrawClippedPolyline3D(Diagram& diagram, const Arry& x, const Arry& y, const Arry& z,
                           Projection3D& pen);

// The most points a spline line is built through; longer curves are drawn straight.
constexpr int32_t kMaxSplinePoints = 50000;

// Straight segments between consecutive valid points (neither coordinate NaN),
// fed one point at a time, so that a long curve can be handed over in pieces: the
// line stays connected across them and breaks only at missing values.
class PolylineClipper {
public:
    explicit PolylineClipper(Projection3D& pen) : pen(pen) {}
    void Add(double x, double y);
    // Add for each of the n points; the stretches inside the plot that a plain
    // pen's run takes go to the device in one loop.
    void AddPoints(const double* x, const double* y, int32_t n);
    // Ends the last run; the pen's runs are closed when any was begun.
    void Finish();

private:
    Projection3D& pen;
    ClipState state;
    double previousX = 0;
    double previousY = 0;
    bool previousValid = false;
    bool inRun = false;
    bool anyRun = false;
};

// Straight segments between consecutive valid points of the arrays.
void DrawClippedPolyline(Diagram& diagram, const double* x, const double* y, int32_t n,
                         Projection3D& pen);
// Interpolating cubic spline y(x); the straight polyline when none can be built
// (fewer than 4 or more than 50000 points, x not rising, a missing value).
void DrawCubicSplineLine(Diagram& diagram, const Arry& x, const Arry& y, Projection3D& pen);
// B-spline of the given degree with the points as control points; the straight
// polyline for fewer than 3 or more than 50000 points or a degree below 2.
void DrawBSplineLine(Diagram& diagram, const Arry& x, const Arry& y, Projection3D& pen,
                     int32_t degree);
