// Every dialog of the main window, a plot, the data view, the fit window and the
// editor as a person opens it: through the menu bar of the program, set up as
// the program sets itself up. Each row is one test, so a row that hangs or
// crashes names itself; each dialog passes the layout and dialog checks on
// every page and closes on Escape.
#include "fit_window_fixture.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "support/plot/diagram_builder.h"

#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "docwin/docwin_resources.h"
#include "docwin/dset_manager.h"
#include "docwin/editor_frame.h"
#include "docwin/grid_frame.h"
#include "platform/testing/menu_dialog_check.h"
#include "support/uikit/menu_dialog_report.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plotdlg/plotdlg_install.h"
#include "plotwin/info_pictures.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"
#include "shell/plotframe/plot_frame.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The file the file dialogs of the rows that ask for one are answered with.
constexpr char kTextFile[] = "kurve.txt";

enum class Kind { Main, Plot, DataView, Fit, FitWithoutModel, Editor };

struct Row {
    Kind kind;
    win::MenuDialogPath path;
    // Items chosen first, where the dialog needs them (a layer other than 0).
    std::vector<std::vector<std::string>> before = {};
};

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Main:
        return "Main";
    case Kind::Plot:
        return "Plot";
    case Kind::DataView:
        return "DataView";
    case Kind::Fit:
        return "Fit";
    case Kind::FitWithoutModel:
        return "FitWithoutModel";
    case Kind::Editor:
        return "Editor";
    }
    return "";
}

void PrintTo(const Row& row, std::ostream* out) {
    win::PrintTo(row.path, out);
}

// The test's name: the kind and the letters and digits of the path.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(KindName(info.param.kind)) + "_" + win::MenuPathName(info.param.path);
}

class MenuDialogsTest : public FitWindowTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        FitWindowTest::SetUp();
        RegisterPlotwinResources();
        RegisterDocwinResources();
        InstallPlotDialogs();
        InstallInfoPictures();
        RegisterPlotFrames();
        RegisterDataViewWindows();
        RegisterInputGridWindows();
        RegisterCommandWindow();
        RegisterDataSetManager();
        RegisterEditorWindows();
        // A text file of two columns for the items that ask for a file first.
        ASSERT_TRUE(folder.isValid());
        std::ofstream(Path(kTextFile)) << "1 2\n2 4\n3 6\n4 8\n";
        // Set 1 a line, set 2 a grid: each dialog finds what it works on.
        SetLine(0, 20, 0.5, 2, "Gerade");
        SetGrid(1);
        client->SetActiveDataSet(0);
    }
    void SetGrid(int32_t n) {
        ASSERT_TRUE(client->EnsureDataSet(n));
        VelquoData* s = client->At(n);
        StoreGrid(s->Z, 5, 4, [](int32_t i, int32_t j) { return i * 0.5 - j; });
        Store(s->X, {1, 2, 3, 4, 5});
        Store(s->Y, {10, 12, 14, 16});
        s->noZ = 0;
        s->SetName("Gitter");
    }
    std::string Path(const char* name) const { return folder.filePath(name).toStdString(); }

    // A 2-D diagram with an X and a Y axis and `curves` curves of set 1.
    Diagram* LineDiagram(int curves) {
        auto* d = NewDiagram(kDiagram2D);
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDesc desc;
            desc.InitDefaultName(kind, 0);
            AddAxisFromDesc(*d, desc);
        }
        VelquoData* line = client->At(0);
        for (int k = 0; k < curves; ++k) {
            Curve* c = AddCurveFromArrays(*d, &line->X, &line->Y, nullptr, 1, false, false);
            EXPECT_NE(c, nullptr);
            if (c) c->data->dataSetNumber = 0;
        }
        ScalingOf(*d).AutoScaleAll(true);
        return d;
    }
    // The window of the row's kind, active; the main window needs none.
    void OpenKind(Kind k) {
        switch (k) {
        case Kind::Main:
            return;
        case Kind::Plot: {
            // Two diagrams, the first with two curves: the orders can be changed.
            PlotWindow* plot = NewPlotFrame(client, LineDiagram(2), nullptr, nullptr, nullptr);
            ASSERT_NE(plot, nullptr);
            plot->AddDiagram(LineDiagram(1), 1, nullptr, -1);
            break;
        }
        case Kind::DataView:
            client->At(0)->flags |= kSetInView;
            ASSERT_NE(NewDataView(*client, kSetInView), nullptr);
            break;
        case Kind::Fit:
        case Kind::FitWithoutModel: {
            FitFrame* f = OpenThroughClient();
            ASSERT_NE(f, nullptr);
            if (k == Kind::Fit) f->SetModel(Line(1, 0));
            break;
        }
        case Kind::Editor:
            ASSERT_NE(OpenNewEditor(client), nullptr);
            break;
        }
        Settle();
    }

    QTemporaryDir folder;
};

