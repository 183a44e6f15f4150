// The pixel pass of the image pipeline: three roads to 16-bit R, G, B (plain
// pixels, an undecoded mosaic, a decoded mosaic), table mapping, joint gradation,
// grey or saturated colour, and the output layouts.
#include "image/calib/render/image_render.h"

#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/render/colour_fringe.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/correction/sample_correction.h"
#include "image/calib/render/wavelet_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One entry for each 16-bit value, so a result of Clamp16 can index a table without a further
// check.
constexpr int32_t kTableSize = 65536;

// Takes 64 bits so that callers can hand over sums and fixed-point products before they are
// narrowed: 70000 gives 65535, −5 gives 0.
int32_t Clamp16(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Converting a double that does not fit the integer type is undefined in C++, so the ends are held
// here. NaN fails the first comparison too and comes out as 0.
int64_t Trunc(double v) {
    if (!(v > -9.0e18)) return v != v ? 0 : INT64_MIN;
    if (v >= 9.0e18) return INT64_MAX;
    return static_cast<int64_t>(v);
}

// Copies the bytes because a pixel element need not be aligned for a double.
double LoadRenderDouble(const char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// entry k = min(65535, trunc(g (k + o))) when k + o ≥ 1, else 0; all 0 for g ≤ 0.
void FillLinearTable(uint16_t* table, int32_t offset, double gain) {
    // The result is held to 65535 before it is narrowed. With offset −100 and gain 2, entries 0 to
    // 100 are 0, entry 101 is 2, and from entry 32868 on the table stays at 65535.
    for (int32_t k = 0; k < kTableSize; ++k) {
        const int64_t x = int64_t{k} + offset;
        table[k] = x >= 1 && gain > 0
                       ? static_cast<uint16_t>(std::min<int64_t>(65535, Trunc(gain * double(x))))
                       : 0;
    }
}

// What the pass works with, fixed for the whole job: the channels and their
// gradation, the corrections, the level and the tables.
struct RenderPlan {
    const uint16_t* gradation = nullptr;
    bool enabled[3] = {};
    // Set only when a gradation table exists, so code that tests this flag may read `gradation`
    // without a null check.
    bool gradFlag[3] = {};
    int32_t n = 0; // enabled channels
    bool anyGradation = false;
    bool keepHue = false;
    // When set, the tables stay linear and ApplyJointGradation works on their results; otherwise
    // PlanTables builds the gradation into each table.
    bool joint = false;
    bool undecodedOutput = false;
    // Null also for a correction of mode 0, so the readers need to test only the pointer.
    CorrIter* corr = nullptr;
    bool negative = false;
    BayerRowDecoder* decoder = nullptr;
    bool undecoded = false;
    // The level left to apply to the read values (8.8), 0 for none.
    int32_t extra = 0;
    int32_t offset[3] = {};
    // Owns the three tables in one block. `table` points into it, so it must not be resized once
    // PlanTables has set those pointers.
    std::vector<uint16_t> tables;
    const uint16_t* table[3] = {};
    // The saturation, and grey output.
    int32_t s = 0;
    // A value of 0 or more selects the other formula in ApplySaturation, which then leaves `s`
    // unused.
    int32_t u = -1;
    bool grey = false;
    bool nonLinearSaturation = false;
};

// Channels, their gradation flags, hue keeping and joint gradation.
void PlanChannels(const ImageRenderJob& job, RenderPlan& plan) {
    const ImageSettings& settings = *job.settings;
    plan.gradation = job.gradation;
    int32_t flagged = 0;
    for (int32_t i = 0; i < 3; ++i) {
        // The shift relies on the red, green and blue flags being neighbouring bits in this order;
        // the same holds for the histogram flags below.
        plan.enabled[i] =
            (settings.procFlags & (kProcBackgroundRed << i)) || (job.flags & kRenderAllChannels);
        plan.n += plan.enabled[i];
        plan.gradFlag[i] =
            plan.enabled[i] && job.gradation && (settings.histFlags & (kHistApplyRed << i));
        flagged += plan.gradFlag[i];
    }
    plan.anyGradation = flagged > 0;
    // Keeping the hue means keeping ratios between graded channels, so it takes at least two of
    // them.
    plan.keepHue = flagged >= 2 && (settings.histFlags & kHistKeepHue);
    // With a single channel the other two tables are all zero, so the mean is that channel's own
    // value.
    plan.joint = (settings.histFlags & kHistChannelsTogether) || plan.n == 1;
    const int32_t ownChannels = ((settings.procFlags & kProcBackgroundRed) ? 1 : 0) +
                                ((settings.procFlags & kProcBackgroundGreen) ? 1 : 0) +
                                ((settings.procFlags & kProcBackgroundBlue) ? 1 : 0);
    // Reached when the job's flag switched on channels that the settings leave off. The gradation
    // then goes into the separate tables.
    if (plan.n == 3 && ownChannels == 1) plan.keepHue = plan.joint = false;
}

// The corrections and the decoder, set up for the level; returns the level
// factor the tables still apply.
double PlanLevel(ImageRenderJob& job, RenderPlan& plan) {
    const ImageSettings& settings = *job.settings;
    plan.undecodedOutput = (job.flags & kRenderUndecodedChannels) && job.mosaic;
    double q = job.level;
    plan.corr = job.corr && job.corr->mode != 0 ? job.corr : nullptr;
    plan.negative = plan.corr && plan.corr->negativeSums;
    plan.decoder = job.mosaic ? job.decoder : nullptr;
    plan.undecoded = job.mosaic && (!plan.decoder || (plan.decoder->flags & kDecodeUndecoded));
    if (job.mosaic) {
        if (plan.undecoded) {
            // An undecoded sample fills one channel only, so a mean over three would not be its
            // brightness. The gradation is put into the tables instead, which is why this must run
            // before PlanTables.
            plan.keepHue = plan.joint = false;
        } else {
            // The decoder takes the level as 8.8 fixed point, so 1.5 becomes 384. Since the level
            // is handed over here, q goes back to 1 below and the tables do not apply it again.
            plan.decoder->level =
                static_cast<uint32_t>(std::clamp<int64_t>(Trunc(q * 256), 0, UINT32_MAX));
            plan.decoder->Begin(job.source, plan.corr);
            if (settings.procFlags & kProcDebayerBalance)
                plan.decoder->SetBalanceFactors(settings.bayerBalanceRed,
                                                settings.bayerBalanceGreen);
            q = 1.0;
        }
    }
    // Mode bit 1 subtracts a dark value, and the level has to act before that. With level 2, value
    // 1000 and dark 300 the result is 2000 − 300 = 1700; applied afterwards in the tables it would
    // be 1400.
    if (plan.corr && (plan.corr->mode & 1) && q != 1.0) {
        plan.extra = static_cast<int32_t>(std::clamp<int64_t>(Trunc(q * 256), 0, INT32_MAX));
        q = 1.0;
    }
    return q;
}

// Offset, gain and (without joint gradation) the gradation in one table per channel.
void PlanTables(const ImageSettings& settings, double q, RenderPlan& plan) {
    // Zero-filled, so the table of a channel that is not enabled turns every value into 0.
    plan.tables.assign(3 * size_t{kTableSize}, 0);
    for (int32_t i = 0; i < 3; ++i) {
        uint16_t* t = plan.tables.data() + size_t(i) * kTableSize;
        // The table adds the offset before it multiplies, and q is part of that gain, so the
        // offset is divided by q first: 300 at level 2 becomes 150. A level of 0 would divide by
        // zero and gets offset 0.
        plan.offset[i] =
            q != 0 ? static_cast<int32_t>(Trunc(GetChannelOffset(settings, i) / q)) : 0;
        plan.table[i] = t;
        if (!plan.enabled[i]) continue;
        // With `negative` set the table leaves the offset out, because a value that received it on
        // reading would otherwise get it twice.
        FillLinearTable(t, plan.negative ? 0 : plan.offset[i],
                        GetChannelGainScaled(settings, i, q));
        // Chains both mappings into one lookup per pixel. This has to follow the linear fill,
        // since each entry is used as the index into the gradation.
        if (plan.gradFlag[i] && !plan.joint)
            for (int32_t k = 0; k < kTableSize; ++k)
                t[k] = plan.gradation[t[k]];
    }
    plan.s = SaturationParams(settings, &plan.u);
    plan.grey = plan.s == 4096 && plan.u < 0;
    plan.nonLinearSaturation = settings.procFlags & kProcNonLinearSaturation;
}

// A pixel of a plain source (data format 0, 1 or 2), corrected; the cursor
// steps on.
inline void ReadPlainPixel(const ImageRenderJob& job, const RenderPlan& plan, Arr2DIter& src,
                           int32_t (&c)[3]) {
    CorrIter* corr = plan.corr;
    const int32_t extra = plan.extra;
    // A source that has ended gives a null pointer and reads as 0; the pixel still passes through
    // the correction.
    const char* p = src.end ? nullptr : src.ptr;
    if (job.dataFormat == 2) {
        const double value = p ? LoadRenderDouble(p) : 0.0;
        // The factor 256 brings the grey scale to 16 bits: 128.5 becomes 32896, and 256, which
        // would be 65536, is held at 65535.
        int64_t v = std::min<int64_t>(65535, std::max<int64_t>(0, Trunc(value * 256)));
        if (extra) v = (extra * v) >> 8;
        if (corr) {
            if ((corr->mode & 1) && !corr->dark.end && corr->darkLayout != kDarkUnbound) {
                const int32_t d = WordOfElement(corr->dark.ptr, 0);
                // Held at 0 before the flat step, so the flat factor does not act on a negative
                // difference.
                v = v < d ? 0 : v - d;
            }
            // Only the part above the offset is scaled. With offset 100, value 1100 and a table
            // factor of 1.5 the result is 100 + 1500 = 1600.
            if ((corr->mode & 2) && !corr->flat.end && corr->flatTable) {
                const int32_t o = corr->offset[0];
                v = o + TruncFloatToInt(float(v - o) *
                                        corr->flatTable[WordOfElement(corr->flat.ptr, 0)]);
            }
            // Both frames step whenever their mode bit is set, even if no value was taken from
            // them, so that they stay on the same pixel as the source.
            if (corr->mode & 1) StepIfLive(corr->dark);
            if (corr->mode & 2) StepIfLive(corr->flat);
        }
        c[0] = c[1] = c[2] = Clamp16(v);
    } else {
        dRGB16 px = MakeRGB16(0, 0, 0);
        if (p && job.dataFormat == 1) {
            std::memcpy(&px, p, 6);
        } else if (p) {
            const double value = LoadRenderDouble(p);
            // The range test comes before the conversion; negative, too large and NaN values give
            // black.
            const uint32_t bits = value > 0 && value < 4294967296.0 ? uint32_t(value) : 0;
            // Each 8-bit part moves to the high byte of its channel: 8405024 is hexadecimal 804020
            // and gives R 2000, G 4000, B 8000, all hexadecimal.
            px = MakeRGB16(uint16_t((bits & 0xFF) << 8), uint16_t(bits & 0xFF00),
                           uint16_t((bits >> 8) & 0xFF00));
        }
        // The level can lift a value past 65535 and the correction can take it below 0, so these
        // cases work in 32-bit values and clamp once at the end.
        if (corr && (extra || plan.negative)) {
            int32_t v[3] = {px.r, px.g, px.b};
            if (extra)
                for (int32_t& e : v)
                    e = static_cast<int32_t>((int64_t{extra} * e) >> 8);
            corr->CorrectValues(v);
            // The offset is added before clamping: −50 with offset 120 gives 70, while clamping
            // first would give 120.
            for (int32_t i = 0; i < 3; ++i)
                c[i] = plan.negative ? Clamp16(int64_t{v[i]} + plan.offset[i]) : Clamp16(v[i]);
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
}

// A sample of an undecoded mosaic at (x, y), corrected, into its own channel;
// returns the channel.
inline int32_t ReadUndecodedSample(const ImageRenderJob& job, const RenderPlan& plan,
                                   Arr2DIter& src, int32_t x, int32_t y, int32_t (&c)[3]) {
    int64_t w = 0;
    if (!src.end) {
        if (job.dataFormat == 1) {
            w = WordOfElement(src.ptr, 0);
        } else {
            const double value = LoadRenderDouble(src.ptr);
            // For format 0 the low byte is the sample and moves to the high byte, so 200 becomes
            // 51200. The range test guards the conversion to an integer.
            w = job.dataFormat == 0
                    ? int64_t((value > -2147483649.0 && value < 2147483648.0 ? int32_t(value) : 0) &
                              0xFF)
                          << 8
                    : std::min<int64_t>(65535, std::max<int64_t>(0, Trunc(value * 256)));
        }
        src.Next();
    }
    if (plan.extra) w = (plan.extra * w) >> 8;
    if (plan.corr) w = CorrectSample(*plan.corr, w);
    const int32_t channel = job.phase.ColourAt(x, y);
    for (int32_t i = 0; i < 3; ++i)
        c[i] = plan.negative ? std::max(plan.offset[i], 0) : 0;
    c[channel] =
        plan.negative ? Clamp16(w + plan.offset[channel]) : Clamp16(std::min<int64_t>(w, 65535));
    return channel;
}

// The next pixel of the decoded mosaic.
inline void ReadDecodedPixel(const RenderPlan& plan, Arr2DIter& src, int32_t (&c)[3]) {
    BayerRowDecoder* decoder = plan.decoder;
    // Rows are decoded on demand. This function moves `column` on itself, and NextRow has to run
    // before a pixel past the row's end is decoded.
    if (decoder->column >= decoder->endColumn) decoder->NextRow(src, plan.corr);
    decoder->DecodePixel();
    // Signed results get the offset before the clamp, so that values below 0 are not lost first.
    if (decoder->IsSigned()) {
        c[0] = Clamp16(int64_t{decoder->red} + plan.offset[0]);
        c[1] = Clamp16(int64_t{decoder->green} + plan.offset[1]);
        c[2] = Clamp16(int64_t{decoder->blue} + plan.offset[2]);
    } else {
        // Held at 65535 whatever the level: the values index the tables.
        c[0] = Clamp16(decoder->red);
        c[1] = Clamp16(decoder->green);
        c[2] = Clamp16(decoder->blue);
    }
    ++decoder->column;
}

// The gradation of the mean brightness applied to every graded channel.
inline void ApplyJointGradation(const RenderPlan& plan, int32_t (&c)[3]) {
    const int64_t sum = int64_t{c[0]} + c[1] + c[2];
    double j = 1.0;
    // A sum below the channel count has a mean of 0; the factor then stays 1 and no division by
    // zero occurs.
    if (plan.n > 0 && sum >= plan.n) {
        const int64_t m = std::min<int64_t>(sum / plan.n, 65535);
        // The factor is the gradation's gain at the mean. For 30000, 20000, 10000 the mean is
        // 20000; if the table holds 40000 there, the factor is 2 and the result 60000, 40000,
        // 20000.
        j = m > 0 ? double(plan.gradation[m]) / double(m) : 1.0;
    }
    if (plan.keepHue) {
        int32_t top = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (plan.gradFlag[i]) top = std::max(top, c[i]);
        // Lowers the factor until the largest graded channel just reaches 65535, so that it does
        // not clip alone and shift the colour. For 30000, 20000, 10000 and factor 3 it becomes
        // about 2.18, giving about 65535, 43690, 21845. A `top` of 0 fails the test and is not
        // divided by.
        if (j > 1 && top * j >= 65535) j = 65535.0 / top;
        for (int32_t i = 0; i < 3; ++i)
            if (plan.gradFlag[i]) c[i] = Clamp16(Trunc(c[i] * j));
    } else {
        for (int32_t i = 0; i < 3; ++i)
            if (plan.gradFlag[i]) c[i] = Clamp16(Trunc(std::min(65535.0, c[i] * j)));
    }
}

// The saturation of the channels in use (all three when three are enabled).
inline void ApplySaturation(const RenderPlan& plan, int32_t (&c)[3]) {
    const int32_t n = plan.n, s = plan.s, u = plan.u;
    int32_t hi = 0, lo = 65535, count = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < 3; ++i) {
        // Channels not in use are left out, as their zeros would pull `lo` down to 0.
        if (n < 3 && !plan.enabled[i]) continue;
        hi = std::max(hi, c[i]);
        lo = std::min(lo, c[i]);
        sum += c[i];
        ++count;
    }
    if (count == 0 || hi == 0 || (n == 3 && lo == hi)) return;
    if (u >= 0) {
        if (lo == 0) {
            for (int32_t i = 0; i < 3; ++i)
                if (n == 3 || plan.enabled[i]) c[i] = 0;
        } else {
            // The smallest channel stays and the distance to it is scaled by k / 32768. With u =
            // 128, lo = 10000 and hi = 20000, k is 128 · (128 + 64) = 24576, so the highest
            // channel becomes 10000 + 7500 = 17500.
            const int64_t k = int64_t{u} * (u + (int64_t{lo} * 128) / hi);
            for (int32_t i = 0; i < 3; ++i)
                if (n == 3 || plan.enabled[i])
                    c[i] =
                        Clamp16(std::min<int64_t>(65535, lo + (((int64_t{c[i]} - lo) * k) >> 15)));
        }
        return;
    }
    // `a` is added to each channel and the sum is then scaled back. A positive s draws the
    // channels together, a negative one spreads them: 30000, 20000, 10000 with s = −128 gives a =
    // −5000 and, in the linear form, 33300, 19980, 6660.
    const int64_t a = plan.nonLinearSaturation ? Trunc(std::sqrt(65536.0 - hi) * lo * s / 65536.0)
                                               : (int64_t{s < 0 ? lo : hi} * s) >> 8;
    if (a == 0) return;
    const int64_t denominator = sum + int64_t{count} * a;
    // Scales the shifted channels back to about the old sum, in 8.8 fixed point. The test avoids a
    // division by zero, as with one channel and s = −256, where `a` cancels the value.
    const int64_t qq = denominator <= 0 ? sum * 256 : (sum * 256) / denominator;
    for (int32_t i = 0; i < 3; ++i)
        if (n == 3 || plan.enabled[i]) c[i] = Clamp16(((c[i] + a) * qq) >> 8);
}

// The pixel into the output: a dRGB16 element or 24-bit bitmap bytes (B, G, R);
// an undecoded sample shown as grey when asked.
inline void WritePixel(const ImageRenderJob& job, const RenderPlan& plan, char* o, int32_t channel,
                       const int32_t (&c)[3]) {
    if (job.outputIsArray) {
        dRGB16 px;
        if (plan.undecodedOutput && channel >= 0)
            px = MakeRGB16(uint16_t(c[channel]), uint16_t(c[channel]), uint16_t(c[channel]));
        else
            px = MakeRGB16(uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2]));
        // The tag is set on every record, and the copy below writes the whole record including it.
        px.tag = uint16_t(dRGB16::kTag);
        std::memcpy(o, &px, sizeof px);
    } else if (plan.undecodedOutput && channel >= 0) {
        // The high byte is the 8-bit value, so 51200 is shown as 200.
        o[0] = o[1] = o[2] = static_cast<char>(c[channel] >> 8);
    } else {
        o[0] = static_cast<char>(c[2] >> 8);
        o[1] = static_cast<char>(c[1] >> 8);
        o[2] = static_cast<char>(c[0] >> 8);
    }
}

} // namespace

