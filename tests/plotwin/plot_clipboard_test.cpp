// Copying and pasting diagram elements through the clipboard: whole diagrams
// between plot windows, texts into elements, axes, the data-completion rules and
// the coordinates text.
#include "plotwin/plot_clipboard.h"

#include "mouse_setup.h"
#include "notice_frame.h"

#include "core/strings/new_str.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/base/clipboard.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/element_address.h"
#include "plot/model/plot_records.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"
#include "support/plot/plot_fixtures.h"
#include "support/core/test_arrays.h"
#include "platform/qt/command_route.h"
#include "platform/qt/menu.h"
#include "platform/testing/test_driver.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>

namespace {

using win::Clipboard;

// The clipboard outlives a single test, so tests that check its format start from here. A failing
// ASSERT leaves just this helper; the calling test runs on.
void EmptyClipboard() {
    ASSERT_TRUE(Clipboard::Open(win::HWND::Null));
    Clipboard::Empty();
    Clipboard::Close();
}

// The clipboard functions return nullptr on success and a message on failure. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
std::string ClipboardText() {
    NewStr text;
    EXPECT_EQ(GetClipboardText(win::HWND::Null, text), nullptr);
    return text.Text();
}

// Builds the address a mark in the window would give, without any mouse work. Indexes count from
// 0: Marked(kElemCurve, 1) is the second curve.
DiagElement Marked(int32_t type, int32_t index = 0, int32_t sub = 0) {
    DiagElement e;
    e.type = type;
    e.index = index;
    e.subIndex = sub;
    return e;
}

// A plot window with an empty page that is neither sized, shown nor painted. It serves tests that
// send commands or call the paste functions directly; those that need pixels use MouseSetup.
struct Plot {
    NoticeFrame frame;
    PlotWindow* w = nullptr;
    Plot() {
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
};

// The caller takes charge of the diagram, either by holding it in a DiagramPtr or by giving it to
// a window with AddDiagram. Several tests rely on its two curves having three and two points: a
// replaced curve shows by its new length, and an appended one gets index 2.
Diagram* SampleDiagram() {
    Diagram* d = NewDiagram(kDiagram2D);
    AddCurveFromArrays(*d, Values({0, 1, 2}), Values({1, 4, 9}), nullptr, 1, true, false);
    AddCurveFromArrays(*d, Values({0, 1}), Values({2, -1}), nullptr, 1, true, false);
    std::strcpy(SettingsOf(*d).title, "Messung 3");
    std::strcpy(SettingsOf(*d).caption, "Probe A");
    return d;
}

// The original stays in the source window while its copy goes to the target, so the records of
// both can be compared after the paste.
TEST(PlotClipboard, DiagramPastedIntoAnotherPlotEqualsTheOriginal) {
    EmptyClipboard();
    Plot source, target;
    // Axes of two groups, extra arrays, data labels and a data-set reference.
    Diagram* original = SampleDiagram(kDiagram2D);
    source.w->AddDiagram(original, 1, nullptr, -1);
    source.w->SelectDiagram(0, -1);
    // The mark is on the data area, yet the format expected on the clipboard is that of a whole
    // diagram.
    const DiagElement body = Marked(kElemDataArea);
    ASSERT_EQ(CopyDiagramElement(source.w->GetHandle(), source.w->Current(), &body), nullptr);
    EXPECT_EQ(FindClipboardFormat(), kClipDiagram);

    // An output here: it goes in without a mark and comes back naming the pasted diagram.
    DiagElement marked;
    ASSERT_TRUE(PasteIntoPlot(*target.w, &marked, false));
    ASSERT_EQ(target.w->page.Count(), 1);
    EXPECT_EQ(target.w->Current(), target.w->page.DiagramAt(0));
    EXPECT_EQ(marked.type, kElemDiagram);
    EXPECT_EQ(Records(*target.w->Current()), Records(*original));
    EXPECT_EQ(CurvesOf(*target.w->Current()).curveCount, 2);
    EXPECT_STREQ(CurvesOf(*target.w->Current()).CurveAt(0)->name, "Messung 4");
}

TEST(PlotClipboard, PasteCommandFollowsTheClipboard) {
    EmptyClipboard();
    Plot plot;
    // Asks the window anew with a fresh CommandEnabler on each call, so that an earlier answer
    // cannot carry over.
    auto enabled = [&] {
        win::CommandEnabler ce;
        ce.id = CM_PLOT_PASTE;
        plot.w->EvCommandEnable(ce);
        return ce.enabled;
    };
    EXPECT_FALSE(enabled());
    DiagramPtr d(SampleDiagram());
    const DiagElement body = Marked(kElemDiagram);
    // The diagram belongs to no window, so it is the clipboard's content alone that turns the
    // command on.
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), &body), nullptr);
    EXPECT_TRUE(enabled());
    // Pasting twice shows that a paste does not use up the clipboard. The page goes from no
    // diagram to two, and the last one, index 1, is current.
    plot.w->Send(win::WM_COMMAND, CM_PLOT_PASTE, 0);
    plot.w->Send(win::WM_COMMAND, CM_PLOT_PASTE, 0);
    EXPECT_EQ(plot.w->page.Count(), 2);
    EXPECT_EQ(plot.w->page.CurrentIndex(), 1);
}

