#include "image/stack/combine/stack_driver.h"

#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_align.h"
#include "image/stack/list/stack_extent.h"
#include "image/stack/list/stack_options.h"
#include "image/stack/frames/reader_correction.h"

#include <algorithm>
#include <cmath>

namespace {

// Bayer drizzle at scale 1 adds frames shifted by whole pixels into their colours
// and evens the phases out at the end; that needs enough such frames. With too
// few of them among the others every frame goes into the per-colour weights
// instead. A frame shifted by a fraction of a pixel counts among the others: the
// phase statistics cannot even out its colours (a constant mosaic came out
// uneven by up to 0.6 % and with colours missing).
// A frame reduced below 95 % must be interpolated, which the phase statistics
// cannot take either: `shrunk` tells so, and all frames use the per-colour weights.
bool NeedsPerChannelWeights(const std::vector<StackFrame>& frames, double scale, bool& shrunk) {
    int32_t shift = 0, other = 0;
    shrunk = false;
    for (const StackFrame& f : frames) {
        // A Bayer frame without its own phase is decoded with the settings' one.
        if ((f.entry.format & 0x3) == 0x1) continue;
        if (double(f.entry.scaling) * scale < 0.95) {
            shrunk = true;
            return true;
        }
        if (f.entry.IsWholePixelShift())
            ++shift;
        else
            ++other;
    }
    return other > 0 && (shift < 16 || 8 * shift < other);
}

std::unique_ptr<ImageSettings> CopyOf(const ImageSettings* settings) {
    if (!settings) return nullptr;
    auto copy = std::make_unique<ImageSettings>();
    CopyImageSettings(*copy, *settings);
    return copy;
}

} // namespace

bool StackNeedsAccumulator(uint32_t options, double scale, bool bayer) {
    if (options & (kStackSigmaClip | kStackMeanDeviation)) return false;
    return scale != 1.0 || bayer ||
           (options & (kStackBayerDrizzle | kStackAlphaWeights | kStackFullExtent |
                       kStackCombineMaster)) != 0;
}

StackDriver::StackDriver(const ImageSettings* settings, const ImageList& list, uint32_t options,
                         double scale, bool alignUnaligned)
    : ownSettings_(CopyOf(settings)), settings_(ownSettings_.get()),
      readOptions_(ListReadOptions(list)), options_(options), scale_(scale),
      bayer_(settings && (settings->format & kFormatBayer)),
      formatWord_(settings ? settings->format : 0),
      frames_(CollectStackFrames(
          list, (options & (kStackMasterTemplate | kStackCombineMaster)) != 0, alignUnaligned)) {}

StackDriver::~StackDriver() = default;

void StackDriver::SetSection(int32_t x0, int32_t y0, int32_t w, int32_t h) {
    section_ = true;
    offsetX_ = x0;
    offsetY_ = y0;
    sectionW_ = w;
    sectionH_ = h;
}

void StackDriver::SetCorrection(std::unique_ptr<CorrIter> correction) {
    correction_ = std::move(correction);
}

void StackDriver::SetAligner(std::unique_ptr<StackAligner> aligner) {
    aligner_ = std::move(aligner);
}

