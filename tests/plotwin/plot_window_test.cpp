// The plot window: its page of diagrams drawn into a bitmap (draft mode, empty
// pages, the file name corner), the caption with its long and short suffix, the
// view-state word, and undo and redo with their menu texts, a removed diagram
// coming back byte for byte.
#include "plotwin/plot_window.h"

#include "platform/qt/dc.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_painters.h"
#include "support/plot/diagram_builder.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_layout.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = RecordBytes;

// The low byte of a colorref is red and the third is blue, the reverse of Qt's layout: 0x0000FF
// becomes qRgb(255, 0, 0). qRgb sets full alpha, as pixel() does for an RGB32 image, so the two
// can be compared directly.
QRgb Rgb(int32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// A 2-D diagram in a third of the page holding one line of the palette colour.
Diagram* LineDiagramPlotWindow(double x0, int16_t colour) {
    Diagram* d = NewLineDiagram(x0, 0.3, 0.25, 0.4, 0.3, 5, 5);
    Curve* c = CurvesOf(*d).CurveAt(0);
    // A palette index, not a colour. The tests turn it into pixels through PaletteColor of the
    // window that draws it, and give each diagram its own index to tell the lines apart.
    c->colorIndex = colour;
    c->symbolType = 0;
    c->lineWidth = 300;
    return d;
}

// Matches the exact value only, so a pixel blended at a line's edge is not counted. Callers
// therefore compare drawn lines with a threshold and use exact counts only for plain areas or for
// absence.
int CountColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == colour) ++n;
    return n;
}

QImage DrawToBitmap(PlotWindow& w, int width = 900, int height = 636) {
    QImage img(width, height, QImage::Format_RGB32);
    // A new QImage has undefined contents; without this fill, stray pixels could be counted as
    // ink.
    img.fill(Qt::white);
    win::BitmapDC dc(img);
    const win::RECT r{0, 0, width, height};
    w.DrawPage(dc, true, r, r);
    return img;
}

TEST(PlotWindowPage, DraftModeDrawsOnlyTheCurrentDiagramFully) {
    // The curve painter is registered per diagram kind, outside any window, and another test here
    // resets it to nullptr. Each test that needs real curves installs it itself and so does not
    // depend on the order of the tests.
    InstallCurvePainter2D();
    PlotWindow w(nullptr, "Plot");
    w.showPrintable = 0;
    const int16_t colours[3] = {2, 3, 4};
    // The diagrams start at 0.05, 0.37 and 0.69, side by side, so no line covers another one's
    // colour.
    for (int i = 0; i < 3; ++i)
        w.AddDiagram(LineDiagramPlotWindow(0.05 + 0.32 * i, colours[i]), 1, nullptr, -1);
    ASSERT_TRUE(w.SelectDiagram(1, -1));
    struct Case {
        int32_t draft;
        bool shown[3];
    };
    // Draft 0 shows every line, 1 only that of the current diagram (index 1), and -1 none, not
    // even the current one.
    for (const Case& c : {Case{0, {true, true, true}}, Case{1, {false, true, false}},
                          Case{-1, {false, false, false}}}) {
        w.draftMode = c.draft;
        const QImage img = DrawToBitmap(w);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(CountColour(img, Rgb(w.PaletteColor(colours[i]))) > 20, c.shown[i])
                << "draft " << c.draft << " diagram " << i;
    }
    // Indexes count from 0, so 3 is one past the end: the call is refused and the selection stays
    // where it was.
    EXPECT_FALSE(w.SelectDiagram(3, -1));
    EXPECT_EQ(w.page.CurrentIndex(), 1);
}

TEST(PlotWindowPage, ZoomFillsTheViewWithTheCurrentDiagram) {
    InstallCurvePainter2D();
    PlotWindow w(nullptr, "Plot");
    w.showPrintable = 0;
    w.AddDiagram(LineDiagramPlotWindow(0.05, 2), 1, nullptr, -1);
    w.AddDiagram(LineDiagramPlotWindow(0.6, 3), 1, nullptr, -1);
    // Horizontal extent of a colour in pixels. A colour that is not found leaves lo at the width
    // and hi at -1, giving -901 for a 900 pixel image, not 0.
    auto span = [&](const QImage& img, int32_t colour) {
        int lo = img.width(), hi = -1;
        const QRgb want = Rgb(w.PaletteColor(colour));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == want) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return hi - lo;
    };
    const QImage page = DrawToBitmap(w);
    const int unzoomed = span(page, 2);
    EXPECT_LT(unzoomed, 300); // a quarter of the 900 pixels
    w.zoom = 1;
    DrawToBitmap(w); // the first zoomed drawing brings the layout up to date
    const QImage zoomed = DrawToBitmap(w);
    // The diagram with its labels fills the view's height: its line grows about
    // twice as long, and the other diagram moves out of the view.
    EXPECT_GT(span(zoomed, 2), 2 * unzoomed);
    EXPECT_EQ(CountColour(zoomed, Rgb(w.PaletteColor(3))), 0);
    EXPECT_EQ(CountColour(zoomed, qRgb(224, 224, 224)) > 0, true); // outside the page is grey
}

