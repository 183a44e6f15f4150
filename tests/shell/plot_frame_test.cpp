// Plots as document windows: the frame size from the paper, a plot made from the
// sine data set through the client's command and seen on the window's grab, the
// titles of new plots, target plots that do not exist, and the undo menu text
// after a diagram was deleted.
#include "shell/plotframe/plot_frame.h"

#include "datafiles/dialogs/recent_files.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "datafiles/xdf_container.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/shell_messages.h"

#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/plot_window.h"
#include "shell/app/app_services.h"
#include "support/shell/shell_fixture.h"
#include "uikit/settings/profile_key.h"
#include "support/uikit/help_topic_recorder.h"
#include "platform/base/win_constants.h"

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using PlotFrameTest = ShellTest;

QRgb Rgb(int32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

TEST(PlotFrameSize, FromThePaperAspect) {
    struct Case {
        double w, h;
        int32_t width, height;
    };
    for (const Case& c : {Case{297, 210, 609, 452}, Case{210, 297, 308, 450},
                          Case{2970, 297, 609, 213}, Case{29.7, 297, 150, 450}}) {
        int32_t w = 0, h = 0;
        PlotFrameSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.height) << c.w << " x " << c.h;
    }
}

TEST(PlotSelectionTitle, RunsOfDataSetNumbers) {
    EXPECT_EQ(PlotCreation::PlotTitle("Plot 1", {0, 1, 2, 4, 5}, nullptr),
              "Plot 1: D1 - D3, D5, D6");
    EXPECT_EQ(PlotCreation::PlotTitle("Plot 2", {3}, nullptr), "Plot 2: D4");
    EXPECT_EQ(PlotCreation::PlotTitle("Plot 2", {3}, "Sinus"), "Plot 2: Sinus");
    EXPECT_EQ(PlotCreation::PlotTitle("P", {0, 1, 3, 4, 5, 6, 9}, nullptr),
              "P: D1, D2, D4 - D7, D10");
}

TEST_F(PlotFrameTest, SinePlotFromTheCommandShowsTheCurve) {
    InstallCurvePainter2D();
    ASSERT_TRUE(InitialDataSets(*client));
    client->SetActiveDataSet(1); // the sine
    client->Send(win::WM_COMMAND, CM_CREATEPLOT, 0);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    auto* frameWindow = dynamic_cast<PlotFrame*>(plot->Parent());
    ASSERT_TRUE(frameWindow);
    EXPECT_EQ(frameWindow->WindowId(), 15303);
    // A4 landscape gives the 609 x 452 frame; the title names the plotted set.
    EXPECT_EQ(frameWindow->Widget()->size(), QSize(609, 452));
    EXPECT_EQ(frameWindow->GetWindowText(), "Plot 1: D2");
    ASSERT_EQ(plot->page.Count(), 1);
    Diagram* d = plot->Current();
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    const Curve* c = CurvesOf(*d).CurveAt(0);
    EXPECT_EQ(c->data->dataSetNumber, -1); // copied, not referenced

    QApplication::processEvents();
    QWidget* view = plot->Widget();
    ASSERT_TRUE(view);
    view->repaint();
    const QImage img = view->grab().toImage();
    ASSERT_FALSE(img.isNull());
    // Along the sine between its points and at them, pixels of the curve colour.
    const QRgb want = Rgb(LayoutOf(*d).PaletteColor(c->colorIndex));
    const Axis* ax = AxesOf(*d).AxisAt(kAxisX, 0);
    const Axis* ay = AxesOf(*d).AxisAt(kAxisY, 0);
    ASSERT_TRUE(ax && ay);
    auto near = [&](double x, double y) {
        const win::POINT p =
            plot->Map(SettingsOf(*d).originX + ax->ValueToFraction(x) * SettingsOf(*d).relWidth,
                      SettingsOf(*d).originY + ay->ValueToFraction(y) * SettingsOf(*d).relHeight);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (img.valid(p.x + dx, p.y + dy) && img.pixel(p.x + dx, p.y + dy) == want)
                    return true;
        return false;
    };
    const double xs[5] = {0.2, 1.35, 2.5, 3.65, 4.8};
    for (double x : xs)
        EXPECT_TRUE(near(x, std::sin(x))) << x;
    // Half-way between two points the line runs straight.
    for (int i = 0; i < 4; ++i) {
        const double x = (xs[i] + xs[i + 1]) / 2;
        EXPECT_TRUE(near(x, (std::sin(xs[i]) + std::sin(xs[i + 1])) / 2)) << x;
    }
    EXPECT_FALSE(near(2.5, std::sin(2.5) + 1.2));
    SetDiagramCurvePainter(kDiagram2D, nullptr);
}

