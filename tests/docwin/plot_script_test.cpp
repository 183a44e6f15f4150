// Plots made by scripts typed into the program's command window: every plot
// built-in goes through the command window to the client, which changes the
// plot window, and the answers come back into the window's text.
#include "support/docwin/cmd_frame_fixture.h"
#include "support/core/arry_store.h"

#include "core/arrays/arry.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/file_dialog.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_records.h"
#include "plotdlg/diagram_styles.h"
#include "plotwin/plot_diagrams.h"
#include "platform/testing/test_driver.h"
#include "plotwin/plot_window.h"
#include "shell/plotframe/plot_frame.h"
#include "support/plot/diagram_builder.h"

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<double> Values(const Arry* a) {
    std::vector<double> out;
    for (int32_t i = 0; a && i < a->Count(); ++i)
        out.push_back(a->At1D<double>(i));
    return out;
}

class PlotScriptTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        RegisterCommandWindow();
        window = FreshCommandWindow(client);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(client->EnsureDataSet(2));
        VelquoData& set = *client->At(1);
        Store(set.X, {1, 2, 3});
        Store(set.Y, {2, 4, 8});
        set.SetName("Messreihe");
    }
    void TearDown() override {
        ResetCommandVariables();
        ShellTest::TearDown();
    }

    // Types the line, runs it with Enter and returns what the window printed
    // after it, without the new prompt.
    std::string Line(const std::string& line) {
        const size_t before = window->Text().size();
        TypeInto(window->Edit(), line);
        win::TestDriver::ReleaseModifiers();
        SendKey(window->Edit(), Qt::Key_Return);
        std::string out = window->Text().substr(before);
        const size_t start = out.find("\r\n");
        out = start == std::string::npos ? "" : out.substr(start + 2);
        if (out.size() >= 1 && out.back() == '>') out.pop_back();
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    // The plot of the script: a diagram with a curve of two vectors and a curve
    // of the second data set.
    void MakePlot() {
        EXPECT_EQ(Line("HANDLE P = PLOT()"), "");
        EXPECT_EQ(Line("VAR T = VECTOR(0, 1, 2, 3), S = VECTOR(1, 4, 9, 16)"), "");
        EXPECT_EQ(Line("?P.ADDDIAG(2)"), "1");
        EXPECT_EQ(Line("?P.ADDCURVE(T, S)"), "1");
        EXPECT_EQ(Line("?P.ADDCURVE(DS(2))"), "2");
        plot = FindPlotWindow(client, 1);
        ASSERT_NE(plot, nullptr);
        ASSERT_EQ(plot->page.Count(), 1);
        diagram = plot->page.DiagramAt(0);
    }

    CmdFrame* window = nullptr;
    PlotWindow* plot = nullptr;
    Diagram* diagram = nullptr;
    win::TestDriver driver;
};

TEST_F(PlotScriptTest, AScriptMakesAPlotWithTwoCurvesRangesAndTitles) {
    MakePlot();
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(Line("?P.SETAXIS(0, , 0, 5)"), "1");
    EXPECT_EQ(Line("?P.SETAXIS(1, , -4, 20, 6)"), "1");
    EXPECT_EQ(Line("?P.SETAXISTEXT(0, \"Zeit [s]\")"), "1");
    EXPECT_EQ(Line("?P.SETAXISTEXT(1, \"Weg [m]\")"), "1");
    EXPECT_EQ(Line("?P.SETDIAGTEXT(\"Bewegung\", \"Versuch 3\")"), "0");
    EXPECT_TRUE(driver.Boxes().empty());

    ASSERT_EQ(CurvesOf(*diagram).curveCount, 2);
    const Curve& first = *CurvesOf(*diagram).CurveAt(0);
    EXPECT_EQ(Values(first.DataArray(0)), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(Values(first.DataArray(1)), (std::vector<double>{1, 4, 9, 16}));
    const Curve& second = *CurvesOf(*diagram).CurveAt(1);
    EXPECT_STREQ(second.name, "Messreihe");
    EXPECT_EQ(Values(second.DataArray(1)), (std::vector<double>{2, 4, 8}));

    const Axis* x = AxesOf(*diagram).AxisById(0);
    const Axis* y = AxesOf(*diagram).AxisById(1);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->rangeMin, 0);
    EXPECT_EQ(x->rangeMax, 5);
    EXPECT_EQ(y->rangeMin, -4);
    EXPECT_EQ(y->rangeMax, 20);
    EXPECT_EQ(y->tickStep, 6);
    EXPECT_STREQ(x->title, "Zeit [s]");
    EXPECT_STREQ(y->title, "Weg [m]");
    EXPECT_STREQ(SettingsOf(*diagram).title, "Bewegung");
    EXPECT_STREQ(SettingsOf(*diagram).caption, "Versuch 3");
    EXPECT_EQ(plot->modified, 1);
}

