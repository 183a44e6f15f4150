// Check edits (the off state as the sign of the value, inversion, auto-check),
// scrolled edits with their scroll bars, the factor and power fields and the
// text field bound to a string or a buffer.
#include "uikit/controls/edit_variants.h"

#include "cmdlang/cmd_eval.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace win;

constexpr int kTemplateEditVariants = 9411;
// The check edits are constructed with kField alone and still find kBox as their box, while the
// scroll and power fields are given their bar's id explicitly.
constexpr int kField = 301, kBox = 302, kScroll = 303, kPower = 304, kPowerScroll = 305;

// The static flag limits the registration to one per process, because the constructor of each
// fixture's dialog calls this again.
void RegisterTemplateEditVariants() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplateEditVariants;
    t.caption = "Varianten";
    t.cx = 200;
    t.cy = 100;
    t.controls = {
        {kField, ControlKind::Edit, "", 5, 5, 80, 12, WS_TABSTOP, {}},
        {kBox, ControlKind::CheckBox, "an", 90, 5, 40, 12, BS_AUTOCHECKBOX | WS_TABSTOP, {}},
        {kScroll, ControlKind::ScrollBar, "", 135, 5, 10, 12, SBS_VERT, {}},
        {kPower, ControlKind::Edit, "", 5, 25, 80, 12, WS_TABSTOP, {}},
        {kPowerScroll, ControlKind::ScrollBar, "", 90, 25, 10, 12, SBS_VERT, {}},
        {IDOK, ControlKind::Button, "OK", 5, 80, 40, 14, BS_DEFPUSHBUTTON, {}},
    };
    RegisterDialogTemplate(t);
}

struct VariantDialog : Dialog {
    // The base constructor receives the template id before the template is registered, so the
    // template has to be looked up later; it must be in place by the time Create runs.
    VariantDialog() : Dialog(nullptr, kTemplateEditVariants) { RegisterTemplateEditVariants(); }
    std::vector<std::pair<UINT, UINT>> commands; // (id, code)
    // Records the notification first and then passes it on, so the dialog still reacts as usual
    // while the tests can count what a control sent.
    bool EvCommand(UINT id, HWND control, UINT code) override {
        commands.emplace_back(id, code);
        return Dialog::EvCommand(id, control, code);
    }
};

// Narrows EvalScalarExpression to the two-argument form that SetScalarEvaluator takes, which lets
// a field read input such as "3+4".
const char* CommandLanguage(const char* text, double* result) {
    return EvalScalarExpression(text, nullptr, result, 0);
}

class EditVariantsTest : public ::testing::Test {
protected:
    // The evaluator is a global hook, so the previous one is kept here and put back in TearDown;
    // otherwise later tests would run with this one.
    void SetUp() override {
        saved = GetScalarEvaluatorForTesting();
        SetScalarEvaluator(&CommandLanguage);
    }
    void TearDown() override {
        SetScalarEvaluator(saved);
        dlg.Destroy(IDCANCEL);
        TestDriver::ReleaseModifiers();
    }
    // A failed ASSERT leaves only this helper, not the calling test. Most tests construct their
    // fields before calling it, so that Create meets them.
    void Open() {
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
    }
    void Type(int id, const char* text) { TestDriver::TypeText(dlg, id, text); }
    std::string Shown(int id = kField) { return dlg.GetDlgItemText(id); }
    bool BoxChecked() { return dlg.IsDlgButtonChecked(kBox) == BST_CHECKED; }
    // Sends press and release straight to the field's widget, whatever has the focus. The modifier
    // state is cleared afterwards so that a Shift from one call does not act on the next input.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = dlg.GetDlgItem(kField)->Widget();
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(w, &release);
        TestDriver::ReleaseModifiers();
    }
    // One typed character, sent to the field alone.
    void TypeChar(char c) {
        QWidget* w = dlg.GetDlgItem(kField)->Widget();
        // The key code is 0 and the character travels in the event's text, so the field sees typed
        // input and no command key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &release);
    }
    // Delivers only the focus-out event; the focus itself is not moved, so the field can be typed
    // into again without further steps.
    void Leave() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dlg.GetDlgItem(kField)->Widget(), &out);
    }
    size_t Count318() const {
        size_t n = 0;
        for (auto [id, code] : dlg.commands)
            n += id == kField && code == WM_EDITFORWARDKEY;
        return n;
    }

    ScalarEvaluator saved = nullptr;
    // Declared before the dialog, so the driver is constructed first and still exists while the
    // dialog is being destroyed.
    TestDriver driver;
    VariantDialog dlg;
};

