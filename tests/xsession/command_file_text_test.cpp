// A command file given on velquo's command line, as a scientist writes it in
// an editor of today: UTF-8 with a byte-order mark, umlauts in its texts, and
// an array printed while its statements are echoed.
#include "real_program_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST_F(RealProgramTest, AUtf8CommandFileRunsFromItsFirstLineAndPrintsWhatItSays) {
    const QString script = session.Home() + "/messwerte.dcm";
    QFile out(script);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\xEF\xBB\xBFVAR WERTE\r\n"
              "ASSIGN(WERTE, 1.5, 2.25, 4)\r\n"
              "?WERTE\r\n"
              "?FORMAT(\"Gr\xC3\xB6\xC3\x9F"
              "e: %g \xC2\xB5m\", ARRSUM(WERTE))\r\n");
    out.close();
    Start({script});
    // The command window that ran the file has the keys: the file opened takes
    // the place of the data-set manager.
    ASSERT_TRUE(session.FocusMain());
    EXPECT_TRUE(session.WaitForWindow("^Datensatz [0-9]+:", 1000).isEmpty()) << ShownWindows();
    const QStringList lines = Lines(CommandText(QStringLiteral("Größe: 7.75 µm")));
    const qsizetype first = lines.indexOf(">VAR WERTE");
    ASSERT_GE(first, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(first + 1, 5),
              (QStringList{"ASSIGN(WERTE, 1.5, 2.25, 4)", "?WERTE", "1.5  2.25  4",
                           QStringLiteral("?FORMAT(\"Größe: %g µm\", ARRSUM(WERTE))"),
                           QStringLiteral("Größe: 7.75 µm")}))
        << lines.join("\n").toStdString();
    EXPECT_FALSE(lines.join("\n").contains("Syntaxfehler")) << lines.join("\n").toStdString();
}

// A command file whose name holds "Ä", "ß" and "°", named on the command line
// in the locale's encoding: it runs.
TEST_F(RealProgramTest, ACommandFileWithUmlautsInItsNameRuns) {
    const QString script = session.Home() + QStringLiteral("/Lauf_Äß°.dcm");
    QFile out(script);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("?4711 + 1\r\n");
    out.close();
    Start({script});
    ASSERT_TRUE(session.FocusMain());
    const QStringList lines = Lines(CommandText(QStringLiteral("4712")));
    EXPECT_TRUE(lines.contains(QStringLiteral("4712"))) << lines.join("\n").toStdString();
}

// A command file with a misspelt function on its third line, named on the
// command line and chosen through "Datei > Befehlsdatei ausführen": its error
// names the file and the line, below the line's text.
TEST_F(RealProgramTest, AFailingCommandFileNamesItsFileAndLine) {
    const QString script = WriteCommandFile(
        "fehler.dcm", "ECHO(0)\r\nVAR A = 2\r\nA = SINN(A)\r\n?\"nicht erreicht\"\r\n");
    const QString named = "in Befehlsdatei: " + script + ", Zeile 3";
    Start({script});
    ASSERT_TRUE(session.FocusMain());
    QStringList lines = Lines(CommandText(named));
    EXPECT_TRUE(lines.contains(named)) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("in Zeile: A = SINN(A)")) << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains("nicht erreicht")) << lines.join('|').toStdString();

    // Run again from the main menu, the error comes a second time.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_NO_FATAL_FAILURE(RunCommandFileByMenu(script));
    lines =
        Lines(ActiveWindowText([&](const QString& text) { return Lines(text).count(named) >= 2; }));
    EXPECT_EQ(lines.count(named), 2) << lines.join('|').toStdString();
}

} // namespace