// SETAXIS with only a scale type, between linear and logarithmic: the axis
// shows the data (1 .. 16) in the new kind with a step that fits, not the old
// numbers as exponents or the old linear step.
TEST_F(PlotScriptTest, AScaleKindChangeBySetAxisFitsTheAxisToTheData) {
    MakePlot();
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(Line("?P.SETAXIS(1, , 0, 100, 5)"), "1");
    const Axis* y = AxesOf(*diagram).AxisById(1);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->tickStep, 5);
    EXPECT_EQ(Line("?P.SETAXIS(1, 3)"), "1");
    EXPECT_TRUE(y->IsLogMapped());
    EXPECT_LE(y->rangeMin, 0);
    EXPECT_GE(y->rangeMax, std::log10(16.0));
    EXPECT_LE(y->rangeMax, 2);
    EXPECT_GE(y->rangeMin, -1);
    EXPECT_EQ(y->tickStep, 1);
    EXPECT_EQ(Line("?P.SETAXIS(1, 2)"), "1");
    EXPECT_EQ(y->scaleType, 2);
    EXPECT_LE(y->rangeMin, 1);
    EXPECT_GE(y->rangeMax, 16);
    EXPECT_LE(y->rangeMax - y->rangeMin, 40);
    const double span = y->rangeMax - y->rangeMin;
    EXPECT_GE(y->tickStep, span / 20);
    EXPECT_LE(y->tickStep, span / 2);
    EXPECT_TRUE(driver.Boxes().empty());
}

// A diagram made by ADDDIAG gets its axes from its first curve, as "Plot
// erstellen" makes them, in 2-D and 3-D; a later curve leaves the axes as the
// script may have set them.
TEST_F(PlotScriptTest, TheFirstCurveOfAScriptsDiagramSetsItsAxes) {
    EXPECT_EQ(Line("HANDLE P = PLOT()"), "");
    EXPECT_EQ(Line("VAR T = VECTOR(0, 100, 200, 300), S = VECTOR(-50, 400, 900, 1600), "
                   "U = VECTOR(10, 20, 30, 40)"),
              "");
    EXPECT_EQ(Line("?P.ADDDIAG(2)"), "1");
    EXPECT_EQ(Line("?P.ADDCURVE(T, S)"), "1");
    EXPECT_EQ(Line("?P.ADDDIAG(3)"), "2");
    EXPECT_EQ(Line("?P.ADDCURVE(T, S, U)"), "1");
    EXPECT_EQ(Line("?P.ADDDIAG(2)"), "3");
    EXPECT_EQ(Line("?P.ADDCURVE(DS(2))"), "1");
    EXPECT_EQ(Line("?P.SETAXIS(0, , 0, 2)"), "1");
    EXPECT_EQ(Line("?P.ADDCURVE(T, S)"), "2");
    plot = FindPlotWindow(client, 1);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->page.Count(), 3);
    struct Range {
        int32_t diagram, axis;
        double low, high;
    };
    const Range ranges[] = {
        {0, 0, 0, 300},    {0, 1, -50, 1600}, {1, 0, 0, 300},
        {1, 1, -50, 1600}, {1, 2, 10, 40},    {2, 1, 2, 8},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << "diagram " << r.diagram << " axis " << r.axis);
        const Axis* axis = AxesOf(*plot->page.DiagramAt(r.diagram)).AxisById(r.axis);
        ASSERT_NE(axis, nullptr);
        EXPECT_LE(axis->rangeMin, r.low);
        EXPECT_GE(axis->rangeMax, r.high);
        // Fitted, not merely wide: the data fill most of the axis.
        EXPECT_GE(r.high - r.low, 0.5 * (axis->rangeMax - axis->rangeMin));
    }
    // The axis the script set stays for the later curve.
    const Axis* x = AxesOf(*plot->page.DiagramAt(2)).AxisById(0);
    EXPECT_EQ(x->rangeMin, 0);
    EXPECT_EQ(x->rangeMax, 2);
}

