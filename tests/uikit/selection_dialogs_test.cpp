// The selection dialogs driven as a user meets them, with a fake MDI client that
// lists windows and diagrams and hands out data.
#include "uikit/dialogs/selection_dialogs.h"

#include "core/arrays/arry.h"
#include "core/datasets/dptr_set.h"
#include "core/strings/new_str.h"
#include "platform/testing/layout_check.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "support/uikit/help_topic_recorder.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace win;

// A topic of the choice, as every caller names one.
constexpr int32_t kChoiceHelp = 7640;

// The two template ids belong to these tests. A dialog gets its template by carrying one of them
// in its HDialogDef, so RegisterTestTemplates must have run before such a dialog is built.
constexpr int kChildTemplate = 9351;
constexpr int kPlotTemplate = 9352;

// Each test that needs the templates calls this itself, so tests can run alone or in any order.
// The static flag turns later calls in the same process into no-ops, which keeps each id
// registered once.
void RegisterTestTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate child;
    child.id = kChildTemplate;
    child.caption = "Fenster auswählen";
    child.cx = 200;
    child.cy = 120;
    // The control ids are the contract with the dialog and with the tests, which reach the list
    // and buttons by id. LBS_NOTIFY is the style that makes a list box report selection changes
    // and double clicks.
    child.controls = {
        {IDC_CHILD_LIST,
         ControlKind::ListBox,
         "",
         7,
         7,
         186,
         80,
         LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP,
         {}},
        {IDC_QUICKSELECT_LABEL, ControlKind::Static, "", 7, 90, 186, 10, 0, {}},
        {IDOK, ControlKind::Button, "&Ok", 7, 100, 50, 14, BS_DEFPUSHBUTTON, {}},
        {IDCANCEL, ControlKind::Button, "Abbrechen", 61, 100, 50, 14, 0, {}},
    };
    RegisterDialogTemplate(child);
    DialogTemplate plot;
    plot.id = kPlotTemplate;
    plot.caption = "Plot und Diagramm";
    plot.cx = 260;
    plot.cy = 120;
    // Two lists side by side: x 7 to 127 for the plots and 133 to 253 for the diagrams, within a
    // width of 260. The left list has to notify, because picking a plot there refills the right
    // one.
    plot.controls = {
        {IDC_CHILD_LIST,
         ControlKind::ListBox,
         "",
         7,
         7,
         120,
         86,
         LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP,
         {}},
        {IDC_DIAGRAM_LIST,
         ControlKind::ListBox,
         "",
         133,
         7,
         120,
         86,
         LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP,
         {}},
        {IDOK, ControlKind::Button, "&Ok", 7, 100, 50, 14, BS_DEFPUSHBUTTON, {}},
        {IDCANCEL, ControlKind::Button, "Abbrechen", 61, 100, 50, 14, 0, {}},
    };
    RegisterDialogTemplate(plot);
}

// The client of the tests: two plot windows and a command window; plot 7 holds
// three diagrams; data set 4 holds a small curve.
class FakeClient : public ClientServices {
public:
    // Constructing the fake installs it as the client for the whole process, so a test only has to
    // declare one before it runs its dialog. Two at once would not work: the later one replaces
    // the earlier, and whichever is destroyed first leaves no client at all.
    FakeClient() {
        x.Construct1D(kArryDouble, 3);
        y.Construct1D(kArryDouble, 3);
        SetClientServicesForTesting(this);
    }
    // Removing the client here keeps later tests from calling a dead object, and lets
    // WithoutAClientOnlyTheFixedEntries start with none installed.
    ~FakeClient() override { SetClientServicesForTesting(nullptr); }

