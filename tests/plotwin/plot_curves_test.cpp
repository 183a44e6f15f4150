// The curve commands of the plot window, sent as menu choices to a real plot
// window: the list and input dialogs are answered with mouse clicks and typed
// keys, data sets come from a stand-in client that answers the transfer
// requests as the MDI client does.
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/client_messages.h"

#include "notice_frame.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/spreadsheet_app.h"
#include "datafiles/text_format.h"
#include "datafiles/xdf_container.h"
#include "plot/model/plot_records.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/axis.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "support/plot/diagram_builder.h"
#include "uikit/controls/color_picker.h"
#include "uikit/dialogs/drag_list_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_dialog.h"
#include "support/datafiles/excelio/office_fixture.h"
#include "support/temp_folder.h"
#include "support/core/test_arrays.h"
#include "support/uikit/missing_help_page.h"
#include "support/uikit/dialog_f1.h"
#include "support/uikit/grid_test_util.h"
#include "support/uikit/help_topic_recorder.h"
#include "support/uikit/list_dialog_helpers.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

// Reads the one-dimensional array into a vector so that gtest can compare and print it. The loop
// condition tests the pointer first, so a null array gives an empty vector: a curve without the
// expected array shows up as a failed comparison, not as a crash.
std::vector<double> Vals(const Arry* a) {
    std::vector<double> out;
    for (int32_t i = 0; a && i < a->Count(); ++i)
        out.push_back(a->At1D<double>(i));
    return out;
}

// Rebuilds the array in place as a one-dimensional double array of exactly as many elements as
// there are values, dropping its former shape. The Arry object itself stays where it is, so a
// curve that refers to it by pointer still refers to the same object afterwards.
void Fill(Arry& a, const std::vector<double>& values) {
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
}

// The client's data sets and its answers to the transfer requests (kinds 0 and
// 1), its input grids (kind 16) and its data-set offers.
struct DataSet {
    // The arrays are direct members, so their addresses hold as long as the set lives. The client
    // hands these addresses out, and the tests compare them with Curve::DataArray to tell a
    // reference to the set from a copy of its values.
    Arry X, Y, Z;
    std::string name;
};

// Answers are written back into the record that came in; the result 1000 only says that the
// request was handled. How it went, including a cancelled choice, stands in the record's Number. A
// request therefore needs a record that outlives the call and can be written to.
class CurvesClient : public win::Window {
public:
    using win::Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(CurvesClient);

    // One request as it arrived, with Number and Value from before the client overwrote them and
    // the text copied. A choice left to the user thus still shows as -2 or -4 here, not as the set
    // that was picked.
    struct Seen {
        int32_t kind, number, value;
        std::string text;
    };
    std::vector<Seen> seen;
    // Held by pointer so that growing the list leaves the sets where they are. Curves keep
    // addresses of a set's arrays, and tests keep a DataSet reference while a later Set call adds
    // further sets; with the sets stored by value both would dangle.
    std::vector<std::unique_ptr<DataSet>> sets;
    // The set the user picks in the client's choice (Number -2 or -4); -1 cancels.
    int32_t pick = 0;
    // Answer bits added to a read whose set the user picked.
    int32_t pickBits = 0;
    // Decides the answer to kind 16: with true the client claims the editing for its own grid,
    // with false it answers 0 and the plot window opens its own editor.
    bool gridsAvailable = false;
    std::vector<win::LPARAM> grids;
    // The set numbers offered with operation 22 only, in order of arrival.
    std::vector<win::LPARAM> offers;

    // Returns set n, first creating it and any lower-numbered ones as empty sets; Set(7) on an
    // empty list makes 0 to 7. Numbers count from 0, while the texts on screen count from 1. A
    // negative n must not come in, for the loop would add nothing and the index would lie outside
    // the list; EvRequest returns before that can happen.
    DataSet& Set(int32_t n) {
        while (int32_t(sets.size()) <= n)
            sets.push_back(std::make_unique<DataSet>());
        return *sets[size_t(n)];
    }
    win::LRESULT EvRequest(win::WPARAM kind, win::LPARAM record) {
        // This branch has to come first: with kind 16 the parameter is a plain number, such as -1
        // or 5, not the address of a record, and must not reach the cast below.
        if (kind == 16) {
            grids.push_back(record);
            return gridsAvailable ? 1000 : 0;
        }
        auto& r = *reinterpret_cast<ClientRequest*>(record);
        // Recorded before anything in the record is changed, since the following lines replace
        // Number and Value with the answer.
        seen.push_back({int32_t(kind), r.Number, r.Value, r.Text ? r.Text : ""});
        const bool picked = r.Number == -2 || r.Number == -4;
        if (picked) r.Number = pick;
        // Still negative after the pick means that no set was chosen. The record goes back with
        // that number, -1 for a cancel or -3 for a refusal in these tests, and without any arrays;
        // the result is 1000 all the same, so the plot window has to look at Number.
        if (r.Number < 0) return 1000;
        DataSet& s = Set(r.Number);
        // The chosen set's number goes into Value because a read overwrites Number with the kind
        // of data further down. From here the plot window learns which set the user picked, and so
        // where the following curves continue.
        r.Value = r.Number;
        if (kind == 0) {
            // A write copies each array given into the set and puts the address of the set's own
            // array back into the slot. That returned address is what lets a moved curve refer to
            // the set. An empty slot leaves the set's array as it was, so an old Z would stay when
            // only X and Y are sent.
            Arry* members[3] = {&s.X, &s.Y, &s.Z};
            intptr_t* argSlots[3] = {&r.ArgA, &r.ArgB, &r.ArgC};
            for (int i = 0; i < 3; ++i)
                if (auto* given = reinterpret_cast<Arry*>(*argSlots[i])) {
                    members[i]->Copy(*given, 0);
                    *argSlots[i] = reinterpret_cast<intptr_t>(members[i]);
                }
            if (r.Text) s.name = r.Text;
            return 1000;
        }
        // The text handed out points into the set's own name without a copy, so it holds only
        // until that name is changed or the set goes.
        r.Text = s.name.c_str();
        // For a read, Number comes back as the kind of data, with the extra bits added only if the
        // user made the choice. The parentheses are needed: without them the whole OR would become
        // the condition of the ?: and the kind would be lost.
        r.Number = ClassifyXYZ(&s.X, &s.Y, &s.Z) | (picked ? pickBits : 0);
        r.ArgA = reinterpret_cast<intptr_t>(&s.X);
        r.ArgB = reinterpret_cast<intptr_t>(&s.Y);
        r.ArgC = reinterpret_cast<intptr_t>(&s.Z);
        return 1000;
    }
    // Every operation is answered with 1000, but just number 22 is kept, so that the offers list
    // shows only the notices the tests compare.
    win::LRESULT EvOffer(win::WPARAM operation, win::LPARAM set) {
        if (operation == 22) offers.push_back(set);
        return 1000;
    }
};
VQ_DEFINE_RESPONSE_TABLE(CurvesClient, win::Window,
                         win::OnMessage<&CurvesClient::EvRequest>(WM_CLIENTREQUEST),
                         win::OnMessage<&CurvesClient::EvOffer>(WM_DATASETOFFER))

class CurvesMain : public win::Window {
public:
    using win::Window::Window;
    // Not owned. It stays null until SetUp enters the fixture's client, and GetClientWindow hands
    // it out as it is.
    win::Window* client = nullptr;
    win::Window* GetClientWindow() override { return client; }
};

// The members are destroyed in reverse order: the frame goes while the client and its data sets
// still exist, which matters because curves may point into the sets' arrays. The driver is
// declared first and so outlasts all the windows. The plot window is created with the frame as its
// parent and is not deleted here.
class PlotCurvesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings outlive a single test: one test leaves a symbol percentage of 250 behind,
        // another leaves the copy as the new curve's type. Without this reset the dialogs of later
        // tests would start from other presets, and results would depend on the order of the
        // tests.
        CurveSettings() = CurveCommandSettings{};
        main.Create();
        client.Create();
        main.client = &client;
        // The application object is shared by all tests, so the main window, with its client
        // already entered, is put in place before the plot window exists and is taken out again in
        // TearDown.
        win::App::Instance().SetMainWindow(&main);
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
    void TearDown() override {
        // The main window is a member of the fixture and is destroyed soon after this, so the
        // application must not keep its address. The modifier keys are released as well, since
        // rows chosen with Ctrl could otherwise leave the key down for the next test.
        win::App::Instance().SetMainWindow(nullptr);
        win::TestDriver::ReleaseModifiers();
    }
    // The tests look at the result directly after this call, and any dialog of the command runs
    // within it. Every answer to a dialog or message box must therefore be queued beforehand, in
    // the order in which the questions come.
    void Run(uint32_t id) { w->Send(win::WM_COMMAND, id, 0); }
    // A 2-D diagram with the curves "K1", "K2", ... on X 0, 1, 2 and Y i, i+1, i+2.
    Diagram* AddDiagram(int32_t curves) {
        // With two curves, for example, K2 gets X 0, 1, 2 and Y 1, 2, 3. The diagram returned is
        // the one the window calls current. After an undo the tests ask the window again through
        // w->Current() and do not go on using this pointer.
        auto* d = NewDiagram(kDiagram2D);
        for (int32_t i = 0; i < curves; ++i) {
            Curve* c =
                AddCurveFromArrays(*d, Values({0, 1, 2}), Values({double(i), i + 1.0, i + 2.0}),
                                   nullptr, 1, true, false);
            c->SetName(("K" + std::to_string(i + 1)).c_str());
        }
        w->AddDiagram(d, 1, nullptr, -1);
        return w->Current();
    }
    // Walks the curve list of the window's current diagram from its first curve, so the order of
    // the names is the order of the curves. As the diagram is looked up anew on each call, the
    // result also holds after an undo.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const Curve* c = CurvesOf(*w->Current()).firstCurve; c; c = c->next)
            out.push_back(c->name);
        return out;
    }
    // The next list dialog: the rows clicked (Ctrl held for the further ones),
    // then OK.
    void ChooseRows(std::vector<int> rows, std::string* caption = nullptr,
                    std::vector<std::string>* texts = nullptr) {
        // Rows count from 0, so {1, 4} means the second and the fifth entry. The first click
        // without Ctrl replaces the preset selection and the others add to it; with no rows, OK
        // accepts the preset. Each call answers one dialog, and several calls answer several
        // dialogs in turn. Caption and texts are written when the dialog runs, so what they point
        // to must live until then.
        driver.OnNextModal([rows, caption, texts](win::Window& dialog) {
            if (caption) *caption = dialog.GetWindowText();
            if (texts) *texts = ListTexts(dialog);
            for (size_t i = 0; i < rows.size(); ++i)
                ClickEntry(dialog, rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
            win::TestDriver::Click(dialog, win::IDOK);
        });
    }
    void CancelNextDialog() {
        driver.OnNextModal(
            [](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDCANCEL); });
    }

    win::TestDriver driver;
    CurvesMain main;
    CurvesClient client;
    NoticeFrame frame;
    PlotWindow* w = nullptr;
};

