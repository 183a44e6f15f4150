// The profile fit of one star.
#include "image/stack/align/star_profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <span>

#include "core/arrays/arry_parallel.h"
#include "core/errors/any_error.h"
#include "fit/engines/levenmarq_fit.h"
#include "fit/engines/lsq_linear_fit.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/align/star_list.h"
#include "image/stack/align/star_walk_p.h"

namespace {

// Measures star profiles in two stages that share one box of pixel values. The first fits a round
// Gaussian by Levenberg-Marquardt and yields centre, amplitude and width; the second shifts the
// same box to that centre and peak level and fits a quadratic form for eccentricity and direction.
// Refitting a whole list maps each stored position to a channel pixel, moves to the brightest
// neighbour and runs either this fit or a quicker estimate. Stars are spread over parallel bands,
// and each band needs its own fit object because the box and grids are reused between stars.
constexpr double kPi = 3.14159265358979323846;

// The order is that of the parameter vector, so the start values in Fit must be listed the same
// way.
enum { kB, kA, kX0, kY0, kW, kParamCount };

// B + A·exp(-((x - x0)² + (y - y0)²) / w²).
void StarProfileModel(double x, double y, double* p, double* residual, double* dyda, int32_t,
                      void*) {
    const double dx = x - p[kX0], dy = y - p[kY0];
    const double w2 = p[kW] * p[kW];
    const double g = (dx * dx + dy * dy) / w2;
    const double e = std::exp(-g);
    *residual -= p[kB] + p[kA] * e;
    // Common factor of the derivatives by centre and width: the centre terms multiply it by dx or
    // dy, the width term by g·w.
    const double h = p[kA] * e * 2.0 / w2;
    dyda[kB] = 1.0;
    dyda[kA] = e;
    dyda[kX0] = dx * h;
    dyda[kY0] = dy * h;
    dyda[kW] = h * g * p[kW];
}

// Keeps the parameters in range during the iteration. The background is limited first because it
// is the lower bound of the amplitude: B = 0.2 and A = 0.5 both become 1.
void StarProfileConstraints(double* p, int16_t*, int32_t, void* userData) {
    const double c = *static_cast<const double*>(userData);
    p[kB] = std::max(p[kB], 1.0);
    p[kA] = std::max(p[kA], p[kB]);
    p[kX0] = std::clamp(p[kX0], -c, c);
    p[kY0] = std::clamp(p[kY0], -c, c);
    p[kW] = std::max(p[kW], 0.5);
}

// There is no constant or linear term, so the form is 0 with zero slope at the origin; the data
// must be shifted to the fitted centre and peak level beforehand.
void EllipseBasis(double x, double y, double* basis, int32_t) {
    basis[0] = x * x;
    basis[1] = x * y;
    basis[2] = y * y;
}

void Set1D(Arry& a, int32_t i, double v) {
    a.At1D<double>(i) = v;
}

} // namespace

void StarProfileFit::Rebuild(const ChannelView& channel, int32_t c) {
    half_ = c;
    stepX_ = double(channel.stepX);
    stepY_ = double(channel.stepY);
    const int32_t n = 2 * c + 1;
    const int32_t sizes[2] = {n, n};
    data_.ConstructN(kArryDouble, 2, sizes);
    xGrid_.Construct1D(kArryDouble, n);
    yGrid_.Construct1D(kArryDouble, n);
    xShifted_.Construct1D(kArryDouble, n);
    yShifted_.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i) {
        Set1D(xGrid_, i, (i - c) * stepX_);
        Set1D(yGrid_, i, (i - c) * stepY_);
    }
    areaFactor_ = (2.0 * c * stepX_) * (2.0 * c * stepY_) * 4.0 / (100.0 * kPi);
}

