// The data-entry grid window in the running client: opened through the client's
// request, values typed into the real grid and transferred into the data set,
// shared data, drops, the client's notices, the menu's enabling and projects.
#include "docwin/grid_frame.h"

#include "support/uikit/grid_test_util.h"
#include "support/uikit/help_topic_recorder.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "data_view_fixture.h"
#include "plot/model/diagram_curves.h"
#include "docwin/dset_iter.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/dset_files.h"
#include "shell/client/projects.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/help_pages.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gridtest::Key;
using gridtest::Type;

class GridFrameTest : public DataViewProjectTest {
protected:
    void SetUp() override {
        DataViewProjectTest::SetUp();
        RegisterInputGridWindows();
    }
    void TearDown() override {
        DataViewProjectTest::TearDown();
        SetInputGridHandler(nullptr);
        SetProjectWindowMaker(kInputGridProjectKind, nullptr);
        SetClientCommand(CM_INPUTGRID, CM_INPUTGRID, nullptr);
    }

    // Sets 0 .. count-1, set i the curve x = 1, 2, 3 and y = 10 (i + 1) + x,
    // named "M1", "M2", ...
    void MakeMeasured(int32_t count) {
        MakeSets(count);
        for (int32_t i = 0; i < count; ++i) {
            VelquoData* s = client->At(i);
            Store(s->X, {1, 2, 3});
            Store(s->Y, {10.0 * (i + 1) + 1, 10.0 * (i + 1) + 2, 10.0 * (i + 1) + 3});
            s->noZ = 1;
            s->SetName(("M" + std::to_string(i + 1)).c_str());
        }
    }
    intptr_t Request(intptr_t n) {
        return client->Send(shell::WM_CLIENTREQUEST, 16, static_cast<win::LPARAM>(n));
    }
    std::vector<GridFrame*> Grids() const {
        std::vector<GridFrame*> grids;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* g = dynamic_cast<GridFrame*>(w); g && g->IsCreated()) grids.push_back(g);
        return grids;
    }
    // Opens the grid of set n through the client and makes it ready for keys.
    GridFrame* Open(int32_t n) {
        EXPECT_EQ(Request(n), kInputGridOpened);
        VelquoData* set = client->At(n);
        auto* g = set ? dynamic_cast<GridFrame*>(set->gridWindow) : nullptr;
        if (g) Ready(*g);
        return g;
    }
    static void Ready(GridFrame& g) {
        QApplication::setActiveWindow(g.Widget()->window());
        QApplication::processEvents();
        DSetGrid* grid = g.Dialog()->Grid();
        if (grid->NotYetPainted() && grid->Widget()) grid->Widget()->repaint();
        QApplication::processEvents();
    }
    // The user types a value into the current cell and moves on.
    static void Enter(GridFrame& g, const char* text) {
        Type(*g.Dialog()->Grid(), text);
        Key(*g.Dialog()->Grid(), Qt::Key_Return);
        QApplication::processEvents();
    }
    static void Apply(GridFrame& g) {
        win::TestDriver::Click(*g.Dialog(), IDC_GRIDDLG_APPLY);
        QApplication::processEvents();
    }
};

TEST_F(GridFrameTest, TypedValuesReachTheDataSetOnlyWhenTransferred) {
    MakeMeasured(2);
    GridFrame* g = Open(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetWindowText(), "DS2: M2");
    EXPECT_GE(g->WindowId(), 5102);
    EXPECT_LE(g->WindowId(), 5201);
    EXPECT_EQ(g->Widget()->size(), QSize(GridFrame::kWidth, GridFrame::kHeight));

    Enter(*g, "7.5");
    EXPECT_EQ(Values(client->At(1)->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(g->GetWindowText(), "* [DS2: M2 - nicht synchronisiert]");

    Apply(*g);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Values(client->At(1)->X), (std::vector<double>{7.5, 2, 3}));
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{21, 22, 23}));
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(g->Dialog()->Grid()->HasChanges());
    EXPECT_EQ(g->GetWindowText(), "DS2: M2");
    // The transfer marks the set as changed since the project was saved.
    EXPECT_TRUE(client->At(1)->flags & kSetUnsaved);
}

// The set changed behind the grid (a command file wrote Y[2]) while the
// person typed into X[0]: the transfer writes the typed cell only, and the
// grid then shows the set as it is. A set whose length changed behind the
// grid cannot take the cells: the transfer asks, and "Nein" leaves the set
// and the typed value as they are.
TEST_F(GridFrameTest, ATransferAfterAChangeBehindTheGridWritesOnlyTheTypedCells) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    Enter(*g, "7.5");
    client->At(0)->Y.At1D<double>(2) = 99;
    Apply(*g);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{7.5, 2, 3}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{11, 12, 99}));
    EXPECT_FALSE(g->Dialog()->Grid()->HasChanges());
    EXPECT_EQ(Values(*g->Dialog()->Grid()->Y), (std::vector<double>{11, 12, 99}));

    Enter(*g, "8");
    Store(client->At(0)->Y, {1, 2, 3, 4});
    driver.AnswerNextBox(win::IDNO);
    Apply(*g);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("zusammenf"), std::string::npos) << LastBoxText();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{7.5, 2, 3}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(g->Dialog()->Grid()->HasChanges());
}

