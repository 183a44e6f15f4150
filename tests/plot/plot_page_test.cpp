// The plot page (current and selected index through moves and removals) and the
// diagram undo list: depth, redo cleanup, swaps, and five changes undone and
// redone back to the same stored records.
#include "plot/model/plot_page.h"

#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "support/plot/plot_fixtures.h"
#include "support/plot/undo_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = RecordBytes;

// A page of n diagrams named "D0", "D1", ...
void Fill(PlotPage& page, int32_t n) {
    // The name gets a single digit, so n must not exceed 10. The page takes over the new entries,
    // and callers free nothing.
    for (int32_t i = 0; i < n; ++i) {
        auto* entry = new PlotPageEntry(NewDiagram(kDiagram2D), 1);
        entry->name[0] = 'D';
        entry->name[1] = char('0' + i);
        page.Append(entry);
    }
}

TEST(PlotPage, CurrentAndSelectedFollowMoves) {
    struct Case {
        int32_t from, to, current, selected, wantCurrent, wantSelected;
    };
    // Moving 0 to 2 takes the moved diagram's index along and lowers 1 and 2 to 0 and 1; moving 2
    // to 0 raises 0 and 1 instead. Indexes outside the moved range stay, as 0 does in the last
    // row, and so does -1 for no selection.
    const Case cases[] = {
        {0, 2, 0, -1, 2, -1}, {0, 2, 1, 2, 0, 1}, {2, 0, 0, 2, 1, 0},
        {2, 0, 1, 1, 2, 2},   {1, 3, 3, 0, 2, 0},
    };
    for (const Case& c : cases) {
        PlotPage page;
        Fill(page, 4);
        Diagram* moved = page.DiagramAt(c.from);
        page.current = c.current;
        page.selected = c.selected;
        ASSERT_TRUE(page.MoveEntry(c.from, c.to));
        EXPECT_EQ(page.DiagramAt(c.to), moved);
        EXPECT_EQ(page.current, c.wantCurrent) << c.from << "->" << c.to;
        EXPECT_EQ(page.selected, c.wantSelected) << c.from << "->" << c.to;
    }
    PlotPage page;
    Fill(page, 2);
    EXPECT_FALSE(page.MoveEntry(1, 1));
    EXPECT_FALSE(page.MoveEntry(5, 0));
}

TEST(PlotPage, DetachKeepsIndexesOnTheirDiagrams) {
    PlotPage page;
    Fill(page, 3);
    page.current = 2;
    page.selected = 1;
    // DetachAt gives ownership to the caller, here to the smart pointer. The current index stood
    // on the detached entry and falls back to the new last one.
    DiagramPtr last(page.DetachAt(2));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(page.current, 1); // the new last index
    EXPECT_EQ(page.selected, 1);
    page.current = 1;
    // Both indexes follow their diagram from 1 to 0. Once the page is empty they become -1.
    page.RemoveAt(0);
    EXPECT_EQ(page.current, 0);
    EXPECT_EQ(page.selected, 0);
    page.RemoveAt(0);
    EXPECT_EQ(page.selected, -1);
    EXPECT_EQ(page.CurrentIndex(), -1);
    EXPECT_EQ(page.DetachAt(0), nullptr);
    EXPECT_EQ(page.SetCurrent(0), -1);
}

TEST(PlotPage, SetCurrentAndDiagramAt) {
    PlotPage page;
    Fill(page, 2);
    EXPECT_EQ(page.SetCurrent(1), 1);
    // -1 asks for the current index without changing it. 2 is past the end: the result is -1 and
    // the current index stays as it was.
    EXPECT_EQ(page.SetCurrent(-1), 1);
    EXPECT_EQ(page.SetCurrent(2), -1);
    EXPECT_EQ(page.current, 1);
    EXPECT_EQ(page.DiagramAt(2), nullptr);
}

TEST(DiagramUndo, DepthZeroFreesWhatItIsGiven) {
    UndoDepth depth(0);
    DiagramUndo undo;
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    MakeBackup(d);
    // Even at depth 0 the push uses up the backup copy. The removed diagram and the new entry
    // below pass to the undo list as well, which has to free them at once because nobody else
    // holds them.
    undo.PushChange(&d, "A");
    EXPECT_FALSE(LayoutOf(d).HasBackupCopy());
    undo.PushRemoval(NewDiagram(kDiagram2D), "B", 0);
    undo.Push(new DiagramUndoEntry(nullptr, &d, "C"));
    EXPECT_EQ(undo.Count(), 0);
}

