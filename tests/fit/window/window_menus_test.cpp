// Every window kind's menu merged into the main menu while the window is active,
// and every command of the merged menu and of the window's keys reaching a
// handler or an enabler that greys it: no command falls through unanswered.
#include "fit_window_fixture.h"

#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "docwin/docwin_resources.h"
#include "docwin/editor_frame.h"
#include "docwin/project_description.h"
#include "optics/window/optics_window_register.h"
#include "optics/window/trn_frame.h"
#include "platform/qt/accel.h"
#include "platform/qt/menu.h"
#include "platform/qt/menu_descr.h"
#include "platform/qt/qtext.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"
#include "shell/client/client_commands.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

void CollectIds(const std::vector<win::MenuItem>& items, std::set<int>& ids) {
    for (const win::MenuItem& item : items) {
        if (item.IsPopup())
            CollectIds(item.items, ids);
        else if (!item.IsSeparator() && item.id > 0)
            ids.insert(item.id);
    }
}

class WindowMenusTest : public FitWindowTest {
protected:
    void SetUp() override {
        FitWindowTest::SetUp();
        RegisterPlotwinResources();
        RegisterDocwinResources();
        RegisterDataViewWindows();
        RegisterCommandWindow();
        RegisterEditorWindows();
        RegisterOpticsWindows();
    }

    std::vector<std::string> BarTitles() const {
        std::vector<std::string> titles;
        for (QAction* a : frame->MainWindow()->menuBar()->actions())
            titles.push_back(win::FromQString(a->text()));
        return titles;
    }

    // The commands nobody answers: neither an enabler greys them nor a handler
    // waits on their way (the focused window inside the active one, its parents,
    // the client, the frame, the application).
    std::string Unanswered(win::Window* start, const std::set<int>& ids) {
        std::string missing;
        for (int id : ids) {
            win::CommandEnabler ce;
            ce.id = win::UINT(id);
            if (win::Window::RouteCommandEnable(start, ce) && ce.handled && !ce.enabled) continue;
            // The project menu's anchor of its recent-file list is only a place
            // that its enabler fills with the list.
            if (id == shell::CM_RECENTPROJECTS) continue;
            if (!frame->CommandAnswered(start, id)) missing += " " + std::to_string(id);
        }
        return missing;
    }

    // Every item of the menu bar, opened as a person opens it, that stays
    // enabled reaches a handler; the rest are greyed.
    std::string EnabledButUnanswered(win::Window* start) {
        std::string missing;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            Q_EMIT menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->menu()) {
                    walk(a->menu());
                    continue;
                }
                const int id = a->data().toInt();
                if (id <= 0 || !a->isEnabled() || id == shell::CM_RECENTPROJECTS) continue;
                if (!frame->CommandAnswered(start, id)) missing += " " + std::to_string(id);
            }
        };
        for (QAction* top : frame->MainWindow()->menuBar()->actions())
            if (top->menu()) walk(top->menu());
        return missing;
    }

    // The merged menu's commands are answered or greyed, and the window's keys'
    // commands answered (F1 and Ctrl+F1 stand in the tables, but the
    // application's help keys take them first).
    void ExpectAllAnswered(DMDIChild* window, const char* kind, int keys = 0,
                           bool checkKeys = true) {
        ASSERT_NE(window, nullptr) << kind;
        client->ActivateWindow(window);
        Settle();
        ASSERT_EQ(client->ActiveChild(), window) << kind;
        ASSERT_FALSE(window->GetMenuDescr().IsEmpty()) << kind << " has no menu";
        win::Window* start = frame->CommandStart();
        EXPECT_EQ(EnabledButUnanswered(start), "") << kind;
        std::set<int> ids;
        if (const win::AccelTable* table =
                win::FindAccelTable(keys ? keys : window->AccelTableId()))
            for (const win::ACCEL& a : table->Entries())
                if (!((a.fVirt & win::FVIRTKEY) && a.key == win::VK_F1)) ids.insert(a.cmd);
        if (checkKeys) EXPECT_EQ(Unanswered(start, ids), "") << kind << " keys";
    }
};

