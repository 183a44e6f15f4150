// Plots made from the optics window: "Plot erstellen" (Ctrl+P and its dialog
// driven by keys), "Plot erweitern", "Plotoptionen" with the parameter texts,
// and the command language's plot request.
#include "optics_window_fixture.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"

#include "optics/plot_texts.h"
#include "shell/client/client_windows.h"
#include "optics/window/trn_plot_dialogs.h"
#include "plotwin/plot_window.h"
#include "shell/plotframe/plot_frame.h"

#include <string>
#include <vector>

namespace {

// Makes plots from the optics window and looks into the resulting diagrams for their curves,
// titles and parameter texts. The tests send a key, a command or a client request, answer dialogs
// through handlers queued beforehand, and compare the result with the plot request the window
// remembers: target window, diagram and content. A later extend command reads that request again,
// so the order of steps within a test matters. One test calls the text builder without a window,
// and the last group moves data between the optics window and the client's data sets.
std::vector<std::string> CurveNames(const Diagram& d) {
    std::vector<std::string> names;
    // The curves form a linked list ended by null, and its order is the order the tests compare; a
    // diagram without curves gives an empty vector.
    for (const Curve* c = CurvesOf(d).firstCurve; c; c = c->next)
        names.push_back(c->name);
    return names;
}

// Adds what the plot tests share: listing the open plots, reading a check box inside a modal
// handler and typing a key into the plot area.
class OpticsPlotTest : public OpticsWindowTest {
protected:
    std::vector<PlotFrame*> Plots() const {
        std::vector<PlotFrame*> out;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* p = dynamic_cast<PlotFrame*>(w)) out.push_back(p);
        return out;
    }
    // The handlers receive the base window type; the cast requires that the window really is a
    // dialog.
    static bool Checked(win::Window& w, int id) {
        return static_cast<win::Dialog&>(w).IsDlgButtonChecked(id) == win::BST_CHECKED;
    }
    static void TypeKey(TrnFrame* f, int key, Qt::KeyboardModifiers mods) {
        // The key is sent to the plot widget, so that widget gets the focus first, as it would
        // have for a user typing there.
        f->Plot()->Widget()->setFocus();
        QTest::keyClick(f->Plot()->Widget(), Qt::Key(key), mods);
        // Keeps a held Ctrl from carrying over into later keys and clicks.
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
};

TEST_F(OpticsPlotTest, CtrlPAsksAndMakesAPlotOfMeasuredValuesAndSimulation) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    std::string caption;
    bool measuredChecked = false;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // The check boxes are numbered from the base id: +0 is the current data, +1 the measured
        // values, +2 the simulation. Measured values come checked, so one click on +2 selects
        // both.
        measuredChecked = Checked(w, IDC_PLOTSEL_BITS + 1);
        win::TestDriver::Click(w, IDC_PLOTSEL_BITS + 2);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    TypeKey(f, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(caption, "Plot erstellen");
    EXPECT_TRUE(measuredChecked);
    const std::vector<PlotFrame*> plots = Plots();
    // If no plot was made, the text of the first message box, if there is one, tells why.
    ASSERT_EQ(plots.size(), 1u) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    EXPECT_EQ(plots[0]->GetWindowText(), "Trn-Plot (1): " + f->GetWindowText());
    const Diagram* d = plots[0]->Plot()->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    const std::string series = f->Measurement().caption[0];
    EXPECT_EQ(CurveNames(*d),
              (std::vector<std::string>{series, series + ", Simulation (Transmission)"}));
    EXPECT_EQ(SettingsOf(*d).legendShown, 1);
    EXPECT_EQ(std::string(AxesOf(*d).AxisAt(kAxisY, 0)->title), "Transmission");
    // The curves hold copies of the measured values and of the model.
    const Curve* measured = CurvesOf(*d).firstCurve;
    // Relies on the order checked above: measured values first, the model second.
    const Curve* model = measured->next;
    // Array 1 of a curve holds its ordinates, hence the comparison with Y and not with X.
    EXPECT_EQ(Column(*measured->DataArray(1)), Column(f->Evaluation().data.Y));
    EXPECT_EQ(Column(*model->DataArray(1)), Column(f->Evaluation().model[0]));
    // The new plot is now the remembered target, which the extend commands below depend on.
    EXPECT_EQ(f->PlotRequest().windowId, plots[0]->WindowId());
    EXPECT_EQ(f->PlotRequest().content, kPlotMeasured | kPlotSimulation);

    // "Plot erweitern" adds a diagram to the same plot without asking.
    f->Send(win::WM_COMMAND, CM_TRN_EXTENDPLOT, 0);
    Settle();
    ASSERT_EQ(Plots().size(), 1u);
    // Diagram 1 was the remembered target: its curves come again.
    EXPECT_EQ(CurveNames(*plots[0]->Plot()->page.DiagramAt(0)).size(), 4u);
    // Diagram 0 asks for a new diagram. The request counts from 1 while DiagramAt counts from 0,
    // so afterwards the request says 2 for the diagram at index 1.
    f->PlotRequest().diagram = 0;
    f->Send(win::WM_COMMAND, CM_TRN_EXTENDPLOT, 0);
    Settle();
    EXPECT_EQ(plots[0]->Plot()->page.Count(), 2);
    EXPECT_EQ(f->PlotRequest().diagram, 2);
    // Once the plot is closed, "Plot erweitern" makes a new one.
    driver.AnswerNextBox(win::IDNO);
    // The vector was filled before this call and still holds the old pointer; the steps below ask
    // Plots() afresh and do not use it again.
    plots[0]->CloseWindow(win::IDCANCEL);
    Settle();
    // Drops a question that closing may have raised, so the last check covers the extend command
    // alone.
    driver.ClearBoxes();
    ASSERT_TRUE(Plots().empty());
    f->Send(win::WM_COMMAND, CM_TRN_EXTENDPLOT, 0);
    Settle();
    ASSERT_EQ(Plots().size(), 1u);
    // The number in the title goes on to 2 although the first plot is gone, so it is not the count
    // of open plots.
    EXPECT_EQ(Plots()[0]->GetWindowText(), "Trn-Plot (2): " + f->GetWindowText());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(OpticsPlotTest, EscapeMakesNoPlotAndTheConflictQuestionKeepsTheDialog) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    TypeKey(f, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(Plots().empty());

    // Current data and measured values together: "Nein" keeps the dialog, "Ja"
    // takes the choice.
    bool openAfterNo = false;
    // The answers are used in the order they are queued: the first Enter meets No, the second Yes.
    driver.AnswerNextBox(win::IDNO);
    driver.AnswerNextBox(win::IDYES);
    driver.OnNextModal([&](win::Window& w) {
        // Measured values are checked from the start, so this one click creates the conflict.
        win::TestDriver::Click(w, IDC_PLOTSEL_BITS);
        win::TestDriver::PressKey(w, Qt::Key_Return);
        // Read between the two Enter keys. A closed dialog may have no widget left, so that is
        // tested first.
        openAfterNo = w.Widget() && w.Widget()->isVisible();
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_CREATEPLOT, 0);
    Settle();
    EXPECT_TRUE(openAfterNo);
    // One box for each Enter: the question comes again after No.
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, kPlotConflictCaption);
    EXPECT_EQ(driver.Boxes()[0].text, kPlotConflictQuestion);
    ASSERT_EQ(Plots().size(), 1u);
    EXPECT_EQ(f->PlotRequest().content, kPlotCurrentData | kPlotMeasured);
    EXPECT_EQ(CurveNames(*Plots()[0]->Plot()->page.DiagramAt(0)).size(), 2u);
}

TEST_F(OpticsPlotTest, PlotObjectExplainsAndYesMakesAPlotOfTheShownData) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    // No ends the command after the explanation; the same command is then sent again with Yes.
    driver.AnswerNextBox(win::IDNO);
    f->Send(win::WM_COMMAND, CM_TRN_PLOTOBJECT, 0);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Plot als Objekt exportieren");
    EXPECT_TRUE(Plots().empty());
    driver.AnswerNextBox(win::IDYES);
    f->Send(win::WM_COMMAND, CM_TRN_PLOTOBJECT, 0);
    Settle();
    ASSERT_EQ(Plots().size(), 1u);
    // The two curves come without a selection dialog.
    EXPECT_EQ(CurveNames(*Plots()[0]->Plot()->page.DiagramAt(0)).size(), 2u);
    // The remembered plot request is not changed by it.
    EXPECT_EQ(f->PlotRequest().windowId, 0);
}

TEST_F(OpticsPlotTest, PlotWithoutMeasurementSaysSo) {
    // Opened without a spectrum, so the command has nothing to plot and must end in a message and
    // not in an empty plot.
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_EXTENDPLOT, 0);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, kTrnNoPlotData);
    EXPECT_TRUE(Plots().empty());
}

