// Row-by-row decoding of Bayer mosaics with level, in-row correction and colour
// balance, and the phase statistics of undecoded sums.
#include "image/calib/render/bayer_row_decoder.h"

#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/correction/sample_correction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps the low byte of the truncated value as the high byte of a 16-bit sample: 300.7 becomes
// 300, then 44, then 11264. NaN and values outside int32 give 0.
int32_t DoubleSample(const char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
    return (static_cast<int32_t>(v) & 0xFF) << 8;
}

// Column 0 of the row after the cursor's; the end flag after the last row.
void ToNextRowStart(Arr2DIter& c) {
    if (c.end) return;
    const int32_t r = c.axis[1].index + 1;
    if (r >= c.axis[1].count) {
        c.end = 1;
        return;
    }
    c.Seek(0, r);
}

} // namespace

// Keeps the dark and flat cursors on the same place as the source. If the dark's seek fails, the
// flat is not moved; with neither in use the result is true.
bool CorrIterSeekAxis(CorrIter& corr, int32_t axis, int32_t index) {
    bool ok = true;
    if (corr.darkOn) ok = corr.dark.SeekAxis(axis, index);
    if (ok && corr.flatOn) ok = corr.flat.SeekAxis(axis, index);
    return ok;
}

void BayerRowDecoder::ResetStatistics() {
    s1 = s2 = s3 = 0;
    frames = 0;
    phaseModifier = 0;
}

// A level of 256 is a factor of 1 and a red factor of 0 means no colour balance. The phase bits px
// and py and the row block are left as they are.
void BayerRowDecoder::Init() {
    ResetStatistics();
    redFactor = 0;
    width = 0;
    level = 256;
    flags = 0;
    mode = 1;
}

void BayerRowDecoder::SetInterpolation(bool on) {
    flags = on ? uint8_t(flags & ~kDecodeNotMosaic) : uint8_t(flags | kDecodeNotMosaic);
}

void BayerRowDecoder::SetNoDecoding(bool on) {
    flags = on ? uint8_t(flags | kDecodeUndecoded) : uint8_t(flags & ~kDecodeUndecoded);
}

// Stores the factors in 1/65536, so 1.5 becomes 98304; NaN and values out of range become 0.
// redFactor doubles as the switch: 0 turns the whole balance off, green included, and two factors
// of exactly 1 are treated the same way. Turning it off also clears the phase statistics.
bool BayerRowDecoder::SetBalanceFactors(double r, double g) {
    const auto fixed = [](double v) {
        const double f = std::trunc(v * 65536.0);
        return f > -2147483648.0 && f < 2147483648.0 ? static_cast<int32_t>(f) : 0;
    };
    redFactor = fixed(r);
    greenFactor = fixed(g);
    if (redFactor == 65536 && greenFactor == 65536) redFactor = 0;
    if (redFactor == 0) ResetStatistics();
    return redFactor != 0;
}

bool BayerRowDecoder::SetColourBalance(const ImageSettings& settings) {
    if (!(settings.procFlags & kProcDebayerBalance)) {
        redFactor = 0;
        ResetStatistics();
        return false;
    }
    return SetBalanceFactors(settings.bayerBalanceRed, settings.bayerBalanceGreen);
}

// Layout: flags in bits 0-7, px in bit 8, py in bit 9, signedRow in bit 12 and mode as a byte in
// bits 16-23, where -1 is stored as 0xFF.
uint32_t BayerRowDecoder::PackState() const {
    return flags | uint32_t(px & 1) << 8 | uint32_t(py & 1) << 9 |
           uint32_t(signedRow ? 1 : 0) << 12 | uint32_t(uint8_t(mode)) << 16;
}

// Bit 12 is not read back, because FetchRow sets signedRow anew. The cast through int8_t restores
// a negative mode.
void BayerRowDecoder::UnpackState(uint32_t state) {
    flags = uint8_t(state);
    px = uint8_t((state >> 8) & 1);
    py = uint8_t((state >> 9) & 1);
    mode = int8_t(uint8_t(state >> 16));
}

