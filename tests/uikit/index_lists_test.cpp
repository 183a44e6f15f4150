// Index-mapped lists, combo boxes and radio groups: filling by value with the
// first selection, fixed and growable value arrays, lookups by value, stock
// lists, multiple selections, radio masks, dependents and bound combo texts.
#include "uikit/controls/idx_sel.h"
#include "uikit/controls/index_list.h"
#include "uikit/controls/radio_group.h"
#include "uikit/controls/str_combo_box.h"

#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/message_boxes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace win;

// Exercises index-mapped lists, combo boxes and radio groups against one shared dialog template. A
// control is constructed on a dialog object first, Create() then builds the windows, and entries
// are normally filled and read back after that. Lists keep a value for each position, so the
// checks go back and forth between the two. The radio fixture binds its group to a variable and
// follows the selection to buttons, notifications and dependent controls. Tests without a fixture
// that open a dialog must destroy it themselves.
constexpr int kTemplateIndexLists = 9301;
constexpr int kListIndexLists = 101, kMulti = 102, kIndexCombo = 103, kTextCombo = 104;
// RadioGroup gets just this id and a count, so button i must have the id kGroup + 1 + i; index 2
// is control 113.
constexpr int kGroup = 110; // buttons 111 ... 114
constexpr int kDepA = 120, kDepB = 121, kDepC = 122;

// Each dialog constructed here calls this again, and the static flag lets only the first call
// register. It has to have run before Create(); the dialog object may already exist.
void RegisterTemplateIndexLists() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplateIndexLists;
    t.caption = "Listen";
    t.cx = 300;
    t.cy = 200;
    // Only kMulti has LBS_EXTENDEDSEL, which the multiple-selection test relies on. WS_GROUP on
    // the first radio button starts the group within which BS_AUTORADIOBUTTON keeps a single
    // button checked.
    t.controls = {
        {kListIndexLists, ControlKind::ListBox, "", 5, 5, 80, 60, LBS_NOTIFY, {}},
        {kMulti, ControlKind::ListBox, "", 90, 5, 80, 60, LBS_NOTIFY | LBS_EXTENDEDSEL, {}},
        {kIndexCombo, ControlKind::ComboBox, "", 175, 5, 80, 60, CBS_DROPDOWNLIST, {}},
        {kTextCombo, ControlKind::ComboBox, "", 175, 25, 80, 60, CBS_DROPDOWN, {}},
        {kGroup, ControlKind::GroupBox, "Art", 5, 70, 100, 80, 0, {}},
        {kGroup + 1,
         ControlKind::RadioButton,
         "&Eins",
         10,
         80,
         80,
         10,
         BS_AUTORADIOBUTTON | WS_GROUP,
         {}},
        {kGroup + 2, ControlKind::RadioButton, "&Zwei", 10, 92, 80, 10, BS_AUTORADIOBUTTON, {}},
        {kGroup + 3, ControlKind::RadioButton, "&Drei", 10, 104, 80, 10, BS_AUTORADIOBUTTON, {}},
        {kGroup + 4, ControlKind::RadioButton, "&Vier", 10, 116, 80, 10, BS_AUTORADIOBUTTON, {}},
        {kDepA, ControlKind::Edit, "", 120, 80, 50, 12, 0, {}},
        {kDepB, ControlKind::Edit, "", 120, 95, 50, 12, 0, {}},
        {kDepC, ControlKind::Edit, "", 120, 110, 50, 12, 0, {}},
        {IDOK, ControlKind::Button, "OK", 5, 180, 40, 14, BS_DEFPUSHBUTTON, {}},
    };
    RegisterDialogTemplate(t);
}

// A list that shows only the values of a set, up to a limit.
class SetList : public IdxListBox {
public:
    SetList(Window* parent, std::set<int> shown, int limit, int capacity = 0, int initial = -1)
        : IdxListBox(parent, kListIndexLists, capacity, initial), shown_(std::move(shown)),
          limit_(limit) {}
    // The result steers Fill(): 1 means an entry was inserted, 0 skips the value, and -1 ends the
    // filling. With {0, 2, 7, 9} and limit 20, the value 1 gives 0, 2 gives 1 and 21 gives -1. The
    // set alone could not signal the end.
    int AddEntry(int value) override {
        if (value > limit_) return -1;
        if (!shown_.count(value)) return 0;
        win::ListBox::InsertString("Wert " + std::to_string(value), -1);
        return 1;
    }

private:
    std::set<int> shown_;
    int limit_;
};

