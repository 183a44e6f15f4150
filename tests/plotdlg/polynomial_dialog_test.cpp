// The polynomial dialog on a real plot window: the menu command opens it, the
// order is typed, the fit is computed, and the curve's polynomial, the undo list
// and the messages are checked.
#include "plotdlg/polynomial_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "support/plot/diagram_builder.h"
#include "uikit/grid/dbl_grid.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

// Opens the polynomial dialog for the diagram the window currently shows.
constexpr uint32_t kPolynomialCommand = 6743;

// Two curves y = x² and y = 2x + 1 over x = 0 .. 4.
Diagram* Parabolas() {
    // The points lie exactly on their curves, so a fit of order 2 must return 0, 0, 1 for the
    // first and 1, 2, 0 for the second up to rounding, and the tests can use a tolerance of 1e-9.
    Diagram* d = NewFlatDiagram();
    AddCurveFromArrays(*d, Values({0, 1, 2, 3, 4}), Values({0, 1, 4, 9, 16}), nullptr, 1, true,
                       false);
    AddCurveFromArrays(*d, Values({0, 1, 2, 3, 4}), Values({1, 3, 5, 7, 9}), nullptr, 1, true,
                       false);
    // A degree of -1 stands for a curve that has no polynomial yet, and kind 0 for a display that
    // is switched off. The dialog then starts with order 2 and zero coefficients.
    for (int32_t i = 0; i < 2; ++i) {
        CurvesOf(*d).CurveAt(i)->polyDegree = -1;
        CurvesOf(*d).CurveAt(i)->polyKind = 0;
    }
    return d;
}

