// The radial profile of the reflex and scatter-cone corrections: the share of a
// bright pixel's light that lands at each squared distance within a disc, and
// the half length of the disc's rows.
#pragma once

#include <cstdint>
#include <vector>

// values[d²] for the squared distances 0 … R² (entry R² + 1 is 0) and the half
// length of the disc's row at each row offset.
struct ProfileTable {
    int32_t n = 0;
    std::vector<uint16_t> values;
    std::vector<uint16_t> halfWidth;

    void Init(int32_t radius);
    // Every value 65535 but a soft step just inside the rim.
    void InitFlat(int32_t radius);
    // (1 - r / R)^x × 65535, nothing for the source pixel; x = 0 is the flat table.
    void InitPower(int32_t radius, double exponent);
};
