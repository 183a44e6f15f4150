// Colour planes of images and mosaics, and their statistics from one histogram.
#include "image/calib/fits/plane_cursor.h"

#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

uint16_t WordAt(const Arr2DIter& it, int32_t x, int32_t y, int32_t c) {
    uint16_t w;
    std::memcpy(&w, it.ptr + x * it.axis[0].step + int64_t{y} * it.axis[1].step + 2 * c, sizeof w);
    return w;
}

// The sites (x, y) of channels 0 … 3 in a cell of phase 0.
constexpr int32_t kSiteX[4] = {0, 1, 1, 0};
constexpr int32_t kSiteY[4] = {1, 1, 0, 0};

// The part of the rectangle (the whole image without one) inside the image;
// false when nothing of it is.
bool ClipToImage(const ArrRect* rect, int32_t imageW, int32_t imageH, int32_t& x0, int32_t& y0,
                 int32_t& w, int32_t& h) {
    x0 = y0 = 0;
    w = imageW;
    h = imageH;
    if (rect) {
        x0 = int32_t(std::min<uint32_t>(rect->start0, uint32_t(imageW)));
        y0 = int32_t(std::min<uint32_t>(rect->start1, uint32_t(imageH)));
        w = int32_t(std::min<int64_t>(rect->count0, imageW - x0));
        h = int32_t(std::min<int64_t>(rect->count1, imageH - y0));
    }
    return w > 0 && h > 0;
}

} // namespace

void GatherPlaneStatistics(PlaneCursor& plane, const Arr2DIter* weight) {
    std::unique_ptr<int32_t[]> histogram(new int32_t[65536]());
    Arr2DIter it = plane.cursor;
    it.Rewind();
    Arr2DIter w;
    if (weight) {
        w = *weight;
        w.Rewind();
    }
    uint64_t sum = 0;
    uint64_t squares = 0;
    int64_t n = 0;
    if (it.ptr && !it.end) {
        do {
            uint16_t v;
            std::memcpy(&v, it.ptr, sizeof v);
            if (weight) {
                uint16_t f = 0;
                if (!w.end) {
                    std::memcpy(&f, w.ptr, sizeof f);
                    w.Next();
                }
                v = static_cast<uint16_t>((uint32_t{v} * f) >> 16);
            }
            sum += v;
            squares += uint64_t{v} * v;
            ++histogram[v];
            ++n;
        } while (it.Next());
    }
    if (n > 0) {
        const double mean = double(sum) / double(n);
        const double variance = double(squares) / double(n) - mean * mean;
        const double deviation = variance > 0 ? std::sqrt(variance) : std::sqrt(mean);
        plane.sum = static_cast<uint64_t>(mean);
        plane.sumSquares = static_cast<uint64_t>(deviation);
    } else {
        plane.sum = plane.sumSquares = 0;
    }
    // One walk up the histogram: each decile takes at least the value after the
    // one before, then values until its share of the samples is reached.
    const int64_t t = n / 10;
    int32_t v = 0;
    int64_t count = histogram[0];
    const auto walkTo = [&](int64_t goal) {
        while (count < goal && v < 65535)
            count += histogram[++v];
    };
    walkTo(t);
    plane.deciles[0] = static_cast<uint16_t>(v);
    for (int32_t k = 2; k <= 8; ++k) {
        if (v < 65535) count += histogram[++v];
        walkTo(k * t);
        plane.deciles[k - 1] = static_cast<uint16_t>(v);
    }
    if (v < 65535) count += histogram[++v];
    walkTo(n);
    plane.maximum = static_cast<uint16_t>(v);
    plane.countAtMaximum = histogram[v];
}

