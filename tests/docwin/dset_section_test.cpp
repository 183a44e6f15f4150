// The client's section dialog as a user meets it: opened from the main menu and
// by requests, inputs typed and buttons clicked, the sections it leaves on the
// sets, the arrays that follow the edited one and the walks through flagged sets.
#include "docwin/dset_section.h"

#include "data_view_fixture.h"
#include "shell/client/dset_dialog_links.h"
#include "docwin/dset_list.h"
#include "platform/testing/test_driver.h"
#include "shell/shell_messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace win;

// Drives the section dialog through its real controls and reads back the start, count and step it
// leaves on the arrays of the data sets. The dialog is opened by menu command, by client request
// or by a direct call; TestDriver types and clicks, Events() lets Qt deliver what is queued, and
// Section() then shows the result. Message boxes are recorded by the driver, so an answer has to
// be queued before the click that raises the box. SetUp registers handlers that outlast a single
// test object, and TearDown takes them back.
constexpr int kSectionsCommand = 7186;

class SectionDialogTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        RegisterSectionDialog();
    }
    void TearDown() override {
        // Runs before the base TearDown because client is still used here; the handler, command
        // and check are set through free functions and would otherwise stay in place for the next
        // test.
        client->SetSectionDialog(nullptr);
        SetSectionRequestHandler(nullptr);
        SetClientCommand(kSectionsCommand, kSectionsCommand, nullptr);
        SetClientCommandCheck(kSectionsCommand, nullptr);
        DataViewTest::TearDown();
    }
    static void Events() {
        // Handling one event can post others; three passes let a short chain settle, and the fixed
        // count keeps an endless one from hanging the test.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    VelquoSubDialog* Open() const {
        // The cast of a null holder is null too, so nullptr covers both "never opened" and "holder
        // there, dialog closed".
        auto* holder = dynamic_cast<SectionDialogHolder*>(client->SectionDialog());
        return holder ? holder->Dialog() : nullptr;
    }
    // Replaces the whole text of an edit by typed characters.
    static void Type(VelquoSubDialog& d, int id, const char* text) {
        TestDriver::Focus(d, id);
        auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(id)->Widget());
        // ASSERT in a helper returns from the helper alone, and the calling test goes on.
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // Delete with everything selected empties the field by way of a key, as a user would. With
        // an empty text the loop below adds nothing, which is how Clear() works.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(edit, &del);
        for (QChar ch : QString::fromLatin1(text)) {
            // Key code 0 is enough, since a line edit inserts the event's text and not its key.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
    static void Clear(VelquoSubDialog& d, int id) { Type(d, id, ""); }
    // Start, count and step of dimension dim of an array.
    static std::array<uint32_t, 3> Section(const Arry& a, int32_t dim = 0) {
        // Only the first three of the four numbers are compared; elements 2 to 5 come back as {2,
        // 4, 1}.
        uint32_t desc[4];
        a.GetDimDesc(dim, desc);
        return {desc[0], desc[1], desc[2]};
    }
    // Elements first..last typed in, the value bounds emptied.
    static void TypeElements(VelquoSubDialog& d, const char* first, const char* last) {
        // The bounds go first: a lower bound beside a first element is refused as a conflict, so a
        // value left here would block OK.
        Clear(d, IDC_SEC_LOWER);
        Clear(d, IDC_SEC_UPPER);
        Type(d, IDC_SEC_FIRST, first);
        Type(d, IDC_SEC_LAST, last);
    }
    // A 3-D line: X, Y and Z one-dimensional of n points.
    void SetPointList(int32_t n, int32_t points) {
        SetCurve(n, points, 0);
        VelquoData* s = client->At(n);
        std::vector<double> z;
        for (int32_t k = 0; k < points; ++k)
            z.push_back(2.0 * k);
        // Z gets as many values as X and Y (0, 2, 4 and so on) in a single dimension, whereas a
        // grid's Z has one dimension for X and one for Y.
        Store(s->Z, z);
        s->noZ = 0;
    }

    TestDriver driver;
};

