// The frames of an image list as the source of a combined stack: the frames that
// stacking selects, read one at a time through the image reader and placed on
// the master's grid through their alignment (whole-pixel shifts copied, sub-pixel
// shifts, rotations, scales and polynomial transformations sampled bilinearly);
// the places a frame does not cover are left out of the combination.
#pragma once

#include "core/arrays/arry.h"
#include "image/stack/fits_band_reader.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_combine.h"

#include <memory>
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
    // 1 when every frame is a grey FITS frame shifted by whole pixels: then the
    // bands are read straight from the files, one value per pixel.
    int32_t Channels() const override { return grey_ ? 1 : 3; }
    bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) override;

    // The path of a frame; the frame that could not be read (-1: none) and the
    // reader's text.
    const std::string& Path(int32_t frame) const { return frames_[size_t(frame)].path; }
    int32_t FailedFrame() const { return failed_; }
    // The size of the frame read last (0 before one was read).
    int32_t LoadedWidth() const { return image_.NumDims() == 2 ? image_.DimSize(0) : 0; }
    int32_t LoadedHeight() const { return image_.NumDims() == 2 ? image_.DimSize(1) : 0; }
    const std::string& Error() const { return error_; }

private:
    bool Load(int32_t frame);
    // Whether the frames can be read as grey bands from their files: every one
    // opens as such, and the first reads the same through its file's rows as
    // through the image reader.
    bool ProbeGrey();
    bool ReadGreyRows(int32_t frame, int32_t y0, int32_t rows, float* out);
    // Rows of a frame that is not shifted by whole pixels, through the sampler.
    void SampleRows(const ImageListEntry& entry, int32_t y0, int32_t rows, float* out);

    const ImageSettings* settings_;
    int32_t width_, height_;
    std::vector<StackFrame> frames_;
    int32_t loaded_ = -1;
    int32_t failed_ = -1;
    Arry image_;
    std::string error_;
    bool grey_ = false;
    // The grey frames' files, opened when first read and kept open.
    std::vector<std::unique_ptr<FitsBandReader>> bands_;
    std::vector<uint16_t> samples_;
};
