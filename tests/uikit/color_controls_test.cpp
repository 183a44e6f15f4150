// The colour dialog, the palette in the settings, the colour fields and the
// colour buttons with their popups, driven with the mouse and keys.
#include "uikit/controls/color_controls.h"

#include "core/datasets/color_table.h"
#include "platform/testing/layout_check.h"
#include "platform/qt/dialog.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/settings/profile_key.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// The controls take the ids that follow their field: kEdit + 1 and kChkEdit + 1 are the "..."
// buttons and kChkEdit + 2 is the check box. The base ids must stay far enough apart to leave
// these free.
constexpr int kTemplateColorControls = 9361;
constexpr int kEdit = 100, kChkEdit = 110, kPick = 120, kIndexPick = 130;

void RegisterTemplateColorControls() {
    // Each host that is constructed asks for the registration, so the flag keeps it to one per
    // process.
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplateColorControls;
    t.caption = "Farben";
    t.cx = 220;
    t.cy = 120;
    t.controls = {
        {kEdit, ControlKind::Edit, "", 7, 7, 40, 12, WS_TABSTOP, {}},
        {kEdit + 1, ControlKind::Button, "...", 50, 7, 16, 12, 0, {}},
        {kChkEdit, ControlKind::Edit, "", 7, 27, 40, 12, WS_TABSTOP, {}},
        {kChkEdit + 1, ControlKind::Button, "...", 50, 27, 16, 12, 0, {}},
        {kChkEdit + 2, ControlKind::CheckBox, "Standard", 70, 27, 60, 12, BS_AUTOCHECKBOX, {}},
        {kPick, ControlKind::Button, "", 7, 47, 60, 14, 0, {}},
        {kIndexPick, ControlKind::Button, "", 7, 67, 60, 14, 0, {}},
        {IDOK, ControlKind::Button, "OK", 7, 100, 40, 14, BS_DEFPUSHBUTTON, {}},
    };
    RegisterDialogTemplate(t);
}

// A dialog that records the colour notifications of its controls.
struct ColorDialogHost : Dialog {
    // The base gets only the id, before the template exists. The body then registers it, in time
    // for Create() in Open().
    ColorDialogHost() : Dialog(nullptr, kTemplateColorControls) { RegisterTemplateColorControls(); }
    // Shown and active, so that focus changes reach the fields.
    bool Open() {
        if (!Create()) return false;
        ShowWindow(SW_SHOW);
        Widget()->activateWindow();
        // activateWindow() is only a request to the window system. This call makes the dialog
        // active for Qt at once, without which the focus tests would depend on timing.
        QApplication::setActiveWindow(Widget());
        return true;
    }
    bool EvCommand(UINT id, HWND control, UINT code) override {
        if (code == kColorChanged) notified.push_back(static_cast<int>(id));
        return Dialog::EvCommand(id, control, code);
    }
    // Ids in order of arrival with repeats kept, so that a test can check how often a control
    // spoke as well as which one.
    std::vector<int> notified;
};

