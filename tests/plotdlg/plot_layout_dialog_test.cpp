// The plot layout and font dialogs on a real plot window: the menu commands open
// them, the user clicks and types, and the window's page, characters and font
// are checked afterwards.
#include "plotdlg/plot_layout_dialog.h"

#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/edit_variants.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

// The tests send both commands to the plot window as WM_COMMAND. The layout dialog is a
// win::Dialog and goes through the fixture's Open; the font dialog is a plain QFontDialog, so its
// tests register an OnQtModal handler and send the command themselves.
constexpr uint32_t kFontCommand = 6912;
constexpr uint32_t kLayoutCommand = 6915;

class PlotLayoutTest : public PlotDialogTest {
protected:
    // The base SetUp must run first because it creates w. The width is 210.01 rather than 210, so
    // every test that keeps it also relies on the A4 tolerance. Clearing modified comes last, so
    // that a 1 seen later was set by the dialog under test.
    void SetUp() override {
        PlotDialogTest::SetUp();
        Show(NewFlatDiagram());
        w->paperWidth = 210.01;
        w->paperHeight = 297;
        w->decimalChar = 0;
        w->multiplChar = 0;
        w->modified = 0;
    }
    // This overload hides the base class template of the same name, which is why the call has to
    // be qualified.
    void Open(std::function<void(VorgabeDialog&)> act) {
        PlotDialogTest::Open<VorgabeDialog>(kLayoutCommand, std::move(act));
    }
};

