// Typing ahead in the real program: keys typed while a statement or a command
// file runs wait for the next input line and arrive there whole and in order,
// with a shortcut typed between the characters of the next statement.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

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
};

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

} // namespace