// A symbol number carries its state in its sign: negative is switched off but remembered, and 0 is
// no symbol at all. Each case starts from the same five symbols, runs one command, compares all
// five and then undoes it.
TEST_F(PlotCurvesTest, SymbolStylesOfAllCurves) {
    struct Case {
        uint32_t id;
        std::vector<int16_t> after;
    };
    // Symbols before: off 5, none, open 6, filled 15, 25 (no filled form).
    const std::vector<int16_t> before = {-5, 0, 6, 15, 25};
    // Switching on turns -5 into 5 and gives the curve without a symbol number 14. Switching off
    // flips the sign and leaves 0 alone. Filling adds 10 to an open symbol, 6 to 16, and opening
    // takes 10 away, 15 to 5; both leave -5, 0 and 25 untouched. Offset 2 is missing because it
    // opens the size dialog, which has its own test.
    const Case cases[] = {
        {CM_CURVES_SYMBOLON, {5, 14, 6, 15, 25}},
        {CM_CURVES_SYMBOLON + 1, {-5, 0, -6, -15, -25}},
        {CM_CURVES_SYMBOLON + 3, {-5, 0, 16, 15, 25}},
        {CM_CURVES_SYMBOLON + 4, {-5, 0, 6, 5, 25}},
    };
    for (const Case& k : cases) {
        // A new diagram for each case keeps one case's symbols and undo from showing in the next.
        w->RemoveAllDiagrams();
        Diagram* d = AddDiagram(5);
        for (int32_t i = 0; i < 5; ++i)
            CurvesOf(*d).CurveAt(i)->symbolType = before[size_t(i)];
        Run(k.id);
        std::vector<int16_t> got;
        for (const Curve* c = CurvesOf(*d).firstCurve; c; c = c->next)
            got.push_back(c->symbolType);
        EXPECT_EQ(got, k.after) << k.id;
        // The change is recorded: undo brings the old symbols back.
        Run(CM_PLOT_UNDO);
        got.clear();
        for (const Curve* c = CurvesOf(*w->Current()).firstCurve; c; c = c->next)
            got.push_back(c->symbolType);
        EXPECT_EQ(got, before) << k.id;
    }
}

// The sign is what makes this work: 4 becomes -4 and then 4 again. None of the three symbols is 0,
// for a curve without a symbol would come back with number 14.
TEST_F(PlotCurvesTest, SymbolsOffAndOnAgainRestoreEachCurvesOwnSymbol) {
    Diagram* d = AddDiagram(3);
    const int16_t own[3] = {4, 17, 9};
    for (int32_t i = 0; i < 3; ++i)
        CurvesOf(*d).CurveAt(i)->symbolType = own[i];
    Run(CM_CURVES_SYMBOLON + 1);
    Run(CM_CURVES_SYMBOLON);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(CurvesOf(*d).CurveAt(i)->symbolType, own[i]);
}

// As with symbols, the sign of the pattern density tells whether the line is on. Only the sign is
// checked. Switching off comes first, so that switching on has something to change.
TEST_F(PlotCurvesTest, LinesOnAndOff) {
    Diagram* d = AddDiagram(2);
    Run(CM_CURVES_LINEON + 1);
    for (const Curve* c = CurvesOf(*d).firstCurve; c; c = c->next)
        EXPECT_LT(c->GetLineStyle().patternDensity, 0);
    Run(CM_CURVES_LINEON);
    for (const Curve* c = CurvesOf(*d).firstCurve; c; c = c->next)
        EXPECT_GT(c->GetLineStyle().patternDensity, 0);
}

// Sizes are scaled in proportion, not set to one common value: at 250 percent, 10 becomes 25 and
// 30 becomes 75. The percentage typed is also kept in the settings.
TEST_F(PlotCurvesTest, SymbolSizeScaledByTheTypedPercentage) {
    Diagram* d = AddDiagram(2);
    CurvesOf(*d).CurveAt(0)->symbolSize = 10;
    CurvesOf(*d).CurveAt(1)->symbolSize = 30;
    std::string caption, prompt;
    driver.OnNextModal([&](win::Window& dialog) {
        caption = dialog.GetWindowText();
        prompt = static_cast<win::Dialog&>(dialog).GetDlgItemText(IDC_INPUT_PROMPT);
        win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, "250");
        win::TestDriver::Click(dialog, win::IDOK);
    });
    Run(CM_CURVES_SYMBOLON + 2);
    EXPECT_EQ(caption, "Stile aller Kurven ändern:");
    EXPECT_EQ(prompt, "Symbolgröße skalieren in %");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->symbolSize, 25);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->symbolSize, 75);
    EXPECT_EQ(CurveSettings().symbolPercent, 250);
    // Cancelled: nothing changes, yet the undo list has an entry.
    CancelNextDialog();
    Run(CM_CURVES_SYMBOLON + 2);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->symbolSize, 25);
    Run(CM_PLOT_UNDO);
    // The first undo only uses up the entry left by the cancelled command, so the size is still
    // 25; the second undoes the scaling and gives 10.
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->symbolSize, 25);
    Run(CM_PLOT_UNDO);
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->symbolSize, 10);
}

// The picker is not a modal dialog: the command returns with the picker open, and the colour
// arrives later through Choose. That is why it is driven through borderColorPicker here and not
// through an answer queued in the driver.
TEST_F(PlotCurvesTest, BorderColourFromThePickerAndCancelled) {
    Diagram* d = AddDiagram(2);
    for (Curve* c = CurvesOf(*d).firstCurve; c; c = c->next)
        c->SetRGBColor(3, 0x123456);
    Run(CM_CURVES_BORDERCOLOUR);
    // Asserted, not just expected, because the next statement already uses the pointer.
    ASSERT_NE(w->borderColorPicker, nullptr);
    w->borderColorPicker->Close(); // the user clicks elsewhere
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->borderColor, 0x123456);
    Run(CM_CURVES_BORDERCOLOUR);
    w->borderColorPicker->Choose(3);
    for (const Curve* c = CurvesOf(*d).firstCurve; c; c = c->next)
        EXPECT_EQ(uint32_t(c->borderColor), kPickerColours[3]);
    Run(CM_CURVES_BORDERCOLOUR);
    // The top entry is not a palette colour: it stores the value -5 as the border colour.
    w->borderColorPicker->Choose(kPickTop);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->borderColor, -5);
    // Three snapshots: undo goes back through the chosen colour to the first.
    Run(CM_PLOT_UNDO);
    EXPECT_EQ(uint32_t(CurvesOf(*w->Current()).CurveAt(1)->borderColor), kPickerColours[3]);
    // The picker that was closed without a choice made an entry too, so there are three steps
    // back: from -5 to the picked colour, then to 0x123456, and once more to the same 0x123456.
    Run(CM_PLOT_UNDO);
    Run(CM_PLOT_UNDO);
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(1)->borderColor, 0x123456);
}

// The rows chosen are those of K2 and K5. Once K2 is gone, K5 moves from index 4 to index 3, so a
// deletion that went on using the old index would hit K6. The names left over show that the right
// two went, and a single undo brings both back.
TEST_F(PlotCurvesTest, DeletingCurvesTwoAndFiveUndoneInOneStep) {
    AddDiagram(6);
    std::string caption;
    std::vector<std::string> texts;
    ChooseRows({1, 4}, &caption, &texts);
    Run(CM_CURVE_DELETE);
    EXPECT_EQ(caption, "Plot");
    EXPECT_EQ(texts, (std::vector<std::string>{"Kurve 1: K1", "Kurve 2: K2", "Kurve 3: K3",
                                               "Kurve 4: K4", "Kurve 5: K5", "Kurve 6: K6"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"K1", "K3", "K4", "K6"}));
    Run(CM_PLOT_UNDO);
    EXPECT_EQ(Names(), (std::vector<std::string>{"K1", "K2", "K3", "K4", "K5", "K6"}));
}

