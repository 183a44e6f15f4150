// Mouse and key editing in a real plot window: marking with a click, nudging
// with the arrow keys, dragging the legend and a range, Esc, undo of every
// change; and the marker list and gesture classification on their own.
#include "uikit/dialogs/window_messages.h"
#include "plotwin/plot_window.h"

#include "mouse_setup.h"

#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The main frame: keeps the texts shown in the status bar's first field.
class StatusFrame : public win::Window {
public:
    using win::Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(StatusFrame);
    std::vector<std::string> texts;
    win::LRESULT EvStatus(win::WPARAM field, win::LPARAM text) {
        if (field == 1) texts.push_back(text ? reinterpret_cast<const char*>(text) : "");
        return 0;
    }
};
VQ_DEFINE_RESPONSE_TABLE(StatusFrame, win::Window,
                         win::OnMessage<&StatusFrame::EvStatus>(WM_STATUSTEXT));

TEST(DiagramMouse, ArrowKeysNudgeTheMarkedDiagramAndUndoRestoresIt) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double dx, dy;
    };
    const Case cases[] = {
        {Qt::Key_Right, {}, 0.025, 0},
        {Qt::Key_Left, {}, -0.025, 0},
        {Qt::Key_Up, {}, 0, 0.025},
        {Qt::Key_Down, {}, 0, -0.025},
        {Qt::Key_Right, Qt::ControlModifier, 0.0025, 0},
        {Qt::Key_Down, Qt::ControlModifier, 0, -0.0025},
    };
    for (const Case& c : cases) {
        MouseSetup s;
        Diagram* d = s.w->Current();
        ASSERT_EQ(d, s.first);
        const RecordBytes before = Records(*d);
        const double x = SettingsOf(*d).originX, y = SettingsOf(*d).originY;
        s.Click(s.FramePoint());
        const DiagElement* marked = s.w->MarkedObject();
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->type, kElemDiagram);
        QTest::keyClick(s.widget, c.key, c.mods);
        EXPECT_NEAR(SettingsOf(*d).originX - x, c.dx, 1e-12) << c.key;
        EXPECT_NEAR(SettingsOf(*d).originY - y, c.dy, 1e-12) << c.key;
        // The diagram is still marked and the change can be undone.
        EXPECT_NE(s.w->MarkedObject(), nullptr);
        s.w->CmUndo();
        EXPECT_EQ(Records(*s.w->Current()), before);
    }
}

TEST(DiagramMouse, ArrowKeysWithoutAMarkedElementDoNothing) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    const RecordBytes before = Records(*d);
    QTest::keyClick(s.widget, Qt::Key_Right);
    QTest::keyClick(s.widget, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Records(*d), before);
    EXPECT_EQ(s.w->undoList.Count(), 0);
}

TEST(DiagramMouse, DraggedLegendLandsWhereItWasDropped) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    ShowLegend(*d, 1);
    SetLegendPosition(*d, 0.6, 0.4, 0);
    s.Repaint();
    DblRect legend;
    ASSERT_TRUE(LayoutOf(*d).LegendRect(legend));
    const RecordBytes before = Records(*d);
    const QPoint from = s.At((legend.x0 + legend.x1) / 2, (legend.y0 + legend.y1) / 2);
    const QPoint to = from + QPoint(-60, -40);
    s.Drag(from, to, Qt::ControlModifier); // Ctrl: no snapping to the ticks
    s.Repaint();
    DblRect moved;
    ASSERT_TRUE(LayoutOf(*d).LegendRect(moved));
    const double px = 1 / s.w->scaleX, py = 1 / s.w->scaleY;
    EXPECT_NEAR(moved.x0 - legend.x0, -60 * px, 2 * px);
    EXPECT_NEAR(moved.y0 - legend.y0, 40 * py, 2 * py);
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    EXPECT_EQ(s.w->MarkedObject()->type, kElemLegend);
    s.w->CmUndo();
    EXPECT_EQ(Records(*s.w->Current()), before);
}