// The result is the offset from control 1430: 0 is portrait A4 (1430), 1 is landscape A4 (1431)
// and 2 is a free size (1432). The cases bracket the tolerance: 210.01 and 210.02 still count as
// 210, while 210.03 makes the page a free size.
TEST(PlotPageSize, A4IsRecognisedWithinTheTolerance) {
    struct Case {
        double width, height;
        int button;
    } const cases[] = {
        {210, 297, 0},    {210.01, 297, 0}, {210.03, 297, 2}, {297, 210, 1},
        {297, 210.02, 1}, {297, 297, 2},    {100, 50, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageSizeButton(c.width, c.height), c.button) << c.width << " x " << c.height;
}

TEST_F(PlotLayoutTest, LandscapeShowsItsSizeWithTheFieldsDisabled) {
    Open([&](VorgabeDialog& dlg) {
        EXPECT_TRUE(BoxChecked(dlg, 1430));
        EXPECT_FALSE(dlg.GetDlgItem(1425)->IsWindowEnabled());
        // The window holds 210.01, yet the field shows exactly 210, the nominal width of the
        // recognised format.
        EXPECT_EQ(FieldNumber(dlg, 1425), 210);
        TestDriver::Click(dlg, 1431);
        EXPECT_EQ(FieldNumber(dlg, 1425), 297);
        EXPECT_EQ(FieldNumber(dlg, 1426), 210);
        EXPECT_FALSE(dlg.GetDlgItem(1426)->IsWindowEnabled());
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(w->paperWidth, 297);
    EXPECT_EQ(w->paperHeight, 210);
    EXPECT_EQ(w->modified, 1);
    // A page change marks the plot as modified but leaves no undo step.
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(PlotLayoutTest, AFreeSizeAndTheCharactersAreStored) {
    // 0.03 off A4 is just outside the tolerance, so the dialog opens on the free size with its
    // fields enabled.
    w->paperWidth = 210.03;
    Open([&](VorgabeDialog& dlg) {
        EXPECT_TRUE(BoxChecked(dlg, 1432));
        EXPECT_TRUE(dlg.GetDlgItem(1425)->IsWindowEnabled());
        // The scroll button steps the width by one millimetre.
        auto* bar = dynamic_cast<edScrollBar*>(dlg.GetDlgItem(1427));
        ASSERT_NE(bar, nullptr);
        // In Qt the Sub action steps a slider's own value down, but the field goes up: 210.03
        // becomes 211.03.
        bar->Bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_NEAR(FieldNumber(dlg, 1425), 211.03, 1e-9);
        TestDriver::TypeText(dlg, 1425, "150.5");
        TestDriver::TypeText(dlg, 1426, "80");
        // These two clicks are what set decimalChar and multiplChar to 1; the fixture starts both
        // at 0.
        TestDriver::Click(dlg, 1436);
        TestDriver::Click(dlg, 1439);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(w->paperWidth, 150.5);
    EXPECT_EQ(w->paperHeight, 80);
    EXPECT_EQ(w->decimalChar, 1);
    EXPECT_EQ(w->multiplChar, 1);
}

TEST_F(PlotLayoutTest, InvalidSizeRestoreAndCancel) {
    w->paperWidth = 150;
    Open([&](VorgabeDialog& dlg) {
        // A width of 0.5 is refused with one message box and the dialog stays open, so the next
        // click can use button 1115 to bring back the 150 it opened with.
        TestDriver::TypeText(dlg, 1425, "0.5");
        TestDriver::Click(dlg, win::IDOK);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        TestDriver::Click(dlg, 1115);
        EXPECT_EQ(FieldNumber(dlg, 1425), 150);
        // This choice is made only to be thrown away: after Cancel decimalChar must still be 0.
        TestDriver::Click(dlg, 1436);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(w->paperWidth, 150);
    EXPECT_EQ(w->decimalChar, 0);
    EXPECT_EQ(w->modified, 0);
}

TEST_F(PlotLayoutTest, ApplyingAFontRedrawsBeforeTheDialogClosesAndCancelKeepsIt) {
    const int32_t before = w->baseFont.lfHeight;
    Diagram* d = w->Current();
    // The flag is cleared before the dialog opens, so that finding it set at Apply proves that
    // Apply itself asked for a new layout.
    LayoutOf(*d).layoutDirty = 0;
    int32_t heightAtApply = 0;
    bool dirtyAtApply = false;
    // The handler has to be registered before the command is sent, because Send runs the modal
    // dialog and the checks after it read what the handler recorded.
    TestDriver::OnQtModal([&](QWidget& window) {
        auto* dialog = qobject_cast<QFontDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        QFont font = dialog->currentFont();
        font.setFamily("Liberation Serif");
        font.setPointSizeF(20);
        dialog->setCurrentFont(font);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* apply = nullptr;
        // The button is found by its role, so the test does not depend on the language of its
        // text.
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::ApplyRole)
                apply = qobject_cast<QPushButton*>(b);
        ASSERT_NE(apply, nullptr);
        apply->click();
        // Both values are read while the dialog is still open. Read after Send, they could not
        // tell a change made by Apply from one made on closing.
        heightAtApply = w->baseFont.lfHeight;
        dirtyAtApply = LayoutOf(*d).layoutDirty != 0;
        // Rejecting after Apply must not take the font back: the height is still 200 afterwards.
        dialog->reject();
    });
    w->Send(win::WM_COMMAND, kFontCommand, 0);
    // Guards the next check: if the plot had started at 200, the height at Apply would prove
    // nothing.
    EXPECT_NE(before, 200);
    EXPECT_EQ(heightAtApply, 200); // tenths of a point
    EXPECT_TRUE(dirtyAtApply);
    EXPECT_EQ(w->baseFont.lfHeight, 200);
    // The plot keeps the Windows name of the free family.
    EXPECT_STREQ(w->baseFont.lfFaceName, "Times New Roman");
}

} // namespace

namespace {

// The font dialog opened from the plot's menu names the styles in German and
// gives each of its labels and buttons a letter of its own.
TEST_F(PlotLayoutTest, FontDialogShowsGermanStylesAndDistinctMnemonics) {
    std::vector<std::string> styles, clashes;
    std::string styleField;
    TestDriver::OnQtModal([&](QWidget& window) {
        auto* dialog = qobject_cast<QFontDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        QFont font = dialog->currentFont();
        font.setFamily("Liberation Sans");
        dialog->setCurrentFont(font);
        QApplication::processEvents();
        const QList<QListView*> lists = dialog->findChildren<QListView*>();
        ASSERT_GE(lists.size(), 2);
        // The second list view holds the styles, as the second line edit further down holds the
        // chosen style.
        QAbstractItemModel* model = lists[1]->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            auto* delegate =
                qobject_cast<QStyledItemDelegate*>(lists[1]->itemDelegateForIndex(index));
            ASSERT_NE(delegate, nullptr);
            // The user sees the delegate's display text, not the model's raw string, so the names
            // are collected through the delegate.
            styles.push_back(delegate->displayText(model->data(index), QLocale()).toStdString());
        }
        // Choosing the bold style shows its German name above the list.
        for (int row = 0; row < model->rowCount(); ++row)
            if (styles[std::size_t(row)] == "Fett") lists[1]->setCurrentIndex(model->index(row, 0));
        // Lets the new selection reach the line edit before it is read.
        QApplication::processEvents();
        styleField = dialog->findChildren<QLineEdit*>().value(1)->text().toStdString();
        std::map<QChar, int> keys;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
            // Only the first ampersand of a text is looked at. A doubled one is a literal
            // character and one at the end marks no letter, so both are skipped.
            const int at = text.indexOf(QLatin1Char('&'));
            // Letters are compared in lower case, so "&A" and "&a" clash. A text is noted only
            // when the count reaches exactly 2, so a letter used three times is listed once.
            if (at >= 0 && at + 1 < text.size() && text[at + 1] != QLatin1Char('&'))
                if (++keys[text[at + 1].toLower()] == 2) clashes.push_back(text.toStdString());
        }
        dialog->reject();
    });
    w->Send(win::WM_COMMAND, kFontCommand, 0);
    // The streamed front() is evaluated only when the check fails, and then the list has an
    // element.
    EXPECT_TRUE(clashes.empty()) << clashes.front();
    // Without this an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(styles.empty());
    for (const std::string& s : styles) {
        EXPECT_EQ(s.find("Bold"), std::string::npos) << s;
        EXPECT_EQ(s.find("Italic"), std::string::npos) << s;
    }
    EXPECT_NE(std::find(styles.begin(), styles.end(), "Fett"), styles.end());
    EXPECT_EQ(styleField, "Fett");
}

} // namespace
