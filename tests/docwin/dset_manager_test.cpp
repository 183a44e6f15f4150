// The data-set manager driven as a person meets it: opened through the main
// menu's command, its buttons clicked, its fields typed into and its menus
// chosen, with the client's data sets checked after each command.
#include "docwin/dset_manager.h"

#include "data_view_fixture.h"
#include "support/docwin/list_drag.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_notify.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_edits.h"
#include "docwin/dset_list.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/qt/keys.h"
#include "platform/qt/menu.h"
#include "plot/model/curve.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/grid/dset_grid.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/diagram_control.h"
#include "plotwin/plot_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win::TestDriver;

constexpr int kSetManagerCommand = 7192;

class DataSetManagerTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        RegisterDataSetManager();
        MakeNamedCurves(4);
    }
    void TearDown() override {
        client->SetManagerDialogs(nullptr);
        Velquo::SetDefaultManagerOpener(nullptr);
        DataViewTest::TearDown();
    }
    // Opens the manager at a page and data set as the client does.
    ZuwsDialog& Open(int32_t page, int32_t set) {
        ZuwsDialog* dlg = DataSetManager::Of(*client).Open(page + 8 * set);
        EXPECT_NE(dlg, nullptr);
        QApplication::processEvents();
        return *dlg;
    }
    static void Events() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Types over the whole text of an edit, selected as a triple click does (the
    // manager's Ctrl+A opens the section dialog, as in the program).
    static void Type(ZuwsDialog& d, int id, const char* text) {
        TestDriver::Focus(d, id);
        auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(id)->Widget());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        for (QChar ch : QString::fromLatin1(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
    static std::string Text(ZuwsDialog& d, int id) { return d.GetDlgItemText(id); }
    static bool Enabled(ZuwsDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
    // Chooses set n in a list of the dialog by clicking its entry.
    static void Choose(ZuwsDialog& d, int listId, int32_t n) {
        auto* list = d.DlgItem<DListBox>(listId);
        for (int p = 0; p < list->GetCount(); ++p)
            if (list->SetAt(p) == n) {
                QListWidget* w = list->List();
                const QPoint at = w->visualItemRect(w->item(p)).center();
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                                  QPointF(w->viewport()->mapToGlobal(at)), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(w->viewport(), &press);
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at),
                                    QPointF(w->viewport()->mapToGlobal(at)), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(w->viewport(), &release);
                Events();
                return;
            }
        ADD_FAILURE() << "set " << n << " is not listed in " << listId;
    }
    void Grid(int32_t n, int32_t nx, int32_t ny) {
        VelquoData* s = client->At(n);
        std::vector<double> x, y;
        for (int32_t i = 0; i < nx; ++i)
            x.push_back(i);
        for (int32_t j = 0; j < ny; ++j)
            y.push_back(2.5 + j);
        Store(s->X, x);
        Store(s->Y, y);
        StoreGrid(s->Z, nx, ny, [](int32_t i, int32_t j) { return 10.0 * i + j; });
        s->noZ = 0;
    }

    TestDriver driver;
};

TEST_F(DataSetManagerTest, TheMenuCommandOpensAndASecondPressClosesIt) {
    // The fixture's client was made before the command was installed.
    client->SetManagerOpenerForTesting(&ToggleDataSetManager);
    client->Send(win::WM_COMMAND, kSetManagerCommand, 0);
    Events();
    auto* manager = dynamic_cast<DataSetManager*>(client->ManagerDialogs());
    ASSERT_NE(manager, nullptr);
    ZuwsDialog* dlg = manager->Dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->Widget()->isVisible());
    EXPECT_EQ(dlg->GetWindowText(), "Datensatz 1: S0");
    EXPECT_EQ(dlg->DlgItem<DListBox>(11542)->GetCount(), 4);
    client->Send(win::WM_COMMAND, kSetManagerCommand, 0);
    Events();
    EXPECT_EQ(manager->Dialog(), nullptr);
}

TEST_F(DataSetManagerTest, ChoosingASetShowsItsNameCountsAndForm) {
    Grid(2, 5, 4);
    client->At(2)->SetSource("/data/grid.xdf");
    ZuwsDialog& d = Open(kPageLayout, 0);
    Choose(d, 11542, 2);
    EXPECT_EQ(d.Current(), 2);
    EXPECT_EQ(d.GetWindowText(), "Datensatz 3: S2");
    EXPECT_EQ(Text(d, 11566), "S2");
    EXPECT_EQ(Text(d, 11557), "/data/grid.xdf");
    EXPECT_EQ(d.IsDlgButtonChecked(11563), win::BST_CHECKED); // 3D surface
    EXPECT_EQ(Text(d, 11556), "5");
    EXPECT_EQ(Text(d, 11555), "4");
    EXPECT_EQ(Text(d, 11554), "5");
    EXPECT_EQ(Text(d, 11553), "4");
    EXPECT_EQ(Text(d, 11567), "Elemente");
    // Only the free form lets the Z fields be typed into.
    EXPECT_FALSE(Enabled(d, 11554));
    TestDriver::Click(d, 11564);
    EXPECT_TRUE(Enabled(d, 11554));
    EXPECT_TRUE(Enabled(d, 11553));
}

TEST_F(DataSetManagerTest, DimensioningA2DCurveKeepsOrZeroesItsValues) {
    struct Case {
        const char* count;
        std::vector<double> x;
        std::vector<double> y;
    };
    const Case cases[] = {
        {"10", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"3", {0, 0, 0}, {0, 0, 0}},
    };
    ZuwsDialog& d = Open(kPageLayout, 1);
    for (const Case& c : cases) {
        SetCurve(1, 10, 1.0);
        Type(d, 11556, c.count);
        TestDriver::Click(d, 11552);
        Events();
        EXPECT_EQ(Values(client->At(1)->X), c.x) << c.count;
        EXPECT_EQ(Values(client->At(1)->Y), c.y) << c.count;
        EXPECT_EQ(client->At(1)->Z.NumDims(), 0);
    }
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DataSetManagerTest, TooLargeAGridIsRefusedWithTheLimitsAndLeavesTheSet) {
    ZuwsDialog& d = Open(kPageLayout, 0);
    TestDriver::Click(d, 11563);
    Type(d, 11556, "20000");
    Type(d, 11555, "30000");
    TestDriver::Click(d, 11552);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler in der Datensatzverwaltung:");
    EXPECT_EQ(driver.Boxes()[0].text, "Die maximale Zahl von Elementen eines Arrays beträgt "
                                      "536870911:\n   z.B. 20000 x 26843  oder  17895 x 30000.");
    EXPECT_EQ(client->At(0)->X.Count(), 10);
    EXPECT_EQ(client->At(0)->Z.NumDims(), 0);
    // The fields are still modified: leaving the page asks; No throws them away.
    driver.AnswerNextBox(win::IDNO);
    TestDriver::PressKey(d, Qt::Key_B, Qt::AltModifier);
    Events();
    EXPECT_EQ(d.ShownPage(), kPageEdit);
}

TEST_F(DataSetManagerTest, FreeFormWithOneZFieldZeroMakesZOneDimensional) {
    struct Case {
        const char* a;
        const char* b;
        int32_t dims;
        int32_t count;
    };
    const Case cases[] = {{"0", "7", 1, 7}, {"6", "0", 1, 6}, {"0", "0", 0, 0}, {"3", "2", 2, 6}};
    ZuwsDialog& d = Open(kPageLayout, 0);
    for (const Case& c : cases) {
        TestDriver::Click(d, 11564);
        Type(d, 11554, c.a);
        Type(d, 11553, c.b);
        TestDriver::Click(d, 11552);
        Events();
        const Arry& z = client->At(0)->Z;
        EXPECT_EQ(z.NumDims(), c.dims) << c.a << " x " << c.b;
        if (c.dims) {
            EXPECT_EQ(z.Count(), c.count) << c.a << " x " << c.b;
        }
        // X and Y were not touched.
        EXPECT_EQ(client->At(0)->X.Count(), 10);
    }
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DataSetManagerTest, LeavingWithModifiedFieldsAsksOnceAndCancelStays) {
    ZuwsDialog& d = Open(kPageLayout, 0);
    Type(d, 11556, "4");
    driver.AnswerNextBox(win::IDCANCEL);
    TestDriver::PressKey(d, Qt::Key_G, Qt::AltModifier);
    Events();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Eingegebene Dimensionsdaten auf den ausgewählten Datensatz anwenden?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Datensatzverwaltung:");
    EXPECT_EQ(d.ShownPage(), kPageLayout);
    // Closing asks too; Yes dimensions and closes.
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(d.CanClose());
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(client->At(0)->X.Count(), 4);
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(DataSetManagerTest, ASingleRowGridBecomesACurveNamedAfterItsValue) {
    Grid(1, 5, 1); // a single Y value 2.5
    client->At(2)->SetName("Spalte");
    Grid(2, 1, 4); // a single X value 0
    ZuwsDialog& d = Open(kPageLayout, 1);
    ASSERT_TRUE(Enabled(d, 11580));
    TestDriver::Click(d, 11580);
    Events();
    const VelquoData* s = client->At(1);
    EXPECT_EQ(std::string(s->Name()), "S1, X=2.5");
    EXPECT_EQ(Values(s->X), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Values(s->Y), (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(s->Z.NumDims(), 0);
    // A single X value: X and Y change places first.
    Choose(d, 11542, 2);
    TestDriver::Click(d, 11580);
    Events();
    const VelquoData* t = client->At(2);
    EXPECT_EQ(std::string(t->Name()), "Spalte, Y=0");
    EXPECT_EQ(Values(t->X), (std::vector<double>{2.5, 3.5, 4.5, 5.5}));
    EXPECT_EQ(Values(t->Y), (std::vector<double>{0, 1, 2, 3}));
    // A curve cannot be reduced.
    EXPECT_FALSE(Enabled(d, 11580));
}

TEST_F(DataSetManagerTest, TheCommentRenamesTheSetWhenTheFieldIsLeft) {
    ZuwsDialog& d = Open(kPageLayout, 1);
    client->At(1)->SetFlag(false, kSetUnsaved);
    Type(d, 11566, "Neuer Name");
    TestDriver::Focus(d, 11556);
    Events();
    EXPECT_EQ(std::string(client->At(1)->Name()), "Neuer Name");
    EXPECT_TRUE(client->At(1)->flags & kSetUnsaved);
}

TEST_F(DataSetManagerTest, TransfersFollowTheModeAndTheSourcesFields) {
    ZuwsDialog& d = Open(kPageEdit, 0);
    ASSERT_EQ(d.ShownPage(), kPageEdit);
    // Set 3 is a curve: the transfers from Z are disabled, those from X and Y not.
    Choose(d, 11541, 3);
    for (int id : {11549, 11601, 11602, 11603, 11551, 11604, 11548, 11547, 11545})
        EXPECT_TRUE(Enabled(d, id)) << id;
    for (int id : {11605, 11606, 11550})
        EXPECT_FALSE(Enabled(d, id)) << id;
    // "Ref" shares the data block of set 2's Y with set 0's Y.
    Choose(d, 11541, 2);
    TestDriver::Click(d, 11610);
    TestDriver::Click(d, 11551);
    Events();
    EXPECT_TRUE(client->At(0)->Y.SameData(client->At(2)->Y));
    // Back on the layout page the shared counts are blue, an empty Z red.
    TestDriver::PressKey(d, Qt::Key_L, Qt::AltModifier);
    Events();
    ASSERT_EQ(d.ShownPage(), kPageLayout);
    EXPECT_EQ(Text(d, 11567), "Elemente (Referenz)");
    auto colour = [&](int id) {
        return d.GetDlgItem(id)->Widget()->palette().color(QPalette::Text);
    };
    EXPECT_EQ(colour(11555), QColor(0, 0, 255));
    EXPECT_EQ(colour(11554), QColor(255, 0, 0));
    // "All" copies: the next transfer is a block of its own.
    TestDriver::PressKey(d, Qt::Key_B, Qt::AltModifier);
    Events();
    Choose(d, 11541, 1);
    TestDriver::Click(d, 11608);
    TestDriver::Click(d, 11548);
    Events();
    EXPECT_EQ(Values(client->At(0)->Y), Values(client->At(1)->Y));
    EXPECT_FALSE(client->At(0)->Y.SameData(client->At(1)->Y));
    EXPECT_EQ(std::string(client->At(0)->Name()), "S1");
}

TEST_F(DataSetManagerTest, TheFilterMenuFollowsTheEditSetsClassification) {
    Grid(2, 5, 4);
    ZuwsDialog& d = Open(kPageEdit, 0);
    Choose(d, 11541, 2);
    driver.ChooseNextMenuItem(0);
    TestDriver::Click(d, 11514);
    Events();
    ASSERT_EQ(driver.Menus().size(), 1u);
    auto state = [&](int id) {
        for (const win::MenuItem& item : driver.Menus()[0].items)
            if (item.id == id) return item.IsEnabled();
        return false;
    };
    EXPECT_TRUE(state(7131));  // mean
    EXPECT_TRUE(state(7132));  // median
    EXPECT_FALSE(state(7133)); // Savitzky-Golay
    EXPECT_FALSE(state(7134)); // derivative needs a curve
    EXPECT_TRUE(state(7137));
}

TEST_F(DataSetManagerTest, TheMathMenuTransformsTheEditSetThroughTheClient) {
    ZuwsDialog& d = Open(kPageEdit, 0);
    Choose(d, 11541, 2);
    driver.ChooseNextMenuItem(7338); // abs (Y)
    SetCurve(2, 3, -5.0);
    TestDriver::Click(d, 11515);
    Events();
    EXPECT_EQ(Values(client->At(2)->Y), (std::vector<double>{5, 4, 3}));
    EXPECT_EQ(Values(client->At(0)->Y).size(), 10u);
}

TEST_F(DataSetManagerTest, InsertingSwappingAndSortingChangeTheChosenSet) {
    ZuwsDialog& d = Open(kPageLayout, 1);
    TestDriver::Click(d, 11627);
    Events();
    ASSERT_EQ(client->Count(), 5);
    EXPECT_FALSE(client->At(1)->HoldsArrays());
    EXPECT_EQ(std::string(client->At(2)->Name()), "S1");
    Choose(d, 11542, 3);
    Store(client->At(3)->X, {3, 1, 2});
    Store(client->At(3)->Y, {30, 10, 20});
    TestDriver::Click(d, 11565);
    Events();
    EXPECT_EQ(Values(client->At(3)->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(client->At(3)->Y), (std::vector<double>{10, 20, 30}));
    TestDriver::Click(d, 11581);
    Events();
    EXPECT_EQ(Values(client->At(3)->X), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Values(client->At(3)->Y), (std::vector<double>{1, 2, 3}));
}

// The copy brings its data and its name in every paste; only "Daten und
// Einstellungen" brings its curve style too, the others leave the set its own.
TEST_F(DataSetManagerTest, CopiedSetsArePastedWithTheirNameAndWithOrWithoutTheirSettings) {
    struct Case {
        int command;
        bool viaMenu;
        int16_t symbolSize;
    };
    const Case cases[] = {{11546, false, 5}, {11511, true, 5}, {11512, true, 9}};
    for (const Case& c : cases) {
        SetCurve(3, 2, 7.0);
        client->At(3)->SetName("S3");
        client->At(3)->layout.record.symbolSize = 5;
        client->At(1)->layout.record.symbolSize = 9;
        ZuwsDialog& d = Open(kPageLayout, 1);
        TestDriver::Click(d, 11573); // set 1 to the clipboard
        Choose(d, 11542, 3);
        if (c.viaMenu) {
            driver.ChooseNextMenuItem(c.command);
            TestDriver::Click(d, 11510);
        } else {
            TestDriver::Click(d, c.command);
        }
        Events();
        EXPECT_EQ(Values(client->At(3)->Y), Values(client->At(1)->Y)) << c.command;
        EXPECT_EQ(std::string(client->At(3)->Name()), "S1") << c.command;
        EXPECT_EQ(client->At(3)->layout.record.symbolSize, c.symbolSize) << c.command;
    }
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DataSetManagerTest, DropsAreRefusedAndTheListsCopyAndPasteByKey) {
    ZuwsDialog& d = Open(kPageLayout, 0);
    EXPECT_EQ(d.Send(WM_DROPDATASETS, kDropQuery, 0), kDropRefused);
    EXPECT_EQ(d.Send(WM_DROPDATASETS, kDropTake, 0), kDropRefused);
    EXPECT_EQ(d.Send(WM_DROPDATASETS, kDropCopy, -1), 0);
    EXPECT_EQ(d.Send(WM_DROPDATASETS, kDropCopy, 2), 1);
    EXPECT_EQ(d.Send(WM_DROPDATASETS, kDropPaste, 0), 1);
    EXPECT_EQ(Values(client->At(0)->Y), Values(client->At(2)->Y));
}

TEST_F(DataSetManagerTest, SeveralChangeReportsCauseOneRefresh) {
    ZuwsDialog& d = Open(kPageLayout, 0);
    const int before = d.Refreshes();
    client->At(0)->SetName("Umbenannt");
    client->NotifyWindows(kNotifyNames, false);
    client->NotifyWindows(kNotifyCountChanged, false);
    client->NotifyWindows(kNotifyMarks, false);
    EXPECT_NE(d.PendingRefresh(), 0);
    Events();
    EXPECT_EQ(d.Refreshes(), before + 1);
    EXPECT_EQ(d.PendingRefresh(), 0);
    EXPECT_NE(d.DlgItem<DListBox>(11542)->GetString(0).find("Umbenannt"), std::string::npos);
    // A report without the manager's bits does nothing.
    d.ClientChanged(0x8);
    EXPECT_EQ(d.PendingRefresh(), 0);
}

TEST_F(DataSetManagerTest, ClosedWhileCollapsedReopensCollapsedAndExpandsToItsPage) {
    ZuwsDialog& d = Open(kPageEdit, 0);
    const int fullWidth = d.Widget()->width();
    TestDriver::Click(d, 11574);
    Events();
    EXPECT_TRUE(d.IsCollapsed());
    EXPECT_LT(d.Widget()->width(), fullWidth);
    EXPECT_EQ(Text(d, 11574), ">>");
    d.CloseWindow(win::IDCANCEL);
    Events();
    ZuwsDialog& again = *DataSetManager::Of(*client).Open();
    Events();
    EXPECT_TRUE(again.IsCollapsed());
    TestDriver::Click(again, 11574);
    Events();
    EXPECT_EQ(again.ShownPage(), kPageEdit);
    EXPECT_EQ(again.Widget()->width(), fullWidth);
}

// The number of document windows of a kind.
template <class Kind> int32_t WindowsOf(Velquo& client) {
    int32_t n = 0;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (dynamic_cast<Kind*>(w)) ++n;
    return n;
}

TEST_F(DataSetManagerTest, TheGraphicsPageShowsAndSwitchesTheCurveStyle) {
    VelquoData* s = client->At(1);
    s->layout.ShowLineOfLayout(true);
    s->layout.ShowSymbol(false);
    ZuwsDialog& d = Open(kPageGraphics, 1);
    ASSERT_EQ(d.ShownPage(), kPageGraphics);
    EXPECT_EQ(d.IsDlgButtonChecked(11576), win::BST_CHECKED);
    EXPECT_EQ(d.IsDlgButtonChecked(11575), win::BST_UNCHECKED);
    EXPECT_EQ(d.IsDlgButtonChecked(11577), win::BST_UNCHECKED);
    TestDriver::Click(d, 11576);
    TestDriver::Click(d, 11575);
    TestDriver::Click(d, 11577);
    Events();
    EXPECT_LT(s->layout.record.line.patternDensity, 0);
    EXPECT_GT(s->layout.record.symbolType, 0);
    EXPECT_TRUE(s->layout.HasDataLabels());
    // The style report rebuilt the preview, whose boxes follow the layout.
    EXPECT_EQ(d.IsDlgButtonChecked(11576), win::BST_UNCHECKED);
    EXPECT_EQ(d.IsDlgButtonChecked(11575), win::BST_CHECKED);
}

TEST_F(DataSetManagerTest, PlottingMakesAPlotOfTheChosenSetAndEmptySetsAreRefused) {
    ZuwsDialog& d = Open(kPageLayout, 2);
    const int32_t before = WindowsOf<PlotFrame>(*client);
    TestDriver::Click(d, 11538);
    Events();
    EXPECT_EQ(WindowsOf<PlotFrame>(*client), before + 1);
    // An empty set gives a beep and no plot.
    client->Edits().ClearDataSet(3);
    Events();
    Choose(d, 11542, 3);
    TestDriver::Click(d, 11538);
    Events();
    EXPECT_EQ(WindowsOf<PlotFrame>(*client), before + 1);
}

TEST_F(DataSetManagerTest, NewSetsAreProposedAsManyAsThereAreAppendedAtTheEnd) {
    MakeNamedCurves(12);
    ZuwsDialog& d = Open(kPageLayout, 0);
    std::string howMany, before;
    driver.OnNextModal([&](win::Window& w) {
        auto& dlg = static_cast<win::Dialog&>(w);
        howMany = dlg.GetDlgItemText(101);
        before = dlg.GetDlgItemText(102);
        TestDriver::Click(dlg, win::IDOK);
    });
    driver.ChooseNextMenuItem(11622);
    TestDriver::Click(d, 11621);
    Events();
    EXPECT_EQ(howMany, "12");
    EXPECT_EQ(before, "13");
    EXPECT_EQ(client->Count(), 24);
    // The main list follows the client's report.
    EXPECT_EQ(d.DlgItem<DListBox>(11542)->GetCount(), 24);
}

TEST_F(DataSetManagerTest, TheInputPageEditsTheChosenSetsOwnArrays) {
    Grid(2, 3, 2);
    ZuwsDialog& d = Open(kPageInput, 2);
    ASSERT_EQ(d.ShownPage(), kPageInput);
    auto* grid = d.DlgItem<DSetGrid>(11570);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Z, &client->At(2)->Z);
    EXPECT_GT(grid->Rows(), 0);
    EXPECT_GT(grid->Columns(), 0);
    EXPECT_TRUE(grid->Widget()->isVisible());
    client->At(2)->SetFlag(false, kSetUnsaved);
    d.Send(WM_DSETGRIDMODIFIED, 1, 1);
    EXPECT_TRUE(client->At(2)->flags & kSetUnsaved);
    // Leaving the page detaches the grid.
    TestDriver::PressKey(d, Qt::Key_L, Qt::AltModifier);
    Events();
    EXPECT_EQ(d.ShownPage(), kPageLayout);
    EXPECT_EQ(grid->Z, nullptr);
}

TEST_F(DataSetManagerTest, AFixedPreviewKeepsItsDiagramAndTakesTheNextSet) {
    ZuwsDialog& d = Open(kPageGraphics, 1);
    auto* preview = d.DlgItem<DiagControl>(11569);
    ASSERT_NE(preview, nullptr);
    Diagram* first = preview->CurrentDiagram();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(CurvesOf(*first).CurveAt(0), nullptr);
    TestDriver::Click(d, 11579);
    Choose(d, 11542, 2);
    EXPECT_EQ(preview->CurrentDiagram(), first);
    ASSERT_NE(CurvesOf(*first).CurveAt(0), nullptr);
    EXPECT_EQ(CurvesOf(*first).CurveAt(1), nullptr);
    // Without "Fix" a new diagram is made for the set.
    TestDriver::Click(d, 11579);
    Choose(d, 11542, 3);
    EXPECT_NE(preview->CurrentDiagram(), nullptr);
}

// A set with an array beside its curve (a Z that is neither grid nor point list)
// shows that array as a curve of its own over its index, in the second axis
// group, whether the preview is fixed or made anew.
TEST_F(DataSetManagerTest, ThePreviewShowsAFurtherArrayAsACurveOfItsOwn) {
    Store(client->At(2)->Z, {7, 8, 9, 10, 11, 12, 13});
    client->At(2)->noZ = 0;
    ZuwsDialog& d = Open(kPageGraphics, 1);
    auto* preview = d.DlgItem<DiagControl>(11569);
    ASSERT_NE(preview, nullptr);
    for (bool fixed : {false, true}) {
        if (fixed) {
            Choose(d, 11542, 1);
            TestDriver::Click(d, 11579);
        }
        Choose(d, 11542, 2);
        Diagram* shown = preview->CurrentDiagram();
        ASSERT_NE(shown, nullptr) << fixed;
        ASSERT_EQ(CurvesOf(*shown).curveCount, 2) << fixed;
        EXPECT_STREQ(CurvesOf(*shown).CurveAt(1)->name, "Z") << fixed;
        EXPECT_EQ(CurvesOf(*shown).CurveAt(1)->axisGroupMask, 2) << fixed;
        EXPECT_EQ(CurvesOf(*shown).CurveAt(1)->DataArray(1)->Count(), 7) << fixed;
    }
}

TEST_F(DataSetManagerTest, CtrlCAndCtrlVInTheListsCopyAndPasteTheirSet) {
    ZuwsDialog& d = Open(kPageLayout, 2);
    TestDriver::Focus(d, 11542);
    TestDriver::PressKey(d, Qt::Key_C, Qt::ControlModifier);
    Choose(d, 11542, 0);
    TestDriver::Focus(d, 11542);
    TestDriver::PressKey(d, Qt::Key_V, Qt::ControlModifier);
    Events();
    EXPECT_EQ(Values(client->At(0)->Y), Values(client->At(2)->Y));
    // The copy brings its name along.
    EXPECT_EQ(std::string(client->At(0)->Name()), "S2");
}

// A table copied as text from another program (a spreadsheet, an editor) goes
// into the set by Ctrl+V in the list: tab or semicolon columns, a decimal point
// or comma, header lines above the numbers skipped.
TEST_F(DataSetManagerTest, CtrlVPastesATextTableFromTheClipboardIntoTheSet) {
    struct Case {
        const char* text;
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {"Zeit\tSpannung\n0.5\t1.25\n1.5\t-2e3\n2.5\t7\n", {0.5, 1.5, 2.5}, {1.25, -2000, 7}},
        {"Messung 4\r\nt;U\r\n1,5;2,5\r\n2,5;-3,5\r\n", {1.5, 2.5}, {2.5, -3.5}},
    };
    ZuwsDialog& d = Open(kPageLayout, 1);
    for (const Case& c : cases) {
        ASSERT_EQ(CopyTextToClipboard(client->GetHandle(), c.text, true), nullptr);
        TestDriver::Focus(d, 11542);
        TestDriver::PressKey(d, Qt::Key_V, Qt::ControlModifier);
        Events();
        EXPECT_EQ(Values(client->At(1)->X), c.x) << c.text;
        EXPECT_EQ(Values(client->At(1)->Y), c.y) << c.text;
    }
    EXPECT_TRUE(driver.Boxes().empty());

    // Text without numbers: the reader's error in a box, the set kept.
    ASSERT_EQ(CopyTextToClipboard(client->GetHandle(), "Hallo Welt\n", true), nullptr);
    TestDriver::Focus(d, 11542);
    TestDriver::PressKey(d, Qt::Key_V, Qt::ControlModifier);
    Events();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Kann keine Daten finden!"), std::string::npos);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Einfügen");
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{2.5, -3.5}));
}

TEST_F(DataSetManagerTest, ShowingInTheDataViewAndEscapeClosing) {
    ZuwsDialog& d = Open(kPageLayout, 1);
    const int32_t before = WindowsOf<DataFrame>(*client);
    TestDriver::Click(d, 11537);
    Events();
    EXPECT_EQ(WindowsOf<DataFrame>(*client), before + 1);
    TestDriver::Focus(d, 11556);
    TestDriver::PressKey(d, Qt::Key_Escape);
    Events();
    EXPECT_EQ(DataSetManager::Of(*client).Dialog(), nullptr);
}

// The grid button opens the current set in a data-entry grid window.
TEST_F(DataSetManagerTest, TheGridButtonOpensTheSetInAGrid) {
    ZuwsDialog& d = Open(kPageLayout, 1);
    ASSERT_EQ(client->At(1)->gridWindow, nullptr);
    TestDriver::Click(d, 11539);
    Events();
    EXPECT_NE(client->At(1)->gridWindow, nullptr);
}

TEST_F(DataSetManagerTest, AWiderTallerWindowMovesThePagesAndGrowsTheLists) {
    ZuwsDialog& d = Open(kPageLayout, 0);
    QWidget* tabs = d.GetDlgItem(11568)->Widget();
    QWidget* list = d.GetDlgItem(11542)->Widget();
    QWidget* dimension = d.GetDlgItem(11552)->Widget();
    QWidget* setsMenu = d.GetDlgItem(11621)->Widget();
    const QRect t = tabs->geometry(), l = list->geometry(), b = dimension->geometry(),
                m = setsMenu->geometry();
    d.Widget()->resize(d.Widget()->width() + 60, d.Widget()->height() + 40);
    Events();
    EXPECT_EQ(tabs->geometry(), t.adjusted(60, 0, 60, 40));
    EXPECT_EQ(list->geometry(), l.adjusted(0, 0, 60, 40));
    EXPECT_EQ(dimension->geometry(), b.translated(60, 0));
    EXPECT_EQ(setsMenu->geometry(), m.translated(0, 40));
    // Smaller than the template: the controls stay where the template put them.
    d.Widget()->resize(d.Widget()->width() - 200, d.Widget()->height() - 100);
    Events();
    EXPECT_EQ(tabs->geometry(), t);
    EXPECT_EQ(list->geometry(), l);
}

TEST_F(DataSetManagerTest, AProjectRecordsTheOpenManagerAndOpensItAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string withManager = dir.path().toStdString() + "/mit.dpr";
    const std::string without = dir.path().toStdString() + "/ohne.dpr";
    client->SetManagerOpenerForTesting(&ToggleDataSetManager);
    ASSERT_TRUE(client->Projects().SaveProject(without.c_str(), 0));
    ZuwsDialog& d = Open(kPageEdit, 2);
    d.Widget()->move(40, 30);
    Events();
    ASSERT_TRUE(client->Projects().SaveProject(withManager.c_str(), 0));
    // Opening a project clears the present one: the manager closes.
    ASSERT_TRUE(client->Projects().OpenProject(without.c_str(), false));
    Events();
    EXPECT_EQ(DataSetManager::Of(*client).Dialog(), nullptr);
    ASSERT_TRUE(client->Projects().OpenProject(withManager.c_str(), false));
    Events();
    ZuwsDialog* again = DataSetManager::Of(*client).Dialog();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Widget()->pos(), QPoint(40, 30));
}

