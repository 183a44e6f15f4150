// The optics evaluation window as a person meets it: opened by the client's
// command, a transmission spectrum dragged onto it from the data sets, its data
// and model curves on the screen, the model recomputed after a layer change,
// its settings kept and the window re-made from a saved project.
#include "support/docwin/cmd_frame_fixture.h"
#include "support/plotwin/model_view_probe.h"
#include "support/shell/dset_test_support.h"
#include "shell/client/client_projects.h"
#include "shell/client/user_tools.h"

#include "support/docwin/list_drag.h"
#include "docwin/dset_manager.h"

#include "fake_measurement_loader.h"
#include "platform/base/drop_handle.h"
#include "optics/optic_layer.h"
#include "optics/window/optics_window_register.h"
#include "optics/window/trn_frame.h"
#include "optics/window/trn_window.h"
#include "optics/display_quantities.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "platform/qt/app.h"
#include "shell/app/app_services.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/projects.h"
#include "shell/shell_messages.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "optics_window_fixture.h"
#include "support/uikit/help_topic_recorder.h"
#include "platform/base/win_constants.h"

namespace {

TEST_F(OpticsWindowTest, TwoWindowsInARowGetTheirIdsAndCaptions) {
    TrnFrame* a = OpenThroughClient();
    TrnFrame* b = OpenThroughClient();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Ids come from the client's optics counter, one after the other; the
    // caption counts from the first id of the optics range.
    EXPECT_GE(a->WindowId(), kTrnIdBase);
    EXPECT_EQ(b->WindowId(), a->WindowId() + 1);
    EXPECT_EQ(a->GetWindowText(), "Optik-Auswertung " + std::to_string(a->WindowId() - 5302));
    EXPECT_EQ(b->GetWindowText(), "Optik-Auswertung " + std::to_string(b->WindowId() - 5302));
    EXPECT_EQ(a->MenuId(), kTrnMenuShort);
    EXPECT_EQ(a->Evaluation().layers.Current(), -1);
    // The plot has its second Y axis for the second series.
    EXPECT_NE(AxesOf(a->Plot()->Dgm()).FindAxis(kAxisY, 1, 0), nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(OpticsWindowTest, ADroppedTransmissionSpectrumShowsDataAndModel) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const OpticsEvaluation& e = f->Evaluation();
    ASSERT_EQ(e.SeriesCount(), 1);
    EXPECT_EQ(e.dataType, 0);
    // 400 nm is stored as 25000 1/cm and displayed in eV.
    EXPECT_DOUBLE_EQ(e.data.X.Value1D(0), 25000);
    EXPECT_NEAR(e.derived.X.Value1D(0), 25000 / 8065.752010388688, 1e-9);
    EXPECT_EQ(f->Display().unit, kUnitEv);
    EXPECT_EQ(f->MenuId(), kTrnMenuFull);
    EXPECT_EQ(f->GetWindowText(), "D1");
    EXPECT_TRUE(f->State() & kWinModified);
    // The model was computed once, over the whole measurement.
    EXPECT_EQ(f->RunState(), kRunIdle);
    EXPECT_GE(f->Computations(), 1);
    ASSERT_EQ(e.model[0].Count(), 81);
    EXPECT_TRUE(std::isfinite(e.model[0].Value1D(40)));
    EXPECT_EQ(f->Plot()->SlotState(kTrnSlotData1), kSlotShown);
    EXPECT_EQ(f->Plot()->SlotState(kTrnSlotModel1), kSlotShown);
    EXPECT_NE(f->Plot()->SlotState(kTrnSlotData2), kSlotShown);
    EXPECT_TRUE(driver.Boxes().empty());

    // On the screen: the measured points in colour 1, the model in colour 2.
    const QImage img = Grab(f);
    EXPECT_GE(PointsShown(f, img, e.derived.X, e.derived.Y, 1), 9);
    EXPECT_GE(PointsShown(f, img, e.derived.X, e.model[0], 2), 9);
}

TEST_F(OpticsWindowTest, TwoDroppedSetsBecomeBothSeriesAndAThirdIsRefused) {
    SetSpectrum(0, "T");
    SetSpectrum(1, "R");
    SetSpectrum(2, "X");
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    DropRecord drop;
    for (int32_t n : {0, 1, 2})
        drop.sets.Append(n);
    f->Send(shell::WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&drop));
    Settle();
    EXPECT_EQ(f->Evaluation().SeriesCount(), 2);
    EXPECT_EQ(f->GetWindowText(), "D1 + D2");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find(
                  "Nicht alle Datensätze konnten in die Optikauswertung aufgenommen werden!"),
              std::string::npos);
    // With a measurement present a Ctrl drag is offered as second series.
    DropRecord ctrl;
    ctrl.sets.Append(2);
    ctrl.keys = kDropKeyCtrl;
    EXPECT_EQ(f->Send(shell::WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&ctrl)), 6);
    // A set that is no curve is refused with its reason.
    ASSERT_TRUE(client->EnsureDataSet(3));
    Store(client->At(3)->Y, {1, 2, 3});
    DropRecord bad;
    bad.sets.Append(3);
    f->Send(shell::WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&bad));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NE(driver.Boxes()[1].text.find("Die Daten haben keine geeignete 2D-Form!"),
              std::string::npos);
    EXPECT_EQ(f->Evaluation().SeriesCount(), 2);
}

