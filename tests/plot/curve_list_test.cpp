// The curve list of a diagram: adding with template styles, inserting,
// unlinking and deleting, valid-curve lookup, the template, curve texts and
// their automatic placement.
#include "plot/model/curve.h"

#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The diagram owns the curve, so the returned pointer is good only until that curve is deleted.
// The last arguments mean group mask 1, arrays handed over, and no template style.
Curve* XYCurve(Diagram& d, int32_t n = 3) {
    return d.AddCurveFromArrays(Ramp(n), Ramp(n, 1), nullptr, 1, true, false);
}

TEST(CurveList, InsertUnlinkAndDelete) {
    Diagram d(kDiagram2D);
    Curve* a = XYCurve(d);
    Curve* b = XYCurve(d);
    Curve* c = Curve::ConstructEmpty(2);
    // A position past the end appends, so 99 puts c at index 2. Once e is at the front the order
    // is e, a, b, c.
    d.InsertCurve(c, 99);
    EXPECT_EQ(d.CurveAt(2), c);
    Curve* e = Curve::ConstructEmpty(2);
    d.InsertCurve(e, 0);
    EXPECT_EQ(d.CurveAt(0), e);
    EXPECT_EQ(d.CurveAt(1), a);
    EXPECT_EQ(d.curveCount, 4);
    EXPECT_EQ(d.IndexOfCurve(b), 2);
    EXPECT_EQ(d.IndexOfCurve(nullptr), -1);
    // Unlinking hands the curve to the caller, with next cleared so that it no longer leads into
    // the list. Three curves are left, so index 3 is then out of range.
    std::unique_ptr<Curve> unlinked(d.UnlinkCurve(2));
    EXPECT_EQ(unlinked.get(), b);
    EXPECT_EQ(unlinked->next, nullptr);
    EXPECT_EQ(d.UnlinkCurve(3), nullptr);
    d.DeleteCurve(0);
    EXPECT_EQ(d.CurveAt(0), a);
    d.DeleteCurve(-1);
    EXPECT_EQ(d.curveCount, 0);
    EXPECT_EQ(d.CurveAt(0), nullptr);
    EXPECT_EQ(d.firstCurve, nullptr);
}

TEST(CurveList, AddingRejectsUnusableData) {
    Diagram d(kDiagram2D);
    EXPECT_EQ(d.AddCurveFromArrays(Ramp(3), Ramp(4), nullptr, 1, true, false), nullptr);
    EXPECT_EQ(d.curveCount, 0);
    EXPECT_EQ(d.AdoptCurve(nullptr, 1, true), nullptr);
    Curve* grid = d.AddCurveFromArrays(Ramp(3), Ramp(4), Grid(3, 4), 2, true, false);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->dataKind, 3);
    EXPECT_EQ(grid->axisGroupMask, 2);
}

TEST(CurveList, TemplateStyleAndGroupMask) {
    Diagram d(kDiagram2D);
    Curve* t = Curve::ConstructEmpty(2);
    t->SetSymbol(8, 120);
    t->axisGroupMask = 1;
    d.SetCurveTemplate(t);
    // A negative mask gives way to the template's, so -3 ends up as 1. A positive 3 replaces it,
    // and without the template style -2 simply means mask 2.
    Curve* keep = d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, -3, true, true);
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->axisGroupMask, 1);
    EXPECT_EQ(keep->symbolType, 8);
    Curve* own = d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, 3, true, true);
    EXPECT_EQ(own->axisGroupMask, 3);
    Curve* plain = d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, -2, true, false);
    EXPECT_EQ(plain->axisGroupMask, 2);
    EXPECT_EQ(plain->symbolType, 0);
}

TEST(CurveList, WithoutATemplateTheFirstCurveLendsItsStyle) {
    Diagram d(kDiagram2D);
    Curve* first = XYCurve(d);
    first->colorIndex = 9;
    Curve* second = d.AddCurveFromArrays(Ramp(2), Ramp(2), nullptr, 1, true, true);
    EXPECT_EQ(second->colorIndex, 9);
}