TEST_F(DataSetManagerTest, TheSetsMenuAndTheButtonsReachTheClientsOperations) {
    ZuwsDialog& d = Open(kPageLayout, 1);
    // "Markierten Datensatz leeren" is offered while the set holds data.
    driver.ChooseNextMenuItem(11623);
    TestDriver::Click(d, 11621);
    Events();
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_FALSE(client->At(1)->HoldsArrays());
    driver.ChooseNextMenuItem(0);
    TestDriver::Click(d, 11621);
    Events();
    ASSERT_EQ(driver.Menus().size(), 2u);
    for (const win::MenuItem& item : driver.Menus()[1].items)
        if (item.id == 11623) {
            EXPECT_FALSE(item.IsEnabled());
        }
    // "x " deletes the chosen set; a set with data is asked about first.
    Choose(d, 11542, 2);
    driver.AnswerNextBox(win::IDYES);
    TestDriver::Click(d, 11628);
    Events();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Datensatz 3 löschen?"));
    EXPECT_EQ(Names(), "S0  S3"); // set 2 was emptied, its name too
    // "<-->" exchanges the edit page's set with the chosen one.
    TestDriver::PressKey(d, Qt::Key_B, Qt::AltModifier);
    Events();
    Choose(d, 11542, 0);
    Choose(d, 11541, 2);
    TestDriver::Click(d, 11547);
    Events();
    EXPECT_EQ(Names(), "S3  S0");
}

