// The curve style dialog on a real plot window, driven as a user does it: the
// menu command or a double click opens it, fields are typed and buttons
// clicked, and the curve records and the undo list are compared afterwards.
#include "plotdlg/curve_dialog.h"

#include "plotdlg/diagram_lists.h"
#include "plotdlg/plotdlg_install.h"

#include "platform/qt/app.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/plot_page.h"
#include "plot/model/diagram_layout.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/hdialog.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

// The frame a plot window lives in.
class Frame : public win::Window {
public:
    using win::Window::Window;
};

// Builds curves named K1, K2 and so on over x = 0, 1, 2, each one unit higher than the one before:
// curve 0 has y = 0, 1, 2 and curve 1 has y = 1, 2, 3. The width 100, density 30 and symbol 7 are
// the starting values that tests later expect unchanged, restored or with the sign turned, so
// changing them here breaks those checks.
Diagram* TwoDimensional(int32_t curves) {
    Diagram* d = NewDiagram(kDiagram2D);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.InitDefaultName(kind, 0);
        AddAxisFromDesc(*d, desc);
    }
    for (int32_t i = 0; i < curves; ++i) {
        Curve* c = AddCurveFromArrays(*d, Values({0, 1, 2}), Values({double(i), i + 1.0, i + 2.0}),
                                      nullptr, 1, true, false);
        c->lineWidth = 100;
        c->patternDensity = 30;
        c->symbolType = 7;
        c->SetName(("K" + std::to_string(i + 1)).c_str());
    }
    return d;
}

// A surface over a 4 by 4 grid. The size matters to the section test, where index 3 is accepted
// and index 9 is refused.
Curve* AddSurface(Diagram& d) {
    return AddCurveFromArrays(d, Ramp(4), Ramp(4), Grid(4, 4), 1, true, false);
}

// A horizontal line at height y. Passing no z array is what makes it a flat curve, also inside a
// three-dimensional diagram.
Curve* AddFlat(Diagram& d, double y) {
    return AddCurveFromArrays(d, Values({0, 1, 2}), Values({y, y, y}), nullptr, 1, true, false);
}

// Gives each test a plot window inside a frame, with the curve dialogs and the 2D painter
// installed beforehand. Tests add a diagram with Show, play the user through Open, and compare the
// curve records and the undo list once the dialog has closed.
class CurveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCurveDialogs();
        InstallCurvePainter2D();
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
    // A modifier key still held down after a test would act on the clicks and keys of the next
    // one, so it is released here.
    void TearDown() override { TestDriver::ReleaseModifiers(); }

    // Returns the window's current diagram, which is the one the tests should examine after adding
    // theirs.
    Diagram* Show(Diagram* d) {
        w->AddDiagram(d, 1, nullptr, -1);
        return w->Current();
    }
    // The menu command; `act` plays the user inside the dialog.
    void Open(uint32_t command, std::function<void(KurvenDialog&)> act) {
        // The callback must be registered before Send, because the dialog runs inside that call.
        // Send returns after the dialog has closed, which is why the callbacks can capture a
        // test's local variables by reference, and why `act` must end by closing the dialog.
        driver.OnNextModal([act](win::Window& dialog) {
            auto* curves = dynamic_cast<KurvenDialog*>(&dialog);
            ASSERT_NE(curves, nullptr);
            act(*curves);
        });
        w->Send(win::WM_COMMAND, command, 0);
    }
    // A failed ASSERT returns from this helper, not from the callback that called it, so the steps
    // after it still run.
    static void Page(CurveDialog& dlg, int32_t page) { ASSERT_TRUE(dlg.SwitchPage(page)); }
    // False also when the control is missing or is not a check box, so a false result alone does
    // not prove that the box exists.
    static bool Checked(win::Window& dlg, int id) {
        auto* box = dynamic_cast<win::CheckBox*>(static_cast<win::Dialog&>(dlg).GetDlgItem(id));
        return box && box->GetCheck() == win::BST_CHECKED;
    }
    // A missing control counts as disabled, just as in Checked.
    static bool Enabled(win::Window& dlg, int id) {
        win::Window* item = static_cast<win::Dialog&>(dlg).GetDlgItem(id);
        return item && item->IsWindowEnabled();
    }
    // The control is used without a null check, so the id must exist in the dialog.
    static std::string Text(win::Window& dlg, int id) {
        return static_cast<win::Dialog&>(dlg).GetDlgItem(id)->GetWindowText();
    }

    // Ten undo steps are available unless a test sets up another depth. As the first member it is
    // constructed before the driver and the frame and destroyed after them.
    UndoDepth depth{10};
    TestDriver driver;
    Frame frame;
    PlotWindow* w = nullptr;
};

// Protocol ---------------------------------------------------------------------------

