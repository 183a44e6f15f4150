// Axes and axis groups: the record's defaults and setters, descriptors and their
// default names, slots by id, link chains, group deletion with renumbering, and
// the exchanges of X/Y swaps and type changes.
#include "plot/model/axis.h"

#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "record_bytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pins down the axis model from single bytes up to whole diagrams: first the offsets and setters
// of one axis record, then descriptors and the group list, then a diagram that stores axes in
// slots. Two number schemes run through the expected values. An axis id is 3 * group + kind, with
// X, Y and Z as 0, 1 and 2, so id 5 is Z of group 1. A link holds the target's id plus one, which
// leaves 0 free for "not linked". Each test builds its own objects, but within a test the steps
// build on each other, so their order matters.
TEST(AxisRecordDefaults, StoredBytes) {
    Axis a;
    const AxisRecord* r = &a;
    EXPECT_EQ(ValueAt<int16_t>(r, 4), 2);
    EXPECT_EQ(ValueAt<double>(r, 6), 0.0);
    EXPECT_EQ(ValueAt<double>(r, 14), 1.0);
    EXPECT_EQ(ValueAt<double>(r, 40), 0.2);
    EXPECT_EQ(ValueAt<int16_t>(r, 50), 1);
    EXPECT_EQ(ValueAt<int16_t>(r, 52), -1);
    EXPECT_EQ(ValueAt<double>(r, 62), 1.0);
    EXPECT_EQ(ValueAt<int16_t>(r, 78), 4);
    EXPECT_EQ(ValueAt<double>(r, 80), 0.33);
    EXPECT_EQ(ValueAt<double>(r, 88), 1.0);
    EXPECT_EQ(ValueAt<uint16_t>(r, 128), 0x8033);
    EXPECT_EQ(ValueAt<int16_t>(r, 418), 0);
    EXPECT_EQ(ValueAt<int16_t>(r, 420), 4);
    EXPECT_EQ(ValueAt<int16_t>(r, 422), 3);
    EXPECT_EQ(ValueAt<int16_t>(r, 426), 1);
    EXPECT_EQ(ValueAt<uint16_t>(r, 430), 0);
    EXPECT_TRUE(AllZero(r, 432, 24));
    EXPECT_TRUE(AllZero(r, 536, 12));
    EXPECT_EQ(a.diagramType, 2);
}

