// A new optics window from the main menu's key Ctrl+Shift+T: shown on the
// current layer, active with the focus, and with the optics window's icon in
// its title bar (the icon its settings dialogs carry too).
#include "optics_window_fixture.h"

#include "platform/qt/icon.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/window_icons.h"

#include <QMainWindow>
#include <QTest>

namespace {

QImage IconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

class OpticsWindowShowTest : public OpticsWindowTest {
protected:
    TrnFrame* OpenByKey() {
        const size_t before = OpticsWindows().size();
        frame->MainWindow()->activateWindow();
        QTest::keyClick(frame->MainWindow(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
        const std::vector<TrnFrame*> now = OpticsWindows();
        return now.size() > before ? now.back() : nullptr;
    }
};

TEST_F(OpticsWindowShowTest, CtrlShiftTShowsTheNewWindowActiveWithItsIcon) {
    TrnFrame* f = OpenByKey();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), f);
    EXPECT_EQ(f->IconId(), kOpticsWindowIcon);
    std::unique_ptr<win::Icon> icon = win::LoadIconResource(kOpticsWindowIcon, 32, 32);
    ASSERT_NE(icon, nullptr);
    const QImage shown = IconImage(f->Widget()->windowIcon());
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, IconImage(icon->GetQIcon()));
    // Not the icon of another kind.
    std::unique_ptr<win::Icon> fit = win::LoadIconResource(kFitWindowIcon, 32, 32);
    ASSERT_NE(fit, nullptr);
    EXPECT_NE(shown, IconImage(fit->GetQIcon()));
}

TEST_F(OpticsWindowShowTest, OnALayerTheNewWindowJoinsItAndTheOthersStayHidden) {
    TrnFrame* first = OpenByKey();
    ASSERT_NE(first, nullptr);
    client->Layers().SwitchLayer(2);
    Settle();
    TrnFrame* second = OpenByKey();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), second);
    EXPECT_NE(second->LayerMask() & (1u << 1), 0u);
    EXPECT_EQ(first->LayerMask() & (1u << 1), 0u);
    EXPECT_FALSE(first->IsWindowVisible());

    // Showing a window of another layer neither shows nor activates it.
    client->Layers().ShowWindowLayer(first);
    Settle();
    EXPECT_FALSE(first->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), second);
    client->Layers().SwitchLayer(0);
    Settle();
}

} // namespace
