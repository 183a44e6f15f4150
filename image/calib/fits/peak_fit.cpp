// The Gaussian peak fits of one colour plane and the peak table's lines.
#include "image/calib/fits/peak_fit.h"

#include "core/errors/any_error.h"
#include "fit/engines/levenmarq_fit.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/plane_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// exp(-(r / b)²) is one half at r = FWHM / 2, which gives b = FWHM / (2 * sqrt(ln 2)).
constexpr double kFwhmFactor = 0.6005612043932; // b / FWHM

double& At(Arry& a, int32_t x, int32_t y) {
    return *static_cast<double*>(a.Array2DElementPtr(x, y));
}

// Fit coordinates are tenths of a sample, so column 25 lies at 2.5. StartParams divides by 10 and
// PeakTableLine multiplies by 10 to match.
void Ramp(Arry& axis, int32_t n) {
    axis.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        axis.At1D<double>(i) = i * 0.1;
}

} // namespace

const char* const kPeakTableHead =
    "       x0     y0       Intensität    FWHM       Io       Chi²      Clip\n - - - - - - - - "
    "- - - - - - - - - - - - - - -  - - - - - - - - - - - - - - - - - -";

bool PlaneColorPeak::Load(const Arry& image, int32_t plane, int32_t layout, const int32_t rect[4]) {
    if (plane < 0 || plane > (layout == kPlaneFullPixels ? 2 : 3)) return false;
    // Negative values have to be refused before the casts to unsigned below.
    if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0) return false;
    const ArrRect area{uint32_t(rect[0]), uint32_t(rect[2]), 1,
                       uint32_t(rect[1]), uint32_t(rect[3]), 1};
    PlaneCursor samples;
    if (!InitPlane(samples, image, plane, layout, &area)) return false;
    // Step and origin are kept so that PeakTableLine can turn sample positions back into image
    // positions.
    scale = samples.xStep;
    originX = samples.xOrigin;
    originY = samples.yOrigin;
    const int32_t columns = samples.width, rows = samples.height;
    DimSpec spec;
    spec.Set2(columns, rows);
    Z.ConstructDims(kArryDouble, spec);
    largest = 0;
    smallest = 65535;
    const Arr2DIter& it = samples.cursor;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const uint16_t v =
                PlaneSample(it.ptr + c * it.axis[0].step + int64_t{r} * it.axis[1].step);
            At(Z, c, r) = v;
            // The strict comparison keeps the first of several equal maxima in row order.
            if (v > largest) {
                largest = v;
                maxColumn = c;
                maxRow = r;
            }
            smallest = std::min(smallest, v);
        }
    Ramp(X, columns);
    Ramp(Y, rows);
    return true;
}

// The parameter order used throughout is background, amplitude, centre x, centre y, width b.
// Centre and width are in axis units: 20 columns at scale 2 start with a width of 5 / 10 / 2 =
// 0.25.
int32_t PlaneColorPeak::StartParams(double p[5]) const {
    p[1] = largest;
    p[0] = smallest;
    p[2] = maxColumn / 10.0;
    p[3] = maxRow / 10.0;
    p[4] = std::min(5, Z.DimSize(0) / 2) / 10.0 / scale;
    return scale;
}

// The caller passes the measured value in residual and the model is subtracted from it. dyda
// receives the derivatives by the five parameters; p[4] must not be zero, which GaussConstraint
// ensures while the width is free.
void GaussModel(double x, double y, double* p, double* residual, double* dyda, int32_t, void*) {
    const double b2 = p[4] * p[4];
    const double dx = x - p[2], dy = y - p[3];
    const double d = (dx * dx + dy * dy) / b2;
    const double e = std::exp(-d);
    *residual -= p[0] + p[1] * e;
    dyda[0] = 1;
    dyda[1] = e;
    dyda[2] = dx * 2 * p[1] * e / b2;
    dyda[3] = dy * 2 * p[1] * e / b2;
    dyda[4] = 2 * p[1] * e * d / p[4];
}

void ClippedGaussModel(double x, double y, double* p, double* residual, double* dyda, int32_t n,
                       void* limits) {
    const double b2 = p[4] * p[4];
    const double dx = x - p[2], dy = y - p[3];
    const double e = p[1] * std::exp(-(dx * dx + dy * dy) / b2);
    // Where the Gaussian rises above the plateau p[5], the model is the plateau itself.
    if (p[5] < p[0] + e) {
        *residual -= p[5];
        dyda[0] = 1;
        // Tiny values instead of zero keep a parameter from dropping out of the equations entirely
        // when no sample depends on it.
        dyda[1] = dyda[2] = dyda[3] = dyda[4] = 1e-6;
        dyda[5] = 1;
        return;
    }
    GaussModel(x, y, p, residual, dyda, n, limits);
    dyda[5] = 1e-6;
}

