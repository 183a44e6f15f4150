/*
 * Finds where one or two rectangular sections of a master picture lie in another frame, and turns
 * their positions into a shift, rotation and scale. Positions are integers in 1/256 pixel.
 * PlaceRegion is the hub: it rounds the target, lets centroid steps and a hill climb improve it,
 * refreshes the region's pictures and measure, and moves the second region where the options ask
 * for it. Setup and a filled master picture must come before MasterStatistics, whose centroid and
 * sharpness later steps compare against. ComputeTransform and PredictRegions convert between
 * positions and a list entry's transformation, in opposite directions.
 */
#include "image/stack/align/align_region.h"

#include "core/arrays/arry.h"
#include "fit/engines/lsq_linear_fit.h"
#include "image/calib/pixels/shifted_dib_cursor.h"
#include "image/stack/list/image_list.h"
#include "image/geometry/image_rect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void RegionPicture::Create(int32_t w, int32_t h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    bgr.assign(size_t(width) * size_t(height) * 3, 0);
}

void AlignRegion::Setup(const ImageRect& section, int32_t masterW, int32_t masterH) {
    const auto axis = [](const AxisRange& a, int32_t size, int32_t& origin, int32_t& centre,
                         int32_t& length) {
        // The start is clamped first, so that the room left for the count cannot be negative when
        // a section begins beyond the master.
        const int64_t start = std::min<int64_t>(a.start, size);
        const int64_t step = std::max(a.step, 1);
        const int64_t count = std::min<int64_t>(a.count, (size - start) / step);
        origin = int32_t(start * 256);
        // Distance of the section's centre from the picture's centre, times 256; the factor 128
        // takes care of the halves. Start 100, count 50 and size 640 give (200 + 50 - 640) * 128 =
        // -49920, which is -195 pixels.
        centre = int32_t((2 * start + count - size) * 128);
        length = int32_t(std::max<int64_t>(count, 0));
    };
    axis(section.x, masterW, originX, centreX, width);
    axis(section.y, masterH, originY, centreY, height);
    master.Create(width, height);
    difference.Create(width, height);
    frame.Create(width, height);
    curX = prevX = startX = originX;
    curY = prevY = startY = originY;
    outside = 0;
    wholeFrame = false;
}

// Zoom above 1 enlarges, below 0 reduces by its absolute value, and 0 or 1 leaves the number
// alone. Reducing drops the remainder, so a round trip can lose pixels: at zoom -4, 10 becomes 2
// and FromScreen returns 8.
int32_t AlignRegion::ToScreen(int32_t n) const {
    if (zoom > 1) return n * zoom;
    if (zoom < 0) return n / -zoom;
    return n;
}

int32_t AlignRegion::FromScreen(int32_t n) const {
    if (zoom > 1) return n / zoom;
    if (zoom < 0) return n * -zoom;
    return n;
}

// Adding 127 instead of 128 sends exact halves down: 128 gives 0, 129 gives 256 and -128 gives
// -256. The mask works on the two's complement bits, so negative values round the same way as
// positive ones.
int32_t RoundWholePixel(int32_t v) {
    return int32_t(uint32_t(v + 127) & ~uint32_t(0xFF));
}

// Rounds to 1/2^r pixel, from whole pixels at r = 0 to eighths at r = 3, again with halves going
// down. For r = 3, 100 becomes (100 + 15) with its low five bits cleared, which is 96 or three
// eighths.
int32_t RoundResolution(int32_t v, int32_t r) {
    r = std::clamp(r, 0, 3);
    const int32_t half = (1 << (7 - r)) - 1;
    return int32_t(uint32_t(v + half) & ~uint32_t((1 << (8 - r)) - 1));
}

// Writes whole pixels, then an apostrophe and the eighths if there are any: 416 is 256 + 160 and
// gives 1'5. Finer fractions are cut off, not rounded. The 64-bit copy lets the smallest int32_t
// be negated without overflow.
void FormatOffset(std::string& text, int32_t value) {
    int64_t v = value;
    if (v < 0) {
        text += '-';
        v = -v;
    }
    text += std::to_string(v >> 8);
    if (v & 0xE0) {
        text += '\'';
        text += char('0' + ((v >> 5) & 7));
    }
}

