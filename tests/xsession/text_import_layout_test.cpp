// A text file of scattered x, y, z triples dragged from a file list onto the
// main window: the layout is chosen by its key in the text-format dialog and the
// grid question answered "Nein", so the set keeps the points as a list. A sheet
// parted by tabs, as a spreadsheet saves it, named on the command line: an
// empty cell stays missing in its own column, and no data-set manager comes up
// after the splash screen. The same sheet through "Datei > I&mportieren >
// &Textformate...", the file menu's letters one after the other. The CSV the
// office writes with its default options, read at the scale of its numbers.
#include "real_program_fixture.h"
#include "small_files.h"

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
    ASSERT_NO_FATAL_FAILURE(OpenTextImportOf(path));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden"));
    ASSERT_FALSE(session.WaitForWindow("^Datensatzauswahl").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datensatzauswahl"));

    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Y1"}), (QStringList{"0.5 1", "-NAN 2.5"})) << ShownWindows();
}

// The CSV file the office writes from a German sheet with its default options
// (commas, decimal commas in quotes, a date, a remark with a comma), named on
// the command line: the guess of the dialog is taken with Return, and every
// value is read at its scale in its column.
TEST_F(RealProgramTest, TheOfficesCsvFileOnTheCommandLineKeepsItsNumbers) {
    const QString path = session.Home() + "/standard.csv";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Nr,Wert,Messwert,Datum,Bemerkung\n"
                   "1,\"1234,5\",\"0,1\",02.12.2026,\"Probe 1, gut\"\n"
                   "2,\"9011,85\",\"103,885306\",03.12.2026,Probe 2\n"
                   "3,\"18023,7\",\"-0,25\",04.12.2026,Probe 3\n"
                   "4,512,7,05.12.2026,\n");
    }
    Start({path});
    const QString format = session.WaitForWindow("^Datei im Textformat laden");
    ASSERT_FALSE(format.isEmpty()) << session.ProgramOutput().toStdString() << ShownWindows();
    ASSERT_TRUE(session.Focus(format));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden"));
    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Y1"}), (QStringList{"1 2 3 4", "1234.5 9011.85 18023.7 512"}))
        << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning());
}

// A file of 50 GB that holds no text (a sparse file named ".txt"), imported
// through "Datei > Importieren > Textformate..." and by a command file's
// OPENTXT: the format dialog comes at once, since the detection reads only
// the file's head; the reading then shows its progress window "Textdatei
// importieren", whose Escape ends it with nothing taken. The command answers 0,
// and the program runs on.
TEST_F(RealProgramTest, ALargeFileWithoutTextIsReadUnderAProgressWindowThatCancels) {
    const QString path = session.Home() + "/leer.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(50) << 30));
    }
    const auto cancelTheReading = [&] {
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden")) << ShownWindows();
        const QString progress = session.WaitForWindow("^Textdatei importieren$", 30000);
        ASSERT_FALSE(progress.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(progress));
        ASSERT_TRUE(session.Keys({"Escape"}));
        ASSERT_TRUE(session.WaitUntilGone("^Textdatei importieren$")) << ShownWindows();
    };
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(OpenTextImportOf(path));
    ASSERT_NO_FATAL_FAILURE(cancelTheReading());
    EXPECT_TRUE(session.WaitForWindow("^Datensatzauswahl|^Fehler", 1000).isEmpty())
        << ShownWindows();

    const QString answer = session.Home() + "/antwort.txt";
    const QString script =
        WriteCommandFile("leer.dcm", ("VAR S\r\nS = FORMAT(\"%i\", DS(1).OPENTXT(\"" + path +
                                      "\"))\r\nS.SAVEAS(\"" + answer + "\", 1)\r\n")
                                         .toUtf8());
    ASSERT_TRUE(session.FocusMain());
    ASSERT_NO_FATAL_FAILURE(RunCommandFileByMenu(script));
    const QString format = session.WaitForWindow("^Datei im Textformat laden");
    ASSERT_FALSE(format.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(format));
    ASSERT_NO_FATAL_FAILURE(cancelTheReading());
    EXPECT_EQ(WaitForText(answer, 20000), "0") << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning());
}

// The office's CSV files of a sheet with digit groups, through "Datei >
// Importieren > Textformate...": the English one (commas, grouped numbers in
// quotes) with the dialog's guess, every line read at its value; the German
// one with semicolons whose numbers all read two ways ("1.234") with "Komma"
// chosen in the dialog that shows both readings: 1234, not 1.234.
class DigitGroupsWalkTest : public RealProgramTest {
protected:
    QStringList ImportedY(const QString& name, const QByteArray& text, const QStringList& keys) {
        const QString path = session.Home() + "/" + name;
        EXPECT_TRUE(WriteFile(path, text));
        Start();
        CloseDataSetManager();
        OpenTextImportOf(path);
        for (const QString& key : keys)
            EXPECT_TRUE(session.Keys({key}));
        EXPECT_TRUE(session.Keys({"Return"}));
        EXPECT_TRUE(session.WaitUntilGone("^Datei im Textformat laden")) << ShownWindows();
        EXPECT_FALSE(session.WaitForWindow("^Datensatzauswahl").isEmpty()) << ShownWindows();
        EXPECT_TRUE(session.Keys({"Return"}));
        EXPECT_TRUE(session.WaitUntilGone("^Datensatzauswahl")) << ShownWindows();
        EXPECT_TRUE(session.FocusMain());
        OpenCommandWindow();
        return AnswersOf({"?Y1"});
    }
};

TEST_F(DigitGroupsWalkTest, TheEnglishCsvFileWithTheDialogsGuess) {
    EXPECT_EQ(ImportedY("gruppen.csv",
                        "Nr,Wert,Messwert\n1,\"1,234\",0.05\n2,999,0.15\n3,\"12,345\",0.25\n"
                        "4,\"1,000,000\",0.35\n5,\"2,500\",0.45\n6,\"-3,456\",0.55\n"
                        "7,\"7,000\",0.65\n8,512,0.75\n",
                        {}),
              (QStringList{"1234 999 12345 1e+06 2500 -3456 7000 512"}))
        << ShownWindows();
}

TEST_F(DigitGroupsWalkTest, TheAmbiguousGermanCsvFileWithKommaChosen) {
    EXPECT_EQ(ImportedY("mehrdeutig.csv", "Nr;Wert\n1;1.234\n2;999\n3;12.345\n4;2.500\n5;-3.456\n",
                        {"alt+o"}),
              (QStringList{"1234 999 12345 2500 -3456"}))
        << ShownWindows();
}

} // namespace
