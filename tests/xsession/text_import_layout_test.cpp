// A text file of scattered x, y, z triples dragged from a file list onto the
// main window: the layout is chosen by its key in the text-format dialog and the
// grid question answered "Nein", so the set keeps the points as a list. A sheet
// parted by tabs, as a spreadsheet saves it, named on the command line: an
// empty cell stays missing in its own column, and no data-set manager comes up
// after the splash screen. The same sheet through "Datei > I&mportieren >
// &Textformate...", the file menu's letters one after the other.
#include "real_program_fixture.h"

#include <QFile>

namespace {

TEST_F(RealProgramTest, ScatteredTriplesDroppedOnTheMainWindowStayAPointList) {
    const QString path = session.Home() + "/punkte.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0 0 1\r\n1 0.5 2\r\n2.5 1.5 3\r\n");
    }
    Start();
    ASSERT_FALSE(session.WaitForWindow("^Datensatz [0-9]+:").isEmpty());
    DropFromFileList({path});

    // "Datentripel in &3 Spalten", then OK.
    const QString format = session.WaitForWindow("^Datei im Textformat laden");
    ASSERT_FALSE(format.isEmpty()) << session.ProgramOutput().toStdString() << ShownWindows();
    // The keys go to the dialog once it has the focus.
    ASSERT_TRUE(session.Focus(format));
    ASSERT_TRUE(session.Keys({"alt+3"}));
    QThread::msleep(300);
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden"));
    // The grid question: "Nein" by Tab from the default "Ja" and Space.
    const QString next = session.WaitForWindow("Textdatei|Datensatzauswahl|Fehler");
    ASSERT_FALSE(next.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_EQ(session.WindowName(next).toStdString(), "Textdatei importieren:");
    ASSERT_TRUE(session.Keys({"Tab", "space"}));
    ASSERT_TRUE(session.WaitUntilGone("^Textdatei importieren:"));
    ASSERT_FALSE(session.WaitForWindow("^Datensatzauswahl").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datensatzauswahl"));

    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Z1"}), (QStringList{"0 1 2.5", "1 2 3"}));
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(RealProgramTest, ATabSheetOnTheCommandLineKeepsEmptyCellsInTheirColumns) {
    const QString path = session.Home() + "/tabelle.csv";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Zeit\tKraft\tRest\r\n0,5\t\t1,5\r\n1,0\t2,5\t3,5\r\n");
    }
    Start({path});
    const QString format = session.WaitForWindow("^Datei im Textformat laden");
    ASSERT_FALSE(format.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(format));
    // Both columns behind the time, "Kraft" and "Rest", as two sets.
    ASSERT_TRUE(session.Keys({"alt+a"}));
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type("2"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden"));

    // At the start the file's sets are the first ones.
    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Y1", "?Y2"}), (QStringList{"0.5 1", "-NAN 2.5", "1.5 3.5"}))
        << ShownWindows();
    // The file opened takes the place of the data-set manager.
    EXPECT_TRUE(session.WaitForWindow("^Datensatz [0-9]+:", 1000).isEmpty()) << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(RealProgramTest, ATabSheetImportedByTheFileMenusLettersKeepsEmptyCells) {
    const QString path = session.Home() + "/tabelle.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Zeit\tKraft\tRest\r\n0,5\t\t1,5\r\n1,0\t2,5\t3,5\r\n");
    }
    Start();
    CloseDataSetManager();
    const QString choose = KeysUntil({"alt+d", "m", "t"}, "^Text-Datei importieren");
    ASSERT_FALSE(choose.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(path));
    ASSERT_TRUE(session.Keys({"Return"}));
    const QString format = session.WaitForWindow("^Datei im Textformat laden");
    ASSERT_FALSE(format.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(format));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden"));
    ASSERT_FALSE(session.WaitForWindow("^Datensatzauswahl").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datensatzauswahl"));

    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Y1"}), (QStringList{"0.5 1", "-NAN 2.5"})) << ShownWindows();
}

} // namespace
