// The dialog base: modal runs driven by the test driver, the dialog-closed
// message, apply and auto-apply, anchors with a minimum size, layout rules, wheel
// zoom, quick selection, mnemonics, help, key forwarding, docking, icons and
// initial placement.
#include "uikit/dialogs/hdialog.h"

#include "platform/qt/app.h"
#include "platform/qt/help.h"
#include "platform/qt/keys.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace win;

// Drives HDialog through small derived dialogs built on two registered templates and checks the
// results in window geometry, control state and recorded messages. The fixture creates an owner
// frame, makes it the application's main window and installs a recording help launcher, then takes
// these global settings back after each test. Tests reach a dialog by direct calls, by sent or
// posted messages, or by the test driver's keys and clicks. Posted messages show their effect
// after PumpWaitingMessages, so several checks come in pairs around that call. Modal runs and
// popup menus block their caller, so the reaction to them is queued on the driver first.
constexpr int kTemplateHdialog = 9201;
// The second template reuses kName and kList, so tests address the edit and the list box by the
// same ids in either dialog.
constexpr int kName = 101, kList = 102, kCombo = 103;

// SetUp calls this before each test; the static flag keeps the registration to one per process.
void RegisterTemplateHdialog() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplateHdialog;
    // The help tests expect this caption on the hint's message box.
    t.caption = "Einstellungen";
    t.cx = 200;
    t.cy = 120;
    t.controls = {
        {-1, ControlKind::Static, "&Name:", 5, 5, 40, 10, 0, {}},
        {kName, ControlKind::Edit, "", 50, 5, 100, 12, WS_TABSTOP, {}},
        {kList, ControlKind::ListBox, "", 5, 20, 90, 60, LBS_NOTIFY | WS_VSCROLL, {}},
        {kCombo, ControlKind::ComboBox, "", 100, 20, 90, 60, CBS_DROPDOWNLIST, {}},
        {IDOK, ControlKind::Button, "OK", 5, 100, 40, 14, BS_DEFPUSHBUTTON, {}},
        {IDCANCEL, ControlKind::Button, "Abbrechen", 50, 100, 40, 14, 0, {}},
        {CM_APPLY, ControlKind::Button, "&Übernehmen", 95, 100, 50, 14, 0, {}},
    };
    RegisterDialogTemplate(t);
}

// Help id 0 makes a help request fall back to the hint text in the third field. The last field, a
// table of help ids per control, is left out here.
const HDialogDef kDef = {0, kTemplateHdialog, "Hier gibt es keine Hilfe.", nullptr};

// A dialog whose CanClose stands in for applying: it counts the call and copies the edit text into
// the caller's string. The string is held by reference and has to outlive the dialog.
class NameDialog : public HDialog {
public:
    NameDialog(Window* parent, std::string& name, const DlgAnchor* anchors = nullptr,
               bool withAnchors = false)
        : HDialog(parent, kDef, anchors), name_(name) {
        // Passing a null table to the base still leaves its default table in place, so it is
        // removed explicitly here. With withAnchors set and no table given, the default stays,
        // which allows wheel zoom and sets no minimum size.
        if (!withAnchors) SetAnchors(nullptr);
    }
    // Counts CanClose calls. Apply and OK both go through CanClose, so one click on each gives 2.
    int applies = 0;
    bool CanClose() override {
        ++applies;
        name_ = GetDlgItemText(kName);
        return true;
    }

private:
    std::string& name_;
};

// The owner window, which hears the dialog-closed message and forwarded keys.
class OwnerHdialog : public Window {
public:
    OwnerHdialog() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(OwnerHdialog);
    // WPARAM and LPARAM of each dialog-closed message. In WPARAM bit 0 means the dialog's window
    // still existed and bit 1 means the result was 0; LPARAM is the dialog's address.
    std::vector<std::pair<WPARAM, LPARAM>> closed;
    // Key code and LPARAM of each WM_KEYDOWN the dialog passes on to its owner.
    std::vector<std::pair<WPARAM, LPARAM>> keys;
    LRESULT EvClosed(WPARAM w, LPARAM l) {
        closed.emplace_back(w, l);
        return 0;
    }
    LRESULT EvKeyDown(WPARAM w, LPARAM l) {
        keys.emplace_back(w, l);
        return 0;
    }
};
// Without these entries the two handlers would never be called and the vectors would stay empty.
VQ_DEFINE_RESPONSE_TABLE(OwnerHdialog, Window, OnMessage<&OwnerHdialog::EvClosed>(WM_DIALOGCLOSED),
                         OnMessage<&OwnerHdialog::EvKeyDown>(WM_KEYDOWN))

// The help launcher of the shell, recording each request.
class FakeHelp : public HelpLauncher {
public:
    // The meaning of data depends on the command: a topic number for HELP_CONTEXT, the address of
    // a table of ids for HELP_WM_HELP and HELP_CONTEXTMENU.
    struct Call {
        Window* window;
        uint32_t command;
        uintptr_t data;
    };
    // Grows with each request; tests clear it before an action so that a size of 1 speaks for that
    // action alone.
    std::vector<Call> calls;
    void ShowHelp(Window* window, uint32_t command, uintptr_t data) override {
        calls.push_back({window, command, data});
    }
};

class HDialogTest : public ::testing::Test {
protected:
    // The templates and resources have to be registered before a test creates its dialog. If the
    // frame cannot be created, the fatal assertion ends SetUp and the test body does not run,
    // while TearDown still does.
    void SetUp() override {
        RegisterTemplateHdialog();
        RegisterUikitResources();
        SetHelpLauncher(&help);
        ASSERT_TRUE(frame.Create());
        // A known place, x 100 to 700 and y 80 to 480, from which the placement test works out its
        // centred positions.
        frame.SetWindowPos(100, 80, 600, 400, SWP_NOZORDER);
        frame.ShowWindow(SW_SHOW);
        App::Instance().SetMainWindow(&frame);
    }
    // The application and the help system hold pointers to members of this fixture, so both are
    // reset before the members are destroyed. The simulated modifiers and the help context are
    // global too and would otherwise leak into the next test when an assertion ends one early.
    void TearDown() override {
        App::Instance().SetMainWindow(nullptr);
        SetHelpLauncher(nullptr);
        SetSimulatedModifiersForTesting(std::nullopt);
        SetHelpContext(0);
    }
    // Members are destroyed in reverse order, so the frame goes last. Dialogs are locals of the
    // test bodies and are gone before their owner.
    OwnerHdialog frame;
    FakeHelp help;
    TestDriver driver;
};

