// Failures in the real program say that they are failures: a command file's
// text export onto a full medium and an image-processing save into a folder
// that does not exist answer 0 and save nothing elsewhere; a paste from a
// program that holds the clipboard but does not answer gives up with a
// message; the temporary file of a killed project save goes when the project
// is opened; a settings folder that cannot be written is reported once.
#include "project_save_step.h"
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>

namespace {

// A point of the main window inside the command window's text, as it opens.
constexpr int kCommandTextX = 200;
constexpr int kCommandTextY = 200;

// The line below `statement` among the command window's lines (its answer).
QString AnswerTo(const QStringList& lines, const QString& statement) {
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == statement || lines[i] == ">" + statement) return lines[i + 1].simplified();
    return {};
}

// Answers an error box whose caption matches with Return; false when none
// came.
bool ConfirmError(XSession& session, const QString& caption, int timeoutMs = 30000) {
    const QString box = session.WaitForWindow(caption, timeoutMs);
    if (box.isEmpty() || !session.Focus(box) || !session.Keys({"Return"})) return false;
    return session.WaitUntilGone(caption);
}

// A command file exports a data set as text onto a full medium (/dev/full
// behind the name) and saves an image window's work into a missing folder:
// each shows its error, answers 0, and nothing lands in the working folder;
// the work stays marked as changed. A text export that can be written still
// answers 1.
TEST_F(RealProgramTest, SavesThatFailAnswerZeroInACommandFile) {
    const QString home = session.Home();
    ASSERT_TRUE(QFile::link("/dev/full", home + "/voll.txt"));
    ASSERT_TRUE(WriteFile(home + "/quelle.fits", SmallFits()));
    const QString full = "?DS(1).SAVETXT(\"" + home + "/voll.txt\")";
    const QString missing = "?img.SAVEAS(\"" + home + "/fehlt/arbeit.dim\")";
    const QString good = "?DS(1).SAVETXT(\"" + home + "/gut.txt\")";
    const QStringList lines = {
        full,
        "HANDLE img = IMAGE()",
        "?img.OPENIMG(\"" + home + "/quelle.fits\")",
        "?img.SETDIRTY(1)",
        missing,
        "?img.ISDIRTY()",
        good,
        "?\"fertig\"",
    };
    const QString script =
        WriteCommandFile("speichern.dcm", (lines.join("\r\n") + "\r\n").toUtf8());
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    // The export's file error box bears the file's name, the image window's
    // is captioned "Fehler:".
    ASSERT_TRUE(ConfirmError(session, "/voll\\.txt$")) << ShownWindows();
    const QString box = session.WaitForWindow("^Fehler:$", 30000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    for (int i = 0; i < 5 && !session.WaitForWindow("^Fehler:$", 2000).isEmpty(); ++i) {
        session.Focus(session.WaitForWindow("^Fehler:$", 100));
        session.Keys({"Return"});
        QThread::msleep(500);
    }
    ASSERT_TRUE(session.WaitUntilGone("^Fehler:$")) << ShownWindows();
    // The window that ran the file shows its lines; the image window opened
    // over it, so it comes back by its key once the manager is closed.
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    const QString text = ActiveWindowText(
        [](const QString& t) { return Lines(t).contains(QStringLiteral("fertig")); }, 20000);
    const QStringList shown = Lines(text);
    EXPECT_EQ(AnswerTo(shown, full), "0") << text.toStdString();
    EXPECT_EQ(AnswerTo(shown, missing), "0") << text.toStdString();
    EXPECT_EQ(AnswerTo(shown, "?img.ISDIRTY()"), "1") << text.toStdString();
    EXPECT_EQ(AnswerTo(shown, good), "1") << text.toStdString();
    EXPECT_TRUE(QFile::exists(home + "/gut.txt"));
    EXPECT_FALSE(QFile::exists(home + "/arbeit.dim"));
    EXPECT_FALSE(QFile::exists(home + "/fehlt"));
    EXPECT_TRUE(session.ProgramRunning());
}

// DS(1).PASTE() while the program that holds the clipboard is stopped: the
// paste gives up within seconds and answers 0; the program goes on.
TEST_F(RealProgramTest, APasteFromAStoppedProgramGivesUp) {
    Start();
    OpenCommandWindow();
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("1 2\n3 4\n")));
    const qint64 owner = session.ClipboardOwnerPid();
    ASSERT_GT(owner, 0);
    ASSERT_EQ(::kill(pid_t(owner), SIGSTOP), 0);
    RunLine("?DS(1).PASTE()");
    // A script's paste shows no box (its answer says it); the answer comes
    // within seconds, not when the other program goes on.
    const QStringList answered = Lines(ActiveWindowText(
        [](const QString& t) {
            const QStringList l = Lines(t);
            const qsizetype at = l.indexOf(">?DS(1).PASTE()");
            return at >= 0 && at + 1 < l.size();
        },
        // Each copy of the window's text is read while the stopped program may
        // still hold the clipboard, and the read waits for it up to its own limit.
        120000));
    ::kill(pid_t(owner), SIGCONT);
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_EQ(AnswerTo(answered, "?DS(1).PASTE()"), "0") << answered.join('|').toStdString();
}

