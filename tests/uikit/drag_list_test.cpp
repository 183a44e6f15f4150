// Drag lists: moving entries with the step log and its mapping back, drops outside
// the list, checks and tags under their options, removal and deletion with the
// owner's answers.
#include "uikit/controls/drag_list.h"

#include "platform/qt/dialog.h"
#include "platform/qt/dialog_template.h"
#include "platform/qt/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

constexpr int kTemplateDragList = 9341;
constexpr int kList = 1305;

// The static flag makes the registration happen once per process, although the fixture builds a
// new ListDialog for every test.
void RegisterTemplateDragList() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplateDragList;
    t.caption = "Einträge neu anordnen:";
    t.cx = 200;
    t.cy = 160;
    t.controls = {
        {kList, ControlKind::ListBox, "", 5, 5, 150, 120, LBS_NOTIFY, {}},
        {IDOK, ControlKind::Button, "OK", 5, 140, 40, 14, BS_DEFPUSHBUTTON, {}},
    };
    RegisterDialogTemplate(t);
}

struct ListDialog : Dialog {
    // The base constructor gets only the template id. The registration runs afterwards in the
    // constructor body, which is early enough because the tests look the template up no sooner
    // than in Create().
    ListDialog() : Dialog(nullptr, kTemplateDragList) { RegisterTemplateDragList(); }
};

// An owner that records what it was asked and answers from fields.
class Owner : public DragListData {
public:
    std::vector<std::string> items = {"A", "B", "C", "D", "E"};
    int fills = 0, applies = 0;
    std::vector<int32_t> codes;
    // Answer to kReqMatch and kReqMatchAll: 0 cancels the deletion, anything else is the address
    // of the text to match, cast to an integer.
    intptr_t deleteAnswer = 0;
    const char* matchText = "x";
    // Every entry starts checked, so tests that need unchecked entries have to clear the checks
    // after Refill().
    void Fill(HDragList* list) override {
        ++fills;
        for (const std::string& s : items)
            list->AddWithData(s.c_str(), kEntryChecked);
    }
    // Only counts the calls. The false returned here does not keep the list marked as changed: the
    // test with kApplyAtOnce expects Changed() to be false after two applies.
    bool Apply(HDragList*) override {
        ++applies;
        return false;
    }
    // Each code is recorded before it is answered, so the tests can check the order of the
    // requests as well as the last one. The two named match codes are handled before the sign
    // test, so they get deleteAnswer whatever their sign is.
    intptr_t Request(HDragList* list, int32_t code, intptr_t data) override {
        codes.push_back(code);
        if (code == kReqMatch || code == kReqMatchAll) return deleteAnswer;
        if (code < 0) { // a match request: entries whose text starts with "x"
            // A negative code carries the entry's position in its lower 31 bits. The bit pattern
            // 0x80000002, for example, asks about entry 2. The cast to unsigned comes first so
            // that the mask works on the plain bits.
            const auto pos = static_cast<int>(static_cast<uint32_t>(code) & 0x7FFFFFFFu);
            // rfind with start position 0 can match only at the beginning, which makes it a prefix
            // test. The prefix comes from data, which must point to a terminated string; the
            // result is 1 or 0.
            return list->GetString(pos).rfind(reinterpret_cast<const char*>(data), 0) == 0;
        }
        return 0;
    }
};

std::vector<std::string> Texts(const HDragList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetString(i));
    return out;
}

class DragListTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test body early, and before the members are
    // destroyed. The dialog is therefore taken down while the owner that its list points to still
    // exists.
    void TearDown() override { dlg.Destroy(IDCANCEL); }
    ListDialog dlg;
    Owner owner;
};

TEST_F(DragListTest, DraggingTheFirstEntryOverTheThirdMovesItAndLogsTheStep) {
    // The list is attached to the dialog by its control id before Create(), and filled only after
    // it. The other tests that build their own list keep this order.
    auto* list = new HDragList(&dlg, kList, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    ASSERT_TRUE(list->BeginDrag(0, false));
    EXPECT_EQ(list->Dragging(2, true, false), 3); // the line below entry 2
    EXPECT_EQ(list->InsertLine(), 3);
    EXPECT_TRUE(list->Dropped(2, true, false, false));
    EXPECT_EQ(list->InsertLine(), -1);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"B", "C", "A", "D", "E"}));
    ASSERT_EQ(owner.Log().size(), 1u);
    EXPECT_EQ(owner.Log()[0].from, 0);
    EXPECT_EQ(owner.Log()[0].to, 2);
    // MapIndex goes from a current position back to the one before the moves: A, now at 2, came
    // from 0, and B, now at 0, came from 1. E lies outside the moved range and keeps 4.
    EXPECT_EQ(owner.MapIndex(2), 0);
    EXPECT_EQ(owner.MapIndex(0), 1);
    EXPECT_EQ(owner.MapIndex(4), 4);
    EXPECT_TRUE(list->Changed()); // the owner does not apply at once
    EXPECT_EQ(owner.applies, 0);
}