// A click straight to the widget, as the window system delivers it to the window
// under the mouse (an open popup does not take it).
void ClickAt(QWidget* w, QPoint p) {
    // Both events go through sendEvent, which returns after the widget has handled them. If the
    // click opens a modal dialog, ClickAt comes back only when that dialog has closed.
    const QPointF local(p), global(w->mapToGlobal(p));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // A release names the button that went up but lists only those still held, hence NoButton
    // after LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QPoint CentreOf(const RECT& r) {
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// In the colour dialog: picks a basic colour cell.
void ClickBasic(Window& w, int cell) {
    auto* grid = dynamic_cast<ColorGrid*>(w.ChildWithId(IDC_COLOR_BASIC));
    // A failed assertion leaves this helper alone. The caller goes on to its next click, so the
    // modal dialog is still closed.
    ASSERT_NE(grid, nullptr);
    ClickAt(grid->Widget(), CentreOf(grid->CellRect(cell)));
}

void ClickCustom(Window& w, int cell) {
    auto* grid = dynamic_cast<ColorGrid*>(w.ChildWithId(IDC_COLOR_CUSTOM));
    ASSERT_NE(grid, nullptr);
    ClickAt(grid->Widget(), CentreOf(grid->CellRect(cell)));
}

class ColorTest : public ::testing::Test {
protected:
    // Every test gets a fresh fixture, so changes to the palette do not reach the next test.
    void SetUp() override { palette.InitDefault(); }
    ColorTable palette;
};

TEST_F(ColorTest, PackedColoursAreReadFromTheNumberedValues) {
    ProfileKey key(kProfileRoot, "ColorTest", true);
    // Red is in the lowest byte: 0x1E140A is red 10, green 20, blue 30.
    key.WriteIntF("RGB%d", 4, 0x1E140A);
    key.WriteIntF("RGB%d", 16, 0xFF);
    ColorTable read;
    read.InitDefault();
    const ColorTable before = read;
    // Numbered from 1: RGB4 is entry 3, RGB16 the last; the others stay.
    ReadPackedColors(read, key, "RGB%d", 1);
    EXPECT_EQ(read.entries[3], 0x1E140Au);
    EXPECT_EQ(read.entries[15], 0xFFu);
    EXPECT_EQ(read.entries[0], before.entries[0]);
    EXPECT_EQ(read.entries[4], before.entries[4]);
    // Numbered from 0: RGB4 is entry 4.
    read = before;
    // The table was put back first, since entry 3 would otherwise still hold the colour from the
    // first reading. With base 0 that entry belongs to RGB3, which was never written, so it keeps
    // its default.
    ReadPackedColors(read, key, "RGB%d", 0);
    EXPECT_EQ(read.entries[4], 0x1E140Au);
    EXPECT_EQ(read.entries[3], before.entries[3]);
}

TEST_F(ColorTest, ChoosingABasicColourWithAnUnchangedPaletteIsLikeCancel) {
    TestDriver driver;
    const ColorTable before = palette;
    // The action has to be queued before the dialog runs, because the call below does not return
    // until the dialog is closed.
    driver.OnNextModal([](Window& w) {
        ClickBasic(w, 1); // 0x80FFFF, not among the default palette
        // The low byte of 0x80FFFF is 0xFF, so the red field shows 255.
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_COLOR_RED), "255");
        TestDriver::Click(w, IDOK);
    });
    // OK gives -1 too: the basic colour has no index in the palette, and the palette itself has
    // not changed.
    EXPECT_EQ(ChooseColorWithCustom(nullptr, &palette, 0), -1);
    EXPECT_FALSE(palette.Differs(before));
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDCANCEL); });
    EXPECT_EQ(ChooseColorWithCustom(nullptr, &palette, 0), -1);
}

TEST_F(ColorTest, AChangedPaletteIsReportedEvenWithoutAnEqualCustomColour) {
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        // The cell selected here is the one that Add overwrites, so it must be clicked before the
        // numbers are typed.
        ClickCustom(w, 2);
        TestDriver::TypeText(w, IDC_COLOR_RED, "1");
        TestDriver::TypeText(w, IDC_COLOR_GREEN, "2");
        TestDriver::TypeText(w, IDC_COLOR_BLUE, "3");
        TestDriver::Click(w, IDC_COLOR_ADD);
        // Leaving the new colour selected would make it a custom colour with an index. White moves
        // the choice away, so that only the change of the palette is left to report.
        ClickBasic(w, 47); // white: no custom colour
        TestDriver::Click(w, IDOK);
    });
    const int32_t r = ChooseColorWithCustom(nullptr, &palette, 0);
    EXPECT_NE(r, -1);
    // The result is a set of flags here and not an index, so it is compared unsigned.
    EXPECT_EQ(static_cast<uint32_t>(r), kPaletteChanged | kNoCustomColour);
    EXPECT_EQ(palette.entries[2], 0x030201u);
    // A custom colour chosen: its index, from the index helper too.
    driver.OnNextModal([](Window& w) {
        ClickCustom(w, 5);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(ChooseColorIndex(nullptr, &palette, 0), 5);
}

TEST_F(ColorTest, ColourDialogScreenshotShowsEveryTextInside) {
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Farbe");
        EXPECT_FALSE(
            win::SaveScreenshot(*w.Widget(), win::ScreenshotFolder(), "colour_dialog").empty());
        // Each problem is added as a failure that does not end the action. A fatal one would skip
        // the Cancel below and leave the dialog running.
        for (const std::string& p : win::LayoutProblems(*w.Widget()))
            ADD_FAILURE() << p;
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(ChooseColorWithCustom(nullptr, &palette, 5011), -1);
}

TEST_F(ColorTest, ColorEditWithoutPaletteAndColChkEditWithNegativeValue) {
    ColorDialogHost dlg;
    auto* plain = new ColorEdit(&dlg, kEdit, nullptr, 0);
    auto* chk = new ColChkEdit(&dlg, kChkEdit, &palette, 0);
    int16_t a = 4, b = -3;
    // The field keeps the address and writes through it later, so the variable must live as long
    // as the dialog is open.
    plain->BindVar(&a);
    chk->BindVar(&b);
    ASSERT_TRUE(dlg.Open());
    EXPECT_EQ(dlg.GetDlgItemText(kEdit), "4");
    // Without a palette there is no colour to show for the number and nothing to pick from.
    EXPECT_EQ(plain->TextColour(), -1);
    EXPECT_FALSE(plain->PickButton()->IsWindowEnabled());
    // The sign stands for the check box and the magnitude for the field: -3 shows as 3 with the
    // box ticked and the field disabled.
    EXPECT_EQ(dlg.GetDlgItemText(kChkEdit), "3");
    EXPECT_TRUE(chk->Check()->IsChecked());
    EXPECT_FALSE(chk->IsWindowEnabled());
    EXPECT_FALSE(chk->PickButton()->IsWindowEnabled());
    TestDriver::Click(dlg, kChkEdit + 2); // uncheck
    EXPECT_TRUE(chk->IsWindowEnabled());
    EXPECT_TRUE(chk->PickButton()->IsWindowEnabled());
    // Unchecking stores at once, turning -3 into 3, with no need to leave the field.
    EXPECT_EQ(b, 3);
    // Field values count from 1, so 3 is entry 2.
    EXPECT_EQ(chk->TextColour(), palette.entries[2]);
    EXPECT_EQ(dlg.notified, std::vector<int>{kChkEdit});
    // Typed input is announced when the field loses the focus.
    TestDriver::TypeText(dlg, kChkEdit, "5");
    TestDriver::Focus(dlg, kEdit);
    EXPECT_EQ(b, 5);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<int>{kChkEdit, kChkEdit}), dlg.notified);
    // Locals die in reverse order, so a and b would go before dlg. Destroying the window here
    // happens while the bound variables still exist.
    dlg.Destroy();
}

