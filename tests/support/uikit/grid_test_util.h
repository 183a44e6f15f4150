// What the grid tests share: a dialog to hold a grid, a small grid of doubles
// owned by the test, and the user's keys, clicks and drags on real widgets.
#pragma once

#include "core/arrays/arry.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "uikit/grid/grid.h"
#include "uikit/grid/grid_edit.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gridtest {

inline constexpr int kTemplate = 9460;
inline constexpr int kGridId = 500;

// An empty dialog with an OK button; grids are placed by their owners.
inline void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    win::DialogTemplate t;
    t.id = kTemplate;
    t.caption = "Raster";
    t.cx = 300;
    t.cy = 200;
    t.controls = {
        {win::IDOK, win::ControlKind::Button, "OK", 240, 180, 50, 14, win::BS_DEFPUSHBUTTON, {}},
        {900, win::ControlKind::Edit, "", 240, 160, 50, 12, win::WS_TABSTOP, {}}};
    win::RegisterDialogTemplate(t);
}

// The dialog records the commands and private messages it receives.
class HostDialog : public win::Dialog {
public:
    HostDialog() : win::Dialog(nullptr, (RegisterTemplate(), kTemplate)) {}
    bool EvCommand(win::UINT id, win::HWND control, win::UINT code) override {
        if (id == win::IDCANCEL || id == win::IDOK) {
            commands.push_back(id);
            return true; // stays open for the test
        }
        return win::Dialog::EvCommand(id, control, code);
    }
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
        if (msg >= 0x400 && msg < 0x8000) messages.push_back({msg, wParam, lParam});
        return win::Dialog::WindowProc(msg, wParam, lParam);
    }
    struct Message {
        win::UINT msg;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };
    std::vector<win::UINT> commands;
    std::vector<Message> messages;
};

// A grid over a rows × columns table of the test; a 70 × 15 pixel editor made at
// run time.
class TableGrid : public TGrid {
public:
    TableGrid(win::Window* parent, int32_t rows, int32_t columns, uint32_t flags,
              int32_t enterMode = 0, int32_t tabMode = 1, int32_t declared = -2)
        : TGrid(parent, kGridId, enterMode, tabMode, 0, declared == -2 ? rows : declared, flags),
          values(size_t(rows) * size_t(columns), 0.0), columns_(columns) {
        editor = new TGDoubleEdit(parent, kGridId + 1, 200, -5);
        editor->Attr() =
            win::WindowAttr{0, 0, 70, 15, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, {}};
        SetEditor(editor, columns, 2);
        if (declared < 0 && declared != -2) SetUsedRows(rows);
        Attr().x = 10;
        Attr().y = 10;
        Attr().w = 300;
        Attr().h = 150;
    }
    void SetCell(int32_t row, int32_t column, const void* value) override {
        if (row < 0 || column < 1 || column > columns_ || size_t(row) * columns_ >= values.size())
            return;
        values[size_t(row) * columns_ + column - 1] = *static_cast<const double*>(value);
        ++stores;
    }
    const void* GetCell(int32_t row, int32_t column) override {
        static const double none = 0;
        if (row < 0 || column < 1 || column > columns_ || size_t(row) * columns_ >= values.size())
            return &none;
        return &values[size_t(row) * columns_ + column - 1];
    }
    bool MayAddRow(int32_t&) override { return mayAdd; }
    double& At(int32_t row, int32_t column) { return values[size_t(row) * columns_ + column - 1]; }

    std::vector<double> values;
    TGDoubleEdit* editor = nullptr;
    int stores = 0;
    bool mayAdd = false;

private:
    int32_t columns_;
};

// Shows the dialog and lets the grid's first paint lay it out.
inline void ShowAndPaint(win::Window& dialog, TGrid& grid) {
    if (!dialog.IsCreated()) dialog.Create();
    dialog.ShowWindow(win::SW_SHOW);
    // An active window, so that focus changes reach the widgets as a user's do.
    QApplication::setActiveWindow(dialog.Widget());
    QApplication::processEvents();
    if (grid.NotYetPainted() && grid.Widget()) grid.Widget()->repaint();
    QApplication::processEvents();
}

// The widget that receives the user's keys: the editor while it stands in a
// cell, else the grid.
inline QWidget* KeyTarget(TGrid& grid) {
    TGEdit* e = grid.GetEditor();
    if (e && e->Widget() && e->Widget()->isVisible()) return e->Widget();
    return grid.Widget();
}

inline void Key(TGrid& grid, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                const QString& text = {}) {
    QWidget* target = KeyTarget(grid);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();
}

// Types text into the cell editor as keys (its text replaced, as after the
// grid's select-all on loading).
inline void Type(TGrid& grid, const std::string& text) {
    QWidget* target = KeyTarget(grid);
    if (!target->hasFocus()) {
        target->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    for (char c : text) {
        const QString s = QString(QChar(c));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, s);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, s);
        QApplication::sendEvent(target, &release);
    }
}

// A key as the keyboard delivers it: to whichever widget has the keys, not
// to the one the test expects to have them.
inline void KeyToFocus(int key, const QString& text = {}) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the keys";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

inline void TypeToFocus(const std::string& text) {
    for (char c : text)
        KeyToFocus(0, QString(QChar(c)));
}

// A mouse event at a point of a widget, in the widget's coordinates.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Clicks a cell (row, column from 1) of the visible area.
inline void ClickCell(TGrid& grid, int32_t row, int32_t column,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at((column - 1) * grid.GetColumnWidth() - grid.HorizontalOffset() +
                        grid.GetColumnWidth() / 2,
                    (row - grid.TopRow()) * grid.RowHeight() + grid.RowHeight() / 2);
    QWidget* w = grid.Widget();
    // A click on the cell under the editor lands in the editor.
    if (TGEdit* e = grid.GetEditor();
        e && e->Widget() && e->Widget()->isVisible() && e->Widget()->geometry().contains(at))
        w = e->Widget();
    const QPoint local = w == grid.Widget() ? at : at - w->pos();
    Mouse(w, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(w, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::processEvents();
}

// A one-dimensional double array of the values, and the values of one back.
inline void Fill1D(Arry& a, const std::vector<double>& values) {
    const int32_t n = static_cast<int32_t>(values.size());
    a.ConstructN(kArryDouble, 1, &n);
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = values[static_cast<size_t>(i)];
}

inline std::vector<double> Values(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; i < a.DimSize(0); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

} // namespace gridtest
