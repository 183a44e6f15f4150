// The curve hit test: which part of a curve (a data point, a bar, a line or the
// surface, the display polynomial, a projected contour level) lies under a page
// position.
#pragma once

#include <cstdint>
#include <vector>

class Diagram;

// Hit kinds.
enum : int32_t {
    kHitNothing = 0,
    kHitPoint = 1,
    kHitBar = 2,
    kHitLine = 4,
    kHitPolynomial = 8,
    kHitProjectedLevel = 16,
};

// Flags of HitTestCurve.
enum : uint32_t {
    kHitTestData = 0x1,
    kHitTestPolynomial = 0x2,
    kHitTestLevelsOnly = 0x4,
    kHitTestPointsOnly = 0x8,
};

// Which part of curve `index` lies under the page position (x, y): a hit kind,
// the index of a point hit appended to `points` when given. 2-D diagrams test
// points, bars, lines and the polynomial; 3-D diagrams points, lines and the
// surface of the projected data; contour diagrams the coloured area and points.
// A locked curve or a bad index gives 0.
int32_t HitTestCurve(const Diagram& diagram, int32_t index, uint32_t flags, double x, double y,
                     std::vector<int32_t>* points);
