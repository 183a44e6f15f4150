/*
 * Fits a smooth surface to one area of an image and turns it into a flat or dark frame of the
 * image's full size. FitFlattenSurface has to run first: it settles the planes, axes and tile
 * settings and leaves coefficients, or for tiles a finished surface image, in the FlattenFit.
 * BuildFlattenFrame then takes the same job and fit, and FlattenSurface evaluates the coefficients
 * and writes them into the frame. Row and column stripes come last, because they are measured
 * against the frame that already holds the surface.
 */
#include "image/calib/fits/surface_flatten.h"

#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/stripe_profiles.h"

#include <algorithm>
#include <cmath>

namespace {

// Fractions are cut off, not rounded. The test is written as a negation so that NaN, which fails
// every comparison, gives 0 like the negative values.
uint16_t Clamp16(double v) {
    if (!(v > 0)) return 0;
    return v >= 65535 ? uint16_t(65535) : uint16_t(v);
}

// The intensity limit in 16-bit units.
double WordLimit(const FlattenValues& v) {
    // A limit of 255 becomes 65280; 256 would give 65536 and is held at 65535, the largest word.
    return std::min(65535.0, std::trunc(v.limit * 256));
}

// A copy of the w × h pixels at (x0, y0) of an image.
void SubImage(Arry& out, const Arry& src, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    Arry view;
    view.Copy(src, 4);
    view.SubRangeN(uint32_t(x0), uint32_t(w), 1, 0);
    view.SubRangeN(uint32_t(y0), uint32_t(h), 1, 1);
    out.Copy(view, 0);
}

// The array must hold doubles, since the element pointer is cast unchecked. The reference is
// writable even through a const array.
double& ValueAt(const Arry& a, int32_t x, int32_t y) {
    return *static_cast<double*>(a.Array2DElementPtr(x, y));
}

void FillFrame(Arry& frame, uint16_t value) {
    for (int32_t k = 0; k < frame.DimSize(1); ++k)
        for (int32_t i = 0; i < frame.DimSize(0); ++i)
            *PixelAt(frame, i, k) = MakeRGB16(value, value, value);
}

// The surface over the covered part of the frame: the fitted area, or with
// `extend` the whole image.
class FlattenSurface {
public:
    // Keeps a reference to the fit, which must therefore outlive this object. The axes are copied
    // before they are stretched, so the fit's own set stays as it was fitted.
    FlattenSurface(const FlattenJob& job, const FlattenFit& fit, int32_t W, int32_t H)
        : fit_(fit), tiles_(job.values.Tiled()) {
        const int32_t fx = job.area[0], fy = job.area[1], fw = job.area[2], fh = job.area[3];
        covered = {fx, fy, fw, fh};
        d2DSet eval;
        eval.X.Copy(fit.set.X, 0);
        eval.Y.Copy(fit.set.Y, 0);
        // A tiled surface exists only as pixels of the fitted area, so it cannot be extended.
        if (job.extend && !tiles_) {
            const double ratio = double(fh) / fw;
            const auto extend = [](Arry& axis, int32_t n, int32_t s0, int32_t c, double first,
                                   double last) {
                // Continues the fitted axis at the same step, so the coefficients stay valid
                // outside the area. With c = 101 fitted pixels starting at s0 = 50 of n = 201, ppu
                // is 50 and the axis runs from -2 to 2; pixels 50 and 150 still land on -1 and 1.
                const double ppu = (c - 1) / (last - first);
                axis.Construct1D(kArryDouble, n);
                axis.Ramp(first - s0 / ppu, (n - s0 - 1) / ppu + first);
            };
            extend(eval.X, W, fx, fw, -1.0, 1.0);
            extend(eval.Y, H, fy, fh, -ratio, ratio);
            covered = {0, 0, W, H};
        }
        const int32_t order = job.values.order;
        // Tiles are read straight from the fit's surface image, and a negative order means there
        // is no surface. In both cases surfaces_ stays empty.
        if (tiles_ || order < 0) return;
        const bool radial = job.values.Radial();
        for (int32_t s : fit.slots) {
            Arry c;
            c.Copy(fit.coeffs[s], 0);
            // Three planes near 1000 are fitted as a sum near 3000, and dividing the coefficients
            // by 3 brings the dark back to 1000. The first two radial parameters are the centre, a
            // position that must not be scaled. A flat skips this because it is scaled by its own
            // top later.
            if (!job.flat && fit.planes.combine > 0) {
                // A sum of planes: one plane's share.
                const int32_t first = radial ? 2 : 0;
                for (int32_t i = first; i < c.Length(); ++i)
                    c.At1D<double>(i) = c.Value1D(i) / job.AnalysedCount();
            }
            EvalSurface(eval, surfaces_[s], c, job.flat ? 1.0 : 0.0, radial);
        }
    }