// The person typed into X[0] and X[1] while a command file wrote X[0] and
// Y[2]: "Übernehmen" asks about X[0] alone, naming both values. "Ja" keeps
// the input, "Nein" the file's value; X[1] and Y[2] go in either way, and
// "Abbrechen" writes nothing and keeps the input.
TEST_F(GridFrameTest, ACellChangedByThePersonAndByARunAsksWhichStays) {
    const struct {
        int answer;
        std::vector<double> x;
        bool pending;
    } cases[] = {
        {win::IDYES, {7.5, 8, 3}, false},
        {win::IDNO, {99, 8, 3}, false},
        {win::IDCANCEL, {99, 2, 3}, true},
    };
    MakeMeasured(3);
    for (int32_t k = 0; k < 3; ++k) {
        const auto& c = cases[k];
        GridFrame* g = Open(k);
        ASSERT_NE(g, nullptr);
        Enter(*g, "7.5");
        Enter(*g, "8");
        VelquoData* s = client->At(k);
        s->X.At1D<double>(0) = 99;
        s->Y.At1D<double>(2) = 77;
        driver.ClearBoxes();
        driver.AnswerNextBox(c.answer);
        Apply(*g);
        ASSERT_EQ(driver.Boxes().size(), 1u) << k;
        const std::string text = driver.Boxes()[0].text;
        EXPECT_NE(text.find("Die Zelle X[0] wurde im Eingabefenster und im Datensatz ge"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Eingabe 7.5, Datensatz 99"), std::string::npos) << text;
        EXPECT_EQ(driver.Boxes()[0].caption, "Daten an Datensatz übertragen:");
        EXPECT_EQ(Values(s->X), c.x) << k;
        EXPECT_EQ(Values(s->Y)[2], 77) << k;
        EXPECT_EQ(g->Dialog()->Grid()->HasChanges(), c.pending) << k;
        if (!c.pending) {
            EXPECT_EQ(Values(*g->Dialog()->Grid()->X), c.x) << k;
        }
    }
    // Both wrote the same value: nothing to ask.
    auto* g = dynamic_cast<GridFrame*>(client->At(0)->gridWindow);
    ASSERT_NE(g, nullptr);
    Ready(*g);
    driver.ClearBoxes();
    Enter(*g, "5");
    Store(client->At(0)->X, {5, 5, 5});
    Apply(*g);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{5, 5, 5}));
}

TEST_F(GridFrameTest, AZOfThreeDimensionsIsNotOfferedAndSurvivesATransfer) {
    MakeMeasured(1);
    VelquoData* s = client->At(0);
    const int32_t sizes[3] = {2, 2, 2};
    s->Z.ConstructN(kArryDouble, 3, sizes);
    s->noZ = 0;
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Dialog()->Grid()->Z, nullptr);
    EXPECT_EQ(s->noZ, 0);
    Enter(*g, "9");
    Apply(*g);
    EXPECT_EQ(Values(s->X), (std::vector<double>{9, 2, 3}));
    EXPECT_EQ(s->Z.NumDims(), 3);
    EXPECT_TRUE(s->HasZ());
}

TEST_F(GridFrameTest, TheClientRequestOpensOneWindowPerSet) {
    MakeMeasured(2);
    // -1 only asks whether the client is there.
    EXPECT_EQ(Request(-1), shell::kRequestDone);
    EXPECT_TRUE(Grids().empty());
    GridFrame* first = Open(0);
    ASSERT_NE(first, nullptr);
    Open(1);
    ASSERT_EQ(Grids().size(), 2u);
    // Asked again for set 0, the client brings up the window it has.
    EXPECT_EQ(Request(0), kInputGridOpened);
    EXPECT_EQ(Grids().size(), 2u);
    EXPECT_EQ(client->Windows().ActiveChild(), first);
}

TEST_F(GridFrameTest, TheMainMenuCommandAsksForTheSet) {
    MakeMeasured(3);
    win::CommandEnabler ce;
    ce.id = win::UINT(CM_INPUTGRID);
    win::Window::RouteCommandEnable(client, ce);
    EXPECT_TRUE(ce.enabled);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(D(w).GetDlgItemText(IDC_INPUT_PROMPT),
                  "Welcher Datensatz soll bearbeitet werden?");
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::Click(w, win::IDOK);
    });
    client->Send(win::WM_COMMAND, win::WPARAM(CM_INPUTGRID), 0);
    ASSERT_EQ(Grids().size(), 1u);
    EXPECT_EQ(Grids()[0]->DataSet(), client->At(1));
}