TEST_F(DataSetManagerTest, PlottingWithCtrlHeldMakesCurvesThatReferToTheSet) {
    struct Case {
        std::optional<Qt::KeyboardModifiers> keys;
        bool refers;
    };
    const Case cases[] = {{std::nullopt, false}, {Qt::ControlModifier, true}};
    ZuwsDialog& d = Open(kPageLayout, 1);
    for (const Case& c : cases) {
        win::SetSimulatedModifiersForTesting(c.keys);
        TestDriver::Click(d, 11538);
        win::SetSimulatedModifiersForTesting(std::nullopt);
        Events();
        PlotFrame* newest = nullptr;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<PlotFrame*>(w)) newest = f;
        ASSERT_NE(newest, nullptr);
        Diagram* diagram = newest->Plot()->Current();
        ASSERT_NE(diagram, nullptr);
        ASSERT_NE(CurvesOf(*diagram).CurveAt(0), nullptr);
        const Arry* x = CurvesOf(*diagram).CurveAt(0)->DataArray(0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x == &client->At(1)->X || x->SameData(client->At(1)->X), c.refers) << c.refers;
        // A new plot with curves is unsaved work: its close asks, and No lets it go.
        driver.AnswerNextBox(win::IDNO);
        newest->CloseWindow(0);
        Events();
    }
}