    // The surface value of plane p at covered position (i, k).
    double At(int32_t p, int32_t i, int32_t k) const {
        // The position counts from the corner of the covered area, not of the frame. In combined
        // mode the planes share one surface: slot 0 when evaluated, or for tiles the word of an
        // analysed plane, which is always among the corrected ones that hold it.
        const FlattenPlanes& planes = fit_.planes;
        if (tiles_) {
            int32_t q = p;
            if (planes.combine != 0) q = planes.analysed[1] ? 1 : planes.analysed[0] ? 0 : 2;
            return PixelAt(fit_.surfaceImage, i, k)->Word(q);
        }
        return ValueAt(surfaces_[planes.combine != 0 ? 0 : p], i, k);
    }

    // The extremes of the evaluated surfaces.
    void Range(double& top, double& bottom) const {
        // One pair of extremes serves all slots, so separately fitted planes keep their ratio to
        // each other. NaN values lose both comparisons and are passed over. Without any slot the
        // top stays negative, which the caller's test for t > 0 catches.
        top = -1e300;
        bottom = 1e300;
        for (int32_t s : fit_.slots) {
            const Arry& a = surfaces_[s];
            for (int32_t k = 0; k < a.DimSize(1); ++k)
                for (int32_t i = 0; i < a.DimSize(0); ++i) {
                    top = std::max(top, ValueAt(a, i, k));
                    bottom = std::min(bottom, ValueAt(a, i, k));
                }
        }
    }

    // Each plane the surface corrects of the covered pixels set to word(value).
    template <typename WordFn> void Write(Arry& frame, WordFn word) const {
        const FlattenPlanes& planes = fit_.planes;
        for (int32_t k = 0; k < covered.h; ++k)
            for (int32_t i = 0; i < covered.w; ++i) {
                dRGB16& px = *PixelAt(frame, covered.x + i, covered.y + k);
                for (int c = 0; c < 3; ++c) {
                    // In separate mode a plane that was not analysed has no surface to read, so
                    // its word keeps what the frame was filled with.
                    const bool on = planes.combine != 0 ? planes.corrected[c] : planes.analysed[c];
                    if (on) px.Word(c) = word(At(c, i, k));
                }
            }
    }

