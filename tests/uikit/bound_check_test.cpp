// Check boxes bound to flag bits and to 16-bit values, the file combo box of
// recent names with its settings section and browse button.
#include "uikit/controls/bound_check.h"

#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

constexpr int kTemplate = 9412;
// kBit3 must stay kBit1 + 1, the id of the second box of a BitCheck, and kBrowse must stay kCombo
// + 1, the id a FileComboBox gives its browse button.
constexpr int kBit1 = 100, kBit3 = 101, kSingle = 110, kCombo = 120, kBrowse = 121;

void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplate;
    t.caption = "Optionen";
    t.cx = 220;
    t.cy = 120;
    t.controls = {
        {kBit1, ControlKind::CheckBox, "Bit 1", 5, 5, 60, 12, BS_AUTOCHECKBOX | WS_TABSTOP, {}},
        {kBit3, ControlKind::CheckBox, "Bit 3", 5, 20, 60, 12, BS_AUTOCHECKBOX | WS_TABSTOP, {}},
        {kSingle,
         ControlKind::CheckBox,
         "Einzeln",
         5,
         35,
         60,
         12,
         BS_AUTOCHECKBOX | WS_TABSTOP,
         {}},
        {kCombo, ControlKind::ComboBox, "", 5, 55, 150, 60, CBS_DROPDOWN | WS_TABSTOP, {}},
        {kBrowse, ControlKind::Button, "...", 160, 55, 20, 12, WS_TABSTOP, {}},
        {IDOK, ControlKind::Button, "OK", 5, 100, 40, 14, BS_DEFPUSHBUTTON, {}},
    };
    RegisterDialogTemplate(t);
}

struct BoundDialog : Dialog {
    // The base constructor runs before RegisterTemplate and gets only the number; the template has
    // to be registered by the time Open calls Create.
    BoundDialog() : Dialog(nullptr, kTemplate) { RegisterTemplate(); }
    std::vector<std::pair<UINT, UINT>> commands; // (id, code)
    std::vector<HWND> controls;
    bool EvCommand(UINT id, HWND control, UINT code) override {
        // Each command adds one entry to both lists, so an index found in commands also fits
        // controls.
        commands.emplace_back(id, code);
        controls.push_back(control);
        return Dialog::EvCommand(id, control, code);
    }
};

class BoundCheckTest : public ::testing::Test {
protected:
    void TearDown() override { dlg.Destroy(IDCANCEL); }
    // Tests make their bound controls before this call, so that these are children of the dialog
    // when Create runs. A failed ASSERT_TRUE leaves only Open, not the test that called it.
    void Open() {
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
    }
    bool Checked(int id) { return dlg.IsDlgButtonChecked(id) == BST_CHECKED; }
    std::vector<std::string> Entries(FileComboBox* c) {
        std::vector<std::string> v;
        for (int i = 0; i < c->GetCount(); ++i)
            v.push_back(c->GetString(i));
        return v;
    }

    BoundDialog dlg;
};

// Boxes get consecutive ids in the order of the mask's set bits: 0x0A gives bit 1 the id 100 and
// bit 3 the id 101. BoxId returns 0 for a bit outside the mask, and also for 32, past the word's
// last bit.
TEST_F(BoundCheckTest, BitBoxesFollowTheSetBitsOfTheMask) {
    int32_t word = 0xFF;
    auto* bits = new BitCheck(&dlg, kBit1, 0x0A, &word);
    EXPECT_EQ(bits->BoxId(1), kBit1);
    EXPECT_EQ(bits->BoxId(3), kBit3);
    EXPECT_EQ(bits->BoxId(2), 0);
    EXPECT_EQ(bits->BoxId(32), 0);
    Open();
    EXPECT_TRUE(Checked(kBit1));
    EXPECT_TRUE(Checked(kBit3));
    dlg.CheckDlgButton(kBit3, BST_UNCHECKED);
    bits->Store();
    // Store changes only bits that have a box: clearing bit 3 turns 0xFF into 0xF7. GetBits
    // reports the boxes alone, here 0x02.
    EXPECT_EQ(word, 0xF7);
    EXPECT_EQ(bits->GetBits(), 0x02);
    EXPECT_FALSE(bits->IsBitChecked(2)); // no box for bit 2
    bits->SetBit(2, true);               // no effect
    EXPECT_EQ(bits->GetBits(), 0x02);
    bits->SetBits(0x08);
    EXPECT_FALSE(Checked(kBit1));
    EXPECT_TRUE(Checked(kBit3));
}

