// Plots made from a fit: the plot dialog reached with Ctrl+P, the new plot
// windows and their numbering, the curves and the legend, and the fit plot's
// own mouse and key handling (deleting the fit curve, zooming).
#include "fit_window_fixture.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"

#include "fit/window/fit_options_dialog.h"
#include "shell/client/client_windows.h"
#include "fit/window/fit_plot_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "platform/qt/app.h"
#include "platform/qt/controls.h"
#include "plotwin/plot_window.h"
#include "shell/plotframe/plot_frame.h"

#include <string>
#include <vector>

namespace {

// Walks the diagram's linked list from its first curve, so an empty diagram gives 0.
int32_t CurveCount(const Diagram& d) {
    int32_t n = 0;
    for (const Curve* c = CurvesOf(d).firstCurve; c; c = c->next)
        ++n;
    return n;
}

// Names come in list order, so comparing the result with a fixed vector checks the order of the
// curves as well as their names.
std::vector<std::string> CurveNames(const Diagram& d) {
    std::vector<std::string> names;
    for (const Curve* c = CurvesOf(d).firstCurve; c; c = c->next)
        names.push_back(c->name);
    return names;
}

} // namespace

class FitPlotTest : public FitWindowTest {
protected:
    // Picks the plot windows out of all open documents by their dynamic type; a fit window fails
    // the cast and is skipped. The result is a snapshot, so call it again after a step that may
    // open a plot. The tests take index 0 for the plot made first and index 1 for the next.
    std::vector<PlotFrame*> Plots() const {
        std::vector<PlotFrame*> out;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* p = dynamic_cast<PlotFrame*>(w)) out.push_back(p);
        return out;
    }
    // Gives 30 points y = 2x + 1 for x = 0 .. 29 and the model y = 2x, so data and fit differ by 1
    // throughout. Returns null when no window opened; callers must assert on that, since the
    // window is used at once.
    FitFrame* WithModel() {
        SetLine(0, 30, 2, 1, "Messung");
        FitFrame* f = OpenThroughClient();
        if (!f) return nullptr;
        f->SetModel(Line(2, 0));
        Settle();
        return f;
    }
};