TEST(DiagramMouse, DraggedRangeRescalesTheAxes) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    // From 20 % to 60 % across and 30 % to 70 % up the plot box: values 2..6
    // and 3..7 on the 0..10 axes.
    const QPoint from = s.BoxPoint(0.2, 0.3), to = s.BoxPoint(0.6, 0.7);
    double left[2], right[2];
    const double n0[3] = {0, 0, 0}, n1[3] = {1, 1, 0};
    LayoutOf(*d).NormToPage(n0, left);
    LayoutOf(*d).NormToPage(n1, right);
    const RecordBytes before = Records(*d);
    s.Drag(from, to);
    const Axis* x = AxesOf(*d).AxisAt(kAxisX, 0);
    const Axis* y = AxesOf(*d).AxisAt(kAxisY, 0);
    const double tolerance = 10.0 * 2 / s.w->scaleX / (right[0] - left[0]);
    EXPECT_NEAR(x->rangeMin, 2, tolerance);
    EXPECT_NEAR(x->rangeMax, 6, tolerance);
    EXPECT_NEAR(y->rangeMin, 3, tolerance);
    EXPECT_NEAR(y->rangeMax, 7, tolerance);
    EXPECT_EQ(s.w->MarkedObject(), nullptr);
    s.w->CmUndo();
    EXPECT_EQ(Records(*s.w->Current()), before);
}

TEST(DiagramMouse, DraggedRangeRescalesTheOnlyGroupTheCurvesUse) {
    struct Case {
        uint16_t curveGroups; // 0: the first curve stays in group 1
        bool cancelled;       // the question for the group is cancelled
        int32_t rescaled;     // the group whose X axis takes the range, -1 none
    };
    const Case cases[] = {{0, false, 0}, {2, false, 1}, {3, true, -1}};
    for (const Case& c : cases) {
        win::TestDriver driver;
        MouseSetup s;
        Diagram* d = s.w->Current();
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDesc desc;
            desc.InitDefaultName(kind, 1);
            AddAxisFromDesc(*d, desc);
            AxesOf(*d).AxisAt(kind, 1)->SetRange(0, 100, 0);
            AxesOf(*d).AxisAt(kind, 1)->link = 0; // a scale of its own
        }
        // The first curve moves to group 2 alone, or a second one joins it.
        if (c.curveGroups == 2) CurvesOf(*d).firstCurve->axisGroupMask = 2;
        if (c.curveGroups == 3) {
            AddCurveFromArrays(*d, Values({0, 100}), Values({0, 100}), nullptr, 2, true, false);
            driver.OnNextModal(
                [](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDCANCEL); });
        }
        s.Repaint();
        ASSERT_EQ(AxesOf(*d).axisGroups.Count(), 2);
        s.Drag(s.BoxPoint(0.2, 0.3), s.BoxPoint(0.6, 0.7));
        EXPECT_EQ(driver.ModalRuns(), c.curveGroups == 3 ? 1 : 0);
        for (int32_t g = 0; g < 2; ++g) {
            const Axis* x = AxesOf(*d).AxisAt(kAxisX, g);
            const double full = g == 0 ? 10 : 100;
            if (g == c.rescaled)
                EXPECT_NEAR(x->rangeMax, 0.6 * full, 0.02 * full) << c.curveGroups;
            else
                EXPECT_EQ(x->rangeMax, full) << c.curveGroups << " group " << g;
        }
    }
}

TEST(DiagramMouse, ClickOnAnotherDiagramMakesItCurrentAndMarksIt) {
    MouseSetup s;
    ASSERT_EQ(s.w->Current(), s.first);
    const DblRect& f = LayoutOf(*s.second).frameRect;
    s.Click(s.At(f.x1 - 0.004, f.y1 - 0.004));
    EXPECT_EQ(s.w->Current(), s.second);
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    EXPECT_EQ(s.w->MarkedObject()->type, kElemDiagram);
    // A click on an empty spot of the page changes nothing.
    s.Click(QPoint(2, 2));
    EXPECT_EQ(s.w->Current(), s.second);
}

