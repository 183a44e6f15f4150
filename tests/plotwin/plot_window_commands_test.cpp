// The plot window's small menu commands reached through WM_COMMAND, and the
// enabling rules of its menu items over a table of command ids and page states.
#include "plotwin/plot_window.h"

#include "notice_frame.h"

#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives a real plot window through the command path its menus use and checks the state each
// command leaves behind. The shared fixture creates the frame first and then the plot window as
// its child, because commands and notices need both to exist. Run sends WM_COMMAND to the window,
// while Enabler puts a command id through the window's enabling handler and hands back the enabled
// and checked state. Each test builds its own fixture, so modes set in one do not reach the next.
struct Commands {
    NoticeFrame frame;
    PlotWindow* w = nullptr;
    Commands() {
        frame.Create();
        w = new PlotWindow(&frame, "Plot");
        w->Create();
    }
    void Run(uint32_t id) { w->Send(win::WM_COMMAND, id, 0); }
    win::CommandEnabler Enabler(uint32_t id) {
        win::CommandEnabler ce;
        ce.id = id;
        w->EvCommandEnable(ce);
        return ce;
    }
    // Passing 0 gives a diagram without curves. The curves all hold the same two points, since
    // only their number matters here.
    Diagram* AddDiagram(int32_t curves) {
        auto* d = NewDiagram(kDiagram2D);
        for (int32_t i = 0; i < curves; ++i)
            AddCurveFromArrays(*d, Values({0, 1}), Values({0, 1}), nullptr, 1, true, false);
        w->AddDiagram(d, 1, nullptr, -1);
        return d;
    }
};

TEST(PlotWindowCommands, EnablersFollowThePage) {
    struct Case {
        uint32_t id;
        bool empty, oneDiagramOneCurve, twoDiagramsTwoCurves;
    };
    const Case cases[] = {
        {6846, false, true, true},   // print
        {6941, false, true, true},   // axes
        {6891, false, false, true},  // choose diagram
        {6898, false, false, true},  // diagram order
        {6942, false, true, true},   // fit all axes
        {6749, false, false, true},  // curve order
        {6711, false, true, true},   // curve style
        {6773, false, false, false}, // no template
        {6717, false, false, false}, // no referenced data
        {6782, false, true, true},   // indexes
        {6674, false, false, false}, // nothing marked
        {6881, true, true, true},    // the view options stay available
        {6888, true, true, true},    {6917, true, true, true},
        {6811, true, true, true}, // no rule: always enabled
    };
    Commands c;
    // The states build on one window and nothing is removed between them, so the checks must run
    // in the order 0, 1, 2.
    auto check = [&](int state) {
        for (const Case& k : cases) {
            const win::CommandEnabler ce = c.Enabler(k.id);
            const bool want = state == 0   ? k.empty
                              : state == 1 ? k.oneDiagramOneCurve
                                           : k.twoDiagramsTwoCurves;
            EXPECT_EQ(ce.enabled, want) << "command " << k.id << " state " << state;
        }
    };
    check(0);
    c.AddDiagram(1);
    check(1);
    c.AddDiagram(0);
    c.AddDiagram(2);
    // The page now holds three diagrams with 1, 0 and 2 curves. Selecting the last one makes two
    // curves available, which curve order (6749) needs.
    c.w->SelectDiagram(2, -1);
    check(2);
}

// Draft mode has three values: -1 from CM_DRAFT_ALL, 1 from CM_DRAFT and 0 for off. CM_DRAFT
// switches off only from 1, so leaving -1 takes two runs: -1 to 1 to 0.
TEST(PlotWindowCommands, DraftModesAndTheirChecks) {
    Commands c;
    c.Run(CM_DRAFT_ALL);
    EXPECT_EQ(c.w->draftMode, -1);
    EXPECT_EQ(c.Enabler(CM_DRAFT_ALL).checked, 1);
    c.Run(CM_DRAFT); // from -1 to 1, not off
    EXPECT_EQ(c.w->draftMode, 1);
    EXPECT_EQ(c.Enabler(CM_DRAFT).checked, 1);
    c.Run(CM_DRAFT);
    EXPECT_EQ(c.w->draftMode, 0);
    c.Run(CM_ZOOM);
    EXPECT_EQ(c.Enabler(CM_ZOOM).checked, 1);
    c.Run(CM_SHOW_PRINTABLE);
    EXPECT_EQ(c.w->showPrintable, 0);
    c.Run(CM_SHOW_INDEXES);
    EXPECT_EQ(c.w->showIndexes, 1);
}

