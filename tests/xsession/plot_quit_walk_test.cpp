// Plots made with "Plot erstellen" in the real program under a window manager:
// OK on the set the dialog opens with makes a plot of it, and quitting with
// "Nein" and "einzeln speichern" ticked asks each such plot in turn.
#include "new_diagram_step.h"
#include "real_program_fixture.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class PlotQuitWalkTest : public RealProgramTest {
protected:
    // Strg+Shift+P and Return at once in "Plotkurven": the highlighted set is
    // plotted in a diagram of the type offered.
    void PlotTheHighlightedSet() {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"ctrl+shift+p"}));
        const QString dialog = session.WaitForWindow("^Plotkurven");
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(dialog));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(TakeOfferedDiagram(session)) << session.ProgramOutput().toStdString();
        ASSERT_TRUE(session.WaitUntilGone("^Plotkurven")) << ShownWindows();
    }
};

TEST_F(PlotQuitWalkTest, QuittingWithSinglySavingAsksEveryNewPlot) {
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(PlotTheHighlightedSet());
    ASSERT_NO_FATAL_FAILURE(PlotTheHighlightedSet());
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"alt+F4"}));
    const QString query = session.WaitForWindow("Projektverwaltung");
    ASSERT_FALSE(query.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(query));
    // "Wenn nein: ... &einzeln speichern" ticked, then "&Nein".
    ASSERT_TRUE(session.Keys({"alt+e"}));
    ASSERT_TRUE(session.Keys({"alt+n"}));
    ASSERT_TRUE(session.WaitUntilGone("Projektverwaltung")) << ShownWindows();
    // Each plot asks under its own title; "&Nein" closes it unsaved.
    QStringList asked;
    for (int i = 0; i < 3; ++i) {
        const QString box = session.WaitForWindow("^Plot [0-9]", 5000);
        if (box.isEmpty()) break;
        asked << session.WindowName(box);
        session.Focus(box);
        session.Keys({"alt+n"});
        session.WaitUntilGone(QRegularExpression::escape(asked.back()), 3000);
    }
    EXPECT_EQ(asked.size(), 2) << asked.join(" | ").toStdString();
    EXPECT_TRUE(session.WaitForProgramEnd(20000)) << ShownWindows();
}

} // namespace
