// Whole-image demosaicing of dRGB16 Bayer arrays: the shared border filler and the
// bilinear, VNG, PPG and AHD interpolations, the reduction to Bayer samples and
// the phase adjustment for turned images.
#include "image/calib/render/demosaic.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_grid_p.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pixels of an image array as words, with the colour of each phase position.
struct Plane : PixelGrid {
    // colour[y & 1][x & 1]
    int32_t colour[2][2] = {};

    uint16_t* At(int32_t x, int32_t y) const {
        return reinterpret_cast<uint16_t*>(PixelGrid::At(x, y));
    }
    int32_t Colour(int32_t x, int32_t y) const { return colour[y & 1][x & 1]; }
};

bool MakePlane(Arry& image, BayerPhase phase, Plane& plane) {
    if (!plane.Attach(image)) return false;
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 2; ++x)
            plane.colour[y][x] = phase.ColourAt(x, y);
    }
    return true;
}

inline uint16_t Clamp16(int32_t v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

// Lines of at least this many pixels' worth go to one thread.
constexpr int64_t kMinLinesPerBand = 16;

// True when the image's lines run along y (x is the axis of the larger step): the
// kernels then walk y inside and split x over the threads.
bool LinesAlongY(const Plane& p) {
    return std::abs(p.sy) <= std::abs(p.sx);
}

// Calls f(x, y) for every pixel of [x0, x1) × [y0, y1), walking the axis of the
// smaller step inside and splitting the other over the threads. Only for passes
// in which no pixel reads what another pixel of the same pass writes.
template <typename F>
void ForPixels(const Plane& p, int32_t x0, int32_t x1, int32_t y0, int32_t y1, const F& f) {
    if (x1 <= x0 || y1 <= y0) return;
    if (LinesAlongY(p)) {
        ParallelLines(x1 - x0, kMinLinesPerBand, [&](int64_t begin, int64_t end) {
            for (int32_t x = x0 + int32_t(begin); x < x0 + int32_t(end); ++x) {
                for (int32_t y = y0; y < y1; ++y)
                    f(x, y);
            }
        });
        return;
    }
    ParallelLines(y1 - y0, kMinLinesPerBand, [&](int64_t begin, int64_t end) {
        for (int32_t y = y0 + int32_t(begin); y < y0 + int32_t(end); ++y) {
            for (int32_t x = x0; x < x1; ++x)
                f(x, y);
        }
    });
}

// The missing colours of pixel (x, y) of a w × h mosaic as the means of the
// samples of that colour among the pixel and its eight neighbours inside the
// image (unsigned integer division); a colour without such a sample is left.
template <typename SampleAt>
void BorderPixel(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t (&colour)[2][2],
                 const SampleAt& sample, uint16_t* px) {
    uint32_t sum[3] = {0, 0, 0};
    uint32_t count[3] = {0, 0, 0};
    for (int32_t yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy) {
        for (int32_t xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
            const int32_t c = colour[yy & 1][xx & 1];
            sum[c] += sample(xx, yy);
            ++count[c];
        }
    }
    const int32_t own = colour[y & 1][x & 1];
    for (int32_t c = 0; c < 3; ++c) {
        if (c != own && count[c] != 0) px[c] = static_cast<uint16_t>(sum[c] / count[c]);
    }
}

void FillBorder(const Plane& p, int32_t w) {
    const auto sample = [&](int32_t x, int32_t y) { return p.At(x, y)[p.Colour(x, y)]; };
    for (int32_t y = 0; y < p.h; ++y) {
        const bool band = y < w || y >= p.h - w;
        for (int32_t x = 0; x < p.w; ++x) {
            if (!band && x == w && p.w - w > x) x = p.w - w;
            BorderPixel(x, y, p.w, p.h, p.colour, sample, p.At(x, y));
        }
    }
}

// The eight neighbours as (row, column) offsets, in the order of the gradient
// directions: NW, N, NE, E, SE, S, SW, W.
constexpr int32_t kDirRow[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int32_t kDirCol[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

// The bilinear means of a standard Bayer pattern (greens on one diagonal, red and
// blue apart) with the lines along y and pixels packed along them: per column, the
// means of the two direct neighbours across and along the column at greens, and of
// the four direct and the four diagonal neighbours at reds and blues, as unsigned
// floor divisions. These are exactly the weighted sums of the general table below
// (weights 2 for direct, 1 for diagonal neighbours, factor 256 / total).
//
// Each band of columns keeps the samples (and tag words) of three neighbouring
// columns as 16-bit words, so a pixel's own sample is taken out of its 8 bytes
// once and every pixel of the band is written once, whole: the pass moves a read
// and a write of each pixel and no more. False when the image or the pattern does
// not fit this path.
struct BilinearColumn {
    const uint16_t* s[3]; // samples of columns x - 1, x, x + 1 from row `first`
    const uint16_t* tag;  // tag words of column x from row `first`
    int32_t first = 0;
    uint16_t* out;    // column x's pixels, 4 words each
    int32_t n;        // the column's red or blue word
    int32_t greenRow; // parity of the column's green rows
    // Stored past the caches, for a result that is not read again soon; needs
    // row 1 of `out` on 16 bytes.
    bool stream = false;
    // The green of a red or blue site as the row decoder forms it: the mean of
    // the horizontal and the vertical pair's means (else the mean of all four).
    bool pairMeans = false;
};

// Pixel y of a column by the scalar formulas.
template <bool kPairMeans> inline void BilinearPixel(const BilinearColumn& c, int32_t y) {
    const int32_t i = y - c.first;
    const uint16_t* l = c.s[0];
    const uint16_t* m = c.s[1];
    const uint16_t* r = c.s[2];
    uint16_t* px = c.out + 4 * int64_t{y};
    const uint32_t h = uint32_t{l[i]} + r[i];
    const uint32_t v = uint32_t{m[i - 1]} + m[i + 1];
    if ((y & 1) == c.greenRow) {
        px[c.n] = uint16_t(v >> 1);
        px[1] = m[i];
        px[2 - c.n] = uint16_t(h >> 1);
    } else {
        px[c.n] = m[i];
        px[1] = kPairMeans ? uint16_t(((h >> 1) + (v >> 1)) >> 1) : uint16_t((h + v) >> 2);
        px[2 - c.n] = uint16_t((uint32_t{l[i - 1]} + l[i + 1] + r[i - 1] + r[i + 1]) >> 2);
    }
    px[3] = c.tag[i];
}

#if defined(__SSE2__)
// floor((a + b) / 2) of unsigned words.
inline __m128i HalfSum(__m128i a, __m128i b, __m128i one) {
    return _mm_sub_epi16(_mm_avg_epu16(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
}
// floor((a + b + c + d) / 4) of unsigned words, without leaving 16 bits: from the
// two halves and whether both pair sums were odd.
inline __m128i QuarterSum(__m128i a, __m128i b, __m128i c, __m128i d, __m128i one) {
    const __m128i ab = HalfSum(a, b, one);
    const __m128i cd = HalfSum(c, d, one);
    const __m128i bothOdd =
        _mm_and_si128(_mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), one);
    return _mm_sub_epi16(_mm_avg_epu16(ab, cd),
                         _mm_andnot_si128(bothOdd, _mm_and_si128(_mm_xor_si128(ab, cd), one)));
}
#endif

// Rows [y, end) of a column (rows y - 1 and end read), eight at a time where the
// processor has the vector words.
template <bool kPairMeans> void RowsOfColumn(const BilinearColumn& c, int32_t y, int32_t end) {
#if defined(__SSE2__)
    // Streamed stores go whole to 16 bytes.
    if (c.stream && y < end && (reinterpret_cast<uintptr_t>(c.out + 4 * int64_t{y}) & 15) != 0)
        BilinearPixel<kPairMeans>(c, y++);
    const __m128i one = _mm_set1_epi16(1);
    // Lane k holds row y + k: the green rows are the even lanes when y has the
    // green rows' parity.
    const __m128i greenLanes = (y & 1) == c.greenRow ? _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1)
                                                     : _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
    auto load = [](const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    auto pick = [&](__m128i green, __m128i colour) {
        return _mm_or_si128(_mm_and_si128(greenLanes, green), _mm_andnot_si128(greenLanes, colour));
    };
    for (; y + 8 <= end; y += 8) {
        const int32_t i = y - c.first;
        const __m128i l = load(c.s[0] + i), lu = load(c.s[0] + i - 1), ld = load(c.s[0] + i + 1);
        const __m128i r = load(c.s[2] + i), ru = load(c.s[2] + i - 1), rd = load(c.s[2] + i + 1);
        const __m128i m = load(c.s[1] + i), mu = load(c.s[1] + i - 1), md = load(c.s[1] + i + 1);
        const __m128i own = pick(HalfSum(mu, md, one), m);
        const __m128i green =
            pick(m, kPairMeans ? HalfSum(HalfSum(l, r, one), HalfSum(mu, md, one), one)
                               : QuarterSum(l, r, mu, md, one));
        const __m128i other = pick(HalfSum(l, r, one), QuarterSum(lu, ld, ru, rd, one));
        const __m128i w0 = c.n == 0 ? own : other;
        const __m128i w2 = c.n == 0 ? other : own;
        const __m128i tag = load(c.tag + i);
        const __m128i lo01 = _mm_unpacklo_epi16(w0, green);
        const __m128i hi01 = _mm_unpackhi_epi16(w0, green);
        const __m128i lo23 = _mm_unpacklo_epi16(w2, tag);
        const __m128i hi23 = _mm_unpackhi_epi16(w2, tag);
        auto* out = reinterpret_cast<__m128i*>(c.out + 4 * int64_t{y});
        const __m128i pixels[4] = {_mm_unpacklo_epi32(lo01, lo23), _mm_unpackhi_epi32(lo01, lo23),
                                   _mm_unpacklo_epi32(hi01, hi23), _mm_unpackhi_epi32(hi01, hi23)};
        for (int32_t k = 0; k < 4; ++k) {
            if (c.stream) {
                _mm_stream_si128(out + k, pixels[k]);
            } else {
                _mm_storeu_si128(out + k, pixels[k]);
            }
        }
    }
#endif
    for (; y < end; ++y)
        BilinearPixel<kPairMeans>(c, y);
}

void BilinearColumnRows(const BilinearColumn& c, int32_t y, int32_t end) {
    if (c.pairMeans)
        RowsOfColumn<true>(c, y, end);
    else
        RowsOfColumn<false>(c, y, end);
}

// The own samples and tag words of a column of h packed pixels whose even rows
// hold colour `even` and odd rows colour `odd`.
void TakeColumnSamples(const uint16_t* px, int32_t h, int32_t even, int32_t odd, uint16_t* samples,
                       uint16_t* tags) {
    int32_t y = 0;
#if defined(__SSE2__)
    // Eight pixels turned into their four words of eight lanes each.
    for (; y + 8 <= h; y += 8) {
        const auto* in = reinterpret_cast<const __m128i*>(px + 4 * int64_t{y});
        const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
        const __m128i v2 = _mm_loadu_si128(in + 2), v3 = _mm_loadu_si128(in + 3);
        const __m128i a0 = _mm_unpacklo_epi16(v0, v1), a1 = _mm_unpackhi_epi16(v0, v1);
        const __m128i a2 = _mm_unpacklo_epi16(v2, v3), a3 = _mm_unpackhi_epi16(v2, v3);
        const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
        const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
        const __m128i words[4] = {_mm_unpacklo_epi64(b0, b2), _mm_unpackhi_epi64(b0, b2),
                                  _mm_unpacklo_epi64(b1, b3), _mm_unpackhi_epi64(b1, b3)};
        const __m128i evenLanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
        const __m128i s = _mm_or_si128(_mm_and_si128(evenLanes, words[even]),
                                       _mm_andnot_si128(evenLanes, words[odd]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + y), s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tags + y), words[3]);
    }
#endif
    for (; y < h; ++y) {
        samples[y] = px[4 * int64_t{y} + ((y & 1) ? odd : even)];
        tags[y] = px[4 * int64_t{y} + 3];
    }
}

// The bilinear result with its outer ring, in one pass over the columns: the ring
// is filled from the same columns of samples as the inside, in the band that owns
// the column, so no pass walks the image across its lines. With `pairMeans` the
// greens of red and blue sites are the row decoder's, and the outer columns are
// decoded inside as it decodes them, with the column beyond the edge mirrored
// (their first and last pixels stay for PairMeansEdgeRows).
bool BilinearColumns(const Plane& p, bool pairMeans = false) {
    if (!LinesAlongY(p) || p.sy != int64_t(sizeof(dRGB16)) || p.w < 3 || p.h < 3) return false;
    const auto c = p.colour;
    const bool greensFalling = c[0][0] == kBayerGreen && c[1][1] == kBayerGreen &&
                               c[0][1] != kBayerGreen && c[1][0] != kBayerGreen &&
                               c[0][1] != c[1][0];
    const bool greensRising = c[0][1] == kBayerGreen && c[1][0] == kBayerGreen &&
                              c[0][0] != kBayerGreen && c[1][1] != kBayerGreen &&
                              c[0][0] != c[1][1];
    if (!greensFalling && !greensRising) return false;
    const int32_t w = p.w, h = p.h;
    // A band's first and last columns are read by the neighbouring bands, so they
    // are written only when every band is done.
    struct HeldColumn {
        int32_t x;
        std::vector<uint16_t> words;
    };
    std::vector<HeldColumn> held;
    std::mutex holding;
    ParallelLines(w - 2, kMinLinesPerBand, [&](int64_t begin, int64_t end) {
        // Three columns of samples and tags, used round.
        std::vector<uint16_t> ring(size_t(h) * 6);
        auto samplesOf = [&](int32_t x) { return ring.data() + size_t(x % 3) * size_t(h); };
        auto tagsOf = [&](int32_t x) { return ring.data() + size_t(3 + x % 3) * size_t(h); };
        auto take = [&](int32_t x) {
            TakeColumnSamples(reinterpret_cast<const uint16_t*>(p.At(x, 0)), h, c[0][x & 1],
                              c[1][x & 1], samplesOf(x), tagsOf(x));
        };
        // Only columns of the ring are read.
        const auto sample = [&](int32_t x, int32_t y) { return samplesOf(x)[y]; };
        // Pixel y of column x of the outer ring, written whole to `out`.
        auto border = [&](int32_t x, int32_t y, uint16_t* out) {
            uint16_t* px = out + 4 * int64_t{y};
            px[c[y & 1][x & 1]] = samplesOf(x)[y];
            px[3] = tagsOf(x)[y];
            BorderPixel(x, y, w, h, p.colour, sample, px);
        };
        // Column x between its neighbours' samples, its first and last pixel by
        // the ring's rule.
        auto fill = [&](int32_t x, const uint16_t* left, const uint16_t* right, uint16_t* out) {
            BilinearColumn column;
            column.s[0] = left;
            column.s[1] = samplesOf(x);
            column.s[2] = right;
            column.tag = tagsOf(x);
            column.out = out;
            column.greenRow = c[0][x & 1] == kBayerGreen ? 0 : 1;
            column.n = c[1 - column.greenRow][x & 1];
            column.pairMeans = pairMeans;
            BilinearColumnRows(column, 1, h - 1);
            border(x, 0, column.out);
            border(x, h - 1, column.out);
        };
        // The outer columns are read by no other band.
        auto outerColumn = [&](int32_t x) {
            auto* out = reinterpret_cast<uint16_t*>(p.At(x, 0));
            if (pairMeans) {
                const uint16_t* inner = samplesOf(x == 0 ? 1 : w - 2);
                fill(x, inner, inner, out);
                return;
            }
            for (int32_t y = 0; y < h; ++y)
                border(x, y, out);
        };
        const int32_t first = 1 + int32_t(begin);
        const int32_t last = int32_t(end);
        std::vector<HeldColumn> edges;
        take(first - 1);
        take(first);
        if (first == 1) outerColumn(0);
        for (int32_t x = first; x <= last; ++x) {
            take(x + 1);
            auto* out = reinterpret_cast<uint16_t*>(p.At(x, 0));
            if (x == first || x == last) {
                edges.push_back(HeldColumn{x, std::vector<uint16_t>(size_t(h) * 4)});
                out = edges.back().words.data();
            }
            fill(x, samplesOf(x - 1), samplesOf(x + 1), out);
        }
        if (last == w - 2) outerColumn(w - 1);
        const std::lock_guard<std::mutex> hold(holding);
        for (HeldColumn& e : edges)
            held.push_back(std::move(e));
    });
    ParallelLines(int64_t(held.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            const HeldColumn& e = held[size_t(i)];
            std::memcpy(p.At(e.x, 0), e.words.data(), size_t(h) * sizeof(dRGB16));
        }
    });
    return true;
}

// Rows [y0, y1) of the columns of a mosaic kept by rows, as runs of 16-bit words
// by columns, made eight columns at a time. The blocks of the last two columns
// asked for are kept, so columns x - 1, x and x + 1 can be held at once.
class MosaicColumns {
public:
    MosaicColumns(const uint16_t* row0, int64_t rowStep, int32_t w, int32_t rows)
        : row0_(row0), step_(rowStep), w_(w), words_(size_t(16) * size_t(rows)) {}

    void SetRows(int32_t y0, int32_t y1) {
        y0_ = y0;
        n_ = y1 - y0;
        loaded_[0] = loaded_[1] = -1;
    }
    // Column x's samples from row y0 on.
    const uint16_t* Column(int32_t x) {
        const int32_t block = x / 8;
        const int32_t slot = block & 1;
        if (loaded_[slot] != block) Load(block, slot);
        return words_.data() + (size_t(slot) * 8 + size_t(x % 8)) * size_t(n_);
    }

private:
    void Load(int32_t block, int32_t slot) {
        loaded_[slot] = block;
        const int32_t x0 = block * 8;
        const int32_t columns = std::min(8, w_ - x0);
        uint16_t* out = words_.data() + size_t(slot) * 8 * size_t(n_);
        const uint16_t* first = row0_ + y0_ * step_ + x0;
        int32_t y = 0;
#if defined(__SSE2__)
        // Eight rows of eight samples turned into eight columns of eight.
        for (; columns == 8 && y + 8 <= n_; y += 8) {
            __m128i r[8];
            for (int32_t k = 0; k < 8; ++k)
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + (y + k) * step_));
            __m128i a[8];
            for (int32_t k = 0; k < 4; ++k) {
                a[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
                a[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
            }
            const __m128i b[8] = {_mm_unpacklo_epi32(a[0], a[2]), _mm_unpackhi_epi32(a[0], a[2]),
                                  _mm_unpacklo_epi32(a[1], a[3]), _mm_unpackhi_epi32(a[1], a[3]),
                                  _mm_unpacklo_epi32(a[4], a[6]), _mm_unpackhi_epi32(a[4], a[6]),
                                  _mm_unpacklo_epi32(a[5], a[7]), _mm_unpackhi_epi32(a[5], a[7])};
            for (int32_t k = 0; k < 4; ++k) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(2 * k) * size_t(n_) + y),
                                 _mm_unpacklo_epi64(b[k], b[k + 4]));
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + size_t(2 * k + 1) * size_t(n_) + y),
                    _mm_unpackhi_epi64(b[k], b[k + 4]));
            }
        }
