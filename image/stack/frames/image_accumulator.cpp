// The sum image: sizing, the whole-pixel and the mapped additions of frames, the
// Bayer phase factors, normalisation and export.
#include "image/stack/frames/image_accumulator.h"

#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/frame_sampler.h"
#include "image/stack/list/image_list.h"
#include "image/geometry/trans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

namespace {

const char* const kSizeMismatchText = "Die Bildgröße passt nicht zum Korrekturbild!";
const char* const kNoMemoryText = "Zu wenig Speicher!";

// Rows and pixels of at least this many go to one thread in the per-pixel passes.
constexpr int64_t kMinRowsPerBand = 16;
constexpr int64_t kMinPixelsPerBand = 65536;

// Saturates at the ends of int32_t and turns NaN into 0, where a plain cast would be undefined.
int32_t TruncToInt32(double v) {
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// A non-negative value truncated into an unsigned word.
uint32_t TruncToWord(double v) {
    // The negated comparison sends NaN to 0 together with zero and negative values.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// The preamp of a frame in 8.8 fixed point; 0 for a gain of exactly 1.
uint32_t PreampFactor(double p) {
    // Since 0 means "no scaling" to the callers, a tiny gain must not truncate to it: 1.5 gives
    // 384, while 0.001 would give 0 and is raised to 1.
    if (p == 1.0) return 0;
    const double v = std::trunc(p * 256.0);
    if (!(v >= 1.0)) return 1;
    return v >= 65536.0 * 256.0 ? 65536u * 256u : static_cast<uint32_t>(v);
}

// Negative values are added modulo 2^32, which keeps the sum right as long as it is read back as
// int32_t: -5 and 3 leave 0xFFFFFFFE, which is -2. Normalise does so while signedSums is set.
void AddTo(HiRes& cell, const int32_t v[3]) {
    cell.r += uint32_t(v[0]);
    cell.g += uint32_t(v[1]);
    cell.b += uint32_t(v[2]);
    ++cell.count;
}

// The limit itself still passes. One channel above it rejects the whole pixel, and as its count
// isn't raised either, the mean of the other frames stays undisturbed.
bool WithinLimit(const int32_t v[3], int64_t limit) {
    return v[0] <= limit && v[1] <= limit && v[2] <= limit;
}

// Stands in when AddMapped gets no sink. Its address also matters: AddMapped spreads buffer rows
// over threads just for this object.
AccumulatorSink plainSink;

} // namespace

// The colours in sample[0 … 2] are already multiplied by the weights in sample[3 … 5], so both are
// simply added up and the division waits for Normalise.
void AccumulatorSink::AddBayerSample(HiResWeighted& cell, const int32_t sample[6]) {
    for (int32_t k = 0; k < 3; ++k) {
        cell.sum[k] += uint32_t(sample[k]);
        cell.weight[k] += uint32_t(sample[3 + k]);
    }
}

void AccumulatorSink::AddColourSample(HiResWeighted& cell, const int32_t rgb[3]) {
    for (int32_t k = 0; k < 3; ++k) {
        cell.sum[k] += uint32_t(rgb[k]);
        // An unweighted colour counts as one full sample, 256 in the buffer's 1/256 weights.
        cell.weight[k] += 256;
    }
}

ImageAccumulator::ImageAccumulator() {
    InitFromSettings(nullptr);
}

ImageAccumulator::~ImageAccumulator() = default;

void ImageAccumulator::InitFromSettings(const ImageSettings* settings) {
    // Release comes before the new state, and everything below returns to its default, so options
    // such as drizzle, weightShift or interpolation have to be set after this call.
    Release();
    decoder.Init();
    decoder.SetInterpolation(false);
    if (settings && (settings->format & kFormatBayer)) {
        decoder.SetInterpolation(true);
        decoder.SetPhase(
            BayerPhase::FromCode((settings->format & kFormatMatrixMask) >> kFormatMatrixShift));
        // A mosaic shown undecoded is added undecoded, each sample into its colour.
        decoder.mode = (settings->format & kFormatNoDebayer) ? 0 : 1;
        decoder.SetColourBalance(*settings);
    }
    drizzleBuffer.reset();
    drizzleFrames = 0;
    scale = 1.0;
    centreX = centreY = 0.0;
    unitScale = true;
    signedSums = drizzle = anyCoverage = false;
    weightShift = 0;
    interpolation = 0;
}

// Takes over the decoder's state, the scale, the centre and the size, but not the sums.
// signedSums, drizzle, anyCoverage, weightShift and interpolation keep the defaults that
// InitFromSettings has just set.
void ImageAccumulator::InitCopy(const ImageAccumulator& other) {
    InitFromSettings(nullptr);
    decoder.UnpackState(other.decoder.PackState());
    decoder.px = other.decoder.px;
    decoder.py = other.decoder.py;
    decoder.redFactor = other.decoder.redFactor;
    decoder.greenFactor = other.decoder.greenFactor;
    scale = other.scale;
    centreX = other.centreX;
    centreY = other.centreY;
    unitScale = other.unitScale;
    Allocate(other.width, other.height);
}

// With countOnly the sums keep their contents, but the drizzle buffer is emptied in both cases.
void ImageAccumulator::Clear(bool countOnly) {
    frames = 0;
    if (!countOnly) {
        std::fill(sums.begin(), sums.end(), HiRes{0, 0, 0, 0});
        normalised = false;
    }
    if (drizzleBuffer) {
        std::fill(drizzleBuffer.get(), drizzleBuffer.get() + sums.size(), HiResWeighted{});
        drizzleFrames = 0;
    }
}

bool ImageAccumulator::Allocate(int32_t w, int32_t h) {
    // The drizzle buffer runs parallel to sums, cell by cell, so it can't outlive a change of
    // size. GetDrizzleBuffer makes a new one when a frame needs it.
    drizzleBuffer.reset();
    drizzleFrames = 0;
    return SumImage::Allocate(w, h);
}

bool ImageAccumulator::SetSizeUnscaled(int32_t w, int32_t h) {
    // The whole-number half matches the frame centre in FrameSampler::SetSource, so an unshifted
    // frame of the same size lands pixel on pixel.
    centreX = w / 2;
    centreY = h / 2;
    scale = 1.0;
    unitScale = true;
    return Allocate(w, h);
}

namespace {

// floor(n × s) as a size; 0 for anything out of range.
int32_t ScaledSize(int32_t n, double s) {
    const double v = std::floor(n * s);
    // Sizes below one pixel, too large for int32_t or NaN all end as 0.
    return v >= 1.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : 0;
}

} // namespace

bool ImageAccumulator::SetSize(int32_t w, int32_t h, double s) {
    if (s == 1.0) return SetSizeUnscaled(w, h);
    // The centre is halved first and scaled afterwards, so that it stays the image of the frame's
    // own centre: w = 5 and s = 1.5 give the centre 3.0 in a sum 7 pixels wide.
    centreX = (w / 2) * s;
    centreY = (h / 2) * s;
    scale = s;
    unitScale = false;
    return Allocate(ScaledSize(w, s), ScaledSize(h, s));
}

bool ImageAccumulator::SetSizeAt(int32_t w, int32_t h, double cx, double cy, double s) {
    if (s == 1.0) {
        centreX = cx;
        centreY = cy;
        scale = 1.0;
        unitScale = true;
        return Allocate(w, h);
    }
    centreX = cx * s;
    centreY = cy * s;
    scale = s;
    unitScale = false;
    return Allocate(ScaledSize(w, s), ScaledSize(h, s));
}

bool ImageAccumulator::SetSizeForRegion(int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t w,
                                        int32_t h, double s) {
    // The full image's centre is expressed from the region's corner, so frames align as they would
    // in the full sum: W = 100 and x0 = 30 put it at 20. It may well lie outside the region.
    return SetSizeAt(w, h, double(W / 2 - x0), double(H / 2 - y0), s);
}

HiResWeighted* ImageAccumulator::GetDrizzleBuffer() {
    if (!drizzleBuffer && !sums.empty()) {
        // The trailing parentheses zero the cells. The result is null when there are no sums or
        // memory runs out, so callers have to test it.
        drizzleBuffer.reset(new (std::nothrow) HiResWeighted[sums.size()]());
        drizzleFrames = 0;
    }
    return drizzleBuffer.get();
}

bool ImageAccumulator::SignedSumsFor(const CorrIter* corr) const {
    return corr && corr->mode != 0 && corr->negativeSums;
}

// --- Counting frames --------------------------------------------------------------

void ImageAccumulator::CountFrame(const ImageFileIter& reader, bool corrected) {
    // Sums of grey frames hold one grey word (red, green and blue alike); one
    // colour frame among them makes them colour sums, and so does a grey frame
    // corrected by colour masters.
    const bool grey = reader.channels == 1 && !decoder.IsMosaic() && !corrected;
    // With frames at 0 the first frame chooses afresh, which is why the counter rises after this
    // line. Once the value is 2, later grey frames can't bring it back to 0.
    lastChannel = grey && (frames == 0 || lastChannel == 0) ? 0 : 2;
    ++frames;
}

// --- Whole-pixel road -------------------------------------------------------------

bool ImageAccumulator::WholePixelOverlap(int32_t w, int32_t h, const ImageListEntry& entry,
                                         Overlap& o) const {
    const auto axis = [](int32_t frameSize, int32_t sumSize, int32_t shift, double centre,
                         int32_t& frameStart, int32_t& sumStart, int32_t& count) {
        // d is the frame pixel that falls on sum pixel 0. With frame and sum 100 wide and the
        // centre at 50, a shift of 10 gives d = 10: frame pixels 10 … 99 go to sum pixels 0 … 89.
        // A shift of -10 starts at frame pixel 0 and sum pixel 10. The 64-bit arithmetic keeps
        // large shifts from overflowing.
        const int64_t d = int64_t{frameSize / 2} + shift - int64_t(std::floor(centre));
        if (d >= 0) {
            frameStart = d < frameSize ? int32_t(d) : frameSize;
            sumStart = 0;
            count = d >= frameSize ? 0 : int32_t(std::min<int64_t>(sumSize, frameSize - d));
        } else {
            frameStart = 0;
            sumStart = d > -int64_t{sumSize} ? int32_t(-d) : sumSize;
            count = sumSize + d < 0 ? 0 : int32_t(std::min<int64_t>(sumSize + d, frameSize));
        }
    };
    axis(w, width, WholePixelShift(entry.shiftX), centreX, o.frameX, o.sumX, o.columns);
    axis(h, height, WholePixelShift(entry.shiftY), centreY, o.frameY, o.sumY, o.rows);
    return o.columns > 0 && o.rows > 0;
}

namespace {

// The pixel loop of one overlapping row for one combination K of correction
// (bit 0), no limit (bit 1) and preamp (bit 2), chosen once per frame.
template <int K>
void AddColourRow(const char* src, int64_t srcStep, bool arraySource, ImageFileIter& reader,
                  HiRes* cell, int32_t count, CorrIter& corr, int64_t limit, int64_t preampLimit,
                  uint32_t v) {
    for (int32_t i = 0; i < count; ++i, ++cell) {
        int32_t px[3];
        // The source moves on before any of the tests below can skip the pixel; otherwise source
        // and cell would drift apart after the first rejection.
        if (arraySource) {
            dRGB16 p;
            std::memcpy(&p, src, sizeof p);
            src += srcStep;
            px[0] = p.r;
            px[1] = p.g;
            px[2] = p.b;
        } else {
            reader.GetPixelInts(px);
            reader.NextRow();
        }
        // With a preamp but no correction, the limit is tested on the raw values against limit /
        // preamp: a limit of 60000 and a preamp of 1.5 reject above 40000.
        if constexpr (K == 4) {
            if (!WithinLimit(px, preampLimit)) continue;
        }
        if constexpr ((K & 4) != 0) {
            for (int32_t c = 0; c < 3; ++c)
                px[c] = int32_t((int64_t{v} * px[c]) >> 8);
        }
        if constexpr ((K & 1) != 0) corr.CorrectValues(px);
        // The other combinations with a limit are tested here, after preamp and correction, since
        // a corrected value can't be judged from the raw one.
        if constexpr ((K & 2) == 0 && K != 4) {
            if (!WithinLimit(px, limit)) continue;
        }
        AddTo(*cell, px);
    }
}

using ColourRowFn = void (*)(const char*, int64_t, bool, ImageFileIter&, HiRes*, int32_t, CorrIter&,
                             int64_t, int64_t, uint32_t);
// The order must follow the bits of K, as AddWholePixelColour indexes the table with it.
constexpr ColourRowFn kColourRows[8] = {AddColourRow<0>, AddColourRow<1>, AddColourRow<2>,
                                        AddColourRow<3>, AddColourRow<4>, AddColourRow<5>,
                                        AddColourRow<6>, AddColourRow<7>};

} // namespace

bool ImageAccumulator::AddWholePixelColour(ImageFileIter& reader, const Overlap& o, CorrIter& corr,
                                           int32_t limit, double preamp, uint32_t v) {
    const bool correct = corr.mode != 0;
    // A limit of 0 means no limit and sets bit 1; v is 0 for a preamp of exactly 1.
    const int32_t K = (correct ? 1 : 0) + (limit == 0 ? 2 : 0) + (v != 0 ? 4 : 0);
    const int64_t preampLimit = int64_t(std::trunc(limit / preamp));
    const bool arraySource =
        reader.Kind() == kSourceHeldArray || reader.Kind() == kSourceBorrowedArray;
    for (int32_t j = 0; j < o.rows; ++j) {
        const char* src = reader.Seek(o.frameX, o.frameY + j);
        // A row that can't be reached ends the loop, but the function still reports success and
        // the rows added so far stay in the sum.
        if (!src) break;
        if (correct) {
            // The correction is positioned in frame coordinates, not sum coordinates, so that its
            // values belong to the same sensor pixels as the source.
            CorrIterSeekAxis(corr, 1, o.frameY + j);
            CorrIterSeekAxis(corr, 0, o.frameX);
        }
        HiRes* cell = &sums[size_t(o.sumY + j) * width + o.sumX];
        kColourRows[K](src, reader.Cursor().axis[0].step, arraySource, reader, cell, o.columns,
                       corr, limit, preampLimit, v);
    }
    return true;
}

bool ImageAccumulator::AddWholePixelMosaic(ImageFileIter& reader, const Overlap& o, CorrIter& corr,
                                           int32_t limit, double preamp,
                                           const ImageListEntry& entry) {
    HiResWeighted* buffer = nullptr;
    if (decoder.mode == 0) {
        // A rejected raw sample affects just its own colour, but a cell of sums has one count for
        // all three. With a limit the samples therefore go to the drizzle buffer, which keeps a
        // weight per colour; without one they go to sums and the decoder takes note of the shift.
        if (limit != 0) {
            buffer = GetDrizzleBuffer();
            if (!buffer) {
                reader.SetOutOfMemory();
                return false;
            }
            ++drizzleFrames;
        } else {
            decoder.AddShiftToPhaseStatistics(entry.shiftX / 256.0, entry.shiftY / 256.0);
        }
    }
    reader.InitCursor();
    reader.BindDecoder(decoder);
    // Unlike PreampFactor, this gives 256 for a gain of 1, not 0.
    decoder.level = uint32_t(std::max(0.0, std::trunc(preamp * 256.0)));
    CorrIter* c = corr.mode != 0 ? &corr : nullptr;
    Arr2DIter& source = reader.Cursor();
    decoder.BeginRect(source, c, o.frameY, o.frameX, o.columns);
    for (int32_t j = 0; j < o.rows; ++j) {
        const size_t first = size_t(o.sumY + j) * width + o.sumX;
        for (int32_t i = 0; i < o.columns; ++i, ++decoder.column) {
            if (buffer) {
                const int32_t s = decoder.CurrentSample(decoder.column);
                if (s > limit) continue;
                const uint32_t x = decoder.column;
                // Equal parities mean green. Otherwise the row decides: an odd rowParity makes the
                // sample red, an even one blue.
                const int32_t colour = ((decoder.px + x) & 1) == decoder.rowParity ? kBayerGreen
                                       : decoder.rowParity                         ? kBayerRed
                                                                                   : kBayerBlue;
                HiResWeighted& cell = buffer[first + i];
                cell.sum[colour] += uint32_t(s);
                cell.weight[colour] += 256;
                continue;
            }
            decoder.DecodePixel();
            const int32_t v[3] = {decoder.red, decoder.green, decoder.blue};
            if (limit != 0 && !WithinLimit(v, limit)) continue;
            AddTo(sums[first + i], v);
        }
        // The decoder moves on just when another overlapping row follows, so it isn't asked for a
        // row past the overlap.
        if (j + 1 < o.rows && !decoder.NextRow(source, c)) break;
    }
    return true;
}

// --- Mapped road -----------------------------------------------------------------

void ImageAccumulator::SetUpSampler(FrameSampler& sampler, const ImageListEntry& entry,
                                    bool bayer) const {
    SetUpFrameSampler(sampler, entry, scale, bayer, interpolation);
}

int32_t ImageAccumulator::SamplerLimit(bool bayer) const {
    return FrameSamplerLimit(interpolation, scale, bayer);
}

template <typename Visit>
void ImageAccumulator::ForCovered(const FrameSampler& sampler, bool rotated, bool parallel,
                                  Visit visit) {
    // With anyCoverage every non-zero code is accepted, including edge positions; without it just
    // those fully inside the frame.
    const int32_t threshold = anyCoverage ? 1 : kSampleInside;
    // Each band of rows maps with a sampler of its own; visit(x, y) only touches
    // sum pixel (x, y), so the rows are independent of each other.
    const int64_t minRows = parallel ? kMinRowsPerBand : int64_t{height} + 1;
    if (rotated || !sampler.IsSeparable()) {
        ParallelLines(height, minRows, [&](int64_t row0, int64_t row1) {
            FrameSampler band = sampler;
            for (int32_t y = int32_t(row0); y < int32_t(row1); ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (band.MapPixel(x, y) >= threshold) visit(band, x, y);
        });
        return;
    }
    // Columns map alike in every row of the separable modes: mapped once.
    FrameSampler mapper = sampler;
    std::vector<FrameSamplerAxis> columns(static_cast<size_t>(width));
    std::vector<int32_t> columnCodes(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        columnCodes[x] = mapper.MapColumn(x);
        columns[x] = mapper.axisX;
    }
    // The first covered column, found in the first covered row.
    int32_t first = -1;
    for (int32_t y = 0; y < height && first < 0; ++y) {
        const int32_t rowCode = mapper.MapRow(y);
        if (rowCode < threshold) continue;
        int32_t x = 0;
        // Skips the columns whose positions lie before the frame, then moves on to the first one
        // that reaches the threshold.
        while (x < width && mapper.LeftOfSource(x))
            ++x;
        while (x < width && mapper.CombineCodes(columnCodes[x], rowCode) < threshold)
            ++x;
        // Columns map alike in all rows, so if none is covered in this row, no other row can add
        // anything.
        if (x >= width) return;
        first = x;
    }
    if (first < 0) return;
    ParallelLines(height, minRows, [&](int64_t row0, int64_t row1) {
        FrameSampler band = sampler;
        for (int32_t y = int32_t(row0); y < int32_t(row1); ++y) {
            const int32_t rowCode = band.MapRow(y);
            if (rowCode < threshold) continue;
            for (int32_t x = first; x < width; ++x) {
                const int32_t code = band.CombineCodes(columnCodes[x], rowCode);
                if (code >= threshold) {
                    // MapRow has filled the band's axisY for the whole row; putting back the
                    // stored column record completes the position the sampler reads.
                    band.axisX = columns[x];
                    visit(band, x, y);
                } else if (x > first && !(code & kSampleStillInside)) {
                    break;
                }
            }
        }
    });
}

bool ImageAccumulator::AddMapped(ImageFileIter& reader, const ImageListEntry& entry, CorrIter& corr,
                                 int32_t limit, AccumulatorSink* sink) {
    if (!sink) sink = &plainSink;
    const double p = entry.preamp;
    const uint32_t v = PreampFactor(p);
    bool rawBayer = decoder.IsMosaic() && decoder.mode == 0;
    FrameSampler sampler;
    // The sampler is set up before the pixels are prepared, because its sampling class decides
    // below whether a raw mosaic must be decoded first.
    SetUpSampler(sampler, entry, rawBayer);
    if (!decoder.IsMosaic()) {
        // Preamp first, correction second, the same order as in AddColourRow, so that both roads
        // give a frame the same values.
        if (v != 0 && !reader.ScalePixels(v)) {
            reader.SetError(kNoMemoryText);
            return false;
        }
        if (corr.mode != 0 && !reader.ProcessPixels(corr)) {
            reader.SetError(kNoMemoryText);
            return false;
        }
    } else {
        const int8_t savedMode = decoder.mode;
        // A reduced raw frame is decoded first: the area mean of an undecoded
        // mosaic would mix its colours.
        if (rawBayer && sampler.sampling > 0) {
            decoder.mode = 1;
            rawBayer = false;
        }
        decoder.level = uint32_t(std::max(0.0, std::trunc(p * 256.0)));
        const bool decoded = reader.DecodeBayer(decoder, corr.mode != 0 ? &corr : nullptr);
        // The mode is restored before the failure test, so a failed frame doesn't leave the
        // decoder switched for the next one.
        decoder.mode = savedMode;
        if (!decoded) {
            reader.SetError(kNoMemoryText);
            return false;
        }
    }
    Arr2DIter image;
    if (!reader.GetArrayIter(image) || !image.ptr) {
        reader.SetError(kNoMemoryText);
        return false;
    }
    // rawBayer may have turned false since SetUpSampler used it, so the limit is worked out again.
    sampler.limited = SamplerLimit(rawBayer);
    sampler.signedValues = signedSums ? 1 : 0;
    // Entry shifts are in 1/256 pixel. The source has to be bound before SetTarget, whose
    // preparation reads the source centre.
    sampler.SetSource(&image, entry.shiftX / 256.0, entry.shiftY / 256.0);
    sampler.SetTarget(centreX, centreY, true);

    const bool rotated = entry.angle != 0.0f || entry.trans.order >= 2;
    bool toBuffer = rawBayer || drizzle;
    // An unrotated raw frame at unit scale keeps its mosaic pattern in the sum, so it can go to
    // the plain sums with its shift noted in the decoder, much as on the whole-pixel road.
    if (!rotated && rawBayer && !drizzle && unitScale && entry.scaling == 1.0f) {
        decoder.AddShiftToPhaseStatistics(entry.shiftX / 256.0, entry.shiftY / 256.0);
        toBuffer = false;
    }
    HiResWeighted* buffer = nullptr;
    if (toBuffer) {
        buffer = GetDrizzleBuffer();
        if (!buffer) {
            reader.SetError(kNoMemoryText);
            return false;
        }
        // Normalise compares this counter with frames to tell whether the plain sums hold any
        // frames as well.
        ++drizzleFrames;
    }
    const int64_t c = limit;
    const int32_t phaseX = decoder.px & 1, phaseY = decoder.py & 1;
    // A sink of its own may keep state across pixels: it is fed on one thread.
    const bool parallel = sink == &plainSink;
    if (buffer && rawBayer) {
        ForCovered(sampler, rotated, parallel, [&](const FrameSampler& at, int32_t x, int32_t y) {
            int32_t sample[6];
            at.SampleBayer(sample, phaseX, phaseY);
            if (c != 0 && !WithinLimit(sample, c)) return;
            sink->AddBayerSample(buffer[size_t(y) * width + x], sample);
        });
    } else if (buffer) {
        ForCovered(sampler, rotated, parallel, [&](const FrameSampler& at, int32_t x, int32_t y) {
            int32_t rgb[3];
            at.SampleRgb(rgb);
            if (c != 0 && !WithinLimit(rgb, c)) return;
            sink->AddColourSample(buffer[size_t(y) * width + x], rgb);
        });
    } else {
        // This branch doesn't use the sink, so it may run in parallel whichever sink was given.
        ForCovered(sampler, rotated, true, [&](const FrameSampler& at, int32_t x, int32_t y) {
            int32_t rgb[3];
            at.SampleRgb(rgb);
            if (c != 0 && !WithinLimit(rgb, c)) return;
            AddTo(sums[size_t(y) * width + x], rgb);
        });
    }
    return true;
}

bool ImageAccumulator::AddTransformedFrame(ImageFileIter& reader, const ImageListEntry& entry,
                                           CorrIter& corr, int32_t limit, AccumulatorSink* sink) {
    if (sums.empty()) return false;
    // Once negative sums are in, they stay signed until normalised.
    if (SignedSumsFor(&corr)) signedSums = true;
    normalised = false;
    const double p = entry.preamp;
    const uint32_t v = PreampFactor(p);
    // Whole-pixel shifts at unit scale need no sampler: pixels are added straight from the reader.
    // Drizzle takes the mapped road, as its samples belong in the buffer.
    if (unitScale && !drizzle && entry.IsWholePixelShift()) {
        reader.InitCursor();
        if (!corr.FitsImage(reader.Cursor())) {
            reader.SetError(kSizeMismatchText);
            return false;
        }
        Overlap o{};
        // A frame that misses the sum entirely is no error, but it isn't counted either.
        if (!WholePixelOverlap(reader.CursorWidth(), std::max(reader.CursorHeight(), 1), entry, o))
            return true;
        const bool ok = decoder.IsMosaic() ? AddWholePixelMosaic(reader, o, corr, limit, p, entry)
                                           : AddWholePixelColour(reader, o, corr, limit, p, v);
        if (!ok) return false;
        CountFrame(reader, corr.mode != 0);
        return true;
    }
    if (!AddMapped(reader, entry, corr, limit, sink)) return false;
    CountFrame(reader, corr.mode != 0);
    return true;
}

// --- Weighted addition ------------------------------------------------------------

bool ImageAccumulator::AddWeighted(ImageFileIter& reader, const ImageListEntry& entry) {
    const uint32_t b = PreampFactor(entry.preamp);
    if (unitScale && entry.IsWholePixelShift()) {
        reader.InitCursor();
        Overlap o{};
        if (!WholePixelOverlap(reader.CursorWidth(), std::max(reader.CursorHeight(), 1), entry, o))
            return true;
        for (int32_t j = 0; j < o.rows; ++j) {
            if (!reader.Seek(o.frameX, o.frameY + j)) break;
            HiRes* cell = &sums[size_t(o.sumY + j) * width + o.sumX];
            for (int32_t i = 0; i < o.columns; ++i, ++cell, reader.NextRow()) {
                dRGB16 px;
                reader.GetPixelRecord(px);
                const uint32_t m = px.tag;
                const uint32_t value[3] = {px.r, px.g, px.b};
                uint32_t* word[3] = {&cell->r, &cell->g, &cell->b};
                if (b != 0) {
                    // With m = 2 and a preamp of 1.5, b is 384 and the weight 768: a value of 1000
                    // adds 3000, and 3000 / (768 / 256) is 1000 again. The preamp thus changes the
                    // frame's weight, not its level.
                    const uint32_t weight = b * m;
                    for (int32_t c = 0; c < 3; ++c)
                        *word[c] += uint32_t(uint64_t{weight} * value[c] / 256);
                    cell->count += weight;
                } else {
                    for (int32_t c = 0; c < 3; ++c)
                        *word[c] += m * value[c];
                    cell->count += m * 256;
                }
            }
        }
        // Passing true makes lastChannel 2, so all three channels are divided later even if the
        // reader is grey.
        CountFrame(reader, true);
        return true;
    }
    FrameSampler sampler;
    SetUpSampler(sampler, entry, false);
    Arr2DIter image;
    if (!reader.GetArrayIter(image) || !image.ptr) {
        reader.SetError(kNoMemoryText);
        return false;
    }
    sampler.SetSource(&image, entry.shiftX / 256.0, entry.shiftY / 256.0);
    sampler.SetTarget(centreX, centreY, true);
    const double factor = b != 0 ? b / 256.0 : 1.0;
    const bool rotated = entry.angle != 0.0f || entry.trans.order >= 2;
    ForCovered(sampler, rotated, true, [&](const FrameSampler& at, int32_t x, int32_t y) {
        double out[4];
        at.SampleWeighted(out, factor);
        HiRes& cell = sums[size_t(y) * width + x];
        cell.r += TruncToWord(out[0]);
        cell.g += TruncToWord(out[1]);
        cell.b += TruncToWord(out[2]);
        cell.count += TruncToWord(out[3]);
    });
    CountFrame(reader, true);
    return true;
}

bool ImageAccumulator::AddFrame(ImageFileIter& reader, const ImageListEntry& entry) {
    if (sums.empty()) return false;
    // Such a sum holds weighted counts, and mixing in a frame that counts as 1 would give it
    // almost no weight.
    if (weightShift == 8) {
        normalised = false;
        return AddWeighted(reader, entry);
    }
    CorrIter corr;
    return AddTransformedFrame(reader, entry, corr, 0, &plainSink);
}

// --- Normalisation ---------------------------------------------------------------

namespace {

// The sub-lattice scale index: the scale when it is whole, else the fraction in
// 1/256 as a negative number.
int32_t ScaleIndex(double s) {
    // A scale of 2 gives 2, and 1.5 gives -384, so the sign tells the two forms apart.
    if (s == std::floor(s) && s >= 0 && s < 65536) return int32_t(s);
    return TruncToInt32(s * -256.0);
}

} // namespace

void ImageAccumulator::Normalise(double a, double x) {
    // The sums are replaced by means, so a second pass would divide them again; adding a frame
    // clears the flag.
    if (normalised) return;
    double v[4][3];
    // A positive r means separate factors for the positions of the sub-lattice, any other non-zero
    // r one set in v[0], and 0 that the sums need no factors.
    int32_t r = decoder.NormalisationFactors(v, x);
    const int32_t f = ScaleIndex(scale);
    const auto factorsAt = [&](int32_t px, int32_t py) -> const double* {
        return r > 0 ? v[SubLatticeIndex(px, py, f)] : v[0];
    };
    const size_t n = sums.size();
    const auto sumValue = [this](uint32_t word) {
        return signedSums ? double(int32_t(word)) : double(word);
    };
    if (drizzleBuffer) {
        double balance[3];
        decoder.BalanceFactors(balance, x);
        const double offset = signedSums ? a : 0.0;
        HiResWeighted* cells = drizzleBuffer.get();
        // Equal counters mean that all frames went to the buffer, so the words in sums can be
        // overwritten. Otherwise both stores hold part of the frames and are averaged together
        // below.
        if (drizzleFrames == frames) {
            ParallelLines(int64_t(n), kMinPixelsPerBand, [&](int64_t begin, int64_t end) {
                for (size_t i = size_t(begin); i < size_t(end); ++i) {
                    HiRes& out = sums[i];
                    const HiResWeighted& d = cells[i];
                    uint32_t* word[3] = {&out.r, &out.g, &out.b};
                    for (int32_t k = 0; k < 3; ++k) {
                        // A colour without any sample keeps the word already in sums.
                        if (d.weight[k] == 0) continue;
                        // Rounded: the samples carry 1/256 weights, and a
                        // mean just below a whole value is that value.
                        *word[k] =
                            TruncToWord(std::max(0.0, std::floor(balance[k] * sumValue(d.sum[k]) /
                                                                     (d.weight[k] / 256.0) +
                                                                 offset + 0.5)));
                    }
                    // Three full weights of 256 make one frame, and 384 rounds to the nearest:
                    // weights of 512 per colour give 1920 / 768, which is 2.
                    out.count =
                        uint32_t((uint64_t{d.weight[0]} + d.weight[1] + d.weight[2] + 384) / 768);
                }
            });
        } else {
            // On a drizzled sum the phase factors of the plain sums give way to x alone; r stays
            // non-zero, so the decoder still ends in mode 1.
            if (r != 0 && drizzle) {
                v[0][0] = v[0][1] = v[0][2] = x;
                r = -1;
            }
            ParallelLines(height, kMinRowsPerBand, [&](int64_t row0, int64_t row1) {
                for (int32_t py = int32_t(row0); py < int32_t(row1); ++py) {
                    for (int32_t px = 0; px < width; ++px) {
                        const size_t i = size_t(py) * width + px;
                        HiRes& out = sums[i];
                        const HiResWeighted& d = cells[i];
                        // The counts in 1/256, as the drizzle weights are.
                        const double g = weightShift == 8 ? double(out.count) : out.count * 256.0;
                        const double* factors = factorsAt(px, py);
                        uint32_t* word[3] = {&out.r, &out.g, &out.b};
                        for (int32_t k = 0; k < 3; ++k) {
                            const double h = d.weight[k];
                            double value = 0.0;
                            if (h != 0) {
                                value = balance[k] * sumValue(d.sum[k]);
                                if (g != 0) value += sumValue(*word[k]) * factors[k];
                                // Both parts share one divisor: a buffer sum of 500 with weight
                                // 128 and one plain frame of 1000 give 1500 / 1.5 = 1000 when the
                                // factors are 1.
                                value /= (g + h) / 256.0;
                            } else if (g != 0) {
                                value = sumValue(*word[k]) * factors[k] / (g / 256.0);
                            }
                            *word[k] = TruncToWord(std::max(0.0, std::trunc(value + offset)));
                        }
                        out.count = TruncToWord(
                            (double(d.weight[0]) + d.weight[1] + d.weight[2] + 3 * g + 384) / 768);
                    }
                }
            });
        }
        drizzleBuffer.reset();
        drizzleFrames = 0;
        // Values were clamped at 0 above, so from here on the words are read as unsigned.
        signedSums = false;
    } else {
        // The divisor h of a pixel's count g, and its count word afterwards.
        const auto divisor = [this](HiRes& cell) {
            const uint32_t g = cell.count;
            if (weightShift != 8) return double(g);
            // The count is rounded to whole frames while the divisor keeps its fraction: 384
            // leaves a count of 2 but divides by 1.5. As the cell is changed, this may be called
            // once per pixel.
            cell.count = uint32_t((uint64_t{g} + 128) >> 8);
            return g / 256.0;
        };
        // Every counted pixel's channels through its factors and its divisor.
        const auto scaleCounted = [&](auto store) {
            ParallelLines(height, kMinRowsPerBand, [&](int64_t row0, int64_t row1) {
                for (int32_t py = int32_t(row0); py < int32_t(row1); ++py)
                    for (int32_t px = 0; px < width; ++px) {
                        HiRes& cell = sums[size_t(py) * width + px];
                        if (cell.count == 0) continue;
                        const double* factors = factorsAt(px, py);
                        const double h = divisor(cell);
                        uint32_t* word[3] = {&cell.r, &cell.g, &cell.b};
                        for (int32_t k = 0; k < 3; ++k)
                            *word[k] = store(*word[k], factors[k], h);
                    }
            });
        };
        if (!signedSums) {
            if (r != 0) {
                scaleCounted([](uint32_t w, double f, double h) {
                    return TruncToWord(std::trunc(w * f / h));
                });
            } else if (frames != 0) {
                ParallelLines(int64_t(n), kMinPixelsPerBand, [&](int64_t begin, int64_t end) {
                    for (HiRes& cell : std::span(sums.data() + begin, size_t(end - begin))) {
                        uint32_t* word[3] = {&cell.r, &cell.g, &cell.b};
                        if (weightShift == 8) {
                            if (cell.count == 0) continue;
                            const double h = divisor(cell);
                            for (int32_t k = 0; k <= lastChannel; ++k)
                                *word[k] = TruncToWord(std::trunc(*word[k] / h));
                        } else if (cell.count > 1) {
                            // Counts of 0 and 1 leave nothing to divide. For purely grey sums
                            // lastChannel is 0, and the green and blue words stay undivided.
                            for (int32_t k = 0; k <= lastChannel; ++k)
                                *word[k] /= cell.count;
                        }
                    }
                });
            }
        } else {
            scaleCounted([a](uint32_t w, double f, double h) {
                // The word is read back with its sign, and the offset a lifts negative means into
                // range: 0xFFFFFF38 is -200, which with count 2, factor 1 and a = 256 becomes 156.
                // Without an offset negative means end as 0.
                const double value = double(int32_t(w)) * f / h;
                if (a != 0) return TruncToWord(std::max(0.0, std::trunc(value + a)));
                return value > 0 ? TruncToWord(value) : 0u;
            });
            signedSums = false;
        }
    }
    if (r != 0) decoder.mode = 1;
    normalised = true;
}

uint32_t ImageAccumulator::GetResult(double a, double x, Arry& target) {
    // While the sum is already normalised, new values of a and x have no effect and the earlier
    // result is exported again.
    Normalise(a, x);
    return Export(target);
}

int32_t ImageAccumulator::PhaseEvenness() const {
    // Returns -1 when the question doesn't apply. Normalise may switch the decoder to mode 1, so
    // this has to be asked before it.
    if (!decoder.IsMosaic() || decoder.mode != 0) return -1;
    int32_t out = 0;
    return decoder.PhaseEvenness(out) > 0 ? out : 0;
}
