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

// A lost connection to the X server (the server ended, the remote desktop
// went away) ends the process in the toolkit, right after it has said so:
// `keep` runs once then, in the main thread, before that end.
void OnDisplayLost(std::function<void()> keep);

// The program ends without anybody left to answer (a signal, a lost display, a
// session that ends without questions): from the call on, message boxes are
// not shown and answer as their Escape would, and command files stop before
// they act on any answer. It keeps its work and ends, asking nothing.
void MarkEnding();
bool Ending();

// While one lives, nobody is asked either (the work kept at a session's end that
// allows no questions, which the session may yet cancel): boxes answer as in an
// ending program.
class NobodyToAsk {
public:
    NobodyToAsk();
    ~NobodyToAsk();
    NobodyToAsk(const NobodyToAsk&) = delete;
    NobodyToAsk& operator=(const NobodyToAsk&) = delete;
};
// Ending(), or a NobodyToAsk lives.
bool AskingNobody();

} // namespace win
