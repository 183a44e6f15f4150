#include "image/stack/combine/stack_list_source.h"

#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/frame_sampler.h"
#include "image/stack/list/image_list.h"
#include "image/stack/frames/reader_correction.h"
#include "image/stack/combine/stack_align.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace {

constexpr int32_t kFilesKeptOpen = 256;

} // namespace

std::vector<StackFrame> CollectStackFrames(const ImageList& list, bool skipMaster,
                                           bool alignUnaligned) {
    std::vector<StackFrame> frames;
    int32_t first = 0, last = 0;
    list.BlockRange(first, last);
    for (int32_t p = std::max(0, first); p < std::min(last, int32_t(list.Count())); ++p) {
        if (alignUnaligned) {
            const int32_t slot = list.FindByNumber(p);
            const ImageListEntry* e = slot >= 0 ? list.Entry(uint32_t(slot)) : nullptr;
            if (e && slot != list.master && !e->IsAligned()) {
                frames.push_back({list.Name(uint32_t(slot)), int32_t(e->frame), slot, *e, true});
                continue;
            }
        }
        int32_t limit = 0;
        const int32_t slot = list.StackCandidate(p, limit, skipMaster);
        if (slot < 0) continue;
        const ImageListEntry* e = list.Entry(uint32_t(slot));
        frames.push_back({list.Name(uint32_t(slot)), int32_t(e->frame), slot, *e});
    }
    return frames;
}

bool FlipsRowPhase(int32_t height, uint16_t settingsFormat) {
    // The settings' bit of the window's (the master's) odd height.
    return (height & 1) != ((settingsFormat & 0x0100) ? 1 : 0);
}

void SetFramePhase(BayerRowDecoder& decoder, const ImageListEntry& entry, int32_t height,
                   uint16_t settingsFormat) {
    if ((entry.format & 0x3) == 0x3) {
        decoder.px = uint8_t((entry.format >> 2) & 1);
        decoder.py = uint8_t((entry.format >> 3) & 1);
    } else if (!(entry.format & 0x1) && decoder.py <= 1 && FlipsRowPhase(height, settingsFormat)) {
        decoder.py ^= 1;
    }
}

ImageListFrameSource::ImageListFrameSource(const ImageList& list, const ImageSettings* settings,
                                           int32_t width, int32_t height, bool skipMaster,
                                           bool alignUnaligned)
    : settings_(settings), readOptions_(ListReadOptions(list)), width_(width), height_(height),
      fullWidth_(width), fullHeight_(height),
      frames_(CollectStackFrames(list, skipMaster, alignUnaligned)),
      refused_(frames_.size(), false), mosaic_(settings && (settings->format & kFormatBayer) &&
                                               !(settings->format & kFormatNoDebayer)) {
    grey_ = !alignUnaligned && !mosaic_ && ProbeGrey();
}

void ImageListFrameSource::SetAligner(StackAligner* aligner) {
    aligner_ = aligner;
}

void ImageListFrameSource::SetSection(int32_t x0, int32_t y0, int32_t w, int32_t h) {
    x0_ = x0;
    y0_ = y0;
    width_ = w;
    height_ = h;
}

void ImageListFrameSource::SetCorrection(CorrIter* correction) {
    correction_ = correction;
    if (!correction || (correction->Mode() == 0 && !correction->BadPixelData())) return;
    // The corrected values, the filled bad pixels and the crop exist only in the
    // whole image the reader gives: bands are the file's rows as they are.
    grey_ = false;
    bands_.clear();
    loaded_ = -1;
}

