// Keys pressed in vantrel's stand-alone plot view: the view has the keys
// from the start, Entf on a marked diagram asks before the diagram goes, as in
// velquo's plot windows, and a FITS image offered as curve data is named as
// an image.
#include "new_diagram_step.h"
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString kDiagramType = QStringLiteral("application/x-velquo-Velquo-Diagramm");

class VantrelKeysTest : public RealProgramTest {
protected:
    // The visible windows named exactly "Vantrel": the main window, and the
    // plot's question boxes, which carry the plot's title.
    int VantrelWindows() {
        QString out;
        if (!session.Xdo({"search", "--onlyvisible", "--name", "^Vantrel$"}, &out)) return 0;
        return int(out.split('\n', Qt::SkipEmptyParts).size());
    }

    QString Shown() {
        QString out;
        session.Xdo({"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"}, &out);
        return out;
    }

    bool WaitForVantrelWindows(int count, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (VantrelWindows() != count) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(100);
        }
        return true;
    }

    void MakeDiagram() { ASSERT_TRUE(MakeVantrelDiagram(session)); }
};

TEST_F(VantrelKeysTest, DeleteKeyAsksBeforeTheMarkedDiagramGoes) {
    const QString started = session.StartServerProgram();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    MakeDiagram();
    // A click soon after the one that made the diagram would count as its
    // double click, which opens the diagram's layout dialog.
    QThread::msleep(1000);
    const QString window = session.ServerWindow();

    // The diagram marked by a click (again while the first click only
    // activated the window) and Entf: "Markiertes Diagramm löschen?" shows.
    bool asked = false;
    const QDeadlineTimer deadline(15000);
    while (!asked && !deadline.hasExpired()) {
        ASSERT_TRUE(session.Focus(window)) << Shown().toStdString();
        ASSERT_TRUE(session.Click(window, 400, 300));
        ASSERT_TRUE(session.Keys({"Delete"}));
        asked = WaitForVantrelWindows(2, 2000);
    }
    ASSERT_TRUE(asked) << "the diagram went without a question";
    // "Nein" (Tab from "Ja", Space, as a person may answer it): the box goes and the diagram stays;
    // a click elsewhere in it (not a double click) marks it and Strg+C copies it.
    ASSERT_TRUE(session.Keys({"Tab", "space"}));
    ASSERT_TRUE(WaitForVantrelWindows(1, 5000));
    const QByteArray copied =
        ClicksAndCopyUntil(window, {QPoint(480, 340)}, {"ctrl+c"}, kDiagramType,
                           [](const QByteArray& data) { return !data.isEmpty(); });
    EXPECT_FALSE(copied.isEmpty());
    EXPECT_TRUE(session.ServerProgramRunning());
}

// Strg+N, a key of the view and of no menu entry, right after the start with
// no file and before any click: the new diagram's dialog shows.
TEST_F(VantrelKeysTest, TheViewHasTheKeysFromTheStart) {
    const QString started = session.StartServerProgram();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(session.Keys({"ctrl+n"}));
    const QString dialog = session.WaitForWindow("^Diagramm erzeugen$", 5000);
    ASSERT_FALSE(dialog.isEmpty()) << Shown().toStdString();
    ASSERT_TRUE(session.Focus(dialog));
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(session.WaitUntilGone("^Diagramm erzeugen$"));
    EXPECT_TRUE(session.ServerProgramRunning());
}

// "Kurven > Daten > Aus Datei laden..." with a FITS image: vantrel probes the
// file as velquo does, so the image is refused as curve data in one box
// instead of being offered to the text import.
TEST_F(VantrelKeysTest, AFitsImageIsRefusedAsCurveData) {
    const QString fits = session.Home() + "/bild.fits";
    ASSERT_TRUE(WriteFile(fits, SmallFits()));
    const QString started = session.StartServerProgram();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    MakeDiagram();
    // A curve whose data the file would replace: "Kurven > Neue Kurve...",
    // its dialog taken as it stands.
    ASSERT_FALSE(
        KeysUntil({"alt+k", "n"}, "^Neue Kurve erzeugen$", session.ServerWindow()).isEmpty())
        << Shown().toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Neue Kurve erzeugen$"));
    // The command asks for the curve (Return takes the only one), then for
    // the file, whose dialog starts in its name field.
    ASSERT_FALSE(KeysUntil({"alt+k", "d", "l"}, "^Kurvenauswahl", session.ServerWindow()).isEmpty())
        << Shown().toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_FALSE(session.WaitForWindow("^Datensatz in eine Kurve laden").isEmpty())
        << Shown().toStdString();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(fits));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datensatz in eine Kurve laden"));

    const QString box = session.WaitForWindow("^Fehler:$", 10000);
    ASSERT_FALSE(box.isEmpty()) << Shown().toStdString();
    const QString text = CopiedText(box, "Dateiformat", {"ctrl+c"});
    EXPECT_TRUE(text.contains("Ungeeignetes oder unbekanntes Dateiformat!")) << text.toStdString();
    EXPECT_TRUE(text.contains("bild.fits")) << text.toStdString();
    ASSERT_TRUE(session.Focus(box));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Fehler:$"));
    EXPECT_TRUE(session.WaitForWindow("^Datei im Textformat laden", 1000).isEmpty())
        << Shown().toStdString();
    EXPECT_TRUE(session.ServerProgramRunning());
}

} // namespace