    // Records the arguments as they arrive, then picks the entries by kind with the top bit masked
    // off: ChildSelDialog asked for kind 2 sends 0x80000002, and 0x80000002 & 0x7FFFFFFF is 2. The
    // second argument of AddItem is the value the dialog hands back, unrelated to the row.
    int32_t AddWindows(IdxSel& list, int32_t kind, int32_t parameter) override {
        kinds.push_back(kind);
        params.push_back(parameter);
        if ((kind & 0x7FFFFFFF) == 2 || kind == 2) {
            list.AddItem("Plot 1: Spektren", 7);
            list.AddItem("Plot 2: Verlauf", 9);
        } else {
            list.AddItem("Befehlsfenster", 12);
        }
        return kClientDone;
    }
    // Diagram values count from 1, so the value equals the number in the text. 0 stays free for
    // the dialog's own entry "<Neues Diagramm>".
    int32_t AddDiagrams(IdxSel& list, int32_t plot) override {
        plots.push_back(plot);
        const int n = plot == 7 ? 3 : 1;
        for (int i = 1; i <= n; ++i)
            list.AddItem(("Diagramm " + std::to_string(i)).c_str(), i);
        return kClientDone;
    }
    // The source is recorded before any outcome is chosen, so refused and cancelled requests show
    // up in `sources` too. A refusal wins over a cancel when both switches are set.
    int32_t TransferData(DataTransferRequest& r) override {
        sources.push_back(r.source);
        if (refuse) return kClientRefused;
        if (cancel) {
            // A cancelled choice is still kClientDone; only the negative source tells the caller
            // that no data came.
            r.source = -1;
            return kClientDone;
        }
        if (r.source < 0) r.source = 4; // the user's choice
        // The request receives pointers to the fake's own arrays, not copies, so they are valid
        // only while this client lives.
        r.x = &x;
        r.y = &y;
        r.name = "Datensatz 4";
        return kClientDone;
    }

    Arry x, y;
    // Switches a test flips between calls to steer the next TransferData.
    bool refuse = false, cancel = false;
    // One entry per call in call order, so a test can check both what was asked and how often.
    std::vector<int32_t> kinds, params, plots, sources;
};

// Gives null both for a missing control and for one whose widget is not a QListWidget, so callers
// that dereference the result directly rely on the id being a list of that dialog.
QListWidget* ListOf(Window& w, int id) {
    Window* c = w.ChildWithId(id);
    return c ? qobject_cast<QListWidget*>(c->Widget()) : nullptr;
}

// A missing control, or one that is not a ListBox, yields an empty vector, so a wrong id fails as
// a text mismatch instead of a crash.
std::vector<std::string> Texts(Window& w, int id) {
    std::vector<std::string> out;
    if (auto* l = dynamic_cast<ListBox*>(w.ChildWithId(id)))
        for (int i = 0; i < l->GetCount(); ++i)
            out.push_back(l->GetString(i));
    return out;
}

// Clicks an entry of a list box as the mouse would (Ctrl held adds to a
// multiple selection).
void ClickEntry(Window& w, int id, int row, Qt::KeyboardModifiers mods = Qt::NoModifier,
                bool twice = false) {
    // The assertion leaves only this helper when the list is missing; the calling handler goes on.
    QListWidget* l = ListOf(w, id);
    ASSERT_NE(l, nullptr);
    // visualItemRect answers in viewport coordinates, which is why the clicks go to the viewport
    // and not to the list widget itself.
    const QRect r = l->visualItemRect(l->item(row));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, r.center());
    if (twice) QTest::mouseDClick(l->viewport(), Qt::LeftButton, mods, r.center());
}

// The option form needs both its flag and an option to show: without the option it falls back to
// 1300. Single selection outranks it, so the last case gives 1302 although an option is present.
TEST(ListSelDialog, TemplateFollowsTheFlags) {
    const struct {
        int32_t flags;
        bool option;
        int expect;
    } cases[] = {
        {0, false, 1300},
        {kSelSingle, false, 1302},
        {kSelSingle | kSelLarge, false, 1303},
        {kSelLarge, false, 1304},
        {kSelOptionForm, true, 1301},
        {kSelOptionForm, false, 1300},
        {kSelOptionForm | kSelSingle, true, 1302},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListSelTemplateId(c.flags, c.option), c.expect) << c.flags;
}

