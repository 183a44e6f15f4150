// Dialogs from templates, controls and their notifications, modal runs driven by
// the test driver, and the message-box choke point.
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace win;

// Runs dialogs built from one registered template through creation, modal execution and messages
// to their controls. The fixture registers the template before each test body and holds a
// TestDriver; TestDialog supplies its own edit object and counts what its response table routes to
// it. A modal test has to queue the driver's callback first, because Execute and RunOverMainWindow
// return only when the dialog has ended. The last tests need no dialog: they check recorded
// message boxes and the template parser's errors.
constexpr int kTemplate = 9001;
// These numbers repeat the ids written out in the template text below, which cannot refer to
// constants; change both together.
constexpr int kEdit = 101, kList = 102, kCheck = 103, kRadio1 = 104, kRadio2 = 105, kRadio3 = 106;
constexpr int kCombo = 107, kApplyButton = 110, kHidden = 111;

// Registers once per process. The flag is set before parsing, so a failure is reported by the
// first test only: its fatal failure in SetUp skips that body, while later tests run theirs
// without a new attempt.
void RegisterTestTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string error;
    // WS_GROUP on 104 and 106 makes two radio groups, 104 with 105 and 106 alone. Button 111 is
    // there for its mnemonic, Alt+7.
    const int n = RegisterDialogTemplates(R"(
# a dialog of every control kind
DIALOG 9001 10 10 200 140 "Prüfdialog"
  STATIC -1 5 5 40 10 "&Name:"
  EDIT 101 50 5 100 12 "" WS_TABSTOP|ES_AUTOHSCROLL
  LISTBOX 102 5 20 80 60 "" LBS_NOTIFY|WS_VSCROLL
  CHECKBOX 103 90 20 60 10 "&Aktiv" BS_AUTOCHECKBOX
  RADIO 104 90 32 60 10 "Eins" BS_AUTORADIOBUTTON|WS_GROUP
  RADIO 105 90 44 60 10 "Zwei" BS_AUTORADIOBUTTON
  RADIO 106 90 56 60 10 "Drei" BS_AUTORADIOBUTTON|WS_GROUP
  COMBOBOX 107 90 70 60 50 "" CBS_DROPDOWNLIST
  BUTTON 1 5 120 40 14 "OK" BS_DEFPUSHBUTTON
  BUTTON 2 50 120 40 14 "Abbrechen"
  BUTTON 110 95 120 40 14 "&Übernehmen"
  BUTTON 111 140 120 2 2 "&7"
END
)",
                                          &error);
    ASSERT_EQ(n, 1) << error;
}

class TestDialog : public Dialog {
public:
    // The edit is constructed with the template's id before any widget exists; Create then
    // attaches it to the EDIT 101 line instead of making another object, and the text set here has
    // to survive that.
    explicit TestDialog(Window* parent = nullptr) : Dialog(parent, kTemplate) {
        edit = new Edit(this, kEdit);
        edit->SetText("vorher");
    }
    VQ_DECLARE_RESPONSE_TABLE(TestDialog);
    Edit* edit;
    std::string boundName;
    int applies = 0, listChanges = 0, hiddenClicks = 0;
    bool refuse = false;

    // Copies the text while the edit still has its widget, since Execute leaves the dialog
    // destroyed. A refusal returns before the copy, so boundName keeps its old value.
    bool CanClose() override {
        if (refuse) return false;
        boundName = edit->GetText();
        return true;
    }
    void CmApply() { ++applies; }
    void ListChanged() { ++listChanges; }
    void CmHidden() { ++hiddenClicks; }
};

VQ_DEFINE_RESPONSE_TABLE(TestDialog, Dialog, OnCommand<&TestDialog::CmApply>(kApplyButton),
                         OnCommand<&TestDialog::CmHidden>(kHidden),
                         OnNotify<&TestDialog::ListChanged>(kList, LBN_SELCHANGE))

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestTemplates(); }
    TestDriver driver;
};

TEST_F(DialogTest, TemplateBuildsControlsByIdInDialogUnits) {
    TestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetWindowText(), "Prüfdialog");
    EXPECT_EQ(dlg.GetDlgItem(kEdit), dlg.edit); // the program's own object is used
    EXPECT_NE(dlg.DlgItem<ListBox>(kList), nullptr);
    EXPECT_NE(dlg.DlgItem<CheckBox>(kCheck), nullptr);
    EXPECT_NE(dlg.DlgItem<RadioButton>(kRadio2), nullptr);
    EXPECT_NE(dlg.DlgItem<ComboBox>(kCombo), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
    EXPECT_EQ(dlg.GetDlgItemText(kEdit), "vorher"); // bound before the widget existed
    // The template places the list at 5 20 80 60, so x comes from 5 and the height from 60, each
    // converted from dialog units by its own axis.
    QWidget* list = dlg.GetDlgItem(kList)->Widget();
    EXPECT_EQ(list->x(), dlg.DialogUnitsX(5));
    EXPECT_EQ(list->height(), dlg.DialogUnitsY(60));
    // The template's width of 200 is that of the client area, not of the window with its frame.
    EXPECT_EQ(dlg.GetClientRect().Width(), dlg.DialogUnitsX(200));
    EXPECT_TRUE(dlg.DlgItem<Button>(1)->IsDefault());
}

