// The base of the image window's parts: each part works on the window that owns
// it, reading its document through ImageDocument and what only the window does
// through WindowServices (window_services.h); it hands the whole window on to the
// rooms that take it. The parts' headers name these without including them, and
// no part depends on the view itself, so that a change to the view rebuilds only
// the view.
#pragma once

#include "platform/base/win_types.h"

class ImageDocument;
class ImageWindow;
class WindowServices;
namespace win {
struct CommandEnabler;
}

// The two halves of a window, for code that holds the window whole but uses
// only one of them; out of line, so that the caller needs neither the window's
// class nor the other half's.
ImageDocument& DocumentOf(ImageWindow& window);
WindowServices& ServicesOf(ImageWindow& window);

class WindowPart {
protected:
    explicit WindowPart(ImageWindow& view);
    ImageWindow& view_;
    ImageDocument& doc_;
    WindowServices& window_;
};