// As a hand does it: a click on the diagram's frame marks it, Ctrl+C copies
// it, and each Ctrl+V adds a copy to the page that becomes current, marked.
TEST(PlotClipboard, MarkedDiagramCopiedAndPastedWithTheKeys) {
    RegisterPlotwinResources();
    EmptyClipboard();
    MouseSetup s;
    s.widget->setFocus();
    // Taken before the click and the pastes, which change the current diagram; each pasted copy
    // must match these bytes.
    const RecordBytes copied = Records(*s.w->Current());
    s.Click(s.FramePoint());
    const DiagElement* marked = s.w->MarkedObject();
    ASSERT_NE(marked, nullptr);
    // Either mark will do, since copying a diagram or its data area puts the same format on the
    // clipboard.
    ASSERT_TRUE(marked->type == kElemDiagram || marked->type == kElemDataArea);
    win::TestDriver::PressKey(*s.w, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(FindClipboardFormat(), kClipDiagram);
    // MouseSetup starts with two diagrams, so the pastes bring the count to 3 and then 4, with
    // index 2 and then 3 current.
    for (int32_t count = 3; count <= 4; ++count) {
        win::TestDriver::PressKey(*s.w, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(s.w->page.Count(), count);
        EXPECT_EQ(s.w->page.CurrentIndex(), count - 1);
        EXPECT_EQ(Records(*s.w->Current()), copied);
        ASSERT_NE(s.w->MarkedObject(), nullptr);
        EXPECT_EQ(s.w->MarkedObject()->type, kElemDiagram);
    }
}

// "Einfügen" of the right-button menu pastes into what the click marked: a
// copied diagram goes onto the page, a plain text becomes the marked diagram's
// title, which is then marked.
TEST(PlotClipboard, RightButtonPasteUsesTheMarkedDiagram) {
    // The count is that of the page's diagrams after the paste. The title is what the current
    // diagram must show then, and in the text case also the text put on the clipboard.
    struct Case {
        bool diagram; // else a plain text
        int32_t count;
        const char* title;
        int32_t markedType;
    };
    // A pasted diagram raises the count from 2 to 3 and has no title, as LineDiagram sets none. A
    // pasted text leaves the count at 2 and changes the title instead.
    const Case cases[] = {
        {true, 3, "", kElemDiagram},
        {false, 2, "Serie 12", kElemTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagram ? "diagram" : "text");
        EmptyClipboard();
        win::TestDriver driver;
        MouseSetup s;
        s.Click(s.FramePoint());
        ASSERT_NE(s.w->MarkedObject(), nullptr);
        if (c.diagram) {
            ASSERT_TRUE(s.w->CopyMarked());
        } else {
            ASSERT_EQ(CopyTextToClipboard(win::HWND::Null, c.title, true), nullptr);
        }
        EXPECT_TRUE(win::CommandEnabled(s.w, CM_PLOT_PASTE));
        // The choice has to be set before the click, because the click is what brings up the menu.
        driver.ChooseNextMenuItem(CM_PLOT_PASTE);
        // This spot lies left of both plot boxes, which start at x = 0.1 and 0.55. The paste thus
        // depends on the mark made by the earlier left click.
        QTest::mouseClick(s.widget, Qt::RightButton, {}, s.At(0.02, 0.02));
        QCoreApplication::processEvents();
        // Exactly one menu must have opened, and no message box, before the results of the paste
        // count for anything.
        ASSERT_EQ(driver.Menus().size(), 1u);
        EXPECT_TRUE(driver.Boxes().empty());
        EXPECT_EQ(s.w->page.Count(), c.count);
        EXPECT_STREQ(SettingsOf(*s.w->Current()).title, c.title);
        ASSERT_NE(s.w->MarkedObject(), nullptr);
        EXPECT_EQ(s.w->MarkedObject()->type, c.markedType);
    }
}

TEST(PlotClipboard, FailedPasteCommandShowsItsError) {
    win::TestDriver driver;
    Plot plot;
    plot.w->AddDiagram(SampleDiagram(kDiagram2D), 1, nullptr, -1);
    // Compared again after the failed paste, which must leave the diagram as it was.
    const RecordBytes before = Records(*plot.w->Current());
    EmptyClipboard();
    plot.w->Send(win::WM_COMMAND, CM_PLOT_PASTE, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Einfügen");
    // Error boxes pad their text with blanks.
    EXPECT_NE(driver.Boxes()[0].text.find("Kein geeignetes Datenformat!"), std::string::npos);
    EXPECT_EQ(Records(*plot.w->Current()), before);
    // Silent pastes (the command language's) show nothing.
    EXPECT_FALSE(PasteIntoPlot(*plot.w, nullptr, false));
    // Still the one box from the command: the direct call with false reports its failure by its
    // return value.
    EXPECT_EQ(driver.Boxes().size(), 1u);
}

// Copying without a mark counts as success, while a colour scale gives a message. In both cases
// the clipboard stays without a known format, which FindClipboardFormat reports as -1.
TEST(PlotClipboard, CopyingNothingOrAColourScale) {
    EmptyClipboard();
    DiagramPtr d(SampleDiagram());
    EXPECT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), nullptr), nullptr);
    EXPECT_EQ(FindClipboardFormat(), -1);
    const DiagElement scale = Marked(kElemColorRef);
    EXPECT_STREQ(CopyDiagramElement(win::HWND::Null, d.get(), &scale),
                 "Das gewünschte Format kann nicht in die Zwischenablage kopiert werden!");
    EXPECT_EQ(FindClipboardFormat(), -1);
}