TEST_F(DataSetManagerTest, DeletingTheShownSetLeavesTheManagerOnAnExistingOne) {
    ZuwsDialog& d = Open(kPageLayout, 3);
    ASSERT_EQ(d.Current(), 3);
    client->DeleteDataSets(2, 2);
    Events();
    EXPECT_GE(d.Current(), -1);
    EXPECT_LT(d.Current(), client->Count());
    EXPECT_EQ(d.DlgItem<DListBox>(11542)->GetCount(), 2);
    // Commands on the shown set do nothing harmful.
    TestDriver::Click(d, 11581);
    TestDriver::Click(d, 11565);
    Events();
    EXPECT_EQ(client->Count(), 2);
}

TEST_F(DataSetManagerTest, MaximizeGivesTheTemplateSizeOrExpandsAndMinimizeCollapses) {
    ZuwsDialog& d = Open(kPageEdit, 0);
    const QSize full = d.Widget()->size();
    d.Widget()->resize(full.width() + 80, full.height() + 50);
    Events();
    d.Widget()->setWindowState(Qt::WindowMaximized);
    Events();
    EXPECT_EQ(d.Widget()->size(), full);
    EXPECT_FALSE(d.Widget()->windowState() & Qt::WindowMaximized);
    d.Widget()->setWindowState(Qt::WindowMinimized);
    Events();
    EXPECT_EQ(d.ShownPage(), kPageCollapseTop);
    EXPECT_LT(d.Widget()->height(), full.height());
    d.Widget()->setWindowState(Qt::WindowMaximized);
    Events();
    EXPECT_EQ(d.ShownPage(), kPageEdit);
    EXPECT_EQ(d.Widget()->size(), full);
}

