// The client's plot requests on a real client and a real plot window: one table
// of requests, each sent as the client-request message to a plot holding a 2-D
// diagram with three curves, and the diagram records checked afterwards.
#include "support/shell/dset_test_support.h"

#include "cmdlang/plot_requests.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_container.h"
#include "platform/base/clipboard.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_request.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "plot/model/diagram_ptr.h"

#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Plot windows get the id 15302 plus their plot number, so plot 1 is 15303 and plot 3 is 15305.
// The tests count on the fixture's plot being the first one.
constexpr int32_t kFirstPlotId = 15303;

// Builds plot 1 through the same request message the tests exercise, so every test starts with one
// 2-D diagram holding three curves drawn from the arrays x and y. The helpers return the answer
// that the client writes back into the request.
class PlotRequestTest : public DataSetTest {
protected:
    // The base set-up comes first because the requests go to its client. The arrays must be filled
    // before AddArrays, which hands their addresses to the plot. The Y range from -2 to 8 is what
    // the axis scaling case later relies on.
    void SetUp() override {
        DataSetTest::SetUp();
        Store(x, {0, 1, 2, 3, 4});
        Store(y, {-2, 0, 4, 6, 8});
        // Code 17 in mode 2 makes a new plot. It has no window to address yet, hence the 0 for the
        // window.
        ClientRequest make = Plot(0, 17, 0, 2);
        ASSERT_EQ(Send(make), shell::kRequestDone);
        id = make.Value;
        // Turns the window id back into a plot number: 15303 - 15302 = 1.
        plot = FindPlotWindow(client, id - 15302);
        ASSERT_NE(plot, nullptr);
        ASSERT_EQ(AddDiagram(), 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(AddArrays({0, 0}), i + 1);
        // Building the diagram and its curves counts as a change, so the mark is cleared to let a
        // test see only what its own request does.
        plot->modified = 0;
    }

    // Value carries the code on the way in and the answer on the way out, so a request has to be
    // built anew before it is sent again. What b and c mean depends on the code: a number, a mode,
    // or the address of a list, a text or a record.
    ClientRequest Plot(int32_t window, int32_t code, intptr_t b, intptr_t c) {
        ClientRequest r;
        r.Number = kCoPlot;
        r.Value = code;
        r.ArgA = window;
        r.ArgB = b;
        r.ArgC = c;
        return r;
    }
    // The request travels by address and is answered in place. The message result only says
    // whether the code was accepted; whether the request achieved anything stands in Value, which
    // can be 0 although the result is kRequestDone.
    win::LRESULT Send(ClientRequest& r) {
        return client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r));
    }
    // The answer of a code to this plot with the list and the record.
    int32_t Ask(int32_t code, std::vector<int32_t>& list, intptr_t c) {
        // Only the address of the list is passed, not its length, so the caller must supply as
        // many entries as the code reads or writes. Code 1051 with c = 1, for example, fills in
        // the entries after the first two.
        ClientRequest r = Plot(id, code, reinterpret_cast<intptr_t>(list.data()), c);
        EXPECT_EQ(Send(r), shell::kRequestDone) << code;
        return r.Value;
    }
    // Answers the number of the new diagram, counted from 1. The type goes as a plain number
    // together with -11111 in ArgC; the template request in CreationAndLookup sends a file name
    // with 0 there instead.
    int32_t AddDiagram(int32_t type = 2) {
        ClientRequest r = Plot(id, 1061, type, -11111);
        Send(r);
        return r.Value;
    }
    // The first list entry picks the diagram. The answer is the new curve's number in that
    // diagram, counted from 1, or 0 when there is no such diagram. The source record lives only
    // for the call, which is enough because the plot copies the arrays.
    int32_t AddArrays(std::vector<int32_t> list) {
        CmdCurveSource source;
        source.x = &x;
        source.y = &y;
        return Ask(1044, list, reinterpret_cast<intptr_t>(&source));
    }
    // Requests number diagrams from 1, but the page counts from 0. The page must hold at least one
    // diagram, since the result is dereferenced unchecked.
    Diagram& First() { return *plot->page.DiagramAt(0); }

    Arry x, y;
    int32_t id = 0;
    PlotWindow* plot = nullptr;
    // Being a member, the driver is in place for the whole test and collects the message boxes
    // that requests raise.
    win::TestDriver driver;
};

// One request: the list after the diagram and curve numbers, the record, the
// answer and what the diagram holds afterwards.
struct Case {
    const char* name;
    int32_t code;
    // The complete list as sent, including the diagram and curve or axis numbers in front. A
    // diagram number of 0 means the current diagram.
    std::vector<int32_t> list;
    // Called just before the request is sent, so that several cases can fill the same static
    // record with their own values. Null sends 0 as the record.
    std::function<intptr_t()> record;
    int32_t answer;
    // May be null where the answer and the modified mark say enough.
    std::function<void(Diagram&)> check;
    // The diagram changes although the answer is 0.
    bool changesWithoutAnswer = false;
};

