// The lists of axis groups, axes, curves and diagrams in a real dialog: their
// entries, the values behind them and what a selection gives.
#include "plotdlg/diagram_lists.h"

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/plot_page.h"
#include "platform/qt/dialog_template.h"
#include "uikit/dialogs/hdialog.h"
#include "support/core/test_arrays.h"
#include "plot/model/diagram_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests build diagrams with known axes and curves, put list controls on a bare dialog and
// compare the entries with literal texts. Controls are constructed on a ListHost before Create and
// filled by Refill after it; Entries then reads the texts back. Axis ids tie much of this
// together: an id is three times the group plus the kind, so Y in group 1 is 4. A row therefore
// need not equal the value behind it, and several tests check both. The link tests follow chains
// of such ids from axis to axis.
constexpr int kListTemplate = 39901;
constexpr int kList = 101;
constexpr int kCombo = 102;

void RegisterListTemplate() {
    win::DialogTemplate t;
    t.id = kListTemplate;
    t.caption = "Listen";
    t.cx = 200;
    t.cy = 120;
    t.controls = {{kList, win::ControlKind::ListBox, "", 5, 5, 90, 100, 0, {}},
                  {kCombo, win::ControlKind::ComboBox, "", 100, 5, 90, 100, 0, {}}};
    win::RegisterDialogTemplate(t);
}

// A dialog that hosts one list and one combo box made by the test.
struct ListHost : HDialog {
    // The template is registered in the comma expression, before the HDialog constructor receives
    // its number. Tests add their controls between construction and Create.
    ListHost()
        : HDialog(nullptr,
                  (RegisterListTemplate(), HDialogDef{0, kListTemplate, nullptr, nullptr})) {}
};

// Reads the rows in display order, so a comparison checks the order as well as the texts.
std::vector<std::string> Entries(const win::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetString(i));
    return out;
}

std::vector<std::string> Entries(const win::ComboBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.GetCount(); ++i)
        out.push_back(box.GetString(i));
    return out;
}

// kind is 0 for X, 1 for Y and 2 for Z; group counts from 0. Without a name, axisName keeps what
// Init put there.
void AddAxis(Diagram& d, int32_t kind, int32_t group, const char* name = nullptr) {
    AxisDesc desc;
    desc.Init(kind, group);
    // Copies at most one character less than the array holds, so a longer name is cut and the last
    // byte stays as Init left it.
    if (name) std::strncpy(desc.axisName, name, sizeof desc.axisName - 1);
    AddAxisFromDesc(d, desc);
}

Curve* AddCurve(Diagram& d) {
    return AddCurveFromArrays(d, Values({0, 1}), Values({0, 1}), nullptr, 1, true, false);
}

// What counts as complete depends on the type: X and Y are enough in 2D, while 3D needs Z as well.
// So group 0 is complete in 2D and missing from the complete groups in 3D, where it still counts
// as a group with an axis.
TEST(AxGrpList, FilterModesDecideWhichGroupsAreListed) {
    struct Case {
        int32_t type;
        int32_t mode;
        std::vector<std::string> expected;
    };
    // Group 0: X and Y; group 1: nothing; group 2: X, Y and Z.
    const std::vector<Case> cases = {
        {kDiagram2D, kGroupsAll, {"1. Achsengruppe", "2. Achsengruppe", "3. Achsengruppe"}},
        {kDiagram2D, kGroupsEmptyOnly, {"2. Achsengruppe"}},
        {kDiagram2D, kGroupsWithAxis, {"1. Achsengruppe", "3. Achsengruppe"}},
        {kDiagram2D, kGroupsComplete, {"1. Achsengruppe", "3. Achsengruppe"}},
        {kDiagram3D, kGroupsComplete, {"3. Achsengruppe"}},
        {kDiagram3D, kGroupsWithAxis, {"1. Achsengruppe", "3. Achsengruppe"}},
    };
    for (const Case& c : cases) {
        DiagramPtr owned = MakeDiagram(c.type);
        Diagram& d = *owned;
        ClearDiagram(d);
        AddAxis(d, 0, 0);
        AddAxis(d, 1, 0);
        AddAxis(d, 0, 2);
        AddAxis(d, 1, 2);
        AddAxis(d, 2, 2);
        // Group 1 gets no axis of its own but must exist, or the empty-only case would have
        // nothing to list. Adding to group 2 brings it into being.
        ASSERT_EQ(AxesOf(d).axisGroups.Count(), 3);
        ListHost host;
        auto* list = new AxGrpList(&host, kList, &d, 0, c.mode);
        ASSERT_TRUE(host.Create());
        list->Refill(&d, c.mode, 0);
        EXPECT_EQ(Entries(*list), c.expected) << "type " << c.type << " mode " << c.mode;
        // Refill asked for group 0, which this mode leaves out. The selection lands on the only
        // entry, in row 0 with value 1, so the value is the group's index and not the row.
        if (c.mode == kGroupsEmptyOnly) {
            EXPECT_EQ(list->GetCurValue(), 1);
        }
        host.Destroy();
    }
}