// Relates the differences between neighbouring blocks to their brightness, as a percentage, so a
// picture with all levels scaled alike keeps about the same value. A result of -1 means that there
// are too few blocks or no usable contrast; callers must handle it before dividing.
double RegionSharpness(const RegionPicture& picture, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    const int32_t bx = std::clamp(w / 30, 2, 5), by = std::clamp(h / 30, 2, 5);
    const int32_t a = w / bx, b = h / by;
    if (a < 3 || b < 3) return -1.0;
    // The reduced image: block means of the 8-bit values times 256.
    std::vector<int32_t> reduced(size_t(a) * size_t(b) * 3, 0);
    const auto at = [&](int32_t x, int32_t y) { return &reduced[(size_t(y) * size_t(a) + x) * 3]; };
    for (int32_t y = 0; y < b; ++y)
        for (int32_t x = 0; x < a; ++x) {
            int32_t sums[3] = {0, 0, 0};
            for (int32_t j = 0; j < by; ++j)
                for (int32_t i = 0; i < bx; ++i) {
                    const int32_t px = x0 + x * bx + i, py = y0 + y * by + j;
                    // Pixels outside the picture add nothing, yet the divisor stays the full block
                    // area, so blocks that hang over the edge come out darker.
                    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
                    const uint8_t* p = picture.Pixel(px, py);
                    for (int c = 0; c < 3; ++c)
                        sums[c] += p[c];
                }
            for (int c = 0; c < 3; ++c)
                at(x, y)[c] = sums[c] * 256 / (bx * by);
        }
    // The margin is at least one block, which keeps the reads of the right and lower neighbours
    // below inside the reduced image.
    const int32_t mx = int32_t(0.1 * a) + 1, my = int32_t(0.1 * b) + 1;
    std::vector<uint8_t> marks(reduced.size(), 0);
    const auto mark = [&](int32_t x, int32_t y, int c) {
        if (x >= 0 && y >= 0) marks[(size_t(y) * size_t(a) + x) * 3 + c] = 1;
    };
    for (int32_t y = my; y < b - my; ++y)
        for (int32_t x = mx; x < a - mx; ++x)
            for (int c = 0; c < 3; ++c)
                if (at(x, y)[c] >= 40 * 256) {
                    mark(x, y, c);
                    // The left and upper neighbours are marked too, because their differences to
                    // the right and downwards lead into this bright block. Without them its left
                    // and upper edges would not count.
                    mark(x - 1, y, c);
                    mark(x, y - 1, c);
                }
    int64_t d = 0, l = 0;
    for (int32_t y = my; y < b - my; ++y)
        for (int32_t x = mx; x < a - mx; ++x)
            for (int c = 0; c < 3; ++c) {
                if (!marks[(size_t(y) * size_t(a) + x) * 3 + c]) continue;
                const int64_t v = at(x, y)[c], right = at(x + 1, y)[c], down = at(x, y + 1)[c];
                // With v = 100, right = 80 and down = 60, d grows by 40 + 20 = 60 and l by 100 +
                // 70 = 170, which alone would give 35.3. The factor 256 of the means cancels out
                // in the quotient.
                d += std::llabs(v - down) + std::llabs(right - v);
                l += v + (right + down) / 2;
            }
    if (l == 0 || d == 0) return -1.0;
    return 100.0 * double(d) / double(l);
}

