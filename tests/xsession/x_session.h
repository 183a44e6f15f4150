// An X session of its own for one test: an Xvfb server on a free display, the
// built velquo started on it with private home and settings folders, and
// xdotool/xclip to send real keys and read what the program shows.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // True when Xvfb can be run at all; a test skips when it cannot.
    static bool ServerAvailable();

    // Starts the server; an empty answer means success, else what failed.
    QString StartServer();
    // Starts velquo with `args` and waits for its main window; an empty answer
    // means success.
    QString StartProgram(const QStringList& args = {});

    // Runs xdotool with `args` on the session's display; false when it fails
    // or does not end within `timeoutMs`.
    bool Xdo(const QStringList& args, QString* out = nullptr, int timeoutMs = 10000);
    // The first visible window whose name matches `pattern`, waited for up to
    // `timeoutMs`; empty when none shows.
    QString WaitForWindow(const QString& pattern, int timeoutMs = 10000);
    // Waits until no visible window's name matches `pattern`.
    bool WaitUntilGone(const QString& pattern, int timeoutMs = 10000);
    QString WindowName(const QString& window);

    // Real key presses through the X server's test extension, to the window
    // that has the keyboard focus.
    bool Keys(const QStringList& keys);
    bool Type(const QString& text);
    // The X clipboard's text, as another program reads it.
    QString Clipboard();

    // Gives the main window the keyboard focus again, as a click into it does;
    // without a window manager nobody does that when a dialog closes.
    bool FocusMain();

    QString MainWindow() const { return main_; }
    QString Home() const { return home_.path(); }
    QString ProgramOutput();
    bool ProgramRunning() const;

private:
    QProcessEnvironment Environment() const;

    QString display_;
    QTemporaryDir home_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> program_;
    QString main_;
    QString output_;
};