TEST(DiagramUndo, DepthTwoKeepsTheNewestTwo) {
    UndoDepth depth(2);
    PlotPage page;
    Fill(page, 1);
    DiagramUndo undo;
    Diagram* d = page.DiagramAt(0);
    for (int32_t i = 0; i < 3; ++i) {
        MakeBackup(*d);
        // The backup is made before the change, so the last two pushes carry the old values 0.2
        // and 0.3, and the first snapshot drops out. Entry 0 is the newest. The older entry's live
        // pointer names the newer snapshot, which links the states into a chain back in time.
        SettingsOf(*d).originX = 0.1 * (i + 2);
        undo.PushChange(d, "D0");
    }
    ASSERT_EQ(undo.Count(), 2);
    EXPECT_EQ(undo.EntryAt(0)->live, d);
    EXPECT_DOUBLE_EQ(SettingsOf(*undo.EntryAt(0)->snapshot).originX, 0.3);
    EXPECT_EQ(undo.EntryAt(1)->live, undo.EntryAt(0)->snapshot);
    EXPECT_DOUBLE_EQ(SettingsOf(*undo.EntryAt(1)->snapshot).originX, 0.2);
}

TEST(DiagramUndo, SwapRefusesWhatItCannotDo) {
    UndoDepth depth(10);
    PlotPage page;
    Fill(page, 2);
    DiagramUndo undo;
    Diagram* d = page.DiagramAt(0);
    MakeBackup(*d);
    undo.PushChange(d, "D0");
    // Redo with only undoable entries.
    EXPECT_FALSE(undo.Swap(page, 0, true));
    EXPECT_EQ(page.DiagramAt(0), d);
    // A removal in front of the entry ends an undo search.
    undo.PushRemoval(page.DetachAt(1), "D1", 1);
    EXPECT_FALSE(undo.Swap(page, 0, false));
    EXPECT_EQ(undo.FindEntry(d, kFindUndo), -1);
    EXPECT_EQ(undo.FindEntry(d, kFindRemoval), 0);
    EXPECT_EQ(undo.FindEntry(d, kFindUndoOrRemoval), 0);
    // Taking the diagram out passes it to the test and also removes its entry, so the change entry
    // is back at index 0 and can be found again.
    DiagramPtr removed(undo.TakeDiagramAt(0));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(undo.FindEntry(d, kFindUndo), 0);
    // An entry that takes no part in undo.
    page.EntryAt(0)->undoFlag = 0;
    EXPECT_FALSE(undo.Swap(page, 0, false));
    page.EntryAt(0)->undoFlag = 1;
    EXPECT_TRUE(undo.Swap(page, 0, false));
    EXPECT_EQ(undo.FindEntry(page.DiagramAt(0), kFindRedo), 0);
}

TEST(DiagramUndo, ANewChangeAfterAnUndoDropsTheRedoSteps) {
    UndoDepth depth(10);
    PlotPage page;
    Fill(page, 1);
    DiagramUndo undo;
    for (int32_t i = 0; i < 2; ++i) {
        Diagram* d = page.DiagramAt(0);
        MakeBackup(*d);
        SettingsOf(*d).relWidth = 0.5 + 0.1 * i;
        undo.PushChange(d, "D0");
    }
    ASSERT_TRUE(undo.Swap(page, 0, false));
    ASSERT_TRUE(undo.Swap(page, 0, false));
    // An undo keeps its entry and turns it into a redo step, so the count is still 2.
    EXPECT_EQ(undo.Count(), 2);
    // Fetched again, since the swaps may have put another diagram object on the page.
    Diagram* d = page.DiagramAt(0);
    MakeBackup(*d);
    SettingsOf(*d).relWidth = 0.9;
    undo.PushChange(d, "D0");
    // Both redo steps of the chain are gone; only the new change is left.
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_FALSE(undo.Swap(page, 0, true));
    EXPECT_TRUE(undo.Swap(page, 0, false));
    // 0.75 is the width from before the first change: the two undos had brought it back when 0.9
    // was set.
    EXPECT_DOUBLE_EQ(SettingsOf(*page.DiagramAt(0)).relWidth, 0.75);
}

