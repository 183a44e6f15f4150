// The curve commands of a plot against the real client: a curve that refers to
// a data set takes that set's data back as its own copy through the client's
// transfer request, and the curve list offers only such curves.
#include "shell/plotframe/plot_frame.h"

#include "core/datasets/dset.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo_data.h"
#include "support/plot/diagram_builder.h"
#include "support/shell/shell_fixture.h"
#include "support/uikit/list_dialog_helpers.h"

#include <string>
#include <vector>

namespace {

using PlotCurvesClientTest = ShellTest;

std::vector<double> Vals(const Arry* a) {
    std::vector<double> out;
    for (int32_t i = 0; a && i < a->Count(); ++i)
        out.push_back(a->At1D<double>(i));
    return out;
}

TEST_F(PlotCurvesClientTest, ReferencedDataCopiedBackFromTheClientsDataSet) {
    ASSERT_TRUE(InitialDataSets(*client));
    client->SetActiveDataSet(1);
    client->Send(win::WM_COMMAND, CM_CREATEPLOT, 0);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    Diagram* d = plot->Current();
    // A second curve refers to data set 2 itself.
    VelquoData* set = client->At(1);
    ASSERT_TRUE(set);
    Curve* c = AddCurveFromArrays(*d, &set->X, &set->Y, nullptr, 1, false, false);
    ASSERT_TRUE(c);
    c->data->dataSetNumber = 1;
    const std::vector<double> values = Vals(&set->Y);

    win::TestDriver driver;
    std::vector<std::string> texts;
    driver.OnNextModal([&](win::Window& dialog) {
        texts = ListTexts(dialog);
        ClickEntry(dialog, 0);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    plot->Send(win::WM_COMMAND, CM_CURVE_DEREFERENCE, 0);
    // Only the referring curve was offered.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Kurve 2 (DS 2)", 0), 0u);
    EXPECT_TRUE(driver.Boxes().empty());
    const Curve* after = CurvesOf(*d).CurveAt(1);
    EXPECT_LT(after->data->dataSetNumber, 0);
    EXPECT_NE(after->DataArray(1), &set->Y);
    EXPECT_EQ(Vals(after->DataArray(1)), values);
    EXPECT_STREQ(after->name, set->Name());
}

} // namespace
