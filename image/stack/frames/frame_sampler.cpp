// The mapping of sum pixels into a frame and the three samplers of aligned
// addition, in 1/256 fixed point.
#include "image/stack/frames/frame_sampler.h"

#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/geometry/trans.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kEnlargeTolerant = 1.03;
constexpr double kEnlargeStrict = 1.003;
constexpr double kReduceTolerant = 0.95;
constexpr double kReduceStrict = 0.995;

// A fraction in 1/256 of a value in 0 … 1.
int32_t Fraction256(double f) {
    // The cast truncates, so a remainder of 0.999 gives 255, and a fraction taken against a floor
    // stays within 0 … 255.
    return static_cast<int32_t>(f * 256.0);
}

int32_t FloorInt(double v) {
    const double f = std::floor(v);
    // The clamp keeps the cast defined for huge positions, and both limits leave room for a later
    // increment or negation in int32_t.
    if (f < -2147483647.0) return -2147483647;
    if (f > 2147483646.0) return 2147483646;
    return static_cast<int32_t>(f);
}

} // namespace

// The same scale can fall into different classes: 1.02 is about 1 : 1 when tolerant but enlarging
// when strict, and 0.97 is about 1 : 1 when tolerant but reducing when strict.
int32_t ScaleClass(double scale, bool tolerant) {
    if (scale > (tolerant ? kEnlargeTolerant : kEnlargeStrict)) return -1;
    if (scale >= (tolerant ? kReduceTolerant : kReduceStrict)) return 0;
    return 1;
}

int32_t FrameSampler::TakeTransformation(const TRANS& trans) {
    // Starting from an empty record drops the coefficients of an earlier frame. An order outside 1
    // … 4 and a linear transformation equal to the identity both end with kind 0. The constant
    // terms cx[0] and cy[0] are not taken, so the polynomial carries no offset.
    polynomial = FrameSamplerPolynomial{};
    int32_t kind = 0;
    if (trans.order == 1) {
        const bool identity =
            trans.cx[1] == 1.0 && trans.cx[2] == 0.0 && trans.cy[1] == 0.0 && trans.cy[2] == 1.0;
        kind = identity ? 0 : 1;
    } else if (trans.order >= 2 && trans.order <= 4) {
        kind = trans.order;
    }
    polynomial.kind = kind;
    if (kind == 0) return 0;
    polynomial.lin[0][0] = trans.cx[1];
    polynomial.lin[0][1] = trans.cx[2];
    polynomial.lin[1][0] = trans.cy[1];
    polynomial.lin[1][1] = trans.cy[2];
    for (int32_t k = 0; k < 5; ++k) {
        polynomial.high[0][k] = trans.cx[3 + k];
        polynomial.high[1][k] = trans.cy[3 + k];
    }
    return kind;
}

// Rescales the polynomial in place, so it must run once per TakeTransformation; a second call
// would divide again. A term of degree n is divided by x to the n: with x = 2 a quadratic
// coefficient falls to a quarter. Kind 4 keeps its higher terms, because Polynomial applies them
// to values that the linear part has already scaled.
double FrameSampler::PolynomialScale(double x) {
    double mean = 0.0;
    for (int32_t a = 0; a < 2; ++a) {
        if (polynomial.kind == 2 || polynomial.kind == 3)
            for (int32_t k = 0; k < 3; ++k)
                polynomial.high[a][k] /= x * x;
        if (polynomial.kind == 3)
            for (int32_t k = 3; k < 5; ++k)
                polynomial.high[a][k] /= x * x * x;
        polynomial.lin[a][0] /= x;
        polynomial.lin[a][1] /= x;
        const double length = std::hypot(polynomial.lin[a][0], polynomial.lin[a][1]);
        // A row's length is the number of source pixels per sum pixel, so its reciprocal is the
        // scale along that axis: (0.5, 0) gives 2. A vanishing row counts as scale 1 instead of
        // dividing by zero.
        mean += length < 1e-22 ? 1.0 : 1.0 / length;
    }
    return mean / 2.0;
}

