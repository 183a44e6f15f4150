// The help pages in the built program: Strg+F1 in the command window opens
// the page of the word at the caret, else the window's own page. Without a
// desktop launcher for HTML pages the program shows them in its own viewer,
// whose title is the page's.
#include "real_program_fixture.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

// F1 in the shown `dialog` opens the help page titled `page` beside it; the
// dialog, which keeps standing, is then ended with Escape.
static void F1OpensPageThenEscape(XSession& session, const QString& dialog, const QString& page) {
    ASSERT_TRUE(session.Focus(dialog));
    ASSERT_TRUE(session.Keys({"F1"}));
    if (session.WaitForWindow(page).isEmpty()) {
        QStringList shown;
        for (const QString& w : session.ProgramWindows())
            shown << session.WindowName(w);
        ADD_FAILURE() << "no help page " << page.toStdString()
                      << "; shown: " << shown.join(" | ").toStdString();
    }
    ASSERT_TRUE(session.Focus(dialog));
    ASSERT_TRUE(session.Keys({"Escape"}));
}

TEST_F(RealProgramTest, CtrlF1InTheCommandWindowOpensThePageOfTheWordAtTheCaret) {
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
        GTEST_SKIP() << "a desktop launcher would show the pages outside the program";
    Start();
    OpenCommandWindow();
    ASSERT_TRUE(session.Type("?SQRT"));
    ASSERT_TRUE(session.Keys({"ctrl+F1"}));
    EXPECT_FALSE(session.WaitForWindow("^SQRT$").isEmpty()) << ShownWindows();
    // At the start of the line, on the question mark: the window's own page.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"Home"}));
    ASSERT_TRUE(session.Keys({"ctrl+F1"}));
    EXPECT_FALSE(session.WaitForWindow("^Die Befehlszeile$").isEmpty()) << ShownWindows();
}

// F1 in a dialog opens the dialog's topic in its window's page, and no other
// page over it (the contents used to follow at once).
TEST_F(RealProgramTest, F1InADialogOpensItsTopicAlone) {
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
        GTEST_SKIP() << "a desktop launcher would show the pages outside the program";
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+f"}));
    ASSERT_TRUE(session.Keys({"ctrl+m"}));
    const QString models = session.WaitForWindow("^Fitmodell ausw", 60000);
    ASSERT_FALSE(models.isEmpty()) << ShownWindows();
    F1OpensPageThenEscape(session, models, "^Das Fitfenster$");
}

// F1 in Vantrel ("Hilfe > Inhalt") opens Vantrel's page of the help.
TEST_F(RealProgramTest, F1InVantrelOpensItsHelpPage) {
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
        GTEST_SKIP() << "a desktop launcher would show the pages outside the program";
    const QString started = session.StartServerProgram();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(session.Keys({"F1"}));
    EXPECT_FALSE(session.WaitForWindow("^Vantrel, das Begleitprogramm$").isEmpty());
}

// F1 in the question of a statement (INPUT, its command file giving no hint of
// its own) opens the page of that statement while the question stands.
TEST_F(RealProgramTest, F1InAnInputQuestionOpensThePageOfInput) {
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
        GTEST_SKIP() << "a desktop launcher would show the pages outside the program";
    Start();
    OpenCommandWindow();
    RunLine("VAR NAME = \"alt\"");
    RunLine("INPUT(NAME, \"Name:\", \"Frage des Laufs\")");
    const QString question = session.WaitForWindow("^Frage des Laufs$");
    ASSERT_FALSE(question.isEmpty()) << ShownWindows();
    F1OpensPageThenEscape(session, question, "^INPUT$");
    EXPECT_TRUE(session.WaitUntilGone("^Frage des Laufs$"));
}
