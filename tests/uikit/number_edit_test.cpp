// The number fields: reading numbers and expressions (with the decimal-comma
// retry), validation against limits and excluded bands with the exact input-error
// texts, stepping by keys and scroll messages, blank fields, binding, storing and
// the three forms of the change notification.
#include "uikit/controls/number_edit.h"

#include "cmdlang/cmd_eval.h"
#include "platform/qt/dialog.h"
#include "platform/qt/keys.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/message_boxes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace win;
using ::testing::HasSubstr;

constexpr int kTemplateNumberEdit = 9401;
// The template holds controls for kField and kOther; kSibling is the id of a window that a test
// adds itself.
constexpr int kSibling = 200, kField = 201, kOther = 202;

// Runs for each FieldDialog, but the static flag lets the template be registered once per process.
void RegisterTemplateNumberEdit() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplateNumberEdit;
    t.caption = "Zahlen";
    t.cx = 200;
    t.cy = 80;
    t.controls = {
        {kField, ControlKind::Edit, "", 5, 5, 80, 12, WS_TABSTOP, {}},
        {kOther, ControlKind::Edit, "", 5, 25, 80, 12, WS_TABSTOP, {}},
        {IDOK, ControlKind::Button, "OK", 5, 60, 40, 14, BS_DEFPUSHBUTTON, {}},
    };
    RegisterDialogTemplate(t);
}

// Adapts the evaluator of the command language to the two-argument hook. The result pointer is
// passed through: null means success, anything else is an error.
const char* CommandLanguageNumberEdit(const char* text, double* result) {
    return EvalScalarExpression(text, nullptr, result, 0);
}

// A window beside the field that hears message 317.
class Sibling : public Window {
public:
    Sibling(Window* parent) : Window(parent, kSibling) {}
    VQ_DECLARE_RESPONSE_TABLE(Sibling);
    LRESULT EvChange(WPARAM w, LPARAM l) {
        heard.emplace_back(w, l);
        return 0;
    }
    std::vector<std::pair<WPARAM, LPARAM>> heard;
};
VQ_DEFINE_RESPONSE_TABLE(Sibling, Window, OnMessage<&Sibling::EvChange>(kEditChangeCode))

struct FieldDialog : Dialog {
    // The base class is constructed before the template is registered, so it may take just the id
    // here; the template has to exist by the time of Create().
    FieldDialog() : Dialog(nullptr, kTemplateNumberEdit) { RegisterTemplateNumberEdit(); }
    std::vector<std::pair<UINT, UINT>> commands; // (id, code)
    bool EvCommand(UINT id, HWND control, UINT code) override {
        // The command is recorded before the base class handles it, so its normal handling still
        // takes place.
        commands.emplace_back(id, code);
        return Dialog::EvCommand(id, control, code);
    }
};

// Each test gets its own dialog and box driver, with the command language as evaluator. A test
// first constructs its fields on dlg and then calls Open(), which creates them together with the
// dialog. The evaluator is global, so the previous one is put back at the end.
class NumberEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GetScalarEvaluatorForTesting();
        SetScalarEvaluator(&CommandLanguageNumberEdit);
    }
    void TearDown() override {
        // The dialog is closed while the test's evaluator is still set; the previous one returns
        // after that.
        dlg.Destroy(IDCANCEL);
        SetScalarEvaluator(saved);
        TestDriver::ReleaseModifiers();
    }
    void Open() {
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
    }
    // Types a text as the user would (the field counts as changed).
    void Type(const char* text) { TestDriver::TypeText(dlg, kField, text); }
    std::string Shown() { return dlg.GetDlgItemText(kField); }
    // A key pressed in the field (an inactive offscreen window has no focus
    // widget, so the events go to the field itself).
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = dlg.GetDlgItem(kField)->Widget();
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(w, &release);
        // Keeps Ctrl or Shift of this key press from affecting the next one.
        TestDriver::ReleaseModifiers();
    }
    // The field loses the focus.
    void Leave() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dlg.GetDlgItem(kField)->Widget(), &out);
    }
    // Without a box this is an empty string, so a text comparison fails in the normal way instead
    // of reading the end of an empty list.
    std::string LastBox() const { return driver.Boxes().empty() ? "" : driver.Boxes().back().text; }

    ScalarEvaluator saved = nullptr;
    // Declared before the dialog and therefore destroyed after it, so the driver is present for as
    // long as the dialog exists.
    TestDriver driver;
    FieldDialog dlg;
};