// Follows one full modal run with an enabled owner: the dialog uses its own loop, disables the
// owner meanwhile and reports its closing once.
TEST_F(HDialogTest, RunModalTypesAppliesAndClosesWithOk) {
    std::string name = "alt";
    NameDialog dlg(&frame, name);
    // Queued before RunModal, which does not return until the dialog has closed; the handler runs
    // while the loop is active.
    driver.OnNextModal([&](Window& w) {
        EXPECT_TRUE(dynamic_cast<HDialog&>(w).InOwnModalLoop());
        EXPECT_FALSE(frame.IsWindowEnabled());
        TestDriver::TypeText(w, kName, "Spektrum");
        TestDriver::Click(w, CM_APPLY);
        // Apply has already written the text through the reference while the dialog is still open.
        EXPECT_EQ(name, "Spektrum");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    // RunModal was called without a mode, so the default placement word is in force.
    EXPECT_EQ(dlg.ModeWord(), kDefaultModeWord);
    EXPECT_EQ(dlg.applies, 2);
    EXPECT_TRUE(frame.IsWindowEnabled());
    ASSERT_EQ(frame.closed.size(), 1u);
    EXPECT_EQ(frame.closed[0].first, 1u); // window still there, result not 0
    EXPECT_EQ(frame.closed[0].second, reinterpret_cast<LPARAM>(&dlg));
}

// Checks the WPARAM of the closed message over the combinations of window and result. Existing
// window with result 0 gives 1 + 2 = 3, no window with result 0 gives 2, and no window with a
// non-zero result gives 0, for which nothing is sent.
TEST_F(HDialogTest, ClosedMessageBitsFollowWindowAndResult) {
    std::string name;
    NameDialog dlg(&frame, name);
    // Ends the run with result 0 while the window still exists, so both bits are set.
    driver.OnNextModal([](Window& w) { w.Destroy(0); });
    EXPECT_EQ(dlg.RunModal(), 0);
    ASSERT_EQ(frame.closed.size(), 1u);
    EXPECT_EQ(frame.closed[0].first, 3u);
    // A dialog whose window is gone, closed with a non-zero value: no message.
    dlg.Destroy(IDOK);
    EXPECT_EQ(frame.closed.size(), 1u);
    dlg.Destroy(0);
    ASSERT_EQ(frame.closed.size(), 2u);
    EXPECT_EQ(frame.closed[1].first, 2u);
}

// A disabled owner is taken as the sign that another modal dialog is running. RunModal then goes
// through the execution of the Dialog base, seen in IsInExecute, instead of its own loop.
TEST_F(HDialogTest, UnderAnotherModalDialogTheLibrarysExecutionRuns) {
    std::string name;
    NameDialog dlg(&frame, name);
    frame.EnableWindow(false);
    driver.OnNextModal([](Window& w) {
        EXPECT_TRUE(dynamic_cast<Dialog&>(w).IsInExecute());
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    frame.EnableWindow(true);
}

// Switching auto-apply on applies the current state at once, disables Apply and hides Cancel;
// switching it off restores both buttons and applies nothing, so the count stays at 1.
TEST_F(HDialogTest, AutoApplyGreysApplyAndHidesCancel) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.GetDlgItem(CM_APPLY)->IsWindowEnabled());
    dlg.Send(WM_COMMAND, MAKEWPARAM(CM_AUTOAPPLY, 0), 0);
    EXPECT_TRUE(dlg.AutoApply());
    EXPECT_EQ(dlg.applies, 1); // applied once at once
    EXPECT_FALSE(dlg.GetDlgItem(CM_APPLY)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDCANCEL)->IsWindowVisible());
    // The dialog answers the enabler for CM_AUTOAPPLY itself and sets the check mark from its
    // state. The apply menu gets its check mark by this route.
    CommandEnabler ce;
    ce.id = CM_AUTOAPPLY;
    EXPECT_TRUE(dlg.EvCommandEnable(ce));
    EXPECT_EQ(ce.checked, 1);
    dlg.ToggleAutoApply();
    EXPECT_TRUE(dlg.GetDlgItem(CM_APPLY)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDCANCEL)->IsWindowVisible());
    EXPECT_EQ(dlg.applies, 1);
}

TEST_F(HDialogTest, HelpWithoutHelpIdShowsTheHint) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.Send(WM_COMMAND, MAKEWPARAM(CM_DLGHELP, 0), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Einstellungen");
    // The hint is padded before it is shown, so the expected text is run through the same function
    // rather than compared raw.
    EXPECT_EQ(driver.Boxes()[0].text, PadShortText("Hier gibt es keine Hilfe."));
}

// The first entry carries the minimum width and height, the following ones pair a control id with
// its flags, and {0, 0} ends the table. Flags of 0 leave a control at its place and size.
const DlgAnchor kAnchors[] = {DlgMinSize(400, 150),
                              {kName, kAnchorGrowX},
                              {kList, kAnchorGrowX | kAnchorGrowY},
                              {IDOK, kAnchorMoveX | kAnchorMoveY},
                              {IDCANCEL, 0},
                              {0, 0}};

// Takes the control rectangles at 450 x 300 as the base and then enlarges the dialog to 500 x 340,
// so each anchored side has to move by 50 across and 40 down.
TEST_F(HDialogTest, AnchorsMoveAndStretchAndKeepTheMinimumSize) {
    std::string name;
    NameDialog dlg(&frame, name, kAnchors, true);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    // SWP_NOMOVE makes the two zeros irrelevant; only the size changes.
    dlg.SetWindowPos(0, 0, 450, 300, SWP_NOMOVE);
    ASSERT_TRUE(dlg.LayoutInitialised());
    EXPECT_EQ(dlg.MinWidth(), 400);
    EXPECT_EQ(dlg.MinHeight(), 150);
    const QRect edit = dlg.GetDlgItem(kName)->Widget()->geometry();
    const QRect list = dlg.GetDlgItem(kList)->Widget()->geometry();
    const QRect ok = dlg.GetDlgItem(IDOK)->Widget()->geometry();
    const QRect cancel = dlg.GetDlgItem(IDCANCEL)->Widget()->geometry();
    dlg.SetWindowPos(0, 0, 500, 340, SWP_NOMOVE);
    // Growing in x moves the right side alone: left, top and bottom stay as they were.
    EXPECT_EQ(dlg.GetDlgItem(kName)->Widget()->geometry(), edit.adjusted(0, 0, 50, 0));
    EXPECT_EQ(dlg.GetDlgItem(kList)->Widget()->geometry(), list.adjusted(0, 0, 50, 40));
    // A moving anchor shifts the button by both differences and keeps its size.
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->Widget()->geometry(), ok.translated(50, 40));
    EXPECT_EQ(dlg.GetDlgItem(IDCANCEL)->Widget()->geometry(), cancel);
    // Far below the table's 400 x 150, so the dialog has to stop at the minimum instead of taking
    // the requested size.
    dlg.SetWindowPos(0, 0, 100, 50, SWP_NOMOVE);
    EXPECT_GE(dlg.GetWindowRect().Width(), 400);
    EXPECT_GE(dlg.GetWindowRect().Height(), 150);
}

// The height changes by a tenth and the width in proportion: 200 x 300 becomes 220 x 330, or 180 x
// 270 for a negative delta. At height 1300 a tenth would be 130, but the step is 120: the height
// becomes 1420 and the width 400 * 1420 / 1300 = 436, rounded down.
TEST_F(HDialogTest, CtrlWheelZoomsByATenthOfTheHeight) {
    struct Case {
        int w, h, delta, newW, newH;
    };
    const Case cases[] = {{200, 300, 120, 220, 330},
                          {500, 1000, 120, 550, 1100},
                          {400, 1300, 120, 436, 1420},
                          {200, 300, -120, 180, 270}};
    for (const Case& c : cases) {
        std::string name;
        NameDialog dlg(&frame, name, nullptr, true); // the empty default table
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
        dlg.SetWindowPos(0, 0, c.w, c.h, SWP_NOMOVE);
        EXPECT_TRUE(dlg.WheelZoom(MK_CONTROL, c.delta));
        EXPECT_EQ(dlg.GetWindowRect().Width(), c.newW) << c.h;
        EXPECT_EQ(dlg.GetWindowRect().Height(), c.newH) << c.h;
        // The return value tells whether the wheel was used; false leaves it to others.
        EXPECT_FALSE(dlg.WheelZoom(0, 120)); // without Ctrl nothing
    }
    std::string name;
    NameDialog plain(&frame, name); // no anchor table: no zoom
    ASSERT_TRUE(plain.Create());
    EXPECT_FALSE(plain.WheelZoom(MK_CONTROL, 120));
}

