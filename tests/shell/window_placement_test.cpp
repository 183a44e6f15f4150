// New document windows in the real frame: each one is the active window and
// stands one step right of and below the one before, back at the corner when
// it would not fit; pop-up menus grey what no window answers, and the
// main window takes Ctrl+Shift+F4 of the document windows' keys.
#include "platform/qt/menu.h"
#include "platform/qt/menu_descr.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"
#include "support/shell/shell_fixture.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <vector>

namespace {

using WindowPlacementTest = ShellTest;

QPoint Place(DMDIChild* window) {
    return window->Widget()->pos();
}

TEST_F(WindowPlacementTest, NewWindowsStepDownTheAreaAndWrapBackToItsCorner) {
    int32_t counter = 1000;
    std::vector<DMDIChild*> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(NewWindow(&counter));
        QApplication::processEvents();
        EXPECT_EQ(client->Windows().ActiveChild(), made.back()) << "window " << i;
    }
    const QPoint step = Place(made[1]) - Place(made[0]);
    EXPECT_GT(step.x(), 0);
    EXPECT_EQ(step.x(), step.y());
    EXPECT_EQ(Place(made[2]) - Place(made[1]), step);

    // One that would reach beyond the area starts at its corner again.
    const QSize room = static_cast<QMdiArea*>(client->Widget())->viewport()->size();
    auto* wide = new DMDIChild(client, "Breit", &counter);
    ASSERT_TRUE(wide->CreateWithSize(room.width() - step.x(), 100, -1));
    EXPECT_EQ(Place(wide), QPoint(0, 0));

    // A place of its own is kept.
    auto* placed = new DMDIChild(client, "Platz", &counter);
    const win::POINT at{37, 41};
    ASSERT_TRUE(placed->CreateWithSize(120, 90, -1, &at));
    EXPECT_EQ(Place(placed), QPoint(37, 41));
}

TEST_F(WindowPlacementTest, PopupsGreyWhatNobodyAnswersAndTheFrameTakesCtrlShiftF4) {
    int32_t counter = 1000;
    DMDIChild* window = NewWindow(&counter);
    QApplication::processEvents();
    constexpr int kNobody = 31999;
    std::vector<win::MenuItem> items(2);
    items[0].id = shell::CM_FRAMEKEYNOOP;
    items[0].text = "Frame";
    items[1].id = kNobody;
    items[1].text = "Niemand";
    std::vector<win::MenuItem> shown;
    win::SetPopupMenuHookForTesting([&](const win::PopupMenuRequest& request) {
        shown = request.items;
        return 0;
    });
    win::TrackPopupMenu(win::Menu(items), 0, 10, 10, window);
    win::SetPopupMenuHookForTesting(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].IsEnabled());
    EXPECT_FALSE(shown[1].IsEnabled());

    // The key's command reaches the main window, which does nothing with it:
    // the window stays.
    EXPECT_TRUE(win::Window::RouteCommand(window, shell::CM_FRAMEKEYNOOP));
    QApplication::processEvents();
    ASSERT_EQ(client->Windows().DocumentWindows().size(), 1u);
    EXPECT_EQ(client->Windows().DocumentWindows()[0], window);
}

} // namespace
