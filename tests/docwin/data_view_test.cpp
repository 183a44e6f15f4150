// The data view as a person meets it: its caption, the diagram kind that follows
// the data, redrawing after a data set changed, sets that move in the chain, and
// a failed drawing that stops the display.
#include "docwin/data_view.h"

#include "data_view_fixture.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_edits.h"
#include "plot/model/axis.h"
#include "plot/model/draw_status.h"
#include "platform/testing/test_driver.h"
#include "datafiles/xdf_container.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

// One row of the caption table. The numbers in sets count from 0 while the caption counts from 1,
// so set 0 appears as D1. An empty title keeps the automatic caption.
struct CaptionCase {
    const char* name;
    std::vector<int32_t> sets;
    const char* setName; // name of the first set
    // In a title, %s is replaced by the list of shown sets and %% gives a single percent sign; a
    // title without %s is shown as it stands.
    const char* title;
    const char* caption;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages instead of the raw bytes of the struct. It must therefore stay in the same namespace as
// CaptionCase.
void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << c.name;
}

class DataViewCaptionTest : public DataViewTest,
                            public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(DataViewCaptionTest, ListsTheShownSets) {
    const CaptionCase& c = GetParam();
    // Ten sets, because the rows use numbers up to 8 and client->At needs each of them to exist.
    MakeCurves(10);
    client->At(c.sets[0])->SetName(c.setName);
    DataWindow* v = View(c.sets);
    ASSERT_NE(v, nullptr);
    // Skipped for an empty title, so those rows check the caption the view got when it was opened,
    // not one that SetTitle put back.
    if (*c.title) v->SetTitle(c.title);
    EXPECT_EQ(Caption(v), c.caption);
}

// In the row Runs, sets 0, 1, 2 shrink to "D1 - D3", while 4 and 5 stay "D5, D6": a run needs at
// least three neighbours. A set's name follows only where a single set is shown, and its line
// break is dropped, so "Pro\r\nbe" reads "Probe". The row names become parts of the test names, so
// they must be unique and hold no blanks or signs.
INSTANTIATE_TEST_SUITE_P(
    Captions, DataViewCaptionTest,
    ::testing::Values(
        CaptionCase{"Runs", {0, 1, 2, 4, 5, 8}, "", "", "Datenansicht D1 - D3, D5, D6, D9"},
        CaptionCase{"Pairs", {0, 1, 3}, "", "", "Datenansicht D1, D2, D4"},
        CaptionCase{"OneRun", {0, 1, 2, 3}, "", "", "Datenansicht D1 - D4"},
        CaptionCase{"OneNamed", {0}, "Pro\r\nbe", "", "Datenansicht D1: Probe"},
        CaptionCase{"UserTitle", {2, 3}, "", "Messung %s (neu)", "Messung D3, D4 (neu)"},
        CaptionCase{"PercentSigns", {2}, "", "100%% %s", "100% D3"},
        CaptionCase{"FixedTitle", {2, 3}, "", "Meine Daten", "Meine Daten"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataViewTest, EmptyTitleBringsBackTheAutomaticCaption) {
    MakeCurves(3);
    DataWindow* v = View({1});
    v->SetTitle("Fest");
    EXPECT_EQ(Caption(v), "Fest");
    v->SetTitle("");
    EXPECT_EQ(Caption(v), "Datenansicht D2");
}

TEST_F(DataViewTest, ThreeDimensionalSetTurnsTheDiagramAndBack) {
    MakeCurves(3);
    // Overwrites the third curve with a grid before any view shows it. SetGrid writes straight
    // into the arrays and sends no change notice, so for a shown set a call to DataSetChanged
    // would have to follow.
    SetGrid(2);
    DataWindow* v = View({0, 1});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(SettingsOf(v->Diag()).diagramType, kDiagram2D);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    // AxisAt takes the axis kind first: 0 is X, 1 is Y, 2 is Z. In the 2D diagram the values run
    // along Y. The scale type 3 set here must travel to Z when the grid arrives, leave Y with type
    // 2, and return to Y when the grid is removed.
    AxesOf(v->Diag()).AxisAt(1, 0)->scaleType = 3; // a logarithmic value axis
    const int32_t grid[] = {2};
    EXPECT_EQ(v->ShowSets(grid, 1, kShowAdd), 1);
    EXPECT_EQ(SettingsOf(v->Diag()).diagramType, kDiagram3D);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 3); // the curves drawn without Z
    ASSERT_NE(AxesOf(v->Diag()).AxisAt(2, 0), nullptr);
    EXPECT_EQ(AxesOf(v->Diag()).AxisAt(2, 0)->scaleType, 3); // the value axis is Z now
    EXPECT_EQ(AxesOf(v->Diag()).AxisAt(1, 0)->scaleType, 2);
    EXPECT_FALSE(v->Stopped());
    v->ShowSets(grid, 1, kShowRemove);
    EXPECT_EQ(SettingsOf(v->Diag()).diagramType, kDiagram2D);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    EXPECT_EQ(AxesOf(v->Diag()).AxisAt(1, 0)->scaleType, 3);
}

TEST_F(DataViewTest, GridAloneIsShownInAThreeDimensionalDiagram) {
    MakeCurves(1);
    SetGrid(0);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(SettingsOf(v->Diag()).diagramType, kDiagram3D);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 1);
    v->Widget()->resize(500, 400);
    const QImage img = Grab(v);
    int ink = 0;
    // Looks at every second pixel in both directions, about 250 x 200 = 50,000 samples at a device
    // pixel ratio of 1. The limit of 200 is far above a few stray pixels, yet does not depend on
    // the exact drawing.
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    EXPECT_GT(ink, 200); // axes and the surface
}

