// Dialogs assembled from descriptions: choice buttons and their range, option
// boxes bound to a flag word, a radio group, input rows with enable boxes and
// check rows, and the N-edit dialog on the common templates.
#include "uikit/dialogs/auto_dialogs.h"

#include "platform/testing/test_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace win;

constexpr int kChoiceTemplate = 9421;

void RegisterChoiceTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kChoiceTemplate;
    t.caption = "Auswahl";
    t.cx = 240;
    t.cy = 150;
    // Ids 300 to 304, at x = 5, 50, 95, 140 and 185. The check boxes follow directly at 305, so
    // that one id can also mark the end of the choices.
    for (int i = 0; i < 5; ++i)
        t.controls.push_back(
            {300 + i, ControlKind::Button, "Wahl", 5 + 45 * i, 5, 40, 14, WS_TABSTOP, {}});
    t.controls.push_back(
        {305, ControlKind::CheckBox, "A", 5, 25, 60, 12, WS_TABSTOP | BS_AUTOCHECKBOX, {}});
    t.controls.push_back(
        {306, ControlKind::CheckBox, "B", 5, 40, 60, 12, WS_TABSTOP | BS_AUTOCHECKBOX, {}});
    t.controls.push_back({310, ControlKind::GroupBox, "Art", 100, 25, 100, 50, 0, {}});
    // WS_GROUP here and its absence on the next button put both into one group, so a click on one
    // clears the other.
    t.controls.push_back(
        {311, ControlKind::RadioButton, "X", 105, 35, 60, 12, WS_GROUP | BS_AUTORADIOBUTTON, {}});
    t.controls.push_back(
        {312, ControlKind::RadioButton, "Y", 105, 50, 60, 12, BS_AUTORADIOBUTTON, {}});
    t.controls.push_back({320, ControlKind::Edit, "", 5, 80, 60, 12, WS_TABSTOP, {}});
    t.controls.push_back({321, ControlKind::Edit, "", 5, 95, 60, 12, WS_TABSTOP, {}});
    t.controls.push_back(
        {322, ControlKind::CheckBox, "an", 70, 95, 40, 12, WS_TABSTOP | BS_AUTOCHECKBOX, {}});
    t.controls.push_back({323, ControlKind::Edit, "", 5, 110, 60, 12, WS_TABSTOP, {}});
    t.controls.push_back(
        {324, ControlKind::CheckBox, "Zeile", 70, 110, 60, 12, WS_TABSTOP | BS_AUTOCHECKBOX, {}});
    t.controls.push_back(
        {IDOK, ControlKind::Button, "OK", 5, 130, 40, 14, WS_TABSTOP | BS_DEFPUSHBUTTON, {}});
    t.controls.push_back(
        {IDCANCEL, ControlKind::Button, "Abbrechen", 50, 130, 40, 14, WS_TABSTOP, {}});
    RegisterDialogTemplate(t);
}

HDialogDef ChoiceDef() {
    RegisterChoiceTemplate();
    return HDialogDef{0, kChoiceTemplate, nullptr, nullptr};
}

// isVisibleTo asks whether the control would show if the dialog did, so the dialog need not be on
// screen. An id without a control also gives false, so EXPECT_FALSE on it does not prove that the
// control exists.
bool Visible(Window& dialog, int id) {
    Window* w = dialog.ChildWithId(id);
    return w && w->Widget() && w->Widget()->isVisibleTo(dialog.Widget());
}

Dialog& D(Window& w) {
    return static_cast<Dialog&>(w);
}