TEST_F(PlotFrameTest, MissingTargetPlotMakesANewOne) {
    win::TestDriver driver;
    ASSERT_TRUE(InitialDataSets(*client));
    PlotCreation selection(client);
    selection.Entry(0) = {kPlotThisSet, 2};
    selection.Entry(1) = {kPlotThisSet | kPlotReference, 3};
    int32_t target[2] = {7, 0};
    PlotWindow* plot = selection.CreatePlot(target, client, &client->Palette(), false);
    ASSERT_TRUE(plot);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(
        driver.Boxes()[0].text.find("Ziel-Plot nicht gefunden - es wird ein neuer Plot erzeugt!"),
        std::string::npos);
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(target[1], 1);
    EXPECT_EQ(std::string(plot->title), "Plot 1: D1, D2");
    Diagram* d = plot->Current();
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    // Each set without the shared first group gets its own value axis group.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->axisGroupMask, 1);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->axisGroupMask, 2);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->data->dataSetNumber, 1);
    ASSERT_TRUE(AxesOf(*d).AxisAt(kAxisY, 1));

    // Into the existing plot: a second diagram, numbered 2; the caption names it.
    PlotCreation again(client);
    again.Entry(1) = {kPlotThisSet, 3};
    int32_t into[2] = {1, 0};
    EXPECT_EQ(again.CreatePlot(into, client, &client->Palette(), false), plot);
    EXPECT_EQ(into[1], 2);
    EXPECT_EQ(plot->page.Count(), 2);
    EXPECT_NE(plot->Parent()->GetWindowText().find(", Diagramm 1"), std::string::npos);
    // An empty selection into a target plot does nothing.
    PlotCreation none(client);
    EXPECT_EQ(none.CreatePlot(into, client, &client->Palette(), false), nullptr);
}

// A creation that loads a file makes an empty plot and opens its load dialog.
TEST_F(PlotFrameTest, LoadingCreationAsksForThePlotFile) {
    win::TestDriver driver;
    std::vector<win::FileDialogRequest> asked;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        asked.push_back(request);
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    PlotCreation creation(client);
    int32_t target[2] = {0, 0};
    PlotWindow* plot = creation.CreatePlot(target, client, &client->Palette(), true);
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->page.Count(), 0);
    QApplication::processEvents();
    win::SetFileDialogHookForTesting({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Plot-Datei laden (*.dgm)");
    EXPECT_FALSE(asked[0].save);
}

TEST_F(PlotFrameTest, DeletedDiagramOffersUndoInTheMenu) {
    ASSERT_TRUE(InitialDataSets(*client));
    SetDiagramUndoDepth(10);
    PlotWindow* plot = NewPlotFrame(client, NewDiagram(kDiagram2D), nullptr, nullptr, nullptr);
    ASSERT_TRUE(plot);
    plot->AddDiagram(NewDiagram(kDiagram3D), 1, "Raum", -1);
    plot->RemoveDiagram(1, true);
    win::CommandEnabler ce;
    ce.id = CM_PLOT_UNDO;
    ASSERT_TRUE(win::Window::RouteCommandEnable(plot, ce));
    EXPECT_TRUE(ce.enabled);
    EXPECT_EQ(ce.text, "Rückgängig Diagramm löschen");
    plot->Send(win::WM_COMMAND, CM_PLOT_UNDO, 0);
    EXPECT_EQ(plot->page.Count(), 2);
    EXPECT_STREQ(plot->page.EntryAt(1)->name, "Raum");
}

TEST_F(PlotFrameTest, NumberedPlotsForwardSettingsAndUnbindOnProjectSave) {
    int32_t first = 0, second = 0;
    PlotWindow* a = NewPlotFrame(client, nullptr, nullptr, &first, nullptr);
    PlotWindow* b = NewPlotFrame(client, nullptr, nullptr, &second, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->title, "Plot 1");
    EXPECT_STREQ(b->title, "Plot 2");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(FindPlotWindow(client, 2), b);
    // The frame hands the settings message on to its plot window.
    b->sizeMode = 3;
    b->Parent()->Send(WM_SAVESETTINGS, 0, 0);
    std::unique_ptr<ProfileKey> key(b->SettingsSection("PlotWin", nullptr));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadInt("AspectMode", -1), 3);
    // Saving the project unbinds the plot from its file.
    b->boundToFile = 1;
    static_cast<PlotFrame*>(b->Parent())->ModifiedState(-4);
    EXPECT_EQ(b->boundToFile, 0);
}

