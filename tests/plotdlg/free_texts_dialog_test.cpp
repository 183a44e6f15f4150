// The free texts dialog on a real plot window: the menu command or an element
// opens it, texts and positions are typed, boxes and the colour picker clicked,
// and the curves' texts, the diagram's colours and the undo list are checked.
#include "plotdlg/free_texts_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "support/plot/diagram_builder.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/color_picker.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using win::TestDriver;

// Tests queue a callback with Next before the dialog opens, either through the menu command or
// through EditTexts. The callback runs inside the modal dialog and has to end it with OK or
// Cancel, so the checks after the opening call see the final state. The builder gives both curves
// the same known values, and the fixture adds the dialog type and the click on a curve row.
constexpr uint32_t kTextsCommand = 6742;

// Both curves start alike, with "alt" at (0.5, 0.25) as first text. A field showing "alt" after a
// curve change therefore proves that it was reloaded.
Diagram* TwoCurvesFreeTextsDialog() {
    Diagram* d = NewFlatDiagram();
    for (int32_t i = 0; i < 2; ++i) {
        Curve* c =
            AddCurveFromArrays(*d, Values({0, 1, 2}), Values({0, 1, 2}), nullptr, 1, true, false);
        std::strcpy(c->texts[0].text, "alt");
        c->texts[0].x = 0.5;
        c->texts[0].y = 0.25;
        // Starting from 0 lets a test compare textFlags for equality instead of testing single
        // bits.
        c->textFlags = 0;
    }
    // The colour test relies on this, since it expects box 2443 to be checked when the dialog
    // opens.
    SettingsOf(*d).textColorAuto = 1;
    return d;
}