// The three planning steps depend on their order: PlanLevel may clear flags set by PlanChannels
// and returns the level left over, and PlanTables uses both. Each pixel is then read and
// corrected, mapped, graded, made grey or saturated, and written.
void RenderImagePixels(ImageRenderJob& job) {
    const ImageSettings& settings = *job.settings;
    RenderPlan plan;
    PlanChannels(job, plan);
    const double q = PlanLevel(job, plan);
    PlanTables(settings, q, plan);

    Arr2DIter& src = job.source;
    Arr2DIter& out = job.output;
    if (!out.ptr) return;
    out.Rewind();
    // An output wider than the source, row for row: the columns past the
    // source's are pixels the source does not have, and each output row starts
    // with its own source row.
    const bool padRows =
        src.axis[1].count == out.axis[1].count && out.axis[0].count > src.axis[0].count;
    do {
        int32_t c[3] = {0, 0, 0};
        int32_t channel = -1; // the undecoded road's own channel
        if (padRows && out.axis[0].index >= src.axis[0].count) {
            // Nothing read, nothing corrected: black through the tables.
        } else if (!job.mosaic) {
            ReadPlainPixel(job, plan, src, c);
        } else if (plan.undecoded) {
            // The indexes are passed by value, so the phase is looked up at the sample's own
            // position although the function steps the cursor.
            channel = ReadUndecodedSample(job, plan, src, src.axis[0].index, src.axis[1].index, c);
        } else {
            ReadDecodedPixel(plan, src, c);
        }

        if (channel >= 0) {
            // Only the sample's own channel is mapped; the other two keep what ReadUndecodedSample
            // put there.
            c[channel] = plan.table[channel][c[channel]];
        } else {
            for (int32_t i = 0; i < 3; ++i)
                c[i] = plan.table[i][c[i]];
        }
        // Has to follow the tables, since the mean is taken over values that already carry offset
        // and gain.
        if (plan.anyGradation && plan.joint) ApplyJointGradation(plan, c);
        if (plan.grey) {
            const int32_t v = Clamp16(GreyFromColour(c[0], c[1], c[2]));
            c[0] = c[1] = c[2] = v;
        } else if (plan.s != 0) {
            ApplySaturation(plan, c);
        }
        WritePixel(job, plan, out.ptr, channel, c);
    } while (out.Next());

    // The loop has run the cursor to its end; both filters below work in place on the finished
    // image and get it back at the start.
    out.Rewind();
    SuppressColourFringe(out, !job.outputIsArray, settings.fringeSuppression / 10000.0,
                         settings.redBlueMin);
    // The filter works on 256 times the square root of a value, and the threshold is scaled by the
    // same 256.
    if (settings.noiseThreshold != 0)
        WaveletFilter(out, !job.outputIsArray, int32_t{settings.noiseThreshold} * 256);
}