// A plot bound to its file (as after loading or saving loglog.dgm) keeps the
// file's name in its caption after the project's save unbound it, and brings it
// back from the project, still unbound; a new plot in the window has none.
TEST_F(PlotFrameTest, APlotsFileNameStaysInItsCaptionThroughTheProject) {
    QTemporaryDir dir;
    const std::string plotFile = dir.filePath("loglog.dgm").toStdString();
    const std::string project = dir.filePath("mit_plot.dpr").toStdString();
    RegisterPlotFrames();
    PlotWindow* plot = NewPlotFrame(client, NewDiagram(kDiagram2D), nullptr, nullptr, nullptr);
    ASSERT_NE(plot, nullptr);
    plot->plotFileName = plotFile;
    plot->boundToFile = 1;
    plot->UpdateCaption(nullptr);
    const std::string caption = plot->Parent()->GetWindowText();
    ASSERT_EQ(caption.rfind("loglog.dgm: ", 0), 0u) << caption;
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    EXPECT_EQ(plot->boundToFile, 0);
    plot->UpdateCaption(nullptr);
    EXPECT_EQ(plot->Parent()->GetWindowText(), caption);

    win::TestDriver driver;
    EXPECT_FALSE(client->Projects().ProjectModified());
    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    PlotFrame* restored = nullptr;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* p = dynamic_cast<PlotFrame*>(w)) restored = p;
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Plot()->boundToFile, 0);
    EXPECT_EQ(restored->Plot()->plotFileName, plotFile);
    EXPECT_EQ(restored->GetWindowText(), caption);

    // Saved again, the project still knows where the plot came from.
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    if (client->Projects().ProjectModified()) driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    restored = nullptr;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* p = dynamic_cast<PlotFrame*>(w)) restored = p;
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetWindowText(), caption);

    restored->Plot()->SetModified(false);
    restored->Plot()->CmNewPlot();
    EXPECT_EQ(restored->GetWindowText().find("loglog.dgm"), std::string::npos)
        << restored->GetWindowText();
    SetProjectWindowMaker(1, nullptr);
    FileLinkHandlers() = StartupFileHandlers{};
}

} // namespace

namespace {

// Plot files dropped on the frame open in new plot windows, and a plot window's
// file goes into the plot windows' recent lists, whose command loads it into
// another plot window.
TEST_F(PlotFrameTest, PlotFilesOpenThroughTheirLinkAndComeBackFromTheRecentList) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("kurve.dgm").toStdString();
    {
        PlotWindow* source =
            NewPlotFrame(client, NewDiagram(kDiagram2D), nullptr, nullptr, nullptr);
        ASSERT_NE(source, nullptr);
        XtdDataFile out;
        ASSERT_EQ(out.CreateFile(file.c_str(), 0, "", true), nullptr);
        ASSERT_EQ(source->WritePlot(out), nullptr);
        ASSERT_EQ(out.Close(true), nullptr);
    }
    RegisterPlotFrames();
    KindFileMenu(kPlotRecentKind).Clean([](const std::string&) { return true; });
    const int before = int(client->Windows().DocumentWindows().size());
    frame->SetArguments({file});
    client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0);
    ASSERT_EQ(int(client->Windows().DocumentWindows().size()), before + 1);
    auto* opened = dynamic_cast<PlotFrame*>(client->Windows().DocumentWindows().back());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Plot()->page.Count(), 1);
    EXPECT_EQ(opened->Plot()->plotFileName, file);
    std::string entry;
    ASSERT_TRUE(KindFileMenu(kPlotRecentKind).GetEntry(0, entry));
    EXPECT_EQ(entry, file);

    PlotWindow* empty = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->page.Count(), 0);
    win::Window::RouteCommand(empty->Parent(), 15900);
    EXPECT_EQ(empty->page.Count(), 1);
    EXPECT_EQ(empty->plotFileName, file);
    FileLinkHandlers() = StartupFileHandlers{};
    SetProjectWindowMaker(1, nullptr);
}

} // namespace

// Strg+F1, which the program sends to the active window, asks for the plot
// window's own topic.
TEST_F(PlotFrameTest, HelpOnTheActiveWindowAsksForThePlotWindowsTopic) {
    ASSERT_TRUE(InitialDataSets(*client));
    client->SetActiveDataSet(1);
    client->Send(win::WM_COMMAND, CM_CREATEPLOT, 0);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    HelpTopicRecorder help;
    plot->Parent()->Send(win::WM_COMMAND, shell::CM_HELPACTIVE, 0);
    EXPECT_EQ(help.topics, std::vector<uintptr_t>{4300});
}
