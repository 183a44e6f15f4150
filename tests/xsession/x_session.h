// An X session of its own for one test: an Xvfb server on a free display with
// a window manager (openbox) as a person's desktop has one, the built velquo
// (and vantrel) started on it with private home and settings
// folders, and xdotool/xclip to send real keys and read what the programs show.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // True when Xvfb, openbox, xdotool and xclip can be run at all; a test
    // skips when they cannot.
    static bool ToolsAvailable();

    // Starts the server and its window manager; an empty answer means
    // success, else what failed.
    QString StartServer();
    // Starts velquo with `args` and waits until its start-up is over (the
    // data-set manager it opens then has shown) with the keyboard focus in its
    // main window; an empty answer means success.
    // Starts velquo and waits for its main window; with `focusMain` the main
    // window then gets the keyboard focus (a program whose command file opens a
    // modal dialog at once keeps the focus in that dialog).
    QString StartProgram(const QStringList& args = {}, bool focusMain = true);
    // StartProgram with one argument given as the file system's bytes (a name
    // that is not UTF-8, which a QString cannot carry), handed over by a shell.
    QString StartProgramWithNativeArgument(const QByteArray& argument, bool focusMain = true);
    // Starts a second velquo beside the first, on the same desktop and with
    // the same home, and waits until its start-up is over as StartProgram
    // does; its main window then has the keyboard focus. `args` are its command
    // line. An empty answer means success.
    QString StartSecondProgram(const QStringList& args = {});
    // Starts `program` (velquo's or vantrel's path) with `args` as the program
    // of ProgramPid and WaitForProgramEnd, on the X display `display` (":n")
    // instead of the session's, and does not wait for any window; an empty
    // answer means success.
    QString LaunchProgramOn(const QString& display, const QString& program,
                            const QStringList& args = {});
    // Starts vantrel with `args` and waits for its window, which then has the
    // keyboard focus (with `focus`: a start that shows a box keeps it there);
    // an empty answer means success.
    QString StartServerProgram(const QStringList& args = {}, bool focus = true);

    // Starts the test's file list (a drag source of another program, as a
    // file manager is) at `x`, `y` of the screen with `files`, and waits for
    // its window; the window, empty when it does not show.
    QString StartFileList(int x, int y, const QStringList& files);

    // Runs xdotool with `args` on the session's display; false when it fails
    // or does not end within `timeoutMs`.
    bool Xdo(const QStringList& args, QString* out = nullptr, int timeoutMs = 10000);
    // The waits below end as soon as what they wait for is there; their
    // budgets hold on a machine whose every core is loaded four times over.
    // The first visible window whose name matches `pattern`, waited for up to
    // `timeoutMs`; empty when none shows.
    QString WaitForWindow(const QString& pattern, int timeoutMs = 30000);
    // The same for the windows of the second velquo only.
    QString WaitForSecondProgramWindow(const QString& pattern, int timeoutMs = 30000);
    // Waits until no visible window's name matches `pattern`.
    bool WaitUntilGone(const QString& pattern, int timeoutMs = 30000);
    // Waits until the window manager has given `window` the keys (a window just
    // shown gets them a moment after it is mapped); false when it never did.
    bool WaitUntilActive(const QString& window, int timeoutMs = 30000);
    // Waits until the file `path` is there: a program's save writes its file
    // under another name and gives it its own once complete, after the dialogs
    // that lead to it have closed. False when it has not come in `timeoutMs`.
    static bool WaitForFile(const QString& path, int timeoutMs = 60000);
    QString WindowName(const QString& window);
    // The visible windows of velquo, its menus while they are open among them.
    QStringList ProgramWindows();
    // Sends `keys` and waits until velquo's visible windows differ from those
    // before (a menu opened, closed or replaced by the next); false when they
    // do not in time.
    bool KeysChangingWindows(const QStringList& keys, int timeoutMs = 20000);

    // The windows the window manager manages, from the bottom of the stack to
    // its top (as xdotool names them); empty when it cannot be read.
    QStringList StackingOrder();

    // Moves a window's frame to `x`, `y` of the screen, as a person drags it by
    // its title, and waits until it stands there; false when it does not.
    bool MoveWindow(const QString& window, int x, int y);

    // Sets a window's size, as a person drags its corner; false when it fails.
    bool ResizeWindow(const QString& window, int width, int height);

    // A window's picture as the screen shows it: rows of 0xRRGGBB, empty when
    // it cannot be read.
    struct Picture {
        int width = 0, height = 0;
        std::vector<quint32> pixels;
        quint32 At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
        // The share of black pixels in the part of the picture that `area`
        // covers, the parts of it under `except` left out; 1 when nothing of
        // the area is left (the picture unread, the area off it or covered).
        double BlackShare(const QRect& area, const QRect& except = {}) const;
    };
    Picture Screenshot(const QString& window);
    // The whole screen's picture as the server shows it: its frame buffer,
    // which the server keeps in a file of the session. (A picture of the root
    // window taken with xwd is put together window by window where the server
    // offers several visuals, and shows a dialog that lies wholly inside its
    // owner's rectangle black.)
    Picture ScreenPicture();
    // A window's inside on the screen (without the frame the window manager
    // draws); empty when it cannot be read.
    QRect WindowRect(const QString& window);

    // Real key presses through the X server's test extension, to the window
    // that has the keyboard focus.
    bool Keys(const QStringList& keys);
    bool Type(const QString& text);
    // A real click of a mouse button (1 left, 2 middle) at a point of a window.
    // A click at the place of the one before is a click of its own, as a
    // person's second click is: it comes once the double-click time has passed.
    bool Click(const QString& window, int x, int y, int button = 1);
    // The X clipboard's text, as another program reads it.
    QString Clipboard();
    // The X clipboard's data of one type (a MIME type or TARGETS), as another
    // program reads it.
    QByteArray ClipboardData(const QString& type);
    // Waits until the clipboard offers `type`; false when it does not in time.
    bool WaitForClipboardType(const QString& type, int timeoutMs = 30000);
    // Replaces the clipboard's content (or with `selection` the mouse
    // selection's) by a text of another program, so that a later copy is seen
    // to arrive.
    bool SetClipboardText(const QString& text, bool selection = false);
    // The process of that other program while it holds the clipboard; 0 when
    // none does.
    qint64 ClipboardOwnerPid() const;

    // Raises a window and gives it the keyboard focus through the window
    // manager, as a click into its title does.
    bool Focus(const QString& window);
    bool FocusMain() { return Focus(main_); }
    bool FocusServer() { return Focus(server_window_); }

    // The session's X display (":n").
    QString Display() const { return display_; }
    QString MainWindow() const { return main_; }
    // Whether the program's start ended with the data-set manager (a start with
    // a file opens none).
    bool ManagerShownAtStart() const { return manager_shown_; }
    QString ServerWindow() const { return server_window_; }
    QString SecondMainWindow() const { return second_main_; }
    QString Home() const { return home_.path(); }
    QString ProgramOutput();
    bool ProgramRunning() const;
    // The process id of the running velquo, 0 when none runs.
    qint64 ProgramPid() const;
    // The processor time velquo has used so far (user and system, seconds, as
    // the system counts it for the process); negative when it cannot be read.
    double ProgramCpuSeconds() const;
    // Waits until velquo has ended; false when it still runs after `timeoutMs`.
    bool WaitForProgramEnd(int timeoutMs);
    // Whether velquo, once ended, ended by returning 0 (not by a signal).
    bool ProgramEndedCleanly() const;
    bool ServerProgramRunning() const;
    // The process id of the running vantrel, 0 when none runs.
    qint64 ServerProgramPid() const;
    // Waits until vantrel has ended; false when it still runs after `timeoutMs`.
    bool WaitForServerProgramEnd(int timeoutMs);
    // Whether vantrel, once ended, ended by returning 0 (not by a signal).
    bool ServerProgramEndedCleanly() const;
    bool SecondProgramRunning() const;
    // The process id of the running second velquo, 0 when none runs.
    qint64 SecondProgramPid() const;
    bool WaitForSecondProgramEnd(int timeoutMs);
    // Ends the X server (and its window manager) as a desktop that goes away
    // does: the programs on it lose their connection.
    void StopServer();

