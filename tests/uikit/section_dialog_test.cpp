// The section dialog driven through its fields, the slider's scaling and its
// field, and the small helpers (index after list edits, window fonts, parameter
// blocks).
#include "uikit/dialogs/section_dialog.h"

#include "core/arrays/arry.h"
#include "platform/testing/layout_check.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "platform/qt/keys.h"
#include "uikit/controls/slider.h"
#include "uikit/controls/tab_control.h"
#include "uikit/controls/small_helpers.h"

#include <QApplication>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using namespace win;

// The section's part of the help, as the data views give it.
constexpr int32_t kSectionHelp = 7674;

// X = 0, 1, ..., 9 (or descending 9 ... 0).
void Ramp(Arry& x, bool descending) {
    // The element type given here must match the one used with At1D below.
    x.Construct1D(kArryDouble, 10);
    for (int i = 0; i < 10; ++i)
        x.At1D<double>(i) = descending ? 9 - i : i;
}

// The two texts are typed into the bound fields, and an empty one leaves that end open. The two
// numbers are the expected first index and element count.
struct SectionCase {
    const char* name;
    bool descending;
    const char* lower;
    const char* upper;
    uint32_t start, count;
};

TEST(AusschnittDialog, BoundsSelectTheSection) {
    // With 2.5 to 7 the first value inside is 3 at index 3, and 7 itself belongs to the section: 3
    // ... 7 are 5 elements. A bound outside the data still leaves one element, the last (index 9)
    // or the first (index 0), so a section is never empty.
    const SectionCase cases[] = {
        {"2.5 to 7", false, "2.5", "7", 3, 5},
        {"lower beyond the data", false, "20", "", 9, 1},
        {"upper below the data", false, "", "-1", 0, 1},
        {"descending", true, "2.5", "7", 2, 5}, // 7 ... 3 at indices 2 ... 6
    };
    for (const SectionCase& c : cases) {
        Arry x, y;
        Ramp(x, c.descending);
        Ramp(y, false);
        AusschnittDialog dlg(nullptr, kSectionHelp, &x, &y);
        TestDriver driver;
        // Registered before RunModal, which does not return until this handler has closed the
        // dialog.
        driver.OnNextModal([&](Window& w) {
            EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_SEC_LAST), "9") << c.name;
            // The index fields are shown filled; emptying them lets the bounds alone decide.
            TestDriver::TypeText(w, IDC_SEC_FIRST, "");
            TestDriver::TypeText(w, IDC_SEC_LAST, "");
            TestDriver::TypeText(w, IDC_SEC_LOWER, c.lower);
            TestDriver::TypeText(w, IDC_SEC_UPPER, c.upper);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK) << c.name;
        // Element 0 of the description is the start index and element 1 the number of elements.
        uint32_t d[4];
        x.GetDimDesc(0, d);
        EXPECT_EQ(d[0], c.start) << c.name;
        EXPECT_EQ(d[1], c.count) << c.name;
        y.GetDimDesc(0, d);
        EXPECT_EQ(d[0], c.start) << c.name; // the second array follows
    }
}

TEST(AusschnittDialog, BoundAndIndexTogetherAreRefused) {
    Arry x;
    Ramp(x, false);
    AusschnittDialog dlg(nullptr, kSectionHelp, &x, nullptr);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        // Both fields of the lower end are changed, so neither can take precedence. OK is then
        // refused with a message, and the dialog stays open.
        TestDriver::TypeText(w, IDC_SEC_LOWER, "2.5");
        TestDriver::TypeText(w, IDC_SEC_FIRST, "4");
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated());
        // The fields show the section again.
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_SEC_FIRST), "0");
        EXPECT_FALSE(
            win::SaveScreenshot(*w.Widget(), win::ScreenshotFolder(), "section_dialog").empty());
        for (const std::string& p : win::LayoutProblems(*w.Widget()))
            ADD_FAILURE() << p;
        // The refused OK has left the modal loop running, so the dialog must still be cancelled
        // for RunModal to return.
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler - unverträgliche Eingaben:");
    EXPECT_NE(driver.Boxes()[0].text.find("Untergrenze und erstes Element nicht zugleich angeben!"),
              std::string::npos);
    uint32_t d[4];
    x.GetDimDesc(0, d);
    // The refused input has not touched the array: all ten elements are still selected.
    EXPECT_EQ(d[1], 10u);
}