#endif
        for (; y < n_; ++y) {
            const uint16_t* row = first + y * step_;
            for (int32_t k = 0; k < columns; ++k)
                out[size_t(k) * size_t(n_) + size_t(y)] = row[k];
        }
    }

    const uint16_t* row0_;
    int64_t step_;
    int32_t w_;
    std::vector<uint16_t> words_;
    int32_t y0_ = 0, n_ = 0;
    int32_t loaded_[2] = {-1, -1};
};

// Rows a band of columns takes at a time from a mosaic kept by rows: few enough
// pages and cache lines for the columns' turn to find them again.
constexpr int32_t kSampleRowsPerTile = 256;

// The bilinear result of a mosaic kept by rows written into the plane, every
// pixel once and whole, the inner rows past the caches. False when the plane
// does not fit the column path.
bool BilinearFromSamples(const uint16_t* row0, int64_t rowStep, const Plane& p,
                         bool pairMeans = false) {
    if (!LinesAlongY(p) || p.sy != int64_t(sizeof(dRGB16)) || p.w < 3 || p.h < 3) return false;
    const int32_t w = p.w, h = p.h;
    const auto sample = [&](int32_t x, int32_t y) { return row0[y * rowStep + x]; };
    ParallelLines(w, kMinLinesPerBand, [&](int64_t begin, int64_t end) {
        MosaicColumns columns(row0, rowStep, w, kSampleRowsPerTile + 2);
        const std::vector<uint16_t> tags(size_t(kSampleRowsPerTile) + 2, dRGB16::kTag);
        for (int32_t y0 = 0; y0 < h; y0 += kSampleRowsPerTile) {
            const int32_t y1 = std::min(h, y0 + kSampleRowsPerTile);
            const int32_t first = std::max(0, y0 - 1);
            columns.SetRows(first, std::min(h, y1 + 1));
            for (int32_t x = int32_t(begin); x < int32_t(end); ++x) {
                uint16_t* out = reinterpret_cast<uint16_t*>(p.At(x, 0));
                // A pixel of the outer ring: its sample in every word, then the means.
                auto border = [&](int32_t y) {
                    uint16_t* px = out + 4 * int64_t{y};
                    px[0] = px[1] = px[2] = sample(x, y);
                    px[3] = dRGB16::kTag;
                    BorderPixel(x, y, w, h, p.colour, sample, px);
                };
                const bool outer = x == 0 || x == w - 1;
                if (outer && !pairMeans) {
                    for (int32_t y = y0; y < y1; ++y)
                        border(y);
                    continue;
                }
                // The row decoder mirrors a row at its ends.
                const int32_t left = outer ? (x == 0 ? 1 : w - 2) : x - 1;
                const int32_t right = outer ? left : x + 1;
                BilinearColumn column;
                column.s[0] = columns.Column(left);
                column.s[1] = columns.Column(x);
                column.s[2] = columns.Column(right);
                column.tag = tags.data();
                column.first = first;
                column.out = out;
                column.greenRow = p.colour[0][x & 1] == kBayerGreen ? 0 : 1;
                column.n = p.colour[1 - column.greenRow][x & 1];
                column.stream = true;
                column.pairMeans = pairMeans;
                BilinearColumnRows(column, std::max(y0, 1), std::min(y1, h - 1));
                if (y0 == 0) border(0);
                if (y1 == h) border(h - 1);
            }
        }
#if defined(__SSE2__)
        _mm_sfence();
#endif
    });
    return true;
}

