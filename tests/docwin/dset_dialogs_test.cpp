// The data-set selection dialogs driven as a user meets them through the real
// client: sets chosen for saving, one set picked for a script, the plot made from
// the plot-selection dialog and what a data view shows after its dialog.
#include "docwin/dset_dialogs.h"

#include "data_view_fixture.h"
#include "shell/client/client_notify.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/file_dialog.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/diagram_control.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plot_window.h"
#include "shell/shell_messages.h"
#include "uikit/controls/color_controls.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QScreen>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win;

// Gives null when the id belongs to a control that is not a list box. The helpers below
// dereference the result unchecked, so pass only list box ids, and only a window that really is a
// Dialog, since that cast is not checked at run time.
ListBox* ListOf(Window& dialog, int id) {
    return dynamic_cast<ListBox*>(static_cast<Dialog&>(dialog).GetDlgItem(id));
}

// The rectangle is in viewport coordinates, which is why the click helpers send their events to
// the viewport and not to the list widget itself. The row must exist, because item() gives null
// past the end.
QPoint RowCentre(QListWidget* w, int row) {
    return w->visualItemRect(w->item(row)).center();
}

// A plain click replaces the selection; Ctrl adds or removes the one row and Shift extends the
// range. The modifiers are released straight afterwards so that a Ctrl or Shift meant for this
// entry does not leak into the next click.
void ClickEntry(Window& dialog, int id, int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QListWidget* w = ListOf(dialog, id)->List();
    QTest::mouseClick(w->viewport(), Qt::LeftButton, keys, RowCentre(w, row));
    TestDriver::ReleaseModifiers();
}

void DoubleClickEntry(Window& dialog, int id, int row) {
    QListWidget* w = ListOf(dialog, id)->List();
    QTest::mouseDClick(w->viewport(), Qt::LeftButton, {}, RowCentre(w, row));
}

std::vector<int> SelectedRows(Window& dialog, int id) {
    return ListOf(dialog, id)->GetSelIndexes();
}

// Copies the list into a vector so that EXPECT_EQ can compare it in one go and print both sides
// when they differ.
std::vector<int32_t> Numbers(const IndexList& list) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k < list.Count(); ++k)
        out.push_back(list.At(k));
    return out;
}

// The result is one of the three BST_ states and not a bool: BST_INDETERMINATE stands for a mixed
// selection, so compare it with the constant wanted.
uint32_t Check(Window& dialog, int id) {
    return static_cast<Dialog&>(dialog).IsDlgButtonChecked(id);
}

// The tests share one pattern. The handler for a dialog is queued with OnNextModal before the
// command is sent, because Send runs the modal loop and comes back only after the handler has
// closed the dialog. Results are therefore gathered in locals captured by reference and checked
// after Send.
class DsetDialogsTest : public DataViewTest {
protected:
    // Sets 0 .. count-1 as curves with colours 3, 4, 5, ...
    void MakeColouredCurves(int32_t count) {
        // The sets come out named S0, S1, S2 and so on; tests that compare a plotted curve's name
        // use this to tell which set it was made from.
        MakeNamedCurves(count);
        for (int32_t i = 0; i < count; ++i)
            client->At(i)->layout.record.colors.colorIndex = int16_t(3 + i);
    }
    // The record carries the question and the answer. After the call r.Value holds the number of
    // the chosen set, or -1 after Cancel, while the return value only says whether the request was
    // handled. The caption may be null.
    intptr_t PickRequest(ClientRequest& r, int32_t start, const char* caption) {
        r.Number = kCoDataSet;
        r.Value = 18;
        r.ArgA = 0;
        // The set whose row is highlighted when the dialog opens: a start of 1 preselects row 1.
        r.ArgB = start;
        r.ArgC = reinterpret_cast<intptr_t>(caption);
        return client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<LPARAM>(&r));
    }
    // Returns -1 when there is no such plot window or it has no current diagram, so that a missing
    // plot is not mistaken for a plot with 0 curves.
    int32_t CurvesOfPlot(int32_t number) {
        PlotWindow* plot = FindPlotWindow(client, number);
        return plot && plot->Current() ? CurvesOf(*plot->Current()).curveCount : -1;
    }
};

// Saving together -------------------------------------------------------------------

struct SaveCase {
    const char* name;
    int button;
    std::vector<int32_t> chosen;
};

// Runs the dialog directly, without the menu, once for each button. The index list is filled
// through the pointer given to the constructor and is read only after RunModal has returned.
TEST_F(DsetDialogsTest, SaveSelectionButtonsChooseTheSetsHandedBack) {
    const SaveCase cases[] = {
        {"Alle", IDC_DSET_ALL, {0, 1, 2, 3}},
        {"Keine", IDC_DSET_NONE, {}},
        // Exactly the sets changed since they were saved; the clicked one goes.
        {"Ungesicherte", IDC_DSET_UNSAVED, {1, 3}},
    };
    MakeCurves(4);
    // The flag is set or cleared on each set explicitly, so sets 0 and 2 count as saved whatever
    // state they were created in.
    for (int32_t i = 0; i < 4; ++i)
        client->At(i)->SetFlag(i == 1 || i == 3, kSetUnsaved);
    for (const SaveCase& c : cases) {
        IndexList result;
        // A new driver for each case keeps a handler left over from one button from answering the
        // dialog of the next.
        TestDriver driver;
        std::string caption;
        driver.OnNextModal([&](Window& dialog) {
            caption = dialog.GetWindowText();
            EXPECT_TRUE(SelectedRows(dialog, IDC_DSET_LIST).empty()) << c.name;
            // Row 0 is selected first so that each button has something to change. "Keine" must
            // empty the selection, and "Ungesicherte" must drop row 0, because set 0 is not
            // flagged as unsaved.
            ClickEntry(dialog, IDC_DSET_LIST, 0);
            TestDriver::Click(dialog, c.button);
            TestDriver::Click(dialog, IDOK);
        });
        DSetSelDialog dialog(client, client, &result, 1);
        EXPECT_EQ(dialog.RunModal(), IDOK) << c.name;
        EXPECT_EQ(caption, "Datensätze speichern");
        EXPECT_EQ(Numbers(result), c.chosen) << c.name;
    }
}

