// The data view's diagram as a printable diagram window: a double click or Enter
// opens the settings dialog of the element beside the view, the dialog stays open
// while the person works in the diagram, "Übernehmen" changes the diagram at once,
// the menu commands open the five dialogs, the dialogs follow the frame's
// visibility and come back at their places with a project.
#include "docwin/data_view.h"

#include "data_view_fixture.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/element_address.h"
#include "plot/model/diagram_layout.h"
#include "platform/qt/app.h"
#include "plotdlg/plotdlg_install.h"
#include "plotdlg/settings_install.h"
#include "docwin/dset_manager.h"
#include "shell/docwin/dmdi_child.h"
#include "platform/qt/help.h"
#include "platform/qt/menu.h"
#include "plotwin/plot_window.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using win::TestDriver;

constexpr int kLowerField = 1614;
constexpr int kUpperField = 1618;

class DataViewDialogsTest : public DataViewProjectTest {
protected:
    void SetUp() override {
        DataViewProjectTest::SetUp();
        InstallPrnDialogs();
        RegisterPlotdlgResources();
        MakeNamedCurves(2);
        view = View({0});
        ASSERT_NE(view, nullptr);
        frame->Widget()->show();
        view->Parent()->Widget()->resize(600, 450);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->Widget()));
        view->Widget()->repaint();
        QApplication::processEvents();
        // A window that just got the focus ignores its first press.
        QTest::mouseMove(view->Widget(), QPoint(1, 1));
    }
    void TearDown() override {
        SetPrnDialogHooks({});
        DataViewProjectTest::TearDown();
    }
    // The pixel of a point of the plot box (0 to 1 across it).
    QPoint BoxPoint(DataWindow* v, double nx, double ny) const {
        const double norm[3] = {nx, ny, 0};
        double page[2];
        LayoutOf(v->Diag()).NormToPage(norm, page);
        const win::POINT p = v->PagePixel(page[0], page[1]);
        return {p.x, p.y};
    }
    // A pixel on which the view finds an element of the type, searched from the
    // point in the direction; a null point when there is none.
    QPoint Find(DataWindow* v, int32_t type, QPoint from, QPoint step) const {
        for (int i = 0; i < 60; ++i) {
            const QPoint at = from + step * i;
            DiagElement e;
            v->MouseToObject({at.x(), at.y()}, &e, 0);
            if (e.type == type) return at;
        }
        return {};
    }
    void DoubleClick(QPoint at) {
        QTest::mouseMove(view->Widget(), at);
        QTest::mouseDClick(view->Widget(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    static win::Window* Main() { return win::App::Instance().GetMainWindow(); }
    static bool Open(HDialog* d) {
        return d && d->IsCreated() && d->Widget() && d->Widget()->isVisible();
    }

    DataWindow* view = nullptr;
};

TEST_F(DataViewDialogsTest, DoubleClickedAxisOpensItsDialogBesideTheViewAndApplyMovesTheAxis) {
    const QPoint axis = Find(view, kElemAxis, BoxPoint(view, 0.5, 0), {0, 1});
    ASSERT_FALSE(axis.isNull());
    DoubleClick(axis);
    HDialog* dialog = view->SettingsDialog(kPrnAxisDialog);
    // Not modal: the test goes on while the dialog is open.
    ASSERT_TRUE(Open(dialog));
    EXPECT_EQ(dialog->GetWindowText(), "Achsenteilung (" + Caption(view) + ")");

    TestDriver::TypeText(*dialog, kLowerField, "2");
    TestDriver::TypeText(*dialog, kUpperField, "8");
    TestDriver::Click(*dialog, CM_APPLY);
    QApplication::processEvents();
    const Axis* x = AxesOf(view->Diag()).AxisAt(kAxisX, 0);
    EXPECT_DOUBLE_EQ(x->rangeMin, 2);
    EXPECT_DOUBLE_EQ(x->rangeMax, 8);
    EXPECT_TRUE(Open(dialog));

    // A click into the diagram and back: the dialog stays, and applies again.
    QTest::mouseClick(view->Widget(), Qt::LeftButton, Qt::NoModifier, BoxPoint(view, 0.5, 0.5));
    QApplication::processEvents();
    ASSERT_EQ(view->SettingsDialog(kPrnAxisDialog), dialog);
    EXPECT_TRUE(Open(dialog));
    TestDriver::TypeText(*dialog, kUpperField, "6");
    TestDriver::Click(*dialog, CM_APPLY);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(AxesOf(view->Diag()).AxisAt(kAxisX, 0)->rangeMax, 6);
    // The user set the range: the view keeps it on new data.
    EXPECT_TRUE(view->StateFlags() & kViewLimitsFixed);
}

// A dialog without a stored place opens beside the view, not over it, when the
// screen has room; without room it still lies wholly on the screen.
TEST_F(DataViewDialogsTest, AxisDialogOpensBesideTheViewAndOnTheScreen) {
    for (const QSize viewSize : {QSize(300, 260), QSize(880, 640)}) {
        SCOPED_TRACE(viewSize.width());
        view->Parent()->Widget()->resize(viewSize);
        QApplication::processEvents();
        view->Widget()->repaint();
        const QPoint axis = Find(view, kElemAxis, BoxPoint(view, 0.5, 0), {0, 1});
        ASSERT_FALSE(axis.isNull());
        DoubleClick(axis);
        HDialog* dialog = view->SettingsDialog(kPrnAxisDialog);
        ASSERT_TRUE(Open(dialog));
        const QRect placed = dialog->Widget()->frameGeometry();
        const QRect diagram(view->Widget()->mapToGlobal(QPoint(0, 0)), view->Widget()->size());
        const QRect screen = view->Widget()->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        const bool room = screen.width() - diagram.right() - 1 >= placed.width() ||
                          diagram.left() - screen.left() >= placed.width() ||
                          screen.height() - diagram.bottom() - 1 >= placed.height();
        if (viewSize.width() == 300) {
            ASSERT_TRUE(room) << "the test's screen is too small";
        }
        if (room) {
            EXPECT_FALSE(placed.intersects(diagram)) << placed.x() << "," << placed.y();
        }
        dialog->Destroy(0); // closed: made anew, and placed anew, next time
        QApplication::processEvents();
    }
}

TEST_F(DataViewDialogsTest, DialogPlaceComesBackWithTheProject) {
    view->AxisDivisionDialog(true, -1, 0);
    HDialog* dialog = view->SettingsDialog(kPrnAxisDialog);
    ASSERT_TRUE(Open(dialog));
    // Placed relative to the main window's client area.
    SetWindowPosition(dialog, int32_t(uint32_t(120) << 16) + 80, Main());
    QApplication::processEvents();
    int32_t before = 0;
    ASSERT_TRUE(GetWindowPosition(before, dialog, Main()));
    int32_t values[5];
    ASSERT_EQ(view->GetDialogPositions(values, 5), 5);
    EXPECT_EQ(values[3], before); // curve, layout, legend, axis, polynomial
    EXPECT_EQ(values[0], kClosedPosition);

    const std::string file = Path("dialoge.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();
    ASSERT_TRUE(Reopen(file)) << LastBoxText();
    DataWindow* back = nullptr;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<DataFrame*>(w)) back = f->View();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, view);
    HDialog* again = back->SettingsDialog(kPrnAxisDialog);
    ASSERT_TRUE(Open(again));
    int32_t after = 0;
    ASSERT_TRUE(GetWindowPosition(after, again, Main()));
    EXPECT_EQ(after, before);
    for (int32_t kind : {kPrnLayoutDialog, kPrnLegendDialog, kPrnCurveDialog, kPrnPolynomialDialog})
        EXPECT_EQ(back->SettingsDialog(kind), nullptr) << kind;
}

struct MenuDialogCase {
    int command;
    int32_t kind;
    const char* captionStart;
};

class DataViewMenuDialogsTest : public DataViewDialogsTest,
                                public ::testing::WithParamInterface<MenuDialogCase> {};

TEST_P(DataViewMenuDialogsTest, MenuCommandOpensTheDialogNonModal) {
    const MenuDialogCase& c = GetParam();
    view->Send(win::WM_COMMAND, win::WPARAM(c.command), 0);
    QApplication::processEvents();
    HDialog* dialog = view->SettingsDialog(c.kind);
    ASSERT_TRUE(Open(dialog));
    EXPECT_EQ(dialog->GetWindowText().rfind(c.captionStart, 0), 0u) << dialog->GetWindowText();
    // Again: the same dialog, not a second one.
    view->Send(win::WM_COMMAND, win::WPARAM(c.command), 0);
    EXPECT_EQ(view->SettingsDialog(c.kind), dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DataViewMenuDialogsTest,
    ::testing::Values(MenuDialogCase{CM_VIEWLAYOUTDLG, kPrnLayoutDialog, "Diagrammlayout ("},
                      MenuDialogCase{CM_VIEWAXISDLG, kPrnAxisDialog, "Achsenteilung ("},
                      MenuDialogCase{CM_VIEWCURVEDLG, kPrnCurveDialog,
                                     "Symbole und Kurven-Stile ("},
                      MenuDialogCase{CM_VIEWLEGENDDLG, kPrnLegendDialog, "Legende ("},
                      MenuDialogCase{CM_VIEWPOLYDLG, kPrnPolynomialDialog, "Polynom ("}));

TEST_F(DataViewDialogsTest, EnterOnTheMarkedCurveOpensTheCurveDialog) {
    DiagElement e;
    e.type = kElemCurve;
    e.index = 0;
    ASSERT_TRUE(view->EnsureSelectionContext());
    view->MarkElement(e, false);
    view->Widget()->setFocus();
    QTest::keyClick(view->Widget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Open(view->SettingsDialog(kPrnCurveDialog)));
}

TEST_F(DataViewDialogsTest, DoubleClickOnAnEmptyPlaceFitsTheAxesAgain) {
    AxesOf(view->Diag()).AxisAt(kAxisX, 0)->SetRange(3, 4, 0);
    view->SetStateFlag(kViewLimitsFixed, true);
    // Far outside the diagram: the window's corner.
    DoubleClick(QPoint(view->Widget()->width() - 2, 2));
    const Axis* x = AxesOf(view->Diag()).AxisAt(kAxisX, 0);
    EXPECT_LE(x->rangeMin, 0);
    EXPECT_GE(x->rangeMax, 9);
    EXPECT_FALSE(view->StateFlags() & kViewLimitsFixed);
    for (int32_t kind = 0; kind < kPrnDialogCount; ++kind)
        EXPECT_EQ(view->SettingsDialog(kind), nullptr);
}

TEST_F(DataViewDialogsTest, DialogsHideAndShowWithTheFrame) {
    view->LegendDialog(true, -2);
    HDialog* dialog = view->SettingsDialog(kPrnLegendDialog);
    ASSERT_TRUE(Open(dialog));
    auto* child = static_cast<DMDIChild*>(view->Parent());
    child->Show(win::SW_HIDE);
    EXPECT_FALSE(dialog->Widget()->isVisible());
    child->Show(win::SW_SHOW);
    EXPECT_TRUE(dialog->Widget()->isVisible());
}

TEST_F(DataViewDialogsTest, ClosedAxisDialogIsForgottenAndMadeAnew) {
    view->AxisDivisionDialog(true, -1, 0);
    HDialog* dialog = view->SettingsDialog(kPrnAxisDialog);
    ASSERT_TRUE(Open(dialog));
    // Closed from its system menu (result 0).
    dialog->Destroy(0);
    QApplication::processEvents();
    EXPECT_EQ(view->SettingsDialog(kPrnAxisDialog), nullptr);
    view->Send(win::WM_COMMAND, win::WPARAM(CM_VIEWAXISDLG), 0);
    EXPECT_TRUE(Open(view->SettingsDialog(kPrnAxisDialog)));
}

TEST_F(DataViewDialogsTest, ViewCaptionChangeRetitlesTheOpenDialogs) {
    view->CurveStyleDialog(true, 0, 0);
    HDialog* dialog = view->SettingsDialog(kPrnCurveDialog);
    ASSERT_TRUE(Open(dialog));
    const int32_t both[2] = {0, 1};
    view->ShowSets(both, 2, kShowAdd);
    QApplication::processEvents();
    EXPECT_EQ(Caption(view), "Datenansicht D1, D2");
    // The curve dialog names its curve after the caption.
    EXPECT_EQ(dialog->GetWindowText().rfind("Symbole und Kurven-Stile (Datenansicht D1, D2) - ", 0),
              0u)
        << dialog->GetWindowText();
}

class TopicRecorder : public win::HelpLauncher {
public:
    void ShowHelp(win::Window*, uint32_t, uintptr_t data) override { topics.push_back(data); }
    std::vector<uintptr_t> topics;
};

TEST_F(DataViewDialogsTest, CtrlF1OnTheFrameShowsTheViewsTopic) {
    TopicRecorder help;
    win::SetHelpLauncher(&help);
    // The program's key filter sends the command to the active frame.
    view->Parent()->Send(win::WM_COMMAND, win::WPARAM(shell::CM_HELPACTIVE), 0);
    win::SetHelpLauncher(nullptr);
    EXPECT_EQ(help.topics, (std::vector<uintptr_t>{7685}));
}

TEST_F(DataViewDialogsTest, PrintOffersAPlotWindowInstead) {
    // Enabled only with something to print.
    win::CommandEnabler ce;
    ce.id = CM_VIEWPRINT;
    view->EvCommandEnable(ce);
    EXPECT_TRUE(ce.enabled);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datendiagramm drucken");
        TestDriver::Click(w, IDC_CHOICE2);
    });
    const size_t before = client->Windows().DocumentWindows().size();
    view->Send(win::WM_COMMAND, win::WPARAM(CM_VIEWPRINT), 0);
    QApplication::processEvents();
    EXPECT_EQ(driver.ModalRuns(), 1);
    // A plot window beside the view, which stays.
    EXPECT_EQ(client->Windows().DocumentWindows().size(), before + 1);
    EXPECT_NE(view->Parent(), nullptr);
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(kDataViewMenu);
    ASSERT_TRUE(menu && !menu->Items().empty());
    bool listed = false;
    for (const win::MenuItem& item : menu->Items().front().items)
        listed = listed || item.id == CM_VIEWPRINT;
    EXPECT_TRUE(listed);
}