// Runs every case against a freshly built diagram, so the cases do not depend on their order and a
// new one can be put in anywhere.
TEST_F(PlotRequestTest, EachCodeChangesTheDiagramAsAsked) {
    // The records are static so that the lambdas can use them without a capture and the addresses
    // they return stay valid until the request has been handled.
    static CmdAxisValues axis;
    static const char* diagramTexts[2];
    static double geometry[6];
    static double reference[6];
    static int32_t styleSource[3];
    const std::vector<Case> cases = {
        {"delete a curve that does not exist",
         1047,
         {0, 5},
         nullptr,
         0,
         [](Diagram& d) { EXPECT_EQ(CurvesOf(d).curveCount, 3); }},
        {"delete curve 2",
         1047,
         {0, 2},
         nullptr,
         1,
         [](Diagram& d) { EXPECT_EQ(CurvesOf(d).curveCount, 2); }},
        {"delete curve 0 deletes the first",
         1047,
         {1, 0},
         nullptr,
         1,
         [](Diagram& d) { EXPECT_EQ(CurvesOf(d).curveCount, 2); }},
        {"delete all curves",
         1047,
         {0, -1},
         nullptr,
         1,
         [](Diagram& d) { EXPECT_EQ(CurvesOf(d).curveCount, 0); }},
        {"line style, -1 keeps",
         1050,
         {0, 1, 3, -1, 250, 1},
         nullptr,
         1,
         [](Diagram& d) {
             // Curve 1 of the list is index 0 here. The entries 3, -1, 250, 1 are the pattern, its
             // density, the width and the interpolation; the -1 leaves the density at its default.
             const LineStyle s = CurvesOf(d).CurveAt(0)->GetLineStyle();
             EXPECT_EQ(s.patternCode, 3);
             EXPECT_EQ(s.patternDensity, DefaultLineStyle.patternDensity);
             EXPECT_EQ(s.lineWidth, 250);
             EXPECT_EQ(s.interpolation, 1);
         }},
        {"colours set, -2 keeps and -1 is the default colour",
         1051,
         {0, 2, 4, 0x112233, -2, -1, 0x445566},
         [] { return intptr_t(0); },
         1,
         [](Diagram& d) {
             // After the two numbers, the entries go to colorIndex, borderColor, topColor,
             // bottomColor and underSideLineColor in that order. The -2 leaves topColor as it was,
             // while -1 writes kDefaultColor into bottomColor.
             const Curve& c = *CurvesOf(d).CurveAt(1);
             EXPECT_EQ(c.colorIndex, 4);
             EXPECT_EQ(c.borderColor, 0x112233);
             EXPECT_EQ(c.topColor, DefaultCurveColors.topColor);
             EXPECT_EQ(c.bottomColor, kDefaultColor);
             EXPECT_EQ(c.underSideLineColor, 0x445566);
         }},
        {"symbol 5 is stored as 8",
         1054,
         {0, 3, 5, 7},
         nullptr,
         1,
         [](Diagram& d) {
             EXPECT_EQ(CurvesOf(d).CurveAt(2)->symbolType, 8);
             EXPECT_EQ(CurvesOf(d).CurveAt(2)->symbolSize, 7);
         }},
        {"negative symbol keeps the type",
         1054,
         {0, 2, -1, 9},
         nullptr,
         1,
         [](Diagram& d) {
             // Curve 3 is untouched and so shows the default type. Curve 1 would not do for the
             // comparison, as the loop gives it symbol 9.
             EXPECT_EQ(CurvesOf(d).CurveAt(1)->symbolType, CurvesOf(d).CurveAt(2)->symbolType);
             EXPECT_EQ(CurvesOf(d).CurveAt(1)->symbolSize, 9);
         }},
        {"colour coding",
         1052,
         {0, 1, 3, 2, 0x0000FF, -2, 2147483647, 40},
         nullptr,
         1,
         [](Diagram& d) {
             // The fourth list entry, 2, is the colour source; the 3 before it is the targets
             // value, which is checked in the data set test below.
             const Curve& c = *CurvesOf(d).CurveAt(0);
             EXPECT_EQ(c.colorSource, 2);
             EXPECT_EQ(c.lowerLimitColor, 0x0000FF);
             EXPECT_EQ(c.colorEmphasis, 40);
         }},
        {"colour reference by mask",
         1053,
         {0, 1, 0x2 | 0x10},
         [] {
             // Each mask bit selects the value with the same index: 0x2 takes values[1] = 0.25 and
             // 0x10 takes values[4] = 150. The nines stand in places that are not selected, so a
             // value copied by mistake would show.
             const double values[6] = {0, 0.25, 9, 9, 150, 9};
             std::memcpy(reference, values, sizeof values);
             return reinterpret_cast<intptr_t>(reference);
         },
         1,
         [](Diagram& d) {
             const CurveOptionBlock b = CurvesOf(d).CurveAt(0)->GetOptionBlock();
             EXPECT_EQ(b.x, 0.25);
             EXPECT_EQ(b.width, 150);
             EXPECT_NE(b.y, 9);
             EXPECT_NE(b.height, 9);
         }},
        {"axis range with a step",
         1045,
         {0, 0, 2 | 4 | 8, 0},
         [] {
             // The third list entry tells which fields count: 2 for the minimum, 4 for the maximum
             // and 8 for the step. Here 2 | 4 | 8 takes 0, 10 and 2.5.
             axis = CmdAxisValues{0, 10, 2.5, 0, nullptr};
             return reinterpret_cast<intptr_t>(&axis);
         },
         1,
         [](Diagram& d) {
             const Axis& a = *AxesOf(d).AxisById(0);
             EXPECT_EQ(a.rangeMin, 0);
             EXPECT_EQ(a.rangeMax, 10);
             EXPECT_EQ(a.tickStep, 2.5);
             EXPECT_EQ(a.reversed, 0);
         }},
        {"axis range in falling order",
         1045,
         {0, 0, 2 | 4 | 8, 0},
         [] {
             axis = CmdAxisValues{10, 0, 2.5, 0, nullptr};
             return reinterpret_cast<intptr_t>(&axis);
         },
         1,
         [](Diagram& d) {
             // The limits 10 and 0 are stored in rising order as 0 and 10, and the falling
             // direction is kept in reversed.
             const Axis& a = *AxesOf(d).AxisById(0);
             EXPECT_EQ(a.rangeMin, 0);
             EXPECT_EQ(a.rangeMax, 10);
             EXPECT_EQ(a.reversed, 1);
         }},
        {"equal limits scale the axis to the data",
         1045,
         {0, 1, 2 | 4, 0},
         [] {
             axis = CmdAxisValues{3, 3, 0, 0, nullptr};
             return reinterpret_cast<intptr_t>(&axis);
         },
         1,
         [](Diagram& d) {
             // The given 3 is not used as a limit. The Y data run from -2 to 8, so the scaled axis
             // has to reach below -1.9 and above 7.9.
             const Axis& a = *AxesOf(d).AxisById(1);
             EXPECT_LT(a.rangeMin, -1.9);
             EXPECT_GT(a.rangeMax, 7.9);
         }},
        {"only a maximum keeps the axis minimum",
         1045,
         {0, 1, 4, 0},
         [] {
             // Only flag 4 is set, so the -50 in the minimum's place must be ignored.
             axis = CmdAxisValues{-50, 20, 0, 0, nullptr};
             return reinterpret_cast<intptr_t>(&axis);
         },
         1,
         [](Diagram& d) {
             EXPECT_EQ(AxesOf(d).AxisById(1)->rangeMax, 20);
             EXPECT_NE(AxesOf(d).AxisById(1)->rangeMin, -50);
         }},
        {"a missing axis of group 1 is made",
         1045,
         {0, 4, 2 | 4, 0},
         [] {
             axis = CmdAxisValues{1, 2, 0, 0, nullptr};
             return reinterpret_cast<intptr_t>(&axis);
         },
         1,
         [](Diagram& d) {
             // The assertion guards the dereference below. It leaves only this lambda, so the
             // remaining cases still run.
             ASSERT_NE(AxesOf(d).AxisById(4), nullptr);
             EXPECT_EQ(AxesOf(d).AxisById(4)->rangeMax, 2);
         }},
        {"an invalid label format answers 0",
         1045,
         {0, 0, 0x10, 0},
         [] {
             // The format is rejected and the answer is 0, yet the plot ends up marked as
             // modified, which is why the case sets its last field.
             axis = CmdAxisValues{0, 0, 0, 0, "%q%"};
             return reinterpret_cast<intptr_t>(&axis);
         },
         0,
         [](Diagram& d) { EXPECT_EQ(AxesOf(d).AxisById(0)->freeLabelFormat, 0); },
         true},
        {"link command on a missing axis",
         1045,
         {0, 7, 1, -9},
         nullptr,
         0,
         [](Diagram& d) { EXPECT_EQ(AxesOf(d).AxisById(7), nullptr); }},
        {"axis deleted",
         1045,
         {0, 1, 1, -3},
         nullptr,
         1,
         [](Diagram& d) { EXPECT_EQ(AxesOf(d).AxisById(1), nullptr); }},
        {"axis title",
         1046,
         {0, 1},
         [] { return reinterpret_cast<intptr_t>("Spannung [V]"); },
         1,
         [](Diagram& d) { EXPECT_STREQ(AxesOf(d).AxisById(1)->title, "Spannung [V]"); }},
        {"title of a missing axis",
         1046,
         {0, 8},
         [] { return reinterpret_cast<intptr_t>("Z"); },
         0,
         [](Diagram& d) { EXPECT_EQ(AxesOf(d).AxisById(8), nullptr); }},
        {"geometry, values at the limit kept",
         1048,
         {0},
         [] {
             // The values 0.3, 0.5 and 0.6 at indexes 1 to 3 go to originY, relWidth and
             // relHeight. An entry of -1000000 means keep the present value.
             const double values[6] = {-1000000, 0.3, 0.5, 0.6, -1000000, 0.2};
             std::memcpy(geometry, values, sizeof values);
             return reinterpret_cast<intptr_t>(geometry);
         },
         0,
         [](Diagram& d) {
             EXPECT_EQ(SettingsOf(d).originY, 0.3);
             EXPECT_EQ(SettingsOf(d).relWidth, 0.5);
             EXPECT_EQ(SettingsOf(d).relHeight, 0.6);
         },
         true},
        {"title and subtitle",
         1049,
         {0},
         [] {
             // The null in second place leaves the subtitle alone, so the check compares it with
             // that of a new diagram.
             diagramTexts[0] = "Messung";
             diagramTexts[1] = nullptr;
             return reinterpret_cast<intptr_t>(diagramTexts);
         },
         0,
         [](Diagram& d) {
             EXPECT_STREQ(SettingsOf(d).title, "Messung");
             EXPECT_STREQ(SettingsOf(d).caption, SettingsOf(*MakeDiagram(2)).caption);
         },
         true},
        {"legend text names the curve and shows the legend",
         1055,
         {0, 2, -1},
         [] { return reinterpret_cast<intptr_t>("Probe A"); },
         1,
         [](Diagram& d) {
             EXPECT_STREQ(CurvesOf(d).CurveAt(1)->name, "Probe A");
             EXPECT_EQ(SettingsOf(d).legendShown, 1);
         }},
        {"an empty legend text changes nothing more",
         1055,
         {0, 2, -1},
         [] { return reinterpret_cast<intptr_t>(""); },
         0,
         [](Diagram& d) {
             // Compared with a new diagram instead of a fixed number, so the case holds whatever
             // the default for the legend is.
             EXPECT_EQ(SettingsOf(d).legendShown, SettingsOf(*MakeDiagram(2)).legendShown);
         }},
        {"legend switched off",
         1055,
         {0, 1, 0},
         nullptr,
         1,
         [](Diagram& d) { EXPECT_EQ(SettingsOf(d).legendShown, 0); }},
        {"style copied from another curve of a plot",
         1057,
         {0, 3},
         [] {
             // The source is named by window id, diagram number and curve number, the last two
             // counted from 1. The list names curve 3 as the target.
             styleSource[0] = kFirstPlotId;
             styleSource[1] = 1;
             styleSource[2] = 1;
             return reinterpret_cast<intptr_t>(styleSource);
         },
         1,
         [](Diagram& d) {
             EXPECT_EQ(CurvesOf(d).CurveAt(2)->symbolType, CurvesOf(d).CurveAt(0)->symbolType);
             // The 5 is the size the loop gave to curve 1 before the request, so it can only have
             // come from there.
             EXPECT_EQ(CurvesOf(d).CurveAt(2)->symbolSize, 5);
         }},
        {"style from a curve that does not exist",
         1057,
         {0, 3},
         [] {
             styleSource[0] = kFirstPlotId;
             styleSource[1] = 1;
             styleSource[2] = 9;
             return reinterpret_cast<intptr_t>(styleSource);
         },
         0,
         nullptr},
        {"a curve that does not exist", 1054, {0, 4, 5, 7}, nullptr, 0, nullptr},
        {"a diagram that does not exist", 1050, {2, 1, 3, -1, -1, -1}, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbering starts again at 1 after this, which the assertions on the new diagram and its
        // curves depend on.
        plot->RemoveAllDiagrams();
        ASSERT_EQ(AddDiagram(), 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(AddArrays({0, 0}), i + 1);
        // The first curve stands out, so that a copied style shows.
        CurvesOf(First()).CurveAt(0)->SetSymbol(9, 5);
        // Has to come after all preparation and right before the request, or the check at the end
        // of the loop would see the set-up's own changes.
        plot->modified = 0;
        // The request takes a writable list, while the table is constant.
        std::vector<int32_t> list = c.list;
        EXPECT_EQ(Ask(c.code, list, c.record ? c.record() : 0), c.answer);
        if (c.check) c.check(First());
        // A change marks the plot modified; a request without effect does not.
        const bool changes = c.answer != 0 || c.changesWithoutAnswer;
        // Changing the title, for example, answers 0 but must leave 1 here, whereas deleting curve
        // 5 of 3 answers 0 and must leave 0.
        EXPECT_EQ(plot->modified, changes ? 1 : 0);
    }
}

TEST_F(PlotRequestTest, CreationAndLookup) {
    // Mode 1 names the window of a plot number without making one.
    const size_t windows = client->Windows().DocumentWindows().size();
    // Plot 3 does not exist at this point; the id is worked out from the number alone as 15302 + 3
    // = 15305.
    ClientRequest find = Plot(0, 17, 3, 1);
    Send(find);
    EXPECT_EQ(find.Value, 15305);
    EXPECT_EQ(client->Windows().DocumentWindows().size(), windows);
    // Mode 2 makes the next plot; its id comes back.
    ClientRequest make = Plot(0, 17, 0, 2);
    Send(make);
    EXPECT_EQ(make.Value, kFirstPlotId + 1);
    EXPECT_NE(FindPlotWindow(client, 2), nullptr);
    // Mode 0 makes a plot and loads the file into it; 1017 loads into a plot.
    const int32_t diagrams = AddDiagram();
    AddArrays({0, 0});
    QTemporaryDir dir;
    const std::string file = dir.filePath("bild.dgm").toStdString();
    {
        // The writer has its own block so that the file is closed and released before it is
        // loaded. Its calls return null on success.
        XtdDataFile out;
        ASSERT_EQ(out.CreateFile(file.c_str(), 0, "", true), nullptr);
        ASSERT_EQ(plot->WritePlot(out), nullptr);
        ASSERT_EQ(out.Close(true), nullptr);
    }
    // The third plot comes about here, after the fixture's and the one made in mode 2. ArgB points
    // into the string, which must outlive the call.
    ClientRequest load = Plot(0, 17, reinterpret_cast<intptr_t>(file.c_str()), 0);
    Send(load);
    EXPECT_EQ(load.Value, kFirstPlotId + 2);
    PlotWindow* loaded = FindPlotWindow(client, 3);
    ASSERT_NE(loaded, nullptr);
    // The loop below indexes both pages with the same number, so unequal counts have to end the
    // test here.
    ASSERT_EQ(loaded->page.Count(), diagrams);
    for (int32_t i = 0; i < diagrams; ++i)
        EXPECT_EQ(CurvesOf(*loaded->page.DiagramAt(i)).curveCount,
                  CurvesOf(*plot->page.DiagramAt(i)).curveCount);
    PlotWindow* second = FindPlotWindow(client, 2);
    ASSERT_NE(second, nullptr);
    // Code 1017 works on an existing window and answers 1 for success, where code 17 answers a
    // window id.
    ClientRequest open = Plot(kFirstPlotId + 1, 1017, reinterpret_cast<intptr_t>(file.c_str()), 0);
    Send(open);
    EXPECT_EQ(open.Value, 1);
    EXPECT_EQ(second->page.Count(), diagrams);
    // Unsaved changes would first be offered for saving.
    plot->modified = 0;
    ClientRequest missing =
        Plot(kFirstPlotId, 1017, reinterpret_cast<intptr_t>("/nicht/da.dgm"), 0);
    Send(missing);
    EXPECT_EQ(missing.Value, 0);
    EXPECT_EQ(plot->page.Count(), diagrams) << "a failed load leaves the plot as it was";
    // Diagram templates need the diagram style dialogs, which this test does not
    // install.
    driver.ClearBoxes();
    // The boxes were cleared first, so the single box counted below belongs to this request. The
    // refused template must not leave a diagram behind.
    ClientRequest fromTemplate =
        Plot(kFirstPlotId, 1061, reinterpret_cast<intptr_t>("vorlage.dgm"), 0);
    Send(fromTemplate);
    EXPECT_EQ(fromTemplate.Value, 0);
    EXPECT_EQ(plot->page.Count(), diagrams);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    // Without a type the style is chosen in the dialog; without the dialogs the
    // stored 2-D style is taken.
    EXPECT_EQ(AddDiagram(0), diagrams + 1);
    // The old count is also the index of the diagram just added, which makes this check necessary
    // before the accesses below.
    ASSERT_EQ(plot->page.Count(), diagrams + 1);
    EXPECT_EQ(SettingsOf(*plot->page.DiagramAt(diagrams)).diagramType, kDiagram2D);
    EXPECT_NE(AxesOf(*plot->page.DiagramAt(diagrams)).AxisAt(kAxisY, 0), nullptr);
    // A code that plots do not know is refused.
    std::vector<int32_t> unknown = {0, 1};
    // Sent directly because Ask expects kRequestDone. An unknown code gives the message result 0,
    // unlike a known code that merely fails.
    ClientRequest refused = Plot(kFirstPlotId, 1062, reinterpret_cast<intptr_t>(unknown.data()), 0);
    EXPECT_EQ(Send(refused), 0);
    // Another window id, or no window, answers 0 and sets ArgA to null.
    std::vector<int32_t> list = {0, 1, 3, -1, -1, -1};
    // Covers no window, an unrelated id, the id just below the first plot, and 15310, which lies
    // beyond the three plots made so far.
    for (int32_t other : {0, 100, 15302, kFirstPlotId + 7}) {
        ClientRequest r = Plot(other, 1050, reinterpret_cast<intptr_t>(list.data()), 0);
        EXPECT_EQ(Send(r), shell::kRequestDone);
        EXPECT_EQ(r.Value, 0) << other;
        EXPECT_EQ(r.ArgA, 0) << other;
    }
}

TEST_F(PlotRequestTest, CurvesGoToTheNamedDiagram) {
    ASSERT_EQ(AddDiagram(3), 2);
    // SelectDiagram counts from 0, so this makes the second diagram the current one. Only then do
    // the numbers -1 and 0 lead to different diagrams.
    plot->SelectDiagram(1, -1);
    // A negative diagram number means the first, 0 the current one.
    EXPECT_EQ(AddArrays({-1, 0}), 4);
    EXPECT_EQ(CurvesOf(First()).curveCount, 4);
    // New contents for the same arrays; the fourth curve of the first diagram must keep the five
    // values it was made from.
    Store(x, {0, 1});
    Store(y, {0, 1});
    EXPECT_EQ(AddArrays({0, 0}), 1);
    EXPECT_EQ(CurvesOf(*plot->page.DiagramAt(1)).curveCount, 1);
    EXPECT_EQ(AddArrays({2, 0}), 2);
    EXPECT_EQ(AddArrays({3, 0}), 0);

    // The arrays were copied: changing the script's array later leaves the curve.
    x.At1D<double>(0) = 99;
    // Index 3 is the curve added first in this test. Its X values began with 0 and must survive
    // both the refilled array and the 99.
    EXPECT_EQ(CurvesOf(First()).CurveAt(3)->DataArray(0)->At1D<double>(0), 0);
}

// Adds the same data set twice, once linked and once copied. Name, style and values must come out
// alike, and only the data set number tells the two apart.
TEST_F(PlotRequestTest, CurveFromADataSetTakesItsNameAndStyle) {
    MakeSets(2);
    VelquoData& set = *client->At(1);
    Store(set.X, {1, 2, 3});
    Store(set.Y, {5, 6, 7});
    set.SetName("Kalibrierung");
    set.layout.record.symbolType = 9;
    set.layout.record.symbolSize = 6;
    set.layout.record.colors.colorIndex = 3;
    for (int32_t link : {1, 0}) {
        SCOPED_TRACE(link);
        CmdCurveSource source;
        source.index = 1;
        source.set = &set;
        source.link = link;
        std::vector<int32_t> list = {1, 0};
        const int32_t n = Ask(1044, list, reinterpret_cast<intptr_t>(&source));
        // The diagram already holds three curves, so a successful request answers more than 3.
        // This also keeps n - 1 a valid index below.
        ASSERT_GT(n, 3);
        const Curve& c = *CurvesOf(First()).CurveAt(n - 1);
        EXPECT_STREQ(c.name, "Kalibrierung");
        EXPECT_STREQ(c.texts[0].text, "\\{Kalibrierung");
        EXPECT_EQ(c.colorIndex, 3);
        EXPECT_EQ(c.symbolSize, 6);
        // A linked curve remembers data set 1, while a copy carries -1 and has no tie to the set.
        EXPECT_EQ(c.data->dataSetNumber, link ? 1 : -1);
        EXPECT_EQ(c.DataArray(1)->At1D<double>(2), 7);
    }
}

TEST_F(PlotRequestTest, DataReadAndReplaced) {
    // Without the flag 0x10 the curve's own array; no Z array answers 0 and
    // leaves the target alone.
    Arry out;
    // The 42 is a marker that shows whether the failed read wrote to the target.
    Store(out, {42});
    std::vector<int32_t> list = {0, 1, 2};
    EXPECT_EQ(Ask(1058, list, reinterpret_cast<intptr_t>(&out)), 0);
    EXPECT_EQ(out.At1D<double>(0), 42);
    // The third entry picks the array, 1 being Y; its last value in the fixture's data is 8.
    list = {0, 1, 1};
    EXPECT_EQ(Ask(1058, list, reinterpret_cast<intptr_t>(&out)), 1);
    EXPECT_EQ(out.At1D<double>(4), 8);

    Arry nx, ny;
    Store(nx, {10, 20});
    Store(ny, {1, 2});
    CmdCurveSource source;
    source.x = &nx;
    source.y = &ny;
    list = {0, 2};
    // Curve 2 shrinks from five points to the two given here.
    EXPECT_EQ(Ask(1059, list, reinterpret_cast<intptr_t>(&source)), 1);
    EXPECT_EQ(CurvesOf(First()).CurveAt(1)->PointCount(), 2);
    // The flag is combined with array number 0, the X values, so index 1 must read 20 from the
    // replaced data.
    list = {0, 2, 0x10};
    EXPECT_EQ(Ask(1058, list, reinterpret_cast<intptr_t>(&out)), 1);
    EXPECT_EQ(out.At1D<double>(1), 20);
}

// The blocks share one plot and run in order. Each one that checks the modified mark later on
// clears it first, because earlier blocks leave it set.
TEST_F(PlotRequestTest, PlotWideCodes) {
    ClientRequest r = Plot(id, 1013, 1, 0);
    Send(r);
    EXPECT_EQ(r.Value, 0);
    EXPECT_EQ(plot->modified, 1);
    r = Plot(id, 1027, 0, 0);
    Send(r);
    EXPECT_EQ(r.Value, 1);

    r = Plot(id, 1015, reinterpret_cast<intptr_t>("Versuch 7"), 0);
    Send(r);
    NewStr name;
    // The name is read back into an object whose address goes in ArgB, so the object has to exist
    // before the request is built.
    r = Plot(id, 1014, reinterpret_cast<intptr_t>(&name), 0);
    Send(r);
    EXPECT_STREQ(name.Text(), "Versuch 7");
    EXPECT_NE(plot->Parent()->GetWindowText().find("Versuch 7"), std::string::npos);

    // Drawing off, then on again: the first answer tells it was on.
    r = Plot(id, 1037, 0, 0);
    Send(r);
    // The answer is the state before the call: 1 when drawing is switched off, then 0 when it is
    // switched on again. The member holds the opposite sense, 1 meaning suspended.
    EXPECT_EQ(r.Value, 1);
    EXPECT_EQ(plot->redrawSuspended, 1);
    r = Plot(id, 1037, 1, 0);
    Send(r);
    EXPECT_EQ(r.Value, 0);
    EXPECT_EQ(plot->redrawSuspended, 0);

    // Colours read back: the default colour comes as -1; nothing is changed.
    std::vector<int32_t> colours(7, 0);
    plot->modified = 0;
    // The 1 in the last argument turns the colour code from writing into reading. The list needs
    // all seven entries, two numbers and five colours.
    EXPECT_EQ(Ask(1051, colours, 1), 1);
    const Curve& first = *CurvesOf(First()).CurveAt(0);
    EXPECT_EQ(colours[2], first.colorIndex);
    EXPECT_EQ(colours[3], first.borderColor);
    EXPECT_EQ(colours[4], first.topColor);
    EXPECT_EQ(colours[5], -1); // the bottom colour is the default one
    EXPECT_EQ(plot->modified, 0);

    // The selection names the plot, the diagram and the curve.
    std::vector<int32_t> list = {0, 2};
    r = Plot(id, 1060, reinterpret_cast<intptr_t>(list.data()), 0);
    Send(r);
    EXPECT_EQ(r.Value, 1);
    // ArgA went in as the window id and comes back as the address of the plot window. The diagram
    // number 0 likewise comes back resolved, as 1.
    EXPECT_EQ(r.ArgA, reinterpret_cast<intptr_t>(plot));
    EXPECT_EQ(r.ArgB, 1);
    EXPECT_EQ(r.ArgC, 2);
    // There is no diagram 4. The answer is still 1 because the plot exists, but diagram and curve
    // both come back as 0, even though curve 1 was named.
    list = {4, 1};
    r = Plot(id, 1060, reinterpret_cast<intptr_t>(list.data()), 0);
    Send(r);
    EXPECT_EQ(r.Value, 1);
    EXPECT_EQ(r.ArgB, 0);
    EXPECT_EQ(r.ArgC, 0);

    // A paste of an empty clipboard changes nothing but leaves the plot modified.
    ASSERT_TRUE(win::Clipboard::Open(win::HWND::Null));
    // Emptying needs the clipboard open, and it is closed again so that the paste can open it.
    win::Clipboard::Empty();
    win::Clipboard::Close();
    plot->modified = 0;
    r = Plot(id, 1029, 0, 0);
    Send(r);
    EXPECT_EQ(r.Value, 0);
    EXPECT_EQ(CurvesOf(First()).curveCount, 3);
    EXPECT_EQ(plot->modified, 1);

    // Removing diagrams: -1 all of them.
    ASSERT_EQ(AddDiagram(), 2);
    // In place of a curve number, -2 removes the diagram itself, where -1 would only delete its
    // curves.
    list = {2, -2};
    EXPECT_EQ(Ask(1047, list, 0), 1);
    EXPECT_EQ(plot->page.Count(), 1);
    ASSERT_EQ(AddDiagram(), 2);
    // For this code -1 means all diagrams, unlike the code that adds curves, where a negative
    // number means the first.
    list = {-1, -2};
    EXPECT_EQ(Ask(1047, list, 0), 1);
    EXPECT_EQ(plot->page.Count(), 0);
    // Without a diagram the diagram codes do nothing.
    list = {0, 0};
    EXPECT_EQ(AddArrays({0, 0}), 0);
}

// The curve-style codes that scripts send to a data set work on the set's
// curve layout as they do on a curve.
TEST_F(PlotRequestTest, DataSetStylesThroughTheCurveCodes) {
    MakeSets(3);
    // The counterpart of Ask for data sets: ArgA holds the number of the set instead of a window
    // id. The first two list entries stay in place so that the layout matches the plot codes, but
    // the set is chosen by ArgA.
    auto code = [&](int32_t n, int32_t value, std::vector<int32_t>& list, intptr_t c) {
        ClientRequest r;
        r.Number = kCoDataSet;
        r.Value = value;
        r.ArgA = n;
        r.ArgB = reinterpret_cast<intptr_t>(list.data());
        r.ArgC = c;
        EXPECT_EQ(Send(r), shell::kRequestDone) << value;
        return r.Value;
    };
    // A reference, so the checks below see each request's effect directly.
    CurveLayoutRecord& style = client->At(1)->layout.record;

    std::vector<int32_t> colours = {0, 0, 5, 0x010203, -2, -1, -2};
    const int32_t topBefore = style.colors.topColor;
    EXPECT_EQ(code(1, 1051, colours, 0), 1);
    EXPECT_EQ(style.colors.colorIndex, 5);
    EXPECT_EQ(style.colors.borderColor, 0x010203);
    EXPECT_EQ(style.colors.topColor, topBefore);
    EXPECT_EQ(style.colors.bottomColor, kDefaultColor);
    // Read back: the default colour as -1, the set unchanged.
    const CurveLayoutRecord before = style;
    // Zeros differ from the colours expected at every place that is read back, so an entry left
    // unfilled would show.
    std::vector<int32_t> read(7, 0);
    EXPECT_EQ(code(1, 1051, read, 1), 1);
    EXPECT_EQ(read, (std::vector<int32_t>{0, 0, 5, 0x010203, topBefore, -1,
                                          before.colors.underSideLineColor}));
    // Comparing the whole record also covers the fields that the colour list does not carry.
    EXPECT_EQ(std::memcmp(&before, &style, sizeof style), 0);

    std::vector<int32_t> coding = {0, 0, 2, 3, 0xFF, -2, 2147483647, 50};
    EXPECT_EQ(code(1, 1052, coding, 0), 1);
    EXPECT_EQ(style.colors.targets, 2);
    EXPECT_EQ(style.colors.colorSource, 3);
    EXPECT_EQ(style.colors.lowerLimitColor, 0xFF);
    EXPECT_EQ(style.colors.colorEmphasis, 50);

    const double reference[6] = {0, 0.75, 0, 0, 0, 0};
    // Bit 0x2 selects index 1 of the reference values, 0.75, which belongs to x.
    std::vector<int32_t> mask = {0, 0, 0x2};
    EXPECT_EQ(code(1, 1053, mask, reinterpret_cast<intptr_t>(reference)), 1);
    EXPECT_EQ(style.options.x, 0.75);

    // Styles copied from a plot's curve and from another set.
    CurvesOf(First()).CurveAt(0)->SetSymbol(9, 5);
    std::vector<int32_t> none = {0, 0};
    // A window id in first place makes the source a plot's curve, given by diagram and curve
    // number.
    int32_t fromCurve[3] = {kFirstPlotId, 1, 1};
    EXPECT_EQ(code(2, 1057, none, reinterpret_cast<intptr_t>(fromCurve)), 1);
    EXPECT_EQ(client->At(2)->layout.record.symbolType, 9);
    EXPECT_EQ(client->At(2)->layout.record.symbolSize, 5);
    // A 0 in first place makes the source a data set, whose number follows. Set 1 was given colour
    // index 5 above, and set 0 takes it over.
    int32_t fromSet[3] = {0, 1, 0};
    EXPECT_EQ(code(0, 1057, none, reinterpret_cast<intptr_t>(fromSet)), 1);
    EXPECT_EQ(client->At(0)->layout.record.colors.colorIndex, 5);
    // Neither a missing set nor a missing curve in an existing plot can serve as a source; both
    // requests are accepted but answer 0.
    int32_t missing[3] = {0, 9, 0};
    EXPECT_EQ(code(0, 1057, none, reinterpret_cast<intptr_t>(missing)), 0);
    int32_t noCurve[3] = {kFirstPlotId, 1, 9};
    EXPECT_EQ(code(0, 1057, none, reinterpret_cast<intptr_t>(noCurve)), 0);
}

} // namespace
