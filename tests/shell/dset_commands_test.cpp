// The data-set commands as a person uses them: the dialogs of new, moved and
// deleted sets driven by keys and clicks, their refusals and questions, copying
// with the Z question, exchanging, emptying and the active-set dialog.
#include "support/shell/dset_test_support.h"

#include "core/datasets/dset_classify.h"
#include "platform/testing/test_driver.h"
#include "shell/client/dset_commands.h"
#include "shell/client/dset_edits.h"
#include "shell/client/user_tools.h"
#include "support/uikit/missing_help_page.h"
#include "support/uikit/dialog_f1.h"
#include "support/uikit/help_topic_recorder.h"
#include "uikit/dialogs/help_pages.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace win;
using namespace dsets;

namespace {

// Runs the data-set commands against a real client and compares the sets, return values and
// recorded boxes with what is expected. Tests that meet a dialog queue their handlers and box
// answers on a driver before they call the command, because the dialog runs inside that call and
// takes them in order. The functions count sets from 0, while dialogs, set names and messages
// count from 1. The fixture's two helpers belong together: one defines a script before a change,
// the other checks afterwards that its triggers still mean the same sets. The parameterized tests
// at the end send menu commands and check the help topic that F1 requests.
class DataSetCommandTest : public DataSetTest {
protected:
    // A script that watches every set; set n is named n + 1 by MakeSets.
    void WatchEverySet() {
        std::vector<int32_t> triggers;
        for (int32_t n = 0; n < client->Count(); ++n)
            triggers.push_back(kSetTrigger + n);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(client->Tools().Define(-1, nullptr, triggers, "x", 1));
    }
    // The script still watches the sets it watched, wherever they went.
    void ExpectTheWatchedSetsFollowed() const {
        const UserTool* tool = client->Tools().Find(kUserToolBase - 1);
        ASSERT_NE(tool, nullptr);
        // Trigger i was defined for the set named i + 1, so that name identifies the set after its
        // number has changed. With two sets inserted between "1" and "2", the second trigger has
        // to read kSetTrigger + 3, where "2" now stands.
        for (size_t i = 0; i < tool->triggers.size(); ++i) {
            const VelquoData* set = client->At(tool->triggers[i] - kSetTrigger);
            ASSERT_NE(set, nullptr) << i;
            EXPECT_EQ(std::string(set->Name()), std::to_string(i + 1)) << i;
        }
    }
};

// The position handed over is the count, 2, which the dialog shows as 3, one behind the last set.
// Typing 2 puts the new sets in front of the second one instead, and the command returns how many
// were made.
TEST_F(DataSetCommandTest, NewSetsGoBeforeTheChosenSet) {
    MakeSets(2);
    WatchEverySet();
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Neue Datensätze erzeugen:");
        EXPECT_EQ(D(w).GetDlgItemText(kNewCountEdit), "1");
        EXPECT_EQ(D(w).GetDlgItemText(kNewPositionEdit), "3");
        ExpectTidy(w, "new_sets");
        TestDriver::TypeText(w, kNewCountEdit, "2");
        TestDriver::TypeText(w, kNewPositionEdit, "2");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(client->Edits().CmNewDataSets(client->Count(), 1), 2);
    // New sets have empty names, so the three blanks are the separators around two empty entries.
    EXPECT_EQ(Names(), "1   2");
    EXPECT_TRUE(driver.Boxes().empty());
    ExpectTheWatchedSetsFollowed();
}

// Two limits are tested: a count outside the range is refused while the dialog stays open, and a
// count above 10000 is questioned after OK. Answering No leads to a second dialog, and cancelling
// that one gives -1 with no set created.
TEST_F(DataSetCommandTest, MoreThanTenThousandSetsAreAskedFor) {
    MakeSets(2);
    TestDriver driver;
    // The largest count leaves half of the numbers above the sets unused.
    driver.OnNextModal([&](Window& w) {
        TestDriver::TypeText(w, kNewCountEdit, "1073741822");
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated()) << "a count beyond the range closes the dialog";
        TestDriver::TypeText(w, kNewCountEdit, "10001");
        TestDriver::Click(w, IDOK);
    });
    // Answers are used in the order queued: the first closes the refusal of 1073741822, the second
    // says No to the question about 10001 sets. That is why the question is looked up as box 1
    // below.
    driver.AnswerNextBox(IDOK);
    driver.AnswerNextBox(IDNO);
    // No brings the dialog back with the count still entered.
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(D(w).GetDlgItemText(kNewCountEdit), "10001");
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(client->Edits().CmNewDataSets(client->Count(), 1), -1);
    EXPECT_EQ(client->Count(), 2);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_TRUE(BoxSays(driver, 1, "Mehr als 10000 Datensätze erzeugen?"));
    EXPECT_EQ(driver.Boxes()[1].caption, "Neue Datensätze");

