// The windows of other programs on the person's desktop as its window manager
// lists them, and a way to bring one of them to the front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

// A top-level window the desktop's window manager manages.
struct DesktopWindow {
    uint32_t id = 0;   // the X window
    int64_t pid = -1;  // the process that made it, -1 when it does not say
    std::string title; // UTF-8, as the desktop shows it
};

// The managed windows, from the oldest to the newest; none off X or when the
// window manager keeps no list of them.
std::vector<DesktopWindow> DesktopWindows();

// Asks the window manager to raise the window and give it the keyboard focus,
// as a task bar does when the person clicks the window's button there (the
// person's own choice, which a window manager grants where it refuses a
// program that asks for itself). False off X or when the request cannot be
// sent; the window manager answers later, if at all.
bool ActivateDesktopWindow(uint32_t id);

} // namespace win
