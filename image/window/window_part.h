// The base of the image window's parts: each part works on the window that owns
// it, through what the rooms ask of their window (image_window.h). The parts'
// headers name that interface without including it, and no part depends on the
// view itself, so that a change to the view rebuilds only the view.
#pragma once

#include "platform/base/win_types.h"

class ImageWindow;
namespace win {
struct CommandEnabler;
}

class WindowPart {
protected:
    explicit WindowPart(ImageWindow& view) : view_(view) {}
    ImageWindow& view_;
};
