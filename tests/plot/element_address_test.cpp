// Diagram elements: edit flags and codes, equality, names, the element hit test on
// a drawn diagram, and deleting, moving and resizing elements.
#include "plot/model/element_address.h"

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/hit_test.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/plot_fixtures.h"
#include "scaled_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// SetElement receives the diagram because the edit flags depend on its type as well as on the
// element.
DiagElement Element(const Diagram& d, int32_t type, int32_t index = 0, int32_t sub = 0) {
    DiagElement e;
    e.SetElement(d, type, index, sub);
    return e;
}

// The flags vary with the diagram type and the axis index: axis 0 has 138 in a flat diagram and
// 142 in a spatial one. The edit code depends on the kind of element alone, and an axis and its
// title share 0x109.
TEST(DiagElement, EditFlagsAndCodes) {
    DiagramPtr flatOwned = MakeDiagram(kDiagram2D);
    Diagram& flat = *flatOwned;
    DiagramPtr spatialOwned = MakeDiagram(kDiagram3D);
    Diagram& spatial = *spatialOwned;
    struct Case {
        const Diagram* d;
        int32_t type, index, flags, code;
    };
    const Case cases[] = {
        {&flat, kElemDiagram, 0, 155, 0x10E},   {&flat, kElemDataArea, 0, 155, 0x10E},
        {&flat, kElemLegend, 0, 155, 0x10C},    {&flat, kElemAxis, 0, 138, 0x109},
        {&spatial, kElemAxis, 0, 142, 0x109},   {&flat, kElemAxis, 1, 145, 0x109},
        {&spatial, kElemAxis, 2, 149, 0x109},   {&spatial, kElemAxis, 1, 219, 0x109},
        {&flat, kElemAxis, 4, 145, 0x109},      {&flat, kElemAxisTitle, 3, 130, 0x109},
        {&flat, kElemAxisTitle, 1, 129, 0x109}, {&flat, kElemCurve, 0, 128, 0x106},
        {&flat, kElemCurveText, 0, 131, 0x102}, {&flat, kElemTitle, 0, 130, 0x10D},
        {&flat, kElemCaption, 0, 130, 0x10D},   {&spatial, kElemColorRef, 0, 157, 0x105},
        {&flat, kElemColorRef, 0, 155, 0x105},  {&flat, kElemPolynomial, 0, 128, 0x108},
    };
    for (const Case& c : cases) {
        const DiagElement e = Element(*c.d, c.type, c.index);
        EXPECT_EQ(e.editFlags, c.flags) << c.type << " " << c.index;
        EXPECT_EQ(DiagElement::EditCode(e), c.code) << c.type;
    }
    // Init takes no diagram. An element of type 0 still gets flags, but its edit code is 0.
    DiagElement none;
    none.Init(0, 0, 0);
    EXPECT_EQ(none.editFlags, 131);
    EXPECT_EQ(DiagElement::EditCode(none), 0);
}

// Which numbers count depends on the type. Titles are equal whatever their index, axes need the
// same index, and curve texts need the same index and sub-index. Elements of different types
// differ even at the same index.
TEST(DiagElement, Equality) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    EXPECT_FALSE(Element(d, kElemAxis, 0).Equals(Element(d, kElemAxis, 1)));
    EXPECT_TRUE(Element(d, kElemTitle, 0).Equals(Element(d, kElemTitle, 5)));
    EXPECT_FALSE(Element(d, kElemCurveText, 1, 0).Equals(Element(d, kElemCurveText, 1, 2)));
    EXPECT_TRUE(Element(d, kElemCurveText, 1, 2).Equals(Element(d, kElemCurveText, 1, 2)));
    EXPECT_FALSE(Element(d, kElemCurve, 1).Equals(Element(d, kElemPolynomial, 1)));
}

