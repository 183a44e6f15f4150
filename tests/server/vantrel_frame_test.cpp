// The plot server's main window: an object view gets the object menu beside the
// plot menu, and a menu command reaches the view through the frame.
#include "server/vantrel_frame.h"

#include "plot/model/diagram_settings.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "server/vantrel_window.h"
#include "support/plot/diagram_builder.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    view->AddDiagram(NewDiagram(kDiagram2D), 1, "Erstes", -1);
    win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return std::optional<win::FileDialogResult>(result);
    });
    // The comment dialog on the plot's description.
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
    ASSERT_TRUE(view->SavePlot());
    win::SetFileDialogHookForTesting({});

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

// A plot view with an unsaved diagram in its frame: closing asks whether to save.
struct ModifiedView {
    ModifiedView() {
        view = new VantrelWindow(&frame, false);
        frame.SetClient(view);
        frame.Widget()->show();
        view->AddDiagram(NewDiagram(kDiagram2D), 1, "Erstes", -1);
        view->modified = 1;
    }
    VantrelFrame frame;
    VantrelWindow* view = nullptr;
};

// Closing again while the save question is open (the close box pressed twice,
// a second end request) asks nothing more; the first answer decides, and a
// later close asks again.
TEST(VantrelFrame, ASecondCloseWhileTheSaveQuestionIsOpenAsksNothingMore) {
    win::TestDriver driver;
    ModifiedView plot;
    int questions = 0;
    int answer = win::IDCANCEL;
    win::SetMessageBoxHook([&](const win::MessageBoxRequest& box) {
        ++questions;
        EXPECT_EQ(box.owner, plot.view);
        if (questions == 1) {
            plot.frame.Widget()->close();
            plot.frame.Send(win::WM_CLOSE);
        }
        return answer;
    });
    plot.frame.Widget()->close();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(plot.frame.IsCreated()) << "Abbrechen keeps the window";
    EXPECT_EQ(plot.view->page.Count(), 1);

    questions = 0;
    answer = win::IDNO;
    plot.frame.Widget()->close();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(plot.frame.IsCreated());
    win::SetMessageBoxHook(nullptr);
}

// The same with the real question: a close request that arrives while it is
// open leaves it the one question, in front; its "Nein" letter then ends the
// program without saving.
TEST(VantrelFrame, TheOpenSaveQuestionStaysTheOnlyOneAndAnswersItsLetter) {
    ModifiedView plot;
    int boxes = 0;
    bool seen = false;
    win::TestDriver::OnQtModal([&](QWidget& box) {
        seen = true;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box, 30000));
        // Were a second question to open, it would end here and be counted
        // (the guard's ticks reach the modal run of that question too).
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d != &box) {
                    ++boxes;
                    d->done(win::IDCANCEL);
                }
        });
        guard.start(10);
        plot.frame.Post(win::WM_CLOSE);
        plot.frame.Widget()->close();
        QTest::qWait(500);
        guard.stop();
        EXPECT_EQ(boxes, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        EXPECT_EQ(QApplication::activeWindow(), &box);
        QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_N, Qt::AltModifier);
        win::TestDriver::ReleaseModifiers();
    });
    plot.frame.Widget()->close();
    EXPECT_TRUE(seen);
    (void)QTest::qWaitFor([&] { return !plot.frame.IsCreated(); }, 30000);
    EXPECT_FALSE(plot.frame.IsCreated());
    EXPECT_EQ(plot.view->modified, 1) << "nothing was saved";
}

} // namespace