TEST_F(DataSetManagerTest, EveryPageIsTidy) {
    ZuwsDialog& d = Open(kPageLayout, 0);
    const char* shots[] = {"dset_manager_layout", "dset_manager_edit", "dset_manager_graphics",
                           "dset_manager_input"};
    for (int32_t page = kPageLayout; page <= kPageInput; ++page) {
        d.SwitchPage(page);
        Events();
        ExpectTidy(d, shots[page]);
    }
}

TEST_F(DataSetManagerTest, TheElementLabelNamesSectionsCutsAndReferences) {
    struct Case {
        bool section;
        bool cut;
        bool shared;
        const char* label;
    };
    const Case cases[] = {
        {false, false, false, "Elemente"},
        {true, false, false, "Elemente (Ausschnitt)"},
        {false, true, false, "Elemente (Schnitt)"},
        {true, true, false, "Elemente (Ausschnitt + Schnitt)"},
        {true, false, true, "Elemente (Ausschnitt, Referenz)"},
        {false, false, true, "Elemente (Referenz)"},
    };
    ZuwsDialog& d = Open(kPageLayout, 0);
    for (const Case& c : cases) {
        Grid(2, 5, 4);
        client->At(3)->Y.Destroy();
        if (c.section) client->At(2)->X.SubRangeN(1, 3, 1, 0);
        if (c.cut) client->At(2)->Z.FixDim(2, 1);
        if (c.shared) client->At(3)->Y.ShareData(client->At(2)->Y);
        Choose(d, 11542, 1);
        Choose(d, 11542, 2);
        EXPECT_EQ(Text(d, 11567), c.label);
    }
}

} // namespace