TEST_F(OpticsWindowTest, AThickerLayerRecomputesTheModel) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    OpticsEvaluation& e = f->Evaluation();
    OpticLayer* layer = e.layers.At(0);
    layer->p.indexE0 = 2.3;
    layer->p.thickness = 300;
    f->ParametersChanged();
    Settle();
    const std::vector<double> before = Column(e.model[0]);
    const int32_t runs = f->Computations();
    ASSERT_EQ(before.size(), 81u);

    layer->p.thickness = 900;
    f->ParametersChanged();
    Settle();
    EXPECT_EQ(f->Computations(), runs + 1);
    const std::vector<double> after = Column(e.model[0]);
    ASSERT_EQ(after.size(), 81u);
    int32_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (std::fabs(after[i] - before[i]) > 1e-4) ++changed;
    EXPECT_GT(changed, 40);
    // The screen shows the new model, not the old one.
    const QImage img = Grab(f);
    EXPECT_GE(PointsShown(f, img, e.derived.X, e.model[0], 2), 9);
}

TEST_F(OpticsWindowTest, ASectionLimitsDataAndModel) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Measurement().filterWidth, 3);
    f->SectionChanged(MeasurementSection{20, 40, 1});
    Settle();
    const OpticsEvaluation& e = f->Evaluation();
    EXPECT_EQ(e.data.Y.Count(), 40);
    EXPECT_EQ(e.derived.Y.Count(), 40);
    EXPECT_EQ(e.model[0].Count(), 40);
    EXPECT_NEAR(e.derived.X.Value1D(0), 1e7 / 500 / 8065.752010388688, 1e-9);
    // The whole measurement is kept behind the section.
    f->SectionChanged(FullSection(e));
    Settle();
    EXPECT_EQ(e.model[0].Count(), 81);
}

TEST_F(OpticsWindowTest, RequestsDuringARunRestartItInsteadOfNesting) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const int32_t runs = f->Computations();
    // Three requests before the event loop runs: the posted commands each find
    // the model current after the first pass.
    f->ParametersChanged();
    f->ParametersChanged();
    f->ParametersChanged();
    Settle();
    EXPECT_EQ(f->RunState(), kRunIdle);
    EXPECT_EQ(f->Computations(), runs + 1);
}