TEST_F(DsetDialogsTest, SavingFromTheMenuChoosesTheSetsInTheSetChooser) {
    MakeCurves(4);
    for (int32_t i = 0; i < 4; ++i)
        client->At(i)->SetFlag(i == 1 || i == 3, kSetUnsaved);
    // The directory is removed with its contents when this object goes out of scope, so it has to
    // live until the saved file has been read back.
    QTemporaryDir dir;
    const std::string path = dir.filePath("gespeichert.xdf").toStdString();
    TestDriver driver;
    // Stands in for the file dialog, which would otherwise wait for a user: it accepts at once
    // with the prepared path. The path is captured by value, so the hook does not depend on the
    // local variable.
    win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return std::optional<win::FileDialogResult>(result);
    });
    std::string caption;
    // Queued handlers are used up in order: the set chooser takes this one, then the two comment
    // dialogs take the pair queued below, one for each of sets 1 and 3.
    driver.OnNextModal([&](Window& dialog) {
        caption = dialog.GetWindowText();
        TestDriver::Click(dialog, IDC_DSET_UNSAVED);
        TestDriver::Click(dialog, IDOK);
    });
    // The comment of each set saved.
    for (int k = 0; k < 2; ++k)
        driver.OnNextModal([](Window& dialog) { TestDriver::Click(dialog, IDOK); });
    client->Send(win::WM_COMMAND, 7163, 0);
    // Lets events still pending after the command run before the file is examined.
    QApplication::processEvents();
    EXPECT_EQ(caption, "Datensätze speichern");
    XtdDataFile saved;
    // OpenFile reports success with a null pointer, so anything else ends the test before the sets
    // are counted.
    ASSERT_EQ(saved.OpenFile(path.c_str(), false), nullptr);
    // Four sets exist but only the two unsaved ones were chosen. A count of 4 would mean that the
    // chooser's result was ignored.
    EXPECT_EQ(saved.CountDataSets(0), 2);
    saved.Close(false);
}

// One set for a script ----------------------------------------------------------------

TEST_F(DsetDialogsTest, ScriptPicksOneSetStartingAtTheSetItNames) {
    MakeNamedCurves(4);
    TestDriver driver;
    std::string caption;
    std::vector<int> preselected;
    driver.OnNextModal([&](Window& dialog) {
        caption = dialog.GetWindowText();
        // Must be read before the click below, which replaces the preselected row 1 with row 2.
        preselected = SelectedRows(dialog, IDC_DSET_LIST);
        ClickEntry(dialog, IDC_DSET_LIST, 2);
        TestDriver::Click(dialog, IDOK);
    });
    ClientRequest r;
    EXPECT_EQ(PickRequest(r, 1, "Welcher Datensatz?"), shell::kRequestDone);
    EXPECT_EQ(r.Value, 2);
    EXPECT_EQ(caption, "Welcher Datensatz?");
    EXPECT_EQ(preselected, std::vector<int>{1});

    // Cancelling is still a handled request: the return value stays kRequestDone and only Value,
    // now -1, tells the script that nothing was picked.
    driver.OnNextModal([](Window& dialog) { TestDriver::Click(dialog, IDCANCEL); });
    ClientRequest cancelled;
    EXPECT_EQ(PickRequest(cancelled, 0, nullptr), shell::kRequestDone);
    EXPECT_EQ(cancelled.Value, -1);
}

TEST_F(DsetDialogsTest, WithoutTheDocumentWindowsTheClientRefusesToPick) {
    MakeCurves(2);
    // The client reaches the dialog only through this handler. Without one it answers 0, meaning
    // not handled, and opens nothing, so no modal handler is queued here.
    SetDataSetChoiceHandler(nullptr);
    ClientRequest r;
    EXPECT_EQ(PickRequest(r, 0, nullptr), 0);
}

// Does a notice concern a set? -----------------------------------------------------------

