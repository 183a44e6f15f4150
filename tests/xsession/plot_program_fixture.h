// The real-program fixture with a plot window made by the command language, for
// the tests that work in a plot.
#pragma once

#include "real_program_fixture.h"

class PlotProgramTest : public RealProgramTest {
protected:
    // The plot's menu by its letters typed at once after a click on the plot's
    // margin (which makes it the active window); the window of the name they
    // open, empty when none came.
    QString PlotMenuUntil(const QStringList& keys, const QString& name) {
        session.FocusMain();
        session.Click(session.MainWindow(), 15, 420);
        for (const QString& key : keys)
            session.Keys({key});
        return session.WaitForWindow(name, 60000);
    }

    // A plot window with one empty diagram, made in the command window (opened
    // first when needed); the new plot window comes to the front, so the command
    // window is brought back by its key before each line.
    void OpenPlotWithOneDiagram() {
        for (const char* line : {"HANDLE PK = PLOT()", "?PK.ADDDIAG(2)"}) {
            ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
            RunLine(line);
        }
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        const QStringList lines = Lines(CommandText(">?PK.ADDDIAG(2)"));
        ASSERT_EQ(lines.value(lines.indexOf(">?PK.ADDDIAG(2)") + 1), "1")
            << lines.join('|').toStdString();
    }
};