// The first two numbers of the spec bound the choices as a half-open range: 300 counts, 305 does
// not. With both zero, IDOK is a choice and IDCANCEL is not.
TEST(AutoDialogs, ChoiceRangeEndsAtTheCheckBoxes) {
    AutoDlgSpec spec{300, 305, 0, 0, 0, 0, 0, 0, 0, 0};
    AutoDialog dlg(nullptr, ChoiceDef(), &spec, nullptr);
    for (UINT id = 300; id <= 304; ++id)
        EXPECT_TRUE(dlg.IsChoice(id)) << id;
    EXPECT_FALSE(dlg.IsChoice(305));
    EXPECT_FALSE(dlg.IsChoice(299));
    EXPECT_FALSE(dlg.IsChoice(IDOK));
    AutoDlgSpec okOnly{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    AutoDialog plain(nullptr, ChoiceDef(), &okOnly, nullptr);
    EXPECT_TRUE(plain.IsChoice(IDOK));
    EXPECT_FALSE(plain.IsChoice(IDCANCEL));
}

// The flag word starts as 0x101: bit 0 checks box 305, bit 2 is clear for box 306, and bit 8 has
// no box. Swapping the two boxes therefore stores 0x104.
TEST(AutoDialogs, ChoiceStoresChecksAndGroupAndCloses) {
    // Check boxes for bits 0 and 2 (ids 305, 306); a group of two at 310.
    AutoDlgSpec spec{300, 305, 310, static_cast<int16_t>(-(1 << 4)), 0x5, 0x1 | 0x100, 0x5,
                     2,   1,   0x3};
    const AutoText texts[] = {{"Was nun?", 0}, {"Zweite", 301}, {nullptr, 0}};
    AutoDialog dlg(nullptr, ChoiceDef(), &spec, texts);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([&](Window& w) {
        // The spec came in with -(1 << 4), which disables choice 4 counted from 0, id 304. The
        // field is already 0 again when the dialog stands.
        EXPECT_EQ(spec.result, 0);
        EXPECT_EQ(w.GetWindowText(), "Was nun?");
        EXPECT_EQ(D(w).GetDlgItemText(301), "Zweite");
        EXPECT_FALSE(w.ChildWithId(304)->IsWindowEnabled()); // disabled by the negative result
        EXPECT_EQ(D(w).IsDlgButtonChecked(305), BST_CHECKED);
        EXPECT_EQ(D(w).IsDlgButtonChecked(306), BST_UNCHECKED);
        EXPECT_EQ(D(w).IsDlgButtonChecked(312), BST_CHECKED);
        D(w).CheckDlgButton(305, BST_UNCHECKED);
        D(w).CheckDlgButton(306, BST_CHECKED);
        TestDriver::Click(w, 311);
        // The choice is pressed last because it closes the dialog. Results count from 1: 302 - 300
        // + 1 = 3.
        TestDriver::Click(w, 302);
    });
    // RunModal gives IDCANCEL although a choice was made; the answer has to be read from
    // spec.result.
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(spec.result, 3);
    EXPECT_EQ(spec.flagWord, 0x4u | 0x100u); // other bits kept
    EXPECT_EQ(spec.radioValue, 0);
}

TEST(AutoDialogs, InputRowsWithEnableBoxesAndCheckRows) {
    int32_t count = 4;
    double limit = -2.5; // off
    double flag = 1;
    AutoItem a, b, c;
    AutoItem::InitInt(a, &count, 1, 10, 320);
    AutoItem::InitDouble(b, &limit, 0, 100, 321);
    b.SetCheckBoxId(322); // checked = negative
    AutoItem::InitDouble(c, &flag, 0, 1, 323);
    // The negative id turns the row into check box 324 alone: edit 323 stays hidden, and the value
    // 1 shows as a checked box.
    c.checkIdOrDigits = -324;
    AutoItem* items[] = {&a, &b, &c, nullptr};
    AutoDlgSpec spec{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    AutoInputDialog dlg(nullptr, ChoiceDef(), &spec, items, nullptr);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    // Queued before RunModal, which returns only once the dialog is closed: the box comes up
    // inside the handler, when 500 fails the range 0 to 100.
    driver.AnswerNextBox(IDOK);
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(D(w).GetDlgItemText(320), "4");
        // The edit shows the magnitude and the box the sign: -2.5 appears as 2.5 with 322 checked,
        // and 7 with the box cleared is stored as 7.
        EXPECT_EQ(D(w).GetDlgItemText(321), "2.5");
        EXPECT_EQ(D(w).IsDlgButtonChecked(322), BST_CHECKED);
        EXPECT_FALSE(Visible(w, 323));
        EXPECT_TRUE(Visible(w, 324));
        EXPECT_EQ(D(w).IsDlgButtonChecked(324), BST_CHECKED);
        // A failed commit keeps the dialog open; the rows before it are stored.
        TestDriver::TypeText(w, 320, "6");
        TestDriver::TypeText(w, 321, "500");
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated());
        EXPECT_EQ(count, 6);
        EXPECT_EQ(limit, -2.5);
        TestDriver::TypeText(w, 321, "7");
        D(w).CheckDlgButton(322, BST_UNCHECKED);
        D(w).CheckDlgButton(324, BST_UNCHECKED);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(spec.result, 1);
    EXPECT_EQ(limit, 7);
    EXPECT_EQ(flag, 0);
}

// The id -321 disables both edit 321 and its box 322, and -322 makes a checked box mean not
// negative. Clearing the box while the edit holds 3 stores -3, so a disabled row is still
// committed on OK.
TEST(AutoDialogs, NegativeEditIdShowsTheRowDisabledAndNegativeBoxIdInverts) {
    int32_t v = 3;
    AutoItem a;
    AutoItem::InitInt(a, &v, -10, 10, -321);
    a.SetCheckBoxId(-322); // checked = not negative
    a.type = kAutoS32Edit;
    AutoDlgSpec spec{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    AutoInputDialog dlg(nullptr, ChoiceDef(), &spec, &a, nullptr);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_FALSE(w.ChildWithId(321)->IsWindowEnabled());
        EXPECT_FALSE(w.ChildWithId(322)->IsWindowEnabled());
        EXPECT_EQ(D(w).IsDlgButtonChecked(322), BST_CHECKED);
        D(w).CheckDlgButton(322, BST_UNCHECKED);
        TestDriver::Click(w, IDOK);
    });
    dlg.RunModal();
    EXPECT_EQ(v, -3);
}