// A wheel event over the dialog: with Ctrl it zooms; without Ctrl, or with Alt
// held as well, nothing changes.
TEST_F(HDialogTest, CtrlWheelEventsOverTheDialogZoomIt) {
    std::string name;
    NameDialog dlg(&frame, name, nullptr, true);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    // Resets the dialog to 200 x 300, sends one wheel notch to the target and returns the
    // resulting size, so the calls do not build on each other.
    auto wheel = [&](QWidget* target, Qt::KeyboardModifiers mods) {
        dlg.SetWindowPos(0, 0, 200, 300, SWP_NOMOVE);
        QWheelEvent e(QPointF(2, 2), QPointF(target->mapToGlobal(QPoint(2, 2))), QPoint(),
                      QPoint(0, 120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        // The simulated keyboard state has to match the modifiers in the event, since code under
        // test may ask for either. It is cleared right after the event.
        SetSimulatedModifiersForTesting(mods);
        QApplication::sendEvent(target, &e);
        SetSimulatedModifiersForTesting(std::nullopt);
        return std::pair<int, int>{dlg.GetWindowRect().Width(), dlg.GetWindowRect().Height()};
    };
    using Size = std::pair<int, int>;
    EXPECT_EQ(wheel(dlg.Widget(), Qt::ControlModifier), (Size{220, 330}));
    EXPECT_EQ(wheel(dlg.Widget(), Qt::NoModifier), (Size{200, 300}));
    EXPECT_EQ(wheel(dlg.Widget(), Qt::ControlModifier | Qt::AltModifier), (Size{200, 300}));
}

// A frame window that hears the wheel messages its dialogs pass on.
class WheelFrame : public Window {
public:
    WheelFrame() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(WheelFrame);
    // This answer is what makes the dialog hand the wheel on instead of zooming; OwnerHdialog does
    // not override it, so dialogs under that owner zoom themselves.
    bool IsFrameWindow() const override { return true; }
    std::vector<std::pair<WPARAM, LPARAM>> wheels;
    LRESULT EvWheel(WPARAM w, LPARAM l) {
        wheels.emplace_back(w, l);
        return 0;
    }
};
VQ_DEFINE_RESPONSE_TABLE(WheelFrame, Window, OnMessage<&WheelFrame::EvWheel>(WM_MOUSEWHEEL))

TEST_F(HDialogTest, CtrlWheelInsideAFrameGoesToTheFrame) {
    // With a frame window as owner, Ctrl+wheel leaves the dialog's size alone and travels on as a
    // WM_MOUSEWHEEL with keys, delta and position packed again.
    WheelFrame owner;
    ASSERT_TRUE(owner.Create());
    std::string name;
    NameDialog dlg(&owner, name, nullptr, true);
    ASSERT_TRUE(dlg.Create());
    const RECT before = dlg.GetWindowRect();
    // A negative x shows that the coordinate keeps its sign when packed into 16 bits, as on a
    // screen left of the main one.
    const POINT at{-5, 40};
    // True although the dialog does not zoom: passing the message to the frame counts as handled.
    EXPECT_TRUE(dlg.WheelZoom(MK_CONTROL, -120, &at));
    EXPECT_TRUE(owner.wheels.empty()); // posted
    App::Instance().PumpWaitingMessages();
    ASSERT_EQ(owner.wheels.size(), 1u);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(owner.wheels[0].first), MK_CONTROL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(owner.wheels[0].first), -120);
    EXPECT_EQ(GET_X_LPARAM(owner.wheels[0].second), -5);
    EXPECT_EQ(GET_Y_LPARAM(owner.wheels[0].second), 40);
    EXPECT_EQ(dlg.GetWindowRect().Height(), before.Height()); // the dialog keeps its size
}

// Command 1120 stands for the first number and later ids count up from it. In the list box
// numbering starts at the top visible entry; reversed, the first number goes to the last of ten
// entries, so with top index 7 it picks 7 + 9 = 16.
TEST_F(HDialogTest, QuickSelectionPicksByNumberFromTheFirstVisibleEntry) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    auto* list = dlg.DlgItem<ListBox>(kList);
    // Enough entries that the list can scroll to index 7; a list that fits its window would refuse
    // the top index and spoil the numbers below.
    for (int i = 0; i < 40; ++i)
        list->AddString(("Eintrag " + std::to_string(i)).c_str());
    dlg.SetQuickSelectList(list, true);
    list->SetTopIndex(7);
    ASSERT_EQ(list->GetTopIndex(), 7);
    dlg.CmQuickSelect(1120);
    EXPECT_EQ(list->GetSelIndex(), 7);
    dlg.SetReverseNumbering(true);
    dlg.CmQuickSelect(1120);
    EXPECT_EQ(list->GetSelIndex(), 16);
    dlg.SetReverseNumbering(false);

    // With nothing selected, plus and minus both land on entry 0. From there plus advances by one.
    list->SetSelIndex(-1);
    dlg.CmQuickSelect(CM_QUICKSELECT_PLUS);
    EXPECT_EQ(list->GetSelIndex(), 0);
    list->SetSelIndex(-1);
    dlg.CmQuickSelect(CM_QUICKSELECT_MINUS);
    EXPECT_EQ(list->GetSelIndex(), 0);
    dlg.CmQuickSelect(CM_QUICKSELECT_PLUS);
    EXPECT_EQ(list->GetSelIndex(), 1);

    auto* combo = dlg.DlgItem<ComboBox>(kCombo);
    for (int i = 0; i < 25; ++i)
        combo->AddString(std::to_string(i).c_str());
    dlg.SetQuickSelectList(combo, true);
    dlg.SetReverseNumbering(true);
    dlg.CmQuickSelect(1120);
    // Reversed numbering in the combo box counts from the end of the whole list: the first number
    // takes index 24 of 25 entries.
    EXPECT_EQ(combo->GetSelIndex(), 24);
    dlg.SetReverseNumbering(false);
    combo->ClearList();
    combo->AddString("a");
    combo->AddString("b");
    combo->SetSelIndex(0);
    // 1125 is the sixth number and would mean index 5, but there are two entries, so the selection
    // stays at 0.
    dlg.CmQuickSelect(1125); // beyond the last entry: nothing
    EXPECT_EQ(combo->GetSelIndex(), 0);
    // The label text follows the current quick-select list: two entries give two digits, followed
    // by the plus key.
    SetQuickSelectLabel(&dlg, kName);
    EXPECT_EQ(dlg.GetDlgItemText(kName), "&1 &2 &+");
}

// The focus is in the edit, so the key has to be caught before the edit sees it. Alt+3 selects the
// third entry, index 2, while the list is not scrolled.
TEST_F(HDialogTest, AltDigitReachesTheQuickSelectionThroughThePreFilter) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    auto* list = dlg.DlgItem<ListBox>(kList);
    for (int i = 0; i < 5; ++i)
        list->AddString(std::to_string(i).c_str());
    dlg.SetQuickSelectList(list, true);
    TestDriver::Focus(dlg, kName);
    TestDriver::PressKey(dlg, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(list->GetSelIndex(), 2);
}