TEST_F(NumberEditTest, DecimalCommaIsRetriedOnlyWithoutAPoint) {
    double value = 0;
    auto* f = new DblEdit(&dlg, kField, &value);
    Open();
    Type("1,5");
    EXPECT_TRUE(f->Commit());
    EXPECT_DOUBLE_EQ(value, 1.5);
    // "1,5" has no point and is read again as 1.5. Here a point is present, the comma is not
    // replaced, and the rejected input leaves the variable at 1.5.
    Type("1.000,5");
    EXPECT_FALSE(f->Commit());
    EXPECT_DOUBLE_EQ(value, 1.5);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    EXPECT_THAT(LastBox(), HasSubstr("Ungültige Eingabe   »»»»»   1.000,5   «««««"));
    // Expressions of the command language.
    Type("=2*3+0.5");
    EXPECT_TRUE(f->Commit());
    EXPECT_DOUBLE_EQ(value, 6.5);
}

// An empty field is valid in both forms. Without the NaN flag it stands for the bound value, so 42
// stays; with the flag it stores a NaN with the sign bit set.
TEST_F(NumberEditTest, EmptyFieldsReadTheBoundValueOrNaN) {
    int32_t i = 42;
    auto* f = new IntEdit(&dlg, kField, &i);
    double d = 7;
    auto* g = new DblEdit(&dlg, kOther, &d);
    g->SetAllowNaN(true);
    Open();
    Type("");
    EXPECT_TRUE(f->IsValid(true));
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(i, 42);
    TestDriver::TypeText(dlg, kOther, "");
    EXPECT_TRUE(g->Commit());
    // A NaN is unequal even to itself, so it is tested by its class and its sign.
    EXPECT_TRUE(std::isnan(d));
    EXPECT_TRUE(std::signbit(d));
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(NumberEditTest, NaNNeedsTheFlag) {
    double d = 1;
    auto* f = new DblEdit(&dlg, kField, &d);
    Open();
    Type("+NAN");
    EXPECT_FALSE(f->Commit());
    EXPECT_THAT(LastBox(), HasSubstr("Die Werte +/-NAN sind hier nicht erlaubt!"));
    EXPECT_EQ(d, 1);
    f->SetAllowNaN(true);
    // The rejected text is still in the field, so the same input passes once the flag is set.
    EXPECT_TRUE(f->Commit());
    EXPECT_TRUE(std::isnan(d));
    // Infinities are numbers, checked against the limits.
    Type("+INF");
    // The NaN flag does not cover infinities: +INF lies above the default upper limit, the largest
    // double.
    EXPECT_FALSE(f->Commit());
    EXPECT_THAT(LastBox(), HasSubstr("(Größter erlaubter Wert ist 1.7977e+308)"));
}

TEST_F(NumberEditTest, ExcludedBandIsRejectedAndSteppedOver) {
    int32_t v = 5;
    // A lower limit above the upper one turns the range round: the values between 5 and 10 are
    // excluded, while both ends and everything tried outside are accepted.
    auto* f = new IntEdit(&dlg, kField, &v, 10, 5);
    Open();
    Type("7");
    EXPECT_FALSE(f->Commit());
    EXPECT_THAT(LastBox(), HasSubstr("(Nicht erlaubter Bereich ist 5 bis 10)"));
    EXPECT_EQ(f->Current(), 5); // reset to the bound value
    for (const char* ok : {"5", "10", "-3", "2000"}) {
        Type(ok);
        EXPECT_TRUE(f->Commit()) << ok;
        EXPECT_EQ(std::to_string(v), ok);
    }
    f->SetValue(5);
    // One step up from 5 would give 6, inside the band, so the field goes on to 10; one step down
    // from 10 would give 9 and ends at 5.
    f->Step(+1, 1);
    EXPECT_EQ(f->Current(), 10);
    f->Step(-1, 1);
    EXPECT_EQ(f->Current(), 5);
}

TEST_F(NumberEditTest, IntegerInputErrorsAndExpressions) {
    struct Case {
        const char* text;
        const char* message; // null: valid
        int32_t stored;
    };
    // Plain numbers must be whole, while the result of an expression is cut towards zero: "2.5" is
    // rejected, 5/2 stores 2 and -7/2 stores -3. In the same way "1e12" fails as a number, but
    // 3*1e12 gets as far as the limit check. Forty characters are too long; 39 pass the length
    // check and then exceed the limit.
    const Case cases[] = {
        {"2.5", "Hier sind nur ganzzahlige Werte erlaubt!", 0},
        {"5/2", nullptr, 2},
        {"-7/2", nullptr, -3},
        {"1e12", "Hier sind nur ganzzahlige Werte erlaubt!", 0},
        {"3*1e12", "(Größter erlaubter Wert ist 2147483647)", 0},
        {"1234567890123456789012345678901234567890", "Die Eingabe ist zu lang!", 0},
        {"123456789012345678901234567890123456789", "(Größter erlaubter Wert ist 2147483647)", 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        IntEdit* f = new IntEdit(&dlg, kField, &v);
        // The first pass creates the field along with the dialog. In later passes the dialog
        // already exists, so the new field is created on its own.
        if (!dlg.IsCreated())
            Open();
        else
            f->Create();
        driver.ClearBoxes();
        Type(c.text);
        EXPECT_EQ(f->Commit(), c.message == nullptr) << c.text;
        if (c.message) {
            EXPECT_THAT(LastBox(), HasSubstr(c.message)) << c.text;
        } else {
            EXPECT_EQ(v, c.stored) << c.text;
        }
        // The field is removed before the next pass makes another with the same id.
        f->Destroy();
        delete f;
    }
}

// A typed minus sign fails as a plain number, whereas "0-5" is computed first and its result -5 is
// refused as negative. The last value lies above 2147483647 and shows that the full unsigned range
// is available.
TEST_F(NumberEditTest, UnsignedFieldsRejectNegativeValues) {
    auto* f = new U32Edit(&dlg, kField);
    Open();
    f->SetValue(3);
    Type("-5");
    EXPECT_FALSE(f->IsValid(false));
    EXPECT_THAT(LastBox(), HasSubstr("Hier sind nur ganzzahlige Werte erlaubt!"));
    Type("0-5");
    EXPECT_FALSE(f->IsValid(false));
    EXPECT_THAT(LastBox(), HasSubstr("Negative Werte sind hier nicht erlaubt!"));
    Type("4000000000");
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(f->GetValue(), 4000000000u);
}

TEST_F(NumberEditTest, S16LimitsAndTheErrorCount) {
    int16_t v = 1;
    auto* f = new S16Edit(&dlg, kField, &v);
    Open();
    // The counter is global and may hold errors of earlier tests. Each rejected commit below adds
    // one, and the variable stays at 1.
    InputErrorCount = 0;
    Type("99999");
    EXPECT_FALSE(f->Commit());
    EXPECT_EQ(InputErrorCount, 1);
    EXPECT_THAT(LastBox(), HasSubstr("(Größter erlaubter Wert ist 32767)"));
    Type("-40000");
    EXPECT_FALSE(f->Commit());
    EXPECT_THAT(LastBox(), HasSubstr("(Kleinster erlaubter Wert ist -32768)"));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(InputErrorCount, 2);
}

TEST_F(NumberEditTest, InputErrorTextLayout) {
    auto* f = new DblEdit(&dlg, kField);
    Open();
    // ReplaceText() sets up the input that the message quotes. The first argument of
    // InputErrorText() then picks the frame for the second: 2 names the smallest allowed value, -1
    // appends the text as it is, 5 adds the text and a closing bracket without an opening phrase,
    // and 0 leaves the text out.
    f->ReplaceText("abc");
    EXPECT_EQ(f->InputErrorText(2, "0.5"),
              "Ungültige Eingabe   »»»»»   abc   «««««\n\n(Kleinster erlaubter Wert ist 0.5)");
    // The message quotes at most 19 characters of the input, so the last four of these 23 are
    // dropped.
    f->ReplaceText("12345678901234567890123");
    EXPECT_EQ(f->InputErrorText(-1, "Fehler"),
              "Ungültige Eingabe   »»»»»   1234567890123456789   «««««\n\nFehler");
    EXPECT_EQ(f->InputErrorText(5, "x"),
              "Ungültige Eingabe   »»»»»   1234567890123456789   «««««\n\nx)");
    EXPECT_EQ(f->InputErrorText(0, "x"),
              "Ungültige Eingabe   »»»»»   1234567890123456789   «««««\n\n");
}

TEST_F(NumberEditTest, KeysStepTheValue) {
    int32_t v = 100;
    auto* f = new IntEdit(&dlg, kField, &v, 0, 1000);
    Open();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int32_t expected;
    };
    // The rows build on each other, so their order matters. Starting at 100, the arrows move by 1,
    // also with Ctrl, and Shift+Up by 10; the page keys move by 10 and Shift+PageDown by 100, from
    // 121 to 21. Ctrl with a page key jumps to the limit, and Ctrl with plus or minus moves by 1.
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, 101},           {Qt::Key_Up, Qt::ControlModifier, 102},
        {Qt::Key_Up, Qt::ShiftModifier, 112},        {Qt::Key_Down, Qt::NoModifier, 111},
        {Qt::Key_PageUp, Qt::NoModifier, 121},       {Qt::Key_PageDown, Qt::ShiftModifier, 21},
        {Qt::Key_PageUp, Qt::ControlModifier, 1000}, {Qt::Key_PageDown, Qt::ControlModifier, 0},
        {Qt::Key_Plus, Qt::ControlModifier, 1},      {Qt::Key_Minus, Qt::ControlModifier, 0},
    };
    for (const Case& c : cases) {
        Press(c.key, c.mods);
        EXPECT_EQ(f->Current(), c.expected) << c.key << " " << c.mods;
        EXPECT_EQ(Shown(), std::to_string(c.expected));
    }
    EXPECT_EQ(v, 100); // stepped values wait for the commit
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, 0);
    // Typed text is read before the step.
    Type("500");
    Press(Qt::Key_Up);
    EXPECT_EQ(f->Current(), 501);
}

