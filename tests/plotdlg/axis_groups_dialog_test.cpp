// The axis-group management and curve assignment dialogs on a real plot window:
// opened by their menu commands, driven with mouse clicks on lists and buttons,
// and the diagram's groups, masks and undo list checked afterwards.
#include "plotdlg/axis_groups_dialog.h"

#include "plotdlg/axis_install.h"
#include "plotdlg/diagram_lists.h"

#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using win::TestDriver;

constexpr uint32_t kManageAxesCommand = 6946;
constexpr uint32_t kAssignCommand = 6748;

// A diagram with axes of the given kinds per group (a string per group, "XY",
// "X", ...) and curves with the given axis-group masks.
Diagram* WithGroups(int32_t type, std::initializer_list<const char*> groups,
                    std::initializer_list<int> masks) {
    auto* d = NewDiagram(type);
    int32_t g = 0;
    for (const char* kinds : groups) {
        for (const char* k = kinds; *k; ++k) {
            const int32_t kind = *k - 'X';
            AddDefaultAxis(*d, kind, g);
        }
        ++g;
    }
    int i = 0;
    for (int mask : masks) {
        Curve* c = AddCurveFromArrays(*d, Values({0, 1, 2}), Values({1.0 * i, 2.0, 3.0}), nullptr,
                                      mask, true, false);
        c->axisGroupMask = uint16_t(mask);
        c->SetName(("K" + std::to_string(++i)).c_str());
    }
    if (CurvesOf(*d).curveCount > 0) MakeTemplateFromCurve(*d, 0);
    return d;
}

class AxisGroupDialogTest : public PlotDialogTest {
protected:
    void SetUp() override {
        InstallAxisDialogs();
        PlotDialogTest::SetUp();
    }
};

TEST(ColourPrefixedText, ReplacesAnOldEscapeAndSeparatesNumbers) {
    struct Case {
        const char* old;
        const char* expected;
    } cases[] = {
        {"", "\\c3"},
        {"Weg", "\\c3Weg"},
        {"\\c7Weg", "\\c3Weg"},
        {"\\c7\\ 2 mm", "\\c3\\ 2 mm"},
        {"2 mm", "\\c3\\ 2 mm"},
        {"%.3f", "\\c3\\ %.3f"},
        {"\\c12\\ Zeit", "\\c3Zeit"},
        {"\\cWeg", "\\c3\\cWeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourPrefixedText(3, c.old), c.expected) << c.old;
}

TEST_F(AxisGroupDialogTest, NewAxisOnTheNewGroupEntryCreatesTheGroupAsOneUndoStep) {
    Diagram* d = Show(WithGroups(kDiagram2D, {"XY"}, {1}));
    std::string caption;
    Open<NewAxisDialog>(kManageAxesCommand, [&](NewAxisDialog& dlg) {
        caption = dlg.GetWindowText();
        ASSERT_EQ(dlg.Groups()->GetCount(), 2);
        EXPECT_EQ(dlg.Groups()->GetString(1), "Neue Achsengruppe");
        // The only X and Y axes cannot go; the group has them already; no Z in 2-D.
        for (int id : {1555, 1556, 1557, 1558, 1559, 1560})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        ClickRow(*dlg.Groups(), 1);
        EXPECT_EQ(dlg.CurrentGroup(), 1);
        EXPECT_TRUE(Enabled(dlg, 1558));
        EXPECT_TRUE(Enabled(dlg, 1559));
        EXPECT_FALSE(Enabled(dlg, 1560));
        TestDriver::Click(dlg, 1558);
        EXPECT_EQ(AxesOf(*d).axisGroups.Count(), 2);
        ASSERT_EQ(dlg.Groups()->GetCount(), 3);
        EXPECT_EQ(dlg.Groups()->GetCurValue(), 1);
        EXPECT_EQ(dlg.Groups()->GetString(2), "Neue Achsengruppe");
        // Now both X axes may be deleted, a second X in the group not made.
        EXPECT_TRUE(Enabled(dlg, 1555));
        EXPECT_FALSE(Enabled(dlg, 1558));
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(caption, "Achsenverwaltung - Plot");
    ASSERT_NE(AxesOf(*d).AxisAt(kAxisX, 1), nullptr);
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisX, 1)->axisName, "X2-Achse");
    // The new axis is scaled to the data of the curves.
    EXPECT_LT(AxesOf(*d).AxisAt(kAxisX, 1)->rangeMin, AxesOf(*d).AxisAt(kAxisX, 1)->rangeMax);
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    EXPECT_EQ(AxesOf(*w->Current()).axisGroups.Count(), 1);
}

TEST_F(AxisGroupDialogTest, DeletingTheLastAxisOfAGroupRenumbersTheLaterGroups) {
    Diagram* d = Show(WithGroups(kDiagram2D, {"XY", "X", "XY"}, {0b101, 0b010}));
    AxesOf(*d).AxisAt(kAxisX, 2)->link = 3 + 1; // linked to the X axis of group 1
    AxesOf(*d).AxisAt(kAxisY, 2)->link = 1 + 1; // linked to the Y axis of group 0
    Open<NewAxisDialog>(kManageAxesCommand, [&](NewAxisDialog& dlg) {
        ClickRow(*dlg.Groups(), 1);
        driver.AnswerNextBox(win::IDYES);
        TestDriver::Click(dlg, 1555);
        ASSERT_EQ(dlg.Groups()->GetCount(), 3);
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().text, "X-Achse der 2. Gruppe löschen?");
    EXPECT_EQ(driver.Boxes().back().caption, "Achsenverwaltung - Plot");
    EXPECT_EQ(AxesOf(*d).axisGroups.Count(), 2);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->axisGroupMask, 0b11);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->axisGroupMask, 0);
    // The link to the deleted axis is gone; the link into group 0 stays.
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 1)->link, 0);
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisY, 1)->link, 2);
    EXPECT_EQ(w->undoList.Count(), 1);
}