bool ImageListFrameSource::ProbeGrey() {
    if (frames_.empty()) return false;
    // Every frame must open as a grey band whose header the image reader reads
    // as the first frame's (its Bayer pattern, by which the reader may decode
    // it into colours): the words of the samples follow one rule on both
    // roads, so that the first frame's comparison below then stands for all.
    FitsBandReader probe;
    int32_t bayer = 0;
    for (size_t k = 0; k < frames_.size(); ++k) {
        const StackFrame& f = frames_[k];
        if (!f.entry.IsWholePixelShift() || !probe.Open(f.path, f.index)) return false;
        if (k == 0) bayer = probe.SampleForm().bayer;
        if (probe.SampleForm().bayer != bayer) return false;
    }
    // The reader keeps a grey frame as its samples where it can, so that the look
    // costs no frame of pixels; otherwise the frame is loaded as the stack would.
    const StackFrame& first = frames_[0];
    ImageFileIter reader(settings_, &readOptions_);
    ApplyCorrectionToReader(correction_, reader, first.entry);
    reader.keepSamples = true;
    const bool kept = reader.Load(first.path.c_str(), first.index, true, 1) &&
                      reader.Kind() == kSourceSamples && !RawDarkMissed(reader);
    if (!kept) {
        reader.Close();
        if (!Load(0) || image_.NumDims() != 2) return false;
    }
    if (!probe.Open(first.path, first.index)) return false;
    const int32_t w = probe.Width(), h = probe.Height();
    if (kept ? reader.width != w || reader.height != h
             : w != image_.DimSize(0) || h != image_.DimSize(1))
        return false;
    probe.Close();
    // The rows read and compared on all cores, each worker with its own file
    // and rows: the look is made before every stack. A kept sample stands for a
    // pixel with red, green and blue equal to it.
    std::atomic<bool> same{true};
    const int32_t threads = FitsBandReader::Concurrent() ? ParallelThreads() : 1;
    // One open file a worker, for all its bands: a compressed frame's tiles are
    // checked once an open.
    std::vector<FitsBandReader> files(static_cast<size_t>(std::max(threads, 1)));
    ParallelLinesPerWorker(h, 64, threads, [&](int32_t worker, int64_t y0, int64_t y1) {
        FitsBandReader& file = files[size_t(worker)];
        std::vector<uint16_t> rows(size_t(y1 - y0) * size_t(w));
        if ((!file.IsOpen() && !file.Open(first.path, first.index)) || file.Width() != w ||
            file.Height() != h || !file.ReadRows(int32_t(y0), int32_t(y1 - y0), rows.data())) {
            same = false;
            return;
        }
        for (int64_t y = y0; y < y1 && same.load(std::memory_order_relaxed); ++y) {
            const uint16_t* row = rows.data() + size_t(y - y0) * size_t(w);
            if (kept) {
                const uint16_t* samples = reader.SampleRow(int32_t(y));
                if (!samples || !std::equal(row, row + w, samples)) same = false;
                continue;
            }
            for (int32_t x = 0; x < w; ++x) {
                const dRGB16* p = PixelAt(image_, x, int32_t(y));
                if (p->r != row[x] || p->g != row[x] || p->b != row[x]) same = false;
            }
        }
    });
    if (!same) return false;
    bands_.resize(frames_.size());
    return true;
}

bool ImageListFrameSource::ConcurrentReads() const {
    return grey_ && FitsBandReader::Concurrent();
}

bool ImageListFrameSource::OpenBand(int32_t frame) {
    std::unique_ptr<FitsBandReader>& band = bands_[size_t(frame)];
    if (band) return true;
    band = std::make_unique<FitsBandReader>();
    const StackFrame& f = frames_[size_t(frame)];
    if (band->Open(f.path, f.index)) return true;
    // A file that no longer opens as a grey band is read whole: the reader
    // names what is wrong with it.
    band.reset();
    const std::lock_guard<std::mutex> hold(failing_);
    if (Load(frame)) {
        error_ = "Lesefehler!";
        failed_ = frame;
    }
    return false;
}

