// The pixel pass of the image pipeline: three roads to 16-bit R, G, B (plain
// pixels, an undecoded mosaic, a decoded mosaic), table mapping, joint gradation,
// grey or saturated colour, and the output layouts.
#include "image/calib/image_render.h"

#include "image/calib/bayer_row_decoder.h"
#include "image/calib/colour_fringe.h"
#include "image/calib/corr_iter.h"
#include "image/calib/image_settings.h"
#include "image/calib/sample_correction.h"
#include "image/calib/wavelet_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Renders the output pixel by pixel: a source value is read, corrected by dark and flat, mapped
// through one 16-bit table per channel, then given joint gradation and saturation and stored as
// dRGB16 or as three bytes. The setup before the loop decides whether level, offset and gradation
// act on the raw values, in the tables or after them, and the loop relies on those choices. The
// cursors of source, corrections and decoder must keep in step with the output. Fringe suppression
// and the wavelet filter run last, on the finished output.
constexpr int32_t kTableSize = 65536;

int32_t Clamp16(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535));
}

int64_t Trunc(double v) {
    // Converting a double outside the int64_t range is undefined in C++, so such values are held
    // at the limits; the negated comparison also catches NaN, which becomes 0.
    if (!(v > -9.0e18)) return v != v ? 0 : INT64_MIN;
    if (v >= 9.0e18) return INT64_MAX;
    return static_cast<int64_t>(v);
}

double LoadDouble(const char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// entry k = min(65535, trunc(g (k + o))) when k + o ≥ 1, else 0; all 0 for g ≤ 0.
void FillLinearTable(uint16_t* table, int32_t offset, double gain) {
    for (int32_t k = 0; k < kTableSize; ++k) {
        // For offset -100 and gain 2, entry 100 is 0, entry 101 is 2, and entries from 32868 on
        // are held at 65535.
        const int64_t x = int64_t{k} + offset;
        table[k] = x >= 1 && gain > 0
                       ? static_cast<uint16_t>(std::min<int64_t>(65535, Trunc(gain * double(x))))
                       : 0;
    }
}

} // namespace

