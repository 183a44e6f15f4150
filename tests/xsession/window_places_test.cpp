// Where new windows inside the main window open and how a minimised one comes
// back, read from the screen: the active window's title bar is the only long
// band of the highlight colour in the main window's picture.
#include "new_diagram_step.h"
#include "real_program_fixture.h"

#include <QPoint>
#include <QRect>

#include <utility>
#include <vector>

namespace {

bool IsHighlight(quint32 rgb) {
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    return b >= 150 && b > r + 60 && b > g + 20;
}

// The first row with a run of at least 60 highlight pixels (tool-bar icons
// have none so long): the active title bar's top and the run's start.
struct TitleBar {
    int y = -1, left = -1;
    bool Found() const { return y >= 0; }
    QPoint Place() const { return {left, y}; }
};

TitleBar ActiveTitleBar(const XSession::Picture& picture) {
    for (int y = 0; y < picture.height; ++y) {
        int run = 0;
        for (int x = 0; x < picture.width; ++x) {
            run = IsHighlight(picture.At(x, y)) ? run + 1 : 0;
            if (run >= 60) return {y, x - run + 1};
        }
    }
    return {};
}

class WindowPlacesTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Start();
        CloseDataSetManager();
        // Room for a few steps of windows of a plot's size.
        ASSERT_TRUE(session.ResizeWindow(session.MainWindow(), 1200, 900));
        ASSERT_TRUE(session.FocusMain());
    }

    // "Fenster > Plot erstellen...", Return takes the dialog's choice, the
    // highlighted set, and the diagram's type offered.
    void MakePlot() {
        ASSERT_TRUE(session.KeysChangingWindows({"alt+f"}));
        ASSERT_TRUE(session.Keys({"p"}));
        ASSERT_FALSE(session.WaitForWindow("^Plotkurven").isEmpty());
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(TakeOfferedDiagram(session)) << session.ProgramOutput().toStdString();
        ASSERT_TRUE(session.WaitUntilGone("^Plotkurven"));
    }

    // The active title bar once it is found and differs from `before`
    // (the window's picture is painted a moment after it opens).
    TitleBar TitleBarOtherThan(const TitleBar& before) {
        TitleBar bar;
        for (int i = 0; i < 50; ++i) {
            bar = ActiveTitleBar(session.Screenshot(session.MainWindow()));
            if (bar.Found() && (bar.y != before.y || bar.left != before.left)) return bar;
            QThread::msleep(100);
        }
        return bar;
    }

    // The main window's picture once it has stopped changing: two pictures a
    // moment apart are the same (a closed menu's place and the status line's
    // hint are painted again a moment after the keys).
    XSession::Picture SettledPicture() {
        XSession::Picture last = session.Screenshot(session.MainWindow());
        for (int i = 0; i < 100; ++i) {
            QThread::msleep(100);
            XSession::Picture now = session.Screenshot(session.MainWindow());
            if (now.width > 0 && now.width == last.width && now.height == last.height &&
                now.pixels == last.pixels)
                return now;
            last = std::move(now);
        }
        return last;
    }

    // Whether Strg+R opens the plot's "Schriftart auswählen".
    bool PlotHasTheKeys() { return KeyOpensDialog("ctrl+r", "^Schriftart ausw"); }
};

TEST_F(WindowPlacesTest, ThreeNewWindowsOpenAtThreePlaces) {
    std::vector<QPoint> places;
    TitleBar last;
    for (int i = 0; i < 3; ++i) {
        MakePlot();
        last = TitleBarOtherThan(last);
        ASSERT_TRUE(last.Found()) << "window " << i;
        places.push_back(last.Place());
    }
    // Each one a step right of and below the one before.
    for (size_t i = 1; i < places.size(); ++i) {
        EXPECT_GT(places[i].x(), places[i - 1].x()) << i;
        EXPECT_GT(places[i].y(), places[i - 1].y()) << i;
    }
    EXPECT_EQ(places[2] - places[1], places[1] - places[0]);
}

TEST_F(WindowPlacesTest, AMinimisedWindowComesBackByMouse) {
    OpenCommandWindow();
    // A plot made and minimised by statements; the command window keeps the keys.
    RunLine("HANDLE HP");
    RunLine("HP = PLOT()");
    RunLine("?4713");
    ASSERT_TRUE(Lines(CommandText("4713")).contains("4713")) << ShownWindows();
    const XSession::Picture before = SettledPicture();
    ASSERT_GT(before.width, 0);
    RunLine("?HP.SHOW(2)");
    // The minimised window stands as a small title bar at the foot of the
    // area: the lowest pixels that changed.
    QRect icon;
    XSession::Picture after;
    for (int i = 0; i < 50 && icon.isEmpty(); ++i) {
        after = SettledPicture();
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        int lowest = -1;
        for (int y = after.height - 1; y >= 0 && lowest < 0; --y)
            for (int x = 0; x < after.width; ++x)
                if (after.At(x, y) != before.At(x, y)) {
                    lowest = y;
                    break;
                }
        if (lowest < after.height / 2) continue;
        // The changed pixels of the band up to its title bar's height.
        for (int y = lowest; y > lowest - 20; --y)
            for (int x = 0; x < after.width; ++x)
                if (after.At(x, y) != before.At(x, y)) icon |= QRect(x, y, 1, 1);
    }
    ASSERT_FALSE(icon.isEmpty()) << session.ProgramOutput().toStdString();
    EXPECT_FALSE(PlotHasTheKeys());
    // A double click on its title restores the window, which then has the keys.
    ASSERT_TRUE(session.Xdo({"mousemove", "--window", session.MainWindow(),
                             QString::number(icon.left() + icon.width() / 3),
                             QString::number(icon.center().y()), "click", "--repeat", "2", "1"}));
    // Back once the small title bar has left its place.
    bool iconGone = false;
    for (int i = 0; i < 50 && !iconGone; ++i) {
        const XSession::Picture now = SettledPicture();
        for (int y = icon.top(); y <= icon.bottom() && !iconGone; ++y)
            for (int x = icon.left(); x <= icon.right() && !iconGone; ++x)
                iconGone = now.width == after.width && now.height == after.height &&
                           now.At(x, y) != after.At(x, y);
    }
    ASSERT_TRUE(iconGone);
    const TitleBar back = TitleBarOtherThan({});
    ASSERT_TRUE(back.Found());
    EXPECT_LT(back.y, icon.top() - 100);
    EXPECT_TRUE(PlotHasTheKeys()) << session.ProgramOutput().toStdString();
}

} // namespace