TEST(DiagElement, Names) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    CurvesOf(*d).CurveAt(0)->SetText(1, "Notiz");
    char name[64];
    struct Case {
        int32_t type, index, sub;
        const char* text;
    };
    const Case cases[] = {
        {kElemDiagram, 0, 0, "Diagramm 3"},
        {kElemAxis, 3, 0, "Obere Achse"},
        {kElemAxisTitle, 1, 0, "Beschriftung Y-Achse"},
        {kElemCurve, 0, 0, "Kurve 1 (DS 5)"},
        {kElemCurve, 1, 0, "Kurve 2"},
        {kElemCurveText, 0, 1, "Text 2, Kurve 1"},
        {kElemTitle, 0, 0, "Titel"},
        {kElemCaption, 0, 0, "Unterschrift"},
    };
    for (const Case& c : cases) {
        // Indexes count from 0 and names from 1: the diagram number 2 gives "Diagramm 3", and
        // sub-index 1 of curve 0 gives "Text 2, Kurve 1".
        EXPECT_TRUE(Element(*d, c.type, c.index, c.sub).Name(*d, name, sizeof name, 2));
        EXPECT_STREQ(name, c.text);
    }
    // A diagram number of -1 leaves the number out, and a size of -1 does not shorten the name.
    EXPECT_TRUE(Element(*d, kElemDataArea).Name(*d, name, -1, -1));
    EXPECT_STREQ(name, "Diagramm");
    // Hidden or absent parts have no name.
    EXPECT_FALSE(Element(*d, kElemLegend).Name(*d, name, sizeof name, 0));
    EXPECT_FALSE(Element(*d, kElemPolynomial, 0).Name(*d, name, sizeof name, 0));
    EXPECT_FALSE(Element(*d, kElemColorRef, 0).Name(*d, name, sizeof name, 0));
    // A curve with colour index 0 counts as hidden. The call fails and leaves an empty string in
    // the buffer, not the name from the call before.
    CurvesOf(*d).CurveAt(1)->colorIndex = 0;
    EXPECT_FALSE(Element(*d, kElemCurve, 1).Name(*d, name, sizeof name, 0));
    EXPECT_STREQ(name, "");
    // Bounded by the buffer.
    EXPECT_TRUE(Element(*d, kElemAxisTitle, 1).Name(*d, name, 8, 0));
    // A size of 8 includes the terminator, so seven characters of the name remain.
    EXPECT_STREQ(name, "Beschri");
    SettingsOf(*d).legendShown = 1;
    EXPECT_TRUE(Element(*d, kElemLegend).Name(*d, name, sizeof name, 0));
    EXPECT_STREQ(name, "Legende");
    // The polynomial has a name only once the curve has a polynomial kind; before this the same
    // element was refused.
    CurvesOf(*d).CurveAt(0)->polyKind = 1;
    CurvesOf(*d).CurveAt(0)->polyDegree = 1;
    EXPECT_TRUE(Element(*d, kElemPolynomial, 0).Name(*d, name, sizeof name, 0));
    EXPECT_STREQ(name, "Polynom 1");
}