// Press on set n's entry of the manager's main list, move past the drag threshold,
// move to the global point and release there, as the mouse does.
void DragFromManager(ZuwsDialog& d, int32_t n, QPoint global) {
    auto* list = d.DlgItem<DListBox>(11542);
    int row = -1;
    for (int p = 0; p < list->GetCount(); ++p)
        if (list->SetAt(p) == n) row = p;
    ASSERT_GE(row, 0);
    DragListEntry(*list, row, global);
}

TEST_F(DataSetManagerTest, SetsDraggedFromTheManagerBecomeCurvesOfAPlotAndJoinADataView) {
    PlotWindow* plot =
        NewPlotFrame(client, NewDefaultDiagram(kDiagram2D), nullptr, nullptr, nullptr);
    ASSERT_NE(plot, nullptr);
    Events();
    ZuwsDialog& d = Open(kPageLayout, 0);
    d.Widget()->move(1000, 0); // beside the main frame
    Events();
    Diagram* diagram = plot->Current();
    ASSERT_NE(diagram, nullptr);
    const int32_t curves = CurvesOf(*diagram).curveCount;
    QWidget* area = plot->Widget();
    const QPoint onPlot = area->mapToGlobal(area->rect().center());
    ASSERT_EQ(QApplication::widgetAt(onPlot), area);
    DragFromManager(d, 2, onPlot);
    ASSERT_EQ(CurvesOf(*diagram).curveCount, curves + 1);
    EXPECT_STREQ(CurvesOf(*diagram).CurveAt(curves)->name, "S2");
    EXPECT_EQ(d.DlgItem<DListBox>(11542)->DragState(), 0);
    // The details still show the set the drag began on.
    EXPECT_EQ(d.Current(), 2);
    EXPECT_EQ(d.GetWindowText(), "Datensatz 3: S2");
    EXPECT_EQ(Text(d, 11566), "S2");

    // Onto a data view: the set joins the sets it shows.
    client->Chain().SetAllFlags(kSetInView, false);
    client->At(0)->SetFlag(true, kSetInView);
    DataFrame* view = NewDataView(*client, kSetInView);
    ASSERT_NE(view, nullptr);
    Events();
    QWidget* viewArea = view->View()->Widget();
    const QPoint onView = viewArea->mapToGlobal(viewArea->rect().center());
    ASSERT_EQ(QApplication::widgetAt(onView), viewArea);
    DragFromManager(d, 2, onView);
    EXPECT_TRUE(view->View()->IsShown(2));
    EXPECT_EQ(CurvesOf(view->View()->Diag()).curveCount, 2);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DataSetManagerTest, AfterADeleteTheDetailsShowTheSetNowSelected) {
    ZuwsDialog& d = Open(kPageLayout, 1);
    ASSERT_EQ(d.Current(), 1);
    client->At(2)->X.Destroy();
    Store(client->At(2)->X, {1, 2, 3, 4, 5});
    Store(client->At(2)->Y, {1, 2, 3, 4, 5});
    // The shown set goes; the set after it moves up under its number.
    client->DeleteDataSets(1, 1);
    Events();
    ASSERT_EQ(d.DlgItem<DListBox>(11542)->CurrentSet(), 1);
    EXPECT_EQ(d.Current(), 1);
    EXPECT_EQ(d.GetWindowText(), "Datensatz 2: S2");
    EXPECT_EQ(Text(d, 11566), "S2");
    EXPECT_EQ(Text(d, 11556), "5");
    // The last set goes while it is shown: the new last one is.
    ZuwsDialog& again = Open(kPageLayout, 2);
    ASSERT_EQ(again.Current(), 2);
    client->DeleteDataSets(2, 1);
    Events();
    EXPECT_EQ(again.Current(), 1);
    EXPECT_EQ(again.GetWindowText(), "Datensatz 2: S2");
}

