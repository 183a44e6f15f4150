// The fit and difference curves: the x grid chosen from the data, the model
// drawn in the plot, the differences at the data's x, their show and hide
// commands (menu, context menu and keys), their export and the guard against
// nested computations.
#include "fit_window_fixture.h"
#include "plot/model/diagram_axes.h"

#include "uikit/dialogs/input_dialogs.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"

#include <cmath>
#include <string>
#include <vector>

TEST_F(FitWindowTest, TheAutomaticGridFollowsTheNumberOfDataPoints) {
    struct Case {
        int32_t points;
        int32_t setting;
        int32_t curvePoints;
    } const cases[] = {{30, kGridAuto, 50}, {120, kGridAutoDataX, 120}, {500, kGridAuto, 200}};
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        SetLine(0, c.points, 1, 0);
        ASSERT_EQ(f->TransferData(0, true), nullptr);
        EXPECT_EQ(f->curvePoints, c.setting) << c.points;
        EXPECT_EQ(f->curveX.Count(), c.curvePoints) << c.points;
        EXPECT_DOUBLE_EQ(f->curveX.Value1D(c.curvePoints - 1), c.points - 1) << c.points;
    }
    // On the data's x the curve shares them.
    SetLine(0, 120, 1, 0);
    ASSERT_EQ(f->TransferData(0, true), nullptr);
    EXPECT_EQ(f->curveX.Data(), f->dataX.Data());
}

TEST_F(FitWindowTest, APositiveSettingKeepsTheStoredRange) {
    SetLine(0, 30, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->curveXMin = -10;
    f->curveXMax = 10;
    ASSERT_EQ(f->SetCurveGrid(5), 1);
    EXPECT_EQ(Column(f->curveX), (std::vector<double>{-10, -5, 0, 5, 10}));
    // The automatic settings take the range from the data anew.
    ASSERT_EQ(f->SetCurveGrid(kGridDataX), 1);
    EXPECT_DOUBLE_EQ(f->curveXMin, 0);
    EXPECT_DOUBLE_EQ(f->curveXMax, 29);
}

TEST_F(FitWindowTest, OnALogarithmicAxisTheGridIsGeometric) {
    SetLine(0, 30, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    Axis* x = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0);
    ASSERT_NE(x, nullptr);
    x->scaleType = 3;
    f->curveXMin = 1;
    f->curveXMax = 10000;
    ASSERT_EQ(f->SetCurveGrid(5), 1);
    const std::vector<double> got = Column(f->curveX);
    const std::vector<double> want = {1, 10, 100, 1000, 10000};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9 * want[i]) << i;
    // A limit that is not positive: evenly spaced.
    f->curveXMin = 0;
    f->curveXMax = 100;
    ASSERT_EQ(f->SetCurveGrid(5), 1);
    EXPECT_EQ(Column(f->curveX), (std::vector<double>{0, 25, 50, 75, 100}));
}

TEST_F(FitWindowTest, TheFitCurveIsDrawnWhenShownFromTheContextMenu) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The model lies off the data: y = -x + 60.
    f->SetModel(Line(-1, 60));
    Settle();
    QImage before = Grab(f);
    EXPECT_FALSE(Shows(f, before, 10, 50, 2));
    EXPECT_TRUE(Shows(f, before, 10, 21, 1));

    driver.ChooseNextMenuItem(CM_FIT_SHOWCURVE);
    QWidget* plot = f->Plot()->Widget();
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, plot->rect().center());
    Settle();
    ASSERT_FALSE(driver.Menus().empty());
    EXPECT_TRUE(f->frameFlags & kFitCurveShown);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotShown);
    const QImage after = Grab(f);
    for (double x : {5.0, 10.0, 20.0})
        EXPECT_TRUE(Shows(f, after, x, 60 - x, 2)) << x;
    EXPECT_TRUE(Shows(f, after, 10, 21, 1));
    // The label of the fit curve is the model's parameter text.
    const Curve* model = f->Plot()->CurveOfSlot(kFitSlotModel);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(std::string(model->texts[0].text), f->ModelLabel());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FitWindowTest, HidingTheFitCurveHidesTheDifferenceToo) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 0));
    f->Send(win::WM_COMMAND, CM_FIT_SHOWCURVE, 0);
    f->Send(win::WM_COMMAND, CM_FIT_SHOWDIFF, 0);
    Settle();
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotDiff), kSlotShown);
    // The data lie one above the model everywhere.
    for (double d : Column(f->diffValues))
        EXPECT_NEAR(d, 1, 1e-9);
    // The request of the command language hides only the fit curve.
    f->ShowFitCurve(false);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotHidden);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotDiff), kSlotShown);
    f->ShowFitCurve(false);
    Settle();
    f->Send(win::WM_COMMAND, CM_FIT_SHOWCURVE, 0);
    Settle();
    EXPECT_FALSE(f->frameFlags & (kFitCurveShown | kFitDiffShown));
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotHidden);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotDiff), kSlotHidden);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotData), kSlotShown);
}

