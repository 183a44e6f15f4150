/*
 * Spreads the light of single bright pixels over discs and adds the collected result to a dark
 * image. A ProfileTable is filled first and gives the light share by squared distance, so the
 * spreading loops need no square roots. ReflexLight then gathers any number of discs in float
 * sums, and AddInto converts them to 16-bit words at the end, so small contributions are not lost
 * to rounding one by one.
 */
#include "image/calib/correction/reflex_light.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void ProfileTable::Init(int32_t radius) {
    n = radius * radius;
    values.assign(size_t(n) + 2, 0);
    halfWidth.assign(size_t(radius) + 1, 0);
    // Rounding down guarantees i² + j² <= n for each column i of row j, which keeps lookups inside
    // values.
    for (int32_t j = 0; j <= radius; ++j)
        halfWidth[size_t(j)] = uint16_t(std::floor(std::sqrt(double(n) - double(j) * j)));
}

void ProfileTable::InitFlat(int32_t radius) {
    Init(radius);
    std::fill(values.begin(), values.begin() + n + 1, uint16_t(65535));
    // Radii 1 and 2 (n = 1 and 4) get no step, which also keeps the index below from going
    // negative.
    const int32_t J = std::min(3, n / 8);
    for (int32_t j = J; j >= 1; --j)
        values[size_t(n - 1 - j)] = uint16_t(j * 65535 / 4);
}

void ProfileTable::InitPower(int32_t radius, double exponent) {
    if (exponent == 0) {
        InitFlat(radius);
        return;
    }
    Init(radius);
    for (int32_t m = 1; m <= n; ++m)
        values[size_t(m)] = uint16_t(
            std::min(65535.0, std::pow(1 - std::sqrt(double(m)) / radius, exponent) * 65535));
    values[0] = 0;
}

ReflexLight::ReflexLight(int32_t x0, int32_t y0, int32_t w, int32_t h)
    : x0_(x0), y0_(y0), w_(std::max(w, 0)), h_(std::max(h, 0)),
      sums_(size_t(w_) * size_t(h_) * 3, 0.0f) {}

void ReflexLight::Spread(const ProfileTable& table, int32_t R, int32_t x, int32_t y,
                         const double a[3], int32_t step, const bool use[3]) {
    for (int32_t j = -R; j <= R; j += step) {
        const int32_t k = y + j;
        if (k < 0 || k >= h_) continue;
        // R must not exceed the radius the table was built with.
        const int32_t hw = table.halfWidth[size_t(std::abs(j))];
        // Starting at a multiple of step makes the columns symmetric and includes the centre: hw =
        // 5 and step = 2 visit -4, -2, 0, 2, 4.
        for (int32_t i = -(hw - (hw % step)); i <= hw; i += step) {
            const int32_t col = x + i;
            if (col < 0 || col >= w_) continue;
            const double v = table.values[size_t(i * i + j * j)];
            float* cell = Cell(col, k);
            for (int c = 0; c < 3; ++c)
                if (use[c]) cell[c] += float(v * a[c]);
        }
    }
}

void ReflexLight::SpreadSpaced(const ProfileTable& table, int32_t R, int32_t x, int32_t y,
                               int32_t c, double f, double v, int32_t step) {
    for (int32_t j = -R; j <= R; ++j) {
        const int32_t k = y + j * step;
        if (k < 0 || k >= h_) continue;
        const int32_t hw = table.halfWidth[size_t(std::abs(j))];
        for (int32_t i = -hw; i <= hw; ++i) {
            // Only the position is stretched; the table is read with unstretched offsets, so
            // radius 3 at step 2 reaches 6 pixels out.
            const int32_t col = x + i * step;
            if (col < 0 || col >= w_) continue;
            Cell(col, k)[c] += float(table.values[size_t(i * i + j * j)] * f * v);
        }
    }
}

void ReflexLight::AddInto(Arry& dark, const bool words[3], double divisor) const {
    for (int32_t r = 0; r < h_; ++r)
        for (int32_t c = 0; c < w_; ++c) {
            dRGB16& d = *PixelAt(dark, x0_ + c, y0_ + r);
            const float* cell = &sums_[(size_t(r) * size_t(w_) + size_t(c)) * 3];
            for (int k = 0; k < 3; ++k)
                if (words[k])
                    d.Word(k) = uint16_t(std::min(65535.0, d.Word(k) + cell[k] / divisor));
        }
}