TEST_F(EditVariantsTest, S16CheckEditKeepsTheOffStateAsTheSign) {
    auto* f = new S16ChkEdit(&dlg, kField);
    EXPECT_EQ(f->Current(), -1); // starts off at -1
    int16_t v = -5;
    Open();
    f->BindVar(&v);
    // The field shows the magnitude and the box carries the sign: -5 appears as "5" with the box
    // off, and committing it unchanged gives -5 again.
    EXPECT_EQ(Shown(), "5");
    EXPECT_FALSE(BoxChecked());
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, -5);
    // Checking the box alone turns the stored value on.
    TestDriver::Click(dlg, kBox);
    EXPECT_TRUE(BoxChecked());
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, 5);
    // Typed input with the box off is stored negated; a range error keeps it.
    TestDriver::Click(dlg, kBox);
    Type(kField, "7");
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, -7);
    // 40000 is above the int16_t maximum of 32767. The answer is queued before Commit because the
    // error box comes up inside that call.
    Type(kField, "40000");
    driver.AnswerNextBox(IDOK);
    EXPECT_FALSE(f->Commit());
    EXPECT_EQ(v, -7);
}

// ParseValue gives two results: it returns the value signed by the box and writes the magnitude to
// its argument. With the box off, "12" gives -12 and 12. Input that cannot be used falls back to
// the bound -9, hence -9 and 9.
TEST_F(EditVariantsTest, UnreadableInputTakesTheAbsoluteBoundValue) {
    auto* f = new S32ChkEdit(&dlg, kField);
    int32_t v = -9;
    Open();
    f->BindVar(&v);
    double read = 0;
    const struct {
        const char* text;
        int32_t current; // with the box off
        double read;
    } cases[] = {
        {"12", -12, 12}, {"3+4", -7, 7}, {"", -9, 9}, // empty: the bound value
        {"2.5", -9, 9},                               // not an integer
        {"2+", -9, 9},                                // an expression with an error
    };
    // Commit is not called in the loop, so v stays -9 and each case falls back to the same bound
    // value.
    for (const auto& c : cases) {
        Type(kField, c.text);
        EXPECT_EQ(f->ParseValue(&read), c.current) << c.text;
        EXPECT_EQ(read, c.read) << c.text;
    }
}

// The magnitude of INT32_MIN is 2147483648, one more than an int32_t can hold, so it must be
// formed in a wider type. Switched on, the value is limited to 2147483647.
TEST_F(EditVariantsTest, MostNegativeIntegerShowsWithoutOverflow) {
    auto* f = new S32ChkEdit(&dlg, kField);
    int32_t v = INT32_MIN;
    Open();
    f->BindVar(&v);
    EXPECT_EQ(Shown(), "2147483648");
    EXPECT_FALSE(BoxChecked());
    TestDriver::Click(dlg, kBox); // on: the largest value there is
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, INT32_MAX);
}

TEST_F(EditVariantsTest, AutoCheckSwitchesOnByScrollButNotByKeys) {
    auto* f = new S32ChkEdit(&dlg, kField);
    f->SetAutoCheck();
    int32_t v = -3;
    Open();
    f->BindVar(&v);
    // Line-up through the scroll message switches the box on, so -3 turns into 3 and one step up
    // gives 4.
    f->Send(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_TRUE(BoxChecked());
    EXPECT_EQ(f->Current(), 4);
    EXPECT_EQ(Shown(), "4");

    // Nothing was committed, so v is still -3 and binding it again restores the off state.
    f->BindVar(&v); // off at -3 again
    EXPECT_FALSE(BoxChecked());
    // The key steps the signed value from -3 to -2. The magnitude shown therefore falls from 3 to
    // 2, and the box stays off.
    Press(Qt::Key_Up);
    EXPECT_EQ(f->Current(), -2);
    EXPECT_EQ(Shown(), "2");
    EXPECT_FALSE(BoxChecked());
}

// Leaving the field switches the box on only if something was typed. The first Leave finds the
// text untouched and keeps -3 off; after "8" the box goes on and Commit stores +8.
TEST_F(EditVariantsTest, AutoCheckSwitchesOnForTypedInputOnLeaving) {
    auto* f = new S16ChkEdit(&dlg, kField);
    f->SetAutoCheck();
    int16_t v = -3;
    Open();
    f->BindVar(&v);
    Leave(); // nothing typed: stays off
    EXPECT_FALSE(BoxChecked());
    Type(kField, "8");
    Leave();
    EXPECT_TRUE(BoxChecked());
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, 8);
}

