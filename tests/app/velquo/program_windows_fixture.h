// The client of the tests that concern every kind of window at once: the plot,
// fit and data-set resources and window kinds installed as velquo installs them,
// and taken away again so that no test leaves its handlers behind.
#pragma once

#include "docwin/docwin_resources.h"
#include "fit/window/fit_window_register.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plotwin_resources.h"
#include "shell/client/client_commands.h"
#include "shell/plotframe/plot_frame.h"
#include "support/shell/dset_test_support.h"

// Plot and fit windows come with every test; a test registers the further kinds
// it opens in its own SetUp and takes their commands away in its TearDown.
class ProgramWindowsTest : public DataSetTest {
protected:
    void SetUp() override {
        RegisterPlotwinResources();
        RegisterDocwinResources();
        DataSetTest::SetUp();
        InstallCurvePainter2D();
        RegisterPlotFrames();
        RegisterFitWindows();
    }
    void TearDown() override {
        DataSetTest::TearDown();
        SetClientCommand(CM_CREATEPLOT, CM_CREATEPLOT, nullptr);
        SetClientCommand(CM_FITWINDOW, CM_FITWINDOW, nullptr);
        SetDiagramCurvePainter(kDiagram2D, nullptr);
    }
};
