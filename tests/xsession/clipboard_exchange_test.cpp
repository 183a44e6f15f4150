// A diagram travels between the two real programs through the desktop's
// clipboard: velquo copies it, vantrel pastes and copies it again, and velquo
// takes it back into its plot window — the records read by a third program
// (xclip) are the same at every step. A data set goes from one running velquo
// to another with its name.
#include "real_program_fixture.h"

#include <QByteArray>
#include <QPoint>

namespace {

const QString kDiagramType = QStringLiteral("application/x-velquo-Velquo-Diagramm");
const QString kPlotType = QStringLiteral("application/x-velquo-Velquo-Plot");
const QString kDataSetObjectType = QStringLiteral("application/x-velquo-Velquo-Datensatzobjekt");

class ClipboardExchangeTest : public RealProgramTest {
protected:
    // Clicks into the plot window inside velquo's main window, first on its
    // margin beside the diagram (the window comes to the front), then into the
    // diagram, which is marked; copied with Ctrl+C. Again until it arrives:
    // a click before the window has drawn the diagram marks nothing.
    QByteArray MarkAndCopyVelquoDiagram() {
        return ClicksAndCopyUntil(session.MainWindow(), {QPoint(15, 420), QPoint(300, 420)},
                                  {"ctrl+c"}, kDiagramType, NotEmpty);
    }

    static bool NotEmpty(const QByteArray& data) { return !data.isEmpty(); }
};

TEST_F(ClipboardExchangeTest, ADiagramGoesToVantrelAndBackRecordForRecord) {
    Start();
    OpenCommandWindow();
    // A plot window with one diagram, a curve and the diagram's texts; the
    // new plot window comes to the front, so the command window is brought
    // back by its key before each line.
    for (const char* line :
         {"HANDLE PK = PLOT()", "VAR T = VECTOR(0, 1, 2, 3), S = VECTOR(1, 4, 9, 16)",
          "?PK.ADDDIAG(2)", "?PK.ADDCURVE(T, S)", "?PK.SETDIAGTEXT(\"Kennlinie\", \"Probe 7\")"}) {
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        RunLine(line);
    }
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    const QStringList lines = Lines(CommandText(">?PK.SETDIAGTEXT(\"Kennlinie\", \"Probe 7\")"));
    ASSERT_TRUE(lines.contains(">?PK.ADDCURVE(T, S)")) << lines.join('|').toStdString();
    ASSERT_EQ(lines.value(lines.indexOf(">?PK.ADDCURVE(T, S)") + 1), "1")
        << lines.join('|').toStdString();

    // Velquo: the diagram marked by a click, Ctrl+C; the whole plot with
    // Ctrl+Shift+C for the comparison at the end.
    const QByteArray copied = MarkAndCopyVelquoDiagram();
    ASSERT_FALSE(copied.isEmpty()) << session.ProgramOutput().toStdString();
    const QByteArray plotBefore = CopyWith({"ctrl+shift+c"}, kPlotType);
    ASSERT_FALSE(plotBefore.isEmpty());
    // The clipboard's diagram again, for vantrel to paste.
    ASSERT_FALSE(CopyWith({"ctrl+c"}, kDiagramType).isEmpty());

    // Vantrel: Ctrl+V into its empty view, the diagram marked by a click and
    // copied with Ctrl+C: the same records.
    const QString started = session.StartServerProgram();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(session.Keys({"ctrl+v"}));
    const QByteArray fromServer = ClicksAndCopyUntil(session.ServerWindow(), {QPoint(400, 300)},
                                                     {"ctrl+c"}, kDiagramType, NotEmpty);
    EXPECT_EQ(fromServer, copied);
    EXPECT_TRUE(session.ServerProgramRunning());

    // Back in velquo: the diagram marked by a click (which gives the plot window
    // the keyboard focus); vantrel in front and velquo's main window again
    // through the window manager: the plot's view still has the keys, Entf
    // deletes the diagram; the plot holds none; Ctrl+V brings vantrel's
    // diagram, and the plot is the one from before, record for record.
    ASSERT_FALSE(MarkAndCopyVelquoDiagram().isEmpty());
    ASSERT_TRUE(session.FocusServer());
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"Delete"}));
    // "Markiertes Diagramm löschen?" in a box named after the plot: Return
    // answers its default "Ja".
    ASSERT_FALSE(session.WaitForWindow("^Plot 1$").isEmpty());
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Plot 1$"));
    const QByteArray plotEmptied = CopyWith({"ctrl+shift+c"}, kPlotType);
    ASSERT_FALSE(plotEmptied.isEmpty());
    EXPECT_LT(plotEmptied.size(), plotBefore.size());
    // Vantrel's diagram onto the clipboard again.
    ASSERT_TRUE(session.FocusServer());
    ASSERT_EQ(CopyWith({"ctrl+c"}, kDiagramType), copied);
    // Back into velquo: the plot window, active before the switch, has the keys again.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+v"}));
    const QByteArray plotAfter = CopyWith({"ctrl+shift+c"}, kPlotType);
    EXPECT_EQ(plotAfter, plotBefore) << plotAfter.size() << " bytes; " << ShownWindows();
    EXPECT_EQ(MarkAndCopyVelquoDiagram(), copied);
    EXPECT_TRUE(session.ProgramRunning());
}

// A data set copied in one running velquo with the data-set manager's
// "K&opieren" and pasted into the empty first set of a second velquo with that
// one's "E&infügen" arrives with its name: the second manager's title names it.
TEST_F(ClipboardExchangeTest, ADataSetGoesToASecondVelquoWithItsName) {
    Start();
    OpenCommandWindow();
    RunLine("X1 = VECTOR(1, 2, 3)");
    RunLine("Y1 = VECTOR(4, 5, 6)");
    ASSERT_EQ(AnswersOf({"?DS(1).SETCMNT(\"Probe 7\")"}), QStringList{"1"});
    const QString manager = session.WaitForWindow("^Datensatz 1: Probe 7$");
    ASSERT_FALSE(manager.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(manager));
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    ASSERT_TRUE(session.WaitForClipboardType(kDataSetObjectType)) << ShownWindows();

    const QString started = session.StartSecondProgram();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    const QString second = session.WaitForSecondProgramWindow("^Datensatz 1:");
    ASSERT_FALSE(second.isEmpty());
    ASSERT_TRUE(session.Focus(second));
    ASSERT_TRUE(session.Keys({"alt+i"}));
    EXPECT_FALSE(session.WaitForSecondProgramWindow("^Datensatz 1: Probe 7$").isEmpty())
        << session.WindowName(second).toStdString();

    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_TRUE(session.SecondProgramRunning());
}

} // namespace