TEST_F(PlotCurvesTest, NoCurvesToChooseIsAnError) {
    AddDiagram(0);
    w->SetWindowText("Plot 3");
    Run(CM_CURVE_SWAPXY);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Es sind keine (geeigneten) Kurven vorhanden!");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix: the result is 0 if the caption begins with the text and npos otherwise. The rest of
    // the caption is left open.
    EXPECT_EQ(driver.Boxes()[0].caption.rfind("Fehler in ", 0), 0u);
}

// The drag is made of press, move and release on the list's viewport. Dropping the first row on
// the third puts K1 at the end and moves the others up, which gives K2, K3, K1.
TEST_F(PlotCurvesTest, OrderByDraggingInTheList) {
    AddDiagram(3);
    std::string caption;
    driver.OnNextModal([&](win::Window& dialog) {
        caption = dialog.GetWindowText();
        auto* list = static_cast<DragListDialog&>(dialog).List();
        QListWidget* widget = list->List();
        QWidget* view = widget->viewport();
        const QPoint from = widget->visualItemRect(widget->item(0)).center();
        const QPoint to = widget->visualItemRect(widget->item(2)).center();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        // In a move event the button that caused it is none, while the left button is passed as
        // held down; that second value is what makes the move a drag. The event may live on the
        // stack because sendEvent handles it before returning.
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    Run(CM_CURVE_ORDER);
    EXPECT_EQ(caption, "Reihenfolge, in der die Kurven  übereinander liegen, ordnen:");
    EXPECT_EQ(Names(), (std::vector<std::string>{"K2", "K3", "K1"}));
}

// Each chosen curve is toggled by itself: the first goes from 0 to 1 and the third from 1 to 0.
// Setting all of them to one value would fail here, and the second curve, not chosen, must keep
// its 0.
TEST_F(PlotCurvesTest, SwapXYTogglesTheChosenCurves) {
    Diagram* d = AddDiagram(3);
    CurvesOf(*d).CurveAt(2)->swapXY = 1;
    ChooseRows({0, 2});
    Run(CM_CURVE_SWAPXY);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->swapXY, 1);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->swapXY, 0);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->swapXY, 0);
}

TEST_F(PlotCurvesTest, TemplateAppliedGivesSuccessiveColoursAndWraps) {
    Diagram* d = AddDiagram(3);
    // Unlike the first curve, from which the template is made, so that the check further down can
    // tell whether applying the template leaves a curve's axis assignment alone.
    CurvesOf(*d).CurveAt(1)->axisGroupMask = 2;
    ChooseRows({0});
    Run(CM_TEMPLATE_FROMCURVE);
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    // Chosen close to the end of the colour range, so that three curves run past it: 15, 16 and
    // then 1 again.
    CurvesOf(*d).curveTemplate->colorIndex = 15;
    w->templateRules = 1;
    std::string caption;
    ChooseRows({0, 1, 2}, &caption);
    Run(CM_TEMPLATE_APPLY);
    EXPECT_EQ(caption, "Kurvenvorlage anwenden");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorIndex, 15);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->colorIndex, 16);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->colorIndex, 1);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->axisGroupMask, 2); // kept
    // The rule also gives colour 2 its palette colour scaled by 0.625.
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->underSideLineColor,
              int32_t(ScaleColor(uint32_t(w->PaletteColor(1)), 0.625)));
    // The template itself moves on past the last curve, so the next use of it continues with
    // colour 2 and does not repeat the colours already given.
    EXPECT_EQ(CurvesOf(*d).curveTemplate->colorIndex, 2);
    Run(CM_TEMPLATE_DELETE);
    EXPECT_EQ(CurvesOf(*d).curveTemplate, nullptr);
}

// The pattern rule steps the last dash-and-gap pair of the code, then the first;
// a pattern switched off, or a curve without line, keeps its code.
TEST_F(PlotCurvesTest, TemplateAppliedStepsThePatternCodes) {
    // A pair moves one from gap to dash, 29, 38, 47, 56 and so on, and after 92 starts again at
    // 29. In a four-digit code the last pair steps first, and when it wraps it carries into the
    // first pair: 2992 gives 3829, then 3838 and 3847. In 9292 both wrap, giving 2929. A negative
    // code or a negative density stops the stepping, so all three curves get the same code.
    const struct {
        int16_t code, density;
        int16_t curves[3];
        int16_t templateAfter;
    } cases[] = {
        {29, 30, {29, 38, 47}, 56},
        {92, 30, {92, 29, 38}, 47},
        {2992, 30, {2992, 3829, 3838}, 3847},
        {9292, 30, {9292, 2929, 2938}, 2947},
        {-1111, 30, {-1111, -1111, -1111}, -1111},
        {29, -30, {29, 29, 29}, 29},
    };
    Diagram* d = AddDiagram(3);
    ChooseRows({0});
    Run(CM_TEMPLATE_FROMCURVE);
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    w->templateRules = 4;
    for (const auto& c : cases) {
        // The template is made once and only its code and density change from case to case.
        // Applying it overwrites whatever pattern the curves had from the case before, so the
        // cases do not influence each other.
        CurvesOf(*d).curveTemplate->patternCode = c.code;
        CurvesOf(*d).curveTemplate->patternDensity = c.density;
        ChooseRows({0, 1, 2});
        Run(CM_TEMPLATE_APPLY);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(CurvesOf(*d).CurveAt(i)->patternCode, c.curves[i]) << c.code << " " << i;
        EXPECT_EQ(CurvesOf(*d).curveTemplate->patternCode, c.templateAfter) << c.code;
    }
}

// Each new curve is shifted a little so that it does not hide the one before: the third gets X
// 0.04 and 1.04, while Y stays 0 and 1. The shifted values are compared with a tolerance because
// 0.02 has no exact binary form.
TEST_F(PlotCurvesTest, ThreeNewDefaultCurvesAndTheirEditors) {
    Diagram* d = AddDiagram(0);
    for (int i = 0; i < 3; ++i) {
        driver.OnNextModal([](win::Window& dialog) {
            // Without curves the copy cannot be chosen; 2-D is preset.
            EXPECT_EQ(static_cast<win::Dialog&>(dialog).IsDlgButtonChecked(2664), win::BST_CHECKED);
            win::TestDriver::Click(dialog, win::IDOK);
        });
        Run(CM_CURVE_NEW);
    }
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const Curve* c = CurvesOf(*d).CurveAt(i);
        const std::vector<double> x = Vals(c->DataArray(0));
        ASSERT_EQ(x.size(), 2u);
        EXPECT_NEAR(x[0], 0.02 * i, 1e-12);
        EXPECT_NEAR(x[1], 1 + 0.02 * i, 1e-12);
        EXPECT_EQ(Vals(c->DataArray(1)), (std::vector<double>{0, 1}));
        // The data editor is open for the user to type the values.
        auto* editor = static_cast<GridDialog*>(c->editor);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->IsCreated());
    }
    w->CloseCurveEditors(0, -1);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->editor, nullptr);
}

// "Neue Kurve" opens the new curve's data editor: cancelled there, the curve
// with its placeholder data goes again; given data with "Ok", the diagram's
// axes take the data into view.
TEST_F(PlotCurvesTest, ANewCurveLivesByTheDataItsEditorHandsOver) {
    Diagram* d = AddDiagram(0);
    // Both axes start with the range 0 to 1, which the value typed later exceeds by far. The axis
    // can only show it at the end if its range was really fitted again.
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        AddAxisFromDescEx(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 1, 0);
    }
    // Runs the command with its presets and returns the data editor of the last curve in the
    // diagram. The events are processed so that work put off by the command is done before the
    // editor is used.
    auto newCurve = [&] {
        driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
        Run(CM_CURVE_NEW);
        QApplication::processEvents();
        Curve* c = CurvesOf(*d).CurveAt(CurvesOf(*d).curveCount - 1);
        return c ? static_cast<GridDialog*>(c->editor) : nullptr;
    };
    GridDialog* cancelled = newCurve();
    ASSERT_NE(cancelled, nullptr);
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    win::TestDriver::Click(*cancelled, win::IDCANCEL);
    // The curve is looked for only after the event loop has had a turn, as the removal need not
    // happen inside the click itself. The editor pointer is not used again from here on.
    QApplication::processEvents();
    EXPECT_EQ(CurvesOf(*d).curveCount, 0) << "the cancelled new curve stayed";
    EXPECT_TRUE(driver.Boxes().empty());

    GridDialog* typed = newCurve();
    ASSERT_NE(typed, nullptr);
    DSetGrid& grid = *typed->Grid();
    // The cells are clicked by their place on the screen, so a grid that has not been painted yet
    // is painted first.
    if (grid.NotYetPainted() && grid.Widget()) grid.Widget()->repaint();
    QApplication::processEvents();
    gridtest::ClickCell(grid, 1, 1);
    gridtest::Type(grid, "50");
    // Return ends the entry in the cell; only then is the dialog's OK clicked.
    gridtest::Key(grid, Qt::Key_Return);
    win::TestDriver::Click(*typed, win::IDOK);
    QApplication::processEvents();
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    const double typedX = Vals(CurvesOf(*d).CurveAt(0)->DataArray(0)).back();
    EXPECT_GE(typedX, 50) << "the typed value did not arrive";
    EXPECT_GE(AxesOf(*d).AxisAt(0, 0)->rangeMax, typedX) << "the new data lie outside the axis";
}

