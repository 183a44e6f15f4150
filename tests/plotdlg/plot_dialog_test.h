// The fixture of the axis and curve-field dialog tests: a plot window in a
// frame that the menu commands go to, and the acts of a user on a dialog.
#pragma once

#include "platform/testing/test_driver.h"
#include "plot/model/diagram.h"
#include "plotwin/plot_window.h"
#include "../plot/undo_fixtures.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

class PlotDialogFrame : public win::Window {
public:
    using win::Window::Window;
};

class PlotDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
    void TearDown() override { win::TestDriver::ReleaseModifiers(); }

    Diagram* Show(Diagram* d) {
        w->AddDiagram(d, 1, nullptr, -1);
        return w->Current();
    }
    // The command opens a modal dialog of type D, on which `act` acts.
    template <class D> void Open(uint32_t command, std::function<void(D&)> act) {
        driver.OnNextModal([act](win::Window& dialog) {
            auto* dlg = dynamic_cast<D*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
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
