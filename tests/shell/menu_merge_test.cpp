// The active document window's menu, keys and tool-bar buttons in the real frame:
// the plot menu merged into the main menu while a plot is active and the main
// menu back when the last window closes, the plot's keys before the main
// window's, menu and tool-bar commands reaching the plot, and the hints.
#include "shell/plotframe/plot_frame.h"

#include "platform/qt/file_dialog.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "platform/qt/menu.h"
#include "platform/qt/menu_descr.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"
#include "shell/app/app_services.h"
#include "shell/frame/tool_bars.h"
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <optional>
#include <string>
#include <vector>

namespace {

class MenuMergeTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterPlotwinResources();
        ShellTest::SetUp();
    }

    std::vector<std::string> BarTitles() const { return menucheck::BarTitles(*frame); }
    QMenu* Popup(const std::string& title) const {
        for (QAction* a : frame->MainWindow()->menuBar()->actions())
            if (win::FromQString(a->text()) == title) return a->menu();
        return nullptr;
    }
    // The item of a command in a popup of the menu bar (searched through its
    // submenus), as the person would click it.
    static QAction* Item(QMenu* menu, int id) {
        if (!menu) return nullptr;
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                if (QAction* inner = Item(a->menu(), id)) return inner;
            } else if (a->data().toInt() == id) {
                return a;
            }
        }
        return nullptr;
    }
    // Opens the popup (so that its enablers run) and clicks the item.
    void Choose(const std::string& popup, int id) {
        QMenu* menu = Popup(popup);
        ASSERT_NE(menu, nullptr) << popup;
        Q_EMIT menu->aboutToShow();
        QAction* item = Item(menu, id);
        ASSERT_NE(item, nullptr) << "command " << id;
        ASSERT_TRUE(item->isEnabled()) << "command " << id;
        item->trigger();
        QApplication::processEvents();
    }
    PlotWindow* NewPlotWithSine() {
        if (!InitialDataSets(*client)) return nullptr;
        client->SetActiveDataSet(1);
        client->Send(win::WM_COMMAND, CM_CREATEPLOT, 0);
        QApplication::processEvents();
        return FindPlotWindow(client, 1);
    }
};

const std::vector<std::string> kMainTitles = {"&Datei", "Daten&sätze", "&Fenster", "&Ebene",
                                              "&Hilfe"};

TEST_F(MenuMergeTest, PlotPopupsWhilePlotIsActiveMainMenuWhenTheLastCloses) {
    EXPECT_EQ(BarTitles(), kMainTitles);
    // The project menu sits at the top of "&Datei".
    ASSERT_NE(Popup("&Datei"), nullptr);
    QAction* first = Popup("&Datei")->actions().value(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(win::FromQString(first->text()), "Pro&jekt\tAlt-P");
    EXPECT_NE(first->menu(), nullptr);

    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);
    const std::vector<std::string> plotTitles = {
        "&Datei",  "&Bearbeiten", "P&loteinstellungen", "D&iagramm", "&Achsen",
        "&Kurven", "A&nsicht",    "&Fenster",           "&Ebene",    "&Hilfe"};
    EXPECT_EQ(BarTitles(), plotTitles);
    // The plot's file pop-up, with the project menu on top.
    QMenu* file = Popup("&Datei");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(win::FromQString(file->actions().value(0)->text()), "Pro&jekt\tAlt-P");
    EXPECT_NE(Item(file, 6813), nullptr); // "Plot speichern..."
    EXPECT_EQ(Item(file, 7161), nullptr); // the main menu's data-set loading is gone

    // A second plot, then closing both: the main menu comes back. The plot
    // made with a curve is unsaved work: its close asks, and No lets it go.
    PlotWindow* second = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(BarTitles(), plotTitles);
    win::TestDriver driver;
    driver.AnswerNextBox(win::IDNO);
    for (DMDIChild* w : client->Windows().DocumentWindows())
        w->CloseWindow(0);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    QApplication::processEvents();
    EXPECT_TRUE(client->Windows().DocumentWindows().empty());
    EXPECT_EQ(BarTitles(), kMainTitles);
    EXPECT_NE(Item(Popup("&Datei"), 7161), nullptr);
}