// F1 in the question of Strg+G ("Dateneingabe") opens the input grid's page,
// and so does F1 in the grid it opens.
TEST_F(GridFrameTest, F1InTheQuestionAndInTheGridOpensTheGridsPage) {
    MakeMeasured(3);
    HelpTopicRecorder help;
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Dateneingabe");
        QWidget* focus = w.Widget()->focusWidget() ? w.Widget()->focusWidget() : w.Widget();
        QTest::keyClick(focus, Qt::Key_F1);
        win::TestDriver::ReleaseModifiers();
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::Click(w, win::IDOK);
    });
    client->Send(win::WM_COMMAND, win::WPARAM(CM_INPUTGRID), 0);
    ASSERT_EQ(help.topics.size(), 1u);
    const QString page = HelpTopicPage(QString::number(qulonglong(help.topics[0])));
    EXPECT_TRUE(page.endsWith("/eingabetabelle.html")) << page.toStdString();
    ASSERT_EQ(Grids().size(), 1u);
    GridFrame* g = Grids()[0];
    Ready(*g);
    QWidget* grid = g->Dialog()->Grid()->Widget();
    QTest::keyClick(grid->focusWidget() ? grid->focusWidget() : grid, Qt::Key_F1);
    win::TestDriver::ReleaseModifiers();
    ASSERT_EQ(help.topics.size(), 2u);
    const QString second = HelpTopicPage(QString::number(qulonglong(help.topics[1])));
    EXPECT_TRUE(second.contains("/eingabetabelle.html")) << second.toStdString();
}

TEST_F(GridFrameTest, ANumberBeyondTheLastSetAsksWhichSet) {
    MakeMeasured(3);
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "3");
        win::TestDriver::Click(w, win::IDOK);
    });
    EXPECT_EQ(Request(7), kInputGridOpened);
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_EQ(Grids().size(), 1u);
    EXPECT_EQ(Grids()[0]->DataSet(), client->At(2));
    // Cancelled, nothing opens.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_EQ(Request(9), shell::kRequestDone);
    EXPECT_EQ(Grids().size(), 1u);
}

TEST_F(GridFrameTest, ASetTheGridCannotShowIsRefusedAndAskedAgain) {
    MakeMeasured(2);
    // A two-dimensional X alone is neither lists nor a grid.
    StoreGrid(client->At(0)->X, 2, 2, [](int32_t i, int32_t j) { return double(i + j); });
    client->At(0)->Y.Destroy();
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_EQ(Request(0), shell::kRequestDone);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, PadShortText(DSetGrid::LayoutErrorText));
    EXPECT_TRUE(Grids().empty());
}

TEST_F(GridFrameTest, SharedDataAreOverwrittenOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* name;
        int answer;
        std::vector<double> editedX;
        std::vector<double> otherX;
        bool stillShared;
    };
    const Case cases[] = {
        {"yes", win::IDYES, {5, 2, 3}, {5, 2, 3}, true},
        {"no", win::IDNO, {5, 2, 3}, {1, 2, 3}, false},
        {"cancel", win::IDCANCEL, {1, 2, 3}, {1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMeasured(2);
        // Set 1's X refers to the block of set 0's X.
        client->At(1)->X.AssignFrom(client->At(0)->X, kArryShare);
        ASSERT_TRUE(client->At(0)->X.IsShared());
        GridFrame* g = Open(0);
        ASSERT_NE(g, nullptr);
        Enter(*g, "5");
        driver.ClearBoxes();
        driver.AnswerNextBox(c.answer);
        Apply(*g);
        ASSERT_FALSE(driver.Boxes().empty());
        EXPECT_EQ(driver.Boxes()[0].caption, "Daten an Datensatz übertragen:");
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Ein Feld des bearbeiteten Datensatzes hat gemeinsame Daten mit einem anderen "
                  "Feld\r\n\r\nSollen die referenzierten Daten überschrieben werden anstatt "
                  "neue Felder zu erzeugen?");
        EXPECT_EQ(driver.Boxes().size(), 1u) << LastBoxText();
        EXPECT_EQ(Values(client->At(0)->X), c.editedX);
        EXPECT_EQ(Values(client->At(1)->X), c.otherX);
        EXPECT_EQ(client->At(0)->X.IsShared(), c.stillShared);
        // A cancelled transfer keeps the input in the grid.
        EXPECT_EQ(g->Dialog()->Grid()->HasChanges(), c.answer == win::IDCANCEL);
        g->Dialog()->ClearModified();
        g->CloseWindow();
        QApplication::processEvents();
        win::App::Instance().DeleteCondemned();
    }
}

TEST_F(GridFrameTest, DroppingSetsTakesTheFirstAndSaysOnlyOneFits) {
    MakeMeasured(3);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Send(shell::WM_DROPDATASETS, kDropQuery, 0), 1);
    DropRecord drop;
    drop.sets.Append(2);
    drop.sets.Append(1);
    EXPECT_EQ(g->Send(shell::WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&drop)), 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              PadShortText("Dateneingaben können nur einen Datensatz aufnehmen!"));
    EXPECT_EQ(g->DataSet(), client->At(2));
    EXPECT_EQ(client->At(0)->gridWindow, nullptr);
    EXPECT_EQ(g->GetWindowText(), "DS3: M3");
    EXPECT_EQ(Values(*g->Dialog()->Grid()->Y), (std::vector<double>{31, 32, 33}));

    // A set that another grid edits is brought up instead.
    GridFrame* other = Open(1);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(g->ChangeDataSet(1), "Der ausgewählte Datensatz wird schon bearbeitet!");
    EXPECT_STREQ(g->ChangeDataSet(9), "Übergebenen Datensatz nicht gefunden!");
    EXPECT_EQ(g->DataSet(), client->At(2));
}

