// "Fitfunktion bearbeiten" of the fit window under a real X server, driven by
// keys only: the term box opens its list when Tab reaches it, and an Alt
// letter then still moves to its control instead of typing into a field;
// Return in the number field leaves the dialog open (its default button keeps
// Return for new lines of the formula), and Return in the open list inserts
// the chosen term.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString kDialog = QStringLiteral("^Fitfunktion bearbeiten$");

class UserFuncDialogKeysTest : public RealProgramTest {
protected:
    // "Fenster > Kurvenfit" by its key, then "Fitmodell wählen" (Strg+M in a
    // fit window without a model): the first entry, the user-defined model,
    // taken with Return opens the formula dialog with the keys in its formula.
    void OpenFormulaDialog() {
        Start();
        CloseDataSetManager();
        ASSERT_NO_FATAL_FAILURE(ChooseFitModel({"Home", "Return"}));
        dialog_ = session.WaitForWindow(kDialog);
        ASSERT_FALSE(dialog_.isEmpty()) << session.ProgramOutput().toStdString();
    }

    // The text of the field with the keys, selected and copied by its own
    // keys; "leer" when nothing arrives.
    QString FieldText() {
        const QDeadlineTimer deadline(30000);
        QString text;
        do {
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.Keys({"ctrl+a", "ctrl+c"}));
            QThread::msleep(100);
            text = session.Clipboard();
        } while (text == QStringLiteral("leer") && !deadline.hasExpired());
        return text;
    }

    // Whether a list of the program is open over the dialog: a window of the
    // program besides its main window and the dialog, with no name of its own
    // (empty or the program's).
    bool ListOpen() {
        for (const QString& w : session.ProgramWindows()) {
            const QString name = session.WindowName(w);
            if (w != session.MainWindow() && w != dialog_ &&
                (name.isEmpty() || name == QStringLiteral("Velquo")))
                return true;
        }
        return false;
    }

    // Tab from the formula to the term box: "&Syntaxcheck", "&Testen mit:",
    // the x field, the box; its list opens then.
    void TabToTermBox() {
        ASSERT_TRUE(session.Keys({"Tab", "Tab", "Tab", "Tab"}));
        ASSERT_TRUE(ListOpenUntil(true)) << "the term box's list did not open";
    }

    // Waits until the term box's list is open (or closed); false when it is
    // not in the time a loaded machine needs.
    bool ListOpenUntil(bool open) {
        const QDeadlineTimer deadline(30000);
        while (ListOpen() != open && !deadline.hasExpired())
            QThread::msleep(50);
        return ListOpen() == open;
    }

    QString dialog_;
};

TEST_F(UserFuncDialogKeysTest, AltLettersLeaveTheOpenTermListForTheirControls) {
    OpenFormulaDialog();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type("y = 1;"));
    TabToTermBox();

    // "&X =": the list closes and the x field has the keys.
    ASSERT_TRUE(session.Keys({"alt+x"}));
    ASSERT_TRUE(session.Type("7"));
    EXPECT_EQ(FieldText().toStdString(), "7");
    EXPECT_FALSE(ListOpen());

    // "&Einfügen:" opens the list again, "&Funktion:" leaves it for the formula.
    ASSERT_TRUE(session.Keys({"alt+e"}));
    EXPECT_TRUE(ListOpenUntil(true));
    ASSERT_TRUE(session.Keys({"alt+f"}));
    EXPECT_EQ(FieldText().simplified().toStdString(), "y = 1;");
    EXPECT_FALSE(ListOpen());
    EXPECT_EQ(session.WaitForWindow(kDialog), dialog_);
}

TEST_F(UserFuncDialogKeysTest, ReturnKeepsTheDialogInTheNumberFieldAndInsertsFromTheList) {
    OpenFormulaDialog();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type("y = 1;"));

    // Return in the x field: the dialog stays, the formula is as it was. The
    // field's text copied by the keys after the Return shows that the Return
    // was taken and the dialog is still there.
    ASSERT_TRUE(session.Keys({"alt+x"}));
    ASSERT_TRUE(session.Type("2"));
    ASSERT_TRUE(session.Keys({"Return"}));
    EXPECT_EQ(FieldText().toStdString(), "2");
    EXPECT_EQ(session.WaitForWindow(kDialog), dialog_);
    ASSERT_TRUE(session.Keys({"alt+f"}));
    EXPECT_EQ(FieldText().simplified().toStdString(), "y = 1;");

    // Return in the open list takes its first entry: the Boltzmann term asks
    // for its index, and Return there inserts it with the index proposed.
    ASSERT_TRUE(session.Keys({"ctrl+End"}));
    TabToTermBox();
    ASSERT_TRUE(session.Keys({"Home", "Return"}));
    ASSERT_FALSE(session.WaitForWindow("^Boltzmann-Verteilung$").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Boltzmann-Verteilung$"));
    EXPECT_EQ(session.WaitForWindow(kDialog), dialog_);
    // The formula has the keys again, with the term and its declaration.
    const QString formula = FieldText();
    EXPECT_TRUE(formula.startsWith("Var bAmp0 = 1, bx0 = 0, bW0 = 1;")) << formula.toStdString();
    EXPECT_TRUE(formula.contains("bAmp0 / (1 + exp((x - bx0) / bW0))")) << formula.toStdString();
    EXPECT_FALSE(ListOpen());

    // Return in the box with its list closed: the dialog stays as well, and
    // the formula, reached by its letter after the Return, is as it was.
    TabToTermBox();
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(ListOpenUntil(false));
    EXPECT_EQ(session.WaitForWindow(kDialog), dialog_);
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.Keys({"alt+f"}));
    EXPECT_TRUE(FieldText().contains("bAmp0 / (1 + exp((x - bx0) / bW0))"));
    EXPECT_EQ(session.WaitForWindow(kDialog), dialog_);
    // "A&bbrechen" still ends it.
    ASSERT_TRUE(session.Keys({"alt+b"}));
    EXPECT_TRUE(session.WaitUntilGone(kDialog)) << session.ProgramOutput().toStdString();
}

} // namespace