// The block grows but does not shrink. With a capacity of 4 it has 18 cells and the rows start at
// cells 1, 7 and 13, so indices -1 and 4 of each row are its guards. Setting the pointers again
// also undoes the rotation done by NextRow.
void BayerRowDecoder::ReserveRows(uint32_t n) {
    if (!block || n > capacity) {
        // Three rows of n cells, each with a guard cell on either side.
        std::unique_ptr<int32_t[]> fresh(new int32_t[3 * size_t{n} + 6]());
        block = std::move(fresh);
        capacity = n;
    }
    rows[0] = block.get() + 1;
    rows[1] = rows[0] + capacity + 2;
    rows[2] = rows[1] + capacity + 2;
    width = n;
}

void BayerRowDecoder::ZeroRow(int32_t index) {
    std::fill(rows[index] - 1, rows[index] + capacity + 1, 0);
}

// Reads one source row into a row buffer, applying level and correction, and leaves the cursors
// ready for the next row. Cells are indexed by source column, even when decoding starts at a later
// one.
void BayerRowDecoder::FetchRow(int32_t index, Arr2DIter& source, CorrIter* corr) {
    if ((flags & kDecodeRowsOnDemand) && rowRequest) rowRequest(rowRequestContext);
    const int32_t corrMode = corr ? corr->mode : 0;
    signedRow = corrMode != 0 && corr->negativeSums;
    int32_t* out = rows[index];
    int64_t n = width;
    int32_t first = 0;
    if (startColumn > 0) {
        // Interpolation looks one column to the left, so that column is read too. For startColumn
        // 1 it is column 0, where no seek is needed.
        n += 1;
        first = startColumn - 1;
        if (startColumn >= 2) {
            source.SeekAxis(0, startColumn - 1);
            if (corrMode) CorrIterSeekAxis(*corr, 0, startColumn - 1);
        }
    }
    // One column to the right of the range is read as well, if the source has it. For columns 10
    // to 14 of a wide source, n is 7 and cells 9 to 15 are filled.
    const int64_t beyond = int64_t{source.axis[0].count} - endColumn;
    if (beyond > 0) n += 1;
    // Never more cells than the row holds (a source narrower than the decoder
    // was set up for reads zeros past its end).
    n = std::min<int64_t>(n, int64_t{capacity} + 1 - first);

    const uint8_t kind = flags & kDecodeSourceKindMask;
    for (int64_t i = 0; i < n; ++i) {
        int32_t v = 0;
        if (!source.end) {
            const char* p = source.ptr;
            switch (kind) {
            case kDecodeSourceDouble:
                v = DoubleSample(p);
                break;
            case kDecodeSourceWord:
                v = WordOfElement(p, 0);
                break;
            case kDecodeSourceByte2:
                v = static_cast<uint8_t>(p[2]) << 8;
                break;
            default:
                std::memcpy(&v, p, sizeof v);
                break;
            }
            source.Next();
        }
        // The level is in 1/256 and is applied before the correction: level 512 turns 1000 into
        // 2000.
        if (level != 256) v = static_cast<int32_t>((level * static_cast<uint32_t>(v)) >> 8);
        if (corrMode) v = CorrectSample(*corr, v);
        out[first + i] = v;
    }
    const int64_t last = first + n - 1;
    // The right guard copies the sample two columns before it, because Bayer colours repeat with
    // period 2 and the direct neighbour has another colour. If more columns remain unread, the
    // cursors have to be moved to the next row by hand.
    if (beyond <= 1) {
        // With the one column beyond read, the last sample is the guard itself
        // and no cell follows it in the row.
        if (last >= 0 && last < int64_t{capacity}) out[last + 1] = out[last - 1];
    } else {
        ToNextRowStart(source);
        if (corrMode & 1) ToNextRowStart(corr->dark);
        if (corrMode & 2) ToNextRowStart(corr->flat);
    }
    // Column -1 takes the value of column 1, which has the same Bayer colour.
    if (startColumn == 0) out[-1] = out[1];
}

// Makes up the row above the first (index 0) or below the last (index 2). The row on the other
// side of the current one has the same colours and is copied, then its greens are replaced by the
// mean of the current row's greens left and right. A negative mode looks only downwards and needs
// no row above; mode 0 needs neither.
void BayerRowDecoder::SynthesiseRow(int32_t index) {
    if (mode == 0 || (mode < 0 && index != 2)) return;
    int32_t* dst = rows[index];
    const int32_t* other = rows[2 - index];
    const int32_t* cur = rows[1];
    std::copy(other - 1, other + capacity + 1, dst - 1);
    const int32_t lo = startColumn > 0 ? startColumn - 1 : 0;
    // The missing row's greens stand where the current row has red or blue.
    if (IsGreenColumn(uint32_t(lo)) && lo == 0) dst[-1] = cur[0];
    for (int32_t x = lo; x < int32_t(endColumn); ++x) {
        if (IsGreenColumn(uint32_t(x))) continue;
        dst[x] = static_cast<int32_t>((int64_t{cur[x - 1]} + cur[x + 1]) >> 1);
    }
}