TEST_F(FitPlotTest, CtrlPMakesANewPlotOfDataFitAndDifference) {
    FitFrame* f = WithModel();
    ASSERT_NE(f, nullptr);
    std::string caption;
    bool enabled[3] = {};
    // The handler has to be registered before the key is sent: the dialog runs modally inside
    // Type, and the handler fills the captured locals before Type returns.
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // Relies on the three check boxes having consecutive ids in the order fit, data,
        // difference.
        for (int i = 0; i < 3; ++i)
            enabled[i] = w.ChildWithId(IDC_FITPLOT_FIT + i)->IsWindowEnabled();
        // A click toggles a box. Only data and difference are clicked, so the three curves
        // expected below also need the dialog to open with the fit box ticked and these two clear.
        win::TestDriver::Click(w, IDC_FITPLOT_DATA);
        win::TestDriver::Click(w, IDC_FITPLOT_DIFF);
        win::TestDriver::Click(w, win::IDOK);
    });
    Type(f, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(caption, "Fit plotten");
    EXPECT_TRUE(enabled[0] && enabled[1] && enabled[2]);
    const std::vector<PlotFrame*> plots = Plots();
    // Stops here when no plot came, because the lines below index plots[0]; the text of the first
    // message box, if there was one, then tells why.
    ASSERT_EQ(plots.size(), 1u) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    EXPECT_EQ(plots[0]->GetWindowText(), "Fit-Plot (1): " + f->GetWindowText());
    const Diagram* d = plots[0]->Plot()->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    // The data come first, then the fit, then the difference, whatever the order of the check
    // boxes. The blank after "Simulation" belongs to the name.
    EXPECT_EQ(CurveNames(*d),
              (std::vector<std::string>{"(D1, Messung)", "Simulation ", "Differenz"}));
    EXPECT_EQ(SettingsOf(*d).legendShown, 1);
    // A reference to the record the dialog shares with later plots, not a copy: it now describes
    // the plot just made.
    const FitPlotChoice& choice = TheFitPlotChoice();
    EXPECT_EQ(choice.plotNumber, PlotNumberOf(plots[0]->WindowId()));
    // Diagram numbers count from 1, while DiagramAt counts from 0.
    EXPECT_EQ(choice.diagramNumber, 1);
    EXPECT_EQ(choice.curveBits, kPlotFitCurve | kPlotDataCurve | kPlotDiffCurve);
    // The fit curve carries the parameter text.
    const Curve* fit = CurvesOf(*d).firstCurve->next;
    EXPECT_EQ(std::string(fit->texts[0].text), f->ModelLabel());

    // A second new plot from the same window is numbered 2.
    FitPlotChoice again;
    // Only the curve bits are set; the other defaults of the choice lead to a new window.
    again.curveBits = kPlotFitCurve;
    EXPECT_EQ(f->CreateFitPlot(again), 1);
    // Asks again instead of using plots, which was filled before the second window existed.
    ASSERT_EQ(Plots().size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(Plots()[1]->GetWindowText().rfind("Fit-Plot (2): ", 0), 0u);
    // Into the first plot as a new diagram.
    FitPlotChoice into{choice.plotNumber, 0, kPlotDataCurve, -1};
    // Diagram number 0 asks for a new diagram in the plot named by plotNumber. That number is read
    // from the shared record after the second plot was made, so it must still name the first plot.
    EXPECT_EQ(f->CreateFitPlot(into), 1);
    EXPECT_EQ(plots[0]->Plot()->page.Count(), 2);
    // The call writes the number it assigned back into its argument: 0 went in, 2 comes out.
    EXPECT_EQ(into.diagramNumber, 2);
    // A data curve alone in its diagram has no legend.
    EXPECT_EQ(SettingsOf(*plots[0]->Plot()->page.DiagramAt(1)).legendShown, 0);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FitPlotTest, WithoutModelOnlyTheDataCurveCanBeChosen) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    bool enabled[3] = {};
    bool checked[3] = {};
    driver.OnNextModal([&](win::Window& w) {
        for (int i = 0; i < 3; ++i) {
            enabled[i] = w.ChildWithId(IDC_FITPLOT_FIT + i)->IsWindowEnabled();
            checked[i] = static_cast<win::Dialog&>(w).IsDlgButtonChecked(IDC_FITPLOT_FIT + i) ==
                         win::BST_CHECKED;
        }
        // Confirms the dialog as it opened, so the single curve in the plot comes from the preset
        // ticks alone.
        win::TestDriver::Click(w, win::IDOK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_PLOT, 0);
    Settle();
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_FALSE(enabled[2]);
    // A disabled box must also be clear; a tick left in it would ask for a curve that has no
    // model.
    EXPECT_FALSE(checked[0]);
    EXPECT_TRUE(checked[1]);
    ASSERT_EQ(Plots().size(), 1u);
    const Diagram* d = Plots()[0]->Plot()->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CurveCount(*d), 1);
    EXPECT_EQ(SettingsOf(*d).legendShown, 0);
}

TEST_F(FitPlotTest, AFitCurveWithoutModelIsRefused) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    FitPlotChoice choice;
    choice.curveBits = kPlotFitCurve;
    // Calling directly bypasses the dialog and its disabled boxes, so CreateFitPlot itself has to
    // refuse: it returns 0, shows one message and opens no window.
    EXPECT_EQ(f->CreateFitPlot(choice), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, kFitNoParams);
    EXPECT_TRUE(Plots().empty());
    // A choice without any curve is refused too, even before the question of a model arises for
    // the test.
    choice.curveBits = 0;
    EXPECT_EQ(f->CreateFitPlot(choice), 0);
}

// The data are y = 2x + 1 and meet the model only at x = 59/3, about 19.7. At x = 5 the model is
// at 55 and the data at 11, so the click at (5, 55) cannot pick the data curve by mistake.
TEST_F(FitPlotTest, DeletingTheSelectedFitCurveSwitchesBothModelCurvesOff) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The model y = 60 - x crosses the data far from x = 5.
    f->SetModel(Line(-1, 60));
    f->Send(win::WM_COMMAND, CM_FIT_SHOWCURVE, 0);
    f->Send(win::WM_COMMAND, CM_FIT_SHOWDIFF, 0);
    Settle();
    ASSERT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotShown);
    // A click on the fit curve at x = 5 marks it; Delete removes it.
    ClickAt(f, 5, 55);
    const DiagElement* marked = f->Plot()->MarkedObject();
    ASSERT_NE(marked, nullptr);
    ASSERT_EQ(marked->type, kElemCurve);
    // The type alone would also fit the data curve; the index shows that the fit curve was hit.
    EXPECT_EQ(marked->index, 1);
    Type(f, Qt::Key_Delete);
    // The mask covers both flags, so this holds only when both are clear, although just the fit
    // curve was marked.
    EXPECT_FALSE(f->frameFlags & (kFitCurveShown | kFitDiffShown));
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotHidden);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotDiff), kSlotHidden);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotData), kSlotShown);
}

