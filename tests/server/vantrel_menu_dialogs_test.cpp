// Every dialog of Vantrel's object view as a person opens it: through the menu
// bar, with the dialogs installed as the program installs them and a diagram
// with a curve shown. Each row is one test, so a row that hangs or crashes
// names itself; each dialog passes the layout and dialog checks on every page
// and closes on Escape.
#include "server/vantrel_frame.h"
#include "server/vantrel_window.h"

#include "core/arrays/arry.h"
#include "datafiles/dialogs/datafiles_resources.h"
#include "platform/testing/menu_dialog_check.h"
#include "support/uikit/menu_dialog_report.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "plotdlg/plotdlg_install.h"
#include "plotwin/info_pictures.h"
#include "plotwin/plotwin_resources.h"
#include "support/plot/diagram_builder.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>

namespace {

using win::MenuDialogPath;

class VantrelMenuDialogsTest : public ::testing::TestWithParam<MenuDialogPath> {
protected:
    void SetUp() override {
        InstallCurvePainter2D();
        InstallPlotDialogs();
        InstallInfoPictures();
        RegisterUikitResources();
        RegisterDatafilesResources();
        RegisterPlotwinResources();
        RegisterPlotdlgResources();
        RegisterServerResources();
        view = new VantrelWindow(&frame, true);
        frame.SetClient(view);
        x.Construct1D(kArryDouble, 20);
        y.Construct1D(kArryDouble, 20);
        for (int32_t i = 0; i < 20; ++i) {
            x.At1D<double>(i) = i;
            y.At1D<double>(i) = 0.5 * i + 2;
        }
        auto* d = NewDiagram(kDiagram2D);
        ASSERT_NE(AddCurveFromArrays(*d, &x, &y, nullptr, 1, false, false), nullptr);
        ScalingOf(*d).AutoScaleAll(true);
        view->AddDiagram(d, 1, "Kurven", -1);
        frame.Widget()->setGeometry(0, 0, 900, 700);
        frame.Widget()->show();
        QApplication::processEvents();
    }
    void TearDown() override { view->modified = 0; }

    win::TestDriver driver;
    VantrelFrame frame;
    VantrelWindow* view = nullptr;
    Arry x, y;
};

std::string RowName(const ::testing::TestParamInfo<MenuDialogPath>& info) {
    return win::MenuPathName(info.param);
}

TEST_P(VantrelMenuDialogsTest, OpensThroughItsMenuIsWholeAndClosesOnEscape) {
    auto* main = qobject_cast<QMainWindow*>(frame.Widget());
    ASSERT_NE(main, nullptr);
    const std::string report = MenuDialogReport(driver, *main->menuBar(), GetParam());
    EXPECT_TRUE(report.empty()) << report;
}

const MenuDialogPath kRows[] = {
    {{"Objekt", "Layout..."}},
    {{"Objekt", "Absolut-Skalierung..."}},
    {{"Ploteinstellungen", "Schriftart..."}},
    {{"Ploteinstellungen", "Layout..."}},
    {{"Diagramm", "Beschriftung..."}},
    {{"Diagramm", "Legende..."}},
    {{"Achsen", "Skalierung, Beschriftung, Layout..."}},
    {{"Kurven", "Darstellung..."}},
    {{"Hilfe", "Info über..."}},
};

INSTANTIATE_TEST_SUITE_P(Rows, VantrelMenuDialogsTest, ::testing::ValuesIn(kRows), RowName);

} // namespace