TEST_F(FitWindowTest, DifferencesArePointwiseOnTheDataXAndInterpolatedOtherwise) {
    // y = x^2 at x = 0 .. 9; the model is the line y = 9x - 14.
    ASSERT_TRUE(client->EnsureDataSet(0));
    std::vector<double> x, y;
    for (int k = 0; k < 10; ++k) {
        x.push_back(k);
        y.push_back(k * k);
    }
    Store(client->At(0)->X, x);
    Store(client->At(0)->Y, y);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(9, -14));
    ASSERT_EQ(f->SetCurveGrid(kGridDataX), 1);
    ASSERT_TRUE(f->ComputeModelCurves(true));
    std::vector<double> d = Column(f->diffValues);
    ASSERT_EQ(d.size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(d[k], k * k - (9.0 * k - 14), 1e-9) << k;
    // 200 points between 0 and 9: the line is interpolated exactly.
    ASSERT_EQ(f->SetCurveGrid(200), 1);
    ASSERT_TRUE(f->ComputeModelCurves(true));
    d = Column(f->diffValues);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(d[k], k * k - (9.0 * k - 14), 1e-9) << k;
    // A coarse grid of 2 points from 0 to 18 on the model y = x^2 would differ;
    // with the line the interpolation between 0 and 18 is exact again.
    f->curveXMin = 0;
    f->curveXMax = 18;
    ASSERT_EQ(f->SetCurveGrid(2), 1);
    ASSERT_TRUE(f->ComputeModelCurves(true));
    EXPECT_NEAR(f->diffValues.Value1D(5), 25 - 31, 1e-9);
}

TEST_F(FitWindowTest, AComputationRequestedDuringOneRepeatsIt) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 1));
    f->ShowFitCurve(true);
    Settle();
    const int32_t done = f->computations;
    // A command arriving while the curves are computed further up.
    f->busy = 1;
    f->pending = kFitPendingCurves;
    f->Recompute();
    EXPECT_EQ(f->busy, 2u);
    EXPECT_EQ(f->computations, done);
    // The running pass then goes round once more.
    f->busy = 0;
    f->Recompute();
    EXPECT_EQ(f->computations, done + 1);
    EXPECT_EQ(f->busy, 0u);
}

TEST_F(FitWindowTest, AModelErrorShowsItsCaptionAndKeepsThePendingBits) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The formula's own test passes with a = 1; a = 5 indexes past the vector.
    auto model = FitModel::ConstructUser("Var a=1; y = a*x + VECTOR(1, 2)[a];");
    ASSERT_TRUE(model && !*model->Formula().compiled.ErrorText());
    model->Values()[0] = 5;
    f->SetModel(std::move(model));
    f->ShowFitCurve(true);
    Settle();
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes()[0].caption, kModelErrorCaption);
    EXPECT_TRUE(f->pending & kFitPendingCurves);
    EXPECT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotHidden);
}

TEST_F(FitWindowTest, ExportingTheFitCurveNeedsAModel) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->ExportCurve(1, false));
    EXPECT_FALSE(f->ExportCurve(2, true));
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FitWindowTest, TheFitCurveGoesIntoTheDataSetTheUserPicks) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(3, 0));
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(f->ExportCurve(1, false));
    EXPECT_EQ(caption, "Datensatzauswahl");
    const int32_t sets = client->Count();
    EXPECT_EQ(client->At(1)->X.Count(), 50);
    EXPECT_DOUBLE_EQ(client->At(1)->Y.Value1D(49), 87);
    // The label's line break is kept as the code 8 before the "n".
    EXPECT_EQ(f->ModelLabel(), "a = 3\\nb = 0");
    EXPECT_EQ(std::string(client->At(1)->Name()), "a = 3\bnb = 0");
    // Cancelled: nothing is exported.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_FALSE(f->ExportCurve(0, false));
    EXPECT_EQ(client->Count(), sets);
}

TEST_F(FitWindowTest, DifferencesGoToTheClipboardAsADataSet) {
    SetLine(0, 30, 2, 1, "Messung");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 0));
    f->SetComment("Probe");
    // "D&ifferenzwerte" of the copy menu.
    f->Send(win::WM_COMMAND, CM_FIT_CLIPDIFF, 0);
    EXPECT_EQ(FindClipboardFormat(), kClipDataSet);
    Arry* arrays[3] = {};
    char name[81] = {};
    ASSERT_EQ(ReadClipboardArrays(client->GetHandle(), arrays, kArryDouble, name), nullptr);
    ASSERT_NE(arrays[0], nullptr);
    ASSERT_NE(arrays[1], nullptr);
    EXPECT_EQ(Column(*arrays[0]), Column(f->dataX));
    for (double d : Column(*arrays[1]))
        EXPECT_NEAR(d, 1, 1e-9);
    EXPECT_STREQ(name, "Probe");
    for (Arry* a : arrays)
        delete a;
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FitWindowTest, TheContextMenuSwitchesTheXAxisToLogarithmic) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    std::vector<double> x, y;
    for (int k = 1; k <= 30; ++k) {
        x.push_back(k);
        y.push_back(2 * k);
    }
    Store(client->At(0)->X, x);
    Store(client->At(0)->Y, y);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 0));
    Settle();
    driver.ChooseNextMenuItem(9366);
    QWidget* plot = f->Plot()->Widget();
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, plot->rect().center());
    Settle();
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_TRUE(AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0)->IsLogarithmic());
    // A grid made now is geometric.
    ASSERT_EQ(f->SetCurveGrid(3), 1);
    EXPECT_NEAR(f->curveX.Value1D(1), std::sqrt(30.0), 1e-9);
}