void FrameSampler::SetScale(double s, bool tolerant) {
    step = 1.0 / s;
    sampling = ScaleClass(s, tolerant);
    if (sampling > 0) {
        // The reducing samplers weight a pixel by the product of two 1/256 shares divided by 256,
        // so a full footprint adds up to step² × 256. For s = 0.4 the step is 2.5, the norm 1600
        // and sampling becomes 2.
        const double norm = step * step * 256.0;
        areaNorm = norm < 2147483647.0 ? static_cast<int32_t>(norm) : 2147483647;
        sampling = std::max(FloorInt(step), 1);
    }
}

// Picks the mapping by what the frame needs: mode 8 with rotation, 7 with scaling alone, 4 for a
// pure shift. In mode 8 the matrix holds source pixels per sum pixel. Mode 4 is provisional, since
// PrepareMapping replaces it by 0 … 3.
void FrameSampler::SetRotation(double sinA, double cosA, double s, bool tolerant) {
    SetScale(s, tolerant);
    std::fill(matrix, matrix + 9, 0.0);
    if (cosA != 1.0) {
        matrix[0] = cosA / s;
        matrix[1] = -sinA / s;
        matrix[3] = sinA / s;
        matrix[4] = cosA / s;
        matrix[8] = 1.0;
        mapMode = 8;
    } else if (s != 1.0) {
        matrix[0] = matrix[4] = 1.0;
        matrix[8] = step;
        mapMode = 7;
    } else {
        matrix[0] = matrix[4] = 1.0;
        matrix[8] = 1.0;
        mapMode = 4;
    }
}

void FrameSampler::SetSource(const Arr2DIter* image, double sx, double sy) {
    if (image) {
        source = *image;
        // Steps back from the cursor's pixel to pixel (0, 0), so that any (x, y) can be addressed
        // by the two steps wherever the cursor stood.
        base = source.ptr ? source.ptr - source.axis[0].index * source.axis[0].step -
                                source.axis[1].index * source.axis[1].step
                          : nullptr;
        step0 = source.axis[0].step;
        step1 = source.axis[1].step;
    }
    axisX.size = source.axis[0].count;
    // A bound source whose second axis has no count is treated as a single row.
    axisY.size = std::max(source.axis[1].count, base ? 1 : 0);
    // The half is a whole number, as in the accumulator's sizing: 5 columns have their centre at
    // 2, not 2.5. Rounding one of the two sides differently would move the frame against the sum.
    sourceCentre[0] = axisX.size / 2 + sx;
    sourceCentre[1] = axisY.size / 2 + sy;
}

void FrameSampler::SetTarget(double cx, double cy, bool prepare) {
    targetCentre[0] = cx;
    targetCentre[1] = cy;
    // The preparation reads the step, the matrix and the source centre and then overwrites mapMode
    // or one of the centres. The scale and the source must therefore be set before, and set again
    // before another preparation.
    if (prepare) PrepareMapping();
}

void FrameSampler::PrepareMapping() {
    if (mapMode == 4) {
        const double dx = targetCentre[0] - sourceCentre[0];
        const double dy = targetCentre[1] - sourceCentre[1];
        // Flooring keeps the fraction non-negative: dx = 0.25 gives the shift -1 and the fraction
        // 192, which together are -0.25 again.
        shiftX = FloorInt(-dx);
        shiftY = FloorInt(-dy);
        shiftFraction[0] = Fraction256(-dx - shiftX);
        shiftFraction[1] = Fraction256(-dy - shiftY);
        // Bit 0 stands for a shift along x and bit 1 for one along y, so the mode ends as 0 … 3
        // and stays separable.
        mapMode = (shiftX != 0 || shiftFraction[0] != 0 ? 1 : 0) +
                  (shiftY != 0 || shiftFraction[1] != 0 ? 2 : 0);
    } else if (mapMode == 7) {
        // Folds both centres into one offset: step * x minus this value equals the source centre
        // plus step times the distance of x from the target centre.
        targetCentre[0] = step * targetCentre[0] - sourceCentre[0];
        targetCentre[1] = step * targetCentre[1] - sourceCentre[1];
    } else if (mapMode == 8) {
        // The mapped point is the corner of the destination pixel's footprint.
        sourceCentre[0] += (matrix[0] - matrix[3] - step) / 2.0;
        // Half a pixel along both sum axes leads to the footprint's centre, and half a step back
        // to its corner. A quarter turn moves the first coordinate by -step and leaves this one
        // alone; without rotation both corrections are zero.
        sourceCentre[1] += (matrix[3] + matrix[0] - step) / 2.0;
    }
}