// The bilinear means inside the outer ring by a table of neighbours, for any
// pattern and layout; the ring must be filled already.
void BilinearInside(const Plane& p) {
    // Per phase position: each neighbour's byte offset, colour and weight shift
    // (1 for the four direct neighbours, 0 for the diagonals), and per colour the
    // factor 256 / sum of the weights.
    struct Entry {
        int64_t offset[8];
        int32_t colour[8];
        int32_t shift[8];
        uint32_t factor[3];
        int32_t own;
    };
    Entry table[2][2];
    for (int32_t py = 0; py < 2; ++py) {
        for (int32_t px = 0; px < 2; ++px) {
            Entry& e = table[py][px];
            uint32_t weight[3] = {0, 0, 0};
            for (int32_t i = 0; i < 8; ++i) {
                e.offset[i] = kDirCol[i] * p.sx + kDirRow[i] * p.sy;
                e.colour[i] = p.colour[(py + kDirRow[i] + 2) & 1][(px + kDirCol[i] + 2) & 1];
                e.shift[i] = (kDirRow[i] == 0 || kDirCol[i] == 0) ? 1 : 0;
                weight[e.colour[i]] += 1u << e.shift[i];
            }
            for (int32_t c = 0; c < 3; ++c)
                e.factor[c] = weight[c] ? 256 / weight[c] : 0;
            e.own = p.colour[py][px];
        }
    }
    // Every pixel reads only its neighbours' own samples and writes only its
    // missing colours, so the pixels are independent of each other.
    ForPixels(p, 1, p.w - 1, 1, p.h - 1, [&](int32_t x, int32_t y) {
        const Entry& e = table[y & 1][x & 1];
        char* centre = reinterpret_cast<char*>(p.At(x, y));
        uint32_t sum[3] = {0, 0, 0};
        for (int32_t i = 0; i < 8; ++i) {
            const auto* n = reinterpret_cast<const uint16_t*>(centre + e.offset[i]);
            sum[e.colour[i]] += uint32_t{n[e.colour[i]]} << e.shift[i];
        }
        auto* px = reinterpret_cast<uint16_t*>(centre);
        for (int32_t c = 0; c < 3; ++c) {
            if (c != e.own) px[c] = static_cast<uint16_t>((sum[c] * e.factor[c]) >> 8);
        }
    });
}