// Two failures are told apart: an empty clipboard has no usable format at all, whereas a whole
// diagram is recognised but has no place inside another diagram.
TEST(PlotClipboard, PasteFailuresNameTheFormat) {
    DiagramPtr d(SampleDiagram());
    EmptyClipboard();
    DiagElement none;
    EXPECT_STREQ(PasteIntoDiagram(win::HWND::Null, d.get(), &none), "Kein geeignetes Datenformat!");

    const DiagElement body = Marked(kElemDiagram);
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), &body), nullptr);
    EXPECT_STREQ(PasteIntoDiagram(win::HWND::Null, d.get(), &none),
                 "Diagramme können hier nicht eingefügt werden!");
    // The check that precedes a paste must agree with the paste itself, or the command would be
    // offered and then fail.
    EXPECT_FALSE(CanPasteIntoDiagram(d.get(), &none));
}

TEST(PlotClipboard, PlainTextGoesIntoTheMarkedElementWithEscapedBreaks) {
    DiagramPtr d(SampleDiagram());
    // A diagram on the clipboard with plain text beside it: the text is pasted.
    const DiagElement body = Marked(kElemDiagram);
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), &body), nullptr);
    // The last argument is false so that the diagram copied just before stays on the clipboard
    // beside the text.
    ASSERT_EQ(CopyTextToClipboard(win::HWND::Null, "Zeile 1\r\nZeile 2", false), nullptr);
    DiagElement title = Marked(kElemTitle);
    EXPECT_TRUE(CanPasteIntoDiagram(d.get(), &title));
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, d.get(), &title), nullptr);
    // The C++ literal stands for a backslash and the letter n. The carriage return and line feed
    // of the text become these two characters, so the title holds no real line break.
    EXPECT_STREQ(SettingsOf(*d).title, "Zeile 1\\nZeile 2");

    DiagElement caption = Marked(kElemCaption);
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, d.get(), &caption), nullptr);
    EXPECT_STREQ(SettingsOf(*d).caption, "Zeile 1\\nZeile 2");
}

