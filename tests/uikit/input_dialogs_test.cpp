// The ready-made one-value input dialogs and the button dialog: template choice,
// committing on OK, the extra button, the option box, the scroll-bar variant,
// two texts, and the choice buttons.
#include "uikit/dialogs/input_dialogs.h"

#include "platform/testing/test_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace win;

// Checks which template an input dialog picks and what the modal input and choice dialogs leave in
// the caller's variables. A run fills a spec or uses a short constructor, queues a callback in a
// TestDriver and calls RunModal(), which lets the callback work on the open dialog and returns
// once that has closed it. The callback must be queued first, because nothing after RunModal()
// executes while the dialog is open. Results come back through the return code, the bound
// variables and, for options and choices, the spec itself.
bool VisibleInputDialogs(Window& dialog, int id) {
    Window* w = dialog.ChildWithId(id);
    // isVisibleTo() asks whether the control would show if the dialog were shown, so the dialog
    // itself need not be on screen. A missing control or one without a widget counts as hidden.
    return w && w->Widget() && w->Widget()->isVisibleTo(dialog.Widget());
}

std::string ItemText(Window& dialog, int id) {
    // The cast is unchecked and holds only if the window is a Dialog, as the modal windows handed
    // to the callbacks here are.
    return static_cast<Dialog&>(dialog).GetDlgItemText(id);
}

TEST(InputDialogs, TemplateFollowsHelpHintAndExtraButton) {
    InputDlgSpec s{};
    // The numbers follow no simple formula, so the combinations are spelled out: mode 0 gives
    // 1270, 1271 with help or a hint and 1280 with an extra button, while mode 2 gives 1294, 1295
    // and 1296. A negative help id overrides this: -9300 gives 9300 in modes 0 and 2 alike.
    const struct {
        int mode;
        int helpId;       // with flag 0x40 when not 0
        const char* text; // otherwise: hint (hint = true) or extra button
        bool hint;
        int expect;
    } cases[] = {
        {0, 5, nullptr, false, 1271},     {1, 5, nullptr, false, 1273},
        {2, 5, nullptr, false, 1295},     {0, 0, "Hinweis", true, 1271},
        {1, 0, "Hinweis", true, 1273},    {0, 0, "Auto", false, 1280},
        {1, 0, "Auto", false, 1297},      {2, 0, "Auto", false, 1296},
        {0, 0, nullptr, false, 1270},     {1, 0, nullptr, false, 1272},
        {2, 0, nullptr, false, 1294},     {0, -9300, nullptr, false, 9300},
        {2, -9300, nullptr, false, 9300},
    };
    for (const auto& c : cases) {
        // One spec serves all cases, so either call must overwrite what the case before has set. A
        // leftover hint flag would turn the Auto button into a hint and yield 1271 instead of
        // 1280.
        if (c.helpId != 0)
            s.Init("T", "P", c.helpId, nullptr, false);
        else
            s.InitText("T", "P", c.text, nullptr, c.hint ? kInputHintText : 0);
        EXPECT_EQ(InputTemplateId(s, c.mode), c.expect)
            << c.mode << " " << c.helpId << " " << (c.text ? c.text : "-");
    }
    s.Init("T", "P", 0, "Option", true);
    // Init() sets kInputHelpId even for help id 0, so the flag alone does not mean that there is
    // help. SetOption() then changes just the bit it is given.
    EXPECT_EQ(s.flags, kInputOptionChecked | kInputHelpId);
    s.SetOption(kInputScrollBar, true);
    s.SetOption(kInputOptionChecked, false);
    EXPECT_EQ(s.flags, kInputScrollBar | kInputHelpId);
}

TEST(InputDialogs, NegativeHelpIdBuildsFromThatTemplate) {
    DialogTemplate t;
    t.id = 9300;
    t.caption = "Eigen";
    t.cx = 150;
    t.cy = 60;
    // There is no second field, scroll bar or option box here, so the dialog has to work without
    // those controls.
    t.controls = {{IDC_INPUT_PROMPT, ControlKind::Static, "", 5, 5, 100, 10, 0, {}},
                  {IDC_INPUT_EDIT, ControlKind::Edit, "", 5, 20, 100, 12, WS_TABSTOP, {}},
                  {IDOK, ControlKind::Button, "OK", 5, 40, 40, 14, BS_DEFPUSHBUTTON, {}}};
    RegisterDialogTemplate(t);
    InputDlgSpec s{};
    s.Init("Eigene Vorlage", "Wert:", -9300, nullptr, false);
    int32_t v = 4;
    IntInputDialog dlg(nullptr, &s, &v, 0, 10);
    EXPECT_EQ(dlg.TemplateId(), 9300);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(ItemText(w, IDC_INPUT_PROMPT), "Wert:");
        EXPECT_EQ(w.GetWindowText(), "Eigene Vorlage");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "7");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(v, 7);
}