TEST_F(MenuMergeTest, PlotKeysComeBeforeTheMainWindowsAlsoWithTheFocusOutside) {
    win::TestDriver driver;
    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);
    Curve* curve = CurvesOf(*plot->Current()).CurveAt(0);
    ASSERT_NE(curve, nullptr);
    const int16_t before = curve->colorIndex;

    // A colour change kept for undo, then Ctrl+Z on the plot undoes it.
    plot->SnapshotCurrent();
    CurvesOf(*plot->Current()).CurveAt(0)->SetColor(before == 5 ? 6 : 5);
    plot->Widget()->setFocus();
    win::TestDriver::PressKey(*plot, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(CurvesOf(*plot->Current()).CurveAt(0)->colorIndex, before);

    // With the focus on the frame itself the plot's keys still win: Ctrl+E is
    // the plot's draft mode, not a main-window command.
    QTest::keyClick(frame->MainWindow()->menuBar(), Qt::Key_E, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    EXPECT_EQ(plot->draftMode, 1);

    // Ctrl+I is the plot's "&Indizes anzeigen", not a main-window command.
    const uint8_t indexes = plot->showIndexes;
    plot->Widget()->setFocus();
    win::TestDriver::PressKey(*plot, Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(plot->showIndexes, indexes);
    EXPECT_EQ(driver.ModalRuns(), 0);
}

// A click on the empty gap of the main window's area leaves the active plot
// active: its menu stays merged and its keys on the main window still reach it.
TEST_F(MenuMergeTest, AClickOnTheEmptyAreaKeepsTheActiveWindow) {
    win::TestDriver driver;
    frame->MainWindow()->resize(900, 700);
    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);
    PlotWindow* other = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    QApplication::processEvents();
    auto* plotChild = dynamic_cast<DMDIChild*>(plot->Parent());
    ASSERT_NE(plotChild, nullptr);
    client->Windows().ActivateWindow(plotChild);
    QApplication::processEvents();
    ASSERT_EQ(client->Windows().ActiveChild(), plotChild);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->MainWindow()));

    auto* area = qobject_cast<QMdiArea*>(client->Widget());
    ASSERT_NE(area, nullptr);
    QWidget* viewport = area->viewport();
    const QPoint gap = viewport->rect().bottomRight() - QPoint(10, 10);
    for (QMdiSubWindow* sub : area->subWindowList())
        ASSERT_FALSE(sub->geometry().contains(gap)) << "the point lies on a window";
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, gap);
    QApplication::processEvents();

    EXPECT_EQ(client->Windows().ActiveChild(), plotChild);
    EXPECT_EQ(area->activeSubWindow(), plotChild->Widget());
    EXPECT_EQ(menucheck::BarTitles(*frame)[1], "&Bearbeiten");
    // The plot's own key from the main window still reaches it (Ctrl+E, its
    // draft mode), not the other plot.
    QTest::keyClick(frame->MainWindow()->menuBar(), Qt::Key_E, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    EXPECT_EQ(plot->draftMode, 1);
    EXPECT_EQ(other->draftMode, 0);
}

TEST_F(MenuMergeTest, MergedMenuCommandsReachThePlotAndExportWriteFiles) {
    win::TestDriver driver;
    TempFolder folder;
    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);

    // "A&nsicht" > "&Entwurf" from the menu bar reaches the plot.
    Choose("A&nsicht", 6881);
    EXPECT_EQ(plot->draftMode, 1);

    std::string answer;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {answer};
        return std::optional<win::FileDialogResult>(result);
    });
    // "&Datei" > "E&xport" > "Grafik in &Datei (Metafile)..." writes an EMF.
    answer = folder.File("plot.emf");
    Choose("&Datei", 6824);
    const std::vector<uint8_t> emf = ReadWholeFile(answer);
    ASSERT_GT(emf.size(), 88u);
    EXPECT_EQ(emf[0], 1); // EMR_HEADER
    EXPECT_EQ(emf[40], ' ');
    EXPECT_EQ(emf[41], 'E');
    EXPECT_EQ(emf[42], 'M');
    EXPECT_EQ(emf[43], 'F');
    // "Plot speichern..." writes the plot file.
    answer = folder.File("plot.dgm");
    // The save dialog of the plot file (its description) is confirmed.
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
    Choose("&Datei", 6813);
    EXPECT_GT(ReadWholeFile(answer).size(), 0u);
    win::SetFileDialogHookForTesting({});
}