TEST(AxisList, NamesWithAndWithoutTheStandardPrefix) {
    EXPECT_EQ(StandardAxisName(0), "X1-Achse");
    // 5 is 3 * 1 + 2, so the second group's Z axis.
    EXPECT_EQ(StandardAxisName(5), "Z2-Achse");
    EXPECT_EQ(AxisListText(0, "X1-Achse"), "X1-Achse");
    EXPECT_EQ(AxisListText(0, "X1 Zeit"), "X1 Zeit");
    // The prefix is the letter with the group number. This name lacks the 1, so "X1: " is put in
    // front.
    EXPECT_EQ(AxisListText(0, "X-Achse"), "X1: X-Achse");
    EXPECT_EQ(AxisListText(4, "Rechte Achse"), "Y2: Rechte Achse");
    EXPECT_EQ(AxisListText(4, "Y2"), "Y2");
    // Only the axis's own prefix counts: id 4 is Y2, so a name starting with Y3 still gets one.
    EXPECT_EQ(AxisListText(4, "Y3 falsch"), "Y2: Y3 falsch");
}

TEST(AxisList, TwoDimensionalDiagramsNeverListZAxes) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    ClearDiagram(d);
    AddAxis(d, 0, 0, "X-Achse");
    AddAxis(d, 1, 0, "Y1-Achse");
    // This axis has id 2 and must stay out of both controls, which leaves a gap between rows and
    // ids.
    AddAxis(d, 2, 0);
    AddAxis(d, 1, 1, "Rechte Achse");
    ListHost host;
    auto* list = new AxisList(&host, kList, &d, 0);
    auto* box = new AxisBox(&host, kCombo, &d, 0);
    ASSERT_TRUE(host.Create());
    // Refill takes a value, not a row: 4 selects the third entry, Y2.
    list->Refill(&d, 4);
    box->Refill(&d, -1);
    EXPECT_EQ(Entries(*list),
              (std::vector<std::string>{"X1: X-Achse", "Y1-Achse", "Y2: Rechte Achse"}));
    EXPECT_EQ(list->GetCurValue(), 4);
    // The box shows the names as stored, while the list adds a missing prefix.
    EXPECT_EQ(Entries(*box), (std::vector<std::string>{"X-Achse", "Y1-Achse", "Rechte Achse"}));
    EXPECT_EQ(box->ValueAt(2), 4);
    host.Destroy();
}

TEST(CrvList, CurveNamesAndTheTemplateEntry) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    Curve* first = AddCurve(d);
    Curve* second = AddCurve(d);
    std::strcpy(second->name, "Messung");
    // Data set numbers are stored from 0 and shown from 1, so 2 appears as DS 3.
    second->data->dataSetNumber = 2;
    // CrvList and CrvBox must leave the template out although the diagram has one; CrvXList adds
    // it after the curves.
    CurvesOf(d).SetCurveTemplate(Curve::ConstructEmpty(kDiagram2D));
    (void)first;
    ListHost host;
    auto* plain = new CrvList(&host, kList, &d, 0);
    auto* box = new CrvBox(&host, kCombo, &d, 1);
    ASSERT_TRUE(host.Create());
    // A null diagram here keeps the one given to the constructor.
    plain->Refill(nullptr, 0);
    box->Refill(nullptr, 1);
    EXPECT_EQ(Entries(*plain), (std::vector<std::string>{"1. Kurve", "2. Kurve (DS 3): Messung"}));
    EXPECT_EQ(Entries(*box), Entries(*plain));
    EXPECT_EQ(box->GetCurValue(), 1);
    EXPECT_EQ(plain->SelectedCurve(), first);
    EXPECT_EQ(plain->CurveAtPos(1), second);
    // Row 2 is one past the last curve and gives null, not the template.
    EXPECT_EQ(plain->CurveAtPos(2), nullptr);
    host.Destroy();

    ListHost withTemplate;
    auto* x = new CrvXList(&withTemplate, kList, &d, 2);
    ASSERT_TRUE(withTemplate.Create());
    // With two curves at 0 and 1, value 2 stands for the template.
    x->Refill(nullptr, 2);
    EXPECT_EQ(Entries(*x),
              (std::vector<std::string>{"1. Kurve", "2. Kurve (DS 3): Messung", "Kurvenvorlage"}));
    EXPECT_EQ(x->SelectedCurve(), CurvesOf(d).curveTemplate);
    withTemplate.Destroy();
}

