// The frames of an image list as the source of a combined stack: the frames that
// stacking selects, read one at a time through the image reader and placed on
// the master's grid through their alignment (whole-pixel shifts copied, sub-pixel
// shifts, rotations, scales and polynomial transformations sampled bilinearly);
// the places a frame does not cover are left out of the combination.
#pragma once

#include "core/arrays/arry.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/frames/fits_band_reader.h"
#include "image/stack/list/image_list.h"
#include "image/stack/frames/reader_correction.h"
#include "image/stack/combine/stack_combine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CorrIter;
class StackAligner;
class ImageSettings;

// One frame a stack takes: its file, its frame within the file and a copy of its
// list entry (alignment, transformation, format).
struct StackFrame {
    std::string path;
    int32_t index = 0;
    int32_t slot = 0;
    ImageListEntry entry{};
    bool needsAlignment = false; // aligned on the fly before it is stacked
};

// The frames of the list that stacking takes, in display order: those of the
// block when the block option is on, selected by the list's stacking rule (the
// master unless skipMaster). With alignUnaligned, every frame without an
// alignment is taken as well, to be aligned on the fly.
std::vector<StackFrame> CollectStackFrames(const ImageList& list, bool skipMaster,
                                           bool alignUnaligned = false);

// The window's Bayer pattern is anchored at the picture's top row while the
// pixel rows count from the bottom: a frame whose height parity differs from
// the master's (the settings' odd-height bit) starts with the other row phase.
bool FlipsRowPhase(int32_t height, uint16_t settingsFormat);
// The decoder's phase for one frame of the list: the entry's own Bayer phase
// when it carries one, else the other row phase when the frame's height parity
// differs from the master's (only while the decoder follows the settings'
// pattern).
void SetFramePhase(BayerRowDecoder& decoder, const ImageListEntry& entry, int32_t height,
                   uint16_t settingsFormat);

// The phase of a frame's first array row as the stack decodes it: the entry's
// own phase when it carries one, else the settings' pattern, with the other
// row phase for a frame of the other height parity.
BayerPhase FrameBayerPhase(const ImageListEntry& entry, int32_t height, uint16_t settingsFormat);

class ImageListFrameSource : public StackFrameSource {
public:
    // The frames of the list that stacking takes (the master unless skipMaster),
    // on a grid of width × height.
    ImageListFrameSource(const ImageList& list, const ImageSettings* settings, int32_t width,
                         int32_t height, bool skipMaster, bool alignUnaligned = false);

    int32_t Frames() const override { return int32_t(frames_.size()); }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    // 1 when every frame is a grey FITS frame shifted by whole pixels: then the
    // bands are read straight from the files, one value per pixel.
    int32_t Channels() const override { return grey_ ? 1 : 3; }
    bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) override;
    // The grey frames' bands, each read from its own file.
    bool ConcurrentReads() const override;
    // Grey frames: the samples of the rows the grid takes of each frame are kept
    // as they are first read (16 bits a sample), frame by frame as long as the
    // policy gives them room, so that a frame's rows come from its file once;
    // frames beyond it are read from their files again.
    void KeepReadRows(StackMemoryPolicy& memory) override;
    void ForgetReadRows() override;
    bool KeptSamples(int32_t frame, StackKeptSamples& samples) const override;
    // The frames whose samples are kept whole, by the keeping running or (after
    // ForgetReadRows) the one last ended.
    int32_t FramesKept() const { return keptWhole_; }

    // Only the rectangle of w × h from (x0, y0) of the grid is combined; the
    // frames keep their places on the whole grid (rotations turn about its centre).
    void SetSection(int32_t x0, int32_t y0, int32_t w, int32_t h);
    // Every frame goes through the correction (the master dark and flat, not
    // owned) as it is read; a frame of another size than the masters is refused.
    void SetCorrection(CorrIter* correction);
    // Frames without an alignment are aligned by it when they are first read (not
    // owned); a frame it refuses is left out.
    void SetAligner(StackAligner* aligner);
    // How frames that are not shifted by whole pixels are sampled: −1 the
    // nearest pixel, 1 limited, 0 full interpolation (the default).
    void SetInterpolation(int32_t interpolation) { interpolation_ = interpolation; }
    // The list slot of a frame.
    int32_t Slot(int32_t frame) const { return frames_[size_t(frame)].slot; }
    // The alignment on the fly refused the frame (it is left out).
    bool Refused(int32_t frame) const { return refused_[size_t(frame)]; }

    // The path of a frame; the frame that could not be read (-1: none) and the
    // reader's text.
    const std::string& Path(int32_t frame) const { return frames_[size_t(frame)].path; }
    int32_t FailedFrame() const { return failed_; }
    const std::string& Error() const { return error_; }
    // How the reader read the frame read last (the band reader reads no RAW data).
    const StackRawReading& RawReading() const { return rawReading_; }
    // A Bayer list met colour frames besides mosaics: those are taken as they
    // are, so the frames' values are not alike enough for clipping.
    bool MixedColourAndBayer() const { return sawColour_ && sawMosaic_; }