namespace {

// A walk over the frame picture at a region's position, shifted by its
// fractions; samples outside the frame (all of them without a frame) are
// invalid and black.
ShiftedDibCursor FrameWalk(const RegionPicture* frame, const AlignRegion& r) {
    ShiftedDibCursor it;
    if (frame && !frame->Empty())
        it.Attach(frame->bgr.data(), frame->width, frame->height, 3, int64_t(frame->width) * 3);
    else
        it.Attach(nullptr, 0, 0, 3, 0);
    it.SetWindow(r.curX, r.curY, r.width, r.height);
    return it;
}

// Blue, green and red of a sample, as the pictures order them.
void SampleBgr(const Dib24& v, int32_t out[3]) {
    out[0] = v.b;
    out[1] = v.g;
    out[2] = v.r;
}

// Q of a pixel's channel sum for the centroid of a method.
double CentroidWeight(int32_t f, int32_t method) {
    // Higher powers let bright pixels dominate the centroid: a sum of 300 against one of 100
    // weighs 3, 9 or 27 times as much.
    const double v = f;
    return method == 2 ? v * v : method == 3 ? v * v * v : v;
}

// The whole-pixel measure cache of the sub-pixel search.
class MeasureCache {
public:
    // The window covers 20 x 20 whole-pixel positions and follows the search. -1.0 marks an empty
    // cell, so it must not be a value that a measure can take. Clear has to run before the first
    // use, as it fills the cells.
    static constexpr int32_t kSize = 20;
    void Clear(int32_t x, int32_t y) {
        std::fill(std::begin(cells_), std::end(cells_), -1.0);
        ox_ = x - 10;
        oy_ = y - 10;
    }
    double Get(int32_t x, int32_t y) const {
        const int32_t i = x - ox_, j = y - oy_;
        if (i < 0 || j < 0 || i >= kSize || j >= kSize) return -1.0;
        return cells_[j * kSize + i];
    }
    // Moves the window just far enough to hold the new position before writing. Cells pushed over
    // the edge are forgotten and have to be measured again if they are needed.
    void Put(int32_t x, int32_t y, double v) {
        Shift(x - ox_, 0);
        Shift(y - oy_, 1);
        cells_[(y - oy_) * kSize + (x - ox_)] = v;
    }

private:
    // Moves the window on one axis so that index i lies inside it.
    void Shift(int32_t i, int axis) {
        // Index 22 gives a move of 3, after which the position has index 19, the last one; index
        // -2 gives -2 and ends at 0.
        int32_t by = i < 0 ? i : i >= kSize ? i - kSize + 1 : 0;
        if (by == 0) return;
        if (std::abs(by) >= kSize) {
            std::fill(std::begin(cells_), std::end(cells_), -1.0);
        } else {
            // The copy goes through a second array because source and target cells overlap.
            double moved[kSize * kSize];
            std::fill(std::begin(moved), std::end(moved), -1.0);
            for (int32_t j = 0; j < kSize; ++j)
                for (int32_t k = 0; k < kSize; ++k) {
                    const int32_t si = axis == 0 ? k + by : k, sj = axis == 0 ? j : j + by;
                    if (si >= 0 && sj >= 0 && si < kSize && sj < kSize)
                        moved[j * kSize + k] = cells_[sj * kSize + si];
                }
            std::copy(std::begin(moved), std::end(moved), std::begin(cells_));
        }
        (axis == 0 ? ox_ : oy_) += by;
    }
    double cells_[kSize * kSize];
    int32_t ox_ = 0, oy_ = 0;
};

// One line search of the hill climb on an axis with step t; e is the measure at
// the current position and is kept up to date.
template <class Measure>
void LineSearch(AlignRegion& r, int axis, int32_t t, double& e, Measure measure) {
    // `e` must be the measure at the current position on entry; on return it belongs to the
    // position reached. The reference makes each change of `pos` visible to `measure`, which reads
    // the region itself.
    int32_t& pos = axis == 0 ? r.curX : r.curY;
    pos += t;
    const double f = measure();
    int32_t dir;
    // If a step forward is worse, the walk goes back to the start and tries the other direction.
    // Otherwise both sides are measured and the better one becomes the new position, with a tie
    // going to the negative side.
    if (e < f) {
        pos -= t;
        dir = -t;
    } else {
        pos -= 2 * t;
        const double g = measure();
        if (f < g) {
            pos += 2 * t;
            dir = t;
            e = f;
        } else {
            dir = -t;
            e = g;
        }
    }
    // Walks on while the measure strictly falls, then takes back the last step. Equal values end
    // the walk, so it cannot run on across a flat area. Measures 8, 7, 7.5 along the way stop it
    // at 7.
    for (;;) {
        pos += dir;
        const double v = measure();
        if (v < e) {
            e = v;
        } else {
            pos -= dir;
            break;
        }
    }
}

} // namespace

// The centroid is taken relative to the region's middle, as in CentroidShift, so that the two can
// be subtracted directly. A black master gets centroid 0.
void RegionMatcher::MasterStatistics(AlignRegion& r) const {
    double sx = 0.0, sy = 0.0, sq = 0.0;
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            const uint8_t* p = r.master.Pixel(x, y);
            const double q = CentroidWeight(p[0] + p[1] + p[2], search.method);
            sx += (x - (r.width - 1) / 2.0) * q;
            sy += (y - (r.height - 1) / 2.0) * q;
            sq += q;
        }
    r.masterCx = sq > 0 ? sx / sq : 0.0;
    r.masterCy = sq > 0 ? sy / sq : 0.0;
    // The floor also replaces the -1 of a region without usable sharpness, so the quotient in
    // DisplayMeasure stays positive.
    r.sharpness = std::max(RegionSharpness(r.master, 0, 0, r.width, r.height), 0.01);
}