// A false result can come after the star's fields were already written, so a caller that needs the
// old values must pass a copy. True with eccentricity 0 also covers stars whose shape could not be
// fitted.
bool StarProfileFit::Fit(StarRecord& star, const ChannelView& channel, int32_t column, int32_t row,
                         double peak, double background, int32_t c, double limit) {
    if (c < 1) return false;
    // The grids depend only on the half size and the steps, so they are kept between stars. half_
    // starts at 0 and c is at least 1 here, which forces the first build.
    if (c != half_ || stepX_ != double(channel.stepX) || stepY_ != double(channel.stepY))
        Rebuild(channel, c);
    const int32_t n = 2 * c + 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int32_t valid = 0;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t y = row - c + j;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = column - c + i;
            double v = nan;
            if (x >= 0 && y >= 0 && x < channel.width && y < channel.height) {
                const double pixel = channel.At(x, y);
                // Pixels above the limit stay NaN, like those outside the channel, and do not
                // count as valid.
                if (pixel <= limit) {
                    v = pixel;
                    ++valid;
                }
            }
            *static_cast<double*>(data_.Array2DElementPtr(i, j)) = v;
        }
    }
    if (valid < 9) return false;

    double p[kParamCount] = {background, peak, 0.0, 0.0, 3.0};
    double bound = double(c);
    double chi = 0.0;
    try {
        LevenMarq2DFit fit(p, kParamCount, nullptr, StarProfileModel, StarProfileConstraints,
                           &bound);
        fit.SetData2D(&xGrid_, &yGrid_, &data_, nullptr);
        fit.Iterate(100, 1e-8, nullptr);
        chi = fit.ChiSquare(2);
    } catch (const AnyError&) {
        return false;
    }
    const double A = p[kA], B = p[kB], x0 = p[kX0], y0 = p[kY0], w = p[kW];
    // Strict comparisons reject a centre stuck at its bound ±c and a width stuck at 0.5. A width
    // of c or more passes only for an amplitude above ten times the background. The negated form
    // also rejects NaN.
    if (!(w > 0.7 && std::fabs(x0) < c && std::fabs(y0) < c && (w < c || A > 10.0 * B)))
        return false;
    const double fwhm = kFwhmPerWidth * w;
    star.amplitude = A;
    star.fwhm = fwhm;
    star.x = x0;
    star.y = y0;
    star.eccentricity = 0.0;
    star.direction = 0.0;
    star.deformation = chi / ((A / fwhm) * (A / fwhm)) * areaFactor_;

    // The top of the star: the fitted peak level becomes 0, points beyond the
    // radius are left out.
    const double radius2 = std::max(16.0, 1.2 * w * w);
    // The box is overwritten in place from here on, so chi has to be taken before; the next call
    // fills it again.
    int32_t inside = 0;
    for (int32_t i = 0; i < n; ++i) {
        Set1D(xShifted_, i, xGrid_.At1D<double>(i) - x0);
        Set1D(yShifted_, i, yGrid_.At1D<double>(i) - y0);
    }
    for (int32_t j = 0; j < n; ++j) {
        const double dy = yShifted_.At1D<double>(j);
        for (int32_t i = 0; i < n; ++i) {
            const double dx = xShifted_.At1D<double>(i);
            auto* v = static_cast<double*>(data_.Array2DElementPtr(i, j));
            if (dx * dx + dy * dy < radius2) {
                ++inside;
                *v -= A + B;
            } else {
                *v = nan;
            }
        }
    }
    if (inside <= 6) return true;
    double q[3] = {0.0, 0.0, 0.0};
    try {
        LSqLinear2DFit shape(q, 3, nullptr, EllipseBasis);
        shape.SetData(&xShifted_, &yShifted_, &data_, nullptr);
        shape.Fit();
    } catch (const AnyError&) {
        return true;
    }
    const double a = q[0], c2 = q[2];
    const double b = q[1];
    const double o = (a - c2) / (b == 0.0 ? 1e-22 : b);
    const double g = std::sqrt(o * o + 1.0) - o;
    // Ratio of the curvature along the angle atan(g) to that across it. For a = c2 = -2 and b = 2:
    // o = 0, g = 1, m = -2 / -6 = 1/3, so the long axis lies at 45° and the eccentricity is
    // sqrt(2/3), about 0.82. With b = -2, m is 3 and the direction turns to 135°.
    const double m = (c2 * g + a / g + b) / (c2 / g + a * g - b);
    // Curvatures of opposite sign describe a saddle, not a peak; NaN is rejected here too.
    if (!(m > 0.0)) return false;
    // atan(g) is the angle of the long axis when m < 1 and of the short one when
    // m >= 1; the direction thus lies in [0, pi) for either sign of the cross term.
    double theta = std::atan(g);
    if (m >= 1.0) {
        star.eccentricity = std::sqrt(1.0 - 1.0 / m);
        theta += kPi / 2.0;
    } else {
        star.eccentricity = std::sqrt(1.0 - m);
    }
    star.direction = theta;
    return true;
}