class FreeTextsTest : public PlotDialogTest {
protected:
    // This hides the base class template of the same name and fixes its type argument, hence the
    // qualified call.
    void Next(std::function<void(TexteDialog&)> act) {
        PlotDialogTest::Next<TexteDialog>(std::move(act));
    }
    // Item views take mouse input on their viewport, and visualItemRect gives coordinates of that
    // same viewport. The row must exist.
    static void ChooseCurve(TexteDialog& dlg, int row) {
        QListWidget* list = dlg.List()->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
};

TEST_F(FreeTextsTest, OkStoresTextsPositionsAndFlagsAsOneUndoStep) {
    Diagram* d = Show(TwoCurvesFreeTextsDialog());
    const RecordBytes before = Records(*d);
    std::string caption;
    Next([&](TexteDialog& dlg) {
        caption = dlg.GetWindowText();
        EXPECT_EQ(dlg.GetDlgItem(2462)->GetWindowText(), "alt");
        // The box is checked while textFlags is 0, so a set flag stands for the unchecked state.
        EXPECT_TRUE(BoxChecked(dlg, 2456));
        TestDriver::TypeText(dlg, 2462, "Erster");
        TestDriver::TypeText(dlg, 2464, "Dritter");
        // -10000 is still accepted. A later test shows 10000 accepted and 10000.5 refused.
        TestDriver::TypeText(dlg, 2982, "-10000");
        TestDriver::TypeText(dlg, 2455, "2.5");
        TestDriver::Click(dlg, 2458); // text 3 no longer relative to the curve
        TestDriver::Click(dlg, 2460); // text 3 chained to text 2
        TestDriver::Click(dlg, win::IDOK);
    });
    w->Send(win::WM_COMMAND, kTextsCommand, 0);
    EXPECT_EQ(caption, "Freie Texte - Plot");
    const Curve& c = *CurvesOf(*d).CurveAt(0);
    EXPECT_STREQ(c.texts[0].text, "Erster");
    EXPECT_STREQ(c.texts[2].text, "Dritter");
    EXPECT_EQ(c.texts[2].x, -10000);
    EXPECT_EQ(c.texts[2].y, 2.5);
    // The two box clicks turn 0 into 4 + 1024 = 1028, with no other bit touched.
    EXPECT_EQ(c.textFlags, (1u << 2) | (1u << 10));
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    // Reading the diagram from the window again keeps the comparison valid even if undo puts
    // another object in place of d.
    EXPECT_EQ(Records(*w->Current()), before);
}

TEST_F(FreeTextsTest, CancelLeavesTheCurveAndAddsNoUndoStep) {
    Diagram* d = Show(TwoCurvesFreeTextsDialog());
    const RecordBytes before = Records(*d);
    Next([&](TexteDialog& dlg) {
        TestDriver::TypeText(dlg, 2462, "weg");
        TestDriver::Click(dlg, 2457);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    w->Send(win::WM_COMMAND, kTextsCommand, 0);
    EXPECT_EQ(Records(*d), before);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(FreeTextsTest, TheThirdTextOfAnElementGetsTheFocusOnce) {
    Show(TwoCurvesFreeTextsDialog());
    Next([&](TexteDialog& dlg) {
        // QApplication::focusWidget reports focus for the active window only, so the dialog is
        // activated and pending events are handled before the check.
        QApplication::setActiveWindow(dlg.Widget());
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(2464)->Widget());
        // Focus leaves the third text before the curve changes. A dialog that asked for that field
        // again on each load would fail the second check.
        TestDriver::Focus(dlg, 2980);
        ChooseCurve(dlg, 1);
        QApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), dlg.GetDlgItem(2464)->Widget());
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EditTexts(*w, 0, 7); // above 2 counts as the third text
}

TEST_F(FreeTextsTest, PickingATextColourUnchecksTheCurveColour) {
    Diagram* d = Show(TwoCurvesFreeTextsDialog());
    Next([&](TexteDialog& dlg) {
        EXPECT_TRUE(BoxChecked(dlg, 2443));
        auto* pick = dynamic_cast<ColorPickControl*>(dlg.GetDlgItem(2441));
        ASSERT_NE(pick, nullptr);
        TestDriver::Click(dlg, 2441);
        ColorPicker* popup = pick->Popup();
        ASSERT_TRUE(popup->IsWindowVisible());
        // The rectangle is in the popup's own coordinates, so its centre can serve directly as the
        // local mouse position.
        const win::RECT r = popup->ItemRect(19);
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QWidget* pw = popup->Widget();
        // sendEvent delivers synchronously, so the box can be checked right after the release
        // without running the event loop.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), pw->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pw, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), pw->mapToGlobal(QPointF(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pw, &release);
        EXPECT_FALSE(BoxChecked(dlg, 2443));
        TestDriver::Click(dlg, win::IDOK);
    });
    w->Send(win::WM_COMMAND, kTextsCommand, 0);
    EXPECT_EQ(SettingsOf(*d).textColorAuto, 0);
    EXPECT_EQ(uint32_t(SettingsOf(*d).textColor), kPickerColours[19]);
}

TEST_F(FreeTextsTest, AnInvalidPositionKeepsTheCurveAndIsRefused) {
    Diagram* d = Show(TwoCurvesFreeTextsDialog());
    Next([&](TexteDialog& dlg) {
        TestDriver::TypeText(dlg, 2462, "eins");
        // One bad field blocks the whole curve: the list stays on row 0, a message box appears,
        // and "eins" is not stored although that field is valid.
        TestDriver::TypeText(dlg, 2980, "10000.5");
        ChooseCurve(dlg, 1);
        EXPECT_EQ(dlg.List()->GetCurValue(), 0);
        ASSERT_FALSE(driver.Boxes().empty());
        EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->texts[0].text, "alt");
        // With x at the limit the same click succeeds, which stores curve 0 and loads curve 1.
        TestDriver::TypeText(dlg, 2980, "10000");
        ChooseCurve(dlg, 1);
        EXPECT_EQ(dlg.List()->GetCurValue(), 1);
        EXPECT_EQ(dlg.GetDlgItem(2462)->GetWindowText(), "alt");
        TestDriver::TypeText(dlg, 2462, "zwei");
        TestDriver::Click(dlg, win::IDOK);
    });
    w->Send(win::WM_COMMAND, kTextsCommand, 0);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->texts[0].text, "eins");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->texts[0].x, 10000);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->texts[0].text, "zwei");
    // Two curves were changed, but they belong to one diagram and one dialog run, so a single undo
    // step is expected.
    EXPECT_EQ(w->undoList.Count(), 1);
}

} // namespace