bool ImageListFrameSource::ReadGreyRows(int32_t frame, int32_t y0, int32_t rows, float* out) {
    const StackFrame& f = frames_[size_t(frame)];
    const int32_t dx = WholePixelShift(f.entry.shiftX) + x0_;
    const int32_t dy = WholePixelShift(f.entry.shiftY) + y0_;
    Kept* kept = keeping_ ? &kept_[size_t(frame)] : nullptr;
    std::unique_ptr<FitsBandReader>& band = bands_[size_t(frame)];
    // The frame's width, and its rows as far as the grid takes them.
    int32_t fw = 0, fh = 0;
    if (kept && !kept->data.empty()) {
        fw = kept->width;
        fh = kept->end;
    } else {
        if (!OpenBand(frame)) return false;
        fw = band->Width();
        fh = band->Height();
        if (kept && !kept->refused)
            TakeKeptRoom(*kept, fw, std::clamp(dy, 0, fh), std::clamp(height_ + dy, 0, fh));
    }
    const float missing = std::numeric_limits<float>::quiet_NaN();
    // The frame rows the band needs, read in one piece (or taken from those kept).
    const int32_t first = std::clamp(y0 + dy, 0, fh);
    const int32_t end = std::clamp(y0 + rows + dy, 0, fh);
    // Samples of this call's own: frames may be read at once.
    Samples samples;
    const uint16_t* firstRow = nullptr;
    if (end > first && kept && kept->Holds(first, end)) {
        firstRow = kept->Row(first);
    } else if (end > first) {
        if (!OpenBand(frame)) return false;
        // The next rows of a frame being kept are read where they are kept.
        const bool keep = kept && !kept->data.empty() && first == kept->filled && end <= kept->end;
        uint16_t* into = nullptr;
        if (keep) {
            into = kept->data.data() + size_t(first - kept->first) * size_t(fw);
        } else {
            samples = TakeSamples(size_t(end - first) * size_t(fw));
            into = samples.data.get();
        }
        if (!band->ReadRows(first, end - first, into)) {
            ReturnSamples(std::move(samples));
            // A damaged tile is found as its rows are read: the whole reader
            // names what is wrong with the file.
            const std::lock_guard<std::mutex> hold(failing_);
            if (!band->TileDamaged() || Load(frame)) {
                error_ = "Lesefehler!";
                failed_ = frame;
            }
            return false;
        }
        firstRow = into;
        if (keep) kept->filled = end;
        if (keep && end == kept->end) ++keptWhole_;
    }
    // A frame kept whole needs its file no more; many frames are opened anew
    // for each band, not all held open at once.
    if ((kept && !kept->data.empty() && kept->filled == kept->end) || Frames() > kFilesKeptOpen)
        band.reset();
    // The columns [xb, xe) of the grid the frame covers.
    const int64_t xb = std::clamp<int64_t>(-int64_t{dx}, 0, width_);
    const int64_t xe = std::clamp<int64_t>(int64_t{fw} - dx, xb, width_);
    for (int32_t y = y0; y < y0 + rows; ++y) {
        float* row = out + size_t(y - y0) * size_t(width_);
        const int32_t sy = y + dy;
        if (sy < first || sy >= end) {
            std::fill(row, row + width_, missing);
            continue;
        }
        const uint16_t* src = firstRow + size_t(sy - first) * size_t(fw);
        std::fill(row, row + xb, missing);
        for (int64_t x = xb; x < xe; ++x)
            row[x] = float(src[x + dx]);
        std::fill(row + xe, row + width_, missing);
    }
    ReturnSamples(std::move(samples));
    return true;
}

void ImageListFrameSource::KeepReadRows(StackMemoryPolicy& memory) {
    if (!grey_) return;
    ForgetReadRows();
    kept_.resize(frames_.size());
    memory_ = &memory;
    keptWhole_ = 0;
    keeping_ = true;
}

void ImageListFrameSource::ForgetReadRows() {
    keeping_ = false;
    for (const Kept& kept : kept_)
        if (!kept.data.empty()) memory_->Give(StackMemoryPolicy::Keeper::Samples, KeptBytes(kept));
    kept_.clear();
    kept_.shrink_to_fit();
    memory_ = nullptr;
}

bool ImageListFrameSource::KeptSamples(int32_t frame, StackKeptSamples& samples) const {
    if (!keeping_ || frame < 0 || frame >= Frames()) return false;
    const Kept& kept = kept_[size_t(frame)];
    if (kept.data.empty() || kept.filled != kept.end) return false;
    const StackFrame& f = frames_[size_t(frame)];
    const int32_t dx = WholePixelShift(f.entry.shiftX) + x0_;
    const int32_t dy = WholePixelShift(f.entry.shiftY) + y0_;
    // The grid rows whose frame rows are kept, and the columns the frame
    // covers: those ReadGreyRows gives values for.
    samples.y0 = std::clamp(kept.first - dy, 0, height_);
    samples.y1 = std::clamp(kept.end - dy, samples.y0, height_);
    samples.x0 = int32_t(std::clamp<int64_t>(-int64_t{dx}, 0, width_));
    samples.x1 = int32_t(std::clamp<int64_t>(int64_t{kept.width} - dx, samples.x0, width_));
    samples.stride = kept.width;
    samples.dx = dx;
    samples.rows = samples.y1 > samples.y0 ? kept.Row(samples.y0 + dy) : kept.data.data();
    return true;
}

