// The wait for the office as a person sees it: the office takes many
// seconds to start, so an import starts it as soon as its file dialog opens and,
// when the office is still starting once the file is chosen, shows the progress
// of the start while the windows stay painted.
#pragma once

#include <functional>

namespace win {
class Window;
}

// Waits for a start that StartCalcOfficeEarly began (returns at once when none is
// under way), showing a progress dialog over `owner` while the events go on.
// False when the person closed the progress dialog: the start is then abandoned.
// With `windowed` the start of the office with windows.
bool WaitForCalcOfficeStart(win::Window* owner, bool windowed = false);

// Starts the office when it does not run yet and waits for it as above: what
// every spreadsheet import does before it talks to the office, so that the first
// one, from the menu or a script's OPENXLS, shows the start's progress.
bool StartCalcOfficeWithProgress(win::Window* owner, bool windowed = false);

// Runs `work` (a call into the office that may take long, the first document
// opening in the office's window) on a thread of its own while a progress
// dialog over `owner` (the main window for null) shows `text` and the windows
// stay painted. The office's watchdog bounds the call; what `work` throws
// reaches the caller.
void RunWithOfficeProgress(win::Window* owner, const char* text, const std::function<void()>& work);
