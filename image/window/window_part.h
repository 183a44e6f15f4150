// The base of the image window's parts: each part works on the window that owns
// it. The parts' headers name the window without including its header, so that a
// change to the window rebuilds only the sources that work on it.
#pragma once

#include "platform/base/win_types.h"

class BitmapView;
namespace win {
struct CommandEnabler;
}

class WindowPart {
protected:
    explicit WindowPart(BitmapView& view) : view_(view) {}
    BitmapView& view_;
};