TEST_F(OpticsWindowTest, RemovingTheModelCurveKeepsItAndADifferenceCurveSwitchesOff) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    f->ToggleDifferenceCurves();
    Settle();
    EXPECT_TRUE(f->DifferenceShown());
    EXPECT_EQ(f->Plot()->SlotState(kTrnSlotDiff1), kSlotShown);
    ASSERT_EQ(f->Evaluation().difference[0].Count(), 81);
    f->ToggleDifferenceCurves();
    EXPECT_FALSE(f->DifferenceShown());
    EXPECT_NE(f->Plot()->SlotState(kTrnSlotDiff1), kSlotShown);
    EXPECT_EQ(f->Plot()->SlotState(kTrnSlotModel1), kSlotShown);
}

TEST_F(OpticsWindowTest, UnitCommandsConvertTheDisplayedAbscissa) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_NM, 0);
    Settle();
    EXPECT_EQ(f->Display().unit, kUnitNm);
    EXPECT_NEAR(f->Evaluation().derived.X.Value1D(0), 400, 1e-9);
    const Axis* x = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(std::string(x->title), std::string(AbscissaTitle(kUnitNm, 0) + 1));
    EXPECT_EQ(f->Evaluation().model[0].Count(), 81);
}

TEST_F(OpticsWindowTest, RenormalisingAsksForTheNewMaximumAndScales) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const double y0 = f->Evaluation().data.Y.Value1D(0);
    double largest = 0;
    for (int32_t i = 0; i < f->Evaluation().data.Y.Count(); ++i)
        largest = std::max(largest, f->Evaluation().data.Y.Value1D(i));
    std::string prompt;
    driver.OnNextModal([&](win::Window& w) {
        prompt = w.ChildWithId(IDC_INPUT_PROMPT) ? w.ChildWithId(IDC_INPUT_PROMPT)->GetWindowText()
                                                 : std::string();
        EXPECT_EQ(w.GetWindowText(), "Messung renormieren");
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        win::TestDriver::Click(w, win::IDOK);
    });
    const int32_t runs = f->Computations();
    f->Send(win::WM_COMMAND, CM_TRN_RENORMALISE, 0);
    Settle();
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(prompt, "Transmission skalieren auf den Maximalwert:");
    EXPECT_NEAR(f->Evaluation().data.Y.Value1D(0), y0 / largest, 1e-12);
    EXPECT_NEAR(f->Evaluation().derived.Y.Value1D(0), y0 / largest, 1e-12);
    EXPECT_EQ(f->Computations(), runs + 1);
    // Cancelled: nothing changes.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    f->Send(win::WM_COMMAND, CM_TRN_RENORMALISE, 0);
    Settle();
    EXPECT_NEAR(f->Evaluation().data.Y.Value1D(0), y0 / largest, 1e-12);
}