struct ListDialogIndexLists : Dialog {
    ListDialogIndexLists() : Dialog(nullptr, kTemplateIndexLists) { RegisterTemplateIndexLists(); }
};

class IdxListTest : public ::testing::Test {
protected:
    void TearDown() override { dlg.Destroy(IDCANCEL); }
    ListDialogIndexLists dlg;
};

// The wanted 5 is not in the list, so the first larger value is selected: 7 at position 2. With 12
// nothing is large enough and the last entry, 9, is taken. Fill() returns the entries inserted,
// not the values tried.
TEST_F(IdxListTest, FillSelectsTheFirstValueReachingTheWantedOne) {
    auto* list = new SetList(&dlg, {0, 2, 7, 9}, 20);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(list->Fill(0, 5), 4);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetSelPos(), 2);
    EXPECT_EQ(list->GetSelValue(), 7);
    EXPECT_EQ(list->GetString(2), "Wert 7");
    // Beyond every value: the last entry; refilling clears the old entries.
    EXPECT_EQ(list->Fill(0, 12), 4);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetCurValue(), 9);
    // Wanted -1 keeps the selected value across a refill.
    list->SetSel(1);
    list->FetchSel();
    EXPECT_EQ(list->Fill(), 4);
    EXPECT_EQ(list->GetSelValue(), 2);
    EXPECT_EQ(list->ValueAt(4), -1);
    EXPECT_EQ(list->ValueAt(-1), -1);
}

TEST_F(IdxListTest, InitialValueIsSelectedAtTheFirstFilling) {
    auto* list = new SetList(&dlg, {1, 3, 5}, 10, 0, 3);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(list->Fill(), 3);
    EXPECT_EQ(list->GetSelValue(), 3);
}

TEST_F(IdxListTest, EmptyListSelectsNothing) {
    // Values 0 to 30 are all skipped and 31 ends the filling. With no entry to fall back on,
    // position and value must both be -1.
    auto* list = new SetList(&dlg, {}, 30);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(list->Fill(0, 0), 0);
    EXPECT_EQ(list->GetSelPos(), -1);
    EXPECT_EQ(list->GetSelValue(), -1);
}

TEST_F(IdxListTest, FixedArrayEndsTheFillingGrowableGrows) {
    std::set<int> many;
    for (int i = 0; i < 250; ++i)
        many.insert(i);
    auto* fixed = new SetList(&dlg, many, 1000, 3);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(fixed->Fill(), 3);
    EXPECT_FALSE(fixed->AddItem("voll", 77)); // no free slot, cannot grow
    // The negative first argument lifts the fixed size of 3, so values 0 to 249 all fit and the
    // next AddItem lands on position 250. Its value is unrelated to its position:
    // SelectValue(1000) returns 250, GetCurValue() gives 1000.
    EXPECT_EQ(fixed->Fill(-5), 250);          // now growable
    EXPECT_EQ(fixed->ValueAt(249), 249);
    EXPECT_TRUE(fixed->AddItem("extra", 1000));
    EXPECT_EQ(fixed->GetString(250), "extra");
    EXPECT_EQ(fixed->SelectValue(1000), 250);
    EXPECT_EQ(fixed->GetCurValue(), 1000);
}

TEST_F(IdxListTest, SelectValueOfAnUnknownValueChangesNothing) {
    auto* list = new SetList(&dlg, {4, 6}, 10);
    ASSERT_TRUE(dlg.Create());
    list->Fill(0, 6);
    // Unlike Fill(), SelectValue() wants an exact match: 5 lies between 4 and 6, so the selection
    // stays on 6 at position 1.
    EXPECT_EQ(list->SelectValue(5), -1);
    EXPECT_EQ(list->GetSelPos(), 1);
    EXPECT_EQ(list->Position(), 1);
    EXPECT_EQ(list->SelectValue(4), 0);
    EXPECT_EQ(list->GetCurValue(), 4);
    // AddItem uses the first free slot after the filled ones.
    EXPECT_TRUE(list->AddItem("neu", 42));
    EXPECT_EQ(list->ValueAt(2), 42);
    EXPECT_EQ(list->GetString(2), "neu");
}

