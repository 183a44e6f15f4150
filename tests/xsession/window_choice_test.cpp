// The windows inside the main window as a person switches between them: an
// entry of the "Fenster" menu's window list makes its window the active one,
// so that the menu bar, the keys and typed text that follow act on it; and as
// typed statements in the command window find them.
#include "real_program_fixture.h"

#include <QString>

namespace {

class WindowChoiceTest : public RealProgramTest {
protected:
    // Chooses entry `n` of the window list: "Fenster" by its key in the
    // active window's menu bar, then the entry's number once the menu shows.
    void Choose(int n) {
        ASSERT_TRUE(session.KeysChangingWindows({"alt+f"}));
        ASSERT_TRUE(session.KeysChangingWindows({QString::number(n)}));
    }

    // Whether Strg+U opens the data view's choice of its data ("Daten und
    // Optionen...") within `timeoutMs`; the command window has no such key.
    bool IsTheDataView(int timeoutMs = kExpected) {
        return KeyOpensDialog("ctrl+u", "^Daten und Optionen", timeoutMs);
    }
    // The time a loaded machine needs where the dialog is expected.
    static constexpr int kExpected = 30000;
};

TEST_F(WindowChoiceTest, EachChosenWindowTakesTheKeysThatFollow) {
    Start();
    OpenCommandWindow();
    // A data view of the marked set: "Fenster > Datenansichtsfenster..." by
    // its key; it is the active window then.
    ASSERT_TRUE(session.Keys({"ctrl+shift+d"}));
    ASSERT_FALSE(session.WaitForWindow("^Daten und Optionen").isEmpty());
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Daten und Optionen"));
    ASSERT_TRUE(IsTheDataView()) << session.ProgramOutput().toStdString();

    // Each entry in turn: the key that follows acts on the chosen window. One
    // of the two is the view: where the first is not, the second is expected to
    // be, and the other way round it is expected not to be.
    Choose(1);
    const bool firstIsView = IsTheDataView();
    Choose(2);
    const bool secondIsView = IsTheDataView(firstIsView ? 2000 : kExpected);
    ASSERT_NE(firstIsView, secondIsView);
    const int command = firstIsView ? 2 : 1;
    const int view = firstIsView ? 1 : 2;

    // Typed text goes to the chosen window: into the command window's line
    // after choosing it, nowhere into it after choosing the view.
    Choose(command);
    ASSERT_TRUE(session.Type(QStringLiteral("eins")));
    Choose(view);
    EXPECT_TRUE(IsTheDataView());
    ASSERT_TRUE(session.Type(QStringLiteral("zwei")));
    Choose(command);
    ASSERT_TRUE(session.Type(QStringLiteral("drei")));
    const QString text =
        ActiveWindowText([](const QString& copied) { return copied.contains("drei"); });
    EXPECT_TRUE(text.contains("einsdrei")) << text.toStdString();
    EXPECT_FALSE(text.contains("zwei")) << text.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

// A fit window opened by its key ("Fenster > Kurvenfit", Strg+F) is found from
// the command window by kind and number and by its caption; THIS is the
// command window's own handle.
TEST_F(WindowChoiceTest, TypedStatementsFindAFitWindowAndTheCommandWindowItself) {
    Start();
    OpenCommandWindow();
    ASSERT_TRUE(session.Keys({"ctrl+f"}));
    // The new fit window is in front; the command window comes back by its key.
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    const QStringList answers = AnswersOf({
        "?FIND(3,1).HANDLE()",
        "?FIND(3,2).HANDLE()",
        "?FIND(3,1).GETTITLE()",
        "?FIND(3,\"kurvenfit 1: (d1)\").HANDLE()",
        "?FIND(3,\"Kurvenfit 1\",2).HANDLE()",
        "?FIND(3,\"Kurvenfit 1\").HANDLE()",
        "?FIND(3,\"(D1)\",4).HANDLE()",
        "?THIS.HANDLE()",
        "?THIS.ISVALID()",
    });
    // The caption names the fit's data after the window's own name, so the
    // bare name finds it only as the caption's beginning (mode 2).
    EXPECT_EQ(answers, (QStringList{"10303", "0", "Kurvenfit 1: (D1)", "10303", "10303", "0",
                                    "10303", "5099", "1"}))
        << answers.join('|').toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

// "Datei > Datenbasis > Aus Datei laden" of a fit window (Strg+F) by its
// letters: the dialog is titled for the fit's data it reads from data files,
// text files and workbooks, not as the main window's loading of data sets.
TEST_F(WindowChoiceTest, TheFitWindowsLoadFromFileDialogIsTitledForTheFitsData) {
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+f"}));
    const QString dialog = KeysUntil({"alt+d", "d", "a"}, "^Fitdaten aus Datei laden$");
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
    EXPECT_TRUE(session.WaitForWindow("^Datensatz laden", 500).isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(dialog));
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(session.WaitUntilGone("^Fitdaten aus Datei laden$"));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
