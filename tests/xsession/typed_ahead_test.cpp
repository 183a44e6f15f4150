// Typing ahead in the real program: keys typed while a statement or a command
// file runs wait for the next input line and arrive there whole and in order,
// with a shortcut typed between the characters of the next statement; a paste
// among them pastes what the clipboard held when it was pressed. Keys typed
// into another window meanwhile (the input grid, the editor) stay there.
// Keys typed after Escape, before its question shows, do not answer it. A
// value typed into the grid and taken over leaves what a command file wrote
// meanwhile into the set.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace {

class TypedAheadTest : public RealProgramTest {
protected:
    // The statements that copy `mark` and then wait until the test's go file
    // is there: while they run, the program answers clipboard requests only
    // when it looks at its input.
    QString CopyAndWait(const QString& mark) const {
        return "COPY(\"" + mark + "\"); WHILE(GETFILEINFO(\"" + Go() + "\", 0) == 0) {}";
    }
    QString Go() const { return session.Home() + "/weiter"; }

    // Waits until the program's clipboard holds `mark`: the run has come that
    // far and looked at its input since the last keys were sent, so those keys
    // have reached the program while the run still goes on.
    bool ProgramAnswered(const QString& mark) {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired())
            if (session.Clipboard() == mark) return true;
        return false;
    }

    // The next statement, "?40+2", typed with the command window's key
    // (Strg+Shift+B) between its characters and Return at its end; once the
    // program has seen the keys, the go file ends the waiting run.
    void TypeAheadAndGo(const QString& mark) {
        ASSERT_TRUE(session.Type("?4"));
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        ASSERT_TRUE(session.Type("0+2"));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(ProgramAnswered(mark)) << ShownWindows();
        QFile go(Go());
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }

    // The command window's lines once the typed-ahead statement has answered.
    QStringList LinesAfterAnswer() { return Lines(CommandText(">?40+2", 60000)); }

    // Runs a command file by EXEC typed into the command window, which then
    // stands in front of the other windows at the main window's upper left;
    // while it runs, `typing` clicks into another window and types there.
    // Once the program has seen those keys the file ends with "fertig"; the
    // command window's lines then.
    template <class Typing> QStringList TypeElsewhereDuringACommandFile(Typing typing) {
        const QString script = WriteCommandFile(
            "lang.dcm",
            ("ECHO(0)\r\n" + CopyAndWait("Datei laeuft") + "\r\n?\"fertig\"\r\n").toUtf8());
        EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        OpenCommandWindow();
        RunLine("EXEC(\"" + script + "\")");
        EXPECT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
        typing();
        EXPECT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
        QFile go(Go());
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
        OpenCommandWindow();
        return Lines(CommandText("fertig", 60000));
    }

    // Clicks at x, y of the main window and types `text` there, each line
    // ended with Return.
    void ClickAndType(int x, int y, const QStringList& text) {
        ASSERT_TRUE(session.Click(session.MainWindow(), x, y));
        for (const QString& line : text) {
            ASSERT_TRUE(session.Type(line));
            ASSERT_TRUE(session.Keys({"Return"}));
        }
    }

    static std::string Shown(const QStringList& lines) {
        return lines.join('|').right(2000).toStdString();
    }
};

// Below the command window, which covers their upper part, the input grid
// shows rows 10 on and the editor its text field.
constexpr int kGridX = 100, kGridY = 206, kGridRow12 = 292;
constexpr int kEditorX = 250, kEditorY = 320;

// A statement typed while another still runs: it stands whole on the input
// line below the first one, nothing of it went into the output, and its answer
// stands below it.
TEST_F(TypedAheadTest, AStatementTypedWhileAnotherRunsRunsWholeAfterIt) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    const QString first = CopyAndWait("Zeile laeuft");
    RunLine(first);
    ASSERT_TRUE(ProgramAnswered("Zeile laeuft")) << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(TypeAheadAndGo("Zeile laeuft"));
    const QStringList lines = LinesAfterAnswer();
    const qsizetype at = lines.indexOf(">?40+2");
    ASSERT_GE(at, 1) << lines.join('|').toStdString();
    EXPECT_EQ(lines[at - 1], ">" + first) << lines.join('|').toStdString();
    EXPECT_EQ(lines.value(at + 1), "42") << lines.join('|').toStdString();
    EXPECT_EQ(lines.value(at + 2), ">") << lines.join('|').toStdString();
}

// The same while a command file chosen through "Datei > Befehlsdatei
// ausführen" runs: the file ends with its last answer, and the statement
// typed meanwhile stands on the input line below it and answers there.
TEST_F(TypedAheadTest, AStatementTypedWhileACommandFileRunsRunsWholeAfterIt) {
    const QString script = WriteCommandFile(
        "tippen.dcm",
        ("ECHO(0)\r\n" + CopyAndWait("Datei laeuft") + "\r\n?\"fertig\"\r\n").toUtf8());
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    ASSERT_NO_FATAL_FAILURE(RunCommandFileByMenu(script));
    ASSERT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(TypeAheadAndGo("Datei laeuft"));
    const QStringList lines = LinesAfterAnswer();
    const qsizetype at = lines.indexOf(">?40+2");
    ASSERT_GE(at, 1) << lines.join('|').toStdString();
    EXPECT_EQ(lines[at - 1], "fertig") << lines.join('|').toStdString();
    EXPECT_EQ(lines.value(at + 1), "42") << lines.join('|').toStdString();
}

