// The signals by which a program is told from outside to end (the desktop's
// SIGTERM at a log-out, SIGHUP of a closed terminal, Ctrl+C's SIGINT,
// SIGQUIT): caught from the first moment of main, and handed to the event loop
// through a pipe, so that one that comes while the windows are still being
// made ends the program as one that comes later does.
#pragma once

#include <functional>
#include <initializer_list>

namespace win {

// Catches `signals` from now on: their handler only writes the signal's number
// into a pipe. Meant for the first lines of main, before the application
// object; a second call adds to the signals caught.
void CatchEndSignals(std::initializer_list<int> signals);

// Once the application object exists: `handler` runs in the event loop, once
// for each signal caught, also for those that came before this call. A later
// call replaces the handler.
void OnEndSignal(std::function<void(int signal)> handler);

} // namespace win