TEST_F(OpticsWindowTest, ThreeDroppedFilesAskAndNoLoadsTwoSeries) {
    SetMeasurementFileLoaderForTesting(&FakeLoader);
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->AcceptsFiles());
    const win::DropHandle drop({"/mess/t.dat", "/mess/r.dat", "/mess/x.dat"});
    driver.AnswerNextBox(win::IDNO);
    f->Send(win::WM_DROPFILES, win::DropHandleToWParam(drop), 0);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, kTrnOpenFilesTitle);
    EXPECT_EQ(driver.Boxes()[0].text, kTrnTooManyFiles);
    EXPECT_EQ(LoadedFiles(), (std::vector<std::string>{"/mess/t.dat:0", "/mess/r.dat:1"}));
    const OpticsEvaluation& e = f->Evaluation();
    ASSERT_EQ(e.SeriesCount(), 2);
    EXPECT_EQ(e.dataType, 0);
    EXPECT_EQ(e.data.dataType2, 1);
    EXPECT_DOUBLE_EQ(e.data.Z.Value1D(0), 0.1);
    EXPECT_EQ(f->GetWindowText(), "Transmission t.dat + Reflexion r.dat");
    EXPECT_TRUE(f->AcceptsFiles());
    // Both series and their models are drawn, the second over its own axis.
    EXPECT_EQ(f->Plot()->SlotState(kTrnSlotData2), kSlotShown);
    EXPECT_EQ(f->Plot()->SlotState(kTrnSlotModel2), kSlotShown);
    EXPECT_EQ(f->Plot()->CurveOfSlot(kTrnSlotModel2)->axisGroupMask, 2);
    // Each Y axis is titled with its series' quantity, the second in its colour.
    const Axis* y1 = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisY, 0);
    const Axis* y2 = AxesOf(f->Plot()->Dgm()).FindAxis(kAxisY, 1, 0);
    ASSERT_TRUE(y1 && y2);
    EXPECT_STREQ(y1->title, "Transmission");
    EXPECT_STREQ(y2->title, "\\c(4)Reflexion");

    // Swapping exchanges the series with their captions and titles.
    f->Send(win::WM_COMMAND, CM_TRN_SWAPSERIES, 0);
    Settle();
    EXPECT_EQ(f->Evaluation().dataType, 1);
    EXPECT_DOUBLE_EQ(f->Evaluation().data.Y.Value1D(0), 0.1);
    EXPECT_EQ(f->GetWindowText(), "Reflexion r.dat + Transmission t.dat");
    EXPECT_STREQ(y1->title, "Reflexion");
    EXPECT_STREQ(y2->title, "\\c(4)Transmission");
    EXPECT_EQ(f->Evaluation().model[1].Count(), 41);

    // Cancel leaves everything as it was; a file that cannot be read says so.
    driver.AnswerNextBox(win::IDCANCEL);
    f->Send(win::WM_DROPFILES, win::DropHandleToWParam(drop), 0);
    EXPECT_EQ(LoadedFiles().size(), 2u);
    // The loaded series are not saved yet: the save question first, No.
    const win::DropHandle bad({"/mess/x.dat"});
    driver.AnswerNextBox(win::IDNO);
    f->Send(win::WM_DROPFILES, win::DropHandleToWParam(bad), 0);
    ASSERT_EQ(driver.Boxes().size(), 4u);
    EXPECT_EQ(driver.Boxes()[2].text, kTrnLoadQuestion);
    EXPECT_NE(driver.Boxes()[3].text.find("Datei nicht lesbar"), std::string::npos);
    EXPECT_EQ(f->Evaluation().SeriesCount(), 2);
}

TEST_F(OpticsWindowTest, ADraggedRectangleWithShiftZoomsExactly) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    Drag(f, 2.0, 0.88, 2.6, 0.82, Qt::ShiftModifier);
    const Axis* x = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0);
    const Axis* y = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisY, 0);
    ASSERT_TRUE(x && y);
    EXPECT_NEAR(x->rangeMin, 2.0, 0.02);
    EXPECT_NEAR(x->rangeMax, 2.6, 0.02);
    EXPECT_NEAR(y->rangeMin, 0.82, 0.005);
    EXPECT_NEAR(y->rangeMax, 0.88, 0.005);
    EXPECT_TRUE(f->Plot()->LimitsFixed());
    // Fixed limits stay when the model is recomputed.
    f->ParametersChanged();
    Settle();
    EXPECT_NEAR(x->rangeMin, 2.0, 0.02);
    // "Grenzen anpassen" fits them to the curves again.
    f->Send(win::WM_COMMAND, CM_TRN_FITLIMITS, 0);
    EXPECT_LT(x->rangeMin, 1.6);
}

TEST_F(OpticsWindowTest, AnEvaluationFileBringsItsSettings) {
    SetMeasurementFileLoaderForTesting(&FakeLoader);
    TrnFrame* f = NewTrnFrame(*client, "/mess/probe.trd");
    ASSERT_NE(f, nullptr);
    Settle();
    EXPECT_EQ(LoadedFiles(), (std::vector<std::string>{"/mess/probe.trd:0"}));
    EXPECT_EQ(f->Display().unit, kUnitNm);
    EXPECT_EQ(f->Display().seriesMode, 1);
    EXPECT_NEAR(f->Evaluation().derived.X.Value1D(0), 400, 1e-9);
    EXPECT_FALSE(f->State() & kWinModified);
    EXPECT_EQ(f->Evaluation().model[0].Count(), 41);
}