// Successive new curves are told apart: each takes the next colour by the
// template rules, in a diagram with a curve template as in one without (where
// every new curve would otherwise copy the first one's style).
TEST_F(PlotCurvesTest, SuccessiveNewCurvesTakeSuccessiveColours) {
    // Run both ways, since the colour of a new curve has two possible starting points: the
    // diagram's template, or, without one, the curves already there.
    for (const bool withTemplate : {false, true}) {
        SCOPED_TRACE(withTemplate ? "with a template" : "without a template");
        w->RemoveAllDiagrams();
        Diagram* d = AddDiagram(0);
        if (withTemplate) {
            Curve* pattern = Curve::ConstructEmpty(kDiagram2D);
            // With 15 as the start the three curves get 15, 16 and 1, so this round also passes
            // the end of the colour range. Without a template the first colour is left open and
            // only the steps between neighbours are checked.
            pattern->colorIndex = 15;
            CurvesOf(*d).SetCurveTemplate(pattern);
        }
        for (int i = 0; i < 3; ++i) {
            driver.OnNextModal(
                [](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
            Run(CM_CURVE_NEW);
            QApplication::processEvents();
        }
        ASSERT_EQ(CurvesOf(*d).curveCount, 3);
        if (withTemplate) {
            EXPECT_EQ(CurvesOf(*d).CurveAt(0)->colorIndex, 15);
        }
        for (int32_t i = 1; i < 3; ++i) {
            const int16_t before = CurvesOf(*d).CurveAt(i - 1)->colorIndex;
            // After 16 the colours start again at 1.
            EXPECT_EQ(CurvesOf(*d).CurveAt(i)->colorIndex, before >= 16 ? 1 : before + 1)
                << "curve " << i;
        }
        // Each new curve has left a data editor open. They are closed here so that none is still
        // open when the next round removes the diagram.
        w->CloseCurveEditors(0, -1);
    }
}

// Data replaced in a curve that is already there are shown where they lie:
// the axes are fitted to them, whether typed into the curve's data editor or
// taken from a data set.
TEST_F(PlotCurvesTest, ReplacedCurveDataAreScaledIntoView) {
    struct Case {
        const char* what;
        std::function<void()> replace;
    };
    // Two ways to replace the data of the same curve. Both must bring X as well as Y outside the
    // range 0 to 3, because the loop below checks both axes.
    const Case cases[] = {
        {"typed into the data editor",
         [this] {
             // No list is answered here, as this command does not ask when the diagram has just
             // one curve.
             Run(CM_CURVE_EDITDATA);
             QApplication::processEvents();
             auto* editor = static_cast<GridDialog*>(CurvesOf(*w->Current()).CurveAt(0)->editor);
             // Inside a lambda a failed ASSERT leaves only the lambda. The test itself then goes
             // on, and the check that the data have changed stops it.
             ASSERT_NE(editor, nullptr);
             DSetGrid& grid = *editor->Grid();
             if (grid.NotYetPainted() && grid.Widget()) grid.Widget()->repaint();
             QApplication::processEvents();
             gridtest::ClickCell(grid, 1, 1);
             gridtest::Type(grid, "500");
             gridtest::Key(grid, Qt::Key_Return);
             gridtest::ClickCell(grid, 1, 2);
             gridtest::Type(grid, "-70");
             gridtest::Key(grid, Qt::Key_Return);
             win::TestDriver::Click(*editor, win::IDOK);
             QApplication::processEvents();
         }},
        {"taken from a data set",
         [this] {
             DataSet& set = client.Set(3);
             Fill(set.X, {100, 200, 300});
             Fill(set.Y, {-50, 70, 40});
             client.pick = 3;
             ChooseRows({0});
             Run(CM_CURVE_FROMSETCOPY);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->RemoveAllDiagrams();
        Diagram* d = AddDiagram(1);
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            AddAxisFromDescEx(*d, desc);
            // The range 0 to 3 already covers the curve's first data, 0 to 2 on both axes, so it
            // has to change only for the new values.
            AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 3, 0);
        }
        c.replace();
        // gtest evaluates the streamed message only when the assertion fails, and then there is at
        // least one box, so index 0 exists whenever it is read.
        ASSERT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        for (int32_t kind = 0; kind < 2; ++kind) {
            const std::vector<double> values = Vals(CurvesOf(*d).CurveAt(0)->DataArray(kind));
            ASSERT_FALSE(values.empty());
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            // Guards against an empty success: with the old data still in place the axis checks
            // below would hold without any fitting.
            ASSERT_TRUE(*high > 3 || *low < 0) << "the data did not change";
            // The range may end exactly at a value, up to rounding.
            const double slack = 1e-9 * (*high - *low);
            const Axis* axis = AxesOf(*d).AxisAt(kind, 0);
            EXPECT_LE(axis->rangeMin, *low + slack) << "axis " << kind;
            EXPECT_GE(axis->rangeMax, *high - slack) << "axis " << kind;
        }
    }
}

// The kind of diagram decides the preset: 2665 is checked instead of 2664. The copy, 2666, is
// disabled because this diagram has no curve to copy from. The result must have both a Z matrix
// and contour settings.
TEST_F(PlotCurvesTest, NewCurveInAContourDiagramIsThreeDimensional) {
    auto* d = NewDiagram(kDiagramContour);
    w->AddDiagram(d, 1, nullptr, -1);
    driver.OnNextModal([](win::Window& dialog) {
        auto& dlg = static_cast<win::Dialog&>(dialog);
        EXPECT_EQ(dlg.IsDlgButtonChecked(2665), win::BST_CHECKED);
        EXPECT_FALSE(dlg.GetDlgItem(2666)->IsWindowEnabled());
        win::TestDriver::Click(dialog, win::IDOK);
    });
    Run(CM_CURVE_NEW);
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    const Curve* c = CurvesOf(*d).CurveAt(0);
    EXPECT_TRUE(c->HasZMatrix());
    EXPECT_NE(c->Contour(), nullptr);
    w->CloseCurveEditors(0, -1);
}

// The copy is the third way of making a curve: it takes over the data object of the curve chosen
// in the list, so the two pointers are equal. There is nothing to type in, and therefore no editor
// opens. The choice is remembered as type 2 for the next time.
TEST_F(PlotCurvesTest, NewCopyOfACurveSharesItsData) {
    Diagram* d = AddDiagram(2);
    driver.OnNextModal([](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "Neue Kurve erzeugen");
        for (const std::string& p : win::LayoutProblems(*dialog.Widget()))
            ADD_FAILURE() << p;
        EXPECT_FALSE(
            win::SaveScreenshot(*dialog.Widget(), win::ScreenshotFolder(), "new_curve_2660")
                .empty());
        // The copy is chosen before a row is clicked in the list of curves; item 1 is the second
        // curve, whose data the new one must share.
        win::TestDriver::Click(dialog, 2666);
        auto* list = dynamic_cast<win::ListBox*>(dialog.ChildWithId(2662));
        QListWidget* widget = list->List();
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
                          widget->visualItemRect(widget->item(1)).center());
        win::TestDriver::Click(dialog, win::IDOK);
    });
    Run(CM_CURVE_NEW);
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->data, CurvesOf(*d).CurveAt(1)->data);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->editor, nullptr);
    EXPECT_EQ(CurveSettings().newCurveType, 2);
}

TEST_F(PlotCurvesTest, ExportToDataSetsContinuesAfterTheClientsChoice) {
    Diagram* d = AddDiagram(3);
    client.pick = 7;
    ChooseRows({0, 1, 2});
    Run(CM_CURVE_EXPORTTOSET);
    ASSERT_EQ(client.seen.size(), 3u);
    // Only the first curve leaves the choice to the user. After set 7 is picked, the others ask
    // for 8 and 9 by number, so three curves cost one question.
    const int32_t numbers[3] = {-2, 8, 9};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.seen[size_t(i)].kind, 0);
        EXPECT_EQ(client.seen[size_t(i)].number, numbers[i]);
        EXPECT_EQ(client.seen[size_t(i)].text, "K" + std::to_string(i + 1));
        EXPECT_EQ(Vals(&client.Set(7 + i).Y), Vals(CurvesOf(*d).CurveAt(i)->DataArray(1)));
        EXPECT_LT(CurvesOf(*d).CurveAt(i)->data->dataSetNumber, 0); // a copy: no reference
    }
}