// Mode bits 10 and 11 choose the reference: 0 screen, 1 parent, 2 the parent's parent, 3 main
// window. Bits 2-3 and 4-5 name the horizontal and vertical point on the reference, bits 6-7 and
// 8-9 the matching point of the dialog; 1 is the centre, 2 left or top, 3 right or bottom. 3413 is
// 0xC00 + 0x154 + 1, so all four fields are 1: centred on the main window.
TEST_F(HDialogTest, PlacementFollowsTheModeWord) {
    std::string name;
    struct Case {
        uint32_t mode;
        bool minimised;
        int x, y; // expected top-left, relative values computed below when negative
    };
    // Created just to learn the size of a dialog from this template, from which the expected
    // corners are computed.
    NameDialog probe(&frame, name);
    ASSERT_TRUE(probe.Create());
    const int w = probe.GetWindowRect().Width(), h = probe.GetWindowRect().Height();
    // Read before any case minimises the frame; the later cases rely on these restored
    // coordinates.
    const RECT f = frame.GetWindowRect();
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Halves are taken separately, as in (left + right) / 2 - w / 2, so that odd sizes round the
    // same way as in the placement.
    const Case cases[] = {
        // 3413: centred on the main window.
        {3413, false, (f.left + f.right) / 2 - w / 2, (f.top + f.bottom) / 2 - h / 2},
        // The same with the main window minimised: centred on the screen.
        {3413, true, sw / 2 - w / 2, sh / 2 - h / 2},
        // Screen reference, right edge on the screen's right edge, top at the top.
        {(3u << 2) | (2u << 4) | (3u << 6) | (2u << 8), false, sw - w, 0},
        // Parent reference: left edge at the parent's left, below its bottom edge
        // (clamped to the screen when it would leave it).
        {(1u << 10) | (2u << 2) | (3u << 4) | (2u << 6) | (2u << 8), false, f.left,
         std::min<int>(f.bottom, sh - h)},
    };
    for (const Case& c : cases) {
        if (c.minimised) frame.ShowWindow(SW_MINIMIZE);
        NameDialog dlg(&frame, name);
        ASSERT_TRUE(dlg.Create());
        dlg.PlaceInitially(c.mode);
        EXPECT_EQ(dlg.GetWindowRect().left, c.x) << c.mode;
        EXPECT_EQ(dlg.GetWindowRect().top, c.y) << c.mode;
        // Put back at once, because the next cases place dialogs by a frame that is not minimised.
        if (c.minimised) frame.ShowWindow(SW_RESTORE);
    }
}

// ---------------------------------------------------------------------------
// Help by F1, Ctrl+F1, WM_HELP and WM_CONTEXTMENU.

const int32_t kOwnHelpIds[] = {kName, 7001, kList, 7002, 0, 0};
// The counterpart to kDef: topic 6000 for the dialog as a whole, no hint, and its own table of
// control id and topic pairs ended by two zeros.
const HDialogDef kHelpDef = {6000, kTemplateHdialog, nullptr, kOwnHelpIds};

// Takes its definition as a parameter so that tests can vary the help id, the hint and the table.
class HelpDialog : public HDialog {
public:
    HelpDialog(Window* parent, const HDialogDef& def) : HDialog(parent, def) {}
};