TEST_F(NumberEditTest, StepsSaturateAtTheTypeLimits) {
    auto* f = new IntEdit(&dlg, kField);
    Open();
    f->SetValue(2147483647);
    f->Step(+1, 1);
    EXPECT_EQ(f->Current(), 2147483647);
    // With no limits given, the lowest value reached by stepping an IntEdit is -2147483647, one
    // above the smallest 32-bit number. The step of -10 times 10 stops there instead of wrapping
    // round.
    f->SetValue(-2147483647);
    f->Step(-10, 10);
    EXPECT_EQ(f->Current(), -2147483647);
    // A fractional factor still moves an integer by one.
    f->SetValue(7);
    f->Step(+1, 0.1);
    EXPECT_EQ(f->Current(), 8);
}

TEST_F(NumberEditTest, DoubleDigitsFollowTheLimits) {
    double pi = 3.14159;
    // The limits are passed by address. With 0 to 100 the field shows four significant digits,
    // without limits five, until SetDigits() sets the number.
    const double lo = 0, hi = 100;
    new DblEdit(&dlg, kField, &pi, &lo, &hi);
    auto* wide = new DblEdit(&dlg, kOther, &pi);
    Open();
    EXPECT_EQ(Shown(), "3.142");
    EXPECT_EQ(dlg.GetDlgItemText(kOther), "3.1416");
    // An unchanged field commits the exact value, not the rounded display.
    EXPECT_TRUE(wide->Commit());
    EXPECT_EQ(pi, 3.14159);
    wide->SetDigits(6);
    EXPECT_EQ(dlg.GetDlgItemText(kOther), "3.14159");
    // The step starts from the exact 3.14159, not from the displayed text, and adds 1 times 0.5.
    wide->Step(+1, 0.5);
    EXPECT_DOUBLE_EQ(wide->Current(), 3.64159);
}

