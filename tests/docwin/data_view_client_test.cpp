// The data view joined to the client: views saved in a project and opened again,
// the main menu's command, and the client's notices of moved and deleted sets in
// the numbering the data-set iterators follow.
#include "uikit/dialogs/window_messages.h"
#include "docwin/data_view.h"

#include "data_view_fixture.h"
#include "support/docwin/cmd_frame_fixture.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_window.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/docwin/dmdi_child.h"

#include <QDir>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<DataFrame*> DataViews(Velquo& client) {
    std::vector<DataFrame*> views;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (auto* f = dynamic_cast<DataFrame*>(w)) views.push_back(f);
    return views;
}

std::vector<int32_t> ShownSets(DataWindow* v) {
    std::vector<int32_t> shown;
    for (int32_t n = 0; n < v->Selection().Count(); ++n)
        if (v->IsShown(n)) shown.push_back(n);
    return shown;
}

TEST_F(DataViewProjectTest, SavedViewComesBackWithItsSetsAndCaption) {
    MakeNamedCurves(5);
    DataWindow* v = View({1, 2, 3});
    ASSERT_NE(v, nullptr);
    v->Send(win::WM_COMMAND, win::WPARAM(CM_DISPLAY2D), 0);
    ASSERT_EQ(Caption(v), "Datenansicht D2 - D4");
    DataWindow* titled = View({0, 4});
    ASSERT_NE(titled, nullptr);
    titled->SetTitle("Messung %s");
    ASSERT_EQ(Caption(titled), "Messung D1, D5");
    auto* frame = static_cast<DataFrame*>(v->Parent());
    frame->Widget()->move(30, 40);
    const int32_t id = frame->WindowId();

    const std::string file = Path("ansicht.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();
    // The views go with the project that is opened again.
    ASSERT_TRUE(Reopen(file)) << LastBoxText();

    const std::vector<DataFrame*> views = DataViews(*client);
    ASSERT_EQ(views.size(), 2u);
    DataFrame* back = views[0]->WindowId() == id ? views[0] : views[1];
    ASSERT_EQ(back->WindowId(), id);
    EXPECT_EQ(back->GetWindowText(), "Datenansicht D2 - D4");
    EXPECT_EQ(ShownSets(back->View()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(back->View()->DisplayCommand(), CM_DISPLAY2D);
    ASSERT_EQ(CurvesOf(back->View()->Diag()).curveCount, 3);
    EXPECT_STREQ(CurvesOf(back->View()->Diag()).CurveAt(0)->name, "S1");
    EXPECT_EQ(back->Widget()->pos(), QPoint(30, 40));
    DataFrame* other = back == views[0] ? views[1] : views[0];
    EXPECT_EQ(other->GetWindowText(), "Messung D1, D5");
    EXPECT_EQ(ShownSets(other->View()), (std::vector<int32_t>{0, 4}));
    EXPECT_FALSE(client->Projects().ProjectModified());
}

TEST_F(DataViewTest, MenuCommandOpensAnEmptyView) {
    MakeCurves(2);
    win::CommandEnabler ce;
    ce.id = win::UINT(CM_NEWDATAVIEW);
    win::Window::RouteCommandEnable(client, ce);
    EXPECT_TRUE(ce.enabled);
    // The empty view asks at once which sets it shall show; the user cancels.
    win::TestDriver driver;
    std::string caption;
    driver.OnNextModal([&](win::Window& dialog) {
        caption = dialog.GetWindowText();
        win::TestDriver::Click(dialog, win::IDCANCEL);
    });
    client->Send(win::WM_COMMAND, win::WPARAM(CM_NEWDATAVIEW), 0);
    QTest::qWait(50);
    EXPECT_EQ(caption, "Daten und Optionen für Datenansicht wählen");
    const std::vector<DataFrame*> views = DataViews(*client);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_TRUE(ShownSets(views[0]->View()).empty());
    EXPECT_EQ(CurvesOf(views[0]->View()->Diag()).curveCount, 0);
}

TEST_F(DataViewTest, EmptyViewShowsTheSetChosenInItsDialog) {
    MakeCurves(2);
    win::TestDriver driver;
    driver.OnNextModal([&](win::Window& dialog) {
        QListWidget* list =
            static_cast<win::ListBox*>(static_cast<win::Dialog&>(dialog).GetDlgItem(17026))->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        // Nothing flagged and the view shows nothing: the selected set is shown.
        win::TestDriver::Click(dialog, win::IDOK);
    });
    client->Send(win::WM_COMMAND, win::WPARAM(CM_NEWDATAVIEW), 0);
    QTest::qWait(50);
    EXPECT_TRUE(driver.Boxes().empty());
    const std::vector<DataFrame*> views = DataViews(*client);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(ShownSets(views[0]->View()), std::vector<int32_t>{1});
    EXPECT_EQ(CurvesOf(views[0]->View()->Diag()).curveCount, 1);
}

// A window that keeps a selection in step with the client's notices the way the
// data-set iterators follow a rearranged chain.
class FollowingWindow : public DMDIChild {
public:
    explicit FollowingWindow(Velquo* client) : DMDIChild(client, "Folgt", 5000), sel(client) {
        sel.RefreshAll(false);
    }
    void Query(WindowQuery& q) override {
        if (q.code == 9) sel.FollowRearrange(ChainMove{q.value, q.arg, q.extra});
    }
    PlotSelection sel;
};

struct NoticeCase {
    const char* name;
    void (*change)(Velquo& client);
    std::vector<std::string> expected; // names of the selected sets in chain order
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class NoticeTest : public DataViewTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, SelectionStaysWithItsSets) {
    MakeNamedCurves(6);
    auto* w = new FollowingWindow(client);
    ASSERT_TRUE(w->CreateWithSize(100, 100, -1));
    for (int32_t n : {1, 4}) {
        w->sel.GoTo(n);
        *w->sel.CurrentEntry() |= kSelShown;
    }
    GetParam().change(*client);
    std::vector<std::string> selected;
    for (int32_t n = 0; n < client->Count() && n < int32_t(w->sel.Size()); ++n)
        if (w->sel.Entry(n) & kSelShown) selected.push_back(client->At(n)->Name());
    EXPECT_EQ(selected, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ClientChanges, NoticeTest,
    ::testing::Values(
        // S0 S2 S3 S1 S4 S5
        NoticeCase{
            "ForwardMove", [](Velquo& c) { ASSERT_TRUE(c.MoveDataSets(1, 3, 1)); }, {"S1", "S4"}},
        NoticeCase{
            "BackwardMove", [](Velquo& c) { ASSERT_TRUE(c.MoveDataSets(4, 0, 2)); }, {"S4", "S1"}},
        NoticeCase{
            "DeletionInside", [](Velquo& c) { ASSERT_TRUE(c.DeleteDataSets(2, 1)); }, {"S1", "S4"}},
        NoticeCase{
            "DeletionOfAShownSet", [](Velquo& c) { ASSERT_TRUE(c.DeleteDataSets(0, 2)); }, {"S4"}},
        NoticeCase{
            "Insertion", [](Velquo& c) { ASSERT_TRUE(c.InsertDataSets(2, 2)); }, {"S1", "S4"}}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

TEST_F(DataViewTest, PlotSelectionPlotsItsFlaggedSetsAsTheEntriesSay) {
    MakeNamedCurves(4);
    PlotSelection selection(client);
    const std::pair<int32_t, uint32_t> entries[] = {
        {1, 7u << 16 | kSelShown | kSelLeftAxis},
        {2, 5u << 16 | kSelLeftAxis}, // not flagged
        {3, 9u << 16 | kSelShown | kSelReference},
    };
    for (auto [n, e] : entries) {
        ASSERT_TRUE(selection.GoTo(n));
        *selection.CurrentEntry() = e;
    }
    int32_t target[2] = {0, 0};
    PlotWindow* plot = selection.CreatePlot(target, client, &client->Palette(), false);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(FindPlotWindow(client, target[0]), plot);
    EXPECT_EQ(target[1], 1);
    const std::string title = plot->title;
    EXPECT_EQ(title.substr(title.find(':')), ": D2, D4");
    const Diagram* d = plot->Current();
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    const Curve* left = CurvesOf(*d).CurveAt(0);
    const Curve* own = CurvesOf(*d).CurveAt(1);
    EXPECT_STREQ(left->name, "S1");
    EXPECT_EQ(left->colorIndex, 7);
    EXPECT_EQ(left->axisGroupMask, 1);
    EXPECT_EQ(left->data->dataSetNumber, -1); // a copy
    EXPECT_STREQ(own->name, "S3");
    EXPECT_EQ(own->colorIndex, 9);
    EXPECT_EQ(own->axisGroupMask, 2);       // a value axis of its own
    EXPECT_EQ(own->data->dataSetNumber, 3); // refers to the set

    // Loading from a file takes no sets, whatever is flagged.
    int32_t into[2] = {target[0], 0};
    EXPECT_EQ(selection.CreatePlot(into, client, &client->Palette(), true), plot);
    EXPECT_EQ(plot->page.Count(), 1);
}

class DataViewScriptTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        window = FreshCommandWindow(client);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        ResetCommandVariables();
        DataViewTest::TearDown();
    }
    // Types the line into the command window and runs it with Return.
    void Run(const std::string& line) {
        for (char c : line)
            CommandKey(window, 0, Qt::NoModifier, QString(QChar(c)));
        CommandKey(window, Qt::Key_Return);
    }

    CmdFrame* window = nullptr;
};

TEST_F(DataViewScriptTest, ScriptOpensFillsAndTitlesADataView) {
    MakeNamedCurves(5);
    Run("HANDLE V, W, VE");
    Run("V = VIEW(2, 4, 9)");
    auto views = DataViews(*client);
    ASSERT_EQ(views.size(), 1u);
    DataWindow* v = views[0]->View();
    // The number beyond the last set is passed over, the ones after it taken.
    EXPECT_EQ(ShownSets(v), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(views[0]->GetWindowText(), "Datenansicht D2, D4");
    EXPECT_TRUE(views[0]->IsWindowVisible());

    // The same sets again: the view that shows them is reused.
    Run("W = VIEW(2, 4)");
    EXPECT_EQ(DataViews(*client).size(), 1u);
    // Through the view's handle: add a set, then show exactly one.
    Run("V.ADD(5)");
    EXPECT_EQ(ShownSets(v), (std::vector<int32_t>{1, 3, 4}));
    Run("V.VIEW(1)");
    EXPECT_EQ(ShownSets(v), (std::vector<int32_t>{0}));
    EXPECT_EQ(views[0]->GetWindowText(), "Datenansicht D1: S0");
    // No sets: always a new, empty view.
    Run("VE = VIEW()");
    EXPECT_EQ(DataViews(*client).size(), 2u);
}

TEST_F(DataViewScriptTest, ShowRequestBringsUpTheViewOfTheSet) {
    MakeNamedCurves(3);
    ClientRequest r;
    r.Number = 2;
    EXPECT_EQ(client->Send(WM_CLIENTREQUEST, kCrShowInView, reinterpret_cast<win::LPARAM>(&r)),
              1000);
    auto views = DataViews(*client);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(ShownSets(views[0]->View()), (std::vector<int32_t>{2}));
    // Asked again, the view that shows the set comes up; no second one is made.
    EXPECT_EQ(client->Send(WM_CLIENTREQUEST, kCrShowInView, reinterpret_cast<win::LPARAM>(&r)),
              1000);
    EXPECT_EQ(DataViews(*client).size(), 1u);
}

} // namespace