TEST_F(OpticsWindowTest, ClosingAModifiedEvaluationAsks) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(f->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, kTrnCloseQuestion);
    EXPECT_EQ(driver.Boxes()[0].caption, "D1");
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(f->CanClose());
    // An evaluation that is recorded in the open project closes without a word.
    TrnFrame* g = OpenOnSpectrum();
    ASSERT_NE(g, nullptr);
    g->ModifiedState(-4);
    const size_t boxes = driver.Boxes().size();
    EXPECT_TRUE(g->CanClose());
    EXPECT_EQ(driver.Boxes().size(), boxes);
}

TEST_F(OpticsWindowTest, SettingsAreKeptInTheSectionTrn) {
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Language(), 0);
    const int16_t colour = f->SeriesCurve(0)->colorIndex;
    f->Send(win::WM_COMMAND, CM_TRN_LANGUAGE_ENGLISH, 0);
    EXPECT_EQ(f->Language(), 1);
    f->SeriesCurve(0)->colorIndex = 5;
    // The frame's broadcast writes the settings.
    EXPECT_EQ(f->Send(shell::WM_SAVESETTINGS, 0, 0), 1);
    {
        const ProfileKey key(SettingsRoot(), kTrnSection, true);
        EXPECT_EQ(key.ReadInt("Language", 0), 1);
        EXPECT_EQ(key.ReadInt("PC0Color", 0), 5);
        EXPECT_EQ(key.ReadInt("PC1Style", 0), 4444);
        EXPECT_EQ(key.ReadInt("LayersTopDown", 0), 1);
    }
    // The next window starts with them.
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Language(), 1);
    EXPECT_EQ(g->SeriesCurve(0)->colorIndex, 5);
    EXPECT_EQ(g->SeriesCurve(1)->colorIndex, 2);
    EXPECT_EQ(g->Plot()->CurveOfSlot(kTrnSlotData1)->colorIndex, 5);
    // The settings live on in the test program: the windows of later tests start
    // in German with the usual colour again.
    g->Send(win::WM_COMMAND, CM_TRN_LANGUAGE_GERMAN, 0);
    g->SeriesCurve(0)->colorIndex = colour;
    EXPECT_EQ(g->Send(shell::WM_SAVESETTINGS, 0, 0), 1);
}

TEST_F(OpticsWindowTest, TheWindowComesBackFromASavedProject) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    OpticLayer* layer = f->Evaluation().layers.At(0);
    layer->p.thickness = 640;
    f->ParametersChanged();
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_WAVENUMBER, 0);
    Settle();
    const int32_t id = f->WindowId();
    const std::vector<double> model = Column(f->Evaluation().model[0]);
    const std::vector<double> data = Column(f->Evaluation().data.Y);
    const std::string caption = f->GetWindowText();
    QTemporaryDir dir;
    const std::string file = SaveAndCloseProject(dir, "optik.vpj");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(OpticsWindows().empty());
    const std::vector<TrnFrame*> back = OpenSavedProject(file);
    ASSERT_EQ(back.size(), 1u);
    TrnFrame* g = back[0];
    EXPECT_EQ(g->WindowId(), id);
    EXPECT_EQ(g->GetWindowText(), caption);
    EXPECT_EQ(g->MenuId(), kTrnMenuFull);
    EXPECT_EQ(g->Display().unit, kUnitWavenumber);
    EXPECT_DOUBLE_EQ(g->Evaluation().layers.At(0)->p.thickness, 640);
    EXPECT_EQ(Column(g->Evaluation().data.Y), data);
    // Re-made as saved: recorded, not modified, and its model recomputed.
    EXPECT_FALSE(g->State() & kWinModified);
    const std::vector<double> again = Column(g->Evaluation().model[0]);
    ASSERT_EQ(again.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_NEAR(again[i], model[i], 1e-12) << i;
    const QImage img = Grab(g);
    EXPECT_GE(PointsShown(g, img, g->Evaluation().derived.X, g->Evaluation().model[0], 2), 9);
}

