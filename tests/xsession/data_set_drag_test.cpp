// A data set dragged with the real mouse from the data-set manager, which the
// program opens at its start, onto a plot window inside the main window: the
// diagram gets the set's curve.
#include "plot_program_fixture.h"

#include <QByteArray>

namespace {

const QString kPlotTypeDataSetDrag = QStringLiteral("application/x-velquo-Velquo-Plot");

TEST_F(PlotProgramTest, ASetDraggedFromTheManagerOntoAPlotBecomesACurve) {
    Start();
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty());
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    // The plot window to the front by a click on its margin; its record as the
    // clipboard's plot.
    ASSERT_TRUE(session.Click(session.MainWindow(), 15, 420));
    const QByteArray before = CopyWith({"ctrl+shift+c"}, kPlotTypeDataSetDrag);
    ASSERT_FALSE(before.isEmpty());

    // The manager in front of the main window, as after a click on it. Its
    // list holds the sets in its top left corner: the second entry ("2 (2D)",
    // 66 points) pressed, moved past the drag threshold and released over the
    // diagram.
    ASSERT_TRUE(session.Xdo({"windowraise", manager}));
    ASSERT_TRUE(session.Xdo({"mousemove", "--window", manager, "25", "86", "mousedown", "1"}));
    ASSERT_TRUE(session.Xdo({"mousemove", "--window", manager, "35", "90"}));
    ASSERT_TRUE(session.Xdo({"mousemove", "--window", session.MainWindow(), "300", "420"}));
    ASSERT_TRUE(session.Xdo({"mouseup", "1"}));

    ASSERT_TRUE(session.FocusMain());
    const QByteArray after = CopyWith({"ctrl+shift+c"}, kPlotTypeDataSetDrag);
    // The curve came with its own copy of the set's 66 X and Y values.
    EXPECT_GE(after.size(), before.size() + 2 * 66 * qsizetype(sizeof(double)));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