// Prepares the first row over the full width; `source` must stand at its first element. Rows 1 and
// 2 have to be filled before row 0 is made up, since SynthesiseRow copies row 2 and reads row 1.
void BayerRowDecoder::Begin(Arr2DIter& source, CorrIter* corr) {
    ReserveRows(uint32_t(std::max(source.axis[0].count, 0)));
    sourceHeight = std::max(source.axis[1].count, 1);
    endColumn = width;
    startColumn = 0;
    column = 0;
    row = 0;
    rowParity = py & 1;
    FetchRow(1, source, corr);
    if (mode == 0) return;
    if (source.end)
        ZeroRow(2);
    else
        FetchRow(2, source, corr);
    SynthesiseRow(0);
}

// Prepares decoding from row r and column s over `count` columns. Interpolating modes start
// reading one row earlier, so that the row above is real where the image has one.
void BayerRowDecoder::BeginRect(Arr2DIter& source, CorrIter* corr, int32_t r, int32_t s,
                                int32_t count) {
    s = std::max(s, 0);
    count = std::max(count, 0);
    ReserveRows(uint32_t(s) + uint32_t(count));
    sourceHeight = std::max(source.axis[1].count, 1);
    // ReserveRows has set the width to s + count, the size needed for indexing by source column;
    // FetchRow counts only the columns wanted.
    width = uint32_t(count);
    startColumn = s;
    column = uint32_t(s);
    endColumn = uint32_t(s + count);
    row = uint32_t(std::max(r, 0));
    rowParity = (uint32_t(r) + py) & 1;
    const auto seekRow = [&](int32_t y) {
        if (y <= 0) return;
        if (!source.SeekAxis(1, y)) source.end = 1;
        if (corr && corr->mode) CorrIterSeekAxis(*corr, 1, y);
    };
    seekRow(mode != 0 ? r - 1 : r);
    if (mode == 0) {
        FetchRow(1, source, corr);
        return;
    }
    // Row 0 of the image has nothing above it, so the first row read goes straight to the middle
    // buffer and the one above is made up.
    const int32_t top = r <= 0 ? 1 : 0;
    FetchRow(top, source, corr);
    if (!source.end) {
        FetchRow(top + 1, source, corr);
        if (r == 0) {
            SynthesiseRow(0);
            return;
        }
    } else if (r > 1) {
        // The source ended with the row above, so r lies past the last row. Row r - 2, which has
        // the same colours, stands in for it, and row r - 1 is read again as the row above.
        seekRow(r - 2);
        FetchRow(top + 1, source, corr);
        FetchRow(top, source, corr);
    } else {
        ZeroRow(top + 1);
        if (r == 0) {
            SynthesiseRow(0);
            return;
        }
    }
    if (!source.end)
        FetchRow(2, source, corr);
    else if (r < sourceHeight)
        SynthesiseRow(2);
}

// Rotates the row pointers instead of copying: the current row becomes the previous one and the
// oldest buffer is refilled. With interpolation the source ends one row ahead of the decoding, so
// the last row gets a made-up row below. For 3 rows, Begin reads two, the first call reads the
// third, the second synthesises and the third returns false.
bool BayerRowDecoder::NextRow(Arr2DIter& source, CorrIter* corr) {
    if (mode != 0) std::rotate(rows, rows + 1, rows + 3);
    ++row;
    column = uint32_t(startColumn);
    rowParity = (py + row) & 1;
    if (!source.end) {
        FetchRow(mode != 0 ? 2 : 1, source, corr);
        return true;
    }
    if (mode != 0 && int64_t{row} < sourceHeight) {
        SynthesiseRow(2);
        return true;
    }
    return false;
}

// Source and output are the same array. This works because the reading cursor runs ahead and the
// neighbours come from the row buffers, so a row has been read before it is overwritten.
void BayerRowDecoder::DecodeInPlace(Arry& image) {
    Arr2DIter source;
    source.Init(&image);
    Arr2DIter out;
    out.Init(&image);
    Begin(source, nullptr);
    do {
        DecodeRow16Signed(out);
    } while (NextRow(source, nullptr));
}

