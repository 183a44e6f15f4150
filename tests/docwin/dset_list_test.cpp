// The data-set lists and combo boxes in a dialog, and dragging data sets from a
// list with the mouse onto a data view, the client (with Ctrl: a new plot) or a
// window that refuses.
#include "docwin/dset_list.h"

#include "data_view_fixture.h"
#include "shell/client/client_windows.h"
#include "platform/qt/dialog.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_window.h"
#include "shell/plotframe/plot_frame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using namespace win;

// Puts two list boxes and a combo box of a small dialog on one client with data sets, fills them
// and compares the entries, selections and drag states with expected values. Mouse and key events
// are built by hand and sent to the list, which handles them before the call returns, so each
// state can be checked at once. A drag runs from a press on an entry through moves to a release,
// and the window under the pointer decides what a drop does. Lists must be filled before entries
// are selected or pressed, and drag tests first switch dragging on.
constexpr int kTemplate = 9361;
constexpr int kSingle = 1301, kMulti = 1302, kCombo = 1303;

// The static flag lets every ListDialog constructor call this while the template is registered
// only once per process.
void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = kTemplate;
    t.caption = "Datensätze";
    t.cx = 220;
    t.cy = 200;
    // The ids tie these entries to the control objects made in SetUp. Only the kMulti list has
    // LBS_EXTENDEDSEL, which is why tests of several selected sets use it.
    t.controls = {
        {kSingle, ControlKind::ListBox, "", 5, 5, 100, 150, LBS_NOTIFY, {}},
        {kMulti, ControlKind::ListBox, "", 110, 5, 100, 150, LBS_NOTIFY | LBS_EXTENDEDSEL, {}},
        {kCombo, ControlKind::ComboBox, "", 5, 160, 100, 80, CBS_DROPDOWNLIST, {}},
    };
    RegisterDialogTemplate(t);
}

// A dialog that records the copy and paste requests of its lists, or refuses
// every drop like the data-set manager.
struct ListDialog : Dialog {
    // The base constructor has already run when the body registers the template, so the template
    // is there in time for Create, not for the Dialog constructor.
    explicit ListDialog(bool refuse) : Dialog(nullptr, kTemplate), refuse(refuse) {
        RegisterTemplate();
    }
    // Copy and paste requests are recorded whatever the refuse flag says. Any other drop message
    // is only answered, with 0 or kDropRefused, and leaves no trace in requests.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg != WM_DROPDATASETS) return Dialog::WindowProc(msg, wp, lp);
        if (wp == kDropCopy || wp == kDropPaste) requests.push_back({int32_t(wp), int32_t(lp)});
        return refuse ? kDropRefused : 0;
    }
    bool refuse;
    // Pairs of request code and set index in order of arrival. The index is -1 when the sending
    // list names no single set.
    std::vector<std::pair<int32_t, int32_t>> requests;
};

