// Grey samples into pixel records: the samples are kept by rows, the records by
// columns, so the conversion turns blocks of 8 × 8 samples over in registers
// and writes eight records of a column at a time, a tile of columns per band.
#include "image/calib/pixels/grey_records.h"

#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/pixel_formats.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTile = 64;

// The records of columns x0 … x1 − 1, rows y0 … y1 − 1 of a tile sample by
// sample; rows[k] holds picture row tileY + k.
template <bool SampleTag>
void StoreScalar(char* first, int64_t columnStep, const uint16_t* const* rows, int32_t tileY,
                 int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint16_t tag) {
    for (int32_t x = x0; x < x1; ++x) {
        char* column = first + x * columnStep;
        for (int32_t y = y0; y < y1; ++y) {
            const uint16_t v = rows[y - tileY][x];
            const dRGB16 record{v, v, v, SampleTag ? v : tag};
            std::memcpy(column + int64_t{y} * int64_t{sizeof record}, &record, sizeof record);
        }
    }
}

#if defined(__SSE2__)
// Eight samples, of eight rows going up a column, into their eight records:
// each sample three times and the tag (the sample itself with SampleTag).
template <bool SampleTag> inline void StoreGreyRecords(char* out, __m128i v, __m128i tag) {
    const __m128i fourth = SampleTag ? v : tag;
    const __m128i twiceLow = _mm_unpacklo_epi16(v, v);
    const __m128i taggedLow = _mm_unpacklo_epi16(v, fourth);
    const __m128i twiceHigh = _mm_unpackhi_epi16(v, v);
    const __m128i taggedHigh = _mm_unpackhi_epi16(v, fourth);
    auto* p = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(p, _mm_unpacklo_epi32(twiceLow, taggedLow));
    _mm_storeu_si128(p + 1, _mm_unpackhi_epi32(twiceLow, taggedLow));
    _mm_storeu_si128(p + 2, _mm_unpacklo_epi32(twiceHigh, taggedHigh));
    _mm_storeu_si128(p + 3, _mm_unpackhi_epi32(twiceHigh, taggedHigh));
}

// Columns x … x + 7 of rows y … y + 7 from eight source rows (rows[k] holds
// picture row y + k): the block turned over so that each column's eight
// samples share a register, then stored as records.
template <bool SampleTag>
inline void GreyBlock(char* first, int64_t columnStep, const uint16_t* const* rows, int32_t x,
                      int32_t y, __m128i tag) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    const __m128i columns[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                                _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                                _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                                _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
    char* out = first + x * columnStep + int64_t{y} * int64_t{sizeof(dRGB16)};
    for (int k = 0; k < 8; ++k, out += columnStep)
        StoreGreyRecords<SampleTag>(out, columns[k], tag);
}
#endif

template <bool SampleTag>
void ConvertColumns(char* first, int64_t columnStep, const uint16_t* samples, int32_t w, int32_t h,
                    bool topFirst, uint16_t tag) {
    const int64_t tiles = (int64_t{w} + kTile - 1) / kTile;
    // A band of a quarter megapixel at least: small images stay on this thread.
    const int64_t minTiles = std::max<int64_t>(1, (int64_t{1} << 18) / (int64_t{kTile} * h));
    ParallelLines(tiles, minTiles, [&](int64_t begin, int64_t end) {
        const uint16_t* rows[kTile];
        const int32_t x0 = int32_t(begin * kTile);
        const int32_t x1 = int32_t(std::min<int64_t>(w, end * kTile));
        for (int32_t y0 = 0; y0 < h; y0 += kTile) {
            const int32_t y1 = std::min(h, y0 + kTile);
            for (int32_t y = y0; y < y1; ++y)
                rows[y - y0] = samples + int64_t{topFirst ? h - 1 - y : y} * w;
#if defined(__SSE2__)
            const __m128i tags = _mm_set1_epi16(int16_t(tag));
            const int32_t blockEnd = y0 + (y1 - y0) / 8 * 8;
            int32_t x = x0;
            for (; x + 8 <= x1; x += 8) {
                for (int32_t y = y0; y < blockEnd; y += 8)
                    GreyBlock<SampleTag>(first, columnStep, rows + (y - y0), x, y, tags);
                StoreScalar<SampleTag>(first, columnStep, rows, y0, x, x + 8, blockEnd, y1, tag);
            }
            StoreScalar<SampleTag>(first, columnStep, rows, y0, x, x1, y0, y1, tag);
#else
            StoreScalar<SampleTag>(first, columnStep, rows, y0, x0, x1, y0, y1, tag);
#endif
        }
    });
}

} // namespace

void GreySamplesToColumns(char* first, int64_t columnStep, const uint16_t* samples, int32_t w,
                          int32_t h, bool topFirst, GreyTag tag) {
    if (w <= 0 || h <= 0) return;
    if (tag.sample)
        ConvertColumns<true>(first, columnStep, samples, w, h, topFirst, 0);
    else
        ConvertColumns<false>(first, columnStep, samples, w, h, topFirst, tag.value);
}