namespace {

// The manager as its menu command opens it, shown and active.
ZuwsDialog* OpenByCommand(Velquo& client) {
    client.SetManagerOpenerForTesting(&ToggleDataSetManager);
    client.Send(win::WM_COMMAND, kSetManagerCommand, 0);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    auto* manager = dynamic_cast<DataSetManager*>(client.ManagerDialogs());
    ZuwsDialog* dlg = manager ? manager->Dialog() : nullptr;
    if (!dlg) return nullptr;
    QApplication::setActiveWindow(dlg->Widget());
    if (!QTest::qWaitForWindowActive(dlg->Widget())) return nullptr;
    return dlg;
}

} // namespace

// The pages as a person sees them after a click on their tabs ("<<" and "^" fold
// the window, they show no page): no cut text, no control on another or on a
// group's frame, no mnemonic twice, every control reached by Tab.
TEST_F(DataSetManagerTest, EveryPageShownByItsTabPassesTheDialogCheck) {
    ZuwsDialog* dlg = OpenByCommand(*client);
    ASSERT_NE(dlg, nullptr);
    std::string report;
    for (const std::string& p : win::PageProblems(*dlg, 11568, kPageCollapseColumn))
        report += p + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

// Opened by its command, the manager has the focus on its list of data sets, and
// every tab, the "^" at the right end too, lies whole within the tab bar and the
// window.
TEST_F(DataSetManagerTest, OpensWithTheFocusOnTheListAndEveryTabWhole) {
    ZuwsDialog* dlg = OpenByCommand(*client);
    ASSERT_NE(dlg, nullptr);
    QWidget* list = dlg->GetDlgItem(11542)->Widget();
    // The control that takes the focus whenever the window is activated.
    QWidget* focus = dlg->Widget()->focusWidget();
    EXPECT_TRUE(focus && (focus == list || list->isAncestorOf(focus)))
        << (focus ? focus->metaObject()->className() : "no focus");
    auto* bar = qobject_cast<QTabBar*>(dlg->GetDlgItem(11568)->Widget());
    ASSERT_NE(bar, nullptr);
    const QRect inWindow(bar->mapTo(dlg->Widget(), QPoint(0, 0)), bar->size());
    EXPECT_TRUE(dlg->Widget()->rect().contains(inWindow));
    EXPECT_GE(bar->height(), bar->fontMetrics().height());
    for (int tab = 0; tab < bar->count(); ++tab) {
        const QRect r = bar->tabRect(tab);
        EXPECT_TRUE(r.left() >= 0 && r.right() < bar->width())
            << bar->tabText(tab).toStdString() << " at " << r.x() << "+" << r.width()
            << " in a bar " << bar->width() << " wide";
        EXPECT_GE(r.width(),
                  bar->fontMetrics().horizontalAdvance(win::ShownText(bar->tabText(tab)).trimmed()))
            << bar->tabText(tab).toStdString();
    }
}
