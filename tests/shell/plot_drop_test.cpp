// Data sets dropped on a real plot through the real client become curves; the
// curves that refer to a data set follow it when sets are deleted; and the
// target plot of an export is found through the client.
#include "shell/plotframe/plot_frame.h"

#include "core/arrays/arry.h"
#include "shell/client/velquo_data.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "shell/app/app_services.h"
#include "support/shell/shell_fixture.h"
#include "uikit/controls/dset_drop.h"

#include <string>

namespace {

using PlotDropTest = ShellTest;

// A plot of the sine (set 1) made through the client's command.
PlotWindow* SinePlot(Velquo* client) {
    if (!InitialDataSets(*client)) return nullptr;
    client->SetActiveDataSet(1);
    client->Send(win::WM_COMMAND, CM_CREATEPLOT, 0);
    return FindPlotWindow(client, 1);
}

win::LRESULT Drop(PlotWindow& plot, std::initializer_list<int32_t> sets, bool refer) {
    DropRecord r;
    for (int32_t n : sets)
        r.sets.Append(n);
    const win::POINT screen = plot.ClientToScreen({5, 5});
    r.x = screen.x;
    r.y = screen.y;
    r.keys = refer ? kDropKeyCtrl : 0;
    return plot.Send(WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&r));
}

TEST_F(PlotDropTest, DroppedSetsReferToTheDataAndFollowItsDeletion) {
    win::TestDriver driver;
    PlotWindow* plot = SinePlot(client);
    ASSERT_TRUE(plot);
    Diagram* d = plot->Current();
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    ASSERT_EQ(Drop(*plot, {0, 1}, true), 1);
    EXPECT_TRUE(driver.Boxes().empty());
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->DataArray(0), &client->At(0)->X);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->DataArray(0), &client->At(1)->X);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->colorIndex, client->At(1)->layout.record.colors.colorIndex);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(2)->name, client->At(1)->Name());
    // Set 0 goes: its curve leaves the plot, the sine's curve is now set 0's.
    ASSERT_TRUE(client->DeleteDataSets(0, 1));
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->data->dataSetNumber, 0);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->DataArray(0), &client->At(0)->X);
    // The copy made by the command stays.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->data->dataSetNumber, -1);
}

// A set dropped on a diagram without curves fits the diagram's axes to it, as
// a diagram made by the drop is fitted; the axes of a diagram that holds
// curves stay.
TEST_F(PlotDropTest, ASetDroppedOnAnEmptyDiagramFitsItsAxes) {
    win::TestDriver driver;
    PlotWindow* plot = SinePlot(client);
    ASSERT_TRUE(plot);
    Diagram* d = plot->Current();
    CurvesOf(*d).DeleteCurve(-1);
    ASSERT_EQ(CurvesOf(*d).curveCount, 0);
    Axis* x = AxesOf(*d).AxisById(0);
    Axis* y = AxesOf(*d).AxisById(1);
    ASSERT_TRUE(x && y);
    x->SetRange(0, 1, 0);
    y->SetRange(0, 1, 0);
    // Set 2 from X 0 .. 10 with Y -300 .. 500.
    ASSERT_TRUE(client->EnsureDataSet(2));
    VelquoData& set = *client->At(2);
    set.X.Construct1D(kArryDouble, 3);
    set.Y.Construct1D(kArryDouble, 3);
    const double xs[3] = {0, 4, 10}, ys[3] = {-300, 100, 500};
    for (int32_t i = 0; i < 3; ++i) {
        set.X.At1D<double>(i) = xs[i];
        set.Y.At1D<double>(i) = ys[i];
    }
    ASSERT_EQ(Drop(*plot, {2}, false), 1);
    EXPECT_TRUE(driver.Boxes().empty());
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    // The limits hold the data (within the rounding of the fitted range).
    EXPECT_LE(x->rangeMin, 1e-9);
    EXPECT_GE(x->rangeMax, 10 - 1e-9);
    EXPECT_LT(x->rangeMax, 20);
    EXPECT_LE(y->rangeMin, -300 + 1e-9);
    EXPECT_GE(y->rangeMax, 500 - 1e-9);
    EXPECT_GT(y->rangeMin, -600);

    // With a curve in the diagram a further drop keeps the axes.
    x->SetRange(0, 5, 0);
    ASSERT_EQ(Drop(*plot, {2}, false), 1);
    EXPECT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_EQ(x->rangeMin, 0);
    EXPECT_EQ(x->rangeMax, 5);
}

} // namespace