TEST_P(MenuDialogsTest, OpensThroughItsMenuIsWholeAndClosesOnEscape) {
    const Row& row = GetParam();
    OpenKind(row.kind);
    if (HasFatalFailure()) return;
    win::MenuDialogPath path = row.path;
    if (!path.file.empty()) path.file = Path(path.file.c_str());
    QMenuBar& bar = *frame->MainWindow()->menuBar();
    for (const std::vector<std::string>& path : row.before) {
        QAction* first = win::FindMenuItem(bar, path);
        ASSERT_TRUE(first && first->isEnabled()) << path.back();
        first->trigger();
        Settle();
    }
    const std::string report = MenuDialogReport(driver, bar, path);
    EXPECT_TRUE(report.empty()) << report;
}

const Row kRows[] = {
    {Kind::Main, {{"Datei", "Datei-Info"}, -1, "", kTextFile}},
    {Kind::Main, {{"Datei", "Importieren", "Automatische Erkennung..."}, -1, "", kTextFile}},
    {Kind::Main, {{"Datei", "Importieren", "Textformate..."}, -1, "", kTextFile}},
    {Kind::Main, {{"Datei", "Importieren", "Binärformat..."}, -1, "", kTextFile}},
    {Kind::Main, {{"Datei", "Drucker einrichten..."}}},
    {Kind::Main, {{"Datensätze", "Aktiver Datensatz..."}}},
    {Kind::Main, {{"Datensätze", "Ausschnitt..."}}},
    {Kind::Main, {{"Datensätze", "Transformationen", "Mittelwert..."}}},
    {Kind::Main, {{"Datensätze", "Transformationen", "Medianfilter..."}}},
    {Kind::Main, {{"Datensätze", "Transformationen", "Savitzky-Golay..."}}},
    {Kind::Main, {{"Datensätze", "Neue Datensätze..."}}},
    {Kind::Main, {{"Datensätze", "Datensätze löschen..."}}},
    {Kind::Main, {{"Datensätze", "Datensätze verschieben..."}}},
    // "<<" and "^" after the pages fold the window.
    {Kind::Main, {{"Datensätze", "Verwaltung..."}, kPageCollapseColumn}},
    {Kind::Main, {{"Fenster", "Datenansichtsfenster..."}}},
    {Kind::Main, {{"Fenster", "Plot erstellen..."}}},
    // The choices of windows need a window.
    {Kind::Plot, {{"Ebene", "Fenster für diese Ebene auswählen ..."}}, {{"Ebene", "1"}}},
    {Kind::Plot,
     {{"Ebene", "Fenster aus dieser Ebene abwählen ..."}},
     {{"Ebene", "Aktuelles Fenster verschieben nach Ebene", "1"}, {"Ebene", "1"}}},
    {Kind::Main, {{"Ebene", "Ebene umbenennen ..."}}, {{"Ebene", "1"}}},
    {Kind::Plot, {{"Ebene", "Aktuelles Fenster duplizieren nach Ebene ..."}}},
    {Kind::Plot, {{"Datei", "Datei-Info..."}, -1, "", kTextFile}},
    {Kind::Plot, {{"Bearbeiten", "Beschreibung..."}}},
    {Kind::Plot, {{"Ploteinstellungen", "Schriftart..."}}},
    {Kind::Plot, {{"Ploteinstellungen", "Layout..."}}},
    {Kind::Plot, {{"Ploteinstellungen", "Einstellungen als Vorgaben speichern..."}}},
    {Kind::Plot, {{"Diagramm", "Auswählen..."}}},
    {Kind::Plot, {{"Diagramm", "Neu..."}}},
    {Kind::Plot, {{"Diagramm", "Löschen..."}}},
    {Kind::Plot, {{"Diagramm", "Reihenfolge..."}}},
    {Kind::Plot, {{"Diagramm", "Größe, Layout..."}}},
    {Kind::Plot, {{"Diagramm", "Automatisch anordnen..."}}},
    {Kind::Plot, {{"Diagramm", "Beschriftung..."}}},
    {Kind::Plot, {{"Diagramm", "Legende..."}}},
    {Kind::Plot, {{"Diagramm", "Kommentar..."}}},
    {Kind::Plot, {{"Achsen", "Skalierung, Beschriftung, Layout..."}}},
    {Kind::Plot, {{"Achsen", "Farbskalen..."}}},
    {Kind::Plot, {{"Achsen", "Verwalten..."}}},
    {Kind::Plot, {{"Kurven", "Darstellung..."}}},
    {Kind::Plot, {{"Kurven", "Daten", "Ersetzen durch Datensatzkopie..."}}},
    {Kind::Plot, {{"Kurven", "Daten", "Ersetzen durch Referenz auf Datensatz..."}}},
    {Kind::Plot, {{"Kurven", "Daten", "Auslagern in Datensatz..."}}},
    {Kind::Plot, {{"Kurven", "Daten", "Exportieren in Datensatz..."}}},
    {Kind::Plot, {{"Kurven", "Daten", "Zusatz-/Fehler-/Vektor-Daten verwalten..."}}},
    {Kind::Plot, {{"Kurven", "Texte..."}}},
    {Kind::Plot, {{"Kurven", "Polynome..."}}},
    {Kind::Plot, {{"Kurven", "Fehlerbalken, Vektoren..."}}},
    {Kind::Plot, {{"Kurven", "Löschen..."}}},
    {Kind::Plot, {{"Kurven", "Neue Kurve..."}}},
    {Kind::Plot, {{"Kurven", "Zuordnen zu Achsen..."}}},
    {Kind::Plot, {{"Kurven", "Reihenfolge..."}}},
    {Kind::Plot, {{"Kurven", "Vorlage", "Erzeugen aus einer Kurve..."}}},
    {Kind::DataView, {{"Anzeige", "Daten auswählen..."}}},
    {Kind::DataView, {{"Anzeige", "Diagrammoptionen", "Diagramm-Layout..."}}},
    {Kind::DataView, {{"Anzeige", "Diagrammoptionen", "Achsen skalieren..."}}},
    {Kind::DataView, {{"Anzeige", "Diagrammoptionen", "Kurvendarstellung..."}}},
    {Kind::DataView, {{"Anzeige", "Diagrammoptionen", "Legende..."}}},
    {Kind::DataView, {{"Anzeige", "Diagrammoptionen", "Polynomanzeige..."}}},
    {Kind::DataView, {{"Anzeige", "Drucken..."}}},
    {Kind::DataView, {{"Anzeige", "Neue Datenansicht..."}}},
    {Kind::FitWithoutModel, {{"Datei", "Fitmodell wählen..."}}},
    {Kind::Fit, {{"Datei", "Plotoptionen..."}}},
    {Kind::Fit, {{"Datei", "Plot erstellen..."}}},
    {Kind::Fit, {{"Bearbeiten", "Fitparameter..."}}},
    {Kind::Fit, {{"Bearbeiten", "Fitfunktion..."}}},
    {Kind::Fit, {{"Bearbeiten", "Gewichtung..."}}},
    {Kind::Fit, {{"Bearbeiten", "Ausschnitt..."}}},
    {Kind::Fit, {{"Bearbeiten", "Beschreibung..."}}},
    {Kind::Fit, {{"Bearbeiten", "Diagrammoptionen", "Achsen skalieren..."}}},
    {Kind::Fit, {{"Bearbeiten", "Diagrammoptionen", "Kurvendarstellung..."}}},
    {Kind::Fit, {{"Anzeige", "Punktdichte und Fitanzeigebereich..."}}},
    // Qt's own page set-up, print and font dialogs, as the editor shows them.
    {Kind::Editor, {{"Datei", "Seite einrichten"}}},
    {Kind::Editor, {{"Datei", "Drucken..."}}},
    {Kind::Editor, {{"Format", "Schriftart..."}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, MenuDialogsTest, ::testing::ValuesIn(kRows), RowName);

} // namespace