    StripeArea covered{};

private:
    const FlattenFit& fit_;
    const bool tiles_;
    Arry surfaces_[3];
};

// The flat: the surface scaled so that its top is full scale (a sixteenth of it
// with stripes), outside it the surface's bottom; then the stripes' factors.
void BuildFlat(const Arry& image, const FlattenJob& job, FlattenFit& fit,
               const FlattenSurface& surface, Arry& frame) {
    const FlattenValues& v = job.values;
    const FlattenPlanes& planes = fit.planes;
    const bool stripes = v.flags & (kFlRows | kFlColumns);
    // A single plane with top 20000 and bottom 10000 gets u = 3.27675, so the words run from 32767
    // to 65535. In sum mode with three planes the top lands at 21845 instead.
    double u = planes.combine > 0 ? 65535.0 / job.AnalysedCount() : 65535.0;
    double t = 1.0, o = 1.0;
    if (v.Tiled()) {
        // The tiled fit has gathered these extremes itself, which is why spec.track is set for
        // flats.
        t = fit.spec.maximum;
        o = fit.spec.minimum;
    } else if (v.order >= 0) {
        surface.Range(t, o);
    }
    if (t > 0) u /= t;
    // Lowers the top of a single plane to 4095, leaving room for stripe factors up to about 16
    // before a word clamps.
    if (stripes) u *= 0.0625;
    // Fills the whole frame first, since Write touches only the covered pixels and the planes with
    // a surface. The floor of 1 keeps the words from becoming zero.
    FillFrame(frame, Clamp16(std::max(1.0, o * u)));
    if (v.order >= 0) surface.Write(frame, [u](double s) { return Clamp16(std::max(1.0, s * u)); });
    if (!stripes) return;

    StripeProfiles profiles;
    profiles.mask = ((v.flags & kFlRows) ? 1u : 0u) | ((v.flags & kFlColumns) ? 2u : 0u);
    const StripeArea fitted{job.area[0], job.area[1], job.area[2], job.area[3]};
    profiles.Init(fitted.w, fitted.h);
    const double L = WordLimit(v), Wl = v.weightLimit;
    // The frame already carries the surface, so the ratios show only what the surface leaves
    // unexplained. Combined mode needs whole numbers for its integer sums: 2000 over 4000 becomes
    // 2048, where separate mode keeps 0.5 in single precision.
    if (planes.combine != 0)
        profiles.Measure(image, frame, fitted, planes.analysed, L, Wl, job.filter,
                         [](uint16_t val, uint16_t fl) {
                             return std::floor(val * 4096.0 / std::max<uint16_t>(fl, 1));
                         });
    else
        profiles.Measure(image, frame, fitted, planes.analysed, L, Wl, job.filter,
                         [](uint16_t val, uint16_t fl) {
                             return double(float(val / double(std::max<uint16_t>(fl, 1))));
                         });
    // The surface was needed only for measuring, so it is replaced after Measure and before Apply.
    // A stripe factor of 1 then leaves 4096.
    if (v.order >= 0 && (v.flags & kFlStripesOnly)) FillFrame(frame, 4096);
    for (int d = 0; d < 2; ++d) {
        if (!(profiles.mask & (1u << d))) continue;
        // Integer sums in combined mode.
        profiles.Average(d, planes.combine != 0);
        profiles.Normalize(d, planes.analysed, planes.combine != 0);
        // The second direction multiplies words the first has already changed, so a pixel ends up
        // with the product of both factors.
        profiles.Apply(d, frame, surface.covered, fitted, planes.corrected,
                       [](uint16_t val, double e) { return Clamp16(val * e); });
    }
}

// The dark: the surface clamped, black outside it; then the stripes' offsets,
// the whole frame raised by the deepest one.
void BuildDark(const Arry& image, const FlattenJob& job, FlattenFit& fit,
               const FlattenSurface& surface, Arry& frame) {
    const FlattenValues& v = job.values;
    const FlattenPlanes& planes = fit.planes;
    const int32_t fx = job.area[0], fy = job.area[1], fw = job.area[2], fh = job.area[3];
    // The surface image starts at the corner of the fitted area, hence the shift by fx and fy.
    // Whole pixels are copied, word 3 included.
    if (v.Tiled()) {
        // Outside the fitted area the frame stays black.
        for (int32_t k = 0; k < frame.DimSize(1); ++k)
            for (int32_t i = 0; i < frame.DimSize(0); ++i)
                *PixelAt(frame, i, k) = i < fx || i >= fx + fw || k < fy || k >= fy + fh
                                            ? MakeRGB16(0, 0, 0)
                                            : *PixelAt(fit.surfaceImage, i - fx, k - fy);
    } else {
        ClearImagePixels(frame);
        if (v.order >= 0) surface.Write(frame, [](double s) { return Clamp16(s); });
    }
    if (!(v.flags & (kFlRows | kFlColumns))) return;

    StripeProfiles profiles;
    profiles.mask = ((v.flags & kFlRows) ? 1u : 0u) | ((v.flags & kFlColumns) ? 2u : 0u);
    const StripeArea fitted{fx, fy, fw, fh};
    profiles.Init(fw, fh);
    const uint8_t* measured = planes.combine != 0 ? planes.corrected : planes.analysed;
    // The difference is signed: a value of 100 over a dark of 130 gives -30.
    profiles.Measure(image, frame, fitted, measured, WordLimit(v), v.weightLimit, job.filter,
                     [](uint16_t val, uint16_t dark) { return double(int32_t(val) - dark); });
    // Starts at 0, so the offset is never positive. Both directions must be averaged before the
    // frame is raised, because one offset serves them both.
    double offset = 0;
    for (int d = 0; d < 2; ++d) {
        if (!(profiles.mask & (1u << d))) continue;
        profiles.Average(d, true);
        offset = std::min(offset, profiles.MinOffset(d, measured));
    }
    for (int32_t k = 0; k < frame.DimSize(1); ++k)
        for (int32_t i = 0; i < frame.DimSize(0); ++i) {
            dRGB16& px = *PixelAt(frame, i, k);
            for (int c = 0; c < 3; ++c) {
                if (!planes.corrected[c]) continue;
                // With an offset of -30 a surface word of 130 becomes 160, and a stripe of -30
                // brings it back to 130. When only stripes are wanted or nothing was fitted, the
                // word is set to 30 and the surface drops out.
                if ((v.flags & kFlStripesOnly) || v.order < 0)
                    px.Word(c) = Clamp16(-offset);
                else if (offset != 0)
                    px.Word(c) = Clamp16(px.Word(c) - offset);
            }
        }
    for (int d = 0; d < 2; ++d)
        if (profiles.mask & (1u << d))
            profiles.Apply(d, frame, surface.covered, fitted, planes.corrected,
                           [](uint16_t val, double e) { return Clamp16(val + e); });
    fit.offset = offset;
}

} // namespace