// The box ids stand for other bits here: with mask 0x8001, kBit1 is bit 0 and kBit3 is bit 15.
// Storing turns 0x8002 into 0x0003; bit 1 survives because it has no box.
TEST_F(BoundCheckTest, SixteenBitWordKeepsItsOtherBits) {
    int16_t word = static_cast<int16_t>(0x8000 | 0x0002);
    auto* bits = new BitCheck(&dlg, kBit1, static_cast<int32_t>(0x8000 | 0x0001), &word);
    Open(); // shows bit 15 (sign-extended) and bit 0
    EXPECT_FALSE(Checked(kBit1));
    EXPECT_TRUE(Checked(kBit3));
    dlg.CheckDlgButton(kBit1, BST_CHECKED);
    dlg.CheckDlgButton(kBit3, BST_UNCHECKED);
    bits->Store();
    EXPECT_EQ(static_cast<uint16_t>(word), 0x0003);
    // Without a bound word storing changes nothing.
    BitCheck loose(&dlg, 990, 0x1);
    loose.Store();
    loose.Refresh();
}

TEST_F(BoundCheckTest, EnableBitsShowsTheEnabledBoxesWhenAsked) {
    auto* bits = new BitCheck(&dlg, kBit1, 0x0A);
    Open();
    dlg.GetDlgItem(kBit3)->ShowWindow(SW_HIDE);
    // EnableBits takes the whole set: boxes of bits in it are enabled, the others disabled. A
    // hidden box stays hidden until kBitCheckShowsBits is set; after that, enabling also shows it.
    bits->EnableBits(0x08);
    EXPECT_FALSE(dlg.GetDlgItem(kBit1)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(kBit3)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(kBit3)->Widget()->isVisibleTo(dlg.Widget()));
    bits->SetOptions(bits->Options() | kBitCheckShowsBits);
    bits->EnableBits(0x0A);
    EXPECT_TRUE(dlg.GetDlgItem(kBit1)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(kBit3)->Widget()->isVisibleTo(dlg.Widget()));
    bits->EnableBit(3, false);
    EXPECT_FALSE(dlg.GetDlgItem(kBit3)->IsWindowEnabled());
}

// Both 7 and -3 check the box, but Store writes 1 or 0, so the 7 becomes 1 even without a click.
// Bind shows the new value at once.
TEST_F(BoundCheckTest, SixteenBitCheckStoresOneOrZero) {
    int16_t value = 7;
    auto* box = new V16Check(&dlg, kSingle, &value);
    Open();
    EXPECT_TRUE(Checked(kSingle));
    box->Store();
    EXPECT_EQ(value, 1);
    TestDriver::Click(dlg, kSingle);
    box->Store();
    EXPECT_EQ(value, 0);
    int16_t other = -3;
    box->Bind(&other);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(box->GetState(), 1);
}

TEST_F(BoundCheckTest, RecentNamesLoadAddAndSave) {
    ProfileKey key(kProfileRoot, "RecentTest", true);
    key.SetNameFormat("Datei%d");
    key.WriteStringF("Datei%d", 0, "a.xdf");
    key.WriteStringF("Datei%d", 1, "b.xdf");
    key.WriteStringF("Datei%d", 2, "C:\\Daten\\Ähre.txt");
    key.WriteStringF("Datei%d", 4, "e.xdf"); // after a gap: still read
    auto* combo = new FileComboBox(&dlg, kCombo, 0, &key);
    EXPECT_EQ(combo->Button(), nullptr);
    Open();
    EXPECT_EQ(Entries(combo),
              (std::vector<std::string>{"a.xdf", "b.xdf", "C:\\Daten\\Ähre.txt", "e.xdf"}));
    EXPECT_EQ(combo->GetSelIndex(), 0);

    // File names on Linux differ by case: only the same name moves to the front.
    combo->AddRecent("C:\\Daten\\Ähre.txt");
    EXPECT_EQ(Entries(combo),
              (std::vector<std::string>{"C:\\Daten\\Ähre.txt", "a.xdf", "b.xdf", "e.xdf"}));
    // A.XDF does not match a.xdf, so it becomes a fifth name. RemoveName compares the same way:
    // B.XDF removes nothing, b.xdf does.
    combo->AddRecent("A.XDF");
    EXPECT_EQ(Entries(combo), (std::vector<std::string>{"A.XDF", "C:\\Daten\\Ähre.txt", "a.xdf",
                                                        "b.xdf", "e.xdf"}));
    EXPECT_EQ(combo->GetSelIndex(), 0);
    combo->RemoveName("B.XDF");
    combo->RemoveName("A.XDF");
    combo->RemoveName("b.xdf");
    EXPECT_EQ(Entries(combo), (std::vector<std::string>{"C:\\Daten\\Ähre.txt", "a.xdf", "e.xdf"}));

    // Three names are left, so numbers 0 to 2 are written, and number 2 changes to e.xdf.
    combo->SaveRecent();
    char buffer[261];
    ASSERT_TRUE(key.ReadStringF("Datei%d", 0, buffer, sizeof buffer, ""));
    EXPECT_STREQ(buffer, "C:\\Daten\\Ähre.txt");
    ASSERT_TRUE(key.ReadStringF("Datei%d", 2, buffer, sizeof buffer, ""));
    EXPECT_STREQ(buffer, "e.xdf");
    // Higher numbers stay as they were.
    ASSERT_TRUE(key.ReadStringF("Datei%d", 4, buffer, sizeof buffer, ""));
    EXPECT_STREQ(buffer, "e.xdf");
}

