/*
 * Turns gradation settings into a table of 65536 16-bit values and keeps it until the settings
 * change. GradationLut::Update chooses the way: no table for neutral settings, CurveGradationLut
 * for a free curve, otherwise BuildGradationLut, which samples a GradationFunction and then
 * applies the black and white points. GradationFunction::Init must run before Evaluate, as it
 * derives the constants used there. FillLinearLut and ComposeLut serve tables of other sizes;
 * ComposeLut rewrites entries in place, so its table must be filled beforehand.
 */
#include "image/calib/settings/gradation_lut.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_spline.h"
#include "image/calib/settings/image_settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kLutSize = 65536;

// Cuts off the fraction, so 99.9 gives 99. NaN fails the comparison and gives 0.
uint16_t Limit16(double v) {
    if (!(v > 0)) return 0;
    return v >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(v);
}

} // namespace

void GradationFunction::Init(const ImageSettings& settings) {
    type = settings.gradType;
    parameter = settings.gradParam;
    strength = 1.0;
    scale = 1.0;
    // An inactive parameter falls back to the straight line, so the formulas below are not run
    // with it.
    if (!IsGradationParamActive(settings)) {
        type = kGradLinear;
        return;
    }
    const double p = parameter;
    if (type == kGradGamma) {
        // p = 2 gives the exponent 0.5, which lifts x = 0.25 to half of full scale.
        strength = 1.0 / p;
    } else if (type == kGradAsinh && p > 1) {
        strength = (p - 1) * 20;
        // The logarithm is asinh(strength), so x = 1 lands on 65535. For p = 2 the strength is 20
        // and the scale about 17763.
        scale = 65535.0 / std::log(strength + std::sqrt(strength * strength + 1));
    } else if (type == kGradAsinh) {
        // Type −1 is internal and selects the sinh curve in Evaluate, which bends the other way
        // and darkens. p = 0.25 gives strength 10.
        type = -1;
        strength = (std::sqrt(1.0 / p) - 1) * 10;
        scale = 65535.0 / std::sinh(strength);
    } else if (type == kGradMidtone) {
        // Kept off 0 and 1: at 0 the formula would be 0/0 for x = 0, at 1 the scale would be 0. An
        // x equal to the strength maps to half of full scale, so p = 0.75 lifts 0.25 to 0.5.
        strength = std::clamp(1.0 - p, 0.00001, 0.9999);
        scale = (strength - 1) * 65535.0;
    }
}

double GradationFunction::Evaluate(double x) const {
    switch (type) {
    case kGradGamma:
        return 65535.0 * std::pow(x, strength);
    case kGradAsinh:
        return scale * std::asinh(strength * x);
    case -1:
        return scale * std::sinh(strength * x);
    case kGradMidtone:
        return x * scale / ((2 * strength - 1) * x - strength);
    default:
        return 65535.0 * x;
    }
}

void BuildGradationLut(uint16_t* table, int32_t n, double step, const ImageSettings& settings) {
    GradationFunction f;
    f.Init(settings);
    const double b = settings.blackPoint;
    const double w = settings.whitePoint;
    // Outside the black and white points the slope is c, and d is the rise made up between them.
    // With compression 2, points 10000 and 50000, the values 10000, 30000, 50000 become 5000,
    // 31383, 57767. A compression of 0 or 1 leaves the curve as it is.
    const double c = settings.edgeCompression ? 1.0 / settings.edgeCompression : 1.0;
    const double d = (1 - c) * 65535.0;
    for (int32_t i = n - 1; i >= 0; --i) {
        const double v = f.Evaluate(i * step);
        double e;
        // The middle case needs b < v < w, so w − b is above 0 even when the two points coincide
        // or are swapped.
        if (v <= b)
            e = c * v;
        else if (v < w)
            e = c * v + d * (v - b) / (w - b);
        else
            e = c * v + d;
        table[i] = Limit16(e);
    }
}