bool ExtractPlane(PlaneCursor& plane, const Arry& image, uint32_t formatWord, int32_t a,
                  const ArrRect* crop) {
    Arr2DIter src;
    src.Init(&image);
    if (!src.ptr) return false;
    const int32_t imageW = src.axis[0].count;
    const int32_t imageH = std::max(src.axis[1].count, 1);
    int32_t x0, y0, w, h;
    if (!ClipToImage(crop, imageW, imageH, x0, y0, w, h)) return false;
    if (crop) src.Seek(x0, y0);
    const bool mosaic = (formatWord & kFormatBayer) != 0;
    const int32_t matrix = (formatWord & kFormatMatrixMask) >> kFormatMatrixShift;
    const int32_t d = (matrix ^ (x0 & 1)) ^ ((y0 & 1) << 1);

    int32_t pw, ph, ox = x0, oy = y0, sx = 1, sy = 1;
    std::vector<uint16_t> out;
    if (!mosaic) {
        pw = w;
        ph = h;
        out.resize(size_t(pw) * ph);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out[size_t(y) * pw + x] =
                    a >= 0 && a <= 2 ? WordAt(src, x, y, a)
                                     : uint16_t((WordAt(src, x, y, 0) + WordAt(src, x, y, 1) +
                                                 WordAt(src, x, y, 2)) /
                                                3);
    } else {
        sx = sy = 2;
        const int32_t site = a >= 0 ? std::min(a, 3) : 1;
        const int32_t xs = (kSiteX[site] + (d & 1)) % 2;
        const int32_t ys = (kSiteY[site] + ((d >> 1) & 1)) % 2;
        if (a >= 0) {
            pw = xs == 0 ? (w + 1) / 2 : w / 2;
            ph = ys == 0 ? (h + 1) / 2 : h / 2;
            ox += xs;
            oy += ys;
            if (pw > 0 && ph > 0) {
                out.resize(size_t(pw) * ph);
                for (int32_t j = 0; j < ph; ++j)
                    for (int32_t i = 0; i < pw; ++i)
                        out[size_t(j) * pw + i] = WordAt(src, xs + 2 * i, ys + 2 * j, 0);
            }
        } else if (a == -1 || a == -3) {
            pw = w / 2;
            ph = h / 2;
            if (a == -1) {
                ox += xs;
                oy += ys;
            }
            if (pw > 0 && ph > 0) {
                out.resize(size_t(pw) * ph);
                for (int32_t j = 0; j < ph; ++j) {
                    for (int32_t i = 0; i < pw; ++i) {
                        const int32_t cx = 2 * i, cy = 2 * j;
                        if (a == -1) {
                            const int32_t g1 = WordAt(src, cx + xs, cy + ys, 0);
                            const int32_t g2 = WordAt(src, cx + 1 - xs, cy + 1 - ys, 0);
                            out[size_t(j) * pw + i] = uint16_t((g1 + g2) >> 1);
                        } else {
                            const int32_t s = WordAt(src, cx, cy, 0) + WordAt(src, cx + 1, cy, 0) +
                                              WordAt(src, cx, cy + 1, 0) +
                                              WordAt(src, cx + 1, cy + 1, 0);
                            out[size_t(j) * pw + i] = uint16_t(s >> 2);
                        }
                    }
                }
            }
        } else {
            // Both green lattices: per cell row the greens of its first image row,
            // then those of its second.
            pw = w / 2;
            ph = h & ~1;
            sy = 1;
            if (pw > 0 && ph > 0) {
                out.resize(size_t(pw) * ph);
                for (int32_t y = 0; y < ph; ++y) {
                    const int32_t gx = (y & 1) == ys ? xs : 1 - xs;
                    for (int32_t i = 0; i < pw; ++i)
                        out[size_t(y) * pw + i] = WordAt(src, 2 * i + gx, y, 0);
                }
            }
        }
    }
    if (out.empty()) return false;
    plane.samples = std::move(out);
    plane.channel = a;
    plane.width = pw;
    plane.height = ph;
    plane.xOrigin = ox;
    plane.yOrigin = oy;
    plane.xStep = sx;
    plane.yStep = sy;
    plane.xCentre = static_cast<float>(imageW / 2);
    plane.yCentre = static_cast<float>(imageH / 2);
    plane.cursor.InitRaw(reinterpret_cast<char*>(plane.samples.data()), pw, ph, 2, int64_t{pw} * 2);
    GatherPlaneStatistics(plane, nullptr);
    return true;
}

void CopyPlane(PlaneCursor& dst, const PlaneCursor& src) {
    if (&dst == &src) return;
    const char* base =
        src.samples.empty() ? nullptr : reinterpret_cast<const char*>(src.samples.data());
    dst = src;
    if (base && dst.cursor.ptr) {
        // The same position in the new buffer.
        dst.cursor.ptr = reinterpret_cast<char*>(dst.samples.data()) + (src.cursor.ptr - base);
    }
}

bool InitPlane(PlaneCursor& plane, const Arry& image, int32_t channel, int32_t flags,
               const ArrRect* rect) {
    Arr2DIter it;
    it.Init(&image);
    if (!it.ptr || channel < 0 || channel > 3) return false;
    const int32_t imageW = it.axis[0].count;
    const int32_t imageH = std::max(it.axis[1].count, 1);
    int32_t x0, y0, w, h;
    if (!ClipToImage(rect, imageW, imageH, x0, y0, w, h)) return false;
    int32_t dx = 0, dy = 0, step = 1, columns = w, rows = h;
    if (!(flags & kPlaneFullPixels)) {
        // The phase at the rectangle's corner, then the channel's first site.
        const int32_t phase = (flags & kPlaneMatrixMask) ^ (x0 & 1) ^ ((y0 & 1) << 1);
        dx = (phase & 1) ^ kSiteX[channel];
        dy = ((phase >> 1) + kSiteY[channel]) & 1;
        step = 2;
        const bool floor = flags & kPlaneFloorCounts;
        columns = floor || dx ? w / 2 : (w + 1) / 2;
        rows = floor || dy ? h / 2 : (h + 1) / 2;
        if (columns < 2 || rows < 2) return false;
    }
    it.Crop(ArrRect{uint32_t(x0 + dx), uint32_t(columns), uint32_t(step), uint32_t(y0 + dy),
                    uint32_t(rows), uint32_t(step)});
    if (flags & kPlaneFullPixels) it.SetData(it.ptr + 2 * channel);
    plane.cursor = it;
    plane.channel = channel;
    plane.samples.clear();
    plane.xOrigin = x0 + dx;
    plane.yOrigin = y0 + dy;
    plane.xStep = plane.yStep = step;
    plane.xCentre = float(imageW / 2);
    plane.yCentre = float(imageH / 2);
    plane.width = columns;
    plane.height = rows;
    return true;
}
