// FrameSampler: traces pixels of the accumulator's sum image back into a frame
// through the frame's alignment (shift, rotation and scale, or a polynomial
// transformation) and samples the frame there: bilinear at about 1 : 1, by area
// overlap when enlarging, by area averaging when reducing, or per Bayer colour.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>

struct TRANS;
struct ImageListEntry;

// Neighbourhood codes of a mapped position.
enum : int32_t {
    kSampleOutside = 0,
    kSampleLastEdge = 1,
    kSampleFirstEdge = 4,
    kSampleInside = 7,
    // Set in a column's code while the frame has not been passed: an uncovered
    // column with it lies before the frame's first column, one without it after.
    kSampleStillInside = 4,
};

// -1 enlarging, 0 about 1 : 1, 1 reducing; the tolerant limits are wider.
int32_t ScaleClass(double scale, bool tolerant);

struct FrameSamplerAxis {
    int32_t size = 0;
    int32_t current = 0;     // current (or first covered) source pixel
    int32_t fraction = 0;    // 1/256; in the reducing mode that of the last pixel
    int32_t firstWeight = 0; // reducing mode: the first pixel's share in 1/256
    int32_t whole = 0;       // reducing mode: whole pixels between first and last
};

struct FrameSamplerPolynomial {
    int32_t kind = 0;       // 0 none, 1 linear, 2 quadratic, 3 with radial terms, 4 distortion
    double lin[2][2] = {};  // per output axis: x and y coefficients
    double high[2][5] = {}; // per output axis: x², xy, y², x r², y r²
};

class FrameSampler {
public:
    // The polynomial of a transformation record; returns its kind.
    int32_t TakeTransformation(const TRANS& trans);
    // The polynomial rescaled for the stack's scale; the mean local scale.
    double PolynomialScale(double scale);
    void SetScale(double scale, bool tolerant);
    void SetRotation(double sinA, double cosA, double scale, bool tolerant);
    // Binds the frame (may be null to keep the cursor) and its centre, shifted by
    // (sx, sy) source pixels.
    void SetSource(const Arr2DIter* image, double sx, double sy);
    void SetTarget(double centreX, double centreY, bool prepare);

    // Maps destination pixel (x, y); the neighbourhood code.
    int32_t MapPixel(int32_t x, int32_t y);
    // One axis of the separable modes (scaling, shift); 7, 4, 1 or 0.
    int32_t MapColumn(int32_t x);
    int32_t MapRow(int32_t y);
    bool LeftOfSource(int32_t x) const;
    // A pixel's code from the codes of its column and its row.
    int32_t CombineCodes(int32_t column, int32_t row) const;
    bool IsSeparable() const { return mapMode <= 4 || mapMode == 7; }

    // R, G, B at the mapped position.
    void SampleRgb(int32_t out[3]) const;
    // R, G, B weighted by the pixels' fourth word, and the weight in 1/256, each
    // times the factor.
    void SampleWeighted(double out[4], double factor) const;
    // Per colour the weighted sample and its weight in 1/256 (Bayer drizzle).
    void SampleBayer(int32_t out[6], int32_t phaseX, int32_t phaseY) const;

    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double targetCentre[2] = {0, 0};
    double sourceCentre[2] = {0, 0};
    int32_t mapMode = 4;
    int32_t shiftX = 0;
    int32_t shiftY = 0;
    int32_t sampling = 0;
    double step = 1.0;
    int32_t areaNorm = 256;
    FrameSamplerAxis axisX;
    FrameSamplerAxis axisY;
    int32_t limited = 0;
    FrameSamplerPolynomial polynomial;
    Arr2DIter source;
    uint8_t signedValues = 0;

private:
    // Source pixel (0, 0) and the steps, for random access.
    const char* base = nullptr;
    int64_t step0 = 0;
    int64_t step1 = 0;
    // The fractions of the shift modes, 1/256.
    int32_t shiftFraction[2] = {0, 0};

    void PrepareMapping();
    // One axis at source position w: fills the axis record; 7, 4, 1 or 0 (6, 3, 2
    // in the reducing mode's clipping).
    int32_t MapAxis(double w, FrameSamplerAxis& axis) const;
    int32_t ClipAxis(FrameSamplerAxis& axis) const;
    // Channel c of source pixel (x, y), with its sign when signed.
    int32_t Value(int32_t x, int32_t y, int32_t c) const;
    void Values(int32_t x, int32_t y, int32_t out[3]) const;
    uint16_t Weight(int32_t x, int32_t y) const;
    // The part of pixel first + i of a reducing axis, in 1/256.
    static int32_t Part(const FrameSamplerAxis& a, int32_t i);
    static int32_t Combine(int32_t column, int32_t row, bool reducing);
    double ColumnPosition(int32_t x) const;
    double RowPosition(int32_t y) const;
    void Polynomial(double x, double y, double& p, double& q) const;
};

// Sets a sampler up for a frame of the list: its polynomial transformation, or its
// rotation and scaling times the stack's scale; `interpolation` −1 none, 1
// limited (only where the sum is finer than the frames), 0 full.
void SetUpFrameSampler(FrameSampler& sampler, const ImageListEntry& entry, double stackScale,
                       bool tolerant, int32_t interpolation);
// The sampler's interpolation limit for the stack's mode and scale: limited
// interpolation only pays when the sums are finer than the frames.
int32_t FrameSamplerLimit(int32_t interpolation, double stackScale, bool bayer);