private:
    QProcessEnvironment Environment() const;
    // The rest of a start of velquo once its process runs.
    QString Started(bool focusMain);
    // Starts `path` as `process`; the visible windows of the process.
    QString Launch(const QString& path, const QStringList& args,
                   std::unique_ptr<QProcess>& process);
    QStringList Shown(const QProcess& process);
    // Waits until the start-up of velquo in `process` is over (its data-set
    // manager has shown); its main window, empty when none came.
    QString StartedMainWindow(QProcess& process);
    // WaitForWindow among the windows `xdotool search` finds with `args`.
    QString WaitForWindowWith(const QStringList& args, const QString& pattern, int timeoutMs);
    // The windows `xdotool search` finds with `args`; none when the search
    // itself broke off (a window went away during it) or did not end in time.
    std::optional<QStringList> Search(const QStringList& args, int timeoutMs = 10000);
    // The same search, asked again until it gives an answer or the time is up.
    std::optional<QStringList> SearchUntilAnswered(const QStringList& args, int timeoutMs = 10000);
    QString Run(const QString& tool, const QStringList& args, QByteArray* out, int timeoutMs);

    QString display_;
    QTemporaryDir home_;
    // Starts openbox and waits until it manages the screen.
    QString StartWindowManager();
    // Puts the letters of a German keyboard that the server's default map
    // lacks (ä, ö, ü, ß and the capitals) on spare keys.
    QString BindGermanLetters();

    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> window_manager_;
    std::unique_ptr<QProcess> program_;
    std::unique_ptr<QProcess> second_program_;
    std::unique_ptr<QProcess> vantrel_;
    std::unique_ptr<QProcess> clipboard_owner_;
    std::unique_ptr<QProcess> file_list_;
    QString main_;
    bool manager_shown_ = false;
    QString second_main_;
    QString server_window_;
    QString output_;
    // The last click: when, where and with which button.
    QElapsedTimer last_click_;
    QString last_click_window_;
    int last_click_x_ = 0, last_click_y_ = 0, last_click_button_ = 0;
};