// The whole bilinear result, outer ring included.
void Bilinear(const Plane& p) {
    if (BilinearColumns(p)) return;
    FillBorder(p, 1);
    BilinearInside(p);
}

// --- VNG: gradient terms of our own over the 5 × 5 neighbourhood. Per direction
// D: the pair through the centre (-D, +D) and the centre with the pixel 2D away,
// both with weight shift 1, and pairs 2D apart beside the centre line with shift 0.
struct VngTerm {
    int8_t y1, x1, y2, x2;
    uint8_t shift;
    uint8_t dir;
};

std::vector<VngTerm> VngTerms() {
    std::vector<VngTerm> terms;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t dy = kDirRow[d];
        const int32_t dx = kDirCol[d];
        auto add = [&](int32_t y1, int32_t x1, int32_t y2, int32_t x2, int32_t shift) {
            terms.push_back(VngTerm{int8_t(y1), int8_t(x1), int8_t(y2), int8_t(x2), uint8_t(shift),
                                    uint8_t(d)});
        };
        add(-dy, -dx, dy, dx, 1);
        add(0, 0, 2 * dy, 2 * dx, 1);
        if (dy == 0 || dx == 0) {
            // Orthogonal: the lines one pixel to either side.
            const int32_t py = dx;
            const int32_t pxo = dy;
            for (int32_t s = -1; s <= 1; s += 2) {
                add(s * py - dy, s * pxo - dx, s * py + dy, s * pxo + dx, 0);
                add(s * py, s * pxo, s * py + 2 * dy, s * pxo + 2 * dx, 0);
            }
        } else {
            // Diagonal: the two pairs beside the diagonal through the centre.
            add(-dy, 0, dy, 2 * dx, 0);
            add(0, -dx, 2 * dy, dx, 0);
        }
    }
    return terms;
}