// Enabling and disabling the field has to carry its check box along, as the box holds the sign of
// the field's value.
TEST_F(EditVariantsTest, CheckEditEnablesItsBoxWithTheField) {
    auto* f = new S16ChkEdit(&dlg, kField);
    Open();
    EXPECT_EQ(f->Box()->GetId(), kBox);
    f->EnableWindow(false);
    EXPECT_FALSE(dlg.GetDlgItem(kBox)->IsWindowEnabled());
    EXPECT_FALSE(f->IsWindowEnabled());
    f->EnableWindow(true);
    EXPECT_TRUE(dlg.GetDlgItem(kBox)->IsWindowEnabled());
}

TEST_F(EditVariantsTest, ScrollBarStepsItsEdit) {
    int32_t v = 5;
    auto* f = new IntEditScrl(&dlg, kField, kScroll, &v, 0, 10);
    Open();
    QScrollBar* bar = f->Bar()->Bar();
    ASSERT_NE(bar, nullptr);
    // In Qt the upper arrow of a vertical bar subtracts from the slider, yet the field must count
    // up: 5 becomes 6, and two steps on the lower arrow then give 4.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub); // the upper arrow
    EXPECT_EQ(Shown(), "6");
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Shown(), "4");
    f->SetVisible(false);
    EXPECT_FALSE(f->Bar()->IsWindowEnabled());
    // isVisibleTo asks whether the control would show if the dialog did, so the check does not
    // depend on the state of the window itself.
    EXPECT_FALSE(f->Bar()->Widget()->isVisibleTo(dlg.Widget()));
    EXPECT_FALSE(f->Widget()->isVisibleTo(dlg.Widget()));
    f->SetVisible(true);
    EXPECT_TRUE(f->Bar()->IsWindowEnabled());
    EXPECT_TRUE(f->Widget()->isVisibleTo(dlg.Widget()));
    // Without a scroll-bar id there is no bar.
    IntEditScrl plain(&dlg, 399, 0, &v, 0, 10);
    EXPECT_EQ(plain.Bar(), nullptr);
}

// A step up raises to the power 2 for factor 1, 4 for factor 10 and 1.414 for factor 0.1; a step
// down takes the matching root. Only the sign of the direction counts, so +10 gives 3^2 = 9 just
// as +1 does.
TEST_F(EditVariantsTest, PowerFieldRaisesAndTakesRoots) {
    const double lo = 1, hi = 100;
    double v = 3;
    auto* f = new DblEditScrl(&dlg, kField, kScroll, &v, &lo, &hi);
    (void)f;
    auto* p = new DblEditSPwr(&dlg, kPower, kPowerScroll);
    Open();
    const struct {
        int dir;
        double factor;
        double expect;
    } cases[] = {{+1, 1, 9},
                 {+1, 10, 81},
                 {-1, 1, std::sqrt(3.0)},
                 {+10, 1, 9},
                 {+1, 0.1, std::pow(3.0, 1.414)}};
    for (const auto& c : cases) {
        p->SetValueRange(3, lo, hi);
        p->Step(c.dir, c.factor);
        EXPECT_DOUBLE_EQ(p->Current(), c.expect) << c.dir << " " << c.factor;
    }
    // 30^2 = 900 lies above the maximum of 100, so the result is cut to the limit and the step is
    // not refused.
    p->SetValueRange(30, lo, hi);
    p->Step(+1, 1);
    EXPECT_EQ(p->Current(), 100); // limited to the maximum
    p->SetValueRange(1.5, 1.2, hi);
    p->Step(-1, 10); // 1.5^(1/4) is below 1.2
    EXPECT_EQ(p->Current(), 1.2);
    // A root of a negative value has no real result: the value stays.
    p->SetValueRange(-4, -10, hi);
    p->Step(-1, 1);
    EXPECT_EQ(p->Current(), -4);
}

// The value is multiplied by base^factor on a step up and divided by it on a step down: 5 becomes
// 10 or 2.5 with base 2. LastFactor reports the multiplier really used, 0.5 for the step down.
TEST_F(EditVariantsTest, FactorFieldMultipliesByTheBase) {
    const double base = 2;
    auto* f = new DblEditSFac(&dlg, kField, kScroll, &base);
    Open();
    f->SetValue(5);
    f->Step(+1, 1);
    EXPECT_DOUBLE_EQ(f->Current(), 10);
    f->SetValue(5);
    f->Step(-1, 1);
    EXPECT_DOUBLE_EQ(f->Current(), 2.5);
    EXPECT_DOUBLE_EQ(f->LastFactor(), 0.5);
    f->SetValue(5);
    // The direction's size of 10 does not enter the exponent; 0.1 alone does, giving 5 * 2^0.1.
    f->Step(+10, 0.1); // Ctrl+Page Up steps like Up
    EXPECT_DOUBLE_EQ(f->Current(), 5 * std::pow(2.0, 0.1));
    // The key path: Shift+Up multiplies by 2^10.
    f->SetValue(1);
    Press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f->Current(), 1024);
}