// Plain F1 asks for the dialog's topic whatever control has the focus. Ctrl+F1 looks up the
// focused control in the dialog's own table, then in the default table, and falls back to the
// dialog's topic: kName gives 7001, CM_APPLY 5006 and IDOK 6000.
TEST_F(HDialogTest, F1ShowsTheDialogsHelpAndCtrlF1TheFocusedControls) {
    struct Case {
        const char* name;
        int focus;
        bool ctrl;
        uintptr_t topic;
    };
    const Case cases[] = {
        {"F1 on a control with its own id", kName, false, 6000},
        {"Ctrl+F1, own table", kName, true, 7001},
        {"Ctrl+F1, default table second", CM_APPLY, true, 5006},
        {"Ctrl+F1, in no table", IDOK, true, 6000},
    };
    for (const Case& c : cases) {
        HelpDialog dlg(&frame, kHelpDef);
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
        TestDriver::Focus(dlg, c.focus);
        help.calls.clear();
        // Set as well as passed with the key press, so that the key event and the queried keyboard
        // state agree.
        SetSimulatedModifiersForTesting(c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        TestDriver::PressKey(dlg, Qt::Key_F1, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        SetSimulatedModifiersForTesting(std::nullopt);
        ASSERT_EQ(help.calls.size(), 1u) << c.name;
        EXPECT_EQ(help.calls[0].command, HELP_CONTEXT) << c.name;
        EXPECT_EQ(help.calls[0].data, c.topic) << c.name;
        EXPECT_EQ(help.calls[0].window, &dlg) << c.name;
    }
    // Without a help id the hint appears in a box captioned with the dialog's caption.
    std::string name;
    NameDialog hinted(&frame, name);
    ASSERT_TRUE(hinted.Create());
    hinted.ShowWindow(SW_SHOW);
    TestDriver::Focus(hinted, kName);
    TestDriver::PressKey(hinted, Qt::Key_F1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Einstellungen");
    // The low four bits of a message box type hold its set of buttons; masking them leaves icons
    // and other flags out of the comparison.
    EXPECT_EQ(driver.Boxes()[0].type & 0xF, MB_OK);
    // With neither a help id nor a hint nothing happens.
    const HDialogDef bare = {0, kTemplateHdialog, nullptr, nullptr};
    HelpDialog silent(&frame, bare);
    ASSERT_TRUE(silent.Create());
    help.calls.clear();
    silent.Send(WM_COMMAND, MAKEWPARAM(CM_DLGHELP, 0), 0);
    EXPECT_TRUE(help.calls.empty());
    // Still the one box from the hinted dialog, so this request opened none.
    EXPECT_EQ(driver.Boxes().size(), 1u);
    // The Help button with a help id.
    HelpDialog withId(&frame, kHelpDef);
    ASSERT_TRUE(withId.Create());
    withId.Send(WM_COMMAND, MAKEWPARAM(CM_DLGHELP, 0), 0);
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(help.calls[0].data, 6000u);
}

// Help for a control is answered with a table rather than a topic, so these checks compare table
// addresses. The default table is chosen when it lists the control, and the dialog's own table
// otherwise.
TEST_F(HDialogTest, WmHelpAndContextMenuChooseTheirHelpTable) {
    HelpDialog dlg(&frame, kHelpDef);
    ASSERT_TRUE(dlg.Create());
    auto table = [](uintptr_t data) { return reinterpret_cast<const int32_t*>(data); };
    // Builds a help request as the system would send it and clears the earlier calls first, so
    // each check sees what its own request caused.
    auto helpFor = [&](int ctrlId, uintptr_t context, int32_t type = HELPINFO_WINDOW) {
        HELPINFO info;
        info.iContextType = type;
        info.iCtrlId = ctrlId;
        Window* item = dlg.GetDlgItem(ctrlId); // a menu item has no control
        info.hItemHandle = item ? item->GetHandle() : HWND::Null;
        info.dwContextId = context;
        help.calls.clear();
        dlg.Send(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    };
    helpFor(kName, 0); // the dialog's own table, shown for the control
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(help.calls[0].command, HELP_WM_HELP);
    EXPECT_EQ(help.calls[0].window, dlg.GetDlgItem(kName));
    EXPECT_EQ(table(help.calls[0].data), kOwnHelpIds);
    helpFor(CM_APPLY, 0); // an id of the default table: that table
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(table(help.calls[0].data), kDefaultCtrlHelpIds);
    helpFor(IDHELP, 0);              // the Help button without context: the current help context
    EXPECT_TRUE(help.calls.empty()); // none set
    // The context is global state; TearDown sets it back to 0.
    SetHelpContext(4321);
    helpFor(IDHELP, 0);
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(help.calls[0].command, HELP_CONTEXT);
    EXPECT_EQ(help.calls[0].data, 4321u);
    helpFor(IDHELP, 99); // with a context id: the table
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(help.calls[0].command, HELP_WM_HELP);
    helpFor(1117, 0, HELPINFO_MENUITEM); // a menu item: its id as the topic
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(help.calls[0].command, HELP_CONTEXT);
    EXPECT_EQ(help.calls[0].data, 1117u);

    help.calls.clear();
    // WM_CONTEXTMENU carries the clicked control's handle in WPARAM, and the dialog has to find
    // the control from it.
    dlg.Send(WM_CONTEXTMENU, static_cast<WPARAM>(dlg.GetDlgItem(kList)->GetHandle()), 0);
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(help.calls[0].command, HELP_CONTEXTMENU);
    EXPECT_EQ(help.calls[0].window, dlg.GetDlgItem(kList));
    EXPECT_EQ(table(help.calls[0].data), kOwnHelpIds);
    help.calls.clear();
    dlg.Send(WM_CONTEXTMENU, static_cast<WPARAM>(dlg.GetDlgItem(IDCANCEL)->GetHandle()), 0);
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(table(help.calls[0].data), kOwnHelpIds); // not in the default table
    // A right click on a control reaches the dialog's handler through the control.
    help.calls.clear();
    dlg.GetDlgItem(CM_APPLY)->Send(WM_CONTEXTMENU,
                                   static_cast<WPARAM>(dlg.GetDlgItem(CM_APPLY)->GetHandle()), 0);
    ASSERT_EQ(help.calls.size(), 1u);
    EXPECT_EQ(table(help.calls[0].data), kDefaultCtrlHelpIds);
}

// ---------------------------------------------------------------------------
// The focus request and the forwarding of Ctrl+key commands.

TEST_F(HDialogTest, FocusRequestFocusesAnItemOrAWindow) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    // Qt returns the focus child kept by the dialog here, which does not depend on the dialog
    // being the active window.
    auto focused = [&] { return dlg.Widget()->focusWidget(); };
    // Two forms of the request: an item id in WPARAM, or WPARAM 0 with a window handle in LPARAM.
    dlg.Send(WM_FOCUSREQUEST, kList, 0);
    EXPECT_EQ(focused(), dlg.GetDlgItem(kList)->Widget());
    dlg.Send(WM_FOCUSREQUEST, 0, HandleToLParam(dlg.GetDlgItem(kName)->GetHandle()));
    EXPECT_EQ(focused(), dlg.GetDlgItem(kName)->Widget());
    dlg.Post(WM_FOCUSREQUEST, kCombo, 0); // derived dialogs post it to themselves
    App::Instance().PumpWaitingMessages();
    EXPECT_EQ(focused(), dlg.GetDlgItem(kCombo)->Widget());
    dlg.Send(WM_FOCUSREQUEST, 4711, 0); // no such item: nothing
    EXPECT_EQ(focused(), dlg.GetDlgItem(kCombo)->Widget());
}

// The command minus 15000 is the virtual key code. The digits 48 to 57 and letters such as 65
// pass, while 67, 86 and 88, the keys C, V and X, stay with the dialog, as do codes outside the
// two ranges such as 47, 58 and 64.
TEST_F(HDialogTest, CtrlKeyCommandsReachTheOwnerAsKeyDown) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    const struct {
        UINT cmd;
        bool forwarded;
    } cases[] = {{15048, true},  {15057, true},  {15058, false}, {15064, false}, {15065, true},
                 {15067, false}, {15086, false}, {15088, false}, {15090, true},  {15047, false}};
    for (const auto& c : cases) {
        frame.keys.clear();
        // The high word 1 marks the command as coming from an accelerator.
        dlg.Send(WM_COMMAND, MAKEWPARAM(c.cmd, 1), 0);
        EXPECT_TRUE(frame.keys.empty()) << c.cmd << ": posted, not sent";
        App::Instance().PumpWaitingMessages();
        if (!c.forwarded) {
            EXPECT_TRUE(frame.keys.empty()) << c.cmd;
            // Leaves before the checks below, which read an element that does not exist when
            // nothing was forwarded.
            continue;
        }
        ASSERT_EQ(frame.keys.size(), 1u) << c.cmd;
        EXPECT_EQ(frame.keys[0].first, c.cmd - 15000) << c.cmd;
        EXPECT_EQ(frame.keys[0].second, 1) << c.cmd;
    }
}

// ---------------------------------------------------------------------------
// Minimum sizes.

TEST_F(HDialogTest, MinimumSizeFollowsTheConstructor) {
    // Without a table the size at the first layout becomes the minimum: asking for 80 less in
    // width and 60 less in height changes nothing, while growing works.
    std::string name;
    NameDialog plain(&frame, name); // no anchor table: the size at the first layout
    ASSERT_TRUE(plain.Create());
    plain.ShowWindow(SW_SHOW);
    const RECT first = plain.GetWindowRect();
    // The minimum is taken at the first layout, so the shrinking below would prove nothing before
    // it has happened.
    ASSERT_TRUE(plain.LayoutInitialised());
    plain.SetWindowPos(0, 0, first.Width() - 80, first.Height() - 60, SWP_NOMOVE);
    EXPECT_EQ(plain.GetWindowRect().Width(), first.Width());
    EXPECT_EQ(plain.GetWindowRect().Height(), first.Height());
    plain.SetWindowPos(0, 0, first.Width() + 80, first.Height() + 60, SWP_NOMOVE);
    EXPECT_EQ(plain.GetWindowRect().Width(), first.Width() + 80);

    NameDialog empty(&frame, name, nullptr, true); // the default table: no minimum
    ASSERT_TRUE(empty.Create());
    empty.ShowWindow(SW_SHOW);
    empty.SetWindowPos(0, 0, 120, 70, SWP_NOMOVE);
    EXPECT_EQ(empty.MinWidth(), 0);
    EXPECT_EQ(empty.GetWindowRect().Width(), 120);
    EXPECT_EQ(empty.GetWindowRect().Height(), 70);
}

// ---------------------------------------------------------------------------
// Layout rules per control.

constexpr int kRepaintingId = 65401;
constexpr int kTemplate2 = 9202;

// Called by the ToolDialog constructor instead of the fixture; the flag makes the later calls
// return at once.
void RegisterTemplate2() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplate2;
    t.caption = "Werkzeug";
    t.cx = 200;
    t.cy = 100;
    t.controls = {
        {kName, ControlKind::Edit, "", 10, 10, 100, 12, WS_TABSTOP, {}},
        {kList, ControlKind::ListBox, "", 10, 30, 100, 40, 0, {}},
        {kRepaintingId, ControlKind::Static, "Rahmen", 120, 30, 50, 20, 0, {}},
        {IDOK, ControlKind::Button, "OK", 10, 80, 40, 14, BS_DEFPUSHBUTTON, {}},
        {CM_APPLY, ControlKind::Button, "&Übernehmen", 60, 80, 50, 14, 0, {}},
        {CM_APPLYMENU, ControlKind::Button, "", 110, 80, 10, 14, 0, {}},
    };
    RegisterDialogTemplate(t);
}

const HDialogDef kToolDef = {0, kTemplate2, nullptr, nullptr};

// Records mnemonic commands and CanClose calls. Its template has the menu button beside Apply,
// which NameDialog's lacks.
class ToolDialog : public HDialog {
public:
    explicit ToolDialog(Window* parent, bool menuButton = false) : HDialog(parent, kToolDef) {
        // Runs after the HDialog constructor, so the template is known by the time the window is
        // created but not while the base is being built.
        RegisterTemplate2();
        // Done before creation here; the other way, on a dialog already created, is covered by the
        // test of the missing menu resource.
        if (menuButton) CreateMenuButton();
    }
    VQ_DECLARE_RESPONSE_TABLE(ToolDialog);
    // Ids in order of arrival, so a comparison with a list checks the sequence as well as the set.
    std::vector<UINT> mnemonics;
    int applies = 0;
    void CmMnemonic(UINT id) { mnemonics.push_back(id); }
    bool CanClose() override {
        ++applies;
        return true;
    }
};
// Covers the ids handed out to mnemonics, which start at 1160. An id outside this range would not
// reach CmMnemonic.
VQ_DEFINE_RESPONSE_TABLE(ToolDialog, HDialog, OnCommandRange<&ToolDialog::CmMnemonic>(1160, 1199))

QRect Geometry(Dialog& d, int id) {
    // Relative to the parent widget, so moving the dialog alone does not change the result.
    return d.GetDlgItem(id)->Widget()->geometry();
}

// The four numbers rule the left, top, right and bottom sides. 1 keeps the distance to the right
// or bottom edge and 2 keeps a percentage of the client area; 0 fixes a left or top side in place
// and for a right or bottom side keeps the size. So (0, 0, 1, 0) stretches across and (1, 1, 0, 0)
// moves with the corner.
TEST_F(HDialogTest, CtrlLayoutKeepsDistancesAndPercentages) {
    ToolDialog dlg(&frame);
    // Before creation the static frame gets an object that repaints when moved.
    auto* frameCtrl =
        dynamic_cast<TRepaintingControl*>(dlg.SetCtrlLayout(kRepaintingId, 2, 2, 2, 2));
    ASSERT_NE(frameCtrl, nullptr);
    // An id without a control gives null both before and after creation.
    EXPECT_EQ(dlg.SetCtrlLayout(4711, 1, 1, 1, 1), nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    EXPECT_NE(dlg.Anchors(), nullptr); // the default table went in
    EXPECT_EQ(dlg.SetCtrlLayout(4711, 1, 1, 1, 1), nullptr);
    ASSERT_NE(dlg.SetCtrlLayout(kName, 0, 0, 1, 0), nullptr); // stretches to the right
    ASSERT_NE(dlg.SetCtrlLayout(kList, 0, 0, 1, 1), nullptr); // stretches both ways
    ASSERT_NE(dlg.SetCtrlLayout(IDOK, 1, 1, 0, 0), nullptr);  // moves with the corner
    const RECT c = dlg.GetClientRect();
    const int w = c.Width(), h = c.Height();
    const QRect name = Geometry(dlg, kName), list = Geometry(dlg, kList), ok = Geometry(dlg, IDOK);
    const QRect box = Geometry(dlg, kRepaintingId);
    // Percentages are whole numbers, rounded down, and the checks below use the same rounding: an
    // edge at 125 of 400 counts as 31 percent and lands at 155 when the width is 500. The + 1 is
    // there because QRect::right() is the last pixel inside the rectangle.
    const int leftPct = box.left() * 100 / w, rightPct = (box.right() + 1) * 100 / w;
    const int topPct = box.top() * 100 / h, bottomPct = (box.bottom() + 1) * 100 / h;
    const int repaints = frameCtrl->Repaints();

    const RECT outer = dlg.GetWindowRect();
    dlg.SetWindowPos(0, 0, outer.Width() + 100, outer.Height() + 50, SWP_NOMOVE);
    // The expected places are worked out from the client area, so it has to have grown by exactly
    // the amount added outside.
    ASSERT_EQ(dlg.GetClientRect().Width(), w + 100);
    EXPECT_EQ(Geometry(dlg, kName), name.adjusted(0, 0, 100, 0));
    EXPECT_EQ(Geometry(dlg, kList), list.adjusted(0, 0, 100, 50));
    EXPECT_EQ(Geometry(dlg, IDOK), ok.translated(100, 50));
    const QRect moved = Geometry(dlg, kRepaintingId);
    EXPECT_EQ(moved.left(), (w + 100) * leftPct / 100);
    EXPECT_EQ(moved.right() + 1, (w + 100) * rightPct / 100);
    EXPECT_EQ(moved.top(), (h + 50) * topPct / 100);
    EXPECT_EQ(moved.bottom() + 1, (h + 50) * bottomPct / 100);
    // Compared with the count taken before the resize, so repaints from creation and showing do
    // not matter.
    EXPECT_GT(frameCtrl->Repaints(), repaints);
    // Back to the first size: the first places again.
    dlg.SetWindowPos(0, 0, outer.Width(), outer.Height(), SWP_NOMOVE);
    EXPECT_EQ(Geometry(dlg, kList), list);
    EXPECT_EQ(Geometry(dlg, IDOK), ok);
}

// ---------------------------------------------------------------------------
// Mnemonic accelerators.

// Alt with a key that types a character (narrow literals here are Windows-1252,
// so the character is given as UTF-16).
void PressAltChar(Window& w, int qtKey, char16_t ch) {
    // Sends the key to the focused widget as a keyboard would, but falls back to the dialog when
    // the focus is nowhere or in another top-level window.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != w.Widget()->window()) target = w.Widget();
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::AltModifier, QString(QChar(ch)));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::AltModifier, QString(QChar(ch)));
    QApplication::sendEvent(target, &release);
    // Clears the driver's modifier state so that Alt does not stay held for the next key.
    TestDriver::ReleaseModifiers();
}

