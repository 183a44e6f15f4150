// A rectangle in page coordinates (fractions of the page, y upwards).
#pragma once

struct DblRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    void Clear() { x0 = y0 = x1 = y1 = 0; }
};
