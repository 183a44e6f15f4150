// The built velquo under a real X server, driven by real key presses from
// outside the program and checked from outside: what its windows show is
// copied to the X clipboard through its own menus and read by another client.
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>
#include "velquo_source_paths.h"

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

// A project cut short in its data sets, opened through "Projekt öffnen" and
// its file dialog, is refused with an error message; the open work stays as
// it was.
TEST_F(RealProgramTest, ADamagedProjectLeavesTheOpenWorkAsItWas) {
    const QString damaged = session.Home() + "/kaputt.dpr";
    {
        QFile whole(QStringLiteral(VELQUO_TEST_DATA_DIR) +
                    "/damaged/project_dataview_index_out_of_range_uaf.dpr");
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(damaged);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        ASSERT_EQ(cut.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    }
    Start();
    OpenCommandWindow();
    RunLine("VAR OFFEN = 7");
    const QString title = session.WindowName(session.MainWindow());

    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    // The changed work may first ask whether it is to be saved: No.
    QString window = session.WaitForWindow("Projektverwaltung|Projekt .*ffnen");
    ASSERT_FALSE(window.isEmpty()) << session.ProgramOutput().toStdString();
    if (session.WindowName(window).contains("Projektverwaltung")) {
        // "&Nein" by its letter; should the keys not have reached the box
        // yet, Tab from the default "Ja" and Space.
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

// Closing the main window while a command file waits in a long PAUSE: once
// the close query is answered, the program ends, with no window left behind.
TEST_F(RealProgramTest, ClosingTheMainWindowEndsTheProgramWhateverStillRuns) {
    const QString begun = session.Home() + "/begonnen.txt";
    const QString script = WriteCommandFile(
        "warten.dcm",
        ("VAR N = 1\r\n\"ja\".SAVEAS(\"" + begun + "\", 1)\r\nPAUSE(600000)\r\n?N\r\n").toUtf8());
    Start({script});
    // The file runs up to its PAUSE first.
    ASSERT_EQ(WaitForText(begun, 60000), "ja") << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"alt+F4"}));
    // The close asks first whether the work is to be saved when the project
    // has changed, and the command window the file opened is such a change
    // only once the program has laid it out: on a loaded machine the close
    // can come before, and then the program ends without asking. Either way
    // it is never lost: the query comes or the program ends.
    const QDeadlineTimer deadline(30000);
    QString query;
    while (query.isEmpty() && session.ProgramRunning() && !deadline.hasExpired())
        query = session.WaitForWindow("Projektverwaltung", 500);
    if (!query.isEmpty()) {
        // No ("&Nein" by its letter, else Tab from "Ja" and Space).
        ASSERT_TRUE(session.Keys({"alt+n"}));
        if (!session.WaitUntilGone("Projektverwaltung", 2000)) {
            ASSERT_TRUE(session.Keys({"Tab", "space"}));
        }
    }
    EXPECT_TRUE(session.WaitForProgramEnd(20000)) << session.ProgramOutput().toStdString();
}