TEST_F(AxisGroupDialogTest, NoKeepsTheAxisAndSpatialDiagramsOfferZ) {
    Diagram* d = Show(WithGroups(kDiagram3D, {"XYZ", "XY"}, {1}));
    Open<NewAxisDialog>(kManageAxesCommand, [&](NewAxisDialog& dlg) {
        ClickRow(*dlg.Groups(), 1);
        EXPECT_TRUE(Enabled(dlg, 1560));
        EXPECT_FALSE(Enabled(dlg, 1557));
        driver.AnswerNextBox(win::IDNO);
        TestDriver::Click(dlg, 1556);
        TestDriver::Click(dlg, 1560);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_NE(AxesOf(*d).AxisAt(kAxisY, 1), nullptr);
    EXPECT_NE(AxesOf(*d).AxisAt(kAxisZ, 1), nullptr);
}

TEST_F(AxisGroupDialogTest, SelectedCurvesShowTheUnionOfTheirGroups) {
    Show(WithGroups(kDiagram2D, {"XY", "XY", "XY"}, {0b001, 0b010}));
    Open<ZuordnDialog>(kAssignCommand, [&](ZuordnDialog& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), "Kurvenzuordnung - Plot");
        ASSERT_EQ(dlg.Curves()->GetCount(), 3); // two curves and the template
        ClickRow(*dlg.Curves(), 0);
        ClickRow(*dlg.Curves(), 1, true);
        EXPECT_TRUE(dlg.Groups()->GetSel(0));
        EXPECT_TRUE(dlg.Groups()->GetSel(1));
        EXPECT_FALSE(dlg.Groups()->GetSel(2));
        ClickRow(*dlg.Curves(), 1);
        EXPECT_FALSE(dlg.Groups()->GetSel(0));
        EXPECT_TRUE(dlg.Groups()->GetSel(1));
        TestDriver::Click(dlg, win::IDOK);
    });
}

TEST_F(AxisGroupDialogTest, AssignSetsMasksAndCarriesTheColourToTitlesAndLabels) {
    Diagram* d = Show(WithGroups(kDiagram2D, {"XY", "XY"}, {0b01, 0b01}));
    CurvesOf(*d).CurveAt(0)->colorIndex = 0;
    CurvesOf(*d).CurveAt(1)->colorIndex = 3;
    AxesOf(*d).AxisAt(kAxisY, 1)->SetTitle("\\c7Weg");
    AxesOf(*d).AxisAt(kAxisX, 1)->SetTitle("2 mm");
    Open<ZuordnDialog>(kAssignCommand, [&](ZuordnDialog& dlg) {
        ClickRow(*dlg.Curves(), 0);
        ClickRow(*dlg.Curves(), 1, true);
        ClickRow(*dlg.Curves(), 2, true); // the template
        ClickRow(*dlg.Groups(), 1);
        TestDriver::Click(dlg, 1536);
        TestDriver::Click(dlg, 1535);
        TestDriver::Click(dlg, 1534);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->axisGroupMask, 0b10);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->axisGroupMask, 0b10);
    ASSERT_NE(CurvesOf(*d).curveTemplate, nullptr);
    EXPECT_EQ(CurvesOf(*d).curveTemplate->axisGroupMask, 0b10);
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisY, 1)->title, "\\c3Weg");
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisX, 1)->title, "\\c3\\ 2 mm");
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisY, 1)->labelFormat, "\\c3\\ %!");
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisY, 1)->freeLabelFormat, 1);
    // Group 0 was not selected: its axes keep their texts.
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisY, 0)->title, "");
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->axisGroupMask, 0b01);
}

TEST_F(AxisGroupDialogTest, OrdinatesOnlyColoursTheYAxisAndNoGroupClearsTheMask) {
    Diagram* d = Show(WithGroups(kDiagram2D, {"XY"}, {0b01, 0b01}));
    CurvesOf(*d).CurveAt(0)->colorIndex = 5;
    Open<ZuordnDialog>(kAssignCommand, [&](ZuordnDialog& dlg) {
        ClickRow(*dlg.Curves(), 0);
        TestDriver::Click(dlg, 1536);
        TestDriver::Click(dlg, 1537);
        TestDriver::Click(dlg, 1534);
        // Nothing selected among the groups: the curve belongs to none.
        ClickRow(*dlg.Curves(), 1);
        ASSERT_TRUE(dlg.Groups()->GetSel(0));
        ClickRow(*dlg.Groups(), 0, true);
        ASSERT_FALSE(dlg.Groups()->GetSel(0));
        TestDriver::Click(dlg, 1534);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisY, 0)->title, "\\c5");
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisX, 0)->title, "");
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->axisGroupMask, 0b01);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->axisGroupMask, 0);
}

} // namespace