// Copying a title offers it twice, in the title's own format and as plain text for other programs.
TEST(PlotClipboard, TitleCopiedAsTextFormat) {
    DiagramPtr d(SampleDiagram());
    const DiagElement title = Marked(kElemTitle);
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), &title), nullptr);
    EXPECT_EQ(FindClipboardFormat(), kClipTitle);
    EXPECT_EQ(ClipboardText(), "Messung 3");
}

TEST(PlotClipboard, RightAxisPastedBesideTheLastYAxisGroup) {
    DiagramPtr d(SampleDiagram());
    Axis named;
    std::strcpy(named.axisName, "Rechte Achse");
    // The reference narrows the Axis to its AxisRecord part, so sizeof gives the size of the
    // record and not of the whole object.
    const AxisRecord& record = named;
    ASSERT_EQ(PutXdfOnClipboard(win::HWND::Null, &record, sizeof record, nullptr, kClipAxis),
              nullptr);
    // Looks through all groups and keeps the last that has a y axis, as a group may lack one. With
    // none found it stays -1, and the new axis is expected in group 0.
    int32_t lastY = -1;
    for (int32_t g = 0; g < AxesOf(*d).axisGroups.Count(); ++g)
        if (AxesOf(*d).AxisAt(1, g)) lastY = g;
    DiagElement none;
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, d.get(), &none), nullptr);
    EXPECT_EQ(none.type, kElemAxis);
    // An axis index combines kind and group as kind + 3 * group, with kind 1 for y. If the last y
    // axis is in group 0, the new one is in group 1 and has index 1 + 3 * 1 = 4.
    EXPECT_EQ(none.index, 1 + 3 * (lastY + 1));
    EXPECT_NE(AxesOf(*d).AxisAt(1, lastY + 1), nullptr);
}

// With nothing marked, a copied curve is appended. The count goes from 2 to 3, the element comes
// back as curve 2, and its last y value is the 9 of the first curve.
TEST(PlotClipboard, CurveCopiedAndPastedAppendsACurve) {
    DiagramPtr d(SampleDiagram());
    const DiagElement first = Marked(kElemCurve, 0);
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), &first), nullptr);
    DiagElement none;
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, d.get(), &none), nullptr);
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    EXPECT_EQ(none.type, kElemCurve);
    EXPECT_EQ(none.index, 2);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->PointCount(), 3);
    EXPECT_DOUBLE_EQ(CurvesOf(*d).CurveAt(2)->DataArray(1)->Value1D(2), 9.0);
}

// Puts a data set of the arrays (not owned) on the clipboard.
void PutDataSet(const Arry* x, const Arry* y) {
    XtdClipbdFile clip;
    const Arry* const parts[3] = {x, y, nullptr};
    ASSERT_EQ(clip.WriteDataSetArrays(parts, 2, 0, "Reihe B", 0), nullptr);
    ASSERT_EQ(clip.CopyToClipboard(win::HWND::Null, nullptr, kClipDataSet), nullptr);
}

TEST(PlotClipboard, DataSetReplacesTheMarkedCurvesDataOrAddsACurve) {
    DiagramPtr d(SampleDiagram());
    // PutDataSet does not take the arrays over, so the test keeps them in unique_ptr and frees
    // them itself.
    std::unique_ptr<Arry> x(Values({10, 20, 30, 40})), y(Values({1, 2, 3, 4}));
    PutDataSet(x.get(), y.get());
    // Curve 1 had two points. It takes over the four points and the name of the data set, and the
    // number of curves stays at 2.
    DiagElement curve = Marked(kElemCurve, 1);
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, d.get(), &curve), nullptr);
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->PointCount(), 4);
    EXPECT_DOUBLE_EQ(CurvesOf(*d).CurveAt(1)->DataArray(0)->Value1D(3), 40.0);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "Reihe B");

    // The same clipboard content again, now without a mark: the data become a third curve, whose y
    // value at index 2 is 3.
    DiagElement none;
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, d.get(), &none), nullptr);
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    EXPECT_DOUBLE_EQ(CurvesOf(*d).CurveAt(2)->DataArray(1)->Value1D(2), 3.0);
}