void FrameSampler::Polynomial(double x, double y, double& p, double& q) const {
    const FrameSamplerPolynomial& pm = polynomial;
    const auto linear = [&](int32_t a, double u, double v) {
        return pm.lin[a][0] * u + pm.lin[a][1] * v;
    };
    const auto higher = [&](int32_t a, double u, double v, int32_t terms) {
        const double* k = pm.high[a];
        double h = k[0] * u * u + k[1] * u * v + k[2] * v * v;
        if (terms == 5) {
            const double r2 = u * u + v * v;
            h += k[3] * u * r2 + k[4] * v * r2;
        }
        return h;
    };
    switch (pm.kind) {
    case 1:
        p = linear(0, x, y);
        q = linear(1, x, y);
        return;
    case 2:
    case 3: {
        const int32_t terms = pm.kind == 3 ? 5 : 3;
        p = linear(0, x, y) + higher(0, x, y, terms);
        q = linear(1, x, y) + higher(1, x, y, terms);
        return;
    }
    case 4: {
        // The higher terms act on the linearly mapped point here, whereas kinds 2 and 3 feed them
        // the unmapped x and y.
        const double u = linear(0, x, y), v = linear(1, x, y);
        p = u + higher(0, u, v, 5);
        q = v + higher(1, u, v, 5);
        return;
    }
    default:
        p = x;
        q = y;
        return;
    }
}

// Cuts a reducing footprint down to the frame. It covers the pixel at current, then the whole
// ones, then one partial pixel weighted by fraction. What is left must hold at least half a
// pixel's share if it is a single pixel, otherwise the position counts as outside.
int32_t FrameSampler::ClipAxis(FrameSamplerAxis& a) const {
    int32_t code = kSampleInside;
    if (a.current < 0) {
        // With current = -2 and whole = 3 the footprint spans pixels -2 … 2; whole becomes 1, and
        // pixel 0 turns into a fully weighted first pixel. If just the partial last pixel reaches
        // the frame, its fraction becomes the first weight.
        a.whole += a.current;
        if (a.whole < 0) {
            a.whole += 1;
            if (a.whole < 0 || a.fraction < 128) return kSampleOutside;
            a.firstWeight = a.fraction;
            a.fraction = 0;
        } else {
            a.firstWeight = 256;
        }
        a.current = 0;
        code = 6;
    }
    if (int64_t{a.current} + a.whole + 1 < a.size) return code;
    if (a.current >= a.size) return kSampleOutside;
    // The footprint now ends with the frame's last pixel. For size 10, current 8 and whole 2 it
    // shrinks to pixels 8 and 9, and the zero fraction stops the samplers from reading pixel 10.
    a.whole = a.size - a.current - 1;
    if (a.whole == 0 && a.firstWeight < 128) return kSampleOutside;
    a.fraction = 0;
    return code & ~kSampleStillInside;
}

int32_t FrameSampler::MapAxis(double w, FrameSamplerAxis& a) const {
    // The negated comparison also rejects NaN, and the bound keeps the floored position well
    // inside int32_t.
    if (!(std::fabs(w) < 1e9)) return kSampleOutside;
    if (sampling > 0) {
        const double l = step;
        // For w = 3.25 and step 2.5 the first pixel is 3 with weight 192, pixel 4 is whole, and
        // pixel 5 gets 192: together 640, which is 2.5 × 256.
        a.current = FloorInt(w);
        a.firstWeight = 256 - Fraction256(w - a.current);
        const int32_t last = FloorInt(w + l);
        a.whole = last - a.current - 1;
        a.fraction = Fraction256(w + l - last);
        return ClipAxis(a);
    }
    a.current = FloorInt(w);
    if (sampling < 0) {
        // The next pixel's share is the part of the footprint beyond the pixel border. With step
        // 0.5, w = 3.75 reaches 0.25 into pixel 4, half the footprint, so r is 128; w = 3.25 stays
        // within pixel 3 and gives 0.
        const double over = w - a.current + step;
        int32_t r = over > 1.0 ? Fraction256((over - 1.0) / step) : 0;
        // Limited interpolation snaps to one of the two pixels; a mix survives just where r is
        // exactly 64.
        if (limited > 0) {
            if (r > 64) {
                ++a.current;
                r = 0;
            } else if (r < 64) {
                r = 0;
            }
        }
        a.fraction = r;
    } else {
        a.fraction = Fraction256(w - a.current);
    }
    if (a.current == -1) {
        if (a.fraction < 128) return kSampleOutside;
        a.current = 0;
        a.fraction = 0;
        return kSampleFirstEdge;
    }
    if (a.current < -1) return kSampleOutside;
    // The last pixel has no right neighbour, so its fraction is cleared. kSampleInside thus
    // guarantees that current + 1 can be read.
    if (a.current >= a.size - 1) {
        if (a.current >= a.size || a.fraction >= 128) return kSampleOutside;
        a.fraction = 0;
        return kSampleLastEdge;
    }
    return kSampleInside;
}