// Smaller is better. Method 1 is the mean absolute difference, method 2 the root mean square
// difference, and the others, method 4 included, use 100 times one minus the normalised
// correlation. That last form hardly reacts to a frame that is evenly brighter or darker than the
// master.
double RegionMatcher::CompareMeasure(const AlignRegion& r) const {
    if (!frame) return 100.0;
    const int method = search.method;
    double s = 0.0, a2 = 1.0, b2 = 1.0;
    int64_t n = 0;
    ShiftedDibCursor it = FrameWalk(frame, r);
    int32_t v[3];
    for (int32_t j = 0; j < r.height; ++j)
        for (int32_t i = 0; i < r.width; ++i) {
            it.NextInWindow();
            // Samples outside the frame enter neither the sum nor the count, so the mean covers
            // just the overlapping part.
            if (!it.Valid()) continue;
            SampleBgr(it.result, v);
            const uint8_t* m = r.master.Pixel(i, j);
            // The picture is blue, green, red; the levels are red, green, blue.
            for (int c = 0; c < 3; ++c) {
                if (search.levels[2 - c] == 0) continue;
                const double a = m[c], b = v[c];
                if (method == 1) {
                    s += std::fabs(b - a);
                    ++n;
                } else if (method == 2) {
                    s += (b - a) * (b - a);
                    ++n;
                } else {
                    s += a * b;
                    a2 += a * a;
                    b2 += b * b;
                }
            }
        }
    if (!(s > 0)) return 100.0;
    if (method == 1) return s / double(n);
    if (method == 2) return std::sqrt(s / double(n));
    return (1.0 - s / std::sqrt(a2 * b2)) * 100.0;
}

// Besides the measure this fills the region's frame and difference pictures. Method 3 takes the
// correlation branch, as in CompareMeasure, while method 4 reports sharpness here although the
// search goes by correlation.
double RegionMatcher::DisplayMeasure(AlignRegion& r) const {
    int method = search.method == 3 ? 0 : search.method;
    double s = 0.0, a2 = 0.1, b2 = 0.1;
    int64_t n = 0;
    ShiftedDibCursor it = FrameWalk(frame, r);
    int32_t v[3];
    for (int32_t j = 0; j < r.height; ++j)
        for (int32_t i = 0; i < r.width; ++i) {
            uint8_t* d = r.difference.Pixel(i, j);
            uint8_t* f = r.frame.Pixel(i, j);
            const uint8_t* m = r.master.Pixel(i, j);
            // The cursor advances once per pixel, before the validity test, to stay in step with i
            // and j.
            it.NextInWindow();
            SampleBgr(it.result, v);
            if (!it.Valid()) {
                // Where the frame has no sample, the difference shows the master itself, as though
                // the frame were black there.
                std::copy(m, m + 3, d);
                std::fill(f, f + 3, uint8_t(0));
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                f[c] = uint8_t(v[c]);
                d[c] = uint8_t(std::abs(v[c] - m[c]));
                if (search.levels[2 - c] == 0) continue;
                const double a = m[c], b = v[c];
                if (method == 1 || method == 4) {
                    s += std::fabs(b - a);
                    ++n;
                } else if (method == 2) {
                    s += (b - a) * (b - a);
                    ++n;
                } else {
                    s += a * b;
                    a2 += a * a;
                    b2 += b * b;
                }
            }
        }
    double result;
    if (method == 4) {
        const int32_t x0 = std::max(r.curX >> 8, 0), y0 = std::max(r.curY >> 8, 0);
        const double own =
            frame ? std::max(RegionSharpness(*frame, x0, y0, r.width, r.height), 0.01) : 0.01;
        const double h = r.sharpness / own;
        // The two curves meet at 1 when frame and master are equally sharp. A master twice as
        // sharp (h = 2) gives 11, and h = 0.8 gives exp(-1), about 0.37, so a sharper frame has
        // the lower value.
        result = h >= 1.0 ? std::max(10.0 * h - 9.0, 0.0) : std::exp(5.0 * (h - 1.0));
    } else if (s == 0.0) {
        result = 100.0;
    } else if (method == 1) {
        result = s / double(n);
    } else if (method == 2) {
        result = std::sqrt(s / double(n));
    } else {
        result = (1.0 - s / std::sqrt(a2 * b2)) * 100.0;
    }
    // SumMeasures adds up this stored value, so it is current only after the region has been
    // displayed at its position.
    r.measure = result;
    return result;
}

