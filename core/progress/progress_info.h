// ProgressInfo, the interface through which long computations report their range,
// position and position text and learn of a cancellation. It lives with the core
// so that code without windows (fits, image jobs) can report; the progress dialogs
// of the dialog kit implement it.
#pragma once

#include "core/strings/new_str.h"

#include <cstdint>

class ProgressInfo {
public:
    ProgressInfo() = default;
    virtual ~ProgressInfo() = default;
    ProgressInfo(const ProgressInfo&) = delete;
    ProgressInfo& operator=(const ProgressInfo&) = delete;

    // Makes sure the report can be shown (a dialog creates its window); non-zero
    // when it can.
    virtual int32_t CheckAlive() = 0;
    virtual bool IsCancelled() = 0;
    // SetFormat (format), then SetRange (min, max).
    virtual void SetRangeText(const char* format, int32_t min, int32_t max) = 0;
    virtual void SetRange(int32_t min, int32_t max) = 0;
    virtual void SetPos(int32_t pos) = 0;
    // Moves the position by delta and lets waiting messages through; false when
    // the job should stop.
    virtual bool Advance(int32_t delta) = 0;

    // The printf format with one integer for the position text.
    void SetFormat(const char* format) { positionFormat.Assign(format); }
    // Stores sprintf (format, total) as the running format.
    void SetTotalFormat(const char* format, int32_t total) {
        positionFormat.AssignFmtU(format, static_cast<uint32_t>(total));
    }
    const NewStr& PositionFormat() const { return positionFormat; }
    int32_t State() const { return state; }

protected:
    NewStr positionFormat;
    // -1 after construction; the dialogs keep their window state here.
    int32_t state = -1;
};