void ImageListFrameSource::TakeKeptRoom(Kept& kept, int32_t width, int32_t first, int32_t end) {
    if (!kept.data.empty()) return;
    kept.refused = true;
    const int64_t bytes = int64_t(end - first) * width * int64_t(sizeof(uint16_t));
    if (bytes <= 0 || !memory_->Take(StackMemoryPolicy::Keeper::Samples, bytes)) return;
    try {
        kept.data.resize(size_t(end - first) * size_t(width));
    } catch (const std::bad_alloc&) {
        memory_->Give(StackMemoryPolicy::Keeper::Samples, bytes);
        return;
    }
    kept.refused = false;
    kept.width = width;
    kept.first = kept.filled = first;
    kept.end = end;
}

ImageListFrameSource::Samples ImageListFrameSource::TakeSamples(size_t n) {
    Samples samples;
    {
        const std::lock_guard<std::mutex> hold(sparesMutex_);
        if (!spares_.empty()) {
            samples = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    if (samples.size < n) {
        // Left unset: the reader writes every sample asked for.
        samples.data.reset(new uint16_t[n]);
        samples.size = n;
    }
    return samples;
}

void ImageListFrameSource::ReturnSamples(Samples samples) {
    if (!samples.data) return;
    const std::lock_guard<std::mutex> hold(sparesMutex_);
    spares_.push_back(std::move(samples));
}

bool ImageListFrameSource::Load(int32_t frame) {
    if (loaded_ == frame) return true;
    loaded_ = -1;
    StackFrame& f = frames_[size_t(frame)];
    ImageFileIter reader(settings_, &readOptions_);
    ApplyCorrectionToReader(correction_, reader, f.entry);
    // A mosaic that is not corrected is decoded straight from the samples the
    // reader keeps: its pixels are written once, with no copy before.
    const bool corrected = correction_ && correction_->Mode() != 0 && EntryTakesCorrection(f.entry);
    reader.keepSamples = mosaic_ && !corrected;
    const bool read = reader.Load(f.path.c_str(), f.index, true, 1);
    const bool kept = read && reader.Kind() == kSourceSamples;
    const Arry* a = read && !kept ? reader.GetArray() : nullptr;
    if (!a && !kept) {
        const char* text = reader.ErrorText();
        error_ = text && *text ? text : "Lesefehler!";
        failed_ = frame;
        return false;
    }
    if (const char* missed = RawDarkMissed(reader)) {
        error_ = missed;
        failed_ = frame;
        return false;
    }
    if (a) image_.Copy(*a, 0);
    rawReading_ = RawReadingOf(reader);
    // A colour picture (no mosaic by the reader's word, or one the reader
    // decoded itself, as superpixels) in a Bayer list is not decoded again.
    const bool colour = mosaic_ && reader.channels != 1 &&
                        (reader.bayerResult < 0 || (reader.bayerResult & kBayerResultDecoded));
    (colour ? sawColour_ : sawMosaic_) = true;
    if (correction_) correction_->PrepareForFrame(reader.temperature);
    // A Bayer frame is corrected only when its entry asks for it.
    if (corrected) {
        Arr2DIter cursor;
        cursor.Init(&image_);
        if (!correction_->FitsImage(cursor)) {
            error_ = "Die Bildgröße passt nicht zum Korrekturbild!";
            failed_ = frame;
            return false;
        }
        if (correction_->darkOn) correction_->dark.Rewind();
        if (correction_->flatOn) correction_->flat.Rewind();
        correction_->CorrectImage(image_, nullptr);
    }
    if (kept) {
        // The samples kept are those of the crop; the reader's size is the file's.
        const int32_t w = reader.SampleWidth(), h = reader.SampleHeight();
        if (image_.NumDims() != 2 || image_.DimSize(0) != w || image_.DimSize(1) != h)
            MakePixelArray(image_, w, h);
        const int64_t step = h > 1 ? reader.SampleRow(1) - reader.SampleRow(0) : 0;
        DemosaicPairMeansSamples(reader.SampleRow(0), step,
                                 FrameBayerPhase(f.entry, h, settings_->format), image_);
    } else if (mosaic_ && !colour) {
        // Decoded as the conversion's reader decodes a frame, value for value.
        DemosaicPairMeans(FrameBayerPhase(f.entry, image_.DimSize(1), settings_->format), image_);
    }
    // Aligned once, when the frame is first read; the corrected image shows its stars.
    if (f.needsAlignment && aligner_) refused_[size_t(frame)] = !aligner_->Align(f, image_);
    loaded_ = frame;
    return true;
}

BayerPhase FrameBayerPhase(const ImageListEntry& entry, int32_t height, uint16_t settingsFormat) {
    BayerPhase phase =
        BayerPhase::FromCode((settingsFormat & kFormatMatrixMask) >> kFormatMatrixShift);
    if ((entry.format & 0x3) == 0x3) {
        // The frame's own phase.
        phase.px = uint8_t((entry.format >> 2) & 1);
        phase.py = uint8_t((entry.format >> 3) & 1);
    } else if (!(entry.format & 0x1) && FlipsRowPhase(height, settingsFormat)) {
        phase.py ^= 1;
    }
    return phase;
}

void ImageListFrameSource::SampleRows(const ImageListEntry& entry, int32_t y0, int32_t rows,
                                      float* out) {
    Arr2DIter image;
    image.Init(&image_);
    FrameSampler sampler;
    SetUpFrameSampler(sampler, entry, 1.0, false, interpolation_);
    sampler.SetSource(&image, entry.shiftX / 256.0, entry.shiftY / 256.0);
    sampler.SetTarget(fullWidth_ / 2, fullHeight_ / 2, true);
    const float missing = std::numeric_limits<float>::quiet_NaN();
    // Without interpolation a position at the frame's edge takes the edge pixel
    // as its nearest, as a frame moved by its shift rounded has it; mixing
    // neighbours needs both of them.
    const int32_t least = interpolation_ < 0 ? kSampleLastEdge : kSampleInside;
    for (int32_t y = y0; y < y0 + rows; ++y) {
        float* v = out + size_t(y - y0) * size_t(width_) * 3;
        for (int32_t x = 0; x < width_; ++x, v += 3) {
            if (sampler.MapPixel(x + x0_, y + y0_) < least) {
                v[0] = v[1] = v[2] = missing;
                continue;
            }
            int32_t rgb[3];
            sampler.SampleRgb(rgb);
            v[0] = float(rgb[0]);
            v[1] = float(rgb[1]);
            v[2] = float(rgb[2]);
        }
    }
}

bool ImageListFrameSource::ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) {
    if (frame < 0 || frame >= Frames()) return false;
    if (grey_) return ReadGreyRows(frame, y0, rows, out);
    if (!Load(frame)) return false;
    const ImageListEntry& entry = frames_[size_t(frame)].entry;
    if (refused_[size_t(frame)]) {
        std::fill(out, out + size_t(rows) * size_t(width_) * 3,
                  std::numeric_limits<float>::quiet_NaN());
        return true;
    }
    if (!entry.IsWholePixelShift()) {
        SampleRows(entry, y0, rows, out);
        return true;
    }
    // The frame's pixel of grid (x, y) is (x + dx, y + dy).
    const int32_t dx = WholePixelShift(entry.shiftX) + x0_;
    const int32_t dy = WholePixelShift(entry.shiftY) + y0_;
    const int32_t fw = image_.DimSize(0);
    const int32_t fh = image_.DimSize(1);
    const float missing = std::numeric_limits<float>::quiet_NaN();
    for (int32_t y = y0; y < y0 + rows; ++y) {
        float* row = out + size_t(y - y0) * size_t(width_) * 3;
        const int64_t sy = int64_t{y} + dy;
        for (int32_t x = 0; x < width_; ++x) {
            const int64_t sx = int64_t{x} + dx;
            float* v = row + size_t(x) * 3;
            if (sx < 0 || sy < 0 || sx >= fw || sy >= fh) {
                v[0] = v[1] = v[2] = missing;
                continue;
            }
            const dRGB16* p = PixelAt(image_, int32_t(sx), int32_t(sy));
            v[0] = p->r;
            v[1] = p->g;
            v[2] = p->b;
        }
    }
    return true;
}
