// The real-program fixture with a plot window made by the command language, for
// the tests that work in a plot.
#pragma once

#include "real_program_fixture.h"

#include <QDeadlineTimer>

class PlotProgramTest : public RealProgramTest {
protected:
    // The plot's menu by its letters after a click on the plot's margin (which
    // makes it the active window), again until a window of the name shows
    // (keys sent while the plot still settles are lost); the window, empty when
    // none came.
    QString PlotMenuUntil(const QStringList& keys, const QString& name) {
        QString shown;
        const QDeadlineTimer deadline(60000);
        while (shown.isEmpty() && !deadline.hasExpired()) {
            session.FocusMain();
            session.Click(session.MainWindow(), 15, 420);
            for (const QString& key : keys)
                session.Keys({key});
            shown = session.WaitForWindow(name, 3000);
            if (shown.isEmpty()) session.Keys({"Escape", "Escape", "Escape"});
        }
        return shown;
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