    // With the check box ticked nothing is asked.
    driver.OnNextModal([&](Window& w) {
        TestDriver::TypeText(w, kNewCountEdit, "10001");
        TestDriver::Click(w, kNewAllowCheck);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(client->Edits().CmNewDataSets(client->Count(), 1), 10001);
    EXPECT_EQ(client->Count(), 10003);
    // The driver keeps the boxes of the first run, so an unchanged total of 2 shows that the
    // second run raised none.
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

// The target is the set before which the block lands, numbered as before the move. Sets 3 to 5
// moved before 7 give 1 2 6 3 4 5 7. A target of 8, one more than the number of sets, moves to the
// end.
TEST_F(DataSetCommandTest, MovingABlock) {
    struct Case {
        const char *from, *to, *before;
        int32_t moved;
        const char* names;
    };
    const Case cases[] = {
        {"3", "5", "7", 3, "1 2 6 3 4 5 7"},
        {"3", "5", "2", 3, "1 3 4 5 2 6 7"},
        {"5", "3", "2", 3, "1 3 4 5 2 6 7"}, // the ends in either order
        {"1", "1", "8", 1, "2 3 4 5 6 7 1"},
    };
    for (const Case& c : cases) {
        MakeSets(7);
        // The script of the previous case has triggers that moved with its sets, so it is removed
        // before a new one is defined for the fresh order.
        client->Tools().Clear();
        WatchEverySet();
        TestDriver driver;
        driver.OnNextModal([&](Window& w) {
            TestDriver::TypeText(w, kMoveFromEdit, c.from);
            TestDriver::TypeText(w, kMoveToEdit, c.to);
            TestDriver::TypeText(w, kMoveTargetEdit, c.before);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(client->Edits().CmMoveDataSets(0, 1), c.moved);
        EXPECT_EQ(Names(), c.names) << c.from << "-" << c.to << " before " << c.before;
        ExpectTheWatchedSetsFollowed();
    }
}

// Sets 3 to 5 with target 6 would stay where they are, and this is refused like a target inside
// the block. The dialog that follows shows the ends in ascending order, 3 and 5 for the typed 5
// and 3, and the target back at 1. Cancelling it returns -1 with the order untouched.
TEST_F(DataSetCommandTest, MovingBehindItselfIsRefusedAndAskedAgain) {
    MakeSets(7);
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datensätze verschieben:");
        EXPECT_EQ(D(w).GetDlgItemText(kMoveFromEdit), "2");
        EXPECT_EQ(D(w).GetDlgItemText(kMoveToEdit), "3");
        ExpectTidy(w, "move_sets");
        TestDriver::TypeText(w, kMoveFromEdit, "5");
        TestDriver::TypeText(w, kMoveToEdit, "3");
        TestDriver::TypeText(w, kMoveTargetEdit, "6");
        TestDriver::Click(w, IDOK);
    });
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(D(w).GetDlgItemText(kMoveFromEdit), "3");
        EXPECT_EQ(D(w).GetDlgItemText(kMoveToEdit), "5");
        EXPECT_EQ(D(w).GetDlgItemText(kMoveTargetEdit), "1");
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(client->Edits().CmMoveDataSets(1, 2), -1);
    EXPECT_EQ(Names(), "1 2 3 4 5 6 7");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Das Ziel darf nicht innerhalb des zu verschiebenden Blocks"));
    EXPECT_EQ(driver.Boxes()[0].caption, "Datensätze verschieben");
}

// Both commands return -1, yet only one box is recorded, so one of the two refusals is silent. No
// dialog handler is queued because neither call is expected to reach a dialog.
TEST_F(DataSetCommandTest, OneSetCannotBeMovedOrDeleted) {
    MakeSets(1);
    TestDriver driver;
    EXPECT_EQ(client->Edits().CmMoveDataSets(0, 1), -1);
    EXPECT_EQ(client->Edits().CmDeleteDataSets(0, 1), -1);
    EXPECT_EQ(client->Count(), 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Mindestens ein Datensatz muss erhalten bleiben!"));
}

// With 0 as the second argument no dialog asks for the range. The empty third set goes at once and
// the result is 1, the number deleted; the second set holds X values, so it needs a confirmation,
// and No gives -1 and keeps it.
TEST_F(DataSetCommandTest, DeletingWithoutAskingAsksOnlyForASetWithData) {
    MakeSets(3);
    Store(client->At(1)->X, {1, 2});
    TestDriver driver;
    EXPECT_EQ(client->Edits().CmDeleteDataSets(2, 0), 1); // empty: no question
    EXPECT_TRUE(driver.Boxes().empty());
    driver.AnswerNextBox(IDNO);
    EXPECT_EQ(client->Edits().CmDeleteDataSets(1, 0), -1);
    EXPECT_EQ(Names(), "1 2");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Datensatz 2 löschen?"));
    EXPECT_EQ(driver.Boxes()[0].caption, "Datensatz löschen");
}

// Two dialogs follow each other, first the starting set, then the count. The allowed count depends
// on the start: from set 1 of four it is 3, since one set must remain, and from set 3 it is 2,
// since no more sets follow.
TEST_F(DataSetCommandTest, DeletingAsksForTheFirstSetAndTheCount) {
    struct Case {
        const char* first;
        const char* tooMany; // refused by the count dialog
        const char* count;
        const char* names;
    };
    const Case cases[] = {
        {"1", "4", "3", "4"},   // from the first set, never all four
        {"3", "3", "2", "1 2"}, // from the third, at most two
    };
    for (const Case& c : cases) {
        MakeSets(4);
        TestDriver driver;
        driver.OnNextModal([&](Window& w) {
            EXPECT_EQ(w.GetWindowText(), "Datensätze löschen");
            EXPECT_EQ(D(w).GetDlgItemText(IDC_INPUT_EDIT), "2");
            TestDriver::TypeText(w, IDC_INPUT_EDIT, c.first);
            TestDriver::Click(w, IDOK);
        });
        driver.OnNextModal([&](Window& w) {
            TestDriver::TypeText(w, IDC_INPUT_EDIT2, c.tooMany);
            TestDriver::Click(w, IDOK);
            // The refused count must leave the dialog open, otherwise the corrected count below
            // could not be typed into it.
            EXPECT_TRUE(w.IsCreated()) << c.first;
            TestDriver::TypeText(w, IDC_INPUT_EDIT2, c.count);
            TestDriver::Click(w, IDOK);
        });
        driver.AnswerNextBox(IDOK);
        EXPECT_EQ(client->Edits().CmDeleteDataSets(1, 1), std::stoi(c.count));
        EXPECT_EQ(Names(), c.names);
    }
}

// Choosing 3 in the dialog makes index 2 active. AskActiveDataSet presets the set it is given,
// index 1 shown as 2, and not the active one; on cancel it returns -1 and the active set stays.
TEST_F(DataSetCommandTest, ActiveSetDialog) {
    MakeSets(3);
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datensatzauswahl");
        EXPECT_EQ(D(w).GetDlgItemText(IDC_INPUT_EDIT2), "1");
        TestDriver::TypeText(w, IDC_INPUT_EDIT2, "3");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_TRUE(client->Edits().ChooseActiveDataSet());
    EXPECT_EQ(client->ActiveDataSet(), 2);
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(D(w).GetDlgItemText(IDC_INPUT_EDIT2), "2");
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(client->Edits().AskActiveDataSet(1), -1);
    EXPECT_EQ(client->ActiveDataSet(), 2);
}

// Z may be a list as long as X and Y, as in the second set, or a grid sized by them, 2 x 3 for two
// X and three Y values. The grid set passes as 3-dimensional but not as 2-dimensional, and the
// empty fourth set fails. Only failed checks raise a box.
TEST_F(DataSetCommandTest, DimensionCheck) {
    MakeSets(4);
    Store(client->At(0)->X, {1, 2});
    Store(client->At(0)->Y, {3, 4});
    Store(client->At(1)->X, {1, 2});
    Store(client->At(1)->Y, {3, 4});
    Store(client->At(1)->Z, {5, 6}); // a list
    Store(client->At(2)->X, {1, 2});
    Store(client->At(2)->Y, {3, 4, 5});
    StoreGrid(client->At(2)->Z, 2, 3, [](int i, int j) { return i + j; });
    TestDriver driver;
    EXPECT_TRUE(client->Edits().CheckDataSetDims(0, 2));
    EXPECT_TRUE(client->Edits().CheckDataSetDims(1, 3));
    EXPECT_TRUE(client->Edits().CheckDataSetDims(2, 3));
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_FALSE(client->Edits().CheckDataSetDims(2, 2));
    EXPECT_FALSE(client->Edits().CheckDataSetDims(3, 3));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_TRUE(BoxSays(driver, 0, "Der Datensatz 3 ist nicht 2-dimensional initialisiert!"));
    EXPECT_TRUE(BoxSays(driver, 1, "Der Datensatz 4 ist nicht 3-dimensional initialisiert!"));
}

// The first argument is the target, the second the source. The source has no Z, so the target's
// two Z values are in question: No replaces X and Y and keeps them, Yes removes them too, and
// Cancel copies nothing, leaving X at two values instead of three.
TEST_F(DataSetCommandTest, CopyingACurveAsksAboutTheTargetsZ) {
    struct Case {
        int answer;
        bool copied;
        size_t zLength;
    };
    const Case cases[] = {{IDNO, true, 2}, {IDYES, true, 0}, {IDCANCEL, false, 2}};
    for (const Case& c : cases) {
        MakeSets(2);
        Store(client->At(1)->X, {1, 2, 3});
        Store(client->At(1)->Y, {4, 5, 6});
        Store(client->At(0)->X, {7, 8});
        Store(client->At(0)->Y, {9, 10});
        Store(client->At(0)->Z, {11, 12});
        TestDriver driver;
        driver.AnswerNextBox(c.answer);
        EXPECT_EQ(client->Edits().CopyDataSet(0, 1), c.copied);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_TRUE(BoxSays(driver, 0, "Bestehendes Z-Array von Datensatz 1 löschen?"));
        EXPECT_EQ(driver.Boxes()[0].caption, "Datensatz zuweisen:");
        EXPECT_EQ(Values(client->At(0)->X).size(), c.copied ? 3u : 2u);
        EXPECT_EQ(Values(client->At(0)->Z).size(), c.zLength);
        EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{4, 5, 6}));
    }
}

// The refusal comes before the target is touched, so its single X value survives.
TEST_F(DataSetCommandTest, CopyingAnEmptySetIsRefused) {
    MakeSets(3);
    Store(client->At(0)->X, {1});
    TestDriver driver;
    EXPECT_FALSE(client->Edits().CopyDataSet(0, 2));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Der Datensatz 3 enthält keine Daten!"));
    EXPECT_EQ(Values(client->At(0)->X), std::vector<double>{1});
}

TEST_F(DataSetCommandTest, CopyingAllArraysTakesNameAndSource) {
    MakeSets(2);
    Store(client->At(1)->X, {1, 2});
    Store(client->At(1)->Y, {3, 4});
    client->Edits().SetDataSetSource(1, "/daten/messung.txt");
    // 7 together with -1 copies the set as a whole, including its name and source. In the later
    // call 1 and 2 are array numbers counted from 0, Y and Z.
    client->Edits().CopyDataSetArrays(0, 1, 7, -1, 0);
    EXPECT_STREQ(client->At(0)->Name(), "2");
    EXPECT_EQ(client->At(0)->Source(), "/daten/messung.txt");
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{3, 4}));
    // One array into another place: Y of set 2 becomes Z of set 1.
    client->Edits().CopyDataSetArrays(0, 1, 1, 2, 0);
    EXPECT_EQ(Values(client->At(0)->Z), (std::vector<double>{3, 4}));
}

