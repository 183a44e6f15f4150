// A plot window saved with its project and opened again through "Projekt
// öffnen" brings its menu back, as a new plot window has it. The plot's
// settings menu takes its own letter beside Alt+P, the project menu's key.
#include "plot_program_fixture.h"
#include "project_save_step.h"

#include <QFile>
#include <QThread>

namespace {

// Whether "Achsen > Skalierung, Beschriftung, Layout..." of the plot window's
// menu, by its mnemonics after a click on the plot's margin, opens the axis
// dialog; the dialog is closed again.
bool AxisDialogByMenu(XSession& session) {
    for (int i = 0; i < 5; ++i) {
        session.FocusMain();
        session.Click(session.MainWindow(), 15, 420);
        session.Keys({"alt+a"});
        session.Keys({"a"});
        if (session.WaitForWindow("^Achsen", 1500).isEmpty()) {
            session.Keys({"Escape", "Escape"});
            continue;
        }
        session.Keys({"Escape"});
        return session.WaitUntilGone("^Achsen");
    }
    return false;
}

TEST_F(PlotProgramTest, APlotOpenedWithItsProjectHasItsMenu) {
    const QString project = session.Home() + "/mit_plot.dpr";
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    ASSERT_TRUE(AxisDialogByMenu(session)) << session.ProgramOutput().toStdString();

    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();

    // The saved project through "Projekt öffnen": its windows replace the open ones.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    ASSERT_FALSE(session.WaitForWindow("Projekt .*ffnen").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Type(project));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("Projekt .*ffnen"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 2000).isEmpty())
        << "the saved project is refused";

    EXPECT_TRUE(AxisDialogByMenu(session)) << "the plot opened again has no menu of its own";
    EXPECT_TRUE(session.ProgramRunning());
}

// A plot saved as loglog.dgm ("Plot speichern", Strg+S in the plot) and then
// with its project comes back from "Projekt öffnen" with the file's name in its
// caption, as it showed it before, not as a plot without a file.
TEST_F(PlotProgramTest, APlotFromItsFileComesBackFromTheProjectWithTheFilesName) {
    const QString plotFile = session.Home() + "/loglog.dgm";
    const QString project = session.Home() + "/mit_plotdatei.dpr";
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    const QString save = PlotMenuUntil({"ctrl+s"}, "^Plot speichern");
    ASSERT_FALSE(save.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(save));
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(plotFile));
    ASSERT_TRUE(session.Keys({"Return"}));
    // The file's comment, asked in a dialog captioned with the file's name, is
    // taken as it stands.
    const QString comment = session.WaitForWindow("loglog\\.dgm$");
    ASSERT_FALSE(comment.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(comment));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    ASSERT_TRUE(session.WaitUntilGone("loglog\\.dgm$")) << ShownWindows();
    ASSERT_TRUE(XSession::WaitForFile(plotFile)) << ShownWindows();
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    RunLine("?FIND(2,1).GETTITLE()");
    QStringList lines = Lines(CommandText(">?FIND(2,1).GETTITLE()"));
    const QString before = lines.value(lines.indexOf(">?FIND(2,1).GETTITLE()") + 1);
    ASSERT_TRUE(before.startsWith("loglog.dgm: ")) << lines.join('|').toStdString();

    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    // The keys reach the command window, whose text they leave as it was saved:
    // no question about unsaved data comes before the dialog.
    ASSERT_FALSE(session.WaitForWindow("Projekt .*ffnen").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(project));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("Projekt .*ffnen"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 2000).isEmpty())
        << "the saved project is refused";

    // The reopened plot, asked by another spelling of the same statement.
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    RunLine("?FIND(2, 1).GETTITLE()");
    lines = Lines(CommandText(">?FIND(2, 1).GETTITLE()"));
    EXPECT_EQ(lines.value(lines.indexOf(">?FIND(2, 1).GETTITLE()") + 1), before)
        << lines.join('|').toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(PlotProgramTest, ThePlotSettingsMenuIsReachedByItsLetter) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    // "P&loteinstellungen > &Layout..." after a click on the plot's margin.
    const QString layout = PlotMenuUntil({"alt+l", "l"}, "^Plot-Layout");
    ASSERT_FALSE(layout.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(layout));
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(session.WaitUntilGone("^Plot-Layout"));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
