// The image window's format buttons in the window bar: each click sets the data
// format or the Bayer matrix, the buttons show the current choice pressed; and
// the menu type "Menüs auf Basisfunktionen reduzieren" is kept in the settings
// for the next image window.
#include "image_window_fixture.h"

#include "core/arrays/arry.h"
#include "shell/client/client_windows.h"
#include "image/calib/settings/image_settings.h"
#include "shell/frame/tool_bars.h"
#include "image/window/view/window_display.h"
#include "image/window/image_window_codes.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <cstring>
#include <memory>

namespace {

// A picture of `height` rows, four columns.
Arry PictureImageToolBar(int32_t height) {
    Arry a;
    const int32_t sizes[2] = {4, height};
    a.ConstructN(kArryDouble, 2, sizes);
    const uint16_t words[4] = {900, 1900, 2900, kNoWeightTag};
    for (int32_t i = 0; i < 4 * height; ++i)
        std::memcpy(a.Data() + 8 * i, words, 8);
    return a;
}

class ImageToolBarTest : public ImageWindowTest {
protected:
    // Wide enough that every button of the window bar stands in the bar itself.
    void SetUp() override {
        ImageWindowTest::SetUp();
        frame->MainWindow()->resize(1900, 1000);
        Settle();
    }
    QToolBar& WindowBar() { return *frame->Harbor()->Bar(1); }
    QAction* Button(int command) {
        frame->Harbor()->UpdateButtons();
        for (QAction* a : WindowBar().actions())
            if (!a->isSeparator() && a->data().toInt() == command) return a;
        return nullptr;
    }
    // Clicks the button as the mouse does; false when it is missing or greyed.
    bool Click(int command) {
        QAction* a = Button(command);
        if (!a || !a->isEnabled()) return false;
        QWidget* button = WindowBar().widgetForAction(a);
        if (!button || !button->isVisible()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        return true;
    }
    bool Pressed(int command) {
        QAction* a = Button(command);
        return a && a->isCheckable() && a->isChecked();
    }
    int32_t StoredMenuType() {
        std::unique_ptr<ProfileKey> key(GetProfileKey(frame.get(), "BmpView", nullptr));
        return key ? key->ReadInt("MenuType", -1) : -1;
    }
    bool OnMenuBar(int id) { return menucheck::FindBarItem(*frame, id) != nullptr; }
};

TEST_F(ImageToolBarTest, FormatButtonsSetTheFormatCodeAndShowIt) {
    view->SetLocalImage(PictureImageToolBar(3));
    Settle();
    struct Case {
        int command;
        int32_t code;
    };
    for (const Case c : {Case{CM_BV_FORMAT_RGB16, 1}, Case{CM_BV_FORMAT_RGB8, 0},
                         Case{CM_BV_FORMAT_GREY, 2}, Case{CM_BV_FORMAT_RGB8, 0}}) {
        ASSERT_TRUE(Click(c.command)) << c.command;
        EXPECT_EQ(view->Settings().format & kFormatDataMask, c.code) << c.command;
        EXPECT_TRUE(image->State() & kWinModified) << c.command;
        for (int other : {CM_BV_FORMAT_GREY, CM_BV_FORMAT_RGB8, CM_BV_FORMAT_RGB16})
            EXPECT_EQ(Pressed(other), other == c.command) << c.command << " " << other;
    }
    // The hint of a button is the command's status text.
    EXPECT_EQ(Button(CM_BV_FORMAT_RGB16)->statusTip().toStdString(),
              "Daten als RGB-Werte mit 16 Bit Farbtiefe interpretieren");
}

// The matrix buttons turn Bayer decoding on with their matrix (seen from the top
// row: an even height counts from the other phase), off when clicked again, and
// are greyed for the grey-value format, which also ends decoding.
TEST_F(ImageToolBarTest, MatrixButtonsSwitchBayerDecoding) {
    for (const int32_t height : {3, 4}) {
        SCOPED_TRACE(height);
        view->SetLocalImage(PictureImageToolBar(height));
        Settle();
        ASSERT_TRUE(Click(CM_BV_FORMAT_RGB8));
        ASSERT_TRUE(Click(CM_BV_MATRIX_0 + 1));
        const uint16_t format = view->Settings().format;
        EXPECT_TRUE(format & kFormatBayer);
        EXPECT_EQ((format & kFormatMatrixMask) >> 5, height % 2 ? 1 : 3);
        EXPECT_EQ(view->Display().BayerMatrixIndex(format), 1);
        EXPECT_TRUE(Pressed(CM_BV_MATRIX_0 + 1));
        EXPECT_FALSE(Pressed(CM_BV_MATRIX_0));

        ASSERT_TRUE(Click(CM_BV_MATRIX_0 + 3));
        EXPECT_EQ(view->Display().BayerMatrixIndex(view->Settings().format), 3);
        ASSERT_TRUE(Click(CM_BV_MATRIX_0 + 3));
        EXPECT_FALSE(view->Settings().format & kFormatBayer);
        EXPECT_FALSE(Pressed(CM_BV_MATRIX_0 + 3));

        ASSERT_TRUE(Click(CM_BV_MATRIX_0));
        ASSERT_TRUE(Click(CM_BV_FORMAT_GREY));
        EXPECT_FALSE(view->Settings().format & kFormatBayer);
        for (int m = CM_BV_MATRIX_0; m <= CM_BV_MATRIX_3; ++m)
            EXPECT_FALSE(Click(m)) << m << " stays greyed for grey values";
    }
}

// The menu type is stored when it changes and the next image window starts with
// it.
TEST_F(ImageToolBarTest, MenuTypeIsKeptForTheNextWindow) {
    EXPECT_EQ(image->MenuType(), 0);
    EXPECT_TRUE(OnMenuBar(18101)) << "the full menu has the capture";
    ASSERT_TRUE(Choose(*view, CM_BF_MENUTYPE));
    EXPECT_EQ(image->MenuType(), 1);
    EXPECT_EQ(StoredMenuType(), 1);
    EXPECT_FALSE(OnMenuBar(18101));

    BitmapFrame* second = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(second, nullptr);
    client->Windows().ActivateWindow(second);
    Settle();
    EXPECT_EQ(second->MenuType(), 1);
    EXPECT_FALSE(OnMenuBar(18101));
    // Twice from the reduced menu gives it back, stored as 1.
    ASSERT_TRUE(Choose(*second->View(), CM_BF_MENUTYPE));
    EXPECT_EQ(StoredMenuType(), 0);
    EXPECT_TRUE(OnMenuBar(18101));
    ASSERT_TRUE(Choose(*second->View(), CM_BF_MENUTYPE));
    EXPECT_EQ(second->MenuType(), 1);
    EXPECT_EQ(StoredMenuType(), 1);
}

} // namespace
