// The fixture of the optics window's tests: the real frame and client with the
// optics windows registered, and helpers that open windows, fill data sets,
// drop them, grab the plot and count the curve points it shows.
#pragma once

#include "support/docwin/cmd_frame_fixture.h"
#include "support/plotwin/model_view_probe.h"
#include "support/shell/dset_test_support.h"
#include "shell/client/client_windows.h"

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
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_settings.h"
#include "platform/qt/app.h"
#include "shell/client/client_projects.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

class OpticsWindowTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        InstallCurvePainter2D();
        RegisterOpticsWindows();
        frame->Widget()->setGeometry(0, 0, 1000, 800);
    }
    void TearDown() override {
        DataSetTest::TearDown();
        SetClientCommand(shell::CM_OPTICSWINDOW, shell::CM_OPTICSWINDOW, nullptr);
        SetProjectWindowMaker(kTrnProjectKind, nullptr);
        SetMeasurementFileLoaderForTesting(nullptr);
        SetObjectKindHandler(kCoOptics, nullptr);
        LoadedFiles().clear();
        SetDiagramCurvePainter(kDiagram2D, nullptr);
    }

    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<TrnFrame*> OpticsWindows() const {
        std::vector<TrnFrame*> found;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<TrnFrame*>(w)) found.push_back(f);
        return found;
    }
    // Saves the project as `name` in `dir` and starts a new one, the windows
    // going with the old; the saved file's path, empty when a step failed.
    std::string SaveAndCloseProject(const QTemporaryDir& dir, const char* name) {
        const std::string file = dir.path().toStdString() + "/" + name;
        if (!client->Projects().SaveProject(file.c_str(), 0) ||
            !client->Projects().OpenProject("", false))
            return {};
        QApplication::processEvents();
        win::App::Instance().DeleteCondemned();
        return file;
    }
    // Opens a saved project: the optics windows it brought.
    std::vector<TrnFrame*> OpenSavedProject(const std::string& file) {
        if (file.empty() || !client->Projects().OpenProject(file.c_str(), false)) return {};
        Settle();
        return OpticsWindows();
    }
    // The newest optics window after the client's menu command.
    TrnFrame* OpenThroughClient() {
        const size_t before = OpticsWindows().size();
        client->Send(win::WM_COMMAND, shell::CM_OPTICSWINDOW, 0);
        Settle();
        const std::vector<TrnFrame*> now = OpticsWindows();
        return now.size() > before ? now.back() : nullptr;
    }
    // Set n holds a transmission spectrum over 400 .. 800 nm with a gentle
    // interference ripple.
    void SetSpectrum(int32_t n, const char* name) {
        ASSERT_TRUE(client->EnsureDataSet(n));
        std::vector<double> x, y;
        for (int32_t k = 0; k < 81; ++k) {
            x.push_back(400 + 5 * k);
            y.push_back(0.85 + 0.05 * std::sin(k * 0.3));
        }
        VelquoData* s = client->At(n);
        Store(s->X, x);
        Store(s->Y, y);
        s->Z.Destroy();
        s->noZ = 1;
        s->SetName(name);
    }
    // Drags set n from the data-set list onto the window.
    static void Drop(TrnFrame* f, int32_t n) {
        DropRecord drop;
        drop.sets.Append(n);
        EXPECT_EQ(f->Send(shell::WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&drop)),
                  f->Evaluation().SeriesCount() > 0 ? 5 : 1);
        f->Send(shell::WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&drop));
        Settle();
    }
    static QImage Grab(TrnFrame* f) { return f->Plot()->Widget()->grab().toImage(); }
    // Drags from the plot point (x0, y0) to (x1, y1).
    static void Drag(TrnFrame* f, double x0, double y0, double x1, double y1,
                     Qt::KeyboardModifiers keys = {}) {
        Grab(f);
        // A window that just got the focus ignores its first press.
        QTest::mouseMove(f->Plot()->Widget(), QPoint(1, 1));
        DragRectangle(*f->Plot(), PlotPixel(*f->Plot(), x0, y0), PlotPixel(*f->Plot(), x1, y1),
                      keys);
        Settle();
    }
    // How many points of the slot's arrays show in the slot's colour.
    static int32_t PointsShown(TrnFrame* f, const QImage& img, const Arry& x, const Arry& y,
                               int32_t palette) {
        int32_t shown = 0;
        for (int32_t i = 0; i < x.Count() && i < y.Count(); i += 8)
            if (ShowsColour(*f->Plot(), img, x.Value1D(i), y.Value1D(i), palette)) ++shown;
        return shown;
    }
    static std::vector<double> Column(const Arry& a) {
        std::vector<double> out;
        for (int32_t i = 0; i < a.Count(); ++i)
            out.push_back(a.Value1D(i));
        return out;
    }
    // A window on the spectrum of set 0 with its model computed.
    TrnFrame* OpenOnSpectrum() {
        SetSpectrum(0, "Glasprobe");
        TrnFrame* f = OpenThroughClient();
        if (!f) return nullptr;
        Drop(f, 0);
        return f;
    }

    win::TestDriver driver;
};