TEST(DiagramMouse, EscDuringAMoveKeepsTheMarkingAndTheDiagram) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    const RecordBytes before = Records(*d);
    const QPoint from = s.FramePoint();
    QTest::mousePress(s.widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(s.widget, from + QPoint(-30, 20));
    EXPECT_EQ(s.w->selection.state, uint32_t(kSelMarked | kSelButtonDown | kSelMoving));
    QTest::keyClick(s.widget, Qt::Key_Escape);
    EXPECT_EQ(s.w->selection.state, uint32_t(kSelMarked));
    QTest::mouseRelease(s.widget, Qt::LeftButton, {}, from + QPoint(-30, 20));
    EXPECT_EQ(Records(*d), before);
    EXPECT_NE(s.w->MarkedObject(), nullptr);
    QTest::keyClick(s.widget, Qt::Key_Escape);
    EXPECT_EQ(s.w->MarkedObject(), nullptr);
}

TEST(DiagramMouse, DraggingTheMarkedDiagramMovesItByTheDrag) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    const double x = SettingsOf(*d).originX, y = SettingsOf(*d).originY;
    s.Drag(s.FramePoint(), s.FramePoint() + QPoint(-50, -30), Qt::ControlModifier);
    EXPECT_NEAR(SettingsOf(*d).originX - x, -50 / s.w->scaleX, 1e-9);
    EXPECT_NEAR(SettingsOf(*d).originY - y, 30 / s.w->scaleY, 1e-9);
    EXPECT_EQ(s.w->undoList.Count(), 1);
}

TEST(DiagramMouse, DraggingTheRightEdgeOfTheMarkedDiagramWidensIt) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    const win::RECT r = s.w->selection.markers.rect;
    const QPoint edge(r.right, (r.top + r.bottom) / 2);
    QTest::mouseMove(s.widget, edge);
    EXPECT_EQ(s.w->selection.hoverMask, kEdgeRight);
    EXPECT_EQ(s.widget->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(s.widget, edge - QPoint(30, 0));
    EXPECT_EQ(s.widget->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(s.widget, edge);
    const double width = SettingsOf(*d).relWidth, x = SettingsOf(*d).originX;
    s.Drag(edge, edge + QPoint(40, 25));
    EXPECT_NEAR(SettingsOf(*d).relWidth - width, 40 / s.w->scaleX, 1e-9);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originX, x);
    EXPECT_EQ(s.w->undoList.Count(), 1);
}

// The markers of the marked curve: one square centred on each point.
void ExpectMarkersAt(const MouseSetup& s, const std::vector<QPoint>& points) {
    const MarkerList& m = s.w->selection.markers;
    ASSERT_EQ(m.Count(), int(points.size()));
    EXPECT_EQ((m.rect.left + m.rect.right) / 2, points[0].x());
    EXPECT_EQ((m.rect.top + m.rect.bottom) / 2, points[0].y());
    for (size_t k = 1; k < points.size(); ++k) {
        EXPECT_EQ(m.offsets[k].x, points[k].x() - points[0].x()) << k;
        EXPECT_EQ(m.offsets[k].y, points[k].y() - points[0].y()) << k;
    }
}

TEST(DiagramMouse, ClickOnACurveMarksItsPoints) {
    MouseSetup s;
    s.Click(s.BoxPoint(0.5, 0.5));
    const DiagElement* marked = s.w->MarkedObject();
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->type, kElemCurve);
    EXPECT_EQ(marked->index, 0);
    // One square at each end of the line, centred on the data points.
    ExpectMarkersAt(s, {s.BoxPoint(0, 0), s.BoxPoint(1, 1)});
    EXPECT_STREQ(s.w->MarkedObjectText(), "Kurve A");
}

TEST(DiagramMouse, AClickOnAThinnedCurveAsDrawnMarksItAtItsDrawnPoints) {
    MouseSetup s;
    // A zigzag between 2 and 8 drawn as a flat line at 2.
    ThinnedCurve(s, {2, 8, 2, 8, 2, 8, 2, 8, 2, 8, 2});
    // Between the drawn points 4 and 6, far from the data's own line 4 to 5.
    s.Click(s.BoxPoint(0.45, 0.2));
    const DiagElement* marked = s.w->MarkedObject();
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->type, kElemCurve);
    EXPECT_EQ(marked->index, 1);
    std::vector<QPoint> drawn;
    for (int k = 0; k < 6; ++k)
        drawn.push_back(s.BoxPoint(0.2 * k, 0.2));
    ExpectMarkersAt(s, drawn);
    // Where only the undrawn points lie nothing is hit.
    s.Click(QPoint(2, 2));
    s.Click(s.BoxPoint(0.5, 0.8));
    marked = s.w->MarkedObject();
    EXPECT_TRUE(!marked || marked->type != kElemCurve);
}