TEST(InputDialogs, IntegerDialogCommitsAndKeepsInvalidInputOpen) {
    int32_t v = 3;
    IntInputDialog dlg(nullptr, "Anzahl", "Wie viele?", &v, 1, 10, 0);
    EXPECT_EQ(dlg.TemplateId(), 1270);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    // The error box opens inside the callback, during the click on OK, so its answer has to be
    // queued before the dialog runs.
    driver.AnswerNextBox(IDOK);
    driver.OnNextModal([&](Window& w) {
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_INPUT_EDIT));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_INPUT_EDIT2));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_INPUT_SCROLL));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_INPUT_OPTION));
        EXPECT_EQ(ItemText(w, IDC_INPUT_EDIT), "3");
        // 0 lies outside 1 to 10, so OK raises a box and v keeps its 3. The 9 then passes without
        // another box, which is why exactly one is counted at the end.
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "0"); // below the minimum
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated()); // still open
        EXPECT_EQ(v, 3);
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "9");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(v, 9);
    ASSERT_EQ(driver.Boxes().size(), 1u);
}

TEST(InputDialogs, CancelLeavesTheVariable) {
    int32_t v = 3;
    IntInputDialog dlg(nullptr, "Anzahl", "Wie viele?", &v, 1, 10, 0);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        // 8 is within the range, so it is Cancel and not the range check that keeps v at 3.
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "8");
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(v, 3);
}

TEST(InputDialogs, ExtraButtonStoresMinimumMinusTwoAndTheOption) {
    InputDlgSpec s{};
    // kInputOptionChecked works in both directions: it checks the box when the dialog opens, and
    // the click in the callback has cleared it in s afterwards.
    s.InitText("Kanal", "Nummer:", "&Automatisch", "Merken", kInputOptionChecked);
    int32_t v = 5;
    IntInputDialog dlg(nullptr, &s, &v, 1, 10);
    EXPECT_EQ(dlg.TemplateId(), 1280);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(ItemText(w, IDC_INPUT_EXTRA), "&Automatisch");
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_INPUT_OPTION));
        EXPECT_EQ(static_cast<Dialog&>(w).IsDlgButtonChecked(IDC_INPUT_OPTION), BST_CHECKED);
        TestDriver::Click(w, IDC_INPUT_OPTION);
        TestDriver::Click(w, IDC_INPUT_EXTRA);
    });
    // The extra button ends the dialog with IDCANCEL, so the caller has to look at the variable: 1
    // - 2 = -1, a value outside the range 1 to 10. The option is written back on this way out too.
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(s.flags & kInputOptionChecked, 0);

    // At the lowest integer the marker saturates instead of overflowing.
    int32_t w = 0;
    IntInputDialog low(nullptr, &s, &w, INT32_MIN, 0);
    driver.OnNextModal([](Window& d) { TestDriver::Click(d, IDC_INPUT_EXTRA); });
    EXPECT_EQ(low.RunModal(), IDCANCEL);
    EXPECT_EQ(w, INT32_MIN);
}

TEST(InputDialogs, DoubleDialogWithScrollBar) {
    InputDlgSpec s{};
    s.Init("Faktor", "Wert:", 0, "Option", false);
    // The flag swaps the input fields: IDC_INPUT_EDIT is hidden and IDC_INPUT_EDIT2 appears with
    // the bar, so the callback has to address the second field.
    s.SetOption(kInputScrollBar, true);
    double v = 1.5;
    const double lo = 0, hi = 10;
    DblInputDialog dlg(nullptr, &s, &v, &lo, &hi);
    dlg.SetDigits(5);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_INPUT_EDIT));
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_INPUT_EDIT2));
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_INPUT_SCROLL));
        EXPECT_EQ(ItemText(w, IDC_INPUT_EDIT2), "1.5");
        // One line up adds 1, taking 1.5 to 2.5. The message goes to the field, not to the bar.
        w.ChildWithId(IDC_INPUT_EDIT2)->Send(WM_VSCROLL, SB_LINEUP, 0);
        EXPECT_EQ(static_cast<Dialog&>(w).IsDlgButtonChecked(IDC_INPUT_OPTION), BST_UNCHECKED);
        TestDriver::Click(w, IDC_INPUT_OPTION);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(s.flags & kInputOptionChecked);
}

TEST(InputDialogs, DoubleExtraButton) {
    InputDlgSpec s{};
    s.InitText("Grenze", "Wert:", "&Keine", nullptr, 0);
    double v = 1;
    const double lo = -1;
    // Limits are passed by address, and the upper one may be null. The extra button works from the
    // lower one and stores -1 - 2 = -3.
    DblInputDialog dlg(nullptr, &s, &v, &lo, nullptr);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDC_INPUT_EXTRA); });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(v, -3);
}

