// The diagram-style dialog in the plot server: Vantrel installs the same dialog
// as Velquo, so "Diagramm > Neu..." of its menu and Ctrl+N in its view ask for
// the kind and form of the new diagram instead of adding a plain one.
#include "server/vantrel_frame.h"

#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"
#include "plot/model/diagram_settings.h"
#include "plotdlg/diagram_styles.h"
#include "plotwin/plot_diagrams.h"
#include "server/vantrel_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using win::TestDriver;

// Emits aboutToShow before reading the items, so a menu that fills or updates itself on opening is
// current; each submenu gets the same through the recursion. An entry that opens a submenu is
// searched but never matched itself. An action without data reads as 0, so the id looked for must
// not be 0.
QAction* FindActionVantrelStyles(QMenu* menu, int id) {
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* inner = FindActionVantrelStyles(a->menu(), id)) return inner;
        } else if (a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

QAction* FindActionVantrelStyles(QMenuBar* bar, int id) {
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            if (QAction* a = FindActionVantrelStyles(menu, id)) return a;
    return nullptr;
}

// A missing control or one that is no button also gives false, so a failed check can mean more
// than an unchecked button.
bool Checked(win::Window& dialog, int id) {
    win::Window* control = dialog.ChildWithId(id);
    auto* button = control ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr;
    return button && button->isChecked();
}

// The destructor clears the services even when an ASSERT leaves the test early. Declared first in
// the test, it is destroyed after the frame.
struct StylesInstalled {
    StylesInstalled() { InstallDiagramStyles(); }
    ~StylesInstalled() { InstallDiagramStyleServices(nullptr, nullptr, nullptr); }
};

TEST(VantrelStyles, NewDiagramFromTheMenuAndByKeyAsksForItsStyle) {
    StylesInstalled installed;
    VantrelFrame frame;
    auto* view = new VantrelWindow(&frame, false);
    frame.SetClient(view);
    win::App::Instance().SetMainWindow(&frame);
    auto* main = qobject_cast<QMainWindow*>(frame.Widget());
    ASSERT_NE(main, nullptr);
    frame.Widget()->show();
    const int32_t before = view->page.Count();

    TestDriver driver;
    std::string caption;
    bool twoDPreselected = false;
    // The handler must be set before the command, since the dialog waits for its answer.
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // Read before the click on 1407, which changes the choice.
        twoDPreselected = Checked(w, 1406);
        // The 3-D kind.
        TestDriver::Click(w, 1407);
        TestDriver::Click(w, win::IDOK);
    });
    QAction* item = FindActionVantrelStyles(main->menuBar(), int(CM_NEW_DIAGRAM));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QApplication::processEvents();
    EXPECT_EQ(caption, "Diagramm erzeugen");
    EXPECT_TRUE(twoDPreselected);
    ASSERT_EQ(view->page.Count(), before + 1);
    // Indices start at 0, so the old count is the index of the added diagram.
    EXPECT_EQ(SettingsOf(*view->page.DiagramAt(before)).diagramType, kDiagram3D);

    // Ctrl+N in the view: Escape adds nothing.
    bool asked = false;
    driver.OnNextModal([&](win::Window& w) {
        asked = w.GetWindowText() == "Diagramm erzeugen";
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Widget()->setFocus();
    QTest::keyClick(view->Widget(), Qt::Key_N, Qt::ControlModifier);
    TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    EXPECT_TRUE(asked);
    // Still one more than at the start, which is the diagram from the menu.
    EXPECT_EQ(view->page.Count(), before + 1);
    // The frame is a local object, so the application must drop its pointer before the frame is
    // destroyed.
    win::App::Instance().SetMainWindow(nullptr);
}

} // namespace