TEST(ListSelDialog, MultipleSelectionByMouseAllAndNone) {
    IndexList result;
    EnumListGenerator gen(5, 0, "Datensatz %d");
    ListSelDialog dlg(nullptr, &result, &gen, "Datensätze", nullptr, 0, 0);
    TestDriver driver;
    // The handler has to be queued before RunModal, which does not return until the handler has
    // closed the dialog.
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(Texts(w, IDC_SEL_LIST),
                  (std::vector<std::string>{"Datensatz 1", "Datensatz 2", "Datensatz 3",
                                            "Datensatz 4", "Datensatz 5"}));
        EXPECT_EQ(w.GetWindowText(), "Datensätze");
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_SEL_PROMPT),
                  "Ein oder mehrere Objekte aus&wählen:");
        // The quick-select label offers one mnemonic per entry, followed by a plus.
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_QUICKSELECT_LABEL),
                  "&1 &2 &3 &4 &5 &+");
        // "For all" stays disabled because this result was not given kSelOfferForAll.
        EXPECT_FALSE(w.ChildWithId(IDC_SEL_FORALL)->IsWindowEnabled());
        TestDriver::Click(w, IDC_SEL_ALL);
        EXPECT_EQ(ListOf(w, IDC_SEL_LIST)->selectedItems().size(), 5);
        TestDriver::Click(w, IDC_SEL_NONE);
        EXPECT_EQ(ListOf(w, IDC_SEL_LIST)->selectedItems().size(), 0);
        // A plain click replaces the selection and a Ctrl click adds to it, so rows 1 and 3 end up
        // selected. The result holds these zero-based indices, although the texts count from 1:
        // index 1 is "Datensatz 2".
        ClickEntry(w, IDC_SEL_LIST, 1);
        ClickEntry(w, IDC_SEL_LIST, 3, Qt::ControlModifier);
        // Ctrl must be let go before the click on OK, or that click would still count as a Ctrl
        // click.
        TestDriver::ReleaseModifiers();
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    ASSERT_EQ(result.Count(), 2);
    EXPECT_EQ(result.At(0), 1);
    EXPECT_EQ(result.At(1), 3);
}

TEST(ListSelDialog, SingleEntryIsTakenWithoutADialogOnlyWithBitOne) {
    IndexList result;
    StringListGenerator gen("Nur eins", '|', 0);
    ListSelDialog quick(nullptr, &result, &gen, nullptr, nullptr, 0, kSelTakeSingle | kSelSingle);
    TestDriver driver;
    quick.RunModal();
    // No handler was queued for this run; the count proves that the entry was taken without a
    // dialog being shown.
    EXPECT_EQ(driver.ModalRuns(), 0); // no user action was needed
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(result.At(0), 0);

    IndexList shown;
    ListSelDialog dlg(nullptr, &shown, &gen, nullptr, nullptr, 0, kSelSingle);
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(Texts(w, IDC_SEL_LIST), std::vector<std::string>{"Nur eins"});
        // A double click confirms a single-selection dialog.
        ClickEntry(w, IDC_SEL_LIST, 0, Qt::NoModifier, true);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    // The count runs over the driver's whole life: none from the first dialog, one from this one.
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_EQ(shown.Count(), 1);
}

TEST(ListSelDialog, ForAllSetsBitOneAndCancelLeavesBitTwo) {
    EnumListGenerator gen(3, 1, "Kurve %d");
    IndexList result;
    // The flags of the list work both ways: the caller sets the offer, and the dialog adds its
    // outcome beside it without clearing it.
    result.flags = kSelOfferForAll;
    ListSelDialog dlg(nullptr, &result, &gen, nullptr, "Kurve wählen:", 0, kSelSingle);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_SEL_PROMPT), "Kurve wählen:");
        TestDriver::Click(w, IDC_SEL_FORALL);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(result.flags, kSelOfferForAll | kSelChoseForAll);
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(result.At(0), 1); // the initially selected value

    IndexList cancelled;
    cancelled.flags = kSelOfferForAll;
    ListSelDialog again(nullptr, &cancelled, &gen, nullptr, nullptr, 0, kSelSingle);
    driver.OnNextModal([](Window& w) { TestDriver::PressKey(w, Qt::Key_Escape); });
    EXPECT_EQ(again.RunModal(), IDCANCEL);
    // Escape marks the result as open and leaves the offer in place, but does not set
    // kSelChoseForAll.
    EXPECT_EQ(cancelled.flags, kSelOfferForAll | kSelOpen);
}