// Gives master centroid minus frame centroid in whole pixels, and the caller subtracts it. With
// the master's light at +2 and the frame's at +5 the result is -3, which moves the region 3 pixels
// to the right, after the light.
void RegionMatcher::CentroidShift(const AlignRegion& r, int32_t& dx, int32_t& dy) const {
    dx = dy = 0;
    if (!frame) return;
    const int32_t x0 = std::max(r.curX >> 8, 0), y0 = std::max(r.curY >> 8, 0);
    double sx = 0.0, sy = 0.0, sq = 0.0;
    for (int32_t y = 0; y < r.height && y0 + y < frame->height; ++y)
        for (int32_t x = 0; x < r.width && x0 + x < frame->width; ++x) {
            const uint8_t* p = frame->Pixel(x0 + x, y0 + y);
            const double q = CentroidWeight(p[0] + p[1] + p[2], search.method);
            sx += (x - (r.width - 1) / 2.0) * q;
            sy += (y - (r.height - 1) / 2.0) * q;
            sq += q;
        }
    // A region without light has no centroid: no step.
    if (!(sq > 0)) return;
    const double ddx = r.masterCx - sx / sq, ddy = r.masterCy - sy / sq;
    // A unit of 512 is two pixels, so the shift is rounded to an even number: 3 becomes 2 *
    // floor(2.0) = 4.
    if (search.unit == 512) {
        dx = 2 * int32_t(std::floor(ddx / 2 + 0.5));
        dy = 2 * int32_t(std::floor(ddy / 2 + 0.5));
    } else {
        dx = int32_t(std::floor(ddx + 0.5));
        dy = int32_t(std::floor(ddy + 0.5));
    }
}

// Positive `steps` allow that many centroid corrections from a whole-pixel start. With zero or
// negative `steps` the target is just rounded to the chosen resolution.
void RegionMatcher::MoveRegionTo(AlignRegion& r, int32_t tx, int32_t ty, int32_t steps) const {
    const int32_t u = search.unit;
    const int32_t fw = frame ? frame->width : 0, fh = frame ? frame->height : 0;
    r.outside = 0;
    // A region counts as outside when less than one unit of it overlaps the frame on that side.
    if (tx < u - r.width * 256) r.outside |= kRegionLeftOut;
    if (tx > fw * 256 - u) r.outside |= kRegionRightOut;
    if (ty < u - r.height * 256) r.outside |= kRegionLowOut;
    if (ty > fh * 256 - u) r.outside |= kRegionHighOut;
    const bool byResolution = r.outside != 0 || steps <= 0;
    const auto place = [&](int32_t t, int32_t c, int32_t origin) {
        // Rounding applies to the distance from `c`, which is added back afterwards, so a fraction
        // in search.cx or search.cy survives.
        int32_t g = t - c;
        g = byResolution ? RoundResolution(g, search.resolution) : RoundWholePixel(g);
        if (u == 512) {
            // Brings a whole-pixel g to an even number of pixels from the origin, moving it
            // towards zero: with origin 0, 768 becomes 512 and -256 becomes 0.
            const int32_t rest = (g - origin) & 0x1FF;
            if (rest != 0) g += g > 0 ? -rest : rest;
        }
        return c + g;
    };
    r.curX = place(tx, search.cx, r.originX);
    r.curY = place(ty, search.cy, r.originY);
    if (r.outside) return;
    for (int32_t k = 0; k < steps; ++k) {
        int32_t dx, dy;
        CentroidShift(r, dx, dy);
        if (dx == 0 && dy == 0) break;
        // A quarter of the region's size is the most that one correction may move, so one
        // misleading centroid cannot throw the region far away.
        dx = std::clamp(dx, -(r.width / 4), r.width / 4);
        dy = std::clamp(dy, -(r.height / 4), r.height / 4);
        r.curX -= dx * 256;
        r.curY -= dy * 256;
    }
}