// Outside on either axis wins. When not reducing, a last edge outranks a first edge: column 7 with
// row 4 gives 4, and column 4 with row 1 gives 1.
int32_t FrameSampler::Combine(int32_t column, int32_t row, bool reducing) {
    if (column == kSampleOutside || row == kSampleOutside) return kSampleOutside;
    if (reducing) return std::min(column, row);
    if (row == kSampleFirstEdge) return std::min(column, int32_t{kSampleFirstEdge});
    if (row == kSampleLastEdge) return kSampleLastEdge;
    return column;
}

double FrameSampler::ColumnPosition(int32_t x) const {
    if (mapMode == 7) return step * x - targetCentre[0];
    return double(x) + shiftX + shiftFraction[0] / 256.0;
}

double FrameSampler::RowPosition(int32_t y) const {
    if (mapMode == 7) return step * y - targetCentre[1];
    return double(y) + shiftY + shiftFraction[1] / 256.0;
}

int32_t FrameSampler::MapColumn(int32_t x) {
    return MapAxis(ColumnPosition(x), axisX);
}

int32_t FrameSampler::MapRow(int32_t y) {
    return MapAxis(RowPosition(y), axisY);
}

int32_t FrameSampler::CombineCodes(int32_t column, int32_t row) const {
    return Combine(column, row, sampling > 0);
}

bool FrameSampler::LeftOfSource(int32_t x) const {
    if (mapMode == 7) return step * x - targetCentre[0] <= -step;
    return int64_t{x} + shiftX < 0;
}

int32_t FrameSampler::MapPixel(int32_t x, int32_t y) {
    double u, v;
    switch (mapMode) {
    case 5: {
        double p, q;
        Polynomial(x - targetCentre[0], y - targetCentre[1], p, q);
        u = p + sourceCentre[0];
        v = q + sourceCentre[1];
        break;
    }
    case 8: {
        const double dx = x - targetCentre[0];
        const double ry = targetCentre[1] - y;
        u = sourceCentre[0] + dx * matrix[0] + ry * matrix[3];
        v = sourceCentre[1] - ry * matrix[4] + dx * matrix[3];
        break;
    }
    default:
        u = ColumnPosition(x);
        v = RowPosition(y);
        break;
    }
    // Drops pixels whose footprint misses the frame before the axes are worked out; u = -step
    // means that the footprint ends exactly at the frame's border.
    if (mapMode >= 5 && (u >= axisX.size || u <= -step || v >= axisY.size || v <= -step))
        return kSampleOutside;
    // MapAxis leaves its findings in axisX and axisY, which the samplers read, so a sampler call
    // belongs to the latest mapping that returned a covered code.
    const int32_t column = MapAxis(u, axisX);
    if (column == kSampleOutside) return kSampleOutside;
    return Combine(column, MapAxis(v, axisY), sampling > 0);
}

// --- Sampling ------------------------------------------------------------------

int32_t FrameSampler::Value(int32_t x, int32_t y, int32_t c) const {
    dRGB16 px;
    // There is no range check here: the clipped axis records must keep x and y inside the frame.
    // Copying the bytes avoids relying on the pixel's alignment.
    std::memcpy(&px, base + x * step0 + y * step1, sizeof px);
    return signedValues ? px.Signed(c) : px.Word(c);
}

void FrameSampler::Values(int32_t x, int32_t y, int32_t out[3]) const {
    dRGB16 px;
    std::memcpy(&px, base + x * step0 + y * step1, sizeof px);
    if (signedValues) {
        for (int32_t c = 0; c < 3; ++c)
            out[c] = px.Signed(c);
        return;
    }
    out[0] = px.r;
    out[1] = px.g;
    out[2] = px.b;
}

