// The profile fit of one star: a circular Gaussian on a constant background
// fitted to a square box around the brightest pixel (centre, amplitude, width),
// then a quadratic form fitted to the top of the star (eccentricity, direction).
#pragma once

#include <cstdint>

#include "core/arrays/arry.h"

class ChannelView;
struct StarRecord;

class StarProfileFit {
public:
    // Measures the star at (column, row) of the channel. The box of half size c
    // holds the pixels not above limit; peak and background are the start values.
    // Fills amplitude, FWHM, eccentricity, direction, deformation and, as offsets
    // from the box centre in image pixels, x and y. False when the star is rejected.
    bool Fit(StarRecord& star, const ChannelView& channel, int32_t column, int32_t row, double peak,
             double background, int32_t c, double limit);

private:
    void Rebuild(const ChannelView& channel, int32_t c);

    Arry data_;                // (2c + 1) × (2c + 1) box values, NaN = missing
    Arry xGrid_;               // column offsets × x step
    Arry yGrid_;               // row offsets × y step
    Arry xShifted_, yShifted_; // the grids less the fitted centre (shape fit)
    double stepX_ = 1.0;
    double stepY_ = 1.0;
    int32_t half_ = 0;
    double areaFactor_ = 0.0;
};
