// The edit protocol with a small page-wide dialog on a real plot window: the
// diagram box switches the edited diagram, every diagram changed becomes its
// own undo step, and an invalid field keeps the diagram chosen.
#include "plotdlg/diagram_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "support/plot/recording_device.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_edits.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/plot_page.h"
#include "plot/model/diagram_layout.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/number_edit.h"
#include "support/plot/undo_fixtures.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

// The tests drive a modal dialog over a window holding two 2D diagrams, then compare the settings,
// the backup slots and the undo list. Run installs the test's steps before it opens the dialog, so
// they act while RunModal is still running, and the checks after Run see the finished edit. Inside
// the dialog StoreValues copies the field into the diagram and LoadValues fills it again. The undo
// depth shared through the fixture decides whether a snapshot is kept. Two tests use a bare
// diagram instead, for the backup slot and the change report.
constexpr int kTemplate = 39902;
// The legend's part of the help, as the program's legend dialog names it.
constexpr int32_t kLegendHelp = 4470;
constexpr int kBox = 201;
constexpr int kWidth = 202;

// Edits the legend's symbol width of one diagram of the page.
class SymbolWidthDialog : public PageDiagramDialog {
public:
    // The comma expression registers the template before the base constructor is entered, because
    // that constructor is handed only the template's number. The field accepts 0 to 100.
    SymbolWidthDialog(win::Window* parent, PlotPage& page, int32_t current)
        : PageDiagramDialog(parent,
                            (Register(), HDialogDef{kLegendHelp, kTemplate, nullptr, nullptr}),
                            &page, current, kBox),
          width_(new S16Edit(this, kWidth, nullptr, 0, 100)) {}

    // Overwrites the field with the stored width, which is how a switch or a restore drops typed
    // text. With no diagram the field is left alone.
    void LoadValues() override {
        if (diagram_) width_->SetValue(SettingsOf(*diagram_).legendSymbolWidth);
    }
    // False means the input was refused and the diagram is untouched, since Commit runs before the
    // backup and the write. Having no diagram counts as success.
    bool StoreValues() override {
        if (!diagram_) return true;
        if (!width_->Commit()) return false;
        // The copy must be taken before the write so that it holds the old width. It is made only
        // if none exists: applying 40 and then pressing OK stores twice but keeps the first copy,
        // with 10, and gives one undo step.
        BackupIfNone(*diagram_);
        SettingsOf(*diagram_).legendSymbolWidth = width_->Current();
        ReportDiagramChange(*diagram_, kChangeLegend);
        return true;
    }

private:
    // Static because it runs while the base class's arguments are evaluated, before any base or
    // member is constructed.
    static void Register() {
        win::DialogTemplate t;
        t.id = kTemplate;
        t.caption = "Legende";
        t.cx = 200;
        t.cy = 80;
        t.controls = {
            {kBox, win::ControlKind::ComboBox, "", 5, 5, 90, 60, win::CBS_DROPDOWNLIST, {}},
            {kWidth, win::ControlKind::Edit, "", 100, 5, 40, 12, 0, {}},
            {win::IDOK, win::ControlKind::Button, "OK", 5, 60, 40, 14, 0, {}},
            {win::IDCANCEL, win::ControlKind::Button, "Abbrechen", 50, 60, 50, 14, 0, {}},
            {CM_APPLY, win::ControlKind::Button, "&Übernehmen", 105, 60, 50, 14, 0, {}}};
        win::RegisterDialogTemplate(t);
    }
    S16Edit* width_;
};

class FrameDiagramDialog : public win::Window {
public:
    using win::Window::Window;
};

class DiagramDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
        for (const char* name : {"Erstes", "Zweites"}) {
            Diagram* d = NewDiagram(kDiagram2D);
            // No test types 10, so an untouched diagram or an old snapshot can be told from an
            // edited one.
            SettingsOf(*d).legendSymbolWidth = 10;
            w->AddDiagram(d, 1, name, -1);
        }
        w->SelectDiagram(0, -1);
    }
    // Runs after a failed assertion too, so a held key does not carry over into the next test.
    void TearDown() override { TestDriver::ReleaseModifiers(); }

    int32_t Run(std::function<void(SymbolWidthDialog&)> act) {
        // The handler must be in place before RunPageDialog, which does not return until the
        // dialog is closed. So act has to end by closing it, with OK or Cancel.
        driver.OnNextModal([act](win::Window& dialog) {
            auto* d = dynamic_cast<SymbolWidthDialog*>(&dialog);
            ASSERT_NE(d, nullptr);
            act(*d);
        });
        return RunPageDialog(*w, "Legende - ",
                             [this](PlotPage& page, int32_t current, const char* title) {
                                 SymbolWidthDialog dialog(w, page, current);
                                 (void)title;
                                 return int32_t(dialog.RunModal());
                             });
    }
    // The user picks diagram n in the box with the keyboard.
    static void Choose(SymbolWidthDialog& dlg, int n) {
        TestDriver::Focus(dlg, kBox);
        auto* combo = qobject_cast<QComboBox*>(dlg.Box()->Widget());
        ASSERT_NE(combo, nullptr);
        // One key per step: a refused switch puts the box back.
        for (int i = combo->currentIndex(); i < n; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        // After a move down the index is at most n, even if the switch was refused, so this loop
        // then sends no key.
        for (int i = combo->currentIndex(); i > n; --i)
            QTest::keyClick(combo, Qt::Key_Up);
    }
    Diagram* At(int32_t i) const { return w->page.DiagramAt(i); }

    // Declared first, so undo is on before the frame is constructed and until it is destroyed.
    UndoDepth depth{10};
    TestDriver driver;
    FrameDiagramDialog frame;
    PlotWindow* w = nullptr;
};

