// The affine placement of a curve pen's points on the page, shared by the pen and
// the device's loop over a curve's points.
#pragma once

// How a curve pen places points given as fractions of the plot on the page:
// x * sx + x0 across, y * sy + y0 + x * k up (k shears the oblique depth of 3-D
// diagrams).
struct PageMapping {
    double sx = 1;
    double x0 = 0;
    double sy = 1;
    double y0 = 0;
    double k = 0;
    void Apply(double x, double y, double& px, double& py) const {
        px = x * sx + x0;
        py = y * sy + y0 + x * k;
    }
};