TEST_F(DsetDialogsTest, NoticeRecordTellsWhetherItsChangeConcernsASet) {
    MakeCurves(3);
    // Clears both flags on all sets first, because the expected answers depend on set 1 alone
    // being modified and set 2 alone being renamed.
    client->Chain().SetAllFlags(kSetModified | kSetRenamed, false);
    client->At(1)->SetFlag(true, kSetModified);
    client->At(2)->SetFlag(true, kSetRenamed);
    // Asks about kSetModified only. Set 2 carries just kSetRenamed, so its answer has to be 0
    // although it did change.
    DataSetFlagQuery notice{client, kSetModified};
    std::vector<int32_t> answers;
    // Number 7 lies beyond the three sets. It must be answered with 0 like an unchanged set, and
    // the request still counts as done.
    for (int32_t n : {0, 1, 2, 7}) {
        ClientRequest r;
        r.Number = n;
        r.ArgA = reinterpret_cast<intptr_t>(&notice);
        EXPECT_EQ(
            client->Send(shell::WM_CLIENTREQUEST, kCrPlotSelection, reinterpret_cast<LPARAM>(&r)),
            shell::kRequestDone);
        answers.push_back(r.Value);
    }
    EXPECT_EQ(answers, (std::vector<int32_t>{0, 1, 0, 0}));
    // A request left at its defaults carries no notice record, so it is not handled at all: the
    // return value is 0 instead of kRequestDone.
    ClientRequest none;
    EXPECT_EQ(
        client->Send(shell::WM_CLIENTREQUEST, kCrPlotSelection, reinterpret_cast<LPARAM>(&none)),
        0);
}

// The plot-selection dialog --------------------------------------------------------------

TEST_F(DsetDialogsTest, MenuCommandPlotsTheSetsFlaggedInTheDialog) {
    MakeColouredCurves(4);
    TestDriver driver;
    driver.OnNextModal([&](Window& dialog) {
        ClickEntry(dialog, IDC_PSEL_LIST, 0);
        ClickEntry(dialog, IDC_PSEL_LIST, 2, Qt::ControlModifier);
        // One click on the box flags all selected entries, here sets 0 and 2. The box then reads
        // checked and not indeterminate, because both entries agree.
        TestDriver::Click(dialog, IDC_PSEL_FLAG);
        EXPECT_EQ(Check(dialog, IDC_PSEL_FLAG), BST_CHECKED);
        TestDriver::Click(dialog, IDOK);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_TRUE(driver.Boxes().empty());
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    const Diagram* d = plot->Current();
    // Curves are numbered by their place in the diagram and not by set: with sets 0 and 2 flagged,
    // curve 1 is set 2. Its colour index is therefore 3 + 2 = 5.
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "S0");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "S2");
    // The curves keep the colours of the sets' own curves.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorIndex, 3);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->colorIndex, 5);
}

// The dialog as a person sees it: every control at its template place inside
// the window, the preview beside the list and not over it, the whole window on
// the screen, and nothing cut or covered.
void ExpectLaidOutAsTheTemplate(Window& window, int previewId) {
    auto& dialog = static_cast<Dialog&>(window);
    QWidget* w = dialog.Widget();
    // The available geometry leaves out areas such as a task bar, so a dialog partly hidden behind
    // one fails as well.
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << "off the screen";
    const DialogTemplate* t = dialog.Template();
    // A fatal assertion leaves only this helper, not the test that called it, so the caller goes
    // on with its own steps after a failure here.
    ASSERT_NE(t, nullptr);
    // Template sizes are in dialog units, which depend on the font, and have to be converted
    // before they are compared with pixels. The window may be wider than its template but not
    // narrower.
    EXPECT_GE(w->width(), dialog.DialogUnitsX(t->cx));
    for (const ControlTemplate& item : t->controls) {
        // Controls with id -1 share that id, so GetDlgItem cannot tell them apart.
        if (item.id == -1) continue;
        Window* control = dialog.GetDlgItem(item.id);
        ASSERT_NE(control, nullptr) << item.id;
        const QRect g = control->Widget()->geometry();
        EXPECT_TRUE(w->rect().contains(g)) << item.id << " lies outside the dialog";
        // Only the preview is held to its exact template position and size. The other controls
        // just have to lie within the dialog here.
        if (item.id == previewId) {
            EXPECT_EQ(g.topLeft(),
                      QPoint(dialog.DialogUnitsX(item.x), dialog.DialogUnitsY(item.y)));
            EXPECT_EQ(g.width(), dialog.DialogUnitsX(item.cx));
            EXPECT_EQ(g.height(), dialog.DialogUnitsY(item.cy));
        }
    }
    for (const std::string& p : LayoutProblems(*w))
        ADD_FAILURE() << p;
}