void RegionMatcher::PixelSearch(AlignRegion& r) const {
    double e = CompareMeasure(r);
    int axis = 0;
    const auto measure = [&] { return CompareMeasure(r); };
    // The step shrinks from radius * step down to one step. Three searches per size on alternating
    // axes make the next size begin with the other axis: x, y, x and then y, x, y.
    for (int32_t n = std::max(search.radius, 1); n >= 1; --n)
        for (int k = 0; k < 3; ++k, axis ^= 1)
            LineSearch(r, axis, n * search.step, e, measure);
}

void RegionMatcher::SearchOffset(AlignRegion& r) const {
    const int32_t u = search.unit;
    // The cache is indexed by whole pixels, so the climb must start on one; fractions would make
    // different positions share a cell.
    r.curX = RoundWholePixel(r.curX);
    r.curY = RoundWholePixel(r.curY);
    MeasureCache cache;
    cache.Clear(r.curX >> 8, r.curY >> 8);
    const auto measure = [&] {
        const double v = CompareMeasure(r);
        cache.Put(r.curX >> 8, r.curY >> 8, v);
        return v;
    };
    double e = measure();
    int first = 0;
    for (int32_t n = std::max(search.radius, 1); n >= 1; --n, first ^= 1) {
        LineSearch(r, first, n * u, e, measure);
        LineSearch(r, first ^ 1, n * u, e, measure);
        LineSearch(r, first, n * u, e, measure);
    }
    const int32_t radius = search.interpolation;
    // An interpolation radius of 1 gives 3 x 3 samples around the best position, and a radius of 2
    // gives 5 x 5.
    const int32_t side = 2 * radius + 1;
    const int32_t bestX = r.curX, bestY = r.curY;
    Arry xs, ys, zs;
    xs.Construct1D(kArryDouble, side * side);
    ys.Construct1D(kArryDouble, side * side);
    zs.Construct1D(kArryDouble, side * side);
    int32_t k = 0;
    for (int32_t j = -radius; j <= radius; ++j)
        for (int32_t i = -radius; i <= radius; ++i, ++k) {
            r.curX = bestX + i * u;
            r.curY = bestY + j * u;
            double v = cache.Get(r.curX >> 8, r.curY >> 8);
            // Many neighbours were measured during the climb and come from the cache; the others
            // are measured now.
            if (v == -1.0) v = CompareMeasure(r);
            xs.At1D<double>(k) = i;
            ys.At1D<double>(k) = j;
            zs.At1D<double>(k) = v;
        }
    // Sampling moved the region, so the best position is put back before the fit, whose failure
    // leaves through a plain return.
    r.curX = bestX;
    r.curY = bestY;
    double p[6] = {0, 0, 0, 0, 0, 0};
    try {
        LSqLinear2DFit fit(p, 6, nullptr);
        fit.SetData(&xs, &ys, &zs, nullptr);
        fit.Fit();
    } catch (...) {
        return; // no surface: the whole-pixel best stays
    }
    // Solves for the point where both slopes vanish, with coefficients in the order 1, x, x², y,
    // xy, y². For p[1] = -1 and p[2] = p[5] = 1, the others 0, d is 4 and vx is 0.5. A zero d
    // means there is no single such point.
    const double d = 4 * p[2] * p[5] - p[4] * p[4];
    if (d == 0.0 || !std::isfinite(d)) return;
    const double vx = (p[3] * p[4] - 2 * p[5] * p[1]) / d;
    const double vy = (p[1] * p[4] - 2 * p[2] * p[3]) / d;
    const auto correction = [&](double v) {
        if (!std::isfinite(v)) return 0;
        // The clamp comes before the conversion because a nearly flat surface can put the point so
        // far out that int32_t would overflow.
        const float scaled = float(std::clamp(v, -1e6, 1e6) * 256.0);
        const int32_t c = RoundResolution(int32_t(scaled), search.resolution);
        // Half a unit is the limit, so the fit refines the best sample but cannot replace it by a
        // distant point.
        return std::clamp(c, -(u / 2), u / 2);
    };
    r.curX += correction(vx);
    r.curY += correction(vy);
}

double RegionMatcher::SumMeasures() const {
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += regions[i].measure;
    return sum;
}

