// "&Kurvenfits" by its key Ctrl+F: the new fit window is shown on the current
// layer, active, and carries the fit window's icon.
#include "fit_window_fixture.h"

#include "platform/qt/icon.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "platform/testing/test_driver.h"
#include "shell/docwin/window_icons.h"

#include <QMainWindow>
#include <QTest>

namespace {

// Presses Ctrl+F in the main window and checks that the fit window it opens is visible, active, on
// the current layer and has its own icon. Both icons are drawn at 32 by 32 in one pixel format
// first, because images of different formats do not compare equal.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(FitWindowTest, CtrlFShowsTheNewFitWindowActiveWithItsIcon) {
    win::TestDriver driver;
    SetLine(0, 5, 2, 1, "Gerade");
    client->Layers().SwitchLayer(3);
    Settle();
    frame->MainWindow()->activateWindow();
    QTest::keyClick(frame->MainWindow(), Qt::Key_F, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    FitFrame* f = nullptr;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* fit = dynamic_cast<FitFrame*>(w)) f = fit;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), f);
    // SwitchLayer(3) pairs with bit 2 here: layer n of the menu stands at bit n - 1 of the mask.
    EXPECT_NE(f->LayerMask() & (1u << 2), 0u);
    std::unique_ptr<win::Icon> icon = win::LoadIconResource(kFitWindowIcon, 32, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconImage(f->Widget()->windowIcon()), IconImage(icon->GetQIcon()));
    client->Layers().SwitchLayer(0);
    Settle();
}

} // namespace
