// The pen with which curves are drawn: normalised curve coordinates into the page
// (with the oblique depth shift of 3-D diagrams), dash patterns, stubs for steep
// jumps and, with a hidden-line buffer, hiding what lies behind lines drawn before.
#pragma once

#include "plot/device/page_mapping.h"

#include <cstdint>
#include <memory>
#include <vector>

class Diagram;
class OutputDevice;

// Two horizons over n columns of transformed x from 0 to 1: a line is visible
// where it lies above the upper or below the lower horizon of what was drawn.
class HiddenLineBuffer {
public:
    explicit HiddenLineBuffer(int32_t columns);

    int32_t Column(double x) const;
    // The part of the segment from the last position to (x, y) that is visible,
    // drawn in the colour of its side; the horizons grow over it.
    void DrawSegment(double x, double y, OutputDevice& window);
    // The horizons grow over the segment to (x, y) without drawing.
    void Sweep(double x, double y);
    void Reset();

    std::vector<double> lower; // initially 1.0
    std::vector<double> upper; // initially 0.0
    int32_t last = 0;          // last column index
    double px = 0;
    double py = 0;
    int32_t state = 0; // 1 above the upper horizon, -1 below the lower, 0 hidden
    int32_t colorAbove = 0;
    int32_t colorBelow = 0;

private:
    int32_t Test(int32_t column, double y) const;
};

class Projection3D {
public:
    // Solid pen set up for the diagram; a buffer of hidden lines when asked for and
    // the diagram is wider than one column.
    void Init(Diagram& diagram, bool hiddenLines);
    // Window, origin and scale of the diagram; returns the column count.
    int32_t Setup(Diagram& diagram);
    void SetScale(double scaleX, double scaleY, double shear = 0);
    void SetOrigin(double x, double y);
    void SetDepthOffset(double x, double y);
    // Pattern code b: four decimal digits of dash, gap, dash, gap lengths; below 1
    // a solid line. `repeats` patterns per unit length.
    void SetDash(double repeats, int32_t pattern);
    // Steepest angle drawn in full, in hundredths of a degree (9000 or more: none).
    void SetSlopeLimit(int32_t hundredths);
    void SetSideColors(int32_t above, int32_t below);
    void ResetHorizons();

    void MoveTo(double x, double y);
    void StartAt(double x, double y);
    void StartAt3D(double x, double y, double z);
    void LineTo(double x, double y, bool draw);
    void DashedLineTo(double x, double y);
    // ends bit 0: the start is a data point, bit 1: the end is one.
    void LineToSlope(double x, double y, double slope, int32_t ends);
    void LineTo3D(double x, double y, double z, double slope, int32_t ends);

    // A plain solid pen without hidden lines collects its connected segments into
    // runs, each drawn as one polyline when the next run starts or at EndRuns;
    // dashed pens and hidden lines keep drawing segment by segment.
    // segments: the runs keep the pixels of their segments drawn one by one.
    void BeginRuns(bool segments = false);
    void EndRuns();
    // Whether a segment between two points inside the plot goes straight into the
    // run: a solid pen collecting runs, without a slope limit.
    bool PlainRun() const {
        return collecting && slopeLimit < 0 && dash[0] >= 1e30 && dashIndex == 0 && window;
    }
    // The line to (x, y) for such a pen: what LineToSlope comes to, without its steps.
    void PlainRunTo(double x, double y);
    // PlainRunTo each of the n points (n > 0), in one loop of the device.
    void PlainRunThrough(const double* x, const double* y, int32_t n);
    // Where the pen places a point of the plot on the page (the oblique depth of
    // 3-D diagrams aside).
    PageMapping Mapping() const { return PageMapping{sx, x0, sy, y0, k}; }

    OutputDevice* window = nullptr;
    double sx = 1;
    double k = 0;
    double sy = 1;
    double slopeLimit = -1;
    double period = 1;
    double ox = 0;
    double oy = 0;
    double x0 = 0;
    double y0 = 0;
    double dash[4] = {1e30, 0, 0, 0};
    int32_t dashIndex = 0;
    double dashLeft = 1e30;
    double cx = 0;
    double cy = 0;
    std::unique_ptr<HiddenLineBuffer> buffer;

private:
    bool collecting = false;

    void Transform(double x, double y, double& px, double& py) const {
        Mapping().Apply(x, y, px, py);
    }
};