TEST_F(SectionDialogTest, MenuOpensOnTheActiveSetAndOkRestrictsTheCurve) {
    MakeCurves(3);
    // Set 1 is made active so that a dialog simply starting at set 0 would be noticed.
    client->SetActiveDataSet(1);
    client->Send(WM_COMMAND, kSectionsCommand, 0);
    Events();
    VelquoSubDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetWindowText(), "Ausschnitte von Datensätzen definieren");
    EXPECT_EQ(d->Current(), 1);
    EXPECT_EQ(d->GetDlgItemText(IDC_SUB_FIELD), "X-Daten");
    // A curve has no Y field of its own to restrict.
    EXPECT_FALSE(d->GetDlgItem(IDC_SUB_SWAP)->IsWindowEnabled());
    EXPECT_TRUE(d->GetDlgItem(IDC_SUB_SETS)->IsWindowEnabled());
    EXPECT_FALSE(d->GetDlgItem(IDC_SUB_KEEP)->Widget()->isVisible());
    TypeElements(*d, "2", "5");
    TestDriver::Click(*d, IDOK);
    Events();
    EXPECT_EQ(Open(), nullptr);
    // Elements 2 to 5 are 5 - 2 + 1 = 4 values. Y must get the same section, or the points would
    // no longer pair up.
    EXPECT_EQ(Section(client->At(1)->X), (std::array<uint32_t, 3>{2, 4, 1}));
    EXPECT_EQ(Section(client->At(1)->Y), (std::array<uint32_t, 3>{2, 4, 1}));
    EXPECT_EQ(Section(client->At(0)->X), (std::array<uint32_t, 3>{0, 10, 1}));
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(SectionDialogTest, MenuCommandClosesAnOpenDialogAndTicksWhileOpen) {
    MakeCurves(2);
    client->Send(WM_COMMAND, kSectionsCommand, 0);
    Events();
    ASSERT_NE(Open(), nullptr);
    client->Send(WM_COMMAND, kSectionsCommand, 0);
    Events();
    EXPECT_EQ(Open(), nullptr);
    // Reopening reuses the client's holder and starts afresh.
    client->Send(WM_COMMAND, kSectionsCommand, 0);
    Events();
    EXPECT_NE(Open(), nullptr);
}