TEST_F(DataViewTest, FixedDisplayCommandKeepsTheKind) {
    MakeCurves(2);
    SetGrid(1);
    DataWindow* v = View({0});
    // Fixes the kind by command. Without it, adding the grid would turn the diagram to 3D, as in
    // ThreeDimensionalSetTurnsTheDiagramAndBack.
    v->Send(win::WM_COMMAND, win::WPARAM(CM_DISPLAY2D), 0);
    const int32_t grid[] = {1};
    v->ShowSets(grid, 1, kShowAdd);
    EXPECT_EQ(SettingsOf(v->Diag()).diagramType, kDiagram2D);
    // The other display command changes the kind at once, with no change to the shown sets; both
    // sets remain as curves.
    v->Send(win::WM_COMMAND, win::WPARAM(CM_DISPLAY3D), 0);
    EXPECT_EQ(SettingsOf(v->Diag()).diagramType, kDiagram3D);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 2);
}

TEST_F(DataViewTest, SetsThatCannotBeDrawnLoseTheirEntry) {
    MakeCurves(2);
    // Y now has 2 values against 10 in X. This is done before the view is opened, so the view
    // meets the mismatch while it builds its curves.
    Store(client->At(1)->Y, {1, 2}); // X and Y of different lengths
    DataWindow* v = View({0, 1});
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 1);
    // The view clears the shown bit of the set it could not draw, and the caption leaves the set
    // out too, so table, curves and caption agree.
    EXPECT_EQ(v->Selection().Entry(1) & kSelShown, 0u);
    EXPECT_EQ(Caption(v), "Datenansicht D1");
}