TEST_F(IdxListTest, SetupClearsTheFilledFlag) {
    auto* list = new SetList(&dlg, {1}, 3);
    list->Fill(); // before the window: nothing to show, but counts as filled
    EXPECT_TRUE(list->Filled());
    ASSERT_TRUE(dlg.Create());
    // Creating the window resets the flag because the earlier filling showed nothing. Code that
    // fills a list early has to fill it again after Create().
    EXPECT_FALSE(list->Filled());
    EXPECT_EQ(list->Fill(), 1);
    EXPECT_EQ(list->GetCount(), 1);
}

// Index 15 adds 16 slots to the 10 present, giving 26. Index 500 would add 501 but is cut to 100,
// and 126 slots do not reach it, so the result is false although the array has grown. New slots
// hold -1, the marker for no value.
TEST(SelList, EnsureSlotGrowsInSteps) {
    SelList empty;
    empty.Replace(0, false);
    EXPECT_TRUE(empty.EnsureSlot(0)); // without storage: growable with 10
    EXPECT_EQ(empty.Size(), 10);
    EXPECT_TRUE(empty.growable);
    EXPECT_TRUE(empty.EnsureSlot(15));
    EXPECT_EQ(empty.Size(), 26); // grew by index + 1
    EXPECT_FALSE(empty.EnsureSlot(500));
    EXPECT_EQ(empty.Size(), 126); // at most 100 at a time
    EXPECT_EQ(empty[125], -1);
    SelList fixed;
    fixed.Replace(2, false);
    EXPECT_TRUE(fixed.EnsureSlot(1));
    EXPECT_FALSE(fixed.EnsureSlot(2));
}

TEST_F(IdxListTest, StockLists) {
    auto* enums = new EnumList<IdxComboBox>(&dlg, kIndexCombo, "Kurve %d", 4, 2);
    static const char kItems[] = "rot|grün|blau";
    auto* strings = new StringList<IdxListBox>(&dlg, kListIndexLists, kItems, '|');
    // With separator 0 the list ends at an empty item, made by the written \0 after ccc and the
    // literal's own terminator. An item starting with an octal digit could not follow \0 directly,
    // as both would be read as one escape.
    static const char kZeroItems[] = "a\0bb\0ccc\0";
    auto* zero = new StringList<IdxListBox>(&dlg, kMulti, kZeroItems, 0);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(enums->Fill(), 4);
    EXPECT_EQ(enums->GetString(0), "Kurve 1");
    EXPECT_EQ(enums->GetString(3), "Kurve 4");
    EXPECT_EQ(enums->GetSelValue(), 2);
    EXPECT_EQ(strings->Fill(), 3);
    EXPECT_EQ(strings->GetString(1), "grün");
    EXPECT_EQ(strings->GetString(2), "blau");
    EXPECT_EQ(zero->Fill(), 3);
    EXPECT_EQ(zero->GetString(2), "ccc");
    std::string item;
    EXPECT_FALSE(StringListItem("", '|', 0, item));
}

TEST_F(IdxListTest, MultiSelectionExtendsAndHandsBackValues) {
    static const char kItems[] = "a|b|c|d|e";
    auto* list = new StringList<IdxListBox>(&dlg, kMulti, kItems, '|');
    ASSERT_TRUE(dlg.Create());
    // Value 1 is selected by the filling, and the two SetSel calls add 3 and 4. Sort(true) is
    // descending and gives 4, 3, 1. At() returns 0 outside the count, so only the count tells a
    // missing value from a real 0.
    list->Fill(0, 1);
    EXPECT_TRUE(list->IsMultiSelect());
    list->SetSel(3); // extends: 1 stays selected
    list->SetSel(4);
    IndexList values;
    EXPECT_EQ(list->GetSelValues(values), 3);
    values.Sort(true);
    EXPECT_EQ(values.At(0), 4);
    EXPECT_EQ(values.At(2), 1);
    EXPECT_EQ(values.At(3), 0); // beyond the count
    values.Sort(false);
    EXPECT_EQ(values.At(0), 1);
}