TEST_F(NumberEditTest, NotificationForms) {
    auto* sibling = new Sibling(&dlg);
    int32_t v = 0;
    auto* f = new IntEdit(&dlg, kField, &v);
    Open();
    const UINT id = kField;
    // Opening the dialog may have produced commands of its own; they must not be taken for the
    // notification.
    dlg.commands.clear();
    f->Step(+1, 1); // default flags: notify after a step
    ASSERT_FALSE(dlg.commands.empty());
    EXPECT_EQ(dlg.commands.back(), std::make_pair(id, kEditChangeCode));
    EXPECT_EQ((f->Flags() & kEditChangeKindMask) >> kEditChangeKindShift, 1);
    // This flag swaps the two values: the change code arrives as the id and the field's id as the
    // code.
    f->SetFlags(kEditNotifyStep | kEditCommandNotify);
    f->Step(+1, 1);
    EXPECT_EQ(dlg.commands.back(), std::make_pair(kEditChangeCode, id));
    f->SetFlags(kEditNotifyStep | kEditSiblingNotify);
    f->Step(+1, 1);
    // Exactly one message is expected, since the two earlier forms went to the dialog. It carries
    // the field's id and the address of the field object.
    ASSERT_EQ(sibling->heard.size(), 1u);
    EXPECT_EQ(sibling->heard[0].first, static_cast<WPARAM>(kField));
    EXPECT_EQ(sibling->heard[0].second, reinterpret_cast<LPARAM>(f));
    // No step bit: the kind is written, nothing is sent.
    dlg.commands.clear();
    f->SetFlags(kEditAccept);
    f->Step(+1, 1);
    EXPECT_TRUE(dlg.commands.empty() || dlg.commands.back().second != kEditChangeCode);
    // Four steps have changed the field, but without a commit or the store flag the bound variable
    // keeps its value.
    EXPECT_EQ(v, 0);
}

