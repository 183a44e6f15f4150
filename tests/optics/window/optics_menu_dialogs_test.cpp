// Every dialog of the optics window as a person opens it: through the menu bar
// while the window shows a measured spectrum. Each row is one test, so a row
// that hangs or crashes names itself; each dialog passes the layout and dialog
// checks on every page and closes on Escape.
#include "optics_window_fixture.h"

#include "platform/testing/menu_dialog_check.h"
#include "support/uikit/menu_dialog_report.h"
#include "plotdlg/plotdlg_install.h"

#include <QMainWindow>
#include <QMenuBar>

#include <string>

namespace {

using win::MenuDialogPath;

class OpticsMenuDialogsTest : public OpticsWindowTest,
                              public ::testing::WithParamInterface<MenuDialogPath> {
protected:
    void SetUp() override {
        OpticsWindowTest::SetUp();
        // The diagram dialogs, as the program installs them.
        InstallPlotDialogs();
        TrnFrame* f = OpenOnSpectrum();
        ASSERT_NE(f, nullptr);
        client->Windows().ActivateWindow(f);
        Settle();
    }
};

std::string RowName(const ::testing::TestParamInfo<MenuDialogPath>& info) {
    return win::MenuPathName(info.param);
}

TEST_P(OpticsMenuDialogsTest, OpensThroughItsMenuIsWholeAndClosesOnEscape) {
    const std::string report =
        MenuDialogReport(driver, *frame->MainWindow()->menuBar(), GetParam());
    EXPECT_TRUE(report.empty()) << report;
}

const MenuDialogPath kRows[] = {
    {{"Datei", "Zweite Messreihe", "Datensatz importieren..."}},
    {{"Datei", "Export", "Daten in Velquo Datensatz exportieren..."}},
    {{"Datei", "Export", "Simulation in Velquo Datensatz exportieren..."}},
    {{"Datei", "Plotoptionen..."}},
    {{"Datei", "Plot erstellen..."}},
    {{"Bearbeiten", "Modellparameter..."}},
    {{"Bearbeiten", "Automatische Analysen..."}},
    {{"Bearbeiten", "Substrat, Basisdaten..."}},
    {{"Bearbeiten", "Neudefinition der aktuellen Daten..."}},
    {{"Bearbeiten", "Renormierung der Meßwerte..."}},
    {{"Bearbeiten", "Ausschnitt..."}},
    {{"Bearbeiten", "Beschreibung..."}},
    {{"Diagramm", "Achsen skalieren..."}},
    {{"Diagramm", "Kurvendarstellung..."}},
    {{"Diagramm", "Polynomanzeige..."}},
};

INSTANTIATE_TEST_SUITE_P(Rows, OpticsMenuDialogsTest, ::testing::ValuesIn(kRows), RowName);

} // namespace