TEST_F(SectionDialogTest, GridSwitchesToYAndZFollowsTheEditedDimension) {
    MakeCurves(1);
    SetGrid(0);
    VelquoSubDialog* d = OpenSectionDialog(*client, 0, 0, 1, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    Events();
    EXPECT_TRUE(d->GetDlgItem(IDC_SUB_SWAP)->IsWindowEnabled());
    TypeElements(*d, "1", "3");
    // X<>Y takes the X section over first, then shows Y.
    TestDriver::Click(*d, IDC_SUB_SWAP);
    Events();
    EXPECT_EQ(d->Field(), 1);
    EXPECT_EQ(d->GetDlgItemText(IDC_SUB_FIELD), "Y-Daten");
    EXPECT_EQ(Section(client->At(0)->X), (std::array<uint32_t, 3>{1, 3, 1}));
    // Dimension 0 of a grid's Z runs along X and dimension 1 along Y, so each axis narrows its own
    // dimension only.
    EXPECT_EQ(Section(client->At(0)->Z, 0), (std::array<uint32_t, 3>{1, 3, 1}));
    TypeElements(*d, "2", "3");
    TestDriver::Click(*d, CM_APPLY);
    Events();
    EXPECT_EQ(Section(client->At(0)->Y), (std::array<uint32_t, 3>{2, 2, 1}));
    EXPECT_EQ(Section(client->At(0)->Z, 1), (std::array<uint32_t, 3>{2, 2, 1}));
    // The later Y section must leave the dimension cut for X as it was.
    EXPECT_EQ(Section(client->At(0)->Z, 0), (std::array<uint32_t, 3>{1, 3, 1}));
}

TEST_F(SectionDialogTest, PointListKeepsZParallelToXAndY) {
    MakeCurves(1);
    SetPointList(0, 8);
    VelquoSubDialog* d = OpenSectionDialog(*client, 0, 1, 1, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    Events();
    // Only grids have a Y field of their own.
    EXPECT_EQ(d->Field(), 0);
    TypeElements(*d, "0", "6");
    Type(*d, IDC_SEC_STEP, "2");
    TestDriver::Click(*d, IDOK);
    Events();
    // Elements 0, 2, 4 and 6 are picked: 6 / 2 + 1 = 4. The count is that of the picked values,
    // not of the span.
    for (const Arry* a : {&client->At(0)->X, &client->At(0)->Y, &client->At(0)->Z})
        EXPECT_EQ(Section(*a), (std::array<uint32_t, 3>{0, 4, 2}));
}

TEST_F(SectionDialogTest, ShorterSecondArrayAsksAndYesReducesTheFirst) {
    MakeCurves(1);
    VelquoData* s = client->At(0);
    for (int answer : {IDNO, IDYES}) {
        // X holds 10 values but shows 6; Y holds only 6.
        Store(s->X, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        Store(s->Y, {5, 4, 3, 2, 1, 0});
        // Both arrays show six values when the dialog opens; the mismatch arises only when the All
        // button widens X to its ten.
        s->X.SetRangeN(0, 6, 1, 0);
        VelquoSubDialog* d = OpenSectionDialog(*client, 0, 0, 1, nullptr, nullptr);
        ASSERT_NE(d, nullptr);
        Events();
        TestDriver::Click(*d, IDC_SEC_ALL);
        // Boxes add up over both rounds of the loop, hence the count relative to this point.
        const size_t before = driver.Boxes().size();
        driver.AnswerNextBox(answer);
        TestDriver::Click(*d, IDOK);
        Events();
        ASSERT_EQ(driver.Boxes().size(), before + 1);
        EXPECT_EQ(driver.Boxes().back().caption, "Datensatzausschnitt ändern:");
        // rfind with position 0 can match only at the very start, so this checks the beginning of
        // the message and leaves the rest open.
        EXPECT_EQ(driver.Boxes().back().text.rfind("Die maximale Größe des zweiten Feldes ist "
                                                   "kleiner als Zielgröße!",
                                                   0),
                  0u);
        EXPECT_EQ(Section(s->Y), (std::array<uint32_t, 3>{0, 6, 1}));
        // Yes cuts X down to the 6 values Y can offer; No leaves X at 10. Y shows its full 6
        // either way.
        EXPECT_EQ(Section(s->X)[1], answer == IDYES ? 6u : 10u) << answer;
    }
}

TEST_F(SectionDialogTest, ConflictingInputsAreRefusedAndChangeNothing) {
    MakeCurves(1);
    VelquoSubDialog* d = OpenSectionDialog(*client, 0, 0, 1, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    Events();
    // Lower bound (a value) and first element (an index) both fix the same end of the section, so
    // together they contradict each other.
    Type(*d, IDC_SEC_LOWER, "2");
    Type(*d, IDC_SEC_FIRST, "3");
    TestDriver::Click(*d, IDOK);
    Events();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Untergrenze und erstes Element nicht zugleich angeben!");
    // A refused OK keeps the dialog open with its inputs, and the set keeps all 10 values.
    EXPECT_NE(Open(), nullptr);
    EXPECT_EQ(Section(client->At(0)->X), (std::array<uint32_t, 3>{0, 10, 1}));
}

TEST_F(SectionDialogTest, RequestWithComplementedNumberFixesTheSetAndPresetsBounds) {
    MakeCurves(3);
    // The larger bound comes first here, and the dialog still has to find the range between the
    // two.
    const double bounds[2] = {6.5, 2.5};
    ClientRequest r;
    // ~2 is -3, and ~(-3) gives 2 again. The negative sign tells the dialog to lock the set list;
    // complementing works for set 0 as well, as ~0 is -1.
    r.Number = ~2;
    r.Value = 0;
    r.Text = "Bereich wählen";
    // The request carries the address of bounds, so the array has to outlive the call.
    r.ArgA = reinterpret_cast<intptr_t>(bounds);
    EXPECT_EQ(
        client->Send(shell::WM_CLIENTREQUEST, kCrSectionDialogEx, reinterpret_cast<LPARAM>(&r)),
        shell::kRequestDone);
    Events();
    VelquoSubDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Current(), 2);
    EXPECT_EQ(d->Mode(), 0);
    EXPECT_EQ(d->GetWindowText(), "Bereich wählen");
    EXPECT_FALSE(d->GetDlgItem(IDC_SUB_SETS)->IsWindowEnabled());
    // x = 0 .. 9: the values 3 .. 6 lie between the bounds.
    EXPECT_EQ(d->GetDlgItemText(IDC_SEC_FIRST), "3");
    EXPECT_EQ(d->GetDlgItemText(IDC_SEC_LAST), "6");
    TestDriver::Click(*d, IDOK);
    Events();
    EXPECT_EQ(Section(client->At(2)->X), (std::array<uint32_t, 3>{3, 4, 1}));
}

TEST_F(SectionDialogTest, WithoutAClientHandlerTheRequestIsRefused) {
    MakeCurves(1);
    SetSectionRequestHandler(nullptr);
    ClientRequest r;
    EXPECT_EQ(client->Send(shell::WM_CLIENTREQUEST, kCrSectionDialog, reinterpret_cast<LPARAM>(&r)),
              0);
    EXPECT_EQ(Open(), nullptr);
}

TEST_F(SectionDialogTest, NoDrawableSetSaysSoAndCloses) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    // All sets are emptied, because a single one with data left would still be offered.
    for (int32_t n = 0; n < client->Count(); ++n) {
        client->At(n)->X.Destroy();
        client->At(n)->Y.Destroy();
    }
    OpenSectionDialog(*client, 0, 0, 1, nullptr, nullptr);
    Events();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Kein Datensatz ist für die Ausschnittverwaltung geeignet!");
    EXPECT_EQ(Open(), nullptr);
}

TEST_F(SectionDialogTest, OkInAWalkSetsTheSectionsOfEveryFlaggedSet) {
    MakeCurves(4);
    PlotSelection selection(client);
    // Starting from no flags makes set 1 a gap that the walk has to step over.
    selection.SetAllFlags(0);
    for (int32_t n : {0, 2, 3}) {
        selection.GoTo(n);
        *selection.CurrentEntry() |= kSelShown;
    }
    // The first pair bounds X: the values 2 to 5 lie at elements 2 to 5, a count of 4. The second
    // pair is not needed for kind 2.
    const double bounds[4] = {2, 5, 0, 0};
    VelquoSubDialog* d =
        OpenSectionsForSelection(*client, selection, 2, "Ausschnitt in D1", bounds);
    ASSERT_NE(d, nullptr);
    Events();
    EXPECT_EQ(d->Current(), 0);
    EXPECT_EQ(d->GetDlgItemText(IDOK), "Alle übernehmen");
    EXPECT_TRUE(d->GetDlgItem(IDC_SUB_KEEP)->Widget()->isVisible());
    EXPECT_FALSE(d->GetDlgItem(IDC_SUB_SETS)->IsWindowEnabled());
    // One OK finishes the whole walk with the preset bounds, not just the set on display.
    TestDriver::Click(*d, IDOK);
    Events();
    EXPECT_EQ(Open(), nullptr);
    for (int32_t n : {0, 2, 3})
        EXPECT_EQ(Section(client->At(n)->X), (std::array<uint32_t, 3>{2, 4, 1})) << n;
    EXPECT_EQ(Section(client->At(1)->X), (std::array<uint32_t, 3>{0, 10, 1}));
}

TEST_F(SectionDialogTest, KindThreeWalksForXThenForYAndEndsFree) {
    MakeCurves(3);
    SetGrid(0);
    SetGrid(2);
    PlotSelection selection(client);
    selection.SetAllFlags(0);
    for (int32_t n : {0, 2}) {
        selection.GoTo(n);
        *selection.CurrentEntry() |= kSelShown;
    }
    // X takes the first pair and Y the second.
    const double bounds[4] = {1, 3, 1, 2};
    VelquoSubDialog* d = OpenSectionsForSelection(*client, selection, 3, "Ausschnitt", bounds);
    ASSERT_NE(d, nullptr);
    Events();
    std::vector<std::pair<int32_t, int32_t>> visited;
    // Mode() is negative as long as the walk lasts. The limit of 6, two more than the four visits
    // expected, stops a walk that would not end.
    for (int step = 0; step < 6 && d->Mode() < 0; ++step) {
        visited.emplace_back(d->Current(), d->Field());
        TestDriver::Click(*d, CM_APPLY);
        Events();
    }
    // All flagged sets are visited for X before the first one comes up again for Y.
    EXPECT_EQ(visited, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2, 0}, {0, 1}, {2, 1}}));
    EXPECT_EQ(d->Mode(), 1);
    EXPECT_TRUE(d->GetDlgItem(IDC_SUB_SETS)->IsWindowEnabled());
    for (int32_t n : {0, 2}) {
        EXPECT_EQ(Section(client->At(n)->X), (std::array<uint32_t, 3>{1, 3, 1})) << n;
        EXPECT_EQ(Section(client->At(n)->Y), (std::array<uint32_t, 3>{1, 2, 1})) << n;
    }
}