TEST(DiagElement, Delete) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    SettingsOf(*d).legendShown = 1;
    EXPECT_TRUE(Element(*d, kElemLegend).Delete(*d));
    EXPECT_EQ(SettingsOf(*d).legendShown, 0);
    EXPECT_TRUE(Element(*d, kElemTitle).Delete(*d));
    EXPECT_STREQ(SettingsOf(*d).title, "");
    AxesOf(*d).AxisById(1)->SetTitle("Spannung");
    EXPECT_TRUE(Element(*d, kElemAxisTitle, 1).Delete(*d));
    EXPECT_STREQ(AxesOf(*d).AxisById(1)->title, "");
    // The axis object is not removed. It stays reachable by its id and is only made undivided and
    // without a line, so pointers and ids of the other axes are not disturbed.
    EXPECT_TRUE(Element(*d, kElemAxis, 3).Delete(*d));
    // Scale type 0: undivided without an axis line.
    EXPECT_EQ(AxesOf(*d).AxisById(3)->scaleType, 1);
    EXPECT_TRUE(AxesOf(*d).AxisById(3)->lineFlags & kAxisNoLine);
    EXPECT_FALSE(Element(*d, kElemAxis, 2).Delete(*d)); // no such axis
    CurvesOf(*d).CurveAt(1)->polyKind = 1;
    EXPECT_TRUE(Element(*d, kElemPolynomial, 1).Delete(*d));
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->polyKind, 0);
    // The remaining curve moves up to index 0. The polynomial on curve 1 is therefore tested
    // before this step, while that index is still valid.
    EXPECT_TRUE(Element(*d, kElemCurve, 0).Delete(*d));
    EXPECT_EQ(CurvesOf(*d).curveCount, 1);
    // The diagram as a whole cannot be deleted this way. Deleting the data area removes the
    // remaining curves, and it returns false once there are none.
    EXPECT_FALSE(Element(*d, kElemDiagram).Delete(*d));
    EXPECT_TRUE(Element(*d, kElemDataArea).Delete(*d));
    EXPECT_EQ(CurvesOf(*d).curveCount, 0);
    EXPECT_FALSE(Element(*d, kElemDataArea).Delete(*d));
    EXPECT_FALSE(Element(*d, kElemCurve, 0).Delete(*d));
}

TEST(DiagElement, MoveAndResize) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    const DiagElement area = Element(*d, kElemDataArea);
    // Starts from the default origin: 0.15 + 0.05 = 0.2 and 0.15 - 0.02 = 0.13. The later steps
    // build on these values, so their order matters.
    ASSERT_TRUE(area.Move(*d, 0.05, -0.02, 0, 0));
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originX, 0.2);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originY, 0.13);
    // Dragging the left edge keeps the right edge.
    ASSERT_TRUE(area.Resize(*d, kEdgeLeft, 0.1, 0));
    // The origin goes from 0.2 to 0.3 and the width from 0.75 to 0.65, so the right edge stays at
    // 0.95.
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originX, 0.3);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relWidth, 0.65);
    ASSERT_TRUE(area.Resize(*d, kEdgeTop, 0, 0.05));
    // The top edge changes only the height, 0.75 + 0.05 = 0.8.
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relHeight, 0.8);
    ASSERT_TRUE(area.Resize(*d, kEdgeBottom, 0, 0.1));
    // The bottom edge shifts the origin from 0.13 to 0.23 and takes the same 0.1 off the height,
    // so the top stays at 0.93.
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originY, 0.23);
    EXPECT_NEAR(SettingsOf(*d).relHeight, 0.7, 1e-12);
    // Never below the smallest size.
    ASSERT_TRUE(area.Resize(*d, kEdgeRight | kEdgeTop, -5, -5));
    // A drag of -5 would make the size negative; it stops at 1e-5, which keeps width and height
    // above zero.
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relWidth, 1e-5);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relHeight, 1e-5);
    EXPECT_FALSE(Element(*d, kElemCurve, 0).Resize(*d, kEdgeRight, 0.1, 0));

    // A fresh sample is needed, since the first one has been shrunk to almost nothing.
    DiagramPtr e(SampleDiagram(kDiagram2D));
    Curve* c = CurvesOf(*e).CurveAt(0);
    const double x = c->texts[0].x;
    // Curve texts are placed in fractions of the data area's width. A move of 0.075 across a width
    // of 0.75 therefore adds 0.1 to x.
    ASSERT_TRUE(Element(*e, kElemCurveText, 0, 0).Move(*e, 0.075, 0, 0, 0));
    EXPECT_DOUBLE_EQ(c->texts[0].x, x + 0.1);
    EXPECT_FALSE(Element(*e, kElemCurve, 0).Move(*e, 0.1, 0, 0, 0));
    // Title and caption move in text lines, known after a drawing.
    EXPECT_FALSE(Element(*e, kElemTitle).Move(*e, 0, 0.1, 0, 0));
    // The title distance is counted in lines, so a move of 0.1 at a line height of 0.05 adds 2.
    // Before a drawing the line height is not known and the move was refused.
    LayoutOf(*e).lineHeight = 0.05;
    const double gap = SettingsOf(*e).titleGap;
    ASSERT_TRUE(Element(*e, kElemTitle).Move(*e, 0, 0.1, 0, 0));
    EXPECT_DOUBLE_EQ(SettingsOf(*e).titleGap, gap + 2);
}