TEST_F(DragListTest, DroppingOutsideTheListChangesNothing) {
    auto* list = new HDragList(&dlg, kList, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    ASSERT_TRUE(list->BeginDrag(1, false));
    // Sets an insert line first, so that the next call, with the pointer outside the list, has
    // something to clear.
    list->Dragging(3, true, false);
    EXPECT_EQ(list->Dragging(3, false, false), -1);
    EXPECT_EQ(list->InsertLine(), -1);
    EXPECT_FALSE(list->Dropped(3, false, false, false));
    EXPECT_EQ(Texts(*list), owner.items);
    EXPECT_TRUE(owner.Log().empty());
    EXPECT_FALSE(list->Changed());
}

TEST_F(DragListTest, MapIndexFollowsMovesAndRemovalsBackToTheOriginalOrder) {
    owner.options = DragListData::kApplyAtOnce;
    auto* list = new ChkDragList(&dlg, kList, kDragEnabled | kDragDeletable, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    // A B C D E -> move E to 0 -> E A B C D -> remove B (pos 2) -> E A C D
    ASSERT_TRUE(list->BeginDrag(4, false));
    // Dropped() works without a preceding Dragging() call. On an upward move the entry takes the
    // position of the one it is dropped on, here 0.
    ASSERT_TRUE(list->Dropped(0, true, false, false));
    list->DeleteEntry(0, 2);
    ASSERT_EQ(Texts(*list), (std::vector<std::string>{"E", "A", "C", "D"}));
    // For E A C D the expected originals are 4, 0, 2, 3. Looking the texts up in owner.items
    // checks the move and the removal together, since a mapping that ignored either would give a
    // wrong letter.
    for (int pos = 0; pos < list->GetCount(); ++pos) {
        const int original = owner.MapIndex(pos);
        ASSERT_GE(original, 0);
        EXPECT_EQ(owner.items[static_cast<size_t>(original)], list->GetString(pos)) << pos;
    }
    EXPECT_EQ(owner.applies, 2); // applied at once after each change
    EXPECT_FALSE(list->Changed());
}

TEST_F(DragListTest, ExclusiveAndStickyTagsSurviveTheRemovalOfUncheckedEntries) {
    auto* list =
        new ChkDragList(&dlg, kList, kDragEnabled | kDragTagExclusive | kDragTagSticky, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    // Position -1 addresses all entries. They were filled as checked, and the removal below needs
    // them unchecked.
    list->SetChecks(-1, 0);
    // ToggleTag() returns the position on success, -2 when the options refuse the change and -1
    // when there is no such entry, as with 9 in a list of five.
    EXPECT_EQ(list->ToggleTag(1), 1);
    EXPECT_EQ(list->ToggleTag(3), 3); // exclusive: 1 loses its tag
    EXPECT_FALSE(list->IsTagged(1));
    EXPECT_EQ(list->ToggleTag(3), -2); // sticky: cannot be untagged
    EXPECT_TRUE(list->IsTagged(3));
    EXPECT_EQ(list->ToggleTag(9), -1);
    EXPECT_FALSE(list->CanDelete(3));
    // The argument -2 removes the unchecked entries and returns their number. All five are
    // unchecked, but D is tagged and stays, which leaves four removals.
    EXPECT_EQ(list->RemoveEntries(-2), 4);
    EXPECT_EQ(Texts(*list), std::vector<std::string>{"D"});
}

TEST_F(DragListTest, TagsOnlyOnCheckedEntriesUnderOption8) {
    auto* list = new ChkDragList(&dlg, kList, kDragTagCheckedOnly, &owner);
    ASSERT_TRUE(dlg.Create());
    // Position -1 appends, so "frei" is entry 0 and "aus" entry 1. Only "aus" is unchecked below;
    // "frei" can be tagged without being checked explicitly.
    list->InsertString("frei", -1);
    list->InsertString("aus", -1);
    list->SetChecks(1, 0);
    EXPECT_EQ(list->ToggleTag(1), -2);
    EXPECT_EQ(list->ToggleTag(0), 0);
    // The return value is the position for tagging and untagging alike, so only IsTagged() tells
    // which of the two happened.
    EXPECT_EQ(list->ToggleTag(0), 0); // not sticky: untagged again
    EXPECT_FALSE(list->IsTagged(0));
}

TEST_F(DragListTest, ExclusiveAndStickyChecks) {
    auto* list = new ChkDragList(&dlg, kList, kDragCheckExclusive, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    list->SetChecks(-1, 0);
    list->ToggleCheck(1);
    list->ToggleCheck(3);
    // All checks were cleared above, so checking 1 and then 3 shows the exclusive rule: the second
    // check takes the first one away.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->IsChecked(i), i == 3) << i;
    list->SetOptions(kDragCheckSticky);
    // Under the sticky option, toggling a checked entry leaves it checked, while an unchecked one
    // such as entry 0 can still be checked.
    list->ToggleCheck(3);
    EXPECT_TRUE(list->IsChecked(3));
    list->ToggleCheck(0);
    EXPECT_TRUE(list->IsChecked(0));
    // Both: checked entries cannot be deleted.
    list->SetOptions(kDragCheckExclusive | kDragCheckSticky | kDragDeletable);
    EXPECT_FALSE(list->CanDelete(3));
    EXPECT_TRUE(list->CanDelete(1));
}

TEST_F(DragListTest, DeleteNeedsOption1000AndCtrlDeleteAsksTheOwner) {
    auto* list = new ChkDragList(&dlg, kList, kDragEnabled, &owner);
    ASSERT_TRUE(dlg.Create());
    // The texts have to be replaced before Refill(), because Fill() reads them at that moment.
    owner.items = {"xa", "b", "xc", "d"};
    list->Refill();
    list->DeleteEntry(0, 1);
    EXPECT_EQ(list->GetCount(), 4); // Del without option 0x1000 does nothing

    list->SetOptions(kDragEnabled | kDragDeletable);
    owner.deleteAnswer = 0; // cancel
    list->DeleteEntry(MK_CONTROL, 1);
    EXPECT_EQ(list->GetCount(), 4);
    owner.deleteAnswer = reinterpret_cast<intptr_t>(owner.matchText);
    list->SetSelIndex(3);
    // Position 1 is "b", yet "b" stays: with a modifier the owner's text decides, and only "xa"
    // and "xc" start with "x". The selected "d" moves from position 3 to 1.
    list->DeleteEntry(MK_SHIFT, 1);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(list->GetSelIndex(), 1); // "d" stays selected
    EXPECT_EQ(owner.codes.front(), DragListData::kReqMatch);
    EXPECT_EQ(owner.codes.back(), DragListData::kReqSelectAfterDelete);
    ASSERT_EQ(owner.Log().size(), 2u);
    // Removing backwards keeps the positions still to be handled valid. "xc" is logged as 2 and
    // "xa" as 0; going forwards, "xc" would already have moved to 1. A target of -1 marks a
    // removal.
    EXPECT_EQ(owner.Log()[0].from, 2); // from the last to the first
    EXPECT_EQ(owner.Log()[0].to, -1);
    EXPECT_EQ(owner.Log()[1].from, 0);
}

TEST_F(DragListTest, ACheckColumnDropOnTheSourceTogglesItsCheck) {
    auto* list = new ChkDragList(&dlg, kList, kDragEnabled, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    ASSERT_TRUE(list->BeginDrag(2, true));
    // Dropped() returns false although the check has changed: its result stands for a move, and a
    // toggled check adds no step to the log.
    EXPECT_FALSE(list->Dropped(2, true, false, true));
    EXPECT_FALSE(list->IsChecked(2));
    EXPECT_TRUE(owner.Log().empty());
    EXPECT_TRUE(list->ReplaceEntry("neu", 2, -1)); // the old data with the check toggled
    EXPECT_EQ(list->GetString(2), "neu");
    EXPECT_TRUE(list->IsChecked(2));
    EXPECT_FALSE(list->ReplaceEntry(nullptr, 5, 0));
}

} // namespace

namespace {

TEST_F(DragListTest, SpaceTogglesAndDelDeletesTheSelectedEntry) {
    auto* list = new ChkDragList(&dlg, kList, kDragEnabled | kDragDeletable, &owner);
    ASSERT_TRUE(dlg.Create());
    list->Refill();
    list->SetSelIndex(1);
    list->Send(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(list->IsChecked(1));
    // B at position 1 goes and C moves up into its place, so the selection stays at 1 but now
    // means another entry.
    list->Send(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"A", "C", "D", "E"}));
    EXPECT_EQ(list->GetSelIndex(), 1); // the same position again
    EXPECT_EQ(owner.codes.back(), DragListData::kReqSelectAfterDelete);
    // Ctrl+Del asks the owner first; a cancel keeps everything.
    SetSimulatedModifiersForTesting(Qt::ControlModifier);
    // deleteAnswer is still 0 here, so the owner's reply is a cancel and the four entries stay.
    list->Send(WM_KEYDOWN, VK_DELETE, 0);
    // Ends the simulated Ctrl key right after the message, before the checks, so that it cannot
    // reach later key messages.
    SetSimulatedModifiersForTesting(std::nullopt);
    EXPECT_EQ(owner.codes.back(), DragListData::kReqMatch);
    EXPECT_EQ(list->GetCount(), 4);
}

} // namespace

#include "platform/testing/layout_check.h"
#include "uikit/dialogs/drag_list_dialog.h"

namespace {

TEST(DragListDialogTest, ShowsItsWholeTextsWithNoControlCoveringAnother) {
    // The owner is declared before the dialog and so outlives it, as the dialog keeps a pointer to
    // it.
    Owner owner;
    DragListDialog dlg(nullptr, &owner, "Kurven sortieren", 0, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    for (const std::string& p : win::LayoutProblems(*dlg.Widget()))
        ADD_FAILURE() << p;
    EXPECT_FALSE(
        win::SaveScreenshot(*dlg.Widget(), win::ScreenshotFolder(), "drag_list_1360").empty());
    dlg.Destroy(IDCANCEL);
}

TEST(DragListDialogTest, FillsOnSetupAppliesAndSwitchesAutomaticApply) {
    Owner owner;
    DragListDialog dlg(nullptr, &owner, "Kurven sortieren", 0, nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.HelpId(), kDragListHelpId);
    EXPECT_EQ(dlg.GetWindowText(), "Kurven sortieren");
    // No Refill() is called here: creating the dialog asks the owner to fill the list, exactly
    // once.
    EXPECT_EQ(owner.fills, 1);
    EXPECT_EQ(Texts(*dlg.List()), owner.items);
    dlg.Send(WM_COMMAND, CM_APPLY, 0);
    EXPECT_EQ(owner.applies, 1);
    dlg.Send(WM_COMMAND, CM_AUTOAPPLY, 0);
    EXPECT_TRUE(dlg.AutoApply());
    EXPECT_TRUE(owner.options & DragListData::kApplyAtOnce);
    // Switching automatic apply on must itself apply at least once more after the manual apply;
    // the exact number is left open.
    EXPECT_GE(owner.applies, 2);
    dlg.Send(WM_COMMAND, CM_AUTOAPPLY, 0);
    EXPECT_FALSE(dlg.AutoApply());
    EXPECT_FALSE(owner.options & DragListData::kApplyAtOnce);
    dlg.Destroy(IDCANCEL);
}

} // namespace

namespace {

TEST(DragListDialogTest, SelectionChangesReachTheOwnerUnlessThePreviewIsOff) {
    Owner owner;
    DragListDialog dlg(nullptr, kDragListTemplate, kDragEnabled, &owner, nullptr, 0, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.List()->SetSelIndex(2);
    // The notification is sent by hand, with the control id in the low word and the notification
    // code in the high word, as a list box reports to its parent.
    dlg.Send(WM_COMMAND, MAKEWPARAM(kDragListCtrl, LBN_SELCHANGE), 0);
    ASSERT_FALSE(owner.codes.empty());
    EXPECT_EQ(owner.codes.back(), DragListData::kReqSelect);
    const size_t asked = owner.codes.size();
    dlg.List()->SetOptions(kDragEnabled | kDragNoPreview);
    dlg.Send(WM_COMMAND, MAKEWPARAM(kDragListCtrl, LBN_SELCHANGE), 0);
    // With kDragNoPreview the same notification must not lead to any request, so the number of
    // recorded codes stays as it was.
    EXPECT_EQ(owner.codes.size(), asked);
    // A double click tags the selected entry of a list with check boxes.
    dlg.Send(WM_COMMAND, MAKEWPARAM(kDragListCtrl, LBN_DBLCLK), 0);
    // The cast holds only because the dialog builds its list as a ChkDragList. Entry 2 is still
    // the selected one from the start of the test.
    EXPECT_TRUE(static_cast<ChkDragList*>(dlg.List())->IsTagged(2));
    dlg.Destroy(IDCANCEL);
}

} // namespace