// The power field's current value serves as the base: with 3 there, 2 becomes 6.
TEST_F(EditVariantsTest, FactorFieldTakesItsStepFromAPowerField) {
    auto* p = new DblEditSPwr(&dlg, kPower, kPowerScroll);
    auto* f = new DblEditSFac(&dlg, kField, kScroll, p);
    Open();
    p->SetValue(3);
    f->SetValue(2);
    f->Step(+1, 1);
    EXPECT_DOUBLE_EQ(f->Current(), 6);
    // A pending input of the power field counts.
    Type(kPower, "4");
    f->Step(+1, 1);
    EXPECT_DOUBLE_EQ(f->Current(), 24);
    EXPECT_DOUBLE_EQ(p->Current(), 4);
    // Neither base nor power field: the factor is 1.
    auto* none = new DblEditSFac(&dlg, 398, 0, static_cast<const double*>(nullptr));
    none->SetValue(7);
    none->Step(+1, 10);
    EXPECT_DOUBLE_EQ(none->Current(), 7);
}

TEST_F(EditVariantsTest, TextFieldStoresIntoAGrowingString) {
    NewStr s(7); // capacity 8
    // Writes directly into the string's buffer: four characters and the terminator fit into the
    // capacity of 8.
    std::strcpy(s.Data(), "kurz");
    auto* t = new TxtEdit(&dlg, kField, &s);
    Open();
    EXPECT_EQ(Shown(), "kurz");
    Type(kField, "zwanzig Zeichen lang");
    t->Store();
    EXPECT_STREQ(s.Text(), "zwanzig Zeichen lang");
    // Twenty characters and the terminator need 21 bytes, so storing had to enlarge the buffer
    // from 8.
    EXPECT_EQ(s.Capacity(), 21u);
    // A shorter text reuses the buffer.
    Type(kField, "ab");
    t->Store();
    EXPECT_STREQ(s.Text(), "ab");
    EXPECT_EQ(s.Capacity(), 21u);
}

TEST_F(EditVariantsTest, TextFieldStoresIntoABufferWithinItsLength) {
    char buffer[6] = "abc";
    auto* t = new TxtEdit(&dlg, kField, 6);
    t->Bind(buffer, 6);
    Open();
    EXPECT_EQ(Shown(), "abc");
    // Setting the text from code gets past the input limit, so Store itself must cut: five
    // characters and the terminator fill the six bytes.
    t->SetWindowText("0123456789"); // longer than the buffer
    t->Store();
    EXPECT_STREQ(buffer, "01234");
    char other[4] = "xy";
    t->Bind(other, 4);
    // Binding another buffer loads its text into the field at once, replacing what was shown.
    EXPECT_EQ(Shown(), "xy");
    t->Bind(other, -3); // a negative size binds nothing to write
    EXPECT_EQ(t->Length(), 0);
    t->Store();
    EXPECT_STREQ(other, "xy");
    // Without a bound text nothing is stored.
    auto* loose = new TxtEdit(&dlg, kPower, 20);
    loose->Store();
    // A length of -1 marks a field that was never bound, as distinct from the 0 left by binding
    // with a negative size.
    EXPECT_EQ(loose->Length(), -1);
}

TEST_F(EditVariantsTest, TypedCharactersNotifyOnlyWhenTheTextChanges) {
    // The 3 limits the typed length, so the fourth character is the first to be rejected.
    auto* t = new TxtEdit(&dlg, kField, 3);
    Open();
    TypeChar('a');
    EXPECT_EQ(Count318(), 1u);
    EXPECT_TRUE(t->IsModified());
    TypeChar('b');
    TypeChar('c');
    EXPECT_EQ(Count318(), 3u);
    EXPECT_EQ(Shown(), "abc");
    // At the limit the character is rejected: no notification, still modified.
    TypeChar('d');
    EXPECT_EQ(Count318(), 3u);
    EXPECT_TRUE(t->IsModified());
    // The flag was still set from the accepted characters. Clearing it before the next rejected
    // one shows that a rejection does not set it.
    t->SetModified(false);
    TypeChar('e');
    EXPECT_EQ(Count318(), 3u);
    EXPECT_FALSE(t->IsModified());
}

} // namespace