class PolynomialTest : public PlotDialogTest {
protected:
    void Open(std::function<void(PolynomDialog&)> act) {
        PlotDialogTest::Open<PolynomDialog>(kPolynomialCommand, std::move(act));
    }
    // Types the order and leaves the field, as a user does before the next step.
    static void TypeOrder(PolynomDialog& dlg, const char* order) {
        // An active window, so that leaving the field reaches it as a user's
        // focus change does.
        QApplication::setActiveWindow(dlg.Widget());
        // Delivers the activation before any typing starts.
        QApplication::processEvents();
        TestDriver::TypeText(dlg, 2613, order);
        // Moving the focus to 2615 takes it off the order field 2613. The tests look at the
        // resized grid right after this.
        TestDriver::Focus(dlg, 2615);
    }
    // The click goes to the viewport because visualItemRect gives viewport coordinates. Rows count
    // from 0, like the curves of the diagram.
    static void ChooseCurve(PolynomDialog& dlg, int row) {
        QListWidget* list = dlg.List()->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Returns the index of the first checked box among the eight from 2646 to 2653. It is the
    // number that Ok stores in polyKind: mode 1 in the dialog becomes kind 1 in the curve.
    static int Mode(PolynomDialog& dlg) {
        for (int i = 0; i < 8; ++i)
            if (static_cast<win::CheckBox*>(dlg.GetDlgItem(2646 + i))->GetCheck() ==
                win::BST_CHECKED)
                return i;
        return -1;
    }
};

TEST(PolynomialCoefficients, ResizingKeepsTheCommonOnes) {
    PolynomialRecord r{};
    r.dimension = 2;
    r.order = 2;
    for (int i = 0; i < kPolyMaxCoefficients; ++i)
        r.coefficients[i] = i + 1;
    // Slots 3 and 4 lie beyond the three coefficients of order 2. The 99s planted there show that
    // raising the order to 4 zeroes the new coefficients instead of exposing old contents.
    r.coefficients[3] = r.coefficients[4] = 99;
    ResizeCoefficients(r, 4);
    EXPECT_EQ(r.coefficients[2], 3);
    EXPECT_EQ(r.coefficients[3], 0);
    EXPECT_EQ(r.coefficients[4], 0);
    ResizeCoefficients(r, 1);
    // In two dimensions there is one coefficient more than the order, so order 1 leaves a0 and a1,
    // still 1 and 2.
    EXPECT_EQ(r.CoefficientCount(), 2);
    EXPECT_EQ(r.coefficients[1], 2);
}

TEST_F(PolynomialTest, ACurveWithoutPolynomialOpensWithOrderTwoAndItsDataRange) {
    Show(Parabolas());
    std::string caption;
    Open([&](PolynomDialog& dlg) {
        caption = dlg.GetWindowText();
        EXPECT_EQ(dlg.GetDlgItem(2613)->GetWindowText(), "2");
        // Order 2 gives three rows, a0 to a2.
        EXPECT_EQ(dlg.Grid()->TableRows(), 3);
        EXPECT_STREQ(dlg.Grid()->RowTitle(2), "a2");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dlg.Working().coefficients[i], 0);
        EXPECT_EQ(FieldNumber(dlg, 2615), 0);
        // The range fields come from the curve's data, whose x runs from 0 to 4.
        EXPECT_NEAR(FieldNumber(dlg, 2616), 4, 0.01);
        EXPECT_EQ(Mode(dlg), 0);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // The caption joins the dialog's name with the title the fixture gave the plot window.
    EXPECT_EQ(caption, "Polynom - Plot");
}

TEST_F(PolynomialTest, RaisingTheOrderKeepsTheCoefficientsAndSwitchesTheDisplayOn) {
    Diagram* d = Show(Parabolas());
    // The reference is used again after Ok, so the test relies on the dialog writing into this
    // same curve and not replacing it.
    Curve& c = *CurvesOf(*d).CurveAt(0);
    c.polyDegree = 2;
    c.polyKind = 0;
    c.polyCoefficients[0] = 1, c.polyCoefficients[1] = 2, c.polyCoefficients[2] = 3;
    c.polyRanges[0] = 0, c.polyRanges[1] = 4, c.polyRanges[2] = 0, c.polyRanges[3] = 4;
    Open([&](PolynomDialog& dlg) {
        // Going from 2 to 4 gives five rows: 1, 2 and 3 stay and a3 and a4 are 0. The mode changes
        // from 0 to 1 without a click on any of its boxes.
        TypeOrder(dlg, "4");
        EXPECT_EQ(dlg.Grid()->TableRows(), 5);
        const double* a = dlg.Working().coefficients;
        EXPECT_EQ(a[0], 1);
        EXPECT_EQ(a[2], 3);
        EXPECT_EQ(a[3], 0);
        EXPECT_EQ(a[4], 0);
        EXPECT_EQ(Mode(dlg), 1);
        // Lowering the order cuts the grid to a0 and a1, and Ok stores degree 1 with a1 still 2.
        TypeOrder(dlg, "1");
        EXPECT_EQ(dlg.Grid()->TableRows(), 2);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(c.polyDegree, 1);
    EXPECT_EQ(c.polyKind, 1);
    EXPECT_EQ(c.polyCoefficients[1], 2);
}

TEST_F(PolynomialTest, ComputingFitsTheDataAndOkIsOneUndoStep) {
    Diagram* d = Show(Parabolas());
    // A snapshot of the diagram's records, compared as a whole after the undo, so a change left
    // behind in any recorded field would show.
    const RecordBytes before = Records(*d);
    Open([&](PolynomDialog& dlg) {
        // Button 2632 computes the fit. It also switches the display on, as the mode of 1 shows.
        TestDriver::Click(dlg, 2632);
        EXPECT_EQ(Mode(dlg), 1);
        EXPECT_NEAR(dlg.Working().coefficients[2], 1, 1e-9);
        TestDriver::Click(dlg, win::IDOK);
    });
    const Curve& c = *CurvesOf(*d).CurveAt(0);
    EXPECT_EQ(c.polyDegree, 2);
    EXPECT_EQ(c.polyKind, 1);
    EXPECT_NEAR(c.polyCoefficients[0], 0, 1e-9);
    EXPECT_NEAR(c.polyCoefficients[1], 0, 1e-9);
    EXPECT_NEAR(c.polyCoefficients[2], 1, 1e-9);
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    // The current diagram is asked for again, so the check does not rely on d still being the one
    // shown after the undo.
    EXPECT_EQ(Records(*w->Current()), before);
}

TEST_F(PolynomialTest, CancelLeavesTheCurveAsItWas) {
    Diagram* d = Show(Parabolas());
    const RecordBytes before = Records(*d);
    // A computed fit and a changed order are both pending when Cancel comes. Neither may reach the
    // curve or the undo list.
    Open([&](PolynomDialog& dlg) {
        TestDriver::Click(dlg, 2632);
        TypeOrder(dlg, "3");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(Records(*d), before);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(PolynomialTest, SwitchingCurvesStoresTheFirstAndKeepsItOnInvalidInput) {
    Diagram* d = Show(Parabolas());
    Open([&](PolynomDialog& dlg) {
        TestDriver::Click(dlg, 2632);
        // The text is not a number, so the change of curve is refused: one message box appears and
        // the list stays on curve 0. With "0" typed instead, the same click goes through.
        TestDriver::TypeText(dlg, 2615, "x");
        ChooseCurve(dlg, 1);
        EXPECT_EQ(dlg.List()->GetCurValue(), 0);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        TestDriver::TypeText(dlg, 2615, "0");
        ChooseCurve(dlg, 1);
        EXPECT_EQ(dlg.List()->GetCurValue(), 1);
        // Leaving a curve stores its polynomial at once; Ok has not been clicked yet.
        EXPECT_EQ(CurvesOf(*d).CurveAt(0)->polyDegree, 2);
        TestDriver::Click(dlg, 2632);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_NEAR(CurvesOf(*d).CurveAt(1)->polyCoefficients[1], 2, 1e-9);
    EXPECT_NEAR(CurvesOf(*d).CurveAt(1)->polyCoefficients[0], 1, 1e-9);
    // Both curves changed in one diagram: one undo step.
    EXPECT_EQ(w->undoList.Count(), 1);
}

// Lets every message box show as to a person and answers it with Return, as a
// person does; counts the boxes and keeps their captions.
class ReturnOnBoxes : public QObject {
public:
    ReturnOnBoxes() {
        // An event filter on the application object sees the events of all widgets, so boxes are
        // found without knowing who opens them.
        qApp->installEventFilter(this);
        // The hook only notes the caption and text. Its 0 gives no answer, so the box really
        // appears and has to be closed by a key.
        win::SetMessageBoxHook([this](const win::MessageBoxRequest& box) {
            captions.push_back(box.caption + ": " + box.text);
            return 0;
        });
    }
    ~ReturnOnBoxes() override { qApp->removeEventFilter(this); }
    int shown = 0;
    std::vector<std::string> captions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QDialog*>(watched);
        // Only top-level dialogs being shown are counted. One that belongs to a win::Window, such
        // as the polynomial dialog itself, is passed over, or it would be counted and closed with
        // Return.
        if (event->type() != QEvent::Show || !box || !box->isWindow() ||
            win::Window::FromExactWidget(box))
            return false;
        ++shown;
        QPointer<QDialog> guarded(box);
        // The key has to wait until the show event is finished and the box is running its event
        // loop, which a timer of 0 ms achieves. The box may be gone by then, hence the guarded
        // pointer.
        QTimer::singleShot(0, box, [guarded] {
            if (!guarded || !guarded->isVisible()) return;
            QWidget* keys = QApplication::focusWidget();
            // Return goes to the focused widget if it is inside this box, otherwise to the box
            // itself.
            QTest::keyClick(keys && keys->window() == guarded ? keys : guarded.data(),
                            Qt::Key_Return);
        });
        // The event is only observed, so it goes on to the dialog.
        return false;
    }
};

// A wrong order and Return bring up one box; the keys then go on to the field,
// and Escape ends the dialog.
TEST_F(PolynomialTest, AWrongOrderAndReturnShowOneBoxAndTheDialogGoesOnTakingKeys) {
    Diagram* d = Show(Parabolas());
    const RecordBytes before = Records(*d);
    ReturnOnBoxes boxes;
    bool closedByEscape = false;
    Open([&](PolynomDialog& dlg) {
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        TestDriver::Focus(dlg, 2613);
        QWidget* order = dlg.GetDlgItem(2613)->Widget();
        ASSERT_EQ(QApplication::focusWidget(), order);
        // Ctrl+A selects the order already in the field, so the letters replace it instead of
        // being added to it.
        QTest::keyClick(order, Qt::Key_A, Qt::ControlModifier);
        TestDriver::ReleaseModifiers();
        QTest::keyClicks(order, "abc");
        // The box runs its own event loop inside this key press and the timer answers it there, so
        // the count can be checked on the next line.
        QTest::keyClick(order, Qt::Key_Return);
        EXPECT_EQ(boxes.shown, 1);
        ASSERT_EQ(boxes.captions.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(boxes.captions[0].rfind("Eingabefehler: ", 0), 0u) << boxes.captions[0];
        ASSERT_TRUE(dlg.Widget()->isVisible());
        // The keys are back in the field: a typed digit lands there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        EXPECT_EQ(QApplication::focusWidget(), order);
        // Escape may destroy the window or only hide it. The guarded pointer lets the next lines
        // accept either.
        const QPointer<QWidget> window(dlg.Widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        closedByEscape = !window || !window->isVisible();
    });
    EXPECT_TRUE(closedByEscape);
    // Checked again after closing: Escape with the wrong order still in the field must not bring
    // up a second box.
    EXPECT_EQ(boxes.shown, 1) << ::testing::PrintToString(boxes.captions);
    EXPECT_EQ(Records(*d), before);
}

// Tab goes through the coefficients and on to the controls after the grid,
// and round the whole dialog back to where it began.
TEST_F(PolynomialTest, TabLeavesTheCoefficientGridForTheControlsAfterIt) {
    Show(Parabolas());
    Open([&](PolynomDialog& dlg) {
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        dlg.Widget()->repaint();
        QApplication::processEvents();
        TestDriver::Focus(dlg, 2632);
        std::vector<int> reached;
        // The 80 steps are a fixed allowance for one round of the dialog, including the stops
        // inside the grid.
        for (int i = 0; i < 80; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // Turns the focused Qt widget into the id of the dialog control that is or contains
            // it, such as the grid around a cell editor. Steps that stay in one control are noted
            // once.
            for (win::Window* c : dlg.Children())
                if (c->Widget() && (c->Widget() == focus || c->Widget()->isAncestorOf(focus)) &&
                    (reached.empty() || reached.back() != c->GetId()))
                    reached.push_back(c->GetId());
            QTest::keyClick(focus, Qt::Key_Tab);
            QApplication::processEvents();
        }
        // Checks only that each control was reached, not in which order. The 2 in the list is
        // IDCANCEL.
        for (int id : {2639, 2631, 2615, 2616, 2620, 2617, 2618, 2621, 2625, 2637, 2638, 2634,
                       win::IDOK, 2, 1111, 1113, 2611, 2613, 2632})
            EXPECT_NE(std::find(reached.begin(), reached.end(), id), reached.end())
                << id << " not in " << ::testing::PrintToString(reached);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

TEST_F(PolynomialTest, ASurfacePolynomialTakesAtMostOrderThree) {
    auto* d = NewDiagram(kDiagram3D);
    for (int32_t kind = 0; kind < 3; ++kind) {
        AxisDesc desc;
        desc.InitDefaultName(kind, 0);
        AddAxisFromDesc(*d, desc);
    }
    Curve* c = AddCurveFromArrays(*d, Ramp(4), Ramp(4), Grid(4, 4), 1, true, false);
    // Set before the diagram is shown, so the dialog treats the surface as having no polynomial
    // yet.
    c->polyDegree = -1;
    Show(d);
    Open([&](PolynomDialog& dlg) {
        EXPECT_EQ(dlg.Working().dimension, 3);
        EXPECT_EQ(dlg.GetDlgItem(2642)->GetWindowText(), "&X:");
        // Order 4 was accepted for a curve but is above the limit of 3 for a surface, and the
        // message must name that limit.
        TypeOrder(dlg, "4");
        // Leaving the field and Ok both show the range; the dialog stays open.
        TestDriver::Click(dlg, win::IDOK);
        ASSERT_FALSE(driver.Boxes().empty());
        EXPECT_NE(driver.Boxes().back().text.find('3'), std::string::npos)
            << driver.Boxes().back().text;
        TypeOrder(dlg, "3");
        // A cubic in x and y has a coefficient for each term of total degree 0 to 3: 1 + 2 + 3 + 4
        // = 10.
        EXPECT_EQ(dlg.Grid()->TableRows(), 10);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->polyDegree, 3);
}

} // namespace