// A drawn diagram, found again by clicks on its parts.
class ElementHitTest : public ::testing::Test {
protected:
    // The legend, title and curve settings have to be in place before DrawDiagram, because the
    // tests click on rectangles and scales that the drawing leaves in the layout.
    ElementHitTest() : d(SampleDiagram(kDiagram2D)) {
        CurvesOf(*d).CurveAt(0)->patternDensity = 30;
        CurvesOf(*d).CurveAt(0)->symbolType = 1;
        CurvesOf(*d).CurveAt(1)->patternDensity = 30;
        CurvesOf(*d).CurveAt(1)->symbolType = 1;
        SettingsOf(*d).legendShown = 1;
        SetLegendPosition(*d, 0.6, 0.3, 0);
        std::strcpy(SettingsOf(*d).title, "Ein Titel");
        DrawDiagram(*d, &dev, 0, 0);
    }
    // The element that was hit goes into found, which is overwritten by the next call, so its
    // fields must be checked before clicking again.
    int32_t Hit(double x, double y, const DiagElement* previous = nullptr, uint32_t flags = 0) {
        return DiagElement::HitTest(*d, x, y, &found, previous, flags);
    }
    ScaledDevice dev;
    DiagramPtr d;
    DiagElement found;
};

TEST_F(ElementHitTest, FindsPointTitleLegendAndAxis) {
    const Curve* c = CurvesOf(*d).CurveAt(0);
    // Turns the data point (2, 3) of the first curve into a position on the page: the axis
    // fraction times the box size, plus the origin. The vertical direction uses refHeight from the
    // layout, not the stored relative height.
    const double px = SettingsOf(*d).originX +
                      ScalingOf(*d).ValueToFraction(kAxisX, c, 2, -1) * SettingsOf(*d).relWidth;
    const double py = SettingsOf(*d).originY +
                      ScalingOf(*d).ValueToFraction(kAxisY, c, 3, -1) * LayoutOf(*d).refHeight;
    // The result is masked because it may carry further bits besides the element type.
    EXPECT_EQ(Hit(px, py) & kElemCurve, kElemCurve);
    EXPECT_EQ(found.type, kElemCurve);
    EXPECT_EQ(found.index, 0);
    EXPECT_EQ(found.editFlags, 128);

    // Without a title rectangle of some width, its centre would be no meaningful place to click.
    ASSERT_GT(LayoutOf(*d).titleRect.Width(), 0);
    Hit((LayoutOf(*d).titleRect.x0 + LayoutOf(*d).titleRect.x1) / 2,
        (LayoutOf(*d).titleRect.y0 + LayoutOf(*d).titleRect.y1) / 2);
    EXPECT_EQ(found.type, kElemTitle);

    DblRect legend;
    ASSERT_EQ(LayoutOf(*d).LegendRect(legend), 1);
    // y1 is the upper edge, so this click lies a tenth of the height below the top of the legend.
    Hit((legend.x0 + legend.x1) / 2, legend.y1 - legend.Height() * 0.1);
    EXPECT_EQ(found.type, kElemLegend);
    EXPECT_EQ(found.index, 1);

    const Axis* x = AxesOf(*d).AxisById(0);
    ASSERT_GT(x->axisRect.Width(), 0);
    Hit(x->axisRect.x0 + x->axisRect.Width() * 0.37, (x->axisRect.y0 + x->axisRect.y1) / 2);
    EXPECT_EQ(found.type, kElemAxis);
    EXPECT_EQ(found.index, 0);

    // An empty spot of the data area, and one outside everything.
    Hit(SettingsOf(*d).originX + 0.9 * SettingsOf(*d).relWidth,
        SettingsOf(*d).originY + 0.1 * LayoutOf(*d).refHeight);
    EXPECT_EQ(found.type, kElemDataArea);
    EXPECT_EQ(Hit(0.999, 0.999), 0);
    EXPECT_EQ(found.type, kElemNone);
}