// Exchanging swaps two places and leaves the sets between them alone. The triggers have to follow
// both swaps: the one for set "1" ends at index 4.
TEST_F(DataSetCommandTest, ExchangingAndEmptying) {
    MakeSets(5);
    WatchEverySet();
    client->Edits().ExchangeDataSets(3, 1);
    EXPECT_EQ(Names(), "1 4 3 2 5");
    client->Edits().ExchangeDataSets(0, 4);
    EXPECT_EQ(Names(), "5 4 3 2 1");
    ExpectTheWatchedSetsFollowed();
    EXPECT_TRUE(client->DataChanged());
    Store(client->At(2)->X, {1, 2});
    client->At(2)->SetFlag(true, 1);
    client->Edits().ClearDataSet(2);
    EXPECT_FALSE(client->At(2)->HoldsArrays());
    EXPECT_STREQ(client->At(2)->Name(), "");
    EXPECT_EQ(client->At(2)->flags & 1u, 0u);
    client->Edits().ClearDataSet(9); // no such set: nothing
    EXPECT_EQ(client->Count(), 5);
}

// The list replaces the earlier selection: set 0 is not in it and loses its kSetInView flag. Index
// 7 names no set and is passed over, while sets 1 and 3 are still handled.
TEST_F(DataSetCommandTest, SourceForSelectionMarksTheListedSets) {
    MakeSets(4);
    client->At(0)->SetFlag(true, kSetInView);
    client->Edits().SetSourceForSelection({1, 3, 7}, "ergebnis.xdf");
    EXPECT_EQ(client->At(0)->flags & kSetInView, 0u);
    EXPECT_NE(client->At(1)->flags & kSetInView, 0u);
    EXPECT_EQ(client->At(3)->Source(), "ergebnis.xdf");
    EXPECT_EQ(client->At(2)->Source(), "");
}

} // namespace

