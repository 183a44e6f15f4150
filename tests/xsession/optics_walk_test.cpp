// Walks through the optics window of the real program under a real X server
// across a restart: the substrate index typed into "Substrat, Basisdaten..."
// comes back with its project, and the measured curve is drawn in a later
// session in the style the "Einst." page set.
#include "data_set_drag_fixture.h"
#include "project_save_step.h"

#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QString kEvaluationType = QStringLiteral("application/x-velquo-Velquo-Optikauswertung");

// How often the bytes hold the double `value` as the program stores it.
qsizetype CountDouble(const QByteArray& bytes, double value) {
    char pattern[sizeof value];
    std::memcpy(pattern, &value, sizeof value);
    return bytes.count(QByteArrayView(pattern, sizeof pattern));
}

class OpticsWalkTest : public DataSetDragProgramTest {
protected:
    // "Bearbeiten > Substrat, Basisdaten..." of the optics window by its
    // letters typed at once after a click into the window; the dialog, empty
    // when it does not show.
    QString OpenSubstrateDialog() {
        ClickIntoTheWindow();
        session.Keys({"alt+b"});
        session.Keys({"s"});
        return session.WaitForWindow("^Basisdaten, Substrat", 60000);
    }

    // In the open substrate dialog: the choice " Substratbrechungsi&ndex:" by
    // its letter puts the keys into the index field, whose whole text is
    // copied; the text.
    QString ShownSubstrateIndex() {
        EXPECT_TRUE(session.Keys({"alt+n"}));
        QThread::msleep(300);
        EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        EXPECT_TRUE(session.Keys({"ctrl+a", "ctrl+c"}));
        QString text;
        for (int i = 0; i < 20 && (text.isEmpty() || text == "leer"); ++i) {
            QThread::msleep(100);
            text = session.Clipboard();
        }
        return text.trimmed();
    }

    // The evaluation as "Alles kopieren" (Strg+Shift+C) puts it on the
    // clipboard.
    QByteArray CopiedEvaluation() {
        return ClickAndCopyUntil(15, 420, {"ctrl+shift+c"}, kEvaluationType,
                                 [](const QByteArray& data) { return !data.isEmpty(); });
    }

    // The values of the model curve as "Bearbeiten > Kopieren > Simulation"
    // puts them on the clipboard as text.
    QByteArray CopiedSimulation() {
        return ClickAndCopyUntil(
            15, 420, {"alt+b", "k", "s"}, QStringLiteral("UTF8_STRING"),
            [](const QByteArray& data) { return !data.isEmpty() && data != "leer"; });
    }

    // The program closed with Alt+F4 on the main window; every question
    // whether work is to be saved is answered No by its letter.
    void Quit() {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"alt+F4"}));
        for (int i = 0; i < 10 && !session.WaitForProgramEnd(1500); ++i) {
            QString active;
            session.Xdo({"getactivewindow"}, &active);
            if (!active.trimmed().isEmpty() && active.trimmed() != session.MainWindow())
                session.Keys({"alt+n"});
        }
        ASSERT_FALSE(session.ProgramRunning()) << ShownWindows();
    }
};