TEST(CurveList, PointSetsAreBorrowedOrCopied) {
    Diagram d(kDiagram2D);
    // Declared after the diagram and so destroyed before it, which is why the borrowing curve has
    // to be deleted by hand at the end.
    d2DSet set;
    set.SetSize(4, 0);
    Curve* borrowed = d.AddCurveFromPointSet(set, 1, true, false);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->Data()->X, &set.X);
    EXPECT_TRUE(borrowed->Data()->IsShared());
    Curve* copied = d.AddCurveFromPointSet(set, 1, false, false);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->Data()->X, &set.X);
    EXPECT_FALSE(copied->Data()->IsShared());
    d.DeleteCurve(0); // the borrowed curve goes before the set
}

TEST(CurveList, DataSetsGiveTheirArraysToTheCurve) {
    Diagram d(kDiagram3D);
    d2DSet grid;
    grid.SetSize(3, 2);
    Curve* c = d.AddCurveFromDataSet(grid, 1, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dataKind, 3);
    EXPECT_EQ(c->colorRefX, 1.0);
}

TEST(CurveList, ValidCurveAtRecordsWhyNot) {
    Diagram d(kDiagram2D);
    XYCurve(d);
    d.AddCurve(Curve::ConstructEmpty(2));
    EXPECT_NE(d.ValidCurveAt(0), nullptr);
    EXPECT_EQ(d.drawStatus.Severity(), 0);
    // An empty curve may stand in the list, but the lookup refuses it and records why. Indices
    // count from 0 and the messages from 1, so index 1 is reported as Kurve 2 and index 4 as Kurve
    // 5.
    EXPECT_EQ(d.ValidCurveAt(1), nullptr);
    EXPECT_EQ(d.drawStatus.Code(), 410);
    EXPECT_EQ(d.drawStatus.Severity(), 3);
    EXPECT_STREQ(d.drawStatus.Text(), "Kurvendaten nicht gültig beim Zugriff auf Kurve 2");
    Diagram e(kDiagram2D);
    EXPECT_EQ(e.ValidCurveAt(4), nullptr);
    EXPECT_STREQ(e.drawStatus.Text(), "Kurve nicht vorhanden beim Zugriff auf Kurve 5");
}

TEST(CurveList, TemplatesNeverHoldData) {
    Diagram d(kDiagram2D);
    Curve* c = XYCurve(d);
    c->SetSymbol(6, 70);
    EXPECT_FALSE(d.MakeTemplateFromCurve(3));
    ASSERT_TRUE(d.MakeTemplateFromCurve(0));
    ASSERT_NE(d.curveTemplate, nullptr);
    EXPECT_EQ(d.curveTemplate->Data(), nullptr);
    EXPECT_EQ(d.curveTemplate->dataKind, 0);
    EXPECT_EQ(d.curveTemplate->symbolType, 6);
    // Still 1 after the template was made, so the template took the style without keeping a
    // reference to the curve's data.
    EXPECT_EQ(c->Data()->refcount, 1);
    std::unique_ptr<Curve> other(Curve::ConstructEmpty(2));
    // Index -1 asks for the template and fails when there is none; index 0 takes the style from
    // curve 0 instead.
    EXPECT_TRUE(d.ApplyTemplateStyle(other.get(), -1));
    EXPECT_EQ(other->symbolType, 6);
    d.SetCurveTemplate(nullptr);
    EXPECT_FALSE(d.ApplyTemplateStyle(other.get(), -1));
    c->colorIndex = 12;
    EXPECT_TRUE(d.ApplyTemplateStyle(other.get(), 0));
    EXPECT_EQ(other->colorIndex, 12);
}

TEST(CurveList, FindByEditor) {
    Diagram d(kDiagram2D);
    XYCurve(d);
    Curve* b = XYCurve(d);
    int dialog = 0;
    b->editor = &dialog;
    EXPECT_EQ(d.FindCurveByEditor(&dialog), b);
    EXPECT_EQ(d.FindCurveByEditor(&d), nullptr);
}