// Showing a section fills the bound and the index field of each end: the one the
// user changes counts, and OK on fields as shown keeps the section.
TEST(AusschnittDialog, OnlyTheChangedFieldOfAnEndCounts) {
    struct Case {
        const char* name;
        const char* lower; // typed into the lower bound, null: left as shown
        const char* first; // typed into the first element, null: left as shown
        uint32_t start, count;
    };
    // The section starts as 2 ... 6. A lower bound of 4.5 leaves 5 and 6, so start 5 and count 2;
    // first index 3 leaves 3 ... 6, so start 3 and count 4.
    const Case cases[] = {
        {"as shown", nullptr, nullptr, 2, 5},
        {"bound typed", "4.5", nullptr, 5, 2},
        {"index typed", nullptr, "3", 3, 4},
    };
    for (const Case& c : cases) {
        Arry x;
        Ramp(x, false);
        x.SetRangeN(2, 5, 1, 0); // 2 ... 6
        AusschnittDialog dlg(nullptr, kSectionHelp, &x, nullptr);
        TestDriver driver;
        driver.OnNextModal([&](Window& w) {
            if (c.lower) TestDriver::TypeText(w, IDC_SEC_LOWER, c.lower);
            if (c.first) TestDriver::TypeText(w, IDC_SEC_FIRST, c.first);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK) << c.name;
        // Both fields of an end are filled when the dialog opens, and that alone must not be taken
        // for a conflict.
        EXPECT_TRUE(driver.Boxes().empty()) << c.name;
        uint32_t d[4];
        x.GetDimDesc(0, d);
        EXPECT_EQ(d[0], c.start) << c.name;
        EXPECT_EQ(d[1], c.count) << c.name;
    }
}

TEST(AusschnittDialog, ApplyAndAllElements) {
    Arry x;
    Ramp(x, false);
    // The arguments are start, count, step and dimension: 3 elements from index 2 in steps of 2
    // end at 2 + 2 * 2 = 6.
    x.SetRangeN(2, 3, 2, 0); // 2, 4, 6
    AusschnittDialog dlg(nullptr, kSectionHelp, &x, nullptr);
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        auto& d = static_cast<Dialog&>(w);
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_FIRST), "2");
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_LAST), "6");
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_STEP), "2");
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_UPPER), "6");
        // Only changes the fields. The array keeps its 3 elements until Apply or OK.
        TestDriver::Click(w, IDC_SEC_ALL);
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_LAST), "9");
        uint32_t desc[4];
        x.GetDimDesc(0, desc);
        EXPECT_EQ(desc[1], 3u); // nothing applied yet
        TestDriver::TypeText(w, IDC_SEC_LOWER, "");
        TestDriver::TypeText(w, IDC_SEC_UPPER, "");
        // Writes the fields to the array and leaves the dialog open, so the handler can go on.
        TestDriver::Click(w, CM_APPLY);
        x.GetDimDesc(0, desc);
        EXPECT_EQ(desc[1], 10u);
        // The bounds may come in either order. Between 1.2 and 7.5 lie the values 2 ... 7, which
        // are also their indices here.
        dlg.SetBounds(7.5, 1.2);
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_FIRST), "2");
        EXPECT_EQ(d.GetDlgItemText(IDC_SEC_LAST), "7");
        TestDriver::Click(w, IDCANCEL);
    });
    dlg.RunModal();
}

TEST(SliderScaler, SquareRootAndFourthRootScales) {
    // The position is the factor times the square root: 100 * 4 = 400, and back (400 / 100)² = 16.
    // The sign is kept apart from the root, so -16 gives -400.
    const SliderScaler sqrtScale{100, 0, 1};
    EXPECT_EQ(sqrtScale.ToPos(16), 400);
    EXPECT_DOUBLE_EQ(sqrtScale.ToValue(400), 16);
    EXPECT_EQ(sqrtScale.ToPos(-16), -400);
    // A last member of 3 gives the fourth root: 16 has the root 2, and 10 * 2 = 20.
    const SliderScaler fourth{10, 0, 3};
    EXPECT_EQ(fourth.ToPos(16), 20);
    EXPECT_DOUBLE_EQ(fourth.ToValue(20), 16);
    // A negative factor divides instead: 100 / 4 = 25, less the offset 5, is 20. The way back is
    // (20 + 5) * 4 = 100.
    const SliderScaler divided{-4, 5, 0};
    EXPECT_EQ(divided.ToPos(100), 20);
    EXPECT_DOUBLE_EQ(divided.ToValue(20), 100);
    const SliderScaler big{1000, 0, 0};
    // The product 1e12 is limited to 32767, the largest position.
    EXPECT_EQ(big.ToPos(1e9), 32767);
}

