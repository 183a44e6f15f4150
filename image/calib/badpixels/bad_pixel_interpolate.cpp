// Filling listed bad pixels from rings of good neighbours: colour pixels per
// channel, Bayer mosaics on the lattice of the pixel's colour, in pixel arrays
// and in camera RAW images while they are read.
#include "image/calib/badpixels/bad_pixel_data.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Rings end after the first one whose radius passes this.
constexpr int32_t kLastRingRadius = 50;

double RingLimit(int32_t rho) {
    return double(rho) * rho + 1.0001;
}

int32_t FloorSqrt(double v) {
    return v < 0.0 ? -1 : static_cast<int32_t>(std::floor(std::sqrt(v)));
}

// A limit fitted to the lattice of a Bayer site: even for step 2, of n's parity
// for step 1.
int32_t FitLattice(int32_t c, int32_t d, int32_t n) {
    if (d == 2) return c - (c & 1);
    return ((c ^ n) & 1) ? c - 1 : c;
}

// One pixel to fill: the words still wanted (bits 0 … 2), the ring step D, and
// whether neighbours count per channel (colour) or only when wholly good.
struct Site {
    int32_t x;
    int32_t yFile; // file row as listed, for the mask lookups
    int32_t yAdj;  // file row after the height adjustment, for the values
    int32_t wanted;
    int32_t step;
    bool perChannel;
    bool lattice; // limits fitted to the Bayer lattice, dy in steps of 2
    bool skipNearest;
};

// The ring search of one site. Pixels gives Inside(x, y), Get(x, y, c) and
// Put(x, y, c, v) in adjusted file coordinates.
template <class Pixels> void FillSite(BadPixelReader& reader, Pixels& pixels, Site s) {
    const int32_t dyStep = s.lattice ? 2 : 1;
    int32_t rho = s.skipNearest ? 2 * s.step : s.step;
    double inner = s.skipNearest ? RingLimit(s.step) : 0.0;
    while (s.wanted != 0) {
        int64_t sum[3] = {0, 0, 0};
        int32_t counted[3] = {0, 0, 0};
        auto visit = [&](int32_t dx, int32_t dy) {
            const int32_t nx = s.x + dx;
            const int32_t ny = s.yAdj + dy;
            if (!pixels.Inside(nx, ny)) return;
            const uint8_t bad = reader.MaskAt(s.yFile + dy, nx);
            for (int32_t c = 0; c < 3; ++c) {
                if (!(s.wanted & (1 << c))) continue;
                if (s.perChannel ? (bad & (1 << c)) != 0 : bad != 0) continue;
                sum[c] += pixels.Get(nx, ny, c);
                ++counted[c];
            }
        };
        const double outer = RingLimit(rho);
        for (int32_t n = rho; n >= 0; n -= s.step) {
            int32_t cOut = FloorSqrt(outer + 1.0 - double(n) * n);
            int32_t cIn = n < rho ? FloorSqrt(inner + 1.0 - double(n) * n) : -1;
            if (s.lattice) {
                cOut = FitLattice(cOut, s.step, n);
                cIn = FitLattice(cIn, s.step, n);
            }
            if (cIn >= cOut) continue;
            for (int32_t side = 0; side < (n == 0 ? 1 : 2); ++side) {
                const int32_t dx = side == 0 ? -n : n;
                for (int32_t dy = cOut; dy > cIn && dy >= 0; dy -= dyStep) {
                    visit(dx, dy);
                    if (dy != 0) visit(dx, -dy);
                }
            }
        }
        for (int32_t c = 0; c < 3; ++c) {
            if (!(s.wanted & (1 << c)) || counted[c] == 0) continue;
            pixels.Put(s.x, s.yAdj, c, static_cast<uint16_t>(sum[c] / counted[c]));
            s.wanted &= ~(1 << c);
        }
        if (rho > kLastRingRadius) break;
        inner = outer;
        rho += s.step;
    }
}

// Every listed pixel of an image of width × height: whole rows and columns
// expanded, entries outside skipped. site(x, yFile, yAdj, mask) fills one.
template <class Fill>
void ForEachListedPixel(BadPixelReader& reader, int32_t& current, int32_t width, int32_t height,
                        Fill site) {
    const int32_t ref = reader.ReferenceHeight();
    const int32_t shift = ref != 0 && (height - ref == 1 || height - ref == -1) ? height - ref : 0;
    for (current = 0; current < reader.Count(); ++current) {
        const BadPixelEntry e = reader.Entry(current);
        if (e.x >= width || e.x < -1 || e.y >= height || e.y < -1) continue;
        if (e.y == -1) {
            for (int32_t y = 0; y < height; ++y)
                site(e.x, y - shift, y, e.mask);
            continue;
        }
        const int32_t y = e.y + shift;
        if (y < 0 || y >= height) continue;
        if (e.x == -1) {
            for (int32_t x = 0; x < width; ++x)
                site(x, e.y, y, e.mask);
            continue;
        }
        site(e.x, e.y, y, e.mask);
    }
}

// A two-dimensional array of 8-byte elements stored bottom-up.
struct ArrayPixels {
    char* base;
    int64_t step0;
    int64_t step1;
    int32_t width;
    int32_t height;

