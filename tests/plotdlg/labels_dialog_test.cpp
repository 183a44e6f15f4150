// The labels and legend dialogs on a real plot window, driven as a user does
// it: the menu command or a double click opens them, fields are typed and
// buttons clicked, and the diagram records and the undo list are compared
// afterwards.
#include "plotdlg/labels_dialog.h"
#include "plotdlg/legend_dialog.h"

#include "plotdlg/diagram_lists.h"
#include "plotdlg/labels_install.h"

#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/element_address.h"
#include "plot/model/plot_page.h"
#include "plot/model/diagram_layout.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/hdialog.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using win::TestDriver;

// LabelDialogTest holds a frame, a plot window and a driver that hands the next modal dialog to a
// callback. Show puts a diagram in the window, then Open queues the callback and sends the
// command, or a test queues it itself and calls EditElement or EditLegend. The callback must be
// queued before the dialog opens and must close it, because the opening call returns only
// afterwards. The miniature tests also need layout metrics, which LayOut sets by hand in place of
// a drawing.
constexpr uint32_t kLabelsCommand = 6902;
constexpr uint32_t kLegendCommand = 6903;

// Serves as parent of the plot window and adds nothing of its own to win::Window.
class FrameLabelsDialog : public win::Window {
public:
    using win::Window::Window;
};

// Builds a 2D diagram with one axis of each kind and curves named K1, K2 and so on, all with "P"
// as second name. The switches start at 0, so a stored 1 can only come from the dialog.
Diagram* TwoDimensionalLabelsDialog(int32_t curves, const char* title) {
    Diagram* d = NewDiagram(kDiagram2D);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.InitDefaultName(kind, 0);
        AddAxisFromDesc(*d, desc);
    }
    for (int32_t i = 0; i < curves; ++i) {
        // Each curve lies one unit above the one before: i = 2 gives the y values 2, 3, 4 and the
        // name K3.
        Curve* c = AddCurveFromArrays(*d, Values({0, 1, 2}), Values({double(i), i + 1.0, i + 2.0}),
                                      nullptr, 1, true, false);
        c->SetName(("K" + std::to_string(i + 1)).c_str());
        std::strcpy(c->name2, "P");
    }
    std::strcpy(SettingsOf(*d).title, title);
    std::strcpy(SettingsOf(*d).caption, "Unten");
    // The test of the refused line spacing expects exactly this value to survive.
    SettingsOf(*d).lineSpacing = 1.2;
    SettingsOf(*d).legendShown = 0;
    SettingsOf(*d).titleCentered = 0;
    SettingsOf(*d).legendFramed = 0;
    return d;
}

class LabelDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallLabelDialogs();
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
    // A modifier key still held at the end of one test would otherwise change the clicks and keys
    // of the next.
    void TearDown() override { TestDriver::ReleaseModifiers(); }

    // Tests work with the returned pointer, which is whatever the window now holds as its current
    // diagram.
    Diagram* Show(Diagram* d) {
        w->AddDiagram(d, 1, nullptr, -1);
        return w->Current();
    }
    // The callback is copied into the driver and runs inside Send, so the locals that a test
    // captures by reference are still alive. A dialog of another type fails the assertion and act
    // is not called.
    template <class D> void Open(uint32_t command, std::function<void(D&)> act) {
        driver.OnNextModal([act](win::Window& dialog) {
            auto* dlg = dynamic_cast<D*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
        w->Send(win::WM_COMMAND, command, 0);
    }
    // The cast is unchecked, so dlg must really be a dialog.
    static win::Window* Item(win::Window& dlg, int id) {
        return static_cast<win::Dialog&>(dlg).GetDlgItem(id);
    }
    static std::string Text(win::Window& dlg, int id) { return Item(dlg, id)->GetWindowText(); }
    // Also returns false when the control is not a check box, so a false result alone does not
    // prove an empty box.
    static bool Checked(win::Window& dlg, int id) {
        auto* box = dynamic_cast<win::CheckBox*>(Item(dlg, id));
        return box && box->GetCheck() == win::BST_CHECKED;
    }
    // Asks the dialog for its own focus widget, which Qt keeps even while the window is inactive.
    // No activation is needed here, unlike with QApplication::focusWidget.
    static bool Focused(win::Window& dlg, int id) {
        QWidget* focus = dlg.Widget()->focusWidget();
        return focus && focus == Item(dlg, id)->Widget();
    }
    // Changes the diagram by keyboard, one key press per step. The focus moves to the combo box
    // first, so any field that had it loses it.
    static void ChooseDiagram(PageDiagramDialog& dlg, int n) {
        TestDriver::Focus(dlg, dlg.Box()->GetId());
        auto* combo = qobject_cast<QComboBox*>(dlg.Box()->Widget());
        ASSERT_NE(combo, nullptr);
        // The counter is local and does not follow the box. If the dialog refuses the change and
        // puts the old entry back, the loop still ends after n minus the starting index presses.
        for (int i = combo->currentIndex(); i < n; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        for (int i = combo->currentIndex(); i > n; --i)
            QTest::keyClick(combo, Qt::Key_Up);
    }
    // Clicks the middle of the row in viewport coordinates, where the list takes its mouse input.
    static void ChooseCurve(LegendeDialog& dlg, int row) {
        QListWidget* list = dlg.List()->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    // Declared first, so it is constructed before the driver and the frame and destroyed after
    // them.
    UndoDepth depth{10};
    TestDriver driver;
    FrameLabelsDialog frame;
    PlotWindow* w = nullptr;
};

// Labels --------------------------------------------------------------------------------

TEST_F(LabelDialogTest, LabelsOkStoresTheFieldsAsOneUndoStep) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(1, "Alt"));
    std::string caption;
    Open<BeschrDialog>(kLabelsCommand, [&](BeschrDialog& dlg) {
        // The caption is copied out while the dialog exists and compared after it has closed.
        caption = dlg.GetWindowText();
        EXPECT_EQ(Text(dlg, 1501), "Alt");
        TestDriver::TypeText(dlg, 1501, "Neu");
        TestDriver::TypeText(dlg, 1502, "Zeile");
        TestDriver::Click(dlg, 1503);
        TestDriver::TypeText(dlg, 1506, "2");
        TestDriver::TypeText(dlg, 1509, "0.5");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(caption, "Beschriftung - Plot");
    EXPECT_STREQ(SettingsOf(*d).title, "Neu");
    EXPECT_STREQ(SettingsOf(*d).caption, "Zeile");
    EXPECT_EQ(SettingsOf(*d).titleCentered, 1);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).lineSpacing, 2);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).subSupSize, 0.5);
    EXPECT_TRUE(w->modified);
    ASSERT_EQ(w->undoList.Count(), 1);
    // The undo entry holds the state from before the edit, so its title is still the old one.
    EXPECT_STREQ(SettingsOf(*w->undoList.EntryAt(0)->snapshot).title, "Alt");
    w->CmUndo();
    EXPECT_STREQ(SettingsOf(*w->Current()).title, "Alt");
}