constexpr int kSliderTemplate = 9371;

struct SliderHost : Dialog {
    SliderHost() : Dialog(nullptr, kSliderTemplate) {
        // Every host uses the same template, so it is registered by the first one and skipped by
        // those that follow.
        static bool done = false;
        if (!done) {
            done = true;
            DialogTemplate t;
            t.id = kSliderTemplate;
            t.caption = "Regler";
            t.cx = 200;
            t.cy = 60;
            t.controls = {{200, ControlKind::ScrollBar, "", 5, 5, 120, 12, 0, {}},
                          {201, ControlKind::Edit, "", 130, 5, 50, 12, WS_TABSTOP, {}}};
            RegisterDialogTemplate(t);
        }
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Counts a change only when SyncValue reports one, so a scroll message without a new value
        // leaves the counter alone. The pointer is null until a test sets it.
        if (msg == WM_HSCROLL && slider) changes += slider->SyncValue() ? 1 : 0;
        return Dialog::WindowProc(msg, wp, lp);
    }
    dHSlider* slider = nullptr;
    int changes = 0;
};

// Moves the slider as the user would: the parent hears WM_HSCROLL.
void MoveAsUser(dHSlider& slider, int32_t position) {
    auto* s = qobject_cast<QSlider*>(slider.Widget());
    ASSERT_NE(s, nullptr);
    s->setSliderPosition(position);
    // Raised explicitly, so the action also occurs when the slider already stands at this
    // position.
    s->triggerAction(QAbstractSlider::SliderMove);
}

TEST(dHSlider, NegativeFactorMultipliesThePositionAndTheFieldFollows) {
    SliderHost host;
    double v = 10;
    host.slider = new dHSlider(&host, 200, &v, -1000, 0, 0, kSliderAttachEdit);
    ASSERT_TRUE(host.Create());
    host.slider->SetRange(0, 100000, 10);
    host.slider->Refresh();
    MoveAsUser(*host.slider, 40); // 40 * 1000 = 40000
    EXPECT_DOUBLE_EQ(v, 40000);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(host.GetDlgItemText(201), "40000");
    // The message arrives again, but the value stays 40000, so SyncValue reports no change.
    MoveAsUser(*host.slider, 40); // the same place: no change
    EXPECT_EQ(host.changes, 1);
    host.Destroy();
}

TEST(dHSlider, DoubleWithFieldTypedValueMovesTheSlider) {
    SliderHost host;
    double v = 4;
    host.slider = new dHSlider(&host, 200, &v, 100, 0, 1, kSliderAttachEdit);
    ASSERT_TRUE(host.Create());
    host.ShowWindow(SW_SHOW);
    // Focus changes need an active window, and the field passes its input on only when it loses
    // the focus.
    QApplication::setActiveWindow(host.Widget());
    host.slider->SetRange(0, 100, 10);
    host.slider->Refresh();
    // 100 * √4 = 200. Below, 16 typed into the field gives 400, and moving to 300 gives (300 /
    // 100)² = 9.
    EXPECT_EQ(host.slider->GetPosition(), 200);
    EXPECT_EQ(host.GetDlgItemText(201), "4");
    TestDriver::TypeText(host, 201, "16");
    TestDriver::Focus(host, 200); // the field takes its input when it loses the focus
    EXPECT_DOUBLE_EQ(v, 16);
    EXPECT_EQ(host.slider->GetPosition(), 400);
    MoveAsUser(*host.slider, 300);
    EXPECT_DOUBLE_EQ(v, 9);
    EXPECT_EQ(host.GetDlgItemText(201), "9");
    host.Destroy();
}