TEST(CurveTexts, LongTextsContinueOverTheFollowingSlots) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(2));
    // A slot holds up to 255 characters, so these 600 fill two and leave 90 for the third. TextOf
    // returns the number of slots joined: 3 from the start, but 1 from slot 2, where the chain
    // ends.
    const std::string text = std::string(255, 'a') + std::string(255, 'b') + std::string(90, 'c');
    EXPECT_EQ(c->SetText(0, text.c_str()), 0);
    EXPECT_EQ(std::string(c->texts[0].text).size(), 255u);
    EXPECT_EQ(std::string(c->texts[2].text), std::string(90, 'c'));
    EXPECT_FALSE(c->IsContinuation(0));
    EXPECT_TRUE(c->IsContinuation(1));
    EXPECT_TRUE(c->IsContinuation(2));
    NewStr out;
    EXPECT_EQ(c->TextOf(0, out), 3);
    EXPECT_EQ(std::string(out.Text()), text);
    EXPECT_EQ(c->TextOf(2, out), 1);
    // A short text afterwards leaves no stale continuation behind.
    EXPECT_EQ(c->SetText(0, "kurz"), 0);
    EXPECT_FALSE(c->IsContinuation(1));
    EXPECT_STREQ(c->texts[1].text, "");
    EXPECT_EQ(c->TextOf(0, out), 1);
    EXPECT_STREQ(out.Text(), "kurz");
}

TEST(CurveTexts, AnOwnTextStopsTheContinuation) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(2));
    c->SetText(2, "eigen");
    const std::string text(300, 'x');
    // The result is the number of characters that found no room: 300 - 255 = 45, since slot 2 has
    // its own text. For the 800 characters below it is 800 - 3 * 255 = 35.
    EXPECT_EQ(c->SetText(1, text.c_str()), 45);
    EXPECT_STREQ(c->texts[2].text, "eigen");
    EXPECT_FALSE(c->IsContinuation(2));
    const std::string tooLong(800, 'y');
    std::unique_ptr<Curve> d(Curve::ConstructEmpty(2));
    EXPECT_EQ(d->SetText(0, tooLong.c_str()), 35);
    EXPECT_EQ(d->SetText(7, "slot 0"), 0); // out-of-range slots are slot 0
    EXPECT_STREQ(d->texts[0].text, "slot 0");
}

TEST(CurveTexts, SetAllTextsAndFlags) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(2));
    c->SetAllTexts(std::string(600, 'z').c_str());
    // Bits 8 to 10 mark the slots in use and bits 0 to 2 the free ones. Setting slot 1 free adds
    // 0x002, and taking slot 2 out of use removes 0x400.
    EXPECT_EQ(c->textFlags, 0x700);
    EXPECT_EQ(std::string(c->texts[2].text).size(), 90u);
    c->SetTextFree(1, true);
    EXPECT_EQ(c->textFlags, 0x702);
    c->SetTextInUse(2, false);
    EXPECT_EQ(c->textFlags, 0x302);
    c->SetTextFree(1, false);
    EXPECT_EQ(c->textFlags, 0x300);
}

TEST(CurveTexts, MovingAContinuationMovesItsChainStart) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(2));
    c->SetText(0, std::string(300, 'm').c_str());
    // The 300 characters chain slots 0 and 1, so the move goes to slot 0, whose index is returned.
    // From (0.05, 0.05) it arrives at (0.15, 0.25).
    EXPECT_EQ(c->MoveTextPos(1, 0.1, 0.2), 0);
    double x, y;
    c->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(x, 0.15);
    EXPECT_DOUBLE_EQ(y, 0.25);
    c->SetTextAt(2, 0.5, 0.6, "frei");
    EXPECT_EQ(c->MoveTextPos(2, 0.1, 0), 2);
    c->TextPos(2, x, y);
    EXPECT_DOUBLE_EQ(x, 0.6);
}

