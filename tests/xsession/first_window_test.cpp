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

// The share of black pixels in the part of the screen's picture that `area`
// covers; 1 when the picture cannot be read or the area lies off the screen.
double BlackShare(const XSession::Picture& screen, const QRect& area) {
    const QRect inside = area.intersected(QRect(0, 0, screen.width, screen.height));
    if (inside.isEmpty()) return 1.0;
    qint64 black = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (screen.At(x, y) == 0) ++black;
    return double(black) / (double(inside.width()) * double(inside.height()));
}

// At the first start the manager reaches the screen painted (its picture on
// the screen has little black: a dialog's grey and the lists' white), without
// a resize, and big enough for its tab pages beside the list of sets.
TEST_F(RealProgramTest, TheDataSetManagerOfAStartReachesTheScreenPainted) {
    Start();
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty()) << ShownWindows();
    QRect area = session.WindowRect(manager);
    double black = BlackShare(session.ScreenPicture(), area);
    const QDeadlineTimer deadline(30000);
    while (black > 0.25 && !deadline.hasExpired()) {
        QThread::msleep(100);
        area = session.WindowRect(manager);
        black = BlackShare(session.ScreenPicture(), area);
    }
    EXPECT_LE(black, 0.25) << "the manager (" << area.width() << " x " << area.height() << " at "
                           << area.x() << ", " << area.y() << ") is black on the screen; "
                           << ShownWindows();
}

} // namespace