TEST_F(LabelDialogTest, LabelsCancelLeavesTheDiagramAlone) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(1, "Alt"));
    Open<BeschrDialog>(kLabelsCommand, [&](BeschrDialog& dlg) {
        TestDriver::TypeText(dlg, 1501, "Neu");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_STREQ(SettingsOf(*d).title, "Alt");
    EXPECT_EQ(w->undoList.Count(), 0);
    // Typing alone must not mark the window as modified.
    EXPECT_FALSE(w->modified);
}

TEST_F(LabelDialogTest, LineSpacingOutOfRangeIsRefusedAndTheBoxKeepsTheDiagram) {
    Show(TwoDimensionalLabelsDialog(1, "Eins"));
    Show(TwoDimensionalLabelsDialog(1, "Zwei"));
    // Makes the dialog start on "Eins", so that ChooseDiagram has one step down to go.
    w->page.SetCurrent(0);
    int32_t kept = -1;
    Open<BeschrDialog>(kLabelsCommand, [&](BeschrDialog& dlg) {
        TestDriver::TypeText(dlg, 1501, "Geändert");
        // 150 is outside the accepted range. Neither changing the diagram nor OK gets past it, and
        // Cancel is what finally closes the dialog.
        TestDriver::TypeText(dlg, 1506, "150");
        ChooseDiagram(dlg, 1);
        kept = dlg.Box()->GetCurValue();
        TestDriver::Click(dlg, win::IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible());
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(kept, 0);
    // Both the diagram change and OK may report the error, so the test asks for at least one box
    // and looks at the first.
    ASSERT_GE(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    // The valid title typed beside the bad number must not be stored either.
    EXPECT_STREQ(SettingsOf(*w->page.DiagramAt(0)).title, "Eins");
    EXPECT_DOUBLE_EQ(SettingsOf(*w->page.DiagramAt(0)).lineSpacing, 1.2);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(LabelDialogTest, EditingTwoDiagramsGivesTwoUndoSteps) {
    Show(TwoDimensionalLabelsDialog(1, "Eins"));
    Show(TwoDimensionalLabelsDialog(1, "Zwei"));
    w->page.SetCurrent(0);
    Open<BeschrDialog>(kLabelsCommand, [&](BeschrDialog& dlg) {
        TestDriver::TypeText(dlg, 1501, "A");
        ChooseDiagram(dlg, 1);
        // Leaving the first diagram stores "A", and the field must then show the second diagram's
        // own title.
        EXPECT_EQ(Text(dlg, 1501), "Zwei");
        TestDriver::TypeText(dlg, 1501, "B");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_STREQ(SettingsOf(*w->page.DiagramAt(0)).title, "A");
    EXPECT_STREQ(SettingsOf(*w->page.DiagramAt(1)).title, "B");
    // Undo steps count per diagram: two edited diagrams give two, whereas several curves edited in
    // one diagram give one.
    EXPECT_EQ(w->undoList.Count(), 2);
}

TEST_F(LabelDialogTest, RestoreAfterTypingShowsTheStoredTitle) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(1, "Alt"));
    std::string shown;
    Open<BeschrDialog>(kLabelsCommand, [&](BeschrDialog& dlg) {
        TestDriver::TypeText(dlg, 1501, "Neu");
        // Restore drops the typed text while the dialog stays open, and the field returns to the
        // stored title.
        TestDriver::Click(dlg, CM_RESTORE);
        shown = Text(dlg, 1501);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(shown, "Alt");
    EXPECT_STREQ(SettingsOf(*d).title, "Alt");
    // The layout must not be left holding a backup copy once the dialog is gone.
    EXPECT_FALSE(LayoutOf(*d).HasBackupCopy());
}

TEST_F(LabelDialogTest, DoubleClickOnTheCaptionFocusesTheCaptionOnce) {
    Show(TwoDimensionalLabelsDialog(1, "Eins"));
    Show(TwoDimensionalLabelsDialog(1, "Zwei"));
    w->page.SetCurrent(0);
    DiagElement element;
    element.type = kElemCaption;
    // Both start at the opposite of the expected result, so the test also fails if the callback
    // does not run.
    bool caption = false, moved = true;
    driver.OnNextModal([&](win::Window& dialog) {
        // A cast to a reference throws on a wrong type, so no null check is needed.
        auto& dlg = dynamic_cast<BeschrDialog&>(dialog);
        caption = Focused(dlg, 1502);
        ChooseDiagram(dlg, 1);
        // The wish for the caption field counts for the opening only. Loading another diagram must
        // not pull the focus back to it.
        moved = Focused(dlg, 1502);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_TRUE(w->EditElement(element));
    EXPECT_TRUE(caption);
    EXPECT_FALSE(moved);
}

// Legend --------------------------------------------------------------------------------

TEST_F(LabelDialogTest, LegendOkStoresTitleEntryAndFlagsAsOneUndoStep) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(2, "T"));
    std::string caption, label;
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        caption = dlg.GetWindowText();
        // The label is read before anything is typed and numbers curves from 1, so row 0 reads
        // "Kurve 1". The ampersand marks the shortcut letter.
        label = Text(dlg, 2416);
        EXPECT_EQ(Text(dlg, 2403), "K1");
        TestDriver::TypeText(dlg, 2403, "Messung");
        TestDriver::TypeText(dlg, 2421, "Legende");
        TestDriver::TypeText(dlg, 2404, "0.25");
        TestDriver::Click(dlg, 2427);
        TestDriver::Click(dlg, 2408);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(caption, "Legende - Plot");
    EXPECT_EQ(label, "&Eintrag zu Kurve 1:");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "Messung");
    EXPECT_STREQ(SettingsOf(*d).legendTitle, "Legende");
    EXPECT_DOUBLE_EQ(SettingsOf(*d).legendX, 0.25);
    EXPECT_TRUE(SettingsOf(*d).legendFlags & kLegendLeft);
    EXPECT_EQ(SettingsOf(*d).legendFramed, 1);
    EXPECT_EQ(SettingsOf(*d).legendShown, 1); // typing switched it on
    ASSERT_EQ(w->undoList.Count(), 1);
    // The name lives in the curve rather than in the settings, so this shows that the snapshot
    // covers the curves too.
    EXPECT_STREQ(CurvesOf(*w->undoList.EntryAt(0)->snapshot).CurveAt(0)->name, "K1");
}

TEST_F(LabelDialogTest, LegendCancelLeavesTheDiagramAlone) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(2, "T"));
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        TestDriver::TypeText(dlg, 2403, "Messung");
        TestDriver::TypeText(dlg, 2421, "Legende");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "K1");
    EXPECT_STREQ(SettingsOf(*d).legendTitle, "");
    // Typing ticks the show box in the dialog, but the setting itself changes only when the dialog
    // is accepted.
    EXPECT_EQ(SettingsOf(*d).legendShown, 0);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(LabelDialogTest, TypingLeavesTheShowBoxAloneOnceTheUserClickedIt) {
    Show(TwoDimensionalLabelsDialog(1, "T"));
    // The starting values are the reverse of what is expected, so a callback that does not run
    // cannot pass.
    bool first = false, afterClick = true;
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        TestDriver::TypeText(dlg, 2421, "A");
        first = Checked(dlg, 2401);
        TestDriver::Click(dlg, 2401); // the user switches it off again
        // The first text ticked box 2401 by itself. After the user's own click, further typing
        // must leave the box as it is.
        TestDriver::TypeText(dlg, 2421, "B");
        afterClick = Checked(dlg, 2401);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(afterClick);
}

TEST_F(LabelDialogTest, SwitchingCurvesStoresTheEntryOfTheCurveLeft) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(3, "T"));
    std::string label;
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        TestDriver::TypeText(dlg, 2403, "Erste");
        // Going from row 0 to row 2 stores "Erste" in the curve left behind and loads K3. The
        // label then shows row 2 + 1 = 3.
        ChooseCurve(dlg, 2);
        label = Text(dlg, 2416);
        EXPECT_EQ(Text(dlg, 2403), "K3");
        TestDriver::TypeText(dlg, 2403, "Dritte");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(label, "&Eintrag zu Kurve 3:");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "Erste");
    // The curve that was skipped keeps its name, which would catch an entry stored under the wrong
    // row.
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "K2");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(2)->name, "Dritte");
    EXPECT_EQ(w->undoList.Count(), 1);
}