// Each call returns the first id of its batch and numbers on from there: "g3" takes 1160 and 1161,
// the next character 1162. A count of 0 uses up no id.
TEST_F(HDialogTest, MnemonicAcceleratorsTurnAltCharactersIntoCommands) {
    ToolDialog dlg(&frame);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    EXPECT_EQ(dlg.AddMnemonicAccelerators("x", 0), 1160); // nothing for count 0
    EXPECT_EQ(dlg.NextMnemonicCommand(), 1160);
    EXPECT_EQ(dlg.AddMnemonicAccelerators("g3", 2), 1160);
    EXPECT_EQ(dlg.AddMnemonicAccelerators("\xC4", 1), 1162); // "Ä" in Windows-1252
    EXPECT_EQ(dlg.NextMnemonicCommand(), 1163);
    ASSERT_NE(dlg.MnemonicAccelerators(), nullptr);
    EXPECT_EQ(dlg.MnemonicAccelerators()->Entries().size(), 3u); // the earlier ones kept
    TestDriver::Focus(dlg, kName);
    TestDriver::PressKey(dlg, Qt::Key_G, Qt::AltModifier);
    TestDriver::PressKey(dlg, Qt::Key_3, Qt::AltModifier);
    // The accelerator was added in upper case and the key sends the lower case letter, so the
    // match has to ignore case beyond ASCII too.
    PressAltChar(dlg, Qt::Key_Adiaeresis, u'\u00e4');
    TestDriver::PressKey(dlg, Qt::Key_G); // without Alt: typing
    EXPECT_EQ(dlg.mnemonics, (std::vector<UINT>{1160, 1161, 1162}));
}

