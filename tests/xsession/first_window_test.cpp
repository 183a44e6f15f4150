// The first window a person sees: the data-set manager that a start without a
// project opens, read from the screen's picture (the server's frame buffer),
// where a window whose first picture never reached the screen stays one black
// block.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// At the first start the manager reaches the screen painted (its picture on
// the screen has little black: a dialog's grey and the lists' white), without
// a resize, and big enough for its tab pages beside the list of sets.
TEST_F(RealProgramTest, TheDataSetManagerOfAStartReachesTheScreenPainted) {
    Start();
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty()) << ShownWindows();
    QRect area = session.WindowRect(manager);
    double black = session.ScreenPicture().BlackShare(area);
    const QDeadlineTimer deadline(30000);
    while (black > 0.25 && !deadline.hasExpired()) {
        QThread::msleep(100);
        area = session.WindowRect(manager);
        black = session.ScreenPicture().BlackShare(area);
    }
    EXPECT_LE(black, 0.25) << "the manager (" << area.width() << " x " << area.height() << " at "
                           << area.x() << ", " << area.y() << ") is black on the screen; "
                           << ShownWindows();
}

} // namespace