TEST_F(GridFrameTest, DeletingTheSetClosesItsWindowWithoutQuestions) {
    MakeMeasured(2);
    GridFrame* g = Open(1);
    ASSERT_NE(g, nullptr);
    Enter(*g, "4");
    ASSERT_TRUE(g->Dialog()->Grid()->HasChanges());
    ASSERT_TRUE(client->DeleteDataSets(1, 1));
    QApplication::processEvents();
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_TRUE(Grids().empty());
    EXPECT_EQ(client->Count(), 1);
}

TEST_F(GridFrameTest, AChangedSetMakesTheGridAskWhetherToTakeTheNewData) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    g->Dialog()->Grid()->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(g->Dialog()->IsFocused());
    Store(client->At(0)->X, {4, 5, 6});
    driver.AnswerNextBox(win::IDYES);
    client->DataSetChanged(0, true);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Der bearbeitete Datensatz wurde geändert!"),
              std::string::npos);
    EXPECT_EQ(Values(*g->Dialog()->Grid()->X), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(g->Dialog()->GetSyncState(), 0);

    // Renaming the set renames the window.
    client->RenameDataSet(0, "Neu\r\nZeile");
    EXPECT_EQ(g->GetWindowText(), "DS1: NeuZeile");
    client->RenameDataSet(0, "");
    EXPECT_EQ(g->GetWindowText(), "Datensatz 1");
}

TEST_F(GridFrameTest, TheMenuFollowsTheLayoutOfTheData) {
    MakeMeasured(2);
    VelquoData* m = client->At(1);
    Store(m->X, {0, 1, 2});
    Store(m->Y, {0, 1});
    StoreGrid(m->Z, 3, 2, [](int32_t i, int32_t j) { return double(10 * i + j); });
    m->noZ = 0;
    struct Expect {
        int id;
        bool enabled;
    };
    auto check = [](GridFrame& g, std::initializer_list<Expect> list) {
        for (const Expect& e : list) {
            win::CommandEnabler ce;
            ce.id = win::UINT(e.id);
            ASSERT_TRUE(g.EvCommandEnable(ce)) << e.id;
            EXPECT_EQ(ce.enabled, e.enabled) << e.id;
        }
    };
    GridFrame* matrix = Open(1);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->Widget()->width(), GridFrame::kGridWidth);
    check(*matrix, {{CM_GF_INSERTROW, true},
                    {CM_GF_DELETEROW, true},
                    {CM_GF_INSERTCOLUMN, true},
                    {CM_GF_DELETECOLUMN, true},
                    {CM_GF_ROWWISE, false}});
    GridFrame* lists = Open(0);
    ASSERT_NE(lists, nullptr);
    check(*lists, {{CM_GF_INSERTROW, true}, {CM_GF_INSERTCOLUMN, false}, {CM_GF_ROWWISE, true}});
    // The row-wise display turns the commands round.
    lists->Send(win::WM_COMMAND, CM_GF_ROWWISE, 0);
    EXPECT_TRUE(lists->Dialog()->IsRowWise());
    check(*lists, {{CM_GF_INSERTROW, false}, {CM_GF_INSERTCOLUMN, true}});
    // Inserting a value through the menu lengthens the grid's lists, not the set's.
    lists->Send(win::WM_COMMAND, CM_GF_INSERTCOLUMN, 0);
    EXPECT_EQ(lists->Dialog()->Grid()->X->Length(), 4);
    EXPECT_EQ(client->At(0)->X.Length(), 3);
}

TEST_F(GridFrameTest, TheContextMenuIsTheWindowsMenu) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    driver.ChooseNextMenuItem(CM_GF_INSERTROW);
    const win::POINT at{20, 20};
    g->Dialog()->Send(WM_DSETGRIDMENU, 0, reinterpret_cast<win::LPARAM>(&at));
    QApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(driver.Menus()[0].owner, g);
    EXPECT_EQ(driver.Menus()[0].items.front().id, CM_GF_INSERTROW);
    EXPECT_EQ(g->Dialog()->Grid()->X->Length(), 4);
}