// The click goes to (25, 51), a point of the data since 2 * 25 + 1 = 51.
TEST_F(FitPlotTest, DeletingTheDataCurveDoesNothing) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    ClickAt(f, 25, 51);
    const DiagElement* marked = f->Plot()->MarkedObject();
    // Without a marked curve Delete would have nothing to act on, and the test would pass without
    // showing anything.
    ASSERT_NE(marked, nullptr);
    ASSERT_EQ(marked->type, kElemCurve);
    Type(f, Qt::Key_Delete);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotData), kSlotShown);
    EXPECT_TRUE(driver.Boxes().empty());
}

// Dragging a rectangle in the fit plot -------------------------------------------------

class FitZoomTest : public FitWindowTest {
protected:
    FitFrame* Open() {
        SetLine(0, 30, 2, 1);
        FitFrame* f = OpenThroughClient();
        if (!f) return nullptr;
        QWidget* w = f->Plot()->Widget();
        Grab(f);
        // A window that just got the focus ignores its first press.
        QTest::mouseMove(w, QPoint(1, 1));
        return f;
    }
    // Drags from the plot point (x0, y0) to (x1, y1).
    void Drag(FitFrame* f, double x0, double y0, double x1, double y1,
              Qt::KeyboardModifiers keys = {}) {
        // The corners are given in axis units and turned into pixels just before the drag, so
        // callers can name data values. Whole pixels limit the precision, hence the tolerances in
        // the tests.
        DragRectangle(*f->Plot(), PixelOf(f, x0, y0), PixelOf(f, x1, y1), keys);
        Settle();
    }
    // Reads the limits of the first axis of the given kind; low and high are overwritten.
    static void Range(FitFrame* f, int32_t kind, double& low, double& high) {
        const Axis* a = AxesOf(f->Plot()->Dgm()).AxisAt(kind, 0);
        low = a->rangeMin;
        high = a->rangeMax;
    }
};

TEST_F(FitZoomTest, ShiftZoomsExactlyAndPlainZoomWithMargins) {
    FitFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // The drag runs downwards from y = 50 to y = 20, yet the limits must come out in order, 20
    // below 50.
    Drag(f, 5, 50, 15, 20, Qt::ShiftModifier);
    double low = 0, high = 0;
    Range(f, kAxisX, low, high);
    EXPECT_NEAR(low, 5, 0.2);
    EXPECT_NEAR(high, 15, 0.2);
    Range(f, kAxisY, low, high);
    EXPECT_NEAR(low, 20, 0.5);
    EXPECT_NEAR(high, 50, 0.5);
    EXPECT_TRUE(f->Plot()->LimitsFixed());

    // Leaves the first zoom before the second one. Its width of about 10 would otherwise already
    // satisfy the upper bound of 20 checked below.
    f->Plot()->FitLimits();
    Drag(f, 6, 50, 14, 22);
    Range(f, kAxisX, low, high);
    EXPECT_LE(low, 6);
    EXPECT_GE(high, 14);
    // Margins may widen the dragged 8 units, but the result must stay clearly below the 29 units
    // of the whole data.
    EXPECT_LT(high - low, 20);
}