// Ids follow from the row number: three rows give template 1203, and row k has its label at 1210 +
// k, its edit at 1220 + k and its check box at 1230 + k.
TEST(AutoDialogs, NEditDialogUsesTheCommonTemplates) {
    double x = 1, y = 2, on = 0;
    AutoItem a, b, c;
    AutoItem::InitDouble(a, &x, -10, 10, 1);
    AutoItem::InitDouble(b, &on, 0, 1, 1);
    AutoItem::InitDouble(c, &y, -10, 10, 1);
    AutoItem* items[] = {&a, &b, &c, nullptr};
    const AutoText texts[] = {{"x:", 0}, {"Schalter", 1}, {"y:", 0}};
    AutoNEditDialog dlg(nullptr, HDialogDef{0, 0, nullptr, nullptr}, items, texts);
    EXPECT_EQ(dlg.TemplateId(), 1203);
    // The constructor has already replaced the ids given to InitDouble, before the dialog runs.
    // The minus sign marks the second row as a check box without an edit.
    EXPECT_EQ(b.checkIdOrDigits, -1232);
    EXPECT_EQ(c.editId, 1223);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(D(w).GetDlgItemText(1211), "x:");
        EXPECT_EQ(D(w).GetDlgItemText(1232), "Schalter");
        EXPECT_TRUE(Visible(w, 1232));
        EXPECT_FALSE(Visible(w, 1222));
        EXPECT_FALSE(Visible(w, 1231));
        EXPECT_TRUE(Visible(w, CM_DLGHELP)); // the default help id 7699
        TestDriver::TypeText(w, 1223, "5");
        TestDriver::Click(w, 1232);
        TestDriver::Click(w, IDOK);
    });
    dlg.RunModal();
    // Confirmed is static and tells of the latest run, so it is read before the next dialog runs.
    EXPECT_TRUE(AutoNEditDialog::Confirmed());
    EXPECT_EQ(y, 5);
    EXPECT_EQ(on, 1);

    AutoNEditDialog again(nullptr, HDialogDef{0, 0, nullptr, nullptr}, items, texts);
    driver.OnNextModal([](Window& w) {
        TestDriver::TypeText(w, 1223, "9");
        TestDriver::Click(w, IDCANCEL);
    });
    again.RunModal();
    EXPECT_FALSE(AutoNEditDialog::Confirmed());
    EXPECT_EQ(y, 5);
}

// Twelve items go in, but the template is 1210, the one for ten rows. Id 1230 is the tenth edit
// here, 1220 + 10, and feeds v[9]; the eleventh item gets no row, so its control stays null.
TEST(AutoDialogs, NEditDialogShowsAtMostTenRows) {
    double v[12] = {};
    AutoItem rows[12];
    AutoItem* items[13];
    for (int k = 0; k < 12; ++k) {
        AutoItem::InitDouble(rows[k], &v[k], -1e9, 1e9, 1);
        items[k] = &rows[k];
    }
    // No count is passed along with the array, so a null pointer ends the list.
    items[12] = nullptr;
    AutoNEditDialog dlg(nullptr, HDialogDef{0, 0, nullptr, nullptr}, items, nullptr);
    EXPECT_EQ(dlg.TemplateId(), 1210);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_TRUE(Visible(w, 1230));
        TestDriver::TypeText(w, 1230, "10");
        TestDriver::Click(w, IDOK);
    });
    dlg.RunModal();
    EXPECT_EQ(v[9], 10);
    EXPECT_EQ(rows[10].control, nullptr);
}

} // namespace
