// Every window kind's menu merged into the main menu while the window is active,
// and every command of the merged menu and of the window's keys reaching a
// handler or an enabler that greys it: no command falls through unanswered.
#include "fit_window_fixture.h"

#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"

#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "docwin/docwin_resources.h"
#include "docwin/editor_frame.h"
#include "docwin/project_description.h"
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

class WindowMenusTest : public FitWindowTest {
protected:
    void SetUp() override {
        FitWindowTest::SetUp();
        RegisterPlotwinResources();
        RegisterDocwinResources();
        RegisterDataViewWindows();
        RegisterCommandWindow();
        RegisterEditorWindows();
        // The optics window's library is not linked here: its main-menu command
        // stands in.
        SetClientCommand(shell::CM_OPTICSWINDOW, shell::CM_OPTICSWINDOW, [](Velquo&, int) {});
    }
    void TearDown() override {
        SetClientCommand(shell::CM_OPTICSWINDOW, shell::CM_OPTICSWINDOW, nullptr);
        FitWindowTest::TearDown();
    }

    std::vector<std::string> BarTitles() const { return menucheck::BarTitles(*frame); }

    // The merged menu's commands are answered or greyed, and the window's keys'
    // commands answered (F1 and Ctrl+F1 stand in the tables, but the
    // application's help keys take them first).
    void ExpectAllAnswered(DMDIChild* window, const char* kind, int keys = 0,
                           bool checkKeys = true) {
        ASSERT_NE(window, nullptr) << kind;
        client->Windows().ActivateWindow(window);
        Settle();
        ASSERT_EQ(client->Windows().ActiveChild(), window) << kind;
        ASSERT_FALSE(window->GetMenuDescr().IsEmpty()) << kind << " has no menu";
        EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "") << kind;
        const int table = keys ? keys : window->AccelTableId();
        // Every letter of the bar and of its file menu reaches one entry.
        EXPECT_EQ(menucheck::MnemonicClashes(*frame, {shell::kMainAccel, table}), "") << kind;
        if (checkKeys && table) {
            EXPECT_EQ(menucheck::UnansweredKeys(*frame, table), "") << kind;
        }
    }
};

TEST_F(WindowMenusTest, EveryKindShowsItsPopupsAndAnswersEveryCommand) {
    win::TestDriver driver;
    client->SetActiveDataSet(1);
    EXPECT_EQ(menucheck::MnemonicClashes(*frame, {shell::kMainAccel}), "") << "main window";

    PlotWindow* plot = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plot, nullptr);
    Settle();
    EXPECT_EQ(BarTitles()[1], "&Bearbeiten");
    // Alt+P is the project menu's key: the plot's settings take L.
    EXPECT_EQ(BarTitles()[2], "P&loteinstellungen");
    ExpectAllAnswered(dynamic_cast<DMDIChild*>(plot->Parent()), "plot");

    DataFrame* view = NewDataView(*client, kSetInView);
    Settle();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> viewTitles = {"&Datei",   "Daten&sätze", "&Anzeige",
                                                 "&Fenster", "&Ebene",      "&Hilfe"};
    EXPECT_EQ(BarTitles(), viewTitles);
    // Ctrl+Shift+F4 among its keys goes to the main window.
    ExpectAllAnswered(view, "data view");

    EditFrame* editor = OpenNewEditor(client);
    Settle();
    const std::vector<std::string> editorTitles = {"&Datei",   "&Bearbeiten", "F&ormat",
                                                   "&Fenster", "&Ebene",      "&Hilfe"};
    EXPECT_EQ(BarTitles(), editorTitles);
    ExpectAllAnswered(editor, "editor", kEditorAccelerators);

    PDocFrame* description = OpenProjectDescription(client, nullptr);
    Settle();
    EXPECT_EQ(BarTitles(), editorTitles);
    ExpectAllAnswered(description, "project description", kDescriptionAccelerators);

    CmdFrame* command = EnsureCommandWindow(client);
    Settle();
    const std::vector<std::string> commandTitles = {"&Datei", "&Bearbeiten", "&Fenster", "&Ebene",
                                                    "&Hilfe"};
    EXPECT_EQ(BarTitles(), commandTitles);
    ExpectAllAnswered(command, "command window", kCmdAccelerators);

    // The fit window without a model (menu 9301), then with one (9300).
    SetLine(1, 5, 2, 1);
    client->SetActiveDataSet(1);
    FitFrame* fit = OpenThroughClient();
    ASSERT_NE(fit, nullptr);
    client->Windows().ActivateWindow(fit);
    Settle();
    const std::vector<std::string> noModel = {"&Datei", "&Bearbeiten", "&Fenster", "&Ebene",
                                              "&Hilfe"};
    EXPECT_EQ(BarTitles(), noModel);
    ExpectAllAnswered(fit, "fit window without a model", kFitAccelNoModel);
    fit->SetModel(Line(2, 1));
    Settle();
    const std::vector<std::string> withModel = {"&Datei",   "&Bearbeiten", "&Anzeige",
                                                "&Fenster", "&Ebene",      "&Hilfe"};
    EXPECT_EQ(BarTitles(), withModel);
    ExpectAllAnswered(fit, "fit window with a model", kFitAccelWithModel);
}

} // namespace
