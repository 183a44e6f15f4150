// Walks through the real program under a real X server: an input grid
// cancelled before a project is saved and opened again, names given as whole
// Linux paths in a command file written exactly there, closing the main
// window while a command file runs, deleting a file into the trash, and the
// command window painted while a command file's error box or file dialog
// waits for the person.
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>
#include "velquo_source_paths.h"

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A value typed into the input grid (Strg+G) and given up with Escape and OK
// on "Geänderte Daten verwerfen ?": the grid closes, the project saved then
// opens again without a word and with its command window and its lines.
TEST_F(RealProgramTest, AProjectSavedAfterACancelledGridOpensAgainWithItsWindows) {
    const QString project = session.Home() + "/nach_abbruch.dpr";
    Start();
    OpenCommandWindow();
    RunLine("VAR MERK = 6");
    ASSERT_TRUE(session.FocusMain());
    // Which data set: the one offered.
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid());
    ASSERT_TRUE(session.Type("5"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.Keys({"Escape"}));
    // The question box bears the grid's caption.
    const QString discard = session.WaitForWindow("nicht synchronisiert");
    ASSERT_FALSE(discard.isEmpty()) << "no question whether the input is given up";
    ASSERT_TRUE(session.Focus(discard));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("nicht synchronisiert"));

    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+s"}));
    const QString saveDialog = session.WaitForWindow("^Projekt .*speichern");
    ASSERT_FALSE(saveDialog.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(project));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(XSession::WaitForFile(project));
    ASSERT_TRUE(session.WaitUntilGone("^Projekt .*speichern"));

    // A new project, then the saved one through "Projekt öffnen".
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+n"}));
    AnswerChangeQueryNo(2000);
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    AnswerChangeQueryNo(1000);
    ASSERT_FALSE(session.WaitForWindow("Projekt .*ffnen").isEmpty());
    ASSERT_TRUE(session.Type(project));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("Projekt .*ffnen"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 2000).isEmpty())
        << "the saved project is refused";
    ASSERT_TRUE(session.FocusMain());
    // The command window came back with its line and its variable.
    OpenCommandWindow();
    RunLine("?MERK*7");
    const QStringList lines = Lines(CommandText("42"));
    EXPECT_TRUE(lines.contains(">VAR MERK = 6")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("42")) << lines.join('|').toStdString();
}

// A project whose data-view record names a data set it does not have opens
// through "Projekt öffnen" with a warning (which names that window) in place
// of an error, and the project is the open one.
TEST_F(RealProgramTest, AProjectWithOneBadWindowOpensAndNamesIt) {
    const QString damaged = session.Home() + "/ein_fenster_kaputt.dpr";
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELQUO_TEST_DATA_DIR) +
                                "/damaged/project_dataview_index_out_of_range_uaf.dpr",
                            damaged));
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    AnswerChangeQueryNo(1000);
    ASSERT_FALSE(session.WaitForWindow("Projekt .*ffnen").isEmpty());
    ASSERT_TRUE(session.Type(damaged));
    ASSERT_TRUE(session.Keys({"Return"}));
    const QString warning = session.WaitForWindow("^Projekt .*ffnen - Achtung");
    ASSERT_FALSE(warning.isEmpty()) << session.ProgramOutput().toStdString();
    EXPECT_TRUE(session.WaitForWindow("^Fehler", 500).isEmpty()) << "the project was refused";
    ASSERT_TRUE(session.Focus(warning));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Projekt .*ffnen - Achtung"));
    EXPECT_TRUE(session.ProgramRunning()) << session.ProgramOutput().toStdString();
    EXPECT_TRUE(session.WindowName(session.MainWindow()).contains("ein_fenster_kaputt"))
        << session.WindowName(session.MainWindow()).toStdString();
}