TEST(PlotWindowCommands, AspectModes) {
    Commands c;
    // The ids do not follow the mode numbers. Mode 0 comes last so that the repeated 6884 below
    // meets a mode already set.
    const struct {
        uint32_t id;
        int16_t mode;
    } rows[] = {{6885, 2}, {6886, 3}, {6887, 1}, {6884, 0}};
    for (const auto& r : rows) {
        c.Run(r.id);
        EXPECT_EQ(c.w->sizeMode, r.mode) << r.id;
        EXPECT_EQ(c.Enabler(r.id).checked, 1) << r.id;
    }
    c.Run(6884); // already 0: nothing happens
    EXPECT_EQ(c.w->sizeMode, 0);
}

// The notice count shows whether the frame was told: 0 after choosing the orientation already in
// use, 1 after the swap to 210 x 297, and still 1 after the repeat.
TEST(PlotWindowCommands, PaperOrientationOnlyWhenItChanges) {
    Commands c;
    c.Run(CM_LANDSCAPE); // A4 landscape already
    EXPECT_EQ(c.frame.notices, 0);
    EXPECT_EQ(c.Enabler(CM_LANDSCAPE).checked, 1);
    c.Run(CM_PORTRAIT);
    EXPECT_EQ(c.w->paperWidth, 210);
    EXPECT_EQ(c.w->paperHeight, 297);
    EXPECT_EQ(c.frame.notices, 1);
    c.Run(CM_PORTRAIT);
    EXPECT_EQ(c.frame.notices, 1);
    EXPECT_EQ(c.Enabler(CM_PORTRAIT).checked, 1);
}

// The position is the id less 6916, so 6920 gives 4 and 6917 gives 1. Choosing another corner
// moves the name directly; only the current corner chosen again gives 0.
TEST(PlotWindowCommands, FileNameCornerTwiceSwitchesItOff) {
    Commands c;
    c.Run(6920);
    EXPECT_EQ(c.w->fNamePrnPos, 4);
    EXPECT_EQ(c.Enabler(6920).checked, 1);
    EXPECT_EQ(c.Enabler(6917).checked, 0);
    c.Run(6917);
    EXPECT_EQ(c.w->fNamePrnPos, 1);
    c.Run(6917);
    EXPECT_EQ(c.w->fNamePrnPos, 0);
    EXPECT_EQ(c.Enabler(6917).checked, 0);
}

TEST(PlotWindowCommands, TemplateRulesAndStandardPalette) {
    Commands c;
    // Each command flips one bit, counted from 6775: 6779 flips bit 4 (15 to 31), then 6775 flips
    // bit 0 (31 to 30). Bit 1 stays set, so 6776 is still checked.
    c.w->templateRules = 15;
    c.Run(6779);
    EXPECT_EQ(c.w->templateRules, 31);
    c.Run(6775);
    EXPECT_EQ(c.w->templateRules, 30);
    EXPECT_EQ(c.Enabler(6775).checked, 0);
    EXPECT_EQ(c.Enabler(6776).checked, 1);

    win::TestDriver driver;
    c.w->palette.entries[2] = 0x123456;
    // The answer must be queued before the command runs, because the question is answered while
    // the command is being handled.
    driver.AnswerNextBox(win::IDNO);
    c.Run(CM_STANDARD_PALETTE);
    EXPECT_EQ(c.w->palette.entries[2], 0x123456u);
    driver.AnswerNextBox(win::IDYES);
    c.Run(CM_STANDARD_PALETTE);
    ColorTable defaults;
    defaults.InitDefault();
    EXPECT_EQ(c.w->palette.entries[2], defaults.entries[2]);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Standard-Palette");
}

TEST(PlotWindowCommands, RightButtonMenuReachesTheCommands) {
    Commands c;
    c.AddDiagram(1);
    win::TestDriver driver;
    driver.ChooseNextMenuItem(CM_ZOOM);
    // The low word carries x = 10 and the high word y = 20.
    c.w->Send(win::WM_RBUTTONDOWN, 0, win::LPARAM(10 | (20 << 16)));
    QCoreApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 1u);
    const auto& items = driver.Menus()[0].items;
    std::vector<int> ids;
    for (const win::MenuItem& i : items)
        ids.push_back(i.id);
    // One diagram: no diagram choice and no draft mode.
    EXPECT_EQ(ids, (std::vector<int>{6675, 6711, 6941, 0, 6846, 6900, 6902, 0, 6888}));
    EXPECT_EQ(c.w->zoom, 1);
    // With several diagrams both come in; a keyboard request has no point.
    c.AddDiagram(1);
    driver.ChooseNextMenuItem(CM_DRAFT);
    c.w->Send(win::WM_CONTEXTMENU, 0, win::LPARAM(0xFFFFFFFF));
    QCoreApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 2u);
    // The nine entries from before, plus the diagram choice and the draft mode.
    EXPECT_EQ(driver.Menus()[1].items.size(), 11u);
    EXPECT_EQ(c.w->draftMode, 1);
}

} // namespace