uint16_t FrameSampler::Weight(int32_t x, int32_t y) const {
    dRGB16 px;
    std::memcpy(&px, base + x * step0 + y * step1, sizeof px);
    return px.tag;
}

int32_t FrameSampler::Part(const FrameSamplerAxis& a, int32_t i) {
    if (i == 0) return a.firstWeight;
    if (i <= a.whole) return 256;
    return a.fraction;
}

void FrameSampler::SampleRgb(int32_t out[3]) const {
    const int32_t x = axisX.current, y = axisY.current;
    if (sampling > 0) {
        int64_t sum[3] = {0, 0, 0};
        for (int32_t j = 0; j <= axisY.whole + 1; ++j) {
            const int32_t wy = Part(axisY, j);
            if (wy == 0) continue;
            for (int32_t i = 0; i <= axisX.whole + 1; ++i) {
                const int32_t wx = Part(axisX, i);
                // Skipping zero weights is also what keeps the loop inside a clipped frame, where
                // the index whole + 1 may lie past the edge.
                if (wx == 0) continue;
                const int64_t w = int64_t{wx} * wy / 256;
                for (int32_t c = 0; c < 3; ++c)
                    sum[c] += w * Value(x + i, y + j, c);
            }
        }
        for (int32_t c = 0; c < 3; ++c)
            out[c] = static_cast<int32_t>(sum[c] / std::max(areaNorm, 1));
        return;
    }
    const int32_t fx = axisX.fraction, fy = axisY.fraction;
    if (limited < 0) {
        const int32_t nx = x + (fx >= 128 ? 1 : 0);
        const int32_t ny = y + (fy >= 128 ? 1 : 0);
        for (int32_t c = 0; c < 3; ++c)
            out[c] = Value(nx, ny, c);
        return;
    }
    // Each of the four pixels is read once for all three channels.
    int32_t p00[3], p10[3], p01[3], p11[3];
    Values(x, y, p00);
    // A neighbour is read just when its fraction is non-zero, since at the frame's edges it may
    // not exist.
    if (fx) Values(x + 1, y, p10);
    if (fy) Values(x, y + 1, p01);
    if (fx && fy) Values(x + 1, y + 1, p11);
    for (int32_t c = 0; c < 3; ++c) {
        const int64_t a = p00[c];
        const int64_t b = fx ? p10[c] : a;
        const int64_t d = fy ? p01[c] : a;
        const int64_t e = fx && fy ? p11[c] : a;
        // Bilinear interpolation in 1/65536: with a = 100, b = 200, fx = 64 and fy = 0 the sum is
        // 8192000, and the shift gives 125. Full 16-bit values would overflow 32 bits.
        const int64_t v =
            a * 65536 + (b - a) * fx * 256 + fy * ((d - a) * 256 + fx * (e + a - b - d));
        out[c] = static_cast<int32_t>(v >> 16);
    }
}

// Colour sums and weight stay in proportion, so out[c] / (out[3] / 256) is the weighted mean. A
// single pixel of value 1000 with tag 2 and factor 1 gives 2000 and 512.
void FrameSampler::SampleWeighted(double out[4], double factor) const {
    double sum[4] = {0, 0, 0, 0};
    const auto add = [&](int32_t x, int32_t y, double w) {
        const double m = Weight(x, y) * w;
        for (int32_t c = 0; c < 3; ++c)
            sum[c] += m * Value(x, y, c);
        sum[3] += m;
    };
    const int32_t x = axisX.current, y = axisY.current;
    if (sampling > 0) {
        for (int32_t j = 0; j <= axisY.whole + 1; ++j) {
            const int32_t wy = Part(axisY, j);
            for (int32_t i = 0; wy != 0 && i <= axisX.whole + 1; ++i) {
                const int32_t wx = Part(axisX, i);
                if (wx != 0) add(x + i, y + j, double(int64_t{wx} * wy / 256));
            }
        }
        const double norm = std::max(areaNorm, 1);
        for (int32_t c = 0; c < 3; ++c)
            out[c] = sum[c] * factor / norm;
        out[3] = sum[3] * factor * 256.0 / norm;
        return;
    }
    const double fx = axisX.fraction / 256.0, fy = axisY.fraction / 256.0;
    if (limited < 0) {
        add(x + (fx >= 0.5 ? 1 : 0), y + (fy >= 0.5 ? 1 : 0), 1.0);
    } else {
        add(x, y, (1 - fx) * (1 - fy));
        if (fx != 0) add(x + 1, y, fx * (1 - fy));
        if (fy != 0) add(x, y + 1, (1 - fx) * fy);
        if (fx != 0 && fy != 0) add(x + 1, y + 1, fx * fy);
    }
    for (int32_t c = 0; c < 3; ++c)
        out[c] = sum[c] * factor;
    out[3] = sum[3] * factor * 256.0;
}