// The substrate index set from 1.52 to 1.5, the project saved, the program
// closed and started again with the project: the dialog shows 1.5, the
// evaluation holds what was saved and its model is computed with 1.5.
TEST_F(OpticsWalkTest, TheSubstrateIndexComesBackWithItsProject) {
    const QString project = session.Home() + "/substrat.dpr";
    Start();
    OpticsWindowWithTheSecondSet();
    ASSERT_GT(CountDouble(CopiedEvaluation(), 1.52), 0)
        << "the evaluation does not start with n = 1.52";
    const QByteArray modelBefore = CopiedSimulation();
    ASSERT_FALSE(OpenSubstrateDialog().isEmpty()) << ShownWindows();
    ASSERT_EQ(ShownSubstrateIndex().toDouble(), 1.52);
    ASSERT_TRUE(session.Type("1.5"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Basisdaten, Substrat")) << ShownWindows();
    const QByteArray changed = CopiedEvaluation();
    ASSERT_GT(CountDouble(changed, 1.5), 0);
    const QByteArray model = CopiedSimulation();
    ASSERT_NE(model, modelBefore) << "the model does not follow the substrate index";
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    Quit();

    Start({project});
    // The layer template "Glas" keeps its own 1.52: the reopened evaluation
    // holds each value as often as the saved one did.
    const QByteArray again = CopiedEvaluation();
    EXPECT_EQ(CountDouble(again, 1.5), CountDouble(changed, 1.5))
        << "the reopened evaluation lost n = 1.5";
    EXPECT_EQ(CountDouble(again, 1.52), CountDouble(changed, 1.52))
        << "the reopened evaluation went back to n = 1.52";
    EXPECT_EQ(CopiedSimulation(), model) << "the reopened model is not computed with n = 1.5";
    ASSERT_FALSE(OpenSubstrateDialog().isEmpty()) << ShownWindows();
    EXPECT_EQ(ShownSubstrateIndex().toDouble(), 1.5);
    ASSERT_TRUE(session.Keys({"Escape"}));
}

// Whether a pixel is drawn dark, as the measured curve is.
bool Dark(quint32 v) {
    return int(v >> 16 & 0xFF) + int(v >> 8 & 0xFF) + int(v & 0xFF) < 200;
}

// The pixels of a rectangle of a picture, row by row.
std::vector<quint32> Part(const XSession::Picture& picture, const QRect& rect) {
    std::vector<quint32> part;
    for (int y = rect.top(); y <= rect.bottom() && y < picture.height; ++y)
        for (int x = rect.left(); x <= rect.right() && x < picture.width; ++x)
            part.push_back(picture.At(x, y));
    return part;
}

class OpticsCurveStyleWalkTest : public OpticsWalkTest {
protected:
    // The optics window with the second set as its measurement, the data-set
    // manager closed so that it covers no part of the plot.
    void OpticsWindowInView() {
        OpticsWindowWithTheSecondSet();
        CloseDataSetManager();
    }

    // A click on the optics window's title bar inside the main window: the
    // window takes the keys, and nothing of its plot is chosen.
    void ActivateTheWindow() { ClickIntoTheWindow(230, 65); }

    // The model dialog "Schicht-Daten", opened by Strg+M in the optics window
    // when it does not stand open yet; empty when it does not show.
    QString ModelDialog() {
        QString dialog = session.WaitForWindow("^Schicht-Daten", 1000);
        if (!dialog.isEmpty()) return dialog;
        ActivateTheWindow();
        session.Keys({"ctrl+m"});
        return session.WaitForWindow("^Schicht-Daten", 60000);
    }

    // A rectangle of the model dialog given in the units of its template
    // (256 x 196 for the whole dialog), in the dialog's pixels: they scale
    // with the dialog's font.
    QRect InDialog(const QString& dialog, const QRect& units) {
        QString geometry;
        EXPECT_TRUE(session.Xdo({"getwindowgeometry", "--shell", dialog}, &geometry));
        static const QRegularExpression size("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)");
        const QRegularExpressionMatch m = size.match(geometry);
        EXPECT_TRUE(m.hasMatch()) << geometry.toStdString();
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        return QRect(QPoint(units.left() * w / 256, units.top() * h / 196),
                     QPoint(units.right() * w / 256, units.bottom() * h / 196));
    }

    void ClickInDialog(const QString& dialog, const QRect& units) {
        const QPoint at = InDialog(dialog, units).center();
        ASSERT_TRUE(session.Focus(dialog));
        ASSERT_TRUE(session.Click(dialog, at.x(), at.y()));
        QThread::msleep(500);
    }

    // The last page of the dialog, "Einst.", by a click on its tab at the
    // right end of the tab row.
    void ShowSettingsPage(const QString& dialog) { ClickInDialog(dialog, QRect(236, 24, 8, 10)); }

    // The box of "Datenkurve unterdrücken" on the page "Einst." as the screen
    // shows it.
    std::vector<quint32> SuppressBox(const QString& dialog) {
        return Part(session.Screenshot(dialog), InDialog(dialog, QRect(7, 57, 10, 10)));
    }

    // The model dialog closed with Strg+M, its toggle, and the main window
    // with the optics window as it then shows.
    XSession::Picture ShownWithoutDialog() {
        for (int i = 0; i < 5 && !session.WaitForWindow("^Schicht-Daten", 500).isEmpty(); ++i) {
            ActivateTheWindow();
            session.Keys({"ctrl+m"});
            session.WaitUntilGone("^Schicht-Daten", 2000);
        }
        EXPECT_TRUE(session.WaitUntilGone("^Schicht-Daten", 1000)) << ShownWindows();
        ActivateTheWindow();
        QThread::msleep(1000);
        return session.Screenshot(session.MainWindow());
    }
};

// The measured curve switched to dots ("· · · ·" on the page "Einst."), the
// program closed and started again: the later session draws the measured
// curve of a new evaluation as dots where the first one drew them, and the box
// "Datenkurve unterdrücken" stands unticked as it did then.
TEST_F(OpticsCurveStyleWalkTest, TheMeasuredCurveIsDrawnInALaterSession) {
    Start();
    OpticsWindowInView();
    const XSession::Picture lines = ShownWithoutDialog();
    ASSERT_GT(lines.width, 0);
    QString dialog = ModelDialog();
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
    ShowSettingsPage(dialog);
    const std::vector<quint32> unticked = SuppressBox(dialog);
    ClickInDialog(dialog, QRect(51, 151, 40, 14));
    const XSession::Picture dots = ShownWithoutDialog();
    ASSERT_EQ(dots.pixels.size(), lines.pixels.size());
    // The pixels only the dots draw (dark now, not with the line) and those
    // only the line drew: the window shows the new style at once.
    std::vector<size_t> dotPixels, linePixels;
    for (size_t i = 0; i < dots.pixels.size(); ++i) {
        if (Dark(dots.pixels[i]) && !Dark(lines.pixels[i])) dotPixels.push_back(i);
        if (!Dark(dots.pixels[i]) && Dark(lines.pixels[i])) linePixels.push_back(i);
    }
    ASSERT_GE(dotPixels.size(), 8u) << "the window does not draw the dots";
    ASSERT_GT(linePixels.size(), 100u) << "the window still draws the line";
    Quit();

    Start();
    OpticsWindowInView();
    const XSession::Picture later = ShownWithoutDialog();
    ASSERT_EQ(later.pixels.size(), dots.pixels.size());
    const auto dark = [&](const std::vector<size_t>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(),
                             [&](size_t i) { return Dark(later.pixels[i]); });
    };
    EXPECT_GE(dark(dotPixels) * 10, qsizetype(dotPixels.size()) * 8)
        << "of " << dotPixels.size() << " pixels of the dots " << dark(dotPixels) << " are drawn";
    EXPECT_LE(dark(linePixels) * 10, qsizetype(linePixels.size()))
        << "of " << linePixels.size() << " pixels of the line " << dark(linePixels) << " are drawn";
    dialog = ModelDialog();
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
    ShowSettingsPage(dialog);
    EXPECT_EQ(SuppressBox(dialog), unticked) << "Datenkurve unterdrücken does not stand unticked";
}

} // namespace