TEST_F(OpticsPlotTest, PlotOptionsChooseTheParameterTextsOfTheSimulation) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    // Escape changes nothing.
    driver.OnNextModal([](win::Window& w) {
        // Something is changed before Escape, otherwise the unchanged options would prove nothing.
        win::TestDriver::Click(w, IDC_PLOTOPT_MODE + 3);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_PLOTOPTIONS, 0);
    Settle();
    EXPECT_EQ(f->PlotOptions(), 0u);
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::Click(w, IDC_PLOTOPT_MODE + 3);
        win::TestDriver::Click(w, IDC_PLOTOPT_CHECKS);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_PLOTOPTIONS, 0);
    Settle();
    EXPECT_EQ(caption, "Anzeigeoptionen für Kurven und Modellparameter");
    // The two clicks together give 0x100 + 0x002. The 0x100 part brings the film values into the
    // texts, as the test of the text builder shows.
    EXPECT_EQ(f->PlotOptions(), 0x102u);

    // With the simulation as sole content, the model is the first curve of the diagram.
    f->PlotRequest().content = kPlotSimulation;
    f->Send(win::WM_COMMAND, CM_TRN_EXTENDPLOT, 0);
    Settle();
    ASSERT_EQ(Plots().size(), 1u);
    const Curve* model = CurvesOf(*Plots()[0]->Plot()->page.DiagramAt(0)).firstCurve;
    ASSERT_NE(model, nullptr);
    const OpticLayer* layer = f->Evaluation().layers.At(0);
    ASSERT_NE(layer, nullptr);
    char expected[64];
    // The doubled backslash leaves a backslash and an n in the text, not a line break. The
    // thickness has five significant digits, so 512.5 prints as 512.5.
    std::snprintf(expected, sizeof expected, "d = %.5lg nm\\nn(0) = ", layer->p.thickness);
    // A search from position 0 that finds its text at 0 is a prefix test; the value after "n(0) =
    // " is left open.
    EXPECT_EQ(std::string(model->texts[0].text).rfind(expected, 0), 0u) << model->texts[0].text;

    // The options travel with the evaluation.
    QTemporaryDir dir;
    const std::string path = dir.filePath("plot.trd").toStdString();
    ASSERT_TRUE(f->SaveEvaluation(path.c_str()));
    // A second window is used so that the options are read back from the file and not from the
    // window that set them.
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->LoadFile(path.c_str(), 2));
    EXPECT_EQ(g->PlotOptions(), 0x102u);
}