namespace {

// Measures one star again at its stored position (see RefitProfiles); true when
// it was measured.
bool RefitStar(StarRecord& s, const ChannelView& ch, bool raw, double sx, double sy,
               const StarDetectParams& params, StarProfileFit& fit) {
    const double px = s.x + (raw ? 0.0 : ch.centreX);
    const double py = s.y + (raw ? 0.0 : ch.centreY);
    // Converts the image position to the nearest channel pixel, clamped so that the neighbourhood
    // search starts inside the channel.
    const int32_t u = std::clamp(int32_t(std::lround((px - ch.originX) / sx)), 0, ch.width - 1);
    const int32_t v = std::clamp(int32_t(std::lround((py - ch.originY) / sy)), 0, ch.height - 1);
    int32_t cu = u, cv = v;
    // Below any pixel value, so the first neighbour is always taken; among equal values the first
    // in row order stays.
    int32_t peak = -1;
    for (int32_t y = std::max(v - 1, 0); y <= std::min(v + 1, ch.height - 1); ++y)
        for (int32_t x = std::max(u - 1, 0); x <= std::min(u + 1, ch.width - 1); ++x)
            if (ch.At(x, y) > peak) {
                peak = ch.At(x, y);
                cu = x;
                cv = y;
            }
    if (params.peakFitRadius <= 0) {
        // As in the search, but without a limit on the half width.
        const uint16_t* p = ch.pixels.data();
        const Walk left = WalkDown(p, ch.width, ch.height, cu, cv, -1, 0);
        const Walk right = WalkDown(p, ch.width, ch.height, cu, cv, 1, 0);
        QuickEstimate(p, ch.width, ch.height, cu, cv, peak, (right.stop - left.stop - 1) / 2,
                      std::min(left.end, right.end), s);
        s.x = s.y = 0.0;
        return true;
    }
    const int32_t c = int32_t(std::ceil(s.fwhm));
    const int32_t background = ch.percentile40;
    // Cuts off the top sixteenth of the height above the background, in integer arithmetic: peak
    // 1700 and background 100 give 1600.
    const double limit = peak - (peak - background) / 16;
    // Fitting a copy keeps a rejected star's other fields unchanged; only its amplitude is set to
    // 0 as the mark of failure.
    StarRecord r = s;
    if (!fit.Fit(r, ch, cu, cv, peak, background, c, limit)) {
        s.amplitude = 0.0;
        return false;
    }
    // The fit's offsets are in image pixels, the box centre in channel pixels.
    r.x = sx * (r.x / sx - (u - cu));
    // Refers the offset to (u, v) instead of the brightest pixel. With step 2, u = 10, cu = 11 and
    // a fitted 0.6, x becomes 2·(0.3 + 1) = 2.6. The star then holds an offset, no longer its
    // position.
    r.y = sy * (r.y / sy - (v - cv));
    s = r;
    return true;
}

} // namespace

// Returns the number of stars measured. The axes are taken over even when the channel is empty.
int32_t StarList::RefitProfiles(const ChannelView& ch, bool raw) {
    axis[0] = {ch.originX, ch.stepX, ch.centreX};
    axis[1] = {ch.originY, ch.stepY, ch.centreY};
    if (ch.Empty()) return 0;
    const double sx = double(std::max(ch.stepX, 1u)), sy = double(std::max(ch.stepY, 1u));
    // Each star is measured on its own: they split over the cores, each band of
    // stars with a fit of its own.
    std::atomic<int32_t> measured{0};
    ParallelLines(int64_t(stars.size()), 4, [&](int64_t first, int64_t end) {
        StarProfileFit fit;
        int32_t count = 0;
        for (StarRecord& s : std::span(stars.data() + first, size_t(end - first)))
            count += RefitStar(s, ch, raw, sx, sy, params, fit) ? 1 : 0;
        // Each band adds its count once at its end, so the atomic is not touched for every star.
        measured += count;
    });
    return measured;
}