private:
    bool Load(int32_t frame);
    // Whether the frames can be read as grey bands from their files: every one
    // opens as such with the first one's Bayer pattern (the band reader takes
    // the words of the samples by the image reader's own rule), and the first
    // reads the same through its file's rows as through the image reader,
    // which shows that the list's reading settings leave the samples alone.
    bool ProbeGrey();
    bool ReadGreyRows(int32_t frame, int32_t y0, int32_t rows, float* out);
    // The frame's file opened as a grey band (kept open); false, with the
    // reader's word on the file, when it no longer opens as one.
    bool OpenBand(int32_t frame);
    // Rows of a frame that is not shifted by whole pixels, through the sampler.
    void SampleRows(const ImageListEntry& entry, int32_t y0, int32_t rows, float* out);

    const ImageSettings* settings_;
    ImageListOptions readOptions_;
    int32_t width_, height_;
    int32_t fullWidth_, fullHeight_;
    int32_t x0_ = 0, y0_ = 0;
    CorrIter* correction_ = nullptr;
    StackAligner* aligner_ = nullptr;
    int32_t interpolation_ = 0;
    std::vector<StackFrame> frames_;
    std::vector<bool> refused_; // frames the aligner refused
    int32_t loaded_ = -1;
    int32_t failed_ = -1;
    Arry image_;
    std::string error_;
    StackRawReading rawReading_;
    bool grey_ = false;
    // The frames are mosaics of the settings' Bayer pattern, decoded as read.
    bool mosaic_ = false;
    bool sawColour_ = false, sawMosaic_ = false;
    // The grey frames' files, opened when first read and kept open.
    std::vector<std::unique_ptr<FitsBandReader>> bands_;
    // A failed grey frame is loaded whole to name the fault, one at a time.
    std::mutex failing_;
    // The samples a grey band is read into, reused from band to band (one for
    // each thread reading at the same time) and freed with the source.
    struct Samples {
        std::unique_ptr<uint16_t[]> data;
        size_t size = 0;
    };
    Samples TakeSamples(size_t n);
    void ReturnSamples(Samples samples);
    std::mutex sparesMutex_;
    std::vector<Samples> spares_;
    // The rows of a frame kept: frame rows [first, end), of which [first,
    // filled) are read; `refused` when they do not fit the bound.
    struct Kept {
        // Whole 2 MB pages where the system offers them: a frame of 24 MP takes
        // some 12000 first touches of 4 KB pages otherwise.
        ChannelValues data;
        int32_t width = 0;
        int32_t first = 0, end = 0, filled = 0;
        bool refused = false;
        bool Holds(int32_t b, int32_t e) const {
            return !data.empty() && b >= first && e <= filled;
        }
        const uint16_t* Row(int32_t y) const {
            return data.data() + size_t(y - first) * size_t(width);
        }
    };
    // Makes room for the rows [first, end) of a frame `width` samples wide, or
    // refuses them when they do not fit the bound (or memory runs out).
    void TakeKeptRoom(Kept& kept, int32_t width, int32_t first, int32_t end);
    static int64_t KeptBytes(const Kept& kept) {
        return int64_t(kept.end - kept.first) * kept.width * int64_t(sizeof(uint16_t));
    }
    std::vector<Kept> kept_;
    bool keeping_ = false;
    std::atomic<int32_t> keptWhole_{0};
    StackMemoryPolicy* memory_ = nullptr; // the room of the keeping running
};