void RenderImagePixels(ImageRenderJob& job) {
    const ImageSettings& settings = *job.settings;
    const uint16_t* gradation = job.gradation;

    // Channels, their gradation flags, hue keeping and joint gradation.
    bool enabled[3];
    bool gradFlag[3];
    int32_t n = 0;
    int32_t flagged = 0;
    for (int32_t i = 0; i < 3; ++i) {
        enabled[i] =
            (settings.procFlags & (kProcBackgroundRed << i)) || (job.flags & kRenderAllChannels);
        n += enabled[i];
        gradFlag[i] = enabled[i] && gradation && (settings.histFlags & (kHistApplyRed << i));
        flagged += gradFlag[i];
    }
    const bool anyGradation = flagged > 0;
    bool keepHue = flagged >= 2 && (settings.histFlags & kHistKeepHue);
    bool joint = (settings.histFlags & kHistChannelsTogether) || n == 1;
    const int32_t ownChannels = ((settings.procFlags & kProcBackgroundRed) ? 1 : 0) +
                                ((settings.procFlags & kProcBackgroundGreen) ? 1 : 0) +
                                ((settings.procFlags & kProcBackgroundBlue) ? 1 : 0);
    // Three channels with just one switched on in the settings means that kRenderAllChannels added
    // the other two; the gradation then goes into the tables channel by channel.
    if (n == 3 && ownChannels == 1) keepHue = joint = false;

    const bool undecodedOutput = (job.flags & kRenderUndecodedChannels) && job.mosaic;
    double q = job.level;
    CorrIter* corr = job.corr && job.corr->mode != 0 ? job.corr : nullptr;
    const bool negative = corr && corr->negativeSums;
    BayerRowDecoder* decoder = job.mosaic ? job.decoder : nullptr;
    const bool undecoded = job.mosaic && (!decoder || (decoder->flags & kDecodeUndecoded));
    if (job.mosaic) {
        if (undecoded) {
            // An undecoded pixel carries a value for one colour only, so a mean over the channels
            // would mislead; the gradation goes into the tables instead.
            keepHue = joint = false;
        } else {
            decoder->level =
                static_cast<uint32_t>(std::clamp<int64_t>(Trunc(q * 256), 0, UINT32_MAX));
            decoder->Begin(job.source, corr);
            if (settings.procFlags & kProcDebayerBalance)
                decoder->SetBalanceFactors(settings.bayerBalanceRed, settings.bayerBalanceGreen);
            // The decoder has taken over the level as 8.8 fixed point (1.5 is 384); q goes back to
            // 1 so that the tables do not apply it a second time.
            q = 1.0;
        }
    }
    int32_t extra = 0;
    // With a dark in use the level has to scale the raw value before the dark is subtracted, so it
    // moves from the tables into extra: at level 1.5, extra is 384 and 1000 becomes 384 * 1000 >>
    // 8 = 1500.
    if (corr && (corr->mode & 1) && q != 1.0) {
        extra = static_cast<int32_t>(std::clamp<int64_t>(Trunc(q * 256), 0, INT32_MAX));
        q = 1.0;
    }

    // Offset, gain and (without joint gradation) the gradation in one table per channel.
    std::vector<uint16_t> tables(3 * size_t{kTableSize});
    int32_t offset[3];
    for (int32_t i = 0; i < 3; ++i) {
        uint16_t* t = tables.data() + size_t(i) * kTableSize;
        // The offset is converted to the scale of the table's input, before the level left in q:
        // an offset of 512 at q 2 is entered as 256. A level of 0 gives offset 0 instead of a
        // division by zero.
        offset[i] = q != 0 ? static_cast<int32_t>(Trunc(GetChannelOffset(settings, i) / q)) : 0;
        if (!enabled[i]) {
            std::fill(t, t + kTableSize, uint16_t{0});
            continue;
        }
        // With negative sums the table leaves the offset out, because it has to be added to the
        // signed value before clamping: -200 with offset 400 gives 200, while clamping first would
        // give 400.
        FillLinearTable(t, negative ? 0 : offset[i], GetChannelGainScaled(settings, i, q));
        if (gradFlag[i] && !joint)
            for (int32_t k = 0; k < kTableSize; ++k)
                t[k] = gradation[t[k]];
    }
    const uint16_t* table[3] = {tables.data(), tables.data() + kTableSize,
                                tables.data() + 2 * kTableSize};

    int32_t u = -1;
    const int32_t s = SaturationParams(settings, &u);
    const bool grey = s == 4096 && u < 0;

    Arr2DIter& src = job.source;
    Arr2DIter& out = job.output;
    if (!out.ptr) return;
    out.Rewind();
    const uint32_t fixedTag = dRGB16::kTag;
    // An output wider than the source, row for row: the columns past the
    // source's are pixels the source does not have, and each output row starts
    // with its own source row.
    const bool padRows =
        src.axis[1].count == out.axis[1].count && out.axis[0].count > src.axis[0].count;
    do {
        int32_t c[3] = {0, 0, 0};
        int32_t channel = -1; // the undecoded road's own channel
        // The position is taken before the source cursor moves on, since the undecoded road asks
        // for the colour at (x, y) after src.Next().
        const int32_t x = src.axis[0].index;
        const int32_t y = src.axis[1].index;
        if (padRows && out.axis[0].index >= src.axis[0].count) {
            // Nothing read, nothing corrected: black through the tables.
        } else if (!job.mosaic) {
            // A source that has ended reads as 0, so the remaining output is still written.
            const char* p = src.end ? nullptr : src.ptr;
            if (job.dataFormat == 2) {
                const double value = p ? LoadDouble(p) : 0.0;
                int64_t v = std::min<int64_t>(65535, std::max<int64_t>(0, Trunc(value * 256)));
                if (extra) v = (extra * v) >> 8;
                if (corr) {
                    if ((corr->mode & 1) && !corr->dark.end && corr->darkLayout != kDarkUnbound) {
                        const int32_t d = WordOfElement(corr->dark.ptr, 0);
                        v = v < d ? 0 : v - d;
                    }
                    if ((corr->mode & 2) && !corr->flat.end && corr->flatTable) {
                        // The flat scales only the part above the offset: with o 100, v 1100 and a
                        // factor of 1.5 the result is 100 + 1500 = 1600.
                        const int32_t o = corr->offset[0];
                        v = o + TruncFloatToInt(float(v - o) *
                                                corr->flatTable[WordOfElement(corr->flat.ptr, 0)]);
                    }
                    // The cursors step for each pixel read, even if no correction was applied, or
                    // dark and flat would slip against the image.
                    if (corr->mode & 1) StepIfLive(corr->dark);
                    if (corr->mode & 2) StepIfLive(corr->flat);
                }
                c[0] = c[1] = c[2] = Clamp16(v);
            } else {
                dRGB16 px = MakeRGB16(0, 0, 0);
                if (p && job.dataFormat == 1) {
                    std::memcpy(&px, p, 6);
                } else if (p) {
                    const double value = LoadDouble(p);
                    const uint32_t bits = value > 0 && value < 4294967296.0 ? uint32_t(value) : 0;
                    // The low byte of the number is red, the next green, the third blue: 0x030201
                    // gives the words 0x0100, 0x0200 and 0x0300. Numbers outside the 32-bit range
                    // give black.
                    px = MakeRGB16(uint16_t((bits & 0xFF) << 8), uint16_t(bits & 0xFF00),
                                   uint16_t((bits >> 8) & 0xFF00));
                }
                if (corr && (extra || negative)) {
                    // 32-bit values keep what a 16-bit pixel would cut off before the correction:
                    // at level 2, 50000 goes into CorrectValues as 100000 and is clamped only
                    // afterwards.
                    int32_t v[3] = {px.r, px.g, px.b};
                    if (extra)
                        for (int32_t& e : v)
                            e = static_cast<int32_t>((int64_t{extra} * e) >> 8);
                    corr->CorrectValues(v);
                    for (int32_t i = 0; i < 3; ++i)
                        c[i] = negative ? Clamp16(int64_t{v[i]} + offset[i]) : Clamp16(v[i]);
                } else {
                    if (corr) corr->CorrectPixel(px);
                    c[0] = px.r;
                    c[1] = px.g;
                    c[2] = px.b;
                    if (extra)
                        for (int32_t& e : c)
                            e = Clamp16((int64_t{extra} * e) >> 8);
                }
            }
            if (!src.end) src.Next();
        } else if (undecoded) {
            int64_t w = 0;
            if (!src.end) {
                if (job.dataFormat == 1) {
                    w = WordOfElement(src.ptr, 0);
                } else {
                    const double value = LoadDouble(src.ptr);
                    // Format 0 keeps the low byte of the whole number, so 300 becomes 44 << 8 =
                    // 11264; the other formats scale by 256 and clamp.
                    w = job.dataFormat == 0
                            ? int64_t((value > -2147483649.0 && value < 2147483648.0
                                           ? int32_t(value)
                                           : 0) &
                                      0xFF)
                                  << 8
                            : std::min<int64_t>(65535, std::max<int64_t>(0, Trunc(value * 256)));
                }
                src.Next();
            }
            if (extra) w = (extra * w) >> 8;
            if (corr) w = CorrectSample(*corr, w);
            channel = job.phase.ColourAt(x, y);
            for (int32_t i = 0; i < 3; ++i)
                c[i] = negative ? std::max(offset[i], 0) : 0;
            c[channel] =
                negative ? Clamp16(w + offset[channel]) : Clamp16(std::min<int64_t>(w, 65535));
        } else {
            // The row changes only when a further pixel is wanted, so no row is requested after
            // the last one. The column is advanced by hand below.
            if (decoder->column >= decoder->endColumn) decoder->NextRow(src, corr);
            decoder->DecodePixel();
            if (decoder->IsSigned()) {
                c[0] = Clamp16(int64_t{decoder->red} + offset[0]);
                c[1] = Clamp16(int64_t{decoder->green} + offset[1]);
                c[2] = Clamp16(int64_t{decoder->blue} + offset[2]);
            } else {
                // Held at 65535 whatever the level: the values index the tables.
                c[0] = Clamp16(decoder->red);
                c[1] = Clamp16(decoder->green);
                c[2] = Clamp16(decoder->blue);
            }
            ++decoder->column;
        }

        // On the undecoded road only the pixel's own colour goes through its table; the other two
        // keep the start values set above.
        if (channel >= 0) {
            c[channel] = table[channel][c[channel]];
        } else {
            for (int32_t i = 0; i < 3; ++i)
                c[i] = table[i][c[i]];
        }

        if (anyGradation && joint) {
            const int64_t sum = int64_t{c[0]} + c[1] + c[2];
            double j = 1.0;
            // Channels that are off are 0 from their tables, so sum / n is the mean of the enabled
            // ones; sum >= n makes it at least 1. For 1000, 2000, 3000 the mean is 2000, and a
            // gradation value of 3000 there gives the factor 1.5.
            if (n > 0 && sum >= n) {
                const int64_t m = std::min<int64_t>(sum / n, 65535);
                j = m > 0 ? double(gradation[m]) / double(m) : 1.0;
            }
            if (keepHue) {
                int32_t top = 0;
                for (int32_t i = 0; i < 3; ++i)
                    if (gradFlag[i]) top = std::max(top, c[i]);
                // The factor is cut so that the brightest channel just reaches 65535 (50000 allows
                // about 1.31); clipping channels singly would change their ratios and so the hue.
                if (j > 1 && top * j >= 65535) j = 65535.0 / top;
                for (int32_t i = 0; i < 3; ++i)
                    if (gradFlag[i]) c[i] = Clamp16(Trunc(c[i] * j));
            } else {
                for (int32_t i = 0; i < 3; ++i)
                    if (gradFlag[i]) c[i] = Clamp16(Trunc(std::min(65535.0, c[i] * j)));
            }
        }

        if (grey) {
            // Multiplied by 256 the weights are about 0.299 for red, 0.587 for green and 0.114 for
            // blue.
            const int32_t v = Clamp16(Trunc(
                (c[2] * 0.0004453125 + c[1] * 0.002292879184406859 + c[0] * 0.00116796875) * 256));
            c[0] = c[1] = c[2] = v;
        } else if (s != 0) {
            int32_t hi = 0, lo = 65535, count = 0;
            int64_t sum = 0;
            for (int32_t i = 0; i < 3; ++i) {
                // A channel that is off holds 0 and would force lo to 0, so it stays out of the
                // statistics.
                if (n < 3 && !enabled[i]) continue;
                hi = std::max(hi, c[i]);
                lo = std::min(lo, c[i]);
                sum += c[i];
                ++count;
            }
            // Equal values in three channels have no colour to change, and hi 0 would be a divisor
            // of zero below.
            const bool skip = count == 0 || hi == 0 || (n == 3 && lo == hi);
            if (!skip) {
                if (u >= 0) {
                    if (lo == 0) {
                        for (int32_t i = 0; i < 3; ++i)
                            if (n == 3 || enabled[i]) c[i] = 0;
                    } else {
                        // The distance of each channel from the lowest is scaled by k / 32768:
                        // with u 128, lo 10000 and hi 20000, k is 128 * 192 = 24576, so 20000
                        // becomes 17500 and 10000 stays.
                        const int64_t k = int64_t{u} * (u + (int64_t{lo} * 128) / hi);
                        for (int32_t i = 0; i < 3; ++i)
                            if (n == 3 || enabled[i])
                                c[i] = Clamp16(std::min<int64_t>(
                                    65535, lo + (((int64_t{c[i]} - lo) * k) >> 15)));
                    }
                } else {
                    const int64_t a = (settings.procFlags & kProcNonLinearSaturation)
                                          ? Trunc(std::sqrt(65536.0 - hi) * lo * s / 65536.0)
                                          : (int64_t{s < 0 ? lo : hi} * s) >> 8;
                    if (a != 0) {
                        // Adding a to each channel and rescaling to the old sum changes the colour
                        // but roughly keeps the brightness; a negative a spreads the channels. For
                        // 30000, 20000, 10000 and a -5000, qq is 341 and the result 33300, 19980,
                        // 6660. A denominator of 0 or less is treated as 1.
                        const int64_t denominator = sum + int64_t{count} * a;
                        const int64_t qq = denominator <= 0 ? sum * 256 : (sum * 256) / denominator;
                        for (int32_t i = 0; i < 3; ++i)
                            if (n == 3 || enabled[i]) c[i] = Clamp16(((c[i] + a) * qq) >> 8);
                    }
                }
            }
        }

        char* o = out.ptr;
        if (job.outputIsArray) {
            dRGB16 px;
            // The mosaic's own sample goes into all three channels, which shows the undecoded
            // pattern in grey.
            if (undecodedOutput && channel >= 0)
                px = MakeRGB16(uint16_t(c[channel]), uint16_t(c[channel]), uint16_t(c[channel]));
            else
                px = MakeRGB16(uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2]));
            px.tag = uint16_t(fixedTag);
            std::memcpy(o, &px, sizeof px);
        } else if (undecodedOutput && channel >= 0) {
            o[0] = o[1] = o[2] = static_cast<char>(c[channel] >> 8);
        } else {
            // The byte layout is blue, green, red, each the high byte of its 16-bit value.
            o[0] = static_cast<char>(c[2] >> 8);
            o[1] = static_cast<char>(c[1] >> 8);
            o[2] = static_cast<char>(c[0] >> 8);
        }
    } while (out.Next());

    // The loop leaves the cursor at its end, so it is rewound for the filters.
    out.Rewind();
    SuppressColourFringe(out, !job.outputIsArray, settings.fringeSuppression / 10000.0,
                         settings.redBlueMin);
    if (settings.noiseThreshold != 0)
        WaveletFilter(out, !job.outputIsArray, int32_t{settings.noiseThreshold} * 256);
}
