// The image window's pop-up menus by key: Alt+K offers the copies and the chosen
// one copies, Alt+X holds the bad-pixel commands; Alt+A is the menu bar's.
#include "image_window_fixture.h"

#include "core/arrays/arry.h"
#include "datafiles/xdf_clipboard.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/window/view/popup_menus.h"
#include "platform/testing/test_driver.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <string>

namespace {

class PopupMenusTest : public ImageWindowTest {
protected:
    void PressAlt(int key) {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key(key), Qt::AltModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    bool Offers(size_t menu, int id) const {
        for (const win::MenuItem& item : driver.Menus()[menu].items)
            if (item.id == id) return true;
        return false;
    }

    win::TestDriver driver;
};

TEST_F(PopupMenusTest, TheKeysOpenTheirMenus) {
    Arry picture;
    MakePixelArray(picture, 12, 8);
    view->SetLocalImage(picture);
    Settle();

    driver.ChooseNextMenuItem(18196); // "Rohbild als Datenfeld in 16 Bit"
    PressAlt(Qt::Key_K);
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_TRUE(Offers(0, 18190));
    Arry* arrays[3] = {};
    ASSERT_EQ(ReadClipboardArrays(view->GetHandle(), arrays, -1, nullptr), nullptr);
    std::unique_ptr<Arry> copied(arrays[0]);
    delete arrays[1];
    delete arrays[2];
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->DimSize(0), 12);

    driver.ChooseNextMenuItem(0);
    PressAlt(Qt::Key_X);
    ASSERT_EQ(driver.Menus().size(), 2u);
    EXPECT_TRUE(Offers(1, 18334));

    // Alt+A stays with the menu bar's "&Ansicht".
    PressAlt(Qt::Key_A);
    EXPECT_EQ(driver.Menus().size(), 2u);
}

} // namespace
