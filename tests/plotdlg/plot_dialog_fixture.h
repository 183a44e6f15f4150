// The plot window the settings dialog tests drive: a frame with a plot window in
// it, the test driver that acts in the dialogs, an undo depth of 10 and the
// dialogs installed as the program installs them.
#pragma once

#include "plotdlg/plotdlg_install.h"
#include "plotdlg/settings_install.h"

#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/diagram.h"
#include "plotwin/plot_window.h"
#include "../plot/undo_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

class PlotDialogFrame : public win::Window {
public:
    using win::Window::Window;
};

// A 2-D diagram with an X and a Y axis and no curves.
inline Diagram* NewFlatDiagram() {
    auto* d = new Diagram(kDiagram2D);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.InitDefaultName(kind, 0);
        d->AddAxisFromDesc(desc);
    }
    return d;
}

// The number a dialog's field shows.
inline double FieldNumber(win::Window& dlg, int id) {
    return std::atof(static_cast<win::Dialog&>(dlg).GetDlgItem(id)->GetWindowText().c_str());
}

inline bool BoxChecked(win::Window& dlg, int id) {
    auto* box = dynamic_cast<win::CheckBox*>(static_cast<win::Dialog&>(dlg).GetDlgItem(id));
    return box && box->GetCheck() == win::BST_CHECKED;
}

class PlotDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCurveDialogs();
        InstallSettingsDialogs();
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
    void TearDown() override { win::TestDriver::ReleaseModifiers(); }

    Diagram* Show(Diagram* d) {
        w->AddDiagram(d, 1, nullptr, -1);
        return w->Current();
    }
    // The next modal dialog must be a D; `act` acts in it.
    template <class D> void Next(std::function<void(D&)> act) {
        driver.OnNextModal([act](win::Window& dialog) {
            auto* dlg = dynamic_cast<D*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
    }
    // The menu command opens a D.
    template <class D> void Open(uint32_t command, std::function<void(D&)> act) {
        Next<D>(std::move(act));
        w->Send(win::WM_COMMAND, command, 0);
    }

    UndoDepth depth{10};
    win::TestDriver driver;
    PlotDialogFrame frame;
    PlotWindow* w = nullptr;
};