// The command window's own paste while the program that holds the text is
// stopped: Strg+V from the clipboard and the middle button from the mouse
// selection each give up within seconds with their box; the program goes on.
TEST_F(RealProgramTest, TheCommandWindowsPasteFromAStoppedProgramGivesUp) {
    struct Case {
        const char* what;
        bool selection;
    };
    Start();
    // The data-set manager that opens at the start would take the click.
    CloseDataSetManager();
    OpenCommandWindow();
    const QString main = session.MainWindow();
    for (const Case& c : {Case{"Strg+V", false}, Case{"mittlere Taste", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(session.SetClipboardText(QStringLiteral("?1+2"), c.selection));
        const qint64 owner = session.ClipboardOwnerPid();
        ASSERT_GT(owner, 0);
        ASSERT_EQ(::kill(pid_t(owner), SIGSTOP), 0);
        QElapsedTimer waited;
        waited.start();
        if (c.selection)
            ASSERT_TRUE(session.Click(main, kCommandTextX, kCommandTextY, 2));
        else
            ASSERT_TRUE(session.Keys({"ctrl+v"}));
        const QString box = session.WaitForWindow("^Fehler beim Einf", 30000);
        const qint64 ms = waited.elapsed();
        ::kill(pid_t(owner), SIGCONT);
        ASSERT_FALSE(box.isEmpty()) << ShownWindows();
        EXPECT_LT(ms, 15000);
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Fehler beim Einf"));
        EXPECT_TRUE(session.ProgramRunning());
    }
}

// A project save that was killed left its temporary file beside the project
// (named after it, with the process id of the save that no longer runs):
// opening the project through "Projekt öffnen" removes it; a file of another
// name stays.
TEST_F(RealProgramTest, OpeningAProjectRemovesTheTemporaryFileOfAKilledSave) {
    const QString project = session.Home() + "/versuch.dpr";
    Start();
    ASSERT_TRUE(SaveProjectAs(session, project));
    // 99999999 is above any process id the system hands out.
    const QString stale = project + ".~99999999-1-0.tmp";
    const QString other = session.Home() + "/versuch.dpr.notiz";
    ASSERT_TRUE(WriteFile(stale, "halb geschrieben"));
    ASSERT_TRUE(WriteFile(other, "bleibt"));
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    // A change query first, when the program counts the work as changed: No.
    const QString query = QStringLiteral("Projektverwaltung|^Projekt .*\\.dpr$");
    if (const QString box = session.WaitForWindow(query, 1500); !box.isEmpty()) {
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({"alt+n"}));
        ASSERT_TRUE(session.WaitUntilGone(query));
    }
    ASSERT_FALSE(session.WaitForWindow("Projekt .*ffnen").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(project));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("Projekt .*ffnen"));
    for (int i = 0; i < 100 && QFile::exists(stale); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(project));
    EXPECT_TRUE(session.ProgramRunning());
}

// The settings' folder cannot be made (a file stands where it belongs): the
// first run's settings fail at the start, and the person is told so once, in
// a box that names the settings file; the session goes on, and its end, which
// writes the settings again, asks nothing more.
TEST_F(RealProgramTest, SettingsThatCannotBeWrittenAreReportedOnce) {
    ASSERT_TRUE(QDir(session.Home()).mkpath(".config"));
    ASSERT_TRUE(WriteFile(session.Home() + "/.config/Halvorn", "kein Ordner"));
    const QString started = session.StartProgram({}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    const QString box = session.WaitForWindow("^Einstellungen$", 20000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(box));
    QString message;
    for (int i = 0; i < 20 && !message.contains("Velquo.ini"); ++i) {
        session.Keys({"ctrl+c"});
        QThread::msleep(200);
        message = session.Clipboard();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("können nicht gespeichert werden")))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Halvorn/Velquo.ini")) << message.toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Einstellungen$"));
    // The end of the session writes the settings again: no second box.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"alt+F4"}));
    const QString query = QStringLiteral("Projektverwaltung|^Projekt .*\\.dpr$");
    if (const QString ask = session.WaitForWindow(query, 3000); !ask.isEmpty()) {
        ASSERT_TRUE(session.Focus(ask));
        ASSERT_TRUE(session.Keys({"alt+n"}));
    }
    EXPECT_TRUE(session.WaitForProgramEnd(20000)) << ShownWindows();
    EXPECT_TRUE(session.WaitForWindow("^Einstellungen$", 500).isEmpty());
}

} // namespace