TEST(PlotWindowPage, EmptyPageDrawsOnlyItsBackground) {
    PlotWindow w(nullptr, "Plot");
    QImage img = DrawToBitmap(w, 200, 150);
    EXPECT_EQ(CountColour(img, qRgb(255, 255, 255)), 200 * 150);
    // Green differs from the white that DrawToBitmap fills in beforehand, so a count of all 30000
    // pixels shows that DrawPage itself painted the whole area.
    w.backgroundColor = 0x00FF00;
    img = DrawToBitmap(w, 200, 150);
    EXPECT_EQ(CountColour(img, qRgb(0, 255, 0)), 200 * 150);
}

TEST(PlotWindowPage, UnboundPlotShowsUnnamedInItsCorner) {
    PlotWindow w(nullptr, "Plot");
    w.showPrintable = 0;
    Diagram* d = NewDiagram(kDiagram2D);
    // The diagram is placed away from the bottom left corner, so dark pixels found there come from
    // the name alone.
    SetDiagramOrigin(*d, 0.5, 0.5);
    SetDiagramSize(*d, 0.3, 0.3, 0.3);
    w.AddDiagram(d, 1, nullptr, -1);
    // Counts dark pixels in the lowest 25 rows and the first 150 columns. The grey limit of 100
    // takes in smoothed letter edges that an exact colour match would miss.
    auto inkBottomLeft = [](const QImage& img) {
        int n = 0;
        for (int y = img.height() - 25; y < img.height(); ++y)
            for (int x = 0; x < 150; ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        return n;
    };
    EXPECT_GT(inkBottomLeft(DrawToBitmap(w)), 10);
    w.fNamePrnPos = 0;
    EXPECT_EQ(inkBottomLeft(DrawToBitmap(w)), 0);
}

TEST(PlotWindowPage, PersistingDrawingProblemIsReportedOnce) {
    InstallCurvePainter2D();
    win::TestDriver driver;
    PlotWindow w(nullptr, "Plot");
    Diagram* d = LineDiagramPlotWindow(0.1, 2);
    w.AddDiagram(d, 1, nullptr, -1);
    // A bad data-label format is a warning; the curve is still drawn.
    auto setFormat = [d](const char* format) {
        // Starts from the defaults on each call, so that only the interval and the format differ
        // between the drawings.
        DataLabelParams labels = DefaultDataLabelParams;
        labels.interval = 1;
        std::strcpy(labels.format, format);
        CurvesOf(*d).CurveAt(0)->SetDataLabels(labels);
    };
    setFormat("%q");
    DrawToBitmap(w);
    DrawToBitmap(w);
    // Both drawings met the same bad format, but only the first may open a box.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Datenanzeige:");
    // A clean drawing re-arms the report.
    setFormat("Punkt");
    DrawToBitmap(w);
    setFormat("%q");
    DrawToBitmap(w);
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

TEST(PlotWindowPage, ErrorStopsThePageAndIsWrittenIntoTheDiagram) {
    win::TestDriver driver;
    // A painter that draws nothing and only records an error in the diagram's layout. It applies
    // to all 2-D diagrams, whichever window they are in.
    SetDiagramCurvePainter(kDiagram2D, [](Diagram& d, Curve&, int32_t) {
        LayoutOf(d).drawStatus.Set(610, 3, "Kaputt", 0);
    });
    PlotWindow w(nullptr, "Plot");
    w.AddDiagram(LineDiagramPlotWindow(0.1, 2), 1, nullptr, -1);
    w.AddDiagram(LineDiagramPlotWindow(0.6, 3), 1, nullptr, -1);
    // An earlier persisting problem is re-armed by a clean drawing.
    PlotWindow clean(nullptr, "Sauber");
    // No curve is added, so the failing painter has nothing to be called for. The clean drawing in
    // this window re-arms the report for the other one.
    clean.AddDiagram(NewDiagram(kDiagram2D), 1, nullptr, -1);
    DrawToBitmap(clean);
    const QImage img = DrawToBitmap(w);
    // Reset before the first ASSERT, which would leave the test on failure and let the failing
    // painter stay registered for later tests.
    SetDiagramCurvePainter(kDiagram2D, nullptr);
    // Both diagrams have a curve and would fail, yet a single box is expected: the page is given
    // up at the first error.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Abbruch nach Fehler beim Zeichnen von Diagramm 2!");
    EXPECT_GT(CountColour(img, qRgb(255, 0, 0)), 10); // the message in red
}

TEST(PlotWindowCaption, LongAndShortDiagramSuffix) {
    PlotWindow w(nullptr, std::string(70, 'N').c_str());
    w.AddDiagram(NewDiagram(kDiagram2D), 1, nullptr, -1);
    // With one diagram there is no suffix, even though it is asked for.
    EXPECT_EQ(std::string(w.MakeCaption(nullptr, true)), std::string(70, 'N'));
    w.AddDiagram(NewDiagram(kDiagram2D), 1, nullptr, -1);
    std::strcpy(w.title, "Plot 1");
    // Adding the second diagram left the first one current; the caption counts from 1.
    EXPECT_STREQ(w.MakeCaption(nullptr, true), "Plot 1, Diagramm 1");
    // memset writes no terminator, so the next line has to end the string.
    std::memset(w.title, 'N', 70);
    w.title[70] = 0;
    for (int i = 0; i < 3; ++i)
        w.AddDiagram(NewDiagram(kDiagram2D), 1, nullptr, -1);
    w.SelectDiagram(2, -1);
    // The long suffix would make 70 + 12 = 82 characters, over the limit of 79 checked below; the
    // short one makes 70 + 7 = 77.
    EXPECT_EQ(std::string(w.MakeCaption(nullptr, true)), std::string(70, 'N') + ", Dgm 3");
    // With a prefix the name is shortened and ends in "...".
    const std::string withPrefix = w.MakeCaption("Plotdatei.dgm: ", true);
    // 15 for the prefix, 53 letters, 3 dots and 7 for the suffix make 78 characters. The name
    // gives way, while prefix and suffix stay whole.
    EXPECT_EQ(withPrefix, "Plotdatei.dgm: " + std::string(53, 'N') + "..., Dgm 3");
    EXPECT_LE(withPrefix.size(), 79u);
    // A bound plot puts its file name first.
    std::strcpy(w.title, "Plot");
    w.plotFileName = "/daten/messung.dgm";
    w.boundToFile = 1;
    // The directory is dropped from the file name, and false leaves out the suffix although the
    // window holds five diagrams.
    EXPECT_STREQ(w.MakeCaption(nullptr, false), "messung.dgm: Plot");
}

TEST(PlotWindowView, ViewStateWord) {
    PlotWindow w(nullptr, "Plot");
    // 0x6B is 0110 1011 and 0x15 is 0001 0101. The expected values fit a signed draftMode in the
    // lowest two bits: 11 gives -1 and 01 gives 1. ViewState must pack the fields back into the
    // same word.
    w.SetViewState(0x6B);
    EXPECT_EQ(w.draftMode, -1);
    EXPECT_EQ(w.showIndexes, 0);
    EXPECT_EQ(w.showPrintable, 1);
    EXPECT_EQ(w.zoom, 0);
    EXPECT_EQ(w.sizeMode, 3);
    EXPECT_EQ(w.ViewState(), 0x6B);
    w.SetViewState(0x15);
    EXPECT_EQ(w.draftMode, 1);
    EXPECT_EQ(w.showIndexes, 1);
    EXPECT_EQ(w.zoom, 1);
    EXPECT_EQ(w.ViewState(), 0x15);
}

// Two named diagrams, the first one current. The depth is declared before the window, so it is
// constructed first and destroyed last, and the window lives entirely within it.
struct UndoPage {
    UndoDepth depth{10};
    PlotWindow w{nullptr, "Plot"};
    UndoPage() {
        for (int i = 0; i < 2; ++i) {
            const int32_t n =
                w.AddDiagram(LineDiagramPlotWindow(0.1 + 0.4 * i, int16_t(2 + i)), 1, nullptr, -1);
            std::snprintf(w.page.EntryAt(n)->name, kPlotNameSize, "Diagramm %c", 'A' + i);
        }
    }
    // A disabled command yields "(aus)", so one comparison checks both the enabling and the text.
    std::string UndoText() {
        win::CommandEnabler ce;
        w.CeUndo(ce);
        return ce.enabled ? ce.text : std::string("(aus)");
    }
    std::string RedoText() {
        win::CommandEnabler ce;
        w.CeRedo(ce);
        return ce.enabled ? ce.text : std::string("(aus)");
    }
};

TEST(PlotWindowUndo, RemovedDiagramComesBackByteForByte) {
    UndoPage p;
    // Taken before the removal, as a copy of the bytes; the diagram pointer must not be relied on
    // afterwards.
    const Bytes before = Records(*p.w.page.DiagramAt(1));
    EXPECT_EQ(p.UndoText(), "(aus)");
    p.w.RemoveDiagram(1, true);
    EXPECT_EQ(p.w.page.Count(), 1);
    EXPECT_EQ(p.UndoText(), "Rückgängig Diagramm löschen");
    p.w.CmUndo();
    ASSERT_EQ(p.w.page.Count(), 2);
    // The restored diagram returns to its old index and becomes the current one, although diagram
    // 0 was current before.
    EXPECT_EQ(p.w.page.CurrentIndex(), 1);
    // The name belongs to the page entry and not to the diagram, so comparing the records would
    // not cover it.
    EXPECT_STREQ(p.w.page.EntryAt(1)->name, "Diagramm B");
    EXPECT_EQ(Records(*p.w.page.DiagramAt(1)), before);
    EXPECT_EQ(p.w.undoList.Count(), 0);
    EXPECT_EQ(p.UndoText(), "(aus)");
}

TEST(PlotWindowUndo, ChangesUndoneAndRedoneWithTheirMenuTexts) {
    UndoPage p;
    const Bytes original = Records(*p.w.Current());
    // SnapshotCurrent has to come before the change, since it keeps the state to return to; each
    // call makes one undo step.
    SetDiagramOrigin(*p.w.SnapshotCurrent(), 0.2, 0.2);
    const Bytes first = Records(*p.w.Current());
    SetDiagramOrigin(*p.w.SnapshotCurrent(), 0.3, 0.3);
    EXPECT_EQ(p.UndoText(), "Rückgängig Diagramm 1");
    EXPECT_EQ(p.RedoText(), "(aus)");
    p.w.CmUndo();
    EXPECT_EQ(Records(*p.w.Current()), first);
    p.w.CmUndo();
    EXPECT_EQ(Records(*p.w.Current()), original);
    EXPECT_EQ(p.RedoText(), "Wiederherstellen Diagramm 1");
    // One redo leads back to origin 0.2. The step to 0.3 is still waiting, and the next change has
    // to discard it.
    p.w.CmRedo();
    EXPECT_EQ(Records(*p.w.Current()), first);
    // A change after an undo ends the redo history.
    SetDiagramOrigin(*p.w.SnapshotCurrent(), 0.4, 0.4);
    EXPECT_EQ(p.RedoText(), "(aus)");
}

TEST(PlotWindowUndo, MoreRecentOfRemovalAndChangeIsUndoneFirst) {
    {
        // The removal is newer: it comes back first.
        UndoPage p;
        SetDiagramOrigin(*p.w.SnapshotCurrent(), 0.2, 0.2);
        p.w.RemoveDiagram(1, true);
        p.w.CmUndo();
        EXPECT_EQ(p.w.page.Count(), 2);
        EXPECT_EQ(p.w.page.CurrentIndex(), 1);
        // Undoing the removal made diagram 1 current. The change belongs to diagram 0, which must
        // be selected again before its own history can be undone.
        p.w.SelectDiagram(0, -1);
        EXPECT_EQ(SettingsOf(*p.w.Current()).originX, 0.2);
        p.w.CmUndo();
        EXPECT_NE(SettingsOf(*p.w.Current()).originX, 0.2);
    }
    {
        // The change is newer: it is reverted first.
        UndoPage p;
        p.w.RemoveDiagram(1, true);
        SetDiagramOrigin(*p.w.SnapshotCurrent(), 0.2, 0.2);
        p.w.CmUndo();
        EXPECT_EQ(p.w.page.Count(), 1);
        EXPECT_NE(SettingsOf(*p.w.Current()).originX, 0.2);
        EXPECT_EQ(p.UndoText(), "Rückgängig Diagramm löschen");
        p.w.CmUndo();
        EXPECT_EQ(p.w.page.Count(), 2);
    }
}

TEST(PlotWindowUndo, DepthZeroKeepsNothing) {
    UndoPage p;
    // Set after the fixture has asked for 10, so the depth in force at the time of the change
    // counts, not the one at the window's construction.
    SetDiagramUndoDepth(0);
    SetDiagramOrigin(*p.w.SnapshotCurrent(), 0.2, 0.2);
    p.w.RemoveDiagram(1, true);
    EXPECT_EQ(p.w.undoList.Count(), 0);
    EXPECT_EQ(p.UndoText(), "(aus)");
}

} // namespace