TEST(PlotClipboard, UnplottableDataAreRefusedAndLeaveTheDiagram) {
    DiagramPtr d(SampleDiagram());
    // Three x values against two y values. Such a set can be put on the clipboard; the refusal
    // comes at the paste, before any curve is added.
    std::unique_ptr<Arry> x(Values({1, 2, 3})), y(Values({1, 2}));
    PutDataSet(x.get(), y.get());
    DiagElement none;
    EXPECT_STREQ(PasteIntoDiagram(win::HWND::Null, d.get(), &none),
                 "Die Daten sind nicht als Kurve darstellbar!");
    EXPECT_EQ(CurvesOf(*d).curveCount, 2);
}

TEST(PlotClipboard, LegendSettingsTravelWithTheirText) {
    DiagramPtr source(SampleDiagram()), target(SampleDiagram());
    LegendRecord legend;
    // The legend is edited in a separate record, so the changes reach the diagram when SetLegend
    // writes them back.
    GetLegend(*source, legend);
    std::strcpy(legend.legendTitle, "Proben");
    legend.legendFontSize = 14;
    SetLegend(*source, legend);
    const DiagElement marked = Marked(kElemLegend);
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, source.get(), &marked), nullptr);
    EXPECT_NE(ClipboardText().find("Proben"), std::string::npos);
    DiagElement none;
    ASSERT_EQ(PasteIntoDiagram(win::HWND::Null, target.get(), &none), nullptr);
    EXPECT_EQ(none.type, kElemLegend);
    LegendRecord pasted;
    GetLegend(*target, pasted);
    EXPECT_STREQ(pasted.legendTitle, "Proben");
    // The font size is no part of the legend's text, so its arrival shows that the settings were
    // pasted too.
    EXPECT_EQ(pasted.legendFontSize, 14);
}

// MakePlottable changes the triple in place, with x, y and z in slots 0 to 2, and returns nullptr
// or a message. The blocks cover y alone, a grid alone, lengths that differ, and no data.
TEST(PlotClipboard, MakePlottableCompletesOrRefuses) {
    {
        ArrayTriple t;
        // With y alone, x is filled in as the point numbers 0, 1, 2. The y values stay as they are
        // and z stays empty.
        t.arrays[1] = Values({5, 6, 7});
        ASSERT_EQ(t.MakePlottable(), nullptr);
        ASSERT_NE(t.arrays[0], nullptr);
        EXPECT_EQ(t.arrays[0]->DimSize(0), 3);
        EXPECT_DOUBLE_EQ(t.arrays[0]->Value1D(2), 2.0);
        EXPECT_DOUBLE_EQ(t.arrays[1]->Value1D(0), 5.0);
        EXPECT_EQ(t.arrays[2], nullptr);
    }
    {
        ArrayTriple t;
        // A grid alone in slot 0 moves to slot 2 as z. New x and y arrays take its place, with 3
        // and 4 values to match the grid's two dimensions.
        t.arrays[0] = Grid(3, 4);
        ASSERT_EQ(t.MakePlottable(), nullptr);
        ASSERT_NE(t.arrays[2], nullptr);
        EXPECT_EQ(t.arrays[2]->NumDims(), 2);
        EXPECT_EQ(t.arrays[0]->DimSize(0), 3);
        EXPECT_EQ(t.arrays[1]->DimSize(0), 4);
    }
    {
        ArrayTriple t;
        // Arrays of 3 and 2 values cannot be paired. Besides the message, both slots are empty
        // afterwards, so a caller must not use the arrays after a refusal.
        t.arrays[0] = Values({1, 2, 3});
        t.arrays[1] = Values({1, 2});
        EXPECT_STREQ(t.MakePlottable(), "Die Daten sind nicht als Kurve darstellbar!");
        EXPECT_EQ(t.arrays[0], nullptr);
        EXPECT_EQ(t.arrays[1], nullptr);
    }
    {
        ArrayTriple t;
        EXPECT_STREQ(t.MakePlottable(), "Die Daten sind nicht als Kurve darstellbar!");
    }
}