TEST_F(GridFrameTest, AProjectKeepsTheUntransferredInput) {
    MakeMeasured(2);
    GridFrame* g = Open(1);
    ASSERT_NE(g, nullptr);
    Enter(*g, "8.25");
    const int32_t id = g->WindowId();
    GridFrame* inStep = Open(0);
    ASSERT_NE(inStep, nullptr);
    const std::string file = Path("eingabe.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();
    g->Dialog()->ClearModified();
    ASSERT_TRUE(Reopen(file)) << LastBoxText();

    const std::vector<GridFrame*> grids = Grids();
    ASSERT_EQ(grids.size(), 2u);
    GridFrame* back = client->At(1)->gridWindow == grids[0] ? grids[0] : grids[1];
    ASSERT_EQ(back->DataSet(), client->At(1));
    EXPECT_EQ(back->WindowId(), id);
    EXPECT_TRUE(back->Dialog()->Grid()->HasChanges());
    EXPECT_EQ(Values(*back->Dialog()->Grid()->X), (std::vector<double>{8.25, 2, 3}));
    EXPECT_EQ(Values(client->At(1)->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(back->GetWindowText().substr(0, 2), "* ");
    GridFrame* other = back == grids[0] ? grids[1] : grids[0];
    EXPECT_EQ(other->DataSet(), client->At(0));
    EXPECT_FALSE(other->Dialog()->Grid()->HasChanges());
    EXPECT_EQ(other->GetWindowText(), "DS1: M1");

    // The input still reaches the set after the reopening.
    Ready(*back);
    Apply(*back);
    EXPECT_EQ(Values(client->At(1)->X), (std::vector<double>{8.25, 2, 3}));
}

TEST_F(GridFrameTest, WithoutFocusTheQuestionWaitsForTheWindow) {
    MakeMeasured(2);
    GridFrame* first = Open(0);
    GridFrame* second = Open(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    second->Dialog()->Grid()->SetFocus();
    QApplication::processEvents();
    ASSERT_FALSE(first->Dialog()->IsFocused());
    Store(client->At(0)->X, {4, 5, 6});
    client->DataSetChanged(0, true);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(first->GetWindowText(), "[DS1: M1 - nicht synchronisiert]");
    // The user keeps the grid's values: they are no longer in step with the set.
    driver.AnswerNextBox(win::IDNO);
    client->Windows().ActivateWindow(first);
    QApplication::processEvents();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Values(*first->Dialog()->Grid()->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(first->Dialog()->GetSyncState(), 1);
}

// Closing the window, the grid's own OK and Cancel buttons, or Escape after
// the input was stored with Enter: the question decides; a window that goes
// leaves no empty frame behind in the client, and the set can be opened in a
// grid again.
TEST_F(GridFrameTest, ClosingWithInputAsksAndCancelKeepsTheWindow) {
    constexpr const char* kTakeOver = "Geänderte Daten übernehmen ?";
    constexpr const char* kDiscard = "Geänderte Daten verwerfen ?";
    constexpr int kEscape = -1;
    struct Case {
        const char* name;
        int button; // clicked in the grid dialog; 0 closes the window, kEscape presses Escape
        int answer; // to the question, 0 when none is asked
        const char* question; // null when none is asked
        bool open;
        std::vector<double> x;
    };
    const Case cases[] = {
        {"close, cancel", 0, win::IDCANCEL, kTakeOver, true, {1, 2, 3}},
        {"close, no", 0, win::IDNO, kTakeOver, false, {1, 2, 3}},
        {"close, yes", 0, win::IDYES, kTakeOver, false, {6, 2, 3}},
        {"Abbrechen, discard", win::IDCANCEL, win::IDOK, kDiscard, false, {1, 2, 3}},
        {"Abbrechen, keep", win::IDCANCEL, win::IDCANCEL, kDiscard, true, {1, 2, 3}},
        {"OK", win::IDOK, 0, nullptr, false, {6, 2, 3}},
        {"Escape, discard", kEscape, win::IDOK, kDiscard, false, {1, 2, 3}},
        {"Escape, keep", kEscape, win::IDCANCEL, kDiscard, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMeasured(1);
        GridFrame* g = Open(0);
        ASSERT_NE(g, nullptr);
        Enter(*g, "6");
        driver.ClearBoxes();
        if (c.answer) driver.AnswerNextBox(c.answer);
        if (c.button == kEscape)
            gridtest::KeyToFocus(Qt::Key_Escape);
        else if (c.button)
            win::TestDriver::Click(*g->Dialog(), c.button);
        else
            g->CloseWindow();
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_EQ(driver.Boxes().size(), c.question ? 1u : 0u);
        if (c.question) {
            EXPECT_EQ(driver.Boxes()[0].text, PadShortText(c.question));
        }
        EXPECT_EQ(Grids().size(), c.open ? 1u : 0u);
        EXPECT_EQ(client->At(0)->gridWindow != nullptr, c.open);
        EXPECT_EQ(Values(client->At(0)->X), c.x);
        if (c.open) {
            g->Dialog()->ClearModified();
            g->CloseWindow();
        }
        win::App::Instance().DeleteCondemned();
        GridFrame* again = Open(0);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetWindowText(), "DS1: M1");
        again->CloseWindow();
        win::App::Instance().DeleteCondemned();
    }
}

TEST_F(GridFrameTest, ASaveOfTheSetAsksForThePendingInput) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    const auto self = reinterpret_cast<win::LPARAM>(g);
    // Without input nothing is asked.
    EXPECT_EQ(g->Send(WM_GRIDREQUEST, kGridNoticeBeforeSave, self), shell::kRequestDone);
    EXPECT_TRUE(driver.Boxes().empty());
    Enter(*g, "3.5");
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_EQ(g->Send(WM_GRIDREQUEST, kGridNoticeBeforeSave, self), kInputGridRefused);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Dateneingaben vor dem Speichern in den Datensatz übertragen?");
    // A notice for another window is not this one's business.
    EXPECT_EQ(g->Send(WM_GRIDREQUEST, kGridNoticeBeforeSave, 0), shell::kRequestDone);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    driver.AnswerNextBox(win::IDYES);
    EXPECT_EQ(g->Send(WM_GRIDREQUEST, kGridNoticeBeforeSave, self), shell::kRequestDone);
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{3.5, 2, 3}));

    // The project's change query runs the close check first: a cancel refuses.
    Enter(*g, "4");
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(g->ModifiedState(-3));
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(g->ModifiedState(-2));
    EXPECT_EQ(driver.Boxes().size(), 1u);
    g->Dialog()->ClearModified();
}

TEST_F(GridFrameTest, RestoreTakesTheSetsValuesBack) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    Enter(*g, "5");
    driver.AnswerNextBox(win::IDYES);
    win::TestDriver::Click(*g->Dialog(), IDC_GRIDDLG_RESTORE);
    QApplication::processEvents();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Values(*g->Dialog()->Grid()->X), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(g->Dialog()->Grid()->HasChanges());
    EXPECT_EQ(g->GetWindowText(), "DS1: M1");
}

TEST_F(GridFrameTest, AProjectKeepsTheInputOfAMatrix) {
    MakeMeasured(1);
    VelquoData* m = client->At(0);
    Store(m->X, {0, 1, 2});
    Store(m->Y, {0, 1});
    StoreGrid(m->Z, 3, 2, [](int32_t i, int32_t j) { return double(10 * i + j); });
    m->noZ = 0;
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->Dialog()->IsGridLayout());
    // The user steps onto the first Z value and types.
    g->Dialog()->Grid()->SetFocus();
    Key(*g->Dialog()->Grid(), Qt::Key_Down);
    Key(*g->Dialog()->Grid(), Qt::Key_Up);
    Enter(*g, "77");
    ASSERT_TRUE(g->Dialog()->Grid()->HasChanges());
    const std::vector<double> typed = Values(*g->Dialog()->Grid()->Z);
    ASSERT_NE(typed, Values(m->Z));
    const std::string file = Path("matrix.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();
    g->Dialog()->ClearModified();
    ASSERT_TRUE(Reopen(file)) << LastBoxText();
    ASSERT_EQ(Grids().size(), 1u);
    GridFrame* back = Grids()[0];
    EXPECT_TRUE(back->Dialog()->IsGridLayout());
    EXPECT_TRUE(back->Dialog()->Grid()->HasChanges());
    EXPECT_EQ(Values(*back->Dialog()->Grid()->Z), typed);
    EXPECT_EQ(back->Widget()->width(), GridFrame::kGridWidth);
}

TEST_F(GridFrameTest, TheCurveDataEditorOfAPlotOpensTheGridOfItsSet) {
    MakeMeasured(2);
    PlotSelection selection(client);
    ASSERT_TRUE(selection.GoTo(1));
    *selection.CurrentEntry() = kSelShown | kSelReference;
    int32_t target[2] = {0, 0};
    PlotWindow* plot = selection.CreatePlot(target, client, &client->Palette(), false);
    ASSERT_NE(plot, nullptr);
    const Curve* c = CurvesOf(*plot->Current()).CurveAt(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->data->dataSetNumber, 1);
    plot->Send(win::WM_COMMAND, CM_CURVE_EDITDATA, 0);
    QApplication::processEvents();
    ASSERT_EQ(Grids().size(), 1u);
    EXPECT_EQ(Grids()[0]->DataSet(), client->At(1));
    EXPECT_EQ(c->editor, nullptr);
}

} // namespace