// Compares the line from region 1 to region 0 in the master with the same line in the frame. The
// angle ends in (-pi, pi]. The scale is master length over frame length, so 100 pixels in the
// master and 50 in the frame give 2.
void RegionMatcher::RegionRotation(double& angle, double& scale) const {
    angle = 0.0;
    scale = 1.0;
    if (count < 2) return;
    const AlignRegion& a = regions[0];
    const AlignRegion& b = regions[1];
    const double mx = (a.centreX - b.centreX) / 256.0, my = (a.centreY - b.centreY) / 256.0;
    const double fx = mx + ((a.curX - a.originX) - (b.curX - b.originX)) / 256.0;
    const double fy = my + ((a.curY - a.originY) - (b.curY - b.originY)) / 256.0;
    angle = std::atan2(fy, fx) - std::atan2(my, mx);
    while (angle <= -M_PI)
        angle += 2 * M_PI;
    while (angle > M_PI)
        angle -= 2 * M_PI;
    const double f2 = fx * fx + fy * fy;
    scale = f2 > 0 ? std::sqrt((mx * mx + my * my) / f2) : 1.0;
    if (std::fabs(scale - 1.0) < 1e-7) scale = 1.0;
}

// A negative `i` just refreshes the display of all regions. Zero `steps` places without searching,
// a negative count searches without centroid corrections, and a positive one does both.
void RegionMatcher::PlaceRegion(int32_t i, int32_t tx, int32_t ty, int32_t steps, bool noSnap) {
    if (i < 0) {
        for (int32_t k = 0; k < count; ++k)
            DisplayMeasure(regions[k]);
        return;
    }
    AlignRegion& r = regions[i];
    // Remembers where a search began, so that SwapPositions can go back there. Plain moves leave
    // the remembered position alone.
    if (steps != 0) {
        r.startX = r.curX;
        r.startY = r.curY;
    }
    MoveRegionTo(r, tx, ty, steps);
    if (!r.outside && steps != 0) {
        if (SubPixel())
            SearchOffset(r);
        else
            PixelSearch(r);
    }
    DisplayMeasure(r);
    if (count < 2) return;
    AlignRegion& other = regions[1 - i];
    // Without manual rotation both regions keep the same offset from their origins, so moving one
    // moves the other.
    if (!(options & kManualRotation)) {
        other.curX = other.originX + (r.curX - r.originX);
        other.curY = other.originY + (r.curY - r.originY);
        DisplayMeasure(other);
    } else if (!noSnap && (options & kManualSnapScale)) {
        double angle, q;
        RegionRotation(angle, q);
        const double g = std::floor(q + 0.5);
        // Pulls a scale within about 3 percent of a whole number onto it by moving the other
        // region along the connecting line. For q = 1.98, g is 2 and 1 - g / q is about -0.0101,
        // so the line gets roughly 1 percent shorter and the scale rises to about 2.
        if (q != g && g >= 1 && std::fabs(1 - g / q) <= 0.03) {
            const double vx =
                (other.centreX - other.originX + other.curX) - (r.centreX - r.originX + r.curX);
            const double vy =
                (other.centreY - other.originY + other.curY) - (r.centreY - r.originY + r.curY);
            other.curX += int32_t(vx * (1 - g / q));
            other.curY += int32_t(vy * (1 - g / q));
            DisplayMeasure(other);
        }
    }
}

// Flags of -1 move both regions; otherwise bit 0 selects the region. Region 1, or a set bit 3,
// restricts a move under manual rotation to the chosen region. The deltas are subtracted, so a
// positive dx lowers the region's position.
void RegionMatcher::MoveRegions(int32_t flags, int32_t& dx, int32_t& dy, int32_t steps) {
    const bool all = flags == -1;
    const int32_t i = all ? 0 : (flags & 1);
    const bool thisOnly = !all && ((flags & 1) || (flags & 8));
    const bool parallel = (options & kManualParallel) != 0;
    const bool follow = (options & kManualFollow) != 0;
    AlignRegion& r = regions[i];
    // Snapping is held back while the second region is still to move, since it would act on a
    // half-finished pair.
    const bool coupled = Rotation() && (all || parallel || (steps != 0 && follow)) && !thisOnly;
    const int32_t beforeX = r.curX, beforeY = r.curY;
    PlaceRegion(i, r.curX - dx, r.curY - dy, steps, coupled);
    if (count < 2) return;
    AlignRegion& other = regions[1 - i];
    if (options & kManualRotation) {
        if (thisOnly) return;
        if (steps == 0) {
            if (!parallel && !all) return;
            PlaceRegion(1 - i, other.curX - dx, other.curY - dy, 0, dx == 0 && dy == 0);
        } else {
            // The distance really covered, search included, is handed to the other region. With
            // following it then searches from there without centroid steps; with parallel movement
            // alone it just goes along.
            const int32_t mx = r.curX - beforeX, my = r.curY - beforeY;
            if (follow || all)
                PlaceRegion(1 - i, other.curX + mx, other.curY + my, -1, true);
            else if (parallel)
                PlaceRegion(1 - i, other.curX + mx, other.curY + my, 0, true);
        }
        return;
    }
    if (i == 0 && steps != 0 && follow) {
        const double before = SumMeasures();
        PlaceRegion(1, other.curX, other.curY, steps, true);
        if (SumMeasures() > before) PlaceRegion(0, r.curX, r.curY, 0, true);
    }
}

