// The data-entry dialog with its owner (hand-over, reload, synchronisation state,
// caption, context menu) and the grid input dialog for arrays and data sets.
#include "uikit/dialogs/window_messages.h"
#include "uikit/grid/grid_dialog.h"

#include "core/datasets/dset.h"
#include "support/uikit/grid_test_util.h"
#include "uikit/grid/dbl_grid.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_input_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Drives two grid dialogs through simulated keys, clicks and commands and checks what reaches
// their data. In the first group a data-entry dialog sends its requests to an owner window, which
// logs them and passes them to a callback set by the test; the reply value, the status field and
// the copied arrays then decide synchronisation state, caption and message boxes. In the second
// group a modal dialog edits an array or data set directly, so the user's actions are queued in
// the driver before the modal loop starts. Both fixtures register the resources before a dialog is
// created.
void RegisterUikitResources();

namespace {

using namespace win;
using namespace gridtest;

// The input table's part of the help, as a caller names it.
constexpr int32_t kTableHelp = 7740;
using ::testing::HasSubstr;

// The same value is given to the dialog's constructor and compared in the owner's WindowProc, so
// both ends must use this constant.
constexpr UINT kOwnerMessage = WM_GRIDOWNERREQUEST;

// The owner: answers the dialog's requests by a function of the test and keeps
// the data set it gives.
class OwnerGridDialogs : public HostDialog {
public:
    // Logs first and answers second, so a code is on record even when no callback is set. Key
    // presses travel on to HostDialog after being logged, while owner requests end here. A request
    // without a callback gets 0, which the dialog takes as an owner that did not handle it.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_KEYDOWN) keys.push_back(static_cast<UINT>(wParam));
        if (msg == kOwnerMessage) {
            codes.push_back(static_cast<int32_t>(wParam));
            // The state notice returns before lParam is cast, so it is never read as a request and
            // the callback does not see it.
            if (wParam == kGridStateChanged) return 0;
            auto* r = reinterpret_cast<GridDialogRequest*>(lParam);
            if (answer) return answer(static_cast<int32_t>(wParam), *r);
            return 0;
        }
        return HostDialog::WindowProc(msg, wParam, lParam);
    }
    // Empty means that requests are answered with 0. TearDown closes an open dialog after the test
    // body has returned, and requests sent then still arrive here, so a callback that uses locals
    // of the test must check the code before touching them.
    std::function<LRESULT(int32_t, GridDialogRequest&)> answer;
    // In order of arrival, state notices included, so back() is the latest request.
    std::vector<int32_t> codes;
    std::vector<UINT> keys; // key presses passed on by the dialog
    // The dialog gets the address of this member, so the owner has to outlive it.
    d2DSet data;
};

class GridDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUikitResources();
        owner = std::make_unique<OwnerGridDialogs>();
        owner->Create();
        Fill1D(owner->data.X, {1, 2, 3});
        Fill1D(owner->data.Y, {4, 5, 6});
        owner->data.noZ = 1;
    }
    // The dialog goes before the owner because it was built with raw pointers to the owner and its
    // data. Destroy is called directly, since the IDCANCEL command would ask about changed data.
    // Releasing the modifiers keeps a held Ctrl or Shift from leaking into the next test.
    void TearDown() override {
        if (dialog && dialog->IsCreated()) dialog->Destroy(IDCANCEL);
        dialog.reset();
        owner.reset();
        TestDriver::ReleaseModifiers();
    }
    // A second call replaces the dialog of the first, so references returned earlier are no longer
    // valid.
    GridDialog& Open(const char* title = "Messung") {
        dialog = std::make_unique<GridDialog>(owner.get(), title, kOwnerMessage, &owner->data);
        dialog->Create();
        ShowAndPaint(*dialog, *dialog->Grid());
        return *dialog;
    }
    int32_t CountCode(int32_t code) const {
        return static_cast<int32_t>(std::count(owner->codes.begin(), owner->codes.end(), code));
    }
    // The user changes the current cell.
    void Edit(const char* text) {
        Type(*dialog->Grid(), text);
        Key(*dialog->Grid(), Qt::Key_Return);
    }

    TestDriver driver;
    std::unique_ptr<OwnerGridDialogs> owner;
    std::unique_ptr<GridDialog> dialog;
};

