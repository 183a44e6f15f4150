// The light of the reflex and scatter-cone corrections: the radial profile (the
// share of a bright pixel's light that lands at each squared distance within a
// disc, and the half length of the disc's rows) and the sums of that light over
// an area of the image, which go into the master dark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Arry;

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

// The spread light of bright pixels, summed in floats per colour over an area of
// w × h pixels at (x0, y0) of the image; positions are in area pixels.
class ReflexLight {
public:
    ReflexLight(int32_t x0, int32_t y0, int32_t w, int32_t h);

    // Adds a[c] × the profile over the disc of radius R around (x, y) to the
    // colours in use, at every step-th column and row of the disc (columns
    // aligned to the step); what falls outside the area is lost.
    void Spread(const ProfileTable& table, int32_t R, int32_t x, int32_t y, const double a[3],
                int32_t step, const bool use[3]);
    // Adds the profile × f × v to colour c over a disc of radius R whose rows and
    // columns lie `step` pixels apart, around (x, y).
    void SpreadSpaced(const ProfileTable& table, int32_t R, int32_t x, int32_t y, int32_t c,
                      double f, double v, int32_t step);
    // Adds the sums / divisor into the listed words of the dark (a dRGB16 image
    // holding the area), each clamped to 65535.
    void AddInto(Arry& dark, const bool words[3], double divisor) const;

private:
    float* Cell(int32_t x, int32_t y) { return &sums_[(size_t(y) * size_t(w_) + size_t(x)) * 3]; }

    int32_t x0_, y0_, w_, h_;
    std::vector<float> sums_;
};