// Of n0 to n11 only the first ten are loaded. Adding neu moves them down by one, so n8 lands on
// number 9 and n9 is not saved; number 10, beyond the limit, still holds n10.
TEST_F(BoundCheckTest, OnlyTenNamesAreReadAndWritten) {
    ProfileKey key(kProfileRoot, "RecentTen", true);
    key.SetNameFormat("F%d");
    for (int i = 0; i < 12; ++i)
        key.WriteStringF("F%d", i, ("n" + std::to_string(i)).c_str());
    auto* combo = new FileComboBox(&dlg, kCombo, 0, &key);
    Open();
    EXPECT_EQ(combo->GetCount(), 10);
    combo->AddRecent("neu");
    combo->SaveRecent();
    char buffer[261];
    key.ReadStringF("F%d", 9, buffer, sizeof buffer, "");
    EXPECT_STREQ(buffer, "n8");
    key.ReadStringF("F%d", 10, buffer, sizeof buffer, "");
    EXPECT_STREQ(buffer, "n10");
}

TEST_F(BoundCheckTest, WithoutKeyTheNamesLiveOnlyInTheBox) {
    auto* combo = new FileComboBox(&dlg, kCombo, 0);
    Open();
    EXPECT_EQ(combo->GetCount(), 0);
    combo->AddRecent("x.txt");
    combo->SaveRecent(); // nothing to write to
    EXPECT_EQ(combo->GetCount(), 1);
}

TEST_F(BoundCheckTest, BrowseButtonReachesTheDialogLikeADoubleClick) {
    // The nonzero code as third argument brings the browse button; with 0 there is none. A click
    // on the button reaches the dialog as this code, under the combo box's own id and handle.
    auto* combo = new FileComboBox(&dlg, kCombo, CBN_DBLCLK);
    ASSERT_NE(combo->Button(), nullptr);
    EXPECT_EQ(combo->Button()->GetId(), kBrowse);
    Open();
    // Commands recorded while the dialog opened must not count as the click's; both lists are
    // cleared so that their indexes keep matching.
    dlg.commands.clear();
    dlg.controls.clear();
    TestDriver::Click(dlg, kBrowse);
    // Runs the event queue, so that a command delivered by a posted event is recorded before the
    // search.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    bool found = false;
    for (size_t i = 0; i < dlg.commands.size(); ++i)
        if (dlg.commands[i] ==
            std::make_pair(static_cast<UINT>(kCombo), static_cast<UINT>(CBN_DBLCLK))) {
            found = true;
            EXPECT_EQ(dlg.controls[i], combo->GetHandle());
        }
    EXPECT_TRUE(found);

    combo->EnableWindow(false);
    EXPECT_FALSE(combo->Button()->IsWindowEnabled());
    combo->EnableWindow(true);
    EXPECT_TRUE(combo->Button()->IsWindowEnabled());
}

// Before Open the disabled state can only be kept in State(), as 1, and is applied when the button
// is created. Disabling does not hide it.
TEST_F(BoundCheckTest, ButtonStateSetBeforeCreationIsApplied) {
    auto* combo = new FileComboBox(&dlg, kCombo, CBN_DBLCLK);
    combo->Button()->EnableWindow(false);
    EXPECT_EQ(combo->Button()->State(), 1u);
    Open();
    EXPECT_FALSE(combo->Button()->IsWindowEnabled());
    EXPECT_TRUE(combo->Button()->Widget()->isVisibleTo(dlg.Widget()));
}

// The combo box is deleted while the dialog still stands, so the button has to leave the dialog's
// children together with it.
TEST_F(BoundCheckTest, DestroyingTheComboBoxTakesItsButton) {
    auto* combo = new FileComboBox(&dlg, kCombo, CBN_DBLCLK);
    Open();
    delete combo;
    EXPECT_EQ(dlg.ChildWithId(kBrowse), nullptr);
}

} // namespace