TEST_F(FitZoomTest, CtrlSelectsTheSectionOfTheFitData) {
    FitFrame* f = Open();
    ASSERT_NE(f, nullptr);
    double low = 0, high = 0;
    // Keeps the limits from before the drag, to show that Ctrl selects data without zooming.
    Range(f, kAxisX, low, high);
    // Both edges lie halfway between data points, so an error of up to 0.2 from pixel rounding
    // cannot change which points are inside: x = 5 to x = 15.
    Drag(f, 4.5, 50, 15.5, 20, Qt::ControlModifier);
    EXPECT_NEAR(f->sectionLow, 4.5, 0.2);
    EXPECT_NEAR(f->sectionHigh, 15.5, 0.2);
    double afterLow = 0, afterHigh = 0;
    Range(f, kAxisX, afterLow, afterHigh);
    EXPECT_DOUBLE_EQ(afterLow, low);
    EXPECT_DOUBLE_EQ(afterHigh, high);
    // The section dialog shows the dragged range; its OK restricts the data.
    FitSubDialog* dialog = f->SectionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_NE(dialog->GetWindowText().find("Ausschnitt (Kurvenfit "), std::string::npos);
    auto& d = static_cast<win::Dialog&>(*dialog);
    // These fields hold element numbers. The data start at x = 0 in steps of 1, so element 5 is
    // the point x = 5.
    EXPECT_EQ(d.GetDlgItemText(IDC_SEC_FIRST), "5");
    EXPECT_EQ(d.GetDlgItemText(IDC_SEC_LAST), "15");
    // The elements are taken: the value bounds are cleared, as the dialog asks.
    win::TestDriver::TypeText(*dialog, IDC_SEC_LOWER, "");
    win::TestDriver::TypeText(*dialog, IDC_SEC_UPPER, "");
    win::TestDriver::Click(*dialog, win::IDOK);
    Settle();
    // The dialog is gone after OK; dialog and d must not be used from here on.
    EXPECT_EQ(f->SectionDialog(), nullptr);
    // Elements 5 to 15 inclusive make 11 points. The last has index 10 and x = 15, so its y is 2 *
    // 15 + 1 = 31.
    ASSERT_EQ(f->dataX.Count(), 11);
    EXPECT_DOUBLE_EQ(f->dataX.Value1D(0), 5);
    EXPECT_DOUBLE_EQ(f->dataY.Value1D(10), 31);
    // The fit curve's grid follows the section.
    EXPECT_DOUBLE_EQ(f->curveXMin, 5);
    EXPECT_DOUBLE_EQ(f->curveXMax, 15);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FitZoomTest, CtrlAOpensTheSectionDialogOnAllData) {
    FitFrame* f = Open();
    ASSERT_NE(f, nullptr);
    Type(f, Qt::Key_A, Qt::ControlModifier);
    FitSubDialog* dialog = f->SectionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_DOUBLE_EQ(f->sectionLow, 0);
    // 30 points starting at 0 end at x = 29.
    EXPECT_DOUBLE_EQ(f->sectionHigh, 29);
    win::TestDriver::Click(*dialog, win::IDCANCEL);
    Settle();
    EXPECT_EQ(f->SectionDialog(), nullptr);
    EXPECT_EQ(f->dataX.Count(), 30);
}

// The plot options -------------------------------------------------------------------

TEST(FitLabelTemplate, LineBreaksBecomeBackslashN) {
    // The stored form marks a break by two characters, a backslash and an n; the edit field needs
    // a real CR LF. Other backslash pairs such as \t must survive the round trip unchanged.
    EXPECT_EQ(LabelTemplateToEdit("a = %1\\nb = %2"), "a = %1\r\nb = %2");
    EXPECT_EQ(LabelTemplateFromEdit("a = %1\r\nb = %2"), "a = %1\\nb = %2");
    EXPECT_EQ(LabelTemplateFromEdit(LabelTemplateToEdit("x\\ty")), "x\\ty");
}

TEST_F(FitPlotTest, PlotOptionsStoreTheTemplateWithItsLineBreaks) {
    FitFrame* f = WithModel();
    ASSERT_NE(f, nullptr);
    std::string name, shown;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        name = d.GetDlgItemText(IDC_FITOPT_NAME);
        shown = d.GetDlgItemText(IDC_FITOPT_TEMPLATE);
        // "Vorgabe: Zeile" puts the parameters on one line.
        win::TestDriver::Click(w, IDC_FITOPT_LINE);
        EXPECT_EQ(d.GetDlgItemText(IDC_FITOPT_TEMPLATE).find('\n'), std::string::npos);
        win::TestDriver::TypeText(w, IDC_FITOPT_TEMPLATE, "Steigung %1");
        // Enter (the default button) breaks the line at the caret.
        win::TestDriver::Click(w, win::IDOK);
        // IDOK only stands for Enter here and must not close the dialog; IDC_FITOPT_OK below is
        // the button that accepts it.
        EXPECT_TRUE(w.IsWindowVisible());
        EXPECT_EQ(d.GetDlgItemText(IDC_FITOPT_TEMPLATE), "Steigung %1\r\n");
        // Inserts at the caret, which the line break has moved to the start of the second line.
        static_cast<win::Edit*>(d.GetDlgItem(IDC_FITOPT_TEMPLATE))->Insert("Achse %2");
        win::TestDriver::Click(w, IDC_FITOPT_SHOW);
        win::TestDriver::Click(w, IDC_FITOPT_OK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_PLOTOPTIONS, 0);
    EXPECT_EQ(name, "Benutzerdefinierte Funktion");
    EXPECT_EQ(shown, "$1 = %1\r\n$2 = %2");
    // The CR LF from the edit field is stored as backslash and n again.
    EXPECT_STREQ(f->Model()->LabelFormat(), "Steigung %1\\nAchse %2");
    // Bit 0 follows the box clicked through IDC_FITOPT_SHOW, which must now be off.
    EXPECT_EQ(f->plotLabelFlags & 1, 0);
}