// Several indexes share a type and differ in one detail: -2 and -1 both give type 1 and differ in
// the no-line bit, while 1 and 2 (type 3) and 3 and 4 (type 4) differ in scaleData. A fresh axis
// per case keeps bits of one case out of the next.
TEST(AxisRecordSetters, ScaleTypeByIndex) {
    struct Case {
        int32_t index, type, scaleData;
        bool noLine;
    };
    const Case cases[] = {
        {-2, 1, 1, true}, {-1, 1, 1, false}, {0, 2, 1, false}, {1, 3, 1, false},
        {2, 3, 0, false}, {3, 4, 1, false},  {4, 4, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        Axis a;
        a.SetScaleTypeByIndex(k.index);
        EXPECT_EQ(a.scaleType, k.type);
        EXPECT_EQ(a.scaleData, k.scaleData);
        EXPECT_EQ((a.lineFlags & kAxisNoLine) != 0, k.noLine);
    }
    // Indexes outside -2 to 4 are ignored: 5 and -3 leave the type 4 that index 3 has set.
    Axis a;
    a.SetScaleTypeByIndex(3);
    a.SetScaleTypeByIndex(5);
    a.SetScaleTypeByIndex(-3);
    EXPECT_EQ(a.scaleType, 4);
}

TEST(AxisRecordSetters, NoLineBitIsClearedWhenLeavingTheUndividedTypes) {
    Axis a;
    // Type 0 is not stored as such: it becomes type 1 plus the no-line bit. Asking for type 1
    // afterwards must not clear that bit, so the two calls have to come in this order.
    a.SetScaleType(0, -1);
    EXPECT_EQ(a.scaleType, 1);
    EXPECT_TRUE(a.lineFlags & kAxisNoLine);
    a.SetScaleType(1, -1);
    EXPECT_TRUE(a.lineFlags & kAxisNoLine);
    a.SetScaleType(3, -1);
    EXPECT_FALSE(a.lineFlags & kAxisNoLine);
    EXPECT_EQ(a.scaleData, 1); // a negative sub-option keeps it
    a.SetScaleType(4, 0);
    EXPECT_EQ(a.scaleData, 0);
}

TEST(AxisRecordSetters, OptionBitsAndTexts) {
    Axis a;
    a.SetOptionBits(0, 1);
    EXPECT_EQ(a.tickFlags, 0x22);
    a.SetOptionBits(1, 5);
    EXPECT_EQ(a.tickFlags, 0x33);
    a.SetOptionBits(7, 0);
    EXPECT_EQ(a.tickFlags, 0x11);
    a.SetLabelFormat("%.2f");
    EXPECT_STREQ(a.labelFormat, "%.2f");
    EXPECT_EQ(a.freeLabelFormat, 1);
    // A null format switches the free format off but leaves the old text in the record, so
    // freeLabelFormat has to be checked before labelFormat is used.
    a.SetLabelFormat(nullptr);
    EXPECT_EQ(a.freeLabelFormat, 0);
    EXPECT_STREQ(a.labelFormat, "%.2f");
}

TEST(AxisDescriptors, DefaultNamesAndPositions) {
    // One descriptor is reused without a reset, so each call must overwrite what the last one
    // left. The right axis sets link 2 (Y of group 0, id 1 plus one), and the third X axis must
    // bring it back to 0.
    AxisDesc d;
    d.InitDefaultName(1, 1);
    EXPECT_STREQ(d.axisName, "Rechte Achse");
    EXPECT_EQ(d.scaleType, 1);
    EXPECT_EQ(d.link, 2);
    EXPECT_EQ(d.position, 1.0);
    d.InitDefaultName(0, 2);
    EXPECT_STREQ(d.axisName, "X3-Achse");
    EXPECT_DOUBLE_EQ(d.position, -0.05);
    EXPECT_EQ(d.link, 0);
    EXPECT_EQ(d.scaleType, 2);
    d.InitDefaultName(2, 0);
    EXPECT_STREQ(d.axisName, "Y-Achse");
    EXPECT_EQ(d.gridSegment, -0.01);
    d.InitDefaultName(0, 1);
    EXPECT_STREQ(d.axisName, "Obere Achse");
    d.Init(2, 5);
    // From the third group on, the name carries the group number counted from one: group 5 gives
    // Z6, and its id is 3 * 5 + 2 = 17.
    EXPECT_STREQ(d.axisName, "Z6-Achse");
    EXPECT_DOUBLE_EQ(d.position, 1.1);
    EXPECT_EQ(d.gridSegment, 0);
    EXPECT_EQ(d.axisId, 17u);

    AxisDescEx e;
    e.Init(1, 6);
    EXPECT_EQ(e.position, 1);
    EXPECT_EQ(e.position2, 0);
    e.Init(2, 1);
    EXPECT_EQ(e.position, 0);
    EXPECT_EQ(e.position2, 1);
    EXPECT_EQ(e.gridSegment, 0);
}

TEST(AxisGroups, ListOperations) {
    AxisGroupList list;
    auto* a = new AxisGroup;
    auto* b = new AxisGroup;
    auto* c = new AxisGroup;
    EXPECT_EQ(list.InsertGroup(a, -1), 1);
    // InsertGroup returns the new count, and an index past the end appends. With c put in front,
    // the order is c, a, b.
    EXPECT_EQ(list.InsertGroup(b, 7), 2);
    EXPECT_EQ(list.InsertGroup(c, 0), 3);
    EXPECT_EQ(list.GroupAt(0), c);
    EXPECT_EQ(list.GroupAt(2), b);
    EXPECT_EQ(list.GroupAt(3), nullptr);
    EXPECT_FALSE(list.IsValidGroup(3));
    // Detaching hands the group to the caller, who must delete it; an index outside the list gives
    // null and changes nothing.
    EXPECT_EQ(list.DetachGroup(1), a);
    EXPECT_EQ(list.DetachGroup(5), nullptr);
    delete a;
    SetGroupAxis(b, kAxisY, new Axis);
    EXPECT_FALSE(IsEmptyGroup(b));
    b->DeleteAxis(kAxisY);
    EXPECT_TRUE(IsEmptyGroup(b));
    list.DeleteGroup(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.First(), b);
}

TEST(DiagramAxes, ZAxesCountOnlyInSpatialDiagrams) {
    Diagram flat(kDiagram2D);
    flat.InsertAxis(kAxisZ, 0, new Axis);
    // AxisById hides a Z axis in a flat diagram, whereas AxisSlot still reaches the stored
    // pointer. Code that must not lose such an axis has to go through the slot.
    EXPECT_EQ(flat.AxisById(2), nullptr);
    EXPECT_NE(*flat.AxisSlot(2), nullptr);
    EXPECT_EQ(flat.CountAxes(false), 0);
    EXPECT_EQ(flat.CountAxes(true), 1);
    Diagram spatial(kDiagram3D);
    Axis* z = spatial.InsertAxis(kAxisZ, 0, new Axis);
    EXPECT_EQ(spatial.AxisById(2), z);
    EXPECT_EQ(z->owner, &spatial);
    EXPECT_EQ(z->axisId, 2u);
}

TEST(DiagramAxes, InsertCreatesMissingGroupsAndReplaces) {
    Diagram d(kDiagram2D);
    d.AddAxisNamed(kAxisX, 0, "X", 0);
    // Cleared by hand because adding the first axis may already have set it; otherwise the check
    // below would prove nothing about InsertAxis.
    d.layoutDirty = 0;
    // With just group 0 present, inserting into group 3 also creates groups 1 and 2, hence four
    // groups and id 3 * 3 + 0 = 9.
    Axis* a = d.InsertAxis(kAxisX, 3, new Axis);
    EXPECT_EQ(d.axisGroups.Count(), 4);
    EXPECT_EQ(d.AxisById(9), a);
    EXPECT_TRUE(d.layoutDirty);
    Axis* b = d.InsertAxis(kAxisX, 3, new Axis);
    EXPECT_EQ(d.AxisById(9), b);
    EXPECT_EQ(d.InsertAxis(-1, 0, new Axis), nullptr);
    // Three times 1 << 30 does not fit into int32_t, so a group this large has to be refused
    // before any id is computed or group created. The count below stays at 4.
    EXPECT_EQ(d.InsertAxis(0, 1 << 30, new Axis), nullptr);
    EXPECT_EQ(d.axisGroups.Count(), 4);
}

TEST(DiagramAxes, PlaceAxisWarnsAboutZInTwoDimensions) {
    Diagram d(kDiagram2D);
    auto* z = new Axis;
    z->axisId = 2;
    // The returned text is a warning, not a refusal: the axis still lands in slot 3 * 1 + 2 = 5.
    // The kind comes from the axisId set beforehand, the group from the second argument; null
    // means there was nothing to report.
    EXPECT_STREQ(d.PlaceAxis(z, 1),
                 "Die Achse kann in diesem Diagramm-Typ nicht angezeigt werden!");
    EXPECT_EQ(*d.AxisSlot(5), z);
    auto* y = new Axis;
    y->axisId = 1;
    EXPECT_EQ(d.PlaceAxis(y, 0), nullptr);
    EXPECT_EQ(d.AxisById(1), y);
}

TEST(DiagramAxes, AddFromDescriptors) {
    Diagram d(kDiagram3D);
    AxisDesc desc;
    desc.InitDefaultName(1, 1);
    Axis* a = d.AddAxisFromDesc(desc);
    EXPECT_EQ(d.AxisAt(kAxisY, 1), a);
    EXPECT_STREQ(a->axisName, "Rechte Achse");
    EXPECT_EQ(a->link, 2);
    EXPECT_EQ(a->scaleType, 1);
    AxisDescEx ex;
    ex.Init(2, 2);
    // Type 0 in a descriptor goes through the same translation as in SetScaleType, so the axis
    // ends with type 1 and the no-line bit.
    ex.scaleType = 0;
    Axis* z = d.AddAxisFromDescEx(ex);
    EXPECT_EQ(d.AxisById(8), z);
    EXPECT_EQ(z->position, 1);
    EXPECT_EQ(z->position2, 1);
    EXPECT_EQ(z->scaleType, 1);
    EXPECT_TRUE(z->lineFlags & kAxisNoLine);
}

TEST(DiagramAxes, FollowLinkChains) {
    Diagram d(kDiagram2D);
    Axis* x0 = d.AddAxisNamed(kAxisX, 0, "X0", 0);
    Axis* x1 = d.AddAxisNamed(kAxisX, 1, "X1", 1);
    Axis* y0 = d.AddAxisNamed(kAxisY, 0, "Y0", 0);
    d.SetAxisLink(3, 0);
    EXPECT_EQ(x1->link, 1);
    EXPECT_EQ(d.FollowAxisLink(3, false, false), x0);
    EXPECT_EQ(d.FollowAxisLink(0, false, false), x0);
    // X0 and X1 now point at each other. Such a ring has no root, so the result is null unless the
    // third argument lets the starting axis stand in for it.
    d.SetAxisLink(0, 3);
    EXPECT_EQ(d.FollowAxisLink(0, false, false), nullptr);
    EXPECT_EQ(d.FollowAxisLink(0, false, true), x0);
    // Linking an axis to itself through the setter stores 0, which also breaks the ring for the
    // steps below.
    d.SetAxisLink(0, 0);
    EXPECT_EQ(x0->link, 0);
    d.SetAxisLink(1, 3); // Y0 -> X1 -> X0
    EXPECT_EQ(d.FollowAxisLink(1, false, false), x0);
    EXPECT_EQ(d.FollowAxisLink(1, true, false), nullptr);
    y0->link = 1 + 7; // to an empty slot
    EXPECT_EQ(d.FollowAxisLink(1, false, false), nullptr);
    // Written straight into the field, since SetAxisLink would turn a self-link into 0.
    y0->link = 1 + 1; // to itself: its own root
    EXPECT_EQ(d.FollowAxisLink(1, false, false), y0);
}

TEST(DiagramAxes, ACycleBehindTheStartEnds) {
    Diagram d(kDiagram2D);
    d.AddAxisNamed(kAxisX, 0, "X0", 0);
    d.AddAxisNamed(kAxisX, 1, "X1", 0);
    d.AddAxisNamed(kAxisX, 2, "X2", 0);
    // The chain runs 0, 3, 6, 3 and so on, never returning to 0. A walk that compared each step
    // with the start alone would not end here, and the third argument does not help because the
    // start is outside the ring.
    d.SetAxisLink(0, 3);
    d.SetAxisLink(3, 6);
    d.SetAxisLink(6, 3);
    EXPECT_EQ(d.FollowAxisLink(0, false, true), nullptr);
}

TEST(DiagramAxes, FindAxisFlags) {
    Diagram d(kDiagram2D);
    Axis* x0 = d.AddAxisNamed(kAxisX, 0, "X0", 0);
    Axis* x1 = d.AddAxisNamed(kAxisX, 1, "X1", 0);
    x1->scaleType = 1;
    d.SetAxisLink(3, 0);
    EXPECT_EQ(d.FindAxis(kAxisX, 1, 0), x1);
    EXPECT_EQ(d.FindAxis(kAxisX, 1, kFindFollowLink), x0);
    // Type 1 does not count as scaled, so X1 is rejected; the search moves on to other groups just
    // when kFindOtherGroups is set as well.
    EXPECT_EQ(d.FindAxis(kAxisX, 1, kFindScaled), nullptr);
    EXPECT_EQ(d.FindAxis(kAxisX, 1, kFindScaled | kFindOtherGroups), x0);
    EXPECT_EQ(d.FindAxis(kAxisY, 0, kFindOtherGroups), nullptr);
    EXPECT_EQ(d.FindAxis(kAxisZ, 0, kFindOtherGroups), nullptr);
    Axis* x2 = d.AddAxisNamed(kAxisX, 2, "X2", 0);
    x0->scaleType = 1;
    EXPECT_EQ(d.FindAxis(kAxisX, 1, kFindScaled | kFindOtherGroups), x2);
}

TEST(DiagramAxes, CurveAxisPrefersScaledAxesOfTheCurvesGroups) {
    Diagram d(kDiagram2D);
    Axis* y0 = d.AddAxisNamed(kAxisY, 0, "Y0", 0);
    Axis* y1 = d.AddAxisNamed(kAxisY, 1, "Y1", 0);
    std::unique_ptr<Curve> c(Curve::ConstructEmpty(2));
    // Bit g of the mask stands for group g: 2 selects group 1, 3 selects groups 0 and 1.
    c->axisGroupMask = 2;
    EXPECT_EQ(d.CurveAxis(kAxisY, c.get()), y1);
    y1->scaleType = 1;
    EXPECT_EQ(d.CurveAxis(kAxisY, c.get()), y1); // the only one of its groups
    c->axisGroupMask = 3;
    EXPECT_EQ(d.CurveAxis(kAxisY, c.get()), y0);
    c->axisGroupMask = 4; // no group 2: every group is searched
    EXPECT_EQ(d.CurveAxis(kAxisY, c.get()), y0);
    EXPECT_EQ(d.CurveAxis(kAxisY, nullptr), y0);
    // A missing axis gives null and leaves severity, code and text in drawStatus, so a caller has
    // to test the pointer.
    EXPECT_EQ(d.CurveAxisOrFail(kAxisX, c.get()), nullptr);
    EXPECT_EQ(d.drawStatus.Severity(), 2);
    EXPECT_EQ(d.drawStatus.Code(), 330);
    EXPECT_STREQ(d.drawStatus.Text(), "Bezugsachse fehlt beim Zeichnen von Kurve 1");
}

TEST(DiagramAxes, DeleteKeepsLinksAlive) {
    Diagram d(kDiagram2D);
    d.AddAxisNamed(kAxisX, 0, "X0", 0);
    Axis* x1 = d.AddAxisNamed(kAxisX, 1, "X1", 0);
    Axis* x2 = d.AddAxisNamed(kAxisX, 2, "X2", 0);
    d.SetAxisLink(3, 0);
    d.SetAxisLink(6, 3);
    d.DeleteAxisKeepLinks(3);
    EXPECT_EQ(*d.AxisSlot(3), nullptr);
    // X2 pointed at the deleted X1 and inherits its link to X0. The group itself stays, so no ids
    // shift.
    EXPECT_EQ(x2->link, 1);
    (void)x1;
    d.RetargetLinks(0, 6);
    EXPECT_EQ(x2->link, 7);
}

TEST(DiagramAxes, DeletingAGroupRenumbersLinksAndMasks) {
    Diagram d(kDiagram2D);
    for (int32_t g = 0; g < 3; ++g) {
        d.AddAxisNamed(kAxisX, g, "X", 0);
        d.AddAxisNamed(kAxisY, g, "Y", 0);
    }
    // Fetched before the deletion, because afterwards the same group numbers name other axes.
    Axis* x0 = d.AxisAt(kAxisX, 0);
    Axis* y2 = d.AxisAt(kAxisY, 2);
    x0->link = 1 + 7;                  // to Y of group 2
    d.AxisAt(kAxisX, 2)->link = 1 + 3; // to X of group 1, which goes
    d.AxisAt(kAxisX, 1)->link = 1 + 0;
    Curve* a = d.AddCurve(Curve::ConstructEmpty(2));
    Curve* b = d.AddCurve(Curve::ConstructEmpty(2));
    a->axisGroupMask = 0b110;
    b->axisGroupMask = 0b101;
    d.DeleteAxisGroup(1);
    EXPECT_EQ(d.axisGroups.Count(), 2);
    // The deleted group's bit drops out and higher bits move down one: 0b110 becomes 0b10, and
    // 0b101 becomes 0b11.
    EXPECT_EQ(a->axisGroupMask, 0b10);
    EXPECT_EQ(b->axisGroupMask, 0b11);
    // Y of group 2 moves from id 7 to id 4, and the link follows it.
    EXPECT_EQ(x0->link, 1 + 4);
    EXPECT_EQ(d.AxisAt(kAxisX, 1)->link, 1); // took over the deleted axis's link
    EXPECT_EQ(d.AxisAt(kAxisY, 1), y2);
    EXPECT_EQ(y2->axisId, 4u);
}

TEST(DiagramAxes, SwapXYExchangesAxesLinksAndCurves) {
    Diagram d(kDiagram2D);
    Axis* x = d.AddAxisNamed(kAxisX, 0, "X", 0);
    Axis* y = d.AddAxisNamed(kAxisY, 0, "Y", 0);
    Axis* x1 = d.AddAxisNamed(kAxisX, 1, "X1", 0);
    x1->link = 1 + 0;
    Curve* c = d.AddCurve(Curve::ConstructEmpty(2));
    EXPECT_TRUE(d.SwapXYAxes());
    EXPECT_EQ(d.AxisAt(kAxisX, 0), y);
    EXPECT_EQ(d.AxisAt(kAxisY, 0), x);
    EXPECT_EQ(d.AxisAt(kAxisY, 1), x1);
    // The link still means the same axis: X moved from id 0 to id 1, so the stored value grows by
    // one.
    EXPECT_EQ(x1->link, 1 + 1);
    EXPECT_EQ(c->swapXY, 1);
    EXPECT_EQ(x->axisId, 1u);

    // In space the places in the box stay with the kinds.
    Diagram s(kDiagram3D);
    Axis* sx = s.AddAxisNamed(kAxisX, 0, "X", 0.25);
    // The two axes get different values in all three fields, so a field left out of the exchange
    // would show up.
    sx->position2 = 0.75;
    sx->gridSegment = 0.5;
    Axis* sy = s.AddAxisNamed(kAxisY, 0, "Y", 0);
    sy->position2 = 1;
    s.SwapXYAxes();
    EXPECT_EQ(s.AxisAt(kAxisX, 0), sy);
    EXPECT_EQ(sy->position, 0.25);
    EXPECT_EQ(sy->position2, 0.75);
    EXPECT_EQ(sy->gridSegment, 0.5);
    EXPECT_EQ(sx->position, 0);
    EXPECT_EQ(sx->position2, 1);
    EXPECT_EQ(sx->gridSegment, 0);
}

TEST(DiagramAxes, TypeChangeMovesYAxesToTheZSlotAndBack) {
    Diagram d(kDiagram2D);
    Axis* x = d.AddAxisNamed(kAxisX, 0, "X-Achse", 0.1);
    x->position2 = 0.9;
    x->tickFlags = 0x11;
    Axis* y = d.AddAxisNamed(kAxisY, 0, "Y-Achse", 0);
    Axis* y1 = d.AddAxisNamed(kAxisY, 1, "Rechte Achse", 1);
    y1->link = 1 + 1; // to Y of group 0
    d.SetType(kDiagram3D, false);
    EXPECT_EQ(d.AxisAt(kAxisZ, 0), y);
    EXPECT_STREQ(y->axisName, "Z-Achse");
    EXPECT_EQ(y->axisId, 2u);
    // Y of group 0 moved from id 1 to id 2, and the link moves with it.
    EXPECT_EQ(y1->link, 1 + 2);
    EXPECT_EQ(x->position, 0.9);
    EXPECT_EQ(x->position2, 0.1);
    EXPECT_EQ(x->tickFlags, 0x11);     // flat to spatial: pairs stay
    Axis* depth = d.AxisAt(kAxisY, 0); // a new depth axis
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->axisName, "Y-Achse");
    // Built at 0/1, then its second position exchanged with the Z axis's first.
    EXPECT_EQ(depth->position2, 0);
    EXPECT_EQ(y->position, 1);

    // Two different values, neither of them the expected 0x11, show that the way back to a flat
    // diagram rewrites the flags of both axes.
    x->tickFlags = 0x22;
    y->tickFlags = 0x33;
    d.SetType(kDiagram2D, false);
    EXPECT_EQ(d.AxisAt(kAxisY, 0), y);
    EXPECT_STREQ(y->axisName, "Y-Achse");
    EXPECT_EQ(x->tickFlags, 0x11);
    EXPECT_EQ(y->tickFlags, 0x11);
    EXPECT_EQ(y1->link, 1 + 1);
    // The depth axis is not deleted on the way back: it waits in the Z slot, hidden from AxisById
    // as in any flat diagram.
    EXPECT_EQ(d.AxisById(2), nullptr);
    EXPECT_EQ(*d.AxisSlot(2), depth);
}

} // namespace
