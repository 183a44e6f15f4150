// The optics window's menus merged into the main menu while it is active, its
// short menu and its full one, and every enabled item and every key of them
// reaching a handler.
#include "support/shell/dset_test_support.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"

#include "optics/window/optics_window_register.h"
#include "optics/window/trn_frame.h"
#include "platform/qt/qtext.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_settings.h"
#include "shell/client/client_commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <string>
#include <vector>

namespace {

// The main menu's "&Kurvenfits" (the fit window's library is not linked here).
constexpr int kFitWindowCommand = 7495;

class OpticsMenusTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        InstallCurvePainter2D();
        RegisterOpticsWindows();
        // A stand-in for the fit window's main-menu command.
        SetClientCommand(kFitWindowCommand, kFitWindowCommand, [](Velquo&, int) {});
    }
    void TearDown() override {
        DataSetTest::TearDown();
        SetClientCommand(kFitWindowCommand, kFitWindowCommand, nullptr);
        SetClientCommand(shell::CM_OPTICSWINDOW, shell::CM_OPTICSWINDOW, nullptr);
        SetDiagramCurvePainter(kDiagram2D, nullptr);
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<std::string> BarTitles() const { return menucheck::BarTitles(*frame); }
};

TEST_F(OpticsMenusTest, ShortAndFullMenusAreMergedAndAnswered) {
    win::TestDriver driver;
    client->Send(win::WM_COMMAND, shell::CM_OPTICSWINDOW, 0);
    Settle();
    TrnFrame* optics = nullptr;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* t = dynamic_cast<TrnFrame*>(w)) optics = t;
    ASSERT_NE(optics, nullptr);
    ASSERT_EQ(client->Windows().ActiveChild(), optics);
    const std::vector<std::string> shortMenu = {"&Datei", "&Bearbeiten", "&Fenster", "&Ebene",
                                                "&Hilfe"};
    EXPECT_EQ(BarTitles(), shortMenu);
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");
    EXPECT_EQ(menucheck::UnansweredKeys(*frame, kTrnMenuShort), "");

    optics->ShowFullMenu(true);
    Settle();
    const std::vector<std::string> fullMenu = {"&Datei",   "&Bearbeiten", "&Anzeige", "Diagram&m",
                                               "&Fenster", "&Ebene",      "&Hilfe"};
    EXPECT_EQ(BarTitles(), fullMenu);
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");
    EXPECT_EQ(menucheck::UnansweredKeys(*frame, kTrnMenuFull), "");
}

} // namespace