TEST_F(DataViewTest, ChangedSetRedrawsWhereTheCurveChanged) {
    MakeCurves(1);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    v->Widget()->resize(500, 400);
    // Fixed limits keep the axes, so only the changed end of the curve moves.
    v->SetStateFlag(kViewLimitsFixed, true);
    // Both ranges hold the curve before and after the change: x ends at 9 of 10, and the last y
    // goes from 9 to 19 of 20. Nothing is clipped and no axis needs a new range.
    AxesOf(v->Diag()).AxisAt(0, 0)->SetRange(0, 10, 0);
    AxesOf(v->Diag()).AxisAt(1, 0)->SetRange(0, 20, 0);
    const QImage before = Grab(v);
    VelquoData* s = client->At(0);
    // Writing into the array tells nobody. The view learns of the new value through the
    // DataSetChanged call that follows.
    s->Y.At1D<double>(9) = 19; // the last point jumps up
    client->DataSetChanged(0, false);
    const QImage after = Grab(v);
    // Must hold before the loop, which reads both images at the coordinates of the first.
    ASSERT_EQ(before.size(), after.size());
    // Only the piece from x = 8 to x = 9 moves, at 80 to 90 percent of the axis, so it lies in the
    // right half. Had the axes been fitted anew, the left half would differ as well, hence the
    // exact 0 there.
    int changedLeft = 0, changedRight = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                ++(x < before.width() / 2 ? changedLeft : changedRight);
    EXPECT_EQ(changedLeft, 0);
    EXPECT_GT(changedRight, 20);
}

TEST_F(DataViewTest, RenamedSetRenamesItsCurveAndCaption) {
    MakeCurves(2);
    DataWindow* v = View({1});
    client->RenameDataSet(1, "Spektrum");
    // Curve numbers count the shown sets, not the chain: set 1 is the single shown set and thus
    // curve 0.
    EXPECT_STREQ(CurvesOf(v->Diag()).CurveAt(0)->name, "Spektrum");
    EXPECT_EQ(Caption(v), "Datenansicht D2: Spektrum");
}

TEST_F(DataViewTest, MovedSetsStayShownUnderTheirNewNumbers) {
    MakeNamedCurves(6);
    DataWindow* v = View({1, 4});
    EXPECT_EQ(Caption(v), "Datenansicht D2, D5");
    // S3 and S4 in front of S0: S3 S4 S0 S1 S2 S5.
    ASSERT_TRUE(client->MoveDataSets(3, 0, 2));
    // S1 went from number 1 to 3 and S4 from 4 to 1, so the caption lists D2 and D4. The curves
    // follow the order of the chain, which is why S4 now comes first.
    EXPECT_EQ(Caption(v), "Datenansicht D2, D4");
    ASSERT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    EXPECT_STREQ(CurvesOf(v->Diag()).CurveAt(0)->name, "S4");
    EXPECT_STREQ(CurvesOf(v->Diag()).CurveAt(1)->name, "S1");
}

TEST_F(DataViewTest, DeletedSetLeavesTheViewWithoutItsCurve) {
    MakeNamedCurves(5);
    DataWindow* v = View({1, 3});
    // The arguments are the first set and the count, so this removes S1 alone, one of the two
    // shown sets.
    ASSERT_TRUE(client->DeleteDataSets(1, 1));
    // S0 S2 S3 S4: S3 is the only shown set left, now number 3.
    EXPECT_EQ(Caption(v), "Datenansicht D3: S3");
    ASSERT_EQ(CurvesOf(v->Diag()).curveCount, 1);
    EXPECT_STREQ(CurvesOf(v->Diag()).CurveAt(0)->name, "S3");
    Grab(v); // draws without touching the deleted arrays
}

TEST_F(DataViewTest, SevereDrawingFailureStopsTheDisplay) {
    MakeCurves(1);
    DataWindow* v = View({0});
    v->Widget()->resize(300, 200);
    // Has to exist before the first drawing, because it records the message boxes that the drawing
    // raises.
    win::TestDriver driver;
    // The hook is static and so applies to every view until it is reset; TearDown clears it too,
    // in case a failed assertion leaves the test early. The second value given to Set decides the
    // outcome: 3 stops the display, while 2 in the next test only warns.
    DataWindow::SetDrawHookForTesting([](DrawStatus& s) { s.Set(1, 3, "Zu viele Punkte", 0); });
    // QWidget::grab paints the widget before it returns, so the hook has run and the box is
    // recorded when the next line looks.
    Grab(v);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler: Datenanzeige gestoppt!");
    EXPECT_NE(driver.Boxes()[0].text.find("Zu viele Punkte"), std::string::npos);
    EXPECT_TRUE(v->Stopped());
    // A stopped view stays blank and asks nothing until it is rebuilt.
    const QImage blank = Grab(v);
    // Still one box, although the hook is in place and the view was grabbed again.
    EXPECT_EQ(driver.Boxes().size(), 1u);
    for (int y = 0; y < blank.height(); y += 7)
        for (int x = 0; x < blank.width(); x += 7)
            ASSERT_EQ(blank.pixel(x, y), qRgb(255, 255, 255));
    // The hook goes first, so that a drawing after Rebuild does not report the same failure again.
    DataWindow::SetDrawHookForTesting(nullptr);
    v->Rebuild();
    EXPECT_FALSE(v->Stopped());
}

