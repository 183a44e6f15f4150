// The dialog base: modal runs driven by the test driver, the dialog-closed
// message, apply and auto-apply, anchors with a minimum size, wheel zoom, quick
// selection and initial placement.
#include "uikit/dialogs/hdialog.h"

#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/message_boxes.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace win;

constexpr int kTemplate = 9201;
constexpr int kName = 101, kList = 102, kCombo = 103;

void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplate;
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

const HDialogDef kDef = {0, kTemplate, "Hier gibt es keine Hilfe.", nullptr};

class NameDialog : public HDialog {
public:
    NameDialog(Window* parent, std::string& name, const DlgAnchor* anchors = nullptr, bool withAnchors = false)
        : HDialog(parent, kDef, anchors), name_(name) {
        if (!withAnchors) SetAnchors(nullptr);
    }
    int applies = 0;
    bool CanClose() override {
        ++applies;
        name_ = GetDlgItemText(kName);
        return true;
    }

private:
    std::string& name_;
};

// The owner window, which hears the dialog-closed message.
class Owner : public Window {
public:
    Owner() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(Owner);
    std::vector<std::pair<WPARAM, LPARAM>> closed;
    LRESULT EvClosed(WPARAM w, LPARAM l) {
        closed.emplace_back(w, l);
        return 0;
    }
};
VQ_DEFINE_RESPONSE_TABLE(Owner, Window, OnMessage<&Owner::EvClosed>(WM_DIALOGCLOSED))

class HDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTemplate();
        ASSERT_TRUE(frame.Create());
        frame.SetWindowPos(100, 80, 600, 400, SWP_NOZORDER);
        frame.ShowWindow(SW_SHOW);
        App::Instance().SetMainWindow(&frame);
    }
    void TearDown() override { App::Instance().SetMainWindow(nullptr); }
    Owner frame;
    TestDriver driver;
};

TEST_F(HDialogTest, RunModalTypesAppliesAndClosesWithOk) {
    std::string name = "alt";
    NameDialog dlg(&frame, name);
    driver.OnNextModal([&](Window& w) {
        EXPECT_TRUE(dynamic_cast<HDialog&>(w).InOwnModalLoop());
        EXPECT_FALSE(frame.IsWindowEnabled());
        TestDriver::TypeText(w, kName, "Spektrum");
        TestDriver::Click(w, CM_APPLY);
        EXPECT_EQ(name, "Spektrum");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(dlg.ModeWord(), kDefaultModeWord);
    EXPECT_EQ(dlg.applies, 2);
    EXPECT_TRUE(frame.IsWindowEnabled());
    ASSERT_EQ(frame.closed.size(), 1u);
    EXPECT_EQ(frame.closed[0].first, 1u); // window still there, result not 0
    EXPECT_EQ(frame.closed[0].second, reinterpret_cast<LPARAM>(&dlg));
}

TEST_F(HDialogTest, ClosedMessageBitsFollowWindowAndResult) {
    std::string name;
    NameDialog dlg(&frame, name);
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
    EXPECT_EQ(driver.Boxes()[0].text, PadShortText("Hier gibt es keine Hilfe."));
}

const DlgAnchor kAnchors[] = {DlgMinSize(400, 150), {kName, kAnchorGrowX}, {kList, kAnchorGrowX | kAnchorGrowY},
                              {IDOK, kAnchorMoveX | kAnchorMoveY}, {IDCANCEL, 0}, {0, 0}};

TEST_F(HDialogTest, AnchorsMoveAndStretchAndKeepTheMinimumSize) {
    std::string name;
    NameDialog dlg(&frame, name, kAnchors, true);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    dlg.SetWindowPos(0, 0, 450, 300, SWP_NOMOVE);
    ASSERT_TRUE(dlg.LayoutInitialised());
    EXPECT_EQ(dlg.MinWidth(), 400);
    EXPECT_EQ(dlg.MinHeight(), 150);
    const QRect edit = dlg.GetDlgItem(kName)->Widget()->geometry();
    const QRect list = dlg.GetDlgItem(kList)->Widget()->geometry();
    const QRect ok = dlg.GetDlgItem(IDOK)->Widget()->geometry();
    const QRect cancel = dlg.GetDlgItem(IDCANCEL)->Widget()->geometry();
    dlg.SetWindowPos(0, 0, 500, 340, SWP_NOMOVE);
    EXPECT_EQ(dlg.GetDlgItem(kName)->Widget()->geometry(), edit.adjusted(0, 0, 50, 0));
    EXPECT_EQ(dlg.GetDlgItem(kList)->Widget()->geometry(), list.adjusted(0, 0, 50, 40));
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->Widget()->geometry(), ok.translated(50, 40));
    EXPECT_EQ(dlg.GetDlgItem(IDCANCEL)->Widget()->geometry(), cancel);
    dlg.SetWindowPos(0, 0, 100, 50, SWP_NOMOVE);
    EXPECT_GE(dlg.GetWindowRect().Width(), 400);
    EXPECT_GE(dlg.GetWindowRect().Height(), 150);
}

TEST_F(HDialogTest, CtrlWheelZoomsByATenthOfTheHeight) {
    struct Case {
        int w, h, delta, newW, newH;
    };
    const Case cases[] = {{200, 300, 120, 220, 330}, {500, 1000, 120, 550, 1100}, {400, 1300, 120, 436, 1420},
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
        EXPECT_FALSE(dlg.WheelZoom(0, 120)); // without Ctrl nothing
    }
    std::string name;
    NameDialog plain(&frame, name); // no anchor table: no zoom
    ASSERT_TRUE(plain.Create());
    EXPECT_FALSE(plain.WheelZoom(MK_CONTROL, 120));
}

TEST_F(HDialogTest, QuickSelectionPicksByNumberFromTheFirstVisibleEntry) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    auto* list = dlg.DlgItem<ListBox>(kList);
    for (int i = 0; i < 40; ++i) list->AddString(("Eintrag " + std::to_string(i)).c_str());
    dlg.SetQuickSelectList(list, true);
    list->SetTopIndex(7);
    ASSERT_EQ(list->GetTopIndex(), 7);
    dlg.CmQuickSelect(1120);
    EXPECT_EQ(list->GetSelIndex(), 7);
    dlg.SetReverseNumbering(true);
    dlg.CmQuickSelect(1120);
    EXPECT_EQ(list->GetSelIndex(), 16);
    dlg.SetReverseNumbering(false);

    list->SetSelIndex(-1);
    dlg.CmQuickSelect(CM_QUICKSELECT_PLUS);
    EXPECT_EQ(list->GetSelIndex(), 0);
    list->SetSelIndex(-1);
    dlg.CmQuickSelect(CM_QUICKSELECT_MINUS);
    EXPECT_EQ(list->GetSelIndex(), 0);
    dlg.CmQuickSelect(CM_QUICKSELECT_PLUS);
    EXPECT_EQ(list->GetSelIndex(), 1);

    auto* combo = dlg.DlgItem<ComboBox>(kCombo);
    for (int i = 0; i < 25; ++i) combo->AddString(std::to_string(i).c_str());
    dlg.SetQuickSelectList(combo, true);
    dlg.SetReverseNumbering(true);
    dlg.CmQuickSelect(1120);
    EXPECT_EQ(combo->GetSelIndex(), 24);
    dlg.SetReverseNumbering(false);
    combo->ClearList();
    combo->AddString("a");
    combo->AddString("b");
    combo->SetSelIndex(0);
    dlg.CmQuickSelect(1125); // beyond the last entry: nothing
    EXPECT_EQ(combo->GetSelIndex(), 0);
    SetQuickSelectLabel(&dlg, kName);
    EXPECT_EQ(dlg.GetDlgItemText(kName), "&1 &2 &+");
}

