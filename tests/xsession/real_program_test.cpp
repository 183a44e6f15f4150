// The built velquo under a real X server, driven by real key presses from
// outside the program and checked from outside: what its windows show is
// copied to the X clipboard through its own menus and read by another client.
#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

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
            if (Lines(text).contains(line)) break;
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return text;
    }

    static QStringList Lines(const QString& text) {
        QStringList lines = text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }

    XSession session;
};

} // namespace

// A line that prints a plot handle must not swallow the next typed line.
TEST_F(RealProgramTest, TheLineAfterAPlotHandleRuns) {
    Start();
    OpenCommandWindow();
    RunLine("HANDLE P");
    RunLine("P=PLOT(1)");
    // Back to the command window should the plot have come to the front.
    OpenCommandWindow();
    ASSERT_TRUE(Lines(CommandText(">P=PLOT(1)")).contains(">P=PLOT(1)"));
    RunLine("?P");
    RunLine("?123");
    RunLine("?456");
    const QString text = CommandText("456");
    const QStringList lines = Lines(text);
    EXPECT_TRUE(lines.contains("123")) << text.toStdString();
    EXPECT_TRUE(lines.contains("456")) << text.toStdString();
    EXPECT_LT(lines.indexOf("123"), lines.indexOf("456")) << text.toStdString();
}

// A damaged project opened through "Projekt öffnen" and its file dialog is
// refused with an error message; the open work stays as it was.
TEST_F(RealProgramTest, ADamagedProjectLeavesTheOpenWorkAsItWas) {
    const QString damaged = session.Home() + "/kaputt.dpr";
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELQUO_TEST_DATA_DIR) +
                                "/damaged/project_dataview_index_out_of_range_uaf.dpr",
                            damaged));
    Start();
    OpenCommandWindow();
    RunLine("VAR OFFEN = 7");
    const QString title = session.WindowName(session.MainWindow());

    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    // The changed work may first ask whether it is to be saved: No.
    QString window = session.WaitForWindow("Projektverwaltung|Projekt .*ffnen");
    ASSERT_FALSE(window.isEmpty()) << session.ProgramOutput().toStdString();
    if (session.WindowName(window).contains("Projektverwaltung")) {
        // "&Nein" by its mnemonic; a message box's "Nein" has none: Tab from
        // the default "Ja" and Space.
        ASSERT_TRUE(session.Keys({"alt+n"}));
        if (!session.WaitUntilGone("Projektverwaltung", 2000)) {
            ASSERT_TRUE(session.Keys({"Tab", "space"}));
        }
        window = session.WaitForWindow("Projekt .*ffnen");
        ASSERT_FALSE(window.isEmpty());
    }
    // The file dialog starts in its name field.
    ASSERT_TRUE(session.Type(damaged));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("Projekt .*ffnen"));

    // The error is shown; Return closes it.
    const QString box = session.WaitForWindow("^Fehler");
    ASSERT_FALSE(box.isEmpty()) << "no error message";
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Fehler"));

    EXPECT_TRUE(session.ProgramRunning()) << session.ProgramOutput().toStdString();
    EXPECT_EQ(session.WindowName(session.MainWindow()), title);
    ASSERT_TRUE(session.FocusMain());
    // The command window is still there with its line and its variable.
    RunLine("?OFFEN*6");
    const QStringList lines = Lines(CommandText("42"));
    EXPECT_TRUE(lines.contains(">VAR OFFEN = 7")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("42")) << lines.join('|').toStdString();
}

// "Fenster > Plot erstellen..." reached by the menu's keys opens its dialog,
// and Escape closes it again with the program still running.
TEST_F(RealProgramTest, PlotSelectionOpensByMenuKeysAndClosesWithEscape) {
    Start();
    const QString title = session.WindowName(session.MainWindow());
    ASSERT_TRUE(session.Keys({"alt+f"}));
    ASSERT_TRUE(session.Keys({"p"}));
    const QString dialog = session.WaitForWindow("^Plotkurven");
    ASSERT_FALSE(dialog.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(session.WaitUntilGone("^Plotkurven"));
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_EQ(session.WindowName(session.MainWindow()), title);
}