// A paste typed while a command file runs pastes what the clipboard held when
// it was pressed: the file puts another text there afterwards, and the line
// that runs after the file is the one the person saw.
TEST_F(TypedAheadTest, APasteTypedWhileACommandFileRunsTakesTheClipboardOfItsMoment) {
    const QString script = WriteCommandFile(
        "einfuegen.dcm",
        ("ECHO(0)\r\n" + CopyAndWait("?123+1") + "\r\nCOPY(\"?777\")\r\n").toUtf8());
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    ASSERT_NO_FATAL_FAILURE(RunCommandFileByMenu(script));
    ASSERT_TRUE(ProgramAnswered("?123+1")) << ShownWindows();
    ASSERT_TRUE(session.Keys({"ctrl+v"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(ProgramAnswered("?123+1")) << ShownWindows();
    QFile go(Go());
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    const QStringList lines = Lines(CommandText("124", 60000));
    const qsizetype at = lines.indexOf(">?123+1");
    ASSERT_GE(at, 0) << lines.join('|').toStdString();
    EXPECT_EQ(lines.value(at + 1), "124") << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains(">?777")) << lines.join('|').toStdString();
}

// Values typed into the input grid of data set 1 while a command file runs in
// the command window (X[12], the next row, Y[12] clicked) go into the grid's
// cells at once; none of them runs as a statement after the file.
TEST_F(TypedAheadTest, ValuesTypedIntoTheGridWhileACommandFileRunsStayInTheGrid) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid("1"));
    const QStringList lines = TypeElsewhereDuringACommandFile([&] {
        ClickAndType(kGridX, kGridRow12, {"11", "22"});
        ClickAndType(kGridY, kGridRow12, {"33"});
    });
    for (const char* typed : {">11", ">22", ">33"})
        EXPECT_FALSE(lines.contains(typed)) << Shown(lines);
    // "Ok" of the grid puts its values into the data set.
    ASSERT_TRUE(session.Click(session.MainWindow(), kGridX, kGridRow12 + 8 * 16));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    OpenCommandWindow();
    EXPECT_EQ(
        AnswersOf({"?DS(1).X()[12]", "?DS(1).X()[13]", "?DS(1).Y()[12]"}).join('|').toStdString(),
        "11|22|33")
        << ShownWindows();
}

// A statement typed into the command window while its command file runs,
// then a value typed into the grid: the statement runs in the command window
// after the file, the value stays in the grid.
TEST_F(TypedAheadTest, KeysTypedIntoTwoWindowsDuringACommandFileGoEachToItsOwn) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid("1"));
    const QStringList lines = TypeElsewhereDuringACommandFile([&] {
        ASSERT_TRUE(session.Type("?40+2"));
        ASSERT_TRUE(session.Keys({"Return"}));
        ClickAndType(kGridX, kGridRow12, {"77"});
    });
    const qsizetype at = lines.indexOf(">?40+2");
    ASSERT_GE(at, 0) << Shown(lines);
    EXPECT_EQ(lines.value(at + 1), "42") << Shown(lines);
    EXPECT_FALSE(lines.contains(">77")) << Shown(lines);
    ASSERT_TRUE(session.Click(session.MainWindow(), kGridX, kGridRow12 + 8 * 16));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?DS(1).X()[12]"}).join('|').toStdString(), "77") << ShownWindows();
}