TEST_F(DataViewTest, MildDrawingProblemWarnsAndGoesOn) {
    MakeCurves(1);
    DataWindow* v = View({0});
    v->Widget()->resize(300, 200);
    win::TestDriver driver;
    DataWindow::SetDrawHookForTesting([](DrawStatus& s) { s.Set(1, 2, "Punkte ausserhalb", 0); });
    Grab(v);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Datenanzeige:");
    EXPECT_FALSE(v->Stopped());
}

TEST_F(DataViewTest, ViewMadeEmptyShowsNothing) {
    MakeCurves(2);
    // A mask of 0 picks no set. The frame is made all the same, and the caption keeps the blank
    // after its first word because the list behind it is empty.
    DataFrame* f = NewDataView(*client, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CurvesOf(f->View()->Diag()).curveCount, 0);
    EXPECT_EQ(Caption(f->View()), "Datenansicht ");
}

TEST_F(DataViewTest, FindDataViewAsksEveryView) {
    MakeCurves(3);
    DataWindow* a = View({0});
    DataWindow* b = View({0, 1});
    // View marks its sets with this same flag, so the marks of the last call are cleared before
    // the search is set up.
    client->Chain().SetAllFlags(kSetInView, false);
    client->At(0)->SetFlag(true, kSetInView);
    client->At(1)->SetFlag(true, kSetInView);
    EXPECT_EQ(FindDataView(*client, kSetInView, 0)->View(), b);
    // With set 1 unmarked, set 0 is the only marked one. Both views show it, and the call with 2
    // is expected to give the view that shows nothing else.
    client->At(1)->SetFlag(false, kSetInView);
    EXPECT_EQ(FindDataView(*client, kSetInView, 2)->View(), a);
}

} // namespace

