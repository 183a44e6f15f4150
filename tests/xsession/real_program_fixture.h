// The test fixture of the real-program tests: a private X session with velquo
// started on it, the command window opened by its key, lines typed into it and
// its text read back through the X clipboard.
#pragma once

#include "x_session.h"

#include <QByteArray>

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

class RealProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XSession::ToolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool or xclip is not installed";
        const QString server = session.StartServer();
        ASSERT_TRUE(server.isEmpty()) << server.toStdString();
    }

    void Start(const QStringList& args = {}) {
        const QString started = session.StartProgram(args);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    }

    // Closes the data-set manager that the start opened, as a person does who
    // works in the windows under it: Alt+F4, the window manager's close, in
    // it; the main window has the keys again then.
    void CloseDataSetManager() {
        const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
        ASSERT_FALSE(manager.isEmpty());
        ASSERT_TRUE(session.Focus(manager));
        ASSERT_TRUE(session.Keys({"alt+F4"}));
        ASSERT_TRUE(session.WaitUntilGone("^Datensatz [0-9]+:"));
        ASSERT_TRUE(session.FocusMain());
    }

    // Whether `key` opens a dialog whose name matches `pattern` within a
    // moment; the dialog is closed again with Escape.
    bool KeyOpensDialog(const QString& key, const QString& pattern) {
        EXPECT_TRUE(session.Keys({key}));
        if (session.WaitForWindow(pattern, 2000).isEmpty()) return false;
        EXPECT_TRUE(session.Keys({"Escape"}));
        EXPECT_TRUE(session.WaitUntilGone(pattern));
        return true;
    }

    // A command file of `lines` in the session's home folder; its path.
    QString WriteCommandFile(const QString& name, const QByteArray& lines) {
        const QString path = session.Home() + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines);
        return path;
    }

    // Opens the command window (a window inside the main window) by its key
    // and waits until it shows its prompt.
    void OpenCommandWindow() {
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        ASSERT_TRUE(Lines(CommandText(">")).contains(">")) << session.ProgramOutput().toStdString();
    }

    // Types a line into the command window and runs it with Return.
    void RunLine(const QString& line) {
        ASSERT_TRUE(session.Type(line));
        ASSERT_TRUE(session.Keys({"Return"}));
    }

    // The command window's whole text, selected through "Bearbeiten > Alles
    // markieren" and copied with Ctrl+C, once its lines hold `line` (or the
    // time is up).
    QString CommandText(const QString& line, int timeoutMs = 10000) {
        return ActiveWindowText([&](const QString& text) { return Lines(text).contains(line); },
                                timeoutMs);
    }

    // The same copy of the active text window's whole text, taken again
    // until it satisfies `done` (or the time is up).
    template <class Done> QString ActiveWindowText(Done done, int timeoutMs = 10000) {
        const QDeadlineTimer deadline(timeoutMs);
        QString text;
        do {
            session.Keys({"alt+b"});
            session.Keys({"m"});
            session.Keys({"ctrl+c"});
            // The caret back at the end, so that the next typed line does not
            // replace the selection.
            session.Keys({"ctrl+End"});
            text = session.Clipboard();
            if (done(text)) break;
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return text;
    }

    // Empties the clipboard (another program's text takes it over), sends the
    // keys to the window with the focus and reads the data of `type` that
    // the program put there; empty when none arrives.
    QByteArray CopyWith(const QStringList& keys, const QString& type) {
        EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        EXPECT_TRUE(session.Keys(keys));
        if (!session.WaitForClipboardType(type)) return {};
        return session.ClipboardData(type);
    }

    // Clicks at a point of the main window and copies with `keys` again and
    // again until the data of `type` on the clipboard satisfy `done` (or the
    // time is up): keys sent while the program still finishes a drop or a
    // dialog's change, or to a window that took the first click as its
    // activation, are lost. The last data read.
    template <class Done>
    QByteArray ClickAndCopyUntil(int x, int y, const QStringList& keys, const QString& type,
                                 Done done, int timeoutMs = 10000) {
        QByteArray data;
        const QDeadlineTimer deadline(timeoutMs);
        do {
            EXPECT_TRUE(session.FocusMain());
            EXPECT_TRUE(session.Click(session.MainWindow(), x, y));
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.Keys(keys));
            if (session.WaitForClipboardType(type, 1000)) data = session.ClipboardData(type);
        } while (!done(data) && !deadline.hasExpired());
        return data;
    }

    static QStringList Lines(const QString& text) {
        QStringList lines = text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }

    XSession session;
};
