// The plot server's main window: an object view gets the object menu beside the
// plot menu, and a menu command reaches the view through the frame.
#include "server/vantrel_frame.h"

#include "plot/model/diagram.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "server/vantrel_window.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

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

QMenu* TopMenu(QMenuBar* bar, const char* title) {
    for (QAction* top : bar->actions())
        if (top->menu() && top->text() == QString::fromUtf8(title)) return top->menu();
    return nullptr;
}

QAction* ActionOf(QMenu* menu, int id) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = ActionOf(sub, id)) return found;
        } else if (a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

// A plot saved by the stand-alone view appears in "&Datei" as the first recent
// file and its folder in "Verzeichnisse"; choosing the file entry loads it again.
TEST(VantrelFrame, TheFileMenuListsThePlotsAndFoldersUsedLast) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("kurven.dgm").toStdString();
    VantrelFrame frame;
    auto* view = new VantrelWindow(&frame, false);
    frame.SetClient(view);
    view->AddDiagram(new Diagram(kDiagram2D), 1, "Erstes", -1);
    win::SetFileDialogHook([path](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return std::optional<win::FileDialogResult>(result);
    });
    // The comment dialog on the plot's description.
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
    ASSERT_TRUE(view->SavePlot());
    win::SetFileDialogHook({});

    auto* main = qobject_cast<QMainWindow*>(frame.Widget());
    ASSERT_NE(main, nullptr);
    QMenu* file = TopMenu(main->menuBar(), "&Datei");
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(0, 0));
    QApplication::processEvents();
    QAction* entry = ActionOf(file, 15900);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral("kurven.dgm")))
        << entry->text().toStdString();
    QAction* folder = ActionOf(file, 15920);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->text().contains(dir.path())) << folder->text().toStdString();
    file->hide();

    view->RemoveAllDiagrams();
    view->modified = 0;
    entry->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->page.Count(), 1);
    EXPECT_EQ(view->plotFileName, path);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
