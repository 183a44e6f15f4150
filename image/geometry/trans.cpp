// Evaluation and inversion of frame transformations.
#include "image/geometry/trans.h"

#include <algorithm>
#include <cstring>

#include "core/arrays/arry.h"
#include <cmath>
#include <limits>

double SnapUnitValue(double v) {
    if (std::fabs(v) < 1e-7) return 0.0;
    // Distances on both sides, so that values beyond ±1 are not pulled onto it.
    if (std::fabs(1.0 - v) < 1e-7) return 1.0;
    if (std::fabs(v + 1.0) < 1e-7) return -1.0;
    return v;
}

void TRANS::Apply(double& x, double& y, int32_t type) const {
    const double px = x, py = y;
    const double r2 = px * px + py * py;
    auto distortion = [&](const double* c) {
        return c[3] * px * px + c[4] * px * py + c[5] * py * py + c[6] * px * r2 + c[7] * py * r2;
    };
    switch (type) {
    case 1:
    case 2:
    case 3: {
        double nx = cx[0] + cx[1] * px + cx[2] * py;
        double ny = cy[0] + cy[1] * px + cy[2] * py;
        if (type >= 2) {
            nx += cx[3] * px * px + cx[4] * px * py + cx[5] * py * py;
            ny += cy[3] * px * px + cy[4] * px * py + cy[5] * py * py;
        }
        if (type == 3) {
            nx += cx[6] * px * r2 + cx[7] * py * r2;
            ny += cy[6] * px * r2 + cy[7] * py * r2;
        }
        x = nx;
        y = ny;
        return;
    }
    case 4:
        x = px + distortion(cx);
        y = py + distortion(cy);
        return;
    case 5: {
        const double dx = distortion(cx), dy = distortion(cy);
        x = cx[0] + cx[1] * dx + cx[2] * dy;
        y = cy[0] + cy[1] * dx + cy[2] * dy;
        return;
    }
    default:
        return;
    }
}

void TRANS::InvertLinear() {
    const double a0 = cx[0], a1 = cx[1], a2 = cx[2];
    const double b0 = cy[0], b1 = cy[1], b2 = cy[2];
    const double d = a1 * b2 - a2 * b1;
    const double f = d == 0.0 ? 1.0 : 1.0 / d;
    cx[1] = b2 * f;
    cx[2] = -a2 * f;
    cy[1] = -b1 * f;
    cy[2] = a1 * f;
    cx[0] = (b0 * a2 - a0 * b2) * f;
    cy[0] = (a0 * b1 - b0 * a1) * f;
    order = 1;
}

void TRANS::SetLinear(double x, double y, double s, double a) {
    const double c = std::cos(a), sn = std::sin(a);
    cx[0] = x;
    cx[1] = c / s;
    cx[2] = -sn / s;
    cy[0] = y;
    cy[1] = sn / s;
    cy[2] = c / s;
    N_match = 2;
    if (order <= 3) {
        // Element by element: a record inside a packed list entry may not be
        // aligned for a pointer to double.
        for (int i = 3; i < 8; ++i) {
            cx[i] = 0.0;
            cy[i] = 0.0;
        }
        order = 1;
    }
}

namespace {

// The number of terms of a polynomial of order 1 to 3.
int32_t PolynomialTerms(int32_t order) {
    return order == 1 ? 3 : order == 2 ? 6 : 8;
}

// The coefficients of one output axis of a polynomial of the given order
// (terms 1, x, y, x², xy, y², x r², y r²) expanded about the input point (a, b):
// p'(x, y) = p(x + a, y + b). Terms above the order are taken as 0.
void ExpandAbout(double k[8], int32_t order, double a, double b) {
    for (int32_t i = PolynomialTerms(order); i < 8; ++i)
        k[i] = 0.0;
    const double s2 = a * a + b * b;
    const double c0 = k[0] + k[1] * a + k[2] * b + k[3] * a * a + k[4] * a * b + k[5] * b * b +
                      k[6] * a * s2 + k[7] * b * s2;
    const double c1 = k[1] + 2 * a * k[3] + b * k[4] + k[6] * (s2 + 2 * a * a) + k[7] * 2 * a * b;
    const double c2 = k[2] + a * k[4] + 2 * b * k[5] + k[6] * 2 * a * b + k[7] * (s2 + 2 * b * b);
    const double c3 = k[3] + 3 * a * k[6] + b * k[7];
    const double c4 = k[4] + 2 * b * k[6] + 2 * a * k[7];
    const double c5 = k[5] + a * k[6] + 3 * b * k[7];
    k[0] = c0;
    k[1] = c1;
    k[2] = c2;
    k[3] = c3;
    k[4] = c4;
    k[5] = c5;
}

} // namespace

void TRANS::MoveCentres(double ax, double ay, double bx, double by) {
    if (order == 4) {
        cx[0] += cx[1] * ax + cx[2] * ay - bx;
        cy[0] += cy[1] * ax + cy[2] * ay - by;
        return;
    }
    if (order < 1 || order > 3) return;
    // Element by element: a record inside a packed list entry may not be
    // aligned for a pointer to double.
    const int32_t terms = PolynomialTerms(order);
    double kx[8], ky[8];
    for (int32_t i = 0; i < 8; ++i) {
        kx[i] = cx[i];
        ky[i] = cy[i];
    }
    ExpandAbout(kx, order, ax, ay);
    ExpandAbout(ky, order, ax, ay);
    kx[0] -= bx;
    ky[0] -= by;
    for (int32_t i = 0; i < terms; ++i) {
        cx[i] = kx[i];
        cy[i] = ky[i];
    }
}

void TRANS::ClearDistortion() {
    if (order != 4) return;
    for (int i = 3; i < 8; ++i) {
        cx[i] = 0.0;
        cy[i] = 0.0;
    }
    order = 1;
}

void TRANS::ToDistortionTemplate(Arry& array) const {
    Arry result;
    const int32_t sizes[2] = {2, 6};
    result.ConstructN(kArryDouble, 2, sizes);
    auto put = [&](int32_t i, int32_t j, double v) {
        std::memcpy(result.Array2DElementPtr(i, j), &v, sizeof v);
    };
    put(0, 0, kDistortionTemplateMark);
    put(1, 0, 0.0);
    for (int32_t j = 0; j < 5; ++j) {
        put(0, j + 1, cx[3 + j]);
        put(1, j + 1, cy[3 + j]);
    }
    array.Swap(result);
}