void RegionMatcher::MoveRegionPixels(int32_t i, int32_t dx, int32_t dy) {
    const AlignRegion& r = regions[i];
    const int32_t gx = r.curX - r.originX - search.cx, gy = r.curY - r.originY - search.cy;
    // Adds the fraction to the delta so that the region lands on a whole pixel. With gx = 300 and
    // dx = 1 the delta is 256 + 300 - 256 = 300, which leaves an offset of 0.
    int32_t deltaX = dx * 256 + gx - RoundWholePixel(gx);
    int32_t deltaY = dy * 256 + gy - RoundWholePixel(gy);
    MoveRegions(i, deltaX, deltaY, 0);
}

void RegionMatcher::ComputeTransform(ImageListEntry& e) const {
    const AlignRegion& r = regions[0];
    double a = r.curX - r.originX, b = r.curY - r.originY;
    double angle = 0.0, scale = 1.0;
    if (Rotation()) {
        RegionRotation(angle, scale);
        // Sines and cosines very close to 0, 1 or -1 are made exact, so quarter turns bring no
        // tiny shifts into the result.
        const auto exact = [](double v) {
            for (double w : {0.0, 1.0, -1.0})
                if (std::fabs(v - w) < 1e-7) return w;
            return v;
        };
        const double s = exact(std::sin(angle)), c = exact(std::cos(angle));
        const double cx = r.centreX, cy = r.centreY;
        // Takes off the part of the movement that turning and scaling about the picture's centre
        // cause at the region's centre. What remains is the shift of the picture as a whole.
        a -= (cx * c - cy * s) / scale - cx;
        b -= (cy * c + cx * s) / scale - cy;
    }
    e.shiftX = float(a - search.cx);
    e.shiftY = float(b - search.cy);
    e.SetAngle(angle);
    e.SetScaling(scale);
    e.DeriveLinearTrans();
}

// Works backwards from ComputeTransform and writes the start positions, leaving the current ones
// untouched until SwapPositions exchanges them. A scaling that is not positive counts as 1 because
// it is a divisor.
void RegionMatcher::PredictRegions(const ImageListEntry& e) {
    const double angle = e.angle, scale = e.scaling > 0 ? e.scaling : 1.0;
    const bool turn = Rotation() && (angle != 0.0 || scale != 1.0);
    for (int32_t k = 0; k < count; ++k) {
        AlignRegion& r = regions[k];
        double x = r.originX + search.cx + e.shiftX, y = r.originY + search.cy + e.shiftY;
        if (turn) {
            // The region's centre turned by the angle and divided by the scale.
            const double cx = r.centreX, cy = r.centreY;
            x += (cx * std::cos(angle) - cy * std::sin(angle)) / scale - cx;
            y += (cy * std::cos(angle) + cx * std::sin(angle)) / scale - cy;
        }
        r.startX = int32_t(std::lround(x));
        r.startY = int32_t(std::lround(y));
    }
}

void RegionMatcher::SwapPositions() {
    for (int32_t k = 0; k < count; ++k) {
        AlignRegion& r = regions[k];
        std::swap(r.curX, r.startX);
        std::swap(r.curY, r.startY);
        // Zero `steps` keep PlaceRegion from overwriting the start position that was just swapped
        // in, and the last argument prevents snapping while the pair is being exchanged.
        PlaceRegion(k, r.curX, r.curY, 0, true);
        if (!Rotation()) break;
        if (!(options & (kManualFollow | kManualParallel)) && (options & kManualSnapScale)) break;
    }
}
