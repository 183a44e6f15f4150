// Layout checks for dialogs rendered offscreen: every control lies inside the
// dialog's client area and its text fits its rectangle in the control's font; the
// rendered image can be kept as a screenshot.
#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace win {
class Window;
}

// One finding: the control id and what is wrong.
struct LayoutProblem {
    int id;
    std::string what;
};

// Checks the created controls of a dialog (visible ones only).
std::vector<LayoutProblem> CheckDialogLayout(win::Window& dialog);
// Renders the dialog; with VELQUO_SCREENSHOT_DIR set the image is also written
// there as <name>.png.
QImage RenderDialog(win::Window& dialog, const char* name);