// The same with the file run through "Datei > Befehlsdatei ausführen" from
// the command window: the statement typed there runs there after the file,
// though the person has gone on in the grid, and the grid keeps the keys:
// what is typed next goes on into it.
TEST_F(TypedAheadTest, KeysHeldForTheCommandWindowGoThereWhileThePersonWorksInTheGrid) {
    const QString script = WriteCommandFile(
        "menu.dcm",
        ("ECHO(0)\r\n" + CopyAndWait("Datei laeuft") + "\r\nCOPY(\"Datei endet\")\r\n").toUtf8());
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid("1"));
    OpenCommandWindow();
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    ASSERT_NO_FATAL_FAILURE(RunCommandFileByMenu(script));
    ASSERT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
    ASSERT_TRUE(session.Type("?40+2"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ClickAndType(kGridX, kGridRow12, {"77"});
    ASSERT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
    QFile go(Go());
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    // Once the file has ended and the program has looked at its input again,
    // the held keys are delivered; typed then, the grid's next row.
    ASSERT_TRUE(ProgramAnswered("Datei endet")) << ShownWindows();
    ASSERT_TRUE(ProgramAnswered("Datei endet")) << ShownWindows();
    ASSERT_TRUE(session.Type("88"));
    ASSERT_TRUE(session.Keys({"Return"}));
    OpenCommandWindow();
    const QStringList lines = Lines(CommandText("42", 60000));
    const qsizetype at = lines.indexOf(">?40+2");
    ASSERT_GE(at, 0) << Shown(lines);
    EXPECT_EQ(lines.value(at + 1), "42") << Shown(lines);
    EXPECT_FALSE(lines.contains(">77")) << Shown(lines);
    EXPECT_FALSE(lines.contains(">88")) << Shown(lines);
    ASSERT_TRUE(session.Click(session.MainWindow(), kGridX, kGridRow12 + 8 * 16));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?DS(1).X()[12]", "?DS(1).X()[13]"}).join('|').toStdString(), "77|88")
        << ShownWindows();
}

// Lines typed into the editor while a command file runs stay in the editor
// as its text; the one that looks like a statement does not run.
TEST_F(TypedAheadTest, LinesTypedIntoTheEditorWhileACommandFileRunsStayThere) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    ASSERT_TRUE(session.Keys({"ctrl+shift+e"}));
    const QStringList lines = TypeElsewhereDuringACommandFile([&] {
        ClickAndType(kEditorX, kEditorY, {"Notiz Messung 1", "?999"});
    });
    EXPECT_FALSE(lines.contains(">?999")) << Shown(lines);
    EXPECT_FALSE(lines.contains("999")) << Shown(lines);
    ASSERT_TRUE(session.Click(session.MainWindow(), kEditorX, kEditorY));
    const QString text = ActiveWindowText([](const QString& t) { return t.contains("?999"); });
    EXPECT_EQ(Lines(text).join('|').toStdString(), "Notiz Messung 1|?999");
}

// Escape during a run and the next statement typed at once, before the
// question "Programmausführung beenden?" shows: the Return of that statement
// does not answer the question (Ja is its default). The person answers Ja by
// its letter; the run ends, and the statement runs after it, whole. The
// program is held still while the keys are typed, so that they all wait
// together for it, as they do on a busy machine.
TEST_F(TypedAheadTest, KeysTypedAfterEscapeWaitForItsQuestionAndRunAfterIt) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    RunLine(CopyAndWait("Zeile laeuft"));
    ASSERT_TRUE(ProgramAnswered("Zeile laeuft")) << ShownWindows();
    const auto pid = pid_t(session.ProgramPid());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const bool typed =
        session.Keys({"Escape"}) && session.Type("?40+2") && session.Keys({"Return"});
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(typed);
    const QString question = session.WaitForWindow("^Befehlszeile:$", 30000);
    ASSERT_FALSE(question.isEmpty()) << "no question; " << ShownWindows();
    ASSERT_TRUE(session.Focus(question));
    ASSERT_TRUE(session.Keys({"j"}));
    ASSERT_TRUE(session.WaitUntilGone("^Befehlszeile:$")) << ShownWindows();
    const QStringList lines = LinesAfterAnswer();
    const qsizetype at = lines.indexOf(">?40+2");
    ASSERT_GE(at, 0) << Shown(lines);
    EXPECT_EQ(lines.value(at + 1), "42") << Shown(lines);
    QFile go(Go());
    EXPECT_TRUE(go.open(QIODevice::WriteOnly));
}

// The input grid of data set 1 shows its 14 values while a command file sets
// Y[13] to 99; the person types 33 into Y[12] and takes it over with
// "Übernehmen": the set holds both afterwards, the cell the grid showed
// before the file's change does not go back, and nothing asks.
TEST_F(TypedAheadTest, TheGridsTakeOverKeepsWhatACommandFileWroteMeanwhile) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    RunLine("X1 = VECTOR(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)");
    RunLine("Y1 = VECTOR(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    ASSERT_EQ(AnswersOf({"?Y1[13]"}).join('|').toStdString(), "0");
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid("1"));
    const QString script =
        WriteCommandFile("setzen.dcm", ("ECHO(0)\r\nY(DS(1))[13] = 99\r\n" +
                                        CopyAndWait("Datei laeuft") + "\r\n?\"fertig\"\r\n")
                                           .toUtf8());
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    OpenCommandWindow();
    RunLine("EXEC(\"" + script + "\")");
    ASSERT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
    ClickAndType(kGridY, kGridRow12, {"33"});
    ASSERT_TRUE(session.Keys({"alt+udiaeresis"}));
    ASSERT_TRUE(ProgramAnswered("Datei laeuft")) << ShownWindows();
    // The take-over has been handled: a question it asked would stand now.
    for (const QString& w : session.ProgramWindows())
        EXPECT_FALSE(session.WindowName(w).contains("bertragen")) << ShownWindows();
    QFile go(Go());
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    OpenCommandWindow();
    const QStringList lines = Lines(CommandText("fertig", 60000));
    ASSERT_TRUE(lines.contains("fertig")) << ShownWindows();
    EXPECT_EQ(AnswersOf({"?DS(1).Y()[12]", "?DS(1).Y()[13]"}).join('|').toStdString(), "33|99")
        << ShownWindows() << "\ncommand window: " << Shown(lines);
}

} // namespace
