// StackDriver: the adding road of a stack. The frames of an image list go one at
// a time through the image reader into the accumulator, each through its
// alignment (sub-pixel shifts, rotation, scale or a polynomial transformation),
// so that the sum can be finer or coarser than the frames (drizzle, reduction),
// weighted by the frames' alpha words, or built from undecoded Bayer samples,
// each into its own colour (Bayer drizzle). One frame per step, so that a
// progress dialog can run the job in timer steps.
#pragma once

#include "core/arrays/arry.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/stack_description.h"
#include "image/stack/combine/stack_list_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CorrIter;
class ImageList;
class StackAligner;
class ImageSettings;

class StackDriver {
public:
    // A driver over the frames of the list that stacking takes with the given
    // options (the master unless it is only the template or is combined with
    // the sum at the end), for an image of
    // width × height (the master's) and the scaling factor.
    // With alignUnaligned the frames without an alignment are taken too, to be
    // aligned on the fly by the aligner (SetAligner). The driver reads its frames
    // with its own copy of the settings: the stack runs on after the window's
    // settings have changed.
    StackDriver(const ImageSettings* settings, const ImageList& list, uint32_t options,
                double scale, bool alignUnaligned = false);
    ~StackDriver();

    // Sizes the sums and sets their mode from the options; false when the sums
    // do not fit into memory. With "Summenbild umfasst alle Einzelbildbereiche
    // vollständig" the sums cover every frame's place (by its shift).
    bool Prepare(int32_t width, int32_t height);
    // Before Prepare: the sums cover only the rectangle of w × h from (x0, y0) of
    // the master's grid ("Nur den aktuellen Ausschnitt berechnen").
    void SetSection(int32_t x0, int32_t y0, int32_t w, int32_t h);
    // Every frame is corrected by the master dark and flat of the window as it is
    // added (a Bayer frame only when its entry keeps the correction on).
    void SetCorrection(std::unique_ptr<CorrIter> correction);
    // Aligns the frames that have no alignment yet when they are read; a frame it
    // refuses counts as discarded.
    void SetAligner(std::unique_ptr<StackAligner> aligner);
    StackAligner* Aligner() const { return aligner_.get(); }

    // Weighting by the frames' alpha words: asked for the fixed weight of a
    // frame without a weight layer (its path; the value offered, changed on
    // OK); false refuses it, which ends the stack.
    std::function<bool(const std::string& path, int32_t& weight)> askFixedWeight;

    int32_t Frames() const { return int32_t(frames_.size()); }
    bool AtEnd() const { return next_ >= Frames(); }
    // Reads and adds the next frame. 1 added, 0 the accumulator refused it (it
    // counts as discarded), -1 the frame cannot be read (the driver stays on it,
    // so that the next call tries it again; Error names the reason), -2 the
    // fixed weight of a frame without weights was refused.
    int32_t AddNext();
    int32_t Added() const { return int32_t(accumulator_.frames); }
    int32_t Discarded() const { return discarded_; }
    const std::string& Path(int32_t frame) const { return frames_[size_t(frame)].path; }
    // The list slots of the frames added so far.
    const std::vector<int32_t>& AddedSlots() const { return addedSlots_; }
    // The frame's copy of its list entry; the extent measurement stores the
    // frame's size into it before Prepare.
    StackFrame& FrameAt(int32_t frame) { return frames_[size_t(frame)]; }
    int32_t Current() const { return next_; }
    const std::string& Error() const { return error_; }
    // How the reader read the frame read last.
    const StackRawReading& RawReading() const { return rawReading_; }

    // The result as 16-bit pixels (the fourth word the count), normalised with
    // the offset and the level factor; the number of frames in it.
    uint32_t Result(double offset, double gain, Arry& out);

    // Bayer drizzle at scale 1 met a frame reduced below 95 % (it is interpolated).
    bool ShrunkBayerFrame() const { return shrunkBayerFrame_; }
    const ImageAccumulator& Accumulator() const { return accumulator_; }
    ImageAccumulator& Accumulator() { return accumulator_; }
    // Where the sum's first pixel lies on the master's grid (before scaling).
    int32_t OffsetX() const { return offsetX_; }
    int32_t OffsetY() const { return offsetY_; }

private:
    std::unique_ptr<ImageSettings> ownSettings_;
    const ImageSettings* settings_;
    ImageListOptions readOptions_;
    uint32_t options_;
    double scale_;
    bool bayer_;
    // The settings' format word at creation: its odd-height bit is the master's
    // height parity.
    uint16_t formatWord_;
    bool shrunkBayerFrame_ = false;
    std::vector<StackFrame> frames_;
    std::vector<int32_t> addedSlots_;
    ImageAccumulator accumulator_;
    int32_t next_ = 0;
    int32_t discarded_ = 0;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    std::string error_;
    StackRawReading rawReading_;
    std::unique_ptr<CorrIter> correction_;
    std::unique_ptr<StackAligner> aligner_;
    bool section_ = false;
    int32_t sectionW_ = 0, sectionH_ = 0;
};

// Whether a stack with these options and scale goes through the adding road:
// a scale other than 1, Bayer data, Bayer drizzle, weighting by alpha or the
// sum over every frame's place, without
// sigma clipping or deviation limits (which combine values pixel by pixel).
bool StackNeedsAccumulator(uint32_t options, double scale, bool bayer);