TEST_F(NumberEditTest, AcceptOnLeavingAndEnterStoresWithFlag8) {
    int32_t v = 1;
    auto* f = new IntEdit(&dlg, kField, &v);
    // Storing at once means that accepted input reaches the variable without Commit(); the rest of
    // the test relies on this.
    f->SetFlags(kEditAcceptNotify | kEditStoreAtOnce);
    Open();
    Type("33");
    Leave(); // leaving accepts
    EXPECT_EQ(v, 33);
    bool notified = false;
    // The whole list is searched because losing the focus can send other commands as well.
    for (auto [cid, code] : dlg.commands)
        if (cid == static_cast<UINT>(kField) && code == kEditChangeCode) notified = true;
    EXPECT_TRUE(notified);
    // Kind 2 marks a change accepted from typed input, where a step writes kind 1.
    EXPECT_EQ((f->Flags() & kEditChangeKindMask) >> kEditChangeKindShift, 2);
    // Enter forwarded from another window.
    Type("44");
    // The result 1 reports the forwarded key as handled.
    EXPECT_EQ(f->Send(WM_EDITFORWARDKEY, VK_RETURN, 0), 1);
    EXPECT_EQ(v, 44);
    // Forwarded keys step.
    f->Send(WM_EDITFORWARDKEY, VK_UP, 0);
    // The forwarded arrow steps from 44 to 45, and the flag stores the new value immediately.
    EXPECT_EQ(v, 45);
    // Invalid input on leaving shows the box and keeps the variable.
    Type("abc+");
    Leave();
    EXPECT_EQ(v, 45);
    // One box in total: the valid entries before raised none, and the bad one is reported once.
    EXPECT_EQ(driver.Boxes().size(), 1u);
}