TEST(CrvList, ListWithoutDiagramIsEmptyUntilItGetsOne) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddCurve(d);
    ListHost host;
    auto* list = new CrvList(&host, kList);
    ASSERT_TRUE(host.Create());
    // No diagram came with the constructor either, so null leaves the list empty and the selection
    // null.
    list->Refill(nullptr, 0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->SelectedCurve(), nullptr);
    list->Refill(&d, 0);
    EXPECT_EQ(Entries(*list), (std::vector<std::string>{"1. Kurve"}));
    host.Destroy();
}

TEST(DiagBox, ListsTheDiagramsOfThePage) {
    PlotPage page;
    std::vector<Diagram*> diagrams;
    for (int i = 0; i < 3; ++i) {
        diagrams.push_back(NewDiagram(kDiagram2D));
        page.Append(new PlotPageEntry(diagrams.back(), 1));
    }
    ListHost host;
    auto* box = new DiagBox(&host, kCombo, &page);
    ASSERT_TRUE(host.Create());
    // Refill takes a zero-based index and returns the number of entries: 1 selects "Diagramm 2"
    // out of 3.
    EXPECT_EQ(box->Refill(1), 3);
    EXPECT_EQ(Entries(*box), (std::vector<std::string>{"Diagramm 1", "Diagramm 2", "Diagramm 3"}));
    EXPECT_EQ(box->SelectedDiagram(), diagrams[1]);
    host.Destroy();
}

} // namespace

namespace {

// Only the X and Y axes of `groups` axis groups.
void AddXYGroups(Diagram& d, int32_t groups) {
    // Group g gets the ids 3g and 3g + 1, so three groups give 0, 1, 3, 4, 6 and 7.
    ClearDiagram(d);
    for (int32_t group = 0; group < groups; ++group) {
        AddAxis(d, 0, group);
        AddAxis(d, 1, group);
    }
}

TEST(AxisLinkBox, OffersOwnScalingAndSkipsChainsBackToTheEditedAxis) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddXYGroups(d, 3);
    // Y1 (id 1) is edited. X2 (id 3) links to X3 (id 6), which links back to Y1;
    // Y2 (id 4) links to X1 (id 0); Y3 (id 7) links to a missing axis.
    AxesOf(d).AxisById(3)->link = 6 + 1;
    // A link is stored as the target's id plus one: the 2 here means axis 1, the edited Y1. That
    // closes the chain, so X2 and X3 both drop out of the box.
    AxesOf(d).AxisById(6)->link = 1 + 1;
    AxesOf(d).AxisById(4)->link = 0 + 1;
    // Id 30 would belong to an eleventh group. A chain that ends at a missing axis is refused, so
    // Y3 is not offered.
    AxesOf(d).AxisById(7)->link = 30 + 1;
    ListHost host;
    auto* box = new AxisLinkBox(&host, kCombo, &d, 0);
    ASSERT_TRUE(host.Create());
    // The edited axis cannot link to itself, so its row carries the entry for own scaling instead.
    box->Refill(&d, 1);
    EXPECT_EQ(Entries(*box),
              (std::vector<std::string>{"X1-Achse", "(eigene Skalierung)", "Y2-Achse"}));
    EXPECT_EQ(box->ValueAt(2), 4);
    host.Destroy();
}

TEST(AxisLinkBox, ALoopThatMissesItsStartEnds) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddXYGroups(d, 2);
    // X1 -> X2 -> Y2 -> X2 ...: never back at X1, never at the edited Y1.
    AxesOf(d).AxisById(0)->link = 3 + 1;
    AxesOf(d).AxisById(3)->link = 4 + 1;
    AxesOf(d).AxisById(4)->link = 3 + 1;
    // The walk from X1 visits 0, 3, 4, 3 and so on. Comparing only with the start or the edited
    // axis would never stop it, so a loop elsewhere must also be noticed and refused.
    EXPECT_FALSE(LinkChainAllowed(d, 0, 1));
    // Y1 was given no link, so the walk from it ends without meeting X1.
    EXPECT_TRUE(LinkChainAllowed(d, 1, 0));
}

} // namespace