// Adds the dialog with its three controls to the client and helpers of DataViewTest. The control
// pointers are plain ones that the fixture never deletes; they must not be used once the dialog is
// gone.
class DsetListTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        dlg = std::make_unique<ListDialog>(false);
        // The controls are attached to the dialog by id first, and Create follows when all three
        // exist.
        single = new DListBox(dlg.get(), kSingle, client);
        multi = new DListBox(dlg.get(), kMulti, client);
        combo = new SetBox(dlg.get(), kCombo, client, 0);
        ASSERT_TRUE(dlg->Create());
        dlg->Widget()->move(1000, 0); // beside the main frame
        dlg->ShowWindow(SW_SHOWNORMAL);
    }
    void TearDown() override {
        // The dialog goes before the base class tears down, because its controls were given the
        // client.
        dlg->Destroy(IDCANCEL);
        dlg.reset();
        DataViewTest::TearDown();
    }
    static std::vector<std::string> Texts(const DListBox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.GetCount(); ++i)
            out.push_back(l.GetString(i));
        return out;
    }
    // Both events go straight to the list widget, so the test does not depend on which window has
    // the keyboard focus.
    static void Key(DListBox* l, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(l->List(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(l->List(), &release);
    }
    // Item views take mouse events on their viewport, and item rectangles are in viewport
    // coordinates too, so positions from Row fit events sent here.
    static QWidget* Port(DListBox* l) { return l->List()->viewport(); }
    // The centre of entry p in the list's viewport.
    static QPoint Row(DListBox* l, int p) {
        return l->List()->visualItemRect(l->List()->item(p)).center();
    }
    // The buttons argument is the state after the event, as Qt defines it: left while pressing and
    // moving, none at the release. The button that caused the event is derived from the type, and
    // a move has none.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
        QApplication::sendEvent(w, &e);
    }
    // Press on entry p, move to the global point, release there.
    void Drag(DListBox* l, int p, QPoint global, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint start = Row(l, p);
        Mouse(Port(l), QEvent::MouseButtonPress, start, Qt::LeftButton, mods);
        // Five pixels are enough to turn the press into a drag before the pointer leaves the
        // entry.
        Mouse(Port(l), QEvent::MouseMove, start + QPoint(5, 0), Qt::LeftButton, mods);
        // All events still go to the list's viewport, as they would with the mouse captured. The
        // point may lie far outside the viewport or be negative; Mouse maps it back to the same
        // global position.
        const QPoint to = Port(l)->mapFromGlobal(global);
        Mouse(Port(l), QEvent::MouseMove, to, Qt::LeftButton, mods);
        Mouse(Port(l), QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    }

    std::unique_ptr<ListDialog> dlg;
    DListBox* single = nullptr;
    DListBox* multi = nullptr;
    SetBox* combo = nullptr;
};

// One set is prepared for each form of the label: 2D, grid, X and Y of unequal length, and empty.
// The active set has a colon and braces instead of a space and parentheses.
TEST_F(DsetListTest, EntriesNameTheContentOfEachSet) {
    MakeCurves(5);
    SetGrid(1);
    Store(client->At(2)->Y, {1, 2}); // X and Y of different lengths
    client->At(3)->Clear();
    client->At(0)->SetName("Messung");
    // The unsaved mark appears as a star in the first fill, which passes true as its fourth
    // argument, and is absent from the second, which passes false.
    client->At(4)->flags |= kSetUnsaved;
    client->SetActiveDataSet(4);
    single->Fill(1, 0, true, true, 95);
    EXPECT_EQ(Texts(*single), (std::vector<std::string>{"1 (2D) Messung", "2 (3D) ", "3 (x,y) ",
                                                        "4 (---) ", "5:{2D *} "}));
    // Sets 2 and 3 drop out, so position 2 of the list now holds set 4. CurrentSet gives the set's
    // index, not the position: asked for 2, the list moves on to 4.
    single->Fill(0, 2, true, false, 90); // only what can be drawn
    EXPECT_EQ(Texts(*single), (std::vector<std::string>{"1 (2D) Messung", "2 (3D) ", "5:{2D} "}));
    EXPECT_EQ(single->CurrentSet(), 4); // the first shown set from 2 on
    single->Fill(0, 99, true, false, 90);
    EXPECT_EQ(single->CurrentSet(), 4); // beyond every set: the last entry
}

// Kind 1 lists every set, even the empty-Y ones, and kind 4 only the grid. Kinds 0, 2 and 3 agree
// on this data: they take the curve and the grid and leave out both sets without Y.
TEST_F(DsetListTest, KindsChooseTheListedSets) {
    MakeCurves(4);
    SetGrid(1);
    client->At(2)->Clear();
    Store(client->At(2)->X, {1, 2, 3}); // X alone
    client->At(3)->Y.Destroy();         // X alone, but ...
    Store(client->At(3)->Z, {1, 2, 3}); // ... a Z too
    client->At(3)->noZ = 0;
    struct {
        int32_t kind;
        std::vector<int32_t> sets;
    } cases[] = {{1, {0, 1, 2, 3}}, {0, {0, 1}}, {2, {0, 1}}, {3, {0, 1}}, {4, {1}}};
    for (const auto& c : cases) {
        single->Fill(c.kind, 0, true, false, 90);
        std::vector<int32_t> listed;
        // SetAt turns a list position into a set index. The two differ as soon as a set is left
        // out: for kind 4, position 0 is set 1.
        for (int p = 0; p < single->GetCount(); ++p)
            listed.push_back(single->SetAt(p));
        EXPECT_EQ(listed, c.sets) << c.kind;
    }
}

TEST_F(DsetListTest, LongNameEndsInDotsAtTheWidth) {
    MakeCurves(1);
    client->At(0)->SetName(std::string(70, 'n').c_str());
    single->Fill(1, 0, true, false, 50);
    const std::string text = single->GetString(0);
    // With a width of 50 the text has 47 characters: 7 for "1:{2D} ", 37 of the 70 letters and 3
    // dots.
    EXPECT_EQ(text.size(), 47u);
    EXPECT_EQ(text.substr(44), "...");
    EXPECT_EQ(text.substr(0, 8), "1:{2D} n");
}

TEST_F(DsetListTest, RefusedEntryStopsTheFillWithTheMessage) {
    MakeCurves(3);
    TestDriver driver;
    // The number is the entry that gets refused, counted from 0. With 1, the first entry stays in
    // the list, the second fails and the fill ends with one message, not one for each remaining
    // set.
    SetDataSetListRefusalForTesting(1);
    multi->Fill(1, 0, true, false, 90);
    EXPECT_EQ(multi->GetCount(), 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find(
                  "Wegen Speichermangel können nicht alle Datensätze aufgeführt werden!"),
              std::string::npos);
    // Refusing entry 0 leaves the combo box empty and brings a second message, so the box reports
    // a failed fill just as the list does.
    SetDataSetListRefusalForTesting(0);
    combo->SelectSet(0);
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

// Negative codes stand for groups: -1 selects nothing, -2 all sets, -3 the unsaved ones (1 and 3
// here) and -4 the active one. Each call replaces the selection before it, as the falling counts
// show.
TEST_F(DsetListTest, SpecialSelections) {
    MakeCurves(4);
    client->At(1)->flags |= kSetUnsaved;
    client->At(3)->flags |= kSetUnsaved;
    client->SetActiveDataSet(2);
    multi->Fill(1, 0, true, false, 90);
    IndexList sets;
    multi->SelectSpecial(-2);
    EXPECT_EQ(multi->GetSelectedSets(sets), 4);
    multi->SelectSpecial(-3);
    ASSERT_EQ(multi->GetSelectedSets(sets), 2);
    EXPECT_EQ(sets.At(0), 1);
    EXPECT_EQ(sets.At(1), 3);
    multi->SelectSpecial(-4);
    ASSERT_EQ(multi->GetSelectedSets(sets), 1);
    EXPECT_EQ(sets.At(0), 2);
    multi->SelectSpecial(-1);
    EXPECT_EQ(multi->GetSelectedSets(sets), 0);
    PlotSelection sel(client);
    for (int32_t n : {0, 3}) {
        sel.GoTo(n);
        *sel.CurrentEntry() |= kSelShown;
    }
    // Sets 0 and 3 carry the flag in the selection table, and the list takes over exactly these.
    multi->SelectFlagged(sel, kSelShown);
    ASSERT_EQ(multi->GetSelectedSets(sets), 2);
    EXPECT_EQ(sets.At(1), 3);
    // Two sets are selected, so there is no single current set to return.
    EXPECT_EQ(multi->CurrentSet(), -1);
}

TEST_F(DsetListTest, ComboBoxStepsThroughFlaggedSets) {
    MakeCurves(4);
    client->At(1)->Clear(); // cannot be drawn: no entry
    combo->SelectSet(2);
    EXPECT_EQ(combo->GetCount(), 3);
    // The entries are sets 0, 2 and 3. Position 1 is therefore set 2, and its text counts from
    // one, while GetCurValue below returns the zero-based index 2.
    EXPECT_EQ(combo->GetString(1), "3. Datensatz");
    EXPECT_EQ(combo->GetCurValue(), 2);
    EXPECT_TRUE(combo->CurrentIsDrawable());
    PlotSelection sel(client);
    // No set is flagged yet, so the search gives -1 and must not disturb the current entry.
    EXPECT_EQ(combo->NextFlagged(true), -1);
    EXPECT_EQ(combo->GetCurValue(), 2); // left as it was
    for (int32_t n : {0, 3}) {
        sel.GoTo(n);
        *sel.CurrentEntry() |= kSelShown;
    }
    // Taking over the selection also moves the box to the first flagged set. From 0, a step with
    // false reaches 3, the next finds nothing more, and a step with true comes back to 0.
    combo->UseSelection(sel);
    EXPECT_EQ(combo->GetCurValue(), 0);
    EXPECT_EQ(combo->NextFlagged(false), 3);
    EXPECT_EQ(combo->NextFlagged(false), -1);
    EXPECT_EQ(combo->NextFlagged(true), 0);
}

TEST_F(DsetListTest, SmallMovesStartNoDrag) {
    MakeCurves(3);
    single->EnableDrag(true);
    single->Fill(1, 0, true, false, 90);
    const QPoint p = Row(single, 1);
    Mouse(Port(single), QEvent::MouseButtonPress, p, Qt::LeftButton);
    EXPECT_EQ(single->DragState(), 1);
    // The distance counts for each axis from the point of the press: 2 and 2 leave the state at 1
    // (pressed), although they add up to 4, while 3 along one axis starts the drag (state 3).
    Mouse(Port(single), QEvent::MouseMove, p + QPoint(2, 2), Qt::LeftButton);
    EXPECT_EQ(single->DragState(), 1);
    Mouse(Port(single), QEvent::MouseMove, p + QPoint(0, 3), Qt::LeftButton);
    EXPECT_EQ(single->DragState(), 3);
    // Esc ends the drag; nothing is dropped.
    Key(single, Qt::Key_Escape);
    EXPECT_EQ(single->DragState(), 0);
    EXPECT_EQ(DragCursorShownForTesting(), -1);
    // The button comes up only after Esc. With the state back at 0 this release must not count as
    // a drop, so no window appears.
    Mouse(Port(single), QEvent::MouseButtonRelease, p, Qt::NoButton);
    EXPECT_EQ(client->Windows().DocumentWindows().size(), 0u);
}

TEST_F(DsetListTest, ShiftOrCtrlPressNeverDrags) {
    MakeCurves(3);
    multi->EnableDrag(true);
    multi->Fill(1, 0, true, false, 90);
    // Shift extends the selection from entry 0 to entry 2, giving three sets. The press is left to
    // the list and the drag state stays 0.
    Mouse(Port(multi), QEvent::MouseButtonPress, Row(multi, 2), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(multi->DragState(), 0);
    Mouse(Port(multi), QEvent::MouseButtonRelease, Row(multi, 2), Qt::NoButton, Qt::ShiftModifier);
    IndexList sets;
    EXPECT_EQ(multi->GetSelectedSets(sets), 3); // extended selection as usual
    TestDriver::ReleaseModifiers();
}

TEST_F(DsetListTest, ClickOnOneOfSeveralSelectedLeavesOnlyIt) {
    MakeCurves(4);
    multi->EnableDrag(true);
    multi->Fill(1, 0, true, false, 90);
    multi->SelectSpecial(-2);
    Mouse(Port(multi), QEvent::MouseButtonPress, Row(multi, 2), Qt::LeftButton);
    // State 2 marks a press on an entry that is already selected among others. Reducing the
    // selection waits for the release, since a drag from here must still carry all of them.
    EXPECT_EQ(multi->DragState(), 2);
    Mouse(Port(multi), QEvent::MouseButtonRelease, Row(multi, 2), Qt::NoButton);
    IndexList sets;
    ASSERT_EQ(multi->GetSelectedSets(sets), 1);
    EXPECT_EQ(sets.At(0), 2);
}

TEST_F(DsetListTest, DraggedSetsAreAddedToTheDataViewUnderThePointer) {
    MakeCurves(4);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    v->Widget()->resize(400, 300);
    multi->EnableDrag(true);
    multi->Fill(1, 0, true, false, 90);
    multi->SelectSpecial(-1);
    // SetSel adds to the selection, so it is emptied first; otherwise an entry selected earlier
    // would be dragged along.
    multi->SetSel(1, true);
    multi->SetSel(3, true);
    const QPoint target = v->Widget()->mapToGlobal(QPoint(200, 150));
    // The drop goes to whatever window lies at this point. Checking it first tells a covered view
    // apart from a failed drop.
    ASSERT_EQ(QApplication::widgetAt(target), v->Widget());
    // The press falls on entry 3, which is selected, so set 1 travels with it. The view already
    // shows set 0 and ends up with three curves, captioned from one: D1, D2, D4.
    Drag(multi, 3, target);
    EXPECT_EQ(multi->DragState(), 0);
    EXPECT_EQ(Caption(v), "Datenansicht D1, D2, D4");
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 3);
    EXPECT_EQ(DragCursorShownForTesting(), -1);
}

TEST_F(DsetListTest, DropOnARefusingWindowDropsNothingAndShowsTheNoCursor) {
    MakeCurves(2);
    // A second dialog of the same template, answering every drop message with kDropRefused. It
    // stands below the fixture's dialog so that neither hides the other.
    ListDialog manager(true);
    ASSERT_TRUE(manager.Create());
    manager.Widget()->move(1000, 400);
    manager.ShowWindow(SW_SHOWNORMAL);
    single->EnableDrag(true);
    single->Fill(1, 0, true, false, 90);
    const QPoint over = manager.Widget()->mapToGlobal(QPoint(30, 30));
    const QPoint start = Row(single, 1);
    Mouse(Port(single), QEvent::MouseButtonPress, start, Qt::LeftButton);
    Mouse(Port(single), QEvent::MouseMove, start + QPoint(0, 5), Qt::LeftButton);
    Mouse(Port(single), QEvent::MouseMove, Port(single)->mapFromGlobal(over), Qt::LeftButton);
    // State 4 is a drag over a window that refuses, shown with cursor 0. The release there must
    // create nothing.
    EXPECT_EQ(single->DragState(), 4);
    EXPECT_EQ(DragCursorShownForTesting(), 0);
    Mouse(Port(single), QEvent::MouseButtonRelease, Port(single)->mapFromGlobal(over),
          Qt::NoButton);
    EXPECT_EQ(client->Windows().DocumentWindows().size(), 0u);
    manager.Destroy(IDCANCEL);
}

TEST_F(DsetListTest, DropOnTheClientMakesAViewCentredOnThePoint) {
    MakeCurves(3);
    single->EnableDrag(true);
    single->Fill(1, 0, true, false, 90);
    // Near the top edge of the client area: the view's top edge stays at 0.
    const QPoint target = client->Widget()->mapToGlobal(QPoint(300, 10));
    ASSERT_EQ(Window::FromWidget(QApplication::widgetAt(target)), client);
    Drag(single, 2, target);
    const auto windows = client->Windows().DocumentWindows();
    ASSERT_EQ(windows.size(), 1u);
    auto* view = dynamic_cast<DataFrame*>(windows[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetWindowText(), "Datenansicht D3");
    const QRect g = view->Widget()->geometry();
    // Centring on y = 10 would put the top edge above the client area, so it is held at 0.
    // Horizontally there is room, and the left edge is half the width left of 300.
    EXPECT_EQ(g.top(), 0);
    EXPECT_EQ(g.left(), 300 - g.width() / 2);
}

TEST_F(DsetListTest, CtrlDropOnTheClientMakesAPlotOfTheSetsInTheirColours) {
    MakeNamedCurves(3);
    client->At(0)->layout.record.colors.colorIndex = 4;
    client->At(2)->layout.record.colors.colorIndex = 6;
    multi->EnableDrag(true);
    multi->Fill(1, 0, true, false, 90);
    multi->SelectSpecial(-1);
    multi->SetSel(0, true);
    multi->SetSel(2, true);
    const QPoint target = client->Widget()->mapToGlobal(QPoint(300, 200));
    ASSERT_EQ(Window::FromWidget(QApplication::widgetAt(target)), client);
    // A press with Ctrl only extends the selection: the drag starts without it,
    // and Ctrl is held over the client and at the release.
    const QPoint start = Row(multi, 2);
    Mouse(Port(multi), QEvent::MouseButtonPress, start, Qt::LeftButton);
    Mouse(Port(multi), QEvent::MouseMove, start + QPoint(5, 0), Qt::LeftButton);
    const QPoint to = Port(multi)->mapFromGlobal(target);
    Mouse(Port(multi), QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
    // The cursor is read before the release, because the end of the drag resets it to -1. Over the
    // client with Ctrl it is 4; over a plot with Ctrl it is 3.
    EXPECT_EQ(DragCursorShownForTesting(), 4);
    Mouse(Port(multi), QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(multi->DragState(), 0);

    const auto windows = client->Windows().DocumentWindows();
    ASSERT_EQ(windows.size(), 1u);
    auto* frame = dynamic_cast<PlotFrame*>(windows[0]);
    ASSERT_NE(frame, nullptr);
    const Diagram* d = frame->Plot()->Current();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "S0");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "S2");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorIndex, 4);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->colorIndex, 6);
    // Both on the shared first axes, as copies.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->axisGroupMask, 1);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->axisGroupMask, 1);
    // A copied curve has no link to a data set, hence -1. In the drop onto a plot with Ctrl the
    // curve keeps the set's number instead.
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->data->dataSetNumber, -1);
}