TEST_F(WindowMenusTest, EveryKindShowsItsPopupsAndAnswersEveryCommand) {
    win::TestDriver driver;
    client->SetActiveDataSet(1);

    PlotWindow* plot = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plot, nullptr);
    Settle();
    EXPECT_EQ(BarTitles()[1], "&Bearbeiten");
    EXPECT_EQ(BarTitles()[2], "&Ploteinstellungen");
    ExpectAllAnswered(dynamic_cast<DMDIChild*>(plot->Parent()), "plot");

    DataFrame* view = NewDataView(*client, kSetInView);
    Settle();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> viewTitles = {"&Datei",   "Daten&sätze", "&Anzeige",
                                                 "&Fenster", "     &Ebene", "&Hilfe"};
    EXPECT_EQ(BarTitles(), viewTitles);
    // The data view's own commands come with its command handlers; until they
    // are there its menu items are greyed and its keys are not walked.
    ExpectAllAnswered(view, "data view", 0, false);

    EditFrame* editor = OpenNewEditor(client);
    Settle();
    const std::vector<std::string> editorTitles = {"&Datei",   "&Bearbeiten", "&Format",
                                                   "&Fenster", "     &Ebene", "&Hilfe"};
    EXPECT_EQ(BarTitles(), editorTitles);
    ExpectAllAnswered(editor, "editor", kEditorAccelerators);

    PDocFrame* description = OpenProjectDescription(client, nullptr);
    Settle();
    EXPECT_EQ(BarTitles(), editorTitles);
    ExpectAllAnswered(description, "project description", kDescriptionAccelerators);

    CmdFrame* command = EnsureCommandWindow(client);
    Settle();
    const std::vector<std::string> commandTitles = {"&Datei", "&Bearbeiten", "&Fenster",
                                                    "     &Ebene", "&Hilfe"};
    EXPECT_EQ(BarTitles(), commandTitles);
    ExpectAllAnswered(command, "command window", kCmdAccelerators);

    // The optics window with its short menu (8301), then its full one (8300).
    client->Send(win::WM_COMMAND, 7498, 0);
    Settle();
    TrnFrame* optics = nullptr;
    for (DMDIChild* w : client->DocumentWindows())
        if (auto* t = dynamic_cast<TrnFrame*>(w)) optics = t;
    ASSERT_NE(optics, nullptr);
    ExpectAllAnswered(optics, "optics window, short menu");
    optics->ShowFullMenu(true);
    Settle();
    const std::vector<std::string> fullOptics = {"&Datei  ",  "&Bearbeiten  ", "&Anzeige  ",
                                                 "Diagram&m", "&Fenster",      "     &Ebene",
                                                 "&Hilfe"};
    EXPECT_EQ(BarTitles(), fullOptics);
    ExpectAllAnswered(optics, "optics window, full menu");

    // The fit window without a model (menu 9301), then with one (9300).
    SetLine(1, 5, 2, 1);
    client->SetActiveDataSet(1);
    FitFrame* fit = OpenThroughClient();
    ASSERT_NE(fit, nullptr);
    client->ActivateWindow(fit);
    Settle();
    const std::vector<std::string> noModel = {"&Datei", "&Bearbeiten", "&Fenster", "     &Ebene",
                                              "&Hilfe"};
    EXPECT_EQ(BarTitles(), noModel);
    ExpectAllAnswered(fit, "fit window without a model", kFitAccelNoModel);
    fit->SetModel(Line(2, 1));
    Settle();
    const std::vector<std::string> withModel = {"&Datei",   "&Bearbeiten", "&Anzeige",
                                                "&Fenster", "     &Ebene", "&Hilfe"};
    EXPECT_EQ(BarTitles(), withModel);
    ExpectAllAnswered(fit, "fit window with a model", kFitAccelWithModel);
}

} // namespace