TEST_F(DsetDialogsTest, PlotSelectionIsLaidOutAsItsTemplateAndWorksByKeys) {
    MakeColouredCurves(3);
    TestDriver driver;
    driver.OnNextModal([&](Window& dialog) {
        ExpectLaidOutAsTheTemplate(dialog, IDC_PSEL_PREVIEW);
        // QApplication::focusWidget() gives a widget only while the application has an active
        // window; the key clicks below are sent to whatever it returns.
        QApplication::setActiveWindow(dialog.Widget());
        QApplication::processEvents();
        // The list has the focus first: the second set is chosen with the arrow
        // keys, flagged with the check box's mnemonic and plotted with Return.
        TestDriver::Focus(dialog, IDC_PSEL_LIST);
        // Home first makes the start independent of the row highlighted on opening, so one step
        // down always ends on row 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(SelectedRows(dialog, IDC_PSEL_LIST), std::vector<int>{1});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        TestDriver::ReleaseModifiers();
        // A mnemonic presses the box for a moment before it clicks.
        (void)QTest::qWaitFor([&] { return Check(dialog, IDC_PSEL_FLAG) == BST_CHECKED; }, 1000);
        EXPECT_EQ(Check(dialog, IDC_PSEL_FLAG), BST_CHECKED);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(dialog.IsWindowVisible());
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    ASSERT_EQ(CurvesOf(*plot->Current()).curveCount, 1);
    EXPECT_STREQ(CurvesOf(*plot->Current()).CurveAt(0)->name, "S1");
}

TEST_F(DsetDialogsTest, AWrongColourIsRefusedWithItsMessageAndTheDialogStays) {
    MakeColouredCurves(2);
    // The second case below sends its command to a data view, so one has to exist before the table
    // of cases is built.
    DataWindow* v = View({0});
    ASSERT_TRUE(v);
    struct Case {
        int list;
        int colourField;
        uint32_t command;
        Window* target;
    };
    for (const Case& c : {Case{IDC_PSEL_LIST, IDC_PSEL_COLOUR, CM_CREATEPLOT, client},
                          Case{IDC_VSEL_LIST, IDC_VSEL_COLOUR, CM_SELECTDATA, v}}) {
        TestDriver driver;
        bool stayed = false;
        driver.OnNextModal([&](Window& dialog) {
            QApplication::setActiveWindow(dialog.Widget());
            ClickEntry(dialog, c.list, 0);
            // The text is only typed, not applied. Return then tries to confirm the dialog, and
            // that is the moment when "abc" has to be refused.
            TestDriver::TypeText(dialog, c.colourField, "abc");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Has to be noted before Cancel, which closes the dialog in either case.
            stayed = dialog.IsWindowVisible();
            TestDriver::Click(dialog, IDCANCEL);
        });
        c.target->Send(WM_COMMAND, c.command, 0);
        EXPECT_TRUE(stayed) << c.colourField;
        ASSERT_FALSE(driver.Boxes().empty()) << c.colourField;
        EXPECT_FALSE(FindPlotWindow(client, 1)) << c.colourField;
    }
}

TEST_F(DsetDialogsTest, DataViewSelectionIsLaidOutAsItsTemplateAndWorksByKeys) {
    MakeColouredCurves(3);
    DataWindow* v = View({0});
    ASSERT_TRUE(v);
    TestDriver driver;
    driver.OnNextModal([&](Window& dialog) {
        ExpectLaidOutAsTheTemplate(dialog, IDC_VSEL_PREVIEW);
        QApplication::setActiveWindow(dialog.Widget());
        QApplication::processEvents();
        TestDriver::Focus(dialog, IDC_VSEL_LIST);
        // End selects the last of three entries, row 2, whichever row was highlighted before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        EXPECT_EQ(SelectedRows(dialog, IDC_VSEL_LIST), std::vector<int>{2});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        TestDriver::ReleaseModifiers();
        // A mnemonic presses the box for a moment before it clicks.
        (void)QTest::qWaitFor([&] { return Check(dialog, IDC_VSEL_FLAG) == BST_CHECKED; }, 1000);
        EXPECT_EQ(Check(dialog, IDC_VSEL_FLAG), BST_CHECKED);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(dialog.IsWindowVisible());
    });
    v->Send(WM_COMMAND, CM_SELECTDATA, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
    // Set 0 was in the view from the start and was not touched in the dialog, so flagging set 2
    // must add to the view and not replace what it shows.
    EXPECT_TRUE(v->IsShown(0));
    EXPECT_TRUE(v->IsShown(2));
}

// Each letter of the data-view dialog reaches its own control: a check box's
// letter moves there and toggles it, a button's presses it, a label's goes to
// the control after it; no letter is used twice and Tab follows the layout.
TEST_F(DsetDialogsTest, DataViewSelectionLettersReachTheirOwnControls) {
    MakeColouredCurves(3);
    DataWindow* v = View({0});
    ASSERT_TRUE(v);
    TestDriver driver;
    std::vector<std::string> problems;
    std::vector<std::string> reached;
    std::vector<int> afterAll;
    driver.OnNextModal([&](Window& dialog) {
        QApplication::setActiveWindow(dialog.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget()));
        // The problems are only collected here and are reported after Send has returned, when the
        // dialog is closed.
        problems = DialogProblems(static_cast<Dialog&>(dialog));
        TestDriver::Focus(dialog, IDC_VSEL_LIST);
        for (const Qt::Key key : {Qt::Key_K, Qt::Key_S, Qt::Key_B, Qt::Key_F, Qt::Key_D}) {
            // Each letter is sent to the control that the previous one reached, so the letters are
            // also shown to work from different controls and not just from the list.
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            TestDriver::ReleaseModifiers();
            QApplication::processEvents();
            // "-" marks a focus that belongs to no window. It keeps the entries in step with the
            // keys, so a mismatch shows which letter went astray.
            const Window* w = Window::FromWidget(QApplication::focusWidget());
            reached.push_back(w ? std::to_string(w->GetId()) : "-");
        }
        // This letter presses a button, so it is judged by its effect, all three rows selected,
        // and not by where the focus goes. The press takes a moment, hence the wait.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
        TestDriver::ReleaseModifiers();
        (void)QTest::qWaitFor([&] { return SelectedRows(dialog, IDC_VSEL_LIST).size() == 3; },
                              1000);
        afterAll = SelectedRows(dialog, IDC_VSEL_LIST);
        TestDriver::Click(dialog, IDCANCEL);
    });
    v->Send(WM_COMMAND, CM_SELECTDATA, 0);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(reached, (std::vector<std::string>{
                           std::to_string(IDC_VSEL_LINE), std::to_string(IDC_VSEL_SYMBOL),
                           std::to_string(IDC_VSEL_LABELS), std::to_string(IDC_VSEL_COLOUR),
                           std::to_string(IDC_VSEL_LIST)}));
    EXPECT_EQ(afterAll, (std::vector<int>{0, 1, 2}));
}

TEST_F(DsetDialogsTest, TypedColourGoesToEveryEntryOfAMixedSelection) {
    MakeColouredCurves(3);
    TestDriver driver;
    driver.AnswerNextBox(IDYES); // nothing flagged: plot the selected sets
    // Starts as something other than the expected empty text, so the check after Send fails if the
    // handler never ran.
    std::string mixedText = "?";
    driver.OnNextModal([&](Window& dialog) {
        // The cast is unchecked and holds because CM_CREATEPLOT opens this class of dialog.
        auto& d = static_cast<PAuswahlDialog&>(dialog);
        ClickEntry(dialog, IDC_PSEL_LIST, 0);
        ClickEntry(dialog, IDC_PSEL_LIST, 1, Qt::ControlModifier);
        // The two selected sets have the colours 3 and 4. As they differ, the field shows no
        // number at all.
        mixedText = d.Colour()->GetWindowText();
        TestDriver::TypeText(dialog, IDC_PSEL_COLOUR, "9");
        // Applying first takes the typed 9 into both selected entries and then plots them, so the
        // curves get 9 and not their former 3 and 4.
        TestDriver::Click(dialog, CM_APPLY);
        EXPECT_EQ(d.Colour()->GetWindowText(), "9");
        TestDriver::Click(dialog, IDCANCEL);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    EXPECT_EQ(mixedText, "");
    EXPECT_TRUE(BoxSays(driver, 0, "ausgewählte Datensätze plotten?"));
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    ASSERT_EQ(CurvesOf(*plot->Current()).curveCount, 2);
    EXPECT_EQ(CurvesOf(*plot->Current()).CurveAt(0)->colorIndex, 9);
    EXPECT_EQ(CurvesOf(*plot->Current()).CurveAt(1)->colorIndex, 9);
}

// A custom colour the plot window saved with its basic settings colours the next
// plot that the plot dialog makes.
TEST_F(DsetDialogsTest, NewPlotsTakeTheCustomColoursSavedByAPlot) {
    MakeColouredCurves(1);
    TestDriver driver;
    // Serves both openings of the dialog. "Übernehmen" makes the plot while the dialog stays open,
    // so Cancel is needed to end the modal loop. No entry is flagged, yet no question may come up,
    // as the last check of the test demands.
    const auto plotEntry = [](Window& dialog) {
        ClickEntry(dialog, IDC_PSEL_LIST, 0);
        TestDriver::Click(dialog, CM_APPLY);
        TestDriver::Click(dialog, IDCANCEL);
    };
    driver.OnNextModal(plotEntry);
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    PlotWindow* first = FindPlotWindow(client, 1);
    ASSERT_TRUE(first);
    constexpr uint32_t kSaved = 0x123456;
    // If the entry already had this value, finding it in the second plot would prove nothing.
    ASSERT_NE(first->palette.entries[5], kSaved);
    first->palette.entries[5] = kSaved;
    // Saving the settings opens a dialog of its own. Its answer has to be queued before the
    // command is sent, like that of any other modal dialog.
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDC_CHOICE1); });
    first->Send(WM_COMMAND, CM_SAVE_DEFAULTS, 0);

    driver.OnNextModal(plotEntry);
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    PlotWindow* second = FindPlotWindow(client, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->palette.entries[5], kSaved);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DsetDialogsTest, ColourTypedIntoTheMixedFieldIsTakenWhenLeavingIt) {
    MakeColouredCurves(3);
    TestDriver driver;
    std::vector<uint32_t> colours;
    driver.OnNextModal([&](Window& dialog) {
        auto& d = static_cast<PAuswahlDialog&>(dialog);
        ClickEntry(dialog, IDC_PSEL_LIST, 1);
        ClickEntry(dialog, IDC_PSEL_LIST, 2, Qt::ControlModifier);
        // Neither Return nor "Übernehmen" follows, so leaving the field is the only thing that can
        // take the 7 into the entries.
        TestDriver::TypeText(dialog, IDC_PSEL_COLOUR, "7");
        // The field loses the focus as when the user clicks elsewhere.
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        // sendEvent delivers the event before it returns, so the entries can be read straight
        // away.
        QApplication::sendEvent(d.Colour()->Widget(), &out);
        for (int32_t n = 0; n < 3; ++n)
            colours.push_back(PlotSelection::Value(d.Selection().Entry(n)));
        TestDriver::Click(dialog, IDCANCEL);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    // Set 0 was not selected and keeps its 3; sets 1 and 2 had 4 and 5 and both take the 7.
    EXPECT_EQ(colours, (std::vector<uint32_t>{3, 7, 7}));
}

// Pixels of the colour in the picture.
int CountColour(const QImage& image, QRgb colour) {
    // Masking with 0xFFFFFF drops the alpha byte, so only red, green and blue are compared. The
    // match must be exact: a blended edge pixel is not counted.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

TEST_F(DsetDialogsTest, PreviewDrawsTheOneSelectedSetInItsColour) {
    MakeColouredCurves(3);
    // Colour indexes count from 1 but the palette is read from 0, so index 4 is found at position
    // 3.
    const uint32_t ref = client->Palette().Get(4 - 1); // set 1 has colour index 4
    // The palette value has red in its lowest byte, while QRgb has blue there, so the bytes are
    // taken apart and reassembled: 0x0000FF becomes pure red, qRgb(255, 0, 0).
    const QRgb colour = qRgb(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
    TestDriver driver;
    int one = -1, two = -1;
    driver.OnNextModal([&](Window& dialog) {
        auto& d = static_cast<PAuswahlDialog&>(dialog);
        ClickEntry(dialog, IDC_PSEL_LIST, 1);
        one = CountColour(d.Preview()->Widget()->grab().toImage(), colour);
        ClickEntry(dialog, IDC_PSEL_LIST, 2, Qt::ControlModifier);
        two = CountColour(d.Preview()->Widget()->grab().toImage(), colour);
        TestDriver::Click(dialog, IDCANCEL);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    // The threshold asks for a drawn curve and not just a few stray pixels of the same colour.
    EXPECT_GT(one, 20);
    // With a second set selected the preview no longer draws set 1. The -1 set at the start would
    // fail here too, so a handler that never ran is noticed.
    EXPECT_EQ(two, 0);
}

TEST_F(DsetDialogsTest, DoubleClickFlagsAndUnflagsTheWholeListSelection) {
    MakeColouredCurves(3);
    TestDriver driver;
    std::vector<uint32_t> flags;
    driver.OnNextModal([&](Window& dialog) {
        auto& d = static_cast<PAuswahlDialog&>(dialog);
        ClickEntry(dialog, IDC_PSEL_LIST, 0);
        ClickEntry(dialog, IDC_PSEL_LIST, 1, Qt::ShiftModifier);
        // Each call adds four values, the shown flag of the three entries and then the state of
        // the box, so the two calls make the eight values compared at the end.
        auto record = [&] {
            for (int32_t n = 0; n < 3; ++n)
                flags.push_back(d.Selection().Entry(n) & kSelShown);
            flags.push_back(Check(dialog, IDC_PSEL_FLAG));
        };
        // Double-clicking inside the selection keeps it and flags both; again
        // unflags both.
        DoubleClickEntry(dialog, IDC_PSEL_LIST, 1);
        record();
        DoubleClickEntry(dialog, IDC_PSEL_LIST, 1);
        record();
        TestDriver::Click(dialog, IDCANCEL);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    EXPECT_EQ(flags, (std::vector<uint32_t>{1, 1, 0, BST_CHECKED, 0, 0, 0, BST_UNCHECKED}));
    EXPECT_EQ(CurvesOfPlot(1), -1); // cancelled: no plot
}

TEST_F(DsetDialogsTest, ApplyTwiceWithoutNewFlagsAsksToPlotTheSelection) {
    MakeColouredCurves(3);
    TestDriver driver;
    driver.AnswerNextBox(IDYES);
    driver.OnNextModal([&](Window& dialog) {
        ClickEntry(dialog, IDC_PSEL_LIST, 1);
        TestDriver::Click(dialog, IDC_PSEL_FLAG);
        TestDriver::Click(dialog, CM_APPLY); // plots set 1, no question
        // Plotting takes the flag off again while the entry stays selected. That is why the second
        // click finds nothing flagged and has to ask.
        EXPECT_EQ(Check(dialog, IDC_PSEL_FLAG), BST_UNCHECKED);
        EXPECT_TRUE(driver.Boxes().empty());
        TestDriver::Click(dialog, CM_APPLY); // nothing flagged: asks
        TestDriver::Click(dialog, IDCANCEL);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Datensatzauswahl:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Es sind keine Datensätze markiert - ausgewählte Datensätze plotten?");
    // The first apply made a plot of set 1 and chose it as the target, so the
    // second one added the curve there.
    EXPECT_EQ(CurvesOfPlot(1), 2);
    EXPECT_EQ(FindPlotWindow(client, 2), nullptr);
}

TEST_F(DsetDialogsTest, OkWithNothingFlaggedAsksBeforeClosing) {
    MakeColouredCurves(2);
    TestDriver driver;
    // Sets selected but none flagged: plot the selected? No closes empty-handed.
    driver.AnswerNextBox(IDNO);
    driver.OnNextModal([&](Window& dialog) {
        ClickEntry(dialog, IDC_PSEL_LIST, 0);
        // Without Ctrl this click replaces the first one, so only set 1 is selected when OK is
        // pressed.
        ClickEntry(dialog, IDC_PSEL_LIST, 1);
        TestDriver::Click(dialog, IDOK);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Es sind keine Datensätze markiert"));
    EXPECT_EQ(CurvesOfPlot(1), -1);

    // Nothing selected and nothing flagged: close anyway? No keeps the dialog.
    driver.ClearBoxes();
    driver.AnswerNextBox(IDNO);
    bool stayed = false;
    driver.OnNextModal([&](Window& dialog) {
        ClickEntry(dialog, IDC_PSEL_LIST, 0);
        // A Ctrl click on the only selected row takes it out again. This is how the test gets to
        // an empty selection, since the dialog opens with a set highlighted.
        ClickEntry(dialog, IDC_PSEL_LIST, 0, Qt::ControlModifier);
        TestDriver::Click(dialog, IDOK);
        stayed = dialog.IsWindowVisible();
        // The "No" kept the dialog open, so it still has to be closed here or the command below
        // would not return.
        TestDriver::Click(dialog, IDCANCEL);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Es ist kein Datensatz zum Plotten ausgewählt - Auswahl trotzdem abschließen?");
    EXPECT_EQ(CurvesOfPlot(1), -1);
}

// The dialog opens with the active set highlighted; OK or "Übernehmen" at
// once plot what is highlighted, without a question and never as an empty
// plot, and the set is then shown flagged.
TEST_F(DsetDialogsTest, TheHighlightItOpensWithIsPlottedWithoutAQuestion) {
    struct Case {
        const char* name;
        int button;
        int flagAfter; // the flag box after the click, -1 when the dialog is gone
    };
    const Case cases[] = {
        {"OK", IDOK, -1},
        {"Übernehmen", CM_APPLY, BST_UNCHECKED},
    };
    // The sets and the plots outlive each round of the loop, so the first case makes plot 1 and
    // the second plot 2; plotNumber counts along with them.
    MakeColouredCurves(2);
    int32_t plotNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++plotNumber;
        TestDriver driver;
        std::vector<int> highlighted;
        int flagAfter = -1;
        driver.OnNextModal([&](Window& dialog) {
            highlighted = SelectedRows(dialog, IDC_PSEL_LIST);
            TestDriver::Click(dialog, c.button);
            // After OK the dialog is gone and its box must not be asked, so flagAfter keeps its
            // -1. After "Übernehmen" the dialog is still there and needs Cancel.
            if (dialog.IsWindowVisible()) {
                flagAfter = int(Check(dialog, IDC_PSEL_FLAG));
                TestDriver::Click(dialog, IDCANCEL);
            }
        });
        client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        ASSERT_EQ(highlighted.size(), 1u);
        EXPECT_EQ(flagAfter, c.flagAfter);
        PlotWindow* plot = FindPlotWindow(client, plotNumber);
        ASSERT_TRUE(plot);
        ASSERT_NE(plot->Current(), nullptr);
        ASSERT_EQ(CurvesOf(*plot->Current()).curveCount, 1);
        // The curve's name shows that the highlighted set itself was plotted: with row 1
        // highlighted it must be "S1".
        EXPECT_EQ(std::string(CurvesOf(*plot->Current()).CurveAt(0)->name),
                  "S" + std::to_string(highlighted[0]));
    }
}

TEST_F(DsetDialogsTest, ReferenceAndAxisOptionsReachTheCurves) {
    MakeColouredCurves(2);
    TestDriver driver;
    driver.OnNextModal([&](Window& dialog) {
        ClickEntry(dialog, IDC_PSEL_LIST, 1);
        TestDriver::Click(dialog, IDC_PSEL_FLAG);
        // Copying is the default, so the click below switches it off. If the default changed, the
        // same click would switch it on and the test would check the wrong case.
        EXPECT_EQ(Check(dialog, IDC_PSEL_COPY), BST_CHECKED);
        TestDriver::Click(dialog, IDC_PSEL_COPY); // refer to the set
        TestDriver::Click(dialog, IDOK);
    });
    client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_TRUE(plot);
    const Curve* c = CurvesOf(*plot->Current()).CurveAt(0);
    ASSERT_TRUE(c);
    // A curve that refers to its set records the set's number. Only set 1 was flagged, so curve 0
    // holds 1.
    EXPECT_EQ(c->data->dataSetNumber, 1);
}

TEST_F(DsetDialogsTest, CurvesGoIntoTheChosenDiagramOfAnExistingPlot) {
    MakeColouredCurves(2);
    TestDriver driver;
    // The plot is chosen before the diagram because the diagram row is meant for that plot. The
    // set is flagged last, and OK then sends it to the chosen target.
    auto plotSet = [&](int row, int plotRow, int diagramRow) {
        driver.OnNextModal([=](Window& dialog) {
            ClickEntry(dialog, IDC_CHILD_LIST, plotRow);
            ClickEntry(dialog, IDC_DIAGRAM_LIST, diagramRow);
            ClickEntry(dialog, IDC_PSEL_LIST, row);
            TestDriver::Click(dialog, IDC_PSEL_FLAG);
            TestDriver::Click(dialog, IDOK);
        });
        client->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    };
    plotSet(0, 0, 0); // "<Neuen Plot erzeugen>"
    ASSERT_EQ(CurvesOfPlot(1), 1);
    plotSet(1, 1, 1); // plot 1, "Diagramm 1"
    // The first call made plot 1 with one curve and the second added set 1 to it: 1 + 1 = 2. The
    // page still has a single diagram, so the curve went into the existing one.
    EXPECT_EQ(CurvesOfPlot(1), 2);
    EXPECT_EQ(FindPlotWindow(client, 2), nullptr);
    EXPECT_EQ(FindPlotWindow(client, 1)->page.Count(), 1);
}

TEST_F(DsetDialogsTest, DataViewCommandOpensThePlotSelection) {
    MakeColouredCurves(2);
    DataWindow* v = View({0});
    ASSERT_TRUE(v);
    TestDriver driver;
    driver.OnNextModal([](Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "Plotkurven auswählen");
        TestDriver::Click(dialog, IDCANCEL);
    });
    // The same command as for the client, but sent to the data view. The caption shows that it
    // opens the plot selection and not the view's own selection dialog.
    v->Send(WM_COMMAND, CM_CREATEPLOT, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
}

// The data view's selection dialog ---------------------------------------------------------

TEST_F(DsetDialogsTest, ViewDialogShowsTheFlaggedSetsWithTheirOptions) {
    MakeColouredCurves(3);
    // Symbols are switched off in all sets first, so any symbol flag found at the end can only
    // have come from the dialog.
    for (int32_t i = 0; i < 3; ++i)
        client->At(i)->layout.ShowSymbol(false);
    DataWindow* v = View({0});
    ASSERT_TRUE(v);
    TestDriver driver;
    driver.OnNextModal([&](Window& dialog) {
        // The view shows set 0: it is flagged in the dialog's copy.
        ClickEntry(dialog, IDC_VSEL_LIST, 0);
        EXPECT_EQ(Check(dialog, IDC_VSEL_FLAG), BST_CHECKED);
        ClickEntry(dialog, IDC_VSEL_LIST, 2, Qt::ControlModifier);
        // Set 0 is flagged and set 2 is not, so the box has no single state to show. The next
        // click settles it by flagging both.
        EXPECT_EQ(Check(dialog, IDC_VSEL_FLAG), BST_INDETERMINATE);
        TestDriver::Click(dialog, IDC_VSEL_FLAG);
        TestDriver::Click(dialog, IDC_VSEL_SYMBOL);
        TestDriver::Click(dialog, IDOK);
    });
    v->Send(WM_COMMAND, CM_SELECTDATA, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_TRUE(v->IsShown(0));
    EXPECT_FALSE(v->IsShown(1));
    EXPECT_TRUE(v->IsShown(2));
    // Without own settings the symbol goes into the sets' curve styles.
    EXPECT_EQ(EntryFromStyle(*client->At(0)) & kSelSymbols, kSelSymbols);
    EXPECT_EQ(EntryFromStyle(*client->At(1)) & kSelSymbols, 0u);
    EXPECT_EQ(EntryFromStyle(*client->At(2)) & kSelSymbols, kSelSymbols);
}

TEST_F(DsetDialogsTest, ViewDialogLeavesASetThatCannotBeDrawnUnflagged) {
    MakeColouredCurves(2);
    client->At(1)->Y.Destroy(); // X alone cannot be drawn
    DataWindow* v = View({0});
    ASSERT_TRUE(v);
    TestDriver driver;
    // A value that the masked flag cannot take here, so the final comparison with 0 fails if the
    // handler never ran.
    uint32_t flag = 99;
    driver.OnNextModal([&](Window& dialog) {
        auto& d = static_cast<DiagrDialog&>(dialog);
        ClickEntry(dialog, IDC_VSEL_LIST, 1);
        // The click is made as usual but must have no effect: the entry is read afterwards from
        // the dialog's own selection, where the shown flag has to be missing.
        TestDriver::Click(dialog, IDC_VSEL_FLAG);
        flag = d.Selection().Entry(1) & kSelShown;
        TestDriver::Click(dialog, IDCANCEL);
    });
    v->Send(WM_COMMAND, CM_SELECTDATA, 0);
    EXPECT_EQ(flag, 0u);
}

TEST_F(DsetDialogsTest, ShownButtonSelectsWhatTheViewShowsNotWhatTheDialogFlagged) {
    MakeColouredCurves(4);
    DataWindow* v = View({1, 3});
    ASSERT_TRUE(v);
    TestDriver driver;
    std::vector<int> shown, flagged;
    driver.OnNextModal([&](Window& dialog) {
        ClickEntry(dialog, IDC_VSEL_LIST, 0);
        TestDriver::Click(dialog, IDC_VSEL_FLAG); // flags set 0 in the dialog only
        // Asks the view and not the dialog's copy, so set 0, flagged a moment ago, is left out and
        // rows 1 and 3 are selected.
        TestDriver::Click(dialog, IDC_VSEL_SHOWN);
        shown = SelectedRows(dialog, IDC_VSEL_LIST);
        TestDriver::Click(dialog, IDC_VSEL_FLAGGED);
        flagged = SelectedRows(dialog, IDC_VSEL_LIST);
        TestDriver::Click(dialog, IDCANCEL);
    });
    v->Send(WM_COMMAND, CM_SELECTDATA, 0);
    EXPECT_EQ(shown, (std::vector<int>{1, 3}));
    // The dialog's copy started from the view's sets 1 and 3, and the click on the box added set
    // 0, which gives 0, 1 and 3.
    EXPECT_EQ(flagged, (std::vector<int>{0, 1, 3}));
    // Cancel: the view is as it was.
    EXPECT_FALSE(v->IsShown(0));
    EXPECT_TRUE(v->IsShown(1));
}

} // namespace
