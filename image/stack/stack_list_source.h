// The frames of an image list as the source of a combined stack: the frames that
// stacking selects, read one at a time through the image reader and placed on
// the master's grid through their alignment (whole-pixel shifts copied, sub-pixel
// shifts, rotations, scales and polynomial transformations sampled bilinearly);
// the places a frame does not cover are left out of the combination.
#pragma once

#include "core/arrays/arry.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_combine.h"

#include <string>
#include <vector>

class ImageSettings;

// One frame a stack takes: its file, its frame within the file and a copy of its
// list entry (alignment, transformation, format).
struct StackFrame {
    std::string path;
    int32_t index = 0;
    int32_t slot = 0;
    ImageListEntry entry{};
};

// The frames of the list that stacking takes, in display order: those of the
// block when the block option is on, selected by the list's stacking rule (the
// master unless skipMaster).
std::vector<StackFrame> CollectStackFrames(const ImageList& list, bool skipMaster);

class ImageListFrameSource : public StackFrameSource {
public:
    // The frames of the list that stacking takes (the master unless skipMaster),
    // on a grid of width × height.
    ImageListFrameSource(const ImageList& list, const ImageSettings* settings, int32_t width,
                         int32_t height, bool skipMaster);

    int32_t Frames() const override { return int32_t(frames_.size()); }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    int32_t Channels() const override { return 3; }
    bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) override;

    // The path of a frame; the frame that could not be read (-1: none) and the
    // reader's text.
    const std::string& Path(int32_t frame) const { return frames_[size_t(frame)].path; }
    int32_t FailedFrame() const { return failed_; }
    const std::string& Error() const { return error_; }

private:
    bool Load(int32_t frame);
    // Rows of a frame that is not shifted by whole pixels, through the sampler.
    void SampleRows(const ImageListEntry& entry, int32_t y0, int32_t rows, float* out);

    const ImageSettings* settings_;
    int32_t width_, height_;
    std::vector<StackFrame> frames_;
    int32_t loaded_ = -1;
    int32_t failed_ = -1;
    Arry image_;
    std::string error_;
};