// The rows of a pixel column between two rows in a colour (0x00BBGGRR).
std::vector<int> RowsInColour(const QImage& img, int x, int from, int to, uint32_t colour) {
    const QRgb wanted =
        qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    std::vector<int> rows;
    for (int y = std::min(from, to); y <= std::max(from, to); ++y)
        if ((img.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF)) rows.push_back(y);
    return rows;
}

TEST(DiagramMouse, ErrorBarsOfAThinnedCurveStandAtItsDrawnPoints) {
    MouseSetup s;
    Curve* c = ThinnedCurve(s, std::vector<double>(11, 5));
    // Bars of 0.3 times the point's number up and down.
    std::vector<double> bars;
    for (int i = 0; i <= 10; ++i)
        bars.push_back(0.3 * i);
    c->extraKind = 0;
    c->SetExtraArray(3, Values(bars), true);
    SettingsOf(*s.w->Current()).symbolScale = 0; // bars without caps
    s.Repaint();
    const QImage img = s.widget->grab().toImage();
    const uint32_t colour = uint32_t(LayoutOf(*s.w->Current()).PaletteColor(c->colorIndex));
    const int top = s.BoxPoint(0, 0.95).y(), bottom = s.BoxPoint(0, 0.05).y();
    // Drawn point 3 is data point 6: its bar reaches 5 +- 1.8.
    const int x6 = s.BoxPoint(0.6, 0).x();
    const std::vector<int> rows = RowsInColour(img, x6, top, bottom, colour);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), s.BoxPoint(0.6, 0.68).y(), 2);
    EXPECT_NEAR(rows.back(), s.BoxPoint(0.6, 0.32).y(), 2);
    // Data point 5 is not drawn: only the line crosses its column.
    const std::vector<int> line = RowsInColour(img, s.BoxPoint(0.5, 0).x(), top, bottom, colour);
    ASSERT_FALSE(line.empty());
    EXPECT_LE(line.back() - line.front(), 2);
}