TEST_F(ElementHitTest, LockedCurvesAndRepeatedClicks) {
    const Curve* c = CurvesOf(*d).CurveAt(0);
    const double px = SettingsOf(*d).originX +
                      ScalingOf(*d).ValueToFraction(kAxisX, c, 2, -1) * SettingsOf(*d).relWidth;
    const double py = SettingsOf(*d).originY +
                      ScalingOf(*d).ValueToFraction(kAxisY, c, 3, -1) * LayoutOf(*d).refHeight;
    // A locked curve is passed over, and the click falls through to the data area behind it.
    CurvesOf(*d).CurveAt(0)->lockFlags = 1;
    Hit(px, py);
    EXPECT_EQ(found.type, kElemDataArea);
    CurvesOf(*d).CurveAt(0)->lockFlags = 0;
    // Only the previous element's type is looked for.
    const DiagElement title = Element(*d, kElemTitle);
    // The point lies on a curve, but the previous element is a title. With this flag nothing of
    // another type is reported, not even the data area.
    Hit(px, py, &title, kHitOnlyPreviousType);
    EXPECT_EQ(found.type, kElemNone);
}

TEST_F(ElementHitTest, TheColourReferenceBar) {
    Curve* c = CurvesOf(*d).CurveAt(1);
    c->SetColorCoding(kCodeSymbols, 0, 0x0000FF, 0xFF0000, 0, 0);
    c->colorRefX = 1.05;
    c->colorRefWidth = 100;
    c->colorRefHeight = 80;
    DblRect bar;
    LayoutOf(*d).ColourBarRect(*c, bar);
    // For a colour bar the element index is the index of its curve, and Bounds has to return the
    // rectangle that the layout computes for that curve.
    const DiagElement element = Element(*d, kElemColorRef, 1);
    DblRect bounds;
    ASSERT_TRUE(element.Bounds(*d, bounds));
    EXPECT_DOUBLE_EQ(bounds.x0, bar.x0);
    EXPECT_DOUBLE_EQ(bounds.y1, bar.y1);
    Hit((bar.x0 + bar.x1) / 2, (bar.y0 + bar.y1) / 2);
    EXPECT_EQ(found.type, kElemColorRef);
    EXPECT_EQ(found.index, 1);
    // Not for a locked curve, nor once the curve codes nothing.
    c->lockFlags = 1;
    Hit((bar.x0 + bar.x1) / 2, (bar.y0 + bar.y1) / 2);
    EXPECT_NE(found.type, kElemColorRef);
    // Unlocked again, so that the miss below comes from the missing colour coding and not from the
    // lock.
    c->lockFlags = 0;
    c->SetColorCoding(0, 8, -2, -2, INT_MAX, 101);
    Hit((bar.x0 + bar.x1) / 2, (bar.y0 + bar.y1) / 2);
    EXPECT_NE(found.type, kElemColorRef);
    EXPECT_FALSE(element.Bounds(*d, bounds));
}