void FrameSampler::SampleBayer(int32_t out[6], int32_t phaseX, int32_t phaseY) const {
    std::fill(out, out + 6, 0);
    const int32_t x = axisX.current, y = axisY.current;
    // The pattern needs a full 2 × 2 block, so the last column and row yield zero samples with
    // zero weights.
    if (x >= axisX.size - 1 || y >= axisY.size - 1) return;
    if (sampling > 0) {
        SampleRgb(out);
        out[3] = out[4] = out[5] = 256;
        return;
    }
    // Colours of p00, p10, p01, p11 by the parity of p00 against the phase.
    static constexpr int32_t kColours[4][4] = {
        {kBayerGreen, kBayerBlue, kBayerRed, kBayerGreen},
        {kBayerBlue, kBayerGreen, kBayerGreen, kBayerRed},
        {kBayerRed, kBayerGreen, kBayerGreen, kBayerBlue},
        {kBayerGreen, kBayerRed, kBayerBlue, kBayerGreen},
    };
    const int32_t q = ((y ^ phaseY) & 1) * 2 + ((x ^ phaseX) & 1);
    const int32_t fx = axisX.fraction, fy = axisY.fraction;
    const int32_t l = (fx * fy) >> 8;
    // The four weights always add up to 256, whatever the truncation in l: fx = 128 and fy = 64
    // give 96, 96, 32 and 32.
    const int32_t weights[4] = {256 - fx - fy + l, fx - l, fy - l, l};
    const int32_t dx[4] = {0, 1, 0, 1};
    const int32_t dy[4] = {0, 0, 1, 1};
    bool greenSeen = false;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t colour = kColours[q][k];
        const int32_t w = weights[k];
        // Rounded, not truncated: truncation would pull every drizzled value
        // down, so that even a constant frame came out darker than it is.
        const int64_t product = int64_t{Value(x + dx[k], y + dy[k], colour)} * w;
        const int32_t value =
            static_cast<int32_t>(product >= 0 ? (product + 128) / 256 : -((128 - product) / 256));
        // A block holds two greens. They are added up with their weights, or without interpolation
        // the heavier one replaces the other.
        if (colour == kBayerGreen && greenSeen) {
            if (limited >= 0) {
                out[colour] += value;
                out[3 + colour] += w;
            } else if (out[3 + colour] < w) {
                out[colour] = value;
                out[3 + colour] = w;
            }
            continue;
        }
        out[colour] = value;
        out[3 + colour] = w;
        if (colour == kBayerGreen) greenSeen = true;
    }
}

int32_t FrameSamplerLimit(int32_t interpolation, double stackScale, bool bayer) {
    return interpolation != 1 || stackScale > (bayer ? 2.0 : 1.0) ? interpolation : 0;
}

void SetUpFrameSampler(FrameSampler& sampler, const ImageListEntry& entry, double stackScale,
                       bool tolerant, int32_t interpolation) {
    const double s = double(entry.scaling) * stackScale;
    // An order of 1, or one that TakeTransformation doesn't support, falls through to the frame's
    // angle and scaling. The polynomial road leaves entry.scaling out and takes its scale from the
    // coefficients.
    if (entry.trans.order >= 2 && sampler.TakeTransformation(entry.trans) != 0) {
        sampler.mapMode = 5;
        sampler.SetScale(sampler.PolynomialScale(stackScale), tolerant);
    } else {
        sampler.SetRotation(SnapUnitValue(std::sin(double(entry.angle))),
                            SnapUnitValue(std::cos(double(entry.angle))), s, tolerant);
    }
    sampler.limited = FrameSamplerLimit(interpolation, stackScale, tolerant);
}