// Moving differs from exporting in what the curve keeps: its number of a data set is set, and its
// arrays are the set's own, found by address. The second curve also goes to the next set, 5, after
// the picked 4.
TEST_F(PlotCurvesTest, MovingIntoDataSetsMakesTheCurvesReferToThem) {
    Diagram* d = AddDiagram(2);
    // This curve has X 0, 1, 2 and Y 1, 2, 3 but is shown with the axes swapped. What goes to the
    // set is the picture seen, so the set's X must be 1, 2, 3.
    CurvesOf(*d).CurveAt(1)->swapXY = 1;
    client.pick = 4;
    ChooseRows({0, 1});
    Run(CM_CURVE_MOVETOSET);
    for (int32_t i = 0; i < 2; ++i) {
        const Curve* c = CurvesOf(*d).CurveAt(i);
        EXPECT_EQ(c->data->dataSetNumber, 4 + i);
        EXPECT_EQ(c->DataArray(1), &client.Set(4 + i).Y);
    }
    // The swapped curve went out as shown, and still shows the same.
    EXPECT_EQ(Vals(&client.Set(5).X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(0)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(1)), (std::vector<double>{0, 1, 2}));
    std::string name;
    CurveDisplayName(name, *d, 1, 0);
    // Set index 5 reads as "DS 6", since the numbers shown count from 1.
    EXPECT_EQ(name, "Kurve 2 (DS 6): K2");
}

// The client returns 1000 in both cases, so the plot window can tell them apart only by the Number
// in the record: -1 passes without a word, while -3 brings up an error box naming the curve.
TEST_F(PlotCurvesTest, ExportFailureAndSilentCancel) {
    AddDiagram(1);
    client.pick = -1; // the user cancels the client's choice
    ChooseRows({0});
    Run(CM_CURVE_EXPORTTOSET);
    EXPECT_TRUE(driver.Boxes().empty());
    client.pick = -3; // a refused choice
    ChooseRows({0});
    Run(CM_CURVE_EXPORTTOSET);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.find("Übertragung von Kurve 1 in Datensatz "), 0u);
    EXPECT_NE(driver.Boxes()[0].text.find("Datentransfer nicht möglich!"), std::string::npos);
}

TEST_F(PlotCurvesTest, ReplacedByDataSetCopiesAndReferences) {
    Diagram* d = AddDiagram(2);
    DataSet& s3 = client.Set(3);
    Fill(s3.X, {5, 6});
    Fill(s3.Y, {7, 8});
    s3.name = "Messung";
    // The earlier reference s3 remains valid although this call may lengthen the client's list,
    // because the list holds pointers to its sets.
    DataSet& s4 = client.Set(4);
    Fill(s4.X, {1, 2, 3});
    Fill(s4.Y, {9, 9, 9});
    client.pick = 3;
    ChooseRows({0, 1});
    Run(CM_CURVE_FROMSETCOPY);
    ASSERT_EQ(client.seen.size(), 2u);
    EXPECT_EQ(client.seen[0].number, -2);
    EXPECT_EQ(client.seen[1].number, 4); // the set after the one just used
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(0)), (std::vector<double>{5, 6}));
    EXPECT_NE(CurvesOf(*d).CurveAt(0)->DataArray(0), &s3.X); // a copy
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "Messung");
    // The name of the set becomes the curve's name and also goes into the curve's first text,
    // there with "\{" in front.
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->texts[0].text, "\\{Messung");
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(1)), (std::vector<double>{9, 9, 9}));

    client.seen.clear();
    ChooseRows({1});
    client.pick = 4;
    Run(CM_CURVE_FROMSETREF);
    // Equal addresses prove the reference; the copy made before was recognised by an address that
    // differs from the set's.
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->DataArray(1), &s4.Y);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->data->dataSetNumber, 4);
    // Dereferencing fetches the curve's own set and keeps a copy.
    client.seen.clear();
    // Row 0 is the second curve here: the list offers only curves that refer to a data set, and
    // the first holds a copy.
    ChooseRows({0});
    Run(CM_CURVE_DEREFERENCE);
    ASSERT_EQ(client.seen.size(), 1u);
    EXPECT_EQ(client.seen[0].number, 4);
    EXPECT_NE(CurvesOf(*d).CurveAt(1)->DataArray(1), &s4.Y);
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(1)), (std::vector<double>{9, 9, 9}));
    EXPECT_LT(CurvesOf(*d).CurveAt(1)->data->dataSetNumber, 0);
}

// Curves that refer to sets that do not follow one another: the user picks the
// first curve's set; the further sets keep the curves' spacing when the choice
// says so, else they follow one after the other.
TEST_F(PlotCurvesTest, ReplacedBySetsThatKeepOrCloseTheirSpacing) {
    struct Case {
        int32_t bits;
        std::vector<int32_t> numbers; // as requested
    };
    // The curves' own sets 1, 3 and 7 lie 2 and 6 apart from the first. With 10 picked, keeping
    // the spacing asks for 12 and 16, and closing it asks for 11 and 12. Because the sets do not
    // follow one another, the first request carries -4 and not -2.
    const Case cases[] = {{kTransferKeepSpacing, {-4, 12, 16}}, {0, {-4, 11, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Diagram* d = AddDiagram(3);
        const int32_t own[3] = {1, 3, 7};
        for (int32_t i = 0; i < 3; ++i) {
            // The sets need usable data before a curve can refer to them, as an empty one would be
            // refused with an error box.
            Fill(client.Set(own[i]).X, {0, 1});
            Fill(client.Set(own[i]).Y, {1, 2});
            ChooseRows({i});
            client.pick = own[i];
            Run(CM_CURVE_FROMSETREF);
            ASSERT_EQ(CurvesOf(*d).CurveAt(i)->data->dataSetNumber, own[i]);
        }
        for (int32_t n = 10; n <= 16; ++n) {
            Fill(client.Set(n).X, {0, 1});
            // Every set's Y holds its own number, so the third curve's values tell which set
            // really arrived: 16, 16 with the spacing kept and 12, 12 without.
            Fill(client.Set(n).Y, {double(n), double(n)});
        }
        client.seen.clear();
        client.pick = 10;
        client.pickBits = c.bits;
        ChooseRows({0, 1, 2});
        Run(CM_CURVE_FROMSETCOPY);
        // Cleared again because the next round first assigns its sets one at a time, and those
        // picks must come without extra bits.
        client.pickBits = 0;
        ASSERT_EQ(client.seen.size(), 3u);
        EXPECT_EQ(client.seen[0].value, 1); // the choice starts at the curve's set
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(client.seen[i].number, c.numbers[i]) << i;
        EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(2)->DataArray(1)),
                  (std::vector<double>(2, double(c.numbers[2]))));
        EXPECT_TRUE(driver.Boxes().empty());
    }
}

// An empty set is answered like any other, but the kind of its data is unusable, and the plot
// window then shows the error. The text counts from 1: set 2 is "Datensatz 3". In the second half
// the number of boxes stays at 1, as a cancelled choice adds none.
TEST_F(PlotCurvesTest, ReplacingByAnUnusableDataSetShowsTheError) {
    AddDiagram(1);
    client.Set(2); // empty: no usable data
    client.pick = 2;
    ChooseRows({0});
    Run(CM_CURVE_FROMSETCOPY);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Übernahme von Datensatz 3 in Kurve 1: Die Daten haben eine ungegeignete Form!");
    client.pick = -1;
    ChooseRows({0});
    Run(CM_CURVE_FROMSETCOPY);
    EXPECT_EQ(driver.Boxes().size(), 1u); // cancelled silently
}

TEST_F(PlotCurvesTest, CurveChoiceNamesTheDiagramAndPresetsTheMarkedCurve) {
    AddDiagram(1);
    AddDiagram(3);
    w->SelectDiagram(1, -1);
    Diagram* d = w->Current();
    // Marking draws its markers into the shown window.
    frame.Widget()->resize(600, 420);
    frame.Widget()->show();
    w->MoveWindow(0, 0, 600, 420);
    w->ShowWindow(win::SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.Widget()->window()));
    w->Widget()->repaint();
    QCoreApplication::processEvents();
    DiagElement marked;
    // The third value is the index of the curve, so K3 is marked. No row is clicked in the dialog:
    // that the template ends up being K3 comes from the preset alone.
    marked.SetElement(*d, 32, 2, 0);
    w->MarkElement(marked, true);
    ASSERT_NE(w->MarkedObject(), nullptr);
    std::string caption;
    int preset = -1;
    driver.OnNextModal([&](win::Window& dialog) {
        caption = dialog.GetWindowText();
        preset = dynamic_cast<win::ListBox*>(dialog.ChildWithId(IDC_SEL_LIST))->GetSelIndex();
        win::TestDriver::Click(dialog, win::IDOK);
    });
    Run(CM_TEMPLATE_FROMCURVE);
    EXPECT_EQ(caption, "Kurvenvorlage aus Diagramm 2");
    EXPECT_EQ(preset, 2);
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    EXPECT_STREQ(CurvesOf(*d).curveTemplate->name, "K3");
}

TEST_F(PlotCurvesTest, DataOfAnotherCurveSurviveItsDeletion) {
    Diagram* d = AddDiagram(2);
    // Two dialogs in a row: first the curve that receives the data, then the one that supplies
    // them. The wrong way round, the first curve would keep its 0, 1, 2 and the check would fail.
    ChooseRows({0});
    ChooseRows({1});
    Run(CM_CURVE_FROMCURVE);
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{1, 2, 3}));
    CurvesOf(*d).DeleteCurve(1);
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{1, 2, 3}));
}

