// The real-program fixture with a plot window made by the command language, for
// the tests that work in a plot.
#pragma once

#include "real_program_fixture.h"

class PlotProgramTest : public RealProgramTest {
protected:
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