TEST(DiagramMouse, DeleteRemovesAMarkedAxisWithoutAQuestion) {
    win::TestDriver driver;
    MouseSetup s;
    Diagram* d = s.w->Current();
    AxesOf(*d).AxisAt(kAxisX, 0)->SetTitle("Zeit");
    s.Repaint();
    const RecordBytes before = Records(*d);
    const DblRect r = AxesOf(*d).AxisAt(kAxisX, 0)->axisRect;
    s.Click(s.At((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemAxis);
    EXPECT_STREQ(s.w->MarkedObjectText(), "Zeit");
    char name[40];
    EXPECT_TRUE(s.w->MarkedObjectName(name, sizeof name, -1));
    win::CommandEnabler ce;
    ce.id = CM_DELETE_MARKED;
    s.w->EvCommandEnable(ce);
    EXPECT_TRUE(ce.enabled);
    QTest::keyClick(s.widget, Qt::Key_Delete);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_NE(Records(*d), before);
    EXPECT_EQ(s.w->MarkedObject(), nullptr);
    s.w->CmUndo();
    EXPECT_EQ(Records(*s.w->Current()), before);
}

TEST(DiagramMouse, DeleteAsksBeforeRemovingTheMarkedDiagram) {
    win::TestDriver driver;
    MouseSetup s;
    Diagram* d = s.w->Current();
    const RecordBytes before = Records(*d);
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    driver.AnswerNextBox(win::IDNO);
    QTest::keyClick(s.widget, Qt::Key_Delete);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Markiertes Diagramm löschen?"), std::string::npos);
    EXPECT_EQ(s.w->page.Count(), 2);
    driver.AnswerNextBox(win::IDYES);
    QTest::keyClick(s.widget, Qt::Key_Delete);
    EXPECT_EQ(s.w->page.Count(), 1);
    EXPECT_EQ(s.w->MarkedObject(), nullptr);
    win::CommandEnabler ce;
    ce.id = CM_PLOT_UNDO;
    s.w->EvCommandEnable(ce);
    EXPECT_EQ(ce.text, "Rückgängig Diagramm löschen");
    s.w->CmUndo();
    ASSERT_EQ(s.w->page.Count(), 2);
    EXPECT_EQ(Records(*s.w->page.DiagramAt(0)), before);
}

TEST(DiagramMouse, PressingTheMarkedElementAgainWithoutMovingEndsTheMarkers) {
    MouseSetup s;
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    s.Click(s.FramePoint());
    EXPECT_EQ(s.w->selection.Classify(3, 3), kGestureReleased);
    EXPECT_FALSE(s.w->selection.HasContext());
}

TEST(DiagramMouse, FirstPressAfterFocusIsIgnored) {
    MouseSetup s;
    Diagram* d = s.w->Current();
    s.w->Send(win::WM_SETFOCUS, 0, 0);
    QTest::mousePress(s.widget, Qt::LeftButton, {}, s.FramePoint());
    QTest::mouseRelease(s.widget, Qt::LeftButton, {}, s.FramePoint());
    EXPECT_EQ(s.w->MarkedObject(), nullptr);
    EXPECT_EQ(s.w->Current(), d);
}

TEST(DiagramMouse, MarkersAreDrawnOverTheDiagramAndGoWithEsc) {
    MouseSetup s;
    // Black dots along the top edge of the rectangle, between its corners.
    auto dotsOnTop = [&](const win::RECT& r) {
        const QImage img = s.widget->grab().toImage();
        int n = 0;
        for (int x = r.left + 4; x < r.right - 4; ++x)
            if (img.pixel(x, r.top) == qRgb(0, 0, 0)) ++n;
        return n;
    };
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    const win::RECT r = s.w->selection.markers.rect;
    EXPECT_GT(dotsOnTop(r), (r.right - r.left) / 4);
    QTest::keyClick(s.widget, Qt::Key_Escape);
    EXPECT_EQ(dotsOnTop(r), 0);
}

// Counts the paint events of every widget of the program while it stands
// idle for `ms` milliseconds; with the classes of the widgets that painted.
std::pair<int, std::string> PaintsWhileIdle(int ms) {
    class Counter : public QObject {
    public:
        Counter() { qApp->installEventFilter(this); }
        ~Counter() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* target, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++paints;
                const std::string name = std::string(target->metaObject()->className()) + ' ';
                if (painters.find(name) == std::string::npos) painters += name;
            }
            return false;
        }
        int paints = 0;
        std::string painters;
    };
    // What the click itself changed is painted first.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(20);
    Counter counter;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return {counter.paints, counter.painters};
}

// A marked element shows its markers over the diagram; the window then stands
// still like any other: neither it nor the markers' layer paints again until
// something changes, whatever was marked, and also after Esc took the marking
// away. (The markers once asked for a paint whenever the window painted, so a
// plot with anything marked painted without end.)
TEST(DiagramMouse, AMarkedPlotDoesNotPaintWhileNothingHappens) {
    struct Case {
        const char* what;
        int32_t type;
        QPoint (*at)(const MouseSetup&);
    };
    const Case cases[] = {
        {"diagram", kElemDiagram, [](const MouseSetup& s) { return s.FramePoint(); }},
        {"curve", kElemCurve, [](const MouseSetup& s) { return s.BoxPoint(0.5, 0.5); }},
        {"axis", kElemAxis, [](const MouseSetup& s) { return s.BoxPoint(0.75, 0); }},
    };
    for (const Case& c : cases) {
        MouseSetup s;
        s.Click(c.at(s));
        const DiagElement* marked = s.w->MarkedObject();
        ASSERT_NE(marked, nullptr) << c.what;
        EXPECT_EQ(marked->type, c.type) << c.what;
        const auto [paints, painters] = PaintsWhileIdle(600);
        EXPECT_EQ(paints, 0) << c.what << ": " << painters;
        // A paint the window is asked for keeps the marking.
        s.widget->repaint();
        EXPECT_NE(s.w->MarkedObject(), nullptr) << c.what;
        QTest::keyClick(s.widget, Qt::Key_Escape);
        EXPECT_EQ(s.w->MarkedObject(), nullptr) << c.what;
        const auto [after, paintersAfter] = PaintsWhileIdle(300);
        EXPECT_EQ(after, 0) << c.what << " after Esc: " << paintersAfter;
    }
}