TEST(CurveTextPlacement, RowsAndColumns) {
    // Start x, start y, step to the right, step down. The result of a placement tells which rule
    // applied: 1 for the grid's start, 2 for a grid step, 0 for a measured step, 3 for a new row,
    // and -1 when nothing was placed.
    const double grid[4] = {0.1, 0.9, 0.3, -0.1};
    Diagram d(kDiagram2D);
    for (int32_t i = 0; i < 5; ++i)
        XYCurve(d);
    // The first curve with a text starts at the grid's start.
    d.CurveAt(0)->SetText(0, "a");
    EXPECT_EQ(d.PlaceCurveText(0, grid, 0.1), 1);
    double x, y;
    d.CurveAt(0)->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_DOUBLE_EQ(y, 0.9);
    // One text before: one grid step to the right.
    d.CurveAt(1)->SetText(0, "b");
    EXPECT_EQ(d.PlaceCurveText(1, grid, 0.1), 2);
    d.CurveAt(1)->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(x, 0.4);
    EXPECT_DOUBLE_EQ(y, 0.9);
    // Two texts before: their distance is the step.
    d.CurveAt(2)->SetText(0, "c");
    EXPECT_EQ(d.PlaceCurveText(2, grid, 0.1), 0);
    d.CurveAt(2)->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(x, 0.7);
    // The row is full: the next row at the column start.
    d.CurveAt(3)->SetText(0, "d");
    // Another step would reach 0.7 + 0.3 = 1.0, the right edge, so the text goes back to x = 0.1
    // and down to 0.9 - 0.1 = 0.8.
    EXPECT_EQ(d.PlaceCurveText(3, grid, 0.1), 3);
    d.CurveAt(3)->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_DOUBLE_EQ(y, 0.8);
    // A measured row step is kept: the next text goes right of the last one.
    d.CurveAt(4)->SetText(0, "e");
    // Index -1 means the last curve, here 4. The two texts before it lie at 0.9 and 0.8, so the
    // measured step of -0.1 leads to 0.7.
    EXPECT_EQ(d.PlaceCurveText(-1, grid, 0.1), 2);
    d.CurveAt(4)->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(y, 0.7);
    EXPECT_EQ(d.PlaceCurveText(5, grid, 0.1), -1);
}

TEST(CurveTextPlacement, BelowTheDiagramStartsAtTheTopAgain) {
    const double grid[4] = {0.1, 0.0, 2.0, -0.1};
    Diagram d(kDiagram2D);
    XYCurve(d);
    XYCurve(d);
    d.CurveAt(0)->SetTextAt(0, 0.1, 0.0, "a");
    // There is no room to the right, since 0.1 + 2.0 is beyond 1, and the next row would lie at
    // 0.0 - 0.1 = -0.1. The text restarts at 0.95 and the result is 4.
    EXPECT_EQ(d.PlaceCurveText(1, grid, 0.1), 4);
    double x, y;
    d.CurveAt(1)->TextPos(0, x, y);
    EXPECT_DOUBLE_EQ(y, 0.95);
}

TEST(CurveTextPlacement, InvalidCurvesBeforeStopThePlacement) {
    const double grid[4] = {0.1, 0.9, 0.3, -0.1};
    Diagram d(kDiagram2D);
    d.AddCurve(Curve::ConstructEmpty(2));
    XYCurve(d);
    // Curve 1 itself has data; the empty curve before it is what makes the call fail.
    EXPECT_EQ(d.PlaceCurveText(1, grid, 0.1), -1);
}

TEST(CurveNames, ADriveFollowedByASecondBackslashIsNoPath) {
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(2));
    // The literal stands for a drive, two backslashes and x, and must be kept character for
    // character.
    c->SetName("D:\\\\x", 2);
    EXPECT_STREQ(c->name, "D:\\\\x");
}

} // namespace