// Dragging the end of the depth axis changes two settings at once: its distance from the start
// gives the depth, and its direction gives the view angle.
TEST(DiagElement, DraggingTheDepthAxisSetsDepthAndViewAngle) {
    DiagramPtr owned = MakeDiagram(kDiagram3D);
    Diagram& d = *owned;
    SettingsOf(d).deviceScale = 1;
    SettingsOf(d).relDepth = 0.3;
    // At angle 0 the depth axis points straight to the right, so its end starts at (0.3, 0).
    SetViewAngle(d, 0);
    LayoutOf(d).ProjectionSetup();
    DiagElement depth;
    depth.SetElement(d, kElemAxis, 1, 0);
    ASSERT_EQ(depth.editFlags, 219);
    // From (0.3, 0) to (0.3, 0.3): 45 degrees, depth 0.3 x sqrt 2.
    ASSERT_TRUE(depth.Resize(d, kEdgeRight, 0, 0.3));
    EXPECT_NEAR(SettingsOf(d).viewAngle, 45, 1e-9);
    EXPECT_NEAR(SettingsOf(d).relDepth, 0.3 * std::sqrt(2.0), 1e-12);
    // Straight up, then to the left.
    LayoutOf(d).ProjectionSetup();
    // Taking away the whole horizontal part leaves the end straight above the start, which asks
    // for exactly 90 degrees.
    ASSERT_TRUE(depth.Resize(d, kEdgeRight, -LayoutOf(d).depthDx, 0));
    EXPECT_NEAR(SettingsOf(d).viewAngle, 90, 1e-6); // kept off the exact right angle
    // The setup must be repeated after a drag, since the next step reads depthDy, which would
    // otherwise belong to the previous angle.
    LayoutOf(d).ProjectionSetup();
    // Removing the vertical part and going 0.2 to the left puts the end at about (-0.2, 0), which
    // is 180 degrees.
    ASSERT_TRUE(depth.Resize(d, kEdgeRight, -0.2, -LayoutOf(d).depthDy));
    EXPECT_NEAR(SettingsOf(d).viewAngle, 180, 1e-9);
    // Ctrl on the diagram drags the depth axis too; the box keeps its width.
    const double width = SettingsOf(d).relWidth;
    ASSERT_TRUE(Element(d, kElemDataArea).Resize(d, kEdgeCtrl | kEdgeRight, 0, 0.2));
    EXPECT_EQ(double(SettingsOf(d).relWidth), width);
    // Without Ctrl the same edge resizes the box again, so the width grows.
    ASSERT_TRUE(Element(d, kElemDataArea).Resize(d, kEdgeRight, 0.1, 0));
    EXPECT_GT(double(SettingsOf(d).relWidth), width);
}

TEST_F(ElementHitTest, ResizingTheLegendKeepsTheEdgeNotDragged) {
    DblRect before;
    ASSERT_EQ(LayoutOf(*d).LegendRect(before), 1);
    const int16_t size = SettingsOf(*d).legendFontSize;
    const DiagElement legend = Element(*d, kElemLegend);
    // The bottom edge is pulled down by half the height, so the legend should become 1.5 times as
    // tall. This is done through the font size, which is cut to a whole int16.
    ASSERT_TRUE(legend.Resize(*d, kEdgeBottom, 0, -before.Height() * 0.5));
    EXPECT_EQ(SettingsOf(*d).legendFontSize, int16_t(size * 1.5));
    // The legend rectangle depends on the new font size, so the diagram is drawn again before the
    // rectangle is read.
    DrawDiagram(*d, &dev, 0, 0);
    DblRect after;
    ASSERT_EQ(LayoutOf(*d).LegendRect(after), 1);
    EXPECT_NEAR(after.y1, before.y1, before.Height() * 0.02);
    EXPECT_GT(after.Height(), before.Height() * 1.3);
    // The top edge dragged down: the bottom stays.
    ASSERT_TRUE(legend.Resize(*d, kEdgeTop, 0, -after.Height() / 3));
    DrawDiagram(*d, &dev, 0, 0);
    DblRect third;
    ASSERT_EQ(LayoutOf(*d).LegendRect(third), 1);
    EXPECT_NEAR(third.y0, after.y0, after.Height() * 0.02);
    EXPECT_LT(third.Height(), after.Height() * 0.8);
}

TEST(DiagElement, PointTests) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    // The sample box starts at 0.15 and is 0.75 wide, so 0.5 lies inside it and 0.1 to its left.
    EXPECT_TRUE(IsInDiagramBox(*d, 0.5, 0.5));
    EXPECT_FALSE(IsInDiagramBox(*d, 0.1, 0.5));
    EXPECT_TRUE(IsInPlotRect(*d, 0.5, 0.5));
    EXPECT_FALSE(IsInPlotRect(*d, 0.999, 0.999));
}

} // namespace