TEST_F(DialogTest, ExecuteRunsModallyDrivenByTheTestDriver) {
    TestDialog dlg;
    // Runs inside Execute. The Apply click only counts and leaves the dialog open; OK then goes
    // through CanClose and ends it.
    driver.OnNextModal([](Window& w) {
        TestDriver::TypeText(w, kEdit, "Meßwert");
        TestDriver::Click(w, kApplyButton);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.Execute(), IDOK);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(dlg.applies, 1);
    EXPECT_EQ(dlg.boundName, "Meßwert");
    EXPECT_FALSE(dlg.IsCreated());
}

TEST_F(DialogTest, CanCloseRefusalKeepsTheDialogAndCancelEndsIt) {
    TestDialog dlg;
    dlg.refuse = true;
    // Refuse is still true when Escape is pressed, so the IDCANCEL result shows that cancelling
    // does not depend on CanClose.
    driver.OnNextModal([&](Window& w) {
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated());
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
}

TEST_F(DialogTest, EnterSendsTheDefaultCommand) {
    TestDialog dlg;
    // No button is named here: Enter reaches button 1, marked BS_DEFPUSHBUTTON in the template,
    // and its id is IDOK.
    driver.OnNextModal([](Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    EXPECT_EQ(dlg.Execute(), IDOK);
}

TEST_F(DialogTest, ModalLoopOverTheMainWindowDisablesItUntilDestroy) {
    Window frame;
    frame.Attr().style = 0;
    ASSERT_TRUE(frame.Create());
    App::Instance().SetMainWindow(&frame);
    TestDialog dlg(&frame);
    bool disabledDuring = false;
    driver.OnNextModal([&](Window& w) {
        disabledDuring = !frame.IsWindowEnabled();
        // The value given to Destroy becomes the result of the modal run; 77 cannot be mistaken
        // for IDOK or IDCANCEL.
        w.Destroy(77);
    });
    EXPECT_EQ(dlg.RunOverMainWindow(), 77);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(frame.IsWindowEnabled());
    // The application holds a pointer to the local frame, so it has to be cleared before the frame
    // goes out of scope.
    App::Instance().SetMainWindow(nullptr);
}

TEST_F(DialogTest, UserSelectionNotifiesButTheProgramsDoesNot) {
    TestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    ListBox* list = dlg.DlgItem<ListBox>(kList);
    // The list has no sort style, so the order of insertion stays: Gamma 0, alpha 1, Beta 2.
    for (const char* s : {"Gamma", "alpha", "Beta"})
        list->AddString(s);
    list->SetSelIndex(1);
    EXPECT_EQ(dlg.listChanges, 0);
    EXPECT_EQ(dlg.SendDlgItemMessage(kList, LB_GETCURSEL), 1);
    EXPECT_EQ(dlg.SendDlgItemMessage(kList, LB_GETCOUNT), 3);
    // A start of -1 searches from the first entry. The match is by prefix and ignores case, so
    // "be" finds "Beta" at index 2.
    EXPECT_EQ(dlg.SendDlgItemMessage(kList, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>("be")),
              2);
    char buf[16];
    // The result is the length without the terminating zero, 5 for "Gamma"; the buffer needs room
    // for one more.
    EXPECT_EQ(dlg.SendDlgItemMessage(kList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_STREQ(buf, "Gamma");
    list->List()->setCurrentRow(2); // as a click would
    EXPECT_EQ(dlg.listChanges, 1);
}

TEST_F(DialogTest, AutoRadioButtonsAreExclusiveWithinTheirGroup) {
    TestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // Checked first, so that the two clicks that follow would clear it if the groups ran into each
    // other.
    dlg.CheckDlgButton(kRadio3, BST_CHECKED);
    TestDriver::Click(dlg, kRadio1);
    TestDriver::Click(dlg, kRadio2);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kRadio1), BST_UNCHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kRadio2), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kRadio3), BST_CHECKED); // another group
    TestDriver::Click(dlg, kCheck);
    EXPECT_EQ(dlg.SendDlgItemMessage(kCheck, BM_GETCHECK), BST_CHECKED);
}

TEST_F(DialogTest, HiddenButtonsMnemonicReachesTheDialog) {
    TestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.GetDlgItem(kHidden)->ShowWindow(SW_HIDE);
    dlg.ShowWindow(SW_SHOW);
    // The focus is in the edit, so the key has to find the button through the dialog and not
    // through the focused control.
    TestDriver::Focus(dlg, kEdit);
    TestDriver::PressKey(dlg, Qt::Key_7, Qt::AltModifier);
    EXPECT_EQ(dlg.hiddenClicks, 1);
}

TEST_F(DialogTest, MessageBoxesAreRecordedAndAnswered) {
    driver.AnswerNextBox(IDNO);
    EXPECT_EQ(ShowMessageBox(nullptr, "Datei überschreiben?", "Achtung:", MB_YESNOCANCEL | MB_HELP),
              IDNO);
    // No answer is queued for this second box, so its default button answers: the second of OK and
    // Cancel.
    EXPECT_EQ(ShowMessageBox(nullptr, "Fertig", "Info", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Achtung:");
    EXPECT_EQ(driver.Boxes()[0].text, "Datei überschreiben?");
    const std::vector<std::string> buttons = {"Ja", "Nein", "Abbrechen", "Hilfe"};
    EXPECT_EQ(driver.Boxes()[0].buttons, buttons);
    EXPECT_EQ(MessageBoxButtonText(IDRETRY), std::string("Wiederholen"));
    EXPECT_EQ(MessageBoxButtonText(IDIGNORE), std::string("Ignorieren"));
}

TEST(DialogTemplates, MalformedTextRegistersNothing) {
    std::string error;
    EXPECT_EQ(RegisterDialogTemplates(
                  "DIALOG 9100 0 0 10 10 \"x\"\nEDIT 1 0 0 1 1 \"\" BOGUS\nEND\n", &error),
              -1);
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_EQ(FindDialogTemplate(9100), nullptr);
    EXPECT_EQ(RegisterDialogTemplates("DIALOG 9101 0 0 10 10 \"x\"\n", &error), -1);
    EXPECT_EQ(FindDialogTemplate(9101), nullptr);
}

} // namespace