TEST_F(GridDialogTest, ModifyingACellInStepMarksTheCaption) {
    GridDialog& d = Open();
    // The states met in these tests are 0 after opening or a successful reload, -1 after a change
    // in the grid, 1 after a failed reload, and 2 after a hand-over answered with status 2.
    EXPECT_EQ(d.GetSyncState(), 0);
    Edit("9");
    // Lets posted messages arrive before state and caption are checked.
    QApplication::processEvents();
    EXPECT_EQ(d.GetSyncState(), -1);
    bool told = false;
    for (const auto& m : owner->messages)
        told = told || (m.msg == WM_CHANGESTATE && m.lParam == 1);
    EXPECT_TRUE(told);
    EXPECT_GE(CountCode(kGridStateChanged), 1);
    // The star stands for unsaved changes in the grid and the bracketed form for lost
    // synchronisation. They are independent: a refused reload gives the brackets without the star.
    EXPECT_EQ(d.GetWindowText(), "* [Messung - nicht synchronisiert]");
    // The owner's data change only when they are handed over.
    EXPECT_EQ(Values(owner->data.X), (std::vector<double>{1, 2, 3}));
}

TEST_F(GridDialogTest, HandOverWithDataReferencedElsewhere) {
    GridDialog& d = Open();
    Edit("9");
    owner->answer = [&](int32_t code, GridDialogRequest& r) -> LRESULT {
        if (code != kGridTakeOver) return 0;
        // The owner copies the array while it handles the request; the dialog itself does not
        // write to the owner's data set.
        owner->data.X.Copy(*r.X, 0);
        // This status comes back as the synchronisation state, hence the 2 expected below.
        r.status = 2;
        return kGridRequestHandled;
    };
    d.Send(WM_COMMAND, MAKEWPARAM(uint32_t(IDC_GRIDDLG_APPLY), BN_CLICKED), 0);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(d.GetSyncState(), 2);
    EXPECT_FALSE(d.Grid()->HasChanges());
    EXPECT_EQ(d.GetWindowText(), "Messung");
    EXPECT_EQ(Values(owner->data.X), (std::vector<double>{9, 2, 3}));
}

TEST_F(GridDialogTest, HandOverFailuresAreReportedAndTheGridStaysModified) {
    // The reply is judged before the status: 0 means no connection even though the status is 0
    // too. With a handled request, a negative status selects the message, -4 fails without a box,
    // and a number without its own text, such as -7, gets the general one.
    struct Case {
        int32_t status;
        LRESULT reply;
        const char* text; // null: no box
    } cases[] = {
        {-4, kGridRequestHandled, nullptr},
        {-1, kGridRequestHandled,
         "Fehler bei der Datenübergabe: Besitzer kann die Daten nicht übernehmen!"},
        {-2, kGridRequestHandled,
         "Fehler bei der Datenübergabe: Die Zieldaten existieren nicht mehr!"},
        {-3, kGridRequestHandled,
         "Fehler bei der Datenübergabe: Besitzer akzeptiert das Datenformat nicht!"},
        {-7, kGridRequestHandled, "Fehler bei der Datenübergabe: (Unbekannte Fehlerursache)"},
        {0, 0, "Fehler bei der Datenübergabe: Keine Verbindung zum Besitzer der Daten!"}};
    for (const Case& c : cases) {
        driver.ClearBoxes();
        GridDialog& d = Open();
        Edit("9");
        owner->answer = [&](int32_t, GridDialogRequest& r) -> LRESULT {
            r.status = c.status;
            return c.reply;
        };
        EXPECT_FALSE(d.TransferToOwner()) << c.status;
        if (c.text) {
            ASSERT_EQ(driver.Boxes().size(), 1u) << c.status;
            EXPECT_EQ(driver.Boxes()[0].text, c.text);
            EXPECT_EQ(driver.Boxes()[0].type & MB_ICONMASK, MB_ICONERROR);
        } else {
            EXPECT_TRUE(driver.Boxes().empty());
        }
        // After a failure the grid must still count as changed, otherwise closing it would lose
        // the input unasked.
        EXPECT_TRUE(d.Grid()->HasChanges()) << c.status;
        EXPECT_EQ(Values(owner->data.X), (std::vector<double>{1, 2, 3}));
        // The callback refers to the loop variable, so it is dropped before the next case. With
        // the modified mark cleared, closing has no pending changes to deal with.
        owner->answer = nullptr;
        d.Grid()->SetModified(false);
        dialog->Destroy(IDCANCEL);
    }
}

