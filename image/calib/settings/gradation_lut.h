// Gradation functions and the 16-bit lookup tables of the display: the transfer
// function chosen in the image settings (gamma, asinh, midtone, free curve), the
// table built from it with black point, white point and level blend, the linear
// channel ramp, the composition of two tables, and the window's cached table.
#pragma once

#include <cstdint>
#include <memory>

class Arry;
class ImageSettings;

struct GradationFunction {
    int32_t type = 1;
    double parameter = 1.0;
    double strength = 1.0;
    double scale = 1.0;

    // Set up from the settings; a neutral gradation becomes linear.
    void Init(const ImageSettings& settings);
    // The value for x in 0 … 1 on the 0 … 65535 scale.
    double Evaluate(double x) const;
};

// Entry i of n = the gradation of i × step with black point, white point and
// level applied, limited to 65535.
void BuildGradationLut(uint16_t* table, int32_t n, double step, const ImageSettings& settings);
// 2^depth entries from the free curve (type 3 linear between the points, others a
// spline through them); an interpolation failure throws the array engine's error.
void CurveGradationLut(uint16_t* table, int32_t depth, const Arry& x, const Arry& y, int32_t type);
// 2^depth entries of the ramp min(65535, trunc((i + offset) × gain)), 0 where
// i + offset ≤ 0 and everywhere for a gain ≤ 0.
void FillLinearLut(uint16_t* table, int32_t depth, int32_t offset, double gain);
// Every entry e of the table (2^sizeBits entries) becomes gradation[e] for a
// sample depth of 16 (shifted for other depths).
void ComposeLut(const uint16_t* gradation, int32_t sampleDepth, uint16_t* table, int32_t sizeBits);

// The gradation table of an image window with the values it was built from, so
// that a repaint with unchanged gradation does no work.
class GradationLut {
public:
    // True when a table is in use afterwards (null without settings or for a
    // neutral gradation).
    bool Update(const ImageSettings* settings);
    const uint16_t* Table() const { return table_.get(); }
    // How often the table was filled (for the display's tests and benchmarks).
    int64_t Builds() const { return builds_; }

private:
    void ResetCache();

    std::unique_ptr<uint16_t[]> table_;
    double parameter_ = 1.0;
    uint32_t black_ = 0;
    uint32_t white_ = 65536;
    uint32_t level_ = 65536;
    uint32_t type_ = 65536;
    int64_t builds_ = 0;
};