void CurveGradationLut(uint16_t* table, int32_t depth, const Arry& x, const Arry& y, int32_t type) {
    const int64_t size = int64_t{1} << depth;
    std::vector<std::pair<double, double>> points;
    if (x.NumDims() == 1 && y.NumDims() == 1) {
        Arry dx, dy;
        dx.CopyConstruct(x, kArryDouble, 0);
        dy.CopyConstruct(y, kArryDouble, 0);
        const int32_t n = std::min(dx.Count(), dy.Count());
        points.reserve(size_t(std::max(n, 0)) + 2);
        for (int32_t i = 0; i < n; ++i)
            points.emplace_back(dx.At1D<double>(i), dy.At1D<double>(i));
    }
    // A stable sort keeps points of equal x in their given order, which decides the direction of a
    // vertical step.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Without points, as when an array is not one-dimensional, the whole table is 0.
    if (points.empty()) {
        std::fill(table, table + size, uint16_t{0});
        return;
    }
    // The first and last heights are carried on to x = 0 and x = 1, so the whole table range is
    // covered.
    if (points.front().first > 0) points.insert(points.begin(), {0.0, points.front().second});
    if (points.back().first < 1) points.emplace_back(1.0, points.back().second);
    for (auto& p : points)
        p.second *= 65535.0;
    const int32_t m = int32_t(points.size());
    CubicSpline spline;
    Arry sx, sy;
    bool useSpline = false;
    // The count includes the added end points. With fewer than four, or if the setup fails, the
    // points are joined by straight lines.
    if (type != kGradCurve && m >= 4) {
        sx.Construct1D(kArryDouble, m);
        sy.Construct1D(kArryDouble, m);
        for (int32_t i = 0; i < m; ++i) {
            sx.At1D<double>(i) = points[size_t(i)].first;
            sy.At1D<double>(i) = points[size_t(i)].second;
        }
        useSpline = SplineSetup(spline, sx, sy, 50000);
    }
    size_t seg = 0;
    for (int64_t i = 0; i < size; ++i) {
        const double t = size > 1 ? double(i) / double(size - 1) : 0.0;
        double v;
        if (useSpline && spline.Eval(t, &v)) {
            table[i] = Limit16(v);
            continue;
        }
        // t only rises, so the segment search goes on from the last position instead of starting
        // again.
        while (seg + 2 < points.size() && points[seg + 1].first < t)
            ++seg;
        const auto& a = points[seg];
        const auto& b = points[std::min(seg + 1, points.size() - 1)];
        // Points of equal x would divide by zero, so the first one's height is used. Between (0,
        // 0) and (0.5, 0.8), t = 0.25 gives 26214.
        v = b.first > a.first
                ? a.second + (b.second - a.second) * (t - a.first) / (b.first - a.first)
                : a.second;
        table[i] = Limit16(v);
    }
}

void FillLinearLut(uint16_t* table, int32_t depth, int32_t offset, double gain) {
    const int64_t size = int64_t{1} << depth;
    int64_t o = offset;
    double g = gain;
    if (depth > 16) {
        o = int64_t{offset} * (int64_t{1} << (depth - 16));
        g = gain * double(int64_t{1} << (depth - 16));
    } else if (depth < 16) {
        // Brings an offset on the 16-bit scale down to the table's index scale: 160 at depth 12
        // becomes 10.
        o = offset >> (16 - depth);
    }
    for (int64_t i = 0; i < size; ++i) {
        const int64_t k = i + o;
        table[i] = k > 0 && g > 0 ? Limit16(double(k) * g) : uint16_t{0};
    }
}

void ComposeLut(const uint16_t* gradation, int32_t sampleDepth, uint16_t* table, int32_t sizeBits) {
    const int64_t size = int64_t{1} << sizeBits;
    for (int64_t i = 0; i < size; ++i) {
        const uint32_t e = table[i];
        const uint32_t k = sampleDepth == 16  ? e
                           : sampleDepth < 16 ? e >> (16 - sampleDepth)
                                              : std::min<uint32_t>(e << (sampleDepth - 16), 65535);
        table[i] = gradation[k];
    }
}

// Update compares the settings with these values. 65536 lies just past the 16-bit range, so
// settings within that range cannot match and the table is built.
void GradationLut::ResetCache() {
    parameter_ = 1.0;
    black_ = 0;
    white_ = 65536;
    level_ = 65536;
    type_ = 65536;
}

bool GradationLut::Update(const ImageSettings* settings) {
    if (!settings || IsGradationNeutral(*settings)) {
        table_.reset();
        ResetCache();
        return false;
    }
    // A new table holds no curve yet, so the remembered settings are cleared with it.
    if (!table_) {
        table_ = std::make_unique<uint16_t[]>(kLutSize);
        ResetCache();
    }
    if (HasFreeCurveGradation(*settings)) {
        CurveGradationLut(table_.get(), 16, settings->curve.X, settings->curve.Y,
                          settings->gradType);
        // Curve points are not compared, so a curve is rebuilt on each call. Clearing the
        // remembered settings keeps a later return to a parametric gradation from taking the
        // curve's table as its own.
        ResetCache();
        ++builds_;
        return true;
    }
    if (settings->blackPoint == black_ && settings->whitePoint == white_ &&
        settings->edgeCompression == level_ && settings->gradParam == parameter_ &&
        settings->gradType == type_)
        return true;
    // The step puts the last entry, 65535, at x = 1. The settings are remembered only after the
    // table is built.
    BuildGradationLut(table_.get(), kLutSize, 1.0 / 65535.0, *settings);
    ++builds_;
    black_ = settings->blackPoint;
    white_ = settings->whitePoint;
    level_ = settings->edgeCompression;
    parameter_ = settings->gradParam;
    type_ = settings->gradType;
    return true;
}