void Vng(const Plane& p) {
    if (p.w < 5 || p.h < 5) return;
    const std::vector<VngTerm> terms = VngTerms();
    // Per phase position (2 × 2 suffice for a Bayer pattern): the terms that apply
    // as byte offsets, and per direction the neighbour and the two-step pixel.
    struct Code {
        int64_t a, b;
        int32_t colour;
        int32_t shift;
        int32_t dir;
    };
    struct Phase {
        std::vector<Code> codes;
        int64_t neighbour[8];
        int64_t twoStep[8];
        bool hasTwoStep[8]; // the pixel 2 steps away has the centre's colour
        int32_t own;
    };
    Phase phases[2][2];
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t col = 0; col < 2; ++col) {
            Phase& ph = phases[row][col];
            auto colourAt = [&](int32_t dy, int32_t dx) {
                return p.colour[(row + dy + 4) & 1][(col + dx + 4) & 1];
            };
            ph.own = colourAt(0, 0);
            for (const VngTerm& t : terms) {
                const int32_t k = colourAt(t.y1, t.x1);
                if (colourAt(t.y2, t.x2) != k) continue;
                const int32_t d = (colourAt(0, 1) == k && colourAt(1, 0) == k) ? 2 : 1;
                if (std::abs(t.y1 - t.y2) == d && std::abs(t.x1 - t.x2) == d) continue;
                ph.codes.push_back(
                    Code{t.x1 * p.sx + t.y1 * p.sy, t.x2 * p.sx + t.y2 * p.sy, k, t.shift, t.dir});
            }
            for (int32_t d = 0; d < 8; ++d) {
                ph.neighbour[d] = kDirCol[d] * p.sx + kDirRow[d] * p.sy;
                ph.hasTwoStep[d] = colourAt(kDirRow[d], kDirCol[d]) != ph.own &&
                                   colourAt(2 * kDirRow[d], 2 * kDirCol[d]) == ph.own;
                ph.twoStep[d] = 2 * ph.neighbour[d];
            }
        }
    }
    // The result of one pixel from the bilinear values of its 5 × 5 neighbourhood.
    auto pixel = [&](int32_t x, int32_t y, uint16_t* out) {
        const Phase& ph = phases[y & 1][x & 1];
        const char* centre = reinterpret_cast<const char*>(p.At(x, y));
        const auto* cpx = reinterpret_cast<const uint16_t*>(centre);
        int32_t gradient[8] = {};
        for (const Code& c : ph.codes) {
            const int32_t a = reinterpret_cast<const uint16_t*>(centre + c.a)[c.colour];
            const int32_t b = reinterpret_cast<const uint16_t*>(centre + c.b)[c.colour];
            gradient[c.dir] += std::abs(a - b) << c.shift;
        }
        std::memcpy(out, cpx, 6);
        const int32_t gmin = *std::min_element(gradient, gradient + 8);
        const int32_t gmax = *std::max_element(gradient, gradient + 8);
        if (gmax == 0) return;
        const int32_t threshold = gmin + (gmax >> 1);
        int32_t sum[3] = {0, 0, 0};
        int32_t num = 0;
        const int32_t own = ph.own;
        for (int32_t d = 0; d < 8; ++d) {
            if (gradient[d] > threshold) continue;
            const auto* n = reinterpret_cast<const uint16_t*>(centre + ph.neighbour[d]);
            for (int32_t c = 0; c < 3; ++c) {
                if (c == own && ph.hasTwoStep[d]) {
                    const auto* t = reinterpret_cast<const uint16_t*>(centre + ph.twoStep[d]);
                    sum[c] += (cpx[own] + t[own]) >> 1;
                } else {
                    sum[c] += n[c];
                }
            }
            ++num;
        }
        for (int32_t c = 0; c < 3; ++c) {
            if (c != own) out[c] = Clamp16(cpx[own] + (sum[c] - sum[own]) / num);
        }
    };
    // Lines along the axis of the smaller step, in bands split over the threads.
    // Inside a band each line is written back two lines late from a ring of three,
    // so that its neighbours still read bilinear values; the first two and the
    // last two lines of a band (which the neighbouring bands read) are held until
    // every band is done. The result does not depend on the number of bands.
    const bool alongY = LinesAlongY(p);
    const int32_t outerEnd = (alongY ? p.w : p.h) - 2;
    const int32_t innerEnd = (alongY ? p.h : p.w) - 2;
    const int32_t lines = outerEnd - 2;
    const size_t lineWords = size_t(innerEnd - 2) * 3;
    const int32_t bands = std::max(1, std::min(lines / 16, ParallelThreads() * 2));
    auto bandStart = [&](int32_t band) { return 2 + int32_t(int64_t{lines} * band / bands); };
    std::unique_ptr<uint16_t[]> held(new (std::nothrow) uint16_t[size_t(bands) * 4 * lineWords]);
    if (!held) return;
    // The held slot of a line of a band, or -1 for a line written from the ring.
    auto heldSlot = [](int32_t line, int32_t first, int32_t last) {
        if (line - first < 2) return line - first;
        if (last - line <= 2) return 4 - (last - line);
        return -1;
    };
    auto computeLine = [&](int32_t line, uint16_t* out) {
        for (int32_t i = 2; i < innerEnd; ++i, out += 3) {
            if (alongY) {
                pixel(line, i, out);
            } else {
                pixel(i, line, out);
            }
        }
    };
    auto writeLine = [&](int32_t line, const uint16_t* in) {
        for (int32_t i = 2; i < innerEnd; ++i, in += 3)
            std::memcpy(alongY ? p.At(line, i) : p.At(i, line), in, 6);
    };
    std::atomic<bool> failed{false};
    ParallelLines(bands, 1, [&](int64_t b0, int64_t b1) {
        std::unique_ptr<uint16_t[]> ring(new (std::nothrow) uint16_t[3 * lineWords]);
        if (!ring) {
            failed = true;
            return;
        }
        for (int32_t band = int32_t(b0); band < int32_t(b1); ++band) {
            const int32_t first = bandStart(band);
            const int32_t last = bandStart(band + 1);
            uint16_t* own = held.get() + size_t(band) * 4 * lineWords;
            for (int32_t line = first; line < last; ++line) {
                const int32_t slot = heldSlot(line, first, last);
                computeLine(line, slot >= 0 ? own + size_t(slot) * lineWords
                                            : ring.get() + size_t(line % 3) * lineWords);
                const int32_t back = line - 2;
                if (back >= first && heldSlot(back, first, last) < 0)
                    writeLine(back, ring.get() + size_t(back % 3) * lineWords);
            }
        }
    });
    if (failed) return;
    ParallelLines(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int32_t band = int32_t(b0); band < int32_t(b1); ++band) {
            const int32_t first = bandStart(band);
            const int32_t last = bandStart(band + 1);
            const uint16_t* own = held.get() + size_t(band) * 4 * lineWords;
            for (int32_t line = first; line < last; ++line) {
                const int32_t slot = heldSlot(line, first, last);
                if (slot >= 0) writeLine(line, own + size_t(slot) * lineWords);
            }
        }
    });
}