TEST(ListSelDialog, OptionFormStoresTheCheck) {
    InputDlgSpec spec{};
    spec.Init("Laden", "Datensätze laden:", 0, "&Ersetzen", false);
    EnumListGenerator gen(1, 0, "Datensatz %d");
    IndexList result;
    ListSelDialog dlg(nullptr, &result, &gen, &spec);
    // Passing a spec with an option text is enough to get the option form; no flags are given
    // here.
    EXPECT_EQ(dlg.TemplateId(), kSelOptionTemplate);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_SEL_OPTION), "&Ersetzen");
        TestDriver::Click(w, IDC_SEL_OPTION);
        TestDriver::Click(w, IDOK);
    });
    // A single entry still brings up the dialog, since kSelTakeSingle is not set. The option
    // starts unchecked, so one click checks it, and OK writes that back into the spec.
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_TRUE(spec.flags & kInputOptionChecked);
}

TEST(ListSelDialog, ScreenshotShowsEveryTextInside) {
    IndexList result;
    result.flags = kSelOfferForAll;
    EnumListGenerator gen(12, 0, "Datensatz %d");
    // These flags select the templates 1300, 1302 and 1304. The result is shared by the runs and
    // gathers flags from each cancel, which does not matter because only the layout is checked.
    for (int t : {0, kSelSingle, kSelLarge}) {
        ListSelDialog dlg(nullptr, &result, &gen, nullptr, nullptr, 0, t);
        TestDriver driver;
        driver.OnNextModal([t](Window& w) {
            EXPECT_FALSE(win::SaveScreenshot(*w.Widget(), win::ScreenshotFolder(),
                                             "list_selection_" + std::to_string(t))
                             .empty());
            for (const std::string& p : win::LayoutProblems(*w.Widget()))
                ADD_FAILURE() << t << ": " << p;
            TestDriver::Click(w, IDCANCEL);
        });
        dlg.RunModal();
    }
}

TEST(ChildSelDialog, ListsTheClientsWindowsAndReturnsTheValue) {
    RegisterTestTemplates();
    FakeClient client;
    int32_t chosen = 9;
    ChildSelDialog dlg(nullptr, HDialogDef{kChoiceHelp, kChildTemplate, nullptr, nullptr}, &chosen,
                       2, 5, "Plot wählen");
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(Texts(w, IDC_CHILD_LIST),
                  (std::vector<std::string>{"Plot 1: Spektren", "Plot 2: Verlauf"}));
        // `chosen` is read as well as written: 9 is the value of the second window, so row 1 is
        // selected at the start.
        EXPECT_EQ(ListOf(w, IDC_CHILD_LIST)->currentRow(), 1); // the caller's window
        ClickEntry(w, IDC_CHILD_LIST, 0);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(chosen, 7);
    ASSERT_EQ(client.kinds.size(), 1u);
    // The dialog sets the top bit on the caller's kind 2. The stored value is a negative int32_t,
    // hence the cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(client.kinds[0]), 0x80000002u);
    EXPECT_EQ(client.params[0], 5);
}