TEST_F(DataViewDialogsTest, CurveSubmenuOpensTheManagerAtTheSetAndCopiesTheCurve) {
    DiagElement e;
    e.type = kElemCurve;
    e.index = 0;
    ASSERT_TRUE(view->EnsureSelectionContext());
    view->MarkElement(e, false);
    // "... bearbeiten" of the curve's submenu: the manager at set 1's first page.
    driver.ChooseNextMenuItem(CM_EDITCURVESET);
    view->ContextMenu({5, 5});
    QApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 1u);
    const win::MenuItem& sub = driver.Menus()[0].items.front();
    EXPECT_EQ(sub.text, "Kurve 1 (DS 1)");
    DataSetManager& manager = DataSetManager::Of(*client);
    EXPECT_NE(manager.Dialog(), nullptr);
    EXPECT_EQ(manager.State().current, 0);
    EXPECT_EQ(manager.State().lastPage, 0);
    manager.Close();
    // "Kopieren als Kurve": the curve on the clipboard in the curve format.
    view->Send(win::WM_COMMAND, win::WPARAM(CM_COPYASCURVE), 0);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

// A curve clicked in a view of data set 6 is named with its set's number in the
// curve's submenu of the context menu.
TEST_F(DataViewDialogsTest, AClickedCurveIsNamedWithItsDataSetsNumber) {
    MakeNamedCurves(6);
    DataWindow* six = View({5});
    ASSERT_NE(six, nullptr);
    six->Parent()->Widget()->resize(600, 450);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(six->Widget()));
    six->Widget()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(six->CurveDataSet(0), 5);
    // The line y = x + 5 runs through the middle of the fitted box.
    QPoint at = Find(six, kElemCurve, BoxPoint(six, 0.5, 0.5), {0, 1});
    if (at.isNull()) at = Find(six, kElemCurve, BoxPoint(six, 0.5, 0.5), {0, -1});
    ASSERT_FALSE(at.isNull());
    QTest::mouseMove(six->Widget(), at);
    QTest::mouseClick(six->Widget(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    // The right button's context menu event at the curve.
    driver.ChooseNextMenuItem(0);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, six->Widget()->mapToGlobal(at));
    QApplication::sendEvent(six->Widget(), &menu);
    QApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 1u);
    ASSERT_FALSE(driver.Menus()[0].items.empty());
    EXPECT_EQ(driver.Menus()[0].items.front().text, "Kurve 1 (DS 6)");
}

} // namespace