// F1 in the dialogs of the main window's menu, pressed as a person does while
// the dialog stands: each asks for a topic of its own, and the topic opens a
// page of the help (with its part, when it names one), not the contents.
namespace {

struct DialogRow {
    const char* name;
    int command;          // the menu command that opens the dialog
    const char* expected; // the page (and part) the topic opens; null: any but the contents
    // Rows that leave this value out get 0, and no preparing command is sent.
    int before = 0;       // a command that prepares it (a layer shown), or 0
};

class DialogHelpTest : public DataSetTest, public ::testing::WithParamInterface<DialogRow> {};

// The F1 handler is queued before any command is sent, since the dialog runs within Send. A
// preparing command must not open a dialog itself: it would use up the handler, and exactly one
// modal run is expected.
TEST_P(DialogHelpTest, F1InTheDialogOpensItsTopic) {
    const DialogRow& row = GetParam();
    // Two sets of a curve, so that every command of the data sets has its dialog.
    MakeSets(2);
    for (int32_t n = 0; n < 2; ++n) {
        Store(client->At(n)->X, {1, 2, 3, 4, 5, 6});
        Store(client->At(n)->Y, {1, 4, 9, 16, 25, 36});
        client->At(n)->noZ = 1;
    }
    HelpTopicRecorder help;
    win::TestDriver driver;
    std::string title;
    PressF1InNextDialog(driver, title);
    if (row.before) frame->Send(win::WM_COMMAND, win::WPARAM(row.before), 0);
    frame->Send(win::WM_COMMAND, win::WPARAM(row.command), 0);
    QApplication::processEvents();
    EXPECT_EQ(driver.ModalRuns(), 1);
    // Stops the test when no topic was recorded, because the next line reads the first entry.
    ASSERT_EQ(help.topics.size(), 1u) << title;
    EXPECT_EQ(TopicMisses(help.topics[0], row.expected), "") << title;
}

// The names become part of the test names, so each must be unique and use only ASCII letters,
// digits or underscores; umlauts are therefore spelled out, as in "Aequidistante".
const DialogRow kRows[] = {
    {"AktiverDatensatz", 7185, "datensatzverwaltung.html#auswahl"},
    {"Mittelwert", 7131, nullptr},
    {"Medianfilter", 7132, nullptr},
    {"SavitzkyGolay", 7133, nullptr},
    {"XPlusConst", 7387, "datensatzverwaltung.html#transformationen"},
    {"YMalConst", 7393, "datensatzverwaltung.html#transformationen"},
    {"DatensaetzeLoeschen", 7190, "datensatzverwaltung.html"},
    {"AequidistanteVerteilung", 7139, "datensatzverwaltung.html#transformationen"},
    // The layer menu: duplicate or reduce the layer; rename it, once layer 1 shows.
    {"EbeneDuplizieren", 7463, "hauptfenster.html#ebenen"},
    {"EbeneUmbenennen", 7467, "hauptfenster.html#ebenen", 7431},
};

INSTANTIATE_TEST_SUITE_P(MainMenu, DialogHelpTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DialogRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