namespace {

// The dialog's choice: sets 0 and 2 shown, set 2 with symbols and colour 5.
PlotSelection DialogChoice(Velquo* client) {
    PlotSelection dialog(client);
    dialog.RefreshAll(false);
    dialog.GoTo(0);
    *dialog.CurrentEntry() |= kSelShown;
    // An entry holds the colour index from bit 16 upwards and the flags below it: 5u << 16 is
    // colour 5. The assignment replaces the whole entry of set 2, whereas set 0 above keeps what
    // RefreshAll left and gains the shown bit.
    dialog.GoTo(2);
    *dialog.CurrentEntry() = (5u << 16) | kSelShown | kSelSymbols | kSelLine;
    return dialog;
}

TEST_F(DataViewTest, SelectionWithoutOwnSettingsChangesTheSetsStyles) {
    MakeCurves(3);
    client->At(2)->layout.record.line.patternDensity = 30;
    DataWindow* v = View({1});
    PlotSelection dialog = DialogChoice(client);
    // With false as the last argument the choice is written into the data sets themselves, and the
    // curves take their style from there. The view drops set 1, which the choice does not show.
    v->ApplySelection(dialog, client->Palette(), false);
    EXPECT_EQ(Caption(v), "Datenansicht D1, D3");
    ASSERT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    EXPECT_GT(client->At(2)->layout.record.symbolType, 0);
    EXPECT_EQ(client->At(2)->layout.record.colors.colorIndex, 5);
    // Curve 1 belongs to set 2, since sets 0 and 2 are now the shown ones.
    const Curve* c = CurvesOf(v->Diag()).CurveAt(1);
    EXPECT_GT(c->symbolType, 0);
    EXPECT_EQ(c->colorIndex, 5);
}

TEST_F(DataViewTest, SelectionWithOwnSettingsLeavesTheSetsAlone) {
    MakeCurves(3);
    DataWindow* v = View({1});
    // A copy taken before the call; comparing it bytewise afterwards catches a change in any field
    // of the record.
    const CurveLayoutRecord before = client->At(2)->layout.record;
    // A copy as well, so the changed entry reaches the client's palette only if ApplySelection
    // puts it there, which it must not do when the last argument is true.
    ColorTable colours = client->Palette();
    colours.entries[5] = 0x123456;
    PlotSelection dialog = DialogChoice(client);
    v->ApplySelection(dialog, colours, true);
    EXPECT_EQ(std::memcmp(&before, &client->At(2)->layout.record, sizeof before), 0);
    EXPECT_NE(client->Palette().entries[5], 0x123456u);
    EXPECT_EQ(v->palette.entries[5], 0x123456u);
    ASSERT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    EXPECT_GT(CurvesOf(v->Diag()).CurveAt(1)->symbolType, 0);
    EXPECT_EQ(CurvesOf(v->Diag()).CurveAt(1)->colorIndex, 5);
}

TEST_F(DataViewTest, ShowingOneSetReusesItsView) {
    MakeCurves(3);
    DataFrame* first = ShowDataSetInView(*client, 1, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWindowText(), "Datenansicht D2");
    EXPECT_EQ(ShowDataSetInView(*client, 1, true), first);
    // The last argument decides about reuse: true gave back the first view above, false makes a
    // second view of the same set.
    DataFrame* other = ShowDataSetInView(*client, 1, false);
    EXPECT_NE(other, first);
    // Called with false and true, this gives a frame that is not visible. The opposite pair below
    // returns the first view again, not one of the two made later.
    DataFrame* hidden = ShowDataViewForRequest(*client, false, true);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->Widget()->isVisible());
    EXPECT_EQ(ShowDataViewForRequest(*client, true, false), first);
}

} // namespace

