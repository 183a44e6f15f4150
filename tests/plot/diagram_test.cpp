// The diagram record: defaults by type at their stored offsets, geometry and
// legend setters, whole-record moves and transfers, the backup copy for undo.
#include "plot/model/diagram.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "record_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The implicit conversion yields the address of the settings part inside the diagram, so the byte
// offsets in these tests count from the start of that part and not from the start of the Diagram
// object.
const DiagramSettings* Settings(const Diagram& d) {
    return &d;
}

// Pins the stored layout by raw offset. A member that is inserted, widened or reordered shifts
// what follows and fails here, even though code that uses the members by name still compiles.
// Doubles sit at offsets such as 4 and 12, so the record depends on packing tighter than 8 bytes.
TEST(DiagramDefaults, StoredBytesOfANewTwoDimensionalDiagram) {
    Diagram d(kDiagram2D);
    const DiagramSettings* s = Settings(d);
    EXPECT_EQ(ValueAt<uint16_t>(s, 0), 9);
    EXPECT_EQ(ValueAt<int16_t>(s, 2), 2);
    EXPECT_EQ(ValueAt<double>(s, 4), 0.15);
    EXPECT_EQ(ValueAt<double>(s, 12), 0.15);
    EXPECT_EQ(ValueAt<double>(s, 20), 0.75);
    EXPECT_EQ(ValueAt<double>(s, 28), 0.75);
    EXPECT_EQ(ValueAt<double>(s, 36), 0.3);
    EXPECT_EQ(ValueAt<double>(s, 44), 40.0);
    EXPECT_EQ(ValueAt<int16_t>(s, 52), 1);
    EXPECT_EQ(ValueAt<int16_t>(s, 62), 1);
    EXPECT_EQ(ValueAt<int32_t>(s, 72), 0xC0C0C0);
    EXPECT_EQ(ValueAt<double>(s, 80), 1.0);
    EXPECT_EQ(ValueAt<uint16_t>(s, 96), 1);
    EXPECT_EQ(ValueAt<uint16_t>(s, 98), 100);
    EXPECT_EQ(ValueAt<double>(s, 100), 0.8);
    EXPECT_EQ(ValueAt<double>(s, 108), 1.5);
    EXPECT_EQ(ValueAt<double>(s, 116), 0.5);
    EXPECT_EQ(ValueAt<double>(s, 132), 1.0);
    EXPECT_EQ(ValueAt<double>(s, 140), 0.8);
    EXPECT_EQ(ValueAt<uint16_t>(s, 152), 100);
    EXPECT_EQ(ValueAt<uint16_t>(s, 154), 297);
    EXPECT_EQ(ValueAt<int16_t>(s, 156), 100);
    EXPECT_EQ(ValueAt<int16_t>(s, 158), 100);
    EXPECT_EQ(ValueAt<double>(s, 160), 0.45);
    EXPECT_EQ(ValueAt<int16_t>(s, 168), 0);
    EXPECT_EQ(ValueAt<int16_t>(s, 170), 6);
    EXPECT_EQ(ValueAt<int16_t>(s, 174), 1);
    EXPECT_EQ(ValueAt<double>(s, 176), 0.1);
    EXPECT_EQ(ValueAt<double>(s, 184), 0.9);
    EXPECT_EQ(ValueAt<char>(s, 192), 0);
    EXPECT_EQ(ValueAt<int16_t>(s, 704), 100);
    // Lamps: -45/40 white, -45/40 red, -225/40 blue.
    EXPECT_EQ(ValueAt<int16_t>(s, 716), -45);
    EXPECT_EQ(ValueAt<int16_t>(s, 718), 40);
    EXPECT_EQ(ValueAt<int32_t>(s, 720), 0xFFFFFF);
    // A lamp takes 8 bytes, two int16 values and then an int32 colour, which puts the three
    // colours at 720, 728 and 736. The low byte of a colour is red: 0x0000FF is red and 0xFF0000
    // is blue.
    EXPECT_EQ(ValueAt<int32_t>(s, 728), 0x0000FF);
    EXPECT_EQ(ValueAt<int16_t>(s, 732), -225);
    EXPECT_EQ(ValueAt<int32_t>(s, 736), 0xFF0000);
    EXPECT_EQ(ValueAt<int16_t>(s, 744), 70);
    EXPECT_EQ(ValueAt<int16_t>(s, 746), 50);
    EXPECT_EQ(ValueAt<uint16_t>(s, 748), 13);
    EXPECT_EQ(ValueAt<uint16_t>(s, 1006), 1);
    EXPECT_EQ(ValueAt<uint16_t>(s, 1008), 250);
    EXPECT_EQ(ValueAt<int16_t>(s, 1010), 100);
    EXPECT_EQ(ValueAt<int32_t>(s, 1012), -5);
    EXPECT_EQ(ValueAt<int32_t>(s, 1016), -5);
    EXPECT_EQ(ValueAt<int32_t>(s, 1020), -5);
    EXPECT_EQ(ValueAt<int16_t>(s, 1030), 1);
    EXPECT_EQ(ValueAt<uint32_t>(s, 1032), 0u);
    EXPECT_EQ(ValueAt<int16_t>(s, 1036), 2);
    // Covers bytes 1038 to 1909. A field in this range that gets a default other than zero must be
    // taken out of the check and given its own line.
    EXPECT_TRUE(AllZero(s, 1038, 872));
    EXPECT_TRUE(d.layoutDirty);
    EXPECT_EQ(d.refHeight, 0.75);
}