TEST_F(CurveDialogTest, TwoAppliesThenCancelTakeTheChangesBack) {
    Diagram* d = Show(TwoDimensional(2));
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        TestDriver::TypeText(dlg, 2912, "250");
        TestDriver::Click(dlg, CM_APPLY);
        TestDriver::TypeText(dlg, 2912, "300");
        TestDriver::Click(dlg, CM_APPLY);
        EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->lineWidth, 300);
        // Cancel goes back to the state from before the first Apply: the width returns to 100, not
        // to the 250 of the first Apply, and the backup is gone afterwards.
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 100);
    EXPECT_EQ(w->undoList.Count(), 0);
    EXPECT_FALSE(LayoutOf(*d).HasBackupCopy());
}

TEST_F(CurveDialogTest, TwoAppliesThenOkLeaveTheChangeAsOneUndoStep) {
    Diagram* d = Show(TwoDimensional(2));
    std::string caption;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        // Read while the dialog is open, because it is gone once Open returns.
        caption = dlg.GetWindowText();
        TestDriver::TypeText(dlg, 2912, "250");
        TestDriver::Click(dlg, CM_APPLY);
        EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->lineWidth, 250); // live at once
        TestDriver::TypeText(dlg, 2912, "300");
        TestDriver::Click(dlg, CM_APPLY);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(caption, "Kurvendarstellung - Plot - 1. Kurve: K1");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 300);
    EXPECT_TRUE(w->modified);
    ASSERT_EQ(w->undoList.Count(), 1);
    // The undo entry holds the width 100 from before the first Apply. The 250 in between never
    // becomes a step, so one undo leads from 300 straight back to 100.
    EXPECT_EQ(CurvesOf(*w->undoList.EntryAt(0)->snapshot).CurveAt(0)->lineWidth, 100);
    EXPECT_FALSE(LayoutOf(*d).HasBackupCopy());
    w->CmUndo();
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->lineWidth, 100);
}

TEST_F(CurveDialogTest, CancelWithoutApplyChangesNothing) {
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) {
        TestDriver::TypeText(dlg, 2912, "250");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 100);
    EXPECT_EQ(w->undoList.Count(), 0);
    EXPECT_FALSE(w->modified);
}

TEST_F(CurveDialogTest, WithoutUndoNothingIsRecordedAndCancelStillTakesBack) {
    // Replaces the depth of ten set by the fixture for the rest of this test, which turns undo
    // recording off.
    UndoDepth off(0);
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        TestDriver::TypeText(dlg, 2912, "250");
        TestDriver::Click(dlg, CM_APPLY);
        // Taking back an applied change must not depend on the undo list, which stays empty here:
        // the width still returns from 250 to 100.
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 100);
    EXPECT_EQ(w->undoList.Count(), 0);
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        TestDriver::TypeText(dlg, 2912, "250");
        TestDriver::Click(dlg, CM_APPLY);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_FALSE(LayoutOf(*d).HasBackupCopy());
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 250);
    EXPECT_EQ(w->undoList.Count(), 0);
    // The sentinel is a separate mark from the backup copy: after an OK with undo off there is no
    // copy, yet the sentinel reads true.
    EXPECT_TRUE(LayoutOf(*d).BackupSentinel());
}