TEST(PlotSelDialog, NewPlotFirstThenThePlotsDiagrams) {
    RegisterTestTemplates();
    FakeClient client;
    int32_t result[2] = {0, 2};
    PlotSelDialog dlg(nullptr, HDialogDef{kChoiceHelp, kPlotTemplate, nullptr, nullptr}, result,
                      nullptr);
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(Texts(w, IDC_CHILD_LIST),
                  (std::vector<std::string>{"<Neuen Plot erzeugen>", "Plot 1: Spektren",
                                            "Plot 2: Verlauf"}));
        EXPECT_EQ(ListOf(w, IDC_CHILD_LIST)->currentRow(), 0);
        // With the new plot selected, the client is not asked for diagrams and only the fixed
        // entry is listed.
        EXPECT_EQ(Texts(w, IDC_DIAGRAM_LIST), std::vector<std::string>{"<Neues Diagramm>"});
        ClickEntry(w, IDC_CHILD_LIST, 1); // plot 7 with three diagrams
        EXPECT_EQ(Texts(w, IDC_DIAGRAM_LIST),
                  (std::vector<std::string>{"<Neues Diagramm>", "Diagramm 1", "Diagramm 2",
                                            "Diagramm 3"}));
        // Row 2 is "Diagramm 2" because the fixed entry takes row 0; its value 2 is what comes
        // back in result[1].
        ClickEntry(w, IDC_DIAGRAM_LIST, 2);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(result[0], 7);
    EXPECT_EQ(result[1], 2);
    // Exactly one request, made by the click on plot 7. An extra query for the new plot would show
    // up here as a second element.
    EXPECT_EQ(client.plots, std::vector<int32_t>{7});
}

TEST(PlotSelDialog, WithoutAClientOnlyTheFixedEntries) {
    RegisterTestTemplates();
    // 3 matches no entry in either list, so Return confirms the fixed entries and both values
    // become 0.
    int32_t result[2] = {3, 3};
    PlotSelDialog dlg(nullptr, HDialogDef{kChoiceHelp, kPlotTemplate, nullptr, nullptr}, result,
                      nullptr);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(Texts(w, IDC_CHILD_LIST), std::vector<std::string>{"<Neuen Plot erzeugen>"});
        EXPECT_EQ(Texts(w, IDC_DIAGRAM_LIST), std::vector<std::string>{"<Neues Diagramm>"});
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[1], 0);
}

TEST(ChooseDataField, SingleFieldAtOnceOtherwiseTheDialog) {
    TestDriver driver;
    // The second argument is a mask of allowed fields and the answer is a bit number: 2 is bit 1
    // and gives 1, 4 is bit 2 and gives 2. An empty mask gives -1, the same as a cancel.
    EXPECT_EQ(ChooseDataField(nullptr, 0, 0), -1);
    EXPECT_EQ(ChooseDataField(nullptr, 2, 0), 1);
    EXPECT_EQ(ChooseDataField(nullptr, 4, 0), 2);
    driver.OnNextModal([](Window& w) {
        EXPECT_FALSE(w.ChildWithId(IDC_FIELD_GROUP + 1)->IsWindowEnabled());
        EXPECT_TRUE(w.ChildWithId(IDC_FIELD_GROUP + 2)->IsWindowEnabled());
        EXPECT_FALSE(w.ChildWithId(IDC_FIELD_GROUP + 3)->IsWindowEnabled());
        EXPECT_EQ(static_cast<Dialog&>(w).IsDlgButtonChecked(IDC_FIELD_GROUP + 2), BST_CHECKED);
        TestDriver::Click(w, IDC_FIELD_OPTION);
        TestDriver::Click(w, IDOK);
    });
    // 0x100 in the mask offers the option, so the dialog appears even though only field 1 is
    // allowed. The answer is field 1 plus 0x100 for the checked option: 0x101.
    EXPECT_EQ(ChooseDataField(nullptr, 0x102, 0), 0x101);
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(static_cast<Dialog&>(w).IsDlgButtonChecked(IDC_FIELD_GROUP + 3),
                  BST_CHECKED); // Y not allowed
        EXPECT_FALSE(w.ChildWithId(IDC_FIELD_OPTION)->IsWindowEnabled());
        TestDriver::Click(w, IDC_FIELD_GROUP + 1);
        TestDriver::Click(w, IDOK);
    });
    // Mask 5 allows fields 0 and 2. The suggested field 1 is not among them, so the dialog starts
    // on field 2, and the click on the first button gives 0.
    EXPECT_EQ(ChooseDataField(nullptr, 5, 1), 0);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDCANCEL); });
    EXPECT_EQ(ChooseDataField(nullptr, 5, 1), -1);
}

