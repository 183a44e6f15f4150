/*
 * Fills a light profile indexed by squared distance, either flat or falling off as a power of the
 * distance. Both fillers start with Init, which sets n to the squared radius and clears the
 * values, and a zero exponent leads to the flat filler.
 */
#include "image/calib/profile_table.h"

#include <algorithm>
#include <cmath>

void ProfileTable::Init(int32_t radius) {
    n = radius * radius;
    values.assign(size_t(n) + 2, 0);
    halfWidth.assign(size_t(radius) + 1, 0);
    // With radius 5, row offset 3 gives sqrt(25 - 9) = 4.
    for (int32_t j = 0; j <= radius; ++j)
        halfWidth[size_t(j)] = uint16_t(std::floor(std::sqrt(double(n) - double(j) * j)));
}

void ProfileTable::InitFlat(int32_t radius) {
    Init(radius);
    std::fill(values.begin(), values.begin() + n + 1, uint16_t(65535));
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
    // The limit of 65535 matters for negative exponents, where pow exceeds 1 and becomes infinite
    // at m = n.
    for (int32_t m = 1; m <= n; ++m)
        values[size_t(m)] = uint16_t(
            std::min(65535.0, std::pow(1 - std::sqrt(double(m)) / radius, exponent) * 65535));
    values[0] = 0;
}