// The polynomial entry is live only while the curve's polynomial is drawn.
TEST_F(LabelDialogTest, PolynomialEntryFollowsWhetherThePolynomialIsShown) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(2, "T"));
    // Only the second curve gets a polynomial. The first one keeps its stored name "P" but should
    // show an empty, disabled field.
    CurvesOf(*d).CurveAt(1)->polyKind = 1;
    CurvesOf(*d).CurveAt(1)->polyStyle[0] = 3;
    bool firstLive = true, secondLive = false;
    std::string firstText;
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        firstLive = Item(dlg, 2413)->IsWindowEnabled();
        firstText = Text(dlg, 2413);
        ChooseCurve(dlg, 1);
        secondLive = Item(dlg, 2413)->IsWindowEnabled();
        EXPECT_EQ(Text(dlg, 2413), "P");
        TestDriver::TypeText(dlg, 2413, "Fit");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_FALSE(firstLive);
    EXPECT_EQ(firstText, "");
    EXPECT_TRUE(secondLive);
    // The empty field of the first curve must not be written back when the selection moves on, or
    // its stored "P" would be lost.
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name2, "P");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name2, "Fit");
}

TEST_F(LabelDialogTest, ACurveChosenFromTheContextMenuIsSelected) {
    Show(TwoDimensionalLabelsDialog(3, "T"));
    int32_t selected = -1;
    std::string entry;
    driver.OnNextModal([&](win::Window& dialog) {
        auto& dlg = dynamic_cast<LegendeDialog&>(dialog);
        selected = dlg.List()->GetCurValue();
        entry = Text(dlg, 2403);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // The negative argument names a curve directly: -12 selects row 2, the third curve, K3. The
    // values from 0 up in the next test are legend lines.
    EditLegend(*w, -12);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(entry, "K3");
}

// A legend line hit by a double click picks the field: the title line the
// title, a polynomial's line that curve's polynomial entry.
TEST_F(LabelDialogTest, TheLegendLineHitPicksTheFieldWithTheCursor) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(2, "T"));
    // The polynomial has to be drawn for the last case, because its field is otherwise disabled
    // and a disabled widget cannot take the focus.
    CurvesOf(*d).CurveAt(1)->polyKind = 1;
    CurvesOf(*d).CurveAt(1)->polyStyle[0] = 3;
    // One case pairs the legend line passed in with the list row and the control that should be
    // active afterwards.
    struct Case {
        int32_t line;
        int32_t curve;
        int field;
    };
    for (const Case& c : {Case{0, 0, 2421}, Case{1, 0, 2403}, Case{5, 1, 2413}}) {
        int32_t selected = -1;
        bool focused = false;
        // A callback serves one dialog, so each round queues a new one before it opens the legend.
        // The loop variable outlives the call, which makes capturing it by reference sound.
        driver.OnNextModal([&](win::Window& dialog) {
            auto& dlg = dynamic_cast<LegendeDialog&>(dialog);
            selected = dlg.List()->GetCurValue();
            focused = Focused(dlg, c.field);
            TestDriver::Click(dlg, win::IDCANCEL);
        });
        EditLegend(*w, c.line);
        EXPECT_EQ(selected, c.curve) << "line " << c.line;
        EXPECT_TRUE(focused) << "line " << c.line;
    }
}