// A null freeFlags means that all parameters are free; fixed ones are left untouched. The
// amplitude stays at least 0.1, since at zero the derivatives for centre and width would vanish.
void GaussConstraint(double* p, int16_t* freeFlags, int32_t, void* data) {
    const auto* limits = static_cast<const double*>(data);
    const auto isFree = [freeFlags](int i) { return !freeFlags || freeFlags[i] != 0; };
    if (isFree(0)) p[0] = std::clamp(p[0], 0.0, limits[1]);
    if (isFree(1)) p[1] = std::max(p[1], 0.1);
    if (isFree(4)) p[4] = std::clamp(p[4], 0.0015, limits[0]);
    if (isFree(2)) p[2] = std::clamp(p[2], 0.0, limits[0]);
    if (isFree(3)) p[3] = std::clamp(p[3], 0.0, limits[0]);
}

void ClippedGaussConstraint(double* p, int16_t* freeFlags, int32_t n, void* data) {
    // The background must be limited first, because both bounds of p[5] are computed from it. p[6]
    // and p[7] are not fitted; they carry the bounds behind the six parameters, so p needs eight
    // entries.
    GaussConstraint(p, freeFlags, n, data);
    if (freeFlags && !freeFlags[5]) return;
    if (p[5] > p[6] - p[0]) {
        if (p[5] > p[7] - p[0]) p[5] = p[7] - p[0];
    } else {
        p[5] = p[6] - p[0];
    }
}

void GaussSurface(const Arry& x, const Arry& y, Arry& out, const double* p) {
    const int32_t nx = x.Length(), ny = y.Length();
    DimSpec spec;
    spec.Set2(nx, ny);
    out.ConstructDims(kArryDouble, spec);
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i) {
            const double dx = x.Value1D(i) - p[2], dy = y.Value1D(j) - p[3];
            At(out, i, j) = p[0] + p[1] * std::exp(-(dx * dx + dy * dy) / (p[4] * p[4]));
        }
}

// Tries a plain Gaussian first and goes on to the clipped model when that fails or its top looks
// cut off. Failure of both is reported in result.error rather than thrown.
PeakFitResult FitPeak(PlaneColorPeak& peak, const PeakFitOptions& options) {
    PeakFitResult result;
    double start[5];
    peak.StartParams(start);
    if (options.fixedWidth > 0) start[4] = options.fixedWidth;
    int16_t freeFlags[6] = {1, 1, 1, 1, options.fixedWidth > 0 ? int16_t(0) : int16_t(1), 1};
    const double vmax = peak.largest;
    // limits[0] is the last x position, limits[1] the highest background allowed: samples from
    // 1000 to 21000 give 900 + 2100 = 3000.
    double limits[2] = {peak.X.Value1D(peak.X.Length() - 1), 0.9 * peak.smallest + 0.1 * vmax};
    // Bright samples weigh more.
    Arry weights;
    // The copy supplies the shape; each value is then replaced by a weight from 0.1 up to 1.1. The
    // lower bound of 1 on the divisor covers an all-zero plane.
    weights.Copy(peak.Z, 0);
    for (int32_t r = 0; r < weights.DimSize(1); ++r)
        for (int32_t c = 0; c < weights.DimSize(0); ++c)
            At(weights, c, r) = 0.1 + At(peak.Z, c, r) / std::max(vmax, 1.0);
    if (options.saturationWeights) {
        int32_t bright = 0;
        for (int32_t r = 0; r < weights.DimSize(1); ++r)
            for (int32_t c = 0; c < weights.DimSize(0); ++c)
                bright += At(peak.Z, c, r) > 0.95 * vmax;
        // More than four samples near the maximum are taken as a plateau and lose their weight.
        // With fewer, the tip of a sharp peak still counts.
        if (bright > 4)
            for (int32_t r = 0; r < weights.DimSize(1); ++r)
                for (int32_t c = 0; c < weights.DimSize(0); ++c)
                    if (At(peak.Z, c, r) >= 0.95 * vmax) At(weights, c, r) = 0;
    }
    double* p = result.params;
    std::copy(start, start + 5, p);
    int32_t m = -1;
    try {
        LevenMarq2DFit fit(p, 5, freeFlags, GaussModel, GaussConstraint, limits);
        fit.SetData2D(&peak.X, &peak.Y, &peak.Z, &weights);
        for (int32_t run = 0; run < options.runs1; ++run) {
            m = fit.Iterate(options.iterations1, 1e-8, nullptr);
            // Another run follows only if this one used up its full iteration count.
            if (m != options.iterations1) break;
        }
        result.chiSquare = fit.ChiSquare(0);
    } catch (const AnyError&) {
        m = -1;
        // The fit works on p in place, so a thrown error may leave it half changed.
        std::copy(start, start + 5, p);
    }
    const bool stage1 = m >= 1;
    // A plain fit is rejected when its top exceeds the measured maximum by more than a tenth, or
    // 65535, and its width is above 0.18 or fixed. For a maximum of 60000 the limit is 65535, as
    // 66000 would be beyond it.
    if (stage1 &&
        !(p[0] + p[1] > std::min(1.1 * vmax, 65535.0) && (p[4] > 0.18 || options.fixedWidth > 0))) {
        // A plateau this high is never reached, so PeakTableLine prints "-" for the clip level.
        p[5] = 1e10;
        result.fitted = true;
        return result;
    }
    double kept[5];
    std::copy(p, p + 5, kept);
    // Also covers a runs1 of 0, where no iteration took place.
    if (m < 0) std::copy(start, start + 5, p);
    p[5] = vmax;
    p[6] = 0.95 * vmax;
    p[7] = 65536;
    // A raised amplitude lets the model start above the plateau, which begins at the measured
    // maximum.
    p[1] *= 1.5;
    try {
        LevenMarq2DFit fit(p, 6, freeFlags, ClippedGaussModel, ClippedGaussConstraint, limits);
        fit.SetData2D(&peak.X, &peak.Y, &peak.Z, &weights);
        for (int32_t run = 0; run < options.runs2; ++run)
            if (fit.Iterate(100, 1e-8, nullptr) != 100) break;
        result.chiSquare = fit.ChiSquare(0);
        result.fitted = true;
    } catch (const AnyError& e) {
        if (stage1) {
            // The plain fit is still usable here, and its chi-square stands because the second one
            // was not assigned.
            std::copy(kept, kept + 5, p);
            p[5] = 1e10;
            result.fitted = true;
        } else {
            std::string text = e.What() ? e.What() : "";
            text = text.substr(0, text.find('\n'));
            result.error = text + " ..";
        }
    }
    return result;
}