void Ppg(const Plane& p) {
    // Three passes; within each, pixels read only own samples and the greens of the
    // passes before, so each pass splits over the threads.
    // Green at red and blue pixels along the direction of the smaller gradient.
    ForPixels(p, 3, p.w - 3, 3, p.h - 3, [&](int32_t x, int32_t y) {
        const int32_t own = p.Colour(x, y);
        if (own == kBayerGreen) return;
        int32_t best = 0;
        int32_t bestDiff = 0;
        int32_t lo = 0;
        int32_t hi = 0;
        for (int32_t dir = 0; dir < 2; ++dir) {
            const int32_t dx = dir == 0 ? 1 : 0;
            const int32_t dy = dir == 0 ? 0 : 1;
            auto c = [&](int32_t k) { return int32_t(p.At(x + k * dx, y + k * dy)[own]); };
            auto g = [&](int32_t k) { return int32_t(p.At(x + k * dx, y + k * dy)[1]); };
            const int32_t guess = (g(-1) + c(0) + g(1)) * 2 - c(-2) - c(2);
            const int32_t diff =
                (std::abs(c(-2) - c(0)) + std::abs(c(2) - c(0)) + std::abs(g(-1) - g(1))) * 3 +
                (std::abs(g(3) - g(1)) + std::abs(g(-3) - g(-1))) * 2;
            if (dir == 0 || diff < bestDiff) {
                best = guess;
                bestDiff = diff;
                lo = std::min(g(-1), g(1));
                hi = std::max(g(-1), g(1));
            }
        }
        p.At(x, y)[1] = static_cast<uint16_t>(std::clamp(best >> 2, lo, hi));
    });
    // Red and blue at green pixels from the colour differences of the neighbours.
    ForPixels(p, 1, p.w - 1, 1, p.h - 1, [&](int32_t x, int32_t y) {
        if (p.Colour(x, y) != kBayerGreen) return;
        uint16_t* px = p.At(x, y);
        const int32_t g0 = px[1];
        auto fill = [&](int32_t dx, int32_t dy) {
            const uint16_t* a = p.At(x - dx, y - dy);
            const uint16_t* b = p.At(x + dx, y + dy);
            const int32_t c = p.Colour(x + dx, y + dy);
            px[c] = Clamp16((a[c] + b[c] + 2 * g0 - a[1] - b[1]) >> 1);
        };
        fill(1, 0);
        fill(0, 1);
    });
    // Blue at red and red at blue pixels over the diagonal of the smaller gradient.
    ForPixels(p, 1, p.w - 1, 1, p.h - 1, [&](int32_t x, int32_t y) {
        const int32_t own = p.Colour(x, y);
        if (own == kBayerGreen) return;
        const int32_t c = 2 - own;
        uint16_t* px = p.At(x, y);
        const int32_t g0 = px[1];
        int32_t diff[2];
        int32_t guess[2];
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t dx = i == 0 ? 1 : -1;
            const uint16_t* a = p.At(x - dx, y - 1);
            const uint16_t* b = p.At(x + dx, y + 1);
            diff[i] = std::abs(a[c] - b[c]) + std::abs(a[1] - g0) + std::abs(b[1] - g0);
            guess[i] = a[c] + b[c] + 2 * g0 - a[1] - b[1];
        }
        if (diff[0] != diff[1]) {
            px[c] = Clamp16(guess[diff[0] > diff[1] ? 1 : 0] >> 1);
        } else {
            px[c] = Clamp16((guess[0] + guess[1]) >> 2);
        }
    });
}

// --- AHD
constexpr int32_t kAhdTile = 256;
constexpr int32_t kAhdStep = 250;

struct LabConverter {
    std::vector<float> cbrtTable;
    float xyz[3][3];

    LabConverter() : cbrtTable(65536) {
        for (int32_t i = 0; i < 65536; ++i) {
            const double r = i / 65535.0;
            cbrtTable[size_t(i)] =
                float(r > 0.008856 ? std::pow(r, 1.0 / 3.0) : 7.787 * r + 16.0 / 116.0);
        }
        static const double kRgbToXyz[3][3] = {{0.412453, 0.357580, 0.180423},
                                               {0.212671, 0.715160, 0.072169},
                                               {0.019334, 0.119193, 0.950227}};
        static const double kWhite[3] = {0.950456, 1.0, 1.088754};
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 3; ++j)
                xyz[i][j] = float(kRgbToXyz[i][j] / kWhite[i]);
        }
    }

    void Convert(const uint16_t* rgb, int16_t* lab) const {
        float f[3];
        for (int32_t i = 0; i < 3; ++i) {
            const float v = 0.5f + xyz[i][0] * rgb[0] + xyz[i][1] * rgb[1] + xyz[i][2] * rgb[2];
            const int32_t index = std::clamp(int32_t(v), 0, 65535);
            f[i] = cbrtTable[size_t(index)];
        }
        lab[0] = int16_t(64 * (116 * f[1] - 16));
        lab[1] = int16_t(64 * 500 * (f[0] - f[1]));
        lab[2] = int16_t(64 * 200 * (f[1] - f[2]));
    }
};