TEST_F(FitPlotTest, PrintingCanOpenAPlotWindowOfTheFitPlot) {
    FitFrame* f = WithModel();
    ASSERT_NE(f, nullptr);
    f->SetComment("Probe");
    // Only curves shown in the fit plot go along: data and fit make the two curves counted at the
    // end.
    f->ShowFitCurve(true);
    Settle();
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // The second choice of the print question opens a plot window instead of printing.
        win::TestDriver::Click(w, IDC_CHOICE2);
    });
    f->Plot()->Send(win::WM_COMMAND, CM_FIT_PRINT, 0);
    EXPECT_EQ(caption, "Datendiagramm drucken");
    ASSERT_EQ(Plots().size(), 1u);
    EXPECT_EQ(Plots()[0]->GetWindowText().rfind("Fit-Plot (1): ", 0), 0u);
    const Diagram* d = Plots()[0]->Plot()->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    // The window's comment becomes the title of the diagram.
    EXPECT_STREQ(SettingsOf(*d).title, "Probe");
    EXPECT_EQ(CurveCount(*d), 2);
}

// The plot window that printing opens is a document of its own: new data in
// the fit window, and the fit window closed, leave its curves as they were.
TEST_F(FitPlotTest, APlotOpenedWhenPrintingKeepsItsDataWhenTheFitWindowChangesOrGoes) {
    FitFrame* f = WithModel();
    ASSERT_NE(f, nullptr);
    f->ShowFitCurve(true);
    Settle();
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, IDC_CHOICE2); });
    f->Plot()->Send(win::WM_COMMAND, CM_FIT_PRINT, 0);
    ASSERT_EQ(Plots().size(), 1u);
    PlotFrame* plot = Plots()[0];
    const Diagram* d = plot->Plot()->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(CurveCount(*d), 2);
    // Copies two arrays per curve, x then y, so entry 0 is the first curve's x and entry 1 its y.
    // A missing array adds an empty vector, which keeps the later positions in place.
    const auto columns = [&] {
        std::vector<std::vector<double>> out;
        for (const Curve* c = CurvesOf(*d).firstCurve; c; c = c->next)
            for (int32_t i = 0; i < 2; ++i)
                out.push_back(c->DataArray(i) ? Column(*c->DataArray(i)) : std::vector<double>{});
        return out;
    };
    const std::vector<std::vector<double>> before = columns();
    ASSERT_EQ(before[0].size(), 30u);
    // The last point of the data, 2 * 29 + 1 = 59.
    EXPECT_EQ(before[1][29], 59);

    Arry x, y;
    x.Construct1D(kArryDouble, 3);
    y.Construct1D(kArryDouble, 3);
    for (int32_t i = 0; i < 3; ++i) {
        // The new data differ in length and in every value (x = 100 .. 102, y = 0 .. -2), so an
        // array shared with the plot would show up in the comparison.
        x.At1D<double>(i) = 100 + i;
        y.At1D<double>(i) = -i;
    }
    // A null result means the data were accepted.
    ASSERT_EQ(f->SetFitData(x, y, kFitSourceCommand), nullptr);
    Settle();
    EXPECT_EQ(columns(), before);

    // Clears the modified state first, so that closing has no unsaved change to ask about.
    f->ModifiedState(0);
    f->CloseWindow(0);
    Settle();
    // Carries out deferred deletions before the curves are read again; a fit window object still
    // alive could hide that the plot depends on it. f is not to be used afterwards.
    win::App::Instance().DeleteCondemned();
    ASSERT_EQ(Plots().size(), 1u);
    EXPECT_EQ(columns(), before);
    // Painting the plot makes its drawing code use the curves too, once the fit window is gone.
    plot->Plot()->Widget()->grab();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
}