TEST_F(MenuMergeTest, ToolBarButtonsGoToTheActivePlotAndHintsAreTexts) {
    win::TestDriver driver;
    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);
    QApplication::processEvents();
    GroupHarbor* harbor = frame->Harbor();
    ASSERT_NE(harbor, nullptr);
    QToolBar* bar = harbor->Bar(1);
    ASSERT_NE(bar, nullptr);
    // The plot group is shown; no button's tooltip or hint is a number.
    bool sawPrint = false;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || a->data().toInt() <= 0) continue;
        const std::string tip = win::FromQString(a->toolTip());
        const std::string hint = win::FromQString(a->statusTip());
        EXPECT_FALSE(tip.empty()) << a->data().toInt();
        EXPECT_EQ(tip.find("Befehl "), std::string::npos) << tip;
        EXPECT_EQ(hint.find("Befehl "), std::string::npos) << hint;
        if (a->data().toInt() == 6846) {
            sawPrint = true;
            EXPECT_EQ(tip, "Drucken");
        }
    }
    EXPECT_TRUE(sawPrint);
    // Menu items carry their hints too.
    QMenu* view = Popup("A&nsicht");
    ASSERT_NE(view, nullptr);
    QAction* draft = Item(view, 6881);
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(win::FromQString(draft->statusTip()), "Entwurf");

    // The plot group's "Plot laden" button runs in the plot: its file dialog
    // opens (the user cancels it).
    int asked = 0;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        ++asked;
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    for (QAction* a : bar->actions())
        if (a->data().toInt() == 6812) a->trigger();
    QApplication::processEvents();
    win::SetFileDialogHookForTesting({});
    EXPECT_EQ(asked, 1);
}

TEST_F(MenuMergeTest, EditingKeysStayWithATextField) {
    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);
    // A text field inside the active window: Ctrl+A selects its text and runs
    // no command (the plot's Ctrl+A would open the axis dialog, whose modal run
    // the driver would fail on).
    win::TestDriver driver;
    auto* field = new QLineEdit(plot->Widget());
    field->setText("12.5");
    field->show();
    field->setFocus();
    QApplication::processEvents();
    field->deselect();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    EXPECT_EQ(field->selectedText(), QStringLiteral("12.5"));
    EXPECT_EQ(driver.ModalRuns(), 0);
    delete field;
}

TEST_F(MenuMergeTest, NewPlotFillsTheAreaWhileTheActiveWindowIsMaximized) {
    PlotWindow* plot = NewPlotWithSine();
    ASSERT_NE(plot, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(plot->Parent()->Widget());
    ASSERT_NE(sub, nullptr);
    sub->showMaximized();
    QApplication::processEvents();
    PlotWindow* second = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    QApplication::processEvents();
    auto* secondSub = qobject_cast<QMdiSubWindow*>(second->Parent()->Widget());
    ASSERT_NE(secondSub, nullptr);
    EXPECT_TRUE(secondSub->isMaximized());
}

TEST_F(MenuMergeTest, TitleBarNamesTheProject) {
    win::TestDriver driver;
    TempFolder folder;
    ASSERT_TRUE(client->Projects().SaveProject(folder.File("Versuch.dpr").c_str(), 0));
    EXPECT_EQ(frame->GetWindowText(), "Velquo [Versuch.dpr]");
    client->Send(win::WM_COMMAND, 7432, 0); // layer 2
    EXPECT_EQ(frame->GetWindowText(), "Velquo [Versuch.dpr] /2/");
}

} // namespace