bool PeakTableLine(std::string& text, const double* p, const PlaneColorPeak& peak,
                   double chiSquare) {
    const int32_t columns = peak.Z.DimSize(0), rows = peak.Z.DimSize(1);
    // The centre is checked in fit units, where the last column lies at (columns - 1) / 10.
    if (p[2] < 0 || p[2] > (columns - 1) / 10.0 || p[3] < 0 || p[3] > (rows - 1) / 10.0) {
        text += "Peakzentrum liegt außerhalb des Suchbereichs!";
        return false;
    }
    char line[256];
    // A centre of 1.25 with scale 2 and origin 100 prints as 125.0. Intensities are divided by
    // 256, and chi-square additionally by the number of samples.
    std::snprintf(line, sizeof line, " %.1f  %.1f\t %.4g\t %.2f   %.1f\t %.f",
                  p[2] * 10 * peak.scale + peak.originX, p[3] * 10 * peak.scale + peak.originY,
                  p[1] / 256, p[4] * 10 / kFwhmFactor * peak.scale, p[0] / 256,
                  chiSquare / 256 / (double(columns) * rows));
    text += line;
    if (p[5] < p[0] + p[1]) {
        std::snprintf(line, sizeof line, "\t %.4g", p[5] / 256);
        text += line;
    } else {
        text += "\t -";
    }
    return true;
}

// Turns a click into a range of up to reach samples on both sides, cut at the borders: start 2,
// extent 100 and reach 5 give start 0 and length 8. The start must lie inside the extent.
void WidenClick(int32_t& start, int32_t& length, int32_t extent, int32_t reach) {
    if (length >= 2) return;
    const int32_t below = std::min(reach, start);
    const int32_t above = std::min(reach, extent - start - 1);
    start -= below;
    length = below + above + 1;
}

void AppendPlaneLabel(std::string& text, int32_t plane, bool bayer) {
    // Planes 1 and 3 are both green, so Bayer labels number them "G1:" and "G2:"; the mask keeps
    // the index within the four letters.
    static const char kLetters[] = "RGBG";
    text += '\n';
    text += kLetters[plane & 3];
    text += !bayer ? ": " : plane == 1 ? "1:" : plane == 3 ? "2:" : ":  ";
}
