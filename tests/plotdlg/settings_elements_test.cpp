// The plot window's elements and menu commands reach the contour, size, layout,
// polynomial, free-text and font dialogs through the element-dialog hook: no
// "not available" notice is left for them.
#include "plotdlg/free_texts_dialog.h"
#include "plotdlg/plot_layout_dialog.h"
#include "plotdlg/polynomial_dialog.h"
#include "plotdlg/size_layout_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/element_address.h"
#include "plotwin/plot_window.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QFontDialog>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using win::TestDriver;

// Runs each element test on a flat diagram of three curves, so the indices 0 to 2 all name a real
// curve. The tests that go through an element call Edit, which opens the dialog through
// EditElement, lets the test inspect it and then cancels it. The menu commands are tested without
// Edit, because they name no element.
class SettingsElementsTest : public PlotDialogTest {
protected:
    void SetUp() override {
        PlotDialogTest::SetUp();
        Diagram* d = NewFlatDiagram();
        for (int32_t i = 0; i < 3; ++i)
            AddCurveFromArrays(*d, Values({0, 1, 2}), Values({0, 1, 2}), nullptr, 1, true, false);
        Show(d);
    }

    // The dialog that opens for the element, checked by `check`, then cancelled.
    void Edit(int32_t type, int32_t index, int32_t sub, std::function<void(win::Window&)> check) {
        bool opened = false;
        // The handler has to be in place before EditElement, since the dialog opens, is checked
        // and is closed inside that call. Capturing by reference works because Edit is still
        // running then.
        driver.OnNextModal([&](win::Window& dialog) {
            opened = true;
            check(dialog);
            TestDriver::Click(dialog, win::IDCANCEL);
        });
        DiagElement element;
        element.SetElement(*w->Current(), type, index, sub);
        EXPECT_TRUE(w->EditElement(element));
        EXPECT_TRUE(opened);
        // The text of the first box is read only when the check fails, so Boxes()[0] is never
        // touched on an empty list.
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    }
};

TEST_F(SettingsElementsTest, TheDiagramOpensTheSizeAndLayoutDialog) {
    Edit(kElemDiagram, 0, 0,
         [](win::Window& dialog) { EXPECT_NE(dynamic_cast<LageDialog*>(&dialog), nullptr); });
}

TEST_F(SettingsElementsTest, APolynomialOpensItsCurvesPolynomial) {
    // Index 2 is the last curve; a dialog that simply started on its first entry would show 0 and
    // fail.
    Edit(kElemPolynomial, 2, 0, [](win::Window& dialog) {
        auto* dlg = dynamic_cast<PolynomDialog*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->List()->GetCurValue(), 2);
    });
}

TEST_F(SettingsElementsTest, ACurveTextOpensTheFreeTextsOfItsCurve) {
    // The curve is 1 and the sub-index 2, two different values, so the list check also catches a
    // mix-up of the two.
    Edit(kElemCurveText, 1, 2, [](win::Window& dialog) {
        auto* dlg = dynamic_cast<TexteDialog*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->List()->GetCurValue(), 1);
        EXPECT_EQ(dlg->GetWindowText(), "Freie Texte - Plot");
    });
}

TEST_F(SettingsElementsTest, TheLayoutAndFontCommandsOpenTheirDialogs) {
    bool layout = false, font = false;
    driver.OnNextModal([&](win::Window& dialog) {
        layout = dynamic_cast<VorgabeDialog*>(&dialog) != nullptr;
        TestDriver::Click(dialog, win::IDCANCEL);
    });
    w->Send(win::WM_COMMAND, 6915, 0);
    // The font dialog is Qt's own QFontDialog and not a win::Window, so it is caught by the Qt
    // hook and closed with reject().
    TestDriver::OnQtModal([&](QWidget& window) {
        auto* dialog = qobject_cast<QFontDialog*>(&window);
        font = dialog != nullptr;
        if (dialog) dialog->reject();
    });
    w->Send(win::WM_COMMAND, 6912, 0);
    EXPECT_TRUE(layout);
    EXPECT_TRUE(font);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
