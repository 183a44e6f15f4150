// A main frame and client with data sets, the fit windows installed as the
// program installs them, and the ways a person reaches a fit window: the
// client's command, keys, the mouse and the picture on the screen.
#pragma once

#include "support/plotwin/model_view_probe.h"
#include "support/shell/dset_test_support.h"
#include "shell/client/client_windows.h"

#include "fit/models/fit_model.h"
#include "fit/window/fit_frame.h"
#include "fit/window/fit_window.h"
#include "fit/window/fit_window_register.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_settings.h"
#include "shell/client/client_commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

class FitWindowTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        InstallCurvePainter2D();
        RegisterFitWindows();
        frame->Widget()->setGeometry(0, 0, 1000, 800);
    }
    void TearDown() override {
        DataSetTest::TearDown();
        SetClientCommand(CM_FITWINDOW, CM_FITWINDOW, nullptr);
        SetDiagramCurvePainter(kDiagram2D, nullptr);
        TheFitPlotChoice() = FitPlotChoice{};
    }

    // Set n holds the line y = slope x + offset over x = 0 .. points - 1.
    void SetLine(int32_t n, int32_t points, double slope, double offset, const char* name = "") {
        ASSERT_TRUE(client->EnsureDataSet(n));
        std::vector<double> x, y;
        for (int32_t k = 0; k < points; ++k) {
            x.push_back(k);
            y.push_back(slope * k + offset);
        }
        VelquoData* s = client->At(n);
        Store(s->X, x);
        Store(s->Y, y);
        s->Z.Destroy();
        s->noZ = 1;
        s->SetName(name);
    }
    // Lets the posted messages (the curve computation) arrive.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The fit window the client's command opens on the active set.
    FitFrame* OpenThroughClient() {
        client->Send(win::WM_COMMAND, CM_FITWINDOW, 0);
        Settle();
        FitFrame* found = nullptr;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<FitFrame*>(w)) found = f;
        return found;
    }
    // The model a*x + b with the values given.
    static std::unique_ptr<FitModel> Line(double a, double b) {
        const std::string text =
            "Var a=" + std::to_string(a) + ", b=" + std::to_string(b) + "; y = a*x + b;";
        auto model = FitModel::ConstructUser(text.c_str());
        EXPECT_TRUE(model && !*model->Formula().compiled.ErrorText());
        return model;
    }
    // The key as a person types it into the fit plot: the plot has the focus.
    static void Type(FitFrame* f, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* plot = f->Plot()->Widget();
        QApplication::setActiveWindow(plot->window());
        plot->setFocus();
        win::TestDriver::PressKey(*f->Plot(), key, modifiers);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // The pixel of the plot point (x, y) on the screen.
    static QPoint PixelOf(FitFrame* f, double x, double y) {
        Grab(f);
        return PlotPixel(*f->Plot(), x, y);
    }
    static void ClickAt(FitFrame* f, double x, double y,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(f->Plot()->Widget(), Qt::LeftButton, modifiers, PixelOf(f, x, y));
        Settle();
    }
    static QImage Grab(FitFrame* f) { return f->Plot()->Widget()->grab().toImage(); }
    // Whether a pixel within two of the point (x, y) of the plot has the colour
    // of palette entry `palette`.
    static bool Shows(FitFrame* f, const QImage& img, double x, double y, int32_t palette) {
        return ShowsColour(*f->Plot(), img, x, y, palette);
    }
    static std::vector<double> Column(const Arry& a) {
        std::vector<double> out;
        for (int32_t i = 0; i < a.Count(); ++i)
            out.push_back(a.Value1D(i));
        return out;
    }

    win::TestDriver driver;
};