TEST_F(ColorTest, PickButtonOfAColorEditTakesThePaletteIndex) {
    ColorDialogHost dlg;
    auto* edit = new ColorEdit(&dlg, kEdit, &palette, 0);
    int16_t a = 1;
    edit->BindVar(&a);
    ASSERT_TRUE(dlg.Open());
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        ClickCustom(w, 6);
        TestDriver::Click(w, IDOK);
    });
    edit->PickColour();
    // Cell 6 counts from 0 and the field from 1, so the variable becomes 7.
    EXPECT_EQ(a, 7);
    EXPECT_EQ(dlg.GetDlgItemText(kEdit), "7");
    EXPECT_EQ(dlg.notified, std::vector<int>{kEdit});
    dlg.Destroy();
}

TEST_F(ColorTest, ThePopupColourReachesTheBoundVariable) {
    ColorDialogHost dlg;
    int32_t colour = 0x123456; // not in the table
    auto* pick = new ColorPickControl(&dlg, kPick, 0, 2, &colour);
    ASSERT_TRUE(dlg.Open());
    // Away from the screen's edges the popup has room to hang where it belongs; near one it would
    // be shifted and the alignment checks below would fail.
    dlg.SetWindowPos(300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    TestDriver::Click(dlg, kPick);
    ColorPicker* popup = pick->Popup();
    ASSERT_TRUE(popup->IsWindowVisible());
    // A colour that no cell holds is shown as the choice of the bottom button.
    EXPECT_EQ(popup->GetSelection(), kPickBottom);
    EXPECT_EQ(popup->TopLabel(), "Keine Farbe (unsichtbar)");
    EXPECT_EQ(popup->BottomLabel(), "   Andere Farbe");
    // The popup hangs below the button, right-aligned with it.
    const RECT b = pick->GetWindowRect(), p = popup->GetWindowRect();
    EXPECT_EQ(p.right, b.right);
    EXPECT_EQ(p.top, b.bottom);
    ClickAt(popup->Widget(), CentreOf(popup->ItemRect(19)));
    EXPECT_FALSE(popup->IsWindowVisible());
    EXPECT_EQ(pick->Colour(), kPickerColours[19]);
    EXPECT_EQ(dlg.notified, std::vector<int>{kPick});
    // The control has the new colour and has announced it, but the bound variable changes only
    // with Store().
    EXPECT_EQ(colour, 0x123456);
    pick->Store();
    EXPECT_EQ(colour, static_cast<int32_t>(kPickerColours[19]));
    // The top button takes the reserved value.
    TestDriver::Click(dlg, kPick);
    EXPECT_EQ(popup->GetSelection(), 19);
    ClickAt(popup->Widget(), CentreOf(popup->ItemRect(kPickTop)));
    EXPECT_EQ(pick->Colour(), kColorReserved);
    dlg.Destroy();
}

TEST_F(ColorTest, PalettePickerChoosesAnIndexByKeys) {
    ColorDialogHost dlg;
    auto* pick = new ColorIndexPicker(&dlg, kIndexPick, 0, &palette);
    ASSERT_TRUE(dlg.Open());
    pick->SetIndex(15);
    TestDriver::Click(dlg, kIndexPick);
    PalettePicker* popup = pick->Popup();
    ASSERT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(popup->GetSelection(), 15);
    popup->SetHot(15);
    // KeyTarget only tells where a key would lead and leaves the hot item alone: the next line
    // still starts from cell 15.
    EXPECT_EQ(popup->KeyTarget(VK_RIGHT), kPickBottom); // right from the last cell
    EXPECT_EQ(popup->KeyTarget(VK_DOWN), kPickBottom);
    popup->SetHot(kPickBottom);
    EXPECT_EQ(popup->KeyTarget(VK_DOWN), kPickTop);
    EXPECT_EQ(popup->KeyTarget(VK_HOME), kPickTop);
    QWidget* w = popup->Widget();
    // The hot item is still the bottom button set above. Down wraps from there to the top button
    // and then enters the cells; in a row of eight, Down from cell 1 gives 1 + 8 = 9.
    QTest::keyClick(w, Qt::Key_Down);  // to the top button
    QTest::keyClick(w, Qt::Key_Down);  // to cell 0
    QTest::keyClick(w, Qt::Key_Right); // cell 1
    QTest::keyClick(w, Qt::Key_Down);  // cell 9
    EXPECT_EQ(popup->Hot(), 9);
    QTest::keyClick(w, Qt::Key_Return);
    // The picker's index counts from 0, unlike the number in a colour field.
    EXPECT_EQ(pick->Index(), 9);
    EXPECT_EQ(pick->SwatchColour(), palette.entries[9]);
    EXPECT_EQ(dlg.notified, std::vector<int>{kIndexPick});
    TestDriver::ReleaseModifiers();
    dlg.Destroy();
}

TEST_F(ColorTest, PopupNearTheScreenEdgeStaysOnTheScreen) {
    ColorDialogHost dlg;
    uint32_t colour = 0;
    auto* popup = new ColorPicker(&dlg, &colour, 0, 1, 0, 1256);
    ASSERT_TRUE(dlg.Open());
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    popup->PopupAt(POINT{sw + 50, sh - 5}, 0);
    const RECT r = popup->GetWindowRect();
    // The asked position lies beyond the right edge, so the popup is pulled in to end one pixel
    // short of it: 800 wide with a popup of 100 gives left 699.
    EXPECT_EQ(r.left, sw - popup->Width() - 1);
    EXPECT_LT(r.bottom, sh);
    // The popup reaches to the left of the given point, so an x of 10 would put its left edge off
    // the screen. Both edges are brought back to 0.
    popup->PopupAt(POINT{10, -40}, 0);
    EXPECT_EQ(popup->GetWindowRect().left, 0);
    EXPECT_EQ(popup->GetWindowRect().top, 0);
    popup->Close();
    dlg.Destroy();
}

TEST_F(ColorTest, OtherColourThatIsNoCustomColourKeepsThePopupOpen) {
    ColorDialogHost dlg;
    int32_t colour = 0;
    auto* pick = new ColorPickControl(&dlg, kPick, 0, 0, &colour);
    ASSERT_TRUE(dlg.Open());
    TestDriver::Click(dlg, kPick);
    ColorPicker* popup = pick->Popup();
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        ClickBasic(w, 3); // not one of the custom colours
        TestDriver::Click(w, IDOK);
    });
    // The click opens the colour dialog from within the popup, so the queued action has run and
    // closed it before the next line.
    ClickAt(popup->Widget(), CentreOf(popup->ItemRect(kPickBottom)));
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_TRUE(dlg.notified.empty());
    // A custom colour is taken as the colour, with the bottom button as the choice.
    driver.OnNextModal([](Window& w) {
        ClickCustom(w, 4);
        TestDriver::Click(w, IDOK);
    });
    // The popup is still open from the refused choice, so its bottom button is clicked again
    // without going through the control.
    ClickAt(popup->Widget(), CentreOf(popup->ItemRect(kPickBottom)));
    EXPECT_FALSE(popup->IsWindowVisible());
    // The custom colours belong to the ColorPicker class and are not the fixture's palette.
    EXPECT_EQ(pick->Colour(), ColorPicker::CustomColours().entries[4]);
    EXPECT_EQ(dlg.notified, std::vector<int>{kPick});
    dlg.Destroy();
}

TEST_F(ColorTest, RenderedSwatchShowsTheColour) {
    ColorDialogHost dlg;
    int32_t colour = 0x0000FF; // red
    new ColorPickControl(&dlg, kPick, kPickFrameBlack, 0, &colour);
    ASSERT_TRUE(dlg.Open());
    // Looking the control up by id also checks that the dialog hands back this very type for it.
    auto* pick = dynamic_cast<ColorPickControl*>(dlg.GetDlgItem(kPick));
    const QImage image = pick->Widget()->grab().toImage();
    const QRect r = pick->SwatchRect();
    // The swatch rectangle includes its frame, so the centre tests the filling and the corner
    // tests the frame.
    EXPECT_EQ(QColor(image.pixel(r.center())), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(r.topLeft())), QColor(0, 0, 0)); // the black frame
    dlg.Destroy();
}

} // namespace