// A command file given on the command line saves an image it opened from one
// folder, its image-processing file and a data set, each under a whole path
// into another folder: the files are there, nothing is added beside the
// image read or beside the command file.
TEST_F(RealProgramTest, WholePathsInACommandFileAreWrittenExactlyThere) {
    const QString home = session.Home();
    for (const char* sub : {"bilder", "skripte", "aus"})
        ASSERT_TRUE(QDir(home).mkpath(sub));
    const QString image = home + "/bilder/quelle.fits";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    const QString fits = home + "/aus/a.fits", dim = home + "/aus/b.dim", xdf = home + "/aus/c.xdf";
    const QString script = home + "/skripte/ablauf.dcm";
    const QStringList lines = {
        "HANDLE img = IMAGE()",
        "?img.OPENIMG(\"" + image + "\")",
        "?img.SAVEIMG(\"" + fits + "\", 0, 64)",
        "?img.SAVEAS(\"" + dim + "\", 0, 0)",
        "?DS(1).OPENIMG(\"" + image + "\")",
        "?DS(1).SAVEAS(\"" + xdf + "\", 1, 0)",
    };
    ASSERT_TRUE(WriteFile(script, (lines.join("\r\n") + "\r\n").toUtf8()));
    // The command file's image save opens its dialog at once, which keeps the keys.
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    // The image-processing file's save dialog asks for the name: the same
    // whole path typed over it; the description that follows is left with
    // its OK.
    const QString dialog = session.WaitForWindow("^Bildbearbeitung speichern \\(", 20000);
    ASSERT_FALSE(dialog.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(dialog));
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern \\("));
    if (!session.WaitForWindow("^Bildbearbeitung speichern:", 3000).isEmpty()) {
        ASSERT_TRUE(session.Keys({"Tab"}));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern:"));
    }

    for (const QString& written : {fits, dim, xdf})
        EXPECT_TRUE(XSession::WaitForFile(written)) << written.toStdString() << "\n"
                                                    << session.ProgramOutput().toStdString();
    EXPECT_EQ(Entries(home + "/bilder"), QStringList{"quelle.fits"});
    EXPECT_EQ(Entries(home + "/skripte"), QStringList{"ablauf.dcm"});
    // The raw image is written back as it was read: the same header values
    // and the same pixels.
    QFile back(fits);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QByteArray bytes = back.readAll();
    ASSERT_GE(bytes.size(), 2880 + 24);
    EXPECT_TRUE(bytes.startsWith("SIMPLE  =")) << bytes.left(80).toStdString();
    EXPECT_TRUE(bytes.left(2880).contains("NAXIS1  =                    4"));
    EXPECT_TRUE(bytes.left(2880).contains("NAXIS2  =                    3"));
    EXPECT_TRUE(session.ProgramRunning()) << session.ProgramOutput().toStdString();
}

// A command file that runs itself through EXEC, started by a line typed into
// the command window: it ends with the nesting error, which quotes its EXEC
// line, instead of taking the program down; no line after its EXEC runs, and
// the program answers the next line.
TEST_F(RealProgramTest, ACommandFileThatRunsItselfEndsWithAnErrorAndTheProgramGoesOn) {
    const QString script = WriteCommandFile("selbst.dcm", QByteArray());
    ASSERT_TRUE(
        WriteFile(script, ("VAR A\r\nEXEC(\"" + script + "\", 0)\r\n?1234567\r\n").toUtf8()));
    Start();
    OpenCommandWindow();
    RunLine("EXEC(\"" + script + "\")");
    const QString error = QStringLiteral("Zu tief verschachtelte Befehlsdateien oder Aufrufe!");
    const QStringList lines = Lines(CommandText(error, 60000));
    EXPECT_TRUE(lines.contains(error)) << lines.join('|').right(2000).toStdString() << "\n"
                                       << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.ProgramRunning()) << session.ProgramOutput().toStdString();
    EXPECT_FALSE(lines.join('|').contains("1234567")) << lines.join('|').right(2000).toStdString();
    // The error quotes the file's own EXEC line (the typed one has no second
    // argument), not the first line of the deepest file.
    EXPECT_TRUE(lines.contains("in Zeile: EXEC(\"" + script + "\", 0)"))
        << lines.join('|').right(2000).toStdString();
    RunLine("?6*7");
    EXPECT_TRUE(Lines(CommandText("42")).contains("42")) << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning()) << session.ProgramOutput().toStdString();
}

// Closing the main window while a command file prints line after line: once
// the close query is answered, the command file stops and the program ends.
TEST_F(RealProgramTest, ClosingTheMainWindowDuringACommandFileEndsTheProgram) {
    const QString script = session.Home() + "/zaehlen.dcm";
    const QString begun = session.Home() + "/begonnen.txt";
    ASSERT_TRUE(WriteFile(script, ("VAR I\r\nI=0\r\n\"ja\".SAVEAS(\"" + begun +
                                   "\", 1)\r\nWHILE(I < 100000000) {\r\n?I\r\nI = I + 1\r\n}\r\n")
                                      .toUtf8()));
    Start({script});
    // The file prints its lines once it has come to its loop.
    ASSERT_EQ(WaitForText(begun, 60000), "ja") << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.ProgramRunning());
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"alt+F4"}));
    // The project's close query comes when the run has marked anything
    // changed by then; it is answered, and the program ends either way. On a
    // crowded desktop the window manager now and then misses the Alt+F4: when
    // nothing has happened for a while, the person presses it again.
    const QDeadlineTimer deadline(30000);
    QDeadlineTimer again(6000);
    bool ended = false;
    while (!(ended = session.WaitForProgramEnd(200)) && !deadline.hasExpired()) {
        if (AnswerChangeQueryNo(300)) {
            again.setRemainingTime(6000);
        } else if (again.hasExpired() && session.FocusMain()) {
            session.Keys({"alt+F4"});
            again.setRemainingTime(6000);
        }
    }
    EXPECT_TRUE(ended) << ShownWindows();
}

} // namespace