TEST_F(HDialogTest, AltDigitReachesTheQuickSelectionThroughThePreFilter) {
    std::string name;
    NameDialog dlg(&frame, name);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    auto* list = dlg.DlgItem<ListBox>(kList);
    for (int i = 0; i < 5; ++i) list->AddString(std::to_string(i).c_str());
    dlg.SetQuickSelectList(list, true);
    TestDriver::Focus(dlg, kName);
    TestDriver::PressKey(dlg, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(list->GetSelIndex(), 2);
}

TEST_F(HDialogTest, PlacementFollowsTheModeWord) {
    std::string name;
    struct Case {
        uint32_t mode;
        bool minimised;
        int x, y; // expected top-left, relative values computed below when negative
    };
    NameDialog probe(&frame, name);
    ASSERT_TRUE(probe.Create());
    const int w = probe.GetWindowRect().Width(), h = probe.GetWindowRect().Height();
    const RECT f = frame.GetWindowRect();
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const Case cases[] = {
        // 3413: centred on the main window.
        {3413, false, (f.left + f.right) / 2 - w / 2, (f.top + f.bottom) / 2 - h / 2},
        // The same with the main window minimised: centred on the screen.
        {3413, true, sw / 2 - w / 2, sh / 2 - h / 2},
        // Screen reference, right edge on the screen's right edge, top at the top.
        {(3u << 2) | (2u << 4) | (3u << 6) | (2u << 8), false, sw - w, 0},
        // Parent reference: left edge at the parent's left, below its bottom edge
        // (clamped to the screen when it would leave it).
        {(1u << 10) | (2u << 2) | (3u << 4) | (2u << 6) | (2u << 8), false, f.left, std::min<int>(f.bottom, sh - h)},
    };
    for (const Case& c : cases) {
        if (c.minimised) frame.ShowWindow(SW_MINIMIZE);
        NameDialog dlg(&frame, name);
        ASSERT_TRUE(dlg.Create());
        dlg.PlaceInitially(c.mode);
        EXPECT_EQ(dlg.GetWindowRect().left, c.x) << c.mode;
        EXPECT_EQ(dlg.GetWindowRect().top, c.y) << c.mode;
        if (c.minimised) frame.ShowWindow(SW_RESTORE);
    }
}

} // namespace