// In the library's own modal loop the dialog keeps no accelerator table. It creates an invisible
// button per character instead, with the mnemonic in its text, and the loop's ordinary Alt
// handling presses it.
TEST_F(HDialogTest, MnemonicsUnderTheLibrarysModalRunBecomeHiddenButtons) {
    driver.AllowDialogsWithoutTopic(); // the library's own dialog
    ToolDialog dlg(&frame);
    frame.EnableWindow(false); // another modal dialog runs
    driver.OnNextModal([&](Window& w) {
        // Called inside the running dialog, because the choice between table and buttons depends
        // on the kind of loop.
        EXPECT_EQ(dlg.AddMnemonicAccelerators("k\xE4", 2), 1160);
        EXPECT_EQ(dlg.MnemonicAccelerators(), nullptr);
        auto* hidden = dlg.DlgItem<Button>(1161);
        ASSERT_NE(hidden, nullptr);
        // Ids run in the order of the characters, so 1161 belongs to the second one.
        EXPECT_EQ(hidden->GetWindowText(), "&\xE4");
        EXPECT_FALSE(hidden->IsWindowVisible());
        TestDriver::Focus(w, kName);
        TestDriver::PressKey(w, Qt::Key_K, Qt::AltModifier);
        PressAltChar(w, Qt::Key_Adiaeresis, u'\u00e4');
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    frame.EnableWindow(true);
    EXPECT_EQ(dlg.mnemonics, (std::vector<UINT>{1160, 1161}));
}

// ---------------------------------------------------------------------------
// Docking beside the owner.

TEST_F(HDialogTest, DockingPlacesTheDialogBesideTheOwnerWithinTheScreen) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ToolDialog dlg(&frame);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    // The expected corners depend on the dialog's real size, so it is measured after the dialog is
    // shown.
    const int w = dlg.GetWindowRect().Width(), h = dlg.GetWindowRect().Height();
    struct Case {
        const char* name;
        RECT owner; // left, top, right, bottom
        POINT offset;
        POINT expected;
    };
    // The wanted corner is the owner's right edge plus offset.x and its top plus offset.y: 220 + 5
    // and 30 + 10 give (225, 40). Past the right screen edge x becomes the larger of sw - w and
    // the owner's left. Below 0 it becomes the smaller of 0 and the owner's right minus w, which
    // is 50 - w for the narrow owner. The y value is held between 0 and sh - h.
    const Case cases[] = {
        {"beside the right edge", {20, 30, 220, 230}, {5, 10}, {225, 40}},
        {"past the right screen edge: to the screen edge",
         {20, 30, sw - 100, 230},
         {5, 0},
         {sw - w, 30}},
        {"no room on the right: stays at the owner's left",
         {sw - w + 10, 30, sw - 5, 230},
         {5, 0},
         {sw - w + 10, 30}},
        {"left of the screen, owner wider than the dialog: at 0",
         {-300, 30, w + 10, 230},
         {-(w + 100), 0},
         {0, 30}},
        {"left of the screen, narrow owner: right edges meet",
         {-300, 30, 50, 230},
         {-400, 0},
         {50 - w, 30}},
        {"above the screen: at 0", {20, 30, 220, 230}, {0, -100}, {220, 0}},
        {"below the screen: to the bottom edge", {20, 30, 220, 230}, {0, sh}, {220, sh - h}},
    };
    for (const Case& c : cases) {
        frame.SetWindowPos(c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                           c.owner.bottom - c.owner.top, SWP_NOZORDER);
        dlg.Dock().offset = c.offset;
        // Flag 1 marks the dialog as docked, so DockToParent moves it without being forced, and
        // the flag stays set afterwards.
        dlg.Dock().flags = 1;
        dlg.DockToParent(false);
        EXPECT_EQ(dlg.GetWindowRect().left, c.expected.x) << c.name;
        EXPECT_EQ(dlg.GetWindowRect().top, c.expected.y) << c.name;
        EXPECT_EQ(dlg.Dock().flags, 1u) << c.name;
        // The move's own WM_MOVE keeps the offset the user chose.
        dlg.RecordDockOffset();
        // A recorded position would be wrong where the screen cut the move short: in the second
        // case the offset 5 would turn into 100 - w and be lost for later docking.
        EXPECT_EQ(dlg.Dock().offset.x, c.offset.x) << c.name;
        EXPECT_EQ(dlg.Dock().offset.y, c.offset.y) << c.name;
    }
}

// With the docked flag clear, an unforced call leaves the window alone and stores its distance to
// the owner's top-right corner, shifting the former offset into prevOffset.
TEST_F(HDialogTest, UndockedDialogsOnlyRecordTheirOffset) {
    frame.SetWindowPos(50, 60, 300, 200, SWP_NOZORDER);
    ToolDialog dlg(&frame);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    dlg.SetWindowPos(370, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Arbitrary values that show up again in prevOffset once the new offset is recorded.
    dlg.Dock().offset = POINT{1, 2};
    dlg.DockToParent(false);
    EXPECT_EQ(dlg.GetWindowRect().left, 370); // not moved
    EXPECT_EQ(dlg.Dock().offset.x, 20);       // 370 - 350
    EXPECT_EQ(dlg.Dock().offset.y, 30);       // 90 - 60
    EXPECT_EQ(dlg.Dock().prevOffset.x, 1);
    EXPECT_EQ(dlg.Dock().prevOffset.y, 2);
    // Forced, it docks; the owner moved by (10, 5) and the dialog follows.
    frame.SetWindowPos(60, 65, 300, 200, SWP_NOZORDER);
    // Uses the offset (20, 30) recorded above: the owner's right edge is now at 360 and its top at
    // 65, which gives 380 and 95.
    dlg.DockToParent(true);
    EXPECT_EQ(dlg.GetWindowRect().left, 380);
    EXPECT_EQ(dlg.GetWindowRect().top, 95);
    // A move by the user afterwards is recorded again.
    dlg.SetWindowPos(400, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.RecordDockOffset();
    // 400 minus the owner's right edge of 360; the 20 from before moves to prevOffset.
    EXPECT_EQ(dlg.Dock().offset.x, 40);
    EXPECT_EQ(dlg.Dock().prevOffset.x, 20);
}

// ---------------------------------------------------------------------------
// The menu button with the apply menu.

TEST_F(HDialogTest, ApplyMenuButtonOpensTheApplyMenuAndTogglesAutoApply) {
    ToolDialog dlg(&frame, true);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    auto* button = dlg.DlgItem<MenuButton>(CM_APPLYMENU);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetMenu(), nullptr);

    // The user presses the button and picks the second entry.
    driver.ChooseNextMenuItem(CM_AUTOAPPLY);
    TestDriver::Click(dlg, CM_APPLYMENU);
    ASSERT_EQ(driver.Menus().size(), 1u);
    const RECT r = button->GetWindowRect();
    {
        // The reference lives only in this block, since recording a further menu could move the
        // entries.
        const RecordedMenu& shown = driver.Menus()[0];
        EXPECT_EQ(shown.owner, &dlg); // commands go to the dialog
        EXPECT_EQ(shown.flags, TPM_RIGHTALIGN | TPM_RIGHTBUTTON);
        EXPECT_EQ(shown.anchor.x, r.right); // mode 8: under the bottom-right corner
        EXPECT_EQ(shown.anchor.y, r.bottom);
        ASSERT_EQ(shown.items.size(), 2u);
        EXPECT_EQ(shown.items[0].id, CM_APPLY);
        EXPECT_EQ(shown.items[0].text, "Aktuelle Änderungen &übernehmen");
        EXPECT_EQ(shown.items[1].id, CM_AUTOAPPLY);
        EXPECT_EQ(shown.items[1].text, "Änderungen &automatisch übernehmen");
        EXPECT_FALSE(shown.items[1].IsChecked()); // the enabler follows auto-apply
    }
    EXPECT_FALSE(button->IsPressed()); // released after the menu
    EXPECT_FALSE(dlg.AutoApply());     // the command is posted
    // Until the posted command is delivered the auto-apply state is unchanged; this pump is what
    // lets it take effect.
    App::Instance().PumpWaitingMessages();
    EXPECT_TRUE(dlg.AutoApply());
    EXPECT_EQ(dlg.applies, 1);
    EXPECT_FALSE(dlg.GetDlgItem(CM_APPLY)->IsWindowEnabled());

    // Pressed again (BM_SETSTATE as the keyboard does it): the item is checked now.
    driver.ChooseNextMenuItem(CM_AUTOAPPLY);
    // Opens the menu by the button's state message instead of a mouse click, with the same result.
    button->Send(BM_SETSTATE, 1, 0);
    ASSERT_EQ(driver.Menus().size(), 2u);
    EXPECT_TRUE(driver.Menus()[1].items[1].IsChecked());
    App::Instance().PumpWaitingMessages();
    EXPECT_FALSE(dlg.AutoApply());
    EXPECT_TRUE(dlg.GetDlgItem(CM_APPLY)->IsWindowEnabled());
    EXPECT_EQ(dlg.applies, 1); // turning it off applies nothing

    // Dismissing the menu sends nothing.
    driver.ChooseNextMenuItem(0);
    button->Send(BM_SETSTATE, 1, 0);
    EXPECT_EQ(driver.Menus().back().anchor.x, r.right);
    EXPECT_FALSE(button->IsPressed());
    App::Instance().PumpWaitingMessages();
    EXPECT_FALSE(dlg.AutoApply());
    EXPECT_EQ(dlg.applies, 1);
}

// A menu button whose id has no menu opens nothing and does not stay pressed.
TEST_F(HDialogTest, MenuButtonWithoutMenuResourceDoesNothing) {
    ToolDialog dlg(&frame);
    auto* button = new MenuButton(&dlg, kRepaintingId); // no menu of that id
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    button->Send(BM_SETSTATE, 1, 0);
    EXPECT_TRUE(driver.Menus().empty());
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(button->GetMenu(), nullptr);
    // CreateMenuButton on a created dialog replaces the template's button in place.
    const QRect place = Geometry(dlg, CM_APPLYMENU);
    // This dialog was built without the menu button, so the template's plain button is still
    // there.
    EXPECT_EQ(dynamic_cast<MenuButton*>(dlg.GetDlgItem(CM_APPLYMENU)), nullptr);
    // The new object takes over the id and the rectangle, and a second call returns the same
    // object instead of replacing it again.
    MenuButton* made = dlg.CreateMenuButton();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dlg.GetDlgItem(CM_APPLYMENU), made);
    EXPECT_EQ(Geometry(dlg, CM_APPLYMENU), place);
    EXPECT_EQ(dlg.CreateMenuButton(), made); // only once
}

// ---------------------------------------------------------------------------
// Dialog-item helpers.

TEST_F(HDialogTest, ItemHelpersReportThePreviousState) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    EXPECT_FALSE(EnableDlgItem(&dlg, kName, false)); // was enabled
    EXPECT_TRUE(EnableDlgItem(&dlg, kName, false));  // was disabled
    EXPECT_TRUE(EnableDlgItem(&dlg, kName, true));
    EXPECT_TRUE(dlg.GetDlgItem(kName)->IsWindowEnabled());
    EXPECT_FALSE(EnableDlgItem(&dlg, 4711, false)); // no such item
    EXPECT_TRUE(ShowDlgItem(&dlg, kList, false));   // was visible
    EXPECT_FALSE(ShowDlgItem(&dlg, kList, false));
    EXPECT_FALSE(ShowDlgItem(&dlg, kList, true));
    EXPECT_TRUE(dlg.GetDlgItem(kList)->IsWindowVisible());
}