TEST(IndexList, PrepareResetsCountAndKeepsRoom) {
    IndexList l;
    l.Prepare(0);
    EXPECT_EQ(l.Capacity(), 10);
    EXPECT_EQ(l.Count(), 0);
    // Values go in as 25 down to 1, past the first room of 10, so growing and sorting are both put
    // to work. Prepare(5) later drops the values without shrinking the room.
    for (int i = 0; i < 25; ++i)
        l.Append(25 - i);
    EXPECT_EQ(l.Count(), 25);
    l.Sort(false);
    EXPECT_EQ(l.At(0), 1);
    EXPECT_EQ(l.At(24), 25);
    EXPECT_EQ(l.At(-1), 0);
    l.Prepare(5);
    EXPECT_EQ(l.Count(), 0);
    EXPECT_GE(l.Capacity(), 25);
}

// A dialog that hears the group's notifications.
struct GroupDialog : Dialog {
    GroupDialog() : Dialog(nullptr, kTemplateIndexLists) { RegisterTemplateIndexLists(); }
    std::vector<std::pair<UINT, UINT>> commands;
    bool EvCommand(UINT id, HWND control, UINT code) override {
        commands.emplace_back(id, code);
        return Dialog::EvCommand(id, control, code);
    }
};

// The group holds the address of bound, which is declared before dlg and therefore destroyed after
// it. The group is constructed before Create(), so that setting up the window takes the selection
// from bound.
class RadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        group = new RadioGroup(&dlg, kGroup, 4, 1, &bound);
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override { dlg.Destroy(IDCANCEL); }
    bool Checked(int i) const { return group->Button(i)->GetCheck() == BST_CHECKED; }
    bool Enabled(int i) const { return group->Button(i)->IsWindowEnabled(); }
    int16_t bound = 1;
    GroupDialog dlg;
    RadioGroup* group = nullptr;
};

TEST_F(RadioGroupTest, SetupSelectsTheBoundValueAndStoreWritesItBack) {
    EXPECT_EQ(group->GetSelection(), 1);
    EXPECT_TRUE(Checked(1));
    // Select() leaves the variable at 1 until StoreValue() writes the 3. Bind() works the other
    // way round and loads the new variable at once, moving the selection from 3 to 0.
    group->Select(3, false);
    EXPECT_EQ(bound, 1);
    group->StoreValue();
    EXPECT_EQ(bound, 3);
    int16_t other = 0;
    group->Bind(&other);
    EXPECT_EQ(group->GetSelection(), 0);
    EXPECT_FALSE(Checked(3));
}

TEST_F(RadioGroupTest, ClickReachesTheGroupAndItsParent) {
    // Commands recorded during creation would blur the result. The click on control 113 selects
    // index 2, and the parent hears the group's id 110 with the button's id 113 as the code, not a
    // button notification code.
    dlg.commands.clear();
    TestDriver::Click(dlg, kGroup + 3);
    EXPECT_EQ(group->GetSelection(), 2);
    bool heard = false;
    for (auto [id, code] : dlg.commands)
        if (id == static_cast<UINT>(kGroup) && code == static_cast<UINT>(kGroup + 3)) heard = true;
    EXPECT_TRUE(heard);
}

TEST_F(RadioGroupTest, ApplyMaskMovesTheCheckToAPermittedButton) {
    struct Case {
        int checked;
        int expected;
    };
    // Mask 5 is binary 101 and permits buttons 0 and 2. A check on 1 moves to 0 and one on 3 moves
    // to 2, the next lower permitted button.
    for (const Case c : {Case{1, 0}, Case{3, 2}, Case{2, 2}, Case{0, 0}}) {
        // The previous round left buttons 1 and 3 disabled; enabling all of them gives every case
        // the same start.
        group->EnableButton(-1, true);
        group->Select(c.checked, false);
        group->ApplyMask(1, 5);
        EXPECT_EQ(group->GetSelection(), c.expected) << "checked " << c.checked;
        EXPECT_TRUE(Enabled(0));
        EXPECT_FALSE(Enabled(1));
        EXPECT_TRUE(Enabled(2));
        EXPECT_FALSE(Enabled(3));
    }
    // No permitted button: the check stays.
    group->Select(1, false);
    group->ApplyMask(0, 0);
    EXPECT_EQ(group->GetSelection(), 1);
    EXPECT_FALSE(group->Button(0)->IsWindowVisible());
}