TEST(PlotClipboard, CoordinatesAreTabSeparatedInTheCLocale) {
    DiagramPtr d(NewDiagram(kDiagram2D));
    Curve* c =
        AddCurveFromArrays(*d, Values({0.5, 1.5}), Values({-2.25, 1e-20}), nullptr, 1, true, false);
    ASSERT_NE(c, nullptr);
    // A locale with a decimal comma must not leak into the copied numbers.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // If the system lacks this locale, setlocale changes nothing; the expected texts are the same
    // either way.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    std::string shown, copied;
    // Fills two texts for the point: a labelled one for display, and the bare values with a tab
    // between them for the clipboard.
    ASSERT_TRUE(FormatPointCoordinates(*c, 1, -1, true, shown, copied));
    EXPECT_EQ(shown, "[1]: x=1.5, y=1e-20");
    EXPECT_EQ(copied, "1.5\t1e-20");
    ASSERT_TRUE(FormatPointCoordinates(*c, 0, -1, true, shown, copied));
    EXPECT_EQ(copied, "0.5\t-2.25");
    // The curve has points 0 and 1, so index 5 is refused.
    EXPECT_FALSE(FormatPointCoordinates(*c, 5, -1, true, shown, copied));
    // The locale belongs to the whole process and would affect later tests. The old name was kept
    // in a std::string because a later setlocale call may overwrite the text it returned.
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_EQ(CopyCoordinatesText(win::HWND::Null, "0.5\t-2.25"), nullptr);
    EXPECT_EQ(ClipboardText(), "0.5\t-2.25");
}

TEST(PlotClipboard, ContextMenuGetsTheNearestPointsCoordinates) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    const Curve& c = *CurvesOf(*d).CurveAt(0);
    // Data point 2 of the first curve is (2, 3).
    const double x = SettingsOf(*d).originX +
                     ScalingOf(*d).ValueToFraction(kAxisX, &c, 2, -1) * SettingsOf(*d).relWidth;
    // Turns a data value into a page position: origin plus the fraction along the axis times the
    // box size. With an origin of 0.1, a size of 0.35 and a fraction of 0.5 this gives 0.275.
    const double y = SettingsOf(*d).originY +
                     ScalingOf(*d).ValueToFraction(kAxisY, &c, 3, -1) * SettingsOf(*d).relHeight;
    std::vector<win::MenuItem> items;
    std::string copied;
    // Menu lines of the text (after a separator, with the entry that edits the
    // data), then the copy entry.
    ASSERT_EQ(AppendPointCoordinates(items, *d, 0, x, y, copied), 4);
    EXPECT_TRUE(items[0].IsSeparator());
    EXPECT_EQ(items[1].id, kCmPointCoordinates);
    EXPECT_EQ(items[1].text, "[2]: x=2, y=3");
    EXPECT_EQ(items[2].id, kCmPointCoordinates);
    EXPECT_EQ(items[2].text, "... bearbeiten");
    EXPECT_EQ(items[3].id, kCmCopyCoordinates);
    EXPECT_EQ(items[3].text, "... Koordinaten kopieren");
    EXPECT_EQ(copied, "2\t3");

    // AppendPointCoordinates adds to the list it gets, so the list is emptied before the second
    // call.
    items.clear();
    // At y = -0.9 the position lies below all points of the first curve. With no point near
    // enough, nothing is added, not even the separator.
    const double away =
        SettingsOf(*d).originY +
        ScalingOf(*d).ValueToFraction(kAxisY, &c, -0.9, -1) * SettingsOf(*d).relHeight;
    EXPECT_EQ(AppendPointCoordinates(items, *d, 0, x, away, copied), 0);
    EXPECT_TRUE(items.empty());
}

} // namespace