TEST_F(PlotCurvesTest, EditorTakesEditedValuesIntoTheCurve) {
    Diagram* d = AddDiagram(1);
    Run(CM_CURVE_EDITDATA); // one curve: no choice
    auto* editor = static_cast<GridDialog*>(CurvesOf(*d).CurveAt(0)->editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Title(), "Kurve 1: K1 - " + std::string(w->CaptionText()));
    // The editor edits a copy; taking it over writes the curve's arrays.
    Fill(*editor->Grid()->Y, {4, 5, 6});
    editor->Grid()->SetModified(true);
    const int before = frame.notices;
    ASSERT_TRUE(editor->TransferToOwner());
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{4, 5, 6}));
    EXPECT_GT(frame.notices, before);
    // A second command only brings the open editor forward.
    Run(CM_CURVE_EDITDATA);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->editor, editor);
    editor->Destroy(win::IDCANCEL);
    // The curve lets go of its editor at once, while the editor object itself still exists. The
    // child count is therefore taken now and compared after the event loop and DeleteCondemned
    // have run.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->editor, nullptr);
    // The closed editor object goes with the next turn of the event loop.
    const size_t children = w->Children().size();
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    EXPECT_EQ(w->Children().size(), children - 1);
}

// Three ways out with unsaved changes: closing the window and deleting the curve both ask and can
// be refused, while removing the diagram does not ask. The box count stays at 2 in the end because
// the removal adds none.
TEST_F(PlotCurvesTest, EditorWithChangesHoldsTheWindowAndGoesWithItsDiagram) {
    Diagram* d = AddDiagram(1);
    Run(CM_CURVE_EDITDATA);
    auto* editor = static_cast<GridDialog*>(CurvesOf(*d).CurveAt(0)->editor);
    ASSERT_NE(editor, nullptr);
    Fill(*editor->Grid()->Y, {4, 5, 6});
    editor->Grid()->SetModified(true);
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(w->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Geänderte Daten übernehmen ?");
    EXPECT_TRUE(editor->IsCreated()); // only asked
    // Deleting the curve asks the editor too; a refusal keeps the curve.
    driver.AnswerNextBox(win::IDCANCEL);
    ChooseRows({0});
    Run(CM_CURVE_DELETE);
    EXPECT_EQ(CurvesOf(*d).curveCount, 1);
    // Removing the diagram closes its editors without a question.
    w->RemoveDiagram(0, true);
    // The editor can still be asked here because its object is deleted only in a later turn of the
    // event loop, and no events are processed between the removal and this check.
    EXPECT_FALSE(editor->IsCreated());
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

TEST_F(PlotCurvesTest, EditingSharedDataAsksFirst) {
    Diagram* d = AddDiagram(1);
    // The snapshot is what makes the data shared; without it the command would open the editor
    // with no question. With the answer "No" no editor may appear.
    w->SnapshotCurrent(); // the undo copy shares the curve's data
    driver.AnswerNextBox(win::IDNO);
    Run(CM_CURVE_EDITDATA);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Achtung: Die Kurve wird referenziert, so dass Änderungen z.B. auch in "
              "Wiederherstellungs-Kopien eingehen!\n\nTrotzdem bearbeiten?");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->editor, nullptr);
    // Data of a data set go to the client's own grid when it has one.
    client.gridsAvailable = true;
    // The curve takes the addresses of the set's arrays while they are still empty. Filling them
    // afterwards changes the values but not the addresses, so the curve sees the new data.
    CurvesOf(*d).CurveAt(0)->SetArraysEx(&client.Set(5).X, &client.Set(5).Y, nullptr, true, false);
    Fill(client.Set(5).X, {1, 2});
    Fill(client.Set(5).Y, {3, 4});
    CurvesOf(*d).CurveAt(0)->data->dataSetNumber = 5;
    Run(CM_CURVE_EDITDATA);
    // Both commands asked the client for a grid. The first sent -1, for a curve without a data
    // set, and was answered 0; the second sent set 5 and was accepted, so the plot window opened
    // no editor of its own.
    EXPECT_EQ(client.grids, (std::vector<win::LPARAM>{-1, 5}));
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->editor, nullptr);
}

// The client offers no grid here, so the plot window's own editor opens after its warning. Taking
// over the values writes into the data set itself, not into a copy, and the client is told which
// set has changed.
TEST_F(PlotCurvesTest, EditorOfADataSetCurveTellsTheClient) {
    Diagram* d = AddDiagram(1);
    DataSet& s = client.Set(2);
    Fill(s.X, {1, 2});
    Fill(s.Y, {3, 4});
    CurvesOf(*d).CurveAt(0)->SetArraysEx(&s.X, &s.Y, nullptr, true, false);
    CurvesOf(*d).CurveAt(0)->data->dataSetNumber = 2;
    driver.AnswerNextBox(win::IDYES); // "Die Daten werden so referenziert ..."
    Run(CM_CURVE_EDITDATA);
    auto* editor = static_cast<GridDialog*>(CurvesOf(*d).CurveAt(0)->editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Achtung: Die Daten werden so referenziert", 0), 0u);
    Fill(*editor->Grid()->Y, {7, 8});
    editor->Grid()->SetModified(true);
    ASSERT_TRUE(editor->TransferToOwner());
    EXPECT_EQ(Vals(&s.Y), (std::vector<double>{7, 8})); // the data set itself
    EXPECT_EQ(client.offers, (std::vector<win::LPARAM>{2}));
    w->CloseCurveEditors(0, 0);
}

// A path in the test program's own temporary folder, with no file there yet.
std::string TempName(const char* name) {
    // Static, so all calls share one folder that lasts until the program ends. A file left by an
    // earlier call is removed, so that each caller starts without one; removing a file that is not
    // there is no error.
    static TempFolder folder;
    const std::string path = folder.File(name);
    std::filesystem::remove(path);
    return path;
}

// A plot file holding one diagram with `curves` curves (colour indexes 5, 6,
// ...) and, when asked, a template of colour index 9.
std::string PlotFileWith(int32_t curves, bool withTemplate) {
    // Counts the calls so that each file gets its own name, and two files made in one test do not
    // overwrite each other.
    static int counter = 0;
    const std::string name =
        TempName(("plot_curves_" + std::to_string(++counter) + ".dgm").c_str());
    DiagramPtr diagram = MakeDiagram(kDiagram2D);
    Diagram& d = *diagram;
    for (int32_t i = 0; i < curves; ++i)
        AddCurveFromArrays(d, Values({0, 1}), Values({1, 2}), nullptr, 1, true, false)
            ->SetColor(5 + i);
    if (withTemplate) {
        // Made from the first curve and then given a colour of its own, so that 9 in a result can
        // only come from the template and 5 or 6 only from a curve.
        MakeTemplateFromCurve(d, 0);
        CurvesOf(d).curveTemplate->SetColor(9);
    }
    if (curves == 0 && withTemplate) CurvesOf(d).DeleteCurve(-1);
    xdfile file;
    // Success is a null pointer here. The function returns a string, and gtest's ASSERT macros can
    // be used only in functions returning void, so a failure is reported with EXPECT and the
    // function carries on.
    EXPECT_EQ(file.CreateFile(name.c_str(), 0, "Test"), nullptr);
    EXPECT_EQ(WriteDiagram(file, d, kDiagramFullId, ""), nullptr);
    return name;
}

TEST_F(PlotCurvesTest, TemplateLoadedFromAPlotFile) {
    Diagram* d = AddDiagram(1);
    const std::string file = PlotFileWith(2, true);
    std::vector<std::string> texts;
    std::string caption;
    // The template stands last in the list, after the two curves, and is preselected, so OK
    // without a click takes it.
    ChooseRows({}, &caption, &texts); // OK on the preset: the template
    w->LoadTemplateFromFile(file.c_str());
    EXPECT_EQ(caption, std::filesystem::path(file).filename().string());
    EXPECT_EQ(texts, (std::vector<std::string>{"Kurve 1", "Kurve 2", "Kurvenvorlage"}));
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    EXPECT_EQ(CurvesOf(*d).curveTemplate->colorIndex, 9);
    // A curve of the file becomes the template, without its data.
    ChooseRows({1});
    w->LoadTemplateFromFile(file.c_str());
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    // The second curve of the file has colour 5 + 1. Its points must not come along: a template
    // holds style only.
    EXPECT_EQ(CurvesOf(*d).curveTemplate->colorIndex, 6);
    EXPECT_EQ(CurvesOf(*d).curveTemplate->PointCount(), 0);
    // Both are recorded: undo twice leaves the diagram without a template.
    Run(CM_PLOT_UNDO);
    EXPECT_EQ(CurvesOf(*w->Current()).curveTemplate->colorIndex, 9);
    Run(CM_PLOT_UNDO);
    EXPECT_EQ(CurvesOf(*w->Current()).curveTemplate, nullptr);
    std::filesystem::remove(file);
}

// F1 in the questions of the plot window's curve commands, pressed while each
// stands: each opens the part of the help that explains it.
TEST_F(PlotCurvesTest, F1InTheQuestionsOfTheCurveCommandsOpensTheirParts) {
    AddDiagram(2);
    // A plot file of two diagrams: loading a template from it asks which one.
    const std::string file = TempName("zwei_diagramme.dgm");
    {
        // Written inside a block of its own, so that the file object is gone before the command
        // opens the same file for reading.
        xdfile out;
        ASSERT_EQ(out.CreateFile(file.c_str(), 0, "Test"), nullptr);
        for (int i = 0; i < 2; ++i) {
            DiagramPtr diagram = MakeDiagram(kDiagram2D);
            AddCurveFromArrays(*diagram, Values({0, 1}), Values({1, 2}), nullptr, 1, true, false);
            ASSERT_EQ(WriteDiagram(out, *diagram, kDiagramFullId, ""), nullptr);
        }
    }
    struct Row {
        const char* name;
        std::function<void()> open;
        const char* expected;
    };
    const Row rows[] = {
        {"Kurvenvorlage laden: welches Diagramm", [&] { w->LoadTemplateFromFile(file.c_str()); },
         "plotfenster.html#laden"},
        {"Stile aller Kurven: Symbolgröße", [&] { Run(CM_CURVES_SYMBOLON + 2); },
         "plot-dialoge.html#kurve"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each question, so that exactly one topic is counted each time. The
        // comparison of the modal runs shows that the command really opened one dialog.
        HelpTopicRecorder help;
        std::string title;
        const int runs = driver.ModalRuns();
        PressF1InNextDialog(driver, title);
        row.open();
        EXPECT_EQ(driver.ModalRuns(), runs + 1);
        ASSERT_EQ(help.topics.size(), 1u) << title;
        EXPECT_EQ(TopicMisses(help.topics[0], row.expected), "") << title;
    }
    std::filesystem::remove(file);
}

TEST_F(PlotCurvesTest, TemplateFromAFileWithoutCurvesIsAnError) {
    AddDiagram(1);
    const std::string file = PlotFileWith(0, false);
    w->LoadTemplateFromFile(file.c_str());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Das Diagramm enthält keine Kurvenvorlage und keine Kurve!");
    EXPECT_EQ(CurvesOf(*w->Current()).curveTemplate, nullptr);
    std::filesystem::remove(file);
}

// A data file with the sets "Alpha" (X/Y), "Beta" (a grid) and "Gamma" (X/Y).
std::string DataFile() {
    const std::string name = TempName("plot_curves_data.xdf");
    xdfile file;
    EXPECT_EQ(file.CreateFile(name.c_str(), 0, "Daten"), nullptr);
    d2DSet alpha, beta, gamma;
    Fill(alpha.X, {1, 2});
    Fill(alpha.Y, {3, 4});
    Fill(beta.X, {0, 1});
    Fill(beta.Y, {0, 1});
    const int32_t sizes[2] = {2, 2};
    beta.Z.ConstructN(kArryDouble, 2, sizes);
    beta.Z.Ramp(0, 1);
    // Beta is the only set that is given a Z array and the only one for which this flag is
    // cleared.
    beta.noZ = 0;
    Fill(gamma.X, {5, 6, 7});
    Fill(gamma.Y, {8, 9, 10});
    EXPECT_EQ(file.WriteDataSet(alpha, 0, 0, "Alpha", 0), nullptr);
    EXPECT_EQ(file.WriteDataSet(beta, 0, 0, "Beta", 0), nullptr);
    EXPECT_EQ(file.WriteDataSet(gamma, 0, 0, "Gamma", 0), nullptr);
    return name;
}

// The entries keep their numbers from the file: a 2-D diagram is offered sets 1 and 3, so row 1 is
// Gamma, and a 3-D diagram is offered set 2 alone. The last argument of LoadCurveData is the curve
// to fill, or, when negative, the most new curves allowed: -2 lets two sets become two curves.
TEST_F(PlotCurvesTest, CurveDataFromADataFileOfTheDiagramsKind) {
    Diagram* d = AddDiagram(1);
    const std::string file = DataFile();
    std::vector<std::string> texts;
    std::string prompt;
    driver.OnNextModal([&](win::Window& dialog) {
        texts = ListTexts(dialog);
        prompt = static_cast<win::Dialog&>(dialog).GetDlgItemText(IDC_SEL_PROMPT);
        ClickEntry(dialog, 1);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    EXPECT_TRUE(w->LoadCurveData(file.c_str(), d, 0));
    EXPECT_EQ(texts, (std::vector<std::string>{"Datensatz 1", "Datensatz 3"}));
    EXPECT_EQ(prompt, "Welcher Datensatz soll gelesen werden?");
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{8, 9, 10}));
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "Gamma");
    // Up to two new curves: both sets become curves.
    ChooseRows({0, 1});
    EXPECT_TRUE(w->LoadCurveData(file.c_str(), d, -2));
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(0)), (std::vector<double>{1, 2}));
    EXPECT_STREQ(CurvesOf(*d).CurveAt(2)->name, "Gamma");
    // A 3-D diagram offers the grid only.
    auto* d3 = NewDiagram(kDiagram3D);
    w->AddDiagram(d3, 1, nullptr, -1);
    w->SelectDiagram(1, -1);
    ChooseRows({0}, nullptr, &texts);
    EXPECT_TRUE(w->LoadCurveData(file.c_str(), d3, -1));
    EXPECT_EQ(texts, (std::vector<std::string>{"Datensatz 2"}));
    ASSERT_EQ(CurvesOf(*d3).curveCount, 1);
    EXPECT_TRUE(CurvesOf(*d3).CurveAt(0)->HasZMatrix());
    std::filesystem::remove(file);
}