// A positive mode averages the neighbours on all sides, a negative one takes those to the right
// and below, and mode 0 keeps the sample in its own colour with the other two at 0. The sums are
// 64-bit because adding several int32 samples could overflow.
void BayerRowDecoder::DecodePixel() {
    const int32_t x = int32_t(column);
    const int32_t* prev = rows[0];
    const int32_t* cur = rows[1];
    const int32_t* next = rows[2];
    const int64_t c = cur[x];
    const bool isGreen = IsGreenColumn(column);
    const bool redRow = rowParity != 0;
    int64_t r, g, b;
    if (mode > 0) {
        const int64_t h = (int64_t{cur[x - 1]} + cur[x + 1]) >> 1;
        const int64_t v = (int64_t{prev[x]} + next[x]) >> 1;
        // In a red row a green pixel has red beside it and blue above and below; in a blue row it
        // is the other way round.
        if (isGreen) {
            g = c;
            r = redRow ? h : v;
            b = redRow ? v : h;
        } else {
            // Each mean is cut on its own: neighbours 100 and 103 beside and 90 and 95 above and
            // below give h = 101, v = 92 and green 96.
            g = (h + v) >> 1;
            const int64_t other =
                (int64_t{prev[x - 1]} + prev[x + 1] + next[x - 1] + next[x + 1]) >> 2;
            r = redRow ? c : other;
            b = redRow ? other : c;
        }
    } else if (mode < 0) {
        if (isGreen) {
            g = c;
            r = redRow ? cur[x + 1] : next[x];
            b = redRow ? next[x] : cur[x + 1];
        } else {
            g = (int64_t{cur[x + 1]} + next[x]) >> 1;
            const int64_t other = next[x + 1];
            r = redRow ? c : other;
            b = redRow ? other : c;
        }
    } else {
        r = g = b = 0;
        if (isGreen)
            g = c;
        else if (redRow)
            r = c;
        else
            b = c;
    }
    // Blue is the reference and stays unscaled. Mode 0 leaves the balance out here, because
    // PhaseFactors and NormalisationFactors put it into their factors.
    if (mode != 0 && redFactor != 0) {
        r = (r * redFactor) >> 16;
        g = (g * greenFactor) >> 16;
    }
    red = static_cast<int32_t>(r);
    green = static_cast<int32_t>(g);
    blue = static_cast<int32_t>(b);
}

// Limits only the top, so negative values pass through for the signed form to mark.
void BayerRowDecoder::ClampToLevel() {
    if (level <= 256) return;
    red = std::min(red, 65535);
    green = std::min(green, 65535);
    blue = std::min(blue, 65535);
}

template <int32_t kForm> void BayerRowDecoder::DecodeRow16Form(Arr2DIter& out) {
    // Starts at `column` and leaves it at the end, so a second call for the same row writes
    // nothing until NextRow resets it.
    for (; column < endColumn && !out.end; ++column) {
        DecodePixel();
        ClampToLevel();
        // The cast keeps the low 16 bits, so -5 is stored as 65531; the tag bit set below lets
        // dRGB16::Signed recover it.
        dRGB16 px = MakeRGB16(uint16_t(red), uint16_t(green), uint16_t(blue));
        if (kForm == kRow16Signed) {
            if (red < 0) px.tag |= dRGB16::kNegativeRed;
            if (green < 0) px.tag |= dRGB16::kNegativeGreen;
            if (blue < 0) px.tag |= dRGB16::kNegativeBlue;
        }
        std::memcpy(out.ptr, &px, sizeof px);
        out.Next();
    }
}

void BayerRowDecoder::DecodeRow16Signed(Arr2DIter& out) {
    if (signedRow)
        DecodeRow16Form<kRow16Signed>(out);
    else
        DecodeRow16Form<kRow16Plain>(out);
}

