// "Bildfenster" from the main menu: the new image window is shown on the
// current layer, active, and carries the image window's icon.
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "image/window/bitmap_frame.h"
#include "platform/qt/icon.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/docwin/window_icons.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sends the menu command to a client on a chosen layer and checks the frame that results. The
// fixture registers resources before the shell setup and image windows after it, and the test
// finds the new frame among the document windows by its type. IconImage renders icons to 32 by 32
// ARGB images, because QIcon has no equality operator while QImage compares pixels.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

class ImageWindowShowTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
};

TEST_F(ImageWindowShowTest, TheMenuCommandShowsTheNewWindowActiveWithItsIcon) {
    win::TestDriver driver;
    client->Layers().SwitchLayer(4);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_IMAGEWINDOW));
    // Pending events get eight rounds before the window is looked up and its state read.
    for (int i = 0; i < 8; ++i)
        QApplication::processEvents();
    BitmapFrame* image = nullptr;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* b = dynamic_cast<BitmapFrame*>(w)) image = b;
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), image);
    // Switching counts layers from 1, the mask counts bits from 0: layer 4 is bit 3, value 8.
    EXPECT_NE(image->LayerMask() & (1u << 3), 0u);
    std::unique_ptr<win::Icon> icon = win::LoadIconResource(kImageWindowIcon, 32, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconImage(image->Widget()->windowIcon()), IconImage(icon->GetQIcon()));
    client->Layers().SwitchLayer(0);
}

} // namespace