TEST_F(PlotCurvesTest, FileCommandsAskForTheirFiles) {
    Diagram* d = AddDiagram(1);
    const std::string data = DataFile();
    const std::string plot = PlotFileWith(1, true);
    std::vector<win::FileDialogRequest> asked;
    std::vector<std::string> answers = {data, plot};
    // The n-th request gets the n-th answer, so the files must be listed in the order of the
    // commands. The hook holds references to variables of this test and is therefore removed again
    // before they go.
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& r) {
        asked.push_back(r);
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {answers[asked.size() - 1]};
        result.filterIndex = r.filterIndex;
        return std::optional<win::FileDialogResult>(result);
    });
    ChooseRows({0}); // the curve
    ChooseRows({0}); // the data set
    Run(CM_CURVE_FROMFILE);
    ChooseRows({}); // the template of the file
    Run(CM_TEMPLATE_LOAD);
    win::SetFileDialogHookForTesting({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Datensatz in eine Kurve laden");
    EXPECT_EQ(asked[0].defaultExt, "xdf");
    EXPECT_EQ(asked[0].filterIndex, 2);
    EXPECT_EQ(asked[1].title, "Kurvenvorlage laden (*.dgm)");
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{3, 4}));
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    EXPECT_EQ(CurvesOf(*d).curveTemplate->colorIndex, 9);
    std::filesystem::remove(data);
    std::filesystem::remove(plot);
}

TEST_F(PlotCurvesTest, CurveDataFromTheCurvesOfAFile) {
    Diagram* d = AddDiagram(1);
    const std::string name = TempName("plot_curves_mixed.xdf");
    {
        xdfile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, "Daten"), nullptr);
        d2DSet set;
        Fill(set.X, {1, 2});
        Fill(set.Y, {3, 4});
        ASSERT_EQ(file.WriteDataSet(set, 0, 0, "Satz", 0), nullptr);
        DiagramPtr source = MakeDiagram(kDiagram2D);
        Curve* c =
            AddCurveFromArrays(*source, Values({7, 8}), Values({9, 10}), nullptr, 1, true, false);
        c->SetName("Gespeichert");
        ASSERT_EQ(WriteCurve(file, *c, 0, "", false), nullptr);
    }
    std::vector<std::string> texts;
    // The box comes before the list: "Yes" limits the list to the stored curves, and "No" lists
    // the data records instead. The curve's own data count as a record too, so the same file then
    // shows two data sets although only one was written as such.
    driver.AnswerNextBox(win::IDYES);
    ChooseRows({0}, nullptr, &texts);
    EXPECT_TRUE(w->LoadCurveData(name.c_str(), d, 0));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Die Datei enthält neben anderen Daten auch Kurven.", 0),
              0u);
    EXPECT_EQ(texts, (std::vector<std::string>{"Kurve 1"}));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{9, 10}));
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "Gespeichert");
    // No: the data sets are offered, the curve's own data record among them.
    driver.AnswerNextBox(win::IDNO);
    ChooseRows({0}, nullptr, &texts);
    EXPECT_TRUE(w->LoadCurveData(name.c_str(), d, 0));
    EXPECT_EQ(texts, (std::vector<std::string>{"Datensatz 1", "Datensatz 2"}));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{3, 4}));
    std::filesystem::remove(name);
}

TEST_F(PlotCurvesTest, CurveDataFromTextAndUnknownFiles) {
    Diagram* d = AddDiagram(1);
    const std::string text = TempName("plot_curves_werte.txt");
    // Each line is one point: the first column becomes X 1, 3, 5 and the second Y 2, 4, 6. The
    // import dialog is accepted with its presets.
    std::ofstream(text) << "1 2\n3 4\n5 6\n";
    driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
    EXPECT_TRUE(w->LoadCurveData(text.c_str(), d, 0));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(0)), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{2, 4, 6}));
    // The same X/Y data do not fit a 3-D diagram.
    auto* d3 = NewDiagram(kDiagram3D);
    w->AddDiagram(d3, 1, nullptr, -1);
    driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
    EXPECT_FALSE(w->LoadCurveData(text.c_str(), d3, -1));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Die Form (Dimensionalität) der Daten passt nicht zum Diagramm!");
    EXPECT_EQ(CurvesOf(*d3).curveCount, 0);
    const std::string odd = TempName("plot_curves_odd.bin");
    // The length is given because the bytes contain zeros; built without it, the string would end
    // after the first two. No dialog is queued, since such a file must be refused before any
    // import dialog.
    std::ofstream(odd, std::ios::binary) << std::string("\x01\x02\x00\xff\xfe\x00\x07", 7);
    EXPECT_FALSE(w->LoadCurveData(odd.c_str(), d, 0));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NE(driver.Boxes()[1].text.find("Ungeeignetes oder unbekanntes Dateiformat!"),
              std::string::npos);
    std::filesystem::remove(text);
    std::filesystem::remove(odd);
}