namespace {

TEST_F(DataViewTest, ProjectRecordBringsTheViewBack) {
    MakeCurves(4);
    client->At(3)->SetName("Probe");
    DataWindow* v = View({1, 3});
    ColorTable own = client->Palette();
    own.entries[3] = 0x00ABCDEF;
    PlotSelection dialog(client);
    dialog.RefreshAll(false);
    for (int32_t n : {1, 3}) {
        dialog.GoTo(n);
        *dialog.CurrentEntry() |= kSelShown;
    }
    // Gives the view its own palette, which the record must then carry; the later checks tell it
    // apart from the client's palette by entry 3.
    v->ApplySelection(dialog, own, true);
    v->Send(win::WM_COMMAND, win::WPARAM(CM_DISPLAY2D), 0);
    v->SetTitle("Messung %s");
    v->SetStateFlag(kViewLimitsFixed, true);
    AxesOf(v->Diag()).AxisAt(0, 0)->SetRange(-5, 50, 0);
    ASSERT_EQ(Caption(v), "Messung D2, D4");

    const std::vector<int32_t> words = v->ProjectWords();
    // Three leading words, two words for each of the two shown sets, one word for display command
    // and flags, then 17 for the palette: 25 in all.
    ASSERT_EQ(words.size(), 3u + 4u + 1u + 17u);
    EXPECT_EQ(words[0], int32_t(words.size()));
    EXPECT_EQ(words[1], 2);
    // 3 + 2 * 2 = 7, the place of the word behind the set pairs. The pairs start at word 3, each
    // with the set's number first, so the numbers 1 and 3 stand in words 3 and 5.
    EXPECT_EQ(words[2], 7);
    EXPECT_EQ(words[3], 1);
    EXPECT_EQ(words[5], 3);
    // The low 16 bits hold the display command and the bits above them flags, so the two are
    // checked separately.
    EXPECT_EQ(words[7] & 0xFFFF, CM_DISPLAY2D);
    EXPECT_EQ(words[7] & 0x10000, 0x10000);
    // The count of colours, followed by the colours themselves from word 9 on; entry 3 is
    // therefore word 12.
    EXPECT_EQ(words[8], 16);
    EXPECT_EQ(uint32_t(words[9 + 3]), 0x00ABCDEFu);

    ProjectWindowRecord record{};
    // The view is stored in two parts, this record and the words in the file, and
    // DataViewFromProject needs both.
    static_cast<DataFrame*>(v->Parent())->ProjectInfo(record);
    EXPECT_NE(record.recordType, 0);
    const std::string name = (QDir::tempPath() + "/velquo_dataview_project.xdf").toStdString();
    {
        // The inner block ends the writing file's life before the same path is opened for reading;
        // Close is checked because a write can still fail there.
        xdfile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, nullptr, true), nullptr);
        ASSERT_EQ(static_cast<DataFrame*>(v->Parent())->WriteProjectRecord(file), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    xdfile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    // Moves to the stored entry first, since DataViewFromProject is handed the file without being
    // told where to read.
    ASSERT_EQ(file.SeekEntry(0, 4), nullptr);
    DataFrame* back = nullptr;
    ASSERT_EQ(DataViewFromProject(*client, record, file, 133, &back), nullptr);
    ASSERT_NE(back, nullptr);
    DataWindow* w = back->View();
    // 133 is an arbitrary number passed in above; the new frame must take it as its window id.
    EXPECT_EQ(back->WindowId(), 133);
    EXPECT_EQ(back->GetWindowText(), "Messung D2, D4");
    EXPECT_EQ(w->DisplayCommand(), CM_DISPLAY2D);
    EXPECT_EQ(w->palette.entries[3], 0x00ABCDEFu);
    EXPECT_NE(client->Palette().entries[3], 0x00ABCDEFu);
    EXPECT_EQ(CurvesOf(w->Diag()).curveCount, 2);
    EXPECT_DOUBLE_EQ(AxesOf(w->Diag()).AxisAt(0, 0)->rangeMin, -5);
    EXPECT_TRUE(w->StateFlags() & kViewLimitsFixed);
    // The original view is still open, so the restored entry can be compared with the live one.
    EXPECT_EQ(w->Selection().Entry(1), v->Selection().Entry(1));
    // Closed before the removal, because some systems refuse to delete an open file.
    file.Close(false);
    QFile::remove(QString::fromStdString(name));
}

} // namespace

namespace {

TEST_F(DataViewTest, CurveAndLegendEditsReachTheDataSets) {
    MakeCurves(2);
    DataWindow* v = View({0, 1});
    DataWindow* other = View({1});
    // The test writes into the view's own curve, as a settings dialog's result would look. The
    // data set learns of it only through OnDiagramChanged, whose record says what kind of change
    // it was: 6 carries symbol and colour to the set, 12 the name.
    Curve* c = CurvesOf(v->Diag()).CurveAt(1);
    c->SetSymbol(9, 0);
    c->colorIndex = 6;
    v->OnDiagramChanged(DiagramChangeRecord(6));
    EXPECT_EQ(client->At(1)->layout.record.symbolType, 9);
    EXPECT_EQ(client->At(1)->layout.record.colors.colorIndex, 6);
    EXPECT_EQ(CurvesOf(other->Diag()).CurveAt(0)->colorIndex, 6); // the other view follows
    // Switched on first, so that the last check shows the renaming itself turned it off.
    v->SetStateFlag(kViewLegendAuto, true);
    CurvesOf(v->Diag()).CurveAt(0)->SetName("Referenz");
    v->OnDiagramChanged(DiagramChangeRecord(12));
    EXPECT_STREQ(client->At(0)->Name(), "Referenz");
    EXPECT_TRUE(client->At(0)->flags & kSetUnsaved);
    EXPECT_FALSE(v->StateFlags() & kViewLegendAuto);
}

} // namespace

