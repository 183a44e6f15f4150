// Whether a command may run where it would be routed: the enablers on its way
// decide, as they grey its menu item.
#pragma once

#include "platform/qt/win_types.h"

#include <functional>

namespace win {

class Window;

// False when an enabler on the command's way from `start` (the window, its
// parents, then the main window's client and the main window) greys it; true
// when one enables it or none speaks for it. Window::RouteCommand runs no
// command that this refuses, so keys and pop-up choices of greyed commands do
// nothing.
bool CommandEnabled(Window* start, UINT id);

// Whether some window answers a command that starts at `start`, as the program
// that owns the windows knows it (its frame, client and the windows on the
// way); without an installed check every command counts as answered. Pop-up
// menus grey the items without an enabler that nobody answers.
using CommandAnswerCheck = std::function<bool(Window* start, UINT id)>;
void SetCommandAnswerCheck(CommandAnswerCheck check);
bool CommandAnswered(Window* start, UINT id);

} // namespace win
