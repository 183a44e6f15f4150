// The plot window the settings dialog tests drive: a frame with a plot window in
// it that the menu commands go to, the test driver that acts in the dialogs, an
// undo depth of 10, the dialogs installed as the program installs them, and the
// acts of a user on a dialog.
#pragma once

#include "plotdlg/axis_install.h"
#include "plotdlg/plotdlg_install.h"
#include "plotdlg/settings_install.h"

#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "support/plot/diagram_builder.h"
#include "support/plot/undo_fixtures.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

// The curve dialog's colour "&Oberseite" and its button "K&onturlinien und
// -flächen" are both the dialog's own texts and share O (the page "&Kurve" keeps
// K); Alt+O goes to them in turn. Every other shared letter is a fault.
inline bool KeepsItsOwnKeys(const std::string& problem) {
    return problem.find("mnemonic used twice") != std::string::npos &&
           problem.find("\"&Oberseite\"") != std::string::npos &&
           problem.find("\"K&onturlinien und -fl") != std::string::npos;
}

class PlotDialogFrame : public win::Window {
public:
    using win::Window::Window;
};

// A 2-D diagram with an X and a Y axis and no curves.
inline Diagram* NewFlatDiagram() {
    auto* d = NewDiagram(kDiagram2D);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.InitDefaultName(kind, 0);
        AddAxisFromDesc(*d, desc);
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
        InstallAxisDialogs();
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
    static win::Window* Item(win::Window& dlg, int id) {
        return static_cast<win::Dialog&>(dlg).GetDlgItem(id);
    }
    static std::string Text(win::Window& dlg, int id) { return Item(dlg, id)->GetWindowText(); }
    static bool Enabled(win::Window& dlg, int id) { return Item(dlg, id)->IsWindowEnabled(); }
    static bool Visible(win::Window& dlg, int id) { return Item(dlg, id)->IsWindowVisible(); }
    // A click on a list row; with `add` (Ctrl held) the row joins the selection
    // or leaves it.
    static void ClickRow(win::ListBox& list, int row, bool add = false) {
        QListWidget* widget = list.List();
        QTest::mouseClick(widget->viewport(), Qt::LeftButton,
                          add ? Qt::ControlModifier : Qt::KeyboardModifiers{},
                          widget->visualItemRect(widget->item(row)).center());
        win::TestDriver::ReleaseModifiers();
    }

    UndoDepth depth{10};
    win::TestDriver driver;
    PlotDialogFrame frame;
    PlotWindow* w = nullptr;
};
