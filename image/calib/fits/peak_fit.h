// Two-dimensional Gaussian fits to a bright peak in one colour plane of a marked
// area: the samples and their fit coordinates, the start values, the plain and the
// clipped Gaussian with their constraints, the model surface and the line of the
// peak table.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>

// One colour plane of a marked area as fit data: X and Y run 0, 0.1, 0.2 … (one
// unit is ten samples), Z holds the samples. A Bayer plane takes every second
// sample of its colour.
struct PlaneColorPeak {
    Arry X, Y, Z;
    int32_t originX = 0, originY = 0; // image position of sample (0, 0)
    int32_t scale = 1;                // 2 for a Bayer plane
    int32_t maxColumn = 0, maxRow = 0;
    uint16_t largest = 0, smallest = 65535;

    // rect: x, y, width, height in image pixels; layout: the Bayer matrix
    // (0 … 3) of a mosaic, or kPlaneFullPixels (4) for a colour image. False when
    // the plane does not exist (above 2, above 3 for a mosaic) or the area holds
    // too few of its samples.
    bool Load(const Arry& image, int32_t plane, int32_t layout, const int32_t rect[4]);
    // The start values of the five Gaussian parameters; returns the scale.
    int32_t StartParams(double params[5]) const;
};

// Parameters: [0] background Io, [1] amplitude I, [2] x0, [3] y0, [4] width b,
// [5] clip level (clipped fit), [6] and [7] the clip level's bounds.
void GaussModel(double x, double y, double* params, double* residual, double* dyda, int32_t n,
                void* limits);
void ClippedGaussModel(double x, double y, double* params, double* residual, double* dyda,
                       int32_t n, void* limits);
// limits: [0] the last X coordinate, [1] the largest allowed background.
void GaussConstraint(double* params, int16_t* freeFlags, int32_t n, void* limits);
void ClippedGaussConstraint(double* params, int16_t* freeFlags, int32_t n, void* limits);
// out (len(X) × len(Y)) = Io + I e^(-r²/b²).
void GaussSurface(const Arry& x, const Arry& y, Arry& out, const double* params);

// The result of the two-stage fit of one plane.
struct PeakFitResult {
    bool fitted = false;
    double params[8] = {};
    double chiSquare = 0;
    std::string error; // the first line of the engine's message when nothing fitted
};

// How a peak is fitted at a click for the reflex correction: one long first run,
// saturated samples left out, optionally a width held fixed.
struct PeakFitOptions {
    int32_t runs1 = 10;
    int32_t iterations1 = 100;
    int32_t runs2 = 5;
    // More than 4 samples above 0.95 × the largest: those get weight 0.
    bool saturationWeights = false;
    // Width b in fit units held fixed (0: free).
    double fixedWidth = 0;
};

// Stage 1 a plain Gaussian (runs of 100 iterations while one needs all of them, at
// most `runs1`), stage 2 a Gaussian clipped at the saturation level when the first
// does not stand (m < 1, or it overshoots 1.1 × the largest sample with a width
// above 0.18).
PeakFitResult FitPeak(PlaneColorPeak& peak, const PeakFitOptions& options = PeakFitOptions{});

// A mark narrower than 2 pixels along an axis (a click) becomes the pixels up to
// `reach` on either side of it within 0 … extent - 1.
void WidenClick(int32_t& start, int32_t& length, int32_t extent, int32_t reach);
// "\n" and the plane's label in the peak table: "R: " … for a colour image,
// "R:  ", "G1:", "B:  ", "G2:" for the planes of a Bayer image.
void AppendPlaneLabel(std::string& text, int32_t plane, bool bayer);

// The table head and the line of one fitted plane; false (with the out-of-range
// text) when the centre lies outside the area.
extern const char* const kPeakTableHead;
bool PeakTableLine(std::string& text, const double* params, const PlaneColorPeak& peak,
                   double chiSquare);