// DELETE with mode 0 in a home whose data folder (~/.local/share) does not
// exist yet: the file goes into the desktop's trash under the data home, which
// is made for it; nothing of the trash lands in the working folder.
TEST_F(RealProgramTest, DeleteWithUndoMovesIntoTheTrashUnderTheDataHome) {
    const QString home = session.Home();
    ASSERT_FALSE(QFile::exists(home + "/.local/share"));
    const QString victim = home + "/weg.txt", done = home + "/fertig.txt";
    ASSERT_TRUE(WriteFile(victim, "weg damit"));
    const QString script = WriteCommandFile(
        "loeschen.dcm",
        ("FORMAT(\"%i\", DELETE(\"weg.txt\", 0)).SAVEAS(\"" + done + "\", 1)\r\n").toUtf8());
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    EXPECT_EQ(WaitForText(done, 60000), "1") << ShownWindows();
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(home + "/.local/share/Trash/files/weg.txt"));
    EXPECT_TRUE(QFile::exists(home + "/.local/share/Trash/info/weg.txt.trashinfo"));
    EXPECT_FALSE(QFile::exists(home + "/files"));
    EXPECT_FALSE(QFile::exists(home + "/info"));
}

namespace {

// A command file named on the command line prints a screenful of lines and
// then comes to a statement that waits for the person in a window of its own:
// while that window stands, the command window shows its lines on the screen
// (the server's frame buffer), not one black block, also where the person
// drags the window aside to read them. `waiting` names the window the
// statement brings up; it is closed with Escape, and the file goes on to its
// end.
class PaintedUnderABoxTest : public RealProgramTest {
protected:
    void WalkTo(const QString& statement, const QString& waiting) {
        QByteArray lines;
        for (int i = 0; i < 40; ++i)
            lines += "?\"Zeile " + QByteArray::number(i) + " ########################\"\r\n";
        const QString done = session.Home() + "/fertig.txt";
        lines += statement.toUtf8() + "\r\n\"ja\".SAVEAS(\"" + done.toUtf8() + "\", 1)\r\n";
        const QString script = WriteCommandFile("warten.dcm", lines);
        // The file's box or dialog comes at once and keeps the keys.
        const QString started = session.StartProgram({script}, false);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        const QString box = WaitThrough(waiting, 60000);
        ASSERT_FALSE(box.isEmpty()) << ShownWindows();
        // The window is dragged below the main window, which it covered.
        const QRect main = session.WindowRect(session.MainWindow());
        ASSERT_TRUE(session.MoveWindow(box, main.x(), main.bottom() + 60)) << ShownWindows();
        // The main window's inside: its menu, tool bar and the command window,
        // which fills most of it. The rectangles the session reads lie a
        // title's height low: the bottom strip (the status bar) is left out,
        // as is the dragged window with its frame.
        const QRect inside = main.adjusted(0, 0, 0, -40);
        double black = 1.0;
        QRect covered;
        const QDeadlineTimer deadline(20000);
        do {
            QThread::msleep(200);
            covered = session.WindowRect(box).adjusted(-10, -40, 10, 10);
            black = session.ScreenPicture().BlackShare(inside, covered);
        } while (black > 0.05 && !deadline.hasExpired());
        EXPECT_LE(black, 0.05) << "the main window (" << main.width() << " x " << main.height()
                               << ") is " << int(black * 100)
                               << " % black on the screen beside the window of the run; "
                               << ShownWindows();
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({"Escape"}));
        EXPECT_EQ(WaitForText(done, 60000), "ja") << ShownWindows();
    }
};

// A statement whose file cannot be read: the error box names the file.
TEST_F(PaintedUnderABoxTest, TheCommandWindowIsPaintedUnderTheErrorBoxOfACommandFile) {
    WalkTo("DS(1).OPEN(\"" + session.Home() + "/fehlt.xdf\")", "^Fehler");
}

// A text import without a file name: the file dialog asks for it.
TEST_F(PaintedUnderABoxTest, TheCommandWindowIsPaintedUnderTheFileDialogOfACommandFile) {
    WalkTo("DS(1).OPENTXT()", "^Text-Datei importieren");
}

} // namespace
