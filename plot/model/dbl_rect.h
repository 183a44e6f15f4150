// A rectangle in page coordinates (fractions of the page, y upwards): lower left
// corner x0, y0 and upper right corner x1, y1.
#pragma once

#include <algorithm>

struct DblRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    void Clear() { x0 = y0 = x1 = y1 = 0; }
    void SetPoint(double x, double y) {
        x0 = x1 = x;
        y0 = y1 = y;
    }
    bool Contains(double x, double y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    void IncludePoint(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void Include(const DblRect& r) {
        IncludePoint(r.x0, r.y0);
        IncludePoint(r.x1, r.y1);
    }
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
};