namespace {

// Ctrl+A in a cell being edited selects the cell's text; the main window's
// Ctrl+A (running a command file, whose dialog the driver would refuse) stays
// out of it.
TEST_F(GridFrameTest, CtrlAInACellSelectsItsTextAndRunsNoCommand) {
    MakeMeasured(2);
    GridFrame* g = Open(1);
    ASSERT_NE(g, nullptr);
    Type(*g->Dialog()->Grid(), "7.5");
    auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(cell, nullptr);
    cell->deselect();
    Key(*g->Dialog()->Grid(), Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    EXPECT_EQ(cell->selectedText(), QStringLiteral("7.5"));
    EXPECT_EQ(driver.ModalRuns(), 0);
    EXPECT_TRUE(driver.Boxes().empty());
}

using gridtest::ClickCell;

// A double click on a cell, as the mouse sends it.
void DoubleClickCell(TGrid& grid, int32_t row, int32_t column) {
    ClickCell(grid, row, column);
    const QPoint at((column - 1) * grid.GetColumnWidth() - grid.HorizontalOffset() +
                        grid.GetColumnWidth() / 2,
                    (row - grid.TopRow()) * grid.RowHeight() + grid.RowHeight() / 2);
    QWidget* w = grid.GetEditor()->Widget();
    const QPoint local = at - w->pos();
    gridtest::Mouse(w, QEvent::MouseButtonDblClick, local, Qt::LeftButton, Qt::LeftButton);
    gridtest::Mouse(w, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

TEST_F(GridFrameTest, ACellClickedAndTypedIntoTakesTheTypedValueAndEnterGoesDown) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    DSetGrid& grid = *g->Dialog()->Grid();
    ClickCell(grid, 1, 2);
    ASSERT_EQ(grid.CurrentRow(), 1);
    ASSERT_EQ(grid.CurrentColumn(), 2);
    Type(grid, "123.456");
    Key(grid, Qt::Key_Return);
    // Enter stored the cell and went down in the same column.
    EXPECT_EQ(grid.CurrentRow(), 2);
    EXPECT_EQ(grid.CurrentColumn(), 2);
    Apply(*g);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{11, 123.456, 13}));
    // A click on the cell the editor stands in keeps its value offered whole.
    ClickCell(grid, 2, 2);
    Type(grid, "7");
    Key(grid, Qt::Key_Return);
    Apply(*g);
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{11, 123.456, 7}));
}