namespace {

// Sets appended without a notice leave the view's table short; a deletion in
// front of the shown sets afterwards must still keep them shown.
TEST_F(DataViewTest, DeletionAfterSilentAppendsKeepsTheShownSets) {
    MakeNamedCurves(4);
    DataWindow* v = View({2, 3});
    // The argument is the highest number that must exist, not a count: 5 makes six sets out of
    // four.
    ASSERT_TRUE(client->EnsureDataSet(5)); // two empty sets at the end
    ASSERT_TRUE(client->DeleteDataSets(0, 1));
    // S1 S2 S3 and the two empty sets.
    EXPECT_EQ(Caption(v), "Datenansicht D2, D3");
    ASSERT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    EXPECT_STREQ(CurvesOf(v->Diag()).CurveAt(0)->name, "S2");
    EXPECT_STREQ(CurvesOf(v->Diag()).CurveAt(1)->name, "S3");
}

// Inserted sets in front of the shown ones push them on.
TEST_F(DataViewTest, InsertedSetsMoveTheShownSetsOn) {
    MakeNamedCurves(3);
    DataWindow* v = View({1});
    // Position first, then count: two sets at the front move S1 from number 1 to 3, shown as D4.
    ASSERT_TRUE(client->InsertDataSets(0, 2));
    EXPECT_EQ(Caption(v), "Datenansicht D4: S1");
}

} // namespace

namespace {

// Moves in either direction, an exchange, deletions and insertions through the
// client: the view keeps showing the same sets under their new numbers.
TEST_F(DataViewTest, ShownSetsFollowEveryKindOfClientChange) {
    MakeNamedCurves(6);
    DataWindow* v = View({0, 2});
    // Reads the curve names from the diagram at each call, in curve order, so every step below
    // checks what the view really holds and not its caption.
    auto names = [&] {
        std::string out;
        for (int32_t k = 0; k < CurvesOf(v->Diag()).curveCount; ++k)
            out += std::string(k ? " " : "") + CurvesOf(v->Diag()).CurveAt(k)->name;
        return out;
    };
    ASSERT_TRUE(client->MoveDataSets(0, 3, 1)); // S0 forwards
    EXPECT_EQ(names(), "S2 S0");
    // Neither of the exchanged sets is shown: S1 stands at 0 after the move and S2 and S0 lie
    // between the two places. The curves must stay as they are.
    client->Edits().ExchangeDataSets(0, 5);
    EXPECT_EQ(names(), "S2 S0");
    ASSERT_TRUE(client->InsertDataSets(1, 1));
    EXPECT_EQ(names(), "S2 S0");
    // Removes S5, which the exchange brought to the front, and the empty set inserted behind it.
    // Both lie before the shown sets, whose numbers drop by two.
    ASSERT_TRUE(client->DeleteDataSets(0, 2));
    EXPECT_EQ(names(), "S2 S0");
    ASSERT_TRUE(client->InsertDataSets(0, 3)); // new sets may take freed places
    EXPECT_EQ(names(), "S2 S0");
    std::string order;
    for (int32_t i = 0; i < client->Count(); ++i)
        order += std::string(client->At(i)->Name()) + ",";
    // Adds the final order of the chain to the message if the check below fails; a trace covers
    // only the assertions that come after it in its scope.
    SCOPED_TRACE(order);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 2);
}

} // namespace

namespace {

TEST_F(DataViewTest, ClientPaletteReachesViewsWithoutOwnSettings) {
    MakeCurves(2);
    DataWindow* shared = View({0});
    DataWindow* own = View({1});
    own->SetStateFlag(kViewOwnSettings, true);
    // Read before SetPalette, because the check below needs the value from before the client's
    // change.
    const uint32_t kept = own->palette.entries[4];
    ColorTable colours = client->Palette();
    colours.entries[4] = 0x00102030;
    client->SetPalette(&colours);
    EXPECT_EQ(shared->palette.entries[4], 0x00102030u);
    EXPECT_EQ(own->palette.entries[4], kept);
}

} // namespace
