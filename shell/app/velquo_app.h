// VelquoApp, the application object: start-up (splash, client, frame, menu),
// the help keys, the commands of the help menu and the close query of the
// program; and the help launcher over the HTML pages.
#pragma once

#include "uikit/dialogs/help_pages.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace win {
class Window;
}
class DecMDIFrame;
class Velquo;

class VelquoApp {
public:
    // True when the first argument is a project file (".dpr" in any case).
    static bool IsProjectArgument(int argc, const char* const* argv);
    // Builds client, frame and menu and shows the frame; the splash unless a
    // project is the first argument. The frame is the main window afterwards.
    static DecMDIFrame* InitMainWindow(int argc, const char* const* argv);
    // The program's close query: the frame and the client agree, then settings
    // are written. False keeps the program running.
    static bool CanClose();
    // Writes the settings as the close does once it is agreed (window places, bar
    // layout), without asking anything: the end that the desktop asks for
    // (SIGTERM at a log-out) keeps them too.
    static void SaveSettings();
    // The end that the desktop asks for with SIGTERM, where nobody can be asked:
    // unsaved work goes into the crash save without any box (named at the next
    // start), unless the person has just answered the close query for the end
    // of the session; then the settings are written.
    static void SaveAtTermination();
    // The end at such a signal: SaveAtTermination once, then the loops are told
    // to end (the end hook runs as after the close query). One that comes while
    // the start is still making its windows ends the program before its main
    // loop would run.
    static void EndAtTermination();
    // The desktop's question at a log-out whether the program may end (the
    // session manager's request to keep its data). With `mayAsk` the usual close
    // query is asked, and false means the person keeps the program (the log-out
    // is to be cancelled); without, the work is kept as at SIGTERM.
    static bool CommitSessionData(bool mayAsk);
    // The close box or "Beenden": the close query, then the end of the loop.
    static void RequestClose();
    // Called once the close query agreed, after the loops were told to end; the
    // program's entry uses it to make sure the process ends even when a job or
    // a wait still runs a loop of its own.
    static void SetEndHook(std::function<void()> hook);
    // The application's commands (help menu); true when handled.
    static bool Command(int id);
    // Whether Command answers the id.
    static bool HasCommand(int id);
    static bool HelpModeForTesting();
    // The help keys over the whole program for this frame (null removes them).
    static void InstallHelpKeys(DecMDIFrame* frame);
    // Help mode on shows the help cursor; off restores the arrow.
    static void SetHelpMode(bool on);
    // The next command in help mode, or one chosen while F1 is held in a menu,
    // shows its help instead of running (true then).
    static bool CommandAsHelp(int id);
    static bool SplashShown();
    // The process entry: runs the loop inside the top-level failure handling.
    static int Run(int argc, char** argv);
    // Runs a handler of the loop with the top-level failure handling: an error
    // of the program's class is shown under "Unbehandelte Exception:", any other
    // exception ends the program after the crash save. False when it threw.
    static bool Guarded(const std::function<void()>& handler);
    static void ShowSplash(int milliseconds);
};

// The help launcher over the HTML pages: command 1 the page of a context id,
// 2 close, 3 contents. False when the page could not be opened (after the box).
bool ShowAppHelp(win::Window* window, uint32_t command, uintptr_t data);