// Miniature ------------------------------------------------------------------------------

// A diagram whose layout metrics look as after a drawing.
void LayOut(Diagram& d) {
    // The expected sizes below are built from these numbers. Widths count in units of digitWidth
    // and heights in units of lineHeight.
    LayoutOf(d).lineHeight = 0.05;
    // A spacing of 1 keeps this factor out of the expected heights. The fixture's diagrams would
    // otherwise bring 1.2.
    SettingsOf(d).lineSpacing = 1;
    LayoutOf(d).digitWidth = 0.02;
    // Heights are divided by refHeight and widths by relWidth to get fractions of the diagram: a
    // height of 0.05 becomes 0.05 / 0.5 = 0.1.
    LayoutOf(d).refHeight = 0.5;
    SettingsOf(d).relWidth = 0.8;
}

TEST(LegendMiniature, RectangleGrowsFromTheAnchorAsTheFlagsSay) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    for (int i = 0; i < 3; ++i)
        AddCurveFromArrays(d, Values({0, 1}), Values({0, 1}), nullptr, 1, true, false);
    LegendMiniature m;
    LegendFieldValues f;
    f.x = 0.5;
    f.y = 0.6;
    EXPECT_FALSE(ComputeLegendMiniature(d, f, m)); // not laid out yet
    LayOut(d);
    // Without a measured legend: 4 lines, 15 characters of text; the symbol
    // column of width 0 takes 0.75 characters and the margin 0.75 more.
    const double g = (0.02 * 15 + 1.5 * 0.02) / 0.8;
    // Half a line is added to the four, so t = 0.225 / 0.5 = 0.45. The width above comes to g =
    // 0.33 / 0.8 = 0.4125.
    const double t = 0.05 * 4.5 / 0.5;
    struct Case {
        uint32_t flags;
        double x0, y0, x1, y1;
    };
    // With no flags the legend extends right and down from (0.5, 0.6), to x 0.9125 and y 0.15.
    // With both flags it extends left and up, to x 0.0875 and y 1.05, and is not clipped at 1. In
    // both cases y0 is the lower edge, as y grows upwards.
    for (const Case& c : {Case{0, 0.5, 0.6 - t, 0.5 + g, 0.6},
                          Case{kLegendLeft | kLegendUp, 0.5 - g, 0.6, 0.5, 0.6 + t}}) {
        f.flags = c.flags;
        ASSERT_TRUE(ComputeLegendMiniature(d, f, m));
        EXPECT_NEAR(m.x0, c.x0, 1e-12);
        EXPECT_NEAR(m.y0, c.y0, 1e-12);
        EXPECT_NEAR(m.x1, c.x1, 1e-12);
        EXPECT_NEAR(m.y1, c.y1, 1e-12);
    }
    // Free in the plot: page units, not divided by the diagram's size; a symbol
    // column of 2 characters adds 1.25 for the sample.
    f.flags = kLegendFree;
    f.symbolWidth = 2;
    // The font size of 200 doubles both digit width and line height, which is the factor 2 in the
    // expected sizes.
    f.fontSize = 200;
    ASSERT_TRUE(ComputeLegendMiniature(d, f, m));
    // The text takes 0.04 * 15 = 0.6 and the symbol column with margin (3.25 + 0.75) * 0.04 =
    // 0.16, together 0.76.
    EXPECT_NEAR(m.x1 - m.x0, 0.02 * 2 * 15 + (3.25 + 0.75) * 0.02 * 2, 1e-12);
    // No division by refHeight here: 0.05 * 4.5 * 2 = 0.45.
    EXPECT_NEAR(m.y1 - m.y0, 0.05 * 4.5 * 2, 1e-12);
}