TEST_F(GridFrameTest, EscapeRestoresTheCellAndASecondEscapeCancels) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    DSetGrid& grid = *g->Dialog()->Grid();
    ClickCell(grid, 0, 1);
    Type(grid, "99");
    Key(grid, Qt::Key_Escape);
    EXPECT_EQ(grid.GetEditor()->GetWindowText(), grid.GetEditor()->SavedText());
    EXPECT_NE(grid.GetEditor()->GetWindowText(), "99");
    ASSERT_EQ(Grids().size(), 1u);
    EXPECT_FALSE(grid.HasChanges());
    // A second Escape with nothing edited is the dialog's "Abbrechen": with no
    // input to lose the window goes without a question.
    Key(grid, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(Grids().empty());
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{1, 2, 3}));
}

// The data-entry window typed row after row, each value ended with Enter,
// with the keys going where the keyboard sends them: every value lands one
// cell below the last, the keys never leave the cell editor for the dialog's
// buttons and no Enter ends the window. In the last row Enter stores the
// value there, and the next one typed replaces it.
TEST_F(GridFrameTest, RowAfterRowTheKeysStayInTheCellEditor) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    DSetGrid& grid = *g->Dialog()->Grid();
    ClickCell(grid, 0, 1);
    for (const char* value : {"11", "22", "33", "44", "55"}) {
        ASSERT_EQ(QApplication::focusWidget(), grid.GetEditor()->Widget())
            << "before " << value << ": the keys left the cell editor";
        gridtest::TypeToFocus(value);
        gridtest::KeyToFocus(Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_EQ(Grids().size(), 1u) << "the Enter after " << value << " closed the grid";
    }
    EXPECT_EQ(grid.CurrentRow(), 2);
    EXPECT_EQ(QApplication::focusWidget(), grid.GetEditor()->Widget());
    Apply(*g);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{11, 22, 55}));
}

TEST_F(GridFrameTest, F2AndADoubleClickEditInPlace) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    DSetGrid& grid = *g->Dialog()->Grid();
    ClickCell(grid, 0, 1);
    Key(grid, Qt::Key_F2);
    Type(grid, "5");
    Key(grid, Qt::Key_Return);
    DoubleClickCell(grid, 2, 1);
    Key(grid, Qt::Key_End);
    Type(grid, "0");
    Key(grid, Qt::Key_Return);
    Apply(*g);
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{15, 2, 30}));
}

} // namespace