TEST(DiagramMouse, StatusBarExplainsTheGesture) {
    MouseSetup s;
    StatusFrame main;
    main.Create();
    win::App::Instance().SetMainWindow(&main);
    s.Drag(s.BoxPoint(0.2, 0.3), s.BoxPoint(0.6, 0.7));
    QCoreApplication::processEvents();
    const std::vector<std::string> range = {
        "Bereich wählen (Shift: verschieben | Strg: 3D-Bereich)", ""};
    EXPECT_EQ(main.texts, range);
    main.texts.clear();
    s.Click(s.FramePoint());
    QTest::keyClick(s.widget, Qt::Key_Left);
    QCoreApplication::processEvents();
    ASSERT_FALSE(main.texts.empty());
    EXPECT_EQ(main.texts.back(), "Verschieben: Fein mit Strg-, ausrichten mit Shift-Taste");
    win::App::Instance().SetMainWindow(nullptr);
}

// The selection alone -------------------------------------------------------------

TEST(DiagSelectionClassify, ClicksRangesAndMarkedGestures) {
    struct Case {
        uint32_t state;
        int32_t dx, dy;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 10, 10, kGestureNone},
        {kSelRangeDone, 1, 50, kGestureClick}, // small across: a click
        {kSelRangeDone, 50, 2, kGestureClick},
        {kSelRangeDone, 3, 3, kGestureRange},
        {kSelMarked | kSelPressedAgain, 0, 0, kGestureReleased},
    };
    for (const Case& c : cases) {
        DiagSelection s;
        s.state = c.state;
        s.x1 = c.dx;
        s.y1 = c.dy;
        EXPECT_EQ(s.Classify(3, 3), c.expected) << c.state << " " << c.dx << " " << c.dy;
    }
}

TEST(DiagSelectionResize, EdgesStopShortOfTheOppositeOneUnlessMirrored) {
    DiagSelection s;
    s.markers.SetRect({100, 100, 200, 150});
    s.resizeMask = kEdgeLeft;
    s.x0 = 100;
    s.x1 = 300; // dragged far across the right edge
    s.element.editFlags = kEditSidesX;
    win::RECT r = s.ResizedRect();
    EXPECT_EQ(r.left, 198);
    EXPECT_EQ(r.right, 200);
    s.element.editFlags = kEditSidesX | kEditMirror;
    r = s.ResizedRect();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right, 300);
}

TEST(MarkerListTest, CloseMarkersAreDroppedAndLongListsThinned) {
    MarkerList m;
    m.Start({10, 10}, 2, 10); // squared minimum distance 25
    m.Add({3, 4});            // exactly 5 away: kept
    m.Add({4, 4});            // closer than 5 to (3, 4): dropped
    m.Add({0, 4});            // 4 from the first: dropped
    EXPECT_EQ(m.Count(), 2);
    MarkerList many;
    many.Start({0, 0}, 0, 100000); // minimum 1 halved to 0: every point kept
    for (int32_t i = 1; i <= 5001; ++i)
        many.Add({i, 0});
    EXPECT_EQ(many.Count(), 5002);
    many.Add({6000, 0}); // above 5000: the list is thinned at distance 0 first
    EXPECT_EQ(many.Count(), 5003);
    MarkerList spaced;
    spaced.Start({0, 0}, 1, 100); // 9
    for (int32_t i = 1; i <= 5001; ++i)
        spaced.Add({3 * i, 0});
    spaced.Add({3 * 6000, 0}); // minimum 18: only every second point stays
    EXPECT_LT(spaced.Count(), 2600);
    EXPECT_GT(spaced.Count(), 2400);
}

} // namespace
