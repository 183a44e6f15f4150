// The real-program fixture for the tests that drag a data set from the
// data-set manager into the window that fills the main window's client area.
#pragma once

#include "real_program_fixture.h"

class DataSetDragProgramTest : public RealProgramTest {
protected:
    // The manager in front of the main window, as after a click on it. Its list
    // holds the sets in its top left corner: the second entry ("2 (2D)")
    // pressed, moved past the drag threshold and released over the window that
    // fills the main window's client area, below the manager.
    void DragSecondSetIntoTheMainWindow(const QString& manager) {
        ASSERT_TRUE(session.Xdo({"windowraise", manager}));
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", manager, "25", "86", "mousedown", "1"}));
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", manager, "35", "90"}));
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", session.MainWindow(), "300", "420"}));
        ASSERT_TRUE(session.Xdo({"mouseup", "1"}));
    }

    // "Fenster > Optikfenster" (Strg+Shift+T), the data-set manager's second
    // set dragged into it, and Return on the question what to put in place
    // of its transmission values of 0 and below.
    void OpticsWindowWithTheSecondSet() {
        const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
        ASSERT_FALSE(manager.isEmpty());
        ASSERT_TRUE(session.Keys({"ctrl+shift+t"}));
        DragSecondSetIntoTheMainWindow(manager);
        ASSERT_FALSE(session.WaitForWindow("^Transmissionwerte kleiner/gleich 0").isEmpty())
            << session.ProgramOutput().toStdString();
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Transmissionwerte kleiner/gleich 0"));
    }

    // The window inside the main window gets the keyboard focus by a click at
    // a place of its own: for a data view an empty place inside the diagram's
    // box, below the manager.
    void ClickIntoTheWindow(int x = 15, int y = 420) {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Click(session.MainWindow(), x, y));
    }
};
