// The axis dialog on a real plot window: opened by its menu command or an axis
// element, driven with typed fields, clicks and tab changes, and the axes, the
// diagram-wide fields and the undo list checked afterwards.
#include "plotdlg/axis_dialog.h"

#include "plotdlg/axis_groups_dialog.h"
#include "plotdlg/axis_install.h"
#include "plotdlg/diagram_lists.h"

#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_elements.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using win::TestDriver;

constexpr uint32_t kAxisLayoutCommand = 6941;

// X and Y axes in group 0 (and more groups with `groups`), one curve from 1 to 9
// in x and from 10 to 90 in y.
Diagram* Axes(int32_t type, int32_t groups = 1) {
    auto* d = NewDiagram(type);
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t kind = 0; kind < AxesOf(*d).KindsInUse(); ++kind) {
            AddDefaultAxis(*d, kind, g);
        }
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t kind = 0; kind < AxesOf(*d).KindsInUse(); ++kind) {
            Axis* a = AxesOf(*d).AxisAt(kind, g);
            a->scaleType = 2;
            a->rangeMin = 0;
            a->rangeMax = 100;
            a->tickStep = 10;
        }
    AddCurveFromArrays(*d, Values({1, 5, 9}), Values({10, 50, 90}),
                       type == kDiagram2D ? nullptr : Values({1, 2, 3}), 1, true, false);
    return d;
}