TEST_F(CurveDialogTest, InvalidFieldKeepsTheDialogOpenAndTheCurveUnchanged) {
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        // The valid colour is typed before the invalid width on purpose. When OK is refused,
        // nothing may be stored, so the colour must not have become 3 either.
        TestDriver::TypeText(dlg, 2930, "3");
        TestDriver::TypeText(dlg, 2912, "0");
        TestDriver::Click(dlg, win::IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible());
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // One box in total: the refused OK shows it, and the Cancel that follows adds none.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 100);
    EXPECT_NE(CurvesOf(*d).CurveAt(0)->colorIndex, 3);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(CurveDialogTest, WithoutDiagramTheCommandDoesNothing) {
    // Sent directly and not through Open, since no dialog is expected and a registered callback
    // would be left waiting.
    w->Send(win::WM_COMMAND, CM_CURVE_STYLEDIALOG, 0);
    EXPECT_EQ(driver.ModalRuns(), 0);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(CurveDialogTest, ColourScaleCommandOpensTheColourCodingPage) {
    Show(TwoDimensional(1));
    // Starts at a value that is not expected, so the check fails if the callback does not run.
    int32_t page = -1;
    Open(CM_CURVE_COLOURSCALES, [&](KurvenDialog& dlg) {
        page = dlg.CurrentPage();
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(page, kCurvePageColour);
}

// The element hook: a double click on a curve opens the dialog on that curve.
TEST_F(CurveDialogTest, EditingAMarkedCurveOpensTheDialogOnIt) {
    Show(TwoDimensional(3));
    DiagElement element;
    element.type = 0x20; // a curve
    // Counted from zero, so this is the third curve. The list must show 2 and not its first entry.
    element.index = 2;
    int32_t selected = -1;
    driver.OnNextModal([&](win::Window& dialog) {
        // The cast to a reference throws if another kind of dialog appears, so the wrong dialog
        // cannot go unnoticed.
        auto& dlg = dynamic_cast<KurvenDialog&>(dialog);
        selected = dlg.List()->GetCurValue();
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_TRUE(w->EditElement(element));
    EXPECT_EQ(selected, 2);
}

// Line page --------------------------------------------------------------------------

TEST_F(CurveDialogTest, NoLineStoresTheDensityNegativeAndReloadsAsNoLine) {
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) {
        TestDriver::Click(dlg, 2780); // "keine Kurve"; the pattern stays off
        TestDriver::Click(dlg, win::IDOK);
    });
    // The sign means "no line" and the amount is kept: 30 becomes -30, so the density is still
    // known when the line is switched on again.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->patternDensity, -30);
    EXPECT_LT(CurvesOf(*d).CurveAt(0)->patternCode, 0);
    bool noLine = false;
    // Opened a second time to check the way back from the stored numbers to the buttons; the
    // pattern box must not come on along with "no line".
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        noLine = Checked(dlg, 2780) && !Checked(dlg, 2781);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_TRUE(noLine);
}

TEST_F(CurveDialogTest, SplinesOrderAndDiagramDensity) {
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) {
        // The order field is live just while B-splines are chosen. The order goes into the curve,
        // whereas the density typed next goes into the diagram's settings.
        EXPECT_FALSE(Enabled(dlg, 2964));
        TestDriver::Click(dlg, 2963); // B-splines
        EXPECT_TRUE(Enabled(dlg, 2964));
        TestDriver::TypeText(dlg, 2964, "5");
        TestDriver::TypeText(dlg, 2909, "300");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->interpolation, 5);
    EXPECT_EQ(SettingsOf(*d).interpolationDensity, 300);
}

// Symbols ----------------------------------------------------------------------------

TEST_F(CurveDialogTest, CharacterSymbolCodes) {
    struct Case {
        const char* text;
        int32_t code;
    };
    // Text in quotes stands for its character, a number stands for a code from 32 up, and a single
    // character that is not a digit stands for itself. So "1" is read as code 1 and refused, "31"
    // is one below the limit, and three quotation marks give a quoted quotation mark, code 34.
    const Case cases[] = {{"\"A\"", 65}, {"65", 65}, {"A", 65},  {"1", -1},
                          {"", -1},      {"AB", -1}, {"31", -1}, {"\"\"\"", 34}};
    for (const Case& c : cases)
        EXPECT_EQ(CharacterSymbolCode(c.text), c.code) << c.text;
}

TEST_F(CurveDialogTest, CharacterSymbolEnteredThreeWaysAndRejected) {
    Diagram* d = Show(TwoDimensional(1));
    for (const char* text : {"\"A\"", "65", "A"}) {
        // Set back to 7 before each way of typing, because otherwise the 65 left by the previous
        // pass would make a failed entry look right.
        CurvesOf(*d).CurveAt(0)->symbolType = 7;
        Open(CM_CURVE_STYLEDIALOG, [text](KurvenDialog& dlg) {
            Page(dlg, kCurvePageSymbol);
            TestDriver::Click(dlg, 3121);
            TestDriver::TypeText(dlg, 3102, text);
            TestDriver::Click(dlg, win::IDOK);
        });
        EXPECT_EQ(CurvesOf(*d).CurveAt(0)->symbolType, 65) << text;
    }
    CurvesOf(*d).CurveAt(0)->symbolType = 7;
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) {
        Page(dlg, kCurvePageSymbol);
        TestDriver::Click(dlg, 3121);
        TestDriver::TypeText(dlg, 3102, "1");
        // A lone digit counts as a code, and 1 is below 32, so OK is refused and the dialog stays
        // open. The Cancel after it is what ends the run.
        TestDriver::Click(dlg, win::IDOK);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Ein Zeichen-Symbol kann als ASCII-Code (ab 32) oder als "
                                      "Textzeichen angegeben werden!)");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->symbolType, 7);
}

TEST_F(CurveDialogTest, SymbolButtonsFillingAndTheSwitch) {
    struct Case {
        int16_t before;
        int button; // -1: none clicked
        bool fill;
        bool toggleOn;
        int16_t after;
    };
    // A negative code keeps the shape but hides the symbols, so the switch turns -8 into 8 and 17
    // into -17. Code 0 has no shape to turn round, which is why switching it on has to choose one,
    // the circle with code 4.
    const Case cases[] = {
        {0, -1, false, true, 4},     // code 0 switched on: a circle
        {-8, -1, false, true, 8},    // switched back on
        {7, 3115, true, false, 19},  // star, filled
        {17, -1, false, true, -17},  // filled square switched off
        {7, 3118, true, false, 22},  // crosses have no filled form
        {-7, 3110, false, false, 4}, // picking a shape switches the symbols on
    };
    Diagram* d = Show(TwoDimensional(1));
    for (const Case& c : cases) {
        CurvesOf(*d).CurveAt(0)->symbolType = c.before;
        Open(CM_CURVE_STYLEDIALOG, [&c](KurvenDialog& dlg) {
            Page(dlg, kCurvePageSymbol);
            if (c.button > 0) TestDriver::Click(dlg, c.button);
            // The filling box is clicked just when it is live and still empty. For the crosses it
            // is not live, so that case passes without a click and the code stays 22.
            if (c.fill && Enabled(dlg, 3101) && !Checked(dlg, 3101)) TestDriver::Click(dlg, 3101);
            if (c.toggleOn) TestDriver::Click(dlg, 2910);
            // The curve is read after OK, so each case tests the whole way from the stored code to
            // the controls and back.
            TestDriver::Click(dlg, win::IDOK);
        });
        EXPECT_EQ(CurvesOf(*d).CurveAt(0)->symbolType, c.after) << c.before << " " << c.button;
    }
}

// Data labels ------------------------------------------------------------------------

TEST_F(CurveDialogTest, LabelAngleFromTheCurve) {
    Diagram* d = Show(TwoDimensional(1));
    // Runs the dialog once with the given angle and box and returns the stored angle, or -9999 if
    // the curve has no label block. The label box is clicked on each call and so flips: the first
    // call turns the labels on, the second turns them off.
    auto edit = [&](const char* angle, bool relative) {
        Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
            Page(dlg, kCurvePageLabels);
            TestDriver::Click(dlg, 2926); // labels on
            TestDriver::TypeText(dlg, 2928, angle);
            // Clicked just when the box differs from the wanted state, so the result does not
            // depend on what the previous call left behind.
            if (relative != Checked(dlg, 2929)) TestDriver::Click(dlg, 2929);
            TestDriver::Click(dlg, win::IDOK);
        });
        return CurvesOf(*d).CurveAt(0)->DataLabels() ? CurvesOf(*d).CurveAt(0)->DataLabels()->angle
                                                     : -9999;
    };
    // An angle that is not relative is stored in its positive form, -30 + 360 = 330.
    EXPECT_EQ(edit("-30", false), 330);
    ASSERT_NE(CurvesOf(*d).CurveAt(0)->DataLabels(), nullptr);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->DataLabels()->interval, 1); // the box is the sign
    // With the relative box the same entry is stored as 330 - 360 = -30, so the sign tells the two
    // kinds apart.
    EXPECT_EQ(edit("-30", true), -30);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->DataLabels()->interval, -1); // clicked off again
    std::string shown;
    bool relative = false;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        shown = Text(dlg, 2928);
        relative = Checked(dlg, 2929);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // The stored -30 is shown as 330 with the box checked, the reverse of the conversion made when
    // storing.
    EXPECT_EQ(shown, "330");
    EXPECT_TRUE(relative);
}