// The sizes are compared exactly, without tolerance, because the defaults are stored as the same
// literals and no arithmetic touches them.
TEST(DiagramDefaults, GeometryDependsOnType) {
    struct Case {
        int32_t type;
        double x, y, w, h, depth;
    };
    const Case cases[] = {
        {kDiagram2D, 0.15, 0.15, 0.75, 0.75, 0.3},
        {kDiagram3D, 0.13, 0.11, 0.6, 0.6, 0.3},
        {kDiagramContour, 0.15, 0.15, 0.6, 0.6, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<Diagram> d(Diagram::ConstructTyped(c.type));
        EXPECT_EQ(d->diagramType, c.type);
        EXPECT_EQ(d->originX, c.x);
        EXPECT_EQ(d->originY, c.y);
        EXPECT_EQ(d->relWidth, c.w);
        EXPECT_EQ(d->relHeight, c.h);
        EXPECT_EQ(d->relDepth, c.depth);
        // At construction the reference height equals the relative height, whatever the type.
        EXPECT_EQ(d->refHeight, c.h);
    }
}

// memcmp also sees padding and the bytes behind a string's terminator, so InitDefaults has to
// clear the whole record. If it only wrote a terminator into title[0], 99 of the 'x' bytes would
// remain and the comparison would fail.
TEST(DiagramDefaults, TwoNewDiagramsOfOneTypeHaveIdenticalSettingBytes) {
    Diagram a(kDiagram3D);
    Diagram b(kDiagram3D);
    std::memset(b.title, 'x', 100); // dirty, then reset
    b.InitDefaults(kDiagram3D);
    EXPECT_EQ(std::memcmp(Settings(a), Settings(b), sizeof(DiagramSettings)), 0);
}

// Zero and negative arguments mean "keep the old value". Here the width stays 0.75 for 0, the
// depth stays 0.3 for -1, and only the height 0.5 is stored and carried over to refHeight.
TEST(DiagramGeometry, SetSizeReplacesOnlyPositiveValues) {
    Diagram d(kDiagram2D);
    // A new diagram is already dirty, so the flag is cleared first; otherwise the last check could
    // not show that SetSize sets it.
    d.layoutDirty = 0;
    EXPECT_EQ(d.SetSize(0, 0.5, -1), 0);
    EXPECT_EQ(d.relWidth, 0.75);
    EXPECT_EQ(d.relHeight, 0.5);
    EXPECT_EQ(d.refHeight, 0.5);
    EXPECT_EQ(d.relDepth, 0.3);
    EXPECT_TRUE(d.layoutDirty);
}

TEST(DiagramGeometry, OriginAndScale) {
    Diagram d(kDiagram2D);
    d.SetOrigin(0.2, 0.3);
    // MoveOrigin adds to the origin: 0.2 + 0.1 and 0.3 - 0.1. The sums are not exact in binary,
    // which is why they are compared with EXPECT_DOUBLE_EQ.
    d.MoveOrigin(0.1, -0.1);
    EXPECT_DOUBLE_EQ(d.originX, 0.3);
    EXPECT_DOUBLE_EQ(d.originY, 0.2);
    // The arguments are factors on the current size: 0.75 x 2 = 1.5, 0.75 x 0.5 = 0.375, 0.3 x 3 =
    // 0.9. A width above 1 is accepted and not cut back.
    d.ScaleSize(2, 0.5, 3);
    EXPECT_DOUBLE_EQ(d.relWidth, 1.5);
    EXPECT_DOUBLE_EQ(d.relHeight, 0.375);
    EXPECT_DOUBLE_EQ(d.relDepth, 0.9);
}

// SetViewAngle returns the cosine of the angle it stored. A right angle is stored as 90 + 1e-9
// degrees, whose cosine is about -1.7e-11, small but not zero.
TEST(DiagramGeometry, ViewAngleAvoidsAZeroCosine) {
    Diagram d(kDiagram3D);
    EXPECT_NEAR(d.SetViewAngle(60), 0.5, 1e-15);
    EXPECT_EQ(d.viewAngle, 60);
    const double c = d.SetViewAngle(90);
    EXPECT_LT(c, 1e-11);
    EXPECT_EQ(d.viewAngle, 90 + 1e-9);
}

// Going from 2 to 3 takes the box from 0.75 to 0.6 and going back restores 0.75. From 2 to 4 the
// size is kept, although a newly made contour diagram starts with 0.6. With false as second
// argument even the change to 3 leaves the size alone.
TEST(DiagramGeometry, TypeChangeResizesOnlyToAndFromSpatial) {
    Diagram d(kDiagram2D);
    d.SetType(3, true);
    EXPECT_EQ(d.diagramType, 3);
    EXPECT_DOUBLE_EQ(d.relWidth, 0.6);
    EXPECT_DOUBLE_EQ(d.relHeight, 0.6);
    d.SetType(2, true);
    EXPECT_DOUBLE_EQ(d.relWidth, 0.75);
    EXPECT_DOUBLE_EQ(d.relHeight, 0.75);
    d.SetType(4, true);
    EXPECT_EQ(d.diagramType, 4);
    EXPECT_DOUBLE_EQ(d.relWidth, 0.75);
    d.SetType(3, false);
    EXPECT_DOUBLE_EQ(d.relWidth, 0.75);
}

TEST(DiagramSettingsOps, AutoColourSetter) {
    Diagram d(kDiagram2D);
    EXPECT_EQ(d.SetAutoColor(0x123456), 0);
    EXPECT_EQ(d.textColor, 0x123456);
    // A negative colour is refused: the result is 1 instead of 0 and the previous text colour
    // stays.
    EXPECT_EQ(d.SetAutoColor(-1), 1);
    EXPECT_EQ(d.textColor, 0x123456);
}

// The reset reaches beyond the lamps, since it also clears ignoreFaceOrientation, but it must not
// touch curveOptionsAll.
TEST(DiagramSettingsOps, ResetLampsKeepsCurveOptions) {
    Diagram d(kDiagram3D);
    d.lamps[1].color = 0;
    d.ignoreFaceOrientation = 1;
    d.curveOptionsAll = 2;
    d.ResetLamps();
    EXPECT_EQ(d.lamps[1].color, 0x0000FF);
    EXPECT_EQ(d.ignoreFaceOrientation, 0);
    EXPECT_EQ(d.curveOptionsAll, 2);
}

TEST(DiagramSettingsOps, PaletteIndicesOfVersionSixBecomeColours) {
    Diagram d(kDiagram2D);
    ColorTable palette;
    palette.InitDefault();
    // Resolving depends on the version. At 6 the old index fields are turned into colours and the
    // version is raised to 9, so a second call finds nothing left to convert.
    d.recordVersion = 6;
    d.oldDataAreaColorIndex = 1;
    d.oldBackgroundColorIndex = 2;
    d.oldLegendColorIndex = 3;
    d.oldTextColorIndex = 4;
    d.oldAxisColorIndex = 5;
    d.oldGridColorIndex = 6;
    d.oldLabelColorIndex = 7;
    d.ResolvePaletteColors(palette);
    EXPECT_EQ(d.recordVersion, 9);
    // Indexes count from 1, as the output's palette colours do.
    EXPECT_EQ(d.dataAreaColor, 0x000000);
    EXPECT_EQ(d.backgroundColor, 0x0000FF);
    EXPECT_EQ(d.legendBackground, 0x00FF00);
    EXPECT_EQ(d.textColor, 0xFF0000);
    EXPECT_EQ(d.axisColor, 0x00E0FF);
    EXPECT_EQ(d.gridColor, 0xFF00FF);
    EXPECT_EQ(d.labelColor, 0xFFFF00);
    // No old index is set for the title colour; it comes out the same as the label colour, from
    // index 7.
    EXPECT_EQ(d.titleColor, 0xFFFF00);
    // The first call raised the version to 9, so it must go back to 6 or the next call would leave
    // the record alone.
    d.recordVersion = 6;
    d.oldBackgroundColorIndex = 0; // the stored default: no colour of its own
    d.ResolvePaletteColors(palette);
    EXPECT_EQ(d.backgroundColor, -5);
    // The old index for this field is still 1, which would give 0x000000. The value 1 surviving
    // shows that a record at version 9 is not converted again.
    d.dataAreaColor = 1;
    d.ResolvePaletteColors(palette); // current records are left alone
    EXPECT_EQ(d.dataAreaColor, 1);
}

// The result is the state before the call. A negative mode only asks, 0 hides, 1 shows and 2
// toggles. The first toggle returns false and shows the legend, the second returns true and hides
// it.
TEST(DiagramLegend, ShowLegendModes) {
    Diagram d(kDiagram2D);
    EXPECT_FALSE(d.ShowLegend(-1));
    EXPECT_EQ(d.legendShown, 0);
    EXPECT_FALSE(d.ShowLegend(2));
    EXPECT_TRUE(d.ShowLegend(2));
    EXPECT_EQ(d.legendShown, 0);
    d.ShowLegend(1);
    EXPECT_TRUE(d.ShowLegend(-5));
    EXPECT_TRUE(d.ShowLegend(0));
    EXPECT_EQ(d.legendShown, 0);
}

// Only the bits 0xF0 are taken from the argument. With old flags 0x0101 and argument 0x1FF the
// result is 0x0101 | 0xF0 = 0x01F1. The next call passes 0x20 and gives 0x0121, so old position
// bits are cleared first and not merely added to, while 0x0101 survives both calls.
TEST(DiagramLegend, PositionTakesOnlyThePositionBits) {
    Diagram d(kDiagram2D);
    d.legendFlags = 0x0101;
    d.SetLegendPosition(0.4, 0.6, 0x1FF);
    EXPECT_EQ(d.legendFlags, 0x01F1);
    EXPECT_EQ(d.legendX, 0.4);
    EXPECT_EQ(d.legendY, 0.6);
    d.SetLegendPosition(0.4, 0.6, 0x20);
    EXPECT_EQ(d.legendFlags, 0x0121);
}

TEST(DiagramLegend, RecordRoundTripAndBytes) {
    Diagram d(kDiagram2D);
    d.SetLegendLayout(9, false, true, true, 0x445566);
    d.SetLegendPosition(0.25, 0.75, kLegendFree);
    std::strcpy(d.legendTitle, "Legende");
    d.legendFontSize = 150;
    LegendRecord r;
    d.GetLegend(r);
    EXPECT_EQ(ValueAt<double>(&r, 0), 0.25);
    EXPECT_EQ(ValueAt<double>(&r, 8), 0.75);
    EXPECT_EQ(ValueAt<int16_t>(&r, 18), 9);
    EXPECT_EQ(ValueAt<int16_t>(&r, 20), 1);
    EXPECT_EQ(ValueAt<int16_t>(&r, 22), 0);
    EXPECT_EQ(ValueAt<int32_t>(&r, 24), 0x445566);
    EXPECT_EQ(ValueAt<int16_t>(&r, 28), 1);
    // The title begins at byte 30 and the next checked field at 286, which leaves 256 bytes
    // between them.
    EXPECT_STREQ(reinterpret_cast<const char*>(&r) + 30, "Legende");
    EXPECT_EQ(ValueAt<uint16_t>(&r, 286), 0x41);
    EXPECT_EQ(ValueAt<uint16_t>(&r, 288), 150);
    // The receiver has another type and its own legend defaults, so equal records at the end show
    // that SetLegend overwrites whatever GetLegend reads. The comparison includes bytes not
    // checked above, so GetLegend must not leave varying contents in them.
    Diagram e(kDiagram3D);
    e.SetLegend(r);
    LegendRecord back;
    e.GetLegend(back);
    EXPECT_EQ(std::memcmp(&r, &back, sizeof r), 0);
}

// Curves without data, enough to follow them through copies and moves.
Curve* NamedCurve(const char* name, int32_t type = kDiagram2D) {
    // The tests hand the new curve to AddCurve or SetCurveTemplate and never delete it themselves;
    // from then on it belongs to the diagram.
    Curve* c = Curve::ConstructEmpty(type);
    c->SetName(name);
    return c;
}

// Follows the next links from firstCurve, so the result shows the list order as well as the
// contents: "a;b;" for two curves and an empty string for none.
std::string Names(const Diagram& d) {
    std::string s;
    for (const Curve* c = d.firstCurve; c; c = c->next)
        s += std::string(c->name) + ";";
    return s;
}

TEST(DiagramCopy, CopyTakesSettingsAxesTemplateAndOptionallyCurves) {
    Diagram d(kDiagram2D);
    std::strcpy(d.title, "Titel");
    d.AddAxisNamed(kAxisX, 0, "X-Achse", 0);
    // With Y in group 2 and nothing in group 1 the diagram has three groups, one of them empty.
    // The copy has to keep that gap, or Y would move to another index.
    d.AddAxisNamed(kAxisY, 2, "Y3", 1);
    d.AxisAt(kAxisY, 2)->rangeMax = 7;
    d.AddCurve(NamedCurve("a"));
    d.AddCurve(NamedCurve("b"));
    d.SetCurveTemplate(NamedCurve("t"));
    std::unique_ptr<Diagram> bare(Diagram::ConstructCopy(d, false));
    EXPECT_STREQ(bare->title, "Titel");
    EXPECT_EQ(bare->curveCount, 0);
    ASSERT_EQ(bare->axisGroups.Count(), 3);
    ASSERT_NE(bare->AxisAt(kAxisY, 2), nullptr);
    // The copy needs axis and template objects of its own. If they were shared, both diagrams
    // would delete the same objects.
    EXPECT_NE(bare->AxisAt(kAxisY, 2), d.AxisAt(kAxisY, 2));
    EXPECT_EQ(bare->AxisAt(kAxisY, 2)->rangeMax, 7);
    // The copied axis must name the new diagram as owner, because a pointer carried over unchanged
    // would still lead to the source.
    EXPECT_EQ(bare->AxisAt(kAxisY, 2)->owner, bare.get());
    EXPECT_EQ(bare->AxisAt(kAxisX, 1), nullptr);
    ASSERT_NE(bare->curveTemplate, nullptr);
    EXPECT_NE(bare->curveTemplate, d.curveTemplate);
    EXPECT_STREQ(bare->curveTemplate->name, "t");
    std::unique_ptr<Diagram> full(Diagram::ConstructCopy(d, true));
    EXPECT_EQ(Names(*full), "a;b;");
    EXPECT_EQ(full->curveCount, 2);
    // Axes and curves have different addresses in the two diagrams, so equal bytes also show that
    // the settings part holds none of those pointers.
    EXPECT_EQ(std::memcmp(Settings(d), Settings(*full), sizeof(DiagramSettings)), 0);
}

TEST(DiagramCopy, ClearEmptiesEverything) {
    Diagram d(kDiagram2D);
    d.AddAxisNamed(kAxisX, 0, "X", 0);
    d.AddCurve(NamedCurve("a"));
    d.SetCurveTemplate(NamedCurve("t"));
    d.BackupIfNone();
    // Set to non-zero values so that the later check on x1 really shows a reset.
    d.plotRect = {1, 2, 3, 4};
    d.Clear();
    EXPECT_EQ(d.curveCount, 0);
    EXPECT_EQ(d.firstCurve, nullptr);
    EXPECT_EQ(d.curveTemplate, nullptr);
    EXPECT_EQ(d.axisGroups.Count(), 0);
    EXPECT_EQ(d.backup, 0u);
    EXPECT_EQ(d.plotRect.x1, 0);
    EXPECT_TRUE(d.layoutDirty);
}

TEST(DiagramCopy, ResettingKeepsTheCurveCountTrueAndFreesTheTemplate) {
    // Settings read over a diagram that still has curves: the count follows the
    // list, and the template and a backup copy are destroyed, not forgotten.
    Diagram d(kDiagram2D);
    d.AddCurve(NamedCurve("a"));
    d.SetCurveTemplate(NamedCurve("t"));
    d.BackupIfNone();
    d.InitDefaults(kDiagram3D);
    // A count set back to 0 would contradict the list, which still starts at firstCurve.
    // CurveAt(0) has to find that same curve after the reset.
    EXPECT_EQ(d.curveCount, 1);
    EXPECT_EQ(d.CurveAt(0), d.firstCurve);
    EXPECT_EQ(d.curveTemplate, nullptr);
    EXPECT_EQ(d.backup, 0u);
    Diagram other(kDiagram2D);
    other.SetCurveTemplate(NamedCurve("u"));
    // CopySettings, like InitDefaults, releases the receiver's own template, here "u", before the
    // receiver goes on with the settings of d.
    other.CopySettings(d);
    EXPECT_EQ(other.curveTemplate, nullptr);
    EXPECT_EQ(other.diagramType, kDiagram3D);
}

TEST(DiagramMove, MoveContentsHandsOverInOrder) {
    Diagram from(kDiagram2D);
    Diagram to(kDiagram2D);
    from.AddAxisNamed(kAxisX, 0, "X", 0);
    // Ownership of the new axis passes to the diagram, so the test does not delete it.
    from.InsertAxis(kAxisY, 2, new Axis); // group 1 stays empty
    from.AddCurve(NamedCurve("a"));
    from.SetCurveTemplate(NamedCurve("t"));
    std::strcpy(from.title, "neu");
    to.AddAxisNamed(kAxisX, 0, "alt", 0);
    to.AddCurve(NamedCurve("alt"));
    // Cleared so that the flag found after the move must come from MoveContents.
    to.layoutDirty = 0;
    from.MoveContents(to, kMoveAxes | kMoveCurves | kMoveSettings | kMoveTemplate);
    EXPECT_EQ(to.axisGroups.Count(), 2); // the empty group was dropped
    EXPECT_STREQ(to.AxisAt(kAxisX, 0)->axisName, "X");
    EXPECT_EQ(to.AxisAt(kAxisY, 1)->owner, &to);
    // The id follows the new position. There are three ids to a group and Y is the second, so
    // group 1 gives 3 x 1 + 1 = 4, where group 2 would give 7.
    EXPECT_EQ(to.AxisAt(kAxisY, 1)->axisId, 4u);
    // The curve "alt" that the target held before is gone: MoveContents replaces, whereas
    // TransferTo appends.
    EXPECT_EQ(Names(to), "a;");
    EXPECT_STREQ(to.title, "neu");
    EXPECT_STREQ(to.curveTemplate->name, "t");
    EXPECT_TRUE(to.layoutDirty);
    // The source has to let go of what it handed over. Both diagrams are destroyed at the end of
    // the test, and a pointer left in both would be deleted twice.
    EXPECT_EQ(from.curveCount, 0);
    EXPECT_EQ(from.axisGroups.Count(), 0);
    EXPECT_EQ(from.curveTemplate, nullptr);
}

// TransferTo returns null on success and a message on refusal. Flat curves may not enter a spatial
// diagram, and the refusal leaves both lists as they were; spatial to contour is allowed.
TEST(DiagramMove, TransferChecksDimensions) {
    Diagram flat(kDiagram2D);
    Diagram spatial(kDiagram3D);
    Diagram contour(kDiagramContour);
    spatial.AddCurve(NamedCurve("s", 3));
    spatial.AddCurve(NamedCurve("t", 3));
    flat.AddCurve(NamedCurve("f"));
    EXPECT_STREQ(flat.TransferTo(spatial, kMoveCurves, -1),
                 "Die Plotdimensionen stimmen nicht überein!");
    EXPECT_EQ(flat.curveCount, 1);
    EXPECT_EQ(spatial.curveCount, 2);
    // The last argument picks one curve counted from 0, so 1 takes "t" and leaves "s". The call
    // with -1 then moves all that remain and appends them, hence "t;s;".
    EXPECT_EQ(spatial.TransferTo(contour, kMoveCurves, 1), nullptr);
    EXPECT_EQ(Names(contour), "t;");
    EXPECT_EQ(spatial.TransferTo(contour, kMoveCurves, -1), nullptr);
    EXPECT_EQ(Names(contour), "t;s;");
    EXPECT_EQ(spatial.curveCount, 0);
}

// Group 0 of a becomes group 1 of b, behind the group b already had, and the moved axis gets b as
// its owner.
TEST(DiagramMove, TransferAppendsAxisGroupsWithoutDeleting) {
    Diagram a(kDiagram2D);
    Diagram b(kDiagram2D);
    a.AddAxisNamed(kAxisX, 0, "A", 0);
    b.AddAxisNamed(kAxisX, 0, "B", 0);
    EXPECT_EQ(a.TransferTo(b, kMoveAxes, -1), nullptr);
    ASSERT_EQ(b.axisGroups.Count(), 2);
    EXPECT_STREQ(b.AxisAt(kAxisX, 0)->axisName, "B");
    EXPECT_STREQ(b.AxisAt(kAxisX, 1)->axisName, "A");
    EXPECT_EQ(b.AxisAt(kAxisX, 1)->owner, &b);
}

TEST(DiagramBackup, BackupIfNoneMakesOneCopy) {
    Diagram d(kDiagram2D);
    d.AddCurve(NamedCurve("a"));
    EXPECT_TRUE(d.BackupIfNone());
    ASSERT_TRUE(d.HasBackupCopy());
    const uintptr_t first = d.backup;
    // A copy that exists is not replaced: the call returns false and the stored address stays the
    // same. MakeBackup is the call that replaces.
    EXPECT_FALSE(d.BackupIfNone());
    EXPECT_EQ(d.backup, first);
    // TakeBackup hands the copy to the caller, who must delete it, and sets the field to 0. A
    // second call therefore returns null.
    std::unique_ptr<Diagram> copy(d.TakeBackup());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(d.backup, 0u);
    EXPECT_EQ(Names(*copy), "a;");
    EXPECT_EQ(copy->backup, 0u);
    EXPECT_EQ(d.TakeBackup(), nullptr);
}

// The backup field has three states: 0 for none, a sentinel that blocks new copies, and the
// address of a copy. CommitBackup(false) leads to the sentinel from a copy; CommitBackup(true)
// turns the sentinel back into 0 but leaves a copy in place.
TEST(DiagramBackup, CommitWithoutKeepBlocksFurtherCopies) {
    Diagram d(kDiagram2D);
    d.BackupIfNone();
    d.CommitBackup(false);
    EXPECT_TRUE(d.BackupSentinel());
    EXPECT_FALSE(d.BackupIfNone());
    d.MakeBackup(); // the sentinel stays
    EXPECT_TRUE(d.BackupSentinel());
    // The sentinel is not the address of a diagram, so TakeBackup must return null for it and not
    // pass it on as a pointer.
    EXPECT_EQ(d.TakeBackup(), nullptr);
    d.CommitBackup(true);
    EXPECT_EQ(d.backup, 0u);
    EXPECT_TRUE(d.BackupIfNone());
    d.CommitBackup(true); // a copy stays with keep
    EXPECT_TRUE(d.HasBackupCopy());
    d.CommitBackup(false);
    EXPECT_TRUE(d.BackupSentinel());
}

TEST(DiagramBackup, MakeBackupReplacesTheCopyAndSharesCurveData) {
    Diagram d(kDiagram2D);
    auto* x = new Arry;
    x->Construct1D(kArryDouble, 3);
    auto* y = new Arry;
    y->Construct1D(kArryDouble, 3);
    d.AddCurve(Curve::ConstructFromArrays(x, y, nullptr, true, kDiagram2D));
    d.MakeBackup();
    Diagram* copy = reinterpret_cast<Diagram*>(d.backup);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->firstCurve->data, d.firstCurve->data);
    // One reference comes from the diagram's curve and one from the curve in the backup. The data
    // points are shared, while the curve objects, with their names, are separate.
    EXPECT_EQ(d.firstCurve->data->refcount, 2);
    d.firstCurve->SetName("geändert");
    d.MakeBackup();
    // The address must be read again, because MakeBackup destroyed the copy that the old pointer
    // led to. The count staying at 2 and not rising to 3 confirms that the old copy released its
    // data.
    copy = reinterpret_cast<Diagram*>(d.backup);
    EXPECT_STREQ(copy->firstCurve->name, "geändert");
    EXPECT_EQ(d.firstCurve->data->refcount, 2);
    d.DropBackup();
    EXPECT_EQ(d.backup, 0u);
    EXPECT_EQ(d.firstCurve->data->refcount, 1);
}

TEST(DiagramBackup, NestedBackupsAreDestroyedWithTheirOwner) {
    auto* d = new Diagram(kDiagram2D);
    d->BackupIfNone();
    // The copy is a full diagram and can carry a backup of its own, so destruction has to work
    // through the chain.
    reinterpret_cast<Diagram*>(d->backup)->BackupIfNone();
    delete d; // the inner copy goes first, then the outer one
    SUCCEED();
}

} // namespace