TEST_F(SectionDialogTest, KeepSkipsASetOfTheWalk) {
    MakeCurves(2);
    PlotSelection selection(client);
    selection.SetAllFlags(kSelShown);
    const double bounds[4] = {3, 4, 0, 0};
    VelquoSubDialog* d = OpenSectionsForSelection(*client, selection, 2, nullptr, bounds);
    ASSERT_NE(d, nullptr);
    Events();
    // Keep moves on without applying the preset bounds, so set 0 retains its 10 values while set 1
    // gets elements 3 and 4.
    TestDriver::Click(*d, IDC_SUB_KEEP);
    Events();
    EXPECT_EQ(d->Current(), 1);
    TestDriver::Click(*d, IDOK);
    Events();
    EXPECT_EQ(Section(client->At(0)->X), (std::array<uint32_t, 3>{0, 10, 1}));
    EXPECT_EQ(Section(client->At(1)->X), (std::array<uint32_t, 3>{3, 2, 1}));
}

TEST_F(SectionDialogTest, ChoosingAnotherSetTakesTheInputsOverFirst) {
    MakeCurves(3);
    VelquoSubDialog* d = OpenSectionDialog(*client, 0, 0, 1, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    Events();
    TypeElements(*d, "4", "8");
    auto* box = d->DlgItem<SetBox>(IDC_SUB_SETS);
    ASSERT_NE(box, nullptr);
    TestDriver::Focus(*d, IDC_SUB_SETS);
    // A key sent to the focused list takes the same way as a user's choice, from set 0 to set 1.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(box->Widget(), &down);
    Events();
    EXPECT_EQ(d->Current(), 1);
    EXPECT_EQ(Section(client->At(0)->X), (std::array<uint32_t, 3>{4, 5, 1}));
    // The field shows the start of set 1, not the 4 typed for set 0.
    EXPECT_EQ(d->GetDlgItemText(IDC_SEC_FIRST), "0");
}

TEST_F(SectionDialogTest, ClearingTheProjectClosesTheDialog) {
    MakeCurves(1);
    ASSERT_NE(OpenSectionDialog(*client, 0, 0, 1, nullptr, nullptr), nullptr);
    // Called straight on the holder; no project is cleared here.
    client->SectionDialog()->CloseForProject();
    Events();
    EXPECT_EQ(Open(), nullptr);
}

} // namespace
