// A plot of the real program left on the desktop: while nothing happens it uses
// no processor time, also with its diagram marked and a million points to draw.
#include "plot_program_fixture.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// The processor time velquo uses over `ms` milliseconds of standing still.
double CpuWhileIdle(XSession& session, int ms) {
    const double before = session.ProgramCpuSeconds();
    QThread::msleep(ms);
    const double after = session.ProgramCpuSeconds();
    return before < 0 || after < 0 ? -1 : after - before;
}

// Waits until velquo has come to rest after a change (what the change asked
// to be drawn is drawn): a second in which it used next to no processor time.
// False when it did not rest within `timeoutMs`.
bool WaitUntilResting(XSession& session, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const double used = CpuWhileIdle(session, 1000);
        if (used >= 0 && used < 0.03) return true;
    } while (!deadline.hasExpired());
    return false;
}

// A sine of 10^6 points in the front plot, its diagram marked by a click into
// the page's margin: the window and the markers are drawn once and then the
// program rests, over ten idle seconds, and again after Esc took the marking
// away. (The markers once asked for the window to be painted again each time it
// painted, and each paint walked all points: a whole core for nothing.)
TEST_F(PlotProgramTest, AMarkedPlotOfAMillionPointsRestsWhileNothingHappens) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    const QStringList statements = {"DIM(T, 1000000)", "T.FILL(0, 10)", "S = SIN(T)",
                                    "?PK.ADDCURVE(T, S)"};
    for (const QString& line : QStringList{"VAR T, S"} + statements) {
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        RunLine(line);
    }
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    const QStringList lines = Lines(CommandText(">?PK.ADDCURVE(T, S)", 30000));
    const qsizetype at = lines.indexOf(">?PK.ADDCURVE(T, S)");
    ASSERT_GE(at, 0) << lines.join('|').toStdString();
    ASSERT_EQ(lines.value(at + 1), "1") << lines.join('|').toStdString();

    // The plot in front, its diagram marked by the click on its margin; the
    // first paint of the points may take a while on a loaded machine.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Click(session.MainWindow(), 15, 420));
    ASSERT_TRUE(WaitUntilResting(session, 60000)) << "no rest after the click";
    const double marked = CpuWhileIdle(session, 10000);
    ASSERT_GE(marked, 0) << "the program's processor time cannot be read";
    EXPECT_LT(marked, 0.5) << "seconds of processor time in ten idle seconds, diagram marked";

    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(WaitUntilResting(session, 60000)) << "no rest after Esc";
    const double unmarked = CpuWhileIdle(session, 5000);
    EXPECT_LT(unmarked, 0.25) << "seconds of processor time in five idle seconds after Esc";
    EXPECT_TRUE(session.ProgramRunning()) << ShownWindows();
}

} // namespace