TEST(DiagramUndo, FiveChangesUndoneAndRedoneGiveBackTheSameRecords) {
    UndoDepth depth(10);
    PlotPage page;
    page.Append(new PlotPageEntry(SampleDiagram(kDiagram2D), 1));
    std::strcpy(page.EntryAt(0)->name, "Seite");
    DiagramUndo undo;
    std::vector<Bytes> states{Records(*page.DiagramAt(0))};
    // The plus signs turn the lambdas into plain function pointers. Without them each lambda would
    // have its own type and the type of the braced list could not be deduced.
    const auto changes = {
        +[](Diagram& d) { MoveDiagramOrigin(d, 0.05, -0.02); },
        +[](Diagram& d) { std::strcpy(SettingsOf(d).title, "Neuer Titel"); },
        +[](Diagram& d) { CurvesOf(d).DeleteCurve(0); },
        +[](Diagram& d) { AxesOf(d).AxisById(0)->SetLimits(-5, 50); },
        +[](Diagram& d) { AddCurveFromArrays(d, Ramp(4, 9), Ramp(4, 3), nullptr, 1, true, false); },
    };
    for (const auto& change : changes) {
        Diagram* d = page.DiagramAt(0);
        MakeBackup(*d);
        change(*d);
        undo.PushChange(d, page.EntryAt(0)->name);
        states.push_back(Records(*page.DiagramAt(0)));
    }
    // Two equal neighbours would let an undo that does nothing pass.
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_NE(states[i], states[i - 1]) << i;
    // states[k] holds the records after k changes, so the first undo (step 5) must give states[4]
    // and the fifth states[0]. A sixth is refused.
    for (int32_t step = 5; step > 0; --step) {
        ASSERT_TRUE(undo.Swap(page, -1, false)) << step;
        EXPECT_EQ(Records(*page.DiagramAt(0)), states[size_t(step - 1)]) << step;
    }
    EXPECT_FALSE(undo.Swap(page, -1, false));
    for (int32_t step = 1; step <= 5; ++step) {
        ASSERT_TRUE(undo.Swap(page, -1, true)) << step;
        EXPECT_EQ(Records(*page.DiagramAt(0)), states[size_t(step)]) << step;
    }
    EXPECT_FALSE(undo.Swap(page, -1, true));
    EXPECT_STREQ(page.EntryAt(0)->name, "Seite");
}

TEST(DiagramUndo, BackupsOfThePageArePushedWithTheirNames) {
    UndoDepth depth(5);
    PlotPage page;
    Fill(page, 3);
    MakeBackup(*page.DiagramAt(0));
    MakeBackup(*page.DiagramAt(2));
    DiagramUndo undo;
    // Diagram 1 has no backup and is skipped. The page is walked from the front and the newest
    // entry goes to index 0, so D2 stands before D0.
    undo.PushAllBackups(page);
    ASSERT_EQ(undo.Count(), 2);
    EXPECT_STREQ(undo.EntryAt(0)->name, "D2");
    EXPECT_STREQ(undo.EntryAt(1)->name, "D0");
    EXPECT_FALSE(LayoutOf(*page.DiagramAt(0)).HasBackupCopy());

    DiagramPtr strayOwned = MakeDiagram(kDiagram2D);
    Diagram& stray = *strayOwned;
    MakeBackup(stray);
    undo.PushBackup(page, &stray);
    EXPECT_STREQ(undo.EntryAt(0)->name, "");
    MakeBackup(*page.DiagramAt(1));
    undo.PushBackup(page, page.DiagramAt(1));
    EXPECT_STREQ(undo.EntryAt(0)->name, "D1");
    // No backup is needed here: the snapshot is a separate object, while the live pointer names
    // the diagram on the page.
    undo.PushSnapshot(page.EntryAt(2));
    EXPECT_EQ(undo.EntryAt(0)->live, page.DiagramAt(2));
    EXPECT_NE(undo.EntryAt(0)->snapshot, page.DiagramAt(2));
    EXPECT_EQ(undo.Count(), 5);
    // strayOwned is declared after undo and destroyed before it, so the entries are dropped while
    // the stray diagram still exists.
    undo.Clear();
}

} // namespace
