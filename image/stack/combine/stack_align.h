// Aligning the frames of a stack on the fly: a frame without an alignment is
// matched by its stars against the master's when it is first read, and stacked
// with the alignment found. The alignments, and the deselection of frames that
// do not match when the settings ask for it, are handed back to the source list.
#pragma once

#include "image/stack/align/align_settings.h"
#include "image/stack/align/star_list.h"

#include <cstdint>
#include <functional>
#include <string>

class Arry;
struct StackFrame;

class StackAligner {
public:
    // The settings and master stars of the window's automatic alignment, the
    // format word of its images and the stack's options.
    StackAligner(const AlignSettings& settings, const StarList& master, uint32_t formatWord,
                 uint32_t options);

    // Aligns the frame from its image, appending a line to the log; the frame's
    // entry takes the alignment. True when the frame is to be stacked: it was
    // aligned, or the options take unaligned frames too; and it is selected, or
    // the options take unselected frames.
    bool Align(StackFrame& frame, const Arry& image);
    // The lines of the frames aligned so far.
    const std::string& Log() const { return log_; }

    // Called with each frame after its alignment (also a failed one).
    std::function<void(const StackFrame&)> adopt;

private:
    AlignSettings settings_;
    StarList master_;
    uint32_t formatWord_;
    uint32_t options_;
    std::string log_;
};
