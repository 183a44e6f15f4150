// Boxes and dialogs of the real program under a real X server, answered by
// keys only: Return takes a box's default button wherever it stands, and a
// wrong number in a dialog gives one box, after which the dialog still takes
// Escape.
#include "plot_program_fixture.h"

#include <QRegularExpression>
#include <QThread>

namespace {

class DialogKeysTest : public PlotProgramTest {
protected:
    // The visible windows of the program whose names match `pattern`.
    int CountWindows(const QString& pattern) {
        const QRegularExpression re(pattern);
        int n = 0;
        for (const QString& w : session.ProgramWindows())
            if (re.match(session.WindowName(w)).hasMatch()) ++n;
        return n;
    }

    // In the open dialog `dialog` (named by `pattern`): `letter` leads to a
    // number field whose text is replaced by "abc"; Return gives exactly one
    // "Eingabefehler" box, Return closes it, no other follows, the dialog is
    // still open and Escape ends it.
    void WrongNumberGivesOneBoxThenEscapeCloses(const QString& dialog, const QString& pattern,
                                                const QString& letter) {
        ASSERT_TRUE(session.Keys({letter, "ctrl+a"}));
        ASSERT_TRUE(session.Type("abc"));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_FALSE(session.WaitForWindow("^Eingabefehler").isEmpty()) << ShownWindows();
        // A second box would follow the first at once.
        QThread::msleep(700);
        EXPECT_EQ(CountWindows("^Eingabefehler"), 1) << ShownWindows();
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Eingabefehler")) << ShownWindows();
        QThread::msleep(700);
        EXPECT_EQ(CountWindows("^Eingabefehler"), 0) << ShownWindows();
        EXPECT_EQ(session.WaitForWindow(pattern, 1000), dialog);

        ASSERT_TRUE(session.Keys({"Escape"}));
        EXPECT_TRUE(session.WaitUntilGone(pattern)) << ShownWindows();
        EXPECT_EQ(CountWindows("^Eingabefehler"), 0) << ShownWindows();
        EXPECT_TRUE(session.ProgramRunning());
    }
};

// MSGBOX of the command language shows the box with the style it is given;
// Return answers the default button, the first unless the style names another.
TEST_F(DialogKeysTest, ReturnAnswersTheDefaultButtonOfAMessageBox) {
    struct Case {
        const char* style;  // buttons and default-button bits
        const char* answer; // the id of the button Return gives
    };
    const Case cases[] = {
        {"4", "6"},   // Ja, Nein: Ja
        {"260", "7"}, // Ja, Nein with the second default: Nein
        {"257", "2"}, // OK, Abbrechen with the second default: Abbrechen
        {"515", "2"}, // Ja, Nein, Abbrechen with the third default: Abbrechen
        {"259", "7"}, // Ja, Nein, Abbrechen with the second default: Nein
    };
    Start();
    OpenCommandWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const QString line =
            QStringLiteral("?MSGBOX(\"Weiter?\", \"Frage %1\", 2, %1, 1)").arg(c.style);
        RunLine(line);
        const QString caption = QStringLiteral("^Frage %1$").arg(c.style);
        ASSERT_FALSE(session.WaitForWindow(caption).isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone(caption)) << ShownWindows();
        const QStringList lines = Lines(CommandText(">" + line));
        EXPECT_EQ(lines.value(lines.lastIndexOf(">" + line) + 1).simplified().toStdString(),
                  c.answer)
            << lines.join('|').toStdString();
    }
}

// "Kurven > Polynome..." (Strg+Y) on a plot with a curve: a letter in
// "Ordnung" and Return give exactly one "Eingabefehler" box; Return closes it
// and the dialog, still open, is ended by Escape.
TEST_F(DialogKeysTest, AWrongOrderGivesOneBoxAndTheDialogThenTakesEscape) {
    Start();
    OpenCommandWindow();
    for (const char* line :
         {"HANDLE PK = PLOT()", "VAR T = VECTOR(0, 1, 2, 3), S = VECTOR(1, 4, 9, 16)",
          "?PK.ADDDIAG(2)", "?PK.ADDCURVE(T, S)"}) {
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        RunLine(line);
    }
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    const QStringList lines = Lines(CommandText(">?PK.ADDCURVE(T, S)"));
    ASSERT_EQ(lines.value(lines.indexOf(">?PK.ADDCURVE(T, S)") + 1), "1")
        << lines.join('|').toStdString();

    // A click on the plot's margin brings it to the front; Strg+Y, typed at
    // once, then opens the dialog.
    const QString kDialog = QStringLiteral("^Polynom - ");
    ASSERT_TRUE(session.Click(session.MainWindow(), 15, 420));
    ASSERT_TRUE(session.Keys({"ctrl+y"}));
    const QString dialog = session.WaitForWindow(kDialog, 60000);
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();

    // "O&rdnung:" leads to the field.
    WrongNumberGivesOneBoxThenEscapeCloses(dialog, kDialog, "alt+r");
}

// The fit window's parameter dialog ("Fitparameter...", Strg+M, shown once a
// model is chosen): a letter in "Faktor" and Return give one box as well, and
// Escape then ends it.
TEST_F(DialogKeysTest, AWrongFactorGivesOneBoxAndTheParameterDialogThenTakesEscape) {
    Start();
    CloseDataSetManager();
    // "Fenster > Kurvenfit", "Fitmodell wählen" (Strg+M without a model): the
    // Gauss curve, third in the list.
    ASSERT_NO_FATAL_FAILURE(ChooseFitModel({"Home", "Down", "Down", "Return"}));

    // The parameter dialog bears the fit window's name; choosing the model
    // opens it.
    const QString kDialog = QStringLiteral("^Kurvenfit [0-9]+: ");
    const QString dialog = session.WaitForWindow(kDialog, 60000);
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(dialog));
    // "&Faktor:" leads to the field.
    WrongNumberGivesOneBoxThenEscapeCloses(dialog, kDialog, "alt+f");
}

} // namespace