TEST_F(DsetListTest, SetsDraggedOntoAPlotBecomeCurvesOfTheDiagramThere) {
    MakeNamedCurves(3);
    PlotWindow* plot = NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plot, nullptr);
    plot->Parent()->Widget()->resize(400, 300);
    // Lets the new size take effect before the centre of the plot is computed and checked.
    QApplication::processEvents();
    multi->EnableDrag(true);
    multi->Fill(1, 0, true, false, 90);
    multi->SelectSpecial(-1);
    multi->SetSel(0, true);
    multi->SetSel(2, true);
    const QPoint target = plot->Widget()->mapToGlobal(plot->Widget()->rect().center());
    ASSERT_EQ(Window::FromWidget(QApplication::widgetAt(target)), plot);
    // Ctrl held over the plot and at the release: the curves refer to the sets.
    const QPoint start = Row(multi, 2);
    Mouse(Port(multi), QEvent::MouseButtonPress, start, Qt::LeftButton);
    Mouse(Port(multi), QEvent::MouseMove, start + QPoint(5, 0), Qt::LeftButton);
    const QPoint to = Port(multi)->mapFromGlobal(target);
    Mouse(Port(multi), QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(DragCursorShownForTesting(), 3);
    Mouse(Port(multi), QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ControlModifier);
    // Both sets land in one diagram rather than in one each.
    ASSERT_EQ(plot->page.Count(), 1);
    const Diagram* d = plot->Current();
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "S0");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "S2");
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->data->dataSetNumber, 2);
    // The curve points at the very X array of set 2, so it holds no copy of the data.
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->DataArray(0), &client->At(2)->X);
}

TEST_F(DsetListTest, CtrlCopyAndPasteGoToTheParent) {
    MakeCurves(3);
    // The single list stands on set 1, and this index goes out with both its requests. The
    // extended list sends -1 instead of one index, so the receiver has to ask it for the selected
    // sets.
    single->Fill(1, 1, true, false, 90);
    multi->Fill(1, 0, true, false, 90);
    Key(single, Qt::Key_C, Qt::ControlModifier);
    Key(single, Qt::Key_V, Qt::ControlModifier);
    Key(multi, Qt::Key_C, Qt::ControlModifier);
    TestDriver::ReleaseModifiers();
    EXPECT_EQ(dlg->requests, (std::vector<std::pair<int32_t, int32_t>>{
                                 {kDropCopy, 1}, {kDropPaste, 1}, {kDropCopy, -1}}));
}

} // namespace