class AxisDialogTest : public PlotDialogTest {
protected:
    void SetUp() override {
        InstallAxisDialogs();
        PlotDialogTest::SetUp();
    }
    void Open(std::function<void(AchsenDialog&)> act,
              ElementDialogRequest request = {ElementDialog::AxisLayout, -1, 0}) {
        if (request.dialog == ElementDialog::AxisLayout && request.a == -1) {
            PlotDialogTest::Open<AchsenDialog>(kAxisLayoutCommand, act);
            return;
        }
        driver.OnNextModal([act](win::Window& dialog) {
            auto* dlg = dynamic_cast<AchsenDialog*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
        w->OpenElementDialog(request);
    }
    static void ClickTab(AchsenDialog& dlg, int tab) {
        auto* bar = qobject_cast<QTabBar*>(Item(dlg, 1799)->Widget());
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    }
    static void ChooseInCombo(AchsenDialog& dlg, int id, int row) {
        TestDriver::Focus(dlg, id);
        auto* combo = qobject_cast<QComboBox*>(Item(dlg, id)->Widget());
        ASSERT_NE(combo, nullptr);
        for (int i = combo->currentIndex(); i < row; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        for (int i = combo->currentIndex(); i > row; --i)
            QTest::keyClick(combo, Qt::Key_Up);
    }
};

TEST(AxisDialogHelpers, LogPatternCodesAndLimitDigits) {
    const int32_t positions[][2] = {{-2, 5}, {-1, 0}, {0, 1}, {1, 2}, {2, 2},
                                    {3, 3},  {4, 4},  {8, 4}, {9, 0}};
    for (const auto& p : positions)
        EXPECT_EQ(LogPatternPosition(p[0]), p[1]) << p[0];
    const int32_t codes[] = {-1, 0, 2, 3, 8, -2};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(LogPatternCode(i), codes[i]);
    EXPECT_EQ(LimitDigits(0, 100), 8);
    EXPECT_EQ(LimitDigits(1, 1 + 1e-12), 12);
    EXPECT_EQ(LimitDigits(5, 5), 8);
}

TEST_F(AxisDialogTest, OkStoresLimitsAndDiagramFieldsAsOneUndoStep) {
    Diagram* d = Show(Axes(kDiagram2D));
    SettingsOf(*d).tickSize = 0.8;
    std::string caption;
    Open([&](AchsenDialog& dlg) {
        caption = dlg.GetWindowText();
        EXPECT_EQ(dlg.CurrentId(), 0);
        EXPECT_EQ(dlg.CurrentPage(), kAxisPageScale);
        TestDriver::TypeText(dlg, 1614, "-5");
        TestDriver::TypeText(dlg, 1618, "250");
        TestDriver::TypeText(dlg, 1617, "25");
        TestDriver::Click(dlg, 1604);
        ClickTab(dlg, kAxisPageLabels);
        EXPECT_EQ(dlg.CurrentPage(), kAxisPageLabels);
        EXPECT_EQ(Text(dlg, 1746), "100");
        TestDriver::TypeText(dlg, 1767, "Zeit");
        TestDriver::TypeText(dlg, 1746, "50");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(caption, "Achsenlayout - Plot");
    const Axis* x = AxesOf(*d).AxisAt(kAxisX, 0);
    EXPECT_EQ(x->rangeMin, -5);
    EXPECT_EQ(x->rangeMax, 250);
    EXPECT_EQ(x->tickStep, 25);
    EXPECT_EQ(x->reversed, 1);
    EXPECT_STREQ(x->title, "Zeit");
    EXPECT_DOUBLE_EQ(SettingsOf(*d).tickSize, 0.4);
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    EXPECT_EQ(AxesOf(*w->Current()).AxisAt(kAxisX, 0)->rangeMax, 100);
}

TEST_F(AxisDialogTest, LimitsNotAscendingAreRefusedAndCancelKeepsTheAxis) {
    Diagram* d = Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        TestDriver::TypeText(dlg, 1614, "50");
        TestDriver::TypeText(dlg, 1618, "10");
        TestDriver::Click(dlg, win::IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible());
        // The list keeps the axis while its page is invalid.
        ClickRow(*dlg.List(), 1);
        EXPECT_EQ(dlg.CurrentId(), 0);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    ASSERT_GE(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].text, "(Die Obergrenze muß größer als die Untergrenze sein!)");
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMin, 0);
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMax, 100);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(AxisDialogTest, TypeChangeThenCancelLeavesTheOldType) {
    Diagram* d = Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        TestDriver::Click(dlg, 1643);
        EXPECT_EQ(dlg.CurrentAxis()->scaleType, 3);
        // Log types show the subdivision combo in place of the divisions field.
        EXPECT_TRUE(Visible(dlg, 1620));
        EXPECT_FALSE(Visible(dlg, 1606));
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->scaleType, 2);
}

TEST_F(AxisDialogTest, TypeChangeSurvivesAutomaticLimitsAndOkStoresIt) {
    Diagram* d = Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        TestDriver::Click(dlg, 1643);
        TestDriver::Click(dlg, 1601);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->scaleType, 3);
}

// Switching between linear and logarithmic shows the data (1 .. 9) in the new
// kind at once, with a step that fits it, and the limit buttons keep that step.
TEST_F(AxisDialogTest, AChangeOfScaleKindFitsTheAxisToTheDataWithAFittingStep) {
    Diagram* d = Show(Axes(kDiagram2D));
    std::string lower, upper, step;
    Open([&](AchsenDialog& dlg) {
        TestDriver::Click(dlg, 1643);
        lower = Text(dlg, 1614);
        upper = Text(dlg, 1618);
        step = Text(dlg, 1617);
        TestDriver::Click(dlg, 1601);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(lower, "0");
    EXPECT_EQ(upper, "1");
    EXPECT_EQ(step, "1");
    const Axis* x = AxesOf(*d).AxisAt(kAxisX, 0);
    EXPECT_TRUE(x->IsLogMapped());
    EXPECT_EQ(x->rangeMin, 0);
    EXPECT_EQ(x->rangeMax, 1);
    EXPECT_EQ(x->tickStep, 1);

    Open([&](AchsenDialog& dlg) {
        TestDriver::Click(dlg, 1642);
        TestDriver::Click(dlg, 1610); // exact limits: 1 .. 9
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(x->scaleType, 2);
    EXPECT_EQ(x->rangeMin, 1);
    EXPECT_EQ(x->rangeMax, 9);
    EXPECT_GE(x->tickStep, 0.5);
    EXPECT_LE(x->tickStep, 4);
}

TEST_F(AxisDialogTest, AutomaticLimitsLiveInTheFieldsUntilOk) {
    Diagram* d = Show(Axes(kDiagram2D));
    for (int button : {win::IDCANCEL, win::IDOK}) {
        std::string lower, upper;
        Open([&](AchsenDialog& dlg) {
            TestDriver::Click(dlg, 1610); // exact limits: the data's 1 .. 9
            lower = Text(dlg, 1614);
            upper = Text(dlg, 1618);
            EXPECT_EQ(dlg.CurrentAxis()->rangeMax, 100);
            TestDriver::Click(dlg, button);
        });
        EXPECT_EQ(lower, "1");
        EXPECT_EQ(upper, "9");
        EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMax, button == win::IDOK ? 9 : 100);
    }
}

TEST_F(AxisDialogTest, TickLayoutFillsSpacingAndOrigin) {
    Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        TestDriver::TypeText(dlg, 1614, "0");
        TestDriver::TypeText(dlg, 1618, "7");
        TestDriver::TypeText(dlg, 1615, "3");
        TestDriver::Click(dlg, 1602);
        EXPECT_NE(Text(dlg, 1617), "10");
        EXPECT_EQ(Text(dlg, 1615), "0.0");
        EXPECT_EQ(dlg.CurrentAxis()->tickStep, 10);
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

TEST_F(AxisDialogTest, LinkingToALogAxisPreviewsItsScaleAndOkStoresTheLink) {
    Diagram* d = Show(Axes(kDiagram2D, 2));
    Axis* logX = AxesOf(*d).AxisAt(kAxisX, 1);
    logX->scaleType = 3;
    logX->rangeMin = -2;
    logX->rangeMax = 3;
    Open([&](AchsenDialog& dlg) {
        ASSERT_EQ(dlg.CurrentId(), 0);
        // The link box lists the X axis itself first, then the other axes.
        const int row = [&] {
            for (int i = 0; i < dlg.LinkBox()->GetCount(); ++i)
                if (dlg.LinkBox()->ValueAt(i) == 3) return i;
            return -1;
        }();
        ASSERT_GE(row, 0);
        ChooseInCombo(dlg, 1622, row);
        EXPECT_EQ(Text(dlg, 1614), "-2");
        EXPECT_EQ(Text(dlg, 1618), "3");
        EXPECT_FALSE(Enabled(dlg, 1642));
        EXPECT_TRUE(Enabled(dlg, 1643));
        EXPECT_FALSE(Enabled(dlg, 1614));
        EXPECT_FALSE(Enabled(dlg, 1617));
        // The preview is not stored yet.
        EXPECT_EQ(dlg.CurrentAxis()->link, 0);
        EXPECT_EQ(dlg.CurrentAxis()->rangeMax, 100);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->link, 4);
}

TEST_F(AxisDialogTest, FlatDiagramsHideTheSecondColumn) {
    AxesOf(*Show(Axes(kDiagram2D))).AxisAt(kAxisX, 0)->gridSegment = 0;
    Open([&](AchsenDialog& dlg) {
        ClickTab(dlg, kAxisPageStyle);
        EXPECT_TRUE(Visible(dlg, 1747));
        EXPECT_FALSE(Visible(dlg, 1748));
        EXPECT_FALSE(Visible(dlg, 1779));
        EXPECT_EQ(Text(dlg, 1783), "X");
        // An invalid second-column text is never looked at.
        Item(dlg, 1748)->SetWindowText("abc");
        TestDriver::TypeText(dlg, 1777, "0.5");
        TestDriver::Click(dlg, 1778);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_DOUBLE_EQ(AxesOf(*w->Current()).AxisAt(kAxisX, 0)->gridSegment, -0.5);
}

TEST_F(AxisDialogTest, SpatialDiagramsShowAndStoreBothColumns) {
    Diagram* d = Show(Axes(kDiagram3D));
    Open([&](AchsenDialog& dlg) {
        ClickRow(*dlg.List(), 1);
        ASSERT_EQ(dlg.CurrentId(), 1);
        ClickTab(dlg, kAxisPageStyle);
        EXPECT_TRUE(Visible(dlg, 1748));
        EXPECT_EQ(Text(dlg, 1783), "Y");
        EXPECT_EQ(Text(dlg, 1784), "Z");
        TestDriver::TypeText(dlg, 1748, "0.25");
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_DOUBLE_EQ(AxesOf(*d).AxisAt(kAxisY, 0)->position2, 0.25);
}

TEST_F(AxisDialogTest, NarrowRangesShowMoreDigits) {
    Diagram* d = Show(Axes(kDiagram2D));
    // The range is 1e-12 of the limits' magnitude: 12 significant digits.
    AxesOf(*d).AxisAt(kAxisX, 0)->rangeMin = 9;
    AxesOf(*d).AxisAt(kAxisX, 0)->rangeMax = 9 + 1e-11;
    Open([&](AchsenDialog& dlg) {
        EXPECT_EQ(Text(dlg, 1614), "9");
        EXPECT_EQ(Text(dlg, 1618), "9.00000000001");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

TEST_F(AxisDialogTest, BadLabelFormatKeepsThePage) {
    Diagram* d = Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        ClickTab(dlg, kAxisPageLabels);
        TestDriver::Click(dlg, 1749);
        EXPECT_TRUE(Enabled(dlg, 1750));
        Item(dlg, 1750)->SetWindowText("%[");
        ClickTab(dlg, kAxisPageStyle);
        EXPECT_EQ(dlg.CurrentPage(), kAxisPageLabels);
        Item(dlg, 1750)->SetWindowText("%.2f");
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    EXPECT_STREQ(AxesOf(*d).AxisAt(kAxisX, 0)->labelFormat, "%.2f");
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->freeLabelFormat, 1);
}

TEST_F(AxisDialogTest, AxisTitleElementOpensTheLabelsPageOnThatAxis) {
    Show(Axes(kDiagram2D));
    Open(
        [&](AchsenDialog& dlg) {
            EXPECT_EQ(dlg.CurrentId(), 1);
            EXPECT_EQ(dlg.CurrentPage(), kAxisPageLabels);
            EXPECT_TRUE(Visible(dlg, 1767));
            EXPECT_FALSE(Visible(dlg, 1614));
            TestDriver::Click(dlg, win::IDCANCEL);
        },
        {ElementDialog::Axis, 1, 0});
}

TEST_F(AxisDialogTest, SwitchingAxesStoresTheOneEditedAndCancelTakesItBack) {
    Diagram* d = Show(Axes(kDiagram2D));
    for (int button : {win::IDCANCEL, win::IDOK}) {
        Open([&](AchsenDialog& dlg) {
            TestDriver::TypeText(dlg, 1618, "500");
            ClickRow(*dlg.List(), 1);
            EXPECT_EQ(dlg.CurrentId(), 1);
            EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMax, 500);
            TestDriver::Click(dlg, button);
        });
        // The cancel gives back the axis the dialog found, with no undo step.
        EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMax, button == win::IDOK ? 500 : 100);
        EXPECT_EQ(w->undoList.Count(), button == win::IDOK ? 1 : 0);
    }
}

TEST_F(AxisDialogTest, TheLastAxisOfAKindCannotBeDeletedAnotherCan) {
    Diagram* d = Show(Axes(kDiagram2D, 2));
    Open([&](AchsenDialog& dlg) {
        EXPECT_TRUE(Enabled(dlg, 1637));
        EXPECT_TRUE(Enabled(dlg, 1639));
        driver.AnswerNextBox(win::IDYES);
        TestDriver::Click(dlg, 1637);
        EXPECT_EQ(dlg.CurrentId(), 1); // the list moves on to the next axis
        ClickRow(*dlg.List(), 1);      // the X axis of group 1
        EXPECT_EQ(dlg.CurrentId(), 3);
        EXPECT_FALSE(Enabled(dlg, 1637));
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes()[0].text, "X-Achse der 1. Gruppe löschen?");
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0), nullptr);
    EXPECT_NE(AxesOf(*d).AxisAt(kAxisX, 1), nullptr);
    ASSERT_EQ(w->undoList.Count(), 1);
}

TEST_F(AxisDialogTest, NewAxesRunsTheGroupDialogAndReloadsTheList) {
    Diagram* d = Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        EXPECT_FALSE(Enabled(dlg, 1639)); // one group: nothing to assign
        driver.OnNextModal([&](win::Window& nested) {
            auto* groups = dynamic_cast<NewAxisDialog*>(&nested);
            ASSERT_NE(groups, nullptr);
            EXPECT_EQ(nested.GetWindowText(), "Achsenverwaltung");
            ClickRow(*groups->Groups(), 1);
            TestDriver::Click(nested, 1559);
            TestDriver::Click(nested, win::IDOK);
        });
        TestDriver::Click(dlg, 1638);
        EXPECT_EQ(dlg.List()->GetCount(), 3);
        EXPECT_TRUE(Enabled(dlg, 1639));
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_NE(AxesOf(*d).AxisAt(kAxisY, 1), nullptr);
    EXPECT_EQ(w->undoList.Count(), 1);
}

TEST_F(AxisDialogTest, AltAndTheTabLetterSwitchesPagesAfterValidation) {
    Show(Axes(kDiagram2D));
    Open([&](AchsenDialog& dlg) {
        TestDriver::Focus(dlg, 1614);
        TestDriver::PressKey(dlg, Qt::Key_B, Qt::AltModifier);
        EXPECT_EQ(dlg.CurrentPage(), kAxisPageLabels);
        TestDriver::PressKey(dlg, Qt::Key_S, Qt::AltModifier);
        EXPECT_EQ(dlg.CurrentPage(), kAxisPageScale);
        TestDriver::TypeText(dlg, 1617, "0");
        TestDriver::PressKey(dlg, Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(dlg.CurrentPage(), kAxisPageScale);
        TestDriver::TypeText(dlg, 1617, "10");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    // The spacing 0 is below its range: its message was shown.
    EXPECT_FALSE(driver.Boxes().empty());
}

TEST_F(AxisDialogTest, ContourDiagramsEnableTheColumnsTheAxisUses) {
    Show(Axes(kDiagramContour));
    Open([&](AchsenDialog& dlg) {
        ClickTab(dlg, kAxisPageStyle);
        EXPECT_TRUE(Enabled(dlg, 1747));
        EXPECT_FALSE(Enabled(dlg, 1748));
        ClickRow(*dlg.List(), 1); // the Y axis uses the second column
        ASSERT_EQ(dlg.CurrentId(), 1);
        EXPECT_FALSE(Enabled(dlg, 1747));
        EXPECT_TRUE(Enabled(dlg, 1748));
        TestDriver::Click(dlg, win::IDCANCEL);
    });
}

} // namespace

// Every page of a flat and of a spatial diagram (with both columns) as a person sees it after a
// click on its tab: no cut text, no control on another or on a group's frame, no mnemonic twice,
// every control reached by Tab.
TEST_F(AxisDialogTest, EveryPageShownByItsTabIsTidy) {
    for (const int32_t type : {kDiagram2D, kDiagram3D}) {
        Show(Axes(type));
        std::vector<std::string> problems;
        Open([&](AchsenDialog& dlg) {
            QApplication::setActiveWindow(dlg.Widget());
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
            // The Y axis of a spatial diagram shows the second column too.
            if (type == kDiagram3D) ClickRow(*dlg.List(), 1);
            problems = win::PageProblems(dlg, 1799);
            TestDriver::Click(dlg, win::IDCANCEL);
        });
        std::string report;
        for (const std::string& p : problems)
            report += p + "\n";
        EXPECT_TRUE(problems.empty()) << "diagram type " << type << ":\n" << report;
    }
}

// The group of axis types as drawn: its frame line runs above the first radio
// button, whose text it would otherwise cut.
// A diagram whose axes were all deleted: the scale page shows the minor-tick
// count of a linear scale alone, not the logarithmic pattern over it.
TEST_F(AxisDialogTest, WithoutAnAxisTheScalePageShowsOneOfItsSharedControls) {
    Show(NewDiagram(kDiagram2D));
    bool minor = false, pattern = true;
    std::vector<std::string> problems;
    Open([&](AchsenDialog& dlg) {
        minor = Item(dlg, 1606)->Widget()->isVisibleTo(dlg.Widget());
        pattern = Item(dlg, 1620)->Widget()->isVisibleTo(dlg.Widget());
        problems = win::LayoutProblems(*dlg.Widget());
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_TRUE(minor);
    EXPECT_FALSE(pattern);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

TEST_F(AxisDialogTest, TheTypeGroupsFrameRunsAboveItsFirstRadio) {
    Show(Axes(kDiagram2D));
    int frameTop = -1;
    int radioTop = -1;
    Open([&](AchsenDialog& dlg) {
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        QWidget* box = Item(dlg, 1640)->Widget();
        const QImage image = box->grab().toImage();
        // Down the right part of the box, away from the title: the first pixel
        // that is not the dialog's background is the frame.
        const QRgb background = image.pixel(image.width() - 4, 0);
        const int x = image.width() - 4 * int(image.devicePixelRatio());
        for (int y = 0; y < image.height() && frameTop < 0; ++y)
            if (image.pixel(x, y) != background)
                frameTop = box->y() + int(y / image.devicePixelRatio());
        radioTop = Item(dlg, 1641)->Widget()->y();
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    ASSERT_GE(frameTop, 0);
    EXPECT_LT(frameTop, radioTop);
}