// The tiles firstTile … endTile - 1 in row order, with a working block of their
// own. Tiles read only the mosaic's own samples and write disjoint pixels, so any
// set of tiles can run beside any other.
void AhdTiles(const Plane& p, const LabConverter& lc, int64_t firstTile, int64_t endTile) {
    constexpr size_t kPixels = size_t(kAhdTile) * kAhdTile;
    // Two RGB tiles, two Lab tiles, two homogeneity maps in one block.
    constexpr size_t kBlock =
        2 * kPixels * 3 * sizeof(uint16_t) + 2 * kPixels * 3 * sizeof(int16_t) + 2 * kPixels;
    static_assert(kBlock == 1703936);
    std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
    if (!block) return;
    uint16_t(*rgb[2])[3];
    int16_t(*lab[2])[3];
    uint8_t* hom[2];
    char* cursor = block.get();
    for (auto& r : rgb) {
        r = reinterpret_cast<uint16_t(*)[3]>(cursor);
        cursor += kPixels * 3 * sizeof(uint16_t);
    }
    for (auto& l : lab) {
        l = reinterpret_cast<int16_t(*)[3]>(cursor);
        cursor += kPixels * 3 * sizeof(int16_t);
    }
    for (auto& m : hom) {
        m = reinterpret_cast<uint8_t*>(cursor);
        cursor += kPixels;
    }
    auto at = [](int32_t row, int32_t col) { return size_t(row) * kAhdTile + size_t(col); };
    const int64_t across = (p.w - 7 + kAhdStep - 1) / kAhdStep;
    for (int64_t tile = firstTile; tile < endTile; ++tile) {
        const int32_t top = 2 + int32_t(tile / across) * kAhdStep;
        const int32_t left = 2 + int32_t(tile % across) * kAhdStep;
        {
            const int32_t rowEnd2 = std::min(top + kAhdTile, p.h - 2);
            const int32_t colEnd2 = std::min(left + kAhdTile, p.w - 2);
            // Green of both directions, limited by the two neighbouring greens.
            for (int32_t y = top; y < rowEnd2; ++y) {
                for (int32_t x = left; x < colEnd2; ++x) {
                    const uint16_t* px = p.At(x, y);
                    const size_t i = at(y - top, x - left);
                    const int32_t own = p.Colour(x, y);
                    for (int32_t d = 0; d < 2; ++d) {
                        std::memcpy(rgb[d][i], px, 6);
                        if (own == kBayerGreen) continue;
                        const int32_t dx = d == 0 ? 1 : 0;
                        const int32_t dy = d == 0 ? 0 : 1;
                        const int32_t g1 = p.At(x - dx, y - dy)[1];
                        const int32_t g2 = p.At(x + dx, y + dy)[1];
                        const int32_t c0 = px[own];
                        const int32_t cm = p.At(x - 2 * dx, y - 2 * dy)[own];
                        const int32_t cp = p.At(x + 2 * dx, y + 2 * dy)[own];
                        const int32_t v = ((g1 + c0 + g2) * 2 - cm - cp) >> 2;
                        rgb[d][i][1] = uint16_t(std::clamp(v, std::min(g1, g2), std::max(g1, g2)));
                    }
                }
            }
            // Red and blue from the colour differences against the tile's green,
            // then Lab.
            const int32_t rowEnd3 = std::min(top + kAhdTile - 1, p.h - 3);
            const int32_t colEnd3 = std::min(left + kAhdTile - 1, p.w - 3);
            for (int32_t d = 0; d < 2; ++d) {
                for (int32_t y = top + 1; y < rowEnd3; ++y) {
                    for (int32_t x = left + 1; x < colEnd3; ++x) {
                        const int32_t r = y - top;
                        const int32_t cc = x - left;
                        uint16_t* t = rgb[d][at(r, cc)];
                        const int32_t own = p.Colour(x, y);
                        const int32_t g = t[1];
                        if (own == kBayerGreen) {
                            const uint16_t* l = rgb[d][at(r, cc - 1)];
                            const uint16_t* rt = rgb[d][at(r, cc + 1)];
                            const uint16_t* u = rgb[d][at(r - 1, cc)];
                            const uint16_t* dn = rgb[d][at(r + 1, cc)];
                            const int32_t cRow = p.Colour(x + 1, y);
                            const int32_t cCol = p.Colour(x, y + 1);
                            t[cRow] = Clamp16(g + ((l[cRow] + rt[cRow] - l[1] - rt[1]) >> 1));
                            t[cCol] = Clamp16(g + ((u[cCol] + dn[cCol] - u[1] - dn[1]) >> 1));
                        } else {
                            const int32_t c = 2 - own;
                            int32_t sum = 0;
                            for (int32_t dy = -1; dy <= 1; dy += 2) {
                                for (int32_t dx = -1; dx <= 1; dx += 2) {
                                    const uint16_t* n = rgb[d][at(r + dy, cc + dx)];
                                    sum += n[c] - n[1];
                                }
                            }
                            t[c] = Clamp16(g + ((sum + 1) >> 2));
                        }
                        lc.Convert(t, lab[d][at(r, cc)]);
                    }
                }
            }
            // Homogeneity maps.
            const int32_t rowEnd4 = std::min(top + kAhdTile - 2, p.h - 4);
            const int32_t colEnd4 = std::min(left + kAhdTile - 2, p.w - 4);
            static constexpr int32_t kNbRow[4] = {0, 0, -1, 1};
            static constexpr int32_t kNbCol[4] = {-1, 1, 0, 0};
            std::memset(hom[0], 0, kPixels);
            std::memset(hom[1], 0, kPixels);
            for (int32_t y = top + 2; y < rowEnd4; ++y) {
                for (int32_t x = left + 2; x < colEnd4; ++x) {
                    const size_t i = at(y - top, x - left);
                    int32_t dL[2][4];
                    int64_t dab[2][4];
                    for (int32_t d = 0; d < 2; ++d) {
                        const int16_t* c = lab[d][i];
                        for (int32_t n = 0; n < 4; ++n) {
                            const int16_t* o =
                                lab[d][at(y - top + kNbRow[n], x - left + kNbCol[n])];
                            dL[d][n] = std::abs(c[0] - o[0]);
                            const int64_t da = c[1] - o[1];
                            const int64_t db = c[2] - o[2];
                            dab[d][n] = da * da + db * db;
                        }
                    }
                    const int32_t epsL =
                        std::min(std::max(dL[0][0], dL[0][1]), std::max(dL[1][2], dL[1][3]));
                    const int64_t epsAb =
                        std::min(std::max(dab[0][0], dab[0][1]), std::max(dab[1][2], dab[1][3]));
                    for (int32_t d = 0; d < 2; ++d) {
                        uint8_t count = 0;
                        for (int32_t n = 0; n < 4; ++n) {
                            if (dL[d][n] <= epsL && dab[d][n] <= epsAb) ++count;
                        }
                        hom[d][i] = count;
                    }
                }
            }
            // The more homogeneous direction, or the mean of both.
            const int32_t rowEnd5 = std::min(top + kAhdTile - 3, p.h - 5);
            const int32_t colEnd5 = std::min(left + kAhdTile - 3, p.w - 5);
            for (int32_t y = top + 3; y < rowEnd5; ++y) {
                for (int32_t x = left + 3; x < colEnd5; ++x) {
                    int32_t sum[2] = {0, 0};
                    for (int32_t d = 0; d < 2; ++d) {
                        for (int32_t dy = -1; dy <= 1; ++dy) {
                            for (int32_t dx = -1; dx <= 1; ++dx)
                                sum[d] += hom[d][at(y - top + dy, x - left + dx)];
                        }
                    }
                    const size_t i = at(y - top, x - left);
                    uint16_t* px = p.At(x, y);
                    if (sum[0] != sum[1]) {
                        std::memcpy(px, rgb[sum[0] > sum[1] ? 0 : 1][i], 6);
                    } else {
                        for (int32_t c = 0; c < 3; ++c)
                            px[c] = uint16_t((rgb[0][i][c] + rgb[1][i][c]) >> 1);
                    }
                }
            }
        }
    }
}

void Ahd(const Plane& p) {
    if (p.w <= 7 || p.h <= 7) return;
    const LabConverter lc;
    const int64_t across = (p.w - 7 + kAhdStep - 1) / kAhdStep;
    const int64_t down = (p.h - 7 + kAhdStep - 1) / kAhdStep;
    ParallelLines(across * down, 1,
                  [&](int64_t begin, int64_t end) { AhdTiles(p, lc, begin, end); });
}

} // namespace

namespace {

// The plane of the image with its border of width w filled; false for an image
// these routines do not take.
bool PrepareBorder(Arry& image, BayerPhase phase, int32_t w, Plane& p) {
    if (!MakePlane(image, phase, p)) return false;
    FillBorder(p, w);
    return true;
}

// Rows [y0, y0 + n) of a mosaic w samples wide (sample(x, y) each site's)
// decoded by the row decoder (bilinear, nothing else) as a frame of their own
// into `out`, made an n-row pixel array: of two rows the first is decoded as
// the decoder decodes a frame's top row, the second as its bottom row.
template <typename SampleAt>
void DecodeByRows(const SampleAt& sample, int32_t w, int32_t y0, int32_t n, BayerPhase phase,
                  Arry& out) {
    MakePixelArray(out, w, n);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = sample(x, y0 + y);
            *PixelAt(out, x, y) = MakeRGB16(v, v, v);
        }
    BayerRowDecoder decoder;
    decoder.Init();
    decoder.SetSourceKind(kDecodeSourceWord);
    decoder.SetPhase(BayerPhase{phase.px, uint8_t((phase.py + y0) & 1)});
    decoder.DecodeInPlace(out);
}