// After a grid was cancelled, the project with the other windows is saved and
// opened again whole.
TEST_F(GridFrameTest, AProjectSavedAfterACancelledGridOpensWithEveryWindow) {
    MakeMeasured(2);
    ASSERT_NE(View({0, 1}), nullptr);
    GridFrame* kept = Open(1);
    GridFrame* cancelled = Open(0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(cancelled, nullptr);
    Enter(*cancelled, "9");
    driver.AnswerNextBox(win::IDOK);
    win::TestDriver::Click(*cancelled->Dialog(), win::IDCANCEL);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(Grids().size(), 1u);
    const std::string file = Path("nach_abbruch.dpr");
    driver.ClearBoxes();
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    ASSERT_TRUE(Reopen(file)) << LastBoxText();
    EXPECT_EQ(LastBoxText().find("Fehler"), std::string::npos) << LastBoxText();
    ASSERT_EQ(Grids().size(), 1u);
    EXPECT_EQ(Grids()[0]->DataSet(), client->At(1));
    int views = 0;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (dynamic_cast<DataFrame*>(w) && w->IsCreated()) ++views;
    EXPECT_EQ(views, 1);
}

// A grid window whose record names no data set costs that window only: the
// data sets and the other windows open, and the message names the window.
TEST_F(GridFrameTest, ABadGridRecordLeavesTheRestOfTheProjectOpen) {
    MakeMeasured(2);
    ASSERT_NE(View({0, 1}), nullptr);
    GridFrame* g = Open(1);
    ASSERT_NE(g, nullptr);
    const int32_t id = g->WindowId();
    const std::string file = Path("kaputtes_fenster.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();

    // The grid's record gets a data-set number the project does not have.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    int patched = 0;
    for (qsizetype at = 0; at + qsizetype(sizeof(ProjectWindowRecord)) <= bytes.size(); ++at) {
        ProjectWindowRecord r;
        std::memcpy(&r, bytes.constData() + at, sizeof r);
        if (r.magic != kProjectWindowMagic || r.kind != kInputGridProjectKind) continue;
        r.values[0] = 57;
        std::memcpy(bytes.data() + at, &r, sizeof r);
        ++patched;
    }
    ASSERT_EQ(patched, 1);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();

    g->CloseWindow();
    driver.ClearBoxes();
    ASSERT_TRUE(Reopen(file)) << LastBoxText();
    EXPECT_TRUE(Grids().empty());
    ASSERT_EQ(client->Count(), 2);
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{21, 22, 23}));
    int views = 0;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (dynamic_cast<DataFrame*>(w) && w->IsCreated()) ++views;
    EXPECT_EQ(views, 1);
    const std::string text = LastBoxText();
    EXPECT_NE(text.find("Dateneingabe (Fenster " + std::to_string(id) + ")"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Formatfehler: Ungültiger Datensatzindex!"), std::string::npos) << text;
}

// A window whose record its reader would refuse is left out of the saved
// project with a word to the user, so the project still opens.
TEST_F(GridFrameTest, SavingLeavesOutAWindowItsReaderWouldRefuse) {
    MakeMeasured(2);
    ASSERT_NE(View({0}), nullptr);
    GridFrame* g = Open(1);
    ASSERT_NE(g, nullptr);
    const int32_t id = g->WindowId();
    // The set goes behind the window's back: the record would name no set.
    client->At(1)->gridWindow = nullptr;
    const std::string file = Path("ohne_fenster.dpr");
    driver.ClearBoxes();
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0)) << LastBoxText();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Projekt speichern - Achtung:");
    EXPECT_NE(driver.Boxes()[0].text.find("Dateneingabe (Fenster " + std::to_string(id) + ")"),
              std::string::npos)
        << driver.Boxes()[0].text;
    g->Dialog()->ClearModified();
    g->CloseWindow();
    driver.ClearBoxes();
    ASSERT_TRUE(Reopen(file)) << LastBoxText();
    for (const auto& box : driver.Boxes())
        EXPECT_EQ(box.text.find("Fehler"), std::string::npos) << box.text;
    EXPECT_TRUE(Grids().empty());
    EXPECT_EQ(client->Count(), 2);
}

// A copy of the set a grid window edits takes the grid's pending input first;
// Cancel copies nothing.
TEST_F(GridFrameTest, CopyingTheEditedSetTakesTheGridsInputFirst) {
    MakeMeasured(1);
    GridFrame* g = Open(0);
    ASSERT_NE(g, nullptr);
    Enter(*g, "3.5");
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(client->Files().CopyDataSetsToClipboard(0));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Dateneingaben vor dem Speichern in den Datensatz übertragen?");
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{1, 2, 3}));
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(client->Files().CopyDataSetsToClipboard(0));
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{3.5, 2, 3}));
    g->Dialog()->ClearModified();
    g->CloseWindow();
    win::App::Instance().DeleteCondemned();
}

// Writing a set that a grid window edits asks the grid for its pending input
// first: Yes writes the typed values, Cancel writes nothing.
TEST_F(GridFrameTest, SavingTheEditedSetTakesTheGridsInputFirst) {
    struct Case {
        const char* name;
        int answer;
        bool written;
        const char* first; // the first line of the file
    };
    const Case cases[] = {
        {"yes", win::IDYES, true, "3.5"},
        {"no", win::IDNO, true, "1"},
        {"cancel", win::IDCANCEL, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMeasured(1);
        GridFrame* g = Open(0);
        ASSERT_NE(g, nullptr);
        Enter(*g, "3.5");
        driver.ClearBoxes();
        const std::string file = Path((std::string("export_") + c.name + ".txt").c_str());
        driver.AnswerNextBox(c.answer);
        EXPECT_EQ(client->Files().ReqExportText(0, file.c_str(), 1, kExportColumns, 0, {}),
                  c.written);
        ASSERT_GE(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Dateneingaben vor dem Speichern in den Datensatz übertragen?");
        QFile f(QString::fromStdString(file));
        EXPECT_EQ(f.exists(), c.written);
        if (c.written) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QString firstLine;
            while (!f.atEnd()) {
                const QString line = QString::fromLatin1(f.readLine()).trimmed();
                if (!line.isEmpty() && (line[0].isDigit() || line[0] == '-')) {
                    firstLine = line;
                    break;
                }
            }
            EXPECT_TRUE(firstLine.startsWith(QString::fromLatin1(c.first) + QLatin1Char(' ')) ||
                        firstLine.startsWith(QString::fromLatin1(c.first) + QLatin1Char('\t')))
                << firstLine.toStdString();
        }
        g->Dialog()->ClearModified();
        g->CloseWindow();
        win::App::Instance().DeleteCondemned();
    }
}