TEST(InputDialogs, ScrollDialogShowsFieldAndBar) {
    int32_t v = 2;
    // Shows the field with the bar without needing a spec flag. A line down subtracts 1, so 2
    // becomes 1.
    IntScrollDialog dlg(nullptr, "Schritte", "Anzahl:", &v, 0, 5, 0);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_INPUT_EDIT2));
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_INPUT_SCROLL));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_INPUT_EDIT));
        w.ChildWithId(IDC_INPUT_EDIT2)->Send(WM_VSCROLL, SB_LINEDOWN, 0);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(v, 1);
}

TEST(InputDialogs, TwoTextsAreStoredOnOkOnly) {
    InputDlgSpec s{};
    // The second prompt selects the two-text template 1294, in which IDC_INPUT_EXTRA is the label
    // of the second field and not a button.
    s.Init("Namen", "Erster Name:", 0, nullptr, false, "Zweiter Name:");
    NewStr a = NewStr::NewStrCopy("alt");
    NewStr b = NewStr::NewStrCopy("zwei");
    {
        // The block ends this dialog and its driver before the next pair is made, while a and b
        // live on with their old texts.
        TxtInputDialog dlg(nullptr, &s, &a, &b);
        EXPECT_EQ(dlg.TemplateId(), 1294);
        TestDriver driver;
        driver.AllowDialogsWithoutTopic(); // the library's templates as such
        driver.OnNextModal([](Window& w) {
            EXPECT_EQ(ItemText(w, IDC_INPUT_EXTRA), "Zweiter Name:");
            EXPECT_EQ(ItemText(w, IDC_INPUT_EDIT), "alt");
            EXPECT_EQ(ItemText(w, IDC_INPUT_EDIT2), "zwei");
            TestDriver::TypeText(w, IDC_INPUT_EDIT, "Spektrum A");
            TestDriver::TypeText(w, IDC_INPUT_EDIT2, "B");
            TestDriver::Click(w, IDCANCEL);
        });
        EXPECT_EQ(dlg.RunModal(), IDCANCEL);
        EXPECT_STREQ(a.Text(), "alt");
    }
    TxtInputDialog dlg(nullptr, &s, &a, &b);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "Spektrum A");
        TestDriver::TypeText(w, IDC_INPUT_EDIT2, "B");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_STREQ(a.Text(), "Spektrum A");
    EXPECT_STREQ(b.Text(), "B");
}

TEST(InputDialogs, OneTextWithHint) {
    NewStr t = NewStr::NewStrCopy("x");
    // The last argument is a hint, which picks 1273, the template expected above for mode 1 with
    // help or a hint; hence the check for a CM_DLGHELP control.
    TxtInputDialog dlg(nullptr, "Text", "Eingabe:", &t, "Ein Hinweis");
    EXPECT_EQ(dlg.TemplateId(), 1273);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_NE(w.ChildWithId(CM_DLGHELP), nullptr);
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "neu");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_STREQ(t.Text(), "neu");
}

TEST(InputDialogs, ButtonDialogWithOneButton) {
    // A null caption hides its button and a null option text hides the check box. The 7 is a stale
    // result that must already read 0 when the dialog is up.
    ButtonDlgSpec s{"Frage", "Weiter?", {"&Ja", nullptr, nullptr}, nullptr, 7, 0, 0};
    ButtonDialog dlg(nullptr, &s);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(s.result, 0);
        EXPECT_TRUE(VisibleInputDialogs(w, IDC_CHOICE1));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_CHOICE2));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_CHOICE3));
        EXPECT_FALSE(VisibleInputDialogs(w, IDC_INPUT_OPTION));
        EXPECT_EQ(ItemText(w, IDC_INPUT_PROMPT), "Weiter?");
        TestDriver::Click(w, IDC_CHOICE1);
    });
    // IDCANCEL is returned for a choice as well; the answer is in result, which counts from 1 for
    // IDC_CHOICE1.
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(s.result, 1);
}

TEST(InputDialogs, ButtonDialogDisablesByFlagsAndCopiesTheCheckBox) {
    // The 0x01 in the last field disables the first button and leaves the others usable.
    ButtonDlgSpec s{"Frage", "Was tun?", {"&Eins", "&Zwei", "&Drei"}, "Nicht mehr fragen", 0,
                    0,       0x01};
    ButtonDialog dlg(nullptr, &s);
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    driver.OnNextModal([](Window& w) {
        EXPECT_FALSE(w.ChildWithId(IDC_CHOICE1)->IsWindowEnabled());
        EXPECT_TRUE(w.ChildWithId(IDC_CHOICE2)->IsWindowEnabled());
        TestDriver::Click(w, IDC_INPUT_OPTION);
        TestDriver::Click(w, IDC_CHOICE3);
    });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_EQ(s.result, 3);
    EXPECT_EQ(s.checkState, 1);

    // Closed otherwise: result 0.
    ButtonDialog again(nullptr, &s);
    driver.OnNextModal([](Window& w) { w.Send(WM_COMMAND, IDCANCEL, 0); });
    again.RunModal();
    EXPECT_EQ(s.result, 0);
}

} // namespace