// Row `from` of decoded rows into row `to` of the plane: the three colours,
// with `tag` the tag word too.
void PutRow(const Plane& p, const Arry& rows, int32_t from, int32_t to, bool tag) {
    for (int32_t x = 0; x < p.w; ++x)
        std::memcpy(p.At(x, to), PixelAt(rows, x, from),
                    tag ? sizeof(dRGB16) : 3 * sizeof(uint16_t));
}

// The whole plane as the row decoder decodes it (for a plane the column path
// does not take).
template <typename SampleAt>
void PairMeansByRows(const SampleAt& sample, const Plane& p, BayerPhase phase, bool tag) {
    Arry all;
    DecodeByRows(sample, p.w, 0, p.h, phase, all);
    for (int32_t y = 0; y < p.h; ++y)
        PutRow(p, all, y, y, tag);
}

} // namespace

void DemosaicBilinear(BayerPhase phase, Arry& image) {
    Plane p;
    if (MakePlane(image, phase, p)) Bilinear(p);
}

bool DemosaicBilinearSamples(const uint16_t* row0, int64_t rowStep, BayerPhase phase, Arry& image) {
    Plane p;
    if (!MakePlane(image, phase, p)) return false;
    if (BilinearFromSamples(row0, rowStep, p)) return true;
    for (int32_t y = 0; y < p.h; ++y) {
        for (int32_t x = 0; x < p.w; ++x) {
            const uint16_t v = row0[y * rowStep + x];
            uint16_t* px = p.At(x, y);
            px[0] = px[1] = px[2] = v;
            px[3] = dRGB16::kTag;
        }
    }
    Bilinear(p);
    return true;
}

void DemosaicPairMeans(BayerPhase phase, Arry& image) {
    Plane p;
    if (!MakePlane(image, phase, p)) return;
    const auto sample = [&](int32_t x, int32_t y) { return p.At(x, y)[p.Colour(x, y)]; };
    // The top and bottom rows, with the rows the decoder makes up beyond them,
    // before the columns overwrite their samples.
    Arry top, bottom;
    if (p.h >= 3) {
        DecodeByRows(sample, p.w, 0, 2, phase, top);
        DecodeByRows(sample, p.w, p.h - 2, 2, phase, bottom);
    }
    if (p.h < 3 || !BilinearColumns(p, true)) {
        PairMeansByRows(sample, p, phase, false);
        return;
    }
    PutRow(p, top, 0, 0, false);
    PutRow(p, bottom, 1, p.h - 1, false);
}

bool DemosaicPairMeansSamples(const uint16_t* row0, int64_t rowStep, BayerPhase phase,
                              Arry& image) {
    Plane p;
    if (!MakePlane(image, phase, p)) return false;
    const auto sample = [&](int32_t x, int32_t y) { return row0[y * rowStep + x]; };
    if (!BilinearFromSamples(row0, rowStep, p, true)) {
        PairMeansByRows(sample, p, phase, true);
        return true;
    }
    Arry rows;
    DecodeByRows(sample, p.w, 0, 2, phase, rows);
    PutRow(p, rows, 0, 0, true);
    DecodeByRows(sample, p.w, p.h - 2, 2, phase, rows);
    PutRow(p, rows, 1, p.h - 1, true);
    return true;
}

void DemosaicVNG(BayerPhase phase, Arry& image) {
    Plane p;
    if (!MakePlane(image, phase, p)) return;
    Bilinear(p);
    Vng(p);
}

void DemosaicPPG(BayerPhase phase, Arry& image) {
    Plane p;
    if (PrepareBorder(image, phase, 3, p)) Ppg(p);
}

void DemosaicAHD(BayerPhase phase, Arry& image) {
    Plane p;
    if (PrepareBorder(image, phase, 5, p)) Ahd(p);
}

void DemosaicByCode(int32_t code, BayerPhase phase, Arry& image) {
    switch (code) {
    case kDecodeBilinear:
        DemosaicBilinear(phase, image);
        break;
    case kDecodeVNG:
        DemosaicVNG(phase, image);
        break;
    case kDecodePPG:
        DemosaicPPG(phase, image);
        break;
    case kDecodeAHD:
        DemosaicAHD(phase, image);
        break;
    default:
        break;
    }
}

int32_t BayerSamplesToGrey(Arry& image, int32_t code) {
    if (image.NumDims() != 2 || image.ElemSize() != 8) return code;
    const int32_t h = image.DimSize(1);
    if (code >= 0 && (h & 1) == 0) code ^= 2;
    const bool mosaic = code >= 0;
    BayerPhase phase;
    if (mosaic) phase = BayerPhase::FromCode(code & 3);
    Plane p;
    MakePlane(image, mosaic ? phase : BayerPhase{1, 1}, p);
    for (int32_t y = 0; y < p.h; ++y) {
        for (int32_t x = 0; x < p.w; ++x) {
            uint16_t* px = p.At(x, y);
            const uint16_t v = px[mosaic ? p.Colour(x, y) : kBayerGreen];
            px[0] = px[1] = px[2] = v;
            px[3] = dRGB16::kTag;
        }
    }
    return code;
}

namespace {

uint16_t ClampMean(double v) {
    return v <= 0 ? 0 : v >= 65535 ? 65535 : uint16_t(v);
}

} // namespace

void ReduceBayerMosaic(const Arry& source, Arry& target, int32_t b, int32_t n, BayerPhase phase) {
    const int32_t w = source.DimSize(0) / b, h = source.DimSize(1) / b;
    MakePixelArray(target, w, h);
    for (int32_t oy = 0; oy < h; ++oy)
        for (int32_t ox = 0; ox < w; ++ox) {
            BrightSum sums[3];
            sums[0].n = sums[2].n =
                std::min(BayerBlockRedCount(b, n), int32_t(BrightSum::kMaxKept));
            sums[1].n = std::min(BayerBlockGreenCount(b, n), int32_t(BrightSum::kMaxKept));
            for (int32_t y = oy * b; y < oy * b + b; ++y)
                for (int32_t x = ox * b; x < ox * b + b; ++x)
                    BrightSumAdd(sums[phase.ColourAt(x, y)], PixelAt(source, x, y)->r);
            BrightSumDrop(sums[0], BayerBlockRedCount(b, n));
            BrightSumDrop(sums[1], BayerBlockGreenCount(b, n));
            BrightSumDrop(sums[2], BayerBlockRedCount(b, n));
            uint16_t v[3];
            for (int32_t c = 0; c < 3; ++c)
                v[c] = sums[c].count > 0 ? ClampMean(double(sums[c].sum / sums[c].count)) : 0;
            *PixelAt(target, ox, oy) = MakeRGB16(v[0], v[1], v[2]);
        }
}