// The returned text carries the outcome: null for success, an empty string for a cancel by the
// user, and a message for a failed transfer.
TEST(ChooseDataSource, RefusedTransferAndCancelAndData) {
    FakeClient client;
    d3DPtrSet data;
    NewStr name;
    int32_t kind = 2;
    client.refuse = true;
    EXPECT_STREQ(ChooseDataSource(nullptr, &data, &name, &kind, nullptr),
                 "Datentransfer nicht möglich!");
    client.refuse = false;
    client.cancel = true;
    EXPECT_STREQ(ChooseDataSource(nullptr, &data, &name, &kind, nullptr), "");
    client.cancel = false;
    EXPECT_EQ(ChooseDataSource(nullptr, &data, &name, &kind, nullptr), nullptr);
    EXPECT_EQ(data.X, &client.x);
    EXPECT_EQ(data.Y, &client.y);
    EXPECT_STREQ(name.Text(), "Datensatz 4");
    kind = -6;
    ChooseDataSource(nullptr, &data, &name, &kind, nullptr);
    // The source sent is the negated kind: 2 becomes -2, which leaves the choice to the client,
    // while -6 names source 6 directly. All four calls reached the client, the refused and
    // cancelled ones included.
    EXPECT_EQ(client.sources, (std::vector<int32_t>{-2, -2, -2, 6}));
    // Having no client gives the same message as a client that refuses.
    SetClientServicesForTesting(nullptr);
    EXPECT_STREQ(ChooseDataSource(nullptr, &data, &name, &kind, nullptr),
                 "Datentransfer nicht möglich!");
}

TEST(ChooseDataSource, KindThreeAsksForTheSourceFirst) {
    FakeClient client;
    d3DPtrSet data;
    int32_t kind = 3;
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_INPUT_PROMPT),
                  "Quelle für ein Datenfeld oder einen Datensatz auswählen:");
        TestDriver::Click(w, IDC_CHOICE1);
    });
    // The name is optional: null is accepted here. The answer to the question is written back
    // through `kind`, which turns 3 into 2.
    EXPECT_EQ(ChooseDataSource(nullptr, &data, nullptr, &kind, nullptr), nullptr);
    EXPECT_EQ(kind, 2);
}

TEST(SelectionHelpers, InputIndex) {
    // With a count of 1 there is nothing to ask, so index 0 comes back without a dialog.
    EXPECT_EQ(InputIndex(nullptr, 0, 1, "Index", "Nummer:", 7702), 0);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_INPUT_EDIT), "3"); // min(4 + 1, 3)
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        TestDriver::Click(w, IDOK);
    });
    // The user sees numbers from 1 while the function takes and returns indices from 0, so the
    // typed 2 comes back as 1.
    EXPECT_EQ(InputIndex(nullptr, 4, 3, "Index", "Nummer:", 7702), 1);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDCANCEL); });
    EXPECT_EQ(InputIndex(nullptr, 0, 3, "Index", "Nummer:", 7702), -1);
}

// F1 in the question, pressed while it stands, opens the topic its caller
// named.
TEST(SelectionHelpers, F1InTheIndexQuestionOpensItsTopic) {
    // The recorder must exist before F1 is pressed, so that it catches the topic.
    HelpTopicRecorder help;
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        // The key goes to the control that has the focus, as a real key press would, or to the
        // dialog itself when none has it.
        QWidget* focus = w.Widget()->focusWidget() ? w.Widget()->focusWidget() : w.Widget();
        QTest::keyClick(focus, Qt::Key_F1);
        TestDriver::ReleaseModifiers();
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(InputIndex(nullptr, 0, 3, "Index", "Nummer:", 2500), -1);
    EXPECT_EQ(help.topics, (std::vector<uintptr_t>{2500}));
}

} // namespace