TEST_F(GridDialogTest, AFailedReloadLeavesTheDataAndSaysSo) {
    GridDialog& d = Open();
    owner->answer = [](int32_t, GridDialogRequest& r) -> LRESULT {
        r.status = -1;
        return kGridRequestHandled;
    };
    EXPECT_FALSE(d.Reload(false));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Fehler: Die Datenübergabe ist fehlgeschlagen!");
    EXPECT_EQ(Values(*d.Grid()->X), (std::vector<double>{1, 2, 3}));
    // The grid keeps its values, yet the state is 1 because it can no longer be said to match the
    // owner.
    EXPECT_EQ(d.GetSyncState(), 1);
}

TEST_F(GridDialogTest, ReloadRefusesDataTheGridCannotShow) {
    GridDialog& d = Open();
    // The data set has a two by two Z and neither X nor Y, which fits neither the list nor the
    // grid layout.
    d2DSet flat;
    const int32_t sizes[2] = {2, 2};
    flat.Z.ConstructN(kArryDouble, 2, sizes);
    owner->answer = [&](int32_t code, GridDialogRequest& r) -> LRESULT {
        if (code != kGridGiveData) return 0;
        r.status = 0;
        // With status 0 the X field carries a whole data set, hence the cast. With
        // kGridArraysGiven, as in the next test, the fields are separate arrays.
        r.X = reinterpret_cast<Arry*>(&flat);
        return kGridRequestHandled;
    };
    EXPECT_FALSE(d.Reload(false));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("In Dateneingaben können entweder"));
    EXPECT_EQ(Values(*d.Grid()->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(d.GetSyncState(), 1);
    EXPECT_EQ(d.GetWindowText(), "[Messung - nicht synchronisiert]");
}

TEST_F(GridDialogTest, ReloadTakesTheOwnersArrays) {
    GridDialog& d = Open();
    Arry x;
    Fill1D(x, {7, 8});
    owner->answer = [&](int32_t code, GridDialogRequest& r) -> LRESULT {
        // Other requests return before x is used; one that comes while TearDown closes the dialog
        // would find x already gone.
        if (code != kGridGiveData) return 0;
        r.status = kGridArraysGiven;
        r.X = &x;
        r.Y = nullptr;
        r.Z = nullptr;
        return kGridRequestHandled;
    };
    EXPECT_TRUE(d.Reload(false));
    EXPECT_EQ(Values(*d.Grid()->X), (std::vector<double>{7, 8}));
    EXPECT_EQ(d.GetSyncState(), 0);
}

TEST_F(GridDialogTest, TheOwnerMayShowItsOwnContextMenu) {
    GridDialog& d = Open();
    owner->answer = [](int32_t code, GridDialogRequest& r) -> LRESULT {
        // Status 0 tells the dialog that the owner has dealt with the menu, so it shows none.
        if (code == kGridContextMenu) r.status = 0;
        return kGridRequestHandled;
    };
    POINT p{30, 30};
    d.Send(WM_DSETGRIDMENU, 0, reinterpret_cast<LPARAM>(&p));
    EXPECT_TRUE(driver.Menus().empty());
    // Without a callback the owner replies 0 and the dialog falls back to its own menu.
    owner->answer = nullptr;
    d.Send(WM_DSETGRIDMENU, 0, reinterpret_cast<LPARAM>(&p));
    EXPECT_EQ(driver.Menus().size(), 1u);
}

TEST_F(GridDialogTest, OkHandsTheChangesOverAndCancelAsks) {
    GridDialog& d = Open();
    owner->answer = [&](int32_t code, GridDialogRequest& r) -> LRESULT {
        if (code == kGridTakeOver) owner->data.Y.Copy(*r.Y, 0);
        return kGridRequestHandled;
    };
    // Tab moves from the X column to the Y column, so the 11 replaces the 4 in Y and X stays as it
    // was.
    Key(*d.Grid(), Qt::Key_Tab);
    Edit("11");
    d.Send(WM_COMMAND, MAKEWPARAM(uint32_t(IDOK), BN_CLICKED), 0);
    EXPECT_EQ(Values(owner->data.Y), (std::vector<double>{11, 5, 6}));
    EXPECT_FALSE(d.IsCreated());
    // The release must come last, after the hand-over, because it ends the dialog's use of the
    // owner's data.
    EXPECT_EQ(owner->codes.back(), kGridRelease);

    GridDialog& e = Open();
    Edit("12");
    // IDCANCEL here answers the question about discarding, so it is the closing that gets
    // cancelled and the dialog stays. The second attempt below has no queued answer and closes.
    driver.AnswerNextBox(IDCANCEL);
    e.Send(WM_COMMAND, MAKEWPARAM(uint32_t(IDCANCEL), BN_CLICKED), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("Geänderte Daten verwerfen ?"));
    EXPECT_TRUE(e.IsCreated());
    e.Send(WM_COMMAND, MAKEWPARAM(uint32_t(IDCANCEL), BN_CLICKED), 0);
    EXPECT_FALSE(e.IsCreated());
}

TEST_F(GridDialogTest, CtrlSGoesToTheOwnerAsAKeyPress) {
    GridDialog& d = Open();
    Key(*d.Grid(), Qt::Key_S, Qt::ControlModifier);
    Key(*d.Grid(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    // The owner sees virtual key codes, which for letters and digits equal the upper-case ASCII
    // characters. Ctrl+Shift+3 therefore arrives as '3' and not as the shifted character.
    EXPECT_EQ(owner->keys, (std::vector<UINT>{'S', '3'}));
}

TEST_F(GridDialogTest, WithoutATitleTheDialogFillsItsOwnerAndHasNoHelp) {
    dialog = std::make_unique<GridDialog>(owner.get(), nullptr, kOwnerMessage, &owner->data);
    ASSERT_TRUE(dialog->Create());
    ShowAndPaint(*dialog, *dialog->Grid());
    EXPECT_EQ(dialog->GetDlgItem(CM_DLGHELP), nullptr);
    // With a null title the dialog is a child widget inside its owner instead of a window of its
    // own, and the grid starts in its top left corner.
    EXPECT_FALSE(dialog->Widget()->isWindow());
    EXPECT_EQ(dialog->Widget()->size(), owner->Widget()->size());
    EXPECT_EQ(dialog->Grid()->GetX(), 0);
    EXPECT_EQ(dialog->Grid()->GetY(), 0);
}

// ---------------------------------------------------------------------------
// The grid input dialog.

class GridInputDialogTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterUikitResources(); }
    void TearDown() override { TestDriver::ReleaseModifiers(); }
    TestDriver driver;
};

// Yields null when the control is missing or is no grid. A grid that has not been painted yet is
// painted at once and pending events are drained, so that keys sent afterwards meet a grid that is
// fully set up.
TGrid* GridOf(Window& dialog) {
    auto* g = dynamic_cast<TGrid*>(dialog.ChildWithId(IDC_GRIDINPUT_GRID));
    if (g && g->NotYetPainted() && g->Widget()) g->Widget()->repaint();
    QApplication::processEvents();
    return g;
}

TEST_F(GridInputDialogTest, ATwoDimensionalArrayIsShownTransposedAndStoredBackInItsShape) {
    Arry a;
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(kArryDouble, 2, sizes);
    // Each value spells its own indexes: element (2, 3) is 23.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 4; ++j)
            *static_cast<double*>(a.Array2DElementPtr(i, j)) = 10 * i + j;
    GridInputDialog d(nullptr, "Tabelle", "Werte:", &a, kTableHelp);
    // Has to be queued before RunModal, which returns only when the dialog is closed; the callback
    // must therefore end with a click that closes it.
    driver.OnNextModal([&](Window& w) {
        TGrid* g = GridOf(w);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Columns(), 4);
        EXPECT_EQ(g->Rows(), 3);
        // Rows count from 0 and columns from 1, with the first dimension running down and the
        // second across. Row 2, column 4 is thus element (2, 3), or 10 * 2 + 3.
        EXPECT_EQ(*static_cast<const double*>(g->GetCell(2, 4)), 23);
        g->MoveCursor(2, true);
        g->ActivateColumn(4);
        // No Return follows, so OK itself must take over the text still in the editor.
        Type(*g, "99");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(d.RunModal(), IDOK);
    ASSERT_EQ(a.NumDims(), 2);
    EXPECT_EQ(a.DimSize(0), 3);
    EXPECT_EQ(a.DimSize(1), 4);
    EXPECT_EQ(a.Array2DElement(2, 3), 99);
    EXPECT_EQ(a.Array2DElement(1, 2), 12);
}

TEST_F(GridInputDialogTest, AOneDimensionalArrayIsOneColumnWithRowsFromOne) {
    Arry a;
    Fill1D(a, {1, 2, 3, 4, 5});
    GridInputDialog d(nullptr, "Tabelle", "Werte:", &a, kTableHelp);
    driver.OnNextModal([&](Window& w) {
        TGrid* g = GridOf(w);
        EXPECT_EQ(g->Columns(), 1);
        EXPECT_EQ(g->Rows(), 5);
        // The titles count from 1 although the row index starts at 0.
        EXPECT_STREQ(g->RowTitle(0), " 1 ");
        EXPECT_STREQ(g->RowTitle(4), " 5 ");
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_GRIDINPUT_PROMPT), "Werte:");
        Type(*g, "7");
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(d.RunModal(), IDCANCEL);
    // The typed 7 was still in the editor, and Cancel leaves the caller's array as it was.
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST_F(GridInputDialogTest, AnInvalidCellKeepsTheDialogOpen) {
    Arry a;
    Fill1D(a, {1, 2});
    GridInputDialog d(nullptr, "Tabelle", "Werte:", &a, "Hinweis");
    driver.OnNextModal([&](Window& w) {
        TGrid* g = GridOf(w);
        Type(*g, "abc");
        // The invalid text brings up a box and OK is refused, so the modal loop goes on and the
        // same callback can correct the cell.
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated());
        EXPECT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(static_cast<Dialog&>(w).GetDlgItem(CM_DLGHELP), nullptr);
        g->GetEditor()->SetWindowText("5");
        // Text set from the program is not typed input, so the mark is set by hand to have OK read
        // the editor again.
        g->GetEditor()->SetModified(true);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(d.RunModal(), IDOK);
    EXPECT_EQ(Values(a), (std::vector<double>{5, 2}));
}

TEST_F(GridInputDialogTest, AnArrayWithoutDataIsAnEmptyTable) {
    Arry a;
    GridInputDialog d(nullptr, "Tabelle", "Werte:", &a, kTableHelp);
    driver.OnNextModal([&](Window& w) {
        TGrid* g = GridOf(w);
        EXPECT_EQ(g->Rows(), 0);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(d.RunModal(), IDOK);
    // OK on an empty table must not give the array any dimensions.
    EXPECT_EQ(a.NumDims(), 0);
}

TEST_F(GridInputDialogTest, ADataSetIsEditedInADataSetGrid) {
    d2DSet set;
    Fill1D(set.X, {1, 2, 3});
    Fill1D(set.Y, {4, 5, 6});
    const int32_t sizes[3] = {2, 2, 2};
    set.Z.ConstructN(kArryDouble, 3, sizes); // not shown in a list: stays as it is
    set.noZ = 1;
    GridInputDialog d(nullptr, "Daten", "Datensatz:", &set, "", kTableHelp);
    d.SetEditorFlag(true);
    driver.OnNextModal([&](Window& w) {
        auto* g = dynamic_cast<DSetGrid*>(GridOf(w));
        ASSERT_NE(g, nullptr);
        // Only X and Y get columns; the three-dimensional Z is passed by.
        EXPECT_EQ(g->ColumnCount(), 2);
        // 1e400 lies beyond the largest double, about 1.8e308, so it is stored as infinity and OK
        // accepts it.
        Type(*g, "1e400");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(d.RunModal(), IDOK);
    EXPECT_TRUE(std::isinf(set.X.Value1D(0)));
    EXPECT_EQ(Values(set.Y), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(set.Z.NumDims(), 3);
}

} // namespace