// A layer's absorption peaks are part of the evaluation: a project brings them
// back with the rest, and the model computed from them.
TEST_F(OpticsWindowTest, AProjectKeepsTheLayersPeaks) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    OpticLayer* layer = f->Evaluation().layers.At(0);
    layer->p.peaksOn = 1;
    GaussPeak peak = GaussSet::DefaultPeak();
    peak.kind = 1;
    peak.position = 5000;
    peak.amplitude = 300;
    peak.width = 120;
    layer->peaks.Insert(-1, &peak);
    f->ParametersChanged();
    Settle();
    const std::vector<double> model = Column(f->Evaluation().model[0]);
    const GaussPeak saved = layer->peaks.Peaks()[0];
    QTemporaryDir dir;
    const std::vector<TrnFrame*> back = OpenSavedProject(SaveAndCloseProject(dir, "peaks.vpj"));
    ASSERT_EQ(back.size(), 1u);
    TrnFrame* g = back[0];
    const OpticLayer* again = g->Evaluation().layers.At(0);
    EXPECT_EQ(again->p.peaksOn, 1);
    ASSERT_EQ(again->peaks.Count(), 1);
    const GaussPeak& read = again->peaks.Peaks()[0];
    EXPECT_TRUE(GaussSet::Equals(read, saved))
        << read.kind << " " << read.position << " " << read.amplitude << " " << read.width << " / "
        << saved.kind << " " << saved.position << " " << saved.amplitude << " " << saved.width;
    EXPECT_FALSE(g->State() & kWinModified);
    const std::vector<double> recomputed = Column(g->Evaluation().model[0]);
    ASSERT_EQ(recomputed.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_NEAR(recomputed[i], model[i], 1e-12) << i;
}

// The model dialog follows the active window; a window that has gone with its
// project hears nothing more of the windows made after it.
TEST_F(OpticsWindowTest, AWindowMadeAfterAClosedOneWithItsModelDialogActivates) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_MODELDIALOG, 0);
    Settle();
    ASSERT_NE(f->ModelDialog(), nullptr);
    QTemporaryDir dir;
    ASSERT_FALSE(SaveAndCloseProject(dir, "closed.vpj").empty());
    ASSERT_TRUE(OpticsWindows().empty());
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    Settle();
    EXPECT_EQ(OpticsWindows().size(), 1u);
}

TEST_F(OpticsWindowTest, TheCommandLineWorksOnTheBoundMeasurement) {
    RegisterCommandWindow();
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    CmdFrame* cmd = FreshCommandWindow(client);
    ASSERT_NE(cmd, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_COMMANDLINE, 0);
    EXPECT_EQ(cmd->GetWindowText(), "Messung (MX,MY,MY2), Daten (DX,DY,DY2) - D1");
    const double y0 = f->Evaluation().data.Y.Value1D(0);
    const int32_t runs = f->Computations();
    TypeInto(cmd->Edit(), "MY *= 0.5");
    SendKey(cmd->Edit(), Qt::Key_Return);
    Settle();
    EXPECT_DOUBLE_EQ(f->Evaluation().data.Y.Value1D(0), y0 / 2) << cmd->Text();
    // The shown data follow the measurement.
    EXPECT_DOUBLE_EQ(f->Evaluation().derived.Y.Value1D(0), y0 / 2);
    EXPECT_TRUE(f->State() & kWinModified);
    EXPECT_GE(f->Computations(), runs);
    // Closing gives the command window its own title back.
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(f->CanClose());
    EXPECT_EQ(cmd->GetWindowText(), "Befehlszeile");
    SetCommandTextHandler(nullptr);
    SetProjectWindowMaker(kCmdProjectKind, nullptr);
    SetClientCommand(CM_CMD_RUNFILE, CM_CMD_RUNFILE, nullptr);
    SetClientCommand(CM_COMMANDLINE, CM_COMMANDLINE, nullptr);
    SetClientCommandCheck(CM_COMMANDLINE, nullptr);
    SetToolRunner(nullptr);
    ResetCommandVariables();
}

} // namespace