TEST_F(LabelDialogTest, MiniatureWaitsForTheLayoutAndPutsTheCrossAtTheAnchor) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(2, "T"));
    // A line height of 0 stands for a diagram without a layout, whatever showing it in the window
    // may have set.
    LayoutOf(*d).lineHeight = 0; // never drawn
    SettingsOf(*d).legendFlags = kLegendLeft | kLegendUp;
    SettingsOf(*d).legendX = 0.9;
    SettingsOf(*d).legendY = 0.1;
    bool before = true, after = false;
    win::RECT r{};
    win::POINT cross{};
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        // As long as there is no layout the rectangle stays empty, which shows as x1 being 0.
        before = dlg.Miniature().x1 != 0;
        // The metrics arrive while the dialog is already open, so only its retry timer can pick
        // them up.
        LayOut(*d);
        // qWait keeps the event loop running, which the timer needs in order to fire. 350 ms
        // leaves room for one full period and some delay.
        QTest::qWait(350); // the retry timer runs every 200 ms
        after = dlg.Miniature().x1 != 0;
        r = dlg.Position()->LegendPixels();
        cross = dlg.Position()->AnchorPixel();
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    // The legend grows left and up from its anchor, so the anchor is its lower right corner. Pixel
    // rows count downwards, which makes bottom the lower edge.
    EXPECT_EQ(cross.x, r.right); // lower right corner
    EXPECT_EQ(cross.y, r.bottom);
}

TEST_F(LabelDialogTest, AClickInTheMiniatureMovesTheLegendThere) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(1, "T"));
    // The metrics are set before the dialog opens, so this test does not have to wait for the
    // timer.
    LayOut(*d);
    double x = 0, y = 0;
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        QWidget* mini = dlg.Position()->Widget();
        ASSERT_NE(mini, nullptr);
        const win::RECT client = dlg.Position()->GetClientRect();
        // A quarter of the width should give x near 0.25. Half the height gives y near 0.5
        // whichever way the axis runs, so this click does not check its direction.
        QTest::mouseClick(mini, Qt::LeftButton, {},
                          QPoint(client.Width() / 4, client.Height() / 2));
        x = std::stod(Text(dlg, 2404));
        y = std::stod(Text(dlg, 2405));
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_NEAR(x, 0.25, 0.05);
    EXPECT_NEAR(y, 0.5, 0.05);
    // The click itself is compared loosely because of pixel steps, but the stored position must
    // match the numbers shown in the fields almost exactly.
    EXPECT_NEAR(SettingsOf(*d).legendX, x, 1e-9);
    EXPECT_NEAR(SettingsOf(*d).legendY, y, 1e-9);
}

TEST_F(LabelDialogTest, TypingAPositionMovesTheMiniatureAtOnce) {
    Diagram* d = Show(TwoDimensionalLabelsDialog(1, "T"));
    LayOut(*d);
    double x0 = -1;
    Open<LegendeDialog>(kLegendCommand, [&](LegendeDialog& dlg) {
        // The miniature is read straight after typing, with no wait and no change of field in
        // between.
        TestDriver::TypeText(dlg, 2404, "0.3");
        x0 = dlg.Miniature().x0;
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // Without kLegendLeft the anchor is the left edge, so x0 equals the typed number.
    EXPECT_DOUBLE_EQ(x0, 0.3);
    // The preview moved, but Cancel must keep the typed position out of the diagram.
    EXPECT_NE(SettingsOf(*d).legendX, 0.3);
}

} // namespace
