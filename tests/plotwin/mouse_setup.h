// The plot window of the mouse tests: two diagrams with a line each on a page
// shown at a fixed size, and the presses, drags and clicks a hand makes on it.
#pragma once

#include "notice_frame.h"

#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A 2-D diagram with a line from (0, 0) to (10, 10) in a part of the page.
Diagram* LineDiagram(double x0, double y0);

struct MouseSetup;
// A curve of eleven points at x = 0 .. 10 in the window's current diagram, of
// which the diagram draws every second point; the window's own line is hidden.
Curve* ThinnedCurve(MouseSetup& s, const std::vector<double>& y);

struct MouseSetup {
    UndoDepth depth{10};
    NoticeFrame frame;
    PlotWindow* w = nullptr;
    QWidget* widget = nullptr;
    Diagram* first = nullptr;
    Diagram* second = nullptr;

    // With diagrams, two of them apart on the page; else an empty page.
    explicit MouseSetup(bool diagrams = true) {
        InstallCurvePainter2D();
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
        w->showPrintable = 0;
        if (diagrams) {
            first = LineDiagram(0.1, 0.5);
            second = LineDiagram(0.55, 0.05);
            w->AddDiagram(first, 1, nullptr, -1);
            w->AddDiagram(second, 1, nullptr, -1);
        }
        widget = w->Widget();
        frame.Widget()->resize(900, 636);
        frame.Widget()->show();
        w->MoveWindow(0, 0, 900, 636);
        w->ShowWindow(win::SW_SHOW);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.Widget()->window()));
        Repaint();
        // A window that just got the focus ignores its first press.
        QTest::mouseMove(widget, QPoint(1, 1));
    }
    ~MouseSetup() { win::TestDriver::ReleaseModifiers(); }
    // Paints the window; its diagrams' layout is then up to date.
    void Repaint();
    QPoint At(double x, double y) const {
        const win::POINT p = w->PagePixel(x, y);
        return {p.x, p.y};
    }
    // A press, a move in steps and a release, as a hand makes them.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseMove(widget, from);
        QTest::mousePress(widget, Qt::LeftButton, keys, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(widget, from + (to - from) * i / 4);
        QTest::mouseRelease(widget, Qt::LeftButton, keys, to);
    }
    void Click(QPoint at) {
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }
    // The pixel of a point of the current diagram's plot box (0 to 1 across it).
    QPoint BoxPoint(double nx, double ny) const;
    // A point of the current diagram's frame outside its plot box: the top
    // right corner of the frame.
    QPoint FramePoint() const;
};
