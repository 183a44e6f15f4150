// The plot server's main window: an object view gets the object menu beside the
// plot menu, and a menu command reaches the view through the frame.
#include "server/vantrel_frame.h"

#include "platform/qt/qtext.h"
#include "server/vantrel_window.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

QAction* FindAction(QMenuBar* bar, int id) {
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (!a->menu() && a->data().toInt() == id) return a;
    return nullptr;
}

TEST(VantrelFrame, TheObjectMenuRoutesItsCommandsToTheView) {
    VantrelFrame frame;
    auto* view = new VantrelWindow(&frame, true);
    frame.SetClient(view);
    auto* main = qobject_cast<QMainWindow*>(frame.Widget());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->centralWidget(), view->Widget());
    QStringList titles;
    for (QAction* a : main->menuBar()->actions())
        titles << a->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("&Objekt"))) << titles.join(' ').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("&Hilfe")));

    QAction* asInDocument = FindAction(main->menuBar(), CM_SERVER_ASINDOCUMENT);
    ASSERT_NE(asInDocument, nullptr);
    EXPECT_EQ(view->viewMode, 1);
    asInDocument->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->viewMode, -1);
}

TEST(VantrelFrame, TheStandAloneViewHasNoObjectMenu) {
    VantrelFrame frame;
    frame.SetClient(new VantrelWindow(&frame, false));
    auto* main = qobject_cast<QMainWindow*>(frame.Widget());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(FindAction(main->menuBar(), CM_SERVER_ASINDOCUMENT), nullptr);
    EXPECT_NE(FindAction(main->menuBar(), CM_LOAD_PLOT), nullptr);
}

} // namespace