// Returns null on success; otherwise it passes on the message of the fit that stopped, which is an
// empty string after a cancel. The fit must arrive with planes.combine at 0, since it is only set
// here when planes are really combined.
const char* FitFlattenSurface(const Arry& image, const FlattenJob& job, FlattenFit& fit,
                              ProgressInfo* progress) {
    const FlattenValues& v = job.values;
    const uint32_t f = v.flags;
    FlattenPlanes& planes = fit.planes;
    for (int c = 0; c < 3; ++c) {
        planes.analysed[c] = job.analysed[c];
        planes.corrected[c] = ((f & kFlCombined) && (f & kFlAllPlanes)) ? 1 : job.analysed[c];
    }
    // Combining a single analysed plane changes nothing unless the result goes to all planes, so
    // that case stays in separate mode.
    if ((f & kFlCombined) && (job.AnalysedCount() != 1 || (f & kFlAllPlanes)))
        planes.combine = (f & kFlWhite) ? -1 : 1;
    fit.slots.clear();
    if (planes.combine != 0)
        fit.slots.push_back(0);
    else
        for (int32_t c = 0; c < 3; ++c)
            if (planes.analysed[c]) fit.slots.push_back(c);

    const double L = WordLimit(v);
    const double Wl = v.weightLimit;
    TileSpec& spec = fit.spec;
    spec.order = v.order;
    spec.tileSize = v.tileSize;
    spec.margin = v.tileSize / 8;
    // The division comes first and drops the remainder: a tile size of 100 gives a margin of 12
    // and an overlap of 36.
    spec.overlap = 3 * (v.tileSize / 8);
    spec.neutral = job.flat ? 1.0 : 0.0;
    spec.track = job.flat ? 1 : 0;

    const int32_t fw = job.area[2], fh = job.area[3];
    d2DSet& set = fit.set;
    SubImage(set.Z, image, job.area[0], job.area[1], fw, fh);
    // Both axes get nearly the same step per pixel, so distances from a radial centre are not
    // distorted. An area of 200 × 100 runs from -1 to 1 in x and from -0.5 to 0.5 in y. The
    // extension in FlattenSurface relies on these same end values.
    const double ratio = double(fh) / fw;
    set.X.Construct1D(kArryDouble, fw);
    set.Y.Construct1D(kArryDouble, fh);
    set.X.Ramp(-1.0, 1.0);
    set.Y.Ramp(-ratio, ratio);
    if (v.Tiled())
        return FitTiledPolynomials(set, spec, fit.surfaceImage, planes, L, Wl, progress,
                                   job.filter);
    if (v.Radial()) {
        for (int32_t p = 0; p < 3; ++p) {
            Arry values;
            // PrepareFitValues overwrites the pixels with doubles, so each plane needs a fresh
            // copy.
            values.Copy(set.Z, 0);
            planes.plane = p;
            const int32_t slot = PrepareFitValues(values, p, planes, L, Wl, job.filter);
            if (slot < 0) continue;
            if (const char* message =
                    FitRadialPolynomial(set, values, fit.coeffs[slot], v.order, L, progress))
                return message;
            // The first pass has already fitted all analysed planes together into slot 0.
            if (planes.combine != 0) break;
        }
        return nullptr;
    }
    if (v.order >= 0)
        return FitPlanePolynomials(set, v.order, fit.coeffs, planes, L, Wl, job.filter);
    // A negative order is a success without coefficients; the frame is then built from a constant
    // and the stripes.
    return nullptr;
}

void BuildFlattenFrame(const Arry& image, const FlattenJob& job, FlattenFit& fit, Arry& frame) {
    const int32_t W = image.DimSize(0), H = image.DimSize(1);
    const FlattenSurface surface(job, fit, W, H);
    MakePixelArray(frame, W, H);
    // Reset here because only a dark with stripes stores an offset.
    fit.offset = 0;
    if (job.flat)
        BuildFlat(image, job, fit, surface, frame);
    else
        BuildDark(image, job, fit, surface, frame);
}