TEST_F(NumberEditTest, BlankFieldsShowNothingUntilAScrollStep) {
    uint16_t v = 9;
    auto* f = new U16Edit(&dlg, kField, &v);
    Open();
    EXPECT_EQ(Shown(), "9");
    // Blanking hides the value without losing it: the scroll step that follows goes from 9 to 10,
    // shows the result and clears the blank flag.
    f->SetBlank(true);
    EXPECT_EQ(Shown(), "");
    f->Send(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(Shown(), "10");
    EXPECT_FALSE(f->Flags() & kEditBlank);
    f->Send(WM_VSCROLL, SB_LINEDOWN, 0);
    f->Send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(f->Current(), 8);
    // Scroll codes other than the line steps need not move the value; the thumb code leaves it at
    // 8.
    f->Send(WM_VSCROLL, 5 /* thumb */, 0);
    EXPECT_EQ(f->Current(), 8);
    f->SetValue(0);
    // A step below zero stops at 0 and does not wrap to 65535.
    f->Step(-1, 1);
    EXPECT_EQ(f->Current(), 0); // unsigned minimum
}

TEST_F(NumberEditTest, InputTypedIntoABlankFieldStaysWhenLeaving) {
    uint16_t v = 9;
    auto* f = new U16Edit(&dlg, kField, &v);
    Open();
    f->SetBlank(true);
    // Typing ends the blank state, so leaving the field must not bring back the old 9.
    Type("7");
    Leave();
    EXPECT_EQ(Shown(), "7");
    EXPECT_FALSE(f->Flags() & kEditBlank);
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(v, 7);
    // Left untouched, the field shows the value again.
    f->SetBlank(true);
    Leave();
    EXPECT_EQ(Shown(), "7");
}

TEST_F(NumberEditTest, BindingAndInternalStorage) {
    auto* f = new S32Edit(&dlg, kField);
    Open();
    EXPECT_EQ(Shown(), ""); // internal storage shows nothing until a value is set
    // The minimum is written as a subtraction because 2147483648 does not fit an int, so it cannot
    // be negated as an int literal. The arguments are the value and then its lower and upper
    // limit.
    f->SetValueRange(-2147483647 - 1, -2147483647 - 1, 0);
    EXPECT_EQ(Shown(), "-2147483648");
    int32_t a = 17;
    // Binding switches from the internal storage to the variable, shows its value and leaves the
    // field unmodified.
    f->BindVarRange(&a, 0, 20);
    EXPECT_EQ(Shown(), "17");
    EXPECT_FALSE(f->IsModified());
    Type("19");
    // Reads the typed text and writes it to the variable without going through Commit().
    f->ParseAndStore();
    EXPECT_EQ(a, 19);
    // The field does not watch the variable; a change made from outside appears after Refresh().
    a = 3;
    f->Refresh();
    EXPECT_EQ(Shown(), "3");
    Type("12");
    EXPECT_TRUE(f->IsModified());
    EXPECT_TRUE(f->Commit());
    EXPECT_EQ(a, 12);
}

TEST(EvalHook, PlainNumbersWithoutAnEvaluatorAndTheCommaRetry) {
    // This test does not use the fixture, so it saves and restores the global evaluator itself.
    const ScalarEvaluator saved = GetScalarEvaluatorForTesting();
    SetScalarEvaluator(nullptr);
    double x = 0;
    // Null means success. Without an evaluator, a leading blank and "=" are still accepted before
    // a plain number, but the product below is an error.
    EXPECT_EQ(EvaluateScalar(" =2.5", &x), nullptr);
    EXPECT_EQ(x, 2.5);
    EXPECT_NE(EvaluateScalar("2*3", &x), nullptr);
    EXPECT_EQ(EvaluateWithCommaRetry("3,25", &x), nullptr);
    EXPECT_EQ(x, 3.25);
    // The point in the text rules out the retry with the comma replaced, so the first error
    // stands.
    EXPECT_NE(EvaluateWithCommaRetry("1.0,5", &x), nullptr);
    SetScalarEvaluator(saved);
}

} // namespace
