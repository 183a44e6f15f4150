// Which window has the keys after a window was made: a plot made through
// "Plot erstellen" is the active window with its menus and keys, also after
// Escape in one of its settings dialogs; a plot made by a statement typed in
// the command window leaves the keys there, so the next typed line runs; a
// command file that fails shows its error in the command window in front.
#include "new_diagram_step.h"
#include "real_program_fixture.h"

namespace {

class WindowFocusTest : public RealProgramTest {
protected:
    // Whether Strg+R opens the plot's "Schriftart auswählen" (the command
    // window has no such key) within `timeoutMs`: the time a loaded machine
    // needs where the plot is expected to have the keys.
    bool PlotHasTheKeys(int timeoutMs = 2000) {
        return KeyOpensDialog("ctrl+r", "^Schriftart ausw", timeoutMs);
    }
    static constexpr int kExpected = 30000;
};

TEST_F(WindowFocusTest, APlotMadeThroughItsDialogTakesTheKeys) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    // "Fenster > Plot erstellen...", Return takes the dialog's choice, the
    // highlighted set, and the diagram's type offered.
    ASSERT_TRUE(session.Keys({"alt+f"}));
    ASSERT_TRUE(session.Keys({"p"}));
    ASSERT_FALSE(session.WaitForWindow("^Plotkurven").isEmpty());
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(TakeOfferedDiagram(session)) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.WaitUntilGone("^Plotkurven"));
    EXPECT_TRUE(PlotHasTheKeys(kExpected)) << session.ProgramOutput().toStdString();
    // Escape in its settings dialog left the keys with the plot.
    EXPECT_TRUE(PlotHasTheKeys(kExpected));
    // Another program in front, then the main window again through the
    // window manager: the keys are back in the plot without a click.
    const QString other = session.StartFileList(0, 0, {session.Home()});
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(session.Focus(other));
    ASSERT_TRUE(session.FocusMain());
    EXPECT_TRUE(PlotHasTheKeys(kExpected));
    // Back in the command window by its key, typing goes on there.
    OpenCommandWindow();
    RunLine("?4711");
    EXPECT_TRUE(Lines(CommandText("4711")).contains("4711"));
}

TEST_F(WindowFocusTest, APlotMadeByATypedStatementLeavesTheKeysToTheCommandWindow) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    RunLine("HANDLE HP");
    RunLine("HP = PLOT()");
    // Typed at once after the statement: nothing of it is lost.
    RunLine("?4712");
    RunLine("?HP");
    const QString text = CommandText("4712");
    EXPECT_TRUE(Lines(text).contains("4712")) << text.toStdString();
    EXPECT_FALSE(PlotHasTheKeys());
    // Another program in front, then the main window again through the window
    // manager: the command window's text field has the keys as before.
    const QString other = session.StartFileList(0, 0, {session.Home()});
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(session.Focus(other));
    ASSERT_TRUE(session.FocusMain());
    RunLine("?4713");
    const QString after = CommandText("4713");
    EXPECT_TRUE(Lines(after).contains("4713")) << after.toStdString();
    // The plot is there: the window list's other entry has the plot's key.
    ASSERT_TRUE(session.KeysChangingWindows({"alt+f"}));
    ASSERT_TRUE(session.KeysChangingWindows({"2"}));
    EXPECT_TRUE(PlotHasTheKeys(kExpected));
}

// A click into the main window while a dialog of it waits: the dialog keeps
// the keys, and what the person types at once after the click reaches it.
TEST_F(WindowFocusTest, AClickOnTheMainWindowLeavesTheKeysWithItsDialog) {
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+g"}));
    const QString which = session.WaitForWindow("^Dateneingabe$");
    ASSERT_FALSE(which.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.WaitUntilActive(which));
    const QRect main = session.WindowRect(session.MainWindow());
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(session.Click(session.MainWindow(), main.width() / 2, main.height() - 40));
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type("2"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Dateneingabe$")) << ShownWindows();
    // The grid of data set 2 took the keys: its values go into that set.
    ASSERT_TRUE(session.Type("77"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    OpenCommandWindow();
    const QString values = AnswersOf({"?DS(2).X()"}).value(0);
    EXPECT_TRUE(values.startsWith("77 ")) << values.toStdString() << "\n" << ShownWindows();
}

TEST_F(WindowFocusTest, AFailedCommandFileShowsItsErrorInFrontOfItsPlot) {
    const QString script =
        WriteCommandFile("lauf.dcm", "HANDLE HP\r\nHP = PLOT()\r\nVAR A = (1 +\r\n");
    Start({script});
    ASSERT_TRUE(session.FocusMain());
    // The command window is the active window: its text (through its own
    // "Bearbeiten" menu) shows the error, and the plot's key does nothing.
    const QString text =
        ActiveWindowText([](const QString& copied) { return copied.contains("VAR A = (1 +"); });
    EXPECT_TRUE(text.contains("VAR A = (1 +")) << text.toStdString();
    EXPECT_FALSE(PlotHasTheKeys());
}

} // namespace