TEST_F(OpticsPlotTest, ThePlotRequestAddsToTheNamedPlot) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    f->PlotRequest().content = kPlotMeasured;
    f->Send(win::WM_COMMAND, CM_TRN_EXTENDPLOT, 0);
    Settle();
    ASSERT_EQ(Plots().size(), 1u);
    PlotFrame* plot = Plots()[0];
    // Into diagram 1 of that plot, the simulation only: no dialog.
    ClientRequest r;
    // Value works both ways: it carries the request number in and the id of the plot out.
    r.Value = 1036;
    r.ArgA = f->WindowId();
    r.ArgB = plot->WindowId();
    // The diagram, counted from 1, sits above the low eight bits and the content in them: 1 << 8
    // names diagram 1.
    r.ArgC = (1 << 8) | kPlotSimulation;
    RouteOpticsRequest(*client, r);
    Settle();
    EXPECT_EQ(r.Value, plot->WindowId());
    // The measured curve from the extend command plus the requested simulation.
    EXPECT_EQ(CurveNames(*plot->Plot()->page.DiagramAt(0)).size(), 2u);
    // Content 0 asks with the dialog; Escape gives 0.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    ClientRequest ask;
    ask.Value = 1036;
    ask.ArgA = f->WindowId();
    ask.ArgB = plot->WindowId();
    ask.ArgC = (1 << 8);
    RouteOpticsRequest(*client, ask);
    // The plot still exists, but a cancelled request returns 0 and not its id.
    EXPECT_EQ(ask.Value, 0);
}