TEST_F(CurveDialogTest, DefaultLabelsLeaveNoParameterBlock) {
    Diagram* d = Show(TwoDimensional(1));
    ASSERT_EQ(CurvesOf(*d).CurveAt(0)->DataLabels(), nullptr);
    // OK with nothing changed must not create a label block for the curve, so a curve without one
    // stays without one.
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) { TestDriver::Click(dlg, win::IDOK); });
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->DataLabels(), nullptr);
}

TEST_F(CurveDialogTest, BadLabelFormatShowsTheParserMessage) {
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) {
        Page(dlg, kCurvePageLabels);
        TestDriver::Click(dlg, 2926);
        // Not the start of a preset, which the box would complete.
        TestDriver::TypeText(dlg, 2917, "Wert %[hh");
        TestDriver::Click(dlg, win::IDOK);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_FALSE(driver.Boxes()[0].text.empty());
    // The labels were switched on as well, but since the format is refused not even the block for
    // them is created.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->DataLabels(), nullptr);
}

// Colour coding ---------------------------------------------------------------------

TEST_F(CurveDialogTest, ExtraFieldSourceRoundTripsAndIndexIsNotOfferedForSurfaces) {
    Diagram* d3 = NewDiagram(kDiagram3D);
    Curve* surface = AddSurface(*d3);
    surface->colorSource = 10; // extra data field 3
    Diagram* d = Show(d3);
    // Each flag starts as the opposite of what is expected below, so a callback that does not run
    // makes the checks fail.
    bool eighth = false, index = true, first = false;
    std::string firstText;
    Open(CM_CURVE_COLOURSCALES, [&](KurvenDialog& dlg) {
        eighth = Checked(dlg, 2797);
        index = Enabled(dlg, 2796);
        first = Enabled(dlg, 2790);
        firstText = Text(dlg, 2790);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_TRUE(eighth);
    EXPECT_FALSE(index);
    EXPECT_TRUE(first);
    EXPECT_EQ(firstText, "Z Mittel&wert");
    // Extra fields are stored as 7 plus the field number, so field 3 is 10. OK without a change
    // must bring the same code back instead of turning it into another source.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorSource, 10);
}

TEST_F(CurveDialogTest, CodedElementsConvertBetweenBoxesAndTheStoredCode) {
    // Stored code in the low two bits: 0 nothing, 1 areas, 2 lines and areas, 3 lines.
    Diagram* d = Show(TwoDimensional(1));
    // 3 | 4 is 7: the low two bits say lines without areas, and the bit with value 4 adds the
    // symbols. Switching the symbols off leaves 7 - 4 = 3.
    CurvesOf(*d).CurveAt(0)->colorCodeTargets = 3 | 4; // lines, symbols
    bool lines = false, areas = true, symbols = false;
    Open(CM_CURVE_COLOURSCALES, [&](KurvenDialog& dlg) {
        lines = Checked(dlg, 2785);
        areas = Checked(dlg, 2786);
        symbols = Checked(dlg, 2787);
        TestDriver::Click(dlg, 2787); // symbols off
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_TRUE(lines);
    EXPECT_FALSE(areas);
    EXPECT_TRUE(symbols);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorCodeTargets, 3);
}

TEST_F(CurveDialogTest, ColourReferenceFlagsAndSizes) {
    Diagram* d = Show(TwoDimensional(1));
    Open(CM_CURVE_COLOURSCALES, [](KurvenDialog& dlg) {
        // Clicked just when still off, so the test does not depend on which defaults the curve
        // starts with.
        if (!Checked(dlg, 2827)) TestDriver::Click(dlg, 2827);
        if (!Checked(dlg, 2828)) TestDriver::Click(dlg, 2828);
        TestDriver::TypeText(dlg, 2825, "12");
        TestDriver::TypeText(dlg, 2822, "40");
        TestDriver::TypeText(dlg, 2820, "1.25");
        TestDriver::Click(dlg, win::IDOK);
    });
    const Curve& c = *CurvesOf(*d).CurveAt(0);
    EXPECT_EQ(c.colorRefWidth, 40);
    EXPECT_EQ(c.colorRefFields, -12); // negative: framed
    EXPECT_DOUBLE_EQ(c.colorRefX, 1.25);
}

// Sections ---------------------------------------------------------------------------

TEST_F(CurveDialogTest, FlatCurvesSpreadEvenlyInAThreeDimensionalDiagram) {
    Diagram* d3 = NewDiagram(kDiagram3D);
    // The surface is placed between the flat curves to show that it is left out of the spreading:
    // the positions are counted over the three flat curves, not over the four in the diagram.
    Curve* a = AddFlat(*d3, 1);
    AddSurface(*d3);
    Curve* b = AddFlat(*d3, 2);
    Curve* c = AddFlat(*d3, 3);
    Show(d3);
    std::string button;
    std::string position;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        Page(dlg, kCurvePageSections);
        button = Text(dlg, 2956);
        // The button spreads the three flat curves from 0 to 1 in equal steps of 1 / (3 - 1),
        // which gives 0, 0.5 and 1. The position field then shows the 0 of the first curve, the
        // one being edited.
        TestDriver::Click(dlg, 2956);
        position = Text(dlg, 2955);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(button, "2D-Kurven gleichmäßig verteilen");
    EXPECT_EQ(a->sectionMode, -2);
    EXPECT_NEAR(a->sectionPos, 0, 1e-12);
    EXPECT_NEAR(b->sectionPos, 0.5, 1e-9);
    EXPECT_NEAR(c->sectionPos, 1, 1e-9);
    EXPECT_EQ(position, "0");
    EXPECT_EQ(w->undoList.Count(), 1); // applied through the button: one step
}

TEST_F(CurveDialogTest, SectionsImpossibleForFlatCurvesInAFlatDiagram) {
    Show(TwoDimensional(1));
    // The starting values are again the opposite of the expected ones. Control 2957 takes the
    // place of 2958 when no section is possible, so the test looks at the visibility of both.
    bool group = true, noSections = false, sections = true;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        Page(dlg, kCurvePageSections);
        group = Enabled(dlg, 2951);
        noSections = dlg.GetDlgItem(2957)->IsWindowVisible();
        sections = dlg.GetDlgItem(2958)->IsWindowVisible();
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_FALSE(group);
    EXPECT_TRUE(noSections);
    EXPECT_FALSE(sections);
}

// The curve list ---------------------------------------------------------------------

TEST_F(CurveDialogTest, SwitchingCurvesStoresTheOneLeft) {
    Diagram* d = Show(TwoDimensional(2));
    // The template adds a third entry to the list, after the two curves, and is edited like a
    // curve.
    CurvesOf(*d).SetCurveTemplate(Curve::ConstructEmpty(kDiagram2D));
    std::string caption;
    std::vector<std::string> entries;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        for (int i = 0; i < dlg.List()->GetCount(); ++i)
            entries.push_back(dlg.List()->GetString(i));
        // No Apply follows: choosing another entry must by itself store the 220 in the curve that
        // is left.
        TestDriver::TypeText(dlg, 2912, "220");
        QListWidget* list = dlg.List()->List();
        // A real mouse click on the row. The item's rectangle is given in the coordinates of the
        // viewport, so the click has to go to the viewport and not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        caption = dlg.GetWindowText();
        TestDriver::TypeText(dlg, 2912, "330");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(2)).center());
        EXPECT_EQ(dlg.EditedCurve(), CurvesOf(*d).curveTemplate);
        TestDriver::TypeText(dlg, 2912, "440");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(entries, (std::vector<std::string>{"1. Kurve: K1", "2. Kurve: K2", "Kurvenvorlage"}));
    EXPECT_EQ(caption, "Kurvendarstellung - Plot - 2. Kurve: K2");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 220);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->lineWidth, 330);
    EXPECT_EQ(CurvesOf(*d).curveTemplate->lineWidth, 440);
    // Two curves and the template were changed in one run of the dialog, and together they make a
    // single undo step.
    EXPECT_EQ(w->undoList.Count(), 1);
}