TEST(SmallHelpers, FontSteps) {
    FontHolder holder;
    QFont f("Liberation Sans");
    f.setPixelSize(16);
    holder.font = std::make_unique<QFont>(f);
    // LogFontHeight is the negative pixel size. 16 * 1.1 = 17.6 is rounded to 18, and 18 * 0.9 =
    // 16.2 to 16. One percent of 16 would round back to 16, so the last step is forced to a whole
    // pixel, giving 15.
    ChangeWindowFont(holder, nullptr, 0.1);
    EXPECT_EQ(LogFontHeight(*holder.font), -18);
    ChangeWindowFont(holder, nullptr, -0.1);
    EXPECT_EQ(LogFontHeight(*holder.font), -16);
    ChangeWindowFont(holder, nullptr, -0.01); // at least one pixel
    EXPECT_EQ(LogFontHeight(*holder.font), -15);
    // A step of 0 asks the font dialog. The hook answers false in its place, and the font stays as
    // it was.
    SetFontDialogHookForTesting([](QFont&) { return false; });
    ChangeWindowFont(holder, nullptr, 0);
    EXPECT_EQ(LogFontHeight(*holder.font), -15);
    // The hook is global, so it is removed again to keep later tests from using it.
    SetFontDialogHookForTesting(nullptr);
}

} // namespace

namespace {

using namespace win;

constexpr int kTabTemplate = 9372;

struct TabHost : HDialog {
    // The comma expression registers the template before the base class constructor runs with its
    // id.
    TabHost() : HDialog(nullptr, (Register(), HDialogDef{0, kTabTemplate, nullptr, nullptr})) {}
    static void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        DialogTemplate t;
        t.id = kTabTemplate;
        t.caption = "Reiter";
        t.cx = 200;
        t.cy = 100;
        t.controls = {{300, ControlKind::Custom, "", 5, 5, 190, 14, 0, "HTabControl"},
                      {301, ControlKind::Edit, "", 10, 25, 50, 12, 0, {}},
                      {302, ControlKind::Edit, "", 10, 40, 50, 12, 0, {}},
                      {311, ControlKind::Edit, "", 70, 25, 50, 12, 0, {}}};
        RegisterDialogTemplate(t);
    }
    // A mnemonic command comes without a control handle, so only those are offered to the tabs. If
    // they do not take it, or the command comes from a control, the base class handles it.
    bool EvCommand(UINT id, HWND control, UINT code) override {
        if (tabs && control == HWND::Null && tabs->MnemonicCommand(id)) return true;
        return HDialog::EvCommand(id, control, code);
    }
    HTabControl* tabs = nullptr;
};

const uint16_t kPage0[] = {301, 302};
const uint16_t kPage1[] = {311};
// Each page names its controls, their number and its title. The number must match the array, and
// the letter after & is the mnemonic.
const TabPageDef kPages[] = {{kPage0, 2, "&Achsen"}, {kPage1, 1, "&Kurven"}};

// Asks for visibility relative to the dialog. The host is never shown in the test, so a plain
// visibility query would be false for every control.
bool Shown(Dialog& d, int id) {
    return d.GetDlgItem(id)->Widget()->isVisibleTo(d.Widget());
}

TEST(HTabControl, PagesFollowTheTabsAndTheirMnemonics) {
    TabHost host;
    host.tabs = new HTabControl(&host, 300, kPages, 2);
    ASSERT_TRUE(host.Create());
    // The argument limits how many controls of the current page are shown, so 302 stays hidden
    // although it is on page 0.
    EXPECT_EQ(host.tabs->ShowPage(1), 0); // only the first control of page 0
    EXPECT_TRUE(Shown(host, 301));
    EXPECT_FALSE(Shown(host, 302));
    EXPECT_FALSE(Shown(host, 311));
    // Controls of a hidden page are disabled as well as hidden.
    EXPECT_FALSE(host.GetDlgItem(311)->IsWindowEnabled());
    // Alt+K selects the second tab.
    MSG msg{host.GetHandle(), WM_SYSKEYDOWN, 'K', 0};
    // The simulated Alt key is set only around the one call and taken back before the checks, so
    // it cannot affect what runs later.
    TestDriver::ReleaseModifiers();
    SetSimulatedModifiersForTesting(Qt::AltModifier);
    const bool taken = host.PreProcessMsg(msg);
    SetSimulatedModifiersForTesting(std::nullopt);
    EXPECT_TRUE(taken);
    EXPECT_EQ(host.tabs->GetSel(), 1);
    EXPECT_TRUE(Shown(host, 311));
    EXPECT_FALSE(Shown(host, 301));
    EXPECT_FALSE(host.GetDlgItem(301)->IsWindowEnabled());
    host.Destroy();
}

} // namespace