TEST(ModelParameterTexts, PeakTextsSpreadOverTheSlotsAndTheThirdIsCut) {
    OpticLayer layer;
    layer.p.thickness = 512.5;
    layer.p.thicknessRange = 0;
    layer.p.indexE0 = 2.0;
    layer.p.resonanceEnergy = 6.5;
    layer.p.bandEdgeOn = 0;
    layer.p.peaksOn = 1;
    // Starts from an empty set, so the layer holds exactly the peaks inserted here.
    layer.peaks = GaussSet();
    for (int32_t i = 0; i < 20; ++i)
        layer.peaks.Insert(-1, nullptr);
    for (int32_t i = 0; i < 20; ++i) {
        // Positions run from 1000 to 1019, all with the same number of digits, so the peak lines
        // have equal length.
        layer.peaks.Peaks()[i].kind = 1;
        layer.peaks.Peaks()[i].position = 1000 + i;
    }
    // Bit 0x100 alone selects the film values, which fit into one slot.
    const ModelParameterTexts film = BuildModelParameterTexts(layer, 0x100);
    EXPECT_EQ(film.used, 1);
    EXPECT_EQ(film.slot[0], "d = 512.5 nm\\nn(0) = 2.00\\nE\\_R\\.= 6.50 eV");
    // 0x300 adds the peaks to the film values: slot 0 keeps the film, slots 1 and 2 take the
    // peaks.
    const ModelParameterTexts all = BuildModelParameterTexts(layer, 0x300);
    EXPECT_EQ(all.used, 3);
    // Slot 1 begins the peak text, so it continues nothing; slot 2 carries on where slot 1
    // stopped.
    EXPECT_FALSE(all.continues[1]);
    EXPECT_TRUE(all.continues[2]);
    // A peak line has 57 characters, so twenty need about 1140, more than the 510 of two slots.
    // Slot 1 is filled to its limit of 255, which falls inside the fifth line (4 * 57 = 228).
    EXPECT_EQ(all.slot[1].size(), 255u);
    EXPECT_EQ(
        all.slot[1].rfind("E = 1000.0 cm\\^-1\\., A = 0 cm\\^-1\\., W = 100.0 cm\\^-1\\.\\n", 0),
        0u);
    EXPECT_EQ(all.slot[2].size(), 255u);
    // The mark for the cut is five characters long and takes positions 250 to 254, so the slot
    // stays within 255 with the mark included.
    EXPECT_EQ(all.slot[2].substr(250), "\\n...");
    // Free carriers show only with the intraband bit, in their physical units.
    layer.peaks = GaussSet();
    layer.peaks.Insert(-1, nullptr);
    // The stored numbers are converted for the text: they come out as the round values 1, 2 and 0
    // expected below.
    layer.peaks.Peaks()[0] = {363.8673706738604, 0.0, 1.0 / 0.00012398419843, 0, 4};
    EXPECT_EQ(BuildModelParameterTexts(layer, 0x200).used, 0);
    // 0xE00 contains the peak bit 0x200 but not the film bit 0x100, so the carriers' text moves up
    // into slot 0.
    EXPECT_EQ(BuildModelParameterTexts(layer, 0xE00).slot[0], "E=1 \\gs=2 N*=0\\n");
}

} // namespace

namespace {

// Covers the exchange with the client's data sets: export, copy and paste, and import as first or
// second series.
class OpticsDataSetTest : public OpticsWindowTest {
protected:
    // Answers the client's data-set choice with the 1-based number.
    void Pick(const char* number) {
        // The handler runs after Pick has returned, so it captures by value. That copies just the
        // pointer, so the number's text must outlive the dialog, as a string literal does.
        driver.OnNextModal([=](win::Window& w) {
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT, number);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
    }
};

TEST_F(OpticsDataSetTest, DataAndSimulationGoIntoTheChosenSetAndTheChoiceIsProposedAgain) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const int32_t before = client->Count();
    Pick("2");
    f->Send(win::WM_COMMAND, CM_TRN_EXPORTSIMULATION, 0);
    Settle();
    ASSERT_EQ(client->Count(), before + 1);
    // The typed number 2 is index 1, since the dialog counts from 1.
    const VelquoData* set = client->At(1);
    EXPECT_EQ(std::string(set->Name()), "Trn Modell zu " + f->GetWindowText());
    // The abscissa comes from the derived data and the ordinate from the model, not from the
    // measured values.
    EXPECT_EQ(Column(set->X), Column(f->Evaluation().derived.X));
    EXPECT_EQ(Column(set->Y), Column(f->Evaluation().model[0]));

    std::string proposed;
    driver.OnNextModal([&](win::Window& w) {
        proposed = w.ChildWithId(IDC_INPUT_EDIT)->GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_EXPORTDATA, 0);
    Settle();
    // The earlier choice was made for the simulation, yet the data export proposes it too: both
    // commands share the remembered number.
    EXPECT_EQ(proposed, "2");
    EXPECT_EQ(client->Count(), before + 1);
}

TEST_F(OpticsDataSetTest, CopiedDataArePastedAsTheSecondSeries) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_COPYDATA, 0);
    // Pasting back into the same window is enough for the test: its own measurement becomes the
    // second series beside the first.
    f->Send(win::WM_COMMAND, CM_TRN_PASTESECOND, 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(f->Evaluation().SeriesCount(), 2);
}

TEST_F(OpticsDataSetTest, ADataSetBecomesTheMeasurementOrItsSecondSeries) {
    SetSpectrum(0, "Erste");
    SetSpectrum(1, "Zweite");
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    Pick("1");
    f->Send(win::WM_COMMAND, CM_TRN_IMPORTDATASET, 0);
    Settle();
    // Stops here on failure, because a second series needs a first one to join.
    ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
    EXPECT_TRUE(f->HasFullMenu());
    Pick("2");
    f->Send(win::WM_COMMAND, CM_TRN_IMPORTSECOND, 0);
    Settle();
    EXPECT_EQ(f->Evaluation().SeriesCount(), 2);
    // Caption 1 belongs to the second series and takes the name of the chosen set, so a wrong
    // index in the choice would show here.
    EXPECT_EQ(f->Measurement().caption[1], "Zweite");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

} // namespace