bool StackDriver::Prepare(int32_t width, int32_t height) {
    accumulator_.InitFromSettings(bayer_ ? settings_ : nullptr);
    accumulator_.interpolation = StackInterpolation(options_);
    if (options_ & kStackAlphaWeights) accumulator_.weightShift = 8;
    if (options_ & kStackFullExtent) {
        // The sum covers every frame: a frame placed by its alignment covers the
        // master's grid from (−offset x, −offset y) on. A frame whose size is not
        // known is taken as large as the master.
        StackExtent extent =
            StackExtent::Start(width, height, (options_ & kStackMasterTemplate) != 0);
        for (const StackFrame& f : frames_) {
            const bool known = f.entry.width != 0;
            extent.Grow(f.entry, known ? f.entry.width : width, known ? f.entry.height : height);
        }
        offsetX_ = -extent.offsetX;
        offsetY_ = -extent.offsetY;
        if (!accumulator_.SetSizeAt(extent.Width(), extent.Height(),
                                    double(width / 2 + extent.offsetX),
                                    double(height / 2 + extent.offsetY), scale_))
            return false;
    } else if (section_) {
        if (!accumulator_.SetSizeForRegion(width, height, offsetX_, offsetY_, sectionW_, sectionH_,
                                           scale_))
            return false;
    } else if (!accumulator_.SetSize(width, height, scale_)) {
        return false;
    }
    if (bayer_ && (options_ & kStackBayerDrizzle) && scale_ > 0.51) {
        // Bayer drizzle: each undecoded sample goes into its own colour.
        accumulator_.decoder.mode = 0;
        accumulator_.drizzle =
            !accumulator_.unitScale || NeedsPerChannelWeights(frames_, scale_, shrunkBayerFrame_);
    }
    next_ = 0;
    discarded_ = 0;
    addedSlots_.clear();
    return true;
}

int32_t StackDriver::AddNext() {
    if (AtEnd()) return 0;
    StackFrame& f = frames_[size_t(next_)];
    ImageFileIter reader(settings_, &readOptions_);
    ApplyCorrectionToReader(correction_.get(), reader, f.entry);
    if (!reader.Load(f.path.c_str(), f.index, true, 1)) {
        const char* text = reader.ErrorText();
        error_ = text && *text ? text : "Lesefehler!";
        return -1;
    }
    if (const char* missed = RawDarkMissed(reader)) {
        error_ = missed;
        return -1;
    }
    error_.clear();
    rawReading_ = RawReadingOf(reader);
    if (accumulator_.weightShift == 8 && !reader.hasAlpha) {
        // A frame without weights takes a fixed one, as the user says.
        static int32_t lastWeight = 1;
        int32_t weight = lastWeight;
        if (!askFixedWeight || !askFixedWeight(f.path, weight)) return -2;
        lastWeight = weight;
        reader.SetFourthWord(uint16_t(std::clamp(weight, 1, 65535)));
    }
    if (f.needsAlignment && aligner_) {
        const Arry none;
        const Arry* image = reader.GetArray();
        if (!aligner_->Align(f, image ? *image : none)) {
            ++next_;
            ++discarded_;
            return 0;
        }
    }
    // A frame that carries its own Bayer phase is decoded with it.
    BayerRowDecoder& decoder = accumulator_.decoder;
    const uint8_t px = decoder.px, py = decoder.py;
    if (bayer_ || (f.entry.format & 0x3) == 0x3) {
        reader.InitCursor();
        SetFramePhase(decoder, f.entry, reader.CursorHeight(), formatWord_);
    }
    CorrIter none;
    CorrIter& corr = correction_ ? *correction_ : none;
    corr.PrepareForFrame(reader.temperature);
    // A Bayer frame is corrected only when its entry asks for it.
    const int32_t mode = EntryTakesCorrection(f.entry) ? int32_t(corr.Mode()) : corr.SetMode(0);
    if (corr.darkOn) corr.dark.Rewind();
    if (corr.flatOn) corr.flat.Rewind();
    bool added;
    if (accumulator_.weightShift == 8) {
        // The weighted addition takes the frame as it is: corrected beforehand.
        reader.InitCursor();
        if (corr.Mode() != 0 && !corr.FitsImage(reader.Cursor())) {
            added = false;
        } else {
            added = (corr.Mode() == 0 || reader.ProcessPixels(corr)) &&
                    accumulator_.AddFrame(reader, f.entry);
        }
    } else {
        added = accumulator_.AddTransformedFrame(reader, f.entry, corr, 0, nullptr);
    }
    corr.SetMode(mode);
    decoder.px = px;
    decoder.py = py;
    ++next_;
    if (added)
        addedSlots_.push_back(f.slot);
    else
        ++discarded_;
    return added ? 1 : 0;
}

uint32_t StackDriver::Result(double offset, double gain, Arry& out) {
    return accumulator_.GetResult(offset, gain, out);
}