// "Aus Datei laden" of 15,991 scattered x, y, z points (a damaged file whose
// grid would have 250 million cells) into a 3-D diagram: the grid question is
// asked; "Nein" makes a curve of the points, and "Ja" meets the grid's bound,
// told in the import's error box, and the points become the curve all the same.
TEST_F(PlotCurvesTest, ScatteredPointsFromATextFileAskForTheGridAndStayPoints) {
    // One diagram serves both rounds, so the newest curve is looked up at the end of the list. The
    // boxes are cleared at the start of each round because the checks count from the first one.
    auto* d3 = NewDiagram(kDiagram3D);
    w->AddDiagram(d3, 1, nullptr, -1);
    const std::string text =
        VELQUO_TEST_DATA_DIR "/damaged/text_xyz_scattered_16k_points_grid_4gib.txt";
    for (const int answer : {win::IDNO, win::IDYES}) {
        SCOPED_TRACE(answer == win::IDYES ? "Ja" : "Nein");
        driver.ClearBoxes();
        // The text format's dialog: x, y and z in three columns.
        driver.OnNextModal([](win::Window& dialog) {
            win::TestDriver::Click(dialog, IDC_TEXT_LAYOUT0 + kTextColTriples);
            win::TestDriver::TypeText(dialog, IDC_TEXT_COMMENTS, "0");
            win::TestDriver::TypeText(dialog, IDC_TEXT_X, "1");
            win::TestDriver::TypeText(dialog, IDC_TEXT_Y, "2");
            win::TestDriver::TypeText(dialog, IDC_TEXT_Z, "3");
            win::TestDriver::Click(dialog, win::IDOK);
        });
        driver.AnswerNextBox(answer);
        EXPECT_TRUE(w->LoadCurveData(text.c_str(), d3, -1));
        ASSERT_GE(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Koordinatenliste(n) in ein 2D-Grid einordnen?\n(Weitere Umrechnungen s. Menü "
                  "\"Filter | Umformen\")");
        EXPECT_EQ(driver.Boxes()[0].caption, "Textdatei importieren:");
        if (answer == win::IDYES) {
            ASSERT_EQ(driver.Boxes().size(), 2u);
            EXPECT_EQ(driver.Boxes()[1].text.rfind("Ein Raster aus ", 0), 0u)
                << driver.Boxes()[1].text;
            EXPECT_EQ(driver.Boxes()[1].caption, "Fehler beim Textimport");
        } else {
            EXPECT_EQ(driver.Boxes().size(), 1u);
        }
        ASSERT_GE(CurvesOf(*d3).curveCount, 1);
        const Curve* c = CurvesOf(*d3).CurveAt(CurvesOf(*d3).curveCount - 1);
        // No Z matrix but 15991 Z values: the curve holds the points themselves, none lost,
        // whichever answer was given.
        EXPECT_FALSE(c->HasZMatrix());
        EXPECT_EQ(Vals(c->DataArray(2)).size(), 15991u);
    }
}

// "Aus Datei laden" with a workbook: the block the person marks in the office is
// split as "2D Datenfeld importieren:" says, and the parts beyond the chosen
// curve go into the curves after it or into new curves as "2D Datenfeld
// splitten:" decides.
TEST_F(PlotCurvesTest, CurveDataFromAWorkbookSplitIntoCurves) {
    SKIP_WITHOUT_OFFICE();
    Diagram* d = AddDiagram(2);
    const std::string book = TempName("plot_curves_mappe.xlsx");
    {
        std::string why;
        ASSERT_TRUE(WriteMeasurementWorkbook(book, &why)) << why;
    }
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& r) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {book};
        result.filterIndex = r.filterIndex;
        return std::optional<win::FileDialogResult>(result);
    });
    // The block with its header row, each time; the last import is cancelled.
    RangeMarker person({"A1:C4", "A1:C4", "A1:C4"}, {});
    // The second round builds on the first. With the first button the second part goes into the
    // curve that follows, so the count stays 2. With the second button it becomes a new curve at
    // index 2, and the count rises to 3.
    const struct {
        int button;
        int32_t curves;
        const char* second; // the name the second part's curve starts with
        int32_t at;         // and its place
    } cases[] = {
        {IDC_CHOICE1, 2, "Druck vs. Zeit", 1},
        {IDC_CHOICE2, 3, "Druck vs. Zeit", 2},
    };
    for (const auto& c : cases) {
        ChooseRows({0}); // the curve
        std::string caption, question;
        // Two dialogs follow each other, the import and then the split, so two answers are queued.
        // They write to variables of this round, which is fine because both run inside the command
        // below.
        driver.OnNextModal([&](win::Window& dialog) {
            caption = dialog.GetWindowText();
            win::TestDriver::Click(dialog, win::IDOK);
        });
        driver.OnNextModal([&](win::Window& dialog) {
            question = dialog.GetWindowText();
            win::TestDriver::Click(dialog, c.button);
        });
        Run(CM_CURVE_FROMFILE);
        EXPECT_EQ(caption, "2D Datenfeld importieren:");
        EXPECT_EQ(question, "2D Datenfeld splitten:");
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
        ASSERT_EQ(CurvesOf(*d).curveCount, c.curves);
        EXPECT_EQ(std::string(CurvesOf(*d).CurveAt(0)->name).rfind("Wert vs. Zeit", 0), 0u)
            << CurvesOf(*d).CurveAt(0)->name;
        EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(0)), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(0)->DataArray(1)), (std::vector<double>{10, 20, 30}));
        const Curve* second = CurvesOf(*d).CurveAt(c.at);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::string(second->name).rfind(c.second, 0), 0u) << second->name;
        EXPECT_EQ(Vals(second->DataArray(1)), (std::vector<double>{100, 200, 300}));
    }
    // Cancelled, the split changes nothing.
    ChooseRows({0});
    CancelNextDialog();
    Run(CM_CURVE_FROMFILE);
    EXPECT_EQ(CurvesOf(*d).curveCount, 3);
    win::SetFileDialogHookForTesting({});
    std::filesystem::remove(book);
}

// Two columns marked one after the other make one curve of X and Y, with the
// question for more values after each; a prompt cancelled changes nothing.
TEST_F(PlotCurvesTest, CurveDataFromColumnsMarkedInTurn) {
    SKIP_WITHOUT_OFFICE();
    Diagram* d = AddDiagram(2);
    const std::string book = TempName("plot_curves_spalten.xlsx");
    {
        std::string why;
        ASSERT_TRUE(WriteMeasurementWorkbook(book, &why)) << why;
    }
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& r) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {book};
        result.filterIndex = r.filterIndex;
        return std::optional<win::FileDialogResult>(result);
    });
    {
        // Two ranges, and after each the question whether more follows: "Yes" after the X column,
        // "No" after the Y column. That makes the four texts counted below. The ranges leave out
        // the header row, and the curve gets a general import name.
        RangeMarker person({"A2:A4", "C2:C4"}, {win::IDYES, win::IDNO});
        ChooseRows({1});
        Run(CM_CURVE_FROMFILE);
        EXPECT_EQ(person.texts.size(), 4u);
    }
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(0)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(1)), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(std::string(CurvesOf(*d).CurveAt(1)->name).rfind("Excel-Import", 0), 0u)
        << CurvesOf(*d).CurveAt(1)->name;
    {
        // An empty range stands for a prompt that was cancelled. The curve must keep the values of
        // the import before.
        RangeMarker person({""}, {});
        ChooseRows({1});
        Run(CM_CURVE_FROMFILE);
    }
    EXPECT_EQ(Vals(CurvesOf(*d).CurveAt(1)->DataArray(1)), (std::vector<double>{100, 200, 300}));
    win::SetFileDialogHookForTesting({});
    std::filesystem::remove(book);
}

TEST_F(PlotCurvesTest, DisplayNamesByStyle) {
    Diagram* d = AddDiagram(2);
    // Only the number is set, with no data set behind it; the name needs nothing more and shows it
    // counted from 1, as "DS 5".
    CurvesOf(*d).CurveAt(1)->data->dataSetNumber = 4;
    MakeTemplateFromCurve(*d, 0);
    const struct {
        int32_t index;
        uint32_t style;
        const char* text;
    } cases[] = {
        {1, 0, "Kurve 2 (DS 5): K2"},
        {1, kCdnNumberFirst | kCdnNoDataSet, "2. Kurve: K2"},
        {1, kCdnBareNumber, "2: K2"},
        {1, kCdnNoName | kCdnLeadComma | kCdnTrailColon, ", Kurve 2 (DS 5): "},
        {2, kCdnTemplate | kCdnLeadComma, ", Kurvenvorlage"},
    };
    for (const auto& k : cases) {
        std::string out;
        EXPECT_TRUE(CurveDisplayName(out, *d, k.index, k.style));
        EXPECT_EQ(out, k.text);
    }
    std::string out;
    EXPECT_FALSE(CurveDisplayName(out, *d, 2, 0));
}

} // namespace