namespace {

TEST_F(OpticsWindowTest, ASetDraggedFromTheManagerIsEvaluatedAndTheModelComputed) {
    SetSpectrum(0, "Leer");
    SetSpectrum(1, "Leer");
    SetSpectrum(2, "Glasprobe");
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    RegisterDataSetManager();
    ZuwsDialog* manager = DataSetManager::Of(*client).Open(8 * 0);
    ASSERT_NE(manager, nullptr);
    manager->Widget()->move(1100, 0); // beside the main frame
    Settle();
    Grab(f);

    auto* list = manager->DlgItem<DListBox>(11542);
    ASSERT_NE(list, nullptr);
    QWidget* target = f->Plot()->Widget();
    const QPoint onPlot = target->mapToGlobal(target->rect().center());
    ASSERT_EQ(QApplication::widgetAt(onPlot), target);
    DragListEntry(*list, 2, onPlot);
    Settle();

    const OpticsEvaluation& e = f->Evaluation();
    ASSERT_EQ(e.SeriesCount(), 1);
    EXPECT_EQ(f->GetWindowText(), "D3");
    EXPECT_GE(f->Computations(), 1);
    ASSERT_EQ(e.model[0].Count(), 81);
    EXPECT_TRUE(std::isfinite(e.model[0].Value1D(40)));
    EXPECT_TRUE(driver.Boxes().empty());
    client->SetManagerDialogs(nullptr);
}

// Rows of ink (pixels unlike the corner's background) below the X axis of the
// plot, grouped into bands of neighbouring rows: first and last row of each.
std::vector<std::pair<int, int>> InkBandsBelowAxis(const TrnFrame* f, const QImage& img) {
    const Diagram& d = f->Plot()->Dgm();
    const OutputDevice& device = *f->Plot();
    const win::POINT axis = device.Map(SettingsOf(d).originX, SettingsOf(d).originY);
    const QRgb paper = img.pixel(1, img.height() - 1);
    std::vector<std::pair<int, int>> bands;
    for (int y = axis.y + 1; y < img.height(); ++y) {
        bool ink = false;
        for (int x = 2; x < img.width() - 2 && !ink; ++x)
            ink = img.pixel(x, y) != paper;
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

TEST_F(OpticsWindowTest, TheXAxisTitleStaysWholeInsideThePlotAtEverySize) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    // "Energie (eV)", or its English twin where the settings ask for English.
    ASSERT_NE(std::string(AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0)->title).find(" (eV)"),
              std::string::npos);
    for (const QSize size : {QSize(360, 260), QSize(520, 380), QSize(900, 700)}) {
        SCOPED_TRACE(size.width());
        f->SetWindowPos(0, 0, size.width(), size.height(), win::SWP_NOZORDER);
        Settle();
        const QImage img = Grab(f).convertToFormat(QImage::Format_RGB32);
        // Ticks and their numbers, then the title: its last row ends above the
        // plot's lower edge with paper below it.
        const std::vector<std::pair<int, int>> bands = InkBandsBelowAxis(f, img);
        ASSERT_GE(bands.size(), 2u);
        EXPECT_LT(bands.back().second, img.height() - 2);
        EXPECT_GE(bands.back().second - bands.back().first, 5);
    }
}

} // namespace

// Strg+F1 (the window's accelerator, or the program's key sending the command
// to the active window) asks for the optics window's own topic.
TEST_F(OpticsWindowTest, HelpOnTheActiveWindowAsksForTheOpticsWindowsTopic) {
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    HelpTopicRecorder help;
    f->Send(win::WM_COMMAND, shell::CM_HELPACTIVE, 0);
    EXPECT_EQ(help.topics, std::vector<uintptr_t>{7500});
}