TEST_F(PlotScriptTest, EveryPlotBuiltInGetsItsAnswerFromTheClient) {
    MakePlot();
    ASSERT_NE(diagram, nullptr);
    struct Step {
        const char* line;
        const char* printed;
    };
    const std::vector<Step> steps = {
        {"P.SELECT(1, 2)", ""},
        {"?P.GETSEL(1)", "1"},
        {"?P.GETSEL(2)", "2"},
        {"?P.SETSTYLES(DS(2))", "1"},
        {"HANDLE PZ = PLOT(1)", ""},
        {"PZ.SELECT(1, 1)", ""},
        {"?P.SETCURVECOLOR(PZ)", "1"},
        {"P.SELECT(, , 0)", ""},
        {"P.SELECT(, , 1)", ""},
        {"?P.SETCMNT(\"Versuch\")", "0"},
        {"?P.GETCMNT()", "Versuch"},
        {"?P.SETDIRTY(0)", "1"},
        {"?P.ISDIRTY()", "0"},
        {"?P.SETCURVESTYLE(3, -1, 200)", "1"},
        {"?P.SETSYMBOL(5, 6)", "1"},
        {"?P.SETCURVECOLOR(4, 255)", "1"},
        {"?P.SETCOLORCODING(1, 2)", "1"},
        {"?P.SETCOLORREF(, 0.5)", "1"},
        {"?P.SETLEGEND(\"Quadrate\")", "1"},
        {"?P.SETDIAGLAYOUT(0.2, 0.25, 0.6, 0.5)", "0"},
        {"?P.SETLEGEND(0)", "1"},
        {"?PZ.SETAXISTEXT(2, \"Z\")", "0"},
        {"?PZ.SELECT(1, 1).SETSTYLES(P)", "1"},
        {"VAR WERTE = P.GETDATA(1)", ""},
        {"?ARRSUM(WERTE)", "14"},
        {"?P.SETDATA(T, T)", "1"},
        {"?P.ADDDIAG(3)", "2"},
        {"?P.REMOVE(1, 1)", "1"},
        {"?PLOT(7).SETAXIS(-1)", "0"},
        {"?DS(2).SETCURVECOLOR(6, 255)", "1"},
        {"?DS(1).SETSTYLES(DS(2))", "1"},
        {"?DS(3).SETSTYLES(PZ)", "1"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(Line(s.line), s.printed) << s.line;
    EXPECT_TRUE(driver.Boxes().empty());

    ASSERT_EQ(plot->page.Count(), 2);
    ASSERT_EQ(CurvesOf(*diagram).curveCount, 1);
    // The second curve, now the only one, took every style the script gave it;
    // the first curve took its style and was removed.
    const Curve& c = *CurvesOf(*diagram).CurveAt(0);
    EXPECT_EQ(c.GetLineStyle().patternCode, 3);
    EXPECT_EQ(c.GetLineStyle().lineWidth, 200);
    EXPECT_EQ(c.symbolType, 8);
    EXPECT_EQ(c.symbolSize, 6);
    EXPECT_EQ(c.colorIndex, 4);
    EXPECT_EQ(c.borderColor, 255);
    EXPECT_EQ(c.colorSource, 2);
    EXPECT_EQ(c.GetOptionBlock().x, 0.5);
    EXPECT_STREQ(c.name, "Quadrate");
    EXPECT_EQ(Values(c.DataArray(1)), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(SettingsOf(*diagram).legendShown, 0);
    EXPECT_EQ(SettingsOf(*diagram).originX, 0.2);
    EXPECT_EQ(SettingsOf(*diagram).relHeight, 0.5);
    // The data sets' own styles: a colour, the style of another set and that of
    // the plot's curve.
    EXPECT_EQ(client->At(1)->layout.record.colors.colorIndex, 6);
    EXPECT_EQ(client->At(0)->layout.record.colors.borderColor, 255);
    EXPECT_EQ(client->At(2)->layout.record.symbolType, 8);
}

TEST_F(PlotScriptTest, ARefusedRequestIsReportedInTheWindow) {
    MakePlot();
    // Adding a plot to a plot has no meaning for the client.
    Line("?P.ADDTOPLOT(P)");
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("nicht verf"), std::string::npos)
        << driver.Boxes().back().text;
}

// With the diagram style dialogs installed as the program installs them, a new
// diagram without a type is chosen in the dialog and a file name takes a
// template diagram from that plot file.
class StyledPlotScriptTest : public PlotScriptTest {
protected:
    void SetUp() override {
        PlotScriptTest::SetUp();
        InstallDiagramStyles();
    }
    void TearDown() override {
        InstallDiagramStyleServices(nullptr, nullptr, nullptr);
        PlotScriptTest::TearDown();
    }
};

TEST_F(StyledPlotScriptTest, AddDiagWithoutATypeAsksTheUser) {
    EXPECT_EQ(Line("HANDLE P = PLOT()"), "");
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Diagramm erzeugen");
        win::TestDriver::Click(w, 1408);
        win::TestDriver::Click(w, win::IDOK);
    });
    EXPECT_EQ(Line("?P.ADDDIAG()"), "1");
    EXPECT_EQ(driver.ModalRuns(), 1);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->page.Count(), 1);
    EXPECT_EQ(SettingsOf(*plot->page.DiagramAt(0)).diagramType, kDiagramContour);

    // A cancelled dialog adds nothing; the statement answers 0.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_EQ(Line("?P.ADDDIAG(0)"), "0");
    EXPECT_EQ(plot->page.Count(), 1);
    // A type makes the diagram from the stored style without asking.
    EXPECT_EQ(Line("?P.ADDDIAG(3)"), "2");
    EXPECT_EQ(SettingsOf(*plot->page.DiagramAt(1)).diagramType, kDiagram3D);
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(StyledPlotScriptTest, AddDiagWithAFileNameTakesATemplateDiagram) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("vorlage.dgm").toStdString();
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(path.c_str(), 0, "", true), nullptr);
        for (const char* title : {"erste Vorlage", "zweite Vorlage"}) {
            DiagramPtr d{CreateDiagramFromStyle(kDiagram2D, kStyleSimple, nullptr)};
            std::snprintf(SettingsOf(*d).title, sizeof SettingsOf(*d).title, "%s", title);
            ASSERT_EQ(WriteDiagram(file, *d, kDiagramFullId, ""), nullptr);
        }
        ASSERT_EQ(file.Close(true), nullptr);
    }
    std::string asked;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        asked = request.title;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return std::optional<win::FileDialogResult>(result);
    });
    EXPECT_EQ(Line("HANDLE P = PLOT()"), "");
    // Without a diagram number the file's last diagram is taken.
    EXPECT_EQ(Line("?P.ADDDIAG(\"" + dir.filePath("vorlage").toStdString() + "\")"), "1");
    EXPECT_EQ(Line("?P.ADDDIAG(\"" + dir.filePath("vorlage").toStdString() + "\", 1)"), "2");
    win::SetFileDialogHookForTesting({});
    EXPECT_EQ(asked, kTemplateCaption);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->page.Count(), 2);
    EXPECT_STREQ(SettingsOf(*plot->page.DiagramAt(0)).title, "zweite Vorlage");
    EXPECT_STREQ(SettingsOf(*plot->page.DiagramAt(1)).title, "erste Vorlage");
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(StyledPlotScriptTest, ANewPlotOfDataSetsTakesItsDiagramFromTheStyleDialog) {
    ASSERT_TRUE(client->EnsureDataSet(3));
    VelquoData& grid = *client->At(2);
    grid.SetSize(2, 3);
    grid.X.Ramp(0, 1);
    grid.Y.Ramp(0, 2);
    grid.Z.Ramp(1, 6);
    PlotCreation creation(client);
    creation.Entry(2) = {kPlotThisSet, 4};
    driver.OnNextModal([](win::Window& w) {
        // Data with Z: only the 3-D types are offered.
        EXPECT_FALSE(w.ChildWithId(1406)->IsWindowEnabled());
        win::TestDriver::Click(w, 1408);
        win::TestDriver::Click(w, IDC_STYLE_CONTOUR);
        win::TestDriver::Click(w, win::IDOK);
    });
    int32_t target[2] = {0, 0};
    PlotWindow* made = creation.CreatePlot(target, client, &client->Palette(), false);
    ASSERT_NE(made, nullptr);
    Diagram* d = made->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagramContour);
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    ASSERT_NE(CurvesOf(*d).CurveAt(0)->Contour(), nullptr);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->Contour()->ColorAt(kContourColor2Offset), 0)
        << "contour lines asked for: black boundaries of the areas";

    // Cancelled, nothing is made.
    const size_t windows = client->Windows().DocumentWindows().size();
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    int32_t again[2] = {0, 0};
    EXPECT_EQ(creation.CreatePlot(again, client, &client->Palette(), false), nullptr);
    EXPECT_EQ(client->Windows().DocumentWindows().size(), windows);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