TEST_F(DiagramDialogTest, TwoDiagramsEditedGiveTwoNamedUndoSteps) {
    Run([](SymbolWidthDialog& dlg) {
        EXPECT_EQ(dlg.DiagramIndex(), 0);
        TestDriver::TypeText(dlg, kWidth, "50");
        // The switch stores first: 50 goes into diagram 0, then the field is loaded from diagram 1
        // and shows 10.
        Choose(dlg, 1);
        EXPECT_EQ(dlg.DiagramIndex(), 1);
        EXPECT_EQ(dlg.GetDlgItem(kWidth)->GetWindowText(), "10");
        TestDriver::TypeText(dlg, kWidth, "60");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(SettingsOf(*At(0)).legendSymbolWidth, 50);
    EXPECT_EQ(SettingsOf(*At(1)).legendSymbolWidth, 60);
    ASSERT_EQ(w->undoList.Count(), 2);
    std::vector<std::string> names = {w->undoList.EntryAt(0)->name, w->undoList.EntryAt(1)->name};
    // Sorted because the test asks for one step per diagram, not for a particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Erstes", "Zweites"}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(SettingsOf(*w->undoList.EntryAt(i)->snapshot).legendSymbolWidth, 10);
    // A copy left in the slot would keep BackupIfNone from taking a fresh one for the next edit.
    EXPECT_FALSE(LayoutOf(*At(0)).HasBackupCopy());
    EXPECT_FALSE(LayoutOf(*At(1)).HasBackupCopy());
}

TEST_F(DiagramDialogTest, InvalidFieldKeepsTheDiagramChosen) {
    Run([](SymbolWidthDialog& dlg) {
        // 500 is above the limit of 100, so Commit fails and the switch is refused.
        TestDriver::TypeText(dlg, kWidth, "500");
        Choose(dlg, 1);
        EXPECT_EQ(dlg.DiagramIndex(), 0);
        EXPECT_EQ(dlg.Box()->GetCurValue(), 0);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // One message only: Choose sends a single key, and Cancel does not complain about the field
    // again.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    EXPECT_EQ(SettingsOf(*At(0)).legendSymbolWidth, 10);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(DiagramDialogTest, RestoreThrowsAwayWhatWasTypedSinceTheLastStore) {
    Run([&](SymbolWidthDialog& dlg) {
        TestDriver::TypeText(dlg, kWidth, "40");
        TestDriver::Click(dlg, CM_APPLY);
        TestDriver::TypeText(dlg, kWidth, "70");
        // Restore goes back to the last stored value, 40, not to the 10 from before the dialog.
        dlg.Send(win::WM_COMMAND, CM_RESTORE, 0);
        EXPECT_EQ(dlg.GetDlgItem(kWidth)->GetWindowText(), "40");
        EXPECT_EQ(SettingsOf(*At(0)).legendSymbolWidth, 40);
        TestDriver::Click(dlg, win::IDOK);
    });
    // The applied value is stored, as one step.
    EXPECT_EQ(SettingsOf(*At(0)).legendSymbolWidth, 40);
    ASSERT_EQ(w->undoList.Count(), 1);
    EXPECT_STREQ(w->undoList.EntryAt(0)->name, "Erstes");
}

TEST_F(DiagramDialogTest, UndoOffRecordsNothing) {
    UndoDepth off(0);
    // SetUp added the diagrams at depth 10, so their edits are ended once more under depth 0
    // before the dialog opens.
    w->page.EndEditAll();
    Run([](SymbolWidthDialog& dlg) {
        TestDriver::TypeText(dlg, kWidth, "40");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(SettingsOf(*At(0)).legendSymbolWidth, 40);
    EXPECT_EQ(w->undoList.Count(), 0);
    EXPECT_TRUE(LayoutOf(*At(0)).BackupSentinel());
}

// The slot has three states: 0 for empty, a copy, or the sentinel. At depth 10 finishing leads
// from a copy to empty; at depth 0 it leads to the sentinel.
TEST_F(DiagramDialogTest, FinishingAnEditEmptiesTheSlotOrSetsTheSentinel) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    BackupIfNone(d);
    ASSERT_TRUE(LayoutOf(d).HasBackupCopy());
    FinishDiagramEdit(d);
    EXPECT_EQ(LayoutOf(d).backup, 0u);
    UndoDepth off(0);
    BackupIfNone(d);
    FinishDiagramEdit(d);
    EXPECT_TRUE(LayoutOf(d).BackupSentinel());
    EXPECT_FALSE(BackupIfNone(d)); // no copy while undo is off
}

} // namespace

namespace {

// The device of a diagram that keeps the change records it is handed.
class NoticeDevice : public RecordingDevice {
public:
    int32_t OnDiagramChanged(const void* change) override {
        changes.push_back(change);
        return 1;
    }
    // Only the pointer values are kept and compared; nothing reads through them.
    std::vector<const void*> changes;
};

TEST(ReportDiagramChange, TheCodeTravelsInThePointerValue) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    NoticeDevice device;
    LayoutOf(d).output = &device;
    EXPECT_EQ(ReportDiagramChange(d, kChangeCurveStyle), 1);
    ASSERT_EQ(device.changes.size(), 1u);
    EXPECT_EQ(device.changes[0], DiagramChangeRecord(kChangeCurveStyle));
    // The device is destroyed before the diagram, being declared after it, so it must be detached.
    // Without a device the report returns 0 instead of the device's own answer, 1.
    LayoutOf(d).output = nullptr;
    EXPECT_EQ(ReportDiagramChange(d, kChangeLegend), 0);
}

} // namespace