TEST_F(CurveDialogTest, SwitchingWithAnInvalidFieldKeepsTheCurve) {
    Diagram* d = Show(TwoDimensional(2));
    int32_t selected = -1;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        TestDriver::TypeText(dlg, 2912, "0");
        QListWidget* list = dlg.List()->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        // The click on the second row is undone when the width 0 is refused, so the list must show
        // the first curve again.
        selected = dlg.List()->GetCurValue();
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 100);
}

TEST_F(CurveDialogTest, LeavingAPageWithAnInvalidFieldKeepsThePage) {
    Show(TwoDimensional(1));
    bool switched = true;
    int32_t page = -1;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        TestDriver::TypeText(dlg, 2907, "abc(");
        // Called directly instead of through Page, because here the switch is expected to fail and
        // Page would report that as an error.
        switched = dlg.SwitchPage(kCurvePageSymbol);
        page = dlg.CurrentPage();
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_FALSE(switched);
    EXPECT_EQ(page, kCurvePageLine);
    EXPECT_EQ(driver.Boxes().size(), 1u);
}

} // namespace

namespace {

// Sub-dialogs --------------------------------------------------------------------------

struct SubDialogCalls {
    std::string title;
    uint32_t mode = 0;
    bool hadContour = false;
    int calls = 0;
};
// Global because the runners are installed as plain function pointers and cannot carry captured
// state. SubDialogs clears it for each test that uses it.
SubDialogCalls g_calls;

// Answers at once as if the user had chosen extra field 2 and clicked OK, without opening a
// window.
int32_t FakeExtraData(win::Window*, Curve&, Diagram*, const char* title, uint32_t mode,
                      int32_t* chosen) {
    ++g_calls.calls;
    g_calls.title = title;
    g_calls.mode = mode;
    *chosen = 2;
    return win::IDOK;
}

int32_t FakeContour(win::Window*, Curve& curve, Diagram*, uint32_t mode) {
    ++g_calls.calls;
    g_calls.mode = mode;
    // Noted at the moment of the call, since what matters is whether the curve had its parameters
    // before the contour dialog started. Afterwards a Cancel may have removed them again.
    g_calls.hadContour = curve.Contour() != nullptr;
    return win::IDOK;
}

class SubDialogs {
public:
    SubDialogs() {
        g_calls = {};
        SetExtraDataDialogRunner(&FakeExtraData);
        SetContourDialogRunner(&FakeContour);
    }
    ~SubDialogs() {
        SetExtraDataDialogRunner(nullptr);
        SetContourDialogRunner(nullptr);
    }
};

TEST_F(CurveDialogTest, ExtraFieldChosenForColourCoding) {
    SubDialogs installed;
    Diagram* d = Show(TwoDimensional(1));
    bool eighth = false;
    Open(CM_CURVE_COLOURSCALES, [&](KurvenDialog& dlg) {
        TestDriver::Click(dlg, 2798);
        // Choosing a field through the button must also select the extra field as the colour
        // source, without a separate click on 2797.
        eighth = Checked(dlg, 2797);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(g_calls.calls, 1);
    EXPECT_EQ(g_calls.title, "Datenfeld für die Farbkodierung initialisieren und auswählen");
    // Without a main window the dialog runs in plain modal execution, and so
    // does the dialog it opens.
    EXPECT_EQ(g_calls.mode, 3412u);
    EXPECT_TRUE(eighth);
    // The chosen field 2 is stored as 7 + 2 = 9.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorSource, 9);
}

TEST_F(CurveDialogTest, ContourButtonGivesTheCurveParametersBeforeTheDialog) {
    SubDialogs installed;
    Diagram* d3 = NewDiagram(kDiagram3D);
    Curve* surface = AddSurface(*d3);
    // Makes sure that the curve starts without contour parameters, so finding them inside the
    // runner shows that the button created them.
    surface->DropContourParams();
    Show(d3);
    bool live = false;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        live = Enabled(dlg, 2762);
        TestDriver::Click(dlg, 2762);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_TRUE(live);
    EXPECT_EQ(g_calls.calls, 1);
    EXPECT_TRUE(g_calls.hadContour);
    // Cancel takes the new parameters back and leaves no undo step.
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->Contour(), nullptr);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(CurveDialogTest, WithoutTheSubDialogsTheButtonsSaySo) {
    Show(TwoDimensional(1));
    Open(CM_CURVE_COLOURSCALES, [](KurvenDialog& dlg) {
        // No SubDialogs object exists in this test, so the button finds no runner and answers with
        // a message box.
        TestDriver::Click(dlg, 2798);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Die Verwaltung der Zusatzdatenfelder ist nicht verfügbar.");
}

// Enabling ----------------------------------------------------------------------------

TEST_F(CurveDialogTest, GridSurfacesCodeLinesAndAreas) {
    struct Case {
        int lineButton;
        bool linesLive;
        bool lightLive;
    };
    // Each row names a line button and whether the coding boxes and the light control should be
    // live after it: both with 2783, neither with 2781.
    const Case cases[] = {{2783, true, true}, {2781, false, false}};
    Diagram* d3 = NewDiagram(kDiagram3D);
    Curve* surface = AddSurface(*d3);
    surface->opaque = 1;
    Show(d3);
    for (const Case& c : cases) {
        // Set to the opposite of the case's expectation, so a callback that does not run fails in
        // both rows.
        bool lines = !c.linesLive, light = !c.lightLive, slope = true;
        Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
            slope = Enabled(dlg, 2914);
            // The line style is clicked first, while the line page is shown, because the controls
            // on the two pages visited next depend on it.
            TestDriver::Click(dlg, c.lineButton);
            Page(dlg, kCurvePageColour);
            lines = Enabled(dlg, 2785) && Enabled(dlg, 2786);
            Page(dlg, kCurvePageLights);
            light = Enabled(dlg, 2811);
            // Cancel drops the clicked line style, so the second case starts from the same surface
            // as the first.
            TestDriver::Click(dlg, win::IDCANCEL);
        });
        EXPECT_FALSE(slope);
        EXPECT_EQ(lines, c.linesLive) << c.lineButton;
        EXPECT_EQ(light, c.lightLive) << c.lineButton;
    }
}

TEST_F(CurveDialogTest, LampsAndFaceOrientationAreDiagramFields) {
    Diagram* d3 = NewDiagram(kDiagram3D);
    AddSurface(*d3);
    Diagram* d = Show(d3);
    Open(CM_CURVE_STYLEDIALOG, [](KurvenDialog& dlg) {
        Page(dlg, kCurvePageLights);
        TestDriver::TypeText(dlg, 2836, "45");
        TestDriver::TypeText(dlg, 2831, "-20");
        TestDriver::Click(dlg, 2810);
        TestDriver::Click(dlg, win::IDOK);
    });
    // Both typed angles belong to the lamp with index 1. They and the face orientation are read
    // from the diagram's settings, as they are not part of a curve.
    EXPECT_EQ(SettingsOf(*d).lamps[1].angleXY, 45);
    EXPECT_EQ(SettingsOf(*d).lamps[1].angleXZ, -20);
    EXPECT_NE(SettingsOf(*d).ignoreFaceOrientation, 0);
}

// A curve of its own, without a diagram, as the fit and optics windows keep them.
TEST_F(CurveDialogTest, PlainCurveWithoutDiagram) {
    Curve* curve = Curve::ConstructEmpty(kDiagram2D);
    curve->lineWidth = 100;
    std::string listText;
    bool listLive = true, densityShown = true, lampShown = true, shareShown = false;
    // Registered by hand because Open expects a KurvenDialog started by a menu command, whereas
    // this test constructs a plain CurveDialog itself.
    driver.OnNextModal([&](win::Window& dialog) {
        auto& dlg = static_cast<CurveDialog&>(dialog);
        auto* list = dynamic_cast<win::ListBox*>(dlg.GetDlgItem(2901));
        if (list && list->GetCount() > 0) listText = list->GetString(0);
        listLive = dlg.GetDlgItem(2901)->IsWindowEnabled();
        // The interpolation density and the lamps are diagram settings, so without a diagram their
        // controls must be hidden. Control 2811 on the same page as the lamps stays visible.
        densityShown = dlg.GetDlgItem(2909)->IsWindowVisible();
        Page(dlg, kCurvePageLights);
        lampShown = dlg.GetDlgItem(2835)->IsWindowVisible();
        shareShown = dlg.GetDlgItem(2811)->IsWindowVisible();
        Page(dlg, kCurvePageLine);
        TestDriver::TypeText(dlg, 2912, "180");
        TestDriver::Click(dlg, win::IDOK);
    });
    CurveDialog dialog(w, curve, "Fit-Kurve", 0, 0, nullptr, 0);
    // The callback above runs inside this call, so the values it collects are ready for the checks
    // that follow.
    EXPECT_EQ(dialog.RunModal(), win::IDOK);
    EXPECT_EQ(listText, "Fit-Kurve");
    EXPECT_FALSE(listLive);
    EXPECT_FALSE(densityShown);
    EXPECT_FALSE(lampShown);
    EXPECT_TRUE(shareShown);
    EXPECT_EQ(curve->lineWidth, 180);
    // The dialog edits the curve in place and does not take it over, so the test that created it
    // also deletes it.
    delete curve;
}

} // namespace

namespace {

// Kept open beside the window: applied changes show at once, and the window
// points the dialog at another curve.
TEST_F(CurveDialogTest, NonModalDialogFollowsTheCurveItIsShown) {
    Diagram* d = Show(TwoDimensional(2));
    LayoutOf(*d).output = w;
    // Created on the heap and shown without a modal run, so the test acts on it step by step and
    // no callback is needed.
    auto* dlg = new KurvenDialog(w, d, 0, 0, "Symbole und Kurven-Stile (Plot)");
    ASSERT_TRUE(dlg->Create());
    TestDriver::TypeText(*dlg, 2912, "150");
    TestDriver::Click(*dlg, CM_APPLY);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->lineWidth, 150);
    EXPECT_TRUE(w->redrawPending || w->modified);
    // The dialog must load the second curve's own values: the width field shows 100 again, not the
    // 150 applied to the first curve, and the caption names K2.
    dlg->ShowCurve(1);
    EXPECT_EQ(dlg->EditedCurve(), CurvesOf(*d).CurveAt(1));
    EXPECT_EQ(dlg->GetWindowText(), "Symbole und Kurven-Stile (Plot) - 2. Kurve: K2");
    EXPECT_EQ(dlg->GetDlgItem(2912)->GetWindowText(), "100");
    // Alt and the underlined letter of a tab switch the page.
    TestDriver::Focus(*dlg, 2912);
    TestDriver::PressKey(*dlg, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(dlg->CurrentPage(), kCurvePageLabels);
    // There is no modal run whose end would close this dialog, so the test destroys the window
    // first and then deletes the object.
    dlg->Destroy();
    delete dlg;
}

} // namespace

namespace {

// Surfaces cut in a flat diagram: the section settings go to every curve of the
// same kind, and an index must lie on the grid.
TEST_F(CurveDialogTest, SectionsOfSurfacesInAFlatDiagram) {
    Diagram* d = NewDiagram(kDiagram2D);
    Curve* first = AddSurface(*d);
    Curve* second = AddSurface(*d);
    Curve* flat = AddFlat(*d, 1);
    // Gives the flat curve section values of its own, so the checks at the end can tell that the
    // button left it alone.
    flat->SetSection(-1, 7);
    Show(d);
    std::string button;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        Page(dlg, kCurvePageSections);
        button = Text(dlg, 2956);
        TestDriver::Click(dlg, 2952); // relative
        TestDriver::TypeText(dlg, 2955, "0.3");
        // Copies the relative position 0.3 to the other surface at once. The index typed
        // afterwards belongs to the edited curve alone, so the two surfaces end up with different
        // settings.
        TestDriver::Click(dlg, 2956);
        TestDriver::Click(dlg, 2953); // index
        TestDriver::TypeText(dlg, 2955, "9");
        // Refused with the single message box counted below, and the dialog stays open. The second
        // try with 3 fits the grid and closes it.
        TestDriver::Click(dlg, win::IDOK); // only 4 grid positions
        TestDriver::TypeText(dlg, 2955, "3");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(button, "Für alle Kurven übernehmen");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    // An index is stored as the mode itself, here 3, while the mode -2 marks a relative position
    // whose value is held in sectionPos.
    EXPECT_EQ(first->sectionMode, 3);
    EXPECT_EQ(second->sectionMode, -2);
    EXPECT_DOUBLE_EQ(second->sectionPos, 0.3);
    EXPECT_EQ(flat->sectionMode, -1); // another kind of data
    EXPECT_DOUBLE_EQ(flat->sectionPos, 7);
}

} // namespace

namespace {

// A contour element opens the dialog with the contour dialog on top of it.
TEST_F(CurveDialogTest, ContourPageCodeOpensTheContourDialogAtOnce) {
    SubDialogs installed;
    Diagram* d3 = NewDiagram(kDiagram3D);
    AddSurface(*d3);
    Show(d3);
    int callsInside = -1;
    driver.OnNextModal([&](win::Window& dialog) {
        QCoreApplication::processEvents();
        callsInside = g_calls.calls;
        TestDriver::Click(dialog, win::IDCANCEL);
    });
    EditCurves(*w, 0, 16);
    EXPECT_EQ(callsInside, 1);
}

} // namespace

// Every page as a person sees it after a click on its tab: no cut text, no control
// on another or on a group's frame, no mnemonic twice, every control reached by Tab.
TEST_F(CurveDialogTest, EveryPageShownByItsTabIsTidy) {
    // A surface together with a flat curve in a three-dimensional diagram, so the pages are
    // checked in a diagram that holds both kinds of data.
    Diagram* d3 = NewDiagram(kDiagram3D);
    AddSurface(*d3);
    AddFlat(*d3, 1);
    Show(d3);
    std::vector<std::string> problems;
    Open(CM_CURVE_STYLEDIALOG, [&](KurvenDialog& dlg) {
        // As in the contour dialog's layout test, following Tab needs an active window; if it does
        // not become active, the ASSERT leaves the callback before the pages are examined.
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        problems = win::PageProblems(dlg, 3001);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    std::string report;
    // Problems that KeepsItsOwnKeys accepts are skipped. The others are joined one per line, so a
    // failure shows the whole list in a single message.
    for (const std::string& p : problems)
        if (!KeepsItsOwnKeys(p)) report += p + "\n";
    EXPECT_TRUE(report.empty()) << report;
}