// The index picks the target: 0 to 3 mean one button, -1 all buttons without the box, and -2 the
// box together with its buttons. That is why button 3 is enabled again at the end although -1 had
// disabled it.
TEST(RadioGroupCount, EnableButtonOneAllAndTheBox) {
    GroupDialog dlg;
    auto* group = new RadioGroup(&dlg, kGroup, 4, 0);
    ASSERT_TRUE(dlg.Create());
    group->EnableButton(2, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(group->Button(i)->IsWindowEnabled(), i != 2) << i;
    group->EnableButton(7, false); // beyond the buttons: none
    EXPECT_TRUE(group->Button(0)->IsWindowEnabled());
    group->EnableButton(-1, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(group->Button(i)->IsWindowEnabled());
    EXPECT_TRUE(group->IsWindowEnabled());
    group->EnableButton(-2, false);
    EXPECT_FALSE(group->IsWindowEnabled());
    group->EnableButton(-2, true);
    EXPECT_TRUE(group->IsWindowEnabled());
    EXPECT_TRUE(group->Button(3)->IsWindowEnabled());
    dlg.Destroy(IDCANCEL);
}

TEST_F(RadioGroupTest, DependentsFollowTheSelection) {
    // With kDepBitSet the number is a mask with bit n for selection n: 6 is binary 110. Without it
    // the number is the selection itself, as for the other two dependents.
    group->AddDependentId(kDepA, 6, kDepBitSet);   // selections 1 and 2
    group->AddDependentId(kDepB, 0, kDepInverted); // all but selection 0
    auto* c = dlg.GetDlgItem(kDepC);
    group->AddDependent(c, 3, kDepShow); // shown for selection 3 only
    struct Case {
        int sel;
        bool a, b, cShown;
    };
    for (const Case k : {Case{0, false, false, false}, Case{1, true, true, false},
                         Case{2, true, true, false}, Case{3, false, true, true}}) {
        group->Select(k.sel, true);
        EXPECT_EQ(dlg.GetDlgItem(kDepA)->IsWindowEnabled(), k.a) << k.sel;
        EXPECT_EQ(dlg.GetDlgItem(kDepB)->IsWindowEnabled(), k.b) << k.sel;
        EXPECT_EQ(c->IsWindowVisible(), k.cShown) << k.sel;
    }
    // A disabled selected button switches its non-inverted dependents off.
    group->Select(2, false);
    // No Select() follows, so EnableButton() itself has to refresh the dependents; otherwise kDepA
    // could not come back when the button is enabled again.
    group->EnableButton(2, false);
    EXPECT_FALSE(dlg.GetDlgItem(kDepA)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(kDepB)->IsWindowEnabled());
    group->EnableButton(2, true);
    EXPECT_TRUE(dlg.GetDlgItem(kDepA)->IsWindowEnabled());
}

TEST(StrComboBox, FillsFromTheArrayAndShowsItsErrors) {
    // The closing nullptr ends the array and is not counted. SetStrings() later replaces the three
    // entries with two instead of appending.
    static const char* const kTexts[] = {"Linie", "Punkte", "Balken", nullptr};
    Dialog dlg(nullptr, kTemplateIndexLists);
    RegisterTemplateIndexLists();
    auto* combo = new VComboBox(&dlg, kTextCombo, kTexts);
    auto* plain = new StrComboBox(&dlg, kIndexCombo, kTexts);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(plain->GetCount(), 3);
    EXPECT_EQ(plain->GetSelIndex(), 0);
    EXPECT_EQ(combo->GetCount(), 3);
    static const char* const kTwo[] = {"a", "b", nullptr};
    plain->SetStrings(kTwo);
    EXPECT_EQ(plain->GetCount(), 2);
    EXPECT_EQ(plain->GetString(1), "b");
    {
        // The driver must exist before ShowError() opens its message box, since it records the box
        // for the checks below.
        TestDriver driver;
        combo->ShowError("Falsch");
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    }
    dlg.Destroy(IDCANCEL);
}

} // namespace