void BayerRowDecoder::AddShiftToPhaseStatistics(double dx, double dy) {
    // Gives 0 for an even shift, 1 for an odd one and a linear value between: 2.25 gives 0.25. The
    // large odd offset keeps the fmod argument positive for negative shifts.
    const double fx = std::fabs(std::fmod(dx + 9999999.0, 2.0) - 1.0);
    const double fy = std::fabs(std::fmod(dy + 9999999.0, 2.0) - 1.0);
    // Each frame spreads a weight of 1 over four phases: s1 odd in x, s2 odd in y, s3 odd in both,
    // and the rest, frames - s1 - s2 - s3, even in both.
    s1 += (1 - fy) * fx;
    s2 += (1 - fx) * fy;
    s3 += fx * fy;
    frames += 1;
}

// The factors are written in either case; false tells the caller that they are all 1.
bool BayerRowDecoder::BalanceFactors(double v[3], double x) const {
    v[2] = x;
    if (redFactor != 0) {
        v[0] = x * redFactor / 65536.0;
        v[1] = x * greenFactor / 65536.0;
        return true;
    }
    v[0] = v[1] = x;
    return x != 1.0;
}

bool BayerRowDecoder::PhaseFactors(double v[4][3], double x) const {
    if ((flags & kDecodeNotMosaic) || mode != 0 || frames <= 1) return false;
    const double n = frames;
    const double s[4] = {n - s1 - s2 - s3, s1, s2, s3};
    // More than two zeros mean that all frames fell on one phase, which gives no basis for factors
    // per phase.
    if (std::count(s, s + 4, 0.0) > 2) return false;
    const auto f = [n](double k) { return k == 0 ? 1.0 : n / k; };
    const int32_t p = ((px & 1) + 2 * (py & 1)) ^ phaseModifier;
    // k is a place in the mosaic: 0 and 3 are green, 1 blue, 2 red. A place receives a colour from
    // frames shifted by the difference, so place 0 gets red from s[2]. For 8 frames spread evenly
    // each s is 2, giving 8/2 = 4 for red and blue and 8/4 = 2 for green.
    const double redOf[4] = {f(s[2]), f(s[3]), f(s[0]), f(s[1])};
    const double blueOf[4] = {f(s[1]), f(s[0]), f(s[3]), f(s[2])};
    const double greenOf[4] = {f(s[0] + s[3]), f(s[1] + s[2]), f(s[1] + s[2]), f(s[0] + s[3])};
    const double rb = redFactor != 0 ? redFactor / 65536.0 : 1.0;
    const double gb = redFactor != 0 ? greenFactor / 65536.0 : 1.0;
    for (int32_t k = 0; k < 4; ++k) {
        // The exclusive or turns the mosaic place into the pixel's own index (x & 1) + 2 (y & 1).
        // With p = 2 the red place k = 2 lands in v[0].
        double* out = v[(p ^ k) & 3];
        out[0] = redOf[k] * x * rb;
        out[1] = greenOf[k] * x * gb;
        out[2] = blueOf[k] * x;
    }
    return true;
}

// Returns 0 when no scaling is needed, -1 when v[0] holds for the whole image and 1 when each
// sub-lattice has its own row of v. The fallback of 4, 2 and 4 follows from the mosaic, where a
// quarter of the pixels are red, half green and a quarter blue.
int32_t BayerRowDecoder::NormalisationFactors(double v[4][3], double x) const {
    if ((flags & kDecodeNotMosaic) || mode != 0) {
        v[0][0] = v[0][1] = v[0][2] = x;
        return x == 1.0 ? 0 : -1;
    }
    if (PhaseFactors(v, x)) return 1;
    v[0][0] = 4 * x;
    v[0][1] = 2 * x;
    v[0][2] = 4 * x;
    if (redFactor != 0) {
        v[0][0] *= redFactor / 65536.0;
        v[0][1] *= greenFactor / 65536.0;
    }
    return -1;
}

// Returns 1 with the smallest phase weight as a percentage of the largest: weights 4, 3, 3 and 2
// give 50. The results 0 (not applicable) and -1 (all frames on one phase) leave `out` unchanged.
int32_t BayerRowDecoder::PhaseEvenness(int32_t& out) const {
    if ((flags & kDecodeNotMosaic) || mode != 0 || frames <= 1) return 0;
    const double s[4] = {frames - s1 - s2 - s3, s1, s2, s3};
    if (std::count(s, s + 4, 0.0) > 2) return -1;
    const double lo = *std::min_element(s, s + 4);
    const double hi = *std::max_element(s, s + 4);
    out = lo == 0 ? 0 : static_cast<int32_t>(lo * 100 / hi);
    return 1;
}
