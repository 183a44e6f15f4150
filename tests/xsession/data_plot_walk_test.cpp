// The data and plot paths walked in the real program under a window manager:
// the input grid typed row after row, a plot made with "Plot erstellen" and
// copied to the clipboard as SVG, and the quit that saves plots one by one.
#include "real_program_fixture.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Makes a plot of the data set that the dialog "Plot erstellen" opens with
// highlighted: Strg+Shift+P, OK at once, Yes to plotting the highlighted set,
// and the diagram type offered. False when a step does not come.
bool PlotTheHighlightedSet(XSession& session) {
    session.FocusMain();
    if (!session.Keys({"ctrl+shift+p"})) return false;
    const QString dialog = session.WaitForWindow("^Plotkurven");
    if (dialog.isEmpty() || !session.Focus(dialog) || !session.Keys({"Return"})) return false;
    // Nothing flagged: plot the highlighted set? Yes.
    const QString question = session.WaitForWindow("^Datensatzauswahl:$");
    if (question.isEmpty() || !session.Focus(question) || !session.Keys({"Return"})) return false;
    if (!session.WaitUntilGone("^Datensatzauswahl:$")) return false;
    // The diagram type for the data, as offered.
    const QString style = session.WaitForWindow("^Diagramm", 3000);
    if (!style.isEmpty()) {
        session.Focus(style);
        session.Keys({"Return"});
        session.WaitUntilGone("^Diagramm");
    }
    return session.WaitUntilGone("^Plotkurven");
}

// "Grafik kopieren" of a plot on an A4 landscape page puts an SVG on the
// clipboard that declares the paper's size, 297 x 210 mm.
TEST_F(RealProgramTest, TheClipboardSvgOfAPlotIsAsLargeAsItsPaper) {
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(PlotTheHighlightedSet(session)) << ShownWindows();
    static const QRegularExpression size(
        "<svg[^>]*\\swidth=\"([0-9.]+)mm\"[^>]*\\sheight=\"([0-9.]+)mm\"");
    QRegularExpressionMatch m;
    for (int attempt = 0; attempt < 5 && !m.hasMatch(); ++attempt) {
        ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        session.Keys({"alt+b"});
        session.Keys({"g"});
        if (session.WaitForClipboardType(QStringLiteral("image/svg+xml"), 3000))
            m = size.match(
                QString::fromUtf8(session.ClipboardData(QStringLiteral("image/svg+xml"))));
    }
    ASSERT_TRUE(m.hasMatch()) << ShownWindows();
    EXPECT_NEAR(m.captured(1).toDouble(), 297, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 210, 0.5);
}

// Two plots made with "Plot erstellen" hold work that no file has: closing the
// program with "Nein" and "einzeln speichern" ticked asks for each of them,
// and the program ends once both are answered.
TEST_F(RealProgramTest, QuittingWithSinglySavingAsksEveryNewPlot) {
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(PlotTheHighlightedSet(session)) << ShownWindows();
    ASSERT_TRUE(PlotTheHighlightedSet(session)) << ShownWindows();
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