// ---------------------------------------------------------------------------
// Icons.

TEST_F(HDialogTest, CreateWithIconGivesTheSmallIcon) {
    QPixmap image(32, 32);
    image.fill(Qt::blue);
    RegisterIconResource(225, QIcon(image));
    ToolDialog dlg(&frame);
    ASSERT_TRUE(dlg.CreateWithIcon(225));
    EXPECT_TRUE(dlg.IsCreated());
    ASSERT_NE(dlg.SmallIcon(), nullptr);
    // The small icon is scaled to 16 pixels from the registered 32.
    EXPECT_EQ(dlg.SmallIcon()->Width(), 16);
    EXPECT_FALSE(dlg.Widget()->windowIcon().isNull());
    ToolDialog bare(&frame);
    EXPECT_TRUE(bare.CreateWithIcon(226)); // no such icon: created all the same
    EXPECT_EQ(bare.SmallIcon(), nullptr);

    EXPECT_TRUE(SetWindowIcon(&frame, 225));
    EXPECT_FALSE(frame.Widget()->windowIcon().isNull());
    EXPECT_FALSE(SetWindowIcon(&frame, 226));
    EXPECT_FALSE(SetWindowIcon(nullptr, 225));
    // The registration outlives the test, so an empty icon takes its place.
    RegisterIconResource(225, QIcon());
}

// ---------------------------------------------------------------------------
// More placement: the main window as reference, the parent's parent, flipping.

TEST_F(HDialogTest, PlacementReferencesAndFlipping) {
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    // The frame's right edge is 20 pixels from the screen edge, so a dialog placed to its right
    // does not fit. This gives both the clamped and the flipped case something to do.
    frame.SetWindowPos(sw - 320, 50, 300, 200, SWP_NOZORDER);
    // A tool window of its own, the parent of the dialog, inside the main window's tree.
    OwnerHdialog tool;
    tool.SetWindowPos(10, 300, 200, 100, SWP_NOZORDER);
    ASSERT_TRUE(tool.Create());
    tool.ShowWindow(SW_SHOW);
    ToolDialog probe(&tool);
    ASSERT_TRUE(probe.Create());
    const int w = probe.GetWindowRect().Width(), h = probe.GetWindowRect().Height();
    const RECT f = frame.GetWindowRect(), t = tool.GetWindowRect();
    // Right edge of the reference (3 in bits 2-3) joined with the left edge of the dialog (2 in
    // bits 6-7), which puts the dialog to the right of the reference.
    constexpr uint32_t kLeftOfRightEdge = (3u << 2) | (2u << 6); // left edge on the right edge
    // Top edge of the reference joined with the top edge of the dialog.
    constexpr uint32_t kTopOnTop = (2u << 4) | (2u << 8);
    struct Case {
        const char* name;
        uint32_t mode;
        int x, y;
    };
    // 0x400, 0x800 and 0xC00 choose the parent, its parent and the main window. Adding 0x1000 lets
    // a dialog that does not fit move to the other side, so x becomes f.left - w instead of sw -
    // w. The tool window has no parent, so 0x800 ends at the tool window itself.
    const Case cases[] = {
        {"parent", 0x400 | kLeftOfRightEdge | kTopOnTop, static_cast<int>(t.right),
         static_cast<int>(t.top)},
        {"parent's parent falls back to the parent", 0x800 | kLeftOfRightEdge | kTopOnTop,
         static_cast<int>(t.right), static_cast<int>(t.top)},
        {"main window, clamped to the screen", 0xC00 | kLeftOfRightEdge | kTopOnTop, sw - w,
         static_cast<int>(f.top)},
        {"main window, flipped to its left", 0x1C00 | kLeftOfRightEdge | kTopOnTop,
         static_cast<int>(f.left) - w, static_cast<int>(f.top)},
        {"main window, centred both ways", 0xC00 | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 8),
         static_cast<int>((f.left + f.right) / 2 - w / 2),
         static_cast<int>((f.top + f.bottom) / 2 - h / 2)},
        {"bits 2 to 9 clear: no placement", 0xC01, -1, -1},
    };
    for (const Case& c : cases) {
        ToolDialog dlg(&tool);
        ASSERT_TRUE(dlg.Create());
        const RECT before = dlg.GetWindowRect();
        dlg.PlaceInitially(c.mode);
        // A negative expectation means the position before the call must be kept, so the computed
        // coordinates in the table have to be 0 or more.
        EXPECT_EQ(dlg.GetWindowRect().left, c.x < 0 ? before.left : c.x) << c.name;
        EXPECT_EQ(dlg.GetWindowRect().top, c.y < 0 ? before.top : c.y) << c.name;
    }
}

} // namespace
