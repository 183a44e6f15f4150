// The axis dialog of a data view's diagram under a real X server: a double
// click on the axis opens it as a window of its own that stays open while the
// person works in the diagram; "Übernehmen" changes the diagram at once, which
// is seen in the diagram the view copies to the clipboard.
#include "real_program_fixture.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstring>

namespace {

const QString kDiagramTypeDataViewAxisDialog =
    QStringLiteral("application/x-velquo-Velquo-Diagramm");

// The bytes of a double as the program's records store it.
QByteArray Bytes(double value) {
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class DataViewAxisDialogTest : public RealProgramTest {
protected:
    // The view's diagram, copied with Strg+C after a click into the empty top
    // right corner of the diagram's box, where no curve runs at any X range,
    // once it holds `value` (or the time is up).
    QByteArray CopyDiagramWith(double value) {
        return ClickAndCopyUntil(
            440, 118, {"ctrl+c"}, kDiagramTypeDataViewAxisDialog,
            [&](const QByteArray& data) { return data.contains(Bytes(value)); });
    }
    // A number typed into the dialog's field reached by its label's mnemonic,
    // in place of the field's whole text.
    void Enter(const char* mnemonic, const QString& number) {
        ASSERT_TRUE(session.Keys({mnemonic, "ctrl+a"}));
        ASSERT_TRUE(session.Type(number));
    }
    // A click on "Übernehmen", found where the dialog's template places it
    // (x 199 + 60 / 2, y 256 + 14 / 2 of 420 x 276 units). Its mnemonic needs
    // a key the X server's key map lacks, which xdotool maps only for the
    // moment of the press.
    void Apply(const QString& dialog) {
        QString shape;
        ASSERT_TRUE(session.Xdo({"getwindowgeometry", "--shell", dialog}, &shape));
        const QRegularExpression size("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)");
        const QRegularExpressionMatch m = size.match(shape);
        ASSERT_TRUE(m.hasMatch()) << shape.toStdString();
        ASSERT_TRUE(session.Click(dialog, m.captured(1).toInt() * 229 / 420,
                                  m.captured(2).toInt() * 263 / 276));
    }
};

TEST_F(DataViewAxisDialogTest, ADoubleClickedAxisKeepsItsDialogAndApplyMovesTheAxis) {
    Start();
    CloseDataSetManager();
    // The main window at the screen's left, so that the axis dialog can stand
    // beside it, off the diagram that the test clicks into.
    ASSERT_TRUE(session.MoveWindow(session.MainWindow(), 0, 0));
    // A data view of the first set: "Fenster > Datenansichtsfenster..." by its
    // key, Return takes the marked set. The view fills the main window's
    // client area; its X axis runs at y 410.
    ASSERT_TRUE(session.Keys({"ctrl+shift+d"}));
    ASSERT_FALSE(session.WaitForWindow("^Daten und Optionen").isEmpty());
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Daten und Optionen"));
    const QByteArray before =
        ClickAndCopyUntil(440, 118, {"ctrl+c"}, kDiagramTypeDataViewAxisDialog,
                          [](const QByteArray& data) { return !data.isEmpty(); });
    ASSERT_FALSE(before.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_FALSE(before.contains(Bytes(5.4321)));

    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Xdo({"mousemove", "--window", session.MainWindow(), "300", "410", "click",
                             "--repeat", "2", "--delay", "80", "1"}));
    const QString dialog = session.WaitForWindow("^Achsenteilung \\(Datenansicht");
    ASSERT_FALSE(dialog.isEmpty()) << "no axis dialog after the double click";
    ASSERT_TRUE(session.MoveWindow(dialog, 660, 0));

    // The range typed into "Untergrenze" and "Obergrenze", "Übernehmen".
    ASSERT_TRUE(session.Focus(dialog));
    Enter("alt+u", "0.123");
    Enter("alt+o", "5.4321");
    Apply(dialog);

    // A click into the diagram: the dialog stays, and the diagram has the
    // new range.
    const QByteArray applied = CopyDiagramWith(5.4321);
    EXPECT_TRUE(applied.contains(Bytes(0.123)));
    EXPECT_TRUE(applied.contains(Bytes(5.4321)));
    EXPECT_EQ(session.WaitForWindow("^Achsenteilung \\(Datenansicht", 1000), dialog);

    // Back in the dialog: a second range applies as well.
    ASSERT_TRUE(session.Focus(dialog));
    Enter("alt+o", "4.875");
    Apply(dialog);
    const QByteArray again = CopyDiagramWith(4.875);
    EXPECT_TRUE(again.contains(Bytes(4.875)));
    EXPECT_FALSE(again.contains(Bytes(5.4321)));
    EXPECT_EQ(session.WaitForWindow("^Achsenteilung \\(Datenansicht", 1000), dialog);
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