    char* At(int32_t x, int32_t y) const { return base + x * step0 + (height - 1 - y) * step1; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    uint16_t Get(int32_t x, int32_t y, int32_t c) const {
        uint16_t v;
        std::memcpy(&v, At(x, y) + 2 * c, sizeof v);
        return v;
    }
    void Put(int32_t x, int32_t y, int32_t c, uint16_t v) const {
        std::memcpy(At(x, y) + 2 * c, &v, sizeof v);
    }
};

// Rows of a grey image held in memory (one sample for every channel), stored
// bottom-up like the array; only channel 0 is written. Neighbours lie within
// the rows held (BadPixelReader::kReachRows).
struct GreyRowPixels {
    uint16_t* samples;
    int32_t width;
    int32_t height;
    int32_t heldFirst;

    uint16_t* At(int32_t x, int32_t y) const {
        return samples + int64_t{height - 1 - y - heldFirst} * width + x;
    }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    uint16_t Get(int32_t x, int32_t y, int32_t) const { return *At(x, y); }
    void Put(int32_t x, int32_t y, int32_t c, uint16_t v) const {
        if (c == 0) *At(x, y) = v;
    }
};

// A RAW image through its row access; every value is channel 0.
struct RawPixels {
    const RawRowSource& raw;

    uint16_t* Row(int32_t y) const {
        return raw.row(raw.context, raw.topDown ? y : raw.height - 1 - y);
    }
    bool Inside(int32_t x, int32_t y) const {
        return x >= 0 && x < raw.width && y >= 0 && y < raw.height;
    }
    uint16_t Get(int32_t x, int32_t y, int32_t) const {
        const uint16_t* row = Row(y);
        return row ? row[x] : 0;
    }
    void Put(int32_t x, int32_t y, int32_t, uint16_t v) const {
        if (uint16_t* row = Row(y)) row[x] = v;
    }
};

} // namespace

bool BadPixelReader::InterpolateArray(Arry& pixels, int32_t mode) {
    if (count <= 0 || pixels.NumDims() < 2 || pixels.ElemSize() != 8) return false;
    Arr2DIter cursor;
    cursor.Init(&pixels);
    if (cursor.end || cursor.axis[0].count <= 0 || cursor.axis[1].count <= 0) return false;
    ArrayPixels grid{cursor.ptr, cursor.axis[0].step, cursor.axis[1].step, cursor.axis[0].count,
                     cursor.axis[1].count};
    const bool colour = mode < 0;
    const bool spread = !colour && (mode & 4) != 0;
    const bool skipNearest = !colour && (mode & 8) != 0;
    const int32_t px = mode & 1;
    const int32_t py = (mode >> 1) & 1;

    ForEachListedPixel(*this, current, grid.width, grid.height,
                       [&](int32_t x, int32_t yFile, int32_t yAdj, uint8_t mask) {
                           Site s{x, yFile, yAdj, 0, 1, colour, !colour, skipNearest};
                           if (colour) {
                               s.wanted = mask & kBadAllChannels;
                           } else {
                               // Sites by the array row, counted from the bottom.
                               const int32_t r = grid.height - 1 - yAdj;
                               const bool green = ((x + px + r + py) & 1) == 0;
                               const int32_t word =
                                   !spread ? 0 : (green ? 1 : (((r + py) & 1) ? 0 : 2));
                               s.wanted = 1 << word;
                               s.step = green ? 1 : 2;
                           }
                           if (s.wanted != 0) FillSite(*this, grid, s);
                       });
    return true;
}

bool BadPixelReader::InterpolateGreyRows(uint16_t* samples, int32_t width, int32_t height,
                                         int32_t heldFirst, int32_t held, int32_t fillFirst,
                                         int32_t fillEnd) {
    if (count <= 0 || !samples || width <= 0 || height <= 0) return false;
    assert(heldFirst <= std::max(0, fillFirst - kReachRows) &&
           heldFirst + held >= std::min(height, fillEnd + kReachRows) &&
           "the held rows must reach beyond the filled ones");
    (void)held;
    GreyRowPixels grid{samples, width, height, heldFirst};
    ForEachListedPixel(*this, current, width, height,
                       [&](int32_t x, int32_t yFile, int32_t yAdj, uint8_t mask) {
                           const int32_t row = height - 1 - yAdj;
                           if (row < fillFirst || row >= fillEnd || !(mask & 1)) return;
                           // Only word 0 is kept; the other words' searches
                           // do not change where it is filled from.
                           FillSite(*this, grid, Site{x, yFile, yAdj, 1, 1, true, false, false});
                       });
    return true;
}

bool BadPixelReader::InterpolateRaw(const RawRowSource& raw, bool notBayer) {
    if (count <= 0 || !raw.row || raw.width <= 0 || raw.height <= 0) return false;
    RawPixels pixels{raw};
    const int32_t px = raw.phase & 1;
    const int32_t py = (raw.phase >> 1) & 1;
    ForEachListedPixel(*this, current, raw.width, raw.height,
                       [&](int32_t x, int32_t yFile, int32_t yAdj, uint8_t) {
                           Site s{x, yFile, yAdj, 1, 1, false, !notBayer, false};
                           if (!notBayer && ((yAdj + px) & 1) != ((x & 1) ^ py)) s.step = 2;
                           FillSite(*this, pixels, s);
                       });
    return true;
}
